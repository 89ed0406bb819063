#pragma once
// The process-wide counts of received packets: accepted by the reactor, and user packets the
// workers refused for want of pooled packets, with the drop percentage of the last period of
// more than a second. Written by the reactor ("dropped" by workers), reset by the main thread when
// the reactor starts or stops: every field is an atomic word, so a reset racing a count only
// loses that count.

#include <atomic>
#include <cstdint>

namespace morix::mnet
{
struct NetReceiveStatistics
{
    static constexpr uint32_t kPeriodMs = 1000;

    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> receivedAtPeriodStart{0};
    std::atomic<uint32_t> dropped{0};
    std::atomic<uint32_t> droppedAtPeriodStart{0};
    std::atomic<uint8_t> dropPercentage{0};
    std::atomic<uint32_t> periodStart{0};

    void Reset(uint32_t now);
    // The percentage over the period just closed (its counts, now the period's end).
    void ClosePeriodIfDue(uint32_t now);
};
} // namespace morix::mnet
