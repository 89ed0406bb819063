/*
 * Checks the kit's colour and half-float conversions against a Python script that works out the
 * expected results separately. Each test runs the script in one mode, parses its output as
 * hexadecimal bit patterns and compares the kit's result for each line. The script's stderr is
 * merged into that output, so a failed run simply stops parsing, and the case counts at the end of
 * each test keep an empty run from passing.
 */
#include "PlatformLayers/Enlighten/EnlightenFormats.h"
#include "PlatformLayers/Enlighten/GeoCore.h"
#include "Tools/TestSupport/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace MORIX_TEST_LOCAL
{
std::string Encoders(const char* mode)
{
    return morix::test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_ENLIGHTEN_TEST_FIXTURES + "/encoders.py " + mode + " 2>&1");
}

float FromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

TEST(EnlightenFormats, Rgb9e5MatchesAnIndependentEncoder)
{
    std::istringstream lines(Encoders("rgb9e5"));
    uint32_t r, g, b, expected;
    int cases = 0;
    while (lines >> std::hex >> r >> g >> b >> expected)
    {
        ++cases;
        uint32_t packed = Enlighten::EncodeRgb9e5(FromBits(r), FromBits(g), FromBits(b));
        ASSERT_EQ(packed, expected) << FromBits(r) << " " << FromBits(g) << " " << FromBits(b);
        // Decoding gives each channel back within half a step of the shared exponent.
        float rgb[3];
        Enlighten::DecodeRgb9e5(packed, rgb);
        // The exponent is stored with a bias of 15 above a 9-bit mantissa, hence 24. For a largest
        // channel of 1.0 it is 16 and one step is 2^-8. The cap 65408 is 511 * 2^7, the largest
        // value the format holds.
        float step = std::ldexp(1.0f, int(packed >> 27) - 24);
        EXPECT_LE(std::fabs(rgb[0] - std::min(FromBits(r), 65408.0f)), step * 0.5f + 1e-30f);
    }
    EXPECT_GT(cases, 4000);
}

TEST(EnlightenFormats, RgbmMatchesAnIndependentEncoder)
{
    std::istringstream lines(Encoders("rgbm"));
    uint32_t r, g, b;
    int bytes[4];
    int cases = 0;
    // A stream keeps the base it was last given, so hex must be set again after the decimal bytes
    // of the previous line.
    while (lines >> std::hex >> r >> g >> b >> std::dec >> bytes[0] >> bytes[1] >> bytes[2] >> bytes[3])
    {
        ++cases;
        uint8_t out[4];
        Enlighten::EncodeRgbm(FromBits(r), FromBits(g), FromBits(b), out);
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(int(out[c]), bytes[c]) << "channel " << c << " of " << FromBits(r) << " " << FromBits(g) << " " << FromBits(b);
    }
    EXPECT_GT(cases, 4000);
}

TEST(EnlightenHalf, EveryHalfConvertsAsNumPyDoes)
{
    std::istringstream lines(Encoders("halves"));
    uint32_t half, expected;
    int cases = 0;
    while (lines >> std::hex >> half >> expected)
    {
        ++cases;
        float value = Geo::HalfToFloat(uint16_t(half));
        uint32_t bits;
        memcpy(&bits, &value, 4);
        // NaN payloads may differ. Other values are compared as bits, which also tells -0 from +0.
        if (std::isnan(FromBits(expected)))
        {
            ASSERT_TRUE(std::isnan(value)) << std::hex << half;
        }
        else
        {
            ASSERT_EQ(bits, expected) << std::hex << half;
        }
    }
    EXPECT_EQ(cases, 65536);
}

TEST(EnlightenHalf, FloatToHalfTruncatesRoundsSubnormalsAndSaturatesToInfinity)
{
    std::istringstream lines(Encoders("tohalf"));
    uint32_t bits, expected;
    int cases = 0;
    while (lines >> std::hex >> bits >> expected)
    {
        ++cases;
        ASSERT_EQ(uint32_t(Geo::FloatToHalf(FromBits(bits))), expected) << std::hex << bits << " " << FromBits(bits);
    }
    EXPECT_GT(cases, 20000);
    // The rule by hand: 1/3 truncates (numpy would round up to 0x3556), 65519 is above the
    // largest half and gives infinity, -0 keeps its sign.
    EXPECT_EQ(Geo::FloatToHalf(1.0f / 3.0f), 0x3555);
    // The largest finite half is 65504. Rounding to nearest would still take 65519 down to it,
    // since the midpoint is 65520.
    EXPECT_EQ(Geo::FloatToHalf(65519.0f), 0x7c00);
    EXPECT_EQ(Geo::FloatToHalf(-0.0f), 0x8000);
}
} // namespace MORIX_TEST_LOCAL
