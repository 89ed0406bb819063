#include "Modules/MNET/Host/NetHost.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Modules/MNET/Library/NetLibraryManager.h"

namespace morix::mnet
{
namespace
{
// The multicast buffer's capacity: 128 packets of the largest size, bounded by the longest
// message (65,527 bytes). Kept in 32 bits: a 16-bit product wraps (to 0 for multiples of 512).
uint32_t MulticastCapacity(uint16_t maxPacketSize)
{
    const uint32_t product = uint32_t(maxPacketSize) * 128u;
    return product < 65527u ? product : 65527u;
}
} // namespace

NetHost::NetHost(NetLibraryManager& manager, const HostTopology& topology) : m_Manager(manager), m_Topology(topology)
{
    m_MulticastCapacity = MulticastCapacity(manager.GetGlobalConfig().MaxPacketSize);
    m_MulticastBuffer = static_cast<uint8_t*>(MORIX_MALLOC(kMemMnet, m_MulticastCapacity == 0 ? 1 : m_MulticastCapacity));
    m_Created = m_MulticastBuffer != nullptr && m_Outgoing.Init(m_Topology.SentMessagePoolSize);
    if (!m_Created)
        MORIX_LOG_ERROR("the host's pools could not be allocated");
}

NetHost::~NetHost()
{
    Close();
    m_Outgoing.Destroy();
    MORIX_FREE(kMemMnet, m_MulticastBuffer);
}

bool NetHost::Open(const char* address, uint16_t port, const HostProtocolEvents& events)
{
    Close();
    if (!m_Created)
        return false;
    const size_t special = m_Topology.SpecialConfigCount();
    const uint32_t count = uint32_t(m_Topology.MaxDefaultConnections) + uint32_t(special);
    if (count == 0 || count > kMaxConnectionCount)
    {
        PostLogMessage("Internal error: Max comnnection == 0", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return false;
    }
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(ConnectionSendQueue) * (count + 1), alignof(ConnectionSendQueue));
    if (memory == nullptr)
        return false;
    m_SendQueues = static_cast<ConnectionSendQueue*>(memory);
    m_ConnectionCount = static_cast<uint16_t>(count);
    for (uint32_t id = 0; id <= count; ++id)
        new (&m_SendQueues[id]) ConnectionSendQueue();
    for (uint32_t id = 1; id <= count; ++id)
        if (!m_SendQueues[id].Init())
            return false;

    HostProtocolSetup setup;
    setup.hostId = m_HostId;
    setup.hostGeneration = m_Generation;
    setup.manager = &m_Manager;
    setup.topology = &m_Topology;
    setup.address = address;
    setup.port = port;
    setup.connectionCount = static_cast<uint16_t>(count);
    setup.workerCount = m_Manager.GetWorkerCount();
    setup.maxPacketSize = m_Manager.GetGlobalConfig().MaxPacketSize;
    setup.events = events;
    setup.hostSent = &m_Sent;
    if (!m_Protocol.OpenHostSocket(setup))
        return false;
    for (uint16_t id = 1; id <= count; ++id)
    {
        NetConnection* connection = m_Protocol.GetConnection(id);
        connection->sendQueue = &m_SendQueues[id];
        connection->outgoingRecords = &m_Outgoing;
    }
    return true;
}

void NetHost::Close()
{
    // The protocol gives back what its connections hold (queued records among them) first.
    m_Protocol.Close();
    if (m_SendQueues != nullptr)
    {
        for (uint32_t id = 0; id <= m_ConnectionCount; ++id)
            m_SendQueues[id].~ConnectionSendQueue();
        MORIX_FREE(kMemMnet, m_SendQueues);
        m_SendQueues = nullptr;
    }
    m_ConnectionCount = 0;
    m_MulticastLength = 0;
    m_MulticastChannel = 0;
}

void NetHost::ReleaseWorkerEvent(NetMessage* event)
{
    if (event == nullptr)
        return;
    event->~NetMessage();
    m_Manager.GetPools().workerEvents->Deallocate(event);
}
} // namespace morix::mnet
