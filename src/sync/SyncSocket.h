#pragma once

#include "sync/TcpSocket.h"

#include <QByteArrayView>
#include <QEvent>
#include <QString>

#include <atomic>

class CManualResetEvent;
class CSyncSocket;
class QObject;

// A text window that shows the socket's connection log. The socket calls it from its receive thread,
// so an implementation on widgets hands the text to its own thread.
class ISyncLogWindow
{
public:
    virtual ~ISyncLogWindow() = default;
    // False once the window is gone.
    virtual bool IsWindow() const = 0;
    // Puts the text at the end of the window's text and scrolls it into view.
    virtual void AppendText(const QString& text) = 0;
    // The window that hears of each connection event; null when none.
    virtual QObject* GetParent() const = 0;
};

// Posted to the log window's parent for each connection event (WM_USER + 0x1234).
class CSocketEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(0x400 + 0x1234);
    CSocketEvent(int code, CSyncSocket* socket) : QEvent(kType), m_code(code), m_socket(socket) {}
    int GetCode() const { return m_code; }
    CSyncSocket* GetSocket() const { return m_socket; }

private:
    int m_code;
    CSyncSocket* m_socket;
};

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

    // Not owned; null (the synchronisation dialog's choice) logs nothing. Set before the receive
    // thread starts.
    void SetLogWindow(ISyncLogWindow* window) { m_logWindow = window; }
    ISyncLogWindow* GetLogWindow() const { return m_logWindow; }
    // Appends the text to the log window, when there is one and it is still a window.
    void AppendLog(const QString& text);
    // "Connection Established\r\n", ... for the codes 0 to 3; empty for any other.
    static QString EventText(int code);

    // In server mode with address prefixes: relays the datagram to every peer, writing the broadcast
    // address (255.255.255.255) over its first 16 bytes and sending without a wait. In any other mode,
    // or with under 16 bytes, nothing.
    void OnDataReceived(char* data, int length) override;

protected:
    void OnEvent(int code) override;

private:
    std::atomic<int> m_lastEvent{0};
    ISyncLogWindow* m_logWindow = nullptr;
};
