#include "platform/ModificationClock.h"

#include <atomic>
#include <limits>

namespace {

constexpr double kOneSecond = 1.0 / (24.0 * 60.0 * 60.0);
// A day number; none until a synchronisation is known.
std::atomic<double> g_floor{-std::numeric_limits<double>::infinity()};

} // namespace

namespace pellix {

COleDateTime ModificationTime()
{
    const COleDateTime now = COleDateTime::GetCurrentTime();
    const double floor = g_floor.load(std::memory_order_relaxed);
    return now.GetDayNumber() >= floor ? now : COleDateTime(floor);
}

void KeepModificationsAfter(const COleDateTime& lastSync)
{
    if (lastSync.GetStatus() != COleDateTime::valid) {
        return;
    }
    // Whole seconds, as the stamps are stored: one second after is the first stamp that is later.
    const COleDateTime after(lastSync.GetYear(), lastSync.GetMonth(), lastSync.GetDay(), lastSync.GetHour(),
                             lastSync.GetMinute(), lastSync.GetSecond());
    if (after.GetStatus() != COleDateTime::valid) {
        return;
    }
    const double wanted = after.GetDayNumber() + kOneSecond;
    double current = g_floor.load(std::memory_order_relaxed);
    while (current < wanted && !g_floor.compare_exchange_weak(current, wanted, std::memory_order_relaxed)) {
    }
}

void ResetModificationFloorForTesting()
{
    g_floor.store(-std::numeric_limits<double>::infinity(), std::memory_order_relaxed);
}

} // namespace pellix
