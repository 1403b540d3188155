/*
 * Checks the MD5 digest class against published results and against OpenSSL, then the password
 * digest in the same way. OpenSslMd5Hex is the independent reference for both. The digest tests
 * feed bytes to Compute() and read the result back, while the password tests start from text and
 * so also cover its conversion to bytes. The device root is pointed at a temporary folder before
 * the first test runs.
 */
#include "platform/CodePage.h"
#include "ui/kit/Md5Digest.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>

namespace {

// Returns the digest as lower-case hex. The buffer has room for the longest digest OpenSSL knows;
// length comes back as 16 for MD5, which makes 32 characters.
QByteArray OpenSslMd5Hex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest, &length, EVP_md5(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

} // namespace

class TestMd5Digest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("PELLIX_DEVICE_ROOT", m_root.path().toUtf8());
    }

    void rfc1321Suite_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("empty") << QByteArray("") << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("message digest") << QByteArray("message digest")
                                        << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
        QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                                  << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
        // These 62 bytes fit in one 64-byte block, but the padding byte and the 8-byte length do
        // not: 62 + 1 + 8 = 71, so a second block is needed.
        QTest::newRow("alphanumeric") << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                                      << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
        QTest::newRow("digits x8") << QByteArray("1234567890").repeated(8)
                                   << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    }

    void rfc1321Suite()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, hex);
        CMd5Digest digest;
        // Until Compute() has run there is no digest, and the hex getter returns null rather than
        // an empty string.
        QVERIFY(!digest.IsValid());
        QVERIFY(digest.GetHexDigest() == nullptr);
        QVERIFY(digest.Compute(text));
        QCOMPARE(QByteArray(digest.GetHexDigest()), hex);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(digest.GetDigest().data()), 16).toHex(), hex);
    }

    // Every length around the padding boundaries, and a few long inputs, against OpenSSL.
    void matchesOpenSsl()
    {
        // A fixed seed gives the same bytes in every run, so a failure can be repeated.
        QRandomGenerator random(1321);
        QList<int> lengths;
        // Up to 55 bytes the padding fits in the first block (55 + 1 + 8 = 64); from 56 on it
        // needs another. The range crosses the same step again at 119 to 120 and at 183 to 184.
        for (int n = 0; n <= 200; ++n) {
            lengths.append(n);
        }
        lengths << 1000 << 4095 << 4096 << 65537;
        for (int n : lengths) {
            QByteArray bytes(n, Qt::Uninitialized);
            for (char& c : bytes) {
                c = char(1 + random.bounded(255)); // no NUL: the digest ends at the first one
            }
            CMd5Digest digest;
            digest.Compute(bytes);
            QCOMPARE(QByteArray(digest.GetHexDigest()), OpenSslMd5Hex(bytes));
        }
    }

    void stopsAtNul()
    {
        CMd5Digest digest;
        // The length is given because a plain C string would stop at the zero byte before the
        // digest saw it: 3 letters, the zero and 3 more make 7. The expected value is that of
        // "abc" alone.
        digest.Compute(QByteArray("abc\0def", 7));
        QCOMPARE(QByteArray(digest.GetHexDigest()), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    }

    // The stored digest is of the wire code page's bytes (Windows-1252 by default).
    void passwordDigest_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("Secret1") << QByteArray("Secret1");
        QTest::newRow("case differs") << QStringLiteral("secret1") << QByteArray("secret1");
        // One byte for the accented letter, where UTF-8 would have two, so a digest taken over
        // UTF-8 fails here.
        QTest::newRow("latin-1") << QStringLiteral("caf\u00e9") << QByteArray("caf\xe9");
        // The literal is split because a hex escape takes all the hex digits that follow, and the
        // 5 would become part of it.
        QTest::newRow("euro sign") << QStringLiteral("\u20ac5")
                                   << QByteArray("\x80"
                                                 "5");
        // A character the code page lacks becomes a question mark, so such a password has the same
        // digest as one with a real "?" in that place.
        QTest::newRow("not in 1252") << QStringLiteral("a\u4e2db") << QByteArray("a?b");
        // An empty password still has a digest, that of zero bytes, and not an empty string.
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void passwordDigest()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, bytes);
        const QString digest = pellix::ui::PasswordDigest(password);
        QCOMPARE(digest, QString::fromLatin1(OpenSslMd5Hex(bytes)));
        QCOMPARE(digest.size(), 32);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(digest).hasMatch());
    }

    void caseMatters()
    {
        QVERIFY(pellix::ui::PasswordDigest(QStringLiteral("Secret")) !=
                pellix::ui::PasswordDigest(QStringLiteral("secret")));
    }

private:
    // The folder is deleted with this object, so it stays in place for all the tests.
    QTemporaryDir m_root;
};

QTEST_GUILESS_MAIN(TestMd5Digest)
#include "tst_md5digest.moc"
