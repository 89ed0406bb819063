/*
 * Turns view IDs into log text and into the packed bit forms that travel in network messages, and
 * reads those forms back. Pack picks the shortest form that holds the number and prefix, and
 * Unpack recovers the form from the leading bits, so the two must change together, field widths
 * and order included. Both go through one pair of field helpers that agree on byte order and
 * alignment.
 */
#include "Runtime/LegacyNetworking/NetworkViewID.h"

#include <cstdio>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
namespace
{
// A field is written from its little-endian value, right-aligned: whole low bytes first.
void WriteField(peernet::BitStream& stream, uint32_t value, uint32_t bits)
{
    // Spelled out byte by byte so the result does not depend on the processor's byte order. 1000
    // (0x3E8) in 10 bits goes out as 0xE8, then the two low bits of 0x03.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 24)};
    stream.WriteBits(bytes, bits, true);
}

uint32_t ReadField(peernet::BitStream& stream, uint32_t bits)
{
    uint8_t bytes[4] = {};
    // A failed read looks like a stored 0, so Unpack checks the number of unread bits before it
    // reads fields.
    if (!stream.ReadBits(bytes, bits, true))
        return 0;
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
} // namespace

String NetworkViewID::ToText() const
{
    char text[128] = {};
    if (m_Type == 1)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", m_ID);
    return String(text, kMemString);
}

void NetworkViewID::Pack(peernet::BitStream& stream) const
{
    if (m_Type != 0)
    {
        // Both limits must hold: number 5 with prefix 16 already takes the 32-bit form.
        if (m_ID <= 1023 && m_LevelPrefix <= 15)
        {
            stream.Write0();
            stream.Write0();
            WriteField(stream, m_LevelPrefix, 4);
            WriteField(stream, m_ID, 10);
        }
        else if (m_ID <= kLargestPackableSceneViewNumber && m_LevelPrefix <= 32767)
        {
            stream.Write1();
            stream.Write0();
            stream.Write0();
            WriteField(stream, m_LevelPrefix, 15);
            WriteField(stream, m_ID, 14);
        }
        return;
    }
    // 16383 still fits the 14-bit field; 16384 moves to the 32-bit form.
    if (m_ID <= 16383)
    {
        stream.Write0();
        stream.Write1();
        WriteField(stream, m_ID, 14);
    }
    else if (m_ID <= kLargestPackableAllocatedViewNumber)
    {
        stream.Write1();
        stream.Write0();
        stream.Write1();
        WriteField(stream, m_ID, 29);
    }
}

bool NetworkViewID::Unpack(peernet::BitStream& stream)
{
    *this = NetworkViewID{};
    // 16 bits is the shortest form, so nothing can be decoded from less.
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool first = false;
    bool second = false;
    stream.ReadBit(first);
    stream.ReadBit(second);
    if (!first)
    {
        if (!second)
        {
            m_Type = 1;
            m_LevelPrefix = ReadField(stream, 4);
            m_ID = ReadField(stream, 10);
        }
        else
        {
            m_ID = ReadField(stream, 14);
        }
        return true;
    }
    // Two bits are already consumed. A 32-bit form has 30 left: the type bit plus 15 + 14 for a
    // scene ID, or plus 29 for an allocated one.
    if (stream.GetNumberOfUnreadBits() < (second ? 62u : 30u))
        return false;
    bool allocated = false;
    stream.ReadBit(allocated);
    m_Type = allocated ? 0 : 1;
    if (second)
        return true;
    if (!allocated)
    {
        m_LevelPrefix = ReadField(stream, 15);
        m_ID = ReadField(stream, 14);
    }
    else
    {
        m_ID = ReadField(stream, 29);
    }
    return true;
}
} // namespace morix
