#pragma once

#include "sync/TcpSocket.h"

#include <QByteArrayView>

#include <atomic>

class CManualResetEvent;

// How a wait for a server message ended.
enum class SocketWait
{
    Received,  // the queue holds a message
    TimedOut,  // none within the timeout
    Abandoned, // the connection was abandoned (or never received) and the queue is empty
    Cancelled, // the caller's cancel event was signalled
};

// The synchronisation's socket: records the connection events of the receive thread and waits for
// the server's messages.
class CSyncSocket : public CTcpSocket
{
public:
    // Event codes; only kEventAbandoned is raised.
    static constexpr int kEventEstablished = 0, kEventFailed = 1, kEventZeroLength = 3;

    CSyncSocket() = default;
    ~CSyncSocket() override;

    // True when WriteComm sent all `length` bytes within the send timeout and WaitForReceive then
    // gave Received; no wait when the write fell short. Timeouts in ms, negative for none.
    bool SendAndWait(const char* data, int length, int sendTimeoutMs, int receiveTimeoutMs,
                     const CManualResetEvent* cancel = nullptr);
    bool SendAndWait(QByteArrayView data, int sendTimeoutMs, int receiveTimeoutMs,
                     const CManualResetEvent* cancel = nullptr);

    // Received at once when the queue already holds a message, else when the next one is queued.
    // Otherwise the wait ends on the abandonment of the connection, on `cancel` (which it does not
    // reset), or after `timeoutMs` (negative: no limit). Anything but Received records a socket error
    // for the calling thread: the abandonment's code, WSAEINTR for a cancel, WSAETIMEDOUT.
    SocketWait WaitForReceive(int timeoutMs, const CManualResetEvent* cancel = nullptr);

    // The latest event code of the receive thread; 0 until the first.
    int GetLastEvent() const { return m_lastEvent.load(); }

protected:
    void OnEvent(int code) override;

private:
    std::atomic<int> m_lastEvent{0};
};
