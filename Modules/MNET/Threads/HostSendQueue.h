#pragma once
// A HostSendQueue is a pointer queue (Library/PointerQueue.h) with a capacity: the packets a
// host's workers finished, drained by the reactor.
//
// Threads: Push from any thread; Pop from one consumer at a time; Init and Release by the owner
// with no other user.

#include <cstdint>

#include "Modules/MNET/Library/PointerQueue.h"

namespace morix::mnet
{
struct NetPacket;

class HostSendQueue
{
public:
    bool Init(uint32_t capacity)
    {
        m_Capacity = capacity;
        return m_Queue.Init(capacity);
    }
    void Release() { m_Queue.Release(); }
    // False, nothing done, when one more packet would pass the capacity.
    bool Push(NetPacket* packet);
    NetPacket* Pop() { return static_cast<NetPacket*>(m_Queue.Pop()); }
    int32_t GetCount() const { return m_Queue.GetQueuedCount(); }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    PointerQueue m_Queue;
    uint32_t m_Capacity = 0;
};
} // namespace morix::mnet
