/*
 * Gathers the ranges the CPU wrote and hands them to Vulkan in one call. While no ring buffer is
 * registered, adding and flushing return at once. The unthreaded path uses the list without a lock
 * and clears it after sending; the threaded path sends a copy and leaves clearing to Reset.
 */
#include "Runtime/GfxBackends/vulkan/Memory/MappedMemoryFlushList.h"

#include <cstring>

namespace morix
{
MappedMemoryFlushList::MappedMemoryFlushList(bool threaded, VkDevice device) : m_Threaded(threaded), m_Device(device) {}

void MappedMemoryFlushList::LockPending()
{
    // The counter holds the owner plus the waiters: a previous value of 0 takes the lock, a higher
    // one sleeps until an unlock hands it over.
    if (m_LockCounter.fetch_add(1, std::memory_order_acquire) > 0)
        m_LockSemaphore.WaitForSignal();
}

void MappedMemoryFlushList::UnlockPending()
{
    if (m_LockCounter.fetch_sub(1, std::memory_order_release) > 1)
        m_LockSemaphore.Signal();
}

void MappedMemoryFlushList::RegisterRingBuffer(RingBuffer* ringBuffer)
{
    if (ringBuffer != nullptr)
        m_RingBuffers.push_back(ringBuffer);
}

void MappedMemoryFlushList::AddRange(const VkMappedMemoryRange& range)
{
    if (m_RingBuffers.empty())
        return;
    if (!m_Threaded)
    {
        m_Pending.push_back(range);
        return;
    }
    LockPending();
    m_Pending.push_back(range);
    UnlockPending();
}

void MappedMemoryFlushList::Flush()
{
    if (m_RingBuffers.empty())
        return;
    if (!m_Threaded)
    {
        if (!m_Pending.empty())
        {
            g_Vulkan.vkFlushMappedMemoryRanges(m_Device, static_cast<uint32_t>(m_Pending.size()), m_Pending.data());
            m_Pending.clear();
        }
        return;
    }
    // Must come before LockPending: a ring reports through AddRange, which takes the same
    // non-recursive lock.
    for (RingBuffer* ringBuffer : m_RingBuffers)
        ringBuffer->Flush();
    LockPending();
    const size_t count = m_Pending.size();
    if (count == 0)
    {
        UnlockPending();
        return;
    }
    // The copy never shrinks, so the call below passes count, not its size.
    if (m_FlushCopy.size() < count)
        m_FlushCopy.resize_uninitialized(count);
    std::memcpy(m_FlushCopy.data(), m_Pending.data(), count * sizeof(VkMappedMemoryRange));
    UnlockPending();
    g_Vulkan.vkFlushMappedMemoryRanges(m_Device, static_cast<uint32_t>(count), m_FlushCopy.data());
}

void MappedMemoryFlushList::Reset()
{
    if (!m_RingBuffers.empty())
        m_Pending.clear();
}
} // namespace morix
