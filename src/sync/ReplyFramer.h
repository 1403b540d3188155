#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <utility>

// Cuts the server's byte stream into its messages: each ends at a NUL byte, which is not part of
// it, and one read may hold several messages or part of one. A message longer than the limit stops
// the framing for good: nothing of it is handed on, and later bytes are refused, since the stream
// can no longer be trusted to be in step.
class CReplyFramer
{
public:
    enum class Result
    {
        Ok,      // every message these bytes completed was handed on
        TooLong, // a message passed the limit (now or before)
        Stopped, // the receiver refused a message; the rest of these bytes was dropped
    };

    explicit CReplyFramer(quint64 maxMessageBytes) : m_maxMessageBytes(maxMessageBytes) {}

    // Hands each message that these bytes complete, without its NUL and in order, to
    // `deliver(QByteArray)`, which returns false to stop.
    template <typename Deliver> Result Feed(const char* data, qsizetype size, Deliver&& deliver);

    // The bytes of the unfinished message.
    qsizetype PendingBytes() const { return m_pending.size(); }
    quint64 MaxMessageBytes() const { return m_maxMessageBytes; }
    // Forgets the unfinished message and a passed limit, as for a new connection.
    void Reset()
    {
        m_pending = QByteArray();
        m_tooLong = false;
    }

private:
    QByteArray m_pending;
    quint64 m_maxMessageBytes;
    bool m_tooLong = false;
};

template <typename Deliver> CReplyFramer::Result CReplyFramer::Feed(const char* data, qsizetype size, Deliver&& deliver)
{
    if (m_tooLong) {
        return Result::TooLong;
    }
    const char* start = data;
    const char* const end = data + size;
    while (start < end) {
        const auto* nul = static_cast<const char*>(std::memchr(start, '\0', static_cast<size_t>(end - start)));
        const qsizetype piece = (nul != nullptr ? nul : end) - start;
        if (static_cast<quint64>(m_pending.size()) + static_cast<quint64>(piece) > m_maxMessageBytes) {
            m_pending = QByteArray();
            m_tooLong = true;
            return Result::TooLong;
        }
        if (nul == nullptr) {
            m_pending.append(start, piece);
            break;
        }
        QByteArray message;
        if (m_pending.isEmpty()) {
            message = QByteArray(start, piece);
        } else {
            m_pending.append(start, piece);
            message = std::exchange(m_pending, QByteArray());
        }
        start = nul + 1;
        if (!deliver(std::move(message))) {
            return Result::Stopped;
        }
    }
    return Result::Ok;
}
