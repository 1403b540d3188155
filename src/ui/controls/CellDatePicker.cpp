#include "ui/controls/CellDatePicker.h"

#include "ui/controls/PropertyListCtrl.h"
#include "ui/kit/InputPanel.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The picker shows and sends this form, so the cell always reads back as a US date with its century.
const QString kDisplayFormat = QStringLiteral("M/d/yyyy");

// A two-digit year is the latest year ending in those digits at most five years from now.
int FullYear(int twoDigits)
{
    const int limit = QDate::currentDate().year() + 5;
    int year = limit / 100 * 100 + twoDigits;
    if (year > limit) {
        year -= 100;
    }
    return year;
}

} // namespace

QDate CCellDatePicker::ParseUsDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    static const QRegularExpression numeric(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
    const QRegularExpressionMatch match = numeric.match(trimmed);
    if (match.hasMatch()) {
        const QString yearText = match.captured(3);
        const int year = yearText.size() == 2 ? FullYear(yearText.toInt()) : yearText.toInt();
        const QDate date(year, match.captured(1).toInt(), match.captured(2).toInt());
        return date.isValid() && year >= 100 ? date : QDate();
    }
    // Never the process locale: a cell written on one machine reads the same on another.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd"), QStringLiteral("MMMM d, yyyy"), QStringLiteral("MMM d, yyyy"),
          QStringLiteral("MMMM d yyyy"), QStringLiteral("MMM d yyyy")}) {
        const QDate date = us.toDate(trimmed, format);
        if (date.isValid() && date.year() >= 100) {
            return date;
        }
    }
    return {};
}

QString CCellDatePicker::FormatUsDate(const QDate& date)
{
    if (!date.isValid()) {
        return {};
    }
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

CCellDatePicker::CCellDatePicker(CPropertyListCtrl* list, int row, int column, const QString& initialText)
    : QDateEdit(list->viewport()), m_state(list, row, column, initialText)
{
    setObjectName(QStringLiteral("ctl%1").arg(CPropertyListCtrl::IdEditor));
    setFont(CPropertyListCtrl::CellEditorFont(this));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    setDisplayFormat(kDisplayFormat);
    setCalendarPopup(true);
    QDate date = ParseUsDate(initialText);
    if (!date.isValid()) {
        date = QDate::currentDate();
        m_state.SetInitialText(FormatUsDate(date));
    }
    setDate(date);
}

bool CCellDatePicker::IsDroppedDown() const
{
    const QCalendarWidget* calendar = calendarWidget();
    return calendar != nullptr && calendar->isVisible();
}

void CCellDatePicker::Commit()
{
    if (!m_state.IsCancelled()) {
        Q_EMIT EndLabelEdit(m_state.Row(), m_state.Column(), FormatUsDate(date()));
    }
}

void CCellDatePicker::Finish(bool commit)
{
    m_state.Finish(this, commit, [this] { Commit(); });
}

bool CCellDatePicker::event(QEvent* event)
{
    if (CCellEditorState::FilterEvent(event, [this](QKeyEvent* key) { keyPressEvent(key); })) {
        return true;
    }
    if (event->type() == QEvent::Show) {
        pellix::ui::ShowInputPanel(true);
    }
    return QDateEdit::event(event);
}

void CCellDatePicker::keyPressEvent(QKeyEvent* event)
{
    if (!m_state.List()) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    // Up and Down step the date part under the cursor, as a date field does; the other keys leave it.
    if (m_state.HandleLeavingKey(event, false, [this] { Commit(); })) {
        return;
    }
    switch (event->key()) {
    default:
        QDateEdit::keyPressEvent(event);
        return;
    }
}

void CCellDatePicker::focusOutEvent(QFocusEvent* event)
{
    QDateEdit::focusOutEvent(event);
    // The calendar taking the focus is still this edit.
    if (!m_state.IsClosed() && event->reason() != Qt::PopupFocusReason && !IsDroppedDown()) {
        Finish(true);
    }
}
