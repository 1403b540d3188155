#pragma once

#include "platform/ManualResetEvent.h"
#include "sync/MessageQueue.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// A 16-byte IPv4 socket address (family, port, address, 8 zero bytes); two are equal when their
// family, port and address are.
struct CPeerAddress
{
    std::array<unsigned char, 16> bytes{};
    bool operator==(const CPeerAddress& other) const;
};

// The client side of one TCP connection, with a receive thread that cuts the incoming stream into
// messages at NUL bytes and queues them. Failures record a Windows Sockets code for the calling
// thread (SocketError.h). The worker connects, sends, takes messages and stops; the receive thread
// only reads and queues.
//
// The queue holds at most CMessageQueue::kMaxMessages (4096) messages and at most twice
// MaxMessageBytes bytes together; a server that sends past either bound, like one whose message passes
// MaxMessageBytes, has the connection abandoned, so it can neither fill the memory nor keep the
// worker busy for ever.
class CTcpSocket
{
public:
    // The event code raised when the connection is abandoned: a failed read, the peer closing, a
    // message above the size limit, or a full queue.
    static constexpr int kEventAbandoned = 2;
    // How long Connect waits for the server to answer unless told otherwise.
    static constexpr int kConnectTimeoutMs = 30000;

    CTcpSocket();
    virtual ~CTcpSocket();
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    // Connects to the host (a name or a numeric address; empty means this machine) and the port
    // text. `family` AF_INET resolves IPv4 only, AF_INET6 IPv6 only, AF_UNSPEC both, trying each
    // address in turn. The wait for the server looks at `cancel` every few milliseconds and gives up
    // after `timeoutMs` (negative: no limit). False when already open or on any failure, which
    // closes what was made and records WSAEINVAL for a port that is no port, WSAEINTR for a cancel,
    // WSAETIMEDOUT when the time ran out.
    bool Connect(const QString& host, const QString& port, int family, int type,
                 const CManualResetEvent* cancel = nullptr, int timeoutMs = kConnectTimeoutMs);
    // Starts the receive thread; true when it signalled ready within 10 s. False when a thread exists
    // already or the socket is not open.
    bool StartReceiving();

    // Up to `size` bytes: the count, 0 on timeout (or a null buffer, zero size, closed socket), -1 on an
    // error or when the peer has closed. A negative timeout waits without a limit.
    // In address-prefix mode one datagram lands 16 bytes into the buffer behind its sender's
    // address, the count includes those 16 bytes, and the sender joins the peer list; a buffer under
    // 16 bytes is refused with ERROR_INVALID_USER_BUFFER.
    int ReadComm(char* buffer, int size, int timeoutMs);
    // Sends `length` bytes, never waiting beyond the timeout (negative: no limit): the count sent, fewer
    // when the time ran out; 0 when nothing went out in time or the socket is not open or `data` is
    // null; -1 on an error before anything was sent.
    // In address-prefix mode the first 16 bytes are the destination's address and the rest goes to
    // it; to every peer of the list when that address is 255.255.255.255, as with the broadcast
    // flag. A peer to which the send fails leaves the list. The count then is `length` when at least
    // one peer got the datagram, 0 for an empty list, -1 when every send failed.
    int WriteComm(const char* data, int length, int timeoutMs);
    // Data received in one of the datagram modes; the base does nothing, and the receive thread never
    // calls it.
    virtual void OnDataReceived(char* data, int length);

    // The queue lock: false only when the wait timed out (a negative timeout waits without a limit).
    // PopMessage must be called with it held.
    bool LockQueue(int timeoutMs);
    void UnlockQueue();
    // The oldest message without its NUL; nothing when the queue is empty.
    std::optional<QByteArray> PopMessage();

    // Signalled while the queue holds a message.
    const CManualResetEvent& GetReceiveEvent() const { return m_receiveEvent; }
    // Signalled by the receive thread once it runs (StartReceiving resets it again).
    const CManualResetEvent& GetReadyEvent() const { return m_readyEvent; }
    // Signalled once the connection counts as abandoned, until Stop.
    const CManualResetEvent& GetAbandonedEvent() const { return m_abandonedEvent; }
    // The code of the failure that abandoned the connection (WSAECONNRESET, WSAEDISCON for an orderly
    // close by the peer, WSAEMSGSIZE for a message above the limit); 0 while it is not abandoned.
    int GetAbandonError() const { return m_abandonError.load(); }

    // Shuts the connection down (both directions, so the peer sees an orderly close and the receive
    // thread wakes at once), joins the receive thread, then closes the socket; the queue is emptied and
    // the socket can connect again. Not to be called with the queue lock held. A derived class whose
    // OnEvent uses its own members calls Stop in its destructor.
    void Stop();
    // The same as Stop: a socket is never closed under a receive thread that still uses it.
    void Close();

    bool IsOpen() const { return m_socket.load() != -1; }
    bool IsReceiving() const { return m_thread.joinable(); }
    int GetSocket() const { return m_socket.load(); }
    // The connected peer's IPv4 address; false when not open or the peer is no IPv4 address.
    bool GetPeerAddress(CPeerAddress& address) const;

    // The datagram modes, for a socket connected with SOCK_DGRAM; nothing in the program switches
    // them on. The setters change a flag only while no receive thread runs and return whether one
    // runs. Stop turns the broadcast flag off.
    bool IsServerMode() const { return m_serverMode.load(); }
    bool IsAddressPrefixMode() const { return m_addressPrefixMode.load(); }
    bool IsBroadcast() const { return m_broadcast.load(); }
    bool SetServerMode(bool on);
    bool SetAddressPrefixMode(bool on);
    bool SetBroadcast(bool on);

    // The datagram peers, read and changed only between LockPeerList and UnlockPeerList.
    void LockPeerList() { m_peerListMutex.lock(); }
    void UnlockPeerList() { m_peerListMutex.unlock(); }
    QList<CPeerAddress>& PeerList() { return m_peerList; }
    // The limit on one incoming message in bytes; read from the settings at construction.
    quint32 GetMaxMessageBytes() const { return m_maxMessageBytes; }

    // The port of a text starting with a decimal digit; 0 for anything else or a value above 65535.
    static quint16 ParsePort(const QString& text);

protected:
    // Called on the receive thread; the base does nothing.
    virtual void OnEvent(int code);
    // The body of the receive thread.
    virtual void ReceiveLoop();

    bool StopRequested() const { return m_stopRequested.load(); }

private:
    // The queue lock: held across the worker's handling of one message, taken with a time bound.
    // (Built on a condition variable rather than std::timed_mutex, whose timed wait the thread
    // sanitizer cannot follow.)
    class CQueueLock
    {
    public:
        bool LockFor(int timeoutMs); // a negative timeout waits without a limit
        void Unlock();

    private:
        std::mutex m_mutex;
        std::condition_variable m_released;
        bool m_held = false;
    };

    enum class Queued
    {
        Yes,
        Full,
        Stopping,
    };

    void ThreadProc();
    void Abandon(int errorCode);
    Queued Enqueue(QByteArray message);
    int ReadDatagram(int socket, char* buffer, int size);
    int SendToPeers(int socket, const char* data, int length);
    void NotePeer(const CPeerAddress& peer);

    CManualResetEvent m_readyEvent;
    std::atomic<int> m_socket{-1};
    CQueueLock m_queueLock;
    CManualResetEvent m_receiveEvent;
    CManualResetEvent m_abandonedEvent;
    CManualResetEvent m_stopEvent;
    quint32 m_maxMessageBytes;
    CMessageQueue m_queue;
    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_abandonError{0};
    std::atomic<int> m_socketType{0};
    std::atomic<bool> m_serverMode{false};
    std::atomic<bool> m_addressPrefixMode{false};
    std::atomic<bool> m_broadcast{false};
    std::mutex m_peerListMutex;
    QList<CPeerAddress> m_peerList;
};
