#pragma once
// The "mnetworker %d" threads. Each worker owns a share of the connections of every host for
// their whole life and runs their protocol: on each wake-up it ticks its timer wheel, processes
// the packets the reactor queued for it (those of a host whose slot changed generation are
// dropped) and then the commands the API queued. Connections go to the worker with the fewest
// ever assigned, which in creation order is round robin.
//
// Threads: Init, StartAll, StopAll and Destroy by the library's owner; AssignConnection from the
// main thread and the reactor; DispatchReceivedPacket from the reactor; PostEvent from any
// thread; the loop on each worker's own thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Modules/MNET/Threads/HostSendQueue.h"
#include "Modules/MNET/Time/NetTimerWheel.h"

namespace morix::mnet
{
class NetLibraryManager;
class HostProtocol;
struct NetPacket;
struct NetMessage;
class NetWorkerPool;

struct NetWorker
{
    uint8_t index = 0;
    NetWorkerPool* pool = nullptr;
    std::atomic<uint64_t> assignedConnections{0};
    PointerQueue events;
    NetTimerWheel wheel;
    NetTimerHandlers handlers;
    PointerQueue packets;
};

struct NetWorkerThread
{
    NetWorker* worker = nullptr;
    std::atomic<uint8_t> running{0};
    Thread thread;
    Semaphore wake;
    char name[16] = {};
};

class NetWorkerPool
{
public:
    NetWorkerPool() = default;
    ~NetWorkerPool() { Destroy(); }
    NetWorkerPool(const NetWorkerPool&) = delete;
    NetWorkerPool& operator=(const NetWorkerPool&) = delete;

    // ThreadPoolSize workers (0 taken as 1); false (logged) when memory cannot be had.
    bool Init(NetLibraryManager& manager);
    void StartAll();
    void StopAll();
    // After StopAll: what the queues still hold goes back to its pools, then everything is freed.
    void Destroy();

    uint8_t GetWorkerCount() const { return m_Count; }
    NetWorker* WorkerOf(uint8_t index) { return index < m_Count ? &m_Workers[index] : nullptr; }
    uint8_t AssignConnection();
    // The reactor's hand-over of a received packet (not woken: the reactor wakes all after
    // its flush). The packet's connection id is turned to host order in place.
    void DispatchReceivedPacket(HostProtocol& protocol, NetPacket& packet);
    void PostEvent(uint8_t worker, NetMessage* event);
    void PostToAllWorkers(int32_t hostId, uint8_t generation);
    void WakeAllWorkers();
    // One wake-up's work for a worker (the loop's step; tests call it for a stopped pool).
    void ProcessWorker(NetWorker& worker);

    // Test hook: called on the worker for every packet it processes (host, connection id).
    void SetPacketHook(void (*hook)(void* context, uint8_t worker, int32_t hostId, uint16_t connectionId), void* context)
    {
        m_HookContext = context;
        m_PacketHook = hook;
    }

private:
    static void* WorkerLoop(void* argument);
    void PurgeHostForWorker(NetWorker& worker, int32_t hostId);
    bool ReactorStillHolds(int32_t hostId) const;
    void ReturnEvent(NetMessage* event);

    NetLibraryManager* m_Manager = nullptr;
    uint8_t m_Count = 0;
    NetWorker* m_Workers = nullptr;
    NetWorkerThread* m_Threads = nullptr;
    bool m_Started = false;
    void (*m_PacketHook)(void* context, uint8_t worker, int32_t hostId, uint16_t connectionId) = nullptr;
    void* m_HookContext = nullptr;
};
} // namespace morix::mnet
