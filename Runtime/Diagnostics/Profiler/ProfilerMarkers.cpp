/*
 * Defines the profiler's own samplers and keeps each thread's buffer pointer in a pthread key. The
 * key sits in an atomic that the accessors load on every call, so a replaced key takes effect at
 * once. A static registration object makes the first key, has the runtime clean-up replace it, and
 * deletes the last one.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerMarkers.h"

#include <pthread.h>

#include <atomic>

#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Startup/RuntimeInitializeOrder.h"

namespace morix
{
ProfilerSampler gFrameTimeSampler("FrameTime", 20);
ProfilerSampler gGCAllocSampler("GC.Alloc", 19);
ProfilerSampler gCollectGlobalStatsSampler("Profiler.CollectGlobalStats", 15);
ProfilerSampler gCollectAudioStatsSampler("Profiler.CollectAudioStats", 15);
ProfilerSampler gCollectGPUSamplesSampler("CollectGPUSamples", 15);

namespace
{
constexpr int kSlotNone = -1;
std::atomic<int> s_BufferSlot{kSlotNone};

int MakeSlot()
{
    // No destructor is given, so a thread's exit does not free its buffer; the slot merely points
    // to it.
    pthread_key_t key;
    return pthread_key_create(&key, nullptr) == 0 ? static_cast<int>(key) : kSlotNone;
}

void RecreateBufferSlot(void*)
{
    // The new key is published before the old one is deleted, so later loads no longer find the
    // old key.
    const int old = s_BufferSlot.exchange(MakeSlot(), std::memory_order_acq_rel);
    if (old != kSlotNone)
        pthread_key_delete(static_cast<pthread_key_t>(old));
}

struct BufferSlotRegistration
{
    uint64_t ticket;

    BufferSlotRegistration()
    {
        s_BufferSlot.store(MakeSlot(), std::memory_order_release);
        ticket =
            RegisterRuntimeInitializeAndCleanup::Register(nullptr, &RecreateBufferSlot, kRuntimeInitializeOrderThreadLocalSlots, nullptr);
    }

    ~BufferSlotRegistration()
    {
        // Unregistered first, so the clean-up cannot make another key after this one is deleted.
        RegisterRuntimeInitializeAndCleanup::Unregister(ticket);
        const int old = s_BufferSlot.exchange(kSlotNone, std::memory_order_acq_rel);
        if (old != kSlotNone)
            pthread_key_delete(static_cast<pthread_key_t>(old));
    }
};
BufferSlotRegistration s_BufferSlotRegistration;
} // namespace

ProfilerThreadBuffer* GetCurrentThreadProfilerBuffer()
{
    const int slot = s_BufferSlot.load(std::memory_order_acquire);
    return slot != kSlotNone ? static_cast<ProfilerThreadBuffer*>(pthread_getspecific(static_cast<pthread_key_t>(slot))) : nullptr;
}

void SetCurrentThreadProfilerBuffer(ProfilerThreadBuffer* buffer)
{
    const int slot = s_BufferSlot.load(std::memory_order_acquire);
    // Without a key the pointer is dropped, and the getter keeps returning null.
    if (slot != kSlotNone)
        pthread_setspecific(static_cast<pthread_key_t>(slot), buffer);
}
} // namespace morix
