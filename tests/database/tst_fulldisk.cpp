#include "DatabaseTestSupport.h"

#include "database/DataManagerCreator.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "platform/HResult.h"
#include "platform/RecordingMessageSink.h"
#include "support/ScopedFileSizeLimit.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kReason = u"The disk is full: there is no room left to write the database."_s;
constexpr HRESULT kDiskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);

} // namespace

// A disk that fills up, as a file-size limit makes it: every failure names the full disk, and what
// was stored before stays stored.
class TestFullDisk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { RegisterSqlCeDataManagerCreator(); }
    void cleanup()
    {
        FreeDataManagerCache();
        SetDataManagerCreator({});
    }

    void creatingTheFile()
    {
        CTestDevice device;
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        int started = -1;
        HRESULT hr = S_OK;
        {
            // Room for the first few pages of the new file, not for all of them.
            const ScopedFileSizeLimit limit(4096 + 512);
            QVERIFY(limit.IsOk());
            CSqlCeDataManager manager(&started);
            hr = manager.OpenOrCreate();
            QCOMPARE(manager.GetLastErrorText(), kReason);
        }
        QCOMPARE(started, 0);
        QCOMPARE(hr, kDiskFull);
        QVERIFY(!sink.Messages().isEmpty());
        QCOMPARE(sink.Messages().first(),
                 (CRecordingMessageSink::Message{u"Could not create new database.\n"_s + kReason, u"Error"_s, MB_OK}));
        QVERIFY(!QFile::exists(CSqlCeDataManager::DatabasePath()));
    }

    // The patient set's own message carries the reason where it carries the last error.
    void savingPatients()
    {
        CTestDevice device;
        QVERIFY(CSqlCeDataManager().IsOpen());
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        CPatientSet patients;
        int saved = 0;
        {
            const ScopedFileSizeLimit limit(QFileInfo(CSqlCeDataManager::DatabasePath()).size() + 512);
            QVERIFY(limit.IsOk());
            for (; saved < 5000; ++saved) {
                CPatient* patient = patients.AddNew();
                patient->SetAccount(u"ACC-"_s + QString::number(saved));
                patient->SetLastName(QString(40, u'L'));
                patient->SetFirstName(QString(40, u'F'));
                if (patients.SaveCurrent() == 0) {
                    break;
                }
            }
        }
        QVERIFY(saved > 0);
        QVERIFY2(saved < 5000, "the file-size limit was never reached");
        QVERIFY(!sink.Messages().isEmpty());
        for (const CRecordingMessageSink::Message& message : sink.Messages()) {
            QVERIFY2(message.text.contains(kReason), qPrintable(message.text));
        }
        QCOMPARE(sink.Messages().last().text,
                 u"Unable to save patient (%1, %2)\n"_s.arg(QString::number(kDiskFull), kReason));
        // Nothing stored before the disk filled up is lost, and the failed patient is not half there.
        QCOMPARE(CRawDatabase().Value("SELECT COUNT(*) FROM Patient"), QString::number(saved));
        QCOMPARE(CRawDatabase().Value("SELECT COUNT(*) FROM Visit"), QString::number(saved));
    }
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
