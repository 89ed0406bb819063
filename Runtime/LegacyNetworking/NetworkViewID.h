#pragma once
// NetworkViewID: the name of a network view on every peer. A scene ID (type 1) carries the
// level prefix of the level that stored it; an allocated ID (type 0) is a number handed out
// from a view-ID batch. All three fields 0 is the unassigned ID; allocated number 0 is never
// handed out. In a stream it travels packed into 16 or 32 bits:
//   0 0  prefix 4 bits, number 10 bits   scene     (number <= 1023, prefix <= 15)
//   0 1  number 14 bits                  allocated (number <= 16383)
//   1 0 0 prefix 15 bits, number 14 bits scene     (number <= 16383, prefix <= 32767)
//   1 0 1 number 29 bits                 allocated (number <= 536870911)
//   1 1 x                                reserved 64-bit forms, never written
// An ID that fits none of the written forms writes nothing.
//
// Threads: a plain value.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace peernet
{
class BitStream;
}

namespace morix
{
// The largest number the packed forms hold, allocated (29 bits) and scene (14 bits).
constexpr uint32_t kLargestPackableAllocatedViewNumber = 536870911u;
constexpr uint32_t kLargestPackableSceneViewNumber = 16383u;

struct NetworkViewID
{
    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = 0;

    static NetworkViewID MakeSceneID(uint32_t number) { return NetworkViewID{0, number, 1}; }
    static NetworkViewID MakeAllocatedID(uint32_t number) { return NetworkViewID{0, number, 0}; }
    static NetworkViewID Unassigned() { return NetworkViewID{}; }
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }
    bool IsSceneID() const { return m_Type != 0; }

    bool operator==(const NetworkViewID& other) const
    {
        return m_LevelPrefix == other.m_LevelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %u".
    String ToText() const;
    void Pack(peernet::BitStream& stream) const;
    // Fails (the ID left unassigned) when the stream holds too few bits for the form it starts.
    bool Unpack(peernet::BitStream& stream);
};
} // namespace morix
