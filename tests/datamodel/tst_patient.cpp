/*
 * Checks the patient record: its defaults, change tracking, saving and deleting, and its way to
 * XML and back. One richly filled patient from ReportPatient() serves the setter table, the
 * comparison with the fixture file and the test that writing leaves states alone. Writing goes
 * into a memory buffer through CXmlWriter, and reading goes through CXmlReader into a
 * CPatientList. State is set last in most set-ups, because setters, and even the accessor for the
 * visits, mark a patient as modified.
 */
#include "datamodel/Charge.h"
#include "datamodel/Code.h"
#include "datamodel/DataManager.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientList.h"
#include "datamodel/PatientListXml.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlWriter.h"
#include "platform/RecordingMessageSink.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QTest>
#include <QXmlStreamReader>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A date in 1902, so a stamp renewed by a change cannot be mistaken for it.
const COleDateTime kMarker(1000.5);

class FakeManager : public CDataManager
{
public:
    // Returned by both overrides; the counters show that the patient passed the request on exactly
    // once.
    HRESULT result = S_OK;
    int saves = 0;
    int deletes = 0;
    HRESULT SavePatient(CPatient&) override
    {
        ++saves;
        return result;
    }
    HRESULT DeletePatient(CPatient&) override
    {
        ++deletes;
        return result;
    }
};

// Charges hold their codes through shared pointers, so the code lives on after this function
// returns.
std::shared_ptr<CCode> MakeCode(const QString& string1, const QString& string2)
{
    auto code = std::make_shared<CCode>();
    code->SetString1(string1);
    code->SetString2(string2);
    return code;
}

// The patient of the report fixture: one visit with a full charge and a bare one.
std::unique_ptr<CPatient> ReportPatient()
{
    // SetterCases() repeats these values as its "same" values, and the fixture file holds them as
    // text, so a change here must be made in both places. The date of birth is not set and keeps
    // the default, which the reading test relies on.
    auto patient = std::make_unique<CPatient>();
    // Set in an order unlike the written one.
    patient->SetUniqueVisitId(3);
    patient->SetPmsh(u"P"_s);
    patient->SetPhone(u"555-0100"_s);
    patient->SetPcpId(7);
    patient->SetPatientId(12);
    // The apostrophe, the ampersand, the angle brackets in the doctor's name and the non-ASCII
    // letter make the writer escape and encode its text.
    patient->SetLastName(u"O'Brien & Sons"_s);
    patient->SetGender(0);
    patient->SetFirstName(u"Zoë"_s);
    patient->SetDoctor(u"Dr <X>"_s);
    patient->SetChecked(1);
    patient->SetChargingPhysician(u"Dr. Who"_s);
    patient->SetAllergies(u"none"_s);
    patient->SetAccount(u"A-100"_s);
    // This is markup itself and goes into the report as elements, not as escaped text.
    patient->SetExtendedXml(uR"(<charge_history procdate="38000" cpt_desc1="Office visit"/>)"_s);

    // The list owns the visit; the raw pointer is used only to fill it in.
    CPatientVisit* visit = patient->GetVisits().AddTail(std::make_unique<CPatientVisit>());
    // reportWriteKeepsState() fetches the visit through GetCurrent(), so the selection has to be
    // made here.
    patient->GetVisits().SetCurrent(visit);
    visit->SetLocation(u"Ward 3"_s);
    visit->SetRoom(u"12"_s);
    visit->SetReferring(u"Dr. R"_s);
    visit->SetPcp(u"Dr. P"_s);
    visit->SetVisitType(u"inpatient"_s);
    // An afternoon time, unlike the morning time of the first charge, so the fixture covers both
    // halves of the day.
    visit->SetDoa(COleDateTime(2004, 3, 5, 15, 30, 0));
    visit->SetComplaint(u"cough"_s);
    visit->SetVisitPatientId(12);
    visit->SetVisitId(4);

    auto full = std::make_unique<CCharge>();
    full->SetChargeId(5);
    full->SetCptId(100);
    full->SetCptCode(MakeCode(u"99213"_s, u"Office visit"_s));
    full->SetModId(2);
    full->SetModCode(MakeCode(u"25"_s, u"Significant"_s));
    const QString icd[4][2] = {{u"786.2"_s, u"Cough"_s},
                               {u"780.6"_s, u"Fever"_s},
                               {u"462"_s, u"Pharyngitis"_s},
                               {u"401.9"_s, u"Hypertension"_s}};
    // Fills slots 0 to 3 with ids 11 to 14, so slot 2 gets id 13 and the code "462". Different ids
    // and texts reveal a swapped slot.
    for (int slot = 0; slot < 4; ++slot) {
        full->SetIcdId(slot, 11 + slot);
        full->SetIcdCode(slot, MakeCode(icd[slot][0], icd[slot][1]));
    }
    full->SetProcDate(COleDateTime(2004, 3, 5, 10, 0, 0));
    full->SetResponsibility(u"R"_s);
    full->SetAttending(u"A"_s);
    full->SetPatientId(12);
    full->SetVisitId(4);
    // After the move full is empty, so nothing may be set on this charge from here on.
    visit->GetCharges().AddTail(std::move(full));

    // Only the required-looking parts are set: with no modifier and no ICD codes, this charge
    // takes the writer through the path for absent codes.
    auto bare = std::make_unique<CCharge>();
    bare->SetChargeId(6);
    bare->SetCptId(101);
    bare->SetCptCode(MakeCode(u"71020"_s, u"Chest X-ray"_s));
    bare->SetProcDate(COleDateTime(2004, 3, 6, 23, 59, 0));
    bare->SetPatientId(12);
    bare->SetVisitId(4);
    visit->GetCharges().AddTail(std::move(bare));
    return patient;
}

// Writes the patient as the outermost element, without the patients root, so its tags are indented
// one level less than in the fixture. The attribute map starts empty on each call.
QByteArray WritePatient(CPatient& patient)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CXmlWriter writer(&buffer);
    XmlAttributeMap attributes;
    patient.WriteXml(writer, attributes);
    // The returned array keeps its contents after the buffer is destroyed.
    return buffer.data();
}

// The reader also counts as being at the end once it meets an error, so the loop stops on bad
// input and hasError() gives the verdict. Two root elements or a missing end tag are errors too.
bool IsWellFormed(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
    }
    return !reader.hasError();
}

// Each setter with the fixture's own value and with another one.
struct SetterCase
{
    const char* name;
    std::function<void(CPatient&)> same;
    std::function<void(CPatient&)> other;
    // Checks through the getter that the second value arrived. It must be false while the patient
    // still has the fixture's value, or the "same" rows would fail.
    std::function<bool(const CPatient&)> holdsOther;
};

// Built once and shared: the data rows carry only an index into this table, so both functions must
// see the same order.
const std::vector<SetterCase>& SetterCases()
{
    // Several second values differ from the first only in letter case, such as "A-100" and
    // "a-100", to show that text is compared case sensitively. Others are empty or negative, which
    // the setters accept as they are.
    static const std::vector<SetterCase> cases = {
        {"patient_id", [](CPatient& p) { p.SetPatientId(12); }, [](CPatient& p) { p.SetPatientId(-3); },
         [](const CPatient& p) { return p.GetPatientId() == -3; }},
        {"account", [](CPatient& p) { p.SetAccount(u"A-100"_s); }, [](CPatient& p) { p.SetAccount(u"a-100"_s); },
         [](const CPatient& p) { return p.GetAccount() == u"a-100"_s; }},
        {"lastname", [](CPatient& p) { p.SetLastName(u"O'Brien & Sons"_s); },
         [](CPatient& p) { p.SetLastName(u"O'Brien"_s); },
         [](const CPatient& p) { return p.GetLastName() == u"O'Brien"_s; }},
        {"firstname", [](CPatient& p) { p.SetFirstName(u"Zoë"_s); }, [](CPatient& p) { p.SetFirstName(u"Zoe"_s); },
         [](const CPatient& p) { return p.GetFirstName() == u"Zoe"_s; }},
        {"dob", [](CPatient& p) { p.SetDob(COleDateTime(1950, 1, 1, 0, 0, 0)); },
         [](CPatient& p) { p.SetDob(COleDateTime(1960, 2, 3, 0, 0, 0)); },
         [](const CPatient& p) { return p.GetDob() == COleDateTime(1960, 2, 3, 0, 0, 0); }},
        {"gender", [](CPatient& p) { p.SetGender(0); }, [](CPatient& p) { p.SetGender(1); },
         [](const CPatient& p) { return p.GetGender() == 1; }},
        {"pmsh", [](CPatient& p) { p.SetPmsh(u"P"_s); }, [](CPatient& p) { p.SetPmsh(QString()); },
         [](const CPatient& p) { return p.GetPmsh().isEmpty(); }},
        {"phone", [](CPatient& p) { p.SetPhone(u"555-0100"_s); }, [](CPatient& p) { p.SetPhone(u"555"_s); },
         [](const CPatient& p) { return p.GetPhone() == u"555"_s; }},
        {"allergies", [](CPatient& p) { p.SetAllergies(u"none"_s); }, [](CPatient& p) { p.SetAllergies(u"None"_s); },
         [](const CPatient& p) { return p.GetAllergies() == u"None"_s; }},
        {"doctor", [](CPatient& p) { p.SetDoctor(u"Dr <X>"_s); }, [](CPatient& p) { p.SetDoctor(u"Dr Y"_s); },
         [](const CPatient& p) { return p.GetDoctor() == u"Dr Y"_s; }},
        {"pcpid", [](CPatient& p) { p.SetPcpId(7); }, [](CPatient& p) { p.SetPcpId(8); },
         [](const CPatient& p) { return p.GetPcpId() == 8; }},
        {"checked", [](CPatient& p) { p.SetChecked(1); }, [](CPatient& p) { p.SetChecked(0); },
         [](const CPatient& p) { return p.GetChecked() == 0; }},
        {"unique_visit_id", [](CPatient& p) { p.SetUniqueVisitId(3); }, [](CPatient& p) { p.SetUniqueVisitId(4); },
         [](const CPatient& p) { return p.GetUniqueVisitId() == 4; }},
        {"charging_physician", [](CPatient& p) { p.SetChargingPhysician(u"Dr. Who"_s); },
         [](CPatient& p) { p.SetChargingPhysician(u"Dr. who"_s); },
         [](const CPatient& p) { return p.GetChargingPhysician() == u"Dr. who"_s; }},
        {"extended_xml",
         [](CPatient& p) { p.SetExtendedXml(uR"(<charge_history procdate="38000" cpt_desc1="Office visit"/>)"_s); },
         [](CPatient& p) { p.SetExtendedXml(QString()); },
         [](const CPatient& p) { return p.GetExtendedXml().isEmpty(); }},
    };
    return cases;
}

} // namespace

class TestPatient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The report writes dates in the locale's short form, as "1/1/50" further down shows. Fixing
    // the locale keeps the expected text independent of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void newPatient()
    {
        CPatient patient;
        QCOMPARE(QByteArray(patient.GetTag().GetName()), "patient");
        QCOMPARE(patient.GetId(), -1);
        QCOMPARE(patient.GetPatientId(), -1);
        QCOMPARE(patient.GetDob(), COleDateTime(1950, 1, 1, 0, 0, 0));
        // The default birth date is a real, valid date and not a null one, so a new patient can be
        // written without special handling.
        QCOMPARE(patient.GetDob().GetStatus(), COleDateTime::valid);
        QCOMPARE(patient.GetGender(), 1);
        QCOMPARE(patient.GetPcpId(), -1);
        QCOMPARE(patient.GetChecked(), 0);
        QCOMPARE(patient.GetUniqueVisitId(), -1);
        // A new patient is unstored and dirty, the state that a successful Save() clears.
        QVERIFY(!patient.IsStored());
        QVERIFY(patient.IsDirty());
        QVERIFY(patient.GetVisits().IsEmpty());
    }

    void setters_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("changes");
        // Two rows for each table entry, so the 15 entries give 30 rows. A new setter needs only a
        // new entry in the table.
        for (int i = 0; i < static_cast<int>(SetterCases().size()); ++i) {
            QTest::newRow(QByteArray(SetterCases()[i].name).append(" same").constData()) << i << false;
            QTest::newRow(QByteArray(SetterCases()[i].name).append(" other").constData()) << i << true;
        }
    }

    void setters()
    {
        QFETCH(int, index);
        QFETCH(bool, changes);
        const SetterCase& c = SetterCases()[static_cast<std::size_t>(index)];
        std::unique_ptr<CPatient> patient = ReportPatient();
        // Filling the patient has left it dirty, so the loaded state and the known stamp are put
        // in place only now.
        patient->SetState(StateLoaded);
        patient->SetModified(kMarker);

        (changes ? c.other : c.same)(*patient);
        QCOMPARE(patient->IsDirty(), changes);
        QCOMPARE(patient->GetModified() != kMarker, changes);
        // In a "same" row this must be false: the field still holds the fixture's value.
        QCOMPARE(c.holdsOther(*patient), changes);
    }

    void setDobMakesValid_data()
    {
        QTest::addColumn<double>("day");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("changes");
        // The default is 1950-01-01, day 18264, valid.
        QTest::newRow("same value invalid") << 18264.0 << int(COleDateTime::invalid) << true;
        // Day 0 is 30 December 1899. The null date is taken over with its day number and is marked
        // valid.
        QTest::newRow("other value null") << 0.0 << int(COleDateTime::null) << true;
        QTest::newRow("same value valid") << 18264.0 << int(COleDateTime::valid) << false;
    }

    void setDobMakesValid()
    {
        QFETCH(double, day);
        QFETCH(int, status);
        QFETCH(bool, changes);
        CPatient patient;
        patient.SetState(StateLoaded);
        COleDateTime date(day);
        // The status is set apart from the day, which allows a date with the default's day number
        // but another status.
        date.SetStatus(static_cast<COleDateTime::DateTimeStatus>(status));
        // The comparison takes in the status as well as the day: day 18264 marked invalid counts
        // as a change although the day is equal. What is kept is always valid, so afterwards only
        // the day number reflects the input.
        patient.SetDob(date);
        QCOMPARE(patient.IsDirty(), changes);
        QCOMPARE(patient.GetDob().GetDayNumber(), day);
        QCOMPARE(patient.GetDob().GetStatus(), COleDateTime::valid);
    }

    void getVisitsMarksModified()
    {
        CPatient patient;
        patient.SetState(StateLoaded);
        patient.SetModified(kMarker);
        // Calling the accessor is enough, even when the result is ignored, because it hands out a
        // list the caller may alter. Code that only looks at the visits through it therefore
        // leaves the patient dirty.
        patient.GetVisits();
        QVERIFY(patient.IsDirty());
        QVERIFY(patient.GetModified() != kMarker);
    }

    void setVolatile_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("patientChanges");
        // The patient and its first visit hold 1, the second visit 0.
        QTest::newRow("value the patient has") << 1 << false;
        QTest::newRow("new value") << 0 << true;
    }

    void setVolatile()
    {
        QFETCH(int, value);
        QFETCH(bool, patientChanges);
        CPatient patient;
        CPatientVisit* first = patient.GetVisits().AddTail(std::make_unique<CPatientVisit>());
        CPatientVisit* second = patient.GetVisits().AddTail(std::make_unique<CPatientVisit>());
        second->SetVolatile(0);
        // This comes after the visits have been added and the second one changed, since those
        // calls would mark the objects again.
        for (CBase* object : std::initializer_list<CBase*>{&patient, first, second}) {
            object->SetState(StateLoaded);
        }

        // The value goes to the patient and on to each visit, also when the patient already has
        // it; otherwise the second visit would keep its 0 in the first row.
        patient.SetVolatile(value);
        QCOMPARE(patient.GetVolatile(), value);
        QCOMPARE(first->GetVolatile(), value);
        QCOMPARE(second->GetVolatile(), value);
        // The visit accessor marks the patient whatever the value.
        QVERIFY(patient.IsDirty());
        // Each visit is marked only if its own value changes. With 1 the first visit already
        // matches and the second goes from 0 to 1; with 0 it is the other way round, hence the
        // negation.
        QCOMPARE(first->IsDirty(), patientChanges);
        QCOMPARE(second->IsDirty(), !patientChanges);
    }

    void saveAndDelete_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("success") << int(S_OK);
        // A success code above zero must be treated like S_OK and still be returned unchanged.
        QTest::newRow("success with row count") << int(DB_S_ENDOFROWSET);
        QTest::newRow("failure") << int(E_FAIL);
    }

    void saveAndDelete()
    {
        QFETCH(int, result);
        CRecordingMessageSink sink;
        CScopedMessageSink scope(&sink);
        FakeManager manager;
        manager.result = result;

        // A new patient is dirty and unstored, so a failed save leaves it exactly like that and a
        // good one reverses both.
        CPatient saved;
        QCOMPARE(saved.Save(manager), HRESULT(result));
        QCOMPARE(manager.saves, 1);
        QCOMPARE(saved.IsStored(), SUCCEEDED(result));
        QCOMPARE(saved.IsDirty(), FAILED(result));
        // A failed save shows no message here; the caller learns of it from the result. A failed
        // delete, further down, does show one.
        QVERIFY(sink.Messages().isEmpty());

        // A separate object in the loaded state, so the outcome of the save above has no
        // influence.
        CPatient deleted;
        deleted.SetState(StateLoaded);
        QCOMPARE(deleted.Delete(manager), HRESULT(result));
        QCOMPARE(manager.deletes, 1);
        if (SUCCEEDED(result)) {
            // A deleted patient goes back to the state of a new one, so it could be saved again as
            // a new record.
            QVERIFY(!deleted.IsStored());
            QVERIFY(deleted.IsDirty());
            QVERIFY(sink.Messages().isEmpty());
        } else {
            QVERIFY(deleted.IsStored());
            // A failed delete leaves the patient stored and clean, since its record is still
            // there.
            QVERIFY(!deleted.IsDirty());
            const QList<CRecordingMessageSink::Message> expected = {
                {u"Unable to delete patient record."_s, u"Error"_s, MB_OK | MB_ICONWARNING}};
            QCOMPARE(sink.Messages(), expected);
        }
    }

    // The report layout: a patients root and the patient one level deep.
    void reportGolden()
    {
        // The build supplies the directory as a string literal, which the compiler joins with the
        // rest of the path.
        QFile file(QStringLiteral(PELLIX_FIXTURES_DIR "/patients/patient_report.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray expected = file.readAll();

        CPatientList list;
        // The list takes over the patient and writes the root element around it.
        list.AddTail(ReportPatient());
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        CXmlWriter writer(&buffer);
        XmlAttributeMap attributes;
        list.WriteXml(writer, attributes);
        QVERIFY(writer.IsOk());
        // The comparison is byte for byte, so attribute order, tabs, line ends and escaping are
        // all part of the layout. A deliberate change to the writer needs a new fixture file,
        // which readPatientList() reads too.
        QCOMPARE(buffer.data(), expected);
        QVERIFY(IsWellFormed(buffer.data()));
    }

    void emptyVisitsElement()
    {
        CPatient patient;
        const QByteArray text = WritePatient(patient);
        // The visits element is written even when there are none, with its start and end tags on
        // separate lines.
        QVERIFY(text.endsWith("unique_visit_id=\"-1\">\n\t<visits>\n\t</visits>\n</patient>\n"));
        // Attributes come out in alphabetical order, whatever the order of the setters, and empty
        // texts are written as empty attributes and not left out. Extended XML is not among them,
        // as it goes into the element's content.
        QVERIFY(text.startsWith("<patient account=\"\" allergies=\"\" charging_physician=\"\" checked=\"0\" "
                                "dob=\"1/1/50\" doctor=\"\" firstname=\"\" gender=\"1\" lastname=\"\" "
                                "patient_id=\"-1\" pcpid=\"-1\" phone=\"\" pmsh=\"\" unique_visit_id=\"-1\">\n"));
    }

    void extendedXmlInReport_data()
    {
        QTest::addColumn<QString>("extended");
        QTest::addColumn<bool>("written");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("element") << uR"(<charge_history procdate="38000" cpt_desc1="A &amp; B"/>)"_s << true;
        // The fragment need not have a single root: several elements with text between them are
        // fine as element content.
        QTest::newRow("two elements and text") << u"<a x=\"1\"/>note<b>é</b>"_s << true;
        // Text without any markup is valid content as well.
        QTest::newRow("plain text") << u"seen before"_s << true;
        // The fragment is checked on its own, so an element left open drops it entirely; it would
        // otherwise swallow the visits that follow.
        QTest::newRow("unclosed element") << u"<charge_history procdate=\"38000\">"_s << false;
        QTest::newRow("cut short") << u"<charge_history procdate=\"38"_s << false;
        QTest::newRow("bare ampersand") << u"a & b"_s << false;
        // XML itself predefines only the entities amp, lt, gt, apos and quot; nbsp comes from
        // HTML.
        QTest::newRow("undefined entity") << u"&nbsp;"_s << false;
        // The end tags close elements that the fragment did not open. Pasted in, they would end
        // the patient early and start another.
        QTest::newRow("closes the patient") << u"</visits></patient><patient>"_s << false;
        // An XML declaration may stand only at the very start of a document, so it cannot appear
        // inside the patient.
        QTest::newRow("declaration") << u"<?xml version=\"1.0\"?><a/>"_s << false;
    }

    void extendedXmlInReport()
    {
        QFETCH(QString, extended);
        QFETCH(bool, written);
        CPatient patient;
        patient.SetExtendedXml(extended);
        const QByteArray text = WritePatient(patient);
        // The start tag with its attributes fills the first line, so the content begins right
        // after the first line break.
        const qsizetype headEnd = text.indexOf('\n') + 1;
        const QByteArray afterHead = text.mid(headEnd);
        if (written) {
            // The text goes in exactly as given, without indentation, and is followed by a line
            // break before the visits.
            QCOMPARE(afterHead, extended.toUtf8() + "\n\t<visits>\n\t</visits>\n</patient>\n");
        } else {
            QCOMPARE(afterHead, QByteArray("\t<visits>\n\t</visits>\n</patient>\n"));
        }
        // Whether the fragment was written or left out, the report as a whole has to remain
        // readable XML.
        QVERIFY(IsWellFormed(text));
    }

    // A visit written into a report with an unsaved charge must still be saved afterwards.
    void reportWriteKeepsState()
    {
        std::unique_ptr<CPatient> patient = ReportPatient();
        CPatientVisit* visit = patient->GetVisits().GetCurrent();
        for (const auto& charge : visit->GetCharges()) {
            charge->SetState(StateLoaded);
        }
        // Added after the loop, so this is the one charge that is not marked as loaded and still
        // waits to be saved.
        CCharge* added = visit->GetCharges().AddTail(std::make_unique<CCharge>());
        added->SetCptCode(MakeCode(u"99214"_s, QString()));
        // The states are set from the inside out: reaching the visit went through GetVisits(),
        // which marks the patient, so the patient's own state and stamp come last.
        visit->SetState(StateModified);
        patient->SetState(StateLoaded);
        patient->SetModified(kMarker);
        // The visit has whatever stamp its set-up gave it, so that value is noted for the
        // comparison after writing.
        const COleDateTime visitModified = visit->GetModified();

        WritePatient(*patient);

        // Writing has to go round the marking accessor or undo its effect; a clean patient must
        // not become dirty just because it was reported.
        QVERIFY(!patient->IsDirty());
        QCOMPARE(patient->GetModified(), kMarker);
        QVERIFY(visit->IsDirty());
        QCOMPARE(visit->GetModified(), visitModified);
        // If writing marked the charge as stored, a later save would pass it over and lose it.
        QVERIFY(!added->IsStored());
        QVERIFY(added->IsDirty());
        QVERIFY(!visit->GetCharges().GetAt(0)->IsDirty());
    }

    void readPatientList()
    {
        QFile file(QStringLiteral(PELLIX_FIXTURES_DIR "/patients/patient_report.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray document = file.readAll();
        CRecordingMessageSink sink;
        CScopedMessageSink scope(&sink);

        CPatientList list;
        // The list provides the object that receives the parsed elements, so the list must outlive
        // the reader.
        CXmlReader reader(&list.GetXml());
        // The whole document is handed over in one call; the size is narrowed to int because that
        // is what the call takes.
        QCOMPARE(reader.Parse(document.constData(), static_cast<int>(document.size()), true), int(XmlReaderOk));
        QVERIFY(sink.Messages().isEmpty());
        QCOMPARE(list.GetCount(), 1);
        CPatient* patient = list.GetAt(0);
        // The patient that was read becomes the current one without a call to SetCurrent().
        QCOMPARE(list.GetCurrent(), patient);
        QCOMPARE(patient->GetPatientId(), 12);
        // The escaped characters come back as plain text, so writing and reading agree.
        QCOMPARE(patient->GetLastName(), u"O'Brien & Sons"_s);
        QCOMPARE(patient->GetFirstName(), u"Zoë"_s);
        QCOMPARE(patient->GetDoctor(), u"Dr <X>"_s);
        // The written form has only a two-digit year, which must be read as 1950 and not as 2050.
        QCOMPARE(patient->GetDob(), COleDateTime(1950, 1, 1, 0, 0, 0));
        QCOMPARE(patient->GetGender(), 0);
        QCOMPARE(patient->GetChecked(), 1);
        QCOMPARE(patient->GetPcpId(), 7);
        QCOMPARE(patient->GetUniqueVisitId(), 3);
        // A patient that was read counts as stored and clean, unlike one that was newly created,
        // so it is not saved again without a change.
        QVERIFY(patient->IsStored());
        QVERIFY(!patient->IsDirty());
    }

    void readMissingAttributes()
    {
        CRecordingMessageSink sink;
        CScopedMessageSink scope(&sink);
        const QByteArray document = "<patients><patient account=\"A\" patient_id=\"4\"/><patient/></patients>";
        CPatientList list;
        CXmlReader reader(&list.GetXml());
        reader.Parse(document.constData(), static_cast<int>(document.size()), true);
        // The stop is checked on the reader itself; the result of Parse() is not looked at.
        QVERIFY(reader.IsStopped());
        // Every missing attribute of the first patient is reported; the reader then stops.
        QCOMPARE(list.GetCount(), 1);
        // The attributes that are present are still taken over, although the element is reported
        // as malformed.
        QCOMPARE(list.GetAt(0)->GetAccount(), u"A"_s);
        QCOMPARE(list.GetAt(0)->GetPatientId(), 4);
        const QList<CRecordingMessageSink::Message> messages = sink.Messages();
        // The report has 14 patient attributes and the first patient gives two of them, account
        // and patient_id, which leaves 12 messages. The second patient has none at all but adds no
        // message, because the reader has stopped.
        QCOMPARE(messages.size(), 12);
        // Messages follow the order in which the attributes are looked up, from lastname to
        // charging_physician, and not the alphabetical order in which they are written.
        QCOMPARE(messages.first(),
                 (CRecordingMessageSink::Message{u"Malformed XML Element 'lastname'"_s,
                                                 u"XML Processing error.\nXML Processor will now shut down."_s,
                                                 MB_OK | MB_ICONEXCLAMATION}));
        QCOMPARE(messages.last().text, u"Malformed XML Element 'charging_physician'"_s);
    }
};

// Runs with a core application and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestPatient)
#include "tst_patient.moc"
