/*
 * Checks the BC7 and BC6H block decoders against blocks assembled in the tests and against a file
 * of reference blocks. BlockWriter packs fields into a 16-byte block in the order the format lays
 * them out, and a final Position() of 128 shows that they filled it exactly. DecodeBC7 and
 * DecodeBC6H turn a block into 16 colours, which are compared as floats or, through Bytes, as
 * stored 8-bit channels. BC6H is also checked as raw halves. The last test moves from blocks to
 * images and looks for writes beside the decoded columns.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "Runtime/GraphicsFormats/Formats/BC6HBC7Decoding.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Block = std::array<uint8_t, 16>;

// Writes fields into a block low bits first, as the format lays them out.
class BlockWriter
{
public:
    // Appends the low bits of value at the current position and drops the higher ones. A field may
    // straddle bytes, since the position alone picks byte and bit. Nothing checks the end here, so
    // a block's fields must total at most 128 bits.
    BlockWriter& Put(uint32_t value, uint32_t bits)
    {
        for (uint32_t i = 0; i < bits; ++i, ++m_Position)
            if ((value >> i) & 1)
                m_Block[m_Position / 8] |= static_cast<uint8_t>(1u << (m_Position % 8));
        return *this;
    }
    uint32_t Position() const { return m_Position; }
    Block Get() const { return m_Block; }

private:
    Block m_Block{};
    uint32_t m_Position = 0;
};

std::array<ColorRGBA, 16> DecodeBC7(const Block& block)
{
    std::array<ColorRGBA, 16> pixels;
    DecodeBC7Block(block.data(), pixels.data());
    return pixels;
}

std::array<ColorRGBA, 16> DecodeBC6H(const Block& block)
{
    std::array<ColorRGBA, 16> pixels;
    DecodeBC6HBlock(block.data(), pixels.data());
    return pixels;
}

std::array<uint8_t, 4> Bytes(const ColorRGBA& pixel)
{
    std::array<uint8_t, 4> out;
    StoreColorRGBA32(pixel, out.data());
    return out;
}

void ExpectEveryPixel(const std::array<ColorRGBA, 16>& pixels, const ColorRGBA& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pixels[i], expected) << "pixel " << i;
}

TEST(BC6HBC7Decoding, ReadBitsTakesLowBitsFirstAcrossTwoBytes)
{
    const uint8_t block[16] = {0xB4, 0x3C};
    bool overrun = false;
    uint32_t position = 2;
    // Bits 2..7 of 0xB4 (101101) then bit 0 and 1 of 0x3C (00): 0b00101101.
    EXPECT_EQ(ReadBits(block, position, 8, overrun), 0x2Du);
    EXPECT_EQ(position, 10u);
    EXPECT_EQ(ReadBits(block, position, 0, overrun), 0u);
    EXPECT_EQ(ReadBit(block, position, overrun), 1u);
    EXPECT_FALSE(overrun);
    // Four bits from 125 would need bit 128, one past the block, so the read must raise the flag.
    position = 125;
    EXPECT_EQ(ReadBits(block, position, 4, overrun), 0u);
    EXPECT_TRUE(overrun);
}

TEST(BC6HBC7Decoding, BC7ReservedAndEmptyBlocksAreTransparentBlack)
{
    ExpectEveryPixel(DecodeBC7(Block{}), ColorRGBA(0, 0, 0, 0));
    // The mode is the lowest set bit of byte 0. With that byte zero there is no mode, whatever the
    // later bytes hold.
    Block highBitsOnly{};
    highBitsOnly[1] = 0xFF;
    highBitsOnly[15] = 0xFF;
    ExpectEveryPixel(DecodeBC7(highBitsOnly), ColorRGBA(0, 0, 0, 0));
}

TEST(BC6HBC7Decoding, BC7Mode7FromTheTopBitOfTheFirstByte)
{
    // 0x80 alone: mode 7, partition 0, every endpoint 0 with p-bits 0, all indices 0.
    Block block{};
    block[0] = 0x80;
    ExpectEveryPixel(DecodeBC7(block), ColorRGBA(0, 0, 0, 0));
}

// Mode 6 written out field by field: one subset, RGBA endpoints of 7 bits plus a p-bit each, 4-bit
// indices (3 for pixel 0).
TEST(BC6HBC7Decoding, BC7Mode6InterpolatesWithFourBitWeights)
{
    BlockWriter writer;
    // The mode is the number of zero bits before the first one: six zeros and a one, 7 bits in
    // all.
    writer.Put(1u << 6, 7);
    const uint32_t red[2] = {10, 120}, green[2] = {127, 0}, blue[2] = {64, 64}, alpha[2] = {0, 127};
    for (const uint32_t* channel : {red, green, blue, alpha})
        writer.Put(channel[0], 7).Put(channel[1], 7);
    writer.Put(1, 1).Put(0, 1); // p-bits: endpoint 0 gets 1, endpoint 1 gets 0
    // Pixel i takes index i, so each of the 16 weights is used once. Pixel 0 has one bit less
    // because the format implies its top index bit as 0.
    for (int i = 0; i < 16; ++i)
        writer.Put(static_cast<uint32_t>(i == 0 ? 0 : i), i == 0 ? 3 : 4);
    ASSERT_EQ(writer.Position(), 128u);
    const auto pixels = DecodeBC7(writer.Get());

    // Endpoint 0 (with p-bit 1): R 21, G 255, B 129, A 1; endpoint 1 (p-bit 0): R 240, G 0, B 128, A 254.
    const uint32_t e0[4] = {21, 255, 129, 1}, e1[4] = {240, 0, 128, 254};
    const uint32_t weights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
    for (int i = 0; i < 16; ++i)
    {
        // Pixel 1, red: weight 4 gives (4 * 240 + 60 * 21 + 32) / 64 = 2252 / 64, which truncates
        // to 35.
        const auto bytes = Bytes(pixels[i]);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(bytes[c], (weights[i] * e1[c] + (64 - weights[i]) * e0[c] + 32) / 64) << "pixel " << i << " channel " << c;
    }
    EXPECT_FLOAT_EQ(pixels[0].g, 255 * 0.003921569f);
}

// Mode 5 with rotation 2: the decoded green and alpha trade places.
TEST(BC6HBC7Decoding, BC7Mode5RotationSwapsGreenAndAlpha)
{
    BlockWriter writer;
    writer.Put(1u << 5, 6).Put(2, 2);
    writer.Put(0, 7).Put(0, 7);       // red
    writer.Put(127, 7).Put(127, 7);   // green: 255
    writer.Put(0, 7).Put(0, 7);       // blue
    writer.Put(0x40, 8).Put(0x40, 8); // alpha: 64
    // Both index sets are left 0. The two endpoints agree in each channel, so the indices could
    // not change the result and pixel 7 stands for the whole block.
    writer.Put(0, 31).Put(0, 31);
    ASSERT_EQ(writer.Position(), 128u);
    const auto bytes = Bytes(DecodeBC7(writer.Get())[7]);
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0, 64, 0, 255}));
}

TEST(BC6HBC7Decoding, BC7MatchesPillowInEveryMode)
{
    std::ifstream file(MORIX_FORMAT_TABLES_FOLDER "/bc7_reference.bin", std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(data.size(), 4u);
    uint32_t count = 0;
    std::memcpy(&count, data.data(), 4);
    // The file is a 4-byte count, then records of 80 bytes: 16 of block and 64 of expected RGBA, 4
    // for each pixel. The exact size check keeps the record reads below inside the data.
    ASSERT_EQ(data.size(), 4 + count * 80u);
    int modesSeen = 0;
    for (uint32_t b = 0; b < count; ++b)
    {
        const uint8_t* record = data.data() + 4 + b * 80;
        Block block;
        std::memcpy(block.data(), record, 16);
        // Keeps the lowest set bit of byte 0, which is the mode: 0x50 gives 0x10, mode 4.
        modesSeen |= block[0] & -block[0];
        const auto pixels = DecodeBC7(block);
        for (int i = 0; i < 16; ++i)
        {
            const auto bytes = Bytes(pixels[i]);
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(bytes[c], record[16 + i * 4 + c]) << "block " << b << " (mode bits " << int(block[0]) << ") pixel " << i;
        }
    }
    // Fails when the reference file lacks a block of some mode, so a shrunken file cannot pass
    // unnoticed.
    EXPECT_EQ(modesSeen, 0xFF);
}

TEST(BC6HBC7Decoding, BC6HReservedModesAreOpaqueBlack)
{
    for (uint32_t code : {0x13u, 0x17u, 0x1Bu, 0x1Fu})
    {
        SCOPED_TRACE(code);
        BlockWriter writer;
        // The nonzero bits after the code must not reach the output. Unlike BC7, a reserved block
        // here decodes with alpha 1.
        writer.Put(code, 5).Put(0x1234567, 27);
        ExpectEveryPixel(DecodeBC6H(writer.Get()), ColorRGBA(0, 0, 0, 1));
    }
}

// Mode 11 (code 00011): one subset, four 10-bit endpoints untransformed. The largest 10-bit value
// unquantises to 0xFFFF, which becomes the half 0x7BFF (65504).
TEST(BC6HBC7Decoding, BC6HLargestEndpointGivesTheLargestHalf)
{
    BlockWriter writer;
    writer.Put(0x03, 5);
    // Both endpoints are equal and the index bits stay 0, so the 16 pixels agree. The final
    // scaling is 0xFFFF * 31 / 64 = 31743, which is 0x7BFF.
    for (int i = 0; i < 6; ++i)
        writer.Put(1023, 10);
    ASSERT_EQ(writer.Position(), 65u);
    const Block block = writer.Get();
    uint16_t halves[16][4];
    DecodeBC6HBlockHalves(block.data(), halves);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(halves[i][0], 0x7BFF);
    const auto pixels = DecodeBC6H(block);
    EXPECT_EQ(pixels[5], ColorRGBA(65504.0f, 65504.0f, 65504.0f, 1.0f));
    EXPECT_EQ(Bytes(pixels[5]), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

// Mode 11 with endpoints 0 and 512 per channel, hand-computed: 512 unquantises to
// (512 * 65536 + 32768) >> 10 = 32800; index k weights w_k, then * 31 / 64.
TEST(BC6HBC7Decoding, BC6HOneSubsetInterpolatesAndScales)
{
    BlockWriter writer;
    writer.Put(0x03, 5).Put(0, 10).Put(0, 10).Put(0, 10).Put(512, 10).Put(512, 10).Put(512, 10);
    // Indices run 0 to 7 twice, which keeps pixel 0 within its 3 bits and leaves the upper half of
    // the weight table unused.
    for (int i = 0; i < 16; ++i)
        writer.Put(static_cast<uint32_t>(i % 8), i == 0 ? 3 : 4);
    ASSERT_EQ(writer.Position(), 128u);
    uint16_t halves[16][4];
    const Block block = writer.Get();
    DecodeBC6HBlockHalves(block.data(), halves);
    const uint32_t weights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
    for (int i = 0; i < 16; ++i)
    {
        // Index 1: (4 * 32800 + 32) / 64 = 2050, then 2050 * 31 / 64 = 992. Each division
        // truncates, so the two steps cannot be merged.
        const uint32_t expected = ((weights[i % 8] * 32800 + 32) / 64) * 31 / 64;
        EXPECT_EQ(halves[i][0], expected) << i;
        EXPECT_EQ(halves[i][3], 0x3C00);
    }
}

TEST(BC6HBC7Decoding, StoreClampsAndTruncates)
{
    EXPECT_EQ(Bytes(ColorRGBA(128 * 0.003921569f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN())),
              (std::array<uint8_t, 4>{128, 0, 255, 0}));
    // Every byte survives the trip through its float: the image decoder stores BC7 bytes directly.
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(Bytes(ColorRGBA(c * 0.003921569f, 0, 0, 0))[0], c);
    // 0.5 x 255 + 0.001 = 127.501 truncates to 127.
    EXPECT_EQ(Bytes(ColorRGBA(0.5f, 1.0f, 0.0f, 1.0f)), (std::array<uint8_t, 4>{127, 255, 0, 255}));
}

TEST(BC6HBC7Decoding, ImagesLandBlockByBlockAtTheRowLength)
{
    // Two blocks across, one down, into rows of 10 pixels: a mode-11 block of the largest
    // endpoints, then a reserved one.
    BlockWriter bright;
    bright.Put(0x03, 5);
    for (int i = 0; i < 6; ++i)
        bright.Put(1023, 10);
    BlockWriter reserved;
    reserved.Put(0x1F, 5);
    uint8_t source[32];
    std::memcpy(source, bright.Get().data(), 16);
    std::memcpy(source + 16, reserved.Get().data(), 16);

    struct Case
    {
        TextureFormat format;
        int pixelBytes;
    };
    for (const Case& c : {Case{kTexFormatRGBAHalf, 8}, Case{kTexFormatRGBAFloat, 16}, Case{kTexFormatRGBA32, 4}, Case{kTexFormatARGB32, 4}})
    {
        SCOPED_TRACE(c.format);
        // The fill value marks untouched bytes: two blocks cover columns 0 to 7 of 10, so columns
        // 8 and 9 must keep 0xEE.
        std::vector<uint8_t> destination(4 * 10 * c.pixelBytes, 0xEE);
        DecodeBC6HImage(2, 1, 10, source, destination.data(), c.format);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x)
            {
                const uint8_t* pixel = destination.data() + (y * 10 + x) * c.pixelBytes;
                if (x >= 8)
                {
                    EXPECT_EQ(pixel[0], 0xEE) << "outside the blocks at " << x << ", " << y;
                    continue;
                }
                const bool isBright = x < 4;
                if (c.pixelBytes == 8)
                {
                    uint16_t half[4];
                    std::memcpy(half, pixel, 8);
                    EXPECT_EQ(half[0], isBright ? 0x7BFF : 0);
                    EXPECT_EQ(half[3], 0x3C00);
                }
                else if (c.pixelBytes == 16)
                {
                    float value[4];
                    std::memcpy(value, pixel, 16);
                    EXPECT_EQ(value[1], isBright ? 65504.0f : 0.0f);
                    EXPECT_EQ(value[3], 1.0f);
                }
                else
                {
                    // Both four-byte formats are expected to carry alpha in byte 3, ARGB32
                    // included: in the reserved block only alpha is 255, so a different channel
                    // order would show here.
                    EXPECT_EQ(pixel[2], isBright ? 255 : 0);
                    EXPECT_EQ(pixel[3], 255);
                }
            }
    }

    std::vector<uint8_t> rgba(4 * 6 * 4, 0xEE);
    Block mode7{};
    mode7[0] = 0x80;
    // Rows are 6 pixels, 24 bytes. Pixel (3, 3), the block's last, is written with 0; pixel (4, 3)
    // lies just right of the block and keeps the fill.
    DecodeBC7Image(1, 1, 6, mode7.data(), rgba.data());
    EXPECT_EQ(rgba[3 * 24 + 3 * 4], 0);
    EXPECT_EQ(rgba[3 * 24 + 4 * 4], 0xEE);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
