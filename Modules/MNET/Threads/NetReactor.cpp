/*
 * Moves datagrams between the hosts' sockets and the workers, one pass at a time. The model's step
 * reads sockets through DrainHostSocket, which hands packets on by AccountReceivedPacket; when a
 * flush is due, FlushAndWake empties the send queues that QueuePacketForSend fills and wakes the
 * workers. The pass then runs the broadcast step and walks the host table to relay active hosts
 * and finish removals. Host id, slot index and send queue index are the same number throughout.
 * Init must come before Start, and ReactorLoop sleeps on m_Wake until Activate raises m_Running.
 */
#include "Modules/MNET/Threads/NetReactor.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Protocol/HostProtocol.h"
#include "Modules/MNET/Threads/NetWorkerPool.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
namespace
{
// Three 16-bit words: connection id, packet id, session.
constexpr uint16_t kPacketHeaderBytes = 6;

// A queue's reference to a finished packet given back; the last returns it to the send pool
// (the host it came from may be gone already).
void ReleaseSendPacket(LibraryPools& pools, NetPacket* packet)
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder: from 2, the
    // first release leaves the packet alone and the second goes on. acq_rel makes the other
    // holders' writes visible before the destructor runs.
    if (packet == nullptr || packet->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    packet->~NetPacket();
    pools.sentPackets.Return(packet);
    pools.sentPacketsInUse.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace

// Calling Destroy first lets Init run again on a used reactor: the old thread is joined and old
// packets return to the old manager's pools before m_Manager changes. The result is false when the
// queue array or one of its queues could not be set up.
bool NetReactor::Init(NetLibraryManager& manager, NetWorkerPool& workers)
{
    Destroy();
    m_Manager = &manager;
    m_Workers = &workers;
    const GlobalConfig& config = manager.GetGlobalConfig();
    m_Model = config.EffectiveReactorModel();
    m_RemainingWait = 10000;
    m_BaseTime = NetTimeMs();
    m_Running.store(0, std::memory_order_release);
    m_Thread.SetName("MNET");
    if (m_Model == kEpollReactor)
    {
        m_Epoll = ::epoll_create(kMaxEvents);
        if (m_Epoll < 0)
        {
            MORIX_LOG_ERROR("cannot create epoll {%d}", errno);
            m_Epoll = -1;
        }
        m_Events = static_cast<epoll_event*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(epoll_event) * kMaxEvents, alignof(epoll_event)));
    }
    m_SendQueueCount = manager.GetHostTable().capacity;
    bool ready = true;
    if (m_SendQueueCount != 0)
    {
        m_SendQueues =
            static_cast<HostSendQueue*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(HostSendQueue) * m_SendQueueCount, alignof(HostSendQueue)));
        if (m_SendQueues == nullptr)
        {
            m_SendQueueCount = 0;
            ready = false;
        }
        // Each queue's Init stands left of the &&, so it runs even after an earlier one failed.
        // With ready tested first, later elements would stay unconstructed and Destroy would run
        // destructors on raw memory.
        for (uint32_t i = 0; i < m_SendQueueCount; ++i)
            ready = (new (&m_SendQueues[i]) HostSendQueue())
                        ->Init(config.ReactorMaximumSentMessages != 0 ? config.ReactorMaximumSentMessages : 65535u) &&
                    ready;
    }
    m_Statistics.Reset(NetTimeMs());
    if (!ready)
        MORIX_LOG_ERROR("the transport's reactor could not be set up");
    return ready;
}

// After Init the new thread finds m_Running at 0 and waits on m_Wake, making no pass until
// Activate. m_Started records that there is a thread to join; where Start was not called, Stop
// returns at once.
void NetReactor::Start()
{
    m_Thread.Start(&NetReactor::ReactorLoop, this);
    m_Started = true;
}

void NetReactor::Activate()
{
    if (m_Manager == nullptr || !m_Manager->AnyHostPresent())
        return;
    // Raised before the signal because the woken loop tests it again: in the other order the loop
    // could wake, read 0 and go back to sleep.
    m_Running.store(1, std::memory_order_seq_cst);
    m_Statistics.Reset(NetTimeMs());
    m_Wake.Signal();
}

void NetReactor::IdleIfNoHosts()
{
    if (m_Manager == nullptr || m_Manager->AnyHostPresent())
        return;
    m_Running.store(0, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// The quit request precedes the signal, so a loop asleep on m_Wake finds it on waking. A pass in
// progress is completed first, which under the epoll model can include a wait of up to
// ThreadAwakeTimeout milliseconds.
void NetReactor::Stop()
{
    if (!m_Started)
        return;
    m_Running.store(1, std::memory_order_seq_cst);
    m_Thread.RequestQuit();
    m_Statistics.Reset(NetTimeMs());
    m_Wake.Signal();
    m_Thread.Join();
    m_Started = false;
}

// The thread is joined first because it uses the descriptor, the event array and the queues
// released below. The manager given to Init must still exist while packets remain queued, since
// they return to its pools.
void NetReactor::Destroy()
{
    Stop();
    if (m_Epoll != -1)
        ::close(m_Epoll);
    m_Epoll = -1;
    MORIX_FREE(kMemMnet, m_Events);
    m_Events = nullptr;
    for (uint32_t i = 0; i < m_SendQueueCount; ++i)
    {
        // Packets never sent go back to the send pool.
        while (NetPacket* packet = m_SendQueues[i].Pop())
            ReleaseSendPacket(m_Manager->GetPools(), packet);
        m_SendQueues[i].~HostSendQueue();
    }
    MORIX_FREE(kMemMnet, m_SendQueues);
    m_SendQueues = nullptr;
    m_SendQueueCount = 0;
}

// Only the pointers are kept, so the record and the addresses must outlive their use by
// BroadcastStep. A null pointer or a count of 0 switches that step off.
void NetReactor::SetBroadcast(BroadcastRecord* record, const uint32_t* addresses, int32_t count)
{
    m_Broadcast = record;
    m_BroadcastAddresses = addresses;
    m_BroadcastCount = count;
}

void* NetReactor::ReactorLoop(void* argument)
{
    NetReactor& reactor = *static_cast<NetReactor*>(argument);
    while (!reactor.m_Thread.IsQuitRequested())
    {
        if (reactor.m_Running.load(std::memory_order_seq_cst) != 0)
        {
            reactor.Pass();
            continue;
        }
        reactor.m_Wake.WaitForSignal();
        if (reactor.m_Running.load(std::memory_order_seq_cst) == 0)
            continue;
        reactor.FlushAndWake();
    }
    return nullptr;
}

void NetReactor::Pass()
{
    m_Passes.fetch_add(1, std::memory_order_acq_rel);
    if (m_Model == kEpollReactor)
        EpollStep();
    else if (m_Model == kFixRateReactor)
        FixedRateStep();
    else
        PollStep();
    BroadcastStep();
    HostTable& table = m_Manager->GetHostTable();
    const uint32_t slots = table.slotsInUse.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < slots; ++i)
    {
        HostSlot& slot = table.slots[i];
        const int32_t state = slot.state.load(std::memory_order_acquire);
        if (state == kHostSlotActive)
        {
            if (HostProtocol* protocol = slot.protocol.load(std::memory_order_acquire))
                protocol->RelayHostStep(NetTimeMs());
            continue;
        }
        // A slot under removal is passed over until reactorReference reads 1, and is looked at
        // again in later passes.
        if (state != kHostSlotRemoving || slot.reactorReference.load(std::memory_order_acquire) != 1)
            continue;
        // Unsent packets of the removed host go back before its socket closes.
        while (NetPacket* packet = m_SendQueues[i].Pop())
            ReleaseSendPacket(m_Manager->GetPools(), packet);
        if (HostProtocol* protocol = slot.protocol.load(std::memory_order_acquire))
            protocol->CloseSocket();
        m_Manager->FinishRemoval(int32_t(i));
        // A worker that found the host still held put its purge back for a later wake-up: with
        // the last host gone the reactor makes no more passes, so that wake-up is this one.
        m_Workers->WakeAllWorkers();
    }
}

void NetReactor::DrainActiveHosts()
{
    HostTable& table = m_Manager->GetHostTable();
    const uint32_t slots = table.slotsInUse.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < slots; ++i)
        if (table.slots[i].state.load(std::memory_order_acquire) == kHostSlotActive)
            if (HostProtocol* protocol = table.slots[i].protocol.load(std::memory_order_acquire))
                DrainHostSocket(*protocol, int32_t(i));
}

void NetReactor::FlushAndWake()
{
    FlushHostSendQueues();
    m_Workers->WakeAllWorkers();
}

void NetReactor::EpollStep()
{
    HostTable& table = m_Manager->GetHostTable();
    const uint32_t slots = table.slotsInUse.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < slots; ++i)
    {
        HostSlot& slot = table.slots[i];
        // epollWord keeps a registered socket from being added again in the next pass; epoll_ctl
        // refuses a second add of the same descriptor with EEXIST.
        if (slot.state.load(std::memory_order_acquire) != kHostSlotActive || slot.epollWord != 0)
            continue;
        HostProtocol* protocol = slot.protocol.load(std::memory_order_acquire);
        if (protocol == nullptr)
            continue;
        slot.epollWord = 1;
        epoll_event event = {};
        event.events = EPOLLIN | EPOLLET;
        // The event carries the slot index and not a protocol pointer, so the loop after the wait
        // can look the host up again and skip one that is no longer active.
        event.data.u64 = i;
        if (::epoll_ctl(m_Epoll, EPOLL_CTL_ADD, protocol->GetSocketHandle(), &event) != 0)
            MORIX_LOG_ERROR("Cannot add socket to poll err {%d}", errno);
    }
    const int32_t awake = int32_t(m_Manager->GetGlobalConfig().ThreadAwakeTimeout);
    if (awake < m_RemainingWait)
        m_RemainingWait = awake;
    int result = -1;
    if (m_Epoll != -1 && m_Events != nullptr)
        result = ::epoll_wait(m_Epoll, m_Events, kMaxEvents, m_RemainingWait);
    else
        errno = EBADF;
    const double now = NetTimeMsPrecise();
    // A result of 0 means the wait timed out, which leads straight to the flush; with -1 the event
    // loop runs zero times.
    if (result != 0)
    {
        for (int e = 0; e < result; ++e)
        {
            const uint32_t i = uint32_t(m_Events[e].data.u64);
            if (i < slots && table.slots[i].state.load(std::memory_order_acquire) == kHostSlotActive)
                if (HostProtocol* protocol = table.slots[i].protocol.load(std::memory_order_acquire))
                    DrainHostSocket(*protocol, int32_t(i));
        }
        m_RemainingWait = int32_t(double(m_RemainingWait) - (now - double(m_BaseTime)));
        if (m_RemainingWait >= 0)
            return;
        if (result < 0)
            Thread::SleepSeconds(0); // no epoll: the failed wait returns at once
    }
    m_RemainingWait = awake;
    FlushAndWake();
}

void NetReactor::FixedRateStep()
{
    const double start = NetTimeMsPrecise();
    DrainActiveHosts();
    FlushAndWake();
    // With an awake time of 10, a pass of 3.2 ms leaves 6.8, cut to 6, and the thread sleeps 0.006
    // s. After 12.5 ms the rest is -2 and the next pass starts without a sleep.
    const int32_t rest = FixedRateRest(m_Manager->GetGlobalConfig().ThreadAwakeTimeout, NetTimeMsPrecise() - start);
    if (rest >= 0)
        Thread::SleepSeconds(double(rest) / 1000.0);
}

void NetReactor::PollStep()
{
    if (!m_PollFirstSet)
    {
        m_PollFirst = NetTimeMsPrecise();
        m_PollFirstSet = true;
    }
    const double now = NetTimeMsPrecise();
    DrainActiveHosts();
    // As the clock reads: the elapsed milliseconds times 1000 against the awake time, so past
    // the first millisecond every pass flushes.
    if (m_Manager->GetGlobalConfig().ThreadAwakeTimeout < uint32_t((now - m_PollFirst) * 1000.0))
        FlushAndWake();
}

void NetReactor::DrainHostSocket(HostProtocol& protocol, int32_t hostId)
{
    // Sockets under the epoll model are edge-triggered: data left unread raises no new event until
    // more arrives, so one event must serve for many datagrams. A packet taken here is given back
    // through ReleasePacket whether the receive succeeded or failed.
    for (;;)
    {
        NetPacket* packet = protocol.TakeReceivePacket();
        if (packet == nullptr)
            return;
        const int32_t result = protocol.ReceiveDatagram(*packet);
        if (result > 0)
        {
            AccountReceivedPacket(protocol, hostId, *packet);
            protocol.ReleasePacket(packet);
            continue;
        }
        // Asked before ReleasePacket runs, so that calls made there cannot disturb the error left
        // by the failed receive.
        const bool wouldBlock = result < 0 && SocketWouldBlock();
        protocol.ReleasePacket(packet);
        if (result == 0 || wouldBlock)
            return;
        LogPrintf("io: socket error, host {%d} will be closed\n", int(hostId));
        m_Manager->MarkFailed(hostId);
        return;
    }
}

void NetReactor::AccountReceivedPacket(HostProtocol& protocol, int32_t hostId, NetPacket& packet)
{
    const uint32_t now = NetTimeMs();
    // The stamps go in before the dispatch, because afterwards a worker may be reading the packet
    // on another thread.
    packet.receiveTime = now;
    packet.hostId = static_cast<uint16_t>(hostId);
    packet.hostGeneration = m_Manager->Generation(hostId);
    // Three words of two bytes each: a 5-byte packet is logged but neither counted nor dispatched,
    // while one of 6 bytes passes.
    if (packet.length < kPacketHeaderBytes)
    {
        LogPrintf("Warning: Received packet has size less than Packet header, possible hack attack\n");
        return;
    }
    m_Statistics.received.fetch_add(1, std::memory_order_relaxed);
    m_Workers->DispatchReceivedPacket(protocol, packet);
    m_Statistics.ClosePeriodIfDue(now);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool NetReactor::CountIncomingDrop()
{
    // A pool with room for one more keeps the packet; an unbounded pool always has room.
    const PacketBlockPool& pool = m_Manager->GetPools().receivedPackets;
    if (!pool.IsBounded())
        return false;
    m_Statistics.dropped.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Valid ids run from 0 to m_SendQueueCount - 1, so a reactor without queues refuses any id. On
// false the packet was not queued and the caller still holds its reference.
bool NetReactor::QueuePacketForSend(int32_t hostId, NetPacket* packet)
{
    if (hostId < 0 || uint32_t(hostId) >= m_SendQueueCount)
        return false;
    return m_SendQueues[hostId].Push(packet);
}

void NetReactor::FlushHostSendQueues()
{
    HostTable& table = m_Manager->GetHostTable();
    const uint32_t slots = table.slotsInUse.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < slots && i < m_SendQueueCount; ++i)
    {
        HostSlot& slot = table.slots[i];
        if (slot.state.load(std::memory_order_acquire) != kHostSlotActive)
            continue;
        HostProtocol* protocol = slot.protocol.load(std::memory_order_acquire);
        if (protocol == nullptr)
            continue;
        while (NetPacket* packet = m_SendQueues[i].Pop())
        {
            // Read again for each packet, as the host can stop being active while its queue is
            // emptied; what is left is then released unsent.
            if (slot.state.load(std::memory_order_acquire) == kHostSlotActive)
            {
                const int32_t result = protocol->SendFromSocket(*packet);
                if (result == -1 && !SocketWouldBlock())
                {
                    // Dropped as the socket refused it; counted so that a dead route shows.
                    CheckSocketError(result, nullptr, 0, int32_t(i));
                    m_Manager->CountSendDrop();
                }
            }
            ReleaseSendPacket(m_Manager->GetPools(), packet);
        }
    }
}

void NetReactor::BroadcastStep()
{
    BroadcastRecord* record = m_Broadcast;
    if (record == nullptr || m_BroadcastAddresses == nullptr || m_BroadcastCount <= 0)
        return;
    const int32_t state = record->state.load(std::memory_order_acquire);
    if (state == kBroadcastStopRequested)
    {
        // Idle is stored by the thread that does the sending, so no send of this record is under
        // way here when the new state appears.
        record->state.store(kBroadcastIdle, std::memory_order_seq_cst);
        return;
    }
    if (state != kBroadcastRunning || record->socket == nullptr || record->packet == nullptr)
        return;
    const uint32_t now = NetTimeMs();
    // Holds back until the interval has passed: with a last send at 1000 and an interval of 500, a
    // pass at 1400 sends nothing and one at 1501 does.
    if (IsNewerId32(record->lastSendTime + record->intervalMs, now))
        return;
    for (int32_t a = 0; a < m_BroadcastCount; ++a)
    {
        m_BroadcastDestination.sin_family = AF_INET;
        // The port and the addresses are copied unchanged, so both must already be in network byte
        // order.
        m_BroadcastDestination.sin_port = record->destinationPort;
        m_BroadcastDestination.sin_addr.s_addr = m_BroadcastAddresses[a];
        record->socket->SendTo(record->packet, record->length, reinterpret_cast<const sockaddr*>(&m_BroadcastDestination),
                               sizeof(m_BroadcastDestination));
    }
    // The next interval counts from this pass and not from the due time: due at 1500 but sent at
    // 1530, the next falls due at 2030.
    record->lastSendTime = now;
}
} // namespace morix::mnet
