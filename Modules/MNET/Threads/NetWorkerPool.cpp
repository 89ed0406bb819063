/*
 * Runs each connection's protocol on one worker thread, so that its timers, packets and commands
 * stay on that thread. Packets and events are pushed into a worker's two queues, and a signal on
 * its semaphore makes WorkerLoop call ProcessWorker, which drains them. Packets are shared by
 * reference count, while a posted event belongs to the pool until ReturnEvent gives it back. Init
 * must come before StartAll, and the threads must be joined before Destroy empties the queues.
 */
#include "Modules/MNET/Threads/NetWorkerPool.h"

#include <cstdio>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Protocol/HostProtocol.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
namespace
{
void* ActiveProtocolOfHost(void* context, int32_t hostId) { return static_cast<NetLibraryManager*>(context)->ActiveProtocolOf(hostId); }
} // namespace

bool NetWorkerPool::Init(NetLibraryManager& manager)
{
    // Lets Init be called again: the threads and arrays of an earlier call are gone before new
    // ones are made.
    Destroy();
    m_Manager = &manager;
    const GlobalConfig& config = manager.GetGlobalConfig();
    m_Count = manager.GetWorkerCount();
    // Raw storage only; the loop below constructs the objects in place, so Destroy has to run
    // their destructors by hand.
    m_Workers = static_cast<NetWorker*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(NetWorker) * m_Count, alignof(NetWorker)));
    m_Threads = static_cast<NetWorkerThread*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(NetWorkerThread) * m_Count, alignof(NetWorkerThread)));
    if (m_Workers == nullptr || m_Threads == nullptr)
    {
        MORIX_LOG_ERROR("the transport's workers could not be allocated");
        MORIX_FREE(kMemMnet, m_Workers);
        MORIX_FREE(kMemMnet, m_Threads);
        m_Workers = nullptr;
        m_Threads = nullptr;
        m_Count = 0;
        return false;
    }
    bool ready = true;
    const uint32_t now = NetTimeMs();
    for (uint8_t i = 0; i < m_Count; ++i)
    {
        NetWorker* worker = new (&m_Workers[i]) NetWorker();
        worker->index = i;
        worker->pool = this;
        // The Init call stands before "&& ready" so that it runs even after an earlier failure.
        // The loop never stops early either, because Destroy destructs all m_Count entries and
        // needs each one constructed.
        ready = worker->events.Init(config.ReactorMaximumSentMessages) && ready;
        ready = worker->wheel.Init(config.MinTimerTimeout, config.MaxTimerTimeout, now) && ready;
        ready = worker->packets.Init(config.ReactorMaximumReceivedMessages) && ready;
        worker->handlers = HostProtocol::WheelHandlers(&manager, &ActiveProtocolOfHost);
        NetWorkerThread* thread = new (&m_Threads[i]) NetWorkerThread();
        thread->worker = worker;
        std::snprintf(thread->name, sizeof(thread->name), "mnetworker %d", int(i));
        thread->thread.SetName(thread->name);
    }
    return ready;
}

void NetWorkerPool::StartAll()
{
    for (uint8_t i = 0; i < m_Count; ++i)
    {
        NetWorkerThread& thread = m_Threads[i];
        thread.thread.Start(&NetWorkerPool::WorkerLoop, &thread);
        // WorkerLoop spins without touching its worker until this is set; the signal then gives
        // the new thread a first pass over whatever was queued before it started.
        thread.running.store(1, std::memory_order_seq_cst);
        thread.wake.Signal();
    }
    m_Started = m_Count != 0;
}

void NetWorkerPool::StopAll()
{
    if (!m_Started)
        return;
    for (uint8_t i = 0; i < m_Count; ++i)
    {
        NetWorkerThread& thread = m_Threads[i];
        thread.running.store(1, std::memory_order_seq_cst);
        // The quit request must precede the signal. A worker woken before it could see no request,
        // go back to waiting and leave Join blocked.
        thread.thread.RequestQuit();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        thread.wake.Signal();
        thread.thread.Join();
    }
    m_Started = false;
}

void NetWorkerPool::Destroy()
{
    // The queues are emptied on the calling thread below, which is only right once no worker can
    // still pop from them.
    StopAll();
    if (m_Workers == nullptr)
        return;
    for (uint8_t i = 0; i < m_Count; ++i)
    {
        m_Threads[i].~NetWorkerThread();
        NetWorker& worker = m_Workers[i];
        while (void* event = worker.events.Pop())
            ReturnEvent(static_cast<NetMessage*>(event));
        while (void* packet = worker.packets.Pop())
        {
            NetPacket* received = static_cast<NetPacket*>(packet);
            // fetch_sub answers the count before the subtraction, so 1 means this was the last
            // reference and the packet goes back to its pool; otherwise another holder returns it
            // later.
            if (received->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            {
                received->~NetPacket();
                m_Manager->GetPools().receivedPackets.Return(received);
            }
        }
        worker.~NetWorker();
    }
    MORIX_FREE(kMemMnet, m_Workers);
    MORIX_FREE(kMemMnet, m_Threads);
    m_Workers = nullptr;
    m_Threads = nullptr;
    m_Count = 0;
}

uint8_t NetWorkerPool::AssignConnection()
{
    // Counts only rise, so in creation order this is round robin; two callers racing may
    // both pick one worker, which only evens out later.
    uint8_t best = 0;
    // Worker 0 is read unconditionally, so the pool needs at least one worker. The strict
    // comparison below keeps the lowest index on a tie: counts of 2, 1, 1 choose worker 1.
    uint64_t least = m_Workers[0].assignedConnections.load(std::memory_order_acquire);
    for (uint8_t w = 1; w < m_Count; ++w)
    {
        const uint64_t count = m_Workers[w].assignedConnections.load(std::memory_order_acquire);
        if (count < least)
        {
            least = count;
            best = w;
        }
    }
    m_Workers[best].assignedConnections.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return best;
}

void NetWorkerPool::DispatchReceivedPacket(HostProtocol& protocol, NetPacket& packet)
{
    const uint8_t* data = packet.Data();
    // Two leading zero bytes mark a system packet. The matching early dispatch names the worker
    // that must go on with it, or kNoWorker when there is nothing to queue.
    const bool system = data[0] == 0 && data[1] == 0;
    const uint8_t owner = system ? protocol.DispatchSystemPacketEarly(packet) : protocol.DispatchUserPacketEarly(packet);
    if (owner == kNoWorker || owner >= m_Count)
        return;
    // The worker's reference is taken before the push, since the worker may process and release
    // the packet as soon as it is in the queue. A failed push gives the reference back.
    packet.refCount.fetch_add(1, std::memory_order_acq_rel);
    if (!m_Workers[owner].packets.Push(&packet))
        protocol.ReleasePacket(&packet);
}

// Takes the event over in either case: when it cannot be queued it is returned to the pool here,
// so the caller must not touch it after the call.
void NetWorkerPool::PostEvent(uint8_t worker, NetMessage* event)
{
    if (worker >= m_Count || !m_Workers[worker].events.Push(event))
    {
        MORIX_LOG_ERROR("a worker event could not be queued for worker %d", int(worker));
        ReturnEvent(event);
        return;
    }
    m_Threads[worker].wake.Signal();
}

void NetWorkerPool::PostToAllWorkers(int32_t hostId, uint8_t generation)
{
    for (uint8_t w = 0; w < m_Count; ++w)
    {
        // Each worker gets an event of its own because each returns the one it popped. A failed
        // allocation skips that worker and the rest still get theirs.
        void* memory = m_Manager->GetPools().workerEvents->Allocate(sizeof(NetMessage), alignof(NetMessage));
        if (memory == nullptr)
        {
            MORIX_LOG_ERROR("a worker event could not be allocated");
            continue;
        }
        NetMessage* event = new (memory) NetMessage();
        event->hostId = static_cast<uint16_t>(hostId);
        event->connectionId = 0;
        event->session = 0;
        event->hostGeneration = generation;
        PostEvent(w, event);
    }
}

void NetWorkerPool::WakeAllWorkers()
{
    for (uint8_t w = 0; w < m_Count; ++w)
        m_Threads[w].wake.Signal();
}

void NetWorkerPool::ReturnEvent(NetMessage* event)
{
    if (event == nullptr)
        return;
    event->~NetMessage();
    m_Manager->GetPools().workerEvents->Deallocate(event);
}

// Due timers run first, then packets, then events, so a command sees the state left by the packets
// already queued.
void NetWorkerPool::ProcessWorker(NetWorker& worker)
{
    worker.wheel.TickTimers(worker.handlers, NetTimeMs());
    while (void* popped = worker.packets.Pop())
    {
        NetPacket* packet = static_cast<NetPacket*>(popped);
        HostProtocol* protocol = m_Manager->ActiveProtocolOf(packet->hostId);
        // A host slot can be used again, so the id alone does not prove that the packet was meant
        // for the present host. A stale packet is only released, by hand since its own protocol
        // may be gone.
        if (protocol != nullptr && m_Manager->Generation(packet->hostId) == packet->hostGeneration)
        {
            if (m_PacketHook != nullptr && packet->length >= 2)
            {
                const uint8_t* data = packet->Data();
                m_PacketHook(m_HookContext, worker.index, packet->hostId, uint16_t(data[0] << 8 | data[1]));
            }
            protocol->ProcessPacket(worker.wheel, *packet);
            protocol->ReleasePacket(packet);
        }
        else if (packet->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            packet->~NetPacket();
            m_Manager->GetPools().receivedPackets.Return(packet);
        }
    }
    while (void* popped = worker.events.Pop())
    {
        NetMessage* event = static_cast<NetMessage*>(popped);
        if (HostProtocol* protocol = m_Manager->ActiveProtocolOf(event->hostId))
            protocol->ConnectionCommand(worker.wheel, event->connectionId, event->session);
        else if (ReactorStillHolds(event->hostId))
        {
            // The reactor may still be reading the host's slots: the purge waits for a later
            // wake-up (the reactor wakes all after each flush), after it let go.
            worker.events.Push(event);
            // Without leaving the loop the event just pushed back would be popped again at once,
            // endlessly. This also skips ReturnEvent, as the queue holds the event again.
            break;
        }
        else
            PurgeHostForWorker(worker, event->hostId);
        ReturnEvent(event);
    }
}

// True only for a slot being removed whose reactor reference is not yet zero. An id out of range
// gives false, and PurgeHostForWorker then ignores it too.
bool NetWorkerPool::ReactorStillHolds(int32_t hostId) const
{
    const HostTable& table = m_Manager->GetHostTable();
    if (hostId < 0 || uint32_t(hostId) >= table.capacity)
        return false;
    const HostSlot& slot = table.slots[hostId];
    return slot.state.load(std::memory_order_acquire) == kHostSlotRemoving && slot.reactorReference.load(std::memory_order_acquire) != 0;
}

void NetWorkerPool::PurgeHostForWorker(NetWorker& worker, int32_t hostId)
{
    HostTable& table = m_Manager->GetHostTable();
    if (hostId < 0 || uint32_t(hostId) >= table.capacity)
        return;
    HostSlot& slot = table.slots[hostId];
    if (slot.state.load(std::memory_order_acquire) != kHostSlotRemoving)
        return;
    if (HostProtocol* protocol = slot.protocol.load(std::memory_order_acquire))
        for (uint16_t id = 1; id <= protocol->GetHighestConnectionId() && id != 0; ++id)
            if (protocol->GetSlot(id)->worker == worker.index)
                protocol->ReleaseConnectionResources(*protocol->GetConnection(id));
    // Reached even when the slot has no protocol or this worker owned none of its connections.
    m_Manager->ReleaseWorker(hostId, worker.index);
}

void* NetWorkerPool::WorkerLoop(void* argument)
{
    NetWorkerThread& thread = *static_cast<NetWorkerThread*>(argument);
    NetWorkerPool& pool = *thread.worker->pool;
    while (!thread.thread.IsQuitRequested())
    {
        if (thread.running.load(std::memory_order_seq_cst) == 0)
            continue;
        thread.wake.WaitForSignal();
        pool.ProcessWorker(*thread.worker);
    }
    // What was asked before the stop is still carried out (a disconnect asked just before the
    // library stops reaches the peer): its packets wait in the reactor's queues, which the stop
    // flushes once every worker has ended.
    pool.ProcessWorker(*thread.worker);
    return nullptr;
}
} // namespace morix::mnet
