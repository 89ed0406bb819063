#pragma once
// What the protocol and the hosts ask of the transport's threads, seen from below them: the
// worker a new connection is bound to, a command handed to a worker, a finished packet handed
// to the reactor for sending. The reactor and the worker pool implement it once the library
// has started them; without it the callers run the work themselves (tests driving a host by
// hand).
//
// Threads: AssignConnection from the main thread and the reactor; PostEvent from any thread;
// QueuePacketForSend from the workers.

#include <cstdint>

namespace morix::mnet
{
struct NetPacket;
struct NetMessage;
struct BroadcastRecord;
class WebSocketHost;

class TransportThreads
{
public:
    virtual ~TransportThreads() = default;
    // The worker of a new connection: the one with the fewest connections ever assigned,
    // ties to the lowest index.
    virtual uint8_t AssignConnection() = 0;
    // The event (a "Worker events allocator" record) queued for the worker, which is woken.
    virtual void PostEvent(uint8_t worker, NetMessage* event) = 0;
    // The packet put on its host's send queue, the queue taking the caller's reference; false
    // (nothing done) when the queue is full.
    virtual bool QueuePacketForSend(int32_t hostId, NetPacket* packet) = 0;
    // A host was published: the reactor runs again and takes in its socket.
    virtual void Activate() = 0;
    // A host entered removal: every worker is told, to purge its connections of the host.
    virtual void PostToAllWorkers(int32_t hostId, uint8_t generation) = 0;
    // The broadcast sender's record and the addresses it sends to, for the reactor's passes.
    virtual void SetBroadcast(BroadcastRecord* record, const uint32_t* addresses, int32_t count) = 0;
    // The web-socket host the reactor's passes service, or (null) none any more.
    virtual void SetWebSocketHost(WebSocketHost* host) = 0;
    // The reactor goes idle when no host is left.
    virtual void IdleIfNoHosts() = 0;
};
} // namespace morix::mnet
