/*
 * Decodes PNG fixtures with PngImageReader and compares them with stored RGBA rows, top row first.
 * Most tests use DecodePng; those that set a size limit, pass a short row or look at the header
 * call the reader themselves, with ReadFromMemory before Decode. PNG is lossless, so pixels must
 * match exactly, apart from one step of rounding where gamma is corrected. The refusals matter as
 * much: a damaged header, a cut file, too large a picture or an unsupported format must end in a
 * failed reader.
 */
#include "Runtime/ImageCodecs/PngImageReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/ImageCodecs/Tests/CodecTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::CodecFixtureBytes;
using test::DecodedImage;
using test::DecodeWith;

DecodedImage DecodePng(const std::vector<uint8_t>& bytes, TextureFormat format = kTexFormatRGBA32, bool flip = false)
{
    // The three formats the reader writes all have 4 bytes per pixel. The formats the tests expect
    // to be refused are passed with 4 as well.
    return DecodeWith<PngImageReader>(bytes, format, 4, flip);
}

// Every case of the list against pypng's decode: exact, but for the gamma-corrected cases,
// where libpng's table may round a step differently from the formula.
TEST(PngImageReader, DecodesEveryColourTypeAndDepthAsPypngDoes)
{
    const auto cases = test::CodecFixtureCases("png_cases.txt");
    // Keeps the test from passing on an empty or shortened list.
    ASSERT_GE(cases.size(), 20u);
    for (const auto& fields : cases)
    {
        const std::string& name = fields[0];
        SCOPED_TRACE(name);
        const DecodedImage image = DecodePng(CodecFixtureBytes(name + ".png"));
        ASSERT_FALSE(image.failed);
        EXPECT_EQ(image.width, static_cast<uint32_t>(std::stoul(fields[1])));
        EXPECT_EQ(image.height, static_cast<uint32_t>(std::stoul(fields[2])));
        const std::vector<uint8_t> expected = CodecFixtureBytes(name + ".rgba");
        // The loop below indexes both arrays by the expected size, so the sizes must agree first.
        ASSERT_EQ(image.pixels.size(), expected.size());
        // The tolerance hangs on the fixture's name: with "gamma" or "srgb" in it a byte may be
        // off by 1, otherwise by nothing. Renaming a fixture can therefore change how strictly it
        // is tested.
        const int tolerance = name.find("gamma") != std::string::npos || name.find("srgb") != std::string::npos ? 1 : 0;
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            // Only the largest difference and its place are kept, so a bad decode gives one
            // message instead of one for each byte. For 3 against 5 the difference is 2.
            const int difference = std::abs(static_cast<int>(image.pixels[i]) - expected[i]);
            if (difference > worst)
            {
                worst = difference;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, tolerance) << "byte " << worstAt << ": " << int(image.pixels[worstAt]) << " expected " << int(expected[worstAt]);
    }
}

// The gamma cases really move the pixels (the expected files are not the stored values).
TEST(PngImageReader, CorrectsFileGammaTowardsScreenGammaTwo)
{
    // A file gamma of 0.5 times the screen gamma of 2 gives 1, which leaves the values alone. With
    // 0.45455 the product is about 0.909, and values are raised to the power 1 / 0.909 = 1.1,
    // which darkens the middle tones.
    const DecodedImage plain = DecodePng(CodecFixtureBytes("png_gamma05.png"));
    const DecodedImage corrected = DecodePng(CodecFixtureBytes("png_gamma045455.png"));
    const DecodedImage srgb = DecodePng(CodecFixtureBytes("png_srgb_only.png"));
    ASSERT_FALSE(plain.failed);
    ASSERT_FALSE(corrected.failed);
    EXPECT_NE(plain.pixels, corrected.pixels);
    // In PNG an sRGB chunk implies a file gamma of 1 / 2.2, about 0.45455, so a file with only
    // that chunk must decode like the one that states the number.
    EXPECT_EQ(corrected.pixels, srgb.pixels);
}

TEST(PngImageReader, ChannelOrdersAndFlip)
{
    const std::vector<uint8_t> bytes = CodecFixtureBytes("png_rgba8.png");
    const std::vector<uint8_t> rgba = CodecFixtureBytes("png_rgba8.rgba");
    const uint32_t width = 7, height = 6;
    struct Order
    {
        TextureFormat format;
        // Entry i names the RGBA channel found in output byte i. With {3, 0, 1, 2} the pixel 10,
        // 20, 30, 40 becomes 40, 10, 20, 30, and with {2, 1, 0, 3} it becomes 30, 20, 10, 40.
        std::array<int, 4> fromRGBA;
    };
    for (const Order& order :
         {Order{kTexFormatRGBA32, {0, 1, 2, 3}}, Order{kTexFormatARGB32, {3, 0, 1, 2}}, Order{kTexFormatBGRA32, {2, 1, 0, 3}}})
    {
        for (bool flip : {false, true})
        {
            SCOPED_TRACE(testing::Message() << GetTextureFormatName(order.format) << (flip ? " flipped" : ""));
            const DecodedImage image = DecodePng(bytes, order.format, flip);
            ASSERT_FALSE(image.failed);
            for (uint32_t y = 0; y < height; ++y)
            {
                // Of the 6 rows, picture row 0 lands in memory row 5 when flipped. Only the order
                // of the rows changes; the pixels within a row stay from left to right.
                const uint32_t memoryRow = flip ? height - 1 - y : y;
                for (uint32_t x = 0; x < width; ++x)
                {
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(image.pixels[(memoryRow * width + x) * 4 + c], rgba[(y * width + x) * 4 + order.fromRGBA[c]])
                            << x << "," << y;
                }
            }
        }
    }
}

TEST(PngImageReader, OpaqueImagesGetAlpha255InEveryOrder)
{
    // A 1 x 1 one-bit grey image, the smallest there is.
    const std::vector<uint8_t> bytes = CodecFixtureBytes("png_gray1.png");
    const std::vector<uint8_t> expected = CodecFixtureBytes("png_gray1.rgba");
    // The file has no alpha, so the reader has to add 255 at the place the format asks for: byte 0
    // in ARGB32, byte 3 in BGRA32.
    const DecodedImage argb = DecodePng(bytes, kTexFormatARGB32);
    ASSERT_FALSE(argb.failed);
    EXPECT_EQ(argb.pixels[0], 255);
    EXPECT_EQ(argb.pixels[1], expected[0]);
    const DecodedImage bgra = DecodePng(bytes, kTexFormatBGRA32);
    EXPECT_EQ(bgra.pixels[3], 255);
}

TEST(PngImageReader, IgnoresDataCrcErrorsButNotHeaderOnes)
{
    const DecodedImage good = DecodePng(CodecFixtureBytes("png_rgb8.png"));
    const DecodedImage badData = DecodePng(CodecFixtureBytes("png_bad_idat_crc.png"));
    ASSERT_FALSE(badData.failed);
    // Only the checksum is wrong and the compressed data is intact, so the pixels must equal those
    // of the good file. A header with a wrong checksum is refused, since the size and depth it
    // states cannot be relied on.
    EXPECT_EQ(badData.pixels, good.pixels);

    test::LogCapture log;
    const DecodedImage badHeader = DecodePng(CodecFixtureBytes("png_bad_ihdr_crc.png"));
    EXPECT_TRUE(badHeader.failed);
    EXPECT_EQ(badHeader.width, 0u);
    EXPECT_TRUE(log.Contains("PNG decoding failed"));
}

// Every cut of a file fails with a logged error and sizes 0, never reading or writing past
// what it has (the sanitizers watch).
TEST(PngImageReader, TruncatedFilesFailCleanly)
{
    const std::vector<uint8_t> whole = CodecFixtureBytes("png_interlaced.png");
    // The PNG signature has 8 bytes and the header chunk 25, so 8 ends after the signature, 20
    // inside the header and 33 right behind it. The closing chunk has 12 bytes: taking off 13 also
    // cuts the chunk before it, and taking off 1 damages only the closing checksum. Even that
    // fails, whereas half a JPEG file still decodes.
    for (size_t length :
         {size_t(0), size_t(1), size_t(8), size_t(20), size_t(33), size_t(40), whole.size() / 2, whole.size() - 13, whole.size() - 1})
    {
        SCOPED_TRACE(length);
        test::LogCapture log;
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const DecodedImage image = DecodePng(cut);
        EXPECT_TRUE(image.failed);
        EXPECT_EQ(image.width, 0u);
        EXPECT_EQ(image.height, 0u);
        // Empty input has a message of its own, apart from the one for files that cannot be
        // decoded.
        EXPECT_TRUE(log.Contains(length == 0 ? "no bytes to read" : "PNG decoding failed")) << length;
    }
}

TEST(PngImageReader, RefusesImagesAboveItsSizeLimit)
{
    test::LogCapture log;
    const DecodedImage wide = DecodePng(CodecFixtureBytes("png_wide.png"));
    EXPECT_TRUE(wide.failed);
    EXPECT_EQ(wide.width, 0u);
    EXPECT_TRUE(log.Contains("PNG decoding failed"));

    PngImageReader small;
    // The picture is 7 x 6, so a limit of 6 is broken by the width alone. It has to be set before
    // ReadFromMemory, which already applies it to the header.
    small.SetMaximumSize(6);
    const std::vector<uint8_t> bytes = CodecFixtureBytes("png_rgba8.png");
    ImageReader::ReadFromMemory(small, bytes.data(), bytes.size());
    EXPECT_TRUE(small.IsFailed());
}

TEST(PngImageReader, RefusesOtherFormatsShortRowsAndNullData)
{
    const std::vector<uint8_t> bytes = CodecFixtureBytes("png_rgb8.png");
    // RGB24 is refused even though the file itself holds RGB: the reader writes only four-byte
    // pixels.
    for (TextureFormat format : {kTexFormatRGB24, kTexFormatAlpha8, kTexFormatRGBAFloat})
    {
        test::LogCapture log;
        EXPECT_TRUE(DecodePng(bytes, format).failed) << GetTextureFormatName(format);
        EXPECT_TRUE(log.Contains("PNG decoding failed"));
    }

    PngImageReader reader;
    ImageReader::ReadFromMemory(reader, bytes.data(), bytes.size());
    ASSERT_FALSE(reader.IsFailed());
    std::vector<uint8_t> pixels(7 * 6 * 4, 0xCD);
    // A row needs 28 bytes and is given 27. The refusal must come before the first write, so all
    // 168 bytes keep the value 0xCD.
    reader.Decode(pixels.data(), 7 * 4 - 1, false, kTexFormatRGBA32);
    EXPECT_TRUE(reader.IsFailed());
    EXPECT_EQ(pixels, std::vector<uint8_t>(7 * 6 * 4, 0xCD));

    PngImageReader empty;
    // The length is 10, so a check for zero length would not stop this call; the pointer has to be
    // checked as well.
    ImageReader::ReadFromMemory(empty, nullptr, 10);
    EXPECT_TRUE(empty.IsFailed());
    EXPECT_EQ(empty.GetWidth(), 0u);
}

TEST(PngImageReader, ReportsTheHeaderColourType)
{
    struct Case
    {
        const char* file;
        PngImageReader::ColorType type;
    };
    for (const Case& c : {Case{"png_rgb8.png", PngImageReader::kColorTypeRGB}, Case{"png_palette4.png", PngImageReader::kColorTypePalette},
                          Case{"png_grayalpha8.png", PngImageReader::kColorTypeGrayAlpha}})
    {
        const std::vector<uint8_t> bytes = CodecFixtureBytes(c.file);
        PngImageReader reader;
        ImageReader::ReadFromMemory(reader, bytes.data(), bytes.size());
        // The type is known after ReadFromMemory, without a Decode. It describes the file and not
        // the output: a palette file reports palette although its pixels are decoded to full
        // colours.
        EXPECT_EQ(reader.GetColorType(), c.type) << c.file;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
