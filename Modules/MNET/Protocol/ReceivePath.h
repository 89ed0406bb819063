#pragma once
// The receive side's windows. ReceivedPacketWindow: 512 bits over the newest packet ids of a
// connection (bit k set: id newest - k was received), which finds duplicates and counts ids
// skipped unseen, and closes a connection that jumps more than 512 ids ahead. The reliable
// receive windows decide whether a reliable id is taken: ReceivedIdBitmap in the current
// generation (a ring of bytes below a newest id that is a multiple of 8), ReliableReceiveWindow
// in the legacy one (a bit window below the last id received). Acceptance (and, in the legacy
// window, a duplicate) sets the connection's acknowledgement-due counter to 3.
//
// Threads: used only by the worker that owns the connection.

#include <cstdint>

#include "Modules/MNET/Protocol/AckBitWindow.h"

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

inline constexpr uint8_t kAckDueAfterReliable = 3;

class ReceivedIdBitmap
{
public:
    ReceivedIdBitmap() = default;
    ReceivedIdBitmap(const ReceivedIdBitmap&) = delete;
    ReceivedIdBitmap& operator=(const ReceivedIdBitmap&) = delete;

    // L = bits / 8 bytes (4 to 16), zeroed, the newest id equal to the bit count; false for
    // another size.
    bool Reset(uint32_t bits);
    bool Accept(uint16_t id, uint8_t& ackDue);

    uint16_t GetNewest() const { return m_Newest; }
    uint8_t GetByteCount() const { return m_ByteCount; }
    // Whether the id is marked received (false outside the bitmap).
    bool Test(uint16_t id) const;

private:
    uint8_t& ByteBeforeHead(uint32_t j) { return m_Bytes[(m_Head + 2u * m_ByteCount - 1 - j) % m_ByteCount]; }

    uint8_t m_Bytes[16] = {};
    uint8_t m_ByteCount = 0;
    uint8_t m_Head = 0;
    uint16_t m_Newest = 0;
};

class ReliableReceiveWindow
{
public:
    ReliableReceiveWindow() = default;
    ~ReliableReceiveWindow();
    ReliableReceiveWindow(const ReliableReceiveWindow&) = delete;
    ReliableReceiveWindow& operator=(const ReliableReceiveWindow&) = delete;

    // W bits of the acks kind, every bit set, the last id 0; false for acks kind 0.
    bool Reset(uint32_t acksType);
    bool Accept(uint16_t id, uint8_t& ackDue);
    uint16_t GetLastId() const { return m_LastId; }

private:
    AckBitWindow* m_Window = nullptr;
    uint32_t m_Bits = 0;
    uint16_t m_LastId = 0;
};
} // namespace morix::mnet
