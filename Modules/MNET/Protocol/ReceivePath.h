#pragma once
// The receive side's windows. ReceivedPacketWindow: 512 bits over the newest packet ids of a
// connection (bit k set: id newest - k was received), which finds duplicates and counts ids
// skipped unseen, and closes a connection that jumps more than 512 ids ahead.
//
// Threads: used only by the worker that owns the connection.

#include <cstdint>

namespace morix::mnet
{
class ReceivedPacketWindow
{
public:
    static constexpr uint32_t kBits = 512;
    static constexpr int32_t kOverrun = -1;

    // Every bit set, the id the newest, the window started.
    void Reset(uint16_t packetId);
    // Not started: the next update reports nothing.
    void Stop();
    // The ids skipped unseen (0 or more), kOverrun for a jump past the window; duplicate set when
    // the id was already received. A window not yet started reports nothing.
    int32_t Update(uint16_t packetId, bool& duplicate);

    bool IsStarted() const { return m_Started; }
    uint16_t GetNewest() const { return m_Newest; }
    bool Test(uint32_t k) const { return (m_Words[k / 64] >> (k % 64)) & 1u; }

private:
    void ShiftOlder(uint32_t d);

    // Word 0 holds bits 0..63 (bit 0 the newest).
    uint64_t m_Words[kBits / 64] = {};
    uint16_t m_Newest = 0;
    bool m_Started = false;
};
} // namespace morix::mnet
