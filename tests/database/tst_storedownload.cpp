/*
 * Runs one download against a real database file twice, once with savable patients and once with a
 * second patient that cannot be saved. The test seeds a local patient and favourites, hands
 * StoreDownload the kinds to empty plus the downloaded parts, then compares the tables through a
 * second connection. Tables() condenses the state into one string, so the expected result in the
 * data rows also covers rows that should have gone or stayed.
 */
#include "DatabaseTestSupport.h"

#include "datamodel/Charge.h"
#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientList.h"
#include "datamodel/PatientVisit.h"
#include "platform/RecordingMessageSink.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// A synchronisation's download stored in one transaction: the acknowledged tables emptied, the
// volatile favourites replaced, the patients saved; any failure leaves every table as it was.

namespace {

// Patient/Visit/CHARGEHDR/CPT_FAVORITE/ICD_FAVORITE rows, and the favourites' codes.
QString Tables(const CRawDatabase& raw)
{
    QStringList counts;
    for (const char* table : {"Patient", "Visit", "CHARGEHDR", "CPT_FAVORITE", "ICD_FAVORITE"}) {
        // value(0) on an empty list gives an empty string, so a count that returns no row shows up
        // as a gap in the text instead of stopping the test.
        counts << raw.Rows((QByteArray("SELECT COUNT(*) FROM ") + table).constData()).value(0);
    }
    // Sorted, because without ORDER BY the row order is the database's and the text could not be
    // compared.
    return counts.join(u'/') + u' ' + raw.Rows("SELECT STRING1 FROM CPT_FAVORITE ORDER BY STRING1").join(u',') + u' ' +
           raw.Rows("SELECT STRING1 FROM ICD_FAVORITE ORDER BY STRING1").join(u',');
}

std::unique_ptr<CCodeList> Favorites(std::initializer_list<const char*> numbers)
{
    auto list = std::make_unique<CCodeList>();
    int id = 100;
    for (const char* number : numbers) {
        auto code = std::make_shared<CCode>();
        code->SetVolatile(1);
        // The ids run -101, -102 and restart for every list, so they miss the -2, -3 and -4 of the
        // rows inserted by SQL.
        code->SetCodeId(-(++id));
        code->SetString1(QString::fromLatin1(number));
        code->SetString2(u"downloaded"_s);
        code->SetType(2);
        list->AddTail(code);
    }
    return list;
}

void AddPatient(CPatientList& list, const QString& account, bool stored)
{
    auto* patient = list.AddTail(std::make_unique<CPatient>());
    patient->SetAccount(account);
    patient->SetLastName(u"Okafor"_s);
    auto* visit = patient->GetVisits().AddTail(std::make_unique<CPatientVisit>());
    patient->GetVisits().SetCurrent(visit);
    if (stored) {
        // Claims a row that is not there: its save fails.
        patient->SetPatientId(99999);
        patient->SetState(StateSaved);
        patient->SetState(StateModified);
    }
}

} // namespace

class TestStoreDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void store_data();
    void store();
};

void TestStoreDownload::store_data()
{
    QTest::addColumn<bool>("failingPatient");
    QTest::addColumn<QString>("tables");
    // Zero-based position in the patient list, -1 when no patient failed.
    QTest::addColumn<int>("failedPatient");

    // The non-volatile favourite stays; the volatile one is replaced.
    QTest::newRow("stored") << false << u"2/2/0/3/1 93000,99213,99214 786.50"_s << -1;
    // The same text as the state before the call, which is what a complete rollback must give
    // back.
    QTest::newRow("second patient fails") << true << u"1/1/2/2/1 11111,93000 250.00"_s << 1;
}

void TestStoreDownload::store()
{
    QFETCH(bool, failingPatient);
    QFETCH(QString, tables);
    QFETCH(int, failedPatient);

    CTestDevice device;
    CRecordingMessageSink sink;
    const CScopedMessageSink scoped(&sink);
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());
    {
        CPatient patient;
        patient.SetAccount(u"LOCAL"_s);
        auto* visit = patient.GetVisits().AddTail(std::make_unique<CPatientVisit>());
        patient.GetVisits().SetCurrent(visit);
        // The downloaded patients bring no charges, so these two must drop to 0 on success, which
        // shows that CHARGEHDR was emptied.
        for (int i = 0; i < 2; ++i) {
            visit->GetCharges().AddTail(std::make_unique<CCharge>());
        }
        QCOMPARE(manager.SavePatient(patient), S_OK);
    }
    const CRawDatabase raw;
    // The seventh value is the volatile flag: 93000 has 0 and survives the store, while 11111 and
    // 250.00 have 1 and give way to the downloaded codes.
    QVERIFY(raw.Exec("INSERT INTO CPT_FAVORITE VALUES (-2, -1, -1, 2, '93000', 'ECG', 0, '2004-01-01 00:00:00', "
                     "'2004-01-01 00:00:00', 'A')"));
    QVERIFY(raw.Exec("INSERT INTO CPT_FAVORITE VALUES (-3, -1, -1, 2, '11111', 'old', 1, '2004-01-01 00:00:00', "
                     "'2004-01-01 00:00:00', 'A')"));
    QVERIFY(raw.Exec("INSERT INTO ICD_FAVORITE VALUES (-4, -1, -1, 2, '250.00', 'old', 1, '2004-01-01 00:00:00', "
                     "'2004-01-01 00:00:00', 'A')"));
    const QString before = Tables(raw);
    QCOMPARE(before, u"1/1/2/2/1 11111,93000 250.00"_s);

    const auto cpt = Favorites({"99213", "99214"});
    const auto icd = Favorites({"786.50"});
    CPatientList patients;
    AddPatient(patients, u"AC-1"_s, false);
    AddPatient(patients, u"AC-2"_s, failingPatient);
    DownloadArgs args;
    args.emptyKinds = {KindCharge, KindPatientVisit, KindPatient};
    // The parts hold plain pointers, so cpt, icd and patients must outlive the call.
    args.parts.push_back({cpt.get(), nullptr, nullptr});
    args.parts.push_back({nullptr, icd.get(), nullptr});
    args.parts.push_back({nullptr, nullptr, &patients});

    const HRESULT hr = manager.StoreDownload(args);
    QCOMPARE(SUCCEEDED(hr), !failingPatient);
    QCOMPARE(args.failedPatient, failedPatient);
    QCOMPARE(Tables(raw), tables);
    // No transaction is left open: another connection can write at once.
    QVERIFY(raw.Exec("BEGIN IMMEDIATE"));
    QVERIFY(raw.Exec("ROLLBACK"));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_GUILESS_MAIN(TestStoreDownload)
#include "tst_storedownload.moc"
