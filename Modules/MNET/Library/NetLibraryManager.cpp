/*
 * Owns the transport's memory, its table of host slots and its send totals. A free slot is either
 * published at once or reserved as Removing and published later; an Active slot may turn Failed,
 * and a removal takes it to Removing until the reactor and every worker have let go. These changes
 * are made under the table lock, while CheckHost and the small queries read the slot's atomics
 * without it. An id is reused after its slot is freed, so the slot's generation rises then to tell
 * the old host from the next.
 */
#include "Modules/MNET/Library/NetLibraryManager.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Modules/MNET/Library/TransportThreads.h"

namespace morix::mnet
{
namespace
{
// Times MaxPacketSize, this bounds a reassembled message: packets of 1500 bytes give 1500 * 128 =
// 192000.
constexpr uint32_t kMaxFragmentsPerMessage = 128;
constexpr uint32_t kWorkerEventSize = 56;

// Adds one event to one set of counters. A null set is skipped, so the accounting functions pass
// the host's and connection's pointers on unchecked. Relaxed order is enough because no other data
// is published through these counters.
void AddTotals(SentTotals* totals, uint32_t packets, uint32_t messages, uint32_t userBytes, uint32_t systemBytes, uint32_t fullBytes)
{
    if (totals == nullptr)
        return;
    // Only the counters that change: each add is a locked instruction on a shared line.
    if (packets != 0)
        __atomic_fetch_add(&totals->packets, packets, __ATOMIC_RELAXED);
    if (messages != 0)
        __atomic_fetch_add(&totals->messages, messages, __ATOMIC_RELAXED);
    if (userBytes != 0)
        __atomic_fetch_add(&totals->userBytes, userBytes, __ATOMIC_RELAXED);
    if (systemBytes != 0)
        __atomic_fetch_add(&totals->systemBytes, systemBytes, __ATOMIC_RELAXED);
    if (fullBytes != 0)
        __atomic_fetch_add(&totals->fullBytes, fullBytes, __ATOMIC_RELAXED);
}
} // namespace

// Once a packet pool fails, the && leaves the packet pools after it unmade, but the three
// allocators are still created. Whatever was made stays in the pools for ReleaseLibraryPools and
// the packet pools' own destructors to free.
bool InitLibraryPools(const GlobalConfig& config, LibraryPools& pools)
{
    // A block holds the transport's header and then the packet: with MaxPacketSize 1500 it takes
    // 1500 + 176 = 1676 bytes.
    const size_t blockSize = size_t(config.MaxPacketSize) + kPacketBlockHeaderSize;
    bool ready = pools.receivedPackets.Init(blockSize, config.ReactorMaximumReceivedMessages);
    ready = ready && pools.sentPackets.Init(blockSize, config.ReactorMaximumSentMessages);
    ready = ready && pools.sentSystemPackets.Init(blockSize, config.ReactorMaximumSentMessages);
    const uint32_t largestMessage = uint32_t(config.MaxPacketSize) * kMaxFragmentsPerMessage;
    // A sent-message limit of 0 makes the send pools unbounded and leaves no count to size the
    // events by. 65535 stands in for it, which asks for 56 * 65535 = 3669960 bytes.
    const uint32_t eventCount = config.ReactorMaximumSentMessages != 0 ? config.ReactorMaximumSentMessages : 65535u;
    pools.fragmentedMessages = MORIX_NEW(ThreadsafeLinearAllocator, kMemMnet, largestMessage + uint32_t(kPacketBlockHeaderSize), 32u,
                                         "Received fragmented message allocator");
    pools.workerEvents = MORIX_NEW(ThreadsafeLinearAllocator, kMemMnet, kWorkerEventSize * eventCount, 16u, "Worker events allocator");
    pools.webSocketMessages = MORIX_NEW(ThreadsafeLinearAllocator, kMemMnet, 17u + largestMessage + uint32_t(kPacketBlockHeaderSize), 32u,
                                        "web socket allocator");
    pools.largestReassembledMessage = largestMessage;
    ready = ready && pools.fragmentedMessages && pools.workerEvents && pools.webSocketMessages;
    if (!ready)
        MORIX_LOG_ERROR("the transport's pools could not be set up");
    return ready;
}

// Deletes only the three allocators. The packet pools free their blocks in their own destructors,
// which run when the LibraryPools object itself goes.
void ReleaseLibraryPools(LibraryPools& pools)
{
    MORIX_DELETE(pools.fragmentedMessages, kMemMnet);
    MORIX_DELETE(pools.workerEvents, kMemMnet);
    MORIX_DELETE(pools.webSocketMessages, kMemMnet);
    pools.fragmentedMessages = pools.workerEvents = pools.webSocketMessages = nullptr;
}

NetLibraryManager::NetLibraryManager(const GlobalConfig& config) : m_Config(config)
{
    // A pool of no workers would leave the connections nowhere to run.
    m_WorkerCount = m_Config.ThreadPoolSize != 0 ? m_Config.ThreadPoolSize : 1;
    InitLibraryPools(m_Config, m_Pools);
    m_Hosts.capacity = m_Config.MaxHosts;
    if (m_Hosts.capacity != 0)
    {
        // Raw memory, because each slot is then built in place; the destructor must end the slots
        // one by one before it frees the block.
        void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(HostSlot) * m_Hosts.capacity, alignof(HostSlot));
        if (memory != nullptr)
        {
            m_Hosts.slots = static_cast<HostSlot*>(memory);
            for (uint32_t i = 0; i < m_Hosts.capacity; ++i)
                new (&m_Hosts.slots[i]) HostSlot();
        }
        else
        {
            MORIX_LOG_ERROR("the transport's host table could not be allocated");
            // With capacity 0 the slot searches find nothing and the range checks refuse every id,
            // so the null slots pointer is never followed.
            m_Hosts.capacity = 0;
        }
    }
    FindBroadcastAddresses(m_Broadcast);
    m_Ready = 1;
}

NetLibraryManager::~NetLibraryManager()
{
    DestroyBroadcastDiscovery(m_Broadcast);
    ReleaseLibraryPools(m_Pools);
    if (m_Hosts.slots != nullptr)
    {
        for (uint32_t i = 0; i < m_Hosts.capacity; ++i)
            m_Hosts.slots[i].~HostSlot();
        MORIX_FREE(kMemMnet, m_Hosts.slots);
    }
}

// The lookup can change the table: finding a Failed slot starts that host's removal, so a failed
// socket is cleaned up by the next operation that names its host.
NetHost* NetLibraryManager::CheckHost(int32_t hostId, bool supportsWebSocket, uint8_t& error)
{
    error = kErrOk;
    if (hostId == kWebSocketHostId)
    {
        const bool exists = GetWebSocketHost() != nullptr;
        if (supportsWebSocket && exists)
            return nullptr;
        // A missing host is reported ahead of missing support: the second message appears only
        // when the web-socket host exists but the operation cannot use it.
        if (supportsWebSocket || !exists)
            MORIX_LOG_ERROR("web socket host doesn't exist");
        else
            MORIX_LOG_ERROR("the function called has not been supported for web sockets communication");
        error = kErrBadHost;
        return nullptr;
    }
    const uint32_t slotsInUse = m_Hosts.slotsInUse.load(std::memory_order_acquire);
    // The cast refuses negative ids too: -1 becomes 4294967295, which is not below slotsInUse. The
    // limit is the slots used so far and not the capacity, so after three hosts only ids 0 to 2
    // get past it.
    if (static_cast<uint32_t>(hostId) >= slotsInUse)
    {
        MORIX_LOG_ERROR("host id out of bound id {%d} max id should be greater 0 and less than {%d}", hostId,
                        static_cast<int32_t>(slotsInUse));
        error = kErrBadHost;
        return nullptr;
    }
    HostSlot& slot = m_Hosts.slots[hostId];
    const int32_t state = slot.state.load(std::memory_order_acquire);
    if (state == kHostSlotActive)
        return slot.host.load(std::memory_order_acquire);
    if (state == kHostSlotFailed)
    {
        MORIX_LOG_ERROR("host id {%d} invoked wrong io operation and will be deleted", hostId);
        // The removal reports into a variable of its own. Whether this call or another thread
        // starts it, the caller gets kErrBadHost.
        uint8_t removeError = kErrOk;
        RemoveHost(hostId, removeError);
    }
    else
    {
        // Free slots, reserved slots and slots under removal all end here.
        MORIX_LOG_ERROR("host id {%d} has been already deleted", hostId);
    }
    error = kErrBadHost;
    return nullptr;
}

// Null with kErrOk counts as success only for the web-socket id, so both the id and the error are
// tested. As with CheckHost, asking about a Failed host starts its removal.
int32_t NetLibraryManager::IsHostUsable(int32_t hostId, bool supportsWebSocket, uint8_t& error)
{
    const NetHost* host = CheckHost(hostId, supportsWebSocket, error);
    return (host != nullptr || (hostId == kWebSocketHostId && error == kErrOk)) ? 1 : 0;
}

int32_t NetLibraryManager::PublishHost(NetHost* host)
{
    // Held across the search and the store, so two publishers cannot choose the same free slot.
    MutexLock lock(m_Hosts.lock);
    for (uint32_t i = 0; i < m_Hosts.capacity; ++i)
    {
        HostSlot& slot = m_Hosts.slots[i];
        if (slot.state.load(std::memory_order_acquire) != kHostSlotFree)
            continue;
        // Host stored before the state turns Active: readers without the lock see both.
        slot.host.store(host, std::memory_order_release);
        slot.state.store(kHostSlotActive, std::memory_order_release);
        // Index plus one makes a count: filling slot 0 gives 1. Reusing a lower slot leaves the
        // count as it is, so higher ids stay within CheckHost's range.
        if (i + 1 > m_Hosts.slotsInUse.load(std::memory_order_relaxed))
            m_Hosts.slotsInUse.store(i + 1, std::memory_order_release);
        m_Hosts.activeHostCount.fetch_add(1, std::memory_order_acq_rel);
        return static_cast<int32_t>(i);
    }
    MORIX_LOG_ERROR("maximum hosts {%d} has been already reached", static_cast<int32_t>(m_Hosts.capacity));
    return -1;
}

// Only starts the removal. The host and its slot stay in place until the threads have let go
// through FinishRemoval and ReleaseWorker.
bool NetLibraryManager::RemoveHost(int32_t hostId, uint8_t& error)
{
    error = kErrOk;
    MutexLock lock(m_Hosts.lock);
    // An id out of range keeps this starting value and so fails the same test as a slot that holds
    // no host.
    int32_t state = kHostSlotFree;
    if (hostId >= 0 && static_cast<uint32_t>(hostId) < m_Hosts.slotsInUse.load(std::memory_order_acquire))
        state = m_Hosts.slots[hostId].state.load(std::memory_order_acquire);
    if (state != kHostSlotActive && state != kHostSlotFailed)
    {
        MORIX_LOG_ERROR("host id {%d} out of bound or host has been already removed", hostId);
        error = kErrBadHost;
        return false;
    }
    HostSlot& slot = m_Hosts.slots[hostId];
    // Moves on only from the state just read; a slot changed in between is refused and not
    // overwritten.
    if (!slot.state.compare_exchange_strong(state, kHostSlotRemoving, std::memory_order_acq_rel))
    {
        error = kErrBadHost;
        return false;
    }
    // Lowered now and not in FreeSlot, so AnyHostPresent stops counting the host while threads
    // still hold it. A Failed host was still counted up to this point.
    m_Hosts.activeHostCount.fetch_sub(1, std::memory_order_acq_rel);
    if (TransportThreads* threads = GetThreads())
    {
        // The reactor closes the socket; each worker purges its connections; the last frees.
        slot.reactorReference.store(1, std::memory_order_release);
        // With 4 workers, four flags and the reactor's reference are now open, and whichever of
        // the five is released last frees the slot. They are set before the post and under the
        // lock, so a worker that answers at once waits and then finds its flag. The worker count
        // is a uint8_t, so it fits the 256 flags.
        slot.workersHolding = m_WorkerCount;
        for (uint32_t w = 0; w < m_WorkerCount; ++w)
            slot.workerHolds[w] = 1;
        threads->PostToAllWorkers(hostId, slot.generation.load(std::memory_order_acquire));
    }
    return true;
}

// Lets a host be built when its id and generation must be known beforehand. The generation handed
// out stays valid for the published host, since it changes only when the slot is freed.
int32_t NetLibraryManager::ReserveHostSlot(uint8_t& generation)
{
    MutexLock lock(m_Hosts.lock);
    for (uint32_t i = 0; i < m_Hosts.capacity; ++i)
    {
        HostSlot& slot = m_Hosts.slots[i];
        if (slot.state.load(std::memory_order_acquire) != kHostSlotFree)
            continue;
        // Removing with no references: nobody touches it until it is published.
        slot.reactorReference.store(0, std::memory_order_relaxed);
        slot.workersHolding = 0;
        // Removing makes CheckHost and RemoveHost refuse the id and keeps other searches off the
        // slot. With no references open, FinishRemoval and ReleaseWorker return early and cannot
        // free it.
        slot.state.store(kHostSlotRemoving, std::memory_order_release);
        if (i + 1 > m_Hosts.slotsInUse.load(std::memory_order_relaxed))
            m_Hosts.slotsInUse.store(i + 1, std::memory_order_release);
        generation = slot.generation.load(std::memory_order_acquire);
        return static_cast<int32_t>(i);
    }
    MORIX_LOG_ERROR("maximum hosts {%d} has been already reached", static_cast<int32_t>(m_Hosts.capacity));
    return -1;
}

// Expects an id from ReserveHostSlot that is not yet published; neither range nor state is
// checked.
void NetLibraryManager::PublishReserved(int32_t hostId, NetHost* host, HostProtocol* protocol)
{
    {
        // Host and protocol are stored before Active, so ActiveProtocolOf, which takes no lock,
        // finds the protocol once it sees that state. The inner scope gives up this lock before
        // the threads are activated.
        MutexLock lock(m_Hosts.lock);
        HostSlot& slot = m_Hosts.slots[hostId];
        slot.host.store(host, std::memory_order_release);
        slot.protocol.store(protocol, std::memory_order_release);
        slot.epollWord = 0;
        slot.state.store(kHostSlotActive, std::memory_order_release);
        m_Hosts.activeHostCount.fetch_add(1, std::memory_order_acq_rel);
    }
    if (TransportThreads* threads = GetThreads())
        threads->Activate();
}

// Undoes a reservation that led to no host. The state is not checked, so the id must not have been
// published. The generation stays, as nothing was ever sent under it.
void NetLibraryManager::ReleaseReserved(int32_t hostId)
{
    MutexLock lock(m_Hosts.lock);
    if (hostId >= 0 && static_cast<uint32_t>(hostId) < m_Hosts.capacity)
        m_Hosts.slots[hostId].state.store(kHostSlotFree, std::memory_order_release);
}

// Null also for an Active slot placed by PublishHost, which stores no protocol.
HostProtocol* NetLibraryManager::ActiveProtocolOf(int32_t hostId) const
{
    if (hostId < 0 || static_cast<uint32_t>(hostId) >= m_Hosts.capacity)
        return nullptr;
    const HostSlot& slot = m_Hosts.slots[hostId];
    if (slot.state.load(std::memory_order_acquire) != kHostSlotActive)
        return nullptr;
    return slot.protocol.load(std::memory_order_acquire);
}

// An id out of range gives 0, which is also the generation of a slot never freed, so the result
// does not tell whether the id is good.
uint8_t NetLibraryManager::Generation(int32_t hostId) const
{
    if (hostId < 0 || static_cast<uint32_t>(hostId) >= m_Hosts.capacity)
        return 0;
    return m_Hosts.slots[hostId].generation.load(std::memory_order_acquire);
}

bool NetLibraryManager::IsSlotFree(int32_t hostId) const
{
    if (hostId < 0 || static_cast<uint32_t>(hostId) >= m_Hosts.capacity)
        return false;
    return m_Hosts.slots[hostId].state.load(std::memory_order_acquire) == kHostSlotFree;
}

// Only Active turns Failed, so a late report cannot disturb a slot that is free or already being
// removed. The host stays in the slot and in the active count until RemoveHost.
void NetLibraryManager::MarkFailed(int32_t hostId)
{
    if (hostId < 0 || static_cast<uint32_t>(hostId) >= m_Hosts.capacity)
        return;
    MutexLock lock(m_Hosts.lock);
    HostSlot& slot = m_Hosts.slots[hostId];
    int32_t expected = kHostSlotActive;
    if (slot.state.compare_exchange_strong(expected, kHostSlotFailed, std::memory_order_acq_rel))
        slot.epollWord = 0;
}

// The caller holds the table lock and has seen the last reference go. The host is destroyed first
// and Free is stored last, so a slot seen as Free is already cleared.
void NetLibraryManager::FreeSlot(HostSlot& slot)
{
    if (NetHost* host = slot.host.load(std::memory_order_acquire); host != nullptr && m_HostDestroyer != nullptr)
        m_HostDestroyer(host);
    slot.host.store(nullptr, std::memory_order_release);
    slot.protocol.store(nullptr, std::memory_order_release);
    slot.socketHandle.store(-1, std::memory_order_release);
    slot.epollWord = 0;
    // Packets and events stamped with the old generation are dropped by their readers.
    slot.generation.store(static_cast<uint8_t>(slot.generation.load(std::memory_order_relaxed) + 1), std::memory_order_release);
    slot.state.store(kHostSlotFree, std::memory_order_release);
    // Called with the table lock still held.
    if (m_SlotFreedHook != nullptr)
        m_SlotFreedHook(m_SlotFreedContext);
}

// The reactor's half of a removal. Requiring the reference to be exactly 1 makes a repeated call,
// or one on a reserved slot, do nothing.
void NetLibraryManager::FinishRemoval(int32_t hostId)
{
    if (hostId < 0 || static_cast<uint32_t>(hostId) >= m_Hosts.capacity)
        return;
    MutexLock lock(m_Hosts.lock);
    HostSlot& slot = m_Hosts.slots[hostId];
    if (slot.state.load(std::memory_order_acquire) != kHostSlotRemoving || slot.reactorReference.load(std::memory_order_acquire) != 1)
        return;
    slot.reactorReference.store(0, std::memory_order_release);
    if (slot.workersHolding == 0)
        FreeSlot(slot);
}

// A worker's half of a removal. Its flag is taken once, so a second call from the same worker
// cannot lower the count again and free the slot while others still hold it.
void NetLibraryManager::ReleaseWorker(int32_t hostId, uint8_t worker)
{
    if (hostId < 0 || static_cast<uint32_t>(hostId) >= m_Hosts.capacity)
        return;
    MutexLock lock(m_Hosts.lock);
    HostSlot& slot = m_Hosts.slots[hostId];
    if (slot.state.load(std::memory_order_acquire) != kHostSlotRemoving || slot.workerHolds[worker] == 0)
        return;
    slot.workerHolds[worker] = 0;
    --slot.workersHolding;
    if (slot.workersHolding == 0 && slot.reactorReference.load(std::memory_order_acquire) == 0)
        FreeSlot(slot);
}

void NetLibraryManager::MarkHostFailed(int32_t hostId) { MarkFailed(hostId); }

// Reserved slots and hosts under removal do not count; Active and Failed ones do.
bool NetLibraryManager::AnyHostPresent() const
{
    return m_Hosts.activeHostCount.load(std::memory_order_acquire) != 0 || GetWebSocketHost() != nullptr;
}

// A packet of 100 bytes with headerBytes 28 adds 1 to packets, 100 to systemBytes and 128 to
// fullBytes. Messages and userBytes are left to the message functions, so a packet with messages
// needs both calls.
void NetLibraryManager::AccountSentPacket(SentTotals* host, SentTotals* connection, uint32_t packetLength, uint32_t headerBytes)
{
    const uint32_t full = packetLength + headerBytes;
    AddTotals(&m_Sent, 1, 0, 0, packetLength, full);
    AddTotals(host, 1, 0, 0, packetLength, full);
    AddTotals(connection, 1, 0, 0, packetLength, full);
}

// With counted false the length still goes to userBytes but the message count stays, so a message
// reported in several parts can be counted once.
void NetLibraryManager::AccountSentMessage(SentTotals* host, SentTotals* connection, uint32_t messageLength, bool counted)
{
    AccountSentMessages(host, connection, counted ? 1 : 0, messageLength);
}

void NetLibraryManager::AccountSentMessages(SentTotals* host, SentTotals* connection, uint32_t messages, uint32_t userBytes)
{
    AddTotals(&m_Sent, 0, messages, userBytes, 0, 0);
    AddTotals(host, 0, messages, userBytes, 0, 0);
    AddTotals(connection, 0, messages, userBytes, 0, 0);
}

// Each counter is read whole but on its own, so while workers send, the five values may belong to
// slightly different moments.
SentTotals NetLibraryManager::GetSentTotals() const
{
    SentTotals totals;
    totals.packets = __atomic_load_n(&m_Sent.packets, __ATOMIC_RELAXED);
    totals.messages = __atomic_load_n(&m_Sent.messages, __ATOMIC_RELAXED);
    totals.userBytes = __atomic_load_n(&m_Sent.userBytes, __ATOMIC_RELAXED);
    totals.systemBytes = __atomic_load_n(&m_Sent.systemBytes, __ATOMIC_RELAXED);
    totals.fullBytes = __atomic_load_n(&m_Sent.fullBytes, __ATOMIC_RELAXED);
    return totals;
}

void NetLibraryManager::PollReactorPass()
{
    // Another model is only logged; the pass below still runs.
    if (m_Config.EffectiveReactorModel() != kPollReactor)
        MORIX_LOG_ERROR("This function should be called with kPollReactor model only");
    // The pass itself belongs to the reactor, which registers it when it is built.
    if (m_PollPassFunction != nullptr)
        m_PollPassFunction(m_PollPassContext);
    // Raised for each call, even when no pass is registered.
    m_PollPasses.fetch_add(1, std::memory_order_acq_rel);
}
} // namespace morix::mnet
