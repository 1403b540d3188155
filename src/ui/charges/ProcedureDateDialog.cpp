/*
 * Lets the user pick a day, with one stored date-time as both input and result. SetDate stores a
 * date and shows its day in the picker. Picking another day changes the picker alone; accept()
 * merges that day into the stored value, so GetDate gives the earlier date until then and after a
 * cancel.
 */
#include "ui/charges/ProcedureDateDialog.h"

#include <QCalendarWidget>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

CProcedureDateDialog::CProcedureDateDialog(QWidget* parent)
    : QDialog(parent), m_picker(new QDateEdit(this)), m_ok(new QPushButton(QStringLiteral("OK"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)), m_date(COleDateTime::GetCurrentTime())
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD));
    setWindowTitle(QStringLiteral("Procedure Date"));

    auto* label = new QLabel(QStringLiteral("Procedure Date:"), this);
    label->setBuddy(m_picker);

    m_picker->setObjectName(QStringLiteral("ctl%1").arg(IDC_DATE));
    m_picker->setCalendarPopup(true);
    m_picker->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    // Qt hands out a calendar only once the pop-up is switched on, so this has to follow
    // setCalendarPopup(true).
    if (QCalendarWidget* calendar = m_picker->calendarWidget()) {
        if (const QFont* font = m_fonts.GetFont(this, QStringLiteral("Tahoma"), 10, 0, QStringLiteral("NNNN"))) {
            calendar->setFont(*font);
        }
    }

    m_ok->setObjectName(QStringLiteral("ctl1"));
    m_ok->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("ctl2"));
    connect(m_ok, &QPushButton::clicked, this, &CProcedureDateDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Two buttons of one width under the label, as on the small screen.
    const int buttonWidth = std::max(m_ok->sizeHint().width(), m_cancel->sizeHint().width());
    m_ok->setMinimumWidth(buttonWidth);
    m_cancel->setMinimumWidth(buttonWidth);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_picker, 0, 1);
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);

    SetDate(m_date);
    // Not full-screen: the small size of a question.
    resize(230, 80);
}

CProcedureDateDialog::~CProcedureDateDialog() = default;

void CProcedureDateDialog::SetDate(const COleDateTime& date)
{
    m_date = date;
    // A date with fields of -1 makes an invalid QDate, so the picker falls back to today while
    // m_date itself stays invalid until accept().
    const QDate shown(date.GetYear(), date.GetMonth(), date.GetDay()); // fields are -1 when not valid
    m_picker->setDate(shown.isValid() ? shown : QDate::currentDate());
}

// Joins the picked day with the old time: 3/7/2009 14:30:00 with 3/9/2009 picked gives 3/9/2009
// 14:30:00. Without a valid old date the time is 0:00:00.
void CProcedureDateDialog::accept()
{
    const QDate day = m_picker->date();
    const bool timed = m_date.GetStatus() == COleDateTime::valid && m_date.GetHour() >= 0;
    // The picker shows days only; the time of day the date had stays with it.
    m_date = COleDateTime(day.year(), day.month(), day.day(), timed ? m_date.GetHour() : 0,
                          timed ? m_date.GetMinute() : 0, timed ? m_date.GetSecond() : 0);
    // Comes last because it closes the dialog and emits accepted(); whoever reads GetDate then
    // must find the new date.
    QDialog::accept();
}
