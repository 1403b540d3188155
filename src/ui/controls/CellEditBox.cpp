/*
 * Edits the text of one list cell in a line edit laid over the list's viewport. Keys either end
 * the edit, move it to another row of the same column through the list's BeginEdit, or go on to
 * QLineEdit. Finish and the leaving keys hand Commit to the shared editor state as a callback, and
 * Commit sends the text out by signal. While the user types, the box grows to the right as far as
 * the list allows.
 */
#include "ui/controls/CellEditBox.h"

#include "ui/controls/GridListCtrl.h"
#include "ui/controls/PropertyListCtrl.h"
#include "ui/kit/InputPanel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

CCellEditBox::CCellEditBox(CPropertyListCtrl* list, int row, int column, const QString& initialText)
    : QLineEdit(list->viewport()), m_state(list, row, column, initialText)
{
    setObjectName(QStringLiteral("ctl%1").arg(CPropertyListCtrl::IdEditor));
    setFont(CPropertyListCtrl::CellEditorFont(this));
    // Set before the text goes in, so a longer initial text is cut to this length in the box.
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
    // textEdited fires for the user's edits but not for setText, so the initial text does not
    // widen the box.
    connect(this, &QLineEdit::textEdited, this, &CCellEditBox::Widen);
    pellix::ui::ShowInputPanel(true);
}

void CCellEditBox::Commit()
{
    // A cancelled edit sends nothing; otherwise the text goes out even when it is empty or
    // unchanged.
    if (!m_state.IsCancelled()) {
        Q_EMIT EndLabelEdit(m_state.Row(), m_state.Column(), text());
    }
}

void CCellEditBox::Finish(bool commit)
{
    m_state.Finish(this, commit, [this] { Commit(); });
}

bool CCellEditBox::event(QEvent* event)
{
    if (CCellEditorState::FilterEvent(event, [this](QKeyEvent* key) { keyPressEvent(key); })) {
        return true;
    }
    return QLineEdit::event(event);
}

void CCellEditBox::keyPressEvent(QKeyEvent* event)
{
    // The code below needs the list for its row count and for BeginEdit; without one the box acts
    // as a plain line edit.
    if (!m_state.List()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    const int last = m_state.List()->GetRowCount() - 1;
    if (m_state.HandleLeavingKey(event, true, [this] { Commit(); })) {
        return;
    }
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
        if (control) {
            m_state.List()->BeginEdit(event->key() == Qt::Key_Home ? 0 : last, m_state.Column());
            return;
        }
        // Without Ctrl, Home and End move the cursor within the text.
        break;
    case Qt::Key_Up:
        if (m_state.Row() > 0) {
            m_state.List()->BeginEdit(m_state.Row() - 1, m_state.Column());
        }
        // On the first row the key is swallowed and the edit stays where it is.
        return;
    case Qt::Key_Down:
        if (m_state.Row() < last) {
            m_state.List()->BeginEdit(m_state.Row() + 1, m_state.Column());
        }
        return;
    case Qt::Key_PageUp:
        // Clamped to the rows that exist: from row 3 with 10 rows a page, Page Up goes to row 0;
        // from row 15 of 20, Page Down goes to row 19.
        m_state.List()->BeginEdit(std::max(0, m_state.Row() - m_state.List()->GetRowsPerPage()), m_state.Column());
        return;
    case Qt::Key_PageDown:
        m_state.List()->BeginEdit(std::min(last, m_state.Row() + m_state.List()->GetRowsPerPage()), m_state.Column());
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void CCellEditBox::focusOutEvent(QFocusEvent* event)
{
    // IsClosed keeps a focus loss after the end of the edit from finishing it again.
    QLineEdit::focusOutEvent(event);
    // The box's own context menu takes the focus for a moment; that ends nothing.
    if (!m_state.IsClosed() && event->reason() != Qt::PopupFocusReason) {
        Finish(true);
    }
}

void CCellEditBox::Widen()
{
    if (!m_state.List()) {
        return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // Text width plus 5 pixels of room plus what the frame and margins take: text of 100 in a box
    // 80 wide with 72 for contents needs 100 + 5 + 8 = 113.
    const int needed = fontMetrics().horizontalAdvance(text()) + 5 + (width() - contents.width());
    if (width() >= needed) {
        return;
    }
    const int right = std::min(x() + needed, m_state.List()->EditorRightLimit());
    // The limit may lie at or left of the present right edge; the check then keeps the box from
    // shrinking.
    if (right > x() + width()) {
        resize(right - x(), height());
        m_state.List()->PlaceBrowseButton();
    }
}
