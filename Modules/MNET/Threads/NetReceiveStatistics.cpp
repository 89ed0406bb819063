/*
 * Turns two running totals into a drop percentage for each closed period. Closing a period leaves
 * the totals alone: ClosePeriodIfDue subtracts the snapshots kept at the last close, then stores
 * new snapshots and a new start time.
 */
#include "Modules/MNET/Threads/NetReceiveStatistics.h"

namespace morix::mnet
{
void NetReceiveStatistics::Reset(uint32_t now)
{
    received.store(0, std::memory_order_relaxed);
    dropped.store(0, std::memory_order_relaxed);
    receivedAtPeriodStart.store(0, std::memory_order_relaxed);
    droppedAtPeriodStart.store(0, std::memory_order_relaxed);
    dropPercentage.store(0, std::memory_order_relaxed);
    periodStart.store(now, std::memory_order_relaxed);
}

void NetReceiveStatistics::ClosePeriodIfDue(uint32_t now)
{
    // Unsigned subtraction keeps the elapsed time right when the clock wraps; exactly 1000 ms does
    // not yet close the period.
    if (now - periodStart.load(std::memory_order_relaxed) <= kPeriodMs)
        return;
    const uint32_t receivedNow = received.load(std::memory_order_relaxed);
    const uint32_t droppedNow = dropped.load(std::memory_order_relaxed);
    const uint32_t receivedInPeriod = receivedNow - receivedAtPeriodStart.load(std::memory_order_relaxed);
    const uint32_t droppedInPeriod = droppedNow - droppedAtPeriodStart.load(std::memory_order_relaxed);
    // A period without packets has no loss to report (the division would be by zero).
    const float ratio = receivedInPeriod != 0 ? float(droppedInPeriod) / float(receivedInPeriod) : 0.0f;
    const float percent = ratio * 100.0f;
    // Fractions are cut, so 3 dropped of 200 received gives 1; the cap keeps the conversion within
    // uint8_t.
    dropPercentage.store(percent >= 255.0f ? uint8_t(255) : uint8_t(percent), std::memory_order_relaxed);
    receivedAtPeriodStart.store(receivedNow, std::memory_order_relaxed);
    droppedAtPeriodStart.store(droppedNow, std::memory_order_relaxed);
    periodStart.store(now, std::memory_order_relaxed);
}
} // namespace morix::mnet
