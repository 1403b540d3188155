/*
 * Drives the synchronisation socket against real sockets on the loopback interface. In the stream
 * tests a script runs on the server's thread while the test connects, starts the receive thread,
 * waits on the queue and takes messages under the queue lock. The datagram tests start no receive
 * thread and call the read and write methods directly against small UDP peers. Limits reach the
 * socket through a registry file in a temporary device root, which is cleared before every test
 * function and data row. Data shared with a script is declared before the server and read after
 * the server has been joined.
 */
#include "platform/HResult.h"
#include "platform/ManualResetEvent.h"
#include "platform/RegKey.h"
#include "platform/Settings.h"
#include "sync/LoopbackServer.h"
#include "sync/SocketError.h"
#include "sync/SyncSettings.h"
#include "sync/SyncSocket.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace pellix::sync;

namespace {

// One write of the server, after a pause.
struct Chunk
{
    // The pause comes before the write, so a pause on the second chunk keeps the two writes apart
    // and makes it likely that they arrive in separate reads.
    int pauseMs;
    QByteArray bytes;
};

using Chunks = QList<Chunk>;

// Takes messages until `count` have come or a wait ends without one.
QList<QByteArray> TakeMessages(CSyncSocket& socket, qsizetype count)
{
    // Each round empties the whole queue under one lock, so the list can end up longer than count
    // and a comparison then shows the surplus. With a count of 0 the loop body is never entered
    // and nothing is waited for.
    QList<QByteArray> messages;
    while (messages.size() < count && socket.WaitForReceive(CLoopbackServer::kWaitMs) == SocketWait::Received) {
        if (!socket.LockQueue(CLoopbackServer::kWaitMs)) {
            break;
        }
        while (std::optional<QByteArray> message = socket.PopMessage()) {
            messages.append(*message);
        }
        socket.UnlockQueue();
    }
    return messages;
}

// An empty result means either that the queue held nothing or that its lock was not obtained in
// time.
std::optional<QByteArray> PopOne(CSyncSocket& socket)
{
    if (!socket.LockQueue(CLoopbackServer::kWaitMs)) {
        return std::nullopt;
    }
    std::optional<QByteArray> message = socket.PopMessage();
    socket.UnlockQueue();
    return message;
}

// The receive thread is started only if the connect succeeded, because the && stops at the first
// failure.
bool ConnectAndReceive(CSyncSocket& socket, const CLoopbackServer& server)
{
    return socket.Connect(u"127.0.0.1"_s, server.PortText(), AF_INET, SOCK_STREAM) && socket.StartReceiving();
}

// The script holds its own copy of the chunks, since it runs on after this function and its
// argument are gone.
CLoopbackServer::Script SendChunksThenHold(const Chunks& chunks)
{
    return [chunks](CLoopbackServer& server, int client) {
        for (const Chunk& chunk : chunks) {
            CLoopbackServer::Pause(chunk.pauseMs);
            if (!CLoopbackServer::SendAll(client, chunk.bytes)) {
                return;
            }
        }
        // Keeps the connection open once all is sent. Returning here would end it, and the client
        // would record an abandonment that these tests do not expect.
        server.release.Wait(CLoopbackServer::kWaitMs);
    };
}

// A UDP socket on 127.0.0.1 for the datagram modes.
struct CUdpPeer
{
    // The zeroed address asks for port 0, so the kernel picks a free port, which Port() reads back
    // afterwards.
    CUdpPeer()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            // Marks the peer as unusable: the destructor then closes nothing, and the test checks
            // fd before it goes on.
            fd = -1;
        }
    }
    ~CUdpPeer()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // The object owns its descriptor. A copy would close the same number a second time, by when it
    // may belong to another socket.
    CUdpPeer(const CUdpPeer&) = delete;
    CUdpPeer& operator=(const CUdpPeer&) = delete;

    // Takes any descriptor, so the datagram test can also ask where the CSyncSocket itself is
    // bound and send to it.
    static sockaddr_in LocalAddress(int socket)
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
        return address;
    }
    quint16 Port() const { return ntohs(LocalAddress(fd).sin_port); }
    // In the handheld's layout: the family in host order, port and address in network order.
    CPeerAddress Address() const
    {
        // Bytes 0, 2 to 3 and 4 to 7 are filled from the bound address. Port 4001, for example, is
        // 0x0FA1 and gives byte 2 as 0x0F and byte 3 as 0xA1, with no swapping because sin_port is
        // already in network order.
        const sockaddr_in address = LocalAddress(fd);
        CPeerAddress peer;
        peer.bytes[0] = AF_INET;
        std::memcpy(&peer.bytes[2], &address.sin_port, 2);
        std::memcpy(&peer.bytes[4], &address.sin_addr, 4);
        return peer;
    }
    // True only if the whole datagram was taken; an error gives -1, which never equals the size.
    bool SendTo(const sockaddr_in& to, const QByteArray& data) const
    {
        return ::sendto(fd, data.constData(), static_cast<size_t>(data.size()), 0,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to) == data.size();
    }
    // One datagram, or nothing within the time.
    QByteArray Receive(int timeoutMs = CLoopbackServer::kWaitMs) const
    {
        // Polling first turns a datagram that never comes into an empty result instead of a
        // blocked test. The checks that a peer gets nothing rely on this.
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) <= 0) {
            return {};
        }
        char buffer[256];
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        return count > 0 ? QByteArray(buffer, count) : QByteArray();
    }

    int fd = -1;
};

// Counts the processor time of all threads of the process, not the time that passes. A receive
// thread that spins therefore shows up even while the test thread sleeps. 2 s and 500000000 ns
// give 2500.0.
double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

// Lets the data tables carry Chunks as a column type. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Chunks)

class TestSyncSocket : public QObject
{
    Q_OBJECT

private:
    // One directory serves the whole run and is deleted with the test object, so what a test
    // stores in it must be cleared between tests.
    QTemporaryDir m_root;

    // Stores the limit in the registry file below the device root. The tests call it before they
    // construct the socket. A failed comparison returns from this helper only, though the test is
    // still counted as failed.
    void SetMaxMessageBytes(quint32 value)
    {
        CRegKey key;
        QCOMPARE(key.Create(RegHive::LocalMachine, QString::fromUtf16(pellix::settings::kKey)), ERROR_SUCCESS);
        QCOMPARE(key.SetDWORDValue(u"MaxMessageBytes"_s, value), ERROR_SUCCESS);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. Removing the registry file
    // keeps a limit of 100 bytes set by one row from cutting off the messages of the next.
    void init()
    {
        QVERIFY(m_root.isValid());
        qputenv("PELLIX_DEVICE_ROOT", m_root.path().toUtf8());
        QFile::remove(m_root.filePath(u"registry.ini"_s));
    }

    // The stream is cut at every NUL, whatever the reads bring.
    void splitsAtNul_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QList<QByteArray>>("messages");
        // The length is given because the literal contains NULs, at the first of which a plain
        // conversion would stop. Here it is 4 + 1 + 4 + 1 = 10.
        QTest::newRow("two in one write")
            << Chunks{{0, QByteArray("<a/>\0<b/>\0", 10)}} << QList<QByteArray>{"<a/>", "<b/>"};
        // The first write has no NUL, so its bytes must be kept until the second brings the end.
        // The message has to come out once and whole.
        QTest::newRow("halves 100 ms apart")
            << Chunks{{0, "<KVNSS_RESPONSE TYPE=\"ack\""}, {100, QByteArray("/>\0", 3)}}
            << QList<QByteArray>{"<KVNSS_RESPONSE TYPE=\"ack\"/>"};
        QTest::newRow("end of one and start of the next")
            << Chunks{{0, QByteArray("one\0tw", 6)}, {50, QByteArray("o\0", 2)}} << QList<QByteArray>{"one", "two"};
        // A single NUL is a message of no bytes, not an absence of messages, so the queue must
        // hold one empty entry.
        QTest::newRow("empty message") << Chunks{{0, QByteArray("\0", 1)}} << QList<QByteArray>{""};
        // The first NUL ends an empty message, the second ends x, and the third ends another empty
        // one.
        QTest::newRow("empty messages around one")
            << Chunks{{0, QByteArray("\0x\0\0", 4)}} << QList<QByteArray>{"", "x", ""};
        QTest::newRow("NUL alone after a part")
            << Chunks{{0, "abc"}, {50, QByteArray("\0", 1)}} << QList<QByteArray>{"abc"};
        QByteArray big(20000, 'x');
        // The running alphabet makes a lost, doubled or swapped piece show in the comparison,
        // which a block of equal bytes would hide.
        for (int i = 0; i < big.size(); ++i) {
            big[i] = static_cast<char>('a' + i % 26);
        }
        QTest::newRow("20000 bytes in one write") << Chunks{{0, big + '\0'}} << QList<QByteArray>{big};
        // The pieces are 8192, 9000 and the remaining 2808 bytes. The last write also ends the big
        // message and carries a second one, so one read can both finish a message and hold the
        // next.
        QTest::newRow("20000 bytes in pieces")
            << Chunks{{0, big.left(8192)}, {30, big.mid(8192, 9000)}, {30, big.mid(17192) + QByteArray("\0tail\0", 6)}}
            << QList<QByteArray>{big, "tail"};
        QByteArray manyMessages;
        QList<QByteArray> expected;
        // The messages are the texts 0 to 499, so the comparison proves their order as well as
        // their number.
        for (int i = 0; i < 500; ++i) {
            expected.append(QByteArray::number(i));
            manyMessages += QByteArray::number(i) + '\0';
        }
        QTest::newRow("500 in one write") << Chunks{{0, manyMessages}} << expected;
    }

    void splitsAtNul()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QList<QByteArray>, messages);
        CLoopbackServer server(SendChunksThenHold(chunks));
        CSyncSocket socket;
        QVERIFY(ConnectAndReceive(socket, server));
        // Comparing the whole lists checks the content, the order and that nothing extra was
        // queued by the time of the last pop.
        QCOMPARE(TakeMessages(socket, messages.size()), messages);
        QVERIFY(!socket.GetReceiveEvent().IsSet()); // reset once the queue is empty
        // The server still holds the connection at this point, so neither an event code nor the
        // abandoned event may have been recorded.
        QCOMPARE(socket.GetLastEvent(), 0);
        QVERIFY(!socket.GetAbandonedEvent().IsSet());
    }

    // The receive event stays signalled while any message is queued, so a reply that came before the
    // wait began still ends it.
    void receiveEventFollowsTheQueue()
    {
        CLoopbackServer server(SendChunksThenHold({{0, QByteArray("a\0b\0", 4)}}));
        CSyncSocket socket;
        QVERIFY(ConnectAndReceive(socket, server));
        QVERIFY(socket.GetReceiveEvent().Wait(CLoopbackServer::kWaitMs));
        CLoopbackServer::Pause(200); // both came in one read; let the second be queued too
        QVERIFY(socket.LockQueue(CLoopbackServer::kWaitMs));
        // The results are gathered first and checked after the unlock. A failing check returns
        // from the function at once and would leave the queue locked.
        const std::optional<QByteArray> first = socket.PopMessage();
        const bool stillSet = socket.GetReceiveEvent().IsSet();
        const std::optional<QByteArray> second = socket.PopMessage();
        const bool reset = !socket.GetReceiveEvent().IsSet();
        socket.UnlockQueue();
        QCOMPARE(first, std::optional<QByteArray>("a"));
        QVERIFY(stillSet);
        QCOMPARE(second, std::optional<QByteArray>("b"));
        QVERIFY(reset);
        // A timeout of 0 only looks at the present state. With the queue empty and the connection
        // still up, that counts as a timeout and not as an abandonment.
        QCOMPARE(socket.WaitForReceive(0), SocketWait::TimedOut);
        QVERIFY(!PopOne(socket).has_value());
    }

    void messageSizeLimit_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<bool>("abandoned");
        const QByteArray limit(100, 'm');
        // The limit counts the bytes of the message without its NUL, so 100 bytes and a terminator
        // still pass.
        QTest::newRow("exactly the limit")
            << Chunks{{0, "ok" + QByteArray(1, '\0') + limit + '\0'}} << QList<QByteArray>{"ok", limit} << false;
        // The 101st byte breaks the limit, although the NUL follows it directly. The message
        // queued before it must stay readable.
        QTest::newRow("one byte over") << Chunks{{0, "ok" + QByteArray(1, '\0') + limit + "m" + '\0'}}
                                       << QList<QByteArray>{"ok"} << true;
        // 60 + 41 = 101 bytes with no NUL at all: the limit also holds for a message still being
        // collected, so a peer cannot make it grow without end.
        QTest::newRow("over across reads, never ended")
            << Chunks{{0, QByteArray(60, 'm')}, {50, QByteArray(41, 'm')}} << QList<QByteArray>{} << true;
    }

    void messageSizeLimit()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(bool, abandoned);
        SetMaxMessageBytes(100);
        CLoopbackServer server(SendChunksThenHold(chunks));
        CSyncSocket socket;
        // The limit is already known before the socket connects.
        QCOMPARE(socket.GetMaxMessageBytes(), 100u);
        QVERIFY(ConnectAndReceive(socket, server));
        QCOMPARE(TakeMessages(socket, messages.size()), messages);
        // In the row that keeps the limit, a further wait must run into its timeout, which shows
        // that the connection survived.
        if (!abandoned) {
            QCOMPARE(socket.WaitForReceive(100), SocketWait::TimedOut);
            QCOMPARE(socket.GetLastEvent(), 0);
            return;
        }
        QCOMPARE(socket.WaitForReceive(CLoopbackServer::kWaitMs), SocketWait::Abandoned);
        QCOMPARE(socket.GetLastEvent(), int(CTcpSocket::kEventAbandoned));
        QCOMPARE(socket.GetAbandonError(), WSAEMSGSIZE);
        // Only the prefix is passed in, yet the text names the same error that GetAbandonError
        // reports.
        QCOMPARE(SocketErrorText(u"Cmd failure"_s), u"Cmd failure : Message too long"_s);
    }

    void maxMessageBytesSetting_data()
    {
        QTest::addColumn<int>("stored"); // -1: no value
        QTest::addColumn<quint32>("limit");
        QTest::newRow("missing") << -1 << pellix::settings::kDefaultMaxMessageBytes;
        // A stored zero counts as no value and gives the default, not a limit that would refuse
        // every message with content.
        QTest::newRow("zero") << 0 << pellix::settings::kDefaultMaxMessageBytes;
        QTest::newRow("set") << 4096 << 4096u;
    }

    void maxMessageBytesSetting()
    {
        QFETCH(int, stored);
        if (stored >= 0) {
            SetMaxMessageBytes(static_cast<quint32>(stored));
        }
        QTEST(pellix::settings::MaxMessageBytes(), "limit");
        // Pins the default at 67108864 bytes, so a changed constant does not slip through the rows
        // above, which compare the setting with that same constant.
        QCOMPARE(pellix::settings::kDefaultMaxMessageBytes, 64u * 1024u * 1024u);
    }

    // The peer closing or resetting in the middle of a message: the whole messages before it are
    // kept, the part is dropped, event code 2 is recorded and waits end instead of hanging.
    void peerEndsMidMessage_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("orderly close") << false << WSAEDISCON << u"Cmd failure : Graceful disconnect in progress"_s;
        QTest::newRow("reset") << true << WSAECONNRESET << u"Cmd failure : Connection reset by peer"_s;
    }

    void peerEndsMidMessage()
    {
        QFETCH(bool, reset);
        CLoopbackServer server([reset](CLoopbackServer& self, int client) {
            // Five bytes, a NUL and eleven bytes of an unfinished message make 17. Only the first
            // five may ever reach the queue.
            CLoopbackServer::SendAll(client, QByteArray("whole\0<KVNSS_RESP", 17));
            // Gives the client time to read the bytes before the connection ends, since a reset
            // can discard data that is still on its way.
            CLoopbackServer::Pause(100);
            // The script closes the descriptor itself below, so the server gives it up first and
            // does not close it again.
            self.Disown();
            if (reset) {
                CLoopbackServer::Reset(client);
            } else {
                ::close(client);
            }
        });
        CSyncSocket socket;
        QVERIFY(ConnectAndReceive(socket, server));
        QCOMPARE(TakeMessages(socket, 1), QList<QByteArray>{"whole"});
        // This wait has no time limit, so it returns only because the receive thread noticed the
        // end of the connection.
        QCOMPARE(socket.WaitForReceive(-1), SocketWait::Abandoned);
        QCOMPARE(socket.GetLastEvent(), int(CTcpSocket::kEventAbandoned));
        QTEST(socket.GetAbandonError(), "error");
        QTEST(SocketErrorText(u"Cmd failure"_s), "text");
        QVERIFY(!PopOne(socket).has_value());
        QVERIFY(socket.IsOpen()); // open until Stop

        // The receive thread now waits for Stop rather than reading a dead socket over and over.
        const double cpuBefore = ProcessCpuMs();
        CLoopbackServer::Pause(300);
        // A thread that spun through the pause would use about 300 ms of processor time. The bound
        // of 150 ms is half of that and leaves room for the ordinary work of the process.
        QVERIFY2(ProcessCpuMs() - cpuBefore < 150.0, "the receive thread spins after the peer has gone");

        socket.Stop();
        QVERIFY(!socket.IsReceiving());
        QVERIFY(!socket.IsOpen());
        QCOMPARE(socket.GetLastEvent(), int(CTcpSocket::kEventAbandoned)); // kept after Stop
    }

    // Stop while the receive thread is busy or idle: it shuts the connection down (the server sees
    // the close), ends the thread and closes the socket.
    void stopWhileReceiving_data()
    {
        QTest::addColumn<bool>("flood");
        QTest::newRow("idle connection") << false;
        QTest::newRow("server floods messages") << true;
    }

    void stopWhileReceiving()
    {
        QFETCH(bool, flood);
        // Written on the server's thread and read on the test's. It is declared before the server
        // because the script holds a reference to it.
        std::atomic<bool> sawClose{false};
        CLoopbackServer server([flood, &sawClose](CLoopbackServer& self, int client) {
            if (flood) {
                // Eight messages a millisecond: the receive thread is always at work, and a reader
                // that falls behind for a moment does not fill the queue to its bound.
                const QByteArray burst = (QByteArray(1000, 'f') + '\0').repeated(8);
                // Ends the flood after five seconds even if the client never goes away, so the
                // script cannot run for ever.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (std::chrono::steady_clock::now() < deadline && !self.release.IsSet() &&
                       CLoopbackServer::SendAll(client, burst)) {
                    CLoopbackServer::Pause(1);
                }
                sawClose = true; // the send failed once the client had gone
                return;
            }
            sawClose = CLoopbackServer::WaitForClientClose(client);
        });
        CSyncSocket socket;
        QVERIFY(ConnectAndReceive(socket, server));
        if (flood) {
            // Read as the worker does, so the queue stays within its bound while the thread is busy.
            QVERIFY(socket.WaitForReceive(CLoopbackServer::kWaitMs) == SocketWait::Received);
            // Fifty milliseconds of steady reading, so that Stop meets a receive thread in the
            // middle of its work.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (std::chrono::steady_clock::now() < until) {
                TakeMessages(socket, 1);
            }
        } else {
            CLoopbackServer::Pause(50);
        }
        socket.Stop();
        QVERIFY(!socket.IsReceiving());
        QVERIFY(!socket.IsOpen());
        QVERIFY(!socket.GetReceiveEvent().IsSet()); // the queue went with the connection
        QVERIFY(!PopOne(socket).has_value());
        QCOMPARE(socket.GetLastEvent(), 0); // our own close is no abandonment
        // The script must have finished before sawClose is read, or the check could come before
        // the server has noticed the close.
        server.Join();
        QVERIFY(sawClose.load());
    }

    // Every wait ends: on a message, on abandonment, on cancel, or on its timeout.
    void waitEnds_data()
    {
        QTest::addColumn<QString>("server"); // what the server does after accepting
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<SocketWait>("result");
        QTest::addColumn<int>("error");
        QTest::newRow("message already queued") << u"reply"_s << 0 << false << SocketWait::Received << 0;
        QTest::newRow("message wins over a cancel") << u"reply"_s << -1 << true << SocketWait::Received << 0;
        QTest::newRow("timeout") << u"silent"_s << 100 << false << SocketWait::TimedOut << WSAETIMEDOUT;
        QTest::newRow("cancel without a limit") << u"silent"_s << -1 << true << SocketWait::Cancelled << WSAEINTR;
        // The timeout is a full minute, so a cancel that was not noticed would end as TimedOut
        // instead of Cancelled.
        QTest::newRow("cancel before the timeout") << u"silent"_s << 60000 << true << SocketWait::Cancelled << WSAEINTR;
        QTest::newRow("peer closes") << u"close"_s << -1 << false << SocketWait::Abandoned << WSAEDISCON;
    }

    void waitEnds()
    {
        QFETCH(QString, server);
        QFETCH(int, timeoutMs);
        QFETCH(bool, cancel);
        QFETCH(SocketWait, result);
        QFETCH(int, error);
        // For close the script simply returns, which ends the connection; in the other modes it
        // holds the connection until it is released.
        CLoopbackServer peer([server](CLoopbackServer& self, int client) {
            if (server == u"reply"_s) {
                CLoopbackServer::SendAll(client, QByteArray("<KVNSS_RESPONSE/>\0", 18));
            } else if (server == u"close"_s) {
                CLoopbackServer::Pause(50);
                return;
            }
            self.release.Wait(CLoopbackServer::kWaitMs);
        });
        CSyncSocket socket;
        QVERIFY(ConnectAndReceive(socket, peer));
        if (server == u"reply"_s) {
            // Waits on the event without taking the message, so it is surely queued when the wait
            // under test begins. The row with a timeout of 0 needs this.
            QVERIFY(socket.GetReceiveEvent().Wait(CLoopbackServer::kWaitMs));
        }
        CManualResetEvent cancelEvent; // "PELLIX_SYNC_EVENT"
        std::thread canceller;
        if (cancel) {
            canceller = std::thread([&cancelEvent] {
                CLoopbackServer::Pause(50);
                cancelEvent.Set();
            });
        }
        // Clears the last error, so that the 0 expected after a received message is not confused
        // with an older failure, nor an older failure with this one.
        SetLastSocketError(0);
        const SocketWait outcome = socket.WaitForReceive(timeoutMs, &cancelEvent);
        // Joining before the checks keeps a failed check from destroying a running thread, which
        // would end the program. It also means that the cancel event is set by now, even where a
        // message ended the wait first.
        if (canceller.joinable()) {
            canceller.join();
        }
        QCOMPARE(outcome, result);
        QCOMPARE(LastSocketError(), error);
        if (cancel) {
            QVERIFY(cancelEvent.IsSet()); // left for the client's own poll to consume
        }
    }

    // A socket that never received waits for nothing that could come.
    void waitWithoutReceiveThread()
    {
        CSyncSocket socket;
        // No limit is given, so the call must see that no receive thread runs and return at once;
        // otherwise the test would hang.
        QCOMPARE(socket.WaitForReceive(-1), SocketWait::Abandoned);
        QCOMPARE(LastSocketError(), WSAENOTCONN);
        QVERIFY(!socket.SendAndWait(QByteArrayView("LOGOUT\r"), -1, -1));
    }

    // The command goes out whole and the reply ends the wait; the server sees exactly the bytes.
    void sendAndWait()
    {
        // Filled by the script through a reference, so it is compared only after Join.
        QByteArray received;
        CLoopbackServer server([&received](CLoopbackServer& self, int client) {
            // Commands to the server end with a carriage return, while its replies end with a NUL.
            // The reply below is 28 characters and the terminator, 29 bytes.
            received = CLoopbackServer::ReadUntil(client, '\r');
            CLoopbackServer::SendAll(client, QByteArray("<KVNSS_RESPONSE TYPE=\"log\"/>\0", 29));
            self.release.Wait(CLoopbackServer::kWaitMs);
        });
        CSyncSocket socket;
        QVERIFY(ConnectAndReceive(socket, server));
        const QByteArray hello("HELLO <HELLO VER=\"0001\" LOG=\"1\" ENCRYPT=\"1\"/>\r");
        QVERIFY(socket.SendAndWait(hello, -1, CLoopbackServer::kWaitMs));
        QCOMPARE(PopOne(socket), std::optional<QByteArray>("<KVNSS_RESPONSE TYPE=\"log\"/>"));
        socket.Stop();
        server.Join();
        QCOMPARE(received, hello);
    }

    // A large write with a bound never blocks beyond it, and without one it goes out whole.
    void writeCommSendsEverything()
    {
        qsizetype total = 0;
        const QByteArray block(1 << 20, 'd');
        CLoopbackServer server([&total, &block](CLoopbackServer&, int client) {
            char buffer[65536];
            pollfd entry{client, POLLIN, 0};
            // Reads until the whole block has come, the client closes, or nothing arrives within
            // the wait. This constant reading lets the unlimited write of 1048576 bytes go
            // through.
            while (total < block.size() && ::poll(&entry, 1, CLoopbackServer::kWaitMs) > 0) {
                const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
                if (count <= 0) {
                    break;
                }
                total += count;
            }
        });
        CSyncSocket socket;
        QVERIFY(socket.Connect(u"127.0.0.1"_s, server.PortText(), AF_INET, SOCK_STREAM));
        QCOMPARE(socket.WriteComm(block.constData(), static_cast<int>(block.size()), -1), int(block.size()));
        server.Join();
        QCOMPARE(total, block.size());
        // A null buffer sends nothing and returns 0, whatever length comes with it.
        QCOMPARE(socket.WriteComm(nullptr, 5, -1), 0);
    }

    // A peer that reads nothing: a bounded write gives back what went out in time instead of blocking.
    void boundedWriteReturnsShort()
    {
        CLoopbackServer server([](CLoopbackServer& self, int) { self.release.Wait(CLoopbackServer::kWaitMs); });
        CSyncSocket socket;
        QVERIFY(socket.Connect(u"127.0.0.1"_s, server.PortText(), AF_INET, SOCK_STREAM));
        // 64 MiB is meant to exceed what the kernel buffers on both sides will hold, so the write
        // has to stall while the peer reads nothing.
        const QByteArray block(64 << 20, 'd');
        const int sent = socket.WriteComm(block.constData(), static_cast<int>(block.size()), 200);
        QVERIFY(sent > 0);
        QVERIFY(sent < block.size());
        // The short count alone does not say why the write stopped; the last error tells the
        // caller that time ran out.
        QCOMPARE(LastSocketError(), WSAETIMEDOUT);
    }

    void connectTargets_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("family");
        QTest::newRow("dotted address") << u"127.0.0.1"_s << AF_INET;
        QTest::newRow("empty host is this machine") << QString() << AF_INET;
        QTest::newRow("host name") << u"localhost"_s << AF_INET;
        QTest::newRow("any family") << u"127.0.0.1"_s << AF_UNSPEC;
    }

    void connectTargets()
    {
        QFETCH(QString, host);
        QFETCH(int, family);
        CLoopbackServer server([](CLoopbackServer& self, int) { self.release.Wait(CLoopbackServer::kWaitMs); });
        CSyncSocket socket;
        QVERIFY(socket.Connect(host, server.PortText(), family, SOCK_STREAM));
        QVERIFY(socket.IsOpen());
        // A successful connect leaves no error behind.
        QCOMPARE(LastSocketError(), 0);
        // A second connect on an open socket is refused and leaves the first alone.
        QVERIFY(!socket.Connect(host, server.PortText(), family, SOCK_STREAM));
        QVERIFY(socket.IsOpen());
    }

    void connectFailures_data()
    {
        QTest::addColumn<QString>("port"); // "refused": a port on which nothing listens
        QTest::addColumn<QString>("text");
        // The prefix ends in a colon and a blank and is joined to the error text by a colon with a
        // blank on each side, which gives the doubled colon.
        QTest::newRow("connection refused") << u"refused"_s << u"TCP/IP connection failure:  : Connection refused"_s;
        QTest::newRow("port abc") << u"abc"_s << u"TCP/IP connection failure:  : Invalid argument"_s;
        QTest::newRow("empty port") << QString() << u"TCP/IP connection failure:  : Invalid argument"_s;
        QTest::newRow("port 0") << u"0"_s << u"TCP/IP connection failure:  : Invalid argument"_s;
        // 65536 would become 0 if it were cut to 16 bits. It must be refused with the same error
        // as a port that is no number.
        QTest::newRow("port beyond 16 bits") << u"65536"_s << u"TCP/IP connection failure:  : Invalid argument"_s;
    }

    void connectFailures()
    {
        QFETCH(QString, port);
        // The number is known only at run time, so the row carries a marker word that is replaced
        // here by the port of a bound socket.
        if (port == u"refused"_s) {
            // Bind without listening and keep the port, so nothing else can take it meanwhile.
            const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            QCOMPARE(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            QCOMPARE(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
            port = QString::number(ntohs(address.sin_port));
            CSyncSocket socket;
            // The holder is closed only after this attempt, so the refusal comes from a port that
            // is taken but has no listener.
            QVERIFY(!socket.Connect(u"127.0.0.1"_s, port, AF_INET, SOCK_STREAM));
            ::close(holder);
            QVERIFY(!socket.IsOpen());
            QCOMPARE(LastSocketError(), WSAECONNREFUSED);
            QTEST(SocketErrorText(u"TCP/IP connection failure: "_s), "text");
            return;
        }
        CSyncSocket socket;
        QVERIFY(!socket.Connect(u"127.0.0.1"_s, port, AF_INET, SOCK_STREAM));
        QVERIFY(!socket.IsOpen());
        // With no connection there is nothing to receive from, so no thread may be started.
        QVERIFY(!socket.StartReceiving());
        QTEST(SocketErrorText(u"TCP/IP connection failure: "_s), "text");
    }

    // A server that never answers the connect: a cancel or the time limit ends the wait at once,
    // where a blocking connect took minutes.
    void connectGivesUp_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("error");
        QTest::newRow("cancelled") << true << int(CTcpSocket::kConnectTimeoutMs) << WSAEINTR;
        QTest::newRow("time limit") << false << 300 << WSAETIMEDOUT;
    }

    void connectGivesUp()
    {
        QFETCH(bool, cancel);
        QFETCH(int, timeoutMs);
        CStuckListener listener;
        QVERIFY(listener.Port() != 0);
        CManualResetEvent cancelEvent;
        using Clock = std::chrono::steady_clock;
        // Holds the moment of the cancel as a plain tick count, because the canceller writes it
        // while the test thread may already be going on.
        std::atomic<Clock::rep> cancelledAt{0};
        std::thread canceller;
        if (cancel) {
            canceller = std::thread([&] {
                CLoopbackServer::Pause(200);
                // The time is stored before the event is set. The other way round, the connect
                // could end before the stored time and the delay would come out negative.
                cancelledAt = Clock::now().time_since_epoch().count();
                cancelEvent.Set();
            });
        }
        const auto start = Clock::now();
        CSyncSocket socket;
        const bool connected =
            socket.Connect(u"127.0.0.1"_s, listener.PortText(), AF_INET, SOCK_STREAM, &cancelEvent, timeoutMs);
        const auto end = Clock::now();
        // Copied at once, before the join or any other call can change the last error.
        const int error = LastSocketError();
        if (canceller.joinable()) {
            canceller.join();
        }
        QVERIFY(!connected);
        QVERIFY(!socket.IsOpen());
        QTEST(error, "error");
        // The moment at which the connect should have given up: the cancel, or the start plus the
        // limit. With a limit of 300 ms and an end after 310 ms, late is 10.
        const auto from = cancel ? Clock::time_point(Clock::duration(cancelledAt.load()))
                                 : start + std::chrono::milliseconds(timeoutMs);
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(end - from).count();
        // The lower bound catches a connect that gives up too early, the upper one a connect that
        // reacts only after a second or more.
        QVERIFY2(late >= 0 && late < 1000, qPrintable(u"ended %1 ms after it should"_s.arg(late)));
    }

    // The queue takes at most 4096 messages and twice MaxMessageBytes bytes; a server that sends
    // past either without the client reading has the connection abandoned, and what came before
    // stays readable.
    void queueBound_data()
    {
        QTest::addColumn<quint32>("maxMessageBytes");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("abandoned");
        // Empty messages add no bytes, so these two rows reach the bound on the count alone: 4096
        // fit and the next one breaks it.
        QTest::newRow("4096 empty messages") << 1000u << QByteArray(4096, '\0') << 4096 << false;
        QTest::newRow("4097 empty messages") << 1000u << QByteArray(4097, '\0') << 4096 << true;
        const QByteArray hundred = QByteArray(100, 'm') + '\0';
        // The terminators do not count here either. Two messages of 100 bytes make exactly 200,
        // twice the limit, and the extra m in the next row makes 201.
        QTest::newRow("twice the limit in bytes") << 100u << hundred + hundred << 2 << false;
        QTest::newRow("one byte more") << 100u << hundred + hundred + QByteArray("m\0", 2) << 2 << true;
    }

    void queueBound()
    {
        QFETCH(quint32, maxMessageBytes);
        QFETCH(QByteArray, bytes);
        QFETCH(int, kept);
        QFETCH(bool, abandoned);
        SetMaxMessageBytes(maxMessageBytes);
        CLoopbackServer server(SendChunksThenHold({{0, bytes}}));
        CSyncSocket socket;
        QVERIFY(ConnectAndReceive(socket, server));
        // Nothing is taken until everything has come.
        QCOMPARE(socket.GetAbandonedEvent().Wait(abandoned ? CLoopbackServer::kWaitMs : 300), abandoned);
        // Abandoning the connection does not empty the queue, so what was accepted can still be
        // taken.
        QCOMPARE(TakeMessages(socket, kept).size(), kept);
        if (abandoned) {
            // Only now that the queue is empty does a wait report the abandonment; until then the
            // queued messages come first.
            QCOMPARE(socket.WaitForReceive(CLoopbackServer::kWaitMs), SocketWait::Abandoned);
            QCOMPARE(socket.GetAbandonError(), WSAENOBUFS);
            QCOMPARE(socket.GetLastEvent(), int(CTcpSocket::kEventAbandoned));
            QCOMPARE(SocketErrorText(u"Cmd failure"_s), u"Cmd failure : No buffer space available"_s);
        } else {
            QCOMPARE(socket.WaitForReceive(100), SocketWait::TimedOut);
            QCOMPARE(socket.GetLastEvent(), 0);
        }
    }

    // The datagram modes on real UDP sockets: a read puts the sender's address in front and records
    // the sender once; a write goes to the address in front, or to every peer for 255.255.255.255
    // and with the broadcast flag, dropping a peer that cannot be sent to; the base's
    // OnDataReceived does nothing, the synchronisation socket's relays in server mode only.
    void datagramModes()
    {
        CUdpPeer a;
        CUdpPeer b;
        QVERIFY(a.fd >= 0 && b.fd >= 0);
        CSyncSocket socket;
        // The mode setters return true when they refuse a change, so false means that the mode was
        // accepted. The refusal is shown in modesPeerAddressAndLog.
        QCOMPARE(socket.SetAddressPrefixMode(true), false);
        QVERIFY(socket.Connect(u"127.0.0.1"_s, QString::number(a.Port()), AF_INET, SOCK_DGRAM));
        // The datagrams from a must go to the port that the socket itself got, which only its
        // descriptor can tell.
        const sockaddr_in local = CUdpPeer::LocalAddress(socket.GetSocket());

        // Read: the sender in front, recorded once however often it sends.
        char buffer[64] = {};
        for (const QByteArray& text : {QByteArray("hello"), QByteArray("again")}) {
            QVERIFY(a.SendTo(local, text));
            // The count includes the 16 address bytes in front, so five bytes of text are reported
            // as 21.
            QCOMPARE(socket.ReadComm(buffer, sizeof buffer, CLoopbackServer::kWaitMs), 16 + int(text.size()));
            QCOMPARE(QByteArray(buffer + 16, text.size()), text);
        }
        CPeerAddress fromA;
        std::memcpy(fromA.bytes.data(), buffer, 16);
        QVERIFY(fromA == a.Address());
        // The peer list is only touched between LockPeerList and UnlockPeerList, here and in the
        // steps below.
        socket.LockPeerList();
        QCOMPARE(socket.PeerList().size(), 1);
        QVERIFY(socket.PeerList().first() == a.Address());
        // b joins by hand, and a peer with port 0, to which nothing can be sent.
        socket.PeerList().append(b.Address());
        CPeerAddress bad = b.Address();
        bad.bytes[2] = bad.bytes[3] = 0;
        socket.PeerList().append(bad);
        socket.UnlockPeerList();
        // Fifteen bytes cannot hold the 16 bytes of the address, so the read fails with its own
        // error instead of waiting for data.
        QCOMPARE(socket.ReadComm(buffer, 15, 0), -1);
        QCOMPARE(LastSocketError(), ERROR_INVALID_USER_BUFFER);

        // Write to the address in front: only b gets the rest.
        const QByteArray direct = QByteArray(reinterpret_cast<const char*>(b.Address().bytes.data()), 16) + "direct";
        // The prefix counts as written although it does not go out: 16 + 6 = 22 is returned and b
        // gets six bytes.
        QCOMPARE(socket.WriteComm(direct.constData(), int(direct.size()), CLoopbackServer::kWaitMs),
                 int(direct.size()));
        QCOMPARE(b.Receive(), QByteArray("direct"));
        QCOMPARE(a.Receive(100), QByteArray());

        // The base relays nothing, in any mode.
        CTcpSocket plain;
        // Both modes are on and a peer is listed, so nothing but the base's own OnDataReceived
        // keeps a from getting the text.
        QCOMPARE(plain.SetServerMode(true), false);
        QCOMPARE(plain.SetAddressPrefixMode(true), false);
        QVERIFY(plain.Connect(u"127.0.0.1"_s, QString::number(a.Port()), AF_INET, SOCK_DGRAM));
        plain.LockPeerList();
        plain.PeerList().append(a.Address());
        plain.UnlockPeerList();
        QByteArray relayed = QByteArray(16, 'x') + "base";
        plain.OnDataReceived(relayed.data(), int(relayed.size()));
        QCOMPARE(a.Receive(100), QByteArray());

        // Not in server mode: the synchronisation socket relays nothing either.
        relayed = QByteArray(16, 'x') + "relay";
        socket.OnDataReceived(relayed.data(), int(relayed.size()));
        QCOMPARE(a.Receive(100), QByteArray());

        // In server mode: the broadcast address in front, and every peer gets the rest; the bad one
        // leaves the list.
        socket.Stop();
        // The modes are changed between Stop and the next Connect. The address prefixes stay on
        // from the start of the test, since Stop leaves that mode alone.
        QCOMPARE(socket.SetServerMode(true), false);
        QVERIFY(socket.Connect(u"127.0.0.1"_s, QString::number(a.Port()), AF_INET, SOCK_DGRAM));
        socket.LockPeerList();
        // The bad peer stands in the middle, so dropping it during the loop must not make the loop
        // pass over b.
        socket.PeerList() = {a.Address(), bad, b.Address()};
        socket.UnlockPeerList();
        socket.OnDataReceived(relayed.data(), int(relayed.size()));
        QCOMPARE(a.Receive(), QByteArray("relay"));
        QCOMPARE(b.Receive(), QByteArray("relay"));
        QCOMPARE(QByteArray(relayed.constData() + 4, 4), QByteArray(4, '\xFF'));
        socket.LockPeerList();
        QCOMPARE(socket.PeerList(), (QList<CPeerAddress>{a.Address(), b.Address()}));
        socket.UnlockPeerList();

        // The broadcast flag without prefixes: the whole datagram to every peer.
        socket.Stop();
        QCOMPARE(socket.SetAddressPrefixMode(false), false);
        QCOMPARE(socket.SetBroadcast(true), false);
        QVERIFY(socket.Connect(u"127.0.0.1"_s, QString::number(a.Port()), AF_INET, SOCK_DGRAM));
        socket.LockPeerList();
        socket.PeerList() = {a.Address(), b.Address()};
        socket.UnlockPeerList();
        // The length is counted once and not once for each peer: two datagrams of three bytes go
        // out and 3 is returned.
        QCOMPARE(socket.WriteComm("all", 3, CLoopbackServer::kWaitMs), 3);
        QCOMPARE(a.Receive(), QByteArray("all"));
        QCOMPARE(b.Receive(), QByteArray("all"));
        socket.Stop();
        // Stop clears the broadcast flag, unlike the prefix mode, so it has to be set again for a
        // later connection.
        QVERIFY(!socket.IsBroadcast());
    }

    void parsePort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("plain") << u"4001"_s << 4001;
        // Text after the digits is ignored, while anything but a digit in front, such as a blank
        // or a sign, gives 0. That value stands for refusal, as 0 is no port to connect to.
        QTest::newRow("digits then text") << u"4001x"_s << 4001;
        QTest::newRow("largest") << u"65535"_s << 65535;
        // Cut to 16 bits, 70000 would become 4464 and the socket would try a port that nobody
        // named.
        QTest::newRow("too large is refused, not cut to 16 bits") << u"70000"_s << 0;
        QTest::newRow("huge") << u"99999999999999"_s << 0;
        QTest::newRow("leading blank") << u" 4001"_s << 0;
        QTest::newRow("sign") << u"+4001"_s << 0;
        QTest::newRow("letters") << u"abc"_s << 0;
        QTest::newRow("empty") << QString() << 0;
    }

    void parsePort()
    {
        QFETCH(QString, text);
        QTEST(int(CTcpSocket::ParsePort(text)), "port");
    }

    // After Stop the same socket connects again and holds nothing of the old connection.
    void reconnectAfterStop()
    {
        CSyncSocket socket;
        {
            CLoopbackServer first(SendChunksThenHold({{0, QByteArray("old\0stale\0", 10)}}));
            QVERIFY(ConnectAndReceive(socket, first));
            // Makes sure that at least one message is queued and not taken when Stop is called, so
            // there is something to discard.
            QVERIFY(socket.GetReceiveEvent().Wait(CLoopbackServer::kWaitMs));
            socket.Stop();
        }
        CLoopbackServer second(SendChunksThenHold({{0, QByteArray("new\0", 4)}}));
        QVERIFY(ConnectAndReceive(socket, second));
        // A message left over from the first connection would stand in front of new and fail the
        // comparison.
        QCOMPARE(TakeMessages(socket, 1), QList<QByteArray>{"new"});
    }

    // The modes change only while no receive thread runs; the peer's address is the server's; an
    // abandoned connection is logged and its event posted to the log window's parent.
    void modesPeerAddressAndLog()
    {
        // The log window's parent: counts the posted connection events.
        class CParent : public QObject
        {
        public:
            // Posted events are delivered on the thread of the receiving object, here the test's,
            // so codes needs no lock.
            bool event(QEvent* e) override
            {
                if (e->type() == CSocketEvent::kType) {
                    codes << static_cast<CSocketEvent*>(e)->GetCode();
                    return true;
                }
                return QObject::event(e);
            }
            QList<int> codes;
        };
        class CLog : public ISyncLogWindow
        {
        public:
            bool IsWindow() const override { return true; }
            void AppendText(const QString& text) override
            {
                // The text can be appended on another thread than the test's, so the mutex guards
                // the list here and where the test reads it.
                const std::lock_guard lock(mutex);
                texts << text;
            }
            QObject* GetParent() const override { return parent; }
            std::mutex mutex;
            QStringList texts;
            QObject* parent = nullptr;
        };
        CParent parent;
        CLog log;
        log.parent = &parent;

        CLoopbackServer server([](CLoopbackServer& self, int client) {
            self.release.Wait(CLoopbackServer::kWaitMs);
            self.Disown();
            ::close(client);
        });
        CSyncSocket socket;
        // The socket keeps using the window while it receives, so log and parent are declared
        // before it and destroyed after it.
        socket.SetLogWindow(&log);
        QCOMPARE(socket.SetServerMode(true), false);
        QVERIFY(socket.IsServerMode());
        QCOMPARE(socket.SetServerMode(false), false);
        QVERIFY(ConnectAndReceive(socket, server));
        // A receive thread is running, so the change is refused with true and the mode keeps its
        // old value, as the next line checks.
        QCOMPARE(socket.SetAddressPrefixMode(true), true);
        QVERIFY(!socket.IsAddressPrefixMode());
        QVERIFY(!socket.IsBroadcast());

        CPeerAddress address;
        QVERIFY(socket.GetPeerAddress(address));
        CPeerAddress expected;
        expected.bytes[0] = AF_INET;
        expected.bytes[2] = static_cast<unsigned char>(server.Port() >> 8);
        expected.bytes[3] = static_cast<unsigned char>(server.Port() & 0xFF);
        expected.bytes[4] = 127;
        expected.bytes[7] = 1;
        QVERIFY(address == expected);
        expected.bytes[12] = 9; // beyond the compared part
        QVERIFY(address == expected);
        // Flipping the lowest bit changes the port whatever its number, so the two addresses must
        // now differ.
        expected.bytes[3] ^= 1;
        QVERIFY(!(address == expected));

        server.release.Set();
        QCOMPARE(socket.WaitForReceive(CLoopbackServer::kWaitMs), SocketWait::Abandoned);
        // The event is posted and not sent, so this macro is needed: it keeps the event loop
        // running until the code arrives or its time is up.
        QTRY_COMPARE(parent.codes, QList<int>{CTcpSocket::kEventAbandoned});
        {
            // The block gives the mutex back before Stop, so the test does not hold it while the
            // receive thread is being ended.
            const std::lock_guard lock(log.mutex);
            QCOMPARE(log.texts, QStringList{u"Connection Abandonned\r\n"_s});
        }
        socket.Stop();
        // The address belongs to the connection and is gone with it, while the modes can be
        // changed again.
        QVERIFY(!socket.GetPeerAddress(address));
        QCOMPARE(socket.SetAddressPrefixMode(true), false);
        QVERIFY(socket.IsAddressPrefixMode());
    }
};

// Builds a main with a core application, whose event handling delivers the posted socket events,
// and needs no display.
QTEST_GUILESS_MAIN(TestSyncSocket)
#include "tst_syncsocket.moc"
