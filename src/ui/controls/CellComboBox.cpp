#include "ui/controls/CellComboBox.h"

#include "ui/controls/PropertyListCtrl.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

CCellComboBox::CCellComboBox(CPropertyListCtrl* list, int row, int column, const QString& initialText)
    : QComboBox(list->viewport()), m_list(list), m_row(row), m_column(column), m_initialText(initialText)
{
    setObjectName(QStringLiteral("ctl%1").arg(CPropertyListCtrl::IdCombo));
    setFont(CPropertyListCtrl::CellEditorFont(this));
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The cell's text stays visible while no entry is selected.
    setPlaceholderText(initialText);
    connect(this, &QComboBox::activated, this, [this] { m_activated = true; });
    SelectPrefix(initialText);
}

int CCellComboBox::SelectPrefix(const QString& text)
{
    const int index = text.isEmpty() ? -1 : findText(text, Qt::MatchStartsWith);
    setCurrentIndex(index);
    return index;
}

void CCellComboBox::Commit()
{
    // Without a choice the combo may show an entry the cell never held; sending it would overwrite
    // the cell with a value nobody picked.
    if (!m_cancelled && m_activated) {
        Q_EMIT EndLabelEdit(m_row, m_column, currentText());
    }
}

void CCellComboBox::Finish(bool commit)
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

bool CCellComboBox::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && CPropertyListCtrl::IsEditorKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QComboBox::event(event);
}

void CCellComboBox::keyPressEvent(QKeyEvent* event)
{
    if (!m_list) {
        QComboBox::keyPressEvent(event);
        return;
    }
    // Up and Down choose the previous or next entry, as a closed drop-down list does.
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_list->EditorTab(m_row, m_column,
                          event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) != 0);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if ((event->modifiers() & Qt::ControlModifier) != 0) {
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
    default:
        QComboBox::keyPressEvent(event);
        return;
    }
}

void CCellComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Its own drop-down list taking the focus is still this edit.
    if (!m_closed && event->reason() != Qt::PopupFocusReason && !(view() != nullptr && view()->isVisible())) {
        Finish(true);
    }
}
