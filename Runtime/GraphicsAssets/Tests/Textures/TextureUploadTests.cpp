/*
 * Checks how an upload request for a 2D texture turns into the one upload the device receives.
 * Each test fills a request with texels, size, format and limits, calls the upload function, and
 * compares the recorded upload's size, mip count, data pointer and format. Top mips may be skipped
 * for the master limit or the device's largest size, and the pointer then moves forward within the
 * caller's own buffer. The last test covers compressed data that cannot be decoded, where the call
 * returns false and nothing reaches the device.
 */
#include "Runtime/GraphicsAssets/Textures/TextureUpload.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using UploadTexture2DDataTest = test::TextureTest;

// One row of the skip table: the image, the limit asked for, and the number of top mips that must
// really be dropped.
struct MipSkipCase
{
    int32_t width;
    int32_t height;
    int32_t mipCount;
    int32_t limit;
    bool keepOneMore;
    int32_t expectedSkip;
};

// The limit is an upper bound: a mip is a valid start only if its shorter side is above 7 pixels
// and it exists in the chain. For 64 x 32 with limit 3, mip 3 is 8 x 4 and too small, while mip 2
// is 16 x 8, so 2 are skipped.
TEST_F(UploadTexture2DDataTest, TheMasterLimitSkipsTopMipsButNeverDownToSevenPixels)
{
    const MipSkipCase cases[] = {
        {64, 64, 7, 2, false, 2},  // from 16 x 16
        {16, 16, 5, 2, false, 1},  // mip 2 would be 4 x 4
        {8, 8, 4, 2, false, 0},    // nothing above 7 pixels below mip 0
        {64, 64, 7, 2, true, 1},   // keep one more
        {64, 64, 3, 5, false, 2},  // never past the last mip
        {64, 32, 7, 3, false, 2},  // the shorter side decides
    };
    for (const MipSkipCase& c : cases)
    {
        // The buffer holds the full chain, because the request always describes the image before
        // any skipping.
        std::vector<uint8_t> texels(CalculateImageSizeWithMips(c.width, c.height, kTexFormatRGBA32, c.mipCount));
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<uint8_t>(i * 7);
        device.uploads.clear();
        Texture2DUploadRequest request;
        request.textureId = 42;
        request.data = texels.data();
        request.size = texels.size();
        request.width = c.width;
        request.height = c.height;
        request.mipCount = c.mipCount;
        request.format = kTexFormatRGBA32;
        request.mipSkip = c.limit;
        request.keepOneMoreMip = c.keepOneMore;
        request.device = &device;
        ASSERT_TRUE(UploadTexture2DData(request));
        ASSERT_EQ(device.uploads.size(), 1u);
        const GfxTextureUpload& upload = device.uploads[0].upload;
        // The byte size of the dropped mips is the offset of the first one kept. For 64 x 64
        // RGBA32 with 2 skipped that is 16384 + 4096 = 20480 bytes; with none skipped it is 0.
        const uint64_t skipped = CalculateImageSizeWithMips(c.width, c.height, kTexFormatRGBA32, c.expectedSkip);
        EXPECT_EQ(upload.width, std::max(1, c.width >> c.expectedSkip)) << c.width << " limit " << c.limit;
        EXPECT_EQ(upload.height, std::max(1, c.height >> c.expectedSkip)) << c.width << " limit " << c.limit;
        EXPECT_EQ(upload.mipCount, c.mipCount - c.expectedSkip);
        // Comparing pointers, not contents, shows that the texels are passed on in place without a
        // copy.
        EXPECT_EQ(upload.data, texels.data() + skipped);
        EXPECT_EQ(upload.dataSize, texels.size() - skipped);
    }
}

TEST_F(UploadTexture2DDataTest, AnImageLargerThanTheDeviceSkipsToTheFirstMipThatFitsOrUploadsTheFallbackTexel)
{
    GraphicsCapabilitiesInstance().maxTextureSize = 4096;
    // One level of 8192 x 8192: nothing fits, the 1 x 1 fallback texel goes, without a message.
    std::vector<uint8_t> oneLevel(GetImageByteSize(8192, 8192, kTexFormatAlpha8));
    Texture2DUploadRequest request;
    request.textureId = 5;
    request.data = oneLevel.data();
    request.size = oneLevel.size();
    request.width = request.height = 8192;
    request.format = kTexFormatAlpha8;
    request.device = &device;
    {
        // The capture lives in its own block, so it covers just this one upload.
        test::LogCapture log;
        ASSERT_TRUE(UploadTexture2DData(request));
        EXPECT_TRUE(log.Messages().empty());
    }
    ASSERT_EQ(device.uploads.size(), 1u);
    const test::KeptUpload& fallback = device.uploads[0];
    EXPECT_EQ(fallback.upload.width, 1);
    EXPECT_EQ(fallback.upload.height, 1);
    EXPECT_EQ(fallback.upload.mipCount, 1);
    EXPECT_EQ(fallback.bytes, (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}));
    // The fallback brings its own format: the request said Alpha8, but the texel goes up as linear
    // ARGB32.
    EXPECT_EQ(fallback.upload.format, GetGraphicsFormat(kTexFormatARGB32, kTexColorSpaceLinear));

    // Two levels: the second, 4096 x 4096, fits.
    std::vector<uint8_t> twoLevels(CalculateImageSizeWithMips(8192, 8192, kTexFormatAlpha8, 2));
    // The same request is used again; only the data, its size and the mip count change.
    request.data = twoLevels.data();
    request.size = twoLevels.size();
    request.mipCount = 2;
    ASSERT_TRUE(UploadTexture2DData(request));
    ASSERT_EQ(device.uploads.size(), 2u);
    const GfxTextureUpload& fitting = device.uploads[1].upload;
    EXPECT_EQ(fitting.width, 4096);
    EXPECT_EQ(fitting.mipCount, 1);
    // Alpha8 takes one byte per pixel, so the second mip starts 8192 * 8192 = 67108864 bytes in.
    EXPECT_EQ(fitting.data, twoLevels.data() + 8192 * 8192);
    EXPECT_EQ(fitting.format, GetGraphicsFormat(kTexFormatAlpha8, kTexColorSpaceLinear));
}

TEST_F(UploadTexture2DDataTest, TheDeviceFormatIsTheSRGBEntryOnlyForColourSpaceOneWhereItHasOne)
{
    // Sixteen bytes are exactly a 2 x 2 image at 4 bytes per pixel, which suits both RGBA32 and
    // RFloat.
    uint8_t texels[16] = {};
    Texture2DUploadRequest request;
    request.data = texels;
    request.size = sizeof(texels);
    request.width = request.height = 2;
    request.device = &device;
    struct Case
    {
        TextureFormat format;
        int32_t colorSpace;
        GraphicsFormat expected;
    };
    const Case cases[] = {
        {kTexFormatRGBA32, 1, GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceSRGB)},
        {kTexFormatRGBA32, 0, GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceLinear)},
        {kTexFormatRFloat, 1, GetGraphicsFormat(kTexFormatRFloat, kTexColorSpaceLinear)},
    };
    // Guards the table itself: if both RGBA32 rows expected the same format, the loop could not
    // tell whether the colour space was used.
    EXPECT_NE(cases[0].expected, cases[1].expected);
    EXPECT_TRUE(IsSRGBFormat(cases[0].expected));
    // RFloat has no sRGB entry, so colour space 1 must fall back to the linear format.
    EXPECT_FALSE(IsSRGBFormat(cases[2].expected));
    for (const Case& c : cases)
    {
        device.uploads.clear();
        request.format = c.format;
        request.colorSpace = c.colorSpace;
        ASSERT_TRUE(UploadTexture2DData(request));
        ASSERT_EQ(device.uploads.size(), 1u);
        EXPECT_EQ(device.uploads[0].upload.format, c.expected) << c.format << " " << c.colorSpace;
    }
}

TEST_F(UploadTexture2DDataTest, CrunchedDataThatIsMissingOrUndecodableUploadsNothing)
{
    Texture2DUploadRequest request;
    request.width = request.height = 4;
    request.format = kTexFormatDXT1Crunched;
    request.device = &device;
    // No data has been set yet, which is the missing case.
    EXPECT_FALSE(UploadTexture2DData(request));

    const uint8_t garbage[32] = {1, 2, 3};
    request.data = garbage;
    request.size = sizeof(garbage);
    // Starts after the missing-data call, so the message found below can only come from the failed
    // decoding.
    test::LogCapture log;
    EXPECT_FALSE(UploadTexture2DData(request));
    EXPECT_TRUE(device.uploads.empty());
    bool reported = false;
    // The text is searched for within each message, so other log lines or a prefix do no harm.
    for (const std::string& message : log.Messages())
        reported |= message.find("Failed to decompress Crunch texture data (size 4x4 format 28 mips 1)") != std::string::npos;
    EXPECT_TRUE(reported);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
