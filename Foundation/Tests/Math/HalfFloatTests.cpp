/*
 * Compares the software conversions between float and 16-bit half with fixed tables and with the
 * processor's F16C instructions. The two agree except on exact ties, where FloatToHalf rounds away
 * from zero and the hardware rounds to even, so IsHalfTie sorts those cases out first. The
 * hardware helpers may run only after HasF16C has returned true, and the tests that need them skip
 * otherwise.
 */
#include "Foundation/Math/HalfFloat.h"

#include <cpuid.h>
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The processor's own conversion (round to nearest even) as the independent reference.
__attribute__((target("f16c"))) uint16_t HardwareFloatToHalf(float value)
{
    // The target attribute enables F16C for this function alone, so the rest of the file still
    // runs on processors without it.
    return static_cast<uint16_t>(_cvtss_sh(value, _MM_FROUND_TO_NEAREST_INT));
}
__attribute__((target("f16c"))) float HardwareHalfToFloat(uint16_t half) { return _cvtsh_ss(half); }

// The processor's F16C flag (CPUID leaf 1), which every compiler can read.
bool HasF16C()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}

// An exponent of all ones with a zero mantissa is infinity, so 0x7C00 is no NaN but 0x7E00 is.
bool IsHalfNaN(uint16_t half) { return (half & 0x7C00u) == 0x7C00u && (half & 0x03FFu) != 0; }

// True when value lies exactly halfway between two neighbouring halves.
bool IsHalfTie(float value)
{
    const uint16_t nearest = HardwareFloatToHalf(value);
    const double exact = value;
    const double chosen = HardwareHalfToFloat(nearest);
    // A value that rounds to infinity, such as 65520, is not counted as a tie and is compared with
    // the hardware directly.
    if (chosen == exact || std::isinf(chosen))
        return false;
    // Within one sign, adding 1 to the bits moves away from zero, so this picks the half on the
    // other side of value. For 1.0004 the nearest is 0x3C00, below it, and the neighbour is
    // 0x3C01; for -1.0004 they are 0xBC00 and 0xBC01.
    const uint16_t other = (chosen < exact) == (value > 0) ? nearest + 1 : nearest - 1;
    const double neighbour = HardwareHalfToFloat(other);
    // Exact equality is sound because doubles hold these values and their differences without
    // rounding.
    return std::abs(exact - chosen) == std::abs(exact - neighbour);
}

TEST(HalfFloat, ConvertsKnownValues)
{
    // Reference column from NumPy float16 (none of these is a rounding tie).
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        // clang-format off
        {0.0f, 0x0000}, {-0.0f, 0x8000}, {1.0f, 0x3C00}, {-2.0f, 0xC000}, {0.5f, 0x3800},
        {65504.0f, 0x7BFF}, {65519.0f, 0x7BFF}, {65520.0f, 0x7C00}, {1e5f, 0x7C00}, {-1e5f, 0xFC00},
        {6.1035156e-5f, 0x0400}, {6.0e-5f, 0x03EF}, {5.9604645e-8f, 0x0001}, {2.9802326e-8f, 0x0001},
        {1e-9f, 0x0000}, {0.1f, 0x2E66}, {0.3333333f, 0x3555}, {1.0009765625f, 0x3C01}, {1.00146484375f, 0x3C02},
        {3.14159265f, 0x4248}, {-1234.5678f, 0xE4D3}, {3.0517578125e-05f, 0x0200},
        // clang-format on
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
}

TEST(HalfFloat, TiesRoundAwayFromZero)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.00048828125f, 0x3C01},                           // halfway between 0x3C00 and 0x3C01 (round-to-even would give 0x3C00)
        {-1.00048828125f, 0xBC01}, {2.9802322e-8f, 0x0001}, // 2^-25: halfway between 0 and the smallest subnormal
        {8.940697e-8f, 0x0002},                             // 1.5 * 2^-24
        {65520.0f, 0x7C00},                                 // halfway between the largest half and infinity
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
}

TEST(HalfFloat, FloatToHalfMatchesHardwareExceptOnTies)
{
    if (!HasF16C())
        GTEST_SKIP() << "no F16C on this processor";
    // Every exponent, with mantissas from a fixed stride plus the ones next to rounding points.
    int ties = 0;
    for (uint32_t exponent = 0; exponent < 255; ++exponent)
        for (uint32_t mantissa = 0; mantissa < (1u << 23); mantissa += 4093)
            for (uint32_t near : {0u, 0xFFFu, 0x1000u, 0x1001u})
            {
                // A normal half drops 13 mantissa bits, so 0x1000 is the midpoint, with 0xFFF and
                // 0x1001 on either side. Exponent 127 with mantissa 0 and near 0x1000 gives
                // 1.00048828125, a tie.
                const uint32_t bits = (exponent << 23) | ((mantissa + near) & 0x7FFFFFu);
                for (uint32_t sign : {0u, 0x80000000u})
                {
                    const float value = std::bit_cast<float>(bits | sign);
                    const uint16_t half = FloatToHalf(value);
                    if (IsHalfTie(value))
                    {
                        ++ties;
                        const double exact = std::abs(double(value));
                        EXPECT_GT(std::abs(double(HardwareHalfToFloat(half))), exact) << std::hex << (bits | sign);
                        continue;
                    }
                    ASSERT_EQ(half, HardwareFloatToHalf(value)) << std::hex << (bits | sign);
                }
            }
    // Proves that the tie branch ran at all.
    EXPECT_GT(ties, 0);
}

TEST(HalfFloat, HalfToFloatIsExactForEveryHalf)
{
    if (!HasF16C())
        GTEST_SKIP() << "no F16C on this processor";
    // The counter is wider than a half; a uint16_t would wrap at 0xFFFF and the loop would not
    // end.
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
    {
        const uint16_t half = static_cast<uint16_t>(h);
        const float value = HalfToFloat(half);
        if (IsHalfNaN(half))
        {
            ASSERT_TRUE(std::isnan(value)) << std::hex << h;
            // The payload is kept: mantissa bits move up by 13.
            EXPECT_EQ(std::bit_cast<uint32_t>(value) & 0x7FFFFFu, uint32_t(half & 0x3FFu) << 13) << std::hex << h;
            continue;
        }
        // Comparing bits also tells -0 from 0, which a float comparison would not.
        ASSERT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(HardwareHalfToFloat(half))) << std::hex << h;
        ASSERT_EQ(FloatToHalf(value), half) << std::hex << h;
    }
}

TEST(HalfFloat, EdgeValues)
{
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    EXPECT_EQ(HalfToFloat(0x8001), -std::ldexp(1.0f, -24));
    // The payloads of 0x7F800001 and 0x7F801000 lie wholly in the 13 dropped bits. Shifting alone
    // would leave a zero mantissa, turning the NaN into infinity.
    for (uint32_t nanBits : {0x7FC00000u, 0x7F800001u, 0xFFFFFFFFu, 0x7F801000u})
        EXPECT_TRUE(IsHalfNaN(FloatToHalf(std::bit_cast<float>(nanBits)))) << std::hex << nanBits;
    EXPECT_EQ(FloatToHalf(std::bit_cast<float>(0x7FC00000u)) & 0x0200u, 0x0200u);
    EXPECT_EQ(FloatToHalf(std::bit_cast<float>(0xFFC00000u)) & 0x8000u, 0x8000u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
