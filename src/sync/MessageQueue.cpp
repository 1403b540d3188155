/*
 * Keeps the queue's byte total in step with its messages as they are added, taken and cleared.
 */
#include "sync/MessageQueue.h"

#include <utility>

bool CMessageQueue::Push(QByteArray message)
{
    const auto size = static_cast<quint64>(message.size());
    // Compares by subtraction because m_bytes + size could wrap around; the test of size before it
    // keeps the subtraction from going below zero.
    if (Size() >= kMaxMessages || size > m_maxBytes || m_bytes > m_maxBytes - size) {
        return false;
    }
    m_bytes += size;
    m_messages.push_back(std::move(message));
    return true;
}

std::optional<QByteArray> CMessageQueue::Pop()
{
    if (m_messages.empty()) {
        return std::nullopt;
    }
    QByteArray message = std::move(m_messages.front());
    m_messages.pop_front();
    m_bytes -= static_cast<quint64>(message.size());
    return message;
}

void CMessageQueue::Clear()
{
    m_messages.clear();
    m_bytes = 0;
}
