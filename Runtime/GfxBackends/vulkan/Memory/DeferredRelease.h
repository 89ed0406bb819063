#pragma once
// Destruction of Vulkan objects once the GPU is past them. An object that wraps Vulkan
// resources derives from DeferredObjectRelease (as its first base: it is freed through the
// base's address) and is made with MORIX_NEW under kMemGfxDevice. Its last-use value is the
// frame fence value of the last command buffer that used it. Release destroys it at once when
// the completed frame value has reached that value, and otherwise queues it on its
// DeferredReleaseQueue, which destroys queued objects strictly in queue order as the completed
// value advances (Collect, once per frame) and all of them at device shutdown (DestroyAll,
// after vkDeviceWaitIdle).
//
// Resources that keep their last use in a plain field (buffers and images, in their usage
// records) use SetLastUse and IsStillInUse.
//
// Threads: Release, Push, Collect and DestroyAll from any recording thread; the queue's
// recursive mutex is held while queued objects are destroyed, so a destructor may release
// further objects. The completed value is read without a lock (a stale one only delays).

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class FenceRing;
class DeferredReleaseQueue;

class DeferredObjectRelease
{
public:
    explicit DeferredObjectRelease(DeferredReleaseQueue& queue) : m_Queue(&queue) {}
    // The derived class destroys its Vulkan objects here.
    virtual ~DeferredObjectRelease() = default;
    DeferredObjectRelease(const DeferredObjectRelease&) = delete;
    DeferredObjectRelease& operator=(const DeferredObjectRelease&) = delete;

    virtual uint64_t* GetLastUse() { return &m_LastUse; }
    virtual uint64_t* GetLastUseForRelease() { return &m_LastUse; }

    // Without force: destroyed now when the GPU is past the last use, else queued. With
    // force: always queued.
    void Release(bool force = false);
    // Destroys and frees it at once, whatever the GPU does.
    void DestroyNow();
    VkDevice GetDevice() const;
    DeferredReleaseQueue& GetQueue() const { return *m_Queue; }

private:
    DeferredReleaseQueue* m_Queue;
    uint64_t m_LastUse = 0;
};

class DeferredReleaseQueue
{
public:
    // completed: the ring whose completed value decides (the main device's).
    DeferredReleaseQueue(VkDevice device, const FenceRing& completed);
    // DestroyAll.
    ~DeferredReleaseQueue();
    DeferredReleaseQueue(const DeferredReleaseQueue&) = delete;
    DeferredReleaseQueue& operator=(const DeferredReleaseQueue&) = delete;

    void Push(DeferredObjectRelease* object);
    // Destroys queued objects from the front while their last use has completed.
    void Collect();
    // vkDeviceWaitIdle, then destroys every queued object.
    void DestroyAll();

    VkDevice GetDevice() const { return m_Device; }
    uint64_t GetCompletedValue() const;
    size_t GetQueuedCount();

private:
    DeferredObjectRelease* PopFront();

    VkDevice m_Device;
    const FenceRing& m_Completed;
    // A ring of m_Slots.size() entries; m_Count from m_Head on are queued.
    dynamic_array<DeferredObjectRelease*> m_Slots{kMemGfxDevice};
    size_t m_Head = 0;
    size_t m_Count = 0;
    Mutex m_Mutex;
};

// Stamps a last-use field with a command buffer's frame value. Graphics jobs stamp a buffer or
// image they share at the same time: the stamp is atomic and never goes back (a job's older
// frame value cannot undo a newer one), and an equal stamp writes nothing.
inline void SetLastUse(uint64_t& lastUse, uint64_t frameValue)
{
    std::atomic_ref<uint64_t> stamp(lastUse);
    uint64_t seen = stamp.load(std::memory_order_relaxed);
    while (seen < frameValue && !stamp.compare_exchange_weak(seen, frameValue, std::memory_order_relaxed))
    {
    }
}
inline void ClearLastUse(uint64_t& lastUse) { lastUse = 0; }
// True while the completed value of the ring (the main device's by default) is below it.
bool IsStillInUse(uint64_t lastUse);
bool IsStillInUse(const FenceRing& ring, uint64_t lastUse);
} // namespace morix
