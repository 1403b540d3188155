/*
 * Requests data managers by class name, writes and reads through them, and checks what the cache
 * keeps. A creator is registered before each test; afterwards the cached managers are freed and
 * the creator is taken away, so nothing carries over. One test shares a single file between two
 * managers, the other follows a request from a failed open to a working one.
 */
#include "DatabaseTestSupport.h"

#include "database/DataManagerCreator.h"
#include "datamodel/ClassKind.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/KeyValue.h"
#include "datamodel/KeyValueList.h"
#include "platform/DevicePath.h"
#include "platform/RecordingMessageSink.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDataManagerCreator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { RegisterSqlCeDataManagerCreator(); }
    void cleanup()
    {
        FreeDataManagerCache();
        SetDataManagerCreator({});
    }
    void twoKindsShareTheFile();
    void failedOpenIsNotKept();
};

void TestDataManagerCreator::twoKindsShareTheFile()
{
    CTestDevice device;
    CDataManager* patients = nullptr;
    CDataManager* pickLists = nullptr;
    CDataManager* again = nullptr;
    QCOMPARE(AcquireDataManager(u"CPatient"_s, patients), S_OK);
    QCOMPARE(AcquireDataManager(u"CKeyValue"_s, pickLists), S_OK);
    QCOMPARE(AcquireDataManager(u"CPatient"_s, again), S_OK);
    // A repeated request for a kind gives back the same manager, while another kind gets an object
    // of its own.
    QCOMPARE(again, patients);
    QVERIFY(patients != pickLists);
    auto* real = dynamic_cast<CSqlCeDataManager*>(pickLists);
    QVERIFY(real != nullptr && real->IsOpen());
    QVERIFY(QFile::exists(CSqlCeDataManager::DatabasePath()));

    // What one manager writes, the other reads from the same file.
    CKeyValue entry;
    entry.SetCategory(12);
    entry.SetValue(u"shared"_s);
    QCOMPARE(pickLists->Save(entry, KindKeyValue), S_OK);
    CKeyValueList list;
    QCOMPARE(patients->LoadPickList(12, list), DB_S_ENDOFROWSET);
    QCOMPARE(list.GetCount(), 1);
    QCOMPARE(list.GetAt(0)->GetValue(), u"shared"_s);

    // One release for each acquire, so the single object behind patients and again is released
    // twice.
    patients->Release();
    again->Release();
    pickLists->Release();
}

void TestDataManagerCreator::failedOpenIsNotKept()
{
    CTestDevice device;
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    QVERIFY(pellix::EnsureDeviceFolder(u"\\My Documents\\PELLIX"_s));
    QFile file(CSqlCeDataManager::DatabasePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file exists but holds no database, so the open has to fail instead of creating a new
    // one.
    file.write(QByteArray(4096, 'x'));
    file.close();

    const CRecordingMessageSink::Message failure{
        u"Could not open database.\nThe password does not open this file, or it is not a Pellix database."_s,
        u"Error"_s, MB_OK};
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // Starts as a non-null value, so the null check below shows that a failed request clears
        // the pointer.
        CDataManager* manager = reinterpret_cast<CDataManager*>(1);
        QCOMPARE(AcquireDataManager(u"CCode"_s, manager), E_FAIL);
        QCOMPARE(manager, nullptr);
        // One message after the first attempt and two after the second: the file was tried again.
        QCOMPARE(sink.Messages(), QList<CRecordingMessageSink::Message>(attempt, failure));
    }
    // Once the file is usable the next request opens it.
    QVERIFY(QFile::remove(CSqlCeDataManager::DatabasePath()));
    CDataManager* manager = nullptr;
    QCOMPARE(AcquireDataManager(u"CCode"_s, manager), S_OK);
    QVERIFY(dynamic_cast<CSqlCeDataManager*>(manager)->IsOpen());
    QCOMPARE(sink.Messages().size(), 2);
    manager->Release();
}

QTEST_GUILESS_MAIN(TestDataManagerCreator)
#include "tst_datamanagercreator.moc"
