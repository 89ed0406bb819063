/*
 * Compresses small RGBA images to DXT1 or DXT5 and checks the block sizes, the padding of partial
 * blocks and the handling of empty input. The lossy result is judged by a round trip:
 * CompressImageDXT writes into a buffer sized by GetDXTCompressedSize, and Decode expands it
 * through the block decoder for comparison with the source pixels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Runtime/GraphicsFormats/Image/DXTCompression.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<uint8_t> Decode(bool alpha, int32_t width, int32_t height, const std::vector<uint8_t>& blocks)
{
    const int32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    // The decoder writes whole blocks, so the buffer and its pitch are rounded up to multiples of
    // 4: a 5 x 6 image needs 8 x 8 pixels.
    std::vector<uint8_t> pixels(static_cast<size_t>(blocksX) * 4 * blocksY * 4 * 4);
    EXPECT_TRUE(DecompressTextureImage(alpha ? kTexFormatDXT5 : kTexFormatDXT1, kTexFormatRGBA32, width, height, blocks.data(), blocksX * 4,
                                       blocksY * 4, pixels.data()));
    return pixels;
}

TEST(DXTCompression, SizesAreWholeBlocks)
{
    EXPECT_EQ(GetDXTCompressedSize(4, 4, false), 8u);
    EXPECT_EQ(GetDXTCompressedSize(4, 4, true), 16u);
    EXPECT_EQ(GetDXTCompressedSize(5, 1, false), 16u);
    EXPECT_EQ(GetDXTCompressedSize(1024, 1024, true), 1024u * 1024u);
    EXPECT_EQ(GetDXTCompressedSize(0, 4, true), 0u);
}

// A 5 x 6 image, red except for its last column and last row (blue): the blocks past the edge
// hold only the repeated edge pixels, so they come back pure blue, which 565 holds exactly. A
// compressor that filled the missing pixels with anything else would mix a second colour in.
TEST(DXTCompression, PartialBlocksRepeatTheEdgePixels)
{
    const int32_t width = 5, height = 6;
    std::vector<uint8_t> image(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* pixel = &image[(static_cast<size_t>(y) * width + x) * 4];
            // The edge begins on block boundaries (x = 4, y = 4), so each of the four blocks holds
            // a single colour and alpha and must survive compression exactly. Alpha is 0 on the
            // edge and 255 elsewhere, which tests its padding as well.
            const bool edge = x == width - 1 || y >= 4;
            pixel[0] = edge ? 0 : 255, pixel[1] = 0, pixel[2] = edge ? 255 : 0, pixel[3] = edge ? 0 : 255;
        }
    for (bool alpha : {false, true})
        for (bool highQuality : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << " high quality " << highQuality);
            // The extra byte is a guard against overruns; it is removed again before decoding.
            std::vector<uint8_t> blocks(GetDXTCompressedSize(width, height, alpha) + 1, 0xAB);
            CompressImageDXT(width, height, image.data(), blocks.data(), alpha, highQuality);
            EXPECT_EQ(blocks.back(), 0xAB) << "wrote past the blocks";
            blocks.pop_back();
            const std::vector<uint8_t> decoded = Decode(alpha, width, height, blocks);
            // Decoded rows are two blocks wide, so row 1 starts at pixel 8, whereas in the source
            // it starts at pixel 5.
            const int32_t pitch = 8;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                {
                    const uint8_t* source = &image[(static_cast<size_t>(y) * width + x) * 4];
                    const uint8_t* result = &decoded[(static_cast<size_t>(y) * pitch + x) * 4];
                    EXPECT_EQ(result[0], source[0]) << x << ", " << y;
                    EXPECT_EQ(result[1], source[1]) << x << ", " << y;
                    EXPECT_EQ(result[2], source[2]) << x << ", " << y;
                    // DXT1 decodes as opaque, so the edge's alpha of 0 cannot come back from it.
                    if (alpha)
                    {
                        EXPECT_EQ(result[3], source[3]) << x << ", " << y;
                    }
                }
        }
}

TEST(DXTCompression, RefusesEmptyInput)
{
    uint8_t destination[16] = {};
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // Each call has one fault, first a zero width and then a null source, so neither check can
    // hide behind the other.
    CompressImageDXT(0, 4, pixel, destination, true, false);
    CompressImageDXT(4, 4, nullptr, destination, true, false);
    for (uint8_t byte : destination)
        EXPECT_EQ(byte, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
