/*
 * Encodes small pictures made in memory and has independent programs read the files back: pypng
 * through a Python script, pngcheck and djpeg, all of which must be installed. Memory holds the
 * bottom row first and the files the top row first, so pictures of several rows pass through
 * TopDown before they are compared. PNG loses nothing and is compared byte for byte, while JPEG is
 * judged by its peak signal-to-noise ratio. The rest covers refusals: images without pixels,
 * output functions that stop accepting bytes, bad arguments and a path that cannot be written.
 */
#include "Runtime/ImageCodecs/ImageEncoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/ImageCodecs/ImageWriters.h"
#include "Runtime/ImageCodecs/Tests/CodecTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Pixels of a bytes-per-pixel image, bottom row first in memory; the value of each byte says
// where it is, so a flipped, shifted or reordered file shows.
std::vector<uint8_t> MakePattern(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    // With x = 4, y = 3, c = 3 the sum is 120 + 36 + 183 + 3 = 342, stored as 86: larger sums wrap
    // modulo 256, which does no harm because both sides of a comparison come from the same bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * bytesPerPixel));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < bytesPerPixel; ++c)
                pixels[static_cast<size_t>((y * width + x) * bytesPerPixel + c)] = static_cast<uint8_t>(y * 40 + x * 9 + c * 61 + 3);
    return pixels;
}

// The rows of bottom-up memory in file order: the top of the picture first.
std::vector<uint8_t> TopDown(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    std::vector<uint8_t> rows;
    const size_t rowBytes = static_cast<size_t>(width * bytesPerPixel);
    // For 5 x 4 pixels of 3 bytes a row has 15 bytes, and the first row copied is y = 3, bytes 45
    // to 59. The index is signed so that the loop can end below 0.
    for (int32_t y = height - 1; y >= 0; --y)
        rows.insert(rows.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                    pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    return rows;
}

struct PypngImage
{
    // The starting values match no real picture, and -1 is no PNG colour type, so a script that
    // prints nothing makes the comparisons fail.
    int width = 0, height = 0, colourType = -1, bitDepth = 0;
    std::vector<uint8_t> rows;
};

// The script prints width, height, colour type and bit depth, in that order, and leaves the
// decoded rows in the raw file. That file may be read only after the command has ended. Both file
// names are fixed, so a later call in the same folder reuses them; the returned image holds its
// own copy of the rows.
PypngImage ReadWithPypng(const test::TempFolder& folder, const std::vector<uint8_t>& bytes)
{
    const std::string file = folder.WriteFile("encoded.png", std::string(bytes.begin(), bytes.end()));
    const std::string raw = folder.Join("decoded.raw");
    std::istringstream header(
        test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_IMAGECODECS_TEST_FIXTURES + "/read_png.py " + file + " " + raw));
    PypngImage image;
    header >> image.width >> image.height >> image.colourType >> image.bitDepth;
    image.rows = test::ReadBytes(raw);
    return image;
}

bool PngcheckPasses(const test::TempFolder& folder, const std::vector<uint8_t>& bytes)
{
    const std::string file = folder.WriteFile("checked.png", std::string(bytes.begin(), bytes.end()));
    // A missing pngcheck also gives a nonzero status, so the test then fails instead of skipping
    // the check.
    return std::system(("pngcheck -v " + file + " > /dev/null").c_str()) == 0;
}

TEST(EncodeImageToPNG, WritesRGBAndRGBARowsTopFirstAsPypngReadsThem)
{
    test::TempFolder folder;
    struct Case
    {
        TextureFormat format;
        int32_t bytesPerPixel;
        int colourType;
    };
    // PNG's colour type 2 is RGB and 6 is RGB with alpha, both at 8 bits per channel here.
    for (const Case& c : {Case{kTexFormatRGB24, 3, 2}, Case{kTexFormatRGBA32, 4, 6}})
    {
        SCOPED_TRACE(GetTextureFormatName(c.format));
        const int32_t width = 5, height = 4;
        std::vector<uint8_t> pixels = MakePattern(width, height, c.bytesPerPixel);
        ImageBuffer image;
        image.InitView(width, height, width * c.bytesPerPixel, c.format, pixels.data());
        dynamic_array<uint8_t> output(kMemTempAlloc);
        ASSERT_TRUE(EncodeImageToPNG(image, output));
        // Capacity is compared, not size: a 5 x 4 picture makes a small file, yet the encoder must
        // have set aside the full reserve.
        EXPECT_GE(output.capacity(), kPngOutputReserve);
        const std::vector<uint8_t> bytes(output.begin(), output.end());
        EXPECT_TRUE(PngcheckPasses(folder, bytes));
        const PypngImage decoded = ReadWithPypng(folder, bytes);
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.height, height);
        EXPECT_EQ(decoded.colourType, c.colourType);
        EXPECT_EQ(decoded.bitDepth, 8);
        EXPECT_EQ(decoded.rows, TopDown(pixels, width, height, c.bytesPerPixel));
    }
}

// Other formats go through a converted copy: alpha formats as RGBA, the rest as RGB.
TEST(EncodeImageToPNG, ConvertsOtherFormats)
{
    test::TempFolder folder;
    // BGRA32: the file holds the same colours in RGBA order.
    std::vector<uint8_t> bgra = {10, 20, 30, 40, 50, 60, 70, 80};
    ImageBuffer bgraImage;
    bgraImage.InitView(2, 1, 8, kTexFormatBGRA32, bgra.data());
    dynamic_array<uint8_t> output(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(bgraImage, output));
    PypngImage decoded = ReadWithPypng(folder, std::vector<uint8_t>(output.begin(), output.end()));
    EXPECT_EQ(decoded.colourType, 6);
    // The first pixel 10, 20, 30, 40 is blue, green, red, alpha, so red 30 comes first in the
    // file, blue 10 third, and alpha 40 stays last.
    EXPECT_EQ(decoded.rows, (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));

    // Alpha8 has alpha: RGB with alpha.
    std::vector<uint8_t> alpha = {0, 128, 255};
    ImageBuffer alphaImage;
    alphaImage.InitView(3, 1, 3, kTexFormatAlpha8, alpha.data());
    // The array still holds the previous file; it is emptied so that what is read back can only be
    // this encoding.
    output.clear();
    ASSERT_TRUE(EncodeImageToPNG(alphaImage, output));
    decoded = ReadWithPypng(folder, std::vector<uint8_t>(output.begin(), output.end()));
    EXPECT_EQ(decoded.colourType, 6);
    // Three pixels of four bytes make 12. This must hold before the indexing below, where bytes 3,
    // 7 and 11 are the alpha of each pixel.
    ASSERT_EQ(decoded.rows.size(), 12u);
    EXPECT_EQ(decoded.rows[3], 0);
    EXPECT_EQ(decoded.rows[7], 128);
    EXPECT_EQ(decoded.rows[11], 255);

    // BGR24 has none: RGB.
    std::vector<uint8_t> bgr = {1, 2, 3};
    ImageBuffer bgrImage;
    bgrImage.InitView(1, 1, 3, kTexFormatBGR24, bgr.data());
    output.clear();
    ASSERT_TRUE(EncodeImageToPNG(bgrImage, output));
    decoded = ReadWithPypng(folder, std::vector<uint8_t>(output.begin(), output.end()));
    EXPECT_EQ(decoded.colourType, 2);
    EXPECT_EQ(decoded.rows, (std::vector<uint8_t>{3, 2, 1}));
}

// The image has a size and a format but no pixel memory, so a check of width and height alone
// would let it through. One array serves all three encoders, and the second emptiness check covers
// JPEG and EXR together.
TEST(EncodeImageToPNG, ImageWithoutPixelsFailsAndLeavesTheOutputEmpty)
{
    ImageBuffer none;
    none.InitWithoutData(4, 4, kTexFormatRGBA32);
    dynamic_array<uint8_t> output(kMemTempAlloc);
    test::LogCapture log;
    EXPECT_FALSE(EncodeImageToPNG(none, output));
    EXPECT_TRUE(output.empty());
    EXPECT_FALSE(EncodeImageToJPG(none, output, 75));
    EXPECT_FALSE(EncodeImageToEXR(none, output, 0));
    EXPECT_TRUE(output.empty());
    EXPECT_TRUE(log.Contains("the image has no pixels"));
}

// A write function that refuses: the encoders fail, and a cut file is taken back out.
TEST(ImageWriters, FailingOutputFailsTheEncoding)
{
    std::vector<uint8_t> pixels = MakePattern(64, 64, 3);
    int calls = 0;
    struct Refusing
    {
        // The output pointer carries the call counter. Starting from 0, the first call makes it 1
        // and succeeds, and the second makes it 2 and is refused; starting from 1, the very first
        // call is refused.
        static bool Write(void* output, const void*, size_t) { return ++*static_cast<int*>(output) < 2; }
    };
    test::LogCapture log;
    EXPECT_FALSE(WritePNG(pixels.data(), 64, 64, 64 * 3, kTexFormatRGB24, &calls, &Refusing::Write));
    EXPECT_GE(calls, 2);
    // The first write is refused (a small picture is handed over in one piece at the end).
    calls = 1;
    EXPECT_FALSE(WriteJPEG(pixels.data(), 64, 64, 64 * 3, 90, &calls, &Refusing::Write));
    // The counter went from 1 to exactly 2: after the refusal the JPEG writer must not call the
    // function again.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(log.Contains("PNG encoding failed"));
    EXPECT_TRUE(log.Contains("JPEG encoding failed"));
    EXPECT_FALSE(WritePNG(nullptr, 4, 4, 12, kTexFormatRGB24, &calls, &Refusing::Write));
    // A row of 64 RGB pixels needs 192 bytes; 191 is one too few and must be refused, as the null
    // pixels are above.
    EXPECT_FALSE(WriteJPEG(pixels.data(), 64, 64, 64 * 3 - 1, 90, &calls, &Refusing::Write));
}

// djpeg's PPM: "P6", width, height, 255, then RGB rows top first.
std::vector<uint8_t> DecodeWithDjpeg(const test::TempFolder& folder, const dynamic_array<uint8_t>& jpeg, int& width, int& height)
{
    const std::string file = folder.WriteFile("encoded.jpg", std::string(jpeg.begin(), jpeg.end()));
    const std::string ppm = folder.Join("decoded.ppm");
    // On failure width and height keep the caller's values, which are 0 in the tests here, so the
    // size checks fail as well.
    if (std::system(("djpeg -ppm -outfile " + ppm + " " + file).c_str()) != 0)
        return {};
    const std::vector<uint8_t> bytes = test::ReadBytes(ppm);
    std::string text(bytes.begin(), bytes.end());
    std::istringstream header(text);
    std::string magic;
    int maximum = 0;
    header >> magic >> width >> height >> maximum;
    // Reading the maximum stops right behind its last digit, and exactly one whitespace byte
    // follows. For "P6", "48 32" and "255" on lines of their own the position is 12 and the pixels
    // start at 13. Skipping all whitespace instead would swallow pixel bytes of value 10 or 32.
    const size_t start = static_cast<size_t>(header.tellg()) + 1;
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
}

TEST(EncodeImageToJPG, DjpegDecodesTheTopRowFirst)
{
    test::TempFolder folder;
    // A smooth picture, so quality 95 keeps it close: red across, green down (bottom-up rows).
    const int32_t width = 48, height = 32;
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 3));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* pixel = &pixels[static_cast<size_t>((y * width + x) * 3)];
            // The ramps end at 40 + 47 * 4 = 228 and 20 + 31 * 6 = 206. Both fit a byte; a wrap
            // would put a hard edge into the picture and cost quality.
            pixel[0] = static_cast<uint8_t>(40 + x * 4);
            pixel[1] = static_cast<uint8_t>(20 + y * 6);
            pixel[2] = 128;
        }
    ImageBuffer image;
    image.InitView(width, height, width * 3, kTexFormatRGB24, pixels.data());
    dynamic_array<uint8_t> output(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToJPG(image, output, 95));
    int decodedWidth = 0, decodedHeight = 0;
    const std::vector<uint8_t> decoded = DecodeWithDjpeg(folder, output, decodedWidth, decodedHeight);
    EXPECT_EQ(decodedWidth, width);
    EXPECT_EQ(decodedHeight, height);
    // Green is 206 in the top row and 20 in the bottom one, so a file written upside down would
    // miss this bound by far.
    EXPECT_GE(test::PeakSignalToNoise(decoded, TopDown(pixels, width, height, 3)), 40.0);
}

TEST(EncodeImageToJPG, QualityIsClampedToZeroToHundred)
{
    std::vector<uint8_t> pixels = MakePattern(40, 24, 4);
    ImageBuffer image;
    image.InitView(40, 24, 40 * 4, kTexFormatRGBA32, pixels.data());
    auto encode = [&](int32_t quality) {
        dynamic_array<uint8_t> output(kMemTempAlloc);
        EXPECT_TRUE(EncodeImageToJPG(image, output, quality));
        return std::vector<uint8_t>(output.begin(), output.end());
    };
    EXPECT_EQ(encode(150), encode(100));
    EXPECT_EQ(encode(-5), encode(0));
    // Quality 0 is accepted but gives the same bytes as 1, so the two lowest settings are one.
    EXPECT_EQ(encode(0), encode(1));
    // Guards the three checks above, which an encoder that ignored the quality would pass too.
    EXPECT_NE(encode(100), encode(50));
}

// Output larger than the writer's 65,535-byte buffer arrives whole.
TEST(EncodeImageToJPG, LargeOutputArrivesInPiecesAndWhole)
{
    test::TempFolder folder;
    // Grey noise: all detail in the luma, which quality 100 keeps at full resolution.
    const int32_t width = 384, height = 384;
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 3));
    uint32_t state = 104;
    for (size_t i = 0; i < pixels.size(); i += 3)
    {
        // The seed is fixed and unsigned overflow is defined, so each run encodes the same noise.
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        state = state * 1664525u + 1013904223u;
        pixels[i] = pixels[i + 1] = pixels[i + 2] = static_cast<uint8_t>(state >> 24);
    }
    ImageBuffer image;
    image.InitView(width, height, width * 3, kTexFormatRGB24, pixels.data());
    dynamic_array<uint8_t> output(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToJPG(image, output, 100));
    // More than 131,070 bytes means the buffer was filled and handed over at least twice before
    // the rest followed.
    EXPECT_GT(output.size(), 65535u * 2);
    int decodedWidth = 0, decodedHeight = 0;
    const std::vector<uint8_t> decoded = DecodeWithDjpeg(folder, output, decodedWidth, decodedHeight);
    EXPECT_EQ(decodedHeight, height);
    EXPECT_GE(test::PeakSignalToNoise(decoded, TopDown(pixels, width, height, 3)), 30.0);
}

// The target's folder must exist already: the function does not create it and returns false. An
// image without pixels must be refused without leaving a file behind, so a caller does not find an
// empty picture.
TEST(WriteImageToPNGFile, WritesTheFileThroughTheFileSystem)
{
    test::TempFolder folder;
    std::vector<uint8_t> pixels = MakePattern(3, 2, 3);
    ImageBuffer image;
    image.InitView(3, 2, 9, kTexFormatRGB24, pixels.data());
    const std::string path = folder.Join("shot.png");
    ASSERT_TRUE(WriteImageToPNGFile(image, String(path.c_str())));
    const PypngImage decoded = ReadWithPypng(folder, test::ReadBytes(path));
    EXPECT_EQ(decoded.rows, TopDown(pixels, 3, 2, 3));

    test::LogCapture log;
    EXPECT_FALSE(WriteImageToPNGFile(image, String(folder.Join("missing/folder/shot.png").c_str())));
    ImageBuffer none;
    none.InitWithoutData(3, 2, kTexFormatRGB24);
    EXPECT_FALSE(WriteImageToPNGFile(none, String(folder.Join("none.png").c_str())));
    EXPECT_FALSE(std::filesystem::exists(folder.Join("none.png")));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
