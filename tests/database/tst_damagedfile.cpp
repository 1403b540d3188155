#include "DatabaseTestSupport.h"

#include "database/DataManagerCreator.h"
#include "datamodel/Charge.h"
#include "datamodel/CodeSet.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "datamodel/PatientVisit.h"
#include "platform/RecordingMessageSink.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using Message = CRecordingMessageSink::Message;

namespace {

QByteArray FileHash()
{
    QFile file(CSqlCeDataManager::DatabasePath());
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

} // namespace

// A file damaged on the disk: every load that meets the damage tells the user so, once, with the
// reason, and no read writes over the file.
class TestDamagedFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { RegisterSqlCeDataManagerCreator(); }
    void cleanup()
    {
        FreeDataManagerCache();
        SetDataManagerCreator({});
    }

    // Each damage with the operation that meets it and the one message it gives.
    void damage_data()
    {
        QTest::addColumn<QString>("object"); // whose root page is damaged; empty: the first page
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<unsigned>("icon");
        const QString damaged = u"\nThe database file is damaged."_s;
        const QString patients = u"The patient list could not be read from the database."_s + damaged;
        const QString codes = u"The codes could not be read from the database."_s + damaged;
        // Not the wrong-password reason: the password still opens the file's other pages.
        QTest::newRow("first page") << QString() << u"patients"_s << u"Could not open database."_s + damaged
                                    << unsigned(MB_OK);
        QTest::newRow("patient table") << u"Patient"_s << u"patients"_s << patients << kExclamation;
        QTest::newRow("charge table") << u"CHARGEHDR"_s << u"patients"_s << patients << kExclamation;
        QTest::newRow("code page") << u"CODE"_s << u"codes"_s << codes << kExclamation;
        QTest::newRow("index page") << u"IX_CODE_STRING1_STRING2"_s << u"find code"_s << codes << kExclamation;
    }
    void damage()
    {
        QFETCH(QString, object);
        QFETCH(QString, operation);
        QFETCH(QString, message);
        QFETCH(unsigned, icon);
        CTestDevice device;
        QVERIFY(StoreFixture());
        int page = 1;
        if (!object.isEmpty()) {
            const QByteArray sql = "SELECT rootpage FROM sqlite_master WHERE name = '" + object.toUtf8() + "'";
            page = CRawDatabase().Value(sql.constData()).toInt();
            QVERIFY(page > 1);
        }
        QVERIFY(DamageDatabasePage(page));
        const QByteArray before = FileHash();

        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        int patientCount = 0;
        int chargeCount = 0;
        bool found = false;
        int codeCount = 0;
        {
            CPatientSet patients;
            CCodeSet codeSet;
            if (operation == u"patients") {
                QVERIFY(FAILED(patients.ReloadAll()));
                for (const auto& patient : *patients.GetList()) {
                    ++patientCount;
                    if (CPatientVisit* visit = patient->GetVisits().GetCurrent()) {
                        chargeCount += visit->GetCharges().GetCount();
                    }
                }
            } else if (operation == u"codes") {
                QVERIFY(FAILED(codeSet.Load(KindCategory)));
                codeCount = int(codeSet.GetMap(KindCategory)->GetCount());
            } else {
                found = codeSet.FindCodeByText(u"C77"_s, u"Code number 77"_s, KindCode) != nullptr;
            }
        }
        QCOMPARE(sink.Messages(), (QList<Message>{{message, u"Error"_s, icon}}));
        // What was read is shown, but nothing passes for the whole: the load said it failed.
        QVERIFY(patientCount < kPatients || chargeCount < kPatients * kChargesEach);
        QVERIFY(codeCount < kCodes);
        QVERIFY(!found);
        // No read writes over the damaged file.
        QCOMPARE(FileHash(), before);
    }

    // The same file undamaged reads whole and quietly: the fixture reaches every table above.
    void undamaged()
    {
        CTestDevice device;
        QVERIFY(StoreFixture());
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        CPatientSet patients;
        QVERIFY(SUCCEEDED(patients.ReloadAll()));
        QCOMPARE(patients.GetList()->GetCount(), kPatients);
        int charges = 0;
        for (const auto& patient : *patients.GetList()) {
            charges += patient->GetVisits().GetCurrent()->GetCharges().GetCount();
        }
        QCOMPARE(charges, kPatients * kChargesEach);
        CCodeSet codes;
        QVERIFY(SUCCEEDED(codes.Load(KindCategory)));
        QCOMPARE(int(codes.GetMap(KindCategory)->GetCount()), kCodes);
        QVERIFY(codes.FindCodeByText(u"C77"_s, u"Code number 77"_s, KindCode) != nullptr);
        QVERIFY(sink.Messages().isEmpty());
    }

private:
    static constexpr int kPatients = 40;
    static constexpr int kChargesEach = 3;
    static constexpr int kCodes = 3000;
    static constexpr unsigned kExclamation = MB_OK | MB_ICONEXCLAMATION;

    // Patients with their charges through the program, many codes straight into the table; every
    // table spans pages of its own. The managers are gone afterwards, as at the next start.
    static bool StoreFixture()
    {
        {
            CPatientSet patients;
            for (int i = 0; i < kPatients; ++i) {
                CPatient* patient = patients.AddNew();
                patient->SetAccount(u"ACC-"_s + QString::number(i));
                patient->SetLastName(u"Last"_s + QString::number(i));
                if (patients.SaveCurrent() == 0) {
                    return false;
                }
                CPatientVisit* visit = patient->GetVisits().GetCurrent();
                for (int c = 0; c < kChargesEach; ++c) {
                    auto charge = std::make_unique<CCharge>();
                    charge->SetCptId(1000 + c);
                    visit->GetCharges().AddTail(std::move(charge));
                }
                patient->SetState(StateModified);
                visit->SetState(StateModified);
                if (patients.SaveCurrent() == 0) {
                    return false;
                }
            }
        }
        const bool stored =
            CRawDatabase().Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                "INSERT INTO CODE SELECT i, -1, -1, 1, 'C' || i, 'Code number ' || i, 1, "
                                "'2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A' FROM n");
        FreeDataManagerCache();
        return stored;
    }
};

QTEST_GUILESS_MAIN(TestDamagedFile)
#include "tst_damagedfile.moc"
