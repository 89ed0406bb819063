#include "Modules/MNET/Protocol/ReceivePath.h"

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
} // namespace morix::mnet
