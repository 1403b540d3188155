#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <deque>
#include <optional>

// The socket's queue of whole server messages, oldest first. It is bounded in number and in bytes,
// so a server that sends faster than the client reads cannot fill the memory: a push past either
// bound is refused and the socket then abandons the connection. Not locked itself; the socket's
// queue lock guards it.
class CMessageQueue
{
public:
    // At most this many messages wait at once; a well-behaved server sends a few between two
    // commands.
    static constexpr qsizetype kMaxMessages = 4096;

    // `maxMessageBytes`: the largest message (the MaxMessageBytes setting); the waiting messages
    // together may hold twice that, room for a largest one and as much again.
    explicit CMessageQueue(quint64 maxMessageBytes) : m_maxBytes(2 * maxMessageBytes) {}

    // False, and nothing added, when the message would pass one of the bounds.
    bool Push(QByteArray message);
    // The oldest message; nothing when the queue is empty.
    std::optional<QByteArray> Pop();
    void Clear();

    bool IsEmpty() const { return m_messages.empty(); }
    qsizetype Size() const { return static_cast<qsizetype>(m_messages.size()); }
    quint64 Bytes() const { return m_bytes; }
    quint64 MaxBytes() const { return m_maxBytes; }

private:
    std::deque<QByteArray> m_messages;
    quint64 m_bytes = 0;
    quint64 m_maxBytes;
};
