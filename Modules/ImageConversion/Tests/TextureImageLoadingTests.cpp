// PNG and JPEG bytes into textures, checked against pypng's and Pillow's decodes of the same
// files, the fallback picture written out by hand, and DXT5 levels against stb_dxt's own block
// compressor.
#include "Modules/ImageConversion/TextureImageLoading.h"

#include <gtest/gtest.h>

#include <stb/stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GraphicsFormats/Image/MipMaps.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/ImageCodecs/PngImageReader.h"
#include "Modules/ImageConversion/Tests/ImageConversionTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using TextureImageLoadingTest = test::TextureTest;

// The 8 x 8 question sign as the picture is described, rows counted from the top: the red
// columns of each row (1-based).
std::vector<uint8_t> HandWrittenFallbackPicture()
{
    // The empty sixth row is the gap between the sign's stem and its dot.
    const std::vector<std::vector<int>> redColumns = {{3, 4, 5, 6}, {2, 3, 6, 7}, {2, 3, 6, 7}, {5, 6}, {4, 5}, {}, {4, 5}, {4, 5}};
    std::vector<uint8_t> pixels;
    // Stored bottom-up: the last row from the top first.
    for (int fromTop = 7; fromTop >= 0; --fromTop)
    {
        for (int column = 1; column <= 8; ++column)
        {
            const bool red = std::find(redColumns[fromTop].begin(), redColumns[fromTop].end(), column) != redColumns[fromTop].end();
            // Three bytes per pixel in RGB order: red is 255, 0, 0 and the background white is
            // 255, 255, 255. The 64 pixels give 192 bytes, which is the RGB24 level the tests
            // compare.
            pixels.insert(pixels.end(), {255, static_cast<uint8_t>(red ? 0 : 255), static_cast<uint8_t>(red ? 0 : 255)});
        }
    }
    return pixels;
}

// The ratio in decibels is 10 * log10(255 * 255 / mean squared error), so 40 dB allows a mean
// squared error of about 6.5, or roughly 2.5 steps per byte. The first vector must not be empty
// and the second must be at least as long.
double PeakSignalToNoise(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    const double mean = sum / static_cast<double>(a.size());
    // Equal inputs have no error to divide by, so they get a fixed 200, far above the threshold in
    // use.
    return mean == 0.0 ? 200.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

TEST_F(TextureImageLoadingTest, APngBecomesARGB32RowsBottomUpAsPypngDecodesIt)
{
    struct Case
    {
        const char* file;
        int32_t width, height, channels;
    };
    // One file has its own alpha; the other has none and must load as fully opaque.
    for (const Case& c : {Case{"rgba", 13, 7, 4}, Case{"rgb", 6, 5, 3}})
    {
        SCOPED_TRACE(c.file);
        Texture2D* texture = MakeTexture2D();
        // The texture starts with another size and format than the result, so both must come from
        // the loaded file.
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGB24, kTexture2DCreateNone, 1, -1, 0));
        const std::vector<uint8_t> bytes = test::TextureFixtureBytes(std::string(c.file) + ".png");
        const std::vector<uint8_t> expected = test::TextureFixtureBytes(std::string(c.file) + ".raw");
        ASSERT_TRUE(LoadImage(*texture, bytes.data(), bytes.size(), kImageLoadUncompressed, false));
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        ASSERT_EQ(texture->GetDataWidth(), c.width);
        ASSERT_EQ(texture->GetDataHeight(), c.height);
        // Four bytes per texel whatever the file holds, since the loaded texture is ARGB32 for
        // both.
        const std::vector<uint8_t> texels = test::LevelZeroBytes(*texture, static_cast<size_t>(c.width) * c.height * 4);
        ASSERT_FALSE(texels.empty());
        // Mismatches are counted and checked once, so a wrong layout gives one failure instead of
        // one for each texel.
        int mismatches = 0;
        for (int32_t y = 0; y < c.height; ++y)
        {
            for (int32_t x = 0; x < c.width; ++x)
            {
                const uint8_t* file = &expected[(static_cast<size_t>(y) * c.width + x) * c.channels];
                // The reference has its top row first and the texture its bottom row first. For
                // the 13 x 7 file, row 0 is found in texture row 6, at byte 6 * 13 * 4 = 312.
                const uint8_t* texel = &texels[(static_cast<size_t>(c.height - 1 - y) * c.width + x) * 4];
                const uint8_t alpha = c.channels == 4 ? file[3] : 255;
                // The texture stores alpha, red, green, blue, so file channel 0 is compared with
                // texel byte 1.
                mismatches += texel[0] != alpha || texel[1] != file[0] || texel[2] != file[1] || texel[3] != file[2];
            }
        }
        EXPECT_EQ(mismatches, 0);
        // The texels went to the device.
        EXPECT_FALSE(device.UploadsTo(texture->GetTextureID()).empty());
        EXPECT_TRUE(texture->IsReadable());
    }
}

TEST_F(TextureImageLoadingTest, AJpegBecomesRGB24WithinFortyDecibelsOfPillowsDecode)
{
    // The texture has not been initialised, so the load itself has to give it its size and format.
    Texture2D* texture = MakeTexture2D();
    const std::vector<uint8_t> bytes = test::TextureFixtureBytes("photo.jpg");
    const std::vector<uint8_t> top = test::TextureFixtureBytes("photo.raw");
    ASSERT_TRUE(LoadImage(*texture, bytes.data(), bytes.size(), kImageLoadUncompressed, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    ASSERT_EQ(texture->GetDataWidth(), 24);
    ASSERT_EQ(texture->GetDataHeight(), 16);
    std::vector<uint8_t> bottomUp;
    // Each row is 24 * 3 = 72 bytes. Row 15 of the reference is copied first, which turns it into
    // the texture's bottom-up order.
    for (int y = 15; y >= 0; --y)
        bottomUp.insert(bottomUp.end(), top.begin() + y * 24 * 3, top.begin() + (y + 1) * 24 * 3);
    const std::vector<uint8_t> texels = test::LevelZeroBytes(*texture, bottomUp.size());
    ASSERT_EQ(texels.size(), bottomUp.size());
    // JPEG decoders may round differently, so the pictures need to be close and not identical.
    EXPECT_GE(PeakSignalToNoise(texels, bottomUp), 40.0);
}

TEST_F(TextureImageLoadingTest, BytesThatAreNoImageGiveTheFallbackPictureAndTrue)
{
    const std::vector<uint8_t> picture = HandWrittenFallbackPicture();
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cases fail at different depths: some have no known signature, some have a signature with
    // no picture behind it, and the two fixture files are real images of a kind the loader does
    // not take.
    const std::vector<Case> cases = {
        {"three JPEG-looking bytes", {0xFF, 0xD8, 0xFF}},
        {"neither first byte", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"a PNG signature alone", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
        {"no bytes", {}},
        {"a CMYK JPEG", test::TextureFixtureBytes("cmyk.jpg")},
        {"a PNG 20000 pixels wide", test::TextureFixtureBytes("wide.png")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = MakeTexture2D();
        // The texture starts larger, in another format and with mipmaps, so each of the checks
        // below can tell the fallback from the old contents.
        ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0));
        // The load reports success even for these bytes, so callers cannot tell a failed decode by
        // the result. The empty case passes null with size 0.
        EXPECT_TRUE(LoadImage(*texture, c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), kImageLoadUncompressed, false));
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        EXPECT_EQ(texture->GetDataWidth(), 8);
        EXPECT_EQ(texture->GetDataHeight(), 8);
        EXPECT_FALSE(texture->HasMipMap());
        // The exact comparison covers the row order too, because the picture is not symmetric from
        // top to bottom.
        EXPECT_EQ(test::LevelZeroBytes(*texture, picture.size()), picture);
        EXPECT_FALSE(device.UploadsTo(texture->GetTextureID()).empty());
    }
}

TEST_F(TextureImageLoadingTest, AMipmappedTextureKeepsAFullChainOfTheDecodedSize)
{
    Texture2D* texture = MakeTexture2D();
    // The mipmap flag of the old texture is what carries over; its 4 x 4 size does not.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatARGB32, kTexture2DCreateMipmaps, 1, -1, 0));
    const std::vector<uint8_t> bytes = test::TextureFixtureBytes("rgba.png");
    ASSERT_TRUE(LoadImage(*texture, bytes.data(), bytes.size(), kImageLoadUncompressed, false));
    EXPECT_EQ(texture->GetDataWidth(), 13);
    EXPECT_TRUE(texture->HasMipMap());
    // Halving 13 x 7 gives 6 x 3, 3 x 1 and 1 x 1, so the full chain has four levels.
    EXPECT_EQ(texture->GetMipmapCount(), CalculateMipCount(13, 7, 1));
}

TEST_F(TextureImageLoadingTest, ANonReadableLoadLeavesTheTextureUnreadable)
{
    Texture2D* texture = MakeTexture2D();
    const std::vector<uint8_t> bytes = test::TextureFixtureBytes("rgb.png");
    // The last argument drops the texels' main memory copy, which is why both the readable flag
    // and the image data are gone afterwards.
    ASSERT_TRUE(LoadImage(*texture, bytes.data(), bytes.size(), kImageLoadUncompressed, true));
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_FALSE(texture->IsImageDataAvailable());
}

// The reference: stb_dxt's block compressor over each level of the RGBA32 chain, blocks past
// the edge repeating the last column and row.
std::vector<uint8_t> ReferenceDXT5Level(const uint8_t* rgba, int32_t width, int32_t height)
{
    std::vector<uint8_t> blocks;
    // Blocks go left to right, then row by row, each 16 bytes. A level smaller than 4 x 4 still
    // yields one whole block.
    for (int32_t by = 0; by < height; by += 4)
    {
        for (int32_t bx = 0; bx < width; bx += 4)
        {
            uint8_t block[64];
            // The block is gathered as 16 RGBA texels, 16 bytes to a row. Clamping the coordinates
            // repeats the edge: in a 2 x 1 level the columns read are 0, 1, 1, 1 and the row is
            // always 0.
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    std::memcpy(block + row * 16 + column * 4,
                                rgba + (static_cast<size_t>(std::min(by + row, height - 1)) * width + std::min(bx + column, width - 1)) * 4,
                                4);
            uint8_t out[16];
            // The third argument asks for an alpha block, which makes the output DXT5 and not
            // DXT1. The quality mode has to agree with the loader's, since the blocks are compared
            // byte for byte.
            stb_compress_dxt_block(out, block, 1, STB_DXT_HIGHQUAL);
            blocks.insert(blocks.end(), out, out + 16);
        }
    }
    return blocks;
}

TEST_F(TextureImageLoadingTest, ACompressedLoadMakesEveryMipLevelDXT5FromTheDownsampledImage)
{
    const std::vector<uint8_t> bytes = test::TextureFixtureBytes("dxt.png");
    // The RGBA32 chain the levels come from: the reader's pixels, halved level by level.
    PngImageReader reader;
    ImageReader::ReadFromMemory(reader, bytes.data(), bytes.size());
    ASSERT_EQ(reader.GetWidth(), 16u);
    // From 16 x 8 the levels go down through 8 x 4, 4 x 2 and 2 x 1 to 1 x 1, five in all.
    const int32_t levels = CalculateMipCount(16, 8, 1);
    std::vector<uint8_t> chain(CalculateImageSizeWithMips(16, 8, kTexFormatRGBA32, levels));
    // Decoding fills just the first level, with 64 bytes to a row. The buffer already has room for
    // the smaller levels, which CreateMipMaps then derives in place, so the decode must come
    // first.
    reader.Decode(chain.data(), 16 * 4, true, kTexFormatRGBA32);
    ASSERT_FALSE(reader.IsFailed());
    CreateMipMaps(chain.data(), 16, 8, 1, kTexFormatRGBA32);

    Texture2D* texture = MakeTexture2D();
    // The old format is DXT1 and the result must still be DXT5. The mipmap flag makes the load
    // build the whole chain.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatDXT1, kTexture2DCreateMipmaps, 1, -1, 0));
    ASSERT_TRUE(LoadImage(*texture, bytes.data(), bytes.size(), kImageLoadCompressHighQuality, false));
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatDXT5);
    ASSERT_EQ(texture->CountMipLevels(), levels);
    const TextureImageData* image = texture->GetImageData();
    ASSERT_NE(image, nullptr);
    for (int32_t level = 0; level < levels; ++level)
    {
        SCOPED_TRACE(level);
        const int32_t w = std::max(16 >> level, 1);
        const int32_t h = std::max(8 >> level, 1);
        // The size of the first few levels is the offset of the next one. Level 1 starts at byte
        // 512 in the RGBA32 chain and at byte 128 in the DXT5 data, which has 4 x 2 blocks in
        // level 0.
        const std::vector<uint8_t> expected =
            ReferenceDXT5Level(chain.data() + CalculateImageSizeWithMips(16, 8, kTexFormatRGBA32, level), w, h);
        const uint8_t* actual = image->GetData() + CalculateImageSizeWithMips(16, 8, kTexFormatDXT5, level);
        // The level's end is checked against the stored size before its bytes are read.
        ASSERT_LE(CalculateImageSizeWithMips(16, 8, kTexFormatDXT5, level) + expected.size(), image->GetDataSize());
        EXPECT_EQ(std::vector<uint8_t>(actual, actual + expected.size()), expected);
    }
    // Uploaded as it is: no rebuilt chain, the texture's own levels.
    EXPECT_FALSE(device.UploadsTo(texture->GetTextureID()).empty());
}

TEST_F(TextureImageLoadingTest, WithoutDXT5SamplingACompressedLoadStaysUncompressed)
{
    // Support is switched off before the load, which then gives the format an uncompressed PNG
    // load gives, though compression was asked for.
    GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT5] = false;
    Texture2D* texture = MakeTexture2D();
    const std::vector<uint8_t> bytes = test::TextureFixtureBytes("dxt.png");
    ASSERT_TRUE(LoadImage(*texture, bytes.data(), bytes.size(), kImageLoadCompressHighQuality, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
}

TEST_F(TextureImageLoadingTest, ADownloadedTextureWaitsForItsIdAndUploadOnTheMainThread)
{
    const std::vector<uint8_t> bytes = test::TextureFixtureBytes("rgb.png");
    // Creation decodes the picture and sets its size, but leaves the instance ID at 0 and uploads
    // nothing. FinishDownloadedTexture does both.
    Texture2D* texture = CreateTextureFromImageBytes(bytes.data(), bytes.size(), false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetInstanceID(), 0);
    EXPECT_EQ(texture->GetStoredColorSpace(), 1);
    EXPECT_EQ(texture->GetDataWidth(), 6);
    EXPECT_FALSE(texture->IsUploaded());
    FinishDownloadedTexture(*texture);
    EXPECT_NE(texture->GetInstanceID(), 0);
    // The ID must also lead back to this very object, so other code can find the texture from now
    // on.
    EXPECT_EQ(FindInInstanceIDMap(texture->GetInstanceID(), false), texture);
    EXPECT_FALSE(device.UploadsTo(texture->GetTextureID()).empty());
    // The test holds the created texture and deletes it itself.
    Object::Delete(texture);

    // Bytes that are no image make the fallback picture there too.
    const uint8_t text[] = {'h', 'i'};
    // True asks for an unreadable texture, and the fallback picture has to respect that as a
    // decoded image does.
    Texture2D* fallback = CreateTextureFromImageBytes(text, sizeof(text), true);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetDataWidth(), 8);
    EXPECT_FALSE(fallback->IsReadable());
    Object::Delete(fallback);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
