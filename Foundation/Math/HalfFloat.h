#pragma once
// Conversions between 32-bit floats and 16-bit IEEE half floats. Pure functions: any thread.

#include <array>
#include <cstdint>

namespace morix
{
// Exact for every half value, subnormals, infinities and NaN included.
float HalfToFloat(uint16_t half);
// Rounds to nearest with ties away from zero; values beyond the half range become infinity
// and a NaN stays a (quiet) NaN keeping its top mantissa bits.
uint16_t FloatToHalf(float value);

// The table behind FloatToHalf, per float exponent: the half value times two (one extra low bit
// for rounding) and the shift that brings the float mantissa to that scale. Loops that convert
// many values (vertex data) use the inline form below with the same table.
struct HalfConversionEntry
{
    uint16_t base;
    uint8_t shift;
};
extern const std::array<HalfConversionEntry, 256> kHalfConversionTable;

inline uint16_t FloatToHalfInline(float value)
{
    uint32_t bits;
    __builtin_memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    const HalfConversionEntry& entry = kHalfConversionTable[exponent];
    const uint32_t doubled = entry.base | (mantissa >> entry.shift);
    const uint32_t half = exponent == 0xFFu && mantissa != 0 ? (doubled | 0x200u) >> 1 : (doubled + 1) >> 1;
    return static_cast<uint16_t>(half | sign);
}
} // namespace morix
