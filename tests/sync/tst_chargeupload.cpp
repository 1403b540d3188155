#include "SyncTestSupport.h"

#include "../database/DatabaseTestSupport.h"
#include "datamodel/ChargeList.h"
#include "datamodel/PatientList.h"
#include "datamodel/Preferences.h"
#include "platform/ModificationClock.h"
#include "platform/RecordingMessageSink.h"
#include "sync/SyncSocket.h"

#include <QTest>

#include <chrono>
#include <future>

using namespace Qt::StringLiterals;
using Entry = CTestPeer::Entry;

// What the server receives of the charges, read back from the test server's transcript: the real
// database in a temporary device root, whole synchronisations over loopback.

namespace {

// One whole synchronisation from `since`; the client's result and new last synchronisation time.
struct RunOutcome
{
    HRESULT result = E_FAIL;
    COleDateTime lastSync;
};

RunOutcome Synchronise(const CTestPeer& peer, const COleDateTime& since)
{
    CPreferences preferences;
    CSyncSocket socket;
    CSyncClient client(&preferences);
    client.SetServer(u"127.0.0.1"_s);
    client.SetPort(QString::number(peer.Port()));
    client.SetLastSyncTime(since);
    client.SetSocket(&socket);
    client.Prepare();
    auto worker = std::async(std::launch::async, [&client] { return CSyncClient::ThreadProc(&client); });
    if (worker.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        return {};
    }
    return {client.GetResult(), client.GetLastSyncTime()};
}

// The ULCURSOR bodies of one cursor type, as the server decoded them.
QStringList Bodies(const QList<Entry>& transcript, const QString& cursor)
{
    QStringList bodies;
    for (const Entry& entry : transcript) {
        if (entry.kind == Entry::Command && entry.name == "UPLOAD_DELTA" &&
            entry.attributes.value(u"TYPE"_s) == cursor) {
            bodies << QString::fromLatin1(entry.body);
        }
    }
    return bodies;
}

QStringList Values(const QList<Entry>& transcript, const QString& cursor, const QString& attribute)
{
    QStringList values;
    for (const Entry& entry : transcript) {
        if (entry.kind == Entry::Command && entry.name == "UPLOAD_DELTA" &&
            entry.attributes.value(u"TYPE"_s) == cursor) {
            values << entry.attributes.value(attribute);
        }
    }
    return values;
}

bool InsertCode(CSqlCeDataManager& manager, const char* table, int id, const char* s1, const char* s2)
{
    const QByteArray sql = QByteArray("INSERT INTO ") + table +
                           " (ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2,VOLATILE,DATECREATED,LASTMODIFIED,"
                           "RECORDSTATUS) VALUES (" +
                           QByteArray::number(id) + ",-1,-1,2,'" + s1 + "','" + s2 +
                           "',0,'1990-01-01 00:00:00','1990-01-01 00:00:00','A')";
    return manager.ExecuteSql(sql.toStdString()) == S_OK;
}

// Adds a charge on the CODE procedure 100 to the first stored patient and saves it.
bool AddCharge(const QList<int>& diagnoses, int modifier = -1)
{
    CSqlCeDataManager manager;
    CPatientList patients;
    if (FAILED(manager.LoadAllPatients(patients)) || patients.GetCount() == 0) {
        return false;
    }
    CPatient* patient = patients.GetAt(0);
    CPatientVisit* visit = patient->GetVisits().GetCurrent();
    if (visit == nullptr) {
        return false;
    }
    auto charge = std::make_unique<CCharge>();
    charge->SetCptId(100);
    charge->SetSource(ChargeSourceCode);
    charge->SetModId(modifier);
    for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
        charge->SetIcdId(slot, slot < diagnoses.size() ? diagnoses[slot] : -1);
    }
    charge->SetVisitId(visit->GetVisitId());
    charge->SetPatientId(patient->GetPatientId());
    charge->SetProcDate(COleDateTime(2004, 3, 5, 0, 0, 0));
    charge->SetState(StateModified);
    visit->GetCharges().AddTail(std::move(charge));
    visit->SetState(StateModified);
    patient->SetState(StateModified);
    return SUCCEEDED(manager.SavePatient(*patient));
}

} // namespace

class TestChargeUpload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        pellix::ResetModificationFloorForTesting();
        COleDateTime::SetClockSkewForTesting(0);
    }
    void cleanup()
    {
        pellix::ResetModificationFloorForTesting();
        COleDateTime::SetClockSkewForTesting(0);
    }

    // A charge with two diagnoses: its empty slots send nothing, even where the code tables hold a
    // row under -1 (as a database made before such rows were kept out does); the rows of the real
    // diagnoses come as they always did.
    void emptySlotsSendNothing_data()
    {
        QTest::addColumn<bool>("legacyRows"); // rows under -1 in ICD_FAVORITE, CODE and MODIFIER
        QTest::newRow("rows under -1") << true;
        QTest::newRow("no rows under -1") << false;
    }

    void emptySlotsSendNothing()
    {
        QFETCH(bool, legacyRows);
        CRecordingMessageSink boxes;
        const CScopedMessageSink scopedBoxes(&boxes);
        CSyncTestDevice device;
        QVERIFY(device.SeedDatabase());
        {
            CSqlCeDataManager manager;
            QVERIFY(manager.ExecuteSql("DELETE FROM CHARGEHDR") == S_OK);
            QVERIFY(InsertCode(manager, "CODE", 100, "X1001", "Repair of small skin wound"));
            QVERIFY(InsertCode(manager, "ICD_FAVORITE", -2, "Y33.1", "Routine health check, adult"));
            QVERIFY(InsertCode(manager, "ICD_FAVORITE", -3, "Y32.1", "Urinary tract infection"));
            if (legacyRows) {
                QVERIFY(InsertCode(manager, "ICD_FAVORITE", -1, "Y40.1", "Earwax blocking the ear canal"));
                QVERIFY(InsertCode(manager, "CODE", -1, "Z00", "Placeholder code"));
                QVERIFY(InsertCode(manager, "MODIFIER", -1, "22", "Unusual service"));
            }
        }
        QVERIFY(AddCharge({-2, -3}));

        CTestPeer& peer = device.StartPeer();
        QVERIFY2(peer.Port() != 0, qPrintable(peer.ErrorText()));
        QCOMPARE(Synchronise(peer, CSyncTestDevice::kLastSync).result, S_OK);
        const QList<Entry> transcript = peer.Transcript();
        QCOMPARE(Bodies(transcript, u"escUploadChargeICDFavDescCursor"_s),
                 (QStringList{u"<ULCURSOR TYPE=\"escUploadChargeICDFavDescCursor\"  ID=\"-2\"  STRING1=\"Y33.1\"  "
                              "STRING2=\"Routine health check, adult\" />\r"_s,
                              u"<ULCURSOR TYPE=\"escUploadChargeICDFavDescCursor\"  ID=\"-3\"  STRING1=\"Y32.1\"  "
                              "STRING2=\"Urinary tract infection\" />\r"_s}));
        QCOMPARE(Values(transcript, u"escUploadChargeCPTDescCursor"_s, u"ID"_s), QStringList{u"100"_s});
        QCOMPARE(Values(transcript, u"escUploadChargeModDescCursor"_s, u"ID"_s), QStringList());
        QCOMPARE(Values(transcript, u"escUploadChargeCursor"_s, u"ICD_ID3"_s), QStringList{u"-1"_s});
    }

    // A charge saved after a synchronisation, with the clock put back between the two: the next
    // synchronisation still sends it. Also after a restart, where the last synchronisation time
    // comes from the preferences.
    void clockPutBackBetweenSynchronisations_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<int>("backSeconds");
        QTest::newRow("the autumn hour") << false << 3600;
        QTest::newRow("a day, after a restart") << true << 86400;
    }

    void clockPutBackBetweenSynchronisations()
    {
        QFETCH(bool, restart);
        QFETCH(int, backSeconds);
        CRecordingMessageSink boxes;
        const CScopedMessageSink scopedBoxes(&boxes);
        CSyncTestDevice device;
        QVERIFY(device.SeedDatabase());
        {
            CSqlCeDataManager manager;
            QVERIFY(InsertCode(manager, "CODE", 100, "X1001", "Repair of small skin wound"));
        }
        CTestPeer& peer = device.StartPeer();
        QVERIFY2(peer.Port() != 0, qPrintable(peer.ErrorText()));

        const RunOutcome first = Synchronise(peer, CSyncTestDevice::kLastSync);
        QCOMPARE(first.result, S_OK);
        if (restart) {
            // What the program knows at its next start: the time stored in the preferences.
            pellix::ResetModificationFloorForTesting();
            pellix::KeepModificationsAfter(first.lastSync);
        }
        COleDateTime::SetClockSkewForTesting(-backSeconds);
        QVERIFY(AddCharge({}));
        const qsizetype before = peer.Transcript().size();

        const RunOutcome second = Synchronise(peer, first.lastSync);
        QCOMPARE(second.result, S_OK);
        const QList<Entry> transcript = peer.Transcript().mid(before);
        QCOMPARE(Values(transcript, u"escUploadChargeCursor"_s, u"CPT_ID"_s), QStringList{u"100"_s});
        // The run's own time does not go back either, so what it stored is not taken for a change.
        QVERIFY(second.lastSync > first.lastSync);
    }
};

QTEST_GUILESS_MAIN(TestChargeUpload)
#include "tst_chargeupload.moc"
