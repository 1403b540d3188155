/*
 * Runs the client's socket and command builder over a real connection to a scripted server and
 * compares what each end saw. In most tests a reply script is set on the server, the socket
 * connects and starts its receive thread, one command sets the script off, and the messages are
 * taken from the socket's queue. The server's transcript gives the other side: decoded commands,
 * raw data and the close. Settings must be written before a socket is constructed, and the
 * transcript is read only after a wait for the expected number of entries, because the server runs
 * alongside the test.
 */
#include "TestPeer.h"

#include "platform/RegKey.h"
#include "platform/Settings.h"
#include "sync/SocketError.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncSocket.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <sys/socket.h>

using namespace Qt::StringLiterals;
using namespace pellix::sync;
using Entry = CTestPeer::Entry;
using Reply = CTestPeer::Reply;

// The program's socket and command texts against the test server, which decodes the stream on its own.
// Every wait is bounded; everything runs on 127.0.0.1.

namespace {

// The upper bound of a single wait, not of a whole test; some tests also hand it to the server as
// its hold limit.
constexpr int kWaitMs = 5000;
// Given to both the server's config and the protocol, so that the two ends share one key.
const QByteArray kKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

bool SetDword(const QString& name, quint32 value)
{
    // The value is written only if the key could be created or opened; either failure gives false,
    // which the callers check with QVERIFY.
    CRegKey key;
    return key.Create(RegHive::LocalMachine, QString::fromUtf16(pellix::settings::kKey)) == ERROR_SUCCESS &&
           key.SetDWORDValue(name, value) == ERROR_SUCCESS;
}

bool Connect(CSyncSocket& socket, const CTestPeer& peer)
{
    // Receiving starts only on a connected socket: if Connect fails, && skips StartReceiving and
    // the helper returns false.
    return socket.Connect(u"127.0.0.1"_s, QString::number(peer.Port()), AF_INET, SOCK_STREAM) &&
           socket.StartReceiving();
}

// Takes messages until `count` have come or a wait ends without one.
QList<QByteArray> TakeMessages(CSyncSocket& socket, qsizetype count)
{
    QList<QByteArray> messages;
    // A timeout and an abandoned connection both end the loop, so the result may be shorter than
    // `count`. Callers compare the whole list and so notice missing messages.
    while (messages.size() < count && socket.WaitForReceive(kWaitMs) == SocketWait::Received) {
        if (!socket.LockQueue(kWaitMs)) {
            break;
        }
        // Empties the queue under one lock, so the result can also be longer than `count`, and a
        // surplus message then fails the caller's comparison. The condition tests the optional,
        // not its bytes, so an empty message is kept and does not end the loop.
        while (std::optional<QByteArray> message = socket.PopMessage()) {
            messages.append(*message);
        }
        socket.UnlockQueue();
    }
    return messages;
}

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

// The result points into the caller's list, so that list must outlive it and stay unchanged; a
// temporary transcript must not be passed. It is nullptr when no entry has the kind.
const Entry* FindKind(const QList<Entry>& transcript, Entry::Kind kind)
{
    for (const Entry& entry : transcript) {
        if (entry.kind == kind) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

// Lets Reply be a QTest data column, read back with QFETCH. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(CTestPeer::Reply)

class TestPeerExchange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // QTest calls init before each data row, so each row gets an empty directory of its own.
        // The variable is set here, before the test body writes settings or makes a socket.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        qputenv("PELLIX_DEVICE_ROOT", m_root->path().toLocal8Bit());
    }

    void cleanup() { m_root.reset(); }

    // A whole exchange built by the protocol and decoded by the server: values with markup and line
    // breaks arrive as they were, the raw file bytes follow their UPLOAD_BINARY, every reply is seen.
    void sessionDecodedByPeer_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::newRow("plain") << false;
        QTest::newRow("encrypted") << true;
    }

    void sessionDecodedByPeer()
    {
        QFETCH(bool, encrypt);
        // The server has the key in both rows. Only the protocol is told whether to encrypt; the
        // ENCRYPT attribute of HELLO, checked below, carries that choice to the server.
        CTestPeer::Config config;
        config.key = kKey;
        CTestPeer peer(config);
        QVERIFY2(peer.Start(), qPrintable(peer.ErrorText()));
        CSyncSocket socket;
        QVERIFY(Connect(socket, peer));
        CSyncProtocol protocol(encrypt, kKey);

        // Commands end with a carriage return, so a line break sent unescaped would cut LOGIN
        // short and leave LOGOUT looking like a command of its own. The check on the number of
        // commands would then fail.
        const QString user = u"dr \"a\" & <b>\r\nLOGOUT"_s;
        // This goes into ready-made attribute text, so its &amp; is already markup and arrives as
        // a single &. The user name above is plain text that Login has to escape itself.
        const QString notes = u"line 1\rline 2\nend\t&amp;"_s;
        QByteArray file(5000, Qt::Uninitialized);
        for (qsizetype i = 0; i < file.size(); ++i) {
            // As 7 and 256 share no factor, every run of 256 bytes holds each byte value once: i =
            // 0 gives NUL, and i = 75 gives 525 & 0xFF = 13, a CR.
            file[i] = static_cast<char>((i * 7) & 0xFF); // NUL and CR bytes included
        }

        QByteArray command;
        QCOMPARE(protocol.Hello(command, 1), S_OK);
        QVERIFY(socket.SendAndWait(command, kWaitMs, kWaitMs));
        QCOMPARE(protocol.Login(command, user, u"pw"_s, COleDateTime(45000.5)), S_OK);
        // LOGIN gets no reply of its own here, so it is written without waiting; SendAndWait would
        // have nothing to wait for.
        QCOMPARE(socket.WriteComm(command.constData(), static_cast<int>(command.size()), kWaitMs),
                 static_cast<int>(command.size()));
        QCOMPARE(protocol.StartUpload(command), S_OK);
        QVERIFY(socket.SendAndWait(command, kWaitMs, kWaitMs));
        QCOMPARE(protocol.UploadDelta(command, "escUploadPatientVisitCursor",
                                      u" VISIT_ID=\"3\"  NOTES_NV=\""_s + notes + u"\" "_s),
                 S_OK);
        QVERIFY(socket.SendAndWait(command, kWaitMs, kWaitMs));
        QCOMPARE(protocol.UploadBinary(command, static_cast<std::uint64_t>(file.size()), u"\\My Documents\\d.wav"_s),
                 S_OK);
        QVERIFY(socket.SendAndWait(command, kWaitMs, kWaitMs));
        // The blocks go straight to the socket, past the protocol, so they are neither framed nor
        // encrypted in either row. mid() shortens the last block to what is left of the 5000
        // bytes.
        for (qsizetype offset = 0; offset < file.size(); offset += CSyncProtocol::kTransferCapacity) {
            const QByteArray block = file.mid(offset, CSyncProtocol::kTransferCapacity);
            QCOMPARE(socket.WriteComm(block.constData(), static_cast<int>(block.size()), kWaitMs),
                     static_cast<int>(block.size()));
        }
        QCOMPARE(protocol.FinishUpload(command), S_OK);
        QVERIFY(socket.SendAndWait(command, kWaitMs, kWaitMs));
        QCOMPARE(protocol.DownloadDelta(command, DownloadType::PatientsAndVisits), S_OK);
        QVERIFY(socket.SendAndWait(command, kWaitMs, kWaitMs));
        QCOMPARE(protocol.Logout(command), S_OK);
        QVERIFY(socket.SendAndWait(command, kWaitMs, kWaitMs));

        // Eight commands less the unanswered LOGIN make seven replies, so index 3 belongs to
        // UPLOAD_BINARY. They have stayed queued since HELLO, as nothing took them out before.
        const QList<QByteArray> replies = TakeMessages(socket, 7);
        QCOMPARE(replies.size(), 7);
        QCOMPARE(replies.at(0), CTestPeer::Ack("HELLO"));
        QCOMPARE(replies.at(3), CTestPeer::Ack("UPLOAD_BINARY"));
        socket.Stop();

        // Eight commands, one raw data entry and the close make ten. The socket is stopped first
        // because the close is one of them.
        QVERIFY(peer.WaitForEntries(10, kWaitMs));
        const QList<Entry> transcript = peer.Transcript();
        QVERIFY(!FindKind(transcript, Entry::ProtocolError));
        const QList<Entry> commands = Commands(transcript);
        const QList<QByteArray> expected = {"HELLO",         "LOGIN",         "START_UPLOAD",   "UPLOAD_DELTA",
                                            "UPLOAD_BINARY", "FINISH_UPLOAD", "DOWNLOAD_DELTA", "LOGOUT"};
        QCOMPARE(commands.size(), expected.size());
        for (qsizetype i = 0; i < commands.size(); ++i) {
            const Entry& entry = commands.at(i);
            QCOMPARE(entry.name, expected.at(i));
            QVERIFY2(entry.error.isEmpty(), qPrintable(entry.name + ": " + entry.error));
            // LOGIN, UPLOAD_DELTA, UPLOAD_BINARY and DOWNLOAD_DELTA, by their index in `expected`.
            // The other four go out in plain form even when encryption is on.
            const bool framed = i == 1 || i == 3 || i == 4 || i == 6;
            QCOMPARE(entry.encrypted, encrypt && framed);
        }
        QCOMPARE(commands.at(0).attributes.value(u"ENCRYPT"_s), encrypt ? u"1"_s : u"0"_s);
        QCOMPARE(commands.at(1).attributes.value(u"USER"_s), user);
        QCOMPARE(commands.at(1).attributes.value(u"LASTSYNC"_s), u"45000.500000"_s);
        QCOMPARE(commands.at(3).attributes.value(u"NOTES_NV"_s), u"line 1\rline 2\nend\t&"_s);
        QCOMPARE(commands.at(3).attributes.value(u"TYPE"_s), u"escUploadPatientVisitCursor"_s);
        // Only the last part of the device path is sent.
        QCOMPARE(commands.at(4).attributes.value(u"FILENAME"_s), u"d.wav"_s);
        const Entry* raw = FindKind(transcript, Entry::RawData);
        QVERIFY(raw);
        QCOMPARE(raw->wire, file);
    }

    // The stream is cut into messages at NUL bytes however the server's writes fall.
    void messagesSplitAndJoined_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QList<QByteArray>>("expected");
        const QByteArray ack = CTestPeer::Ack("START_UPLOAD");
        const QByteArray log = CTestPeer::Log("working");
        QTest::newRow("in pieces of 3 bytes") << Reply{{CTestPeer::PiecesStep(ack, 3, 2)}, true} << QList{ack};
        QTest::newRow("three in one write") << Reply{{CTestPeer::JoinedStep({log, ack, CTestPeer::Ack("OTHER")})}, true}
                                            << QList{log, ack, CTestPeer::Ack("OTHER")};
        QTest::newRow("empty message") << Reply{{CTestPeer::SendStep({QByteArray(), ack})}, true}
                                       << QList{QByteArray(), ack};
        // The first write completes "ab" and begins the next message with "c"; the second
        // completes "cd", and its last NUL ends an empty message. The lengths are explicit because
        // a NUL in a literal would otherwise end the array early.
        QTest::newRow("NULs straddling writes")
            << Reply{{CTestPeer::RawStep(QByteArray("ab\0c", 4)), CTestPeer::DelayStep(30),
                      CTestPeer::RawStep(QByteArray("d\0\0", 3))},
                     true}
            << QList<QByteArray>{"ab", "cd", ""};
    }

    void messagesSplitAndJoined()
    {
        QFETCH(Reply, reply);
        QFETCH(QList<QByteArray>, expected);
        CTestPeer peer;
        QVERIFY2(peer.Start(), qPrintable(peer.ErrorText()));
        peer.SetReply("START_UPLOAD", reply);
        CSyncSocket socket;
        QVERIFY(Connect(socket, peer));
        CSyncProtocol protocol;
        QByteArray command;
        QCOMPARE(protocol.StartUpload(command), S_OK);
        QVERIFY(socket.SendAndWait(command, kWaitMs, kWaitMs));
        QCOMPARE(TakeMessages(socket, expected.size()), expected);
        QCOMPARE(socket.GetAbandonError(), 0);
        // Nothing more may come, and the connection must still be up: a surplus message would give
        // Received, a lost connection Abandoned.
        QCOMPARE(socket.WaitForReceive(50), SocketWait::TimedOut);
    }

    // The connection ends as abandoned: complete messages before the fault are kept, a partial one is
    // never handed on, and the wait ends instead of hanging.
    void abandoned_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::addColumn<int>("error");
        const QByteArray ack = CTestPeer::Ack("START_UPLOAD");
        const QByteArray partial = "<KVNSS_RESPONSE TYPE=\"ack\" DE";
        // An orderly close in mid-message is reported as WSAEDISCON, a reset as WSAECONNRESET, so
        // the two endings stay distinguishable.
        QTest::newRow("close mid-message")
            << Reply{{CTestPeer::RawStep(partial), CTestPeer::CloseStep()}, true} << QList<QByteArray>() << WSAEDISCON;
        QTest::newRow("reset mid-message") << Reply{{CTestPeer::RawStep(partial), CTestPeer::ResetStep()}, true}
                                           << QList<QByteArray>() << WSAECONNRESET;
        QTest::newRow("close after one whole message")
            << Reply{{CTestPeer::RawStep(ack + '\0' + partial), CTestPeer::CloseStep()}, true} << QList{ack}
            << WSAEDISCON;
        // One byte over the limit of 4096 that abandoned() sets. The server then holds the
        // connection open, so the end has to come from the client's own size check.
        QTest::newRow("oversized") << Reply{{CTestPeer::FloodStep(4097), CTestPeer::HoldStep()}, true}
                                   << QList<QByteArray>() << WSAEMSGSIZE;
        QTest::newRow("oversized after one whole message")
            << Reply{{CTestPeer::SendStep({ack}), CTestPeer::FloodStep(100000), CTestPeer::HoldStep()}, true}
            << QList{ack} << WSAEMSGSIZE;
    }

    void abandoned()
    {
        QFETCH(Reply, reply);
        QFETCH(QList<QByteArray>, expected);
        QFETCH(int, error);
        // Has to come before the socket is constructed; GetMaxMessageBytes below confirms the
        // limit before connecting.
        QVERIFY(SetDword(u"MaxMessageBytes"_s, 4096));
        CTestPeer::Config config;
        config.holdLimitMs = kWaitMs;
        CTestPeer peer(config);
        QVERIFY2(peer.Start(), qPrintable(peer.ErrorText()));
        peer.SetReply("START_UPLOAD", reply);
        CSyncSocket socket;
        QCOMPARE(socket.GetMaxMessageBytes(), 4096u);
        QVERIFY(Connect(socket, peer));
        CSyncProtocol protocol;
        QByteArray command;
        QCOMPARE(protocol.StartUpload(command), S_OK);
        // Some rows never deliver a whole message, so SendAndWait would not succeed here.
        QCOMPARE(socket.WriteComm(command.constData(), static_cast<int>(command.size()), kWaitMs),
                 static_cast<int>(command.size()));

        QVERIFY(socket.GetAbandonedEvent().Wait(kWaitMs));
        QCOMPARE(socket.GetAbandonError(), error);
        // Asks for one more than should come, so the loop ends on the abandoned wait and a partial
        // message handed on would show up. With one expected ack it asks for two and gets one.
        QCOMPARE(TakeMessages(socket, expected.size() + 1), expected);
        QCOMPARE(socket.WaitForReceive(kWaitMs), SocketWait::Abandoned);
        // The last error is kept per thread, so the failed wait must have set it on this thread,
        // although the fault arose on the receive thread.
        QCOMPARE(LastSocketError(), error);
        peer.Release();
        socket.Stop();
    }

    // A message of exactly the limit is still taken.
    void messageAtTheLimit()
    {
        QVERIFY(SetDword(u"MaxMessageBytes"_s, 4096));
        CTestPeer peer;
        QVERIFY2(peer.Start(), qPrintable(peer.ErrorText()));
        // Exactly the limit without its closing NUL, so the terminator does not count towards the
        // size.
        const QByteArray big(4096, 'y');
        peer.SetReply("LOGOUT", CTestPeer::Answer({big}));
        CSyncSocket socket;
        QVERIFY(Connect(socket, peer));
        QVERIFY(socket.SendAndWait(QByteArrayView("LOGOUT\r"), kWaitMs, kWaitMs));
        QCOMPARE(TakeMessages(socket, 1), QList{big});
        QCOMPARE(socket.GetAbandonError(), 0);
    }

    // Stop ends the receive thread whether it waits for data or is in the middle of a long message,
    // and the server sees the connection end.
    void stopWhileReceiving_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("waiting") << Reply{{CTestPeer::HoldStep()}, true};
        QTest::newRow("mid-message") << Reply{{CTestPeer::RawStep("<KVNSS_RESPONSE"), CTestPeer::HoldStep()}, true};
        // 48 shifted left by 20 is 50,331,648 bytes, enough for data to be still on its way when
        // Stop is called.
        QTest::newRow("during a long message")
            << Reply{{CTestPeer::FloodStep(48ll << 20), CTestPeer::HoldStep()}, true};
    }

    void stopWhileReceiving()
    {
        QFETCH(Reply, reply);
        CTestPeer::Config config;
        config.holdLimitMs = kWaitMs;
        CTestPeer peer(config);
        QVERIFY2(peer.Start(), qPrintable(peer.ErrorText()));
        peer.SetReply("START_DOWNLOAD", reply);
        CSyncSocket socket;
        QVERIFY(Connect(socket, peer));
        QCOMPARE(socket.WriteComm("START_DOWNLOAD\r", 15, kWaitMs), 15);
        // Stop must not overtake the request: the first transcript entry shows that the server has
        // received the command.
        QVERIFY(peer.WaitForEntries(1, kWaitMs));

        std::future<void> stopped = std::async(std::launch::async, [&socket] { socket.Stop(); });
        QCOMPARE(stopped.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
        QVERIFY(!socket.IsReceiving());
        QVERIFY(!socket.IsOpen());
        // Lets the server leave its hold step and notice the closed connection. Entry 0 is the
        // command, so the close is entry 1.
        peer.Release();
        QVERIFY(peer.WaitForEntries(2, kWaitMs));
        QCOMPARE(peer.Transcript().at(1).kind, Entry::Closed);
    }

private:
    // Owns the device root; resetting it in cleanup deletes the directory with everything the test
    // wrote there.
    std::unique_ptr<QTemporaryDir> m_root;
};

QTEST_GUILESS_MAIN(TestPeerExchange)
#include "tst_peerexchange.moc"
