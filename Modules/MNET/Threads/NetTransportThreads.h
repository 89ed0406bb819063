#pragma once
// The transport's threads as one piece: the worker pool and the reactor, started in the library's
// order (workers and reactor built, the reactor's thread started unless the poll model runs its
// passes on the caller, then the workers) and stopped in the reverse (the reactor joined before
// the workers). While it lives the manager routes connection assignment, worker commands and
// finished packets through it.
//
// Threads: Start and Stop by the library's owner (the main thread).

#include "Modules/MNET/Library/TransportThreads.h"
#include "Modules/MNET/Threads/NetReactor.h"
#include "Modules/MNET/Threads/NetWorkerPool.h"

namespace morix::mnet
{
class NetLibraryManager;

class NetTransportThreads final : public TransportThreads
{
public:
    explicit NetTransportThreads(NetLibraryManager& manager) : m_Manager(manager) {}
    ~NetTransportThreads() override { Stop(); }
    NetTransportThreads(const NetTransportThreads&) = delete;
    NetTransportThreads& operator=(const NetTransportThreads&) = delete;

    bool Start();
    void Stop();

    uint8_t AssignConnection() override { return m_Workers.AssignConnection(); }
    void PostEvent(uint8_t worker, NetMessage* event) override { m_Workers.PostEvent(worker, event); }
    bool QueuePacketForSend(int32_t hostId, NetPacket* packet) override { return m_Reactor.QueuePacketForSend(hostId, packet); }
    void Activate() override { m_Reactor.Activate(); }
    void PostToAllWorkers(int32_t hostId, uint8_t generation) override { m_Workers.PostToAllWorkers(hostId, generation); }
    void SetBroadcast(BroadcastRecord* record, const uint32_t* addresses, int32_t count) override
    {
        m_Reactor.SetBroadcast(record, addresses, count);
    }
    void SetWebSocketHost(WebSocketHost* host) override { m_Reactor.SetWebSocketHost(host); }
    void IdleIfNoHosts() override { m_Reactor.IdleIfNoHosts(); }

    NetReactor& GetReactor() { return m_Reactor; }
    NetWorkerPool& GetWorkers() { return m_Workers; }
    // Test hook: called right after the reactor's thread was joined and after the workers were.
    void SetStopHook(void (*hook)(void* context, const char* joined), void* context)
    {
        m_StopHook = hook;
        m_StopContext = context;
    }

private:
    NetLibraryManager& m_Manager;
    NetWorkerPool m_Workers;
    NetReactor m_Reactor;
    bool m_Started = false;
    void (*m_StopHook)(void* context, const char* joined) = nullptr;
    void* m_StopContext = nullptr;
};
} // namespace morix::mnet
