/*
 * Announces a host on the local network by preparing one UDP broadcast packet and handing it to
 * the transport threads to send. Addresses are looked up first, then a start checks its arguments
 * under the host table's lock, creates the shared record with its socket on first use, fills in
 * the packet and sets the record's state to running. The record's atomic state is what coordinates
 * the main thread with the sending side: a start needs it idle, and a stop only asks for the end.
 * The record outlives a stop and is reused by later starts until the discovery is destroyed.
 */
#include "Modules/MNET/Library/BroadcastDiscovery.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Library/TransportThreads.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
namespace
{
// Bytes ahead of the payload: the last field, subversion, takes bytes 45 to 48, so the payload
// begins at 49.
constexpr int32_t kHeaderSize = 49;

// Most significant byte first, whatever the machine's own order: 8888 (0x22B8) is written as 0x22,
// 0xB8.
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Also takes a half-built record from CreateRecord, whose socket may still be null. Socket and
// record were built with placement new, so their destructors are called by hand before the memory
// is given back.
void DestroyRecord(BroadcastRecord* record)
{
    if (record == nullptr)
        return;
    if (record->socket != nullptr)
    {
        record->socket->~UDPSocket();
        MORIX_FREE(kMemMnet, record->socket);
    }
    MORIX_FREE(kMemMnet, record->packet);
    record->~BroadcastRecord();
    MORIX_FREE(kMemMnet, record);
}

// The record with its broadcasting socket, or null (logged) when either cannot be had.
BroadcastRecord* CreateRecord()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(BroadcastRecord), alignof(BroadcastRecord));
    if (memory == nullptr)
    {
        MORIX_LOG_ERROR("Cannot open broadcasting socket");
        return nullptr;
    }
    BroadcastRecord* record = new (memory) BroadcastRecord();
    void* socketMemory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(UDPSocket), alignof(UDPSocket));
    if (socketMemory != nullptr)
        record->socket = new (socketMemory) UDPSocket();
    // One check covers both failures: no memory for the socket object, or an object whose system
    // socket did not open.
    if (record->socket == nullptr || record->socket->GetHandle() == -1)
    {
        MORIX_LOG_ERROR("Cannot open broadcasting socket");
        DestroyRecord(record);
        return nullptr;
    }
    if (!record->socket->SetBroadcast())
    {
        MORIX_LOG_ERROR("Cannot set broadcast option for socket");
        DestroyRecord(record);
        return nullptr;
    }
    return record;
}
} // namespace

// Has to find at least one address before a start, which refuses a count of 0 or -1.
void FindBroadcastAddresses(BroadcastDiscovery& discovery)
{
    discovery.addressCount = GetBroadcastAddresses(discovery.addresses, kMaxBroadcastAddresses);
}

// The transport threads were given this record's pointer, so none may still be using it here. The
// null left behind makes a second call harmless and lets a later start create a new record.
void DestroyBroadcastDiscovery(BroadcastDiscovery& discovery)
{
    DestroyRecord(discovery.record);
    discovery.record = nullptr;
}

bool StartBroadcastDiscovery(NetLibraryManager& manager, int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                             int32_t subversion, const uint8_t* payload, int32_t payloadSize, int32_t timeout, uint8_t& error)
{
    HostTable& table = manager.GetHostTable();
    // Held to the end, so the host checked below is still the one in the slot when its socket
    // handle is read for the packet.
    MutexLock lock(table.lock);
    error = kErrOk;
    // The unsigned subtraction folds both bounds into one test: port 0 wraps to 4294967295 and is
    // refused, 65534 gives 65533 and passes, 65535 is refused. Key, version and subversion may be
    // 0.
    if (uint32_t(broadcastPort - 1) > 65533u || key < 0 || version < 0 || subversion < 0)
    {
        MORIX_LOG_ERROR("check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < 0xFFFFFFFF");
        error = kErrBadOperation;
        return false;
    }
    if (manager.CheckHost(hostId, false, error) == nullptr)
    {
        error = kErrBadHost;
        return false;
    }
    BroadcastDiscovery& discovery = manager.GetBroadcastDiscovery();
    if (discovery.addressCount == 0 || discovery.addressCount == -1)
    {
        MORIX_LOG_ERROR("By some reason host doesn't have broadcast addreses");
        error = kErrBadOperation;
        return false;
    }
    // A missing payload counts as none; a negative size is refused with the long ones.
    if (payload == nullptr)
        payloadSize = 0;
    // Header and payload must fit one packet: with a MaxPacketSize of 1500, at most 1451 payload
    // bytes pass.
    if (payloadSize < 0 || payloadSize > int32_t(manager.GetGlobalConfig().MaxPacketSize) - kHeaderSize)
    {
        MORIX_LOG_ERROR("Broadcast message is too long to be sent");
        error = kErrMessageTooLong;
        return false;
    }
    // Done on the first start only. The threads receive the pointer once, and later starts reach
    // them through the record's state.
    if (discovery.record == nullptr)
    {
        discovery.record = CreateRecord();
        if (discovery.record == nullptr)
        {
            error = kErrNoResources;
            return false;
        }
        if (TransportThreads* threads = manager.GetThreads())
            threads->SetBroadcast(discovery.record, discovery.addresses, discovery.addressCount);
    }
    BroadcastRecord& record = *discovery.record;
    // A requested stop that has not yet reached idle is refused too, because the packet replaced
    // below may still be in use.
    if (record.state.load(std::memory_order_acquire) != kBroadcastIdle)
    {
        MORIX_LOG_ERROR("Broadcast discovery has been already running. Stop discovery first before repeat this call");
        error = kErrBadOperation;
        return false;
    }
    const uint16_t length = uint16_t(payloadSize + kHeaderSize);
    // Allocated before the record is touched, so a failure leaves the record idle with its former
    // contents.
    uint8_t* packet = static_cast<uint8_t*>(MORIX_MALLOC(kMemMnet, length));
    if (packet == nullptr)
    {
        MORIX_LOG_ERROR("Cannot allocate the broadcast packet");
        error = kErrNoResources;
        return false;
    }
    // Kept in network byte order, ready for a socket address.
    record.destinationPort = htons(uint16_t(broadcastPort));
    record.lastSendTime = NetTimeMs();
    record.intervalMs = uint32_t(timeout);
    record.length = length;
    MORIX_FREE(kMemMnet, record.packet);
    record.packet = packet;
    // Bytes 0, 1 and 9 to 40 are not written again and go out as zero.
    std::memset(packet, 0, kHeaderSize);
    packet[2] = 9;
    const int32_t handle = table.slots[hostId].socketHandle.load(std::memory_order_acquire);
    const int32_t ownPort = handle != -1 ? GetSocketLocalPort(handle) : -1;
    // The host's own port, not the broadcast socket's, or 0 when the host has no socket or its
    // port cannot be read.
    PutU16(packet + 3, uint16_t(ownPort > 0 ? ownPort : 0));
    PutU32(packet + 5, uint32_t(key));
    PutU32(packet + 41, uint32_t(version));
    PutU32(packet + 45, uint32_t(subversion));
    if (payloadSize > 0)
        std::memcpy(packet + kHeaderSize, payload, size_t(payloadSize));
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Must come after all the writes above: whoever sees running may read the packet, length and
    // port at once.
    record.state.store(kBroadcastRunning, std::memory_order_seq_cst);
    if (TransportThreads* threads = manager.GetThreads())
        threads->Activate();
    return true;
}

bool StartBroadcastDiscoveryWithData(NetLibraryManager& manager, int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                     int32_t subversion, const uint8_t* payload, int32_t payloadSize, int32_t timeout, uint8_t& error)
{
    return StartBroadcastDiscovery(manager, hostId, broadcastPort, key, version, subversion, payload, payloadSize, timeout, error);
}

bool StartBroadcastDiscoveryWithoutData(NetLibraryManager& manager, int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                        int32_t subversion, int32_t timeout, uint8_t& error)
{
    return StartBroadcastDiscovery(manager, hostId, broadcastPort, key, version, subversion, nullptr, 0, timeout, error);
}

// Returns without waiting for the broadcast to end. The exchange succeeds only from running, so an
// idle record stays idle and a repeated stop changes nothing.
void StopBroadcastDiscovery(NetLibraryManager& manager)
{
    BroadcastRecord* record = manager.GetBroadcastDiscovery().record;
    if (record == nullptr)
    {
        MORIX_LOG_ERROR("Broadcasting socket doesn't exist");
        return;
    }
    int32_t running = kBroadcastRunning;
    record->state.compare_exchange_strong(running, kBroadcastStopRequested, std::memory_order_seq_cst);
}

// Stays true after a stop request until the state is idle again, which is also when a new start is
// accepted.
bool IsBroadcastDiscoveryRunning(NetLibraryManager& manager)
{
    const BroadcastRecord* record = manager.GetBroadcastDiscovery().record;
    return record != nullptr && record->state.load(std::memory_order_acquire) != kBroadcastIdle;
}
} // namespace morix::mnet
