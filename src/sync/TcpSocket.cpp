/*
 * Connects a socket, reads it on a thread of its own, cuts the bytes into messages and queues them
 * for another thread. Connect stores the socket and StartReceiving launches ReceiveLoop, which
 * passes bytes from ReadComm through the framer to Enqueue; PopMessage takes the messages out
 * again. A failed read, an oversized message or a full queue goes through Abandon, after which the
 * thread stays parked until Stop. Stop joins the thread before it closes the socket and clears the
 * shared state, so a new Connect starts afresh.
 */
#include "sync/TcpSocket.h"

#include "platform/CodePage.h"
#include "platform/HResult.h"
#include "platform/Numbers.h"
#include "platform/Settings.h"
#include "sync/ReplyFramer.h"
#include "sync/SocketError.h"
#include "sync/SyncSettings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

using namespace pellix::sync;

namespace {

// In address prefix mode the first 16 bytes hold the sender, which leaves 8176 for a datagram's
// content.
constexpr int kReadBufferBytes = 8192;
// How long one read waits before the receive thread looks at the stop request again; Stop also
// shuts the socket down, which wakes the read at once.
constexpr int kReadSliceMs = 50;
// How long StartReceiving waits for the new thread to report that it runs.
constexpr int kReadyTimeoutMs = 10000;
constexpr int kQueueLockSliceMs = 10;

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline for poll: -1 without a limit, never below 0.
int RemainingMs(bool unlimited, Clock::time_point deadline)
{
    if (unlimited) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cap of 1 << 30 ms, about 12 days, keeps the cast within int. Less than a whole
    // millisecond counts as 0, with which poll looks once and does not wait.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// poll for one socket, resumed after a signal with the time that is left; the poll result.
int PollFor(int socket, short events, int timeoutMs)
{
    const bool unlimited = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    for (;;) {
        // poll also reports errors and hang-ups that were not asked for, so a positive result
        // means only that the next call will not wait; that call tells whether it worked.
        pollfd entry{socket, events, 0};
        const int result = ::poll(&entry, 1, RemainingMs(unlimited, deadline));
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

// How often a connect under way looks at the cancel request.
constexpr int kConnectSliceMs = 20;

// Connects without blocking: the wait for the server goes in short slices, so that a cancel or the
// time limit ends it, where a blocking connect to a server that never answers took minutes.
bool ConnectSocket(int socket, const sockaddr* address, socklen_t length, const CManualResetEvent* cancel,
                   Clock::time_point deadline, bool unlimited, int& error)
{
    // Kept to restore the blocking mode at the end. The failure paths leave the socket
    // non-blocking, which does no harm because Connect closes it.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = errno;
        return false;
    }
    if (::connect(socket, address, length) != 0) {
        // A connect interrupted by a signal goes on in the background just as one in progress
        // does, so both are waited for here instead of being called again.
        if (errno != EINPROGRESS && errno != EINTR) {
            error = errno;
            return false;
        }
        for (;;) {
            if (cancel != nullptr && cancel->IsSet()) {
                // PollFor resumes after signals, so EINTR here stands for the caller's cancel, and
                // Connect stops trying further addresses when it sees it.
                error = EINTR;
                return false;
            }
            const int left = RemainingMs(unlimited, deadline);
            if (left == 0) {
                error = ETIMEDOUT;
                return false;
            }
            // With 50 ms left the slices are about 20, 20 and 10; without a limit each is 20.
            const int slice = left < 0 ? kConnectSliceMs : std::min(left, kConnectSliceMs);
            const int ready = PollFor(socket, POLLOUT, slice);
            if (ready < 0) {
                error = errno;
                return false;
            }
            if (ready > 0) {
                break;
            }
        }
        // Writable means that the attempt is over, not that it succeeded. SO_ERROR holds the
        // outcome, 0 for a connection.
        int pending = 0;
        socklen_t size = sizeof pending;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
            error = errno;
            return false;
        }
        if (pending != 0) {
            error = pending;
            return false;
        }
    }
    // The rest of the socket's work waits with poll itself.
    if (::fcntl(socket, F_SETFL, flags) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// The handheld's 16-byte address: the family in host order, then the port and address in network
// order, then zeros.
CPeerAddress ToPeerAddress(const sockaddr_in& address)
{
    // AF_INET is 2, so the first two bytes are 2 and 0. Port 8080 (0x1F90) follows as 0x1F, 0x90,
    // copied as it stands because sin_port is already in network order.
    CPeerAddress peer;
    const auto family = static_cast<quint16>(address.sin_family);
    peer.bytes[0] = static_cast<unsigned char>(family & 0xFFu);
    peer.bytes[1] = static_cast<unsigned char>(family >> 8);
    std::memcpy(&peer.bytes[2], &address.sin_port, 2);
    std::memcpy(&peer.bytes[4], &address.sin_addr, 4);
    return peer;
}

// The reverse of ToPeerAddress. The last eight bytes are not read, and port and address need no
// swapping.
sockaddr_in FromPeerAddress(const CPeerAddress& peer)
{
    sockaddr_in address{};
    address.sin_family = static_cast<sa_family_t>(peer.bytes[0] | (peer.bytes[1] << 8));
    std::memcpy(&address.sin_port, &peer.bytes[2], 2);
    std::memcpy(&address.sin_addr, &peer.bytes[4], 4);
    return address;
}

// Looks at the IPv4 address alone. Family and port do not matter, so a sender need not fill in a
// port to reach all peers.
bool IsBroadcastAddress(const CPeerAddress& peer)
{
    return peer.bytes[4] == 0xFF && peer.bytes[5] == 0xFF && peer.bytes[6] == 0xFF && peer.bytes[7] == 0xFF;
}

constexpr int kPrefixBytes = 16;

} // namespace

// Family, port and IPv4 address make up the first eight bytes; the filler behind them does not
// make a different peer. The search in NotePeer relies on this.
bool CPeerAddress::operator==(const CPeerAddress& other) const
{
    return std::equal(bytes.begin(), bytes.begin() + 8, other.bytes.begin());
}

// The limit is read once per object, so a changed setting applies to sockets made later.
// m_maxMessageBytes must stay declared before m_queue, because members are initialised in the
// order of their declaration.
CTcpSocket::CTcpSocket() : m_maxMessageBytes(pellix::settings::MaxMessageBytes()), m_queue(m_maxMessageBytes) {}

// By now an override of OnEvent in a derived class can no longer be reached, so such a class calls
// Stop in its own destructor. This second Stop then finds no thread and no socket.
CTcpSocket::~CTcpSocket()
{
    Stop();
}

quint16 CTcpSocket::ParsePort(const QString& text)
{
    // A sign or a blank in front is refused here, before the number is read. The result 0 means no
    // valid port: "8080" gives 8080, "70000" gives 0.
    if (text.isEmpty() || text.at(0) < u'0' || text.at(0) > u'9') {
        return 0;
    }
    // Leading digits as C's atol reads them; a value beyond the port range is refused rather than
    // cut to 16 bits, which would reach some other port.
    const std::int32_t value = pellix::LeadingInt32(text);
    return value > 0 && value <= 65535 ? static_cast<quint16>(value) : 0;
}

// Tries the looked-up addresses in order until one connects. The addresses share one deadline,
// which starts after the name lookup, so a slow first address leaves less time for the next.
bool CTcpSocket::Connect(const QString& host, const QString& port, int family, int type,
                         const CManualResetEvent* cancel, int timeoutMs)
{
    if (IsOpen() || IsReceiving()) {
        SetLastSocketError(10056); // already connected
        return false;
    }
    const quint16 portNumber = ParsePort(port);
    if (portNumber == 0) {
        SetLastSocketError(WSAEINVAL);
        return false;
    }
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = type;
    hints.ai_flags = AI_NUMERICSERV;
    const QByteArray hostBytes = pellix::ToCodePage(host, pellix::settings::WireCodePage());
    // getaddrinfo reads a C string and would stop at the NUL, looking up a different, shorter
    // name.
    if (hostBytes.contains('\0')) {
        SetLastSocketError(WSAHOST_NOT_FOUND);
        return false;
    }
    // Formatted anew from the checked number, because AI_NUMERICSERV accepts digits only.
    const QByteArray portText = pellix::FormatUInt(portNumber);
    addrinfo* addresses = nullptr;
    // A null node is this machine's loopback address.
    const int lookup =
        ::getaddrinfo(hostBytes.isEmpty() ? nullptr : hostBytes.constData(), portText.constData(), &hints, &addresses);
    if (lookup != 0) {
        SetLastSocketError(WsaErrorFromAddrInfo(lookup));
        return false;
    }
    const bool unlimited = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    int lastError = ECONNREFUSED;
    for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        const int socket = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (socket < 0) {
            lastError = errno;
            continue;
        }
        int error = 0;
        if (ConnectSocket(socket, address->ai_addr, address->ai_addrlen, cancel, deadline, unlimited, error)) {
            ::freeaddrinfo(addresses);
            // The type goes in before the socket, so whoever sees an open socket also finds its
            // type.
            m_socketType.store(type);
            m_socket.store(socket);
            SetLastSocketError(WSA_NO_ERROR);
            return true;
        }
        lastError = error;
        ::close(socket);
        // A cancel or the time limit ends the whole connect, not just this address.
        if (error == EINTR || error == ETIMEDOUT) {
            break;
        }
    }
    ::freeaddrinfo(addresses);
    SetLastSocketError(WsaErrorFromErrno(lastError));
    return false;
}

bool CTcpSocket::StartReceiving()
{
    if (IsReceiving() || !IsOpen()) {
        return false;
    }
    // Stop leaves its flag and its event set. Without clearing both, the new thread would leave
    // its read loop at once, or not stay parked after an abandonment.
    m_readyEvent.Reset();
    m_stopEvent.Reset();
    m_stopRequested.store(false);
    try {
        m_thread = std::thread(&CTcpSocket::ThreadProc, this);
    } catch (const std::system_error&) {
        SetLastSocketError(WSASYSCALLFAILURE);
        return false;
    }
    // ReceiveLoop sets this event as its first act, so true means that the thread is running, not
    // that anything has arrived.
    const bool ready = m_readyEvent.Wait(kReadyTimeoutMs);
    m_readyEvent.Reset();
    return ready;
}

// A positive result is the number of bytes, 0 means nothing to read for now, and -1 that reading
// cannot go on. ReceiveLoop depends on the difference: it reads again after 0 and abandons the
// connection after -1.
int CTcpSocket::ReadComm(char* buffer, int size, int timeoutMs)
{
    const int socket = m_socket.load();
    if (buffer == nullptr || size <= 0 || socket == -1) {
        return 0;
    }
    const bool prefixed = m_addressPrefixMode.load();
    // The sender's address alone takes 16 bytes of the buffer.
    if (prefixed && size < kPrefixBytes) {
        SetLastSocketError(ERROR_INVALID_USER_BUFFER);
        return -1;
    }
    const int ready = PollFor(socket, POLLIN, timeoutMs);
    if (ready <= 0) {
        SetLastSocketError(ready == 0 ? WSAETIMEDOUT : WsaErrorFromErrno(errno));
        return 0;
    }
    if (prefixed) {
        return ReadDatagram(socket, buffer, size);
    }
    ssize_t count = 0;
    do {
        count = ::recv(socket, buffer, static_cast<size_t>(size), 0);
    } while (count < 0 && errno == EINTR);
    // size is above 0 here, so a count of 0 can only be the peer's orderly close.
    if (count == 0) {
        SetLastSocketError(WSAEDISCON);
        return -1;
    }
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        SetLastSocketError(WsaErrorFromErrno(errno));
        return -1;
    }
    return static_cast<int>(count);
}

// The mode decides where the bytes go: to the address in the first 16 bytes, to the listed peers,
// or to the connected peer. Counts include the prefix, so a complete write returns length in each
// mode and SendAndWait can compare the two.
int CTcpSocket::WriteComm(const char* data, int length, int timeoutMs)
{
    const int socket = m_socket.load();
    if (data == nullptr || socket == -1 || length <= 0) {
        return 0;
    }
    const bool prefixed = m_addressPrefixMode.load();
    if (prefixed || m_broadcast.load()) {
        if (prefixed && length < kPrefixBytes) {
            SetLastSocketError(WSAEINVAL);
            return -1;
        }
        const int ready = PollFor(socket, POLLOUT, timeoutMs);
        if (ready <= 0) {
            SetLastSocketError(ready == 0 ? WSAETIMEDOUT : WsaErrorFromErrno(errno));
            return 0;
        }
        CPeerAddress destination;
        if (prefixed) {
            std::memcpy(destination.bytes.data(), data, kPrefixBytes);
        }
        // destination is filled only in prefix mode, so the mode has to be tested first. Without
        // prefixes this branch is reached in broadcast mode alone, and the whole buffer is
        // content.
        if (!prefixed || IsBroadcastAddress(destination)) {
            const int offset = prefixed ? kPrefixBytes : 0;
            const int sent = SendToPeers(socket, data + offset, length - offset);
            // SendToPeers gives 1 for success, not a byte count. Its 0 (no peers) and -1 (no peer
            // got it) are passed on.
            return sent > 0 ? length : sent;
        }
        const sockaddr_in address = FromPeerAddress(destination);
        ssize_t count = 0;
        do {
            count = ::sendto(socket, data + kPrefixBytes, static_cast<size_t>(length - kPrefixBytes),
                             MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            SetLastSocketError(WsaErrorFromErrno(errno));
            return -1;
        }
        // With length 116, 100 bytes go out and 116 is returned.
        return static_cast<int>(count) + kPrefixBytes;
    }
    // Sends until everything is out or the time is up, so a bounded write never blocks beyond its
    // bound; the count may then be short.
    const bool unlimited = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    int sent = 0;
    while (sent < length) {
        // Each turn waits only for what is left of the one deadline. If send takes 600 of 1000
        // bytes, the next turn starts at offset 600; if the time then runs out, 600 is returned.
        const int ready = PollFor(socket, POLLOUT, RemainingMs(unlimited, deadline));
        if (ready <= 0) {
            SetLastSocketError(ready == 0 ? WSAETIMEDOUT : WsaErrorFromErrno(errno));
            break;
        }
        const ssize_t count =
            ::send(socket, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            SetLastSocketError(WsaErrorFromErrno(errno));
            // Bytes already handed over are reported even though the connection failed, so a
            // caller must compare the result with length and not just test for -1.
            return sent > 0 ? sent : -1;
        }
        sent += static_cast<int>(count);
    }
    return sent;
}

int CTcpSocket::ReadDatagram(int socket, char* buffer, int size)
{
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t count = 0;
    do {
        // The content goes in behind the space for the sender, whose address is known only after
        // the call. A datagram of 100 bytes returns 116 and an empty one 16, so neither looks like
        // the 0 for nothing read.
        count = ::recvfrom(socket, buffer + kPrefixBytes, static_cast<size_t>(size - kPrefixBytes), 0,
                           reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        SetLastSocketError(WsaErrorFromErrno(errno));
        return -1;
    }
    // An empty datagram is a message; an empty read of a stream is the peer's close.
    if (count == 0 && m_socketType.load() != SOCK_DGRAM) {
        SetLastSocketError(WSAEDISCON);
        return -1;
    }
    CPeerAddress sender;
    if (fromLength >= sizeof from && from.sin_family == AF_INET) {
        sender = ToPeerAddress(from);
    } else {
        // A stream names no sender: it is the connected peer.
        GetPeerAddress(sender);
    }
    std::memcpy(buffer, sender.bytes.data(), kPrefixBytes);
    NotePeer(sender);
    return static_cast<int>(count) + kPrefixBytes;
}

void CTcpSocket::NotePeer(const CPeerAddress& peer)
{
    LockPeerList();
    const qsizetype known = m_peerList.indexOf(peer);
    if (known >= 0) {
        // Equality covers only the first eight bytes, so this renews the remaining ones and keeps
        // a single entry for each peer.
        m_peerList[known] = peer;
    } else {
        m_peerList.append(peer);
    }
    UnlockPeerList();
}

// Gives 0 when the list is empty, 1 when at least one peer got the whole content, and -1 when none
// did. The list stays locked throughout, so NotePeer on the receive thread waits meanwhile.
int CTcpSocket::SendToPeers(int socket, const char* data, int length)
{
    LockPeerList();
    if (m_peerList.isEmpty()) {
        UnlockPeerList();
        return 0;
    }
    bool anySent = false;
    int lastError = WSA_NO_ERROR;
    for (qsizetype i = 0; i < m_peerList.size();) {
        const sockaddr_in address = FromPeerAddress(m_peerList.at(i));
        ssize_t count = 0;
        do {
            count = ::sendto(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (count < 0 && errno == EINTR);
        if (count == length) {
            anySent = true;
            ++i;
        } else {
            lastError = count < 0 ? WsaErrorFromErrno(errno) : WSAEMSGSIZE;
            // A peer that cannot be sent to leaves the list until NotePeer hears from it again.
            // The index stays, because the next peer has moved into this place.
            m_peerList.removeAt(i);
        }
    }
    UnlockPeerList();
    if (!anySent) {
        SetLastSocketError(lastError);
        return -1;
    }
    return 1;
}

// m_mutex is held only while m_held changes, so the lock itself can stay taken from LockQueue to
// UnlockQueue. It is not recursive: a holder that asks again with a negative timeout waits for
// ever.
bool CTcpSocket::CQueueLock::LockFor(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const auto free = [this] { return !m_held; };
    if (timeoutMs < 0) {
        m_released.wait(lock, free);
    } else if (!m_released.wait_for(lock, std::chrono::milliseconds(timeoutMs), free)) {
        return false;
    }
    m_held = true;
    return true;
}

void CTcpSocket::CQueueLock::Unlock()
{
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
    }
    // Only one waiter can take the lock, so waking one is enough.
    m_released.notify_one();
}

bool CTcpSocket::LockQueue(int timeoutMs)
{
    return m_queueLock.LockFor(timeoutMs);
}

void CTcpSocket::UnlockQueue()
{
    m_queueLock.Unlock();
}

// Takes no lock itself; the caller holds the queue lock around it. Otherwise Enqueue could add a
// message between the test for empty and the reset, and that message would lie in the queue
// without a signal.
std::optional<QByteArray> CTcpSocket::PopMessage()
{
    std::optional<QByteArray> message = m_queue.Pop();
    if (m_queue.IsEmpty()) {
        m_receiveEvent.Reset();
    }
    return message;
}

// Must not be called on the receive thread, for instance from OnEvent, since a thread cannot join
// itself, nor by a holder of the queue lock, for which it would wait for ever. Calling it again is
// harmless.
void CTcpSocket::Stop()
{
    // Set before the shutdown: the read that the shutdown wakes then fails with the flag already
    // up, and ReceiveLoop does not report a deliberate stop as an abandonment.
    m_stopRequested.store(true);
    const int socket = m_socket.load();
    if (socket != -1) {
        ::shutdown(socket, SHUT_RDWR);
    }
    // Wakes a thread that is parked after an abandonment; the shutdown alone would not reach it.
    m_stopEvent.Set();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Closed only after the join, because the system may give the same number to another file at
    // once and the thread would then read from that.
    if (socket != -1) {
        ::close(socket);
        m_socket.store(-1);
    }
    m_queueLock.LockFor(-1);
    m_queue.Clear();
    m_receiveEvent.Reset();
    m_queueLock.Unlock();
    // The thread has ended, so nothing can signal the abandonment again after this reset. The
    // server and prefix modes survive a Stop, the broadcast mode does not.
    m_abandonedEvent.Reset();
    m_abandonError.store(0);
    m_readyEvent.Reset();
    m_broadcast.store(false);
    LockPeerList();
    m_peerList.clear();
    UnlockPeerList();
}

void CTcpSocket::Close()
{
    Stop();
}

// On false the caller's address is left as it was. Peers other than IPv4 give false, as the
// 16-byte form has no room for them.
bool CTcpSocket::GetPeerAddress(CPeerAddress& address) const
{
    const int socket = m_socket.load();
    if (socket == -1) {
        return false;
    }
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET) {
        return false;
    }
    address = ToPeerAddress(peer);
    return true;
}

// True means refused: the receive thread runs and the mode stays as it was. The two setters below
// work the same way, so a mode does not change in the middle of a run.
bool CTcpSocket::SetServerMode(bool on)
{
    const bool receiving = IsReceiving();
    if (!receiving) {
        m_serverMode.store(on);
    }
    return receiving;
}

bool CTcpSocket::SetAddressPrefixMode(bool on)
{
    const bool receiving = IsReceiving();
    if (!receiving) {
        m_addressPrefixMode.store(on);
    }
    return receiving;
}

bool CTcpSocket::SetBroadcast(bool on)
{
    const bool receiving = IsReceiving();
    if (!receiving) {
        m_broadcast.store(on);
    }
    return receiving;
}

void CTcpSocket::OnDataReceived(char*, int) {}

void CTcpSocket::OnEvent(int) {}

void CTcpSocket::ThreadProc()
{
    ReceiveLoop();
}

void CTcpSocket::Abandon(int errorCode)
{
    // The code is stored before the event is set, so a waiter that sees the event also finds the
    // reason. A missing code becomes WSAECONNRESET, because 0 would read as no abandonment.
    m_abandonError.store(errorCode != WSA_NO_ERROR ? errorCode : WSAECONNRESET);
    OnEvent(kEventAbandoned);
    m_abandonedEvent.Set();
}

CTcpSocket::Queued CTcpSocket::Enqueue(QByteArray message)
{
    // Short waits, so that a Stop while the worker holds the lock still ends this thread.
    while (!m_queueLock.LockFor(kQueueLockSliceMs)) {
        if (m_stopRequested.load()) {
            return Queued::Stopping;
        }
    }
    const bool queued = m_queue.Push(std::move(message));
    if (queued) {
        // Signalled while the lock is still held, so it cannot cross with the reset in PopMessage.
        m_receiveEvent.Set();
    }
    m_queueLock.Unlock();
    return queued ? Queued::Yes : Queued::Full;
}

void CTcpSocket::ReceiveLoop()
{
    m_readyEvent.Set();
    // Local to the thread, so half a message from one connection never joins the start of the
    // next.
    CReplyFramer framer(m_maxMessageBytes);
    char buffer[kReadBufferBytes];
    bool abandoned = false;
    while (!abandoned && !m_stopRequested.load()) {
        const int count = ReadComm(buffer, kReadBufferBytes, kReadSliceMs);
        if (count == 0) {
            continue;
        }
        if (count < 0) {
            // After a Stop the failed read is the expected result of the shutdown and is not
            // reported.
            if (!m_stopRequested.load()) {
                Abandon(LastSocketError());
            }
            abandoned = true;
            break;
        }
        Queued queued = Queued::Yes;
        // The framer's result tells of an overlong message only; the lambda keeps in queued
        // whether the queue was full or a stop came.
        const CReplyFramer::Result framed = framer.Feed(buffer, count, [this, &queued](QByteArray message) {
            queued = Enqueue(std::move(message));
            return queued == Queued::Yes;
        });
        if (framed == CReplyFramer::Result::TooLong) {
            Abandon(WSAEMSGSIZE);
            abandoned = true;
        } else if (queued == Queued::Full) {
            Abandon(WSAENOBUFS);
            abandoned = true;
        } else if (queued == Queued::Stopping) {
            break;
        }
    }
    framer.Reset();
    if (abandoned) {
        // Every further read would fail at once: wait for Stop instead of reading again.
        m_stopEvent.Wait();
    }
}
