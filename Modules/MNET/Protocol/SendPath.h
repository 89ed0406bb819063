#pragma once
// The send side's records: a stored reliable message (its bytes exactly as first sent, headers
// included, so that a resend repeats the reliable id and envelope unchanged) and the pool of
// them that the resend stores hand acknowledged messages back to.
//
// Threads: the records of a connection are used only by the worker it is bound to; the pool is
// shared by the host's workers (take and return under its lock).

#include <cstdint>

#include "Modules/MNET/Protocol/ChannelRecords.h"
#include "Modules/MNET/Protocol/ReceivePath.h"
#include "Modules/MNET/Protocol/WireFormat.h"
#include "Modules/MNET/Time/NetTimerWheel.h"

namespace morix::mnet
{
class HostProtocol;
struct NetConnection;

// The largest header in front of a message in a packet, which a message of one packet leaves
// room for (PacketSize - 38 is the longest that fits one packet).
inline constexpr uint16_t kLargestPacketHeader = 38;
// Head room the host leaves in front of a current-generation message's payload.
inline constexpr uint16_t kCurrentHeadRoom = 10;

// The record is its own resend node; bytes hold the message in a block of the send pool.
struct SentRecord : NetTimerMessage
{
    NetConnection* connection = nullptr;
    NetPacket* bytes = nullptr;
    uint16_t length = 0;
    bool allCost = false;
    SentRecord* nextFree = nullptr;
};

class SentRecordPool final : public SentMessageOwner
{
public:
    explicit SentRecordPool(HostProtocol& protocol) : m_Protocol(protocol) {}
    ~SentRecordPool() override;
    SentRecordPool(const SentRecordPool&) = delete;
    SentRecordPool& operator=(const SentRecordPool&) = delete;

    // A cleared record, or null when memory cannot be had.
    SentRecord* Take();
    void Return(SentRecord* record);
    uint32_t GetOutCount() const { return m_Out.load(std::memory_order_relaxed); }

    void ReleaseSentPacket(NetTimerMessage& message) override;
    void ReleaseSentRecord(NetTimerMessage& message) override;

private:
    static constexpr uint32_t kBlockRecords = 128;
    struct Block
    {
        Block* next;
        SentRecord records[kBlockRecords];
    };
    HostProtocol& m_Protocol;
    Block* m_Blocks = nullptr;
    SentRecord* m_Free = nullptr;
    std::atomic<uint32_t> m_Out{0};
    PoolSpinLock m_Lock;
};
} // namespace morix::mnet
