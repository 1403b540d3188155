#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class CPropertyListCtrl;
class QEvent;
class QKeyEvent;
class QWidget;

// What every cell editor of the property list keeps and does alike: its cell, whether Escape
// cancelled it, whether it has closed, and the keys that leave it (Tab, Enter, Escape). Each editor
// owns one; the list outlives its editors but is watched all the same.
class CCellEditorState
{
public:
    CCellEditorState(CPropertyListCtrl* list, int row, int column, const QString& initialText);

    CPropertyListCtrl* List() const { return m_list; }
    int Row() const { return m_row; }
    int Column() const { return m_column; }
    const QString& InitialText() const { return m_initialText; }
    bool IsCancelled() const { return m_cancelled; }
    bool IsClosed() const { return m_closed; }
    void SetInitialText(const QString& text) { m_initialText = text; }

    // Commits when asked, then tells the list the editor has closed; only the first call counts.
    void Finish(QWidget* editor, bool commit, const std::function<void()>& commitText);
    // For the editor's event(): the list's editor keys stay with the editor instead of acting as
    // window shortcuts, and Tab goes to `keyPress` instead of moving the focus. True when taken.
    static bool FilterEvent(QEvent* event, const std::function<void(QKeyEvent*)>& keyPress);
    // Tab and Shift+Tab to the next or previous cell, Enter commits and moves on (Ctrl+Enter presses
    // "..." where `browse` allows it), Escape cancels. True when the key was one of them.
    bool HandleLeavingKey(QKeyEvent* event, bool browse, const std::function<void()>& commitText);

private:
    QPointer<CPropertyListCtrl> m_list;
    int m_row;
    int m_column;
    QString m_initialText;
    bool m_cancelled = false;
    bool m_closed = false;
};
