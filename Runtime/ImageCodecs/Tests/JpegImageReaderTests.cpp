/*
 * Decodes JPEG fixtures with JpegImageReader and compares the pixels with stored pictures. Most
 * tests go through DecodeJpeg, which returns the pixels together with the size and the failure
 * flag; those that need a bad row length or a tiny buffer drive the reader themselves. There
 * ReadFromMemory comes first, since it makes the size known, and Decode then writes the rows. JPEG
 * loses detail, so source pictures are matched by signal-to-noise ratio, while two decodes of the
 * same data must agree to the byte.
 */
#include "Runtime/ImageCodecs/JpegImageReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

DecodedImage DecodeJpeg(const std::vector<uint8_t>& bytes, TextureFormat format = kTexFormatRGB24, bool flip = false)
{
    // Whatever is not RGB24 or BGR24 counts as 4 bytes, including Alpha8 and RGBAHalf, which are
    // passed here only to see them refused.
    const uint32_t bytesPerPixel = format == kTexFormatRGB24 || format == kTexFormatBGR24 ? 3 : 4;
    return DecodeWith<JpegImageReader>(bytes, format, bytesPerPixel, flip);
}

// The source picture as RGB24 rows top-down; grey cases compare against Pillow's grey.
std::vector<uint8_t> ExpectedSource(const std::string& kind)
{
    if (kind == "rgb")
        return CodecFixtureBytes("jpeg_source.rgb");
    // The reader gives grey files as RGB too, so a grey byte of 200 becomes 200, 200, 200 before
    // the comparison. A kind other than "rgb" is taken as grey.
    std::vector<uint8_t> rgb;
    for (uint8_t value : CodecFixtureBytes("jpeg_source.gray"))
        rgb.insert(rgb.end(), {value, value, value});
    return rgb;
}

TEST(JpegImageReader, DecodesFilesOfPillowAndCjpegCloseToTheirSource)
{
    const auto cases = test::CodecFixtureCases("jpeg_cases.txt");
    // Without a fixed count, a list that came back empty or short would let the loop pass without
    // testing anything.
    ASSERT_EQ(cases.size(), 6u);
    for (const auto& fields : cases)
    {
        SCOPED_TRACE(fields[0]);
        const DecodedImage image = DecodeJpeg(CodecFixtureBytes(fields[0] + ".jpg"));
        ASSERT_FALSE(image.failed);
        EXPECT_EQ(image.width, static_cast<uint32_t>(std::stoul(fields[1])));
        EXPECT_EQ(image.height, static_cast<uint32_t>(std::stoul(fields[2])));
        // The fields of a case are file name, width, height and kind of source. Grey cases use
        // grey values, because a colour source would differ however well the file was decoded.
        EXPECT_GE(test::PeakSignalToNoise(image.pixels, ExpectedSource(fields[3])), 40.0);
    }
}

TEST(JpegImageReader, ChannelOrdersAndFlip)
{
    const std::vector<uint8_t> bytes = CodecFixtureBytes("jpeg_pil444.jpg");
    // This unflipped RGB24 decode is the reference for the others. They start from the same file
    // and differ only in byte order and row order, so equality can be exact although JPEG is
    // lossy.
    const DecodedImage rgb = DecodeJpeg(bytes);
    ASSERT_FALSE(rgb.failed);
    const uint32_t width = rgb.width, height = rgb.height;
    struct Order
    {
        TextureFormat format;
        int bytesPerPixel;
        // For each output byte, the RGB channel it holds, or -1 for alpha (255).
        int channels[4];
    };
    // In {-1, 0, 1, 2} byte 0 is alpha, byte 1 red, byte 2 green and byte 3 blue. The fourth entry
    // of the three-byte formats is filler, as the loop stops at bytesPerPixel.
    for (const Order& order :
         {Order{kTexFormatRGB24, 3, {0, 1, 2, 0}}, Order{kTexFormatBGR24, 3, {2, 1, 0, 0}}, Order{kTexFormatRGBA32, 4, {0, 1, 2, -1}},
          Order{kTexFormatARGB32, 4, {-1, 0, 1, 2}}, Order{kTexFormatBGRA32, 4, {2, 1, 0, -1}}})
    {
        for (bool flip : {false, true})
        {
            SCOPED_TRACE(testing::Message() << GetTextureFormatName(order.format) << (flip ? " flipped" : ""));
            const DecodedImage image = DecodeJpeg(bytes, order.format, flip);
            ASSERT_FALSE(image.failed);
            for (uint32_t y = 0; y < height; ++y)
            {
                // With 48 rows, a flipped decode puts picture row 0 into memory row 47, the
                // bottom-up order in which the image encoders take their pixels.
                const uint32_t memoryRow = flip ? height - 1 - y : y;
                for (uint32_t x = 0; x < width; ++x)
                {
                    for (int c = 0; c < order.bytesPerPixel; ++c)
                    {
                        const uint8_t got = image.pixels[(memoryRow * width + x) * order.bytesPerPixel + c];
                        const int channel = order.channels[c];
                        ASSERT_EQ(got, channel < 0 ? 255 : rgb.pixels[(y * width + x) * 3 + channel]) << x << "," << y << " byte " << c;
                    }
                }
            }
        }
    }
}

// The end of the data reads as the end-of-image code: the library finishes the picture and
// warns once.
TEST(JpegImageReader, HalfAFileDecodesToFullHeightWithOneWarning)
{
    const std::vector<uint8_t> whole = CodecFixtureBytes("jpeg_pil444.jpg");
    const std::vector<uint8_t> half(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    // The capture has to exist before the decode, because the warning is logged during it.
    test::LogCapture log;
    const DecodedImage image = DecodeJpeg(half);
    ASSERT_FALSE(image.failed);
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 48u);
    int warnings = 0, errors = 0;
    for (const test::CapturedRecord& record : log.Records())
    {
        warnings += record.type == kLogTypeWarning;
        errors += record.type == kLogTypeError;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(errors, 0);
    // The first rows were in the file: they match the source as a whole file would.
    const std::vector<uint8_t> source = CodecFixtureBytes("jpeg_source.rgb");
    // Eight rows, 64 * 8 * 3 = 1536 bytes, are as high as one JPEG block. Lower rows cannot be
    // compared, as their data may lie in the missing half.
    const std::vector<uint8_t> top(image.pixels.begin(), image.pixels.begin() + 64 * 8 * 3);
    EXPECT_GE(test::PeakSignalToNoise(top, std::vector<uint8_t>(source.begin(), source.begin() + 64 * 8 * 3)), 40.0);
}

TEST(JpegImageReader, ForeignCutAndUnconvertibleFilesFail)
{
    const std::vector<uint8_t> threeBytes = {0xFF, 0xD8, 0xFF};
    const std::vector<uint8_t> text = {'n', 'o', ' ', 'j', 'p', 'e', 'g'};
    const std::vector<uint8_t> whole = CodecFixtureBytes("jpeg_pil444.jpg");
    // Enough bytes to be recognised as a JPEG file, but the header breaks off before the picture
    // data.
    const std::vector<uint8_t> headerCut(whole.begin(), whole.begin() + 100);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The CMYK file is complete, but the JPEG library has no conversion from CMYK to RGB. Sizes in
    // a JPEG header have 16 bits, so 60000 can be stated there, though such a picture would take
    // 10.8 billion bytes as RGB24.
    for (const Case& c : {Case{"three bytes", threeBytes}, Case{"text", text}, Case{"cut in the header", headerCut},
                          Case{"CMYK", CodecFixtureBytes("jpeg_cmyk.jpg")}, Case{"60000 x 60000", CodecFixtureBytes("jpeg_huge.jpg")}})
    {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        const DecodedImage image = DecodeJpeg(c.bytes);
        EXPECT_TRUE(image.failed);
        // A failed reader reports size 0, so a caller that looks only at the size sees no picture
        // instead of one with missing pixels.
        EXPECT_EQ(image.width, 0u);
        EXPECT_EQ(image.height, 0u);
        EXPECT_TRUE(log.Contains("JPEG decoding failed"));
    }
}

// The header alone is within the size limit; the picture's coefficients are not within the
// library's memory limit. Nothing is written: the rows passed are far shorter than claimed,
// which the sanitizers would catch.
TEST(JpegImageReader, RefusesPicturesThatNeedTooMuchMemory)
{
    const std::vector<uint8_t> bytes = CodecFixtureBytes("jpeg_progressive_huge.jpg");
    JpegImageReader reader;
    ImageReader::ReadFromMemory(reader, bytes.data(), bytes.size());
    // The header is accepted and the refusal comes only in Decode, so callers have to check
    // IsFailed after both steps. A progressive file spreads each block over several scans, which
    // is why the library must hold the coefficients of the whole picture.
    ASSERT_FALSE(reader.IsFailed());
    ASSERT_EQ(reader.GetWidth(), 16000u);
    std::vector<uint8_t> pixels(16);
    test::LogCapture log;
    reader.Decode(pixels.data(), 16000 * 3, false, kTexFormatRGB24);
    EXPECT_TRUE(reader.IsFailed());
    EXPECT_TRUE(log.Contains("JPEG decoding failed"));
}

TEST(JpegImageReader, RefusesOtherFormatsAndShortRows)
{
    const std::vector<uint8_t> bytes = CodecFixtureBytes("jpeg_gray.jpg");
    EXPECT_TRUE(DecodeJpeg(bytes, kTexFormatAlpha8).failed);
    EXPECT_TRUE(DecodeJpeg(bytes, kTexFormatRGBAHalf).failed);

    JpegImageReader reader;
    ImageReader::ReadFromMemory(reader, bytes.data(), bytes.size());
    ASSERT_FALSE(reader.IsFailed());
    std::vector<uint8_t> pixels(64 * 48 * 4, 0xCD);
    // A row needs 64 * 4 = 256 bytes and is given 255. The fill value 0xCD shows that the refusal
    // comes before the first write: not one byte of the buffer may change.
    reader.Decode(pixels.data(), 64 * 4 - 1, false, kTexFormatRGBA32);
    EXPECT_TRUE(reader.IsFailed());
    EXPECT_EQ(pixels, std::vector<uint8_t>(64 * 48 * 4, 0xCD));
}

// Several fills of the source buffer, and a fill one byte short of it (the end-of-image code
// then takes the buffer's last two bytes; the sanitizers watch the edge).
TEST(JpegImageReader, DecodesAcrossSourceBufferFills)
{
    const std::vector<uint8_t> large = CodecFixtureBytes("jpeg_large.jpg");
    // More than twice the fill size forces at least three fills, so codes that straddle a border
    // between fills are met.
    ASSERT_GT(large.size(), 2 * JpegImageReader::kFillBytes);
    const DecodedImage image = DecodeJpeg(large);
    ASSERT_FALSE(image.failed);
    // Compared to the byte: a byte lost or read twice at a border would spoil the codes after it.
    EXPECT_EQ(image.pixels, CodecFixtureBytes("jpeg_large.rgb"));

    const std::vector<uint8_t> padded = CodecFixtureBytes("jpeg_padded.jpg");
    ASSERT_EQ(padded.size(), JpegImageReader::kFillBytes - 1);
    const DecodedImage paddedImage = DecodeJpeg(padded);
    ASSERT_FALSE(paddedImage.failed);
    // The padded file holds the same picture as the plain one, so any difference would come from
    // the way its end was read.
    EXPECT_EQ(paddedImage.pixels, DecodeJpeg(CodecFixtureBytes("jpeg_pil444.jpg")).pixels);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
