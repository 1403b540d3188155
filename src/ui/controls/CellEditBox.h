#pragma once

#include "ui/controls/CellEditorState.h"

#include <QLineEdit>
#include <QPointer>

class CPropertyListCtrl;

// The free-text editor of one value cell, placed over the cell by its list. It hands its text back
// through EndLabelEdit when it commits (on Enter, on losing the focus, on the list's EndEdit) and
// nothing when Escape cancelled it; the arrow, page and Tab keys move the editing to other cells.
// The list owns it as a child of its viewport; it closes itself and is deleted later.
class CCellEditBox : public QLineEdit
{
    Q_OBJECT
public:
    CCellEditBox(CPropertyListCtrl* list, int row, int column, const QString& initialText);

    int GetRow() const { return m_state.Row(); }
    int GetColumn() const { return m_state.Column(); }
    QString GetInitialText() const { return m_state.InitialText(); }
    bool IsCancelled() const { return m_state.IsCancelled(); }

    // Sends the current text to the cell unless cancelled; the editor stays open.
    void Commit();
    // Commits when asked, then closes; later calls do nothing.
    void Finish(bool commit);

Q_SIGNALS:
    void EndLabelEdit(int row, int column, const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Widen();

    CCellEditorState m_state;
};
