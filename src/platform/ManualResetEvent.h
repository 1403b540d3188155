#pragma once

#include <condition_variable>
#include <mutex>

// An event that, once set, releases every waiter, present and future, until it is reset.
class CManualResetEvent
{
public:
    explicit CManualResetEvent(bool initiallySet = false);
    CManualResetEvent(const CManualResetEvent&) = delete;
    CManualResetEvent& operator=(const CManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // A negative timeout waits for ever; true when the event is set, false when the time ran out.
    bool Wait(int timeoutMs = -1) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_set;
};
