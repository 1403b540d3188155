/*
 * Checks how CCharge tracks changes, copies itself and converts to and from a charge element, and
 * how CChargeList and DeleteStoredCharge treat the charges given to them. Setter cases go through
 * Apply, which maps an enum value to one call. Write sends a charge to a memory buffer, while
 * Element and Read turn an attribute list into XML and feed it back. FullChargeAttributes is the
 * shared fixture for reading, and its order also fixes the order of the expected error messages.
 * The default locale is process-wide state that affects written dates, so it is reset after each
 * case.
 */
#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/Code.h"
#include "datamodel/DataManager.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlWriter.h"
#include "platform/RecordingMessageSink.h"

#include <QBuffer>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One entry per case rather than per setter: SetProcDate has two, so that a changed day number and
// a changed status are checked apart.
enum class ChargeSetter
{
    CptId,
    ModId,
    IcdId,
    VisitId,
    PatientId,
    Source,
    Visit,
    ChargeId,
    CptCode,
    ModCode,
    IcdCode,
    ProcDate,
    ProcDateStatus,
    Responsibility,
    Attending,
};

// Two values per setter: 0 and 1. The codes are two fixed objects, the texts differ in case only.
struct Values
{
    // Both codes have equal content but different addresses. They live as long as Values, so
    // applying the same index again passes the very same pointer.
    std::shared_ptr<CCode> codes[2] = {std::make_shared<CCode>(), std::make_shared<CCode>()};
    // Only the addresses of these ints are used, as two distinct visit pointers; their contents
    // play no part.
    int visits[2] = {0, 0};
};

// v indexes the two-element arrays in Values, so it must be 0 or 1. Applying the same v twice
// repeats a value, and going from 0 to 1 changes it.
void Apply(CCharge& charge, ChargeSetter setter, int v, Values& values)
{
    switch (setter) {
    case ChargeSetter::CptId:
        charge.SetCptId(v);
        break;
    case ChargeSetter::ModId:
        charge.SetModId(v);
        break;
    case ChargeSetter::IcdId:
        charge.SetIcdId(3, v);
        break;
    case ChargeSetter::VisitId:
        charge.SetVisitId(v);
        break;
    case ChargeSetter::PatientId:
        charge.SetPatientId(v);
        break;
    case ChargeSetter::Source:
        // Gives 1 or 2, both different from the 0 that a new charge holds.
        charge.SetSource(v + 1);
        break;
    case ChargeSetter::Visit:
        // The charge merely has to keep this pointer. It refers to an int, so nothing may
        // dereference it as a visit.
        charge.SetVisit(reinterpret_cast<CPatientVisit*>(&values.visits[v]));
        break;
    case ChargeSetter::ChargeId:
        charge.SetChargeId(v);
        break;
    case ChargeSetter::CptCode:
        charge.SetCptCode(values.codes[v]);
        break;
    case ChargeSetter::ModCode:
        charge.SetModCode(values.codes[v]);
        break;
    case ChargeSetter::IcdCode:
        charge.SetIcdCode(2, values.codes[v]);
        break;
    case ChargeSetter::ProcDate:
        charge.SetProcDate(COleDateTime(45000.0 + v));
        break;
    case ChargeSetter::ProcDateStatus: {
        COleDateTime date(45000.0);
        // The day number stays at 45000 for both values, so a comparison of day numbers alone
        // would miss this change.
        date.SetStatus(v == 0 ? COleDateTime::valid : COleDateTime::null);
        charge.SetProcDate(date);
        break;
    }
    case ChargeSetter::Responsibility:
        // Differs in case only, so a comparison that ignores case would take the second text for
        // the same value.
        charge.SetResponsibility(v == 0 ? u"Smith"_s : u"smith"_s);
        break;
    case ChargeSetter::Attending:
        charge.SetAttending(v == 0 ? u"Jones"_s : u"jones"_s);
        break;
    }
}

// s1 ends up in the XML attributes ending in desc1 and s2 in those ending in desc2; the id is
// separate from the id that the charge itself keeps.
std::shared_ptr<CCode> MakeCode(int id, const QString& s1, const QString& s2)
{
    auto code = std::make_shared<CCode>();
    code->SetCodeId(id);
    code->SetString1(s1);
    code->SetString2(s2);
    return code;
}

QByteArray Write(CCharge& charge)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CXmlWriter writer(&buffer);
    XmlAttributeMap attributes;
    charge.WriteXml(writer, attributes);
    return buffer.data();
}

using Attributes = QList<std::pair<QByteArray, QByteArray>>;

// Values are already in XML form, such as &amp; for an ampersand and UTF-8 bytes for the umlaut,
// because Element inserts them as they are. The order is the one in which the charge reads its
// attributes, and readMissingAttributes relies on it. icd1 to icd4 belong to diagnosis slots 0 to
// 3. The modifier has id -1 but non-empty descriptions, to show that the id alone decides whether
// a code object is made.
Attributes FullChargeAttributes()
{
    return {{"charge_id", "-5"},
            {"cpt_id", "12"},
            {"cpt_desc1", "99213"},
            {"cpt_desc2", "Office &amp; visit"},
            {"mod_id", "-1"},
            {"mod_desc1", "ignored"},
            {"mod_desc2", "ignored"},
            {"icd1_id", "101"},
            {"icd1_desc1", "250.00"},
            {"icd1_desc2", "Diabetes"},
            {"icd2_id", "-1"},
            {"icd2_desc1", ""},
            {"icd2_desc2", ""},
            {"icd3_id", "303"},
            {"icd3_desc1", "401.9"},
            {"icd3_desc2", "Hypertension"},
            {"icd4_id", "-1"},
            {"icd4_desc1", ""},
            {"icd4_desc2", ""},
            {"procdate", "45358.5"},
            {"responsibility", "Dr. M\xC3\xBCller"},
            {"attending", "O'Brien"},
            {"patient_id", "7"},
            {"visit_id", "8"}};
}

// Adds no escaping, so a value holding a raw quote, < or & would make the document malformed. The
// element closes itself, so the charge gets its data from attributes alone.
QByteArray Element(const QByteArray& name, const Attributes& attributes)
{
    QByteArray xml = "<" + name;
    for (const auto& [n, v] : attributes) {
        xml += " " + n + "=\"" + v + "\"";
    }
    return xml + "/>";
}

// Reads one element with the charge as the root handler; true when the reader was stopped.
bool Read(CCharge& charge, const QByteArray& xml)
{
    CXmlReader reader(&charge);
    const int result = reader.Parse(xml.constData(), int(xml.size()), true);
    // A reader stopped by its handler still returns XmlReaderOk, as readMissingAttributes depends
    // on. Any other result means the literal XML itself is broken, so the run is aborted rather
    // than reported as a charge failure.
    if (result != XmlReaderOk) {
        qFatal("fixture is not well-formed");
    }
    return reader.IsStopped();
}

// Replaces the deletion with a preset answer and records what it was called with, so
// deleteStoredCharge can check the arguments as well as the result.
class FakeManager : public CDataManager
{
public:
    HRESULT answer = S_OK;
    int kind = 0;
    CBase* object = nullptr;

    HRESULT Delete(CBase& o, int k) override
    {
        object = &o;
        kind = k;
        return answer;
    }
};

// Reports its own destruction through the given flag. The flag must outlive the charge, so callers
// declare it before the list that owns the charge.
class WatchedCharge : public CCharge
{
public:
    explicit WatchedCharge(bool* deleted) : m_deleted(deleted) {}
    ~WatchedCharge() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

} // namespace

// QFETCH and addColumn carry values in Qt's meta-type system, which has to know the enum. The
// macro specialises a Qt template and so must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ChargeSetter)

class TestCharge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Runs after each data row, also when a check has failed and left the test function early, so
    // the German row in procDateText cannot affect later cases.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void newCharge()
    {
        CCharge charge;
        QVERIFY(!charge.IsStored());
        QVERIFY(charge.IsDirty());
        QCOMPARE(charge.GetChargeId(), -1);
        QCOMPARE(charge.GetCptId(), -1);
        QCOMPARE(charge.GetModId(), -1);
        for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
            QCOMPARE(charge.GetIcdId(slot), -1);
            QVERIFY(charge.GetIcdCode(slot) == nullptr);
        }
        QCOMPARE(charge.GetVisitId(), -1);
        QCOMPARE(charge.GetPatientId(), -1);
        QCOMPARE(charge.GetSource(), 0);
        QVERIFY(charge.GetVisit() == nullptr);
        QVERIFY(charge.GetCptCode() == nullptr);
        QVERIFY(charge.GetModCode() == nullptr);
        // Day 0 with a valid status is a real date, 30 December 1899, so a charge whose date was
        // never set is still written with one.
        QCOMPARE(charge.GetProcDate().GetDayNumber(), 0.0);
        QVERIFY(charge.GetProcDate().GetStatus() == COleDateTime::valid);
        QCOMPARE(QByteArray(charge.GetTag().GetName()), QByteArray());
    }

    void setters_data()
    {
        QTest::addColumn<ChargeSetter>("setter");
        QTest::addColumn<bool>("marksWhenSame");
        QTest::addColumn<bool>("marksWhenDifferent");
        // The id, source and visit setters in this group store the value but leave flags and
        // modified date alone, even for a new value.
        QTest::newRow("SetCptId") << ChargeSetter::CptId << false << false;
        QTest::newRow("SetModId") << ChargeSetter::ModId << false << false;
        QTest::newRow("SetIcdId") << ChargeSetter::IcdId << false << false;
        QTest::newRow("SetVisitId") << ChargeSetter::VisitId << false << false;
        QTest::newRow("SetPatientId") << ChargeSetter::PatientId << false << false;
        QTest::newRow("SetSource") << ChargeSetter::Source << false << false;
        QTest::newRow("SetVisit") << ChargeSetter::Visit << false << false;
        // The charge's own id is the exception among the ids: a different value marks the charge
        // as changed.
        QTest::newRow("SetChargeId") << ChargeSetter::ChargeId << false << true;
        // The code setters mark the charge without comparing, so handing over the same pointer
        // again still counts as a change.
        QTest::newRow("SetCptCode, same pointer again") << ChargeSetter::CptCode << true << true;
        QTest::newRow("SetModCode, same pointer again") << ChargeSetter::ModCode << true << true;
        QTest::newRow("SetIcdCode, same pointer again") << ChargeSetter::IcdCode << true << true;
        // Date and text setters compare first, and the comparison is exact: status counts as well
        // as day number, and case counts in texts.
        QTest::newRow("SetProcDate, day number") << ChargeSetter::ProcDate << false << true;
        QTest::newRow("SetProcDate, status only") << ChargeSetter::ProcDateStatus << false << true;
        QTest::newRow("SetResponsibility, case only") << ChargeSetter::Responsibility << false << true;
        QTest::newRow("SetAttending, case only") << ChargeSetter::Attending << false << true;
    }
    void setters()
    {
        QFETCH(ChargeSetter, setter);
        QFETCH(bool, marksWhenSame);
        QFETCH(bool, marksWhenDifferent);
        Values values;
        CCharge charge;
        // Puts value 0 in place first. A new charge holds other values, such as -1 for ids, so the
        // next Apply would otherwise be a change and not a repeat.
        Apply(charge, setter, 0, values);
        const COleDateTime stamp(100.0);

        charge.SetState(StateLoaded);
        // Setting the modified date does not mark the charge, so it stays clean here. Day 100 is
        // far in the past, and any stamp made by the setter replaces it.
        charge.SetModified(stamp);
        Apply(charge, setter, 0, values);
        QCOMPARE(charge.IsDirty(), marksWhenSame);
        QCOMPARE(charge.GetModified() == stamp, !marksWhenSame);

        // The repeat may have left the charge dirty and stamped, as the code setters do, so both
        // are reset before the different value is applied.
        charge.SetState(StateLoaded);
        charge.SetModified(stamp);
        Apply(charge, setter, 1, values);
        QCOMPARE(charge.IsDirty(), marksWhenDifferent);
        QCOMPARE(charge.GetModified() == stamp, !marksWhenDifferent);
        QVERIFY(charge.IsStored());
    }

    void writeNewCharge()
    {
        CCharge charge;
        // Without code objects the cpt descriptions are still written, as empty texts, while those
        // of the modifier are left out and the diagnoses do not appear at all. The date is day 0.
        QCOMPARE(Write(charge), "<charge attending=\"\" charge_id=\"-1\" cpt_desc1=\"\" cpt_desc2=\"\" cpt_id=\"-1\" "
                                "mod_id=\"-1\" patient_id=\"-1\" procdate=\"12/30/99\" responsibility=\"\" "
                                "visit_id=\"-1\">\n</charge>\n"_ba);
        // Writing does not count as saving: the state flags stay those of a new charge.
        QVERIFY(charge.IsDirty());
        QVERIFY(!charge.IsStored());
    }

    void writeDiagnosesInSlotsZeroAndTwo()
    {
        CCharge charge;
        charge.SetChargeId(-5);
        charge.SetCptId(12);
        charge.SetCptCode(MakeCode(12, u"99213"_s, u"Office visit"_s));
        charge.SetModId(3);
        charge.SetModCode(MakeCode(3, u"25"_s, u"Separate E/M"_s));
        // Attribute names count from 1, so slot 0 becomes icd1 and slot 2 becomes icd3. The
        // skipped slot 1 leaves a gap in the numbering instead of moving slot 2 up to icd2.
        charge.SetIcdId(0, 101);
        charge.SetIcdCode(0, MakeCode(101, u"250.00"_s, u"Diabetes <type 2>"_s));
        charge.SetIcdId(1, 202); // an id without a code object is not written
        charge.SetIcdId(2, 303);
        charge.SetIcdCode(2, MakeCode(303, u"401.9"_s, u"Hypertension & \"HTN\""_s));
        charge.SetPatientId(7);
        charge.SetVisitId(8);
        charge.SetResponsibility(u"Dr. Müller"_s);
        charge.SetAttending(u"O'Brien"_s);
        charge.SetProcDate(COleDateTime(2024, 3, 7, 15, 30, 0));
        // Has to follow the setters, since several of them mark the charge. Starting clean lets
        // the last check show that writing does not mark it either.
        charge.SetState(StateLoaded);

        // At depth 1 both tags carry one tab.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        CXmlWriter writer(&buffer);
        // A parent element is opened around the charge so that its indentation can be seen; Write
        // would place it at the outermost level.
        const CXmlAtom charges("charges");
        XmlAttributeMap none;
        writer.StartElement(charges, none);
        XmlAttributeMap attributes;
        charge.WriteXml(writer, attributes);
        writer.EndElement(charges);

        QCOMPARE(buffer.data(), "<charges>\n"
                                "\t<charge attending=\"O'Brien\" charge_id=\"-5\" cpt_desc1=\"99213\" "
                                "cpt_desc2=\"Office visit\" cpt_id=\"12\" icd1_desc1=\"250.00\" "
                                "icd1_desc2=\"Diabetes &lt;type 2&gt;\" icd1_id=\"101\" icd3_desc1=\"401.9\" "
                                "icd3_desc2=\"Hypertension &amp; &quot;HTN&quot;\" icd3_id=\"303\" mod_desc1=\"25\" "
                                "mod_desc2=\"Separate E/M\" mod_id=\"3\" patient_id=\"7\" procdate=\"3/7/24\" "
                                "responsibility=\"Dr. M\xC3\xBCller\" visit_id=\"8\">\n"
                                "\t</charge>\n"
                                "</charges>\n"_ba);
        QVERIFY(!charge.IsDirty());
    }

    void procDateText_data()
    {
        QTest::addColumn<double>("day");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("text");
        const double afternoon = COleDateTime(2024, 3, 7, 15, 30, 0).GetDayNumber();
        const double lastSecond = COleDateTime(2024, 3, 7, 23, 59, 59).GetDayNumber();
        // 15:30 is about 0.646 of a day, so rounding the day number to the nearest whole would
        // give 8 March. The fraction has to be cut off.
        QTest::newRow("15:30 is that day") << afternoon << int(COleDateTime::valid) << u"en_US"_s << "3/7/24"_ba;
        QTest::newRow("last second of the day") << lastSecond << int(COleDateTime::valid) << u"en_US"_s << "3/7/24"_ba;
        // Day 0 is 30 December 1899 and the fraction is cut toward zero: -1.25 becomes -1, the
        // 29th, and -0.5 in the next row becomes 0, the 30th. Rounding down would give one day
        // earlier in both rows.
        QTest::newRow("before day 0, toward zero") << -1.25 << int(COleDateTime::valid) << u"en_US"_s << "12/29/99"_ba;
        QTest::newRow("noon of day 0 from below") << -0.5 << int(COleDateTime::valid) << u"en_US"_s << "12/30/99"_ba;
        QTest::newRow("the default locale decides")
            << afternoon << int(COleDateTime::valid) << u"de_DE"_s << "07.03.24"_ba;
        // A date without valid status gives an empty attribute, whatever its day number. The
        // attribute itself is still written.
        QTest::newRow("null date") << afternoon << int(COleDateTime::null) << u"en_US"_s << ""_ba;
        QTest::newRow("invalid date") << afternoon << int(COleDateTime::invalid) << u"en_US"_s << ""_ba;
    }
    void procDateText()
    {
        QFETCH(double, day);
        QFETCH(int, status);
        QFETCH(QString, locale);
        QFETCH(QByteArray, text);
        // The locale is looked up when the charge is written, so it must be set before Write.
        QLocale::setDefault(QLocale(locale));
        COleDateTime date(day);
        date.SetStatus(COleDateTime::DateTimeStatus(status));
        CCharge charge;
        charge.SetProcDate(date);
        const QByteArray xml = Write(charge);
        // The spaces on both sides make the match cover the whole attribute. The one at the end
        // relies on responsibility following procdate in the output.
        QVERIFY2(xml.contains(" procdate=\"" + text + "\" "), xml.constData());
    }

    void assignmentKeepsTargetStateAndDate()
    {
        int visit = 0;
        CCharge source;
        source.SetChargeId(-9);
        source.SetCptId(12);
        // The modifier gets an id but no code object, so the copy must carry the id over and still
        // end up with a null code.
        source.SetModId(3);
        source.SetIcdId(1, 202);
        source.SetVisitId(8);
        source.SetPatientId(7);
        source.SetResponsibility(u"R"_s);
        source.SetAttending(u"A"_s);
        source.SetSource(ChargeSourceCptFavorite);
        source.SetVisit(reinterpret_cast<CPatientVisit*>(&visit));
        source.SetCptCode(MakeCode(12, u"99213"_s, u"Office visit"_s));
        source.SetIcdCode(1, MakeCode(202, u"401.9"_s, u"Hypertension"_s));
        source.SetProcDate(COleDateTime(45000.0));
        // Makes the source stored and clean, the opposite of the target, so that flags copied by
        // mistake would show.
        source.SetState(StateLoaded);

        CCharge target;
        const COleDateTime created(300.0);
        const COleDateTime ownDate(44000.25);
        target.SetCreated(created);
        target.SetProcDate(ownDate);
        target.SetId(4);
        target.SetVolatile(0);

        // Copies what the charge refers to and says, but leaves the target its state, creation
        // date, procedure date, id and volatile value.
        target = source;

        // A new record that saving inserts, with its own date.
        QVERIFY(!target.IsStored());
        QVERIFY(target.IsDirty());
        QVERIFY(target.GetCreated() == created);
        QCOMPARE(target.GetProcDate().GetDayNumber(), ownDate.GetDayNumber());
        QCOMPARE(target.GetId(), 4);
        QCOMPARE(target.GetVolatile(), 0);
        // The charge's own fields are copied.
        QCOMPARE(target.GetChargeId(), -9);
        QCOMPARE(target.GetCptId(), 12);
        QCOMPARE(target.GetModId(), 3);
        QCOMPARE(target.GetIcdId(1), 202);
        QCOMPARE(target.GetVisitId(), 8);
        QCOMPARE(target.GetPatientId(), 7);
        QCOMPARE(target.GetResponsibility(), u"R"_s);
        QCOMPARE(target.GetAttending(), u"A"_s);
        QCOMPARE(target.GetSource(), int(ChargeSourceCptFavorite));
        // The visit is copied as a pointer, so both charges refer to the same one, unlike the
        // codes below.
        QCOMPARE(static_cast<void*>(target.GetVisit()), static_cast<void*>(&visit));
        // The codes are copies, not the source's objects.
        QVERIFY(target.GetCptCode() != nullptr && target.GetCptCode() != source.GetCptCode());
        QCOMPARE(target.GetCptCode()->GetCodeId(), 12);
        QCOMPARE(target.GetCptCode()->GetString2(), u"Office visit"_s);
        QVERIFY(target.GetIcdCode(1) != nullptr && target.GetIcdCode(1) != source.GetIcdCode(1));
        QCOMPARE(target.GetIcdCode(1)->GetString1(), u"401.9"_s);
        QVERIFY(target.GetModCode() == nullptr);
        QVERIFY(target.GetIcdCode(0) == nullptr);
        // Changing the target's code must not reach the source, which proves a separate object and
        // not just a different pointer.
        target.GetCptCode()->SetString2(u"changed"_s);
        QCOMPARE(source.GetCptCode()->GetString2(), u"Office visit"_s);
        QVERIFY(!source.IsDirty());
    }

    void assignmentLeavesSharedCodesAlone()
    {
        // The target shows a code that a code map also holds, in a slot the source fills and in
        // one the source leaves empty.
        const auto mapCode = MakeCode(50, u"11111"_s, u"Cached"_s);
        CCharge target;
        target.SetCptId(50);
        target.SetCptCode(mapCode);
        target.SetIcdId(3, 50);
        target.SetIcdCode(3, mapCode);

        CCharge source;
        source.SetCptId(12);
        source.SetCptCode(MakeCode(12, u"99213"_s, u"Office visit"_s));
        // The assignment has to give the target new code objects. Writing the source's values into
        // the existing ones would turn the shared code 50 into code 12 for each of its other
        // holders.
        target = source;

        QCOMPARE(mapCode->GetCodeId(), 50);
        QCOMPARE(mapCode->GetString2(), u"Cached"_s);
        QVERIFY(target.GetCptCode() != mapCode);
        QCOMPARE(target.GetCptCode()->GetString2(), u"Office visit"_s);
        // The diagnosis id is the source's (-1) and so is its code: none.
        QCOMPARE(target.GetIcdId(3), -1);
        QVERIFY(target.GetIcdCode(3) == nullptr);
    }

    void readChargeElement()
    {
        CRecordingMessageSink sink;
        // Collects messages in the sink while in scope. It is declared after the sink it points
        // to, so it is destroyed first.
        CScopedMessageSink scope(&sink);
        CCharge charge;
        QVERIFY(!Read(charge, Element("charge", FullChargeAttributes())));
        QVERIFY(sink.Messages().isEmpty());

        // A completed read leaves the same flags as StateLoaded: stored, clean and no longer
        // loading, although reading filled in many fields.
        QVERIFY(charge.IsStored());
        QVERIFY(!charge.IsDirty());
        QVERIFY(!charge.IsLoading());
        QCOMPARE(charge.GetChargeId(), -5);
        QCOMPARE(charge.GetCptId(), 12);
        QVERIFY(charge.GetCptCode() != nullptr);
        QCOMPARE(charge.GetCptCode()->GetString1(), u"99213"_s);
        QCOMPARE(charge.GetCptCode()->GetString2(), u"Office & visit"_s);
        // Id -1: no code object, the descriptions have nowhere to go.
        QCOMPARE(charge.GetModId(), -1);
        QVERIFY(charge.GetModCode() == nullptr);
        QCOMPARE(charge.GetIcdId(0), 101);
        QCOMPARE(charge.GetIcdCode(0)->GetString1(), u"250.00"_s);
        QCOMPARE(charge.GetIcdCode(0)->GetString2(), u"Diabetes"_s);
        QCOMPARE(charge.GetIcdId(1), -1);
        QVERIFY(charge.GetIcdCode(1) == nullptr);
        QCOMPARE(charge.GetIcdId(2), 303);
        QCOMPARE(charge.GetIcdCode(2)->GetString2(), u"Hypertension"_s);
        QVERIFY(charge.GetIcdCode(3) == nullptr);
        // The attribute is read as a plain day number, here noon on 7 March 2024, and the fraction
        // is kept. Writing uses a locale date text without the time.
        QCOMPARE(charge.GetProcDate().GetDayNumber(), 45358.5);
        QCOMPARE(charge.GetResponsibility(), u"Dr. Müller"_s);
        QCOMPARE(charge.GetAttending(), u"O'Brien"_s);
        QCOMPARE(charge.GetPatientId(), 7);
        QCOMPARE(charge.GetVisitId(), 8);
    }

    void readOtherElementChangesNothing()
    {
        CRecordingMessageSink sink;
        CScopedMessageSink scope(&sink);
        CCharge charge;
        // The attributes are complete, so the element name alone makes the charge ignore them. An
        // unknown element is no error: the reader goes on and no message appears.
        QVERIFY(!Read(charge, Element("visit", FullChargeAttributes())));
        QCOMPARE(charge.GetChargeId(), -1);
        QVERIFY(!charge.IsStored());
        QVERIFY(sink.Messages().isEmpty());
    }

    void readMissingAttributes_data()
    {
        QTest::addColumn<QList<QByteArray>>("missing");
        QTest::newRow("one description") << QList<QByteArray>{"cpt_desc2"};
        // Listed in the reverse of the fixture's order on purpose: the messages must follow the
        // reading order, charge_id before visit_id.
        QTest::newRow("first and last") << QList<QByteArray>{"visit_id", "charge_id"};
        QTest::newRow("a diagnosis id and the date") << QList<QByteArray>{"procdate", "icd3_id"};
    }
    void readMissingAttributes()
    {
        QFETCH(QList<QByteArray>, missing);
        Attributes attributes = FullChargeAttributes();
        QList<CRecordingMessageSink::Message> expected;
        // Walks a separate copy of the fixture in reading order, so removing entries from
        // attributes does not disturb the loop, and the expected messages come out in that order.
        for (const auto& [name, value] : FullChargeAttributes()) {
            if (missing.contains(name)) {
                expected.append({u"Malformed XML Element '%1'"_s.arg(QString::fromLatin1(name)),
                                 u"XML Processing error.\nXML Processor will now shut down."_s, MB_ICONEXCLAMATION});
                attributes.removeIf([&name](const auto& a) { return a.first == name; });
            }
        }

        CRecordingMessageSink sink;
        CScopedMessageSink scope(&sink);
        CCharge charge;
        // One absent attribute is enough to stop the reader, but the charge still goes through the
        // rest of its own attributes before that takes effect.
        QVERIFY(Read(charge, Element("charge", attributes)));
        // One message per missing attribute, in reading order.
        QCOMPARE(sink.Messages(), expected);
        // The attributes that are there are still read.
        QCOMPARE(charge.GetPatientId(), 7);
        QCOMPARE(charge.GetAttending(), u"O'Brien"_s);
        // An id whose attribute is absent keeps the -1 of a new charge.
        QCOMPARE(charge.GetChargeId(), missing.contains("charge_id") ? -1 : -5);
        QCOMPARE(charge.GetVisitId(), missing.contains("visit_id") ? -1 : 8);
    }

    void listCurrentIsClearedWithItsCharge_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("currentInList");
        QTest::addColumn<bool>("currentKept");
        QTest::newRow("DeleteAll, current in list") << u"DeleteAll"_s << true << false;
        // The current charge need not belong to the list. If it does not, emptying the list must
        // leave the pointer alone.
        QTest::newRow("DeleteAll, current elsewhere") << u"DeleteAll"_s << false << true;
        QTest::newRow("RemoveAt of the current") << u"RemoveAt"_s << true << false;
        QTest::newRow("Remove of another charge") << u"RemoveOther"_s << true << true;
    }
    void listCurrentIsClearedWithItsCharge()
    {
        QFETCH(QString, operation);
        QFETCH(bool, currentInList);
        QFETCH(bool, currentKept);
        // The flag and the outside charge are declared before the list, so they still exist when
        // the list is destroyed.
        bool firstDeleted = false;
        CCharge outside;
        CChargeList list;
        QVERIFY(list.GetCurrent() == nullptr);
        // The list takes ownership and returns a plain pointer, which is valid only as long as the
        // charge exists.
        CCharge* first = list.AddTail(std::make_unique<WatchedCharge>(&firstDeleted));
        CCharge* second = list.AddTail(std::make_unique<CCharge>());
        CCharge* current = currentInList ? second : &outside;
        list.SetCurrent(current);

        if (operation == u"DeleteAll") {
            list.DeleteAll();
            QVERIFY(list.IsEmpty());
            // Emptying the list destroys its charges at once, not when the list itself goes away.
            QVERIFY(firstDeleted);
        } else if (operation == u"RemoveAt") {
            // Index 1 is the second charge, the current one in this row. Removal hands ownership
            // back to the caller, so the charge is still alive here, and the pointer must be
            // cleared all the same.
            const std::unique_ptr<CCharge> taken = list.RemoveAt(1);
            QCOMPARE(taken.get(), second);
        } else {
            // Removing the first charge moves the second to index 0. The current pointer follows
            // the object and not its position, so it stays.
            const std::unique_ptr<CCharge> taken = list.Remove(first);
            QCOMPARE(taken.get(), first);
            QCOMPARE(list.GetCount(), 1);
            QCOMPARE(list.GetAt(0), second);
        }
        // Two checks, because "no longer this charge" would also be true if the pointer moved to a
        // neighbour; it has to become null.
        QCOMPARE(list.GetCurrent() == current, currentKept);
        QCOMPARE(list.GetCurrent() == nullptr, !currentKept);
    }

    void listDestructorDeletesCharges()
    {
        // Declared outside the inner block so that it can be read after the list has been
        // destroyed.
        bool deleted = false;
        {
            CChargeList list;
            list.AddTail(std::make_unique<WatchedCharge>(&deleted));
        }
        QVERIFY(deleted);
    }

    void deleteStoredCharge_data()
    {
        QTest::addColumn<HRESULT>("answer");
        QTest::addColumn<bool>("detached");
        QTest::newRow("S_OK") << S_OK << true;
        // S_FALSE is not zero but still a success code, so a comparison with S_OK alone would
        // wrongly leave the charge stored.
        QTest::newRow("S_FALSE is a success") << S_FALSE << true;
        QTest::newRow("E_FAIL") << E_FAIL << false;
        QTest::newRow("DB_E_NOTFOUND") << DB_E_NOTFOUND << false;
    }
    void deleteStoredCharge()
    {
        QFETCH(HRESULT, answer);
        QFETCH(bool, detached);
        FakeManager manager;
        manager.answer = answer;
        CCharge charge;
        // Starts stored and clean, so both flags flip if the charge is detached and both stay if
        // it is not.
        charge.SetState(StateLoaded);
        // The manager's answer is passed on unchanged, including S_FALSE and the failure codes.
        QCOMPARE(DeleteStoredCharge(manager, charge), answer);
        QCOMPARE(manager.kind, int(KindCharge));
        QCOMPARE(manager.object, &charge);
        // On success the charge becomes unstored and dirty, as StateDetached makes it, so a later
        // save would treat it as new. On failure it keeps its state, because the record was not
        // deleted.
        QCOMPARE(charge.IsStored(), !detached);
        QCOMPARE(charge.IsDirty(), detached);
    }
};

// Runs the slots with a core application object but no GUI.
QTEST_GUILESS_MAIN(TestCharge)
#include "tst_charge.moc"
