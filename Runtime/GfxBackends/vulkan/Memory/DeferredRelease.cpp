/*
 * Decides when an object that wraps Vulkan resources is deleted, by comparing its last use with
 * the completed frame value. Release deletes or queues it, Collect later deletes from the front of
 * a growing ring, and DestroyAll empties the ring after waiting for the device.
 */
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"

namespace morix
{
namespace
{
void DestroyObject(DeferredObjectRelease* object) { MORIX_DELETE(object, kMemGfxDevice); }
} // namespace

void DeferredObjectRelease::Release(bool force)
{
    // An equal value counts as finished: last use 7 is queued at completed value 6 and deleted at
    // 7. An object never stamped has 0 and goes at once.
    if (!force && m_Queue->GetCompletedValue() >= *GetLastUseForRelease())
    {
        DestroyObject(this);
        return;
    }
    m_Queue->Push(this);
}

void DeferredObjectRelease::DestroyNow() { DestroyObject(this); }

VkDevice DeferredObjectRelease::GetDevice() const { return m_Queue->GetDevice(); }

DeferredReleaseQueue::DeferredReleaseQueue(VkDevice device, const FenceRing& completed) : m_Device(device), m_Completed(completed) {}

DeferredReleaseQueue::~DeferredReleaseQueue() { DestroyAll(); }

uint64_t DeferredReleaseQueue::GetCompletedValue() const { return m_Completed.GetCompletedValue(); }

size_t DeferredReleaseQueue::GetQueuedCount()
{
    MutexLock lock(m_Mutex);
    return m_Count;
}

void DeferredReleaseQueue::Push(DeferredObjectRelease* object)
{
    if (object == nullptr)
        return;
    MutexLock lock(m_Mutex);
    const size_t capacity = m_Slots.size();
    if (m_Count == capacity)
    {
        // Grow, laying the queue out again from slot 0.
        const size_t grown = capacity < 16 ? 16 : capacity * 2;
        dynamic_array<DeferredObjectRelease*> slots(kMemGfxDevice);
        slots.resize_uninitialized(grown);
        // With 16 slots and the head at 5, entry 11 comes from slot 0. An empty ring skips the
        // loop, so capacity 0 is never a divisor.
        for (size_t i = 0; i < m_Count; ++i)
            slots[i] = m_Slots[(m_Head + i) % capacity];
        m_Slots = static_cast<dynamic_array<DeferredObjectRelease*>&&>(slots);
        m_Head = 0;
    }
    m_Slots[(m_Head + m_Count) % m_Slots.size()] = object;
    ++m_Count;
}

// The caller holds m_Mutex and has checked that m_Count is not 0.
DeferredObjectRelease* DeferredReleaseQueue::PopFront()
{
    DeferredObjectRelease* object = m_Slots[m_Head];
    m_Head = (m_Head + 1) % m_Slots.size();
    --m_Count;
    return object;
}

void DeferredReleaseQueue::Collect()
{
    MutexLock lock(m_Mutex);
    const uint64_t completed = GetCompletedValue();
    // The front is read anew each time: a destructor may push (and so move the ring).
    while (m_Count != 0 && completed >= *m_Slots[m_Head]->GetLastUseForRelease())
        DestroyObject(PopFront());
}

void DeferredReleaseQueue::DestroyAll()
{
    if (m_Device != VK_NULL_HANDLE && g_Vulkan.vkDeviceWaitIdle != nullptr)
        g_Vulkan.vkDeviceWaitIdle(m_Device);
    MutexLock lock(m_Mutex);
    // Also picks up objects that destructors push during the loop.
    while (m_Count != 0)
        DestroyObject(PopFront());
}

bool IsStillInUse(uint64_t lastUse) { return IsStillInUse(GetFenceRing(), lastUse); }

bool IsStillInUse(const FenceRing& ring, uint64_t lastUse) { return ring.GetCompletedValue() < lastUse; }
} // namespace morix
