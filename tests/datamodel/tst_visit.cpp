/*
 * Checks how a patient visit tracks changes, writes itself and its charges as XML, and is filled
 * from XML. Setter tests come from a table of lambdas, applied one at a time to a visit that was
 * first given known values and marked clean. Writing goes through a CXmlWriter into memory and is
 * compared byte for byte. Reading hands the visit to a CXmlReader, while a recording sink catches
 * the messages that would report missing attributes.
 */
#include "datamodel/Charge.h"
#include "datamodel/Code.h"
#include "datamodel/PatientVisit.h"
#include "datamodel/PatientVisitList.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlWriter.h"
#include "platform/RecordingMessageSink.h"

#include <QBuffer>
#include <QLocale>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A modified time far from the present, so that any stamp made by a setter differs from it.
const COleDateTime kMarker(1000.5);

// Writes with an empty attribute map and returns the bytes. The writer still exists when the
// buffer is read, so WriteXml must have passed everything on by the time it returns.
QByteArray WriteVisit(CPatientVisit& visit)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CXmlWriter writer(&buffer);
    XmlAttributeMap attributes;
    visit.WriteXml(writer, attributes);
    return buffer.data();
}

// The first text comes out in the desc1 attributes and the second in desc2. No id is set, which is
// why the expected XML shows -1 for these codes.
std::shared_ptr<CCode> MakeCode(const QString& string1, const QString& string2)
{
    auto code = std::make_shared<CCode>();
    code->SetString1(string1);
    code->SetString2(string2);
    return code;
}

// A date built from a number alone is valid; this pairs a number with another status, so a test
// can tell which of the two a setter looks at.
COleDateTime WithStatus(double day, COleDateTime::DateTimeStatus status)
{
    COleDateTime date(day);
    date.SetStatus(status);
    return date;
}

// One setter call with its expected outcome. The last member is checked in rows without a change
// too, where it shows that the old value stayed.
struct SetterCase
{
    const char* name;
    std::function<void(CPatientVisit&)> apply;
    bool changes;
    std::function<bool(const CPatientVisit&)> holds;
};

// Applied to a loaded visit whose texts are "x", numbers 5, doa day 38000 and discharge unset.
const std::vector<SetterCase>& SetterCases()
{
    // Built once and then shared, so an index from setters_data still means the same row in
    // setters(). The date rows hold the less obvious rules: SetDoa compares just the number, so
    // day 38000 with a null status changes nothing and the stored status stays valid. An unset
    // discharge date is number 0 with status invalid, so setting day 0 is no change and does not
    // make it valid.
    static const std::vector<SetterCase> cases = {
        {"location same", [](CPatientVisit& v) { v.SetLocation(u"x"_s); }, false,
         [](auto& v) { return v.GetLocation() == u"x"_s; }},
        {"location case", [](CPatientVisit& v) { v.SetLocation(u"X"_s); }, true,
         [](auto& v) { return v.GetLocation() == u"X"_s; }},
        {"room", [](CPatientVisit& v) { v.SetRoom(u"12"_s); }, true, [](auto& v) { return v.GetRoom() == u"12"_s; }},
        {"assistant", [](CPatientVisit& v) { v.SetAssistant(u""_s); }, true,
         [](auto& v) { return v.GetAssistant().isEmpty(); }},
        {"referring same", [](CPatientVisit& v) { v.SetReferring(u"x"_s); }, false,
         [](auto& v) { return v.GetReferring() == u"x"_s; }},
        {"pcp", [](CPatientVisit& v) { v.SetPcp(u"y"_s); }, true, [](auto& v) { return v.GetPcp() == u"y"_s; }},
        {"type", [](CPatientVisit& v) { v.SetVisitType(u"y"_s); }, true,
         [](auto& v) { return v.GetVisitType() == u"y"_s; }},
        {"medication", [](CPatientVisit& v) { v.SetMedication(u"y"_s); }, true,
         [](auto& v) { return v.GetMedication() == u"y"_s; }},
        {"notes same", [](CPatientVisit& v) { v.SetNotes(u"x"_s); }, false,
         [](auto& v) { return v.GetNotes() == u"x"_s; }},
        {"complaint", [](CPatientVisit& v) { v.SetComplaint(u"y"_s); }, true,
         [](auto& v) { return v.GetComplaint() == u"y"_s; }},
        {"is deleted", [](CPatientVisit& v) { v.SetIsDeleted(1); }, true,
         [](auto& v) { return v.GetIsDeleted() == 1; }},
        {"visit charges same", [](CPatientVisit& v) { v.SetVisitCharges(5); }, false,
         [](auto& v) { return v.GetVisitCharges() == 5; }},
        {"visit_patient_id", [](CPatientVisit& v) { v.SetVisitPatientId(-2); }, true,
         [](auto& v) { return v.GetVisitPatientId() == -2; }},
        {"visit_id same", [](CPatientVisit& v) { v.SetVisitId(5); }, false,
         [](auto& v) { return v.GetVisitId() == 5; }},
        {"visit_id", [](CPatientVisit& v) { v.SetVisitId(-7); }, true, [](auto& v) { return v.GetVisitId() == -7; }},
        {"doa same value other status", [](CPatientVisit& v) { v.SetDoa(WithStatus(38000, COleDateTime::null)); },
         false, [](auto& v) { return v.GetDoa().GetStatus() == COleDateTime::valid; }},
        {"doa other value, invalid", [](CPatientVisit& v) { v.SetDoa(WithStatus(38001, COleDateTime::invalid)); }, true,
         [](auto& v) { return v.GetDoa() == COleDateTime(38001); }},
        {"discharge 0 stays unset", [](CPatientVisit& v) { v.SetDischargeDate(COleDateTime(0.0)); }, false,
         [](auto& v) { return v.GetDischargeDate().GetStatus() == COleDateTime::invalid; }},
        {"discharge set", [](CPatientVisit& v) { v.SetDischargeDate(COleDateTime(38002.25)); }, true,
         [](auto& v) { return v.GetDischargeDate() == COleDateTime(38002.25); }},
    };
    return cases;
}

// Every attribute of a charge element, for the reading hook.
const char kChargeElement[] =
    R"(<charge charge_id="9" cpt_id="100" cpt_desc1="99213" cpt_desc2="Office" mod_id="-1" mod_desc1="" )"
    R"(mod_desc2="" icd1_id="-1" icd1_desc1="" icd1_desc2="" icd2_id="-1" icd2_desc1="" icd2_desc2="" )"
    R"(icd3_id="-1" icd3_desc1="" icd3_desc2="" icd4_id="-1" icd4_desc1="" icd4_desc2="" procdate="38000" )"
    R"(responsibility="" attending="" patient_id="3" visit_id="4"/>)";

} // namespace

class TestVisit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Dates are written in the short form of the default locale. Fixing it to US English makes 5
    // March 2004 come out as 3/5/04 on any machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void newVisit()
    {
        // Taken before the visit is built, so an admission time set from the clock cannot be
        // earlier.
        const COleDateTime before = COleDateTime::GetCurrentTime();
        CPatientVisit visit;
        QCOMPARE(QByteArray(visit.GetTag().GetName()), "visit");
        QVERIFY(visit.GetDoa() >= before);
        QCOMPARE(visit.GetDoa().GetStatus(), COleDateTime::valid);
        QCOMPARE(visit.GetDischargeDate().GetDayNumber(), 0.0);
        QCOMPARE(visit.GetDischargeDate().GetStatus(), COleDateTime::invalid);
        QCOMPARE(visit.GetVisitPatientId(), -1);
        QCOMPARE(visit.GetVisitId(), -1);
        QCOMPARE(visit.GetIsDeleted(), 0);
        QCOMPARE(visit.GetVisitCharges(), 0);
        QVERIFY(!visit.IsStored());
        QVERIFY(visit.GetCharges().IsEmpty());
    }

    void setters_data()
    {
        QTest::addColumn<int>("index");
        // A row carries just the index, and the lambdas stay in the static table.
        for (int i = 0; i < static_cast<int>(SetterCases().size()); ++i) {
            QTest::newRow(SetterCases()[i].name) << i;
        }
    }

    void setters()
    {
        QFETCH(int, index);
        const SetterCase& c = SetterCases()[static_cast<std::size_t>(index)];
        CPatientVisit visit;
        // The setters share one signature, so a loop over member pointers can give each text field
        // the same value.
        for (auto setter : {&CPatientVisit::SetLocation, &CPatientVisit::SetRoom, &CPatientVisit::SetAssistant,
                            &CPatientVisit::SetReferring, &CPatientVisit::SetPcp, &CPatientVisit::SetVisitType,
                            &CPatientVisit::SetMedication, &CPatientVisit::SetNotes, &CPatientVisit::SetComplaint}) {
            (visit.*setter)(u"x"_s);
        }
        for (auto setter : {&CPatientVisit::SetIsDeleted, &CPatientVisit::SetVisitCharges,
                            &CPatientVisit::SetVisitPatientId, &CPatientVisit::SetVisitId}) {
            (visit.*setter)(5);
        }
        visit.SetDoa(COleDateTime(38000));
        // The setters above made the visit dirty, so the clean state comes after them and the
        // marker last. The discharge date is left unset for the rows that need it.
        visit.SetState(StateLoaded);
        visit.SetModified(kMarker);

        c.apply(visit);
        QCOMPARE(visit.IsDirty(), c.changes);
        QCOMPARE(visit.GetModified() != kMarker, c.changes);
        QVERIFY(c.holds(visit));
    }

    // Calling the non-const getter is enough to mark the visit as changed, since the caller could
    // alter the list through it. Code that only wants to look at the charges has to expect that.
    void getChargesMarksModified()
    {
        CPatientVisit visit;
        visit.SetState(StateLoaded);
        visit.SetModified(kMarker);
        visit.GetCharges();
        QVERIFY(visit.IsDirty());
        QVERIFY(visit.GetModified() != kMarker);
    }

    void writeXml_data()
    {
        QTest::addColumn<int>("charges");
        QTest::addColumn<QByteArray>("expected");
        // Attributes come in alphabetical order and an unset discharge date is written as an empty
        // text. The visit's own visit_id is not written. An empty list still produces the charges
        // element.
        const QByteArray head = "<visit assistant=\"A &amp; B\" complaint=\"\" dischargedate=\"\" doa=\"3/5/04\" "
                                "location=\"L\" medication=\"\" notes=\"n&quot;1&quot;\" pcp=\"\" referring=\"\" "
                                "room=\"\" type=\"\" visit_patient_id=\"-1\">\n";
        QTest::newRow("no charges") << 0 << head + "\t<charges>\n\t</charges>\n</visit>\n";
        // The second charge has no modifier or diagnosis: nothing of the first carries over.
        QTest::newRow("full charge then bare one")
            << 2
            << head + "\t<charges>\n"
                      "\t\t<charge attending=\"\" charge_id=\"-1\" cpt_desc1=\"1\" cpt_desc2=\"\" cpt_id=\"-1\" "
                      "icd1_desc1=\"d1\" icd1_desc2=\"\" icd1_id=\"-1\" icd2_desc1=\"d2\" icd2_desc2=\"\" "
                      "icd2_id=\"-1\" icd3_desc1=\"d3\" icd3_desc2=\"\" icd3_id=\"-1\" icd4_desc1=\"d4\" "
                      "icd4_desc2=\"\" icd4_id=\"-1\" mod_desc1=\"25\" mod_desc2=\"\" mod_id=\"-1\" "
                      "patient_id=\"-1\" procdate=\"12/30/99\" responsibility=\"\" visit_id=\"-1\">\n"
                      "\t\t</charge>\n"
                      "\t\t<charge attending=\"\" charge_id=\"-1\" cpt_desc1=\"2\" cpt_desc2=\"\" cpt_id=\"-1\" "
                      "mod_id=\"-1\" patient_id=\"-1\" procdate=\"12/30/99\" responsibility=\"\" visit_id=\"-1\">\n"
                      "\t\t</charge>\n"
                      "\t</charges>\n</visit>\n";
    }

    void writeXml()
    {
        QFETCH(int, charges);
        QFETCH(QByteArray, expected);
        CPatientVisit visit;
        visit.SetAssistant(u"A & B"_s);
        visit.SetLocation(u"L"_s);
        visit.SetNotes(u"n\"1\""_s);
        // One second before midnight: the time is dropped and must not round the date up to
        // 3/6/04.
        visit.SetDoa(COleDateTime(2004, 3, 5, 23, 59, 59));
        if (charges > 0) {
            auto full = std::make_unique<CCharge>();
            full->SetCptCode(MakeCode(u"1"_s, QString()));
            full->SetModCode(MakeCode(u"25"_s, QString()));
            // Slots count from 0 but attributes from 1, so slot 0 with "d1" is written as
            // icd1_desc1.
            for (int slot = 0; slot < 4; ++slot) {
                full->SetIcdCode(slot, MakeCode(u"d%1"_s.arg(slot + 1), QString()));
            }
            // The list takes ownership and keeps the order. The full charge goes first, so
            // leftovers from it would show up in the bare one.
            visit.GetCharges().AddTail(std::move(full));
            auto bare = std::make_unique<CCharge>();
            // With no modifier set, mod_id is still written as -1 but its texts are left out, and
            // the diagnosis attributes are missing altogether.
            bare->SetCptCode(MakeCode(u"2"_s, QString()));
            visit.GetCharges().AddTail(std::move(bare));
        }
        // GetCharges and the setters made the visit dirty. Resetting the state directly before
        // writing ties the last check to the writing alone.
        visit.SetState(StateLoaded);
        QCOMPARE(WriteVisit(visit), expected);
        // Written is not saved, and not changed either.
        QVERIFY(!visit.IsDirty());
    }

    // The counterpart for unsaved data: writing must not mark the visit or its charges as stored,
    // or later changes could be taken for saved.
    void writeKeepsDirtyVisit()
    {
        CPatientVisit visit;
        // The list owns the charge; the returned pointer stays usable as long as the list keeps
        // it.
        CCharge* charge = visit.GetCharges().AddTail(std::make_unique<CCharge>());
        charge->SetCptCode(MakeCode(u"99213"_s, QString()));
        WriteVisit(visit);
        QVERIFY(!visit.IsStored());
        QVERIFY(visit.IsDirty());
        QVERIFY(!charge->IsStored());
        QVERIFY(charge->IsDirty());
    }

    void readVisit()
    {
        CRecordingMessageSink sink;
        // Declared after the sink, so it is destroyed first and does not outlive the sink it
        // refers to.
        CScopedMessageSink scope(&sink);
        // Dates are given as day numbers here, not in the short form that writing produces. The
        // charge element occurs twice to show that each one adds an entry.
        const QByteArray document =
            QByteArray(R"(<visit visit_id="4" location="W &amp; 3" room="12" assistant="a" referring="r" notes="n" )"
                       R"(doa="38000.5" dischargedate="38003" medication="m" type="t" complaint="c" pcp="p" )"
                       R"(visit_patient_id="3"><charges>)") +
            kChargeElement + kChargeElement + "</charges></visit>";
        CPatientVisit visit;
        // An entry from before the read, which must not remain next to the two from the document.
        visit.GetCharges().AddTail(std::make_unique<CCharge>());
        CXmlReader reader(&visit);
        QCOMPARE(reader.Parse(document.constData(), static_cast<int>(document.size()), true), int(XmlReaderOk));
        // No message means that no attribute the reader asks for was missing.
        QVERIFY(sink.Messages().isEmpty());
        QCOMPARE(visit.GetVisitId(), 4);
        QCOMPARE(visit.GetLocation(), u"W & 3"_s);
        QCOMPARE(visit.GetPcp(), u"p"_s);
        QCOMPARE(visit.GetDoa(), COleDateTime(38000.5));
        QCOMPARE(visit.GetDischargeDate(), COleDateTime(38003));
        QCOMPARE(visit.GetDischargeDate().GetStatus(), COleDateTime::valid);
        QCOMPARE(visit.GetVisitPatientId(), 3);
        // The charge read earlier was replaced by the two of the element.
        QCOMPARE(visit.GetCharges().GetCount(), 2);
        // Looks at the second entry, so the attributes of the later element are known to have been
        // read as well.
        QCOMPARE(visit.GetCharges().GetAt(1)->GetChargeId(), 9);
        QCOMPARE(visit.GetCharges().GetAt(1)->GetCptCode()->GetString1(), u"99213"_s);
        // The visit's own end tag popped it.
        QVERIFY(reader.IsStopped());
    }

    void readVisitMissingAttribute()
    {
        CRecordingMessageSink sink;
        CScopedMessageSink scope(&sink);
        // Leaves out pcp and visit_patient_id. Empty texts are present and therefore raise no
        // message.
        const QByteArray document = R"(<visit visit_id="4" location="" room="" assistant="" referring="" notes="" )"
                                    R"(doa="1" dischargedate="0" medication="" type="" complaint="" />)";
        CPatientVisit visit;
        CXmlReader reader(&visit);
        reader.Parse(document.constData(), static_cast<int>(document.size()), true);
        const QList<CRecordingMessageSink::Message> messages = sink.Messages();
        // Two messages show that the visit goes on checking after the first missing attribute. The
        // count is compared first because a failure returns before the list is indexed out of
        // range.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].text, u"Malformed XML Element 'pcp'"_s);
        QCOMPARE(messages[1].text, u"Malformed XML Element 'visit_patient_id'"_s);
        QCOMPARE(messages[1].caption, u"XML Processing error.\nXML Processor will now shut down."_s);
        QCOMPARE(messages[1].type, MB_OK | MB_ICONEXCLAMATION);
        // The missing attributes end the parse: the reader has stopped, as the caption tells the
        // user.
        QVERIFY(reader.IsStopped());
    }
};

QTEST_GUILESS_MAIN(TestVisit)
#include "tst_visit.moc"
