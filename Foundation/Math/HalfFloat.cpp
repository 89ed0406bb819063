/*
 * Converts between 32-bit floats and 16-bit half floats. A table with one entry per float
 * exponent, built at compile time, drives the float-to-half direction, while the way back is bit
 * arithmetic alone.
 */
#include "Foundation/Math/HalfFloat.h"

#include <array>
#include <bit>

namespace morix
{
namespace
{
constexpr std::array<HalfConversionEntry, 256> MakeHalfConversionTable()
{
    std::array<HalfConversionEntry, 256> table{};
    for (int exponent = 0; exponent < 256; ++exponent)
    {
        const int i = exponent - 127;
        HalfConversionEntry& entry = table[exponent];
        // Too small to round up to a subnormal: shift 24 clears the 23-bit mantissa. At i = -25
        // the entry is {1, 23}, so doubled is 1 and rounds to half value 1.
        if (i < -25)
            entry = {0, 24};
        else if (i <= -15)
            entry = {static_cast<uint16_t>(1024 >> (-15 - i)), static_cast<uint8_t>(-i - 2)};
        else if (i <= 15)
            entry = {static_cast<uint16_t>((i + 15) << 11), 12};
        else if (i <= 127)
            entry = {0xF800, 24};
        else
            entry = {0xF800, 12};
    }
    return table;
}
} // namespace

constinit const std::array<HalfConversionEntry, 256> kHalfConversionTable = MakeHalfConversionTable();

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t magnitude = half & 0x7FFFu;
    if (magnitude == 0)
        return std::bit_cast<float>(sign);
    if ((half & 0x7C00u) != 0)
    {
        // 112 << 23 moves the exponent bias from 15 to 127; 224 << 23 takes exponent 31 to 255,
        // which keeps infinity and NaN.
        const uint32_t offset = (half & 0x7C00u) == 0x7C00u ? 0x70000000u : 0x38000000u;
        return std::bit_cast<float>(sign | ((magnitude << 13) + offset));
    }
    // Subnormal half: 2^-14 + m*2^-24 minus 2^-14 is exactly m*2^-24.
    const float value = std::bit_cast<float>((magnitude << 13) + 0x38800000u) - 6.1035156e-5f;
    return std::bit_cast<float>(std::bit_cast<uint32_t>(value) | sign);
}

uint16_t FloatToHalf(float value) { return FloatToHalfInline(value); }
} // namespace morix
