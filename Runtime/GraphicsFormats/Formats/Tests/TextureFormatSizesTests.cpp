#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TextureFormat Format(int value) { return static_cast<TextureFormat>(value); }

// A 13 x 7 image of every value, worked out by hand from each family's rule.
TEST(TextureFormatSizes, ThirteenBySevenOfEveryFormat)
{
    std::map<int, uint64_t> expected;
    // Uncompressed: 91 pixels times bytes per pixel.
    const std::map<int, int> bytesPerPixel = {{1, 1},   {2, 2},  {3, 3},   {4, 4},  {5, 4},  {6, 16},   {7, 2},    {8, 3},
                                              {9, 2},   {13, 2}, {14, 4},  {15, 2}, {16, 4}, {17, 8},   {18, 4},   {19, 8},
                                              {20, 16}, {22, 4}, {23, 12}, {62, 2}, {63, 1}, {1000, 4}, {1001, 1}, {1002, 2}};
    for (const auto& [value, bytes] : bytesPerPixel)
        expected[value] = 91u * bytes;
    // 4 x 2 blocks.
    for (int value : {10, 26, 35})
        expected[value] = 8 * 8;
    for (int value : {11, 12, 24, 25, 27, 36, 48, 54})
        expected[value] = 8 * 16;
    // Packed16: two bytes a pixel.
    expected[21] = 182;
    // PVRTC: 16 x 8 at 2 bits, 13 x 8 at 4 bits.
    expected[30] = expected[31] = 16 * 8 * 2 / 8;
    expected[32] = expected[33] = 13 * 8 * 4 / 8;
    // ETC and EAC at 4 bits: 364 bits, rounded up to 46 bytes; at 8 bits one byte a pixel.
    for (int value : {34, 41, 42, 45, 46, 60})
        expected[value] = 46;
    for (int value : {43, 44, 47, 61})
        expected[value] = 91;
    // ASTC n x n: ceil(7 / n) x ceil(13 / n) blocks of 16 bytes.
    for (int offset : {0, 6})
    {
        expected[49 + offset] = 2 * 3 * 16;
        expected[50 + offset] = 2 * 3 * 16;
        expected[51 + offset] = 1 * 2 * 16;
        expected[52 + offset] = 1 * 2 * 16;
        expected[53 + offset] = 1 * 2 * 16;
    }
    // Crunched data and values naming no format have no size rule.
    for (int value : {0, 28, 29, 37, 38, 39, 40, 64, 65, 66, -1, 999, 1003})
        expected[value] = 0;

    for (int value = 1; value <= 65; ++value)
    {
        if (value < 37 || value > 40)
        {
            EXPECT_EQ(expected.count(value), 1u) << "no expectation for " << value;
        }
    }
    for (const auto& [value, bytes] : expected)
        EXPECT_EQ(GetImageByteSize(13, 7, Format(value)), bytes) << value;
}

TEST(TextureFormatSizes, SmallAndEmptyImages)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        TextureFormat format;
        uint64_t bytes;
    };
    const Case cases[] = {
        {4, 4, kTexFormatDXT1, 8},
        {5, 5, kTexFormatDXT1, 32},
        {1, 1, kTexFormatDXT5, 16},
        {4, 4, kTexFormatPVRTC_RGB2, 32},
        {4, 4, kTexFormatPVRTC_RGB4, 32},
        {2, 2, kTexFormatETC_RGB4, 8},
        {6, 6, kTexFormatETC_RGB4, 18},
        {6, 6, kTexFormatEAC_RG, 36},
        {1, 1, kTexFormatETC2_RGBA8, 16},
        {13, 7, kTexFormatASTC_RGBA_6x6, 96},
        {1, 1, kTexFormatASTC_RGB_12x12, 16},
        {3, 3, kTexFormatRGB24, 27},
        {0, 5, kTexFormatRGBA32, 0},
        {-1, 5, kTexFormatRGBA32, 0},
        {5, 0, kTexFormatDXT1, 0},
        {1024, 1024, kTexFormatDXT1Crunched, 0},
        {1024, 1024, kTexFormatETC2_RGBA8Crunched, 0},
        // 4 GiB, beyond 32 bits.
        {16384, 16384, kTexFormatRGBAFloat, 4294967296ull},
        // Beyond 64 bits: no size.
        {INT32_MAX, INT32_MAX, kTexFormatRGBAFloat, 0},
        {INT32_MAX, INT32_MAX, kTexFormatEAC_RG, uint64_t(INT32_MAX) * INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetImageByteSize(c.width, c.height, c.format), c.bytes) << c.width << " x " << c.height << " of " << c.format;
}

TEST(TextureFormatSizes, ChainsAndLevels)
{
    EXPECT_EQ(CalculateImageSizeWithMips(256, 256, kTexFormatRGBA32, 9), 349524u);
    EXPECT_EQ(CalculateImageSizeWithMips(4, 1, kTexFormatRGBA32, 3), 16u + 8u + 4u);
    // Levels below 4 x 4 still take a whole block.
    EXPECT_EQ(CalculateImageSizeWithMips(8, 8, kTexFormatDXT1, 4), 32u + 8u + 8u + 8u);
    EXPECT_EQ(CalculateImageSizeWithMips(6, 6, kTexFormatETC_RGB4, 2), 18u + 8u);
    EXPECT_EQ(CalculateImageSizeWithMips(256, 256, kTexFormatRGBA32, 0), 0u);
    EXPECT_EQ(CalculateImageSizeWithMips(0, 256, kTexFormatRGBA32, 9), 0u);
    EXPECT_EQ(CalculateImageSizeWithMips(256, 256, kTexFormatDXT5Crunched, 9), 0u);
    // Levels past the chain are 1 x 1, also past level 31.
    EXPECT_EQ(CalculateImageSizeWithMips(1, 1, kTexFormatRGBA32, 40), 160u);
    EXPECT_EQ(CalculateImageSizeWithMips(2, 1, kTexFormatRGBA32, INT32_MAX), 8u + uint64_t(INT32_MAX - 1) * 4u);
    EXPECT_EQ(CalculateImageSizeWithMips(INT32_MAX, INT32_MAX, kTexFormatRGBAFloat, 2), 0u);

    EXPECT_EQ(CalculateFullMipChainSize(256, 256, kTexFormatRGBA32), 349524u);
    EXPECT_EQ(CalculateFullMipChainSize(256, 1, kTexFormatRGBA32), 4u * 511u);
    EXPECT_EQ(CalculateFullMipChainSize(0, 1, kTexFormatRGBA32), 0u);

    EXPECT_EQ(CalculateMipLevelSize(16, 16, kTexFormatRGBA32, 6), 4u);
    EXPECT_EQ(CalculateMipLevelSize(16, 16, kTexFormatRGBA32, 1), 256u);
    // The shift is taken modulo 32.
    EXPECT_EQ(CalculateMipLevelSize(16, 16, kTexFormatRGBA32, 33), 256u);
    // A zero side counts as 1.
    EXPECT_EQ(CalculateMipLevelSize(0, 16, kTexFormatRGBA32, 2), 16u);
    EXPECT_EQ(CalculateMipLevelSize(16, 16, kTexFormatDXT1, 3), 8u);
}

TEST(TextureFormatSizes, BlockRowsCopiedIntoLargerExtents)
{
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> destination(32, 0xCD);
    CopyBlockRowsPadded(kTexFormatDXT1, block, 4, 4, destination.data(), 8, 8, true);
    std::vector<uint8_t> expected(32, 0);
    std::memcpy(expected.data(), block, 8);
    EXPECT_EQ(destination, expected);

    // Without zero fill the rest stays as it was.
    std::fill(destination.begin(), destination.end(), 0xCD);
    CopyBlockRowsPadded(kTexFormatDXT1, block, 4, 4, destination.data(), 8, 8, false);
    expected.assign(32, 0xCD);
    std::memcpy(expected.data(), block, 8);
    EXPECT_EQ(destination, expected);

    // ASTC 5 x 5: two 16-byte blocks a source row, three a destination row.
    std::vector<uint8_t> source(32);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    destination.assign(96, 0xCD);
    CopyBlockRowsPadded(kTexFormatASTC_RGBA_5x5, source.data(), 10, 5, destination.data(), 15, 10, true);
    expected.assign(96, 0);
    std::memcpy(expected.data(), source.data(), 32);
    EXPECT_EQ(destination, expected);

    // ETC2 RGBA1 has 8-byte blocks, EAC RG 16-byte ones.
    destination.assign(16, 0xCD);
    CopyBlockRowsPadded(kTexFormatETC2_RGBA1, block, 4, 4, destination.data(), 5, 4, true);
    expected.assign(16, 0);
    std::memcpy(expected.data(), block, 8);
    EXPECT_EQ(destination, expected);
    destination.assign(32, 0xCD);
    CopyBlockRowsPadded(kTexFormatEAC_RG, source.data(), 4, 4, destination.data(), 8, 4, true);
    expected.assign(32, 0);
    std::memcpy(expected.data(), source.data(), 16);
    EXPECT_EQ(destination, expected);

    // A destination smaller than the source gets what fits and nothing past its end.
    destination.assign(8, 0xCD);
    CopyBlockRowsPadded(kTexFormatDXT1, source.data(), 8, 8, destination.data(), 4, 4, true);
    EXPECT_EQ(destination, std::vector<uint8_t>(source.begin(), source.begin() + 8));
}

// The rows written for a level never run past the level's byte size, for every compressed
// format the upload repacks (a mismatch here overran the padded upload image).
TEST(TextureFormatSizes, BlockRowsStayInsideTheLevelSize)
{
    const TextureFormat formats[] = {kTexFormatDXT1,       kTexFormatDXT5,         kTexFormatBC4,          kTexFormatBC7,
                                     kTexFormatETC_RGB4,   kTexFormatETC2_RGBA8,   kTexFormatETC_RGB4_3DS, kTexFormatETC_RGBA8_3DS,
                                     kTexFormatPVRTC_RGB2, kTexFormatPVRTC_RGBA2,  kTexFormatPVRTC_RGB4,   kTexFormatPVRTC_RGBA4,
                                     kTexFormatATC_RGB4,   kTexFormatATC_RGBA8,    kTexFormatEAC_RG,       kTexFormatASTC_RGBA_6x6};
    const int sizes[][2] = {{8, 8}, {4, 4}, {16, 8}, {32, 32}, {12, 20}};
    for (TextureFormat format : formats)
    {
        for (const auto& size : sizes)
        {
            const uint64_t levelBytes = CalculateMipLevelSize(size[0], size[1], format, 0);
            const std::vector<uint8_t> source(levelBytes, 0x11);
            std::vector<uint8_t> destination(levelBytes + 64, 0xCD);
            CopyBlockRowsPadded(format, source.data(), size[0], size[1], destination.data(), size[0], size[1], true);
            const std::vector<uint8_t> guard(64, 0xCD);
            EXPECT_TRUE(std::equal(guard.begin(), guard.end(), destination.begin() + static_cast<ptrdiff_t>(levelBytes)))
                << "format " << format << " at " << size[0] << "x" << size[1];
        }
    }
}

TEST(TextureFormatSizes, DXT1BlocksGainAnOpaqueAlphaBlock)
{
    std::vector<uint8_t> destination(48 * 2, 0xCD);
    // Two blocks of one row into rows of three blocks; the second row's blocks from the source's
    // second row.
    const uint8_t twoRows[32] = {1,  2,  3,  4,  5,  6,  7,  8,  11, 12, 13, 14, 15, 16, 17, 18,
                                 21, 22, 23, 24, 25, 26, 27, 28, 31, 32, 33, 34, 35, 36, 37, 38};
    ConvertDXT1BlocksToDXT5(twoRows, 8, 8, destination.data(), 12);
    std::vector<uint8_t> expected(96, 0xCD);
    for (int row = 0; row < 2; ++row)
        for (int block = 0; block < 2; ++block)
        {
            uint8_t* target = expected.data() + row * 48 + block * 16;
            std::memset(target, 0xFF, 8);
            std::memcpy(target + 8, twoRows + row * 16 + block * 8, 8);
        }
    EXPECT_EQ(destination, expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
