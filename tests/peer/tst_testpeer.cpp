/*
 * Tests the test server over real loopback connections: a small client sends commands, plain or
 * encrypted, and the tests compare both the bytes it gets back and the transcript the server
 * keeps. Tests that depend on encryption or on bodies open with HELLO, which sets the mode for the
 * framed commands after it, so HELLO is entry 0 of their transcript. The server works beside the
 * test, so a test first reads an answer or calls WaitForEntries and then looks at the transcript.
 * Replies are scripted per command word as lists of steps, which lets a test shape timing,
 * splitting and the end of a connection.
 */
#include "TestPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QXmlStreamReader>

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

// No raw string literals in this file: moc of Qt 6.4 loses the class after some of them.

namespace {

using Entry = CTestPeer::Entry;

// 16 bytes, as AES-128 needs. Client and server configuration both use it, except where a test
// encrypts with another key on purpose.
const QByteArray kKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// AES-128-CBC with a zero IV and the padding OpenSSL applies by default. The same key and text
// give the same bytes each time, so the rows of a test stay repeatable.
QByteArray Encrypt(const QByteArray& key, const QByteArray& plain)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv);
    // Padding adds 1 to 16 bytes, so this much room is enough for any input. The resize at the end
    // cuts the buffer to what was written.
    QByteArray out(plain.size() + 16, '\0');
    int length = 0;
    int last = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EVP_EncryptUpdate(ctx.get(), o, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx.get(), o + length, &last);
    out.resize(length + last);
    return out;
}

// Builds a command as it goes over the wire. Plain is name, space, body, and the caller's carriage
// return marks the end. Encrypted is name, space, a four-byte ciphertext length and the
// ciphertext, so the end follows from the length.
QByteArray Framed(const QByteArray& name, const QByteArray& body, bool encrypted, const QByteArray& key = kKey)
{
    if (!encrypted) {
        return name + ' ' + body;
    }
    const QByteArray cipher = Encrypt(key, body);
    QByteArray length(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: a ciphertext of 272 bytes (0x110) gives 10 01 00 00.
        length[i] = static_cast<char>((cipher.size() >> (8 * i)) & 0xFF);
    }
    return name + ' ' + length + cipher;
}

// HELLO itself goes out in plain form in both modes; ENCRYPT announces how the bodies after it are
// framed.
QByteArray Hello(bool encrypt)
{
    return QByteArray("HELLO <HELLO VER=\"0001\" LOG=\"1\" ENCRYPT=\"") + (encrypt ? "1" : "0") + "\"/>\r";
}

// A bare client socket, so the server is tested without the program's own socket code.
class Client
{
public:
    ~Client()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool Connect(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // With Nagle's algorithm off, small writes leave at once and do not wait for earlier ones
        // to be acknowledged.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    bool Send(const QByteArray& bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE
        // would end the whole test program. A partial send counts as failure too.
        return ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }

    // Reads until `count` NUL-ended messages arrived, the stream ended, or the time ran out.
    QList<QByteArray> Messages(int count, int timeoutMs = 5000)
    {
        QList<QByteArray> messages;
        QElapsedTimer timer;
        timer.start();
        while (messages.size() < count && timer.elapsed() < timeoutMs) {
            // Looks in the buffer before reading, because one read may have brought several
            // messages. What is left over stays there for the next call.
            const qsizetype nul = m_pending.indexOf('\0');
            // A NUL at index 0 is a valid find and yields an empty message, which the "joined" row
            // of replies expects.
            if (nul >= 0) {
                messages.append(m_pending.left(nul));
                m_pending.remove(0, nul + 1);
                continue;
            }
            // Passes on just the time that is left, so many small reads together still keep to the
            // one limit. On a timeout or stream end the caller gets a shorter list.
            if (!ReadOnce(static_cast<int>(timeoutMs - timer.elapsed()))) {
                break;
            }
        }
        return messages;
    }

    // Reads until the peer ends the stream or the time runs out: "eof", "reset" or "timeout".
    QByteArray ReadToEnd(int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (!ReadOnce(static_cast<int>(timeoutMs - timer.elapsed()))) {
                // ReadOnce has just set m_end, so it tells why this read failed. The bytes
                // received before that remain in Pending().
                return m_end;
            }
        }
        return "timeout";
    }

    // Bytes read but not yet taken as messages.
    QByteArray& Pending() { return m_pending; }
    // Counts successful reads, from which replies() tells whether the server split or joined its
    // output.
    int Reads() const { return m_reads; }

private:
    bool ReadOnce(int timeoutMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        // The clock can pass the limit between the caller's check and its subtraction. A negative
        // value would make poll wait without end, hence the clamp to 0.
        if (::poll(&p, 1, std::max(timeoutMs, 0)) <= 0) {
            m_end = "timeout";
            return false;
        }
        char buffer[65536];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        // recv returns 0 when the peer closed in an orderly way, and fails with ECONNRESET when it
        // sent a reset.
        if (got <= 0) {
            m_end = got == 0 ? "eof" : (errno == ECONNRESET ? "reset" : "error");
            return false;
        }
        ++m_reads;
        m_pending.append(buffer, got);
        return true;
    }

    int m_fd = -1;
    int m_reads = 0;
    QByteArray m_pending;
    // Set when ReadOnce fails, so it has meaning only after that.
    QByteArray m_end;
};

// Drops raw data, protocol errors and connection ends, so a count of commands does not depend on
// whether a close has been recorded yet.
QList<Entry> Commands(const QList<Entry>& transcript)
{
    QList<Entry> commands;
    for (const Entry& entry : transcript) {
        if (entry.kind == Entry::Command) {
            commands.append(entry);
        }
    }
    return commands;
}

} // namespace

// Qt Test runs a slot named x_data before x and then calls x once for each row. Each test creates
// its own server and asks it for the port, so the tests share no connection or transcript.
class TestTestPeer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // minReads and maxReads bound the number of reads the client needs, which is how the shape of
    // the output is checked; minMs is the least time until the whole reply is in.
    void replies_data()
    {
        QTest::addColumn<CTestPeer::Reply>("reply");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::addColumn<int>("minReads");
        QTest::addColumn<int>("maxReads");
        QTest::addColumn<int>("minMs");

        const QByteArray ack = CTestPeer::Ack("START_UPLOAD");
        const QByteArray log = CTestPeer::Log("working & <busy>");
        QTest::newRow("send") << CTestPeer::Answer({ack}) << QList<QByteArray>{ack} << 1 << 1 << 0;
        // Two separate sends may still reach the client in one read, so both 1 and 2 are accepted.
        QTest::newRow("send two") << CTestPeer::Answer({log, ack}) << QList<QByteArray>{log, ack} << 1 << 2 << 0;
        // The reply is the text plus its NUL, cut into pieces of 20 bytes, and adding 19 rounds
        // the division up. An 80-byte text would make 81 bytes, and 100 / 20 = 5 reads at least.
        // The upper bound is wide because the network may split further.
        QTest::newRow("pieces") << CTestPeer::Reply{{CTestPeer::PiecesStep(ack, 20, 40)}, true}
                                << QList<QByteArray>{ack} << int((ack.size() + 1 + 19) / 20) << 1000 << 0;
        // All three messages, the empty one included, must come in a single read.
        QTest::newRow("joined") << CTestPeer::Reply{{CTestPeer::JoinedStep({log, QByteArray(), ack})}, true}
                                << QList<QByteArray>{log, QByteArray(), ack} << 1 << 1 << 0;
        QTest::newRow("delay") << CTestPeer::Reply{{CTestPeer::DelayStep(300), CTestPeer::SendStep({ack})}, true}
                               << QList<QByteArray>{ack} << 1 << 1 << 300;
        // Raw steps carry exactly the given bytes, so the message gets its NUL from the second
        // piece. The size 8 is needed to keep that NUL in the QByteArray. The pause keeps the
        // pieces apart, which makes it two reads.
        QTest::newRow("raw") << CTestPeer::Reply{{CTestPeer::RawStep("<KVNSS_RES"), CTestPeer::DelayStep(50),
                                                  CTestPeer::RawStep(QByteArray("PONSE/>\0", 8))},
                                                 true}
                             << QList<QByteArray>{"<KVNSS_RESPONSE/>"} << 2 << 2 << 0;
    }

    void replies()
    {
        QFETCH(CTestPeer::Reply, reply);
        QFETCH(QList<QByteArray>, expected);
        QFETCH(int, minReads);
        QFETCH(int, maxReads);
        QFETCH(int, minMs);

        CTestPeer peer;
        QVERIFY2(peer.Start(), qPrintable(peer.ErrorText()));
        peer.SetReply("START_UPLOAD", reply);
        Client client;
        QVERIFY(client.Connect(peer.Port()));
        // Started before the command is sent, so the measured time covers the whole delay of the
        // server.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(client.Send("START_UPLOAD\r"));
        QCOMPARE(client.Messages(static_cast<int>(expected.size())), expected);
        QVERIFY(timer.elapsed() >= minMs);
        QVERIFY2(client.Reads() >= minReads && client.Reads() <= maxReads, QByteArray::number(client.Reads()));
        // Nothing may follow the last expected NUL.
        QVERIFY(client.Pending().isEmpty());
    }

    // Queued replies are used up in the order they were added, one per command; after that the
    // reply from SetReply applies again.
    void queuedRepliesComeFirst()
    {
        CTestPeer peer;
        QVERIFY(peer.Start());
        peer.SetReply("UPLOAD_DELTA", CTestPeer::Answer({CTestPeer::Ack("UPLOAD_DELTA", true)}));
        peer.QueueReply("UPLOAD_DELTA", CTestPeer::Answer({CTestPeer::Log("one")}));
        peer.QueueReply("UPLOAD_DELTA", CTestPeer::Answer({CTestPeer::Ack("UPLOAD_DELTA", false)}));
        Client client;
        QVERIFY(client.Connect(peer.Port()));
        const QByteArray row =
            Framed("UPLOAD_DELTA", "<ULCURSOR TYPE=\"escUploadPatientCursor\"  ID=\"5\" />\r", false);
        // Three commands in one write: the server has to find the carriage returns itself and
        // answer each command separately.
        QVERIFY(client.Send(row + row + row));
        const QList<QByteArray> expected{CTestPeer::Log("one"), CTestPeer::Ack("UPLOAD_DELTA", false),
                                         CTestPeer::Ack("UPLOAD_DELTA", true)};
        QCOMPARE(client.Messages(3), expected);
        QCOMPARE(Commands(peer.Transcript()).size(), 3);
    }

    void holdUntilReleased()
    {
        CTestPeer peer;
        QVERIFY(peer.Start());
        peer.SetReply(
            "FINISH_UPLOAD",
            CTestPeer::Reply{{CTestPeer::HoldStep(), CTestPeer::SendStep({CTestPeer::Ack("FINISH_UPLOAD")})}, true});
        Client client;
        QVERIFY(client.Connect(peer.Port()));
        QVERIFY(client.Send("FINISH_UPLOAD\r"));
        // The hold shows as 300 ms of silence. A timeout leaves the client's socket open, so the
        // same connection can receive the answer after Release().
        QVERIFY(client.Messages(1, 300).isEmpty());
        peer.Release();
        QCOMPARE(client.Messages(1), QList<QByteArray>{CTestPeer::Ack("FINISH_UPLOAD")});
    }

    void neverAnswerThenGoOn()
    {
        CTestPeer peer;
        QVERIFY(peer.Start());
        // Queued once, so it covers the first command alone. The second one gets the default
        // acknowledgement, which shows that silence did not block the connection.
        peer.QueueReply("START_DOWNLOAD", CTestPeer::Never());
        Client client;
        QVERIFY(client.Connect(peer.Port()));
        QVERIFY(client.Send("START_DOWNLOAD\r"));
        QVERIFY(client.Messages(1, 300).isEmpty());
        QVERIFY(client.Send("START_DOWNLOAD\r"));
        QCOMPARE(client.Messages(1), QList<QByteArray>{CTestPeer::Ack("START_DOWNLOAD")});
    }

    void connectionEnds_data()
    {
        QTest::addColumn<CTestPeer::Step>("step");
        QTest::addColumn<QByteArray>("clientSees");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("close") << CTestPeer::CloseStep() << QByteArray("eof") << QByteArray("server closed");
        QTest::newRow("reset") << CTestPeer::ResetStep() << QByteArray("reset") << QByteArray("server reset");
    }

    void connectionEnds()
    {
        QFETCH(CTestPeer::Step, step);
        QFETCH(QByteArray, clientSees);
        QFETCH(QByteArray, reason);
        CTestPeer peer;
        QVERIFY(peer.Start());
        // Half a message, then the end: the client must see the cut.
        peer.SetReply("LOGOUT",
                      CTestPeer::Reply{
                          {CTestPeer::RawStep("<KVNSS_RESPONSE TYPE=\"ack\""), CTestPeer::DelayStep(50), step}, true});
        {
            // The inner block destroys this client, and so closes its socket, before the
            // transcript is examined.
            Client client;
            QVERIFY(client.Connect(peer.Port()));
            QVERIFY(client.Send("LOGOUT\r"));
            QCOMPARE(client.ReadToEnd(), clientSees);
            QCOMPARE(client.Pending(), QByteArray("<KVNSS_RESPONSE TYPE=\"ack\""));
        }
        // The server may note the end later than the client sees it, so wait for both entries:
        // LOGOUT at 0, the end at 1.
        QVERIFY(peer.WaitForEntries(2, 5000));
        const Entry end = peer.Transcript().at(1);
        QCOMPARE(end.kind, Entry::Closed);
        QCOMPARE(end.name, reason);

        // The server takes the next connection.
        Client next;
        QVERIFY(next.Connect(peer.Port()));
        QVERIFY(next.Send("START_UPLOAD\r"));
        QCOMPARE(next.Messages(1), QList<QByteArray>{CTestPeer::Ack("START_UPLOAD")});
        // Connections are numbered from 1, and entry 2 is the first one of the second connection.
        // Reading it without a wait relies on a command being recorded before its answer is sent.
        QCOMPARE(peer.Transcript().at(2).connection, 2);
    }

    void flood()
    {
        CTestPeer peer;
        QVERIFY(peer.Start());
        // 3145745 bytes, far more than one 64 KiB read takes in, and the odd 17 keeps it from
        // being a multiple of that size.
        const qint64 size = 3 * 1024 * 1024 + 17;
        peer.SetReply("START_DOWNLOAD", CTestPeer::Reply{{CTestPeer::FloodStep(size), CTestPeer::CloseStep()}, true});
        Client client;
        QVERIFY(client.Connect(peer.Port()));
        QVERIFY(client.Send("START_DOWNLOAD\r"));
        QCOMPARE(client.ReadToEnd(10000), QByteArray("eof"));
        QCOMPARE(client.Pending().size(), size);
        // Together with the size check this shows that every byte is an x, with no NUL at the end.
        QCOMPARE(client.Pending().count('x'), size);
    }

    void bodies_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");

        const QByteArray login = "<LOGIN USER=\"ANONUSR\" PASS=\"ANONUSR\" LASTSYNC=\"0.000000\"/>\r";
        // \xE9 is a single Latin-1 byte and must arrive as U+00E9. The carriage return inside the
        // value is written as &#13;, because a bare one would end a plain body. A hex escape in
        // C++ runs on over following hex digits, so the space after it matters.
        const QByteArray row = "<ULCURSOR TYPE=\"escUploadPatientCursor\"  LAST_NAME_NV=\"Caf\xE9 &amp; &#13;\" />\r";
        const QByteArray request = "<DLREQUEST TYPE=\"escCPTFavorites\"/>\r";
        // Each body runs in both modes and must give the same parsed result.
        for (const bool encrypt : {false, true}) {
            const char* mode = encrypt ? "encrypted" : "plain";
            QTest::addRow("%s LOGIN", mode)
                << encrypt << QByteArray("LOGIN") << login << QByteArray("LOGIN") << u"LASTSYNC"_qs << u"0.000000"_qs;
            QTest::addRow("%s UPLOAD_DELTA", mode)
                << encrypt << QByteArray("UPLOAD_DELTA") << row << QByteArray("ULCURSOR") << u"LAST_NAME_NV"_qs
                << u"Caf\u00E9 & \r"_qs;
            QTest::addRow("%s DOWNLOAD_DELTA", mode) << encrypt << QByteArray("DOWNLOAD_DELTA") << request
                                                     << QByteArray("DLREQUEST") << u"TYPE"_qs << u"escCPTFavorites"_qs;
        }
        // 32 bytes: a whole block of padding follows.
        const QByteArray exact = "<DLREQUEST TYPE=\"escCPTFav1\"/>\r";
        // The text with its return is 31 bytes and the added return makes it 32. Padding then
        // takes a full block: 16 * (32 / 16 + 1) = 48 bytes of ciphertext.
        QTest::newRow("encrypted, 32-byte body") << true << QByteArray("DOWNLOAD_DELTA") << exact.left(31) + "\r"
                                                 << QByteArray("DLREQUEST") << u"TYPE"_qs << u"escCPTFav1"_qs;
    }

    void bodies()
    {
        QFETCH(bool, encrypt);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, element);
        QFETCH(QString, attribute);
        QFETCH(QString, value);

        CTestPeer::Config config;
        config.key = kKey;
        CTestPeer peer(config);
        QVERIFY(peer.Start());
        Client client;
        QVERIFY(client.Connect(peer.Port()));
        const QByteArray wire = Framed(name, body, encrypt);
        QVERIFY(client.Send(Hello(encrypt)));
        // Waiting for this answer makes sure HELLO has been handled before the framed command goes
        // out.
        QCOMPARE(client.Messages(1), QList<QByteArray>{CTestPeer::Ack("HELLO")});
        QVERIFY(client.Send(wire));
        // The answer to the command is not read here, so the transcript is what the test waits
        // for.
        QVERIFY(peer.WaitForEntries(2, 5000));

        const Entry entry = peer.Transcript().at(1);
        QCOMPARE(entry.kind, Entry::Command);
        QCOMPARE(entry.name, name);
        // wire holds the bytes as sent, with name and length, while body below is compared with
        // the text before encryption.
        QCOMPARE(entry.wire, wire);
        QCOMPARE(entry.encrypted, encrypt);
        QCOMPARE(entry.body, body);
        QVERIFY(entry.endsWithCr);
        QVERIFY(entry.wellFormed);
        QCOMPARE(entry.error, QString());
        QCOMPARE(entry.element, element);
        QCOMPARE(entry.attributes.value(attribute), value);
        if (encrypt) {
            // 5 is the space plus the four length bytes. The LOGIN body has 59 bytes, so 16 * (59
            // / 16 + 1) = 64, and the whole command has 5 + 5 + 64 = 74.
            QCOMPARE(wire.size(), name.size() + 5 + 16 * (body.size() / 16 + 1));
        }
    }

    // These faults spoil one command but leave its end clear, so the server can answer and read
    // on. streamErrors covers the ones after which it cannot.
    void badBodies_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("leftovers"); // commands the rest of the bytes make up

        const QByteArray wrongKey = QByteArray(16, '\x5A');
        QTest::newRow("not well-formed") << false << QByteArray("LOGIN <LOGIN USER=\"a/>\r")
                                         << u"the body is not well-formed XML"_qs << 0;
        // The bare carriage return ends the body after A="1. The rest, 2" /> with its own return,
        // is then read as another command and answered too, hence one leftover.
        QTest::newRow("carriage return in a value")
            << false << QByteArray("UPLOAD_DELTA <ULCURSOR TYPE=\"x\" A=\"1\r2\" />\r")
            << u"the body is not well-formed XML"_qs << 1;
        QTest::newRow("wrong element") << false << QByteArray("DOWNLOAD_DELTA <ULCURSOR TYPE=\"x\"/>\r")
                                       << u"unexpected element ULCURSOR"_qs << 0;
        // For UPLOAD_BINARY the body must begin with the command word again, as the valid body in
        // uploadBinary does.
        QTest::newRow("binary without its word") << false << QByteArray("UPLOAD_BINARY <ULBIN TYPE=\"DICT\"/>\r")
                                                 << u"the body does not repeat the command word"_qs << 0;
        QTest::newRow("unknown command") << false << QByteArray("UPLOAD_STUFF\r") << u"unknown command"_qs << 0;
        QTest::newRow("framed command without body")
            << false << QByteArray("LOGIN\r") << u"the command has no body"_qs << 0;
        // Possible only in encrypted form, where the length marks the end. In plain form the
        // server would go on waiting for the carriage return.
        QTest::newRow("encrypted without final CR")
            << true << Framed("LOGIN", "<LOGIN USER=\"a\" PASS=\"b\" LASTSYNC=\"0.000000\"/>", true)
            << u"the body does not end with a carriage return"_qs << 0;
        // Text and both keys are fixed, so this decryption ends the same way in each run.
        QTest::newRow("encrypted with another key")
            << true << Framed("LOGIN", "<LOGIN USER=\"a\" PASS=\"b\" LASTSYNC=\"0.000000\"/>\r", true, wrongKey)
            << u"the body does not decrypt with the key"_qs << 0;
    }

    void badBodies()
    {
        QFETCH(bool, encrypt);
        QFETCH(QByteArray, wire);
        QFETCH(QString, error);
        QFETCH(int, leftovers);
        CTestPeer::Config config;
        config.key = kKey;
        CTestPeer peer(config);
        QVERIFY(peer.Start());
        Client client;
        QVERIFY(client.Connect(peer.Port()));
        QVERIFY(client.Send(Hello(encrypt)));
        QCOMPARE(client.Messages(1).size(), 1);
        QVERIFY(client.Send(wire));
        // The default answer to a faulty command is a com_error naming the fault; the stream goes on.
        const QList<QByteArray> reply = client.Messages(1);
        QCOMPARE(reply.size(), 1);
        QVERIFY(reply[0].startsWith("<KVNSS_RESPONSE TYPE=\"com_error\""));
        const Entry entry = peer.Transcript().at(1);
        // Compares only the beginning, so the server may add details, such as the parser's
        // message, to the error.
        QVERIFY2(entry.error.startsWith(error), qPrintable(entry.error));
        // LOGOUT has no body and is therefore sent unframed in encrypted mode as well.
        QVERIFY(client.Send("LOGOUT\r"));
        // One answer for each leftover and one for LOGOUT: the row with the bare carriage return
        // gives 2 messages, the other rows 1.
        const QList<QByteArray> after = client.Messages(leftovers + 1);
        QCOMPARE(after.size(), leftovers + 1);
        QCOMPARE(after.last(), CTestPeer::Ack("LOGOUT"));
    }

    void streamErrors_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("error");
        // The explicit size 11 keeps the NULs and covers name, space, four length bytes and one
        // more byte. The server must refuse the length 5 as soon as it has read it, without
        // waiting for the five bytes.
        QTest::newRow("ciphertext length not whole blocks")
            << QByteArray("LOGIN \x05\0\0\0abcde", 11) << u"bad ciphertext length 5"_qs;
        // Padding makes even an empty body 16 bytes long, so a length of 0 cannot come from a
        // proper sender.
        QTest::newRow("zero ciphertext length") << QByteArray("LOGIN \0\0\0\0", 10) << u"bad ciphertext length 0"_qs;
        // 40 letters with neither space nor carriage return: the server has to give up at some
        // point and not collect bytes for ever.
        QTest::newRow("no command word") << QByteArray(40, 'A') << u"no command word"_qs;
    }

    void streamErrors()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QString, error);
        CTestPeer::Config config;
        config.key = kKey;
        CTestPeer peer(config);
        QVERIFY(peer.Start());
        Client client;
        QVERIFY(client.Connect(peer.Port()));
        QVERIFY(client.Send(Hello(true)));
        QCOMPARE(client.Messages(1).size(), 1);
        QVERIFY(client.Send(wire));
        // With the framing lost, the next command cannot be found, so the connection is reset and
        // no com_error is sent.
        QCOMPARE(client.ReadToEnd(), QByteArray("reset"));
        // HELLO, the protocol error and the end of the connection.
        QVERIFY(peer.WaitForEntries(3, 5000));
        const QList<Entry> transcript = peer.Transcript();
        QCOMPARE(transcript.at(1).kind, Entry::ProtocolError);
        QVERIFY2(transcript.at(1).error.startsWith(error), qPrintable(transcript.at(1).error));
        QCOMPARE(transcript.at(2).kind, Entry::Closed);
    }

    void uploadBinary_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<bool>("accept");
        QTest::newRow("plain") << false << true;
        QTest::newRow("encrypted") << true << true;
        QTest::newRow("refused") << false << false;
    }

    void uploadBinary()
    {
        QFETCH(bool, encrypt);
        QFETCH(bool, accept);
        CTestPeer::Config config;
        config.key = kKey;
        CTestPeer peer(config);
        QVERIFY(peer.Start());
        CTestPeer::Reply reply = CTestPeer::Answer({CTestPeer::Ack("UPLOAD_BINARY", accept)});
        // Must agree with the acknowledgement: it decides whether the bytes after the command are
        // taken as file content or as the next command.
        reply.acceptsBinary = accept;
        peer.SetReply("UPLOAD_BINARY", reply);

        QByteArray file(5000, '\0');
        for (int i = 0; i < file.size(); ++i) {
            // 7 is odd, so each run of 256 bytes holds every value once. The first carriage return
            // is at index 38 (269 & 0xFF = 13), the first NUL at 219 (1536 & 0xFF = 0).
            file[i] = static_cast<char>((i * 7 + 3) & 0xFF); // holds NULs and carriage returns
        }
        Client client;
        QVERIFY(client.Connect(peer.Port()));
        QVERIFY(client.Send(Hello(encrypt)));
        QCOMPARE(client.Messages(1).size(), 1);
        const QByteArray body =
            "UPLOAD_BINARY <ULBIN TYPE=\"DICT\" SIZELOW=\"5000\" SIZEHIGH=\"0\" FILENAME=\"note 1.wav\"/>\r";
        // The word stands twice on the wire, once as the command name and once at the start of the
        // body.
        QVERIFY(client.Send(Framed("UPLOAD_BINARY", body, encrypt)));
        QCOMPARE(client.Messages(1), QList<QByteArray>{CTestPeer::Ack("UPLOAD_BINARY", accept)});
        if (accept) {
            QVERIFY(client.Send(file.left(4096)));
            // The last 904 file bytes and the next command share one write, so the server must
            // stop after exactly the 5000 bytes announced in SIZELOW. File bytes go out raw in
            // encrypted mode too.
            QVERIFY(client.Send(file.mid(4096) + "FINISH_UPLOAD\r"));
        } else {
            // After a refusal no file bytes follow, and the next bytes must be read as a command
            // at once.
            QVERIFY(client.Send("FINISH_UPLOAD\r"));
        }
        QCOMPARE(client.Messages(1), QList<QByteArray>{CTestPeer::Ack("FINISH_UPLOAD")});

        const QList<Entry> transcript = peer.Transcript();
        // HELLO, UPLOAD_BINARY, the file and FINISH_UPLOAD. The file is one entry although it was
        // sent in two writes; when refused it is missing.
        QCOMPARE(transcript.size(), accept ? 4 : 3);
        const Entry& command = transcript.at(1);
        QCOMPARE(command.name, QByteArray("UPLOAD_BINARY"));
        QCOMPARE(command.body, body);
        QCOMPARE(command.error, QString());
        QCOMPARE(command.attributes.value(u"FILENAME"_qs), u"note 1.wav"_qs);
        if (accept) {
            QCOMPARE(transcript.at(2).kind, Entry::RawData);
            QCOMPARE(transcript.at(2).wire, file);
        }
        QCOMPARE(transcript.last().name, QByteArray("FINISH_UPLOAD"));
        QCOMPARE(transcript.last().error, QString());
    }

    void downloadsFromFixtures()
    {
        CTestPeer::Config config;
        QVERIFY(CTestPeer::LoadDownloads(QStringLiteral(PELLIX_FIXTURES_DIR "/peer"), config));
        QCOMPARE(config.downloads.size(), std::size_t(3));
        CTestPeer peer(config);
        QVERIFY(peer.Start());
        Client client;
        QVERIFY(client.Connect(peer.Port()));
        QVERIFY(client.Send(Hello(false)));
        QVERIFY(
            client.Send(Framed("LOGIN", "<LOGIN USER=\"ANONUSR\" PASS=\"ANONUSR\" LASTSYNC=\"0.000000\"/>\r", false)));
        // LOGIN is already sent at this point. An answer to it would turn up as the first download
        // reply below and fail the comparison.
        QCOMPARE(client.Messages(1), QList<QByteArray>{CTestPeer::Ack("HELLO")});
        for (const QByteArray& type : {QByteArray("escCPTFavorites"), QByteArray("escICDFavorites"),
                                       QByteArray("escPatientsANDVisits"), QByteArray("escOther")}) {
            QVERIFY(client.Send(Framed("DOWNLOAD_DELTA", "<DLREQUEST TYPE=\"" + type + "\"/>\r", false)));
            const QList<QByteArray> reply = client.Messages(1);
            QCOMPARE(reply.size(), 1);
            const auto fixture = config.downloads.find(type);
            QCOMPARE(reply[0], fixture != config.downloads.end() ? fixture->second : CTestPeer::DownloadAck(type, {}));
            QXmlStreamReader xml(reply[0]);
            // The reader reports errors only for what it has read, so it must run to the end
            // before hasError means anything.
            while (!xml.atEnd()) {
                xml.readNext();
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        }
        // LOGIN got no answer: the first reply after HELLO was the first download.
        QCOMPARE(Commands(peer.Transcript()).size(), 6);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTestPeer)
#include "tst_testpeer.moc"
