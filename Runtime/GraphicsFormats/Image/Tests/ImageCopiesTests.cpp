#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageCopies.h"

namespace morix
{
TEST(ImageCopies, ConvertImagesDecodesEveryCompressedImage)
{
    // Two 4 x 4 DXT5 images: alpha 255 / 10 over red / blue, all indices 0 (written by hand).
    const std::vector<uint8_t> source = {
        255, 255, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, // alpha 255, red
        10,  10,  0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0, // alpha 10, blue
    };
    std::vector<uint8_t> rgba(2 * 16 * 4, 0xEE);
    ConvertImages(kFormatRGBA_DXT5_UNorm, source.data(), kFormatRGBA8_UNorm, rgba.data(), 4, 4, 2);
    for (int p = 0; p < 16; ++p)
    {
        EXPECT_EQ((std::vector<uint8_t>(rgba.begin() + p * 4, rgba.begin() + p * 4 + 4)), (std::vector<uint8_t>{255, 0, 0, 255})) << p;
        EXPECT_EQ((std::vector<uint8_t>(rgba.begin() + 64 + p * 4, rgba.begin() + 64 + p * 4 + 4)), (std::vector<uint8_t>{0, 0, 255, 10}))
            << p;
    }
    // A 2 x 3 image still decodes a whole block, into a buffer of its own: the destination gets
    // exactly its 2 x 3 pixels, in its own format.
    std::vector<uint8_t> bgra(2 * 3 * 4 + 4, 0xEE);
    ConvertImages(kFormatRGBA_DXT5_UNorm, source.data() + 16, kFormatBGRA8_UNorm, bgra.data(), 2, 3, 1);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ((std::vector<uint8_t>(bgra.begin() + p * 4, bgra.begin() + p * 4 + 4)), (std::vector<uint8_t>{255, 0, 0, 10})) << p;
    EXPECT_EQ(bgra[24], 0xEE);
}

TEST(ImageCopies, ConvertImagesBlitsEachPlainImage)
{
    // Three 2 x 1 RGBA32 images into BGRA32.
    std::vector<uint8_t> source(3 * 8);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> destination(3 * 8, 0);
    ConvertImages(kFormatRGBA8_UNorm, source.data(), kFormatBGRA8_UNorm, destination.data(), 2, 1, 3);
    for (size_t p = 0; p < 6; ++p)
    {
        const uint8_t* s = &source[p * 4];
        EXPECT_EQ((std::vector<uint8_t>(destination.begin() + p * 4, destination.begin() + p * 4 + 4)),
                  (std::vector<uint8_t>{s[2], s[1], s[0], s[3]}))
            << p;
    }
    // With a destination pitch of 12 bytes: rows land 12 apart.
    std::vector<uint8_t> pitched(3 * 12, 0);
    ConvertImagesWithPitch(kFormatRGBA8_UNorm, source.data(), kFormatRGBA8_UNorm, pitched.data(), 12, 2, 1, 3);
    EXPECT_EQ(pitched[12 + 0], 8);
    EXPECT_EQ(pitched[24 + 7], 23);
    EXPECT_EQ(pitched[8], 0);
}
} // namespace morix
