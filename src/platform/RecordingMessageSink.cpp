/*
 * Keeps shown messages and queued answers under one mutex, so a test can queue answers, run code
 * that shows messages, even from other threads, and then read what was shown.
 */
#include "platform/RecordingMessageSink.h"

int CRecordingMessageSink::ShowMessage(const QString& text, const QString& caption, unsigned type)
{
    const std::lock_guard lock(m_mutex);
    m_messages.append(Message{text, caption, type});
    if (m_answers.empty()) {
        return pellix::DefaultAnswer(type);
    }
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QList<CRecordingMessageSink::Message> CRecordingMessageSink::Messages() const
{
    const std::lock_guard lock(m_mutex);
    // A copy, made while the lock is still held.
    return m_messages;
}

void CRecordingMessageSink::QueueAnswer(int answer)
{
    const std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

void CRecordingMessageSink::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_messages.clear();
    m_answers.clear();
}
