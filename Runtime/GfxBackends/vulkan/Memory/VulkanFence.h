#pragma once
// Frame fences: the clock of every GPU lifetime in the back end. Each fenced submission (one
// per presented frame) takes a fence from the ring and raises the device's frame value by one;
// the completed value counts the fenced submissions the GPU has finished, so a resource
// stamped with frame value v may be reused or destroyed once GetCompletedValue() >= v.
//
// The ring keeps at most `maximum` frames in flight: RetireCompleted, at the start of every
// frame, waits (without limit) for the oldest fence only when all are in flight, then polls the
// rest in order and retires the leading signalled ones. A failed blocking wait is reported
// (line 100) and counts as finished, so a lost device never stops the frame cycle. A fence that
// never reached the queue (the executor could not submit it) is handed back with
// RetireUnsubmitted and counts as finished without a wait, which would never end.
//
// The newest fence the GPU finished is kept from reuse until a later one finished (the ring
// makes one fence more than `maximum` for it): resetting a fence lets the driver's completion
// record go, and Mesa's lavapipe frees that record while the rasteriser thread that signalled
// it may still be unlocking it, unless a later completion shows its threads are past it.
//
// Threads: Init, AcquireFence, RetireCompleted and Shutdown on the thread that drives the main
// device; RetireUnsubmitted on the executor's thread; GetCompletedValue from any thread (a stale value only delays reuse; it never
// decreases).

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class FenceRing
{
public:
    FenceRing() = default;
    FenceRing(const FenceRing&) = delete;
    FenceRing& operator=(const FenceRing&) = delete;

    // Creates `maximum` unsignalled fences, and one more for the newest finished one while it
    // waits to be reused; answers the first frame value (completed + 1).
    uint64_t Init(VkDevice device, uint64_t maximum);
    // The first free fence, reset and now in flight; frameValue goes up by one. Should every
    // fence be in flight (RetireCompleted not called since), the oldest is waited for first;
    // an uninitialised ring answers null (logged) and leaves frameValue alone.
    VkFence AcquireFence(VkDevice device, uint64_t& frameValue);
    void RetireCompleted(VkDevice device);
    // The fence will never be signalled: the next RetireCompleted takes it as finished.
    void RetireUnsubmitted(VkFence fence);
    uint64_t GetCompletedValue() const { return m_CompletedValue.load(std::memory_order_acquire); }
    // Waits for every fence in flight, counts `maximum` more frames as finished (every value
    // handed out so far) and destroys the fences; the ring is uninitialised afterwards.
    void Shutdown(VkDevice device);

    uint64_t GetMaximumInFlight() const { return m_MaximumInFlight; }
    size_t GetInFlightCount() const { return m_InFlight.size(); }
    size_t GetFreeCount() const { return m_Free.size(); }
    // The newest finished fence, not yet free for reuse (null before the first retirement).
    VkFence GetNewestFinished() const { return m_NewestFinished; }

private:
    bool TakeUnsubmitted(VkFence fence);
    // A fence leaves flight: to the free list, or, signalled, as the newest finished one.
    void Retire(VkFence fence, bool signalled);

    dynamic_array<VkFence> m_Free{kMemGfxDevice};
    // Submission order, oldest first.
    dynamic_array<VkFence> m_InFlight{kMemGfxDevice};
    VkFence m_NewestFinished = VK_NULL_HANDLE;
    uint64_t m_MaximumInFlight = 0;
    std::atomic<uint64_t> m_CompletedValue{0};
    // Fences the executor could not submit, guarded by the mutex; the count lets the frame's
    // retirement skip the lock while there are none.
    Mutex m_UnsubmittedMutex;
    dynamic_array<VkFence> m_Unsubmitted{kMemGfxDevice};
    std::atomic<uint32_t> m_UnsubmittedCount{0};
};

// The process's ring, used by the main device.
FenceRing& GetFenceRing();
} // namespace morix
