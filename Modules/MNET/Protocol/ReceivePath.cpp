#include "Modules/MNET/Protocol/ReceivePath.h"

#include "Foundation/Logging/LogOutput.h"
#include "Modules/MNET/Protocol/WireFormat.h"

namespace morix::mnet
{
void ReceivedPacketWindow::Reset(uint16_t packetId)
{
    for (uint64_t& word : m_Words)
        word = ~uint64_t(0);
    m_Newest = packetId;
    m_Started = true;
}

void ReceivedPacketWindow::Stop()
{
    for (uint64_t& word : m_Words)
        word = ~uint64_t(0);
    m_Newest = 0;
    m_Started = false;
}

void ReceivedPacketWindow::ShiftOlder(uint32_t d)
{
    if (d >= kBits)
    {
        for (uint64_t& word : m_Words)
            word = 0;
        return;
    }
    const uint32_t words = d / 64;
    const uint32_t bits = d % 64;
    for (int i = int(kBits / 64) - 1; i >= 0; --i)
    {
        const int from = i - int(words);
        uint64_t value = from >= 0 ? m_Words[from] << bits : 0;
        if (bits != 0 && from - 1 >= 0)
            value |= m_Words[from - 1] >> (64 - bits);
        m_Words[i] = value;
    }
}

int32_t ReceivedPacketWindow::Update(uint16_t packetId, bool& duplicate)
{
    duplicate = false;
    if (!m_Started)
        return 0;
    const uint16_t d = static_cast<uint16_t>(packetId - m_Newest);
    if (d > 0 && d < 0x7FFF)
    {
        if (d > kBits)
            return kOverrun;
        // The ids pushed out of the oldest end unseen: clear bits among 511 .. 512 - d.
        int32_t lost = 0;
        for (uint32_t k = kBits - d; k < kBits; ++k)
            lost += Test(k) ? 0 : 1;
        ShiftOlder(d);
        m_Words[0] |= 1u;
        m_Newest = packetId;
        return lost;
    }
    const uint16_t k = static_cast<uint16_t>(m_Newest - packetId);
    if (k < kBits)
    {
        const uint64_t mask = uint64_t(1) << (k % 64);
        duplicate = (m_Words[k / 64] & mask) != 0;
        m_Words[k / 64] |= mask;
    }
    return 0;
}

bool ReceivedIdBitmap::Reset(uint32_t bits)
{
    if (bits < 32 || bits > 128 || bits % 32 != 0)
        return false;
    m_ByteCount = static_cast<uint8_t>(bits / 8);
    for (uint8_t& byte : m_Bytes)
        byte = 0;
    m_Head = 0;
    m_Newest = static_cast<uint16_t>(bits);
    return true;
}

bool ReceivedIdBitmap::Test(uint16_t id) const
{
    const uint16_t k = static_cast<uint16_t>(m_Newest - id);
    if (IsNewerId16(id, m_Newest) || k >= m_ByteCount * 8u)
        return false;
    return (m_Bytes[(m_Head + 2u * m_ByteCount - 1 - k / 8u) % m_ByteCount] >> (k % 8)) & 1;
}

bool ReceivedIdBitmap::Accept(uint16_t id, uint8_t& ackDue)
{
    const uint32_t span = m_ByteCount * 8u;
    if (IsNewerId16(id, m_Newest))
    {
        const uint32_t ahead = static_cast<uint16_t>(id - m_Newest);
        if (ahead > span)
            return false;
        // The bytes pushed out at the oldest end must each hold every id they cover.
        const uint32_t advance = (ahead + 7) / 8;
        for (uint32_t i = 0; i < advance; ++i)
            if (m_Bytes[(m_Head + i) % m_ByteCount] != 0xFF)
                return false;
        for (uint32_t i = 0; i < advance; ++i)
            m_Bytes[(m_Head + i) % m_ByteCount] = 0;
        m_Head = static_cast<uint8_t>((m_Head + advance) % m_ByteCount);
        m_Newest = static_cast<uint16_t>(m_Newest + 8 * advance);
        ByteBeforeHead(0) |= static_cast<uint8_t>(1u << uint16_t(m_Newest - id));
        ackDue = kAckDueAfterReliable;
        return true;
    }
    const uint32_t k = static_cast<uint16_t>(m_Newest - id);
    if (k >= span)
        return false;
    uint8_t& byte = ByteBeforeHead(k / 8);
    const uint8_t bit = static_cast<uint8_t>(1u << (k % 8));
    if (byte & bit)
        return false;
    byte |= bit;
    ackDue = kAckDueAfterReliable;
    return true;
}

ReliableReceiveWindow::~ReliableReceiveWindow() { DestroyAckBitWindow(m_Window); }

bool ReliableReceiveWindow::Reset(uint32_t acksType)
{
    if (m_Window == nullptr || AckWindowBits(acksType) != m_Bits)
    {
        DestroyAckBitWindow(m_Window);
        m_Window = CreateAckBitWindow(acksType);
        m_Bits = m_Window != nullptr ? m_Window->BitCount() : 0;
    }
    if (m_Window == nullptr)
        return false;
    m_Window->SetAll();
    m_LastId = 0;
    return true;
}

bool ReliableReceiveWindow::Accept(uint16_t id, uint8_t& ackDue)
{
    if (m_Window == nullptr)
        return false;
    const uint16_t k = static_cast<uint16_t>(m_LastId - id);
    if (k < 0x7FFF)
    {
        // Bit W is past a W-bit window: an id that far back is as old as one further.
        if (k >= m_Bits)
        {
            LogPrintf("Warning: receive reliable message older then window size\n");
            return false;
        }
        ackDue = kAckDueAfterReliable;
        if (m_Window->Test(k))
            return false;
        m_Window->Set(k);
        return true;
    }
    const uint16_t d = static_cast<uint16_t>(id - m_LastId);
    if (d > m_Bits)
    {
        LogPrintf("Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n", int(m_LastId), int(id));
        return false;
    }
    ackDue = kAckDueAfterReliable;
    if (m_Window->HasGapInOldest(d))
    {
        LogPrintf("Warning: not all old messages was acknowledged\n");
        return false;
    }
    m_Window->Shift(d);
    m_LastId = id;
    return true;
}
} // namespace morix::mnet
