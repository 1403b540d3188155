/*
 * Checks the values that pellix::settings returns when nothing is stored, when a value is stored
 * and when a stored value is unusable. The tests run against a registry.ini in a temporary folder,
 * which init() selects through PELLIX_DEVICE_ROOT. Values go in through SetString or CRegKey and
 * are read back through the settings functions.
 */
#include "platform/HResult.h"
#include "platform/RegKey.h"
#include "platform/Settings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run, so init() has to clear the stored values between tests.
    QTemporaryDir m_root;

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no row sees the key of
    // the row before.
    void init()
    {
        QVERIFY(m_root.isValid());
        qputenv("PELLIX_DEVICE_ROOT", m_root.path().toUtf8());
        QFile::remove(m_root.filePath(u"registry.ini"_s));
    }

    void defaultsWithoutAFile()
    {
        QCOMPARE(pellix::settings::DatabasePassword(), u"qorvel"_s);
        QCOMPARE(pellix::settings::SyncUser(), u"ANONUSR"_s);
        QCOMPARE(pellix::settings::SyncPassword(), u"ANONUSR"_s);
        QCOMPARE(pellix::settings::SyncKey(), QByteArray());
        QCOMPARE(pellix::settings::WireCodePage(), 1252);
        // Reading creates nothing.
        QVERIFY(!QFile::exists(m_root.filePath(u"registry.ini"_s)));
    }

    void syncKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("key");
        // The last digit is a capital F, so both letter cases must be accepted.
        QTest::newRow("32 hex digits") << u"000102030405060708090a0b0c0d0e0F"_s
                                       << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        QTest::newRow("blanks around") << u"  000102030405060708090a0b0c0d0e0f "_s
                                       << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        QTest::newRow("too short") << u"0001020304"_s << QByteArray();
        // It has the full 32 characters, so only the two z can cause the refusal;
        // QByteArray::fromHex alone would skip them and give 15 bytes.
        QTest::newRow("not hex") << u"zz0102030405060708090a0b0c0d0e0f"_s << QByteArray();
    }

    void syncKey()
    {
        QFETCH(QString, text);
        QVERIFY(pellix::settings::SetString(u"SyncKey"_s, text));
        QTEST(pellix::settings::SyncKey(), "key");
    }

    void storedValuesWin()
    {
        QVERIFY(pellix::settings::SetString(u"DatabasePassword"_s, u"s3cret"_s));
        CRegKey key;
        QCOMPARE(key.Open(RegHive::LocalMachine, u"\\SOFTWARE\\KVN\\PPC\\Pellix"_s), ERROR_SUCCESS);
        QCOMPARE(key.SetDWORDValue(u"WireCodePage"_s, 65001), ERROR_SUCCESS);
        QCOMPARE(pellix::settings::DatabasePassword(), u"s3cret"_s);
        QCOMPARE(pellix::settings::WireCodePage(), 65001);
        // 4242 replaces the accepted 65001, and the answer is the default 1252, not the last good
        // value.
        QCOMPARE(key.SetDWORDValue(u"WireCodePage"_s, 4242), ERROR_SUCCESS);
        QCOMPARE(pellix::settings::WireCodePage(), 1252);
    }
};

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
