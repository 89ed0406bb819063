#pragma once
// The transport's I/O reactor: the "MNET" thread (none under the poll model, whose passes the
// owner of the main loop runs) drains every host's socket into pooled packets, stamps and hands
// them to the workers that own their connections, sends the packets the workers finished,
// services the web-socket host and the broadcast sender, and finishes host removals. Under the
// epoll model it waits edge-triggered on all host sockets; under the fixed-rate model it reads
// every socket once and sleeps the rest of ThreadAwakeTimeout.
//
// Threads: Init, Start, Stop and Destroy by the library's owner; Activate and IdleIfNoHosts
// from the main thread; QueuePacketForSend from workers; the rest on the reactor's thread (or
// the caller of Pass under the poll model).

#include <cstdint>

#include <netinet/in.h>

#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Modules/MNET/Library/BroadcastDiscovery.h"
#include "Modules/MNET/Threads/HostSendQueue.h"
#include "Modules/MNET/Threads/NetReceiveStatistics.h"

struct epoll_event;

namespace morix::mnet
{
class NetLibraryManager;
class NetWorkerPool;
class HostProtocol;
class WebSocketHost;
struct NetPacket;

class NetReactor
{
public:
    static constexpr int kMaxEvents = 64;

    NetReactor() = default;
    ~NetReactor() { Destroy(); }
    NetReactor(const NetReactor&) = delete;
    NetReactor& operator=(const NetReactor&) = delete;

    bool Init(NetLibraryManager& manager, NetWorkerPool& workers);
    void Start();
    void Activate();
    void IdleIfNoHosts();
    void Stop();
    void Destroy();
    void SetWebSocketHost(WebSocketHost* host) { m_WebSocketHost = host; }
    void SetBroadcast(BroadcastRecord* record, const uint32_t* addresses, int32_t count);

    // One pass: the model's step, the web-socket host, the broadcast step, then removals and
    // the relay step of every active host.
    void Pass();
    void DrainHostSocket(HostProtocol& protocol, int32_t hostId);
    void AccountReceivedPacket(HostProtocol& protocol, int32_t hostId, NetPacket& packet);
    void FlushHostSendQueues();
    bool QueuePacketForSend(int32_t hostId, NetPacket* packet);
    // Worker side: true (counted) when the received pool cannot spare the packet.
    bool CountIncomingDrop();

    uint32_t GetModel() const { return m_Model; }
    int32_t GetEpollDescriptor() const { return m_Epoll; }
    NetReceiveStatistics& GetStatistics() { return m_Statistics; }
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire) != 0; }
    // Passes run so far (a blocked reactor runs none).
    uint32_t GetPassCount() const { return m_Passes.load(std::memory_order_acquire); }
    const Thread& GetThread() const { return m_Thread; }
    // The fixed-rate model's sleep after a pass that took elapsedMs: the rest of the awake
    // time, or none (negative) when the pass used it up.
    static int32_t FixedRateRest(uint32_t awakeTimeout, double elapsedMs) { return int32_t(double(awakeTimeout) - elapsedMs); }

private:
    static void* ReactorLoop(void* argument);
    void EpollStep();
    void FixedRateStep();
    void PollStep();
    void DrainActiveHosts();
    void FlushAndWake();
    void BroadcastStep();

    NetLibraryManager* m_Manager = nullptr;
    NetWorkerPool* m_Workers = nullptr;
    WebSocketHost* m_WebSocketHost = nullptr;
    BroadcastRecord* m_Broadcast = nullptr;
    const uint32_t* m_BroadcastAddresses = nullptr;
    int32_t m_BroadcastCount = 0;
    sockaddr_in m_BroadcastDestination = {};
    std::atomic<uint8_t> m_Running{0};
    Thread m_Thread;
    Semaphore m_Wake;
    int32_t m_RemainingWait = 10000;
    uint32_t m_BaseTime = 0;
    uint32_t m_Model = 0;
    int32_t m_Epoll = -1;
    epoll_event* m_Events = nullptr;
    HostSendQueue* m_SendQueues = nullptr;
    uint32_t m_SendQueueCount = 0;
    NetReceiveStatistics m_Statistics;
    std::atomic<uint32_t> m_Passes{0};
    bool m_Started = false;
    bool m_PollFirstSet = false;
    double m_PollFirst = 0.0;
};
} // namespace morix::mnet
