/*
 * Checks COleDateTime against known calendar dates: its conversions between day numbers, calendar
 * fields and QDateTime, its status handling, its ordering and its clock. Five of the checks are
 * table driven: a function ending in _data fills rows, and Qt Test runs the function of the same
 * name once per row, which picks up the columns by name. The expected values rest on a day number
 * whose whole part counts days from 1899-12-30 and whose fraction is the time of day, pointing
 * away from zero on negative days. DayNumber builds such numbers for the tables.
 */
#include "platform/OleDateTime.h"

#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The day number of a time given in seconds after midnight of a day, fraction counting forward.
double DayNumber(double day, double secondsOfDay)
{
    const double time = secondsOfDay / 86400.0;
    // The time enlarges the magnitude of the day, so on a negative day it is subtracted: day -1
    // with 21600 seconds gives -1 - 0.25 = -1.25, which is 06:00 on 1899-12-29. Plain addition
    // would give -0.75, whose whole part is 0 and which therefore names a time on 1899-12-30.
    return day >= 0 ? day + time : day - time;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

class TestOleDateTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Day numbers and the fields they show (Python's proleptic Gregorian dates as the reference).
    void fields_data()
    {
        QTest::addColumn<double>("dayNumber");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("dayOfWeek");
        QTest::addColumn<int>("dayOfYear");
        // False for rows with a part of a second. The fields hold whole seconds, so a number
        // rebuilt from them differs from the one that went in.
        QTest::addColumn<bool>("exact"); // the fields give back this very day number

        // Weekdays run from 1 for Sunday to 7 for Saturday, and the day of the year starts at 1.
        // 1899-12-29 was a Friday and the third last day of a 365-day year, hence 6 and 363.
        QTest::newRow("-1.25 morning before day 0") << -1.25 << QDate(1899, 12, 29) << QTime(6, 0) << 6 << 363 << true;
        QTest::newRow("-1.5 noon before day 0") << -1.5 << QDate(1899, 12, 29) << QTime(12, 0) << 6 << 363 << true;
        QTest::newRow("-1.0") << -1.0 << QDate(1899, 12, 29) << QTime(0, 0) << 6 << 363 << true;
        QTest::newRow("0") << 0.0 << QDate(1899, 12, 30) << QTime(0, 0) << 7 << 364 << true;
        QTest::newRow("0.25") << 0.25 << QDate(1899, 12, 30) << QTime(6, 0) << 7 << 364 << true;
        QTest::newRow("1.5") << 1.5 << QDate(1899, 12, 31) << QTime(12, 0) << 1 << 365 << true;
        QTest::newRow("2.0") << 2.0 << QDate(1900, 1, 1) << QTime(0, 0) << 2 << 1 << true;
        // 1900 is divisible by 100 but not by 400, so it has no 29 February. Day 2 is 1 January,
        // day 60 is 58 days later, 28 February, and day 61 must already be 1 March.
        QTest::newRow("60 no leap day in 1900") << 60.0 << QDate(1900, 2, 28) << QTime(0, 0) << 4 << 59 << true;
        QTest::newRow("61") << 61.0 << QDate(1900, 3, 1) << QTime(0, 0) << 5 << 60 << true;
        QTest::newRow("2000-02-29") << 36585.0 << QDate(2000, 2, 29) << QTime(0, 0) << 3 << 60 << true;
        // 18:30:15 is 66615 seconds or about 0.771 of a day, so the number is about -18076.771. A
        // conversion that rounds down to the whole day would land on -18077, one day early.
        QTest::newRow("1850 afternoon") << DayNumber(-18076, 18 * 3600 + 30 * 60 + 15) << QDate(1850, 7, 4)
                                        << QTime(18, 30, 15) << 5 << 185 << true;
        QTest::newRow("first valid") << -657434.0 << QDate(100, 1, 1) << QTime(0, 0) << 6 << 1 << true;
        QTest::newRow("first valid day, evening")
            << DayNumber(-657434, 86399) << QDate(100, 1, 1) << QTime(23, 59, 59) << 6 << 1 << true;
        QTest::newRow("last valid") << DayNumber(2958465, 86399) << QDate(9999, 12, 31) << QTime(23, 59, 59) << 6 << 365
                                    << true;

        // Rounding to the nearest second.
        QTest::newRow("x.4999 s rounds down")
            << DayNumber(1, 43200.4999) << QDate(1899, 12, 31) << QTime(12, 0) << 1 << 365 << false;
        // Halves go up in time, not away from or towards zero in the number. The next row asks the
        // same of day -1, where the later second has the smaller number.
        QTest::newRow("x.5 s rounds up") << DayNumber(1, 43200.5) << QDate(1899, 12, 31) << QTime(12, 0, 1) << 1 << 365
                                         << false;
        QTest::newRow("x.5 s rounds up, negative day")
            << DayNumber(-1, 43200.5) << QDate(1899, 12, 29) << QTime(12, 0, 1) << 6 << 363 << false;
        QTest::newRow("x.4999 s rounds down, negative day")
            << DayNumber(-1, 43200.4999) << QDate(1899, 12, 29) << QTime(12, 0) << 6 << 363 << false;
        // At this size neighbouring doubles are about 4.7e-10 days or 40 microseconds apart, so
        // the half second is no longer stored exactly. The rounding has to absorb that error and
        // still tell .5 from .4999, which lies 100 microseconds below it.
        QTest::newRow("x.5 s rounds up, year 9999")
            << DayNumber(2958465, 43200.5) << QDate(9999, 12, 31) << QTime(12, 0, 1) << 6 << 365 << false;
        QTest::newRow("x.4999 s rounds down, year 9999")
            << DayNumber(2958465, 43200.4999) << QDate(9999, 12, 31) << QTime(12, 0) << 6 << 365 << false;
        QTest::newRow("23:59:59.6 carries into the next day")
            << DayNumber(1, 86399.6) << QDate(1900, 1, 1) << QTime(0, 0) << 2 << 1 << false;
        // The number is about -1.999995, yet the result is day 0. Rounding up to 86400 seconds
        // must add a day to the whole part -1; rounding the number itself would give -2, a day in
        // the wrong direction.
        QTest::newRow("23:59:59.6 carries, day -1 into day 0")
            << DayNumber(-1, 86399.6) << QDate(1899, 12, 30) << QTime(0, 0) << 7 << 364 << false;
        QTest::newRow("23:59:59.6 carries, day -2 into day -1")
            << DayNumber(-2, 86399.6) << QDate(1899, 12, 29) << QTime(0, 0) << 6 << 363 << false;
        // Day 36525 is 1999-12-31, so the carry has to change the day, month and year together and
        // start the day of the year again at 1.
        QTest::newRow("carry across a year end")
            << DayNumber(36525, 86399.5) << QDate(2000, 1, 1) << QTime(0, 0) << 7 << 1 << false;
    }

    void fields()
    {
        QFETCH(double, dayNumber);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(int, dayOfWeek);
        QFETCH(int, dayOfYear);
        QFETCH(bool, exact);

        const COleDateTime dt(dayNumber);
        QCOMPARE(dt.GetStatus(), COleDateTime::valid);
        // The constructor keeps the number as given. Rounding to the second shows up in the fields
        // and in ToQDateTime, but not here.
        QCOMPARE(dt.GetDayNumber(), dayNumber);
        QCOMPARE(dt.GetYear(), date.year());
        QCOMPARE(dt.GetMonth(), date.month());
        QCOMPARE(dt.GetDay(), date.day());
        QCOMPARE(dt.GetHour(), time.hour());
        QCOMPARE(dt.GetMinute(), time.minute());
        QCOMPARE(dt.GetSecond(), time.second());
        QCOMPARE(dt.GetDayOfWeek(), dayOfWeek);
        QCOMPARE(dt.GetDayOfYear(), dayOfYear);
        QCOMPARE(dt.ToQDateTime(), QDateTime(date, time, Qt::LocalTime));

        // The way back: the fields shown for the number must build a time that shows the same
        // fields, for the rounded rows too.
        const COleDateTime fromFields(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
        QCOMPARE(fromFields.GetStatus(), COleDateTime::valid);
        QCOMPARE(fromFields.ToQDateTime(), dt.ToQDateTime());
        if (exact) {
            QCOMPARE(fromFields.GetDayNumber(), dayNumber);
        }
    }

    void dayNumberValidity_data()
    {
        QTest::addColumn<double>("dayNumber");
        QTest::addColumn<bool>("valid");

        QTest::newRow("100-01-01 00:00") << -657434.0 << true;
        QTest::newRow("100-01-01 23:59:59") << DayNumber(-657434, 86399) << true;
        QTest::newRow("99-12-31 00:00") << -657435.0 << false;
        QTest::newRow("99-12-31 23:59:59") << DayNumber(-657435, 86399) << false;
        QTest::newRow("1899-12-30") << 0.0 << true;
        QTest::newRow("-1.25") << -1.25 << true;
        // Validity is judged after rounding to the second. Here the carry stays inside year 9999,
        // while the same time on day 2958465 would become 10000-01-01 and is refused; 23:59:59.4
        // on that last day rounds down and is accepted.
        QTest::newRow("9999-12-30 23:59:59.6 rounds to 12-31") << DayNumber(2958464, 86399.6) << true;
        QTest::newRow("9999-12-31 00:00") << 2958465.0 << true;
        QTest::newRow("9999-12-31 23:59:59") << DayNumber(2958465, 86399) << true;
        QTest::newRow("9999-12-31 23:59:59.4") << DayNumber(2958465, 86399.4) << true;
        QTest::newRow("9999-12-31 23:59:59.6 rounds to 10000") << DayNumber(2958465, 86399.6) << false;
        QTest::newRow("10000-01-01") << 2958466.0 << false;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("inf") << kInf << false;
        QTest::newRow("-inf") << -kInf << false;
        QTest::newRow("1e300") << 1e300 << false;
        QTest::newRow("-1e300") << -1e300 << false;
        // 1e19 is above the largest 64-bit signed integer, about 9.22e18. The range has to be
        // tested on the double, since converting such a value to an integer is undefined in C++.
        QTest::newRow("beyond int64") << 1e19 << false;
        QTest::newRow("max double") << std::numeric_limits<double>::max() << false;
    }

    void dayNumberValidity()
    {
        QFETCH(double, dayNumber);
        QFETCH(bool, valid);
        const auto expected = valid ? COleDateTime::valid : COleDateTime::invalid;

        const COleDateTime dt(dayNumber);
        QCOMPARE(dt.GetStatus(), expected);
        // NaN compares unequal to itself, so it is checked by kind here and the value comparison
        // is left to the other rows.
        QCOMPARE(std::isnan(dt.GetDayNumber()), std::isnan(dayNumber));
        if (!std::isnan(dayNumber)) {
            QCOMPARE(dt.GetDayNumber(), dayNumber); // kept even when invalid
        }

        // SetDayNumber on a default object must judge the number just as the constructor does.
        COleDateTime set;
        set.SetDayNumber(dayNumber);
        QCOMPARE(set.GetStatus(), expected);

        if (!valid) {
            // Each getter answers -1 when there is no valid time. None of the fields can have that
            // value otherwise, so callers can tell the two apart.
            for (const int field : {dt.GetYear(), dt.GetMonth(), dt.GetDay(), dt.GetHour(), dt.GetMinute(),
                                    dt.GetSecond(), dt.GetDayOfWeek(), dt.GetDayOfYear()}) {
                QCOMPARE(field, -1);
            }
            QVERIFY(dt.ToQDateTime().isNull());

            // Forcing the status must not make the fields readable from a number that has none.
            COleDateTime forced = dt;
            // The getters may not rely on the status alone: a copy marked valid still holds a
            // number such as 1e300 or NaN, and must answer -1 again.
            forced.SetStatus(COleDateTime::valid);
            QCOMPARE(forced.GetYear(), -1);
            QVERIFY(forced.ToQDateTime().isNull());
        }
    }

    void fieldValidity_data()
    {
        // Six entries in the order year, month, day, hour, minute, second. fieldValidity indexes
        // them by position, so a row with fewer would read past the end of the list.
        QTest::addColumn<QList<int>>("fields");
        QTest::addColumn<bool>("valid");

        QTest::newRow("first day") << QList<int>{100, 1, 1, 0, 0, 0} << true;
        QTest::newRow("last second") << QList<int>{9999, 12, 31, 23, 59, 59} << true;
        QTest::newRow("year 99") << QList<int>{99, 12, 31, 23, 59, 59} << false;
        QTest::newRow("year 10000") << QList<int>{10000, 1, 1, 0, 0, 0} << false;
        QTest::newRow("2000-02-29") << QList<int>{2000, 2, 29, 0, 0, 0} << true;
        QTest::newRow("1900-02-29") << QList<int>{1900, 2, 29, 0, 0, 0} << false;
        QTest::newRow("month 0") << QList<int>{2020, 0, 1, 0, 0, 0} << false;
        QTest::newRow("month 13") << QList<int>{2020, 13, 1, 0, 0, 0} << false;
        QTest::newRow("day 0") << QList<int>{2020, 1, 0, 0, 0, 0} << false;
        QTest::newRow("April 31") << QList<int>{2020, 4, 31, 0, 0, 0} << false;
        QTest::newRow("hour 24") << QList<int>{2020, 1, 1, 24, 0, 0} << false;
        QTest::newRow("minute 60") << QList<int>{2020, 1, 1, 0, 60, 0} << false;
        QTest::newRow("second 60") << QList<int>{2020, 1, 1, 0, 0, 60} << false;
        QTest::newRow("negative second") << QList<int>{2020, 1, 1, 0, 0, -1} << false;
        QTest::newRow("int min year") << QList<int>{std::numeric_limits<int>::min(), 1, 1, 0, 0, 0} << false;
    }

    void fieldValidity()
    {
        QFETCH(QList<int>, fields);
        QFETCH(bool, valid);

        const COleDateTime dt(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
        QCOMPARE(dt.GetStatus(), valid ? COleDateTime::valid : COleDateTime::invalid);

        // Starts from a valid time so that a refused change can be seen: SetDateTime returns
        // non-zero and turns the status invalid, but the old number 1000.5 stays. The fields then
        // read -1 although the number alone would have some.
        COleDateTime set(1000.5);
        const int rc = set.SetDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
        QCOMPARE(rc == 0, valid);
        QCOMPARE(set.GetStatus(), dt.GetStatus());
        if (valid) {
            QCOMPARE(set.GetDayNumber(), dt.GetDayNumber());
            QCOMPARE(set.GetYear(), fields[0]);
            QCOMPARE(set.GetSecond(), fields[5]);
        } else {
            QCOMPARE(set.GetDayNumber(), 1000.5);
            QCOMPARE(set.GetYear(), -1);
        }

        COleDateTime date(1000.5);
        // SetDate looks at the date only, so rows that fail on the time count as good here. With
        // {2020, 1, 1, 24, 0, 0} SetDateTime must refuse and SetDate must succeed. The year limits
        // are tested separately because QDate accepts years outside 100 to 9999.
        const bool dateValid = fields[0] >= 100 && fields[0] <= 9999 && QDate::isValid(fields[0], fields[1], fields[2]);
        QCOMPARE(date.SetDate(fields[0], fields[1], fields[2]) == 0, dateValid);
        QCOMPARE(date.GetStatus(), dateValid ? COleDateTime::valid : COleDateTime::invalid);
        if (dateValid) {
            // 1000.5 stands for noon, so hour 0 shows that SetDate clears the time of day instead
            // of keeping it.
            QCOMPARE(date.GetHour(), 0);
            QCOMPARE(date.GetDay(), fields[2]);
        }
    }

    void fromQDateTime_data()
    {
        QTest::addColumn<QDateTime>("input");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QDateTime>("rounded"); // what ToQDateTime gives back

        const QDate summer(2023, 6, 15);
        QTest::newRow("afternoon, 250 ms")
            << QDateTime(summer, QTime(13, 45, 30, 250)) << true << QDateTime(summer, QTime(13, 45, 30));
        QTest::newRow("500 ms rounds up")
            << QDateTime(summer, QTime(13, 45, 30, 500)) << true << QDateTime(summer, QTime(13, 45, 31));
        QTest::newRow("499 ms rounds down")
            << QDateTime(summer, QTime(13, 45, 30, 499)) << true << QDateTime(summer, QTime(13, 45, 30));
        QTest::newRow("before day 0") << QDateTime(QDate(1850, 7, 4), QTime(18, 30, 15)) << true
                                      << QDateTime(QDate(1850, 7, 4), QTime(18, 30, 15));
        // 23:59:59.700 rounds to 24:00:00 and so to midnight of 5 July. The day number is negative
        // here, which makes the carry run towards zero.
        QTest::newRow("before day 0, carry at midnight") << QDateTime(QDate(1850, 7, 4), QTime(23, 59, 59, 700)) << true
                                                         << QDateTime(QDate(1850, 7, 5), QTime(0, 0));
        // The wall-clock fields as they stand, not converted to local time.
        QTest::newRow("UTC fields kept") << QDateTime(summer, QTime(1, 2, 3), Qt::UTC) << true
                                         << QDateTime(summer, QTime(1, 2, 3));
        QTest::newRow("offset fields kept") << QDateTime(summer, QTime(22, 0), Qt::OffsetFromUTC, -11 * 3600) << true
                                            << QDateTime(summer, QTime(22, 0));
        QTest::newRow("year 100") << QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC) << true
                                  << QDateTime(QDate(100, 1, 1), QTime(0, 0));
        QTest::newRow("year 99") << QDateTime(QDate(99, 12, 31), QTime(12, 0), Qt::UTC) << false << QDateTime();
        QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), QTime(12, 0), Qt::UTC) << false << QDateTime();
        QTest::newRow("invalid QDateTime") << QDateTime() << false << QDateTime();
    }

    void fromQDateTime()
    {
        QFETCH(QDateTime, input);
        QFETCH(bool, valid);
        QFETCH(QDateTime, rounded);

        const COleDateTime dt = COleDateTime::FromQDateTime(input);
        QCOMPARE(dt.GetStatus(), valid ? COleDateTime::valid : COleDateTime::invalid);
        const QDateTime back = dt.ToQDateTime();
        if (!valid) {
            QVERIFY(back.isNull());
            return;
        }
        // The result is in local time whatever the input used, which is why the UTC and offset
        // rows expect their clock fields unchanged under another time spec.
        QCOMPARE(back.timeSpec(), Qt::LocalTime);
        QCOMPARE(back, rounded);
        // Milliseconds stay in the fraction.
        const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(input.date()));
        const double expected = DayNumber(days, input.time().msecsSinceStartOfDay() / 1000.0);
        // 1e-9 days is about 0.09 milliseconds, so this notices a single lost millisecond, about
        // 1.2e-8 days, and still allows for rounding in the double arithmetic.
        QVERIFY2(std::fabs(dt.GetDayNumber() - expected) < 1e-9,
                 qPrintable(QString::number(dt.GetDayNumber(), 'g', 17)));
    }

    void nullStatusHasNoFields()
    {
        COleDateTime dt(45000.5);
        dt.SetStatus(COleDateTime::null);
        QCOMPARE(dt.GetStatus(), COleDateTime::null);
        QCOMPARE(dt.GetDay(), -1);
        QVERIFY(dt.ToQDateTime().isNull());
        // Setting the status to null hides the fields but leaves the number in place.
        QCOMPARE(dt.GetDayNumber(), 45000.5);
    }

    void currentTimeIsLocalWholeSeconds()
    {
        // The current time has whole seconds, so it may lie up to a second before the moment it
        // was read; the lower bound is moved back by that much. The upper bound is not moved, so a
        // time rounded up to the next second can fail.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
        const COleDateTime now = COleDateTime::GetCurrentTime();
        const QDateTime after = QDateTime::currentDateTime();

        QCOMPARE(now.GetStatus(), COleDateTime::valid);
        const QDateTime shown = now.ToQDateTime();
        QVERIFY2(shown >= before && shown <= after, qPrintable(shown.toString(Qt::ISODateWithMs)));
        // Whole seconds: the fraction is an exact second count.
        const double fraction = std::fabs(now.GetDayNumber() - std::trunc(now.GetDayNumber())) * 86400.0;
        // Near day 45000 a double resolves about 6e-7 seconds, so a whole second count comes back
        // with a tiny error. 1e-4 lies well above that and far below a millisecond.
        QVERIFY2(std::fabs(fraction - std::round(fraction)) < 1e-4, qPrintable(QString::number(fraction, 'f', 6)));
    }

    // A held time stands on its own thread, nested ones keep the outermost's, and the clock runs
    // again once it ends.
    void heldTime()
    {
        // The optional lets the test end the hold at a chosen point with reset() instead of at the
        // end of the scope.
        std::optional<COleDateTime::CHeldTime> held(std::in_place);
        const COleDateTime first = COleDateTime::GetCurrentTime();
        COleDateTime onOtherThread;
        // The clock moves in whole seconds, so the wait must be longer than one second for a
        // running clock to show a later time than the held one.
        QThread::msleep(1100);
        // join() comes before the result is read, so the two threads do not touch the variable at
        // the same time.
        std::thread([&onOtherThread] { onOtherThread = COleDateTime::GetCurrentTime(); }).join();
        {
            const COleDateTime::CHeldTime nested;
            QCOMPARE(COleDateTime::GetCurrentTime(), first);
        }
        // The end of the nested hold must not release the outer one, so the time is asked for
        // again after the inner scope.
        QCOMPARE(COleDateTime::GetCurrentTime(), first);
        QVERIFY(onOtherThread > first);
        held.reset();
        QVERIFY(COleDateTime::GetCurrentTime() > first);
    }

    // Pairs in time order; negative days count their fraction forward.
    void ordering_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<int>("order"); // -1 a earlier, 0 same time, 1 a later

        QTest::newRow("-1.25 before -1.5") << -1.25 << -1.5 << -1;
        QTest::newRow("-1.5 after -1.25") << -1.5 << -1.25 << 1;
        QTest::newRow("-1.0 before -1.75") << -1.0 << -1.75 << -1;
        QTest::newRow("-2.5 before -1.0") << -2.5 << -1.0 << -1;
        QTest::newRow("-1.99 before 0") << -1.99 << 0.0 << -1;
        // Both have the whole part 0 and half a day as magnitude of the fraction, so both are noon
        // on 1899-12-30. Equality therefore has to compare times and not the stored doubles.
        QTest::newRow("-0.5 is 0.5") << -0.5 << 0.5 << 0;
        QTest::newRow("-0 is 0") << -0.0 << 0.0 << 0;
        QTest::newRow("0.25 before 0.5") << 0.25 << 0.5 << -1;
        QTest::newRow("equal") << 45000.5 << 45000.5 << 0;
        QTest::newRow("far apart") << -657434.0 << 2958465.5 << -1;
    }

    void ordering()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(int, order);

        const COleDateTime x(a);
        const COleDateTime y(b);
        QCOMPARE(x == y, order == 0);
        QCOMPARE(x != y, order != 0);
        QCOMPARE(x < y, order < 0);
        QCOMPARE(x <= y, order <= 0);
        QCOMPARE(x > y, order > 0);
        QCOMPARE(x >= y, order >= 0);
        // The fields agree with the order.
        const QDateTime qx = x.ToQDateTime();
        const QDateTime qy = y.ToQDateTime();
        // Separates earlier from not earlier; rows with order 0 and 1 look the same to it. It
        // works because the unequal times in the table are far more than the rounding of one
        // second apart.
        QCOMPARE(qx < qy, order < 0);
    }

    void notValidDatesSortFirst()
    {
        // The number 5.0 is larger than the others that are valid in the list, so the null date
        // can come first only if its status outweighs its number.
        COleDateTime nullDate(5.0);
        nullDate.SetStatus(COleDateTime::null);
        const COleDateTime bad(std::numeric_limits<double>::quiet_NaN());
        const COleDateTime otherBad(1e300);
        std::vector<COleDateTime> dates{COleDateTime(-1.5), bad, COleDateTime(-1.25), nullDate, COleDateTime(0.0)};
        std::sort(dates.begin(), dates.end());

        QCOMPARE(dates[0].GetStatus(), COleDateTime::null);
        QCOMPARE(dates[1].GetStatus(), COleDateTime::invalid);
        QCOMPARE(dates[2].GetDayNumber(), -1.25);
        QCOMPARE(dates[3].GetDayNumber(), -1.5);
        QCOMPARE(dates[4].GetDayNumber(), 0.0);
        // NaN and 1e300 are equal because both are invalid, whatever they hold. std::sort needs a
        // consistent order, which raw comparisons with NaN would not give.
        QVERIFY(bad == otherBad);
        QVERIFY(bad != COleDateTime(0.0));
        QVERIFY(nullDate < bad);
    }
};

QTEST_APPLESS_MAIN(TestOleDateTime)
#include "tst_oledatetime.moc"
