// EncodeImageToEXR against OpenEXR's own reader (libOpenEXR, independent of tinyexr).
#include "Runtime/ImageCodecs/ImageEncoders.h"

#include <gtest/gtest.h>

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Math/HalfFloat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What OpenEXR reports about one file. The three vectors run in parallel, in the library's channel
// order, which is sorted by name: A, B, G, R.
struct ExrFile
{
    std::vector<std::string> channelNames;
    std::vector<Imf::PixelType> channelTypes;
    // The default is no real compression method, so a field left unfilled cannot match an expected
    // one.
    Imf::Compression compression = Imf::NUM_COMPRESSION_METHODS;
    int width = 0, height = 0;
    // Per channel name, the values top row first.
    std::vector<std::vector<float>> planes;
};

// Takes the encoded bytes through a temporary file. Every channel is requested as FLOAT whatever
// its stored type, so halves arrive widened and the stored type is checked through channelTypes.
// OpenEXR throws on a file it cannot read, which ends the test as a failure.
ExrFile ReadWithOpenExr(const test::TempFolder& folder, const dynamic_array<uint8_t>& bytes)
{
    const std::string path = folder.WriteFile("encoded.exr", std::string(bytes.begin(), bytes.end()));
    Imf::InputFile file(path.c_str());
    ExrFile result;
    const Imf::Header& header = file.header();
    result.compression = header.compression();
    const Imath::Box2i window = header.dataWindow();
    // Both corners of the data window are inclusive: 0 to 2 is a width of 3.
    result.width = window.max.x - window.min.x + 1;
    result.height = window.max.y - window.min.y + 1;
    Imf::FrameBuffer frame;
    for (Imf::ChannelList::ConstIterator it = header.channels().begin(); it != header.channels().end(); ++it)
    {
        result.channelNames.push_back(it.name());
        result.channelTypes.push_back(it.channel().type);
    }
    result.planes.assign(result.channelNames.size(), std::vector<float>(static_cast<size_t>(result.width * result.height)));
    for (size_t c = 0; c < result.channelNames.size(); ++c)
    {
        // OpenEXR addresses pixels by their absolute coordinates, so the base is moved back by the
        // window's corner. For a width of 3 and a corner at (2, 1) that is 2 + 1 * 3 = 5 floats,
        // which puts the first pixel at element 0.
        char* base = reinterpret_cast<char*>(result.planes[c].data()) -
                     (static_cast<ptrdiff_t>(window.min.x) + static_cast<ptrdiff_t>(window.min.y) * result.width) * sizeof(float);
        frame.insert(result.channelNames[c].c_str(), Imf::Slice(Imf::FLOAT, base, sizeof(float), sizeof(float) * result.width));
    }
    file.setFrameBuffer(frame);
    file.readPixels(window.min.y, window.max.y);
    return result;
}

// A 3 x 2 RGBAFloat picture, bottom row first in memory. Every value but 1/3 and 70000 is a
// half exactly.
constexpr int32_t kExrWidth = 3, kExrHeight = 2;
// The twelve values fill one row of three pixels; the second row repeats them plus 1. The rows
// therefore differ in every channel, and a picture written upside down would be noticed.
std::vector<float> MakeExrPixels()
{
    std::vector<float> pixels;
    const float values[] = {0.5f, 1.25f, -2.0f, 0.0f, 1.0f / 3.0f, 70000.0f, 0.125f, 1024.0f, 3.5f, -0.75f, 8.0f, 0.25f};
    for (int i = 0; i < kExrWidth * kExrHeight * 4; ++i)
        pixels.push_back(values[i % 12] + static_cast<float>(i / 12));
    return pixels;
}

TEST(EncodeImageToEXR, ChannelsTypesAndCompressionPerFlags)
{
    test::TempFolder folder;
    std::vector<float> pixels = MakeExrPixels();
    ImageBuffer image;
    // Four floats are 16 bytes per pixel, so a row has 48.
    image.InitView(kExrWidth, kExrHeight, kExrWidth * 16, kTexFormatRGBAFloat, pixels.data());
    struct Case
    {
        int32_t flags;
        Imf::PixelType type;
        Imf::Compression compression;
    };
    // Bit 1 selects full floats, 2 ZIP, 4 RLE and 8 PIZ. The combined cases fix the precedence: 12
    // (4 + 8) gives RLE, and 14 (2 + 4 + 8) gives ZIP.
    for (const Case& c :
         {Case{0, Imf::HALF, Imf::NO_COMPRESSION}, Case{1, Imf::FLOAT, Imf::NO_COMPRESSION}, Case{3, Imf::FLOAT, Imf::ZIP_COMPRESSION},
          Case{4, Imf::HALF, Imf::RLE_COMPRESSION}, Case{8, Imf::HALF, Imf::PIZ_COMPRESSION}, Case{12, Imf::HALF, Imf::RLE_COMPRESSION},
          Case{14, Imf::HALF, Imf::ZIP_COMPRESSION}})
    {
        SCOPED_TRACE(c.flags);
        dynamic_array<uint8_t> output(kMemTempAlloc);
        ASSERT_TRUE(EncodeImageToEXR(image, output, c.flags));
        const ExrFile file = ReadWithOpenExr(folder, output);
        EXPECT_EQ(file.channelNames, (std::vector<std::string>{"A", "B", "G", "R"}));
        EXPECT_EQ(file.channelTypes, std::vector<Imf::PixelType>(4, c.type));
        EXPECT_EQ(file.compression, c.compression);
        ASSERT_EQ(file.width, kExrWidth);
        ASSERT_EQ(file.height, kExrHeight);
        // Channel A is float 3 of a pixel, B 2, G 1, R 0; the file's first line is the top.
        const int sourceChannel[4] = {3, 2, 1, 0};
        for (int c2 = 0; c2 < 4; ++c2)
            for (int y = 0; y < kExrHeight; ++y)
                for (int x = 0; x < kExrWidth; ++x)
                {
                    const float source = pixels[static_cast<size_t>(((kExrHeight - 1 - y) * kExrWidth + x) * 4 + sourceChannel[c2])];
                    // Half files are compared with the value after a round trip through half, so
                    // 70000, beyond the largest finite half, is expected as infinity.
                    const float expected = c.type == Imf::FLOAT ? source : HalfToFloat(FloatToHalf(source));
                    const float got = file.planes[static_cast<size_t>(c2)][static_cast<size_t>(y * kExrWidth + x)];
                    // The half nearest to 1/3 is about 0.33325, well within the tolerance. The 4/3
                    // of the other row takes the exact comparison, so encoder and FloatToHalf have
                    // to round it alike.
                    if (c.type == Imf::HALF && source == 1.0f / 3.0f)
                        EXPECT_NEAR(got, source, 1e-3) << file.channelNames[c2] << " " << x << "," << y;
                    else
                        EXPECT_EQ(got, expected) << file.channelNames[c2] << " " << x << "," << y << " of " << source;
                }
    }
}

// 65504 is the largest finite half and has to survive, while 70000 becomes an infinity that keeps
// its sign.
TEST(EncodeImageToEXR, HalfOverflowsToInfinity)
{
    test::TempFolder folder;
    std::vector<float> pixels = {70000.0f, -70000.0f, 65504.0f, 1.0f};
    ImageBuffer image;
    image.InitView(1, 1, 16, kTexFormatRGBAFloat, pixels.data());
    dynamic_array<uint8_t> output(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToEXR(image, output, 0));
    const ExrFile file = ReadWithOpenExr(folder, output);
    ASSERT_EQ(file.planes.size(), 4u);
    // Planes run A, B, G, R, so plane 3 is red, the first float of the pixel.
    EXPECT_EQ(file.planes[3][0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(file.planes[2][0], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(file.planes[1][0], 65504.0f);
}

// Without alpha three channels; other formats are converted first (8-bit values / 255).
TEST(EncodeImageToEXR, FormatsWithoutAlphaWriteThreeChannels)
{
    test::TempFolder folder;
    std::vector<float> rgb = {0.25f, 0.5f, 2.0f, 4.0f, 8.0f, 16.0f};
    ImageBuffer floatImage;
    floatImage.InitView(1, 2, 12, kTexFormatRGBFloat, rgb.data());
    dynamic_array<uint8_t> output(kMemTempAlloc);
    // Flag 1 stores full floats, so the values can be compared exactly.
    ASSERT_TRUE(EncodeImageToEXR(floatImage, output, 1));
    ExrFile file = ReadWithOpenExr(folder, output);
    EXPECT_EQ(file.channelNames, (std::vector<std::string>{"B", "G", "R"}));
    // Top row first: the second row in memory.
    EXPECT_EQ(file.planes[2], (std::vector<float>{4.0f, 0.25f}));
    // Plane 0 is blue, the third float of each pixel: 16 from the second row in memory, then 2
    // from the first.
    EXPECT_EQ(file.planes[0], (std::vector<float>{16.0f, 2.0f}));

    std::vector<uint8_t> bytes = {255, 0, 51};
    ImageBuffer byteImage;
    byteImage.InitView(1, 1, 3, kTexFormatRGB24, bytes.data());
    // The array is used again, so it is emptied to hold nothing but the next file.
    output.clear();
    ASSERT_TRUE(EncodeImageToEXR(byteImage, output, 1));
    file = ReadWithOpenExr(folder, output);
    ASSERT_EQ(file.channelNames.size(), 3u);
    EXPECT_FLOAT_EQ(file.planes[2][0], 1.0f);
    EXPECT_FLOAT_EQ(file.planes[1][0], 0.0f);
    // Blue was 51, and 51 / 255 is 0.2. The comparison allows a few units in the last place for
    // the division.
    EXPECT_FLOAT_EQ(file.planes[0][0], 0.2f);

    std::vector<uint16_t> halves = {FloatToHalf(0.5f), FloatToHalf(1.5f), FloatToHalf(-3.0f), FloatToHalf(0.75f)};
    ImageBuffer halfImage;
    halfImage.InitView(1, 1, 8, kTexFormatRGBAHalf, halves.data());
    output.clear();
    // Flag 0 stores halves and all four inputs are exact as halves, so they come back unchanged.
    ASSERT_TRUE(EncodeImageToEXR(halfImage, output, 0));
    file = ReadWithOpenExr(folder, output);
    EXPECT_EQ(file.channelNames.size(), 4u);
    // With alpha back there are four planes: plane 0 is alpha, the last value of the pixel, and
    // plane 3 is red, the first.
    EXPECT_EQ(file.planes[0][0], 0.75f);
    EXPECT_EQ(file.planes[3][0], 0.5f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
