#include "Runtime/LegacyNetworking/PingQueue.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/LegacyNetworking/MasterServerInterface.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/Ping.h"

namespace morix
{
namespace
{
// The processor masks the two starts hand the thread, as they are.
constexpr uint32_t kQueuedStartMask = 2;
constexpr uint32_t kImmediateStartMask = 0xFFFFFFFFu;
} // namespace

PingQueue::~PingQueue()
{
    JoinPingThread();
    ReleaseQueuedPings();
}

void PingQueue::Start(Ping* ping, uint32_t processorMask)
{
    m_Thread.Join(true);
    m_Thread.SetName("Ping");
    m_Thread.Start(&PingThreadMain, ping, 0, processorMask);
    // A thread the system refused (no handle; it logged why) never ran: the ping ends without a
    // time and its thread reference goes. A started one may have ended and freed the ping already.
    if (m_Thread.GetPlatformThread().handle == 0)
    {
        ping->SetIsDone(true);
        ping->Release();
    }
}

void PingQueue::QueuePing(Ping* ping)
{
    if (ping == nullptr)
    {
        MORIX_LOG_ERROR("QueuePing: no ping");
        return;
    }
    ping->Retain();
    // A ping made while others still wait goes behind them, even when the thread is idle
    // between two frames: pings run in creation order.
    if (m_Thread.IsRunning() || !m_Pending.empty())
        m_Pending.push_back(ping);
    else
        Start(ping, kImmediateStartMask);
}

void PingQueue::StartNextQueuedPing()
{
    if (m_Pending.empty() || m_Thread.IsRunning())
        return;
    Ping* next = m_Pending.front();
    m_Pending.pop_front();
    Start(next, kQueuedStartMask);
}

void PingQueue::ReleaseQueuedPings()
{
    for (Ping* ping : m_Pending)
        ping->Release();
    m_Pending.clear();
}

void PingQueue::JoinPingThread() { m_Thread.Join(true); }

namespace
{
PingQueue& GetFallbackPingQueue()
{
    static PingQueue s_Queue;
    return s_Queue;
}
} // namespace

PingQueue& GetNetworkPingQueue()
{
    if (NetworkManager* manager = GetNetworkManagerIfPresent())
        return manager->GetPingQueue();
    return GetFallbackPingQueue();
}

void UpdateLegacyNetworkFrame()
{
    if (NetworkManager* manager = GetNetworkManagerIfPresent())
        manager->NetworkUpdate();
    GetFallbackPingQueue().StartNextQueuedPing();
}

void LegacyNetworkOnApplicationQuit()
{
    if (NetworkManager* manager = GetNetworkManagerIfPresent())
        manager->NetworkOnApplicationQuit();
    MasterServerInterfaceOnApplicationQuit();
    PingQueue& queue = GetFallbackPingQueue();
    queue.JoinPingThread();
    // The engine's shutdown follows a quit that stands: the waiting pings go now, while the memory
    // system that frees them is still there.
    queue.ReleaseQueuedPings();
}
} // namespace morix
