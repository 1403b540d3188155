#pragma once

#include "platform/ManualResetEvent.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// A one-connection server on 127.0.0.1 (port 0) for the socket tests: a thread accepts one client
// and runs the script on it. Every wait here is bounded, so a broken client fails a test instead of
// hanging it.
class CLoopbackServer
{
public:
    using Script = std::function<void(CLoopbackServer& server, int client)>;

    static constexpr int kWaitMs = 5000;

    explicit CLoopbackServer(Script script) : m_script(std::move(script))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }

    ~CLoopbackServer()
    {
        release.Set();
        Join();
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }

    quint16 Port() const { return m_port; }
    QString PortText() const { return QString::number(m_port); }
    bool Accepted() const { return m_accepted; }

    // Waits for the script to end.
    void Join()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // Scripts that hold the connection open wait for this; the destructor sets it.
    CManualResetEvent release;

    static bool SendAll(int client, QByteArrayView data)
    {
        qsizetype sent = 0;
        while (sent < data.size()) {
            const ssize_t count =
                ::send(client, data.data() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return false;
            }
            sent += count;
        }
        return true;
    }

    // Reads until `terminator` (included) or the peer closes or the time runs out.
    static QByteArray ReadUntil(int client, char terminator, int timeoutMs = kWaitMs)
    {
        QByteArray data;
        char c = 0;
        while (WaitReadable(client, timeoutMs) && ::recv(client, &c, 1, 0) == 1) {
            data.append(c);
            if (c == terminator) {
                break;
            }
        }
        return data;
    }

    // True when the client closed its sending side (or reset) within the time.
    static bool WaitForClientClose(int client, int timeoutMs = kWaitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            if (!WaitReadable(client, 50)) {
                continue;
            }
            const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            if (count <= 0) {
                return true;
            }
        }
        return false;
    }

    // Closes with a reset instead of an orderly close.
    static void Reset(int client)
    {
        const linger hard{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(client);
    }

    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Scripts that close or reset the client themselves say so, so it is not closed twice.
    void Disown() { m_owned = false; }

private:
    static bool WaitReadable(int socket, int timeoutMs)
    {
        pollfd entry{socket, POLLIN, 0};
        return ::poll(&entry, 1, timeoutMs) > 0;
    }

    void Run()
    {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, kWaitMs) <= 0) {
            return;
        }
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_accepted = true;
        m_script(*this, client);
        if (m_owned) {
            ::close(client);
        }
    }

    Script m_script;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_accepted{false};
    bool m_owned = true;
    std::thread m_thread;
};

// A listener on 127.0.0.1 that never accepts: its backlog is full with one connection of its own,
// so the kernel drops every further connection attempt and a connect waits for an answer that does
// not come.
class CStuckListener
{
public:
    CStuckListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~CStuckListener()
    {
        for (const int fd : {m_filler, m_listener}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    CStuckListener(const CStuckListener&) = delete;
    CStuckListener& operator=(const CStuckListener&) = delete;

    // 0 when the listener could not be set up.
    quint16 Port() const { return m_port; }
    QString PortText() const { return QString::number(m_port); }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};
