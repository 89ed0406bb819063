#pragma once
// The one object every transport operation passes through. It owns the library's copy of the
// GlobalConfig, its packet pools and allocators, and the table of host slots addressed by host
// id; operations validate the id with CheckHost, report failure through a TransportError
// out-parameter that they set to kErrOk first, and never throw.
//
// Threads: API calls from the main thread. CheckHost reads the slots without the table lock,
// relying on the publication order of a host (stored, then state Active). The send accounting
// may be called from any worker thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Threads/Mutex.h"
#include "Modules/MNET/Config/ConnectionConfig.h"
#include "Modules/MNET/Library/BroadcastDiscovery.h"
#include "Modules/MNET/Library/PacketBlockPool.h"
#include "Modules/MNET/Library/TransportTypes.h"

namespace morix
{
class ThreadsafeLinearAllocator;
}

namespace morix::mnet
{
class NetHost;
class HostProtocol;
class TransportThreads;
class WebSocketHost;

// The slots as the manager's own operations see them; the host records behind them come with
// the hosts.
struct HostSlot
{
    std::atomic<NetHost*> host{nullptr};
    std::atomic<int32_t> state{kHostSlotFree};
    std::atomic<uint8_t> generation{0};
    // The reactor's and the workers' parts of the slot, read and written as their operations say.
    std::atomic<HostProtocol*> protocol{nullptr};
    // The host's socket descriptor while published (-1 otherwise), for the calls that read its
    // port.
    std::atomic<int32_t> socketHandle{-1};
    uint8_t epollWord = 0; // reactor only: the socket is in the reactor's epoll set
    // A removal: the reactor's reference (1 until it closed the socket) and the workers that
    // still hold connections of the host.
    std::atomic<int32_t> reactorReference{0};
    int32_t workersHolding = 0;
    uint8_t workerHolds[256] = {};
};

struct HostTable
{
    uint32_t capacity = 0;
    // The highest number of slots ever used; it never shrinks.
    std::atomic<uint32_t> slotsInUse{0};
    std::atomic<int32_t> activeHostCount{0};
    Mutex lock; // recursive: removal re-enters it
    HostSlot* slots = nullptr;
};

struct LibraryPools
{
    PacketBlockPool receivedPackets;
    PacketBlockPool sentPackets;
    // Blocks of sentPackets out of the pool (taken by hosts for messages and by the send path
    // for packets and stored resends, back when their last reference goes).
    std::atomic<int32_t> sentPacketsInUse{0};
    PacketBlockPool sentSystemPackets;
    ThreadsafeLinearAllocator* fragmentedMessages = nullptr;
    ThreadsafeLinearAllocator* workerEvents = nullptr;
    ThreadsafeLinearAllocator* webSocketMessages = nullptr;
    uint32_t largestReassembledMessage = 0;
};

// Sets up the pools from the configuration, in order: received packets, the two send-side
// pools, the three named allocators. False (logged) when memory cannot be had.
bool InitLibraryPools(const GlobalConfig& config, LibraryPools& pools);
void ReleaseLibraryPools(LibraryPools& pools);

class NetLibraryManager
{
public:
    explicit NetLibraryManager(const GlobalConfig& config);
    ~NetLibraryManager();
    NetLibraryManager(const NetLibraryManager&) = delete;
    NetLibraryManager& operator=(const NetLibraryManager&) = delete;

    bool IsReady() const { return m_Ready != 0; }
    const GlobalConfig& GetGlobalConfig() const { return m_Config; }
    LibraryPools& GetPools() { return m_Pools; }
    HostTable& GetHostTable() { return m_Hosts; }
    uint8_t GetWorkerCount() const { return m_WorkerCount; }

    // The shared check before an operation on a host id. The slot's host when it is usable;
    // otherwise null with error kErrBadHost and the reason logged. The web-socket id passes
    // only when the operation supports web sockets and such a host exists (then null is
    // returned with kErrOk: the caller turns to GetWebSocketHost).
    NetHost* CheckHost(int32_t hostId, bool supportsWebSocket, uint8_t& error);
    // 1 when the id names a usable host (or the web-socket host, when supported), else 0.
    int32_t IsHostUsable(int32_t hostId, bool supportsWebSocket, uint8_t& error);

    // Places a built host into the first free slot and publishes it; -1 when the table is full.
    int32_t PublishHost(NetHost* host);
    // The first free slot kept back for a host being opened under that id (its generation in
    // generation); -1 (logged) when the table is full. Then PublishReserved or ReleaseReserved.
    int32_t ReserveHostSlot(uint8_t& generation);
    void PublishReserved(int32_t hostId, NetHost* host, HostProtocol* protocol);
    void ReleaseReserved(int32_t hostId);
    // The host table's operations the threads use. ActiveProtocolOf: the protocol of an Active
    // slot, else null. MarkFailed: the socket of an Active slot failed. FinishRemoval: the
    // reactor let go of a removed host; ReleaseWorker: a worker did. The last to let go frees
    // the slot (its generation rises by 1).
    HostProtocol* ActiveProtocolOf(int32_t hostId) const;
    uint8_t Generation(int32_t hostId) const;
    void MarkFailed(int32_t hostId);
    void FinishRemoval(int32_t hostId);
    void ReleaseWorker(int32_t hostId, uint8_t worker);
    bool IsSlotFree(int32_t hostId) const;

    // The transport's threads once started (null before and after).
    void SetThreads(TransportThreads* threads) { m_Threads.store(threads, std::memory_order_release); }
    TransportThreads* GetThreads() const { return m_Threads.load(std::memory_order_acquire); }
    // Set by the reactor; the dropped count is raised by the workers.
    void SetPollPass(void (*pass)(void* context), void* context)
    {
        m_PollPassContext = context;
        m_PollPassFunction = pass;
    }
    // The outgoing packets dropped because the socket refused them (not would-block).
    void CountSendDrop() { m_SendDrops.fetch_add(1, std::memory_order_relaxed); }
    uint32_t GetSendDropCount() const { return m_SendDrops.load(std::memory_order_relaxed); }
    // Starts a host's removal: its slot leaves Active (or Failed) for Removing.
    bool RemoveHost(int32_t hostId, uint8_t& error);
    // The socket of the slot's host failed; the next operation on it starts its removal.
    void MarkHostFailed(int32_t hostId);
    // Hook of the threads: a host slot became free or the web-socket host went.
    void SetSlotFreedHook(void (*hook)(void* context), void* context)
    {
        m_SlotFreedContext = context;
        m_SlotFreedHook = hook;
    }

    // The owner's destruction of a host whose slot is freed (null: the owner keeps its hosts).
    // Called under the table lock by whichever thread frees the slot.
    void SetHostDestroyer(void (*destroy)(NetHost* host)) { m_HostDestroyer = destroy; }

    void SetWebSocketHost(WebSocketHost* host) { m_WebSocketHost.store(host, std::memory_order_release); }
    WebSocketHost* GetWebSocketHost() const { return m_WebSocketHost.load(std::memory_order_acquire); }
    bool AnyHostPresent() const;

    // Broadcast discovery: the record (null until first started) and the broadcast addresses
    // found when the manager was made.
    BroadcastDiscovery& GetBroadcastDiscovery() { return m_Broadcast; }

    // The send path's totals; the host's and connection's counters (either may be null) are
    // raised in the same way.
    void AccountSentPacket(SentTotals* host, SentTotals* connection, uint32_t packetLength, uint32_t headerBytes);
    void AccountSentMessage(SentTotals* host, SentTotals* connection, uint32_t messageLength, bool counted);
    // The messages of one packet at once: counted messages and their user bytes.
    void AccountSentMessages(SentTotals* host, SentTotals* connection, uint32_t messages, uint32_t userBytes);
    SentTotals GetSentTotals() const;

    // One reactor pass on the caller's thread, meant for the poll model.
    void PollReactorPass();
    uint32_t GetPollPassCount() const { return m_PollPasses.load(std::memory_order_acquire); }

private:
    uint8_t m_Ready = 0;
    GlobalConfig m_Config;
    LibraryPools m_Pools;
    std::atomic<WebSocketHost*> m_WebSocketHost{nullptr};
    HostTable m_Hosts;
    uint8_t m_WorkerCount = 1;
    SentTotals m_Sent;
    std::atomic<uint32_t> m_PollPasses{0};
    std::atomic<TransportThreads*> m_Threads{nullptr};
    void (*m_PollPassFunction)(void* context) = nullptr;
    void* m_PollPassContext = nullptr;
    void (*m_SlotFreedHook)(void* context) = nullptr;
    void* m_SlotFreedContext = nullptr;
    std::atomic<uint32_t> m_SendDrops{0};
    void (*m_HostDestroyer)(NetHost* host) = nullptr;
    BroadcastDiscovery m_Broadcast;

    void FreeSlot(HostSlot& slot);
};
} // namespace morix::mnet
