/*
 * Runs a byte at a time over a 256-entry table built at compile time. ComputeCrc32 chains begin,
 * update and end for one buffer, while callers with several buffers carry the running value
 * through Crc32Update themselves.
 */
#include "Runtime/Foundation/Hashing/CRC32.h"

#include <array>

#include "Runtime/Foundation/Logging/Log.h"

namespace morix
{
namespace
{
constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();
static_assert(kCrc32Table[1] == 0x77073096u && kCrc32Table[255] == 0x2D02EF8Du, "reflected CRC-32 table");
} // namespace

uint32_t Crc32Update(uint32_t value, const void* bytes, size_t count)
{
    // Tested before the pointer, so a null buffer with no bytes is accepted silently.
    if (count == 0)
        return value;
    if (bytes == nullptr)
    {
        MORIX_LOG_ERROR("Crc32Update: null buffer of %zu bytes", count);
        return value;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The low byte picks the table entry and the other 24 bits move down.
    for (size_t i = 0; i < count; ++i)
        value = kCrc32Table[(value ^ p[i]) & 0xFFu] ^ (value >> 8);
    return value;
}

uint32_t ComputeCrc32(const void* bytes, size_t count) { return Crc32End(Crc32Update(Crc32Begin(), bytes, count)); }
} // namespace morix
