/*
 * Checks two colour types, one with float channels and one with four bytes, and the conversions
 * between them. Float channels may leave the 0 to 1 range; clamping happens on conversion to
 * bytes. The last test writes the byte form through a recording transfer and plays the fields
 * back, with and without byte swapping.
 */
#include "Foundation/Math/Color.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/RecordingTransfer.h"

namespace morix
{
TEST(Color, ColorRGBA32ConversionsClampAndRound)
{
    struct Case
    {
        float channel;
        uint8_t byte;
    };
    // A channel is clamped, scaled by 255 and rounded: 0.5 gives 127.5 and becomes 128, 0.0019
    // gives 0.48 and becomes 0, 0.002 gives 0.51 and becomes 1. NaN must end as 0.
    const Case cases[] = {
        // clang-format off
        {0.0f, 0}, {1.0f, 255}, {-3.0f, 0}, {7.0f, 255}, {0.5f, 128}, {0.498f, 127},
        {1.0f / 255.0f, 1}, {0.0019f, 0}, {0.002f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        const ColorRGBA32 packed(ColorRGBA(c.channel, 0.0f, 1.0f, c.channel));
        EXPECT_EQ(packed.r, c.byte) << c.channel;
        EXPECT_EQ(packed.a, c.byte) << c.channel;
        EXPECT_EQ(packed.b, 255);
    }
    const ColorRGBA back = ColorRGBA32(0, 51, 255, 128).ToColorRGBA();
    EXPECT_EQ(back, ColorRGBA(0.0f, 51 / 255.0f, 1.0f, 128 / 255.0f));
    // Every byte value has to survive the trip to float and back, or repeated conversion would
    // drift.
    for (int byte = 0; byte < 256; ++byte)
    {
        const ColorRGBA32 c(uint8_t(byte), 0, 0, 0);
        EXPECT_EQ(ColorRGBA32(c.ToColorRGBA()).r, byte);
    }
}

TEST(Color, ColorRGBAIsNotClampedByTheType)
{
    ColorRGBA c(2.0f, -1.0f, 0.5f, 3.0f);
    c *= 2.0f;
    EXPECT_EQ(c, ColorRGBA(4.0f, -2.0f, 1.0f, 6.0f));
    test::RecordingTransfer transfer;
    c.Transfer(transfer);
    EXPECT_EQ(transfer.Names(), (std::vector<std::string>{"r", "g", "b", "a"}));
    EXPECT_EQ(transfer.fields[1].value, -2.0);
}

TEST(Color, ColorRGBA32KeepsItsByteOrderInFilesOfEitherEndianness)
{
    const ColorRGBA32 color(0x11, 0x22, 0x33, 0x44);
    // Red is the lowest byte of the word and alpha the highest.
    EXPECT_EQ(color.GetPackedLittleEndian(), 0x44332211u);
    EXPECT_STREQ(ColorRGBA32::kTypeName, "ColorRGBA");
    EXPECT_EQ(ColorRGBA32::kTypeVersion, 2);
    // The colour goes out as one 32-bit word, which a swapping transfer would reverse. Transfer
    // has to cancel that so red stays the first byte in both cases.
    for (bool swapsBytes : {false, true})
    {
        ColorRGBA32 written = color;
        test::RecordingTransfer transfer(swapsBytes);
        written.Transfer(transfer);
        ASSERT_EQ(transfer.fields.size(), 1u);
        EXPECT_EQ(transfer.fields[0].name, "rgba");
        EXPECT_EQ(transfer.fields[0].kind, "unsigned int");
        // The bytes as they land in the file: the transfer's word in memory order.
        uint8_t fileBytes[4];
        std::memcpy(fileBytes, &transfer.fields[0].bits, 4);
        EXPECT_EQ(fileBytes[0], 0x11) << swapsBytes;
        EXPECT_EQ(fileBytes[1], 0x22) << swapsBytes;
        EXPECT_EQ(fileBytes[2], 0x33) << swapsBytes;
        EXPECT_EQ(fileBytes[3], 0x44) << swapsBytes;
        // Writing must leave the colour itself as it was, whatever swapping was done on the way
        // out.
        EXPECT_EQ(written, color);

        ColorRGBA32 read;
        test::PlaybackTransfer playback(transfer.fields, swapsBytes);
        read.Transfer(playback);
        EXPECT_FALSE(playback.mismatch);
        EXPECT_EQ(read, color) << swapsBytes;
    }
}
} // namespace morix
