/*
 * Packs small compressed blocks by hand, decodes them through DecompressTextureImage and compares
 * the pixels with values worked out from the palette rules. ColorBlock and AlphaBlock each make
 * eight bytes, Concat joins two of those into a sixteen-byte block, and DecodeOne expands a block
 * to sixteen RGBA pixels. The later tests call the decoder directly to check pitch, refused
 * formats and the BC7 and BC6H paths. Destinations start with filler values, which reveal pixels
 * left unwritten or written by mistake.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Pixel = std::array<uint8_t, 4>;

// One block of the format decoded into a 4 x 4 RGBA32 image.
std::vector<Pixel> DecodeOne(TextureFormat format, const std::vector<uint8_t>& block)
{
    // Four bytes per pixel are enough although RGBAFloat is requested, because that argument
    // selects the output of BC6H alone. Decoding BC6H through this helper would overrun the
    // buffer.
    std::vector<Pixel> pixels(16, Pixel{0xEE, 0xEE, 0xEE, 0xEE});
    EXPECT_TRUE(DecompressTextureImage(format, kTexFormatRGBAFloat, 4, 4, block.data(), 4, 4, pixels[0].data()));
    return pixels;
}

// A colour block whose 16 pixels take index i mod 4 (indices 0, 1, 2, 3 along each row).
std::vector<uint8_t> ColorBlock(uint16_t c0, uint16_t c1, uint8_t indexRow = 0xE4)
{
    // Endpoints go low byte first. Each index byte covers one row, two bits per pixel from the low
    // end: 0xE4 is 11 10 01 00, so x = 0 takes index 0 and x = 3 takes index 3.
    return {static_cast<uint8_t>(c0),
            static_cast<uint8_t>(c0 >> 8),
            static_cast<uint8_t>(c1),
            static_cast<uint8_t>(c1 >> 8),
            indexRow,
            indexRow,
            indexRow,
            indexRow};
}

// An alpha block whose pixel n takes index n mod 8.
std::vector<uint8_t> AlphaBlock(uint8_t a0, uint8_t a1)
{
    uint64_t bits = 0;
    // Three-bit indices straddle bytes (pixel 2 sits in bits 6 to 8), so all 48 bits are gathered
    // in one word before being cut into six bytes, lowest first.
    for (int n = 0; n < 16; ++n)
        bits |= static_cast<uint64_t>(n % 8) << (3 * n);
    std::vector<uint8_t> block = {a0, a1};
    for (int i = 0; i < 6; ++i)
        block.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return block;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BlockDecoding, ColorPalettesFollowTheModeRule)
{
    // DXT1 reads c0 <= c1 in three-colour mode, entry 3 black and opaque (DXT1 has no alpha); the
    // colour half of DXT3 and DXT5 always holds four colours (as the GPU decodes it), the alpha
    // replacing the palette's.
    struct Case
    {
        const char* name;
        uint16_t c0, c1;
        Pixel dxt1[4];
        Pixel fourColors[4];
    };
    // Endpoints compare as whole 16-bit numbers. In "blue below red" 0x001F < 0xF800, so DXT1
    // averages them, (0 + 255) / 2 = 127 in red, while DXT3 and DXT5 still take thirds, (2 x 0 +
    // 255) / 3 = 85.
    const Case cases[] = {
        {"red over blue, four colours",
         0xF800,
         0x001F,
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}},
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        {"equal endpoints",
         0x07E0,
         0x07E0,
         {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 255}},
         {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}}},
        {"blue below red",
         0x001F,
         0xF800,
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 255}},
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {85, 0, 170, 255}, {170, 0, 85, 255}}},
        // 2/3 entries truncate: (2 x 8 + 16) / 3 = 10 in red (0x0800 widens to 8, 0x1000 to 16).
        {"truncated thirds",
         0x1000,
         0x0800,
         {{16, 0, 0, 255}, {8, 0, 0, 255}, {13, 0, 0, 255}, {10, 0, 0, 255}},
         {{16, 0, 0, 255}, {8, 0, 0, 255}, {13, 0, 0, 255}, {10, 0, 0, 255}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto pixels = DecodeOne(kTexFormatDXT1, ColorBlock(c.c0, c.c1));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(pixels[i], c.dxt1[i % 4]) << "pixel " << i;
        // Equal alpha endpoints with all indices 0 give alpha 200 everywhere, a value the colour
        // palette cannot produce.
        const auto dxt5 = DecodeOne(kTexFormatDXT5, Concat({200, 200, 0, 0, 0, 0, 0, 0}, ColorBlock(c.c0, c.c1)));
        const auto dxt3 = DecodeOne(kTexFormatDXT3, Concat({0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F}, ColorBlock(c.c0, c.c1)));
        for (int i = 0; i < 16; ++i)
        {
            const Pixel& e = c.fourColors[i % 4];
            EXPECT_EQ(dxt5[i], (Pixel{e[0], e[1], e[2], 200})) << "DXT5 pixel " << i;
            // Nibbles 0xF, 0x8 alternate: 255, 136.
            EXPECT_EQ(dxt3[i], (Pixel{e[0], e[1], e[2], static_cast<uint8_t>(i % 2 == 0 ? 255 : 136)})) << "DXT3 pixel " << i;
        }
    }
}

TEST(BlockDecoding, AlphaPalettesOfEightAndSixValues)
{
    struct Case
    {
        uint8_t a0, a1;
        uint8_t values[8];
    };
    // Alpha steps round to nearest, unlike the colour thirds: for a0 > a1, entry 2 is (6 x 255 +
    // 0) / 7 = 218.57, giving 219. Otherwise, equal endpoints included, the steps are fifths, (4 x
    // 0 + 255) / 5 = 51, and entries 6 and 7 are fixed at 0 and 255.
    const Case cases[] = {{255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
                          {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
                          {10, 10, {10, 10, 10, 10, 10, 10, 0, 255}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.a0));
        const auto dxt5 = DecodeOne(kTexFormatDXT5, Concat(AlphaBlock(c.a0, c.a1), ColorBlock(0xFFFF, 0x0000)));
        const auto bc4 = DecodeOne(kTexFormatBC4, AlphaBlock(c.a0, c.a1));
        // The second half swaps the endpoints so that, where they differ, red and green differ too
        // and reading one half twice would fail.
        const auto bc5 = DecodeOne(kTexFormatBC5, Concat(AlphaBlock(c.a0, c.a1), AlphaBlock(c.a1, c.a0)));
        const auto swapped = DecodeOne(kTexFormatBC4, AlphaBlock(c.a1, c.a0));
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(dxt5[i][3], c.values[i % 8]) << i;
            EXPECT_EQ(bc4[i], (Pixel{c.values[i % 8], 0, 0, 0})) << i;
            EXPECT_EQ(bc5[i], (Pixel{c.values[i % 8], swapped[i][0], 0, 0})) << i;
        }
    }
}

TEST(BlockDecoding, WholeBlocksAtThePitchForAnyExtent)
{
    // 6 x 3 is 2 x 1 blocks: 8 x 4 pixels written into rows of 10; the rest untouched.
    const std::vector<uint8_t> blocks = Concat(ColorBlock(0xF800, 0xF800, 0), ColorBlock(0x001F, 0x001F, 0));
    std::vector<Pixel> image(10 * 5, Pixel{1, 2, 3, 4});
    // The pitch is in pixels, not bytes: row y starts at image[y * 10]. Columns 8 and 9 and row 4
    // act as guards.
    ASSERT_TRUE(DecompressTextureImage(kTexFormatDXT1, kTexFormatRGBA32, 6, 3, blocks.data(), 10, 3, image[0].data()));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
        {
            const Pixel expected = y >= 4 || x >= 8 ? Pixel{1, 2, 3, 4} : x < 4 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 255, 255};
            EXPECT_EQ(image[y * 10 + x], expected) << x << ", " << y;
        }
    // 1 x 1 still writes a whole block.
    std::vector<Pixel> small(16, Pixel{9, 9, 9, 9});
    ASSERT_TRUE(DecompressTextureImage(kTexFormatDXT1, kTexFormatRGBA32, 1, 1, blocks.data(), 4, 1, small[0].data()));
    EXPECT_EQ(small[15], (Pixel{255, 0, 0, 255}));
}

TEST(BlockDecoding, OtherFormatsAreRefusedUntouched)
{
    const std::vector<uint8_t> block(16, 0x5A);
    for (TextureFormat format : {kTexFormatRGBA16, kTexFormatRGBFloat, kTexFormatCrunchedDXT1, kTexFormatPVRTC4RGB, kTexFormatETC1RGB,
                                 kTexFormatEACR, kTexFormatASTCRGB4x4, kTexFormatCrunchedETC2, kTexFormatRGBA32})
    {
        // The filler proves that a refused call returns before writing, not merely that it returns
        // false.
        std::vector<Pixel> image(16, Pixel{7, 7, 7, 7});
        EXPECT_FALSE(DecompressTextureImage(format, kTexFormatRGBAHalf, 4, 4, block.data(), 4, 4, image[0].data())) << format;
        EXPECT_EQ(image[5], (Pixel{7, 7, 7, 7}));
    }
}

TEST(BlockDecoding, BPTCFormatsAreDispatched)
{
    std::vector<uint8_t> bc7(16, 0);
    // The lowest set bit selects the BC7 mode, here mode 7, whose endpoints carry alpha; with all
    // other bits zero, every channel decodes to 0. Output stays at four bytes per pixel despite
    // the RGBAHalf request.
    bc7[0] = 0x80;
    std::vector<Pixel> image(16, Pixel{7, 7, 7, 7});
    ASSERT_TRUE(DecompressTextureImage(kTexFormatBC7, kTexFormatRGBAHalf, 4, 4, bc7.data(), 4, 4, image[0].data()));
    EXPECT_EQ(image[3], (Pixel{0, 0, 0, 0}));
    // A reserved BC6H mode: opaque black as halves.
    std::vector<uint8_t> bc6h(16, 0);
    bc6h[0] = 0x1F;
    std::vector<uint16_t> halves(64, 7);
    ASSERT_TRUE(
        DecompressTextureImage(kTexFormatBC6H, kTexFormatRGBAHalf, 4, 4, bc6h.data(), 4, 4, reinterpret_cast<uint8_t*>(halves.data())));
    // Pixel 9 starts at element 36, four halves per pixel; 0x3C00 is 1.0 as a half.
    EXPECT_EQ(halves[4 * 9 + 0], 0);
    EXPECT_EQ(halves[4 * 9 + 3], 0x3C00);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
