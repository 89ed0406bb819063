/*
 * Computes the reflected CRC-32 from eight lookup tables built at compile time. Both update
 * functions carry a raw running value through eight-byte steps where the platform allows and
 * finish the remainder bytewise, so a message can be split anywhere between calls. The initial
 * value and the final inversion are applied once around the whole message.
 */
#include "Foundation/Hashing/CRC32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the byte-at-a-time table; table k advances a byte's contribution by k further
// zero bytes, so eight bytes fold in with eight lookups and no dependency between them.
constexpr Crc32Tables MakeCrc32Tables()
{
    Crc32Tables tables{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        // Runs one byte through eight steps of polynomial division, lowest bit first: each 1
        // shifted out folds the polynomial back in.
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        tables[0][i] = value;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
    return tables;
}

constexpr Crc32Tables kCrc32Tables = MakeCrc32Tables();
static_assert(kCrc32Tables[0][1] == 0x77073096u && kCrc32Tables[0][255] == 0x2D02EF8Du, "reflected CRC-32 table");
} // namespace

uint32_t Crc32Update(uint32_t value, const void* bytes, size_t count)
{
    if (count == 0)
        return value;
    if (bytes == nullptr)
    {
        MORIX_LOG_ERROR("Crc32Update: null buffer of %zu bytes", count);
        return value;
    }
    const Crc32Tables& t = kCrc32Tables;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if constexpr (std::endian::native == std::endian::little)
    {
        for (; count >= 8; p += 8, count -= 8)
        {
            uint32_t low;
            uint32_t high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + 4, 4);
            // The 32-bit running value overlaps only the first four bytes. The first byte uses
            // table 7 because seven more bytes follow it in the group; the last uses table 0.
            low ^= value;
            value = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^ t[3][high & 0xFFu] ^
                    t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
        }
    }
    // Takes the last zero to seven bytes, or the whole buffer on a big-endian platform, where the
    // word loads above would order bytes differently.
    for (; count > 0; ++p, --count)
        value = t[0][(value ^ *p) & 0xFFu] ^ (value >> 8);
    return value;
}

uint32_t Crc32UpdateAsciiUnits(uint32_t value, const uint16_t* units, size_t count, bool& ascii)
{
    const Crc32Tables& t = kCrc32Tables;
    uint32_t v = value;
    // Stays false on early returns; only reaching the end sets it, so an empty input counts as
    // ASCII and returns the value unchanged.
    ascii = false;
#if defined(__SSE2__)
    // A unit is ASCII when no bit above the seventh is set; eight ASCII units then pack to
    // eight bytes (the pack saturates signed, so it must not see other units).
    const __m128i highBits = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; count >= 8; units += 8, count -= 8)
    {
        const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
        // Each matching 16-bit lane gives two mask bits, so 0xFFFF means that the eight units are
        // all ASCII; a single 0x0080 clears two bits.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(loaded, highBits), _mm_setzero_si128())) != 0xFFFF)
            return v;
        const __m128i packed = _mm_packus_epi16(loaded, _mm_setzero_si128());
        const uint64_t bytes = static_cast<uint64_t>(_mm_cvtsi128_si64(packed));
        const uint32_t low = static_cast<uint32_t>(bytes) ^ v;
        const uint32_t high = static_cast<uint32_t>(bytes >> 32);
        v = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^ t[3][high & 0xFFu] ^
            t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
    }
#endif
    for (; count > 0; ++units, --count)
    {
        if (*units >= 128)
            return v;
        v = t[0][(v ^ *units) & 0xFFu] ^ (v >> 8);
    }
    ascii = true;
    return v;
}

uint32_t ComputeCrc32(const void* bytes, size_t count) { return Crc32End(Crc32Update(Crc32Begin(), bytes, count)); }
} // namespace morix
