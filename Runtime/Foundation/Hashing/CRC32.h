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

// Begin, update and end over one buffer.
uint32_t ComputeCrc32(const void* bytes, size_t count);
} // namespace morix
