/*
 * Guards a flag with a mutex and pairs it with a condition variable. Wait reads the flag without
 * clearing it, so one Set lets through all waiters until Reset.
 */
#include "platform/ManualResetEvent.h"

#include <chrono>

CManualResetEvent::CManualResetEvent(bool initiallySet) : m_set(initiallySet) {}

void CManualResetEvent::Set()
{
    {
        const std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void CManualResetEvent::Reset()
{
    const std::lock_guard lock(m_mutex);
    m_set = false;
}

bool CManualResetEvent::IsSet() const
{
    const std::lock_guard lock(m_mutex);
    return m_set;
}

bool CManualResetEvent::Wait(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    if (timeoutMs < 0) {
        // The predicate is tested before sleeping too, so an earlier Set is not missed and a
        // spurious wake-up sleeps again.
        m_changed.wait(lock, [this] { return m_set; });
        return true;
    }
    // A deadline on the steady clock, so wake-ups and clock changes do not stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return m_changed.wait_until(lock, deadline, [this] { return m_set; });
}
