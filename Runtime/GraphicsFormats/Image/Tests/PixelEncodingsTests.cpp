// The shared-exponent colour word against a float64 model of its steps in Python over 10⁵ colours
// (zeros, negatives, NaN, values past the largest, the exponent's every range and the round-up
// to 512), and the normal-map unpack over every alpha and green against a NumPy single-precision
// model, with the rules' own cases worked out by hand.
#include "Runtime/GraphicsFormats/Image/PixelEncodings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The encoding's steps in double precision (the scale is a power of two, so dividing by it is
// exact there as in single precision).
constexpr const char* kSharedExponentReference = R"(
import math, struct, sys
def clamp(v):
    return min(v, 65408.0) if v > 0.0 else 0.0
def biased(v):
    return (struct.unpack('<I', struct.pack('<f', v))[0] >> 23) & 0xFF
for line in open(sys.argv[1]):
    r, g, b = (struct.unpack('<f', bytes.fromhex(w))[0] for w in line.split())
    c = [clamp(v) if v == v else 0.0 for v in (r, g, b)]
    largest = max(c)
    h = biased(largest)
    e = -16 if h < 111 else h - 127
    scale = 2.0 ** (e - 8)
    if math.floor(largest / scale + 0.5) == 512:
        stored = e + 17
        scale *= 2.0
    else:
        stored = 0 if h < 111 else h - 111
    word = stored << 27
    for i, v in enumerate(c):
        word |= (int(math.floor(0.5 + v / scale)) & 0x1FF) << (9 * i)
    print(word)
)";

// Prints one blue value for each pair, with alpha as the slow index and green as the fast one, the
// order in which the comparing loop reads them. Where x * x + y * y exceeds 1 the root is NaN and
// blue is taken as 0; otherwise it is rounded down.
constexpr const char* kNormalUnpackReference = R"(
import numpy as np
np.seterr(all='ignore')
alpha = np.repeat(np.arange(256), 256).astype(np.float32)
green = np.tile(np.arange(256), 256).astype(np.float32)
x = alpha / np.float32(255) * np.float32(2) - np.float32(1)
y = green / np.float32(255) * np.float32(2) - np.float32(1)
z = np.sqrt(np.float32(1) - x * x - y * y)
scaled = z * np.float32(255)
blue = np.where(np.isnan(z), 0, np.minimum(np.floor(np.nan_to_num(scaled)), 255)).astype(int)
print(" ".join(str(v) for v in blue))
)";

// Passes the bit pattern, not a decimal text, so NaN, infinity and the last mantissa bit reach the
// model unchanged: 1.0f becomes 0000803f.
std::string Hex(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    char text[16];
    // Little-endian bytes, as struct.unpack('<f') reads them.
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF, bits >> 24);
    return text;
}

TEST(SharedExponentColor, TheRulesOwnCases)
{
    // (1, 0, 0): h 127, e 0, scale 2^-8: red 256, stored exponent 16.
    EXPECT_EQ(EncodeRGB9E5(1.0f, 0.0f, 0.0f), (16u << 27) | 256u);
    // 70000 is taken as 65408 = 511 x 2^7: exponent 15 + 16.
    EXPECT_EQ(EncodeRGB9E5(70000.0f, 0.0f, 0.0f), EncodeRGB9E5(65408.0f, 0.0f, 0.0f));
    EXPECT_EQ(EncodeRGB9E5(65408.0f, 0.0f, 0.0f), (31u << 27) | 511u);
    // With nothing above zero left after clamping, the exponent field is 0 as well, so the whole
    // word is 0.
    EXPECT_EQ(EncodeRGB9E5(0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()), 0u);
    // 511.75 x 2^-8 rounds its mantissa up to 512: the exponent goes up by one instead.
    EXPECT_EQ(EncodeRGB9E5(511.75f / 256.0f, 0.0f, 0.0f), (17u << 27) | 256u);
}

TEST(SharedExponentColor, EveryWordIsTheFloat64ModelsOverAHundredThousandColours)
{
    std::mt19937 random(116);
    std::uniform_real_distribution<float> mantissa(0.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 18);
    // Six of the fifty outcomes pick a special value, about 12 % of the channels; the others fall
    // through to an ordinary one.
    std::uniform_int_distribution<int> special(0, 49);
    const auto channel = [&]() -> float {
        switch (special(random))
        {
            case 0: return 0.0f;
            case 1: return -mantissa(random);
            case 2: return std::numeric_limits<float>::quiet_NaN();
            case 3: return 70000.0f;
            case 4: return std::numeric_limits<float>::infinity();
            // Puts the mantissa between 511.5 and 512.5, around the point where it no longer fits
            // in nine bits and the exponent must be raised.
            case 5: return (511.5f + mantissa(random)) * std::ldexp(1.0f, exponent(random) - 9);
            default: return mantissa(random) * std::ldexp(1.0f, exponent(random));
        }
    };
    std::vector<float> colors;
    std::string input;
    for (int i = 0; i < 100000; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            // The value is kept for the encoder and sent to the model in one step, so both work on
            // the same bits. Three channels make one input line.
            colors.push_back(channel());
            input += Hex(colors.back()) + (k < 2 ? " " : "\n");
        }
    }
    // The model runs once over the whole input, because starting Python for each colour would be
    // far slower.
    std::istringstream expected(test::RunPythonReference(kSharedExponentReference, input));
    int differing = 0;
    for (size_t i = 0; i < colors.size(); i += 3)
    {
        uint64_t word = 0;
        // Ends the test at the first missing word; going on would compare against nothing.
        ASSERT_TRUE(static_cast<bool>(expected >> word)) << i / 3;
        const uint32_t actual = EncodeRGB9E5(colors[i], colors[i + 1], colors[i + 2]);
        // The count goes up only on a mismatch, and after five reports it goes on silently, so the
        // final check still covers every colour.
        if (actual != word && ++differing <= 5)
            ADD_FAILURE() << colors[i] << " " << colors[i + 1] << " " << colors[i + 2] << ": " << actual << ", the model " << word;
    }
    EXPECT_EQ(differing, 0);
}

TEST(NormalMapUnpack, EveryAlphaAndGreenMatchesTheModel)
{
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (int a = 0; a < 256; ++a)
        for (int g = 0; g < 256; ++g)
        {
            uint8_t* p = pixels.data() + 4 * (a * 256 + g);
            // Flipping bits makes the old red differ from alpha in every pixel, so p[0] == a below
            // can hold only if alpha was really moved into red.
            p[0] = static_cast<uint8_t>(a ^ 0x5A);
            p[1] = static_cast<uint8_t>(g);
            p[2] = 17;
            p[3] = static_cast<uint8_t>(a);
        }
    std::istringstream expected(test::RunPythonReference(kNormalUnpackReference, ""));
    UnpackNormalMapPixels(pixels.data(), 256 * 256);
    int differing = 0;
    for (int a = 0; a < 256; ++a)
        for (int g = 0; g < 256; ++g)
        {
            int blue = -1;
            ASSERT_TRUE(static_cast<bool>(expected >> blue));
            const uint8_t* p = pixels.data() + 4 * (a * 256 + g);
            // Alpha ends up in red, green stays, blue is the computed value and alpha becomes 255.
            const bool same = p[0] == a && p[1] == g && p[2] == blue && p[3] == 255;
            if (!same && ++differing <= 5)
                ADD_FAILURE() << "alpha " << a << " green " << g << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " "
                              << int(p[3]) << ", blue " << blue;
        }
    EXPECT_EQ(differing, 0);
}

TEST(NormalMapUnpack, TheRulesOwnCasesAndAWholeImage)
{
    // Alpha 255 gives x = 1 and green 128 gives y = 1/255, so the pair lies just outside the unit
    // circle.
    uint8_t outside[4] = {9, 128, 9, 255};
    UnpackNormalMapPixels(outside, 1);
    EXPECT_EQ(outside[0], 255);
    EXPECT_EQ(outside[1], 128);
    EXPECT_EQ(outside[2], 0) << "1 - 1 - (1/255)^2 is negative";
    EXPECT_EQ(outside[3], 255);
    uint8_t middle[4] = {9, 128, 9, 128};
    UnpackNormalMapPixels(middle, 1);
    // Here x and y are both 1/255, and sqrt(1 - 2/65025) * 255 is about 254.996, which is cut to
    // 254.
    EXPECT_EQ(middle[2], 254);

    // Every pixel of every row, whatever the row bytes beyond the pixels.
    std::vector<uint8_t> memory(3 * 40, 0xEE);
    ImageBuffer image;
    // Rows are 40 bytes apart but hold only 12 bytes of pixels, which leaves 28 filler bytes in
    // each row.
    image.InitView(3, 3, 40, kTexFormatRGBA32, memory.data());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            uint8_t* p = image.GetRow(y) + 4 * x;
            // Only green and alpha feed the result, so red and blue may keep the filler value.
            p[1] = 128;
            p[3] = 128;
        }
    image.UnpackNormalMap();
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(image.GetRow(y)[4 * x + 2], 254) << x << " " << y;
        // Byte 12 is the first after the three pixels; a loop that ran over whole rows would
        // overwrite it.
        EXPECT_EQ(image.GetRow(y)[12], 0xEE) << "bytes past the pixels stay";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
