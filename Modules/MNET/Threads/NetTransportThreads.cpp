#include "Modules/MNET/Threads/NetTransportThreads.h"

#include "Modules/MNET/Library/NetLibraryManager.h"

namespace morix::mnet
{
bool NetTransportThreads::Start()
{
    if (m_Started)
        return true;
    if (!m_Workers.Init(m_Manager) || !m_Reactor.Init(m_Manager, m_Workers))
    {
        m_Reactor.Destroy();
        m_Workers.Destroy();
        return false;
    }
    // A discovery started before the threads is sent by this reactor.
    BroadcastDiscovery& discovery = m_Manager.GetBroadcastDiscovery();
    if (discovery.record != nullptr)
        m_Reactor.SetBroadcast(discovery.record, discovery.addresses, discovery.addressCount);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Manager.SetThreads(this);
    m_Manager.SetSlotFreedHook([](void* context) { static_cast<NetReactor*>(context)->IdleIfNoHosts(); }, &m_Reactor);
    if (m_Reactor.GetModel() != kPollReactor)
    {
        m_Reactor.Start();
        m_Reactor.IdleIfNoHosts();
    }
    else
    {
        m_Manager.SetPollPass([](void* context) { static_cast<NetReactor*>(context)->Pass(); }, &m_Reactor);
    }
    m_Workers.StartAll();
    // Hosts published before the threads came get the reactor going.
    m_Reactor.Activate();
    m_Started = true;
    return true;
}

void NetTransportThreads::Stop()
{
    if (!m_Started)
        return;
    if (m_Reactor.GetModel() != kPollReactor)
        m_Reactor.Stop();
    if (m_StopHook != nullptr)
        m_StopHook(m_StopContext, "reactor");
    m_Workers.StopAll();
    if (m_StopHook != nullptr)
        m_StopHook(m_StopContext, "workers");
    // The packets the workers queued before they ended go out now, on this thread: no other
    // thread touches the queues any more.
    m_Reactor.FlushHostSendQueues();
    m_Manager.SetPollPass(nullptr, nullptr);
    m_Manager.SetSlotFreedHook(nullptr, nullptr);
    m_Manager.SetThreads(nullptr);
    m_Reactor.Destroy();
    m_Workers.Destroy();
    m_Started = false;
}
} // namespace morix::mnet
