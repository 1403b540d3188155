/*
 * Shared closing and key rules for cell editors: this code decides when text is committed and
 * which list call follows, while the editor supplies its own commit as a callback. The list is
 * held through a guarded pointer, so once it is gone the leaving keys go unhandled and closing
 * notifies nobody.
 */
#include "ui/controls/CellEditorState.h"

#include "ui/controls/PropertyListCtrl.h"

#include <QKeyEvent>

CCellEditorState::CCellEditorState(CPropertyListCtrl* list, int row, int column, const QString& initialText)
    : m_list(list), m_row(row), m_column(column), m_initialText(initialText)
{
}

void CCellEditorState::Finish(QWidget* editor, bool commit, const std::function<void()>& commitText)
{
    if (m_closed) {
        return;
    }
    // Set before the commit, so a call that comes back here while the text is being handed over
    // returns at once.
    m_closed = true;
    if (commit) {
        commitText();
    }
    if (m_list) {
        m_list->EditorClosed(editor);
    }
}

bool CCellEditorState::FilterEvent(QEvent* event, const std::function<void(QKeyEvent*)>& keyPress)
{
    if (event->type() == QEvent::ShortcutOverride && CPropertyListCtrl::IsEditorKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Tab moves between cells, not to the next widget of the window.
            keyPress(key);
            return true;
        }
    }
    return false;
}

bool CCellEditorState::HandleLeavingKey(QKeyEvent* event, bool browse, const std::function<void()>& commitText)
{
    if (!m_list) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Key_Tab with Shift held counts as backwards just like Key_Backtab.
        m_list->EditorTab(m_row, m_column,
                          event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) != 0);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (browse && (event->modifiers() & Qt::ControlModifier) != 0) {
            m_list->EditorBrowse(m_row);
            return true;
        }
        commitText();
        m_list->EditorEnter(m_row);
        return true;
    case Qt::Key_Escape:
        // Set before the list is told, so a commit set off by the closing already sees the
        // cancellation.
        m_cancelled = true;
        m_list->EditorEscape(m_row);
        return true;
    default:
        return false;
    }
}
