#include "Runtime/GfxDevice/Client/GfxDeviceClientPool.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/JobStreamBlockPool.h"

namespace morix
{
namespace
{
GfxDeviceClientPool s_GfxDeviceClientPool;

void DestroyPooledClients(dynamic_array<GfxDeviceClient*>& clients, CrossThreadStream* mainStream)
{
    for (GfxDeviceClient* client : clients)
    {
        if (mainStream != nullptr)
            client->ShutdownIntoStream(*mainStream);
        MORIX_DELETE(client, kMemGfxDevice);
    }
    clients.clear();
    clients.ReleaseStorage();
}
} // namespace

GfxDeviceClientPool& GetGfxDeviceClientPool() { return s_GfxDeviceClientPool; }

GfxDeviceClient* GfxDeviceClientPool::AcquireClientDevice(GfxDeviceWorker* worker)
{
    GfxDeviceClient* device = nullptr;
    {
        MutexLock lock(m_Mutex);
        if (!m_Free.empty())
        {
            device = m_Free.back();
            m_Free.pop_back();
        }
    }
    if (device == nullptr)
    {
        device = MORIX_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, kGfxDeviceClientSecondary, 0u);
        device->AttachJobWorker(worker);
    }
    MutexLock lock(m_Mutex);
    m_InUse.push_back(device);
    return device;
}

void GfxDeviceClientPool::ReleaseClientDevice(GfxDeviceClient* device)
{
    // Only the render thread gives job clients back; the main thread never holds one to give.
    if (CurrentThreadIsMainThread())
        return;
    MutexLock lock(m_Mutex);
    for (size_t i = 0; i < m_InUse.size(); ++i)
    {
        if (m_InUse[i] != device)
            continue;
        // A device found nowhere may be recording for a job: only an in-use one is reset.
        device->ResetJobStream();
        m_InUse.erase(m_InUse.begin() + i);
        m_Free.push_back(device);
        return;
    }
    MORIX_LOG_ERROR("Didn't find device in ReleaseClientDevice()");
}

void GfxDeviceClientPool::Shutdown(GfxDeviceClient& mainDevice)
{
    // A client still in use is being written by its job or read by the render thread:
    // destroying it would free the stream under them. The jobs finish first, then the render
    // thread replays up to here (outside the lock, which its releases take).
    mainDevice.WaitForDeviceJobs();
    const GfxDeviceWorker* worker = mainDevice.GetWorker();
    if (GetInUseCount() != 0 && worker != nullptr && worker->IsThreaded())
        mainDevice.WaitOnCpuFence(mainDevice.InsertCpuFence());
    MutexLock lock(m_Mutex);
    CrossThreadStream* mainStream = mainDevice.GetCommandStream();
    DestroyPooledClients(m_Free, mainStream);
    DestroyPooledClients(m_InUse, mainStream);
    JobStreamBlockPool::Trim();
}

size_t GfxDeviceClientPool::GetFreeCount()
{
    MutexLock lock(m_Mutex);
    return m_Free.size();
}

size_t GfxDeviceClientPool::GetInUseCount()
{
    MutexLock lock(m_Mutex);
    return m_InUse.size();
}
} // namespace morix
