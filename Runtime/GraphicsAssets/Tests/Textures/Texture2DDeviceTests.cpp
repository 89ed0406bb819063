// Texture2D's device side beyond the texels: the streamed upload's command, the colour space
// and mip count the device is given, and the padded size of usage mode 6.
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Texture2DDeviceTest = test::TextureTest;

// The command carries a path that is set after InitTexture, so it is AwakeOnLoadingThread that
// reads the stream data and builds the command. The test compares its fields with the texture,
// then syncs on it so that it has finished before the test ends.
TEST_F(Texture2DDeviceTest, AStreamedTextureFillsItsUploadCommandOnTheLoadingThreadsStep)
{
    // Without support for sizes that are not powers of two, 100 x 50 has to be padded to 128 x 64.
    // The fallback images and the second texture expected below depend on this, so it is set
    // before the textures are made.
    GraphicsCapabilitiesInstance().npotSupport = 0;
    // Without streamed data nothing is queued.
    Texture2D* plain = MakeTexture2D();
    ASSERT_TRUE(plain->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    plain->AwakeOnLoadingThread();
    EXPECT_TRUE(plain->GetUploadHandle().IsEmpty());

    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(100, 50, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0));
    texture->SetName("Streamed");
    // The stream data must be in place before AwakeOnLoadingThread, which takes the path and
    // offset over into the command. The size of 123 does not become imageSize: that is worked out
    // from 100 x 50 and the format as a full mip chain.
    texture->GetStreamDataForWrite().path = "/nonexistent-folder/CAB-1.resS";
    texture->GetStreamDataForWrite().offset = 4096;
    texture->GetStreamDataForWrite().size = 123;
    texture->AwakeOnLoadingThread();
    const AsyncUploadHandle handle = texture->GetUploadHandle();
    ASSERT_FALSE(handle.IsEmpty());
    const AsyncUploadCommand& command = *handle.command;
    EXPECT_EQ(command.textureId, texture->GetMainTextureID());
    EXPECT_EQ(command.owner, texture);
    EXPECT_EQ(std::string(command.name.c_str()), "Streamed");
    EXPECT_EQ(std::string(command.path.c_str()), "/nonexistent-folder/CAB-1.resS");
    EXPECT_EQ(command.fileOffset, 4096u);
    EXPECT_EQ(command.dataWidth, 100);
    // The main texture still gets the unpadded 100 texels per row; the padding to 128 shows only
    // in the fallback images checked further down.
    EXPECT_EQ(command.uploadWidth, 100);
    EXPECT_EQ(command.uploadFlags, kUploadTextureDataStaysValid);
    EXPECT_EQ(command.GetMipCount(), texture->GetMipmapCount());
    EXPECT_EQ(command.GetDimension(), kTexDim2D);
    EXPECT_EQ(command.imageSize, CalculateFullMipChainSize(100, 50, kTexFormatRGBA32));
    EXPECT_TRUE(command.HasFlag(kAsyncUploadHasMips));
    // 100 x 50 cannot be used as it is here: the fallback images have the padded size.
    EXPECT_TRUE(command.HasFallbackImages());
    EXPECT_EQ(command.storedFormatImage.width, 128);
    EXPECT_EQ(command.storedFormatImage.height, 64);
    EXPECT_EQ(command.primaryImage.format, kTexFormatRGBA32);
    EXPECT_TRUE(command.HasFlag(kAsyncUploadHasSecondTexture));
    EXPECT_EQ(command.secondTextureId, texture->GetSecondaryTextureID());
    // GetTextureID answers with the padded second texture here, while GetMainTextureID still names
    // the 100 x 50 one. The two must not be swapped: the sync below waits on the main ID.
    EXPECT_EQ(texture->GetTextureID(), texture->GetSecondaryTextureID());

    // The file is not there: the read fails, which finishes the command.
    device.SyncAsyncResourceUpload(texture->GetMainTextureID(), handle, 4);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(handle));
}

// AwakeFromLoad runs here without AwakeOnLoadingThread before it, so the texture names a stream
// file but has no upload command. The texels that InitTexture allocated are dropped and not
// uploaded in place of the missing ones.
TEST_F(Texture2DDeviceTest, AStreamedTextureWithoutAQueuedUploadReportsItAndDropsItsTexels)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    texture->GetStreamDataForWrite().path = "level0.resS";
    // The capture starts after the setup, so the single record counted below can only come from
    // AwakeFromLoad.
    test::LogCapture log;
    texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "No texture data available. Please mark the texture readable or don't instantiate it.");
    EXPECT_EQ(log.Records()[0].instanceID, texture->GetInstanceID());
    EXPECT_EQ(texture->GetImageData(), nullptr);
    EXPECT_TRUE(device.uploads.empty());
    // The failed load still leaves the texture registered: a lookup by its main ID has to find it
    // although nothing was uploaded.
    EXPECT_EQ(Texture::FindByTextureId(texture->GetMainTextureID()), texture);
}

// The texture asks for sRGB in both passes through SetColorSpaceMode(1). Only with project space 1
// does that give an sRGB upload format and a leading 1 in the device parameters; with project
// space 0 both fall back to linear.
TEST_F(Texture2DDeviceTest, TheColourSpaceReachesTheDeviceOnlyInALinearProject)
{
    for (const int32_t projectSpace : {1, 0})
    {
        test::ScopedColorSpace space(projectSpace);
        Texture2D* texture = MakeTexture2D();
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        texture->SetColorSpaceMode(1);
        // Both records are emptied just before the upload, so the count of one and the search
        // through the calls see nothing from the setup.
        device.uploads.clear();
        device.ClearCalls();
        texture->UploadTexture(false);
        ASSERT_EQ(device.uploads.size(), 1u);
        const bool srgb = IsSRGBFormat(device.uploads[0].upload.format);
        EXPECT_EQ(srgb, projectSpace == 1) << projectSpace;
        std::string params;
        // The loop keeps the arguments of the last SetTextureParams call. If there was none,
        // params stays empty and the search below fails the test.
        for (const test::SpyCall& call : device.Calls())
            if (call.name == "SetTextureParams")
                params = call.arguments;
        EXPECT_NE(params.find(projectSpace == 1 ? "values 1 2" : "values 0 2"), std::string::npos) << params;
        Destroy(texture);
    }
}

// The texture stores 3 levels of 64 x 64. A GL device without a mip limit is told of the complete
// chain 64, 32, 16, 8, 4, 2, 1, which is 7 levels, while the other devices are told 3.
TEST_F(Texture2DDeviceTest, GLDevicesWithoutAMipLimitGetTheWholeChainOfTheDeviceSize)
{
    struct Case
    {
        GfxDeviceRenderer kind;
        bool hasMipMaxLevel;
        int32_t expectedMips;
    };
    // Both conditions are needed for the longer chain. The third row keeps the GL renderer and
    // turns the limit on, the fourth turns the limit off on a renderer that is not GL, and each
    // gives 3.
    const Case cases[] = {
        {GfxDeviceRenderer::OpenGLCore, false, 7},
        {GfxDeviceRenderer::OpenGLES3x, false, 7},
        {GfxDeviceRenderer::OpenGLCore, true, 3},
        {GfxDeviceRenderer::Vulkan, false, 3},
    };
    for (const Case& c : cases)
    {
        test::UploadSpyDevice kindDevice(c.kind);
        SetMainGfxDevice(&kindDevice);
        GraphicsCapabilitiesInstance().hasMipMaxLevel = c.hasMipMaxLevel;
        Texture2D* texture = MakeTexture2D();
        // Three RGBA32 levels hold 16384 + 4096 + 1024 = 21504 bytes. The data size must stay at
        // that even when the mip count sent is 7, or the device would read past the texels.
        ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, 3, 0));
        texture->UploadTexture(false);
        ASSERT_EQ(kindDevice.uploads.size(), 1u);
        EXPECT_EQ(kindDevice.uploads[0].upload.mipCount, c.expectedMips) << static_cast<int>(c.kind) << " " << c.hasMipMaxLevel;
        // Never more bytes than the texture holds.
        EXPECT_EQ(kindDevice.uploads[0].upload.dataSize, CalculateImageSizeWithMips(64, 64, kTexFormatRGBA32, 3));
        // The texture is destroyed while kindDevice, which holds its upload, is still the main
        // device. The fixture's device is then put back before kindDevice leaves scope, so the
        // main device does not point at a dead object.
        Destroy(texture);
        SetMainGfxDevice(&device);
    }
}

// In this mode the padding goes into the main texture itself: 100 x 100 becomes 128 x 128 there
// and no secondary texture is used. The streamed case differs, as its main texture keeps the
// unpadded size.
TEST_F(Texture2DDeviceTest, UsageModeSixUploadsThePaddedStoredImageAndTakesItsSize)
{
    GraphicsCapabilitiesInstance().npotSupport = 0;
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(100, 100, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    texture->SetColorSpaceMode(0);
    texture->SetUsageMode(6);
    texture->UploadTexture(false);
    const std::vector<test::KeptUpload> main = device.UploadsTo(texture->GetMainTextureID());
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].upload.width, 128);
    EXPECT_EQ(main[0].upload.usageMode, 6);
    EXPECT_TRUE(device.UploadsTo(texture->GetSecondaryTextureID()).empty());
    EXPECT_FALSE(texture->IsSecondaryInUse());
    EXPECT_EQ(texture->GetGLWidth(), 128);
    float x = 0.0f;
    float y = 0.0f;
    texture->GetTexelSize(x, y);
    // The texel size follows the uploaded width of 128 and not the 100 the texture was made with,
    // so offsets based on it step by whole texels of the device texture.
    EXPECT_FLOAT_EQ(x, 1.0f / 128.0f);
}

// While the texture is marked as made unreadable its texels do not count as available, so a
// deleted device texture could not be filled again. Unloading and uploading therefore both leave
// the device alone until the mark is removed.
TEST_F(Texture2DDeviceTest, UnloadingKeepsTheTexelsAndAMadeUnreadableTextureKeepsItsDeviceTexture)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    texture->UploadTexture(false);
    texture->SetMadeUnreadable(true);
    device.ClearCalls();
    texture->UnloadFromGfxDevice(false);
    texture->UploadToGfxDevice();
    EXPECT_TRUE(device.Names().empty());
    EXPECT_FALSE(texture->IsImageDataAvailable());

    texture->SetMadeUnreadable(false);
    texture->UnloadFromGfxDevice(false);
    // Nothing was recorded up to the check above, so this one DeleteTexture belongs to the second
    // unload. The texels survive it, which is what lets the upload at the end succeed.
    EXPECT_EQ(device.Names(), (std::vector<std::string>{"DeleteTexture"}));
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_NE(texture->GetImageData(), nullptr);
    device.uploads.clear();
    texture->UploadToGfxDevice();
    EXPECT_EQ(device.uploads.size(), 1u);
}

// The project's crunch container (CrunchKit.h) of one 8 x 8 DXT1 level of red blocks.
std::vector<uint8_t> RedCrunchContainer()
{
    std::vector<uint8_t> file = {'M', 'X', 'C', 'K'};
    const uint32_t record[10] = {40, 8, 8, 1, 1, 8, 1, 0, 0, 0};
    // The ten words are appended as their 40 raw bytes in the host's byte order. With the four
    // bytes before them and the four blocks after, the container is 4 + 40 + 32 = 76 bytes long.
    file.insert(file.end(), reinterpret_cast<const uint8_t*>(record), reinterpret_cast<const uint8_t*>(record + 10));
    // Both end colours are 0xF800, stored low byte first, so whichever index a texel has it
    // decodes to full red.
    const uint8_t redBlock[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // DXT1 packs 4 x 4 texels into 8 bytes, so an 8 x 8 level needs 2 x 2 blocks.
    for (int block = 0; block < 4; ++block)
        file.insert(file.end(), redBlock, redBlock + 8);
    return file;
}

TEST_F(Texture2DDeviceTest, ACrunchedTextureUploadsItsDecodedBlocksAndExtractsAsPixels)
{
    const std::vector<uint8_t> container = RedCrunchContainer();
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT1Crunched, kTexture2DCreateNone, 1, 1, 0));
    EXPECT_EQ(texture->GetCompleteImageSize(), 0) << "crunched sizes come from their data";
    // The texels a loaded crunched texture holds: the container itself.
    TextureImageData* data = const_cast<TextureImageData*>(texture->GetImageData());
    // InitTexture cannot know how large a crunched payload is, so the record is allocated again
    // with the container's own length before the bytes are copied in.
    ASSERT_TRUE(data->Allocate(kMemTexture, 8, 8, kTexFormatDXT1Crunched, container.size(), 1, 1, false, true));
    std::memcpy(data->GetData(), container.data(), container.size());

    texture->UploadTexture(false);
    ASSERT_EQ(device.uploads.size(), 1u);
    const test::KeptUpload& upload = device.uploads[0];
    EXPECT_EQ(upload.upload.format, GetGraphicsFormat(kTexFormatDXT1, kTexColorSpaceLinear));
    EXPECT_EQ(upload.upload.uploadFlags & kUploadTextureDataStaysValid, 0u) << "the decoded copy does not outlive the call";
    EXPECT_EQ(upload.upload.mipCount, 1);
    // The decoder hands back a whole chain's buffer; the level sent is its first 32 bytes.
    ASSERT_GE(upload.bytes.size(), 32u);
    // Byte 1 of a block is the high byte of its first end colour, so offsets 1, 9, 17 and 25 must
    // hold 0xF8 if the four blocks arrived decoded and in place.
    for (size_t block = 0; block < 4; ++block)
        EXPECT_EQ(upload.bytes[block * 8 + 1], 0xF8) << block;

    ImageBuffer pixels;
    pixels.Allocate(8, 8, kTexFormatRGBA32);
    // Extraction starts from the stored container and not from the upload, so this checks the
    // second way through the decoder, down to RGBA32 pixels.
    ASSERT_TRUE(texture->ExtractImage(pixels, kBlitModeCopy, false, 0));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(test::TexelAt(pixels.GetData(), 8, x, y), (test::Texel{255, 0, 0, 255})) << x << "," << y;
    pixels.Free();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
