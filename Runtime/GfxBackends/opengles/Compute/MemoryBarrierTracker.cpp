/*
 * Issues owed barriers, either one kind at once or all pending kinds the mask allows, and records
 * the counter value for each so that later requests can tell which writes are covered.
 */
#include "Runtime/GfxBackends/opengles/Compute/MemoryBarrierTracker.h"

#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

namespace morix
{
void MemoryBarrierTracker::IssueBarrierNow(uint64_t stamp, MemoryBarrierKind kind)
{
    if (m_LastIssue[kind] >= stamp)
        return;
    m_Api->MemoryBarrier(kMemoryBarrierBits[kind]);
    m_LastIssue[kind] = m_Counter;
    ++m_Counter;
    m_Pending &= ~kMemoryBarrierBits[kind];
}

void MemoryBarrierTracker::IssueMaskedBarriers()
{
    const uint32_t issued = m_Pending & m_Mask;
    m_Api->MemoryBarrier(issued);
    // IssuePendingBarriers advances the counter afterwards: issued at 5, this does not cover a
    // write stamped 6.
    for (int kind = 0; kind < kMemoryBarrierKindCount; ++kind)
        if ((issued & kMemoryBarrierBits[kind]) != 0)
            m_LastIssue[kind] = m_Counter;
    m_Pending &= ~issued;
}

void MemoryBarrierTracker::Reset()
{
    m_Pending = 0;
    m_Mask = kBarrierMaskDefault;
    m_Counter = 0;
    for (uint64_t& last : m_LastIssue)
        last = 0;
}
} // namespace morix
