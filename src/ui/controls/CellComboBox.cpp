#include "ui/controls/CellComboBox.h"

#include "ui/controls/PropertyListCtrl.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

CCellComboBox::CCellComboBox(CPropertyListCtrl* list, int row, int column, const QString& initialText)
    : QComboBox(list->viewport()), m_state(list, row, column, initialText)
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
    if (!m_state.IsCancelled() && m_activated) {
        Q_EMIT EndLabelEdit(m_state.Row(), m_state.Column(), currentText());
    }
}

void CCellComboBox::Finish(bool commit)
{
    m_state.Finish(this, commit, [this] { Commit(); });
}

bool CCellComboBox::event(QEvent* event)
{
    if (CCellEditorState::FilterEvent(event, [this](QKeyEvent* key) { keyPressEvent(key); })) {
        return true;
    }
    return QComboBox::event(event);
}

void CCellComboBox::keyPressEvent(QKeyEvent* event)
{
    if (!m_state.List()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    // Up and Down choose the previous or next entry, as a closed drop-down list does.
    if (m_state.HandleLeavingKey(event, true, [this] { Commit(); })) {
        return;
    }
    switch (event->key()) {
    default:
        QComboBox::keyPressEvent(event);
        return;
    }
}

void CCellComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Its own drop-down list taking the focus is still this edit.
    if (!m_state.IsClosed() && event->reason() != Qt::PopupFocusReason && !(view() != nullptr && view()->isVisible())) {
        Finish(true);
    }
}
