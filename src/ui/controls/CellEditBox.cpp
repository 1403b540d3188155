#include "ui/controls/CellEditBox.h"

#include "ui/controls/GridListCtrl.h"
#include "ui/controls/PropertyListCtrl.h"
#include "ui/frame/InputPanel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

CCellEditBox::CCellEditBox(CPropertyListCtrl* list, int row, int column, const QString& initialText)
    : QLineEdit(list->viewport()), m_list(list), m_row(row), m_column(column), m_initialText(initialText)
{
    setObjectName(QStringLiteral("ctl%1").arg(CPropertyListCtrl::IdEditor));
    setFont(CPropertyListCtrl::CellEditorFont(this));
    setMaxLength(CPropertyListCtrl::kMaxCellText);
    switch (list->GetColumnFormat(column)) {
    case LVCFMT_RIGHT:
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case LVCFMT_CENTER:
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    default:
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    setText(initialText);
    selectAll();
    connect(this, &QLineEdit::textEdited, this, &CCellEditBox::Widen);
    pellix::ui::ShowInputPanel(true);
}

void CCellEditBox::Commit()
{
    if (!m_cancelled) {
        Q_EMIT EndLabelEdit(m_row, m_column, text());
    }
}

void CCellEditBox::Finish(bool commit)
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (commit) {
        Commit();
    }
    if (m_list) {
        m_list->EditorClosed(this);
    }
}

bool CCellEditBox::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && CPropertyListCtrl::IsEditorKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Tab moves between cells, not to the next widget of the window.
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CCellEditBox::keyPressEvent(QKeyEvent* event)
{
    if (!m_list) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    const int last = m_list->GetRowCount() - 1;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_list->EditorTab(m_row, m_column,
                          event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) != 0);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (control) {
            m_list->EditorBrowse(m_row);
            return;
        }
        Commit();
        m_list->EditorEnter(m_row);
        return;
    case Qt::Key_Escape:
        m_cancelled = true;
        m_list->EditorEscape(m_row);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (control) {
            m_list->BeginEdit(event->key() == Qt::Key_Home ? 0 : last, m_column);
            return;
        }
        break;
    case Qt::Key_Up:
        if (m_row > 0) {
            m_list->BeginEdit(m_row - 1, m_column);
        }
        return;
    case Qt::Key_Down:
        if (m_row < last) {
            m_list->BeginEdit(m_row + 1, m_column);
        }
        return;
    case Qt::Key_PageUp:
        m_list->BeginEdit(std::max(0, m_row - m_list->GetRowsPerPage()), m_column);
        return;
    case Qt::Key_PageDown:
        m_list->BeginEdit(std::min(last, m_row + m_list->GetRowsPerPage()), m_column);
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void CCellEditBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The box's own context menu takes the focus for a moment; that ends nothing.
    if (!m_closed && event->reason() != Qt::PopupFocusReason) {
        Finish(true);
    }
}

void CCellEditBox::Widen()
{
    if (!m_list) {
        return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int needed = fontMetrics().horizontalAdvance(text()) + 5 + (width() - contents.width());
    if (width() >= needed) {
        return;
    }
    const int right = std::min(x() + needed, m_list->EditorRightLimit());
    if (right > x() + width()) {
        resize(right - x(), height());
        m_list->PlaceBrowseButton();
    }
}
