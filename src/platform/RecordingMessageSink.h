#pragma once

#include "platform/MessageSink.h"

#include <QList>
#include <QString>

#include <deque>
#include <mutex>

// A sink for tests: records every message in order and answers from a script.
class CRecordingMessageSink : public IMessageSink
{
public:
    struct Message
    {
        QString text;
        QString caption;
        unsigned type = MB_OK;
        friend bool operator==(const Message&, const Message&) = default;
    };

    int ShowMessage(const QString& text, const QString& caption, unsigned type) override;

    QList<Message> Messages() const;
    // The next answers, in order; once they are used up the default button answers.
    void QueueAnswer(int answer);
    // Forgets the recorded messages and the queued answers.
    void Clear();

private:
    mutable std::mutex m_mutex;
    QList<Message> m_messages;
    std::deque<int> m_answers;
};
