#include "sync/TcpSocket.h"

#include "platform/CodePage.h"
#include "platform/Numbers.h"
#include "platform/Settings.h"
#include "sync/SocketError.h"
#include "sync/SyncSettings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

using namespace pellix::sync;

namespace {

constexpr int kReadBufferBytes = 8192;
// How long one read waits before the receive thread looks at the stop request again; Stop also
// shuts the socket down, which wakes the read at once.
constexpr int kReadSliceMs = 50;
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
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// poll for one socket, resumed after a signal with the time that is left; the poll result.
int PollFor(int socket, short events, int timeoutMs)
{
    const bool unlimited = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    for (;;) {
        pollfd entry{socket, events, 0};
        const int result = ::poll(&entry, 1, RemainingMs(unlimited, deadline));
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

// A blocking connect; a signal does not abandon the connection under way.
bool ConnectSocket(int socket, const sockaddr* address, socklen_t length, int& error)
{
    if (::connect(socket, address, length) == 0) {
        return true;
    }
    if (errno != EINTR) {
        error = errno;
        return false;
    }
    if (PollFor(socket, POLLOUT, -1) < 0) {
        error = errno;
        return false;
    }
    int pending = 0;
    socklen_t size = sizeof pending;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
        error = errno;
        return false;
    }
    error = pending;
    return pending == 0;
}

} // namespace

bool CPeerAddress::operator==(const CPeerAddress& other) const
{
    return std::equal(bytes.begin(), bytes.begin() + 8, other.bytes.begin());
}

CTcpSocket::CTcpSocket() : m_maxMessageBytes(pellix::settings::MaxMessageBytes()) {}

CTcpSocket::~CTcpSocket()
{
    Stop();
}

quint16 CTcpSocket::ParsePort(const QString& text)
{
    if (text.isEmpty() || text.at(0) < u'0' || text.at(0) > u'9') {
        return 0;
    }
    // Leading digits as C's atol reads them; a value beyond the port range is refused rather than
    // cut to 16 bits, which would reach some other port.
    const std::int32_t value = pellix::LeadingInt32(text);
    return value > 0 && value <= 65535 ? static_cast<quint16>(value) : 0;
}

bool CTcpSocket::Connect(const QString& host, const QString& port, int family, int type)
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
    if (hostBytes.contains('\0')) {
        SetLastSocketError(WSAHOST_NOT_FOUND);
        return false;
    }
    const QByteArray portText = pellix::FormatUInt(portNumber);
    addrinfo* addresses = nullptr;
    // A null node is this machine's loopback address.
    const int lookup =
        ::getaddrinfo(hostBytes.isEmpty() ? nullptr : hostBytes.constData(), portText.constData(), &hints, &addresses);
    if (lookup != 0) {
        SetLastSocketError(WsaErrorFromAddrInfo(lookup));
        return false;
    }
    int lastError = ECONNREFUSED;
    for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        const int socket = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (socket < 0) {
            lastError = errno;
            continue;
        }
        int error = 0;
        if (ConnectSocket(socket, address->ai_addr, address->ai_addrlen, error)) {
            ::freeaddrinfo(addresses);
            m_socket.store(socket);
            SetLastSocketError(WSA_NO_ERROR);
            return true;
        }
        lastError = error;
        ::close(socket);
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
    m_readyEvent.Reset();
    m_stopEvent.Reset();
    m_stopRequested.store(false);
    try {
        m_thread = std::thread(&CTcpSocket::ThreadProc, this);
    } catch (const std::system_error&) {
        SetLastSocketError(WSASYSCALLFAILURE);
        return false;
    }
    const bool ready = m_readyEvent.Wait(kReadyTimeoutMs);
    m_readyEvent.Reset();
    return ready;
}

int CTcpSocket::ReadComm(char* buffer, int size, int timeoutMs)
{
    const int socket = m_socket.load();
    if (buffer == nullptr || size <= 0 || socket == -1) {
        return 0;
    }
    const int ready = PollFor(socket, POLLIN, timeoutMs);
    if (ready <= 0) {
        SetLastSocketError(ready == 0 ? WSAETIMEDOUT : WsaErrorFromErrno(errno));
        return 0;
    }
    ssize_t count = 0;
    do {
        count = ::recv(socket, buffer, static_cast<size_t>(size), 0);
    } while (count < 0 && errno == EINTR);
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

int CTcpSocket::WriteComm(const char* data, int length, int timeoutMs)
{
    const int socket = m_socket.load();
    if (data == nullptr || socket == -1 || length <= 0) {
        return 0;
    }
    // Sends until everything is out or the time is up, so a bounded write never blocks beyond its
    // bound; the count may then be short.
    const bool unlimited = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    int sent = 0;
    while (sent < length) {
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
            return sent > 0 ? sent : -1;
        }
        sent += static_cast<int>(count);
    }
    return sent;
}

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

std::optional<QByteArray> CTcpSocket::PopMessage()
{
    if (m_queue.empty()) {
        return std::nullopt;
    }
    QByteArray message = std::move(m_queue.front());
    m_queue.pop_front();
    if (m_queue.empty()) {
        m_receiveEvent.Reset();
    }
    return message;
}

void CTcpSocket::Stop()
{
    m_stopRequested.store(true);
    const int socket = m_socket.load();
    if (socket != -1) {
        ::shutdown(socket, SHUT_RDWR);
    }
    m_stopEvent.Set();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (socket != -1) {
        ::close(socket);
        m_socket.store(-1);
    }
    m_queueLock.LockFor(-1);
    m_queue.clear();
    m_receiveEvent.Reset();
    m_queueLock.Unlock();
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
    address = CPeerAddress{};
    // The handheld's layout: the family in host order, then the port and address in network order.
    const auto family = static_cast<quint16>(peer.sin_family);
    address.bytes[0] = static_cast<unsigned char>(family & 0xFFu);
    address.bytes[1] = static_cast<unsigned char>(family >> 8);
    std::memcpy(&address.bytes[2], &peer.sin_port, 2);
    std::memcpy(&address.bytes[4], &peer.sin_addr, 4);
    return true;
}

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

void CTcpSocket::OnEvent(int) {}

void CTcpSocket::ThreadProc()
{
    ReceiveLoop();
}

void CTcpSocket::Abandon(int errorCode)
{
    m_abandonError.store(errorCode != WSA_NO_ERROR ? errorCode : WSAECONNRESET);
    OnEvent(kEventAbandoned);
    m_abandonedEvent.Set();
}

void CTcpSocket::Enqueue(QByteArray message)
{
    // Short waits, so that a Stop while the worker holds the lock still ends this thread.
    while (!m_queueLock.LockFor(kQueueLockSliceMs)) {
        if (m_stopRequested.load()) {
            return;
        }
    }
    m_queue.push_back(std::move(message));
    m_receiveEvent.Set();
    m_queueLock.Unlock();
}

void CTcpSocket::ReceiveLoop()
{
    m_readyEvent.Set();
    QByteArray pending; // the unfinished message
    char buffer[kReadBufferBytes];
    bool abandoned = false;
    while (!abandoned && !m_stopRequested.load()) {
        const int count = ReadComm(buffer, kReadBufferBytes, kReadSliceMs);
        if (count == 0) {
            continue;
        }
        if (count < 0) {
            if (!m_stopRequested.load()) {
                Abandon(LastSocketError());
            }
            abandoned = true;
            break;
        }
        const char* start = buffer;
        const char* const end = buffer + count;
        while (start < end) {
            const auto* nul = static_cast<const char*>(std::memchr(start, '\0', static_cast<size_t>(end - start)));
            const qsizetype piece = (nul != nullptr ? nul : end) - start;
            if (static_cast<quint64>(pending.size()) + static_cast<quint64>(piece) > m_maxMessageBytes) {
                Abandon(WSAEMSGSIZE);
                abandoned = true;
                break;
            }
            if (nul == nullptr) {
                pending.append(start, piece);
                break;
            }
            if (pending.isEmpty()) {
                Enqueue(QByteArray(start, piece));
            } else {
                pending.append(start, piece);
                Enqueue(std::exchange(pending, QByteArray()));
            }
            start = nul + 1;
        }
    }
    pending = QByteArray();
    if (abandoned) {
        // Every further read would fail at once: wait for Stop instead of reading again.
        m_stopEvent.Wait();
    }
}
