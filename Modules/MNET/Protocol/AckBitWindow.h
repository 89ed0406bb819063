#pragma once
// A bit window of 32 to 128 bits over the most recent reliable message ids: bit 0 the newest,
// bit k the id k places older, a set bit "received" (or, on the wire, "acknowledged"). Word 0
// holds the oldest bits; bit k lives in word (count - 1 - k / 32) at position k mod 32. A
// connection owns its window; a window laid over a received packet's acknowledgement words
// borrows them (converted in place from big-endian) for one read.
//
// Threads: used only by the worker that owns the connection.

#include <cstddef>
#include <cstdint>

namespace morix::mnet
{
class AckBitWindow
{
public:
    virtual ~AckBitWindow() = default;
    virtual uint32_t BitCount() const = 0;
    virtual int Test(uint16_t bit) const = 0;
    virtual void Set(uint16_t bit) = 0;
    // Whether one of the n oldest bits (those a shift by n pushes out) is 0.
    virtual bool HasGapInOldest(uint16_t n) const = 0;
    // Every bit n places older, the n newest cleared, then bit 0 set.
    virtual void Shift(uint16_t n) = 0;
    // The words, word 0 first, each big-endian.
    virtual void WriteBigEndian(uint8_t* destination) const = 0;
    virtual void SetAll() = 0;
    // "acks: {%x} {%x} {%x} {%x}\n", words 3 to 0 (0 for a word the window lacks).
    virtual void Print() const = 0;
};

// An owned window of 1 to 4 words (by acks type), every bit set; null for another type.
AckBitWindow* CreateAckBitWindow(uint32_t acksType);
// A window over that many big-endian words of a received packet, converted in place; null for
// another type. The caller destroys it (DestroyAckBitWindow) after reading; the packet keeps the words.
AckBitWindow* AckBitWindowOverWire(uint32_t acksType, uint8_t* bytes);
// The same when available bytes are left in the packet: null when the window's words are not all there.
AckBitWindow* AckBitWindowOverWire(uint32_t acksType, uint8_t* bytes, size_t available);
void DestroyAckBitWindow(AckBitWindow* window);
} // namespace morix::mnet
