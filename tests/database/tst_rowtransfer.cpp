/*
 * Checks the conversions between values in memory and their form in a database row: dates to and
 * from timestamp text, flags to and from integers, and text cut to a column width. The tests are
 * tables of input and expected result and need no database. The two date tables belong together,
 * since the text written for a date without a value must read back as not valid.
 */
#include "database/RowTransfer.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace pellix::db;

class TestRowTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dateToTimestamp_data();
    void dateToTimestamp();
    void timestampToDate_data();
    void timestampToDate();
    void flags_data();
    void flags();
    void cutText_data();
    void cutText();
};

void TestRowTransfer::dateToTimestamp_data()
{
    QTest::addColumn<COleDateTime>("date");
    QTest::addColumn<QString>("text");
    COleDateTime nullDate;
    nullDate.SetStatus(COleDateTime::null);
    // 2004 is a leap year, so the last day of February must survive.
    QTest::newRow("date and time") << COleDateTime(2004, 2, 29, 13, 45, 7) << u"2004-02-29 13:45:07"_s;
    QTest::newRow("early year padded") << COleDateTime(100, 1, 1, 0, 0, 0) << u"0100-01-01 00:00:00"_s;
    // A fraction of a second rounds to the nearest second, like the date's own fields.
    QTest::newRow("rounded second") << COleDateTime(38000.0 + 59.6 / 86400.0) << u"2004-01-14 00:01:00"_s;
    // Month 13 makes the date invalid. Invalid and null dates share one text, day zero of the OLE
    // calendar, so the difference between them is lost once written.
    QTest::newRow("invalid") << COleDateTime(2004, 13, 1, 0, 0, 0) << u"1899-12-30 00:00:00"_s;
    QTest::newRow("null") << nullDate << u"1899-12-30 00:00:00"_s;
}

void TestRowTransfer::dateToTimestamp()
{
    QFETCH(COleDateTime, date);
    QFETCH(QString, text);
    QCOMPARE(DateToTimestamp(date), text);
}

void TestRowTransfer::timestampToDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("dayNumber");
    // Day numbers count from 1899-12-30 and carry the time as a fraction, so noon adds 0.5.
    QTest::newRow("date and time") << u"2004-02-29 12:00:00"_s << true << 38046.5;
    QTest::newRow("date only") << u"2004-02-29"_s << true << 38046.0;
    QTest::newRow("OLE null date") << u"1899-12-30 00:00:00"_s << false << 0.0;
    // The whole of day zero stands for no date, so a time on that day is dropped as well.
    QTest::newRow("OLE null date with a time") << u"1899-12-30 13:45:00"_s << false << 0.0;
    QTest::newRow("impossible date") << u"2003-02-29 00:00:00"_s << false << 0.0;
    QTest::newRow("not a date") << u"yesterday"_s << false << 0.0;
    QTest::newRow("empty") << QString() << false << 0.0;
}

void TestRowTransfer::timestampToDate()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, dayNumber);
    const COleDateTime date = TimestampToDate(text);
    QCOMPARE(date.GetStatus() == COleDateTime::valid, valid);
    // Text that gives no valid date must also leave the day number at 0, not at a partly parsed
    // value.
    QCOMPARE(date.GetDayNumber(), dayNumber);
}

void TestRowTransfer::flags_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("checked");
    QTest::newRow("65535") << 65535 << 1;
    // -1 has the same low 16 bits as 65535, all set, so both read as checked. A plain 1 doesn't,
    // although FromBit turns it into 1.
    QTest::newRow("-1") << -1 << 1;
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("0") << 0 << 0;
    // 0x10000 is nonzero, but its low 16 bits are all clear.
    QTest::newRow("high bits only") << 0x10000 << 0;
}

void TestRowTransfer::flags()
{
    QFETCH(int, stored);
    QFETCH(int, checked);
    QCOMPARE(FlagToChecked(stored), checked);
    QCOMPARE(CheckedToFlag(checked), checked ? 65535 : 0);
    // Any nonzero input, not just 1, is written as the full flag; ToBit likewise reduces -1 to 1.
    QCOMPARE(CheckedToFlag(-1), 65535);
    QCOMPARE(ToBit(-1), 1);
    QCOMPARE(FromBit(stored), stored != 0 ? 1 : 0);
}

void TestRowTransfer::cutText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("shorter") << u"Smith"_s << 20 << u"Smith"_s;
    QTest::newRow("exact") << QString(20, u'a') << 20 << QString(20, u'a');
    QTest::newRow("25 to 20") << u"Abcdefghijklmnopqrstuvwxy"_s << 20 << u"Abcdefghijklmnopqrst"_s;
    // The first six units are six letters. Counted as UTF-8 bytes, the ü would take two and the
    // cut would fall one letter earlier.
    QTest::newRow("non-ASCII counts UTF-16 units") << u"Müller-Lüdenscheidt"_s << 6 << u"Müller"_s;
    // U+1F600 is two UTF-16 units; half of it would be no character at all.
    QTest::newRow("surrogate pair not split") << u"ab\U0001F600c"_s << 3 << u"ab"_s;
    // The pair fills units 3 and 4, so width 4 just holds it. At width 3 the whole pair goes, and
    // the result is one unit shorter than allowed.
    QTest::newRow("surrogate pair kept whole") << u"ab\U0001F600c"_s << 4 << u"ab\U0001F600"_s;
}

void TestRowTransfer::cutText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(CutText(text, width), expected);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRowTransfer)
#include "tst_rowtransfer.moc"
