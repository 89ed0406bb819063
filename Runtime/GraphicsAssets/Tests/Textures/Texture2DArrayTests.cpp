// Texture2DArray: creation against the device's limits, the element-major layout, pixel access
// of one mip of one element, uploads in the colour space's format and the stored form (against
// hand-written bytes, through the asset writer in both byte orders and from hostile objects).
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Gives the tests a device that supports arrays up to 4096 texels a side and 256 elements. The
// expected messages quote these two limits, so changing them here means changing the messages too.
class Texture2DArrayTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        // The capabilities are a shared instance, written after the base set-up so that the values
        // here are the ones in force when the test body runs.
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.shaderCaps |= kShaderRequire2DArray;
        caps.maxTextureSize = 4096;
        caps.maxTextureArraySlices = 256;
    }
    Texture2DArray* MakeArray() { return MakeTexture<Texture2DArray>(); }
    void DestroyArray(Texture2DArray* texture) { Destroy(texture); }
};

TEST_F(Texture2DArrayTest, CreationIsBoundedByTheDevicesLimitsWithTheirMessages)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        int32_t depth;
        TextureFormat format;
        // Whether the device supports 2D arrays while this row runs.
        bool arrays;
        // Null when the creation must succeed; otherwise the one message that must be logged.
        const char* message;
    };
    // The first row sits exactly on both limits, and with one-byte texels and a height of 1 it
    // needs only 4096 x 256 bytes, or 1 MB. The range rows step just outside a limit or below 1,
    // such as 4097 or 257.
    const Case cases[] = {
        {4096, 1, 256, kTexFormatAlpha8, true, nullptr},
        {4, 4, 4, kTexFormatRGBA32, false, "Texture2DArray is not supported on this platform/GPU"},
        {4, 4, 4, static_cast<TextureFormat>(37), true, "Invalid texture format (37) for Texture2DArray"},
        {0, 4, 4, kTexFormatRGBA32, true, "Texture2DArray has out of range width (got 0 max supported 4096)"},
        {4097, 4, 4, kTexFormatRGBA32, true, "Texture2DArray has out of range width (got 4097 max supported 4096)"},
        {4, -2, 4, kTexFormatRGBA32, true, "Texture2DArray has out of range height (got -2 max supported 4096)"},
        {4, 4, 0, kTexFormatRGBA32, true, "Texture2DArray has out of range depth (got 0 max supported 256)"},
        {4, 4, 257, kTexFormatRGBA32, true, "Texture2DArray has out of range depth (got 257 max supported 256)"},
        // 4096 × 4096 RGBAFloat is 256 MB an element: eight of them reach 2 GB exactly.
        {4096, 4096, 8, kTexFormatRGBAFloat, true, "Texture2DArray is too large; only support up to 2GB sizes"},
        {4, 4, 2, kTexFormatDXT5, true, nullptr},
    };
    for (const Case& c : cases)
    {
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        // The bit is set or cleared for each row because the capabilities outlive the row: without
        // setting it again, the rows after the unsupported one would fail for the wrong reason.
        caps.shaderCaps = c.arrays ? caps.shaderCaps | kShaderRequire2DArray : caps.shaderCaps & ~uint32_t(kShaderRequire2DArray);
        Texture2DArray* texture = MakeArray();
        test::LogCapture log;
        EXPECT_EQ(texture->InitTexture(c.width, c.height, c.depth, c.format, false), c.message == nullptr) << c.width << "x" << c.depth;
        if (c.message != nullptr)
        {
            // Exactly one record means that creation stops at the first failed check, and the null
            // image data below that a refused array holds no buffer.
            ASSERT_EQ(log.Records().size(), 1u) << c.message;
            EXPECT_EQ(log.Records()[0].message, c.message);
            EXPECT_EQ(log.Records()[0].instanceID, texture->GetInstanceID());
            EXPECT_EQ(texture->GetImageData(), nullptr);
        }
        DestroyArray(texture);
    }
}

TEST_F(Texture2DArrayTest, ElementsFollowEachOtherWithTheirMipsAndStartAsFF)
{
    Texture2DArray* texture = MakeArray();
    ASSERT_TRUE(texture->InitTexture(256, 256, 4, kTexFormatRGBA32, true));
    // 256 halves eight times before it reaches 1, which makes nine levels.
    EXPECT_EQ(texture->GetMipmapCount(), 9);
    // The nine levels hold 65536 + 16384 + ... + 1 = 87381 texels, at 4 bytes each. The full image
    // data is four such elements, 1398096 bytes, with no padding between them.
    EXPECT_EQ(texture->GetElementSize(), 349524u);
    EXPECT_EQ(texture->GetImageDataSize(), 1398096u);
    // The offset skips two whole elements and then mip 0 of the third, 256 x 256 x 4 = 262144
    // bytes.
    EXPECT_EQ(texture->GetImageOffset(2, 1), 2u * 349524 + 262144);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(texture->GetImageData()) % 32, 0u);
    const uint8_t* data = texture->GetImageData();
    EXPECT_TRUE(std::all_of(data, data + 1398096, [](uint8_t b) { return b == 0xFF; }));

    // Element 2, mip 1 is 128 × 128 at its offset; its neighbours stay untouched.
    std::vector<ColorRGBA32> colors(128 * 128);
    // Red holds the low byte of the index and green the high bits, so each of the 16384 colours is
    // different and a misplaced row or texel shows up in the comparison.
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), 2, 1);
    texture->SetPixels32(int32_t(colors.size()), colors.data(), 2, 1);
    const uint8_t* written = data + 2 * 349524 + 262144;
    EXPECT_EQ(std::memcmp(written, colors.data(), colors.size() * 4), 0);
    // This byte is the last of mip 0 and the one checked next is the first of mip 2. Both must
    // keep the initial 0xFF, which shows the write stayed within its 65536 bytes.
    EXPECT_EQ(written[-1], 0xFF);
    EXPECT_EQ(written[colors.size() * 4], 0xFF);
    // A buffer larger than the mip is accepted when reading; only the first 16384 entries are
    // compared.
    std::vector<ColorRGBA32> back(128 * 128 + 5);
    ASSERT_TRUE(texture->GetPixels32(int32_t(back.size()), back.data(), 2, 1));
    EXPECT_EQ(std::memcmp(back.data(), colors.data(), colors.size() * 4), 0);
}

TEST_F(Texture2DArrayTest, PixelAccessChecksDataElementMipAndCountInOrder)
{
    Texture2DArray* texture = MakeArray();
    std::vector<ColorRGBA32> colors(16);
    std::vector<ColorRGBA> floats(16);
    {
        test::LogCapture log;
        // InitTexture has not run yet, so the missing data is reported and no message about
        // element or mip follows.
        EXPECT_FALSE(texture->GetPixels32(16, colors.data(), 0, 0));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Texture2DArray has no data"});
    }
    ASSERT_TRUE(texture->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    struct Case
    {
        int32_t count;
        int32_t element;
        int32_t mip;
        const char* message;
    };
    // The array has elements 0 to 2 and mips of 4 x 4, 2 x 2 and 1 x 1. The smallest buffer
    // depends on the mip: 4 colours are enough for mip 1, while 15 are too few for mip 0. A count
    // of 0 is a quiet refusal, returning false without a message.
    const Case getCases[] = {
        {16, 3, 0, "Invalid Texture2DArray array element (has 3 elements, got index 3)"},
        {16, -1, 0, "Invalid Texture2DArray array element (has 3 elements, got index -1)"},
        {16, 0, 3, "Invalid Texture2DArray mip level (has 3 mips, got mip 3)"},
        {15, 0, 0, "GetPixels called with insufficient pixel buffer size (15), must be at least 4x4"},
        {3, 1, 1, "GetPixels called with insufficient pixel buffer size (3), must be at least 2x2"},
        {0, 0, 0, nullptr},
        {4, 2, 1, nullptr},
    };
    for (const Case& c : getCases)
    {
        test::LogCapture log;
        const bool read = texture->GetPixels(c.count, floats.data(), c.element, c.mip);
        // The row with a count of 0 has no message either, so a missing message alone does not
        // mean that the read succeeded.
        EXPECT_EQ(read, c.message == nullptr && c.count != 0) << c.count << " " << c.element << " " << c.mip;
        EXPECT_EQ(log.Messages(), c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
    {
        test::LogCapture log;
        EXPECT_FALSE(texture->GetPixels32(15, colors.data(), 0, 0));
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"GetPixels32 called with insufficient pixel buffer size (15), must be at least 4x4"});
    }
    {
        test::LogCapture log;
        // Writing has a message of its own for a wrong count, and the texel checked below keeps
        // its initial 0xFF because the call is refused before anything is stored.
        texture->SetPixels32(15, colors.data(), 0, 0);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"SetPixels32 called with invalid number of pixels in the array"});
        EXPECT_EQ(texture->GetImageData()[0], 0xFF);
    }
    // Float colours through the pixel writer: element 1, mip 2 (1 × 1).
    const ColorRGBA one(1.0f, 0.0f, 0.5f, 1.0f);
    // Mip 2 is a single texel, so one colour fills it. Red 1.0 is stored as 255 and green 0.0 as 0
    // in the texel's first two bytes.
    texture->SetPixels(1, &one, 1, 2);
    EXPECT_EQ(texture->GetImageData()[texture->GetImageOffset(1, 2)], 255);
    EXPECT_EQ(texture->GetImageData()[texture->GetImageOffset(1, 2) + 1], 0);
}

TEST_F(Texture2DArrayTest, UploadsElementsInTheColourSpacesFormat)
{
    struct Case
    {
        int32_t projectSpace;
        int32_t textureSpace;
        TextureColorSpace expected;
    };
    // The sRGB format is expected only when the project is linear and the texture is marked sRGB.
    // In a gamma project even a texture marked sRGB is uploaded in the linear format.
    const Case cases[] = {
        {kColorSpaceLinear, kTexColorSpaceSRGB, kTexColorSpaceSRGB},
        {kColorSpaceLinear, kTexColorSpaceLinear, kTexColorSpaceLinear},
        {kColorSpaceGamma, kTexColorSpaceSRGB, kTexColorSpaceLinear},
    };
    for (const Case& c : cases)
    {
        const test::ScopedColorSpace space(c.projectSpace);
        Texture2DArray* texture = MakeArray();
        ASSERT_TRUE(texture->InitTexture(4, 2, 3, kTexFormatRGBA32, true));
        texture->SetColorSpaceMode(c.textureSpace);
        // Emptied so that the single upload expected below can only come from AwakeFromLoad, and
        // not from an earlier row or from the creation.
        device.arrayUploads.clear();
        texture->AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
        ASSERT_EQ(device.arrayUploads.size(), 1u);
        const test::KeptUpload& kept = device.arrayUploads[0];
        EXPECT_EQ(kept.upload.format, GetGraphicsFormat(kTexFormatRGBA32, c.expected)) << c.projectSpace << " " << c.textureSpace;
        EXPECT_EQ(kept.upload.dimension, kTexDim2DArray);
        EXPECT_EQ(kept.upload.width, 4);
        EXPECT_EQ(kept.upload.height, 2);
        EXPECT_EQ(kept.upload.depth, 3);
        // A 4 x 2 element has the levels 4 x 2, 2 x 1 and 1 x 1; the shorter side stops at 1 while
        // the longer one goes on halving.
        EXPECT_EQ(kept.upload.mipCount, 3);
        // (8 + 2 + 1) texels of 4 bytes an element.
        EXPECT_EQ(kept.upload.imageSize, 44u);
        // imageSize covers one element, but the bytes handed over cover the three of them: 3 x 44
        // = 132, still at their initial value.
        EXPECT_EQ(kept.bytes, std::vector<uint8_t>(3 * 44, 0xFF));
        EXPECT_EQ(kept.upload.uploadFlags, 0u);
        EXPECT_TRUE(texture->IsUploaded());
        DestroyArray(texture);
    }
    // Alpha8 has no sRGB entry: the linear one.
    {
        const test::ScopedColorSpace space(kColorSpaceLinear);
        Texture2DArray* texture = MakeArray();
        ASSERT_TRUE(texture->InitTexture(4, 4, 1, kTexFormatAlpha8, false));
        texture->SetColorSpaceMode(kTexColorSpaceSRGB);
        device.arrayUploads.clear();
        // This upload is started by Apply instead of a load; the format has to be chosen in the
        // same way on both routes.
        texture->Apply(false);
        ASSERT_EQ(device.arrayUploads.size(), 1u);
        EXPECT_EQ(device.arrayUploads[0].upload.format, GetGraphicsFormat(kTexFormatAlpha8, kTexColorSpaceLinear));
    }
}

TEST_F(Texture2DArrayTest, ACompressedArrayUploadsWithoutRebuildingItsMips)
{
    Texture2DArray* texture = MakeArray();
    ASSERT_TRUE(texture->InitTexture(8, 8, 2, kTexFormatDXT5, true));
    test::LogCapture log;
    // Passing true asks for the mips to be rebuilt. For a compressed format that step is reported
    // and left out, but the upload still goes ahead with the levels already in the image data.
    texture->Apply(true);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Rebuilding mipmaps of compressed 2DArray textures is not supported"});
    ASSERT_EQ(device.arrayUploads.size(), 1u);
    // 8×8, 4×4, 2×2 and 1×1 DXT5 levels: 64 + 16 + 16 + 16 bytes.
    EXPECT_EQ(device.arrayUploads[0].upload.imageSize, 112u);
    // Two elements of 112 bytes each.
    EXPECT_EQ(device.arrayUploads[0].bytes.size(), 224u);
}

// Adds a temporary folder and an object store, so that arrays can be written to an asset file and
// loaded back by file path and path ID. Objects made by loading are tracked here and deleted at
// the end of the test.
class Texture2DArrayFileTest : public Texture2DArrayTest
{
protected:
    void SetUp() override
    {
        Texture2DArrayTest::SetUp();
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
    }
    void TearDown() override
    {
        // The loaded objects are deleted while the object store still exists; the base class is
        // taken down last, the reverse of the set-up order.
        for (InstanceID instanceID : m_Loaded)
            DeleteObjectByInstanceID(instanceID, false);
        DestroyObjectStore();
        Texture2DArrayTest::TearDown();
    }
    // Turns the path and path ID into an instance ID and loads through that. Returns null when
    // nothing could be loaded or when the object is of another type.
    Texture2DArray* Load(const std::string& path, int64_t pathID)
    {
        const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), pathID);
        Object* object = LoadObjectByInstanceID(instanceID);
        if (object == nullptr)
            return nullptr;
        // Recorded before the type check, so that an object of the wrong type is deleted in
        // TearDown too.
        m_Loaded.push_back(instanceID);
        return object->IsDerivedFrom(Texture2DArray::GetStaticTypeRecord()) ? static_cast<Texture2DArray*>(object) : nullptr;
    }
    test::TempFolder m_Folder;
    std::vector<InstanceID> m_Loaded;
};

TEST_F(Texture2DArrayFileTest, TheStoredBytesAreTheFieldsInTheirTableOrder)
{
    Texture2DArray* texture = MakeArray();
    // Two elements of a single one-byte texel give the shortest image data that still shows the
    // element order: 0xA1 for element 0 and 0xB2 for element 1.
    ASSERT_TRUE(texture->InitTexture(1, 1, 2, kTexFormatAlpha8, false));
    texture->GetWritableImageData()[0] = 0xA1;
    texture->GetWritableImageData()[1] = 0xB2;
    texture->SetColorSpaceMode(kTexColorSpaceSRGB);
    texture->SetName("T");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*texture);
    // The bytes are spelled out field by field, so a field that is moved, resized or aligned
    // differently changes the comparison. Strings and byte arrays start with a 32-bit count and
    // are padded to 4 bytes: "T" takes 4 + 4. The data size and the image data's own count are
    // both 2, the bytes of the two elements together.
    test::HandWrittenBytes expected;
    expected.Int32(1).Bytes({'T', 0, 0, 0});          // m_Name
    expected.Int32(4);                                 // m_ForcedFallbackFormat
    expected.Bytes({0, 0, 0, 0});                      // m_DownscaleFallback, align
    expected.Int32(1).Int32(1).Int32(2).Int32(1);      // m_Width, m_Height, m_Depth, m_Format
    expected.Int32(1);                                 // m_MipCount (no align)
    expected.UInt32(2);                                // m_DataSize
    expected.Int32(1).Int32(1).Float(0.0f);            // m_FilterMode, m_Aniso, m_MipBias
    expected.Int32(0).Int32(0).Int32(0);               // m_WrapU, m_WrapV, m_WrapW
    expected.Int32(1);                                 // m_ColorSpace
    expected.Bytes({1, 0, 0, 0});                      // m_IsReadable, align
    expected.Int32(2).Bytes({0xA1, 0xB2, 0, 0});       // image data, align
    expected.Int32(0).Int32(0).Int32(0);               // m_StreamData: offset, size, empty path
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
}

TEST_F(Texture2DArrayFileTest, AnArrayWrittenToAnAssetFileLoadsBackInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        Texture2DArray* original = MakeArray();
        ASSERT_TRUE(original->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
        original->SetName("Layers");
        original->SetColorSpaceMode(kTexColorSpaceSRGB);
        // The array holds 3 x 84 = 252 bytes. Since 13 is odd, i * 13 does not repeat within 256
        // steps, so each byte has its own value and swapped or shifted data cannot compare equal.
        uint8_t* data = original->GetWritableImageData();
        for (uint64_t i = 0; i < original->GetImageDataSize(); ++i)
            data[i] = static_cast<uint8_t>(i * 13);
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        // The first object added gets path ID 1, which is the ID passed to Load below.
        ASSERT_EQ(writer.AddObject(*original), 1);
        // Each byte order has its own file name, because Load finds objects by path and the first
        // loaded array stays alive until TearDown.
        const std::string path = m_Folder.Join(bigEndian ? "big.assets" : "little.assets");
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
        // Emptied before loading, so the one upload counted at the end shows that the load itself
        // sends the texture to the device.
        device.arrayUploads.clear();
        test::LogCapture log;
        Texture2DArray* loaded = Load(path, 1);
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
        EXPECT_EQ(std::string(loaded->GetName()), "Layers");
        EXPECT_EQ(loaded->GetDataDepth(), 3);
        EXPECT_EQ(loaded->GetMipmapCount(), 3);
        EXPECT_EQ(loaded->GetStoredColorSpace(), kTexColorSpaceSRGB);
        EXPECT_EQ(loaded->GetElementSize(), original->GetElementSize());
        ASSERT_EQ(loaded->GetImageDataSize(), original->GetImageDataSize());
        // The texels must come back byte for byte in both files: the byte order applies to the
        // numeric fields around them, not to the image data.
        EXPECT_EQ(std::memcmp(loaded->GetImageData(), original->GetImageData(), original->GetImageDataSize()), 0);
        ASSERT_EQ(device.arrayUploads.size(), 1u);
    }
}

// Offsets in the bytes of an array named "" (little-endian).
constexpr size_t kWidthOffset = 12;
// An empty name takes just its 4-byte count. The fallback format and the padded flag bring the
// total to 12, where the width starts; height, depth, format, mip count and data size then follow
// 4 bytes apart.
constexpr size_t kDepthOffset = 20;
constexpr size_t kFormatOffset = 24;
constexpr size_t kMipCountOffset = 28;
constexpr size_t kDataSizeOffset = 32;
// After the data size at 32 come eight 4-byte slots: filter, aniso, mip bias, three wraps, colour
// space and the padded readable flag. That gives 36 + 32 = 68, the count in front of the texels.
constexpr size_t kByteCountOffset = 68;

// Overwrites four bytes in place, in the byte order of the machine. The offset must leave at least
// four bytes before the end of the array, as nothing is resized here.
void PutInt32(dynamic_array<uint8_t>& bytes, size_t offset, int32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

TEST_F(Texture2DArrayFileTest, AnObjectWhoseSizesDoNotDescribeItsBytesKeepsNoTexelsAndSaysSo)
{
    // Left unnamed on purpose: a name would move the later fields and the offsets above would no
    // longer point at them.
    Texture2DArray* source = MakeArray();
    ASSERT_TRUE(source->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    const dynamic_array<uint8_t> valid = test::WriteObjectBytes(*source);
    int32_t storedCount = 0;
    std::memcpy(&storedCount, valid.data() + kByteCountOffset, 4);
    // Two elements of 21 texels at 4 bytes make 168. Finding that number at its offset confirms
    // the layout before the rows start to overwrite fields.
    ASSERT_EQ(storedCount, 2 * (16 + 4 + 1) * 4) << "the offsets follow the stored layout";
    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // Each row makes one field disagree with the 168 stored bytes. A width of 8 with three mips
    // needs 32 + 8 + 2 = 42 texels an element, 336 bytes in total; a depth of 3 needs 252.
    const Case cases[] = {
        {"width larger than the texels", kWidthOffset, 8},
        {"more elements than the texels", kDepthOffset, 3},
        {"negative depth", kDepthOffset, -2},
        {"invalid format", kFormatOffset, 37},
        {"a format of larger texels", kFormatOffset, kTexFormatRGBAFloat},
        {"no mips", kMipCountOffset, 0},
        {"more mips than the chain", kMipCountOffset, 4},
        {"a data size that is not the texels'", kDataSizeOffset, 100},
        {"byte count short of the texels", kByteCountOffset, 40},
    };
    for (const Case& c : cases)
    {
        // Each row starts from a fresh copy of the valid bytes, so exactly one field is wrong at a
        // time.
        dynamic_array<uint8_t> bytes(valid, kMemTempAlloc);
        PutInt32(bytes, c.offset, c.value);
        Texture2DArray* texture = MakeArray();
        test::LogCapture log;
        test::ReadObjectBytes(bytes, *texture);
        EXPECT_EQ(texture->GetImageData(), nullptr) << c.what;
        // The element size is cleared along with the texels, so no size is left that describes
        // data the array does not have.
        EXPECT_EQ(texture->GetElementSize(), 0u) << c.what;
        EXPECT_TRUE(log.ContainsFor("does not match its size", texture->GetInstanceID())) << c.what;
        // Waking the array after a rejected read has to work without image data, just as it would
        // at the end of a real load.
        texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
        DestroyArray(texture);
    }
    // A data size of 0 keeps the texels but no element size: nothing is uploaded.
    {
        dynamic_array<uint8_t> bytes(valid, kMemTempAlloc);
        PutInt32(bytes, kDataSizeOffset, 0);
        Texture2DArray* texture = MakeArray();
        test::ReadObjectBytes(bytes, *texture);
        EXPECT_NE(texture->GetImageData(), nullptr);
        EXPECT_EQ(texture->GetElementSize(), 0u);
        device.arrayUploads.clear();
        texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
        EXPECT_TRUE(device.arrayUploads.empty());
    }
    // The unchanged bytes are read last as a control: they load with an element size of 21 x 4 =
    // 84, so the refusals above come from the altered fields and not from the way the bytes are
    // read.
    Texture2DArray* texture = MakeArray();
    test::ReadObjectBytes(valid, *texture);
    ASSERT_NE(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetElementSize(), 84u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
