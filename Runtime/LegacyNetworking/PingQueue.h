#pragma once
// The network manager's pings: the FIFO of pings waiting for the one ping thread, and that
// thread. Scripts' pings run one at a time in creation order; a ping whose scripting object is
// gone still runs and is freed by the thread. Main thread only.

#include <cstddef>
#include <deque>

#include "Foundation/Threads/Thread.h"

namespace morix
{
class Ping;

class PingQueue
{
public:
    PingQueue() = default;
    // Joins a ping still running and releases the queued ones.
    ~PingQueue();
    PingQueue(const PingQueue&) = delete;
    PingQueue& operator=(const PingQueue&) = delete;

    // Takes a reference of its own; the ping starts at once when the thread is idle and no other
    // ping waits.
    void QueuePing(Ping* ping);
    // The frame's step: the next queued ping starts when the thread has finished the last.
    void StartNextQueuedPing();
    // Releases every ping still waiting (the manager going away).
    void ReleaseQueuedPings();
    // Waits for the ping that runs (quit): at most one ping's bound, about 6 seconds.
    void JoinPingThread();

    size_t GetQueuedCount() const { return m_Pending.size(); }
    bool IsPingRunning() const { return m_Thread.IsRunning(); }

private:
    void Start(Ping* ping, uint32_t processorMask);

    Thread m_Thread;
    std::deque<Ping*> m_Pending;
};

// The ping queue: the network manager's when it is loaded, else one of the player's own.
PingQueue& GetNetworkPingQueue();

// The legacy network frame step (the frame table's legacy network position, while playing).
void UpdateLegacyNetworkFrame();
// The legacy network quit step (the player's quit sequence, once the quit stands): the ping
// thread joined and the waiting pings released.
void LegacyNetworkOnApplicationQuit();
} // namespace morix
