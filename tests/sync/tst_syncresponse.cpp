/*
 * Hands XML replies to CSyncResponse::Parse and checks what can be read from it afterwards: the
 * four attributes of the root and the list a download builds. A failed parse must leave nothing
 * behind and report one message. The tests share one temporary device root, one stored owner name
 * and one recording sink, all set up in initTestCase; init empties the sink before each row, so
 * the messages a test sees are its own. As in the protocol tests, each _data method feeds the test
 * of the same name.
 */
#include "sync/SyncResponse.h"

#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/PatientList.h"
#include "platform/RecordingMessageSink.h"
#include "platform/RegKey.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Compared as a whole in malformed, line break included, so a change of the wording in the parser
// has to be repeated here.
const QString kParseErrorText = u"Unable to load XML response from KVNSS.\nPlease contact technical support."_s;

} // namespace

class TestSyncResponse : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QByteArray m_savedRoot;
    // qgetenv gives an empty value for a variable that is unset as well as for one that is empty;
    // the flag keeps the two apart for the restoring.
    bool m_hadRoot = false;
    // Declared before the scoped sink that points to it: members are destroyed in reverse order,
    // so the pointer goes first.
    CRecordingMessageSink m_sink;
    std::unique_ptr<CScopedMessageSink> m_scopedSink;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_hadRoot = qEnvironmentVariableIsSet("PELLIX_DEVICE_ROOT");
        m_savedRoot = qgetenv("PELLIX_DEVICE_ROOT");
        // Comes before the registry writes below, so that the owner lands in the temporary
        // directory and not in an existing device root.
        qputenv("PELLIX_DEVICE_ROOT", QFile::encodeName(m_root.path()));
        CRegKey key;
        // patientsAndVisits expects this owner wherever a reply names an empty charging physician.
        QCOMPARE(key.Create(RegHive::CurrentUser, u"\\ControlPanel\\Owner"_s), 0);
        QCOMPARE(key.SetStringValue(u"Owner"_s, u"Dr. Owner"_s), 0);
        // From here on messages are recorded, and the tests can count them and compare their text.
        m_scopedSink = std::make_unique<CScopedMessageSink>(&m_sink);
    }

    void cleanupTestCase()
    {
        // The recording ends while m_sink still exists, and the environment is put back as it was
        // found, unset if it was unset.
        m_scopedSink.reset();
        if (m_hadRoot) {
            qputenv("PELLIX_DEVICE_ROOT", m_savedRoot);
        } else {
            qunsetenv("PELLIX_DEVICE_ROOT");
        }
    }

    // Runs before each data row as well, so a message from one row cannot spoil the count in the
    // next.
    void init() { m_sink.Clear(); }

    void replyAttributes_data()
    {
        QTest::addColumn<QByteArray>("message");
        // `root` tells whether the reply has the expected root element. It is a separate matter
        // from being well-formed, as the row "other root" shows.
        QTest::addColumn<bool>("root");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("desc");
        QTest::addColumn<QByteArray>("respType");

        QTest::newRow("ack") << QByteArray("<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"HELLO\"/>") << true
                             << QByteArray("ack") << QByteArray("true") << QByteArray("HELLO") << QByteArray();
        // The attributes come in another order than in "ack": they are found by name, not by
        // position.
        QTest::newRow("refusal") << QByteArray("<KVNSS_RESPONSE DESC=\"UPLOAD_DELTA\" DATA=\"false\" TYPE=\"ack\"/>")
                                 << true << QByteArray("ack") << QByteArray("false") << QByteArray("UPLOAD_DELTA")
                                 << QByteArray();
        QTest::newRow("log") << QByteArray("<KVNSS_RESPONSE TYPE=\"log\" DESC=\"Uploading rows\"></KVNSS_RESPONSE>")
                             << true << QByteArray("log") << QByteArray() << QByteArray("Uploading rows")
                             << QByteArray();
        // Entities are resolved, so the caller gets the readable text and not the markup.
        QTest::newRow("com_error") << QByteArray("<KVNSS_RESPONSE TYPE=\"com_error\" DESC=\"Login &amp; &lt;x&gt;\"/>")
                                   << true << QByteArray("com_error") << QByteArray() << QByteArray("Login & <x>")
                                   << QByteArray();
        // Values are passed on with their case and without a check against known words; telling
        // "Ack" from "ack" is left to the caller.
        QTest::newRow("unknown type") << QByteArray("<KVNSS_RESPONSE TYPE=\"Ack\" DATA=\"TRUE\" DESC=\"HELLO\"/>")
                                      << true << QByteArray("Ack") << QByteArray("TRUE") << QByteArray("HELLO")
                                      << QByteArray();
        // A bare root still counts as a root; absent attributes read as empty.
        QTest::newRow("no attributes") << QByteArray("<KVNSS_RESPONSE/>") << true << QByteArray() << QByteArray()
                                       << QByteArray() << QByteArray();
        // Well-formed XML with another root is no error: Parse returns S_OK and no message
        // appears, but HasRoot is false and the attributes are not taken over.
        QTest::newRow("other root") << QByteArray("<RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"HELLO\"/>") << false
                                    << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        // The declared encoding is honoured on the way in, while the getters give UTF-8: the
        // single byte E9 comes out as C3 A9.
        QTest::newRow("declared latin-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><KVNSS_RESPONSE TYPE=\"com_error\" "
                          "DESC=\"Caf\xE9\"/>")
            << true << QByteArray("com_error") << QByteArray() << QByteArray("Caf\xC3\xA9") << QByteArray();
        // The explicit size is needed to get past the NUL, where a QByteArray made from a plain
        // literal would end. 54 bytes are the reply, then come the NUL and the start of the junk.
        QTest::newRow("text after the NUL ignored")
            << QByteArray("<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"LOGOUT\"/>\0<junk", 58) << true
            << QByteArray("ack") << QByteArray("true") << QByteArray("LOGOUT") << QByteArray();
        // The unknown RESP_TYPE is still reported, but neither the FAVORITE nor the PATIENT below
        // it creates a list.
        QTest::newRow("download of an unknown type")
            << QByteArray(
                   "<KVNSS_RESPONSE TYPE=\"ack\" DESC=\"DOWNLOAD_DELTA\" RESP_TYPE=\"escOther\"><FAVORITE ID=\"1\"/>"
                   "<PATIENT PATIENT_ID=\"2\"/></KVNSS_RESPONSE>")
            << true << QByteArray("ack") << QByteArray() << QByteArray("DOWNLOAD_DELTA") << QByteArray("escOther");
    }

    void replyAttributes()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, root);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, desc);
        QFETCH(QByteArray, respType);
        CSyncResponse response;
        QCOMPARE(response.Parse(message), S_OK);
        QCOMPARE(response.HasRoot(), root);
        QCOMPARE(response.IsMalformed(), false);
        QCOMPARE(response.GetType(), type);
        QCOMPARE(response.GetData(), data);
        QCOMPARE(response.GetDesc(), desc);
        QCOMPARE(response.GetRespType(), respType);
        // A null pointer, not an empty list, says that the reply brought no download of that kind.
        QVERIFY(response.GetPatients() == nullptr);
        QVERIFY(response.GetCptFavorites() == nullptr);
        QVERIFY(response.GetIcdFavorites() == nullptr);
        QVERIFY(m_sink.Messages().isEmpty());
    }

    void favorites_data()
    {
        QTest::addColumn<QByteArray>("respType");
        // Chooses which of the two getters must give the list; the other one must give null.
        QTest::addColumn<bool>("cpt");
        QTest::newRow("CPT") << QByteArray("escCPTFavorites") << true;
        QTest::newRow("ICD-9") << QByteArray("escICDFavorites") << false;
    }

    void favorites()
    {
        QFETCH(QByteArray, respType);
        QFETCH(bool, cpt);
        // The same children serve both kinds of list, so RESP_TYPE alone decides where they go.
        // The PATIENT is there to be ignored: three entries are expected, not four.
        const QByteArray message = "<KVNSS_RESPONSE TYPE=\"ack\" DESC=\"DOWNLOAD_DELTA\" RESP_TYPE=\"" + respType +
                                   "\"><FAVORITE ID=\"17\" NUM_NV=\"99213\" DESC_NV=\"Office visit &amp; exam\"/>"
                                   "<FAVORITE ID=\"-17\" NUM_NV=\"250.00\" DESC_NV=\"Diab&#232;te\"/>"
                                   "<FAVORITE/><PATIENT PATIENT_ID=\"4\"/></KVNSS_RESPONSE>";
        CSyncResponse response;
        QCOMPARE(response.Parse(message), S_OK);
        QVERIFY(response.GetPatients() == nullptr);
        CCodeList* list = cpt ? response.GetCptFavorites() : response.GetIcdFavorites();
        QVERIFY(list != nullptr);
        QVERIFY((cpt ? response.GetIcdFavorites() : response.GetCptFavorites()) == nullptr);
        QCOMPARE(list->GetCount(), 3);
        // Each entry becomes the current one as it is added, which leaves the last one current.
        QCOMPARE(list->GetCurrent(), list->GetAt(2));

        // An ID is stored as a negative number whatever its sign in the reply: 17 and -17 both
        // give -17. A FAVORITE without attributes is kept too, with 0 and empty texts.
        const struct
        {
            int id;
            QString number;
            QString description;
        } expected[] = {
            {-17, u"99213"_s, u"Office visit & exam"_s}, {-17, u"250.00"_s, u"Diab\u00E8te"_s}, {0, {}, {}}};
        for (int i = 0; i < 3; ++i) {
            const CCode& code = *list->GetAt(i);
            QCOMPARE(code.GetCodeId(), expected[i].id);
            QCOMPARE(code.GetString1(), expected[i].number);
            QCOMPARE(code.GetString2(), expected[i].description);
            // Type and volatile flag are the same for both kinds of favorites and for the empty
            // entry, so they do not come from the reply.
            QCOMPARE(code.GetType(), 2);
            QCOMPARE(code.GetVolatile(), 1);
        }
    }

    void patientsAndVisits()
    {
        // Built to hit the edge cases in one pass: a number with a blank before and a letter after
        // it, an empty charging physician, two VISIT elements in one patient, escaped XML as text,
        // and two further patients with few attributes or almost none.
        const QByteArray message =
            "<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"\" DESC=\"DOWNLOAD_DELTA\" RESP_TYPE=\"escPatientsANDVisits\">"
            "<PATIENT PATIENT_ID=\" 12x\" PATIENT_ACCT_NV=\"A-100\" LAST_NAME_NV=\"M&#252;ller\" FIRST_NAME_NV=\"Ann\""
            " DOB_DT=\"18264.5\" GENDER_TI=\"1\" PHONE_NV=\"555-0100\" ALLERGIES_NV=\"Penicillin\""
            " PHYSICIAN_NAME_NV=\"Dr. Lee\" PATIENT_PCPID_FIELD=\"-7\" CHARGING_PHYSICIAN_NAME_NV=\"\""
            " PATIENT_VISIT_UNIQUE_ID=\"9001\">"
            "<VISIT VISIT_ID=\"301\" PATIENT_ID=\"12\" LOCATION_NV=\"Ward 3\" ROOM_NV=\"12B\" DOA_DT=\"45000.25\""
            " Assisting_NV=\"Nurse Kim\" NOTES_NV=\"first\"/>"
            "<VISIT NOTES_NV=\"second\" DISCHARGE_DT=\"45003\" REFERRING_PHYSICIAN_NV=\"Dr. Roe\" "
            "MEDICATION_NV=\"None\""
            " VISIT_TYPE_NV=\"Inpatient\" COMPLAINT_NV=\"Cough\"/>"
            "<EXTENDED_XML>&lt;history&gt;&lt;c code=\"1\"/&gt;&lt;/history&gt;</EXTENDED_XML>"
            "</PATIENT>"
            "<PATIENT PATIENT_ID=\"13\" GENDER_TI=\"true\" CHARGING_PHYSICIAN_NAME_NV=\"Dr. Far\"/>"
            "<PATIENT PATIENT_ID=\"14\"/>"
            "</KVNSS_RESPONSE>";
        CSyncResponse response;
        QCOMPARE(response.Parse(message), S_OK);
        QVERIFY(response.GetCptFavorites() == nullptr && response.GetIcdFavorites() == nullptr);
        CPatientList* patients = response.GetPatients();
        QVERIFY(patients != nullptr);
        QCOMPARE(patients->GetCount(), 3);
        QCOMPARE(patients->GetCurrent(), patients->GetAt(2));

        CPatient& first = *patients->GetAt(0);
        // " 12x" gives 12: the leading blank is skipped and reading stops at the first character
        // that is no digit.
        QCOMPARE(first.GetPatientId(), 12);
        QCOMPARE(first.GetAccount(), u"A-100"_s);
        QCOMPARE(first.GetLastName(), u"M\u00FCller"_s);
        QCOMPARE(first.GetFirstName(), u"Ann"_s);
        // The half day has to survive: .5 is noon.
        QCOMPARE(first.GetDob().GetDayNumber(), 18264.5);
        QCOMPARE(first.GetDob().GetStatus(), COleDateTime::valid);
        QCOMPARE(first.GetGender(), 1);
        QCOMPARE(first.GetPhone(), u"555-0100"_s);
        QCOMPARE(first.GetAllergies(), u"Penicillin"_s);
        QCOMPARE(first.GetDoctor(), u"Dr. Lee"_s);
        QCOMPARE(first.GetPcpId(), -7);
        // The attribute is there but empty, so the owner stored in initTestCase takes its place.
        // An absent attribute is treated differently, see the third patient.
        QCOMPARE(first.GetChargingPhysician(), u"Dr. Owner"_s);
        QCOMPARE(first.GetUniqueVisitId(), 9001);
        // The escaping is undone once, which turns the element's text back into XML; it is kept as
        // a string and its tags are not read as part of the reply.
        QCOMPARE(first.GetExtendedXml(), u"<history><c code=\"1\"/></history>"_s);
        // A patient that comes out of a reply is already marked as changed.
        QVERIFY(first.IsDirty());

        // Both VISIT elements fill one visit: the second overwrites, what only the first has stays.
        CPatientVisitList& visits = first.GetVisits();
        QCOMPARE(visits.GetCount(), 1);
        const CPatientVisit& visit = *visits.GetAt(0);
        QCOMPARE(visits.GetCurrent(), visits.GetAt(0));
        QCOMPARE(visit.GetVisitId(), 301);
        QCOMPARE(visit.GetVisitPatientId(), 12);
        QCOMPARE(visit.GetLocation(), u"Ward 3"_s);
        QCOMPARE(visit.GetRoom(), u"12B"_s);
        QCOMPARE(visit.GetAssistant(), u"Nurse Kim"_s);
        // NOTES_NV stands in both elements, so the later text wins. Room and location stand only
        // in the first and are still there.
        QCOMPARE(visit.GetNotes(), u"second"_s);
        QCOMPARE(visit.GetDoa().GetDayNumber(), 45000.25);
        QCOMPARE(visit.GetDischargeDate().GetDayNumber(), 45003.0);
        QCOMPARE(visit.GetReferring(), u"Dr. Roe"_s);
        QCOMPARE(visit.GetMedication(), u"None"_s);
        QCOMPARE(visit.GetVisitType(), u"Inpatient"_s);
        QCOMPARE(visit.GetComplaint(), u"Cough"_s);

        // Gives the defaults to compare with, so the checks on the third patient hold even if the
        // constructor changes.
        const CPatient fresh;
        CPatient& second = *patients->GetAt(1);
        // "true" is no number and reads as 0, by the same rule that made 12 out of " 12x".
        QCOMPARE(second.GetGender(), 0);
        QCOMPARE(second.GetChargingPhysician(), u"Dr. Far"_s);
        // Without a VISIT element the list stays empty; no blank visit is put in.
        QCOMPARE(second.GetVisits().GetCount(), 0);
        // Absent attributes keep what the constructor gave.
        CPatient& third = *patients->GetAt(2);
        // Here the charging physician is absent, not empty, so the owner is not filled in by the
        // parser.
        QCOMPARE(third.GetChargingPhysician(), fresh.GetChargingPhysician());
        QCOMPARE(third.GetGender(), fresh.GetGender());
        QCOMPARE(third.GetDob().GetDayNumber(), fresh.GetDob().GetDayNumber());
        QCOMPARE(third.GetLastName(), QString());
        QVERIFY(m_sink.Messages().isEmpty());
    }

    void childrenOutsideTheirDownloadIgnored()
    {
        CSyncResponse response;
        // RESP_TYPE names a download, but DESC is START_DOWNLOAD. Both have to match before
        // children are read, so even the PATIENT is passed over.
        const QByteArray message =
            "<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"START_DOWNLOAD\""
            " RESP_TYPE=\"escPatientsANDVisits\"><PATIENT PATIENT_ID=\"1\"/><VISIT VISIT_ID=\"2\"/>"
            "<FAVORITE ID=\"3\"/><EXTENDED_XML>x</EXTENDED_XML></KVNSS_RESPONSE>";
        QCOMPARE(response.Parse(message), S_OK);
        QVERIFY(response.GetPatients() == nullptr);
        QVERIFY(response.GetCptFavorites() == nullptr && response.GetIcdFavorites() == nullptr);
    }

    void nextMessageStartsEmpty()
    {
        CSyncResponse response;
        QCOMPARE(response.Parse("<KVNSS_RESPONSE TYPE=\"ack\" DESC=\"DOWNLOAD_DELTA\" RESP_TYPE=\"escCPTFavorites\">"
                                "<FAVORITE ID=\"5\"/></KVNSS_RESPONSE>"),
                 S_OK);
        QCOMPARE(response.GetCptFavorites()->GetCount(), 1);
        // A shorter reply must not let older values show through: DESC, RESP_TYPE and the list of
        // the first one are gone. Callers have to take what they need from a list before they
        // parse again.
        QCOMPARE(response.Parse("<KVNSS_RESPONSE TYPE=\"log\"/>"), S_OK);
        QCOMPARE(response.GetType(), QByteArray("log"));
        QCOMPARE(response.GetDesc(), QByteArray());
        QCOMPARE(response.GetRespType(), QByteArray());
        QVERIFY(response.GetCptFavorites() == nullptr);
    }

    // One document reads a run's messages one after another, whatever came before: a reply read
    // whole, one cut short, one too large for its parser to be kept.
    void messagesInTurn()
    {
        CSyncResponse response;
        QByteArray large = "<KVNSS_RESPONSE TYPE=\"ack\" DESC=\"DOWNLOAD_DELTA\" RESP_TYPE=\"escICDFavorites\">";
        // Each element has at least 53 bytes, so 3000 of them come to about 160,000. The check
        // below keeps the text above 64 KiB if someone shortens the element.
        for (int i = 1; i <= 3000; ++i) {
            large += "<FAVORITE ID=\"" + QByteArray::number(i) + "\" NUM_NV=\"250.00\" DESC_NV=\"Diabetes\"/>";
        }
        large += "</KVNSS_RESPONSE>";
        QVERIFY(large.size() > 64 * 1024);
        const QByteArray ack = "<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"UPLOAD_DELTA\"/>";
        const QByteArray patients =
            "<KVNSS_RESPONSE TYPE=\"ack\" DESC=\"DOWNLOAD_DELTA\" RESP_TYPE=\"escPatientsANDVisits\">"
            "<PATIENT PATIENT_ID=\"7\" LAST_NAME_NV=\"Lowe\"><VISIT VISIT_ID=\"9\"/></PATIENT></KVNSS_RESPONSE>";
        // The second round puts the small reply behind the last failure and the large one, an
        // order the first round alone does not reach.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(response.Parse(ack), S_OK);
            QCOMPARE(response.GetDesc(), QByteArray("UPLOAD_DELTA"));
            QCOMPARE(response.GetData(), QByteArray("true"));
            // Breaks off inside a child, after the root and its attributes have been read, so
            // there is a half-filled state to discard before the next message.
            QCOMPARE(response.Parse("<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"UPLOAD_DELTA\"><X"), E_FAIL);
            QCOMPARE(response.Parse(patients), S_OK);
            QVERIFY(response.GetPatients() != nullptr);
            QCOMPARE(response.GetPatients()->GetCount(), 1);
            QCOMPARE(response.GetPatients()->GetAt(0)->GetLastName(), u"Lowe"_s);
            QCOMPARE(response.GetPatients()->GetAt(0)->GetVisits().GetCount(), 1);
            QCOMPARE(response.Parse(large), S_OK);
            QCOMPARE(response.GetIcdFavorites()->GetCount(), 3000);
            // The first root is complete and valid; the second one makes the whole message fail.
            QCOMPARE(response.Parse(ack + "<KVNSS_RESPONSE/>"), E_FAIL);
        }
        QCOMPARE(response.Parse(ack), S_OK);
        QVERIFY(!response.IsMalformed());
        QCOMPARE(response.GetDesc(), QByteArray("UPLOAD_DELTA"));
        // Two failures in each of two rounds make four messages; the successful parses add none.
        QCOMPARE(m_sink.Messages().size(), 4);
    }

    // The test server's download fixtures are what a synchronisation by hand stores.
    void peerFixtures_data()
    {
        QTest::addColumn<QString>("file");
        // -1 stands for a null list, which 0 could not express, since a list may also be there and
        // empty.
        QTest::addColumn<int>("cpt");
        QTest::addColumn<int>("icd");
        QTest::addColumn<int>("patients");
        QTest::newRow("CPT") << u"escCPTFavorites.xml"_s << 3 << -1 << -1;
        QTest::newRow("ICD-9") << u"escICDFavorites.xml"_s << -1 << 3 << -1;
        QTest::newRow("patients") << u"escPatientsANDVisits.xml"_s << -1 << -1 << 2;
    }

    void peerFixtures()
    {
        QFETCH(QString, file);
        QFETCH(int, cpt);
        QFETCH(int, icd);
        QFETCH(int, patients);
        // The macro has to be a string literal, because it is joined with the path at compile
        // time.
        QFile fixture(QStringLiteral(PELLIX_FIXTURES_DIR "/peer/") + file);
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        CSyncResponse response;
        QCOMPARE(response.Parse(fixture.readAll()), S_OK);
        QCOMPARE(response.GetType(), QByteArray("ack"));
        QCOMPARE(response.GetDesc(), QByteArray("DOWNLOAD_DELTA"));
        // Generic because the code lists and the patient list are different types; turns a null
        // pointer into the -1 of the table.
        auto count = [](const auto* list) { return list != nullptr ? list->GetCount() : -1; };
        QCOMPARE(count(response.GetCptFavorites()), cpt);
        QCOMPARE(count(response.GetIcdFavorites()), icd);
        QCOMPARE(count(response.GetPatients()), patients);
        if (CPatientList* list = response.GetPatients()) {
            for (const auto& patient : *list) {
                QCOMPARE(patient->GetVisits().GetCount(), 1);
                // Holds whether the fixture names the physician or leaves the attribute empty,
                // because the stored owner then steps in.
                QVERIFY(!patient->GetChargingPhysician().isEmpty());
            }
        }
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("truncated acceptance")
            << QByteArray("<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"HELLO\"");
        // All attributes have arrived and would read as an acceptance. Without the end tag the
        // reply may be cut short, so it must not count as one.
        QTest::newRow("acceptance without its end tag")
            << QByteArray("<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"FINISH_UPLOAD\">");
        // The first patient is complete, but it is dropped with the rest: a download is taken
        // whole or not at all.
        QTest::newRow("truncated download")
            << QByteArray("<KVNSS_RESPONSE TYPE=\"ack\" DESC=\"DOWNLOAD_DELTA\" RESP_TYPE=\"escPatientsANDVisits\">"
                          "<PATIENT PATIENT_ID=\"1\"/><PATIENT PATIENT_ID=\"2\" LAST_NA");
        QTest::newRow("mismatched tag") << QByteArray("<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"HELLO\"></X>");
        QTest::newRow("junk after the root")
            << QByteArray("<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"LOGOUT\"/><KVNSS_RESPONSE/>");
        // No DTD defines the entity, so the value cannot be resolved; it is an error and not an
        // empty DESC.
        QTest::newRow("undefined entity") << QByteArray("<KVNSS_RESPONSE TYPE=\"ack\" DATA=\"true\" DESC=\"&x;\"/>");
        // No text at all is an error with a message, unlike a foreign root, which passes quietly.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not XML") << QByteArray("HELLO");
    }

    void malformed()
    {
        QFETCH(QByteArray, message);
        CSyncResponse response;
        // A full reply first, so the failed parse has something to throw away.
        QCOMPARE(response.Parse("<KVNSS_RESPONSE TYPE=\"ack\" DESC=\"DOWNLOAD_DELTA\" RESP_TYPE=\"escICDFavorites\">"
                                "<FAVORITE ID=\"5\"/></KVNSS_RESPONSE>"),
                 S_OK);
        QCOMPARE(response.Parse(message), E_FAIL);
        // These checks hold for every row, even where the root had been read before the error: a
        // caller that looks only at type and data finds neither an old nor a half acceptance.
        QVERIFY(response.IsMalformed());
        QVERIFY(!response.HasRoot());
        QCOMPARE(response.GetType(), QByteArray());
        QCOMPARE(response.GetData(), QByteArray());
        QCOMPARE(response.GetDesc(), QByteArray());
        QCOMPARE(response.GetRespType(), QByteArray());
        QVERIFY(response.GetPatients() == nullptr);
        QVERIFY(response.GetCptFavorites() == nullptr && response.GetIcdFavorites() == nullptr);
        // Exactly one message for each failed parse, equal in text, caption and flags. The good
        // reply parsed first must not have added one.
        const QList<CRecordingMessageSink::Message> expected{{kParseErrorText, u"Error"_s, 0x30}};
        QCOMPARE(m_sink.Messages(), expected);

        // The next message is read afresh.
        QCOMPARE(response.Parse("<KVNSS_RESPONSE TYPE=\"log\"/>"), S_OK);
        QVERIFY(!response.IsMalformed());
        // The malformed state belongs to the last message only and needs no reset by the caller.
        QVERIFY(response.HasRoot());
    }
};

// No display is needed for this one either, since messages go to the recording sink.
QTEST_GUILESS_MAIN(TestSyncResponse)
#include "tst_syncresponse.moc"
