/*
 * Drives Texture2D through creation, filling, upload and release, and checks the result on a test
 * device that records what it is handed. Most tests follow one path: InitTexture allocates the
 * texels, a test writes them through GetWritableImage or straight into the image data, and
 * UploadTexture sends them on. A texture has two ids, a main and a secondary one, and the uploads
 * are looked up by id to tell the two images apart. Tests that loop over device capabilities set
 * them before InitTexture, because the padded size is decided there.
 */
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Texture2DTest = test::TextureTest;

// Finds the text anywhere inside a message, so a prefix, a suffix or other messages around it do
// not matter. With nothing captured it returns false.
bool Logged(const test::LogCapture& log, const std::string& text)
{
    for (const std::string& message : log.Messages())
        if (message.find(text) != std::string::npos)
            return true;
    return false;
}

// A pattern in which every texel differs: (x, y, x ^ y, 255).
void FillPattern(Texture2D& texture)
{
    ImageBuffer image;
    // A failed ASSERT returns from this helper only; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(texture.GetWritableImage(image, 0, 0));
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x)
        {
            // Four bytes a texel, so the texture has to be RGBA32. Going through GetRow keeps the
            // code free of assumptions about the distance between rows.
            uint8_t* p = image.GetRow(y) + x * 4;
            // The casts wrap at 256, so texels stay distinct only while both sides are at most
            // 256; the 100 x 100 caller is well inside that.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = 255;
        }
}

// One call of InitTexture and its outcome. The message is null exactly where the call is expected
// to succeed, and the test uses that to choose its further checks.
struct InitCase
{
    int32_t width;
    int32_t height;
    TextureFormat format;
    bool halfSupported;
    bool expected;
    const char* message;
};

TEST_F(Texture2DTest, InitTextureRefusesWhatCannotBeATextureAndKeepsTheOldOne)
{
    // The first three rows pin the limit from both sides and on both axes: 16384 is accepted,
    // 16385 is refused as a width and as a height.
    const InitCase cases[] = {
        {16384, 1, kTexFormatAlpha8, true, true, nullptr},
        {16385, 1, kTexFormatAlpha8, true, false, "Texture has out of range width / height"},
        {1, 16385, kTexFormatAlpha8, true, false, "Texture has out of range width / height"},
        {4, 4, static_cast<TextureFormat>(37), true, false, "TextureFormat is invalid!"},
        {4, 4, static_cast<TextureFormat>(66), true, false, "TextureFormat is invalid!"},
        {4, 4, kTexFormatRHalf, false, false, "TextureFormat 15 is not supported on this platform"},
        {4, 4, kTexFormatRHalf, true, true, nullptr},
        // Block formats are decoded at upload where the device lacks them.
        {4, 4, kTexFormatDXT1, false, true, nullptr},
    };
    for (const InitCase& c : cases)
    {
        Texture2D* texture = MakeTexture2D();
        // A valid 2 x 2 RGBA32 texture comes first, so that a refused second call has a state it
        // could damage. No refused row uses that size or format.
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        // Both flags are written in every round, so no row inherits the support set by the row
        // before it.
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRHalf] = c.halfSupported;
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT1] = c.halfSupported;
        // Opened after the first InitTexture, which leaves the refusal under test as the source of
        // the first record.
        test::LogCapture log;
        EXPECT_EQ(texture->InitTexture(c.width, c.height, c.format, kTexture2DCreateNone, 1, 1, 0), c.expected)
            << c.width << " " << c.format;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(Logged(log, c.message)) << c.message;
            // Stops before the index below would reach into an empty list.
            ASSERT_FALSE(log.Records().empty());
            EXPECT_EQ(log.Records()[0].instanceID, texture->GetInstanceID());
            EXPECT_EQ(texture->GetDataWidth(), 2) << "the texture stays as it was";
            EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
        }
        Destroy(texture);
    }
}

TEST_F(Texture2DTest, SizesBeyondThirtyTwoBitsAreRefusedWithoutAMessage)
{
    // Never initialised before, so the null image data at the end shows that neither refused call
    // left storage behind.
    Texture2D* texture = MakeTexture2D();
    test::LogCapture log;
    // 16384 x 16384 RGBAFloat with its chain: about 5.7 GB.
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBAFloat, kTexture2DCreateMipmaps, 1, -1, 0));
    // One level of it is exactly 4 GB, one byte beyond 32 bits.
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBAFloat, kTexture2DCreateNone, 1, 1, 0));
    // Unlike the refusals by range or format, these two return false and log nothing, so a caller
    // has only the return value to go by.
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(texture->GetImageData(), nullptr);
}

TEST_F(Texture2DTest, ANewTextureIsFilledWithCDIncludingItsSlack)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    const TextureImageData* data = texture->GetImageData();
    ASSERT_NE(data, nullptr);
    // 4 x 4 texels of 4 bytes make 64; the remaining 4 bytes are slack behind the image, and the
    // loop below checks them as well.
    ASSERT_EQ(data->GetDataSize(), 68u);
    for (uint64_t i = 0; i < 68; ++i)
        ASSERT_EQ(data->GetData()[i], 0xCD) << i;
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
}

// The side a 100 x 100 texture gets under one npotSupport value, with its full chain. 100, 50, 25,
// 12, 6, 3, 1 are 7 levels; 128 halves down to 1 in 8.
struct NpotCase
{
    int32_t npotSupport;
    int32_t expectedSize;
    int32_t expectedMips;
};

TEST_F(Texture2DTest, A100By100TextureIsPaddedWhereTheDeviceCannotUseItsSize)
{
    // With a mip chain requested, support level 1 pads just as level 0 does; only level 2 keeps
    // the 100.
    for (const NpotCase c : {NpotCase{2, 100, 7}, NpotCase{1, 128, 8}, NpotCase{0, 128, 8}})
    {
        GraphicsCapabilitiesInstance().npotSupport = c.npotSupport;
        // The device outlives the loop round, so earlier uploads are dropped before the counts
        // below are taken.
        device.uploads.clear();
        Texture2D* texture = MakeTexture2D();
        ASSERT_TRUE(texture->InitTexture(100, 100, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0));
        EXPECT_EQ(texture->GetGLWidth(), c.expectedSize) << c.npotSupport;
        EXPECT_EQ(texture->GetMipmapCount(), c.expectedMips) << c.npotSupport;
        FillPattern(*texture);
        texture->UploadTexture(false);

        const std::vector<test::KeptUpload> primary = device.UploadsTo(texture->GetMainTextureID());
        ASSERT_EQ(primary.size(), 1u);
        EXPECT_EQ(primary[0].upload.width, c.expectedSize);
        // Without padding one device texture is enough: the main id is the bound one and the
        // secondary id receives nothing.
        if (c.expectedSize == 100)
        {
            EXPECT_FALSE(texture->IsSecondaryInUse());
            EXPECT_EQ(texture->GetTextureID(), texture->GetMainTextureID());
            EXPECT_TRUE(device.UploadsTo(texture->GetSecondaryTextureID()).empty());
            Destroy(texture);
            continue;
        }
        // The bound texture is the stored-format one: the texels in the top-left corner, the
        // last column and row repeated to the edges.
        EXPECT_TRUE(texture->IsSecondaryInUse());
        EXPECT_EQ(texture->GetTextureID(), texture->GetSecondaryTextureID());
        float texelX = 0.0f;
        float texelY = 0.0f;
        texture->GetTexelSize(texelX, texelY);
        // Based on the 100 texels of the data and not on the padded 128, so 0.01 rather than
        // 0.0078125.
        EXPECT_FLOAT_EQ(texelX, 1.0f / 100.0f);
        const std::vector<test::KeptUpload> stored = device.UploadsTo(texture->GetSecondaryTextureID());
        ASSERT_EQ(stored.size(), 1u);
        ASSERT_EQ(stored[0].upload.width, 128);
        // The upload may carry smaller levels too; only level 0, 128 x 128 x 4 = 65536 bytes, is
        // read below.
        ASSERT_GE(stored[0].bytes.size(), 128u * 128u * 4u);
        const uint8_t* texels = stored[0].bytes.data();
        for (int32_t y = 0; y < 128; ++y)
            for (int32_t x = 0; x < 128; ++x)
            {
                // Clamping to 99 gives the repeated edge. Texel (120, 5) must equal source texel
                // (99, 5), which is (99, 5, 99 ^ 5 = 102, 255).
                const int32_t sx = std::min(x, 99);
                const int32_t sy = std::min(y, 99);
                const test::Texel expected{static_cast<uint8_t>(sx), static_cast<uint8_t>(sy), static_cast<uint8_t>(sx ^ sy), 255};
                ASSERT_EQ(test::TexelAt(texels, 128, x, y), expected) << x << "," << y << " npot " << c.npotSupport;
            }
        Destroy(texture);
    }
}

TEST_F(Texture2DTest, ThePrimaryImageOfAPaddedTextureIsItsTexelsScaledToThePaddedSize)
{
    GraphicsCapabilitiesInstance().npotSupport = 0;
    Texture2D* texture = MakeTexture2D();
    // The sides are padded separately, each to its next power of two: 100 becomes 128 and 60
    // becomes 64.
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    ImageBuffer image;
    ASSERT_TRUE(texture->GetWritableImage(image, 0, 0));
    // One colour: whatever the filter's taps, the scaled image holds that colour only.
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 100; ++x)
            std::memcpy(image.GetRow(y) + x * 4, "\x20\x90\xF0\xFF", 4);
    texture->UploadTexture(false);
    // The main id gets the scaled image, while the secondary id gets the unscaled texels with
    // repeated edges, as the test before this one checks.
    const std::vector<test::KeptUpload> primary = device.UploadsTo(texture->GetMainTextureID());
    ASSERT_EQ(primary.size(), 1u);
    ASSERT_EQ(primary[0].upload.width, 128);
    ASSERT_EQ(primary[0].upload.height, 64);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 128; ++x)
            ASSERT_EQ(test::TexelAt(primary[0].bytes.data(), 128, x, y), (test::Texel{0x20, 0x90, 0xF0, 0xFF})) << x << "," << y;
}

TEST_F(Texture2DTest, BlockTexturesArePaddedToWholeBlocksDecodedForTheMainIdAndZeroBlockedForTheSecond)
{
    // A red DXT1 block: both end colours 0xF800, every index 0.
    const uint8_t redBlock[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // Size 6 is padded to 8 merely to fill whole 4 x 4 blocks, since npotSupport 2 allows sizes
    // that are no power of two. Size 12 is whole blocks already, but npotSupport 0 takes it to 16.
    struct Case
    {
        int32_t size;
        int32_t npotSupport;
        int32_t padded;
    };
    for (const Case c : {Case{6, 2, 8}, Case{12, 0, 16}})
    {
        GraphicsCapabilitiesInstance().npotSupport = c.npotSupport;
        device.uploads.clear();
        Texture2D* texture = MakeTexture2D();
        ASSERT_TRUE(texture->InitTexture(c.size, c.size, kTexFormatDXT1, kTexture2DCreateNone, 1, 1, 0));
        // Rounds up to whole blocks: 6 gives 2 and 12 gives 3, so the image holds 4 blocks (32
        // bytes) or 9 blocks (72 bytes).
        const int32_t blocks = (c.size + 3) / 4;
        ASSERT_EQ(texture->GetImageData()->GetImageSize(), static_cast<uint64_t>(blocks * blocks * 8));
        for (int32_t i = 0; i < blocks * blocks; ++i)
            std::memcpy(const_cast<uint8_t*>(texture->GetImageData()->GetData()) + i * 8, redBlock, 8);
        texture->UploadTexture(false);

        const std::vector<test::KeptUpload> primary = device.UploadsTo(texture->GetMainTextureID());
        ASSERT_EQ(primary.size(), 1u);
        EXPECT_EQ(primary[0].upload.width, c.padded);
        // Four bytes for each texel show that the main id received decoded RGBA32 and not blocks:
        // 256 bytes for a side of 8.
        ASSERT_EQ(primary[0].bytes.size(), static_cast<size_t>(c.padded * c.padded * 4));
        // Red is expected right up to the padded edge, so no zero block may show up in the decoded
        // image.
        for (int32_t y = 0; y < c.padded; ++y)
            for (int32_t x = 0; x < c.padded; ++x)
                ASSERT_EQ(test::TexelAt(primary[0].bytes.data(), c.padded, x, y), (test::Texel{255, 0, 0, 255})) << x << "," << y;

        const std::vector<test::KeptUpload> stored = device.UploadsTo(texture->GetSecondaryTextureID());
        ASSERT_EQ(stored.size(), 1u);
        const int32_t paddedBlocks = c.padded / 4;
        ASSERT_EQ(stored[0].bytes.size(), static_cast<size_t>(paddedBlocks * paddedBlocks * 8));
        for (int32_t by = 0; by < paddedBlocks; ++by)
            for (int32_t bx = 0; bx < paddedBlocks; ++bx)
            {
                const uint8_t* block = stored[0].bytes.data() + (by * paddedBlocks + bx) * 8;
                // The source blocks sit in the top-left corner. For size 12 the stored image has
                // 16 blocks, 9 of them red and 7 zero; for size 6 all 4 are source blocks.
                const bool source = bx < blocks && by < blocks;
                const uint8_t zero[8] = {};
                EXPECT_EQ(std::memcmp(block, source ? redBlock : zero, 8), 0) << bx << "," << by << " of " << c.size;
            }
        Destroy(texture);
    }
}

TEST_F(Texture2DTest, AnUnpaddedUploadHandsTheDeviceTheImageDataItselfWithoutAllocating)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0));
    // Makes the device keep a reference to the data it is handed, which the reference count below
    // measures.
    device.holdUploadData = true;
    // Taken after InitTexture, so the texture's own storage is in both counts and an allocation
    // still alive after the upload would show as a difference.
    const int64_t before = test::LiveAllocationCountOfLabel(kMemTexture);
    texture->UploadTexture(false);
    EXPECT_EQ(test::LiveAllocationCountOfLabel(kMemTexture), before);
    ASSERT_EQ(device.uploads.size(), 1u);
    // Equal pointers prove that the device got the texture's own bytes and not a copy.
    EXPECT_EQ(device.uploads[0].upload.data, texture->GetImageData()->GetData());
    // The readable-copy flag is there because this texture stays readable; a texture that is not
    // readable uploads without it.
    EXPECT_EQ(device.uploads[0].upload.uploadFlags, kUploadTextureDataStaysValid | kUploadTextureKeepsReadableCopy);
    // 64 halves down to 1 in 7 levels, all handed over in the one upload.
    EXPECT_EQ(device.uploads[0].upload.mipCount, 7);
    // The texture's own hold and the primary image's; the stored-format one went at once.
    EXPECT_EQ(texture->GetImageData()->GetReferenceCount(), 2);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(Texture::FindByTextureId(texture->GetMainTextureID()), texture);
}

TEST_F(Texture2DTest, AWriteAfterAnUploadLeavesTheTexelsTheDeviceHoldsUnchanged)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    // The device's reference makes the image data shared at the time of the write, which is the
    // case this test is about.
    device.holdUploadData = true;
    texture->UploadTexture(false);
    ASSERT_EQ(device.held.size(), 1u);
    // The held object is the TextureImageData itself, so its bytes can still be read after the
    // texture has moved on to another one.
    const TextureImageData* uploaded = static_cast<const TextureImageData*>(device.held[0]);
    ASSERT_EQ(uploaded, texture->GetImageData());

    ImageBuffer image;
    ASSERT_TRUE(texture->GetWritableImage(image, 0, 0));
    // 64 bytes are the whole 4 x 4 RGBA32 level, without the slack behind it.
    std::memset(image.GetData(), 0x11, 64);
    // GetWritableImage has given the texture new image data instead of letting the write reach the
    // shared one.
    EXPECT_NE(texture->GetImageData(), uploaded);
    // 0xCD is the fill of a new texture, so it serves as the untouched value without writing a
    // pattern first.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(uploaded->GetData()[i], 0xCD) << i;
    EXPECT_EQ(texture->GetImageData()->GetData()[0], 0x11);
}

TEST_F(Texture2DTest, ATextureThatIsNotReadableDropsItsTexelsAfterUploading)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    // Has to come before the upload, because UploadTexture is the step that lets the texels go.
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    EXPECT_EQ(texture->GetImageData(), nullptr);
    EXPECT_FALSE(texture->IsImageDataAvailable()) << "not loaded from a file, so it cannot come back";
    EXPECT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].upload.uploadFlags, kUploadTextureDataStaysValid);

    test::LogCapture log;
    // The first upload took the texels away, so a second one has nothing to send and logs that
    // instead.
    texture->UploadTexture(false);
    EXPECT_TRUE(Logged(log, "No texture data available to upload"));
    ImageBuffer destination;
    // Same size and format as the texture, so a mismatch cannot be what makes ExtractImage fail.
    destination.Allocate(4, 4, kTexFormatRGBA32);
    EXPECT_FALSE(texture->ExtractImage(destination, kBlitModeCopy, false, 0));
    EXPECT_TRUE(Logged(log, "Texture is not accessible."));
    destination.Free();
}

TEST_F(Texture2DTest, AnExternalTextureRegistersItsHandleAndHasNoTexelsToUpload)
{
    Texture2D* texture = MakeTexture2D();
    // The last argument is a native texture handle. The other tests pass 0, which makes
    // InitTexture allocate texels; a handle makes it register the existing texture.
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0x1234));
    EXPECT_NE(texture->GetCreationFlags() & kTexture2DCreateExternalNative, 0);
    EXPECT_EQ(texture->GetImageData(), nullptr);
    EXPECT_FALSE(texture->IsImageDataAvailable());
    const std::vector<std::string> names = device.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "RegisterNativeTexture"), names.end());
    test::LogCapture log;
    texture->UploadTexture(false);
    EXPECT_TRUE(Logged(log, "You are trying to upload data for texture created with external texture pointer"));
    // The capture was opened just before the upload, so the first record is its message, logged as
    // a warning and not as an error.
    EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
