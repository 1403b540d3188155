/*
 * Saves, loads, changes and deletes patients with their visits and charges, and compares the
 * objects and the table rows after each step. MakePatient builds the object tree, Describe turns
 * its keys, states and values into text, and Dump does the same for the rows, read through a raw
 * connection beside the data manager. The failure tests take both pictures before a save and
 * demand the same ones after it, so a save either happens whole or leaves no trace. New rows get
 * negative keys that count down from -1 in each table.
 */
#include "DatabaseTestSupport.h"

#include "datamodel/Charge.h"
#include "datamodel/KeyValue.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientList.h"
#include "datamodel/PatientVisit.h"
#include "platform/RecordingMessageSink.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using Message = CRecordingMessageSink::Message;

const QString kDuplicateText =
    u"A column violated an integrity constraint.\nDuplicate values are not allowed for the `Account' column.\n"_s;

// Fills the diagnosis slots with 100, 101 and so on, so a slot that ends up in the wrong column
// shows; slot 3 is the 103 that Describe prints as icd4. The list owns the charge, and the
// returned pointer is only a view of it.
CCharge* AddCharge(CPatientVisit& visit, int cptId, const COleDateTime& procDate)
{
    auto charge = std::make_unique<CCharge>();
    charge->SetCptId(cptId);
    charge->SetModId(7);
    for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
        charge->SetIcdId(slot, 100 + slot);
    }
    charge->SetProcDate(procDate);
    charge->SetResponsibility(u"Self"_s);
    charge->SetAttending(u"Dr. Who"_s);
    charge->SetSource(ChargeSourceCode);
    return visit.GetCharges().AddTail(std::move(charge));
}

// A new patient with one visit and `charges` charges, later procedure dates first.
std::unique_ptr<CPatient> MakePatient(const QString& account, const QString& lastName, int charges = 2)
{
    auto patient = std::make_unique<CPatient>();
    patient->SetAccount(account);
    patient->SetLastName(lastName);
    patient->SetFirstName(u"Ann"_s);
    patient->SetDob(COleDateTime(1960, 5, 17, 0, 0, 0));
    patient->SetGender(0);
    patient->SetPhone(u"555-0100"_s);
    patient->SetChecked(1);
    patient->SetPcpId(42);
    patient->SetExtendedXml(u"<history><charge cpt=\"99213\"/></history>"_s);
    auto visit = std::make_unique<CPatientVisit>();
    visit->SetRoom(u"12B"_s);
    visit->SetLocation(u"North"_s);
    visit->SetDoa(COleDateTime(2004, 3, 1, 8, 30, 0));
    visit->SetIsDeleted(1);
    CPatientVisit* added = patient->GetVisits().AddTail(std::move(visit));
    // Describe and the tests reach the visit through GetCurrent, so the new visit is made the
    // current one here.
    patient->GetVisits().SetCurrent(added);
    for (int i = 0; i < charges; ++i) {
        // Charge 0 is dated the 10th, charge 1 the 9th, charge 2 the 8th. Insertion order is thus
        // the reverse of date order, which lets the load test tell the two apart. The day must
        // stay at 1 or above, so ten charges are the limit.
        AddCharge(*added, 1000 + i, COleDateTime(2004, 3, 10 - i, 9, 0, 0));
    }
    return patient;
}

// Gives "stored" or "new", followed by ",dirty" and ",loading" where they apply, so one string
// comparison covers all three flags.
QString State(const CBase& object)
{
    return u"%1%2%3"_s.arg(object.IsStored() ? u"stored"_s : u"new"_s, object.IsDirty() ? u",dirty"_s : u""_s,
                           object.IsLoading() ? u",loading"_s : u""_s);
}

// Keys, states and values of a patient, its current visit and the visit's charges.
QStringList Describe(CPatient& patient)
{
    // The patient's line is built before the visits are touched, because walking them can mark the
    // patient modified and the text would then show a state that Describe itself had caused.
    QStringList lines{u"patient %1 %2 %3 %4 %5 checked=%6 gender=%7"_s.arg(patient.GetPatientId())
                          .arg(State(patient), patient.GetAccount(), patient.GetLastName(), patient.GetPhone())
                          .arg(patient.GetChecked())
                          .arg(patient.GetGender())};
    CPatientVisit* visit = patient.GetVisits().GetCurrent();
    lines << u"visits %1"_s.arg(patient.GetVisits().GetCount());
    if (visit == nullptr) {
        return lines;
    }
    lines << u"visit %1/%2 %3 %4 deleted=%5"_s.arg(visit->GetVisitId())
                 .arg(visit->GetVisitPatientId())
                 .arg(State(*visit), visit->GetRoom())
                 .arg(visit->GetIsDeleted());
    for (const std::unique_ptr<CCharge>& charge : visit->GetCharges()) {
        lines << u"charge %1/%2/%3 %4 cpt=%5 icd4=%6 %7"_s.arg(charge->GetChargeId())
                     .arg(charge->GetVisitId())
                     .arg(charge->GetPatientId())
                     .arg(State(*charge))
                     .arg(charge->GetCptId())
                     .arg(charge->GetIcdId(3))
                     .arg(charge->GetResponsibility());
    }
    return lines;
}

// Takes every column of the three data tables and of the identity table, each row tagged with a
// letter for its table. Two equal dumps therefore also mean that no key counter has moved.
QStringList Dump(const CRawDatabase& db)
{
    return db.Rows("SELECT 'P', * FROM Patient") + db.Rows("SELECT 'V', * FROM Visit") +
           db.Rows("SELECT 'C', * FROM CHARGEHDR") + db.Rows("SELECT 'I', * FROM PELLIX_IDENTITY");
}

} // namespace

// Each test creates its own device and so starts from a database file of its own.
class TestPatientStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertStoresEveryRow();
    void loadReadsBackThroughAnotherManager();
    void updateWritesDirtyRowsOnly();
    void deleteRemovesPatientVisitAndCharges();
    void identitiesAreNeverReused();
    void duplicateAccount_data();
    void duplicateAccount();
    void injectedFailureChangesNothing_data();
    void injectedFailureChangesNothing();
    void missingRowsFailTheSave_data();
    void missingRowsFailTheSave();
    void fileHoldsNoPlainText();
    void deleteByKind();
    void managersWaitForEachOther();
};

void TestPatientStorage::insertStoresEveryRow()
{
    CTestDevice device;
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    CSqlCeDataManager manager;
    // The last name has 25 letters. The object keeps all of them after the save, while the row
    // holds only the first 20, up to the "t".
    auto patient = MakePatient(u"A-1"_s, u"Abcdefghijklmnopqrstuvwxy"_s);
    // A visit without a discharge date.
    COleDateTime none;
    none.SetStatus(COleDateTime::invalid);
    QCOMPARE(patient->Save(manager), S_OK);
    QVERIFY(sink.Messages().isEmpty());
    QCOMPARE(Describe(*patient), QStringList({
                                     u"patient -1 stored A-1 Abcdefghijklmnopqrstuvwxy 555-0100 checked=1 gender=0"_s,
                                     u"visits 1"_s,
                                     u"visit -1/-1 stored 12B deleted=1"_s,
                                     u"charge -1/-1/-1 stored cpt=1000 icd4=103 Self"_s,
                                     u"charge -2/-1/-1 stored cpt=1001 icd4=103 Self"_s,
                                 }));
    CRawDatabase db;
    // The checked mark 1 is stored in FLAG_BT as 65535, and an unchecked patient, like the bare
    // one below, as 0.
    QCOMPARE(db.Rows("SELECT PATIENT_ID, PATIENT_ACCT_NV, LAST_NAME_NV, DOB_DT, GENDER_TI, FLAG_BT, EXTENDED_XML, "
                     "VOLATILE, RECORDSTATUS FROM Patient"),
             QStringList({u"-1|A-1|Abcdefghijklmnopqrst|1960-05-17 00:00:00|0|65535|"
                          u"<history><charge cpt=\"99213\"/></history>|1|A"_s}));
    // The discharge date was never set, so the row holds the zero point of COleDateTime,
    // 1899-12-30.
    QCOMPARE(db.Rows("SELECT VISIT_ID, PATIENT_ID, IS_HISTORY_BT, ROOM_NV, DOA_DT, DISCHARGE_DT, IS_DELETED_BT FROM "
                     "Visit"),
             QStringList({u"-1|-1|0|12B|2004-03-01 08:30:00|1899-12-30 00:00:00|1"_s}));
    // Keys count downwards, so descending key order is the order in which the charges were saved.
    QCOMPARE(db.Rows("SELECT CHARGE_KEY, VISIT_ID, PATIENT_ID, CPT_ID, MOD_ID, ICD_ID1, ICD_ID4, PROC_DATE_DT, "
                     "SOURCE, RECORDSTATUS FROM CHARGEHDR ORDER BY CHARGE_KEY DESC"),
             QStringList({u"-1|-1|-1|1000|7|100|103|2004-03-10 09:00:00|1|A"_s,
                          u"-2|-1|-1|1001|7|100|103|2004-03-09 09:00:00|1|A"_s}));

    // Without visits a visit is made for the patient; an empty extended XML is stored as NULL.
    CPatient bare;
    bare.SetAccount(u"A-2"_s);
    QCOMPARE(manager.SavePatient(bare), S_OK);
    QCOMPARE(bare.GetVisits().GetCount(), 1);
    QCOMPARE(db.Rows("SELECT PATIENT_ID, EXTENDED_XML, FLAG_BT FROM Patient WHERE PATIENT_ACCT_NV = 'A-2'"),
             QStringList({u"-2|<null>|0"_s}));
    QCOMPARE(db.Rows("SELECT VISIT_ID, PATIENT_ID FROM Visit WHERE PATIENT_ID = -2"), QStringList({u"-2|-2"_s}));
}

void TestPatientStorage::loadReadsBackThroughAnotherManager()
{
    CTestDevice device;
    {
        // The writer is closed at the end of this scope, so what the reader finds later can only
        // come from the file.
        CSqlCeDataManager writer;
        auto first = MakePatient(u"A-1"_s, u"First"_s, 3);
        auto second = MakePatient(u"A-2"_s, u"Second"_s, 0);
        QCOMPARE(writer.SavePatient(*first), S_OK);
        QCOMPARE(writer.SavePatient(*second), S_OK);
    }
    CRawDatabase db;
    // A second Visit row of the first patient: the row written last wins.
    QVERIFY(db.Exec("INSERT INTO Visit SELECT -9, PATIENT_ID, IS_HISTORY_BT, REFERRING_PHYSICIAN_NV, LOCATION_NV, "
                    "'Late', NOTES_NV, DOA_DT, DISCHARGE_DT, MEDICATION_NV, VISIT_TYPE_NV, COMPLAINT_NV, 0, "
                    "VISIT_CHARGES_FIELD, ASSISTING_NV, VOLATILE, DATECREATED, LASTMODIFIED, RECORDSTATUS FROM Visit "
                    "WHERE PATIENT_ID = -1"));
    // Moves the charges over to the late visit; the second patient has none, so no WHERE is
    // needed. The charges are then expected under visit -9, the one that wins.
    QVERIFY(db.Exec("UPDATE CHARGEHDR SET VISIT_ID = -9"));
    // Another stored form of a set mark: -1 must load as checked=1, just as 65535 does.
    QVERIFY(db.Exec("UPDATE Patient SET FLAG_BT = -1 WHERE PATIENT_ID = -2"));

    CSqlCeDataManager reader;
    CPatientList patients;
    // A load that read rows ends with DB_S_ENDOFROWSET, a success code other than S_OK; the empty
    // table further down gives S_OK. Callers should test with SUCCEEDED or FAILED rather than
    // compare with S_OK.
    QCOMPARE(reader.LoadAllPatients(patients), DB_S_ENDOFROWSET);
    QCOMPARE(patients.GetCount(), 2);
    // Ascending PATIENT_ID: the newest patient comes first; ids count from 1.
    CPatient& newest = *patients.GetAt(0);
    CPatient& oldest = *patients.GetAt(1);
    // GetId is the position in this load, counted from 1, and is not the stored key: the patient
    // with id 1 here has PATIENT_ID -2.
    QCOMPARE(newest.GetId(), 1);
    QCOMPARE(oldest.GetId(), 2);
    // Loading leaves the patient marked as modified, while its visit and charges come out clean.
    QCOMPARE(Describe(newest), QStringList({u"patient -2 stored,dirty A-2 Second 555-0100 checked=1 gender=0"_s,
                                            u"visits 1"_s, u"visit -2/-2 stored 12B deleted=1"_s}));
    // Charges in ascending procedure-date order.
    QCOMPARE(Describe(oldest),
             QStringList({u"patient -1 stored,dirty A-1 First 555-0100 checked=1 gender=0"_s, u"visits 1"_s,
                          u"visit -9/-1 stored Late deleted=0"_s, u"charge -3/-9/-1 stored cpt=1002 icd4=103 Self"_s,
                          u"charge -2/-9/-1 stored cpt=1001 icd4=103 Self"_s,
                          u"charge -1/-9/-1 stored cpt=1000 icd4=103 Self"_s}));
    QCOMPARE(oldest.GetDob(), COleDateTime(1960, 5, 17, 0, 0, 0));
    QCOMPARE(oldest.GetExtendedXml(), u"<history><charge cpt=\"99213\"/></history>"_s);
    QCOMPARE(oldest.GetVisits().GetCurrent()->GetDoa(), COleDateTime(2004, 3, 1, 8, 30, 0));

    // An empty table leaves the list empty.
    QVERIFY(db.Exec("DELETE FROM Patient"));
    CPatientList none;
    QCOMPARE(reader.LoadAllPatients(none), S_OK);
    QVERIFY(none.IsEmpty());
}

void TestPatientStorage::updateWritesDirtyRowsOnly()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    auto patient = MakePatient(u"A-1"_s, u"Before"_s);
    // Taken before the save: walking the visits would mark the patient modified.
    CPatientVisit& visit = *patient->GetVisits().GetCurrent();
    QCOMPARE(patient->Save(manager), S_OK);
    CRawDatabase db;
    const QStringList stored = Dump(db);

    // A stored patient that is not dirty writes nothing, even with a dirty visit.
    visit.SetRoom(u"99"_s);
    // Save looks at the patient's own flag first. The room was changed through the reference held
    // since before the save, which leaves the patient unmarked, so the visit is not even
    // considered.
    QVERIFY(!patient->IsDirty());
    QCOMPARE(patient->Save(manager), S_OK);
    QCOMPARE(Dump(db), stored);

    // The new last name marks the patient as modified. The save now goes down to the visit and
    // also writes the room set earlier.
    patient->SetLastName(u"After"_s);
    patient->SetExtendedXml(u"<changed/>"_s);
    // Only the second stored charge changes, so the first must keep "Self" in its row, and the
    // added one must come in as an insert with the next key, -3.
    visit.GetCharges().GetAt(1)->SetResponsibility(u"Insurer"_s);
    AddCharge(visit, 2000, COleDateTime(2004, 4, 1, 0, 0, 0));
    QCOMPARE(patient->Save(manager), S_OK);
    // Skips the patient line and the visit count, leaving the visit and its charges.
    QCOMPARE(Describe(*patient).mid(2),
             QStringList({u"visit -1/-1 stored 99 deleted=1"_s, u"charge -1/-1/-1 stored cpt=1000 icd4=103 Self"_s,
                          u"charge -2/-1/-1 stored cpt=1001 icd4=103 Insurer"_s,
                          u"charge -3/-1/-1 stored cpt=2000 icd4=103 Self"_s}));
    // The extended XML is written once, with the insert.
    QCOMPARE(db.Rows("SELECT LAST_NAME_NV, EXTENDED_XML FROM Patient"),
             QStringList({u"After|<history><charge cpt=\"99213\"/></history>"_s}));
    QCOMPARE(db.Rows("SELECT ROOM_NV FROM Visit"), QStringList({u"99"_s}));
    QCOMPARE(db.Rows("SELECT CHARGE_KEY, CHARGE_RESPONSIBILITY_FIELD FROM CHARGEHDR ORDER BY CHARGE_KEY DESC"),
             QStringList({u"-1|Self"_s, u"-2|Insurer"_s, u"-3|Self"_s}));
}

void TestPatientStorage::deleteRemovesPatientVisitAndCharges()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    auto kept = MakePatient(u"A-1"_s, u"Kept"_s);
    auto gone = MakePatient(u"A-2"_s, u"Gone"_s);
    QCOMPARE(kept->Save(manager), S_OK);
    QCOMPARE(gone->Save(manager), S_OK);
    QCOMPARE(gone->Delete(manager), S_OK);
    // After the delete the object counts as new again, so it no longer claims a row that is gone.
    QVERIFY(!gone->IsStored());
    CRawDatabase db;
    QCOMPARE(db.Rows("SELECT PATIENT_ID FROM Patient"), QStringList({u"-1"_s}));
    QCOMPARE(db.Rows("SELECT DISTINCT PATIENT_ID FROM Visit"), QStringList({u"-1"_s}));
    QCOMPARE(db.Rows("SELECT DISTINCT PATIENT_ID FROM CHARGEHDR"), QStringList({u"-1"_s}));

    // A Patient row that is already gone still takes its visit and charges with it.
    QVERIFY(db.Exec("DELETE FROM Patient"));
    // The object still counts as stored although its row has vanished. The delete must not stop at
    // the missing row, or the visit and the charges would be left without a patient.
    QCOMPARE(manager.DeletePatient(*kept), S_OK);
    QCOMPARE(db.Value("SELECT COUNT(*) FROM Visit"), u"0"_s);
    QCOMPARE(db.Value("SELECT COUNT(*) FROM CHARGEHDR"), u"0"_s);

    // A patient that was never stored is only detached.
    CPatient fresh;
    QCOMPARE(manager.DeletePatient(fresh), S_OK);
    QVERIFY(!fresh.IsStored());
}

void TestPatientStorage::identitiesAreNeverReused()
{
    CTestDevice device;
    {
        // Uses up key -1 in all three tables and then removes the rows, so a key derived from the
        // rows still present would come out as -1 again.
        CSqlCeDataManager manager;
        auto first = MakePatient(u"A-1"_s, u"First"_s, 1);
        QCOMPARE(manager.SavePatient(*first), S_OK);
        QCOMPARE(first->Delete(manager), S_OK);
    }
    // Emptied tables and a new manager: the counters go on, so no orphan row can meet a new key.
    CSqlCeDataManager manager;
    auto second = MakePatient(u"A-2"_s, u"Second"_s, 1);
    QCOMPARE(manager.SavePatient(*second), S_OK);
    // Patient, visit and charge all get -2, because the counters are kept in the file and outlive
    // both the rows and the manager.
    QCOMPARE(Describe(*second).mid(2),
             QStringList({u"visit -2/-2 stored 12B deleted=1"_s, u"charge -2/-2/-2 stored cpt=1000 icd4=103 Self"_s}));
    QCOMPARE(second->GetPatientId(), -2);
}

void TestPatientStorage::duplicateAccount_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("same text") << u"abc"_s;
    // Account names that differ only in case count as the same account.
    QTest::newRow("other case") << u"ABC"_s;
}

void TestPatientStorage::duplicateAccount()
{
    QFETCH(QString, account);
    CTestDevice device;
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    CSqlCeDataManager manager;
    auto stored = MakePatient(u"abc"_s, u"First"_s);
    QCOMPARE(manager.SavePatient(*stored), S_OK);
    CRawDatabase db;
    const QStringList before = Dump(db);

    CPatient twin;
    twin.SetAccount(account);
    // Saving a patient without visits would normally make one, so the visit count in this text
    // also shows whether the failed save left something behind in the object.
    const QStringList described = Describe(twin);
    QCOMPARE(manager.SavePatient(twin), DB_E_INTEGRITYVIOLATION);
    QCOMPARE(manager.GetLastErrorText(), kDuplicateText);
    // SavePatient called on the manager keeps the reason in its error text and shows nothing. The
    // messages expected in the tests further down come up when the save starts from the patient.
    QVERIFY(sink.Messages().isEmpty());
    QCOMPARE(Dump(db), before);
    QCOMPARE(Describe(twin), described);
}

void TestPatientStorage::injectedFailureChangesNothing_data()
{
    QTest::addColumn<bool>("storedFirst");
    QTest::addColumn<QByteArray>("trigger");
    QTest::addColumn<QList<Message>>("messages");
    const QList<Message> visitFailed{{u"Failed to save patient visit information"_s, u"Error"_s, MB_ICONEXCLAMATION}};
    // MakePatient numbers its charges 1000 and 1001, so the first charge gets through and the
    // failure comes when part of the patient has already been written.
    QTest::newRow("insert: second charge")
        << false << QByteArray("BEFORE INSERT ON CHARGEHDR WHEN NEW.CPT_ID = 1001") << visitFailed;
    QTest::newRow("insert: visit") << false << QByteArray("BEFORE INSERT ON Visit")
                                   << QList<Message>{{u"Visit insert failed"_s, u"Error"_s, MB_ICONEXCLAMATION}};
    // The stored charges are only updated, so the sole insert that can fire this trigger is the
    // added charge 3000.
    QTest::newRow("update: new charge") << true << QByteArray("BEFORE INSERT ON CHARGEHDR") << visitFailed;
    QTest::newRow("update: stored charge")
        << true << QByteArray("BEFORE UPDATE ON CHARGEHDR WHEN NEW.CPT_ID = 1001") << visitFailed;
}

void TestPatientStorage::injectedFailureChangesNothing()
{
    QFETCH(bool, storedFirst);
    QFETCH(QByteArray, trigger);
    QFETCH(QList<Message>, messages);
    CTestDevice device;
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    CSqlCeDataManager manager;
    // An unrelated patient takes the first keys and gives the dumps rows that must survive the
    // failure untouched.
    auto other = MakePatient(u"X-1"_s, u"Other"_s, 1);
    QCOMPARE(manager.SavePatient(*other), S_OK);
    auto patient = MakePatient(u"A-1"_s, u"Before"_s);
    if (storedFirst) {
        QCOMPARE(patient->Save(manager), S_OK);
        patient->SetLastName(u"After"_s);
        CPatientVisit& visit = *patient->GetVisits().GetCurrent();
        visit.SetRoom(u"77"_s);
        visit.GetCharges().GetAt(0)->SetResponsibility(u"Changed"_s);
        // Both stored charges are changed, so the trigger on 1001 fires with another changed
        // charge in the same save.
        visit.GetCharges().GetAt(1)->SetResponsibility(u"Changed"_s);
        AddCharge(visit, 3000, COleDateTime(2004, 5, 1, 0, 0, 0));
    }
    CRawDatabase db;
    // ABORT undoes only the statement that fired the trigger and leaves the transaction open. The
    // rows written earlier in the same save disappear only if the data manager rolls the
    // transaction back.
    QVERIFY(db.Exec("CREATE TRIGGER injected " + trigger + " BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    const QStringList rows = Dump(db);
    const QStringList objects = Describe(*patient);

    QVERIFY(FAILED(patient->Save(manager)));
    QCOMPARE(sink.Messages(), messages);
    QCOMPARE(Dump(db), rows);
    // Keys and state flags must be back as well. An object that stayed marked as stored would be
    // updated by the next save, and there would be no row to update.
    QCOMPARE(Describe(*patient), objects);

    // The objects are as before, so the next save writes all of it.
    QVERIFY(db.Exec("DROP TRIGGER injected"));
    QCOMPARE(patient->Save(manager), S_OK);
    CSqlCeDataManager reader;
    CPatientList patients;
    QVERIFY(SUCCEEDED(reader.LoadAllPatients(patients)));
    QCOMPARE(patients.GetCount(), 2);
    QStringList expected = Describe(*patient);
    // The failed insert used up no key, so this patient has -2 and comes before the other one,
    // which has -1.
    QStringList loaded = Describe(*patients.GetAt(0));
    // Loaded patients are modified by the load and their charges come in date order; compare keys and values.
    expected[0].replace(u" stored "_s, u" stored,dirty "_s);
    // The saved object lists its charges as they were added, the loaded one by date, so both texts
    // are sorted before they are compared.
    expected.sort();
    loaded.sort();
    QCOMPARE(loaded, expected);
}

void TestPatientStorage::missingRowsFailTheSave_data()
{
    QTest::addColumn<QByteArray>("removal");
    QTest::addColumn<HRESULT>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("patient row") << QByteArray("DELETE FROM Patient") << DB_E_NOTFOUND
                                 << u"Failed to seek on patient index"_s;
    QTest::newRow("visit row") << QByteArray("DELETE FROM Visit") << DB_E_NOTFOUND
                               << u"Failed to save patient visit information"_s;
    // Charge -1 still has its row and could be written, but charge -2 cannot, so the whole save
    // must fail and leave charge -1 with its old value.
    QTest::newRow("charge row") << QByteArray("DELETE FROM CHARGEHDR WHERE CHARGE_KEY = -2") << DB_E_NOTFOUND
                                << u"Failed to save patient visit information"_s;
}

void TestPatientStorage::missingRowsFailTheSave()
{
    QFETCH(QByteArray, removal);
    QFETCH(HRESULT, result);
    QFETCH(QString, message);
    CTestDevice device;
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    CSqlCeDataManager manager;
    auto patient = MakePatient(u"A-1"_s, u"Before"_s);
    QCOMPARE(patient->Save(manager), S_OK);
    CRawDatabase db;
    // The rows go behind the manager's back. The objects still count as stored, so the save tries
    // to update rows that no longer exist.
    QVERIFY(db.Exec(removal.constData()));
    const QStringList rows = Dump(db);
    patient->SetLastName(u"After"_s);
    CPatientVisit& visit = *patient->GetVisits().GetCurrent();
    visit.SetRoom(u"77"_s);
    // Every charge is changed, so the missing one is sure to be among those the save has to write.
    for (const std::unique_ptr<CCharge>& charge : visit.GetCharges()) {
        charge->SetResponsibility(u"Changed"_s);
    }
    QCOMPARE(patient->Save(manager), result);
    QCOMPARE(sink.Messages().size(), 1);
    QCOMPARE(sink.Messages().first().text, message);
    QCOMPARE(Dump(db), rows);
}

void TestPatientStorage::fileHoldsNoPlainText()
{
    CTestDevice device;
    {
        // The scope closes the manager before the raw bytes of the file are read.
        CSqlCeDataManager manager;
        auto patient = MakePatient(u"ACCT-778899"_s, u"Zebulonowski"_s);
        QCOMPARE(manager.SavePatient(*patient), S_OK);
    }
    QFile file(CSqlCeDataManager::DatabasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Guards the searches below, which would find nothing in an empty file and pass for the wrong
    // reason.
    QVERIFY(bytes.size() > 4096);
    // The account and the name come from the patient just saved; SQLite keeps the CREATE TABLE
    // text of each table in its schema, so this word covers the structure as well as the data.
    for (const QString& word : {u"Zebulonowski"_s, u"ACCT-778899"_s, u"Inpatient"_s, u"CREATE TABLE"_s}) {
        QVERIFY2(!bytes.contains(word.toUtf8()), qPrintable(word));
        // The same word as UTF-16, two bytes for each code unit, since text could also be stored
        // in that form.
        const QByteArray utf16(reinterpret_cast<const char*>(word.utf16()), word.size() * 2);
        QVERIFY2(!bytes.contains(utf16), qPrintable(word));
    }
}

void TestPatientStorage::deleteByKind()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    auto patient = MakePatient(u"A-1"_s, u"First"_s);
    QCOMPARE(manager.SavePatient(*patient), S_OK);
    CRawDatabase db;
    CCharge& charge = *patient->GetVisits().GetCurrent()->GetCharges().GetAt(1);
    QCOMPARE(DeleteStoredCharge(manager, charge), S_OK);
    QCOMPARE(db.Rows("SELECT CHARGE_KEY FROM CHARGEHDR"), QStringList({u"-1"_s}));
    // Deleting a visit by its kind takes the remaining charge along.
    QCOMPARE(manager.Delete(*patient->GetVisits().GetCurrent(), KindPatientVisit), S_OK);
    QCOMPARE(db.Value("SELECT COUNT(*) FROM Visit"), u"0"_s);
    QCOMPARE(db.Value("SELECT COUNT(*) FROM CHARGEHDR"), u"0"_s);

    // The entry is never loaded; its category and key are enough to name the row. This test stores
    // no entries, so the seven that remain in category 6 came with the new database.
    CKeyValue entry;
    entry.SetCategory(6);
    entry.SetKey(5);
    QCOMPARE(manager.Delete(entry, KindKeyValue), S_OK);
    QCOMPARE(db.Value("SELECT COUNT(*) FROM PICKLIST WHERE CATEGORY_ID = 6"), u"7"_s);
    // The kind must fit the object and be one that can be deleted: a category is refused with
    // E_FAIL, a key-value entry passed off as a patient with E_INVALIDARG.
    QCOMPARE(manager.Delete(entry, KindCategory), E_FAIL);
    QCOMPARE(manager.Delete(entry, KindPatient), E_INVALIDARG);
}

void TestPatientStorage::managersWaitForEachOther()
{
    CTestDevice device;
    // Both managers are opened before the lock is taken, so the save is the first thing that has
    // to wait for it.
    CSqlCeDataManager first;
    CSqlCeDataManager second;
    auto patient = MakePatient(u"A-1"_s, u"First"_s);
    // Another connection holds the write lock for a while; the save waits instead of failing.
    CRawDatabase holder;
    // The holder waits as a data manager does: the save's retries take a shared lock for a moment,
    // and a commit that met one would fail at once and keep the lock for good.
    QVERIFY(holder.Exec("PRAGMA busy_timeout = 10000"));
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write, and
    // the save would meet no lock.
    QVERIFY(holder.Exec("BEGIN IMMEDIATE"));
    std::atomic<bool> committed = false;
    std::thread release([&holder, &committed] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The result is carried out in a variable, because a failing QVERIFY in here would only
        // return from the lambda and the test would go on.
        committed = holder.Exec("COMMIT");
    });
    // The result is kept and checked only after the join. A failing check before it would return
    // with the thread still joinable, and destroying such a std::thread ends the program.
    const HRESULT saved = first.SavePatient(*patient);
    release.join();
    QVERIFY(committed);
    QCOMPARE(saved, S_OK);
    CPatientList patients;
    // The second manager was open all along and must still see what the first one has just
    // committed.
    QVERIFY(SUCCEEDED(second.LoadAllPatients(patients)));
    QCOMPARE(patients.GetCount(), 1);
}

QTEST_GUILESS_MAIN(TestPatientStorage)
#include "tst_patientstorage.moc"
