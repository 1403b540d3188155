#pragma once

#include "ui/controls/CellEditorState.h"

#include <QComboBox>
#include <QPointer>

class CPropertyListCtrl;

// The pick-list editor of one value cell: a drop-down list of the row's entries. Only an entry the
// user activated reaches the cell; closing it without a choice keeps the cell as it was (the old text
// stays shown as the placeholder when it matches no entry). The list fills and owns it; it closes on
// losing the focus and is deleted later.
class CCellComboBox : public QComboBox
{
    Q_OBJECT
public:
    CCellComboBox(CPropertyListCtrl* list, int row, int column, const QString& initialText);

    int GetRow() const { return m_state.Row(); }
    int GetColumn() const { return m_state.Column(); }
    QString GetInitialText() const { return m_state.InitialText(); }
    bool IsCancelled() const { return m_state.IsCancelled(); }
    bool WasActivated() const { return m_activated; }

    // Selects the first entry that begins with `text`, ignoring case; none (-1) when no entry does.
    int SelectPrefix(const QString& text);

    // Sends the activated entry to the cell; without one nothing is sent.
    void Commit();
    void Finish(bool commit);

Q_SIGNALS:
    void EndLabelEdit(int row, int column, const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CCellEditorState m_state;
    bool m_activated = false;
};
