#pragma once
// A worker's packet delay and loss simulator for testing games on bad networks: a connection
// with simulator settings has its packets dropped at random and the rest held back, as copies in
// the "SimPacketPool", in delay wheels of one list a slot (one outgoing, two incoming), never
// coming due before a packet delayed earlier in the same direction.
//
// Threads: used only by its worker's thread; its random draws share the transport's generator.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/FixedBlockPool.h"
#include "Modules/MNET/Config/ConnectionConfig.h"
#include "Modules/MNET/Time/NetTimerWheel.h"

namespace morix::mnet
{
// What the simulator reads of a connection: its settings (null: none), where it sends to and its host.
struct NetSimulatedConnection
{
    ConnectionSimulatorConfig* settings = nullptr;
    const uint8_t* peerAddress = nullptr;
    uint32_t peerAddressLength = 0; // up to 128 bytes
    int32_t hostId = 0;
};

// One delayed packet: its pool block starts with this header, the packet bytes follow.
struct DelayedPacket : TimerNode
{
    uint8_t peerAddress[128];
    uint32_t peerAddressLength;
    int32_t hostId;
    uint32_t length;
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct DelaySlot
{
    TimerNode packets;
    class NetSimulator* simulator;
};

struct DelayWheel
{
    DelaySlot* slots = nullptr;
    uint32_t slotCount = 0;
    uint32_t resolution = 1;
    uint32_t currentSlot = 0;
    uint32_t nextTick = 0;
};

class NetSimulator
{
public:
    static constexpr size_t kPacketHeader = 160;
    enum Wheel : int
    {
        kOutgoing = 0,
        kIncoming = 1,
        kIncomingSecond = 2,
        kWheelCount = 3,
    };

    NetSimulator() = default;
    ~NetSimulator() { Destroy(); }
    NetSimulator(const NetSimulator&) = delete;
    NetSimulator& operator=(const NetSimulator&) = delete;

    bool Init(size_t maximumPacketLength, uint32_t packetCount, uint32_t resolution, uint32_t span, uint32_t now);
    void Destroy();

    // True when the simulator took the packet (dropped or delayed), false when the caller must
    // handle it now: no settings, longer than the maximum (logged), or a delay below one resolution.
    bool DelayOutgoing(NetSimulatedConnection& connection, const uint8_t* bytes, uint32_t length, uint32_t now);
    bool DelayIncoming(NetSimulatedConnection& connection, const uint8_t* bytes, uint32_t length, uint32_t now, Wheel wheel = kIncoming);

    // The wheel's current slot when it came due (the wheel then moves on by one), else null.
    DelaySlot* NextDueSlot(Wheel wheel, uint32_t now);
    // Every packet of the slot back to the pool.
    void ReleaseSlot(DelaySlot& slot);

    // Where the draws come from (the transport's generator by default).
    void SetRandomSource(uint32_t (*random)()) { m_Random = random; }
    const DelayWheel& GetWheel(Wheel wheel) const { return m_Wheels[wheel]; }
    const FixedBlockPool& GetPool() const { return m_Pool; }

private:
    bool Delay(DelayWheel& wheel, int32_t minimum, int32_t mean, int32_t& lastDue, NetSimulatedConnection& connection, const uint8_t* bytes,
               uint32_t length, uint32_t now);

    FixedBlockPool m_Pool;
    DelayWheel m_Wheels[kWheelCount];
    size_t m_MaximumPacketLength = 0;
    uint32_t m_Resolution = 1;
    uint32_t m_Span = 0;
    uint32_t (*m_Random)() = nullptr;
};
} // namespace morix::mnet
