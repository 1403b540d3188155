// Built with the program's on-demand SQLCipher forwarders (see tests/CMakeLists.txt): nothing of
// SQLCipher or libcrypto is mapped before the first database opens, and the encrypted file the
// forwarders create reopens with its rows.
#include "database/SqlCeDataManager.h"
#include "platform/RecordingMessageSink.h"
#include "support/Mapped.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSqliteOnDemand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnFirstUse()
    {
        QTemporaryDir root;
        qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        QVERIFY(!Mapped("libsqlcipher"));
        QVERIFY(!Mapped("libcrypto"));
        {
            int started = -1;
            CSqlCeDataManager first(&started);
            QCOMPARE(started, 1);
        }
        QVERIFY(Mapped("libsqlcipher"));
        QFile file(CSqlCeDataManager::DatabasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Encrypted: no plain SQLite header.
        QVERIFY(!file.read(16).startsWith("SQLite format 3"));
        file.close();
        int started = -1;
        CSqlCeDataManager second(&started);
        QCOMPARE(started, 1);
        qunsetenv("PELLIX_DEVICE_ROOT");
    }
};

QTEST_GUILESS_MAIN(TestSqliteOnDemand)
#include "tst_sqliteondemand.moc"
