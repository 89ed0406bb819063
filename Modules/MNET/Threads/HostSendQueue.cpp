/*
 * Bounds the pointer queue by count: at capacity 4, a fifth waiting packet is refused.
 */
#include "Modules/MNET/Threads/HostSendQueue.h"

namespace morix::mnet
{
bool HostSendQueue::Push(NetPacket* packet)
{
    if (uint32_t(m_Queue.GetQueuedCount()) + 1 > m_Capacity)
        return false;
    return m_Queue.Push(packet);
}
} // namespace morix::mnet
