// CubemapArray: creation against the device's limits (the layer limit counted in cubes), the
// element-major face layout, pixel access of one mip of one face of one element, uploads and
// the stored form (against hand-written bytes and from hostile objects).
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Gives each test a device that supports cube arrays with known limits. The 2048 layers allow 341
// cubes, as 341 * 6 is 2046 and one more cube would need 2052.
class CubemapArrayTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the capability values below are the ones in force when
        // the test body starts.
        test::TextureTest::SetUp();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.shaderCaps |= kShaderRequireCubeArray;
        caps.maxTextureSize = 2048;
        caps.maxTextureArraySlices = 2048;
    }
    CubemapArray* MakeArray() { return MakeTexture<CubemapArray>(); }
    void DestroyArray(CubemapArray* texture) { Destroy(texture); }
};

TEST_F(CubemapArrayTest, CreationIsBoundedByTheDevicesLimitsWithTheirMessages)
{
    struct Case
    {
        int32_t faceSize;
        int32_t height;
        int32_t count;
        TextureFormat format;
        bool cubeArrays;
        int32_t layers;
        // Null means that creation must succeed; otherwise this is the exact text of the one
        // message expected.
        const char* message;
    };
    const Case cases[] = {
        {4, 4, 341, kTexFormatAlpha8, true, 2048, nullptr},
        {4, 4, 1, kTexFormatRGBA32, false, 2048, "TextureCubeArray is not supported on this platform/GPU"},
        {4, 4, 1, static_cast<TextureFormat>(40), true, 2048, "Invalid texture format (40) for TextureCubeArray"},
        {0, 4, 1, kTexFormatRGBA32, true, 2048, "TextureCubeArray has out of range width (got 0 max supported 2048)"},
        {2049, 4, 1, kTexFormatRGBA32, true, 2048, "TextureCubeArray has out of range width (got 2049 max supported 2048)"},
        {4, 0, 1, kTexFormatRGBA32, true, 2048, "TextureCubeArray has out of range height (got 0 max supported 2048)"},
        {4, 4, 0, kTexFormatRGBA32, true, 2048, "TextureCubeArray has out of range cubemap count (got 0 max supported 341)"},
        {4, 4, 342, kTexFormatRGBA32, true, 2048, "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
        // 6 × n computed in 32 bits would wrap to a small number here.
        {4, 4, 357913942, kTexFormatRGBA32, true, 2048, "TextureCubeArray has out of range cubemap count (got 357913942 max supported 341)"},
        // 86 cubes of 1024² RGBA32 faces (6 × 4 MiB each) pass 2 GB; nothing is allocated.
        {1024, 1024, 86, kTexFormatRGBA32, true, 1024, "TextureCubeArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        // The capabilities object is shared by all rounds of the loop, so both the support bit and
        // the layer limit are set again each time. Without that, the case that clears the bit
        // would make the following ones fail for the wrong reason.
        caps.shaderCaps = c.cubeArrays ? caps.shaderCaps | kShaderRequireCubeArray : caps.shaderCaps & ~uint32_t(kShaderRequireCubeArray);
        caps.maxTextureArraySlices = c.layers;
        CubemapArray* texture = MakeArray();
        // The capture starts after the texture is made, so it holds only what InitTexture and the
        // checks after it log.
        test::LogCapture log;
        EXPECT_EQ(texture->InitTexture(c.faceSize, c.height, c.count, c.format, false), c.message == nullptr) << c.faceSize << " " << c.count;
        if (c.message != nullptr)
        {
            // A fatal check, because the lines below read the first record and must not run on an
            // empty list.
            ASSERT_EQ(log.Records().size(), 1u) << c.message;
            EXPECT_EQ(log.Records()[0].message, c.message);
            EXPECT_EQ(log.Records()[0].instanceID, texture->GetInstanceID());
            // A refused creation must leave no pixel memory behind, including the case that fails
            // only on total size: 86 * 24 MiB is 2064 MiB, while its 516 layers are within the
            // limit of 1024.
            EXPECT_EQ(texture->GetImageData(), nullptr);
        }
        DestroyArray(texture);
    }
}

TEST_F(CubemapArrayTest, FacesOfEachElementFollowEachOtherWithTheirMipsAndStartAsFF)
{
    CubemapArray* texture = MakeArray();
    ASSERT_TRUE(texture->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    EXPECT_EQ(texture->GetMipmapCount(), 3);
    // (16 + 4 + 1) texels of 4 bytes a face, twelve faces.
    EXPECT_EQ(texture->GetFaceByteSize(), 84u);
    EXPECT_EQ(texture->GetImageDataSize(), 12u * 84);
    EXPECT_EQ(texture->GetImageCount(), 12);
    // The arguments are element, face, mip. Element 1, face 2 is image 1 * 6 + 2 = 8, and mip 1
    // starts after the 16 * 4 = 64 bytes of mip 0, which gives 8 * 84 + 64 = 736.
    EXPECT_EQ(texture->GetImageOffset(1, 2, 1), (6u + 2) * 84 + 64);
    const uint8_t* data = texture->GetImageData();
    EXPECT_TRUE(std::all_of(data, data + 12 * 84, [](uint8_t b) { return b == 0xFF; }));

    // Face 2 of element 1, mip 1 (2 × 2).
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    // Here the face comes before the element, the reverse of GetImageOffset. Swapping them would
    // address face 1 of element 2, which this array of two cubes does not have.
    texture->SetPixels32(4, colors, 2, 1, 1);
    const uint8_t* written = data + (6 + 2) * 84 + 64;
    EXPECT_EQ(std::memcmp(written, colors, 16), 0);
    // The neighbouring bytes are the end of mip 0 and the start of mip 2 of the same face. Both
    // must keep their initial value, so the write covers exactly its 16 bytes.
    EXPECT_EQ(written[-1], 0xFF);
    EXPECT_EQ(written[16], 0xFF);
    ColorRGBA32 back[6];
    // The buffer may be larger than the mip: room for 6 colours is accepted for 4 texels, and only
    // the first four are compared.
    ASSERT_TRUE(texture->GetPixels32(6, back, 2, 1, 1));
    EXPECT_EQ(std::memcmp(back, colors, 16), 0);
}

TEST_F(CubemapArrayTest, PixelAccessChecksDataFaceElementMipAndCountInOrder)
{
    CubemapArray* texture = MakeArray();
    // One more than the 16 texels of mip 0, so the case that passes a count of 17 still names a
    // buffer of that length.
    std::vector<ColorRGBA32> colors(17);
    {
        test::LogCapture log;
        // Before InitTexture there is no valid element either, yet the single message is about
        // missing data, so that check comes first.
        texture->SetPixels32(16, colors.data(), 0, 0, 0);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"CubemapArray has no data"});
    }
    ASSERT_TRUE(texture->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    struct Case
    {
        int32_t count;
        int32_t face;
        int32_t element;
        int32_t mip;
        const char* message;
    };
    // The first five cases each get one argument wrong, so the message can be tied to it. The last
    // has three bad indices but a count of 0, which returns silently before any index is looked
    // at.
    const Case cases[] = {
        {16, 6, 0, 0, "Invalid CubemapArray face 6"},
        {16, -1, 0, 0, "Invalid CubemapArray face -1"},
        {16, 0, 2, 0, "Invalid CubemapArray array element (has 2 elements, got index 2)"},
        {16, 0, 0, 3, "Invalid CubemapArray mip level (has 3 mips, got mip 3)"},
        {17, 0, 0, 0, "SetPixels32 called with invalid number of pixels in the array"},
        {0, 9, 9, 9, nullptr},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        texture->SetPixels32(c.count, colors.data(), c.face, c.element, c.mip);
        EXPECT_EQ(log.Messages(), c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.face;
        // The first byte belongs to face 0 of element 0, mip 0, the target of the call with 17
        // pixels, so a refused write must not have started copying.
        EXPECT_EQ(texture->GetImageData()[0], 0xFF);
    }
    test::LogCapture log;
    std::vector<ColorRGBA> floats(16);
    // Reading needs at least the texel count of the mip: 16 for mip 0, and 4 for the 2 by 2 mip 1
    // in the next call. Both report failure through the return value as well as the log.
    EXPECT_FALSE(texture->GetPixels(15, floats.data(), 0, 0, 0));
    EXPECT_FALSE(texture->GetPixels32(3, colors.data(), 5, 1, 1));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"GetPixels called with insufficient pixel buffer size (15), must be at least 4x4",
                                                        "GetPixels32 called with insufficient pixel buffer size (3), must be at least 2x2"}));
}

TEST_F(CubemapArrayTest, UploadsEveryFaceInTheColourSpacesFormatWithoutForcingClamp)
{
    // Kept in a named variable so that it lives until the end of the test; a temporary would be
    // destroyed at the end of this line, before the upload.
    const test::ScopedColorSpace space(kColorSpaceLinear);
    CubemapArray* texture = MakeArray();
    ASSERT_TRUE(texture->InitTexture(2, 2, 3, kTexFormatRGBA32, true));
    texture->SetColorSpaceMode(kTexColorSpaceSRGB);
    texture->GetSettingsForWrite().wrapU = kTexWrapRepeat;
    texture->AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
    // Fatal, since the next line takes a reference to the first upload.
    ASSERT_EQ(device.cubeArrayUploads.size(), 1u);
    const test::KeptUpload& kept = device.cubeArrayUploads[0];
    EXPECT_EQ(kept.upload.dimension, kTexDimCubeArray);
    EXPECT_EQ(kept.upload.width, 2);
    // Depth counts cubes, not faces: 3 here, although 18 face images are sent.
    EXPECT_EQ(kept.upload.depth, 3);
    EXPECT_EQ(kept.upload.mipCount, 2);
    // One face with its mips takes (4 + 1) * 4 = 20 bytes, and the kept bytes are 18 such images.
    EXPECT_EQ(kept.upload.imageSize, 20u);
    EXPECT_EQ(kept.bytes, std::vector<uint8_t>(18 * 20, 0xFF));
    EXPECT_EQ(kept.upload.format, GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceSRGB));
    // Uploading must leave the wrap mode as the user set it; the check guards against a clamp
    // being written back into the settings.
    EXPECT_EQ(texture->GetSettings().wrapU, kTexWrapRepeat);

    // Unreadable: the texels go after the upload and pixel access says so; made unreadable
    // keeps the device texture through an unforced unload.
    texture->SetIsReadable(false);
    texture->Apply(false);
    EXPECT_EQ(texture->GetImageData(), nullptr);
    texture->SetMadeUnreadable(true);
    // No texels are left in memory to upload again, so dropping the device texture would lose the
    // picture. The argument false asks for the unforced unload.
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(texture->IsUploaded());
    test::LogCapture log;
    ColorRGBA32 one;
    // Mip 1 is a single texel, so the count and the indices are all valid and missing data is the
    // one reason left for refusal.
    texture->SetPixels32(1, &one, 0, 0, 1);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"CubemapArray has no data"});
}

TEST_F(CubemapArrayTest, TheStoredBytesAreTheFieldsInTheirTableOrder)
{
    CubemapArray* texture = MakeArray();
    // The smallest array possible: six faces of one byte each. Giving every face its own value
    // shows that they are stored in face order.
    ASSERT_TRUE(texture->InitTexture(1, 1, 1, kTexFormatAlpha8, false));
    for (int face = 0; face < 6; ++face)
        texture->GetWritableImageData()[face] = uint8_t(0xA0 + face);
    texture->SetName("T");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*texture);
    // The bytes carry no field names, so a field is known by its position alone. Adding, removing
    // or moving one changes every position after it, and this list must then change with it.
    test::HandWrittenBytes expected;
    // A string is its length followed by its characters, filled up with zeros to a multiple of
    // four: one letter takes 4 + 4 bytes.
    expected.Int32(1).Bytes({'T', 0, 0, 0});          // m_Name
    expected.Int32(4);                                 // m_ForcedFallbackFormat
    expected.Bytes({0, 0, 0, 0});                      // m_DownscaleFallback, align
    expected.Int32(1).Int32(1).Int32(1).Int32(1);      // m_Width, m_CubemapCount, m_Format, m_MipCount
    expected.UInt32(6);                                // m_DataSize
    expected.Int32(1).Int32(1).Float(0.0f);            // m_FilterMode, m_Aniso, m_MipBias
    expected.Int32(0).Int32(0).Int32(0);               // m_WrapU, m_WrapV, m_WrapW
    expected.Int32(0);                                 // m_ColorSpace
    expected.Bytes({1, 0, 0, 0});                      // m_IsReadable, align
    // The texels carry their own count besides m_DataSize, and the six bytes are padded to eight
    // so that the next field starts on a multiple of four.
    expected.Int32(6).Bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0, 0}); // image data, align
    expected.Int32(0).Int32(0).Int32(0);               // m_StreamData: offset, size, empty path
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    CubemapArray* again = MakeArray();
    test::ReadObjectBytes(written, *again);
    ASSERT_NE(again->GetImageData(), nullptr);
    // The face size is not among the stored fields, so loading has to work it out again: 6 bytes
    // over 6 faces gives 1.
    EXPECT_EQ(again->GetFaceByteSize(), 1u);
    EXPECT_EQ(again->GetImageData()[5], 0xA5);
}

// Offsets in the bytes of an array named "" (little-endian).
constexpr size_t kFaceSizeOffset = 12;
// The fields here are four bytes wide or padded to four, so offsets follow from the stored order:
// the count comes right after the width, and the format at 20 lies between it and the mip count at
// 24.
constexpr size_t kCountOffset = 16;
constexpr size_t kMipCountOffset = 24;
constexpr size_t kDataSizeOffset = 28;
// Nine four-byte slots run from the data size to the readable flag with its padding, so the count
// stands at 28 + 36 = 64.
constexpr size_t kByteCountOffset = 64;

// Overwrites four bytes in place and keeps the length. The copy works at any alignment, uses the
// byte order of the machine, and needs offset + 4 to lie within the data.
void PutInt32(dynamic_array<uint8_t>& bytes, size_t offset, int32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

TEST_F(CubemapArrayTest, AnObjectWhoseSizesDoNotDescribeItsBytesKeepsNoTexelsAndSaysSo)
{
    CubemapArray* source = MakeArray();
    ASSERT_TRUE(source->InitTexture(2, 2, 2, kTexFormatRGBA32, true));
    const dynamic_array<uint8_t> valid = test::WriteObjectBytes(*source);
    int32_t storedCount = 0;
    std::memcpy(&storedCount, valid.data() + kByteCountOffset, 4);
    // Guards the offsets above: if the layout changes, the value read is no longer 240 and the
    // test stops here instead of patching the wrong fields.
    ASSERT_EQ(storedCount, 12 * 20) << "the offsets follow the stored layout";
    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // Each value contradicts the 240 stored bytes in its own way. Face size 4 would need 12 * 80 =
    // 960 bytes, three cubes 360, and a 2 by 2 face has only two mips. The wrapping count times 6
    // is 4294967304, which is 8 in 32 bits and would look small enough to accept.
    const Case cases[] = {
        {"a larger face than the texels", kFaceSizeOffset, 4},
        {"more cubes than the texels", kCountOffset, 3},
        // Six times this count wraps a 32-bit product to a small one.
        {"a count whose faces wrap", kCountOffset, 715827884},
        {"a negative count", kCountOffset, -1},
        {"more mips than the chain", kMipCountOffset, 3},
        {"a data size that is not the texels'", kDataSizeOffset, 100},
        {"byte count short of the texels", kByteCountOffset, 40},
    };
    for (const Case& c : cases)
    {
        // Every case starts from a fresh copy of the valid bytes, so only one field is wrong at a
        // time.
        dynamic_array<uint8_t> bytes(valid, kMemTempAlloc);
        PutInt32(bytes, c.offset, c.value);
        CubemapArray* texture = MakeArray();
        test::LogCapture log;
        test::ReadObjectBytes(bytes, *texture);
        EXPECT_EQ(texture->GetImageData(), nullptr) << c.what;
        // A face size of 0 goes with the missing texels, so no later code can compute an offset
        // from the rejected sizes.
        EXPECT_EQ(texture->GetFaceByteSize(), 0u) << c.what;
        EXPECT_TRUE(log.ContainsFor("does not match its size", texture->GetInstanceID())) << c.what;
        // Waking the rejected object must be harmless and send nothing to the device; the check at
        // the end of the test counts uploads from these rounds too.
        texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
        DestroyArray(texture);
    }
    // A data size of 0: the texels are kept without a face size, and nothing is uploaded.
    dynamic_array<uint8_t> bytes(valid, kMemTempAlloc);
    PutInt32(bytes, kDataSizeOffset, 0);
    CubemapArray* texture = MakeArray();
    test::ReadObjectBytes(bytes, *texture);
    EXPECT_NE(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetFaceByteSize(), 0u);
    texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_TRUE(device.cubeArrayUploads.empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
