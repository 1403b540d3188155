/*
 * Drives CSyncProtocol through the commands of the synchronisation and compares the bytes it gives
 * with literals written out by hand. The encrypted form is taken apart by a separate reader:
 * VerifyEncrypted splits the frame and OpenSslDecrypt opens the ciphertext, so an error in the
 * protocol class cannot cancel itself out. Each _data method fills the table that the test of the
 * same name then runs through row by row. Before each row init points PELLIX_DEVICE_ROOT at a new
 * directory, so settings have to be written inside the test that needs them and before its
 * CSyncProtocol is built.
 */
#include "platform/HResult.h"
#include "platform/RegKey.h"
#include "platform/Settings.h"
#include "sync/SyncProtocol.h"

#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The key as text, the form the SyncKey setting takes: 32 hex digits for 16 bytes. missingKey
// shortens or spoils this text to get its refused rows.
const QByteArray kKeyHex = "000102030405060708090a0b0c0d0e0f";
// Has to stay below kKeyHex: globals of one source file are initialised in the order they are
// defined, and this one reads the other.
const QByteArray kKey = QByteArray::fromHex(kKeyHex);

using Builder = std::function<HRESULT(CSyncProtocol&, QByteArray&)>;

// OpenSSL's AES-128-CBC from a zero vector, checking the PKCS#7 padding; empty when it does not decrypt.
QByteArray OpenSslDecrypt(const QByteArray& key, const QByteArray& cipherText)
{
    // The deleter frees the context on the failing return as well as on the normal one.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The frame carries no vector, only a length and the ciphertext, so the reader has to start
    // from the same fixed zeros as the writer.
    const unsigned char iv[16] = {};
    // OpenSSL may write up to one block more than the input during an update, hence the 16 spare
    // bytes.
    QByteArray out(cipherText.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    // OpenSSL takes key and vector as bare pointers without a length, so the key passed in must
    // hold at least 16 bytes. The final step is where the padding is checked; it also fails when
    // the input is not a whole number of blocks.
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), iv) != 1 ||
        EVP_DecryptUpdate(context.get(), target, &written,
                          reinterpret_cast<const unsigned char*>(cipherText.constData()),
                          static_cast<int>(cipherText.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), target + written, &last) != 1) {
        return {};
    }
    // Cuts off the spare bytes and the padding. With 32 bytes of ciphertext for a 31-byte body,
    // the update hands out 16 bytes and holds the last block back, the final step adds 15, and 31
    // remain.
    out.resize(written + last);
    return out;
}

// Needs four bytes from `offset` on; the caller checks the size first.
quint32 LittleEndian32(const QByteArray& bytes, qsizetype offset)
{
    // Starts at the highest byte and shifts down to the lowest: 20 00 00 00 gives 0x20, that is
    // 32. The cast to unsigned char matters where char is signed, since a byte from 0x80 up would
    // otherwise be sign-extended and overwrite the higher bits.
    quint32 value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}

// Checks that `command` is `name`, a blank, the 4-byte length and the ciphertext of `body`.
void VerifyEncrypted(const QByteArray& command, const QByteArray& name, const QByteArray& body)
{
    // One blank and four length bytes follow the name, so the ciphertext of a LOGIN starts at
    // offset 10.
    const qsizetype header = name.size() + 5;
    // Guards the reads below against a short command and prints the bytes in hex when it fails. A
    // failed check leaves only this function, not the test that called it, which is why the tests
    // call it as their last step.
    QVERIFY2(command.size() > header, command.toHex().constData());
    QCOMPARE(command.left(name.size() + 1), name + ' ');
    const quint32 length = LittleEndian32(command, name.size() + 1);
    // PKCS#7 adds 1 to 16 bytes, never none: a body of 15 bytes gives 16, one of 16 gives 32.
    QCOMPARE(length, static_cast<quint32>(16 * (body.size() / 16 + 1)));
    // Nothing may follow the ciphertext. The closing carriage return is part of the encrypted body
    // and is not repeated in the clear.
    QCOMPARE(command.size(), header + static_cast<qsizetype>(length));
    QCOMPARE(OpenSslDecrypt(kKey, command.mid(header)), body);
}

// For the numeric settings; text goes through pellix::settings::SetString. The value is written
// only if the key could be opened, and either failure gives false.
bool SetDword(const QString& name, quint32 value)
{
    CRegKey key;
    return key.Create(RegHive::LocalMachine, QString::fromUtf16(pellix::settings::kKey)) == ERROR_SUCCESS &&
           key.SetDWORDValue(name, value) == ERROR_SUCCESS;
}

} // namespace

// Lets a Builder travel through the QVariant-like storage of a test table. It has to stand outside
// the unnamed namespace and before the first addColumn<Builder>.
Q_DECLARE_METATYPE(Builder)

class TestSyncProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each data row, not just once per test. The "not set" row of
    // missingKey and the default login depend on finding no settings from an earlier row.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        qputenv("PELLIX_DEVICE_ROOT", m_root->path().toLocal8Bit());
    }

    // Deletes the directory with what the row stored in it. The environment variable keeps the old
    // path until the next init replaces it.
    void cleanup() { m_root.reset(); }

    // Every command, plain and encrypted. `name` is the framing word of a framed command, empty for
    // the commands that always go in the clear; `encryptedClear` is what those give with encryption on.
    void goldenBytes_data()
    {
        // A row must stream its values in this order and with exactly these types, so the literals
        // are wrapped in Builder or QByteArray; a bare string would not match its column.
        QTest::addColumn<Builder>("build");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("encryptedClear");

        // HELLO stays readable even with encryption on, and its ENCRYPT attribute tells the peer
        // which form the framed commands will have. That is why its two expected texts differ.
        QTest::newRow("HELLO") << Builder([](CSyncProtocol& p, QByteArray& c) { return p.Hello(c, 1); }) << QByteArray()
                               << QByteArray("HELLO <HELLO VER=\"0001\" LOG=\"1\" ENCRYPT=\"0\"/>\r")
                               << QByteArray("HELLO <HELLO VER=\"0001\" LOG=\"1\" ENCRYPT=\"1\"/>\r");
        // LOG is written without leading zeros, unlike VER.
        QTest::newRow("HELLO log 12") << Builder([](CSyncProtocol& p, QByteArray& c) { return p.Hello(c, 12); })
                                      << QByteArray()
                                      << QByteArray("HELLO <HELLO VER=\"0001\" LOG=\"12\" ENCRYPT=\"0\"/>\r")
                                      << QByteArray("HELLO <HELLO VER=\"0001\" LOG=\"12\" ENCRYPT=\"1\"/>\r");
        // Commands without a body: the name and a carriage return, the same bytes whether
        // encryption is on or off. The one literal therefore fills both expected columns below.
        const struct
        {
            const char* row;
            Builder build;
            QByteArray bytes;
        } plainCommands[] = {
            {"START_UPLOAD", [](CSyncProtocol& p, QByteArray& c) { return p.StartUpload(c); }, "START_UPLOAD\r"},
            {"FINISH_UPLOAD", [](CSyncProtocol& p, QByteArray& c) { return p.FinishUpload(c); }, "FINISH_UPLOAD\r"},
            {"START_DOWNLOAD", [](CSyncProtocol& p, QByteArray& c) { return p.StartDownload(c); }, "START_DOWNLOAD\r"},
            {"FINISH_DOWNLOAD", [](CSyncProtocol& p, QByteArray& c) { return p.FinishDownload(c); },
             "FINISH_DOWNLOAD\r"},
            {"LOGOUT", [](CSyncProtocol& p, QByteArray& c) { return p.Logout(c); }, "LOGOUT\r"},
        };
        for (const auto& command : plainCommands) {
            QTest::newRow(command.row) << command.build << QByteArray() << command.bytes << command.bytes;
        }

        // The last column stays empty because goldenBytes does not read it when a name is given.
        // It derives the encrypted expectation from `plain`.
        const auto framed = [](const char* row, Builder build, const QByteArray& name, const QByteArray& plain) {
            QTest::newRow(row) << build << name << plain << QByteArray();
        };
        // No user or password is passed and the row's settings are empty, so both fall back to
        // ANONUSR. Day number zero is still written out, with six decimals.
        framed(
            "LOGIN defaults from the settings",
            [](CSyncProtocol& p, QByteArray& c) { return p.Login(c, COleDateTime(0.0)); }, "LOGIN",
            "LOGIN <LOGIN USER=\"ANONUSR\" PASS=\"ANONUSR\" LASTSYNC=\"0.000000\"/>\r");
        // The fraction of the day number is the time of day: .75 is 18:00. It has to survive into
        // LASTSYNC.
        framed(
            "LOGIN date with fraction",
            [](CSyncProtocol& p, QByteArray& c) { return p.Login(c, u"dr"_s, u"pw"_s, COleDateTime(45123.75)); },
            "LOGIN", "LOGIN <LOGIN USER=\"dr\" PASS=\"pw\" LASTSYNC=\"45123.750000\"/>\r");
        // The apostrophe stays because values stand in double quotes. CR, LF and tab become
        // character references, as a raw CR would end the command early, and the control character
        // 0x01, which XML 1.0 does not allow, is dropped.
        framed(
            "LOGIN values escaped",
            [](CSyncProtocol& p, QByteArray& c) {
                return p.Login(c, u"a&b<c>\"d'"_s, u"p\r\n\tw\x01x"_s, COleDateTime(1.5));
            },
            "LOGIN",
            "LOGIN <LOGIN USER=\"a&amp;b&lt;c&gt;&quot;d'\" PASS=\"p&#13;&#10;&#9;wx\" LASTSYNC=\"1.500000\"/>\r");
        // The columns arrive as finished attribute text and are inserted with their own blanks,
        // hence two blanks after TYPE and one before the slash.
        framed(
            "UPLOAD_DELTA one column",
            [](CSyncProtocol& p, QByteArray& c) {
                return p.UploadDelta(c, "escUploadChargeModDescCursor", u" ID=\"5\" "_s);
            },
            "UPLOAD_DELTA", "UPLOAD_DELTA <ULCURSOR TYPE=\"escUploadChargeModDescCursor\"  ID=\"5\" />\r");
        // Finished text is not escaped a second time, so &amp; and the quotes stay as they are.
        // Only the control characters are replaced, to keep the one CR at the end unique.
        framed(
            "UPLOAD_DELTA carriage return inside a value",
            [](CSyncProtocol& p, QByteArray& c) {
                return p.UploadDelta(c, "escUploadPatientVisitCursor", u" NOTES_NV=\"a\rb\nc\td &amp; e\" "_s);
            },
            "UPLOAD_DELTA",
            "UPLOAD_DELTA <ULCURSOR TYPE=\"escUploadPatientVisitCursor\"  NOTES_NV=\"a&#13;b&#10;c&#9;d &amp; e\" "
            "/>\r");
        // Characters are converted one by one: the u-umlaut becomes 0xFC, the euro sign 0x80, and
        // the omega, which the default code page lacks, a question mark. The row does not fail
        // because of it.
        framed(
            "UPLOAD_DELTA in the wire code page",
            [](CSyncProtocol& p, QByteArray& c) {
                return p.UploadDelta(c, "escUploadPatientCursor", u" LAST_NAME_NV=\"M\u00fcller\u20ac\u03a9\" "_s);
            },
            "UPLOAD_DELTA",
            "UPLOAD_DELTA <ULCURSOR TYPE=\"escUploadPatientCursor\"  LAST_NAME_NV=\"M\xfcller\x80?\" />\r");
        // The name appears twice on purpose: first as the framing word, then as the start of the
        // body. With encryption on the second one is inside the ciphertext.
        framed(
            "UPLOAD_BINARY folder dropped",
            [](CSyncProtocol& p, QByteArray& c) {
                return p.UploadBinary(c, 5000, u"\\My Documents\\Pellix\\note 1.wav"_s);
            },
            "UPLOAD_BINARY",
            "UPLOAD_BINARY UPLOAD_BINARY <ULBIN TYPE=\"DICT\" SIZELOW=\"5000\" SIZEHIGH=\"0\" FILENAME=\"note "
            "1.wav\"/>\r");
        // The size is split into 32-bit halves: 0x1FFFFFFFF gives 4294967295 low and 1 high. The
        // folder is cut at a forward slash too, before the rest is escaped.
        framed(
            "UPLOAD_BINARY high size, name escaped",
            [](CSyncProtocol& p, QByteArray& c) { return p.UploadBinary(c, 0x1FFFFFFFFull, u"/tmp/a&\"b\r.wav"_s); },
            "UPLOAD_BINARY",
            "UPLOAD_BINARY UPLOAD_BINARY <ULBIN TYPE=\"DICT\" SIZELOW=\"4294967295\" SIZEHIGH=\"1\" "
            "FILENAME=\"a&amp;&quot;b&#13;.wav\"/>\r");
        // These TYPE words are the ones that come back as RESP_TYPE in the reply, so they must
        // agree with what CSyncResponse accepts.
        framed(
            "DOWNLOAD_DELTA CPT",
            [](CSyncProtocol& p, QByteArray& c) { return p.DownloadDelta(c, DownloadType::CptFavorites); },
            "DOWNLOAD_DELTA", "DOWNLOAD_DELTA <DLREQUEST TYPE=\"escCPTFavorites\"/>\r");
        framed(
            "DOWNLOAD_DELTA ICD",
            [](CSyncProtocol& p, QByteArray& c) { return p.DownloadDelta(c, DownloadType::IcdFavorites); },
            "DOWNLOAD_DELTA", "DOWNLOAD_DELTA <DLREQUEST TYPE=\"escICDFavorites\"/>\r");
        framed(
            "DOWNLOAD_DELTA patients",
            [](CSyncProtocol& p, QByteArray& c) { return p.DownloadDelta(c, DownloadType::PatientsAndVisits); },
            "DOWNLOAD_DELTA", "DOWNLOAD_DELTA <DLREQUEST TYPE=\"escPatientsANDVisits\"/>\r");
    }

    void goldenBytes()
    {
        QFETCH(Builder, build);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, encryptedClear);

        // Built without arguments the protocol does not encrypt.
        CSyncProtocol clear;
        // The old content must be replaced; a builder that appended would leave "stale" in front.
        QByteArray command = "stale";
        QCOMPARE(build(clear, command), S_OK);
        QCOMPARE(command, plain);
        QVERIFY(clear.ErrorText().isEmpty());

        CSyncProtocol encrypted(true, kKey);
        QVERIFY(encrypted.IsReady());
        QCOMPARE(build(encrypted, command), S_OK);
        if (name.isEmpty()) {
            QCOMPARE(command, encryptedClear);
        } else {
            // Skips the name and its blank, so for LOGIN the first 6 bytes go and the body up to
            // and including the carriage return is compared.
            VerifyEncrypted(command, name, plain.mid(name.size() + 1));
        }
    }

    // The ciphertext is always padded: a whole block more when the body fills its blocks.
    void cipherLength_data()
    {
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("cipherBytes");
        // The rows sit on both sides of a block boundary, where an error of one in the padding
        // would show.
        QTest::newRow("1") << 1 << 16;
        QTest::newRow("15") << 15 << 16;
        QTest::newRow("16") << 16 << 32;
        QTest::newRow("31") << 31 << 32;
        QTest::newRow("32") << 32 << 48;
    }

    void cipherLength()
    {
        QFETCH(int, bodyBytes);
        QFETCH(int, cipherBytes);
        // FormatCommand refuses a body that does not end in a carriage return, so that byte is
        // counted in: the row "1" is the carriage return alone.
        const QByteArray body = QByteArray(bodyBytes - 1, 'b') + '\r';
        CSyncProtocol protocol(true, kKey);
        QByteArray command;
        QCOMPARE(protocol.FormatCommand(command, 4096, "LOGIN", body), S_OK);
        // Five letters of LOGIN, then the blank and four length bytes, then the ciphertext: 42
        // bytes for a body of 31.
        QCOMPARE(command.size(), 5 + 5 + cipherBytes);
        VerifyEncrypted(command, "LOGIN", body);
    }

    // The key comes from the settings only; with encryption on and no valid key nothing is formatted.
    void missingKey_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("ready");
        // A null string means the setting is not written at all, which the test tells apart with
        // isNull.
        QTest::newRow("not set") << QString() << false;
        QTest::newRow("31 digits") << QString::fromLatin1(kKeyHex.chopped(1)) << false;
        // Has the right length, 32 characters, so a check of the length alone would let it
        // through.
        QTest::newRow("not hex") << QString::fromLatin1(kKeyHex.chopped(1) + 'g') << false;
        QTest::newRow("valid") << QString::fromLatin1(kKeyHex) << true;
    }

    void missingKey()
    {
        QFETCH(QString, setting);
        QFETCH(bool, ready);
        if (!setting.isNull()) {
            QVERIFY(pellix::settings::SetString(u"SyncKey"_s, setting));
        }
        // Without a key argument the key is looked up in the settings, so the value has to be
        // written before this line.
        CSyncProtocol protocol(true);
        QCOMPARE(protocol.IsReady(), ready);

        // Includes HELLO, START_UPLOAD and LOGOUT, which are not encrypted themselves: a session
        // that cannot encrypt must not even begin.
        const Builder builders[] = {
            [](CSyncProtocol& p, QByteArray& c) { return p.Hello(c, 1); },
            [](CSyncProtocol& p, QByteArray& c) { return p.Login(c, COleDateTime(2.0)); },
            [](CSyncProtocol& p, QByteArray& c) { return p.StartUpload(c); },
            [](CSyncProtocol& p, QByteArray& c) { return p.UploadDelta(c, "escUploadChargeCursor", u" ID=\"1\" "_s); },
            [](CSyncProtocol& p, QByteArray& c) { return p.UploadBinary(c, 10, u"a.wav"_s); },
            [](CSyncProtocol& p, QByteArray& c) { return p.DownloadDelta(c, DownloadType::IcdFavorites); },
            [](CSyncProtocol& p, QByteArray& c) { return p.Logout(c); },
        };
        for (const Builder& build : builders) {
            QByteArray command = "stale";
            const HRESULT hr = build(protocol, command);
            if (ready) {
                QCOMPARE(hr, S_OK);
                QVERIFY(!command.isEmpty());
            } else {
                QCOMPARE(hr, E_INVALIDARG);
                QVERIFY(command.isEmpty());
                QVERIFY2(protocol.ErrorText().contains(u"synchronization key"_s), qPrintable(protocol.ErrorText()));
            }
        }
        // Being ready does not show which key was taken. Decrypting with kKey proves it is the one
        // from the setting.
        if (ready) {
            QByteArray command;
            QCOMPARE(protocol.Login(command, u"u"_s, u"p"_s, COleDateTime(2.0)), S_OK);
            VerifyEncrypted(command, "LOGIN", "<LOGIN USER=\"u\" PASS=\"p\" LASTSYNC=\"2.000000\"/>\r");
        }
    }

    void keyOfWrongLength()
    {
        // 24 and 32 bytes are valid for AES-192 and AES-256, but here only 16 will do; the key is
        // neither cut nor filled up.
        for (const QByteArray& key : {QByteArray(), QByteArray(15, 'k'), QByteArray(24, 'k'), QByteArray(32, 'k')}) {
            CSyncProtocol protocol(true, key);
            QVERIFY(!protocol.IsReady());
            QByteArray command;
            QCOMPARE(protocol.Hello(command, 1), E_INVALIDARG);
        }
        // Without encryption no key is needed, and a key set in the settings is not used.
        QVERIFY(pellix::settings::SetString(u"SyncKey"_s, QString::fromLatin1(kKeyHex)));
        CSyncProtocol clear(false);
        QByteArray command;
        QCOMPARE(clear.DownloadDelta(command, DownloadType::CptFavorites), S_OK);
        QCOMPARE(command, QByteArray("DOWNLOAD_DELTA <DLREQUEST TYPE=\"escCPTFavorites\"/>\r"));
    }

    // The login and the wire code page are settings.
    void settings()
    {
        QVERIFY(pellix::settings::SetString(u"SyncUser"_s, u"J\u00f6rg"_s));
        QVERIFY(pellix::settings::SetString(u"SyncPassword"_s, u"s\"3"_s));
        // 65001 is the Windows number for UTF-8, so the o-umlaut goes out as the two bytes C3 B6
        // instead of one.
        QVERIFY(SetDword(u"WireCodePage"_s, 65001));
        CSyncProtocol protocol;
        QByteArray command;
        QCOMPARE(protocol.Login(command, COleDateTime(3.25)), S_OK);
        QCOMPARE(command, QByteArray("LOGIN <LOGIN USER=\"J\xc3\xb6rg\" PASS=\"s&quot;3\" LASTSYNC=\"3.250000\"/>\r"));
    }

    // A command must fit into the caller's capacity whole; the encrypted form is the longer one.
    void capacity_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<int>("slack");
        QTest::addColumn<bool>("fits");
        // `slack` is added to the size the command really needs, so -1 is the first capacity that
        // must be refused.
        QTest::newRow("plain exact") << false << 0 << true;
        QTest::newRow("plain one short") << false << -1 << false;
        QTest::newRow("encrypted exact") << true << 0 << true;
        QTest::newRow("encrypted one short") << true << -1 << false;
    }

    void capacity()
    {
        QFETCH(bool, encrypt);
        QFETCH(int, slack);
        QFETCH(bool, fits);
        CSyncProtocol protocol(encrypt, kKey);
        QByteArray command;
        // The first call, with ample room, only measures. The plain command takes 51 bytes;
        // encrypted, its 36-byte body grows to 48 and the whole to 67. Key and vector are fixed,
        // so the second call needs the same size.
        QCOMPARE(protocol.DownloadDelta(command, DownloadType::CptFavorites, 4096), S_OK);
        const int needed = static_cast<int>(command.size());
        QCOMPARE(protocol.DownloadDelta(command, DownloadType::CptFavorites, needed + slack),
                 fits ? S_OK : E_INVALIDARG);
        // A command that does not fit is emptied, not cut off, and an error text is set exactly
        // when the call fails.
        QCOMPARE(command.isEmpty(), !fits);
        QCOMPARE(protocol.ErrorText().isEmpty(), fits);

        // LOGOUT and its carriage return are 7 bytes, in both modes, since it is not encrypted. No
        // room for a terminating zero is needed.
        QCOMPARE(protocol.Logout(command, 7), S_OK);
        QCOMPARE(protocol.Logout(command, 6), E_INVALIDARG);
        QCOMPARE(protocol.Hello(command, 1, 10), E_INVALIDARG);
        QVERIFY(command.isEmpty());
    }

    void loginTooLongForItsBuffer()
    {
        CSyncProtocol protocol;
        QByteArray command;
        // No capacity is passed here, so it is Login's own limit that refuses the 300-character
        // user, and the error text names the command.
        QCOMPARE(protocol.Login(command, QString(300, u'u'), u"p"_s, COleDateTime(0.0)), E_INVALIDARG);
        QVERIFY(command.isEmpty());
        QVERIFY(protocol.ErrorText().contains(u"LOGIN"_s));
    }

    // Nothing that would break the framing is formatted.
    void malformed_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty name") << QByteArray() << QByteArray("<X/>\r");
        // The blank ends the name on the wire, so this would be read as a command UP.
        QTest::newRow("blank in name") << QByteArray("UP LOAD") << QByteArray("<X/>\r");
        QTest::newRow("CR in name") << QByteArray("UP\rLOAD") << QByteArray("<X/>\r");
        QTest::newRow("no closing CR") << QByteArray("LOGIN") << QByteArray("<X/>");
        QTest::newRow("empty body") << QByteArray("LOGIN") << QByteArray();
        // The carriage return ends a command, so this body would reach the peer as two of them.
        QTest::newRow("second CR") << QByteArray("LOGIN") << QByteArray("<X/>\rLOGOUT\r");
    }

    void malformed()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, body);
        // Both modes must refuse alike: once encrypted, a wrong carriage return could no longer be
        // seen in the bytes.
        for (bool encrypt : {false, true}) {
            CSyncProtocol protocol(encrypt, kKey);
            QByteArray command = "stale";
            QCOMPARE(protocol.FormatCommand(command, 4096, name, body), E_INVALIDARG);
            QVERIFY(command.isEmpty());
            QVERIFY(!protocol.ErrorText().isEmpty());
        }
        CSyncProtocol protocol;
        QByteArray command;
        // The helpers that build a body check their own input as well: a missing cursor name, and
        // a path that leaves no file name after its last backslash.
        QCOMPARE(protocol.UploadDelta(command, nullptr, u" ID=\"1\" "_s), E_INVALIDARG);
        QCOMPARE(protocol.UploadBinary(command, 1, u"\\My Documents\\Pellix\\"_s), E_INVALIDARG);
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

// Runs with a QCoreApplication, so no display is needed. The class with Q_OBJECT is defined in
// this source file, so its moc code has to be included after it.
QTEST_GUILESS_MAIN(TestSyncProtocol)
#include "tst_syncprotocol.moc"
