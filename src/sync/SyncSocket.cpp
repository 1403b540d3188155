/*
 * Sends a request over the connection and waits for the reply that the base class's receive thread
 * queues. SendAndWait writes on the caller's thread, then WaitForReceive watches the receive
 * event, the abandonment and the caller's cancel event in turn. The receive thread calls OnEvent,
 * which keeps the code and passes it to the log window and its parent. The message itself stays in
 * the queue for the caller to pop.
 */
#include "sync/SyncSocket.h"

#include "platform/ManualResetEvent.h"
#include "sync/SocketError.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <climits>
#include <sys/socket.h>

using namespace pellix::sync;

namespace {

// The receive event cannot be waited on together with the others, so the wait looks at them in
// short slices.
constexpr int kWaitSliceMs = 10;

} // namespace

// The receive thread calls OnEvent: end it while this object is still whole.
CSyncSocket::~CSyncSocket()
{
    Stop();
}

void CSyncSocket::OnEvent(int code)
{
    // Stored before the window checks, so GetLastEvent works without a log window too. A window
    // without a parent gets neither the text nor the posted event.
    m_lastEvent.store(code);
    if (m_logWindow == nullptr || m_logWindow->GetParent() == nullptr) {
        return;
    }
    AppendLog(EventText(code));
    QCoreApplication::postEvent(m_logWindow->GetParent(), new CSocketEvent(code, this));
}

void CSyncSocket::OnDataReceived(char* data, int length)
{
    if (!IsServerMode() || !IsAddressPrefixMode() || data == nullptr || length < 16) {
        return;
    }
    CPeerAddress broadcast;
    const auto family = static_cast<quint16>(AF_INET);
    broadcast.bytes[0] = static_cast<unsigned char>(family & 0xFFu);
    broadcast.bytes[1] = static_cast<unsigned char>(family >> 8);
    // The IPv4 address sits at offset 4, after two bytes each of family and port. WriteComm
    // recognises four 0xFF bytes there, skips the 16-byte prefix and sends the rest to each listed
    // peer.
    std::fill(broadcast.bytes.begin() + 4, broadcast.bytes.begin() + 8, 0xFF);
    std::copy(broadcast.bytes.begin(), broadcast.bytes.end(), data);
    WriteComm(data, length, 0);
}

void CSyncSocket::AppendLog(const QString& text)
{
    if (m_logWindow != nullptr && m_logWindow->IsWindow()) {
        m_logWindow->AppendText(text);
    }
}

QString CSyncSocket::EventText(int code)
{
    switch (code) {
    case kEventEstablished:
        return QStringLiteral("Connection Established\r\n");
    case kEventFailed:
        return QStringLiteral("Connection Failed\r\n");
    case kEventAbandoned:
        return QStringLiteral("Connection Abandonned\r\n");
    case kEventZeroLength:
        return QStringLiteral("Zero Length Message\r\n");
    default:
        return {};
    }
}

bool CSyncSocket::SendAndWait(const char* data, int length, int sendTimeoutMs, int receiveTimeoutMs,
                              const CManualResetEvent* cancel)
{
    if (WriteComm(data, length, sendTimeoutMs) != length) {
        return false;
    }
    return WaitForReceive(receiveTimeoutMs, cancel) == SocketWait::Received;
}

bool CSyncSocket::SendAndWait(QByteArrayView data, int sendTimeoutMs, int receiveTimeoutMs,
                              const CManualResetEvent* cancel)
{
    // The pointer overload counts in int, so a larger size would be cut by the cast below.
    if (data.size() > INT_MAX) {
        SetLastSocketError(10040); // message too long
        return false;
    }
    return SendAndWait(data.data(), static_cast<int>(data.size()), sendTimeoutMs, receiveTimeoutMs, cancel);
}

SocketWait CSyncSocket::WaitForReceive(int timeoutMs, const CManualResetEvent* cancel)
{
    using Clock = std::chrono::steady_clock;
    // A negative timeout is clamped only to keep this sum valid; the deadline is not consulted
    // then. With 0 the three conditions are still looked at once before the wait times out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const CManualResetEvent& received = GetReceiveEvent();
    for (;;) {
        // A queued message wins over everything else, so a last reply before a close is still read.
        if (received.IsSet()) {
            return SocketWait::Received;
        }
        if (GetAbandonedEvent().IsSet() || !IsReceiving()) {
            const int error = GetAbandonError();
            // The thread may have ended, or never started, without an abandonment code; the caller
            // then still gets an error other than 0.
            SetLastSocketError(error != WSA_NO_ERROR ? error : WSAENOTCONN);
            return SocketWait::Abandoned;
        }
        if (cancel != nullptr && cancel->IsSet()) {
            SetLastSocketError(WSAEINTR);
            return SocketWait::Cancelled;
        }
        int slice = kWaitSliceMs;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                SetLastSocketError(WSAETIMEDOUT);
                return SocketWait::TimedOut;
            }
            // The last slice shrinks to the time left: 25 ms are waited as about 10, 10 and 5. A
            // cancel or an abandonment is therefore noticed within about 10 ms.
            slice = static_cast<int>(std::min<long long>(left, kWaitSliceMs));
        }
        if (received.Wait(slice)) {
            return SocketWait::Received;
        }
    }
}
