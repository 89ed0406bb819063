/*
 * Checks reading and writing pixels across texture formats, from one packed pixel up to
 * rectangles, block-compressed images and bilinear samples. Expected values come from bit fields
 * worked out by hand, from values written and read back, or from small DXT1 images whose blocks
 * each have one known colour. Rejected calls are checked through the captured log, where message
 * text and order must both match. The coordinate rule, clamp or repeat, is tested alone and again
 * through the image functions that take its flags.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/HalfFloat.h"
#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The log checks compare whole strings, so these two texts must equal the logged messages
// character for character.
const std::string kWriteError = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const std::string kReadError = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one "
                               "of supported compressed formats.";

// Joins two bytes with the low one first, whatever the machine's byte order: 0x26, 0xCB gives
// 0xCB26.
uint16_t Word16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

bool Same(ColorRGBA32 a, ColorRGBA32 b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// A DXT1 image of solid-colour blocks: block (bx, by) has c0 = c1 = 0x0800 * (bx + 1) | by (red
// 8 x (bx + 1) roughly, blue by), all indices 0.
std::vector<uint8_t> SolidBlocksDXT1(int blocksX, int blocksY)
{
    std::vector<uint8_t> blocks;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            // Red sits in the top five bits and blue in the low five, so block (1, 1) is 2 << 11 |
            // 1 = 0x1001. The fields stay apart only while bx + 1 and by are at most 31.
            const uint16_t c = static_cast<uint16_t>(((bx + 1) << 11) | by);
            // Endpoints are stored low byte first. Index 0 picks the first endpoint in either DXT1
            // mode, so the equal endpoints still decode to an opaque colour.
            const uint8_t block[8] = {
                static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), 0, 0, 0, 0};
            blocks.insert(blocks.end(), block, block + 8);
        }
    return blocks;
}
// Repeats the top three bits in the low end so that the range stays full: 31 becomes 255, 1
// becomes 8 and 4 becomes 33. The input must fit in five bits.
uint8_t Widen5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

TEST(PixelAccess, NumericCasesOfTheWritersAndReaders)
{
    // Sixteen bytes hold the largest pixel written here, four floats.
    uint8_t pixel[16] = {};
    // Low bits are dropped, not rounded: 200 >> 3 = 25, 100 >> 2 = 25 and 50 >> 3 = 6 make 0xCB26.
    // Rounding 200 * 31 / 255 = 24.3 would give 24.
    WritePixel32(pixel, ColorRGBA32(200, 100, 50, 255), kTexFormatRGB565);
    EXPECT_EQ(Word16(pixel), 0xCB26);
    // One hex digit per channel with alpha on top: 255 >> 4 = F, 200 >> 4 = C, 100 >> 4 = 6, 50 >>
    // 4 = 3.
    WritePixel32(pixel, ColorRGBA32(200, 100, 50, 255), kTexFormatARGB4444);
    EXPECT_EQ(Word16(pixel), 0xFC63);
    WritePixel32(pixel, ColorRGBA32(200, 100, 50, 255), kTexFormatARGB1555);
    EXPECT_EQ(Word16(pixel), 0x8000 | 25 << 10 | 12 << 5 | 6);

    const uint8_t red565[2] = {0x00, 0xF8};
    EXPECT_TRUE(Same(ReadPixel32(red565, kTexFormatRGB565), ColorRGBA32(255, 0, 0, 255)));
    // An alpha-only pixel reads with white colour, not black.
    const uint8_t alpha7 = 7;
    EXPECT_TRUE(Same(ReadPixel32(&alpha7, kTexFormatAlpha8), ColorRGBA32(255, 255, 255, 7)));

    // Unlike the byte path into packed formats, float input is rounded: 0.5 * 255 = 127.5 becomes
    // 128. Values outside 0 to 1 are clamped first.
    WritePixel(pixel, ColorRGBA(0.5f, -1.0f, 2.0f, 0.5f), kTexFormatRGBA32);
    EXPECT_EQ((std::vector<uint8_t>(pixel, pixel + 4)), (std::vector<uint8_t>{128, 0, 255, 128}));
    WritePixel(pixel, ColorRGBA(0.5f, -1.0f, 2.0f, 0.5f), kTexFormatARGB32);
    EXPECT_EQ((std::vector<uint8_t>(pixel, pixel + 4)), (std::vector<uint8_t>{128, 128, 0, 255}));
    // NaN counts as 0 in every clamp.
    WritePixel(pixel, ColorRGBA(NAN, 1.0f, 0.0f, 1.0f), kTexFormatRGB565);
    EXPECT_EQ(Word16(pixel), 63 << 5);

    // 0x3C00 is 1.0 as a half. Channels that a format lacks read as 1, here green, blue and alpha.
    const uint8_t halfOne[2] = {0x00, 0x3C};
    EXPECT_EQ(ReadPixel(halfOne, kTexFormatRHalf), ColorRGBA(1, 1, 1, 1));
    const float rg[2] = {0.25f, 0.5f};
    EXPECT_EQ(ReadPixel(reinterpret_cast<const uint8_t*>(rg), kTexFormatRGFloat), ColorRGBA(0.25f, 0.5f, 1, 1));
    // Memory order is alpha first, so the first float comes back as the last component.
    const float argb[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(ReadPixel(reinterpret_cast<const uint8_t*>(argb), kTexFormatARGBFloat), ColorRGBA(0.2f, 0.3f, 0.4f, 0.1f));

    // Bytes written into float and half formats are scaled by 1/255 in single precision.
    WritePixel32(pixel, ColorRGBA32(255, 51, 0, 255), kTexFormatRGBAFloat);
    float floats[4];
    std::memcpy(floats, pixel, 16);
    // Exact equality holds only if the code multiplies by the same single-precision constant;
    // dividing by 255 could differ in the last bit.
    EXPECT_EQ(floats[0], 255 * 0.003921569f);
    EXPECT_EQ(floats[1], 51 * 0.003921569f);
    // A one-channel format keeps red and drops the rest.
    WritePixel32(pixel, ColorRGBA32(255, 0, 0, 0), kTexFormatRHalf);
    EXPECT_EQ(Word16(pixel), FloatToHalf(255 * 0.003921569f));

    // 4-bit fields widen by 17 and read as floats by 1/15.
    const uint8_t rgba4444[2] = {0x48, 0xF0}; // r 0xF, g 0x0, b 0x4, a 0x8
    EXPECT_TRUE(Same(ReadPixel32(rgba4444, kTexFormatRGBA4444), ColorRGBA32(255, 0, 68, 136)));
    EXPECT_EQ(ReadPixel(rgba4444, kTexFormatRGBA4444), ColorRGBA(15 * 0.06666667f, 0, 4 * 0.06666667f, 8 * 0.06666667f));
}

TEST(PixelAccess, UnsupportedFormatsLogAndReadWhite)
{
    uint8_t pixel[4] = {1, 2, 3, 4};
    test::LogCapture log;
    WritePixel32(pixel, ColorRGBA32(9, 9, 9, 9), kTexFormatAlpha16);
    WritePixel(pixel, ColorRGBA(1, 1, 1, 1), kTexFormatDXT1);
    EXPECT_TRUE(Same(ReadPixel32(pixel, kTexFormatRG16), ColorRGBA32(255, 255, 255, 255)));
    EXPECT_EQ(ReadPixel(pixel, kTexFormatYUV), ColorRGBA(1, 1, 1, 1));
    // Two writes and then two reads, one message each, in call order.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{kWriteError, kWriteError, kReadError, kReadError}));
    // A refused write leaves the destination bytes as they were.
    EXPECT_EQ(pixel[0], 1);
    // A crunched texture's pixel reads white with the reading error.
    test::LogCapture crunched;
    // The pixel array has only four bytes, less than one DXT1 block, so the format has to be
    // turned down before any block data is read.
    EXPECT_TRUE(Same(GetImagePixel32(pixel, 4, 4, kTexFormatDXT1Crunched, true, true, 1, 1), ColorRGBA32(255, 255, 255, 255)));
    EXPECT_EQ(crunched.Messages(), std::vector<std::string>{kReadError});
}

TEST(PixelAccess, EncodeRGB9e5RoundTripsWithinItsPrecision)
{
    std::mt19937 random(9);
    // The range keeps every case away from the format's limits: 2^15.9 is about 61147, below the
    // largest value 65408, and 2^-12 is large enough to be stored with a full nine-bit mantissa.
    // The mantissa check below depends on this.
    std::uniform_real_distribution<float> exponent(-12.0f, 15.9f);
    for (int i = 0; i < 2000; ++i)
    {
        const float rgb[3] = {std::exp2(exponent(random)), std::exp2(exponent(random)), i % 7 == 0 ? 0.0f : std::exp2(exponent(random))};
        const uint32_t word = EncodeRGB9e5(rgb[0], rgb[1], rgb[2]);
        const ColorRGBA decoded = ReadPixel(reinterpret_cast<const uint8_t*>(&word), kTexFormatRGB9e5);
        // Within half a step of the word's exponent, and that exponent as small as 9 bits allow:
        // the largest mantissa is at least 256.
        const float step = std::ldexp(1.0f, static_cast<int>(word >> 27) - 24);
        const uint32_t largestMantissa = std::max({word & 511, (word >> 9) & 511, (word >> 18) & 511});
        EXPECT_GE(largestMantissa, 256u) << rgb[0] << " " << rgb[1] << " " << rgb[2];
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::fabs(decoded[c] - rgb[c]), step * 0.5f) << rgb[0] << " " << rgb[1] << " " << rgb[2] << " channel " << c;
        EXPECT_EQ(decoded.a, 1.0f);
    }
    // Hand-computed words: 1.0 is mantissa 256 at exponent 16 (2^(16 - 24) x 256); above the
    // range clamps to 65408 = 511 x 2^7, exponent 31.
    EXPECT_EQ(EncodeRGB9e5(1.0f, 0.0f, 0.0f), 256u | 16u << 27);
    // Red is clamped to the largest value, while a negative and a NaN channel both store 0.
    EXPECT_EQ(EncodeRGB9e5(1e9f, -3.0f, NAN), 511u | 31u << 27);
    // 511.9 rounds to 512 at exponent 24 (scale 1): the exponent is raised, 256 at scale 2.
    EXPECT_EQ(EncodeRGB9e5(511.9f, 0.0f, 0.0f), 256u | 25u << 27);
}

TEST(PixelAccess, CoordinatesClampOrRepeat)
{
    struct Case
    {
        // Wider than the extent, so the INT_MIN and INT_MAX cases can be handled without 32-bit
        // overflow.
        int64_t coordinate;
        int32_t extent;
        bool clamp;
        int32_t expected;
    };
    // Repeating must give a result from 0 to extent - 1 for negative input too: -5 on 4 leaves
    // remainder -1, and adding 4 gives 3. INT_MIN + 1 on 3 also leaves -1, which becomes 2. An
    // extent of 0 yields 0 in both modes instead of dividing by zero.
    const Case cases[] = {{-1, 4, false, 3},
                          {-5, 4, false, 3},
                          {9, 4, false, 1},
                          {-1, 4, true, 0},
                          {9, 4, true, 3},
                          {2, 4, false, 2},
                          {INT_MIN, 4, false, 0},
                          {INT_MIN + 1, 3, false, 2},
                          {5, 0, false, 0},
                          {5, 0, true, 0},
                          {INT_MAX, 7, false, INT_MAX % 7}};
    for (const Case& c : cases)
        EXPECT_EQ(ApplyPixelCoordinateRule(c.coordinate, c.extent, c.clamp), c.expected) << c.coordinate << " on " << c.extent;
}

TEST(PixelAccess, RectangleMessagesKeepTheLastApplicable)
{
    std::vector<uint8_t> image(16 * 16 * 4);
    std::vector<ColorRGBA32> out(64);
    struct Case
    {
        int32_t x, y, w, h;
        std::string message;
    };
    // One message is logged per call even when several checks fail: the first case is out of
    // bounds on the left and at the bottom, and only the bottom is reported. With x = INT_MAX, the
    // sum x + w must be formed without wrapping or the overrun would be missed.
    const Case cases[] = {
        {-1, 10, 4, 8, "Texture rectangle is out of bounds (10 + 8 > 16)"},
        {-3, 0, 4, 4, "Texture rectangle is out of bounds (-3 < 0)"},
        {0, -2, 4, 4, "Texture rectangle is out of bounds (-2 < 0)"},
        {14, 0, 4, 4, "Texture rectangle is out of bounds (14 + 4 > 16)"},
        {INT_MAX, 0, 4, 1, "Texture rectangle is out of bounds (2147483647 + 4 > 16)"},
        {0, 0, 0, 4, "Width and height must be positive"},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        EXPECT_FALSE(GetImagePixels32(image.data(), 16, 16, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out.data()));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }

    // Each of the next eight calls logs one message, and the list below is in the same order.
    test::LogCapture log;
    EXPECT_FALSE(GetImagePixels32(image.data(), 16, 16, kTexFormatRGBA4444, 0, 0, 2, 2, out.data()));
    EXPECT_FALSE(GetImagePixels32(image.data(), 16, 16, kTexFormatCrunchedDXT5, 0, 0, 2, 2, out.data()));
    const std::vector<ColorRGBA> colors(4);
    EXPECT_FALSE(SetImagePixels(image.data(), 16, 16, kTexFormatBGRA32, 0, 0, 2, 2, 4, colors.data()));
    EXPECT_FALSE(SetImagePixels(image.data(), 16, 16, kTexFormatDXT5, 0, 0, 2, 2, 4, colors.data()));
    EXPECT_FALSE(SetImagePixels(image.data(), 16, 16, kTexFormatRGBA32, 0, 0, 2, 2, 3, colors.data()));
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would pass the size check. Only four
    // colours exist, so the call must be refused before it reads them.
    EXPECT_FALSE(SetImagePixels(image.data(), 16, 16, kTexFormatRGBA32, 0, 0, 65536, 65536, INT_MAX, colors.data()));
    EXPECT_FALSE(SetImagePixels(image.data(), 16, 16, kTexFormatRGBA32, 15, 0, 2, 2, 4, colors.data()));
    // The product -1 * 2 is below the array size, so this call gets past the size check and is
    // stopped by the sign of the width.
    EXPECT_FALSE(SetImagePixels(image.data(), 16, 16, kTexFormatRGBA32, 0, 0, -1, 2, 4, colors.data()));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  kReadError,
                                  "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as "
                                  "Crunch).",
                                  kWriteError,
                                  kWriteError,
                                  "Array size must be at least width*height",
                                  "Array size must be at least width*height",
                                  "Texture rectangle is out of bounds",
                                  "Width and height must be positive",
                              }));
    // RGBA4444 is readable pixel by pixel.
    EXPECT_TRUE(Same(GetImagePixel32(image.data(), 16, 16, kTexFormatRGBA4444, false, false, 3, 3), ColorRGBA32(0, 0, 0, 0)));
}

TEST(PixelAccess, RectanglesWriteAndReadRowsFromY)
{
    std::vector<uint8_t> image(5 * 4 * 3, 0);
    const std::vector<ColorRGBA> colors = {ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 1, 0, 1), ColorRGBA(0, 0, 1, 1),
                                           ColorRGBA(1, 1, 0, 1), ColorRGBA(0, 1, 1, 1), ColorRGBA(1, 1, 1, 1)};
    // The rectangle starts at column 2, row 1 and is 3 wide and 2 high; the 6 is the number of
    // colours supplied.
    ASSERT_TRUE(SetImagePixels(image.data(), 5, 4, kTexFormatRGB24, 2, 1, 3, 2, 6, colors.data()));
    // Row 1, column 2 is the first colour; row 2, column 4 the last.
    EXPECT_EQ(image[(1 * 5 + 2) * 3 + 0], 255);
    EXPECT_EQ(image[(2 * 5 + 4) * 3 + 2], 255);
    // Column 1 lies just left of the rectangle and must stay untouched.
    EXPECT_EQ(image[(2 * 5 + 1) * 3 + 0], 0);
    std::vector<ColorRGBA> back(6);
    ASSERT_TRUE(GetImagePixels(image.data(), 5, 4, kTexFormatRGB24, 2, 1, 3, 2, back.data()));
    // Equality is exact because every channel is 0 or 1, which eight bits store without loss.
    // RGB24 keeps no alpha, and reading supplies the 1 that the inputs have.
    EXPECT_EQ(back, colors);
}

TEST(PixelAccess, BlockFormatsDecodeOnlyTheCoveringBlocks)
{
    // 12 x 8 DXT1: 3 x 2 solid blocks. A 5 x 3 rectangle at (3, 2) covers blocks 0-2 of row 0
    // and row 1.
    const std::vector<uint8_t> blocks = SolidBlocksDXT1(3, 2);
    std::vector<ColorRGBA32> out(15);
    ASSERT_TRUE(GetImagePixels32(blocks.data(), 12, 8, kTexFormatDXT1, 3, 2, 5, 3, out.data()));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column)
        {
            // Output positions are moved back to image positions before dividing by the block
            // edge: column 1 is image column 4, the first of block 1, and row 2 is image row 4,
            // the first of the second block row.
            const int bx = (3 + column) / 4, by = (2 + row) / 4;
            EXPECT_TRUE(Same(out[row * 5 + column], ColorRGBA32(Widen5(bx + 1), 0, Widen5(by), 255))) << column << ", " << row;
        }
    // Pixels 5 to 6 on both axes lie inside one block, so the decoded rows are one block, 4
    // pixels, long.
    const DecompressedRegion region = DecompressImageRegion(blocks.data(), 12, 8, kTexFormatDXT1, 5, 5, 2, 2);
    EXPECT_EQ(region.rowLength, 4);
    EXPECT_EQ(region.blockEdge, 4);
    EXPECT_FALSE(region.isFloat);
    // The region is const, so a copy is passed to the release call; neither is used after it.
    DecompressedRegion copy = region;
    FreeDecompressedRegion(copy);

    // Single pixels and repeat addressing: x = -1 is column 11 (block 2).
    EXPECT_TRUE(
        Same(GetImagePixel32(blocks.data(), 12, 8, kTexFormatDXT1, false, false, -1, 6), ColorRGBA32(Widen5(3), 0, Widen5(1), 255)));
    // Column 4 is the first pixel of block 1, whose red field is 2, so the result is 16 / 255.
    EXPECT_EQ(GetImagePixel(blocks.data(), 12, 8, kTexFormatDXT1, true, true, 4, 0), ColorRGBA(Widen5(2) / 255.0f, 0, 0, 1));
}

TEST(PixelAccess, BilinearHasNoHalfTexelOffset)
{
    // 4 x 1 RGBAFloat: red 0, 1, 2, 3.
    const float image[16] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image);
    EXPECT_EQ(GetImagePixelBilinear(pixels, 4, 1, kTexFormatRGBAFloat, true, true, 0.0f, 0.0f).r, 0.0f);
    // The coordinate is multiplied by the width and used as it is: 0.125 * 4 = 0.5 lies midway
    // between pixels 0 and 1. With a half-texel offset it would fall on pixel 0 and give 0.
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(pixels, 4, 1, kTexFormatRGBAFloat, true, true, 0.5f / 4, 0.0f).r, 0.5f);
    // Past the right edge: clamped stays at 3, repeated blends 3 with 0.
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(pixels, 4, 1, kTexFormatRGBAFloat, true, true, 3.5f / 4, 0.0f).r, 3.0f);
    // Only x repeats here: position 3.5 blends pixel 3 with pixel 0, (3 + 0) / 2 = 1.5.
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(pixels, 4, 1, kTexFormatRGBAFloat, false, true, 3.5f / 4, 0.0f).r, 1.5f);

    // DXT1 inside one footprint across two blocks: (3.5, 1) blends blocks 0 and 1 half and half.
    const std::vector<uint8_t> blocks = SolidBlocksDXT1(2, 1);
    // Columns 3 and 4 belong to different blocks, so both must be decoded for one sample: reds 8
    // and 16 average to 12.
    const ColorRGBA blended = GetImagePixelBilinear(blocks.data(), 8, 4, kTexFormatDXT1, true, true, 3.5f / 8, 1.0f / 4);
    EXPECT_FLOAT_EQ(blended.r, (Widen5(1) + Widen5(2)) / 2.0f / 255.0f);
    EXPECT_FLOAT_EQ(blended.a, 1.0f);
}

TEST(PixelAccess, ConvertToRGBA32TakesTheHighByteOfAlpha16)
{
    // Values are stored low byte first, so the second byte of each pair is the high one. It
    // becomes an opaque grey, and 0x12 and 0xFF are dropped.
    const uint8_t alpha16[4] = {0x12, 0xAB, 0xFF, 0x01};
    uint8_t out[8] = {};
    ConvertImageToRGBA32(alpha16, kTexFormatAlpha16, out, 2, 1, 8);
    EXPECT_EQ((std::vector<uint8_t>(out, out + 8)), (std::vector<uint8_t>{0xAB, 0xAB, 0xAB, 255, 1, 1, 1, 255}));
    const uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
    ConvertImageToRGBA32(bgr, kTexFormatBGR24, out, 2, 1, 8);
    EXPECT_EQ((std::vector<uint8_t>(out, out + 8)), (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST(PixelAccess, SetPixelOfABufferUsesTheCoordinateRule)
{
    ImageBuffer buffer;
    buffer.Allocate(4, 2, kTexFormatRGBA32);
    std::memset(buffer.GetData(), 0, 32);
    // Column -1 repeats to 3 and row 5 clamps to 1, so red lands in the last pixel of the last
    // row.
    buffer.SetPixel(-1, 5, false, true, ColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(buffer.GetRow(1)[3 * 4], 255);
    buffer.Free();
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
