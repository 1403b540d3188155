/*
 * Tests how a patient yields a template for its next charge, whether it reports a charge history,
 * and how typed dates are parsed. The data-driven tests build a CPatient with two visits, put
 * charges and history text into it, and compare the resulting charge through its date and a flat
 * list of its codes. Charges on the visits take precedence over the history text, which serves
 * when there are none. Date parsing follows the default QLocale, state shared by the whole
 * process, so it is set before the first test and switched for the German one.
 */
#include "datamodel/Charge.h"
#include "datamodel/Code.h"
#include "datamodel/LastChargeTemplate.h"
#include "datamodel/Patient.h"

#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct ChargeRow
{
    // Index into the two visits that lastChargeTemplate() creates, so it must be 0 or 1.
    int visit;
    // Day number as COleDateTime takes it: whole days, with the time of day as the fraction, so
    // 38010.5 is noon on day 38010.
    double day;
    // Becomes the first string of the CPT code; the second string is derived from it, as in "B"
    // and "B desc".
    QString cpt;
};
using ChargeRows = QList<ChargeRow>;

// The codes of a template as "slot=string1/string2" texts, in slot order.
QStringList CodesOf(const CCharge& charge)
{
    // A slot without a code adds no entry, so comparing the list also proves that the other slots
    // are empty.
    QStringList codes;
    auto add = [&codes](const char* slot, const std::shared_ptr<CCode>& code) {
        if (code != nullptr) {
            // The three-argument arg() fills the places in one pass, so a percent sign followed by
            // a digit inside a code's text is not taken for a place marker.
            codes << u"%1=%2/%3"_s.arg(QLatin1StringView(slot), code->GetString1(), code->GetString2());
        }
    };
    add("cpt", charge.GetCptCode());
    add("mod", charge.GetModCode());
    const char* icd[] = {"icd1", "icd2", "icd3", "icd4"};
    for (int slot = 0; slot < 4; ++slot) {
        // GetIcdCode() counts from 0 while the labels count from 1: slot 0 is reported as "icd1".
        add(icd[slot], charge.GetIcdCode(slot));
    }
    return codes;
}

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, after the unnamed
// namespace. It lets QTest carry the list through a data column.
Q_DECLARE_METATYPE(ChargeRows)

class TestVisitTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Month names and the order of day and month come from the default locale. Fixing it here
    // keeps the results independent of the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Rows give either charges or history text; the first has both, to show that the charges win.
    // The expected codes use the format of CodesOf(), and procDate is ignored when made is false.
    void lastChargeTemplate_data()
    {
        QTest::addColumn<ChargeRows>("charges");
        QTest::addColumn<QString>("extended");
        QTest::addColumn<bool>("made");
        QTest::addColumn<double>("procDate");
        QTest::addColumn<QStringList>("codes");

        const QString history = uR"(<charge_history procdate="38000" cpt_desc1="H"/>)"_s;
        // Copies keep the new charge's procedure date, day 0.
        QTest::newRow("latest of several, first visit")
            << ChargeRows{{0, 38000, u"A"_s}, {0, 38010.5, u"B"_s}, {1, 38005, u"C"_s}} << history << true << 0.0
            << QStringList{u"cpt=B/B desc"_s};
        // The search spans the visits: day 38020 in the second one beats day 38000 in the first.
        QTest::newRow("latest in the second visit") << ChargeRows{{0, 38000, u"A"_s}, {1, 38020, u"C"_s}} << QString()
                                                    << true << 0.0 << QStringList{u"cpt=C/C desc"_s};
        // A later charge replaces the candidate only if its date is strictly greater, so with two
        // charges on day 38000 the first one met, "A", stays.
        QTest::newRow("equal dates keep the first") << ChargeRows{{0, 38000, u"A"_s}, {1, 38000, u"B"_s}} << QString()
                                                    << true << 0.0 << QStringList{u"cpt=A/A desc"_s};
        QTest::newRow("nothing at all") << ChargeRows{} << QString() << false << 0.0 << QStringList{};

        // The expected day is computed from the calendar date, because the history states it as
        // text: March 5, 2004 at 10:30 is day 38051.4375, which is later than 38000.5.
        const double march5 = COleDateTime(2004, 3, 5, 10, 30, 0).GetDayNumber();
        // Both date forms are compared as day numbers. A code needs its first string: "25" without
        // a description is kept, while the description "orphan" alone makes no icd3 code. The icd2
        // code of the earlier element does not carry over.
        QTest::newRow("history: month name later than number")
            << ChargeRows{}
            << uR"(<charge_history procdate="38000.5" cpt_desc1="X" icd2_desc1="Y"/>)"
               uR"(<charge_history procdate="March 5, 2004 10:30 AM" cpt_desc1="99213" cpt_desc2="Office &amp; visit" )"
               uR"(mod_desc1="25" icd1_desc1="786.2" icd1_desc2="Cough" icd3_desc2="orphan" icd4_desc1="401.9"/>)"_s
            << true << march5
            << QStringList{u"cpt=99213/Office & visit"_s, u"mod=25/"_s, u"icd1=786.2/Cough"_s, u"icd4=401.9/"_s};
        QTest::newRow("history: number later than month name")
            << ChargeRows{}
            << uR"(<charge_history procdate="Jan 1, 1990" cpt_desc1="A"/>)"
               uR"(<charge_history procdate="40000.25" cpt_desc1="B"/>)"_s
            << true << 40000.25 << QStringList{u"cpt=B/"_s};
        // Of "3/5/2004" the leading 3 is read as day 3, which still beats 2.5. Text that starts
        // with a digit is thus not treated as a calendar date here.
        QTest::newRow("history: numeric date counts by its leading number")
            << ChargeRows{} << uR"(<charge_history procdate="3/5/2004"/><charge_history procdate="2.5"/>)"_s << true
            << 3.0 << QStringList{};
        // Date and codes may come from different elements: the date is the latest one found, 38000
        // from the first, while the codes are those of the last element, even though it has no
        // date.
        QTest::newRow("history: codes of the last element, without procdate")
            << ChargeRows{}
            << uR"(<charge_history procdate="38000" cpt_desc1="A"/><charge_history cpt_desc1="B" cpt_desc2="b"/>)"_s
            << true << 38000.0 << QStringList{u"cpt=B/b"_s};
        // The presence of procdate is enough to make a template. Text that gives no date leaves
        // day 0.
        QTest::newRow("history: unreadable date text")
            << ChargeRows{} << uR"(<charge_history procdate="soon" cpt_desc1="A"/>)"_s << true << 0.0
            << QStringList{u"cpt=A/"_s};
        // A number that is no date does not pass for the latest one.
        QTest::newRow("history: number too large for a date")
            << ChargeRows{}
            << uR"(<charge_history procdate="38000"/><charge_history procdate="1e999"/>)"
               uR"(<charge_history procdate="1e300" cpt_desc1="A"/>)"_s
            << true << 38000.0 << QStringList{u"cpt=A/"_s};
        // The history is a fragment without a single root, so loose text and sibling elements
        // around charge_history are tolerated, as are children inside it.
        QTest::newRow("history: around other elements")
            << ChargeRows{} << uR"(text<other/><charge_history procdate="38000"><x/></charge_history>)"_s << true
            << 38000.0 << QStringList{};
        // One unclosed element spoils the whole text: no template is made, although the date could
        // be read before the error.
        QTest::newRow("malformed history")
            << ChargeRows{} << uR"(<charge_history procdate="38000">)"_s << false << 0.0 << QStringList{};
        QTest::newRow("history with a bare ampersand")
            << ChargeRows{} << uR"(<charge_history procdate="38000" cpt_desc1="A & B"/>)"_s << false << 0.0
            << QStringList{};
        QTest::newRow("no charge_history")
            << ChargeRows{} << uR"(<other procdate="38000"/>)"_s << false << 0.0 << QStringList{};
        // At least one element must carry procdate; codes alone do not make a template.
        QTest::newRow("charge_history without procdate")
            << ChargeRows{} << uR"(<charge_history cpt_desc1="A"/>)"_s << false << 0.0 << QStringList{};
        QTest::newRow("charge_history below the top level")
            << ChargeRows{} << uR"(<wrap><charge_history procdate="38000"/></wrap>)"_s << false << 0.0 << QStringList{};
    }

    // Builds the patient from the row, then checks that HasLastChargeTemplate() and
    // CreateLastChargeTemplate() agree on whether there is a template before looking into it.
    void lastChargeTemplate()
    {
        QFETCH(ChargeRows, charges);
        QFETCH(QString, extended);
        QFETCH(bool, made);
        QFETCH(double, procDate);
        QFETCH(QStringList, codes);

        CPatient patient;
        patient.SetExtendedXml(extended);
        CPatientVisit* visits[] = {patient.GetVisits().AddTail(std::make_unique<CPatientVisit>()),
                                   patient.GetVisits().AddTail(std::make_unique<CPatientVisit>())};
        // Plain pointers to charges that were moved into the visits; they are used while the
        // patient is still alive.
        QList<CCharge*> sources;
        for (const ChargeRow& row : charges) {
            auto charge = std::make_unique<CCharge>();
            charge->SetProcDate(COleDateTime(row.day));
            auto code = std::make_shared<CCode>();
            code->SetString1(row.cpt);
            code->SetString2(row.cpt + u" desc"_s);
            charge->SetCptCode(code);
            charge->SetCptId(7);
            // The sources get the loaded state so that the IsStored() check below can tell a fresh
            // record from one that took over the state of its source.
            charge->SetState(StateLoaded);
            sources << visits[row.visit]->GetCharges().AddTail(std::move(charge));
        }

        QCOMPARE(patient.HasLastChargeTemplate(), made);
        const std::unique_ptr<CCharge> result = patient.CreateLastChargeTemplate();
        QCOMPARE(result != nullptr, made);
        // Without a template the result is null and must not be dereferenced below.
        if (!made) {
            return;
        }
        QCOMPARE(result->GetProcDate(), COleDateTime(procDate));
        QCOMPARE(CodesOf(*result), codes);
        // A new record with codes of its own.
        QVERIFY(!result->IsStored());
        for (const CCharge* source : sources) {
            // Compares pointers, not contents: a shared CCode would let an edit of the new charge
            // change the old one.
            QVERIFY(result->GetCptCode() != source->GetCptCode());
        }
        // The id 7 set on the sources is copied along with the code. A template made from history
        // text has no such id and stays at -1.
        QCOMPARE(result->GetCptId(), sources.isEmpty() ? -1 : 7);
        QCOMPARE(result->GetId(), -1);
    }

    // The answer follows the history as it changes, and a charge added later.
    void lastChargeTemplateFollowsHistory()
    {
        CPatient patient;
        CPatientVisit* visit = patient.GetVisits().AddTail(std::make_unique<CPatientVisit>());
        const QString history = uR"(<charge_history procdate="38000" cpt_desc1="A"/>)"_s;
        patient.SetExtendedXml(history);
        QVERIFY(patient.HasLastChargeTemplate());
        // The element is not closed, so the text does not parse, and the earlier positive answer
        // must not linger.
        patient.SetExtendedXml(uR"(<charge_history procdate="38000">)"_s);
        QVERIFY(!patient.HasLastChargeTemplate());
        // Asked again without a change in between, so that a repeated question gives the same
        // negative answer.
        QVERIFY(!patient.HasLastChargeTemplate());
        patient.SetExtendedXml(history);
        QVERIFY(patient.HasLastChargeTemplate());
        patient.SetExtendedXml(QString());
        QVERIFY(!patient.HasLastChargeTemplate());
        // An empty charge without date or code is enough, and it counts although the history is
        // empty by now.
        visit->GetCharges().AddTail(std::make_unique<CCharge>());
        QVERIFY(patient.HasLastChargeTemplate());
    }

    // The answer is true if the current visit has a charge or the history text is not empty.
    // Charges of a visit that is not current do not count.
    void hasChargeHistory_data()
    {
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("currentHasCharge");
        QTest::addColumn<bool>("otherHasCharge");
        QTest::addColumn<QString>("extended");
        QTest::addColumn<bool>("expected");
        QTest::newRow("charge in the current visit") << true << true << false << QString() << true;
        QTest::newRow("nothing") << true << false << false << QString() << false;
        QTest::newRow("charge in another visit only") << true << false << true << QString() << false;
        QTest::newRow("no current visit, history") << false << false << true << u"x"_s << true;
        QTest::newRow("no current visit, no history") << false << false << true << QString() << false;
        // Any text counts, parsed or not.
        QTest::newRow("history that does not parse") << true << false << false << u"<"_s << true;
    }

    void hasChargeHistory()
    {
        QFETCH(bool, current);
        QFETCH(bool, currentHasCharge);
        QFETCH(bool, otherHasCharge);
        QFETCH(QString, extended);
        QFETCH(bool, expected);
        CPatient patient;
        patient.SetExtendedXml(extended);
        CPatientVisit* first = patient.GetVisits().AddTail(std::make_unique<CPatientVisit>());
        CPatientVisit* other = patient.GetVisits().AddTail(std::make_unique<CPatientVisit>());
        if (current) {
            patient.GetVisits().SetCurrent(first);
        }
        if (currentHasCharge) {
            first->GetCharges().AddTail(std::make_unique<CCharge>());
        }
        if (otherHasCharge) {
            other->GetCharges().AddTail(std::make_unique<CCharge>());
        }
        // Resets the states after the set-up, so that the dirty flags checked below stem from
        // HasChargeHistory() itself. The list type is spelled out because the pointers differ in
        // type and the braces alone would not deduce one.
        for (CBase* object : std::initializer_list<CBase*>{&patient, first, other}) {
            object->SetState(StateLoaded);
        }

        QCOMPARE(patient.HasChargeHistory(), expected);
        // Asking the question marks the patient dirty, and the current visit too if there is one;
        // the other visit must stay untouched.
        QVERIFY(patient.IsDirty());
        QCOMPARE(first->IsDirty(), current);
        QVERIFY(!other->IsDirty());
    }

    // For rows that do not parse, the invalid QDateTime is a filler that the test does not read.
    void parseUserDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime march5(QDate(2004, 3, 5), QTime(0, 0));
        QTest::newRow("month name") << u"March 5, 2004"_s << true << march5;
        QTest::newRow("abbreviation, any case") << u"mar 5 2004"_s << true << march5;
        QTest::newRow("weekday and time pm")
            << u"Friday, March 5, 2004 3:15:20 PM"_s << true << QDateTime(QDate(2004, 3, 5), QTime(15, 15, 20));
        QTest::newRow("12 am is midnight")
            << u"March 5, 2004 12:30 AM"_s << true << QDateTime(QDate(2004, 3, 5), QTime(0, 30));
        QTest::newRow("24-hour time") << u"March 5, 2004 17:05"_s << true << QDateTime(QDate(2004, 3, 5), QTime(17, 5));
        QTest::newRow("numbers in locale order") << u"3/5/2004"_s << true << march5;
        QTest::newRow("two-digit year 04") << u"3/5/04"_s << true << march5;
        // Two-digit years are split between centuries: 04 becomes 2004, 50 becomes 1950.
        QTest::newRow("two-digit year 50") << u"1/1/50"_s << true << QDateTime(QDate(1950, 1, 1), QTime(0, 0));
        // A leading four-digit year overrides the month-first order of the locale.
        QTest::newRow("year first") << u"2004-03-05"_s << true << march5;
        QTest::newRow("time only") << u"10:30 AM"_s << false << QDateTime();
        QTest::newRow("no day") << u"March 2004"_s << false << QDateTime();
        QTest::newRow("unknown word") << u"Smarch 5, 2004"_s << false << QDateTime();
        QTest::newRow("no such day") << u"February 30, 2004"_s << false << QDateTime();
        // With an AM or PM marker the hour must fit the 12-hour clock, while 17:05 without a
        // marker is accepted.
        QTest::newRow("13 pm") << u"March 5, 2004 13:00 PM"_s << false << QDateTime();
        QTest::newRow("empty") << QString() << false << QDateTime();
        // The year exceeds the range of a 32-bit integer and must be refused, not wrapped to some
        // other number.
        QTest::newRow("long number") << u"March 5, 200400000000"_s << false << QDateTime();
    }

    void parseUserDateTime()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(QDateTime, expected);
        // Starts from day 1, a value no row expects, so the last check can show that a failed
        // parse leaves the output unchanged.
        COleDateTime result(1.0);
        QCOMPARE(ParseUserDateTime(text, result), parses);
        if (parses) {
            QCOMPARE(result, COleDateTime::FromQDateTime(expected));
        } else {
            QCOMPARE(result, COleDateTime(1.0));
        }
    }

    void parseUserDateTimeGerman()
    {
        // In German order the day comes first, so "05.03.04" is the 5th of March; month-first
        // reading would give the 3rd of May.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        COleDateTime result;
        QVERIFY(ParseUserDateTime(u"Freitag, 5. März 2004"_s, result));
        QCOMPARE(result, COleDateTime(2004, 3, 5, 0, 0, 0));
        QVERIFY(ParseUserDateTime(u"05.03.04"_s, result));
        QCOMPARE(result, COleDateTime(2004, 3, 5, 0, 0, 0));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

QTEST_GUILESS_MAIN(TestVisitTemplate)
#include "tst_visittemplate.moc"
