#pragma once
// GfxDeviceClientPool: the secondary clients graphics jobs record into. The main client takes
// one per job (AcquireClientDevice) when it schedules the job; the render thread gives it back
// (ReleaseClientDevice) when it has replayed the job's stream to its last command. A returned
// client keeps its worker, back end, streams and caches for the next job; the last returned is
// the first reused. Clients are made on demand and destroyed only by Shutdown, when the main
// client goes.
//
//     GfxDeviceClient* job = GetGfxDeviceClientPool().AcquireClientDevice(mainClient.GetWorker());
//     ... a job records into *job, its stream ending with kGfxCmd_ReleaseClientDevice ...
//     // render thread, replaying that command:
//     GetGfxDeviceClientPool().ReleaseClientDevice(job);
//
// Threads: Acquire on the thread that drives the main client, Release on the render thread,
// Shutdown on the main thread while no job records and the render thread has replayed every
// job stream; the lists are guarded by the pool's mutex.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class GfxDeviceClient;
class GfxDeviceWorker;

class GfxDeviceClientPool
{
public:
    GfxDeviceClientPool() = default;
    GfxDeviceClientPool(const GfxDeviceClientPool&) = delete;
    GfxDeviceClientPool& operator=(const GfxDeviceClientPool&) = delete;

    // A secondary client replayed by the worker's render thread on the worker's back end.
    GfxDeviceClient* AcquireClientDevice(GfxDeviceWorker* worker);
    // Resets the client's job stream and moves it to the free list; nothing on the main thread.
    void ReleaseClientDevice(GfxDeviceClient* device);
    // Destroys every pooled client, whatever it records on the way landing in the main client's
    // stream, and trims the job stream blocks kept for reuse.
    void Shutdown(GfxDeviceClient& mainDevice);

    // Tests.
    size_t GetFreeCount();
    size_t GetInUseCount();

private:
    Mutex m_Mutex;
    dynamic_array<GfxDeviceClient*> m_InUse{kMemDynamicArray};
    dynamic_array<GfxDeviceClient*> m_Free{kMemDynamicArray};
};

GfxDeviceClientPool& GetGfxDeviceClientPool();
} // namespace morix
