/*
 * Checks how DecodeWindowIcon turns PNG files into 32-bit pixels plus a 1-bit mask. Before each
 * test the fixture has a Python script write the images into its temporary folder; Decode opens
 * one by name and hands the stream to the decoder, and the expectations then read single bytes of
 * the result at offsets built from row, column and pitch.
 */
#include "Runtime/Platform/Linux/WindowIcon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The images come from Python's standard library (Tests/Fixtures/make_icon_pngs.py).
class WindowIconTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes GoogleTest skip the test body, so no test runs on images that
        // were not written.
        const std::string command = std::string("/usr/bin/python3 ") + MORIX_PLATFORM_TEST_FIXTURES + "/make_icon_pngs.py " + folder.Path();
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    bool Decode(const char* name, DecodedWindowIcon& icon, bool bgra = false)
    {
        FILE* file = std::fopen(folder.Join(name).c_str(), "rb");
        EXPECT_NE(file, nullptr) << name;
        if (file == nullptr)
            return false;
        const bool decoded = DecodeWindowIcon(file, bgra, icon);
        std::fclose(file);
        return decoded;
    }

    test::TempFolder folder;
};

// Frees the buffers in its destructor, because a failed ASSERT returns from the test early.
struct DecodedIcon
{
    DecodedWindowIcon icon;
    ~DecodedIcon() { FreeDecodedWindowIcon(icon); }
};

TEST_F(WindowIconTest, RGBWithoutAlphaSetsEveryMaskBit)
{
    DecodedIcon decoded;
    ASSERT_TRUE(Decode("rgb.png", decoded.icon));
    EXPECT_EQ(decoded.icon.width, 3);
    EXPECT_EQ(decoded.icon.height, 2);
    EXPECT_EQ(decoded.icon.pitch, 12);
    // Row 1, column 2: 1 * 12 + 2 * 4 = byte 20, the last pixel of the 3 by 2 image.
    const uint8_t* pixel = decoded.icon.pixels + 1 * 12 + 2 * 4;
    EXPECT_EQ(pixel[0], 20);
    EXPECT_EQ(pixel[1], 20);
    EXPECT_EQ(pixel[2], 7);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(decoded.icon.mask[0], 0xFF);
    EXPECT_EQ(decoded.icon.mask[1], 0xFF);
}

TEST_F(WindowIconTest, AlphaSetsMaskBitsLeastSignificantFirst)
{
    DecodedIcon decoded;
    ASSERT_TRUE(Decode("rgba.png", decoded.icon));
    ASSERT_EQ(decoded.icon.width, 10);
    // Rows of (10 + 7) / 8 = 2 bytes; alpha is 0 where (x + y) % 3 == 0.
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 10; ++x)
        {
            const bool bit = (decoded.icon.mask[y * 2 + x / 8] >> (x % 8)) & 1;
            EXPECT_EQ(bit, (x + y) % 3 != 0) << x << "," << y;
        }
    }
    // Row 0 clears the bits of x = 0, 3 and 6, which reads 0b10110110 with x = 0 as the lowest
    // bit. The second byte holds just x = 8 and 9, so its other six bits are masked off.
    EXPECT_EQ(decoded.icon.mask[0], 0b10110110);
    EXPECT_EQ(decoded.icon.mask[1] & 0x03, 0b01);
    EXPECT_EQ(decoded.icon.pixels[4 * 4 + 3], 17 * 4 + 1);
}

TEST_F(WindowIconTest, BGRAOrderSwapsRedAndBlue)
{
    DecodedIcon decoded;
    ASSERT_TRUE(Decode("rgb.png", decoded.icon, true));
    const uint8_t* pixel = decoded.icon.pixels + 1 * 12 + 2 * 4;
    EXPECT_EQ(pixel[0], 7);
    EXPECT_EQ(pixel[2], 20);
}

TEST_F(WindowIconTest, GrayPaletteAndInterlacedImagesBecomeRGBA)
{
    DecodedIcon gray;
    ASSERT_TRUE(Decode("gray.png", gray.icon));
    EXPECT_EQ(gray.icon.pixels[4 * 1 + 0], 85);
    EXPECT_EQ(gray.icon.pixels[4 * 1 + 2], 85);
    EXPECT_EQ(gray.icon.pixels[4 * 1 + 3], 255);
    EXPECT_EQ(gray.icon.mask[0] & 0x0F, 0x0F);

    DecodedIcon palette;
    ASSERT_TRUE(Decode("palette.png", palette.icon));
    EXPECT_EQ(palette.icon.pixels[2 * 4 + 2], 255);
    // Bit 1 is clear: the middle one of the first three pixels counts as transparent.
    EXPECT_EQ(palette.icon.mask[0] & 0x07, 0b101);

    DecodedIcon interlaced;
    ASSERT_TRUE(Decode("interlaced.png", interlaced.icon));
    const uint8_t* pixel = interlaced.icon.pixels + 5 * 36 + 7 * 4;
    EXPECT_EQ(pixel[0], 7);
    EXPECT_EQ(pixel[1], 5);
    EXPECT_EQ(pixel[3], 255);
    // Rows of 9 pixels take (9 + 7) / 8 = 2 mask bytes, so row 5 starts at byte 10.
    EXPECT_EQ(interlaced.icon.mask[5 * 2] & 0xFF, 0b10101010);
}

TEST_F(WindowIconTest, DamagedOrForeignFilesGiveNothing)
{
    folder.WriteFile("text.png", "not an image at all");
    for (const char* name : {"truncated.png", "text.png", "wide.png"})
    {
        SCOPED_TRACE(name);
        test::LogCapture log;
        DecodedWindowIcon icon;
        EXPECT_FALSE(Decode(name, icon));
        EXPECT_EQ(icon.pixels, nullptr);
        EXPECT_EQ(icon.mask, nullptr);
        EXPECT_TRUE(log.Contains("PNG decoding failed"));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
