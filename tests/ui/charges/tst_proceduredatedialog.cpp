/*
 * Checks the procedure date dialog alone and through the real dialog factory. Most tests set a
 * start date, act on the picker or the buttons, and read the date back, so they depend on the
 * picker supplying the day and the dialog keeping the time of day. The factory test blocks inside
 * a modal call, so the click that ends it has to be queued beforehand. The last test saves
 * pictures of the dialog and its calendar.
 */
#include "platform/MessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/charges/ProcedureDateDialog.h"
#include "ui/frame/WidgetDialogFactory.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Drops the time of day, so a COleDateTime can be compared with the picker, which holds only a
// day.
QDate DayOf(const COleDateTime& date)
{
    return QDate(date.GetYear(), date.GetMonth(), date.GetDay());
}

QTime TimeOf(const COleDateTime& date)
{
    return QTime(date.GetHour(), date.GetMinute(), date.GetSecond());
}

// Clicks the button of the dialog that the next modal loop shows.
void ClickInNextModal(const QString& button)
{
    // A zero timer fires only once an event loop runs. It must therefore be started before the
    // call that opens the dialog: that call blocks, and its own loop then runs this click.
    QTimer::singleShot(0, [button] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal != nullptr);
        auto* target = modal->findChild<QPushButton*>(button);
        QVERIFY(target != nullptr);
        target->click();
    });
}

} // namespace

class TestProcedureDateDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensWithNow()
    {
        // The dialog reads the clock itself, so its date can't be predicted exactly. Two readings
        // taken around the constructor give the bounds it must lie within.
        const COleDateTime before = COleDateTime::GetCurrentTime();
        CProcedureDateDialog dialog;
        const COleDateTime after = COleDateTime::GetCurrentTime();
        QVERIFY(dialog.GetDate() >= before && dialog.GetDate() <= after);
        QCOMPARE(dialog.GetPicker()->date(), DayOf(dialog.GetDate()));
        QCOMPARE(dialog.GetPicker()->displayFormat(), QStringLiteral("M/d/yyyy"));
        QVERIFY(dialog.GetPicker()->calendarPopup());
        QCOMPARE(dialog.GetPicker()->objectName(), QStringLiteral("ctl1020"));
        QVERIFY(dialog.GetOkButton()->isDefault());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Procedure Date"));
        const QFont calendar = dialog.GetPicker()->calendarWidget()->font();
        // CharacterHeight gives a negative height here, while a Qt pixel size is positive, hence
        // the minus sign.
        QCOMPARE(calendar.pixelSize(), -CFontCache::CharacterHeight(10, dialog.logicalDpiY()));
        QVERIFY(!calendar.bold() && !calendar.italic());
    }

    // OK takes the picked day and keeps the time of day; Cancel keeps everything.
    void answer_data()
    {
        QTest::addColumn<int>("daysMoved"); // from the starting day; 0: not touched
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK unchanged") << 0 << true;
        QTest::newRow("OK, three days back") << -3 << true;
        // 400 days before 5 March 2024 is 30 January 2023, so day, month and year all change.
        QTest::newRow("OK, across a year") << -400 << true;
        QTest::newRow("Cancel after a change") << -3 << false;
    }

    void answer()
    {
        QFETCH(int, daysMoved);
        QFETCH(bool, ok);
        // Hour, minute and second are all different and not zero, so a time that was lost or had
        // its parts swapped would show in the last check.
        const COleDateTime start(2024, 3, 5, 14, 27, 9);
        CProcedureDateDialog dialog;
        dialog.SetDate(start);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.GetPicker()->date(), QDate(2024, 3, 5));
        if (daysMoved != 0) {
            dialog.GetPicker()->setDate(QDate(2024, 3, 5).addDays(daysMoved));
        }
        QTest::mouseClick(ok ? dialog.GetOkButton() : dialog.GetCancelButton(), Qt::LeftButton);
        // The dialog was opened with show(), not exec(), so there is no return value and the
        // outcome is read from result().
        QCOMPARE(dialog.result(), int(ok ? QDialog::Accepted : QDialog::Rejected));
        if (!ok) {
            QCOMPARE(dialog.GetDate(), start);
            return;
        }
        QCOMPARE(dialog.GetDate().GetStatus(), COleDateTime::valid);
        QCOMPARE(DayOf(dialog.GetDate()), QDate(2024, 3, 5).addDays(daysMoved));
        QCOMPARE(TimeOf(dialog.GetDate()), QTime(14, 27, 9));
    }

    // Choosing a day in the drop-down calendar is what the picker reads back.
    void calendarPick()
    {
        CProcedureDateDialog dialog;
        dialog.SetDate(COleDateTime(2024, 3, 5, 8, 0, 0));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Emits the calendar's own signal in place of a real tap, so the drop-down need not be
        // open. 29 February exists in 2024 and also moves the month.
        Q_EMIT dialog.GetPicker()->calendarWidget()->clicked(QDate(2024, 2, 29));
        QCOMPARE(dialog.GetPicker()->date(), QDate(2024, 2, 29));
        QTest::keyClick(&dialog, Qt::Key_Return); // the default button
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetDate(), COleDateTime(2024, 2, 29, 8, 0, 0));
    }

    // A date that is not valid shows today; OK then gives that day at midnight.
    void invalidDate()
    {
        CProcedureDateDialog dialog;
        COleDateTime invalid;
        invalid.SetStatus(COleDateTime::invalid);
        dialog.SetDate(invalid);
        QCOMPARE(dialog.GetPicker()->date(), QDate::currentDate());
        // Called directly, as the window isn't shown in this test. The invalid date has no time of
        // day to keep, which is why midnight is expected.
        dialog.accept();
        QCOMPARE(DayOf(dialog.GetDate()), QDate::currentDate());
        QCOMPARE(TimeOf(dialog.GetDate()), QTime(0, 0));
    }

    // Through the real factory: OK gives the moment of the question, Cancel leaves the caller's date.
    void factory_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "ctl1" << IDOK;
        QTest::newRow("Cancel") << "ctl2" << IDCANCEL;
    }

    void factory()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        pellix::ui::InstallWidgetDialogs(); // the real dialogs, as the frame installs them
        pellix::ui::SetDialogFactory(nullptr);
        // Lies far from the present, so after Cancel even a brief overwrite with the current time
        // would be noticed.
        const COleDateTime earlier(2001, 1, 2, 3, 4, 5);
        COleDateTime date = earlier;
        // Has to stand before DoModalProcedureDate, which doesn't return until a button of the
        // dialog is clicked.
        ClickInNextModal(button);
        const COleDateTime before = COleDateTime::GetCurrentTime();
        QCOMPARE(pellix::ui::Dialogs().DoModalProcedureDate(nullptr, date), result);
        const COleDateTime after = COleDateTime::GetCurrentTime();
        if (result == IDCANCEL) {
            QCOMPARE(date, earlier);
        } else {
            QVERIFY(date >= before && date <= after);
        }
    }

    void screenshot()
    {
        CProcedureDateDialog dialog;
        dialog.SetDate(COleDateTime(2024, 12, 25, 9, 30, 0));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.width() <= 300 && dialog.height() <= 120);
        SaveScreenshot(&dialog, QStringLiteral("dlg315-proceduredate"));
        // The drop-down calendar with its own font.
        QCalendarWidget* calendar = dialog.GetPicker()->calendarWidget();
        // Set on the calendar itself, because it is shown here without going through the picker's
        // drop-down button.
        calendar->setSelectedDate(QDate(2024, 12, 25));
        calendar->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(calendar->window()));
        SaveScreenshot(calendar->window(), QStringLiteral("dlg315-proceduredate-calendar"));
        // The calendar sits in a top-level window of its own, so it is closed separately from the
        // dialog.
        calendar->window()->hide();
    }
};

QTEST_MAIN(TestProcedureDateDialog)
#include "tst_proceduredatedialog.moc"
