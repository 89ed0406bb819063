#pragma once
// The standard reflected CRC-32 (polynomial 0xEDB88320, as IEEE 802.3 and zlib). A CRC can
// be continued over several buffers by passing the running value on:
//     uint32_t crc = Crc32Begin();
//     crc = Crc32Update(crc, first, firstSize);
//     crc = Crc32Update(crc, second, secondSize);
//     uint32_t finished = Crc32End(crc);
// Any thread.

#include <cstddef>
#include <cstdint>

namespace morix
{
constexpr uint32_t Crc32Begin() { return 0xFFFFFFFFu; }
// A byte count of 0 returns the value unchanged; a null buffer with a count is logged and
// also leaves the value unchanged.
uint32_t Crc32Update(uint32_t value, const void* bytes, size_t count);
constexpr uint32_t Crc32End(uint32_t value) { return ~value; }

// The update over the low bytes of 16-bit units (the bytes of text whose units are all below
// 128), without a byte copy. At the first unit of 128 or more it stops with ascii false and a
// value of no use.
uint32_t Crc32UpdateAsciiUnits(uint32_t value, const uint16_t* units, size_t count, bool& ascii);

// Begin, update and end over one buffer.
uint32_t ComputeCrc32(const void* bytes, size_t count);
} // namespace morix
