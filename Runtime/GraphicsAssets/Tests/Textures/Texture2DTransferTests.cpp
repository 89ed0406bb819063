// Texture2D's stored form: through the asset writer and the object store in both byte orders,
// against bytes written out by hand, from an older layout, and from hostile objects.
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TransferredTestClass.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Writes textures to asset files in a temporary folder and loads them back through the object
// store. The store is created after the base fixture is up and destroyed before the base goes
// down, and the loaded objects are deleted while it still exists.
class Texture2DFileTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a folder.
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
        // Messages that are logged once only would stay silent if an earlier test had already
        // raised them, so the record of them is emptied.
        ClearLogMessageOnceSet();
    }
    void TearDown() override
    {
        for (InstanceID instanceID : m_Loaded)
            DeleteObjectByInstanceID(instanceID, false);
        DestroyObjectStore();
        test::TextureTest::TearDown();
    }

    std::string Write(AssetFileWriter& writer, const char* name)
    {
        const std::string path = m_Folder.Join(name);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(writer.WriteFile(path.c_str())) << path;
        return path;
    }
    // Returns null both when nothing loads and when the object is of another class, so callers
    // need just the one null check.
    Texture2D* Load(const std::string& path, int64_t pathID)
    {
        const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), pathID);
        Object* object = LoadObjectByInstanceID(instanceID);
        if (object == nullptr)
            return nullptr;
        // Noted before the class is checked, so that TearDown also deletes an object of the wrong
        // class.
        m_Loaded.push_back(instanceID);
        return object->IsDerivedFrom(Texture2D::GetStaticTypeRecord()) ? static_cast<Texture2D*>(object) : nullptr;
    }

    // 8 x 4 RGBA32 with its chain, every byte its own, and every field away from its default.
    Texture2D* MakeStoredTexture()
    {
        Texture2D* texture = MakeTexture2D();
        EXPECT_TRUE(texture->InitTexture(8, 4, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0));
        uint8_t* texels = const_cast<uint8_t*>(texture->GetImageData()->GetData());
        // The chain 8x4, 4x2, 2x1, 1x1 has 43 texels, or 172 bytes. As 13 is odd, i * 13 + 1 does
        // not repeat modulo 256 within the first 256 bytes; byte 20 gives 261, stored as 5.
        for (uint64_t i = 0; i < texture->GetImageData()->GetImageSize(); ++i)
            texels[i] = static_cast<uint8_t>(i * 13 + 1);
        texture->SetName("Checker");
        texture->SetForcedFallbackFormat(kTexFormatRGB24);
        texture->SetDownscaleFallback(true);
        TextureSettings& settings = texture->GetSettingsForWrite();
        // The defaults are 1 for the filter and aniso and 0 for the rest. The three wrap modes
        // also differ from one another, so two swapped fields would show.
        settings.filterMode = 2;
        settings.aniso = 4;
        settings.mipBias = -0.5f;
        settings.wrapU = 1;
        settings.wrapV = 2;
        settings.wrapW = 3;
        texture->SetUsageMode(3);
        texture->SetColorSpaceMode(1);
        return texture;
    }

    test::TempFolder m_Folder;
    // Instance ids of the objects that Load obtained, which TearDown deletes.
    std::vector<InstanceID> m_Loaded;
};

// Fields are compared with EXPECT so that one run reports every difference; ASSERT guards the byte
// comparison at the end.
void ExpectSameTexture(const Texture2D& loaded, const Texture2D& original)
{
    // Making one side a std::string compares the text of the names and not their addresses.
    EXPECT_EQ(std::string(loaded.GetName()), original.GetName());
    EXPECT_EQ(loaded.GetForcedFallbackFormat(), original.GetForcedFallbackFormat());
    EXPECT_EQ(loaded.GetDownscaleFallback(), original.GetDownscaleFallback());
    EXPECT_EQ(loaded.GetDataWidth(), original.GetDataWidth());
    EXPECT_EQ(loaded.GetDataHeight(), original.GetDataHeight());
    EXPECT_EQ(loaded.GetTextureFormat(), original.GetTextureFormat());
    EXPECT_EQ(loaded.GetCompleteImageSize(), original.GetCompleteImageSize());
    EXPECT_EQ(loaded.GetMipmapCount(), original.GetMipmapCount());
    EXPECT_EQ(loaded.GetImageCount(), original.GetImageCount());
    EXPECT_EQ(loaded.IsReadable(), original.IsReadable());
    EXPECT_EQ(loaded.GetDimension(), original.GetDimension());
    const TextureSettings& a = loaded.GetSettings();
    const TextureSettings& b = original.GetSettings();
    EXPECT_EQ(a.filterMode, b.filterMode);
    EXPECT_EQ(a.aniso, b.aniso);
    // Exact comparison is fine here, as a bias of -0.5 has an exact binary form and is stored as a
    // float.
    EXPECT_EQ(a.mipBias, b.mipBias);
    EXPECT_EQ(a.wrapU, b.wrapU);
    EXPECT_EQ(a.wrapV, b.wrapV);
    EXPECT_EQ(a.wrapW, b.wrapW);
    EXPECT_EQ(loaded.GetUsageMode(), original.GetUsageMode());
    EXPECT_EQ(loaded.GetStoredColorSpace(), original.GetStoredColorSpace());
    ASSERT_NE(loaded.GetImageData(), nullptr);
    // A different size would let memcmp read past the shorter image, so the test of the bytes is
    // not reached then. The image size leaves out the slack, which is not part of the stored
    // texels.
    ASSERT_EQ(loaded.GetImageData()->GetImageSize(), original.GetImageData()->GetImageSize());
    EXPECT_EQ(std::memcmp(loaded.GetImageData()->GetData(), original.GetImageData()->GetData(),
                          static_cast<size_t>(original.GetImageData()->GetImageSize())),
              0);
}

TEST_F(Texture2DFileTest, ATextureWrittenToAnAssetFileLoadsBackFieldForFieldInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        Texture2D* original = MakeStoredTexture();
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        // The result is the object's path id in the file, the same 1 that Load is given below.
        ASSERT_EQ(writer.AddObject(*original), 1);
        const std::string path = Write(writer, bigEndian ? "big.assets" : "little.assets");
        // Drops earlier uploads, so the count after loading covers the load alone.
        device.uploads.clear();
        test::LogCapture log;
        Texture2D* loaded = Load(path, 1);
        ASSERT_NE(loaded, nullptr) << bigEndian;
        ExpectSameTexture(*loaded, *original);
        EXPECT_TRUE(log.Messages().empty());
        // Loading uploads it.
        ASSERT_EQ(device.UploadsTo(loaded->GetMainTextureID()).size(), 1u);
        // 8 x 4 has four levels: 8x4, 4x2, 2x1 and 1x1.
        EXPECT_EQ(device.UploadsTo(loaded->GetMainTextureID())[0].upload.mipCount, 4);
    }
}

TEST_F(Texture2DFileTest, TheStoredBytesAreTheFieldsInTheirTableOrder)
{
    Texture2D* texture = MakeTexture2D();
    // Two one-byte texels, so the data does not end on a multiple of 4 and the padding behind it
    // becomes visible.
    ASSERT_TRUE(texture->InitTexture(2, 1, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0));
    uint8_t* texels = const_cast<uint8_t*>(texture->GetImageData()->GetData());
    texels[0] = 0xA1;
    texels[1] = 0xB2;
    texture->SetName("T");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*texture);
    test::HandWrittenBytes expected;
    // A string is its length, its characters and zeros up to a multiple of 4: 8 bytes for a name
    // of one letter.
    expected.Int32(1).Bytes({'T', 0, 0, 0});          // m_Name
    expected.Int32(4);                                 // m_ForcedFallbackFormat
    expected.Bytes({0, 0, 0, 0});                      // m_DownscaleFallback, align
    // The complete size is 2 x 1 x 1 byte = 2, and 1 is the value of kTexFormatAlpha8.
    expected.Int32(2).Int32(1).Int32(2).Int32(1);      // m_Width, m_Height, m_CompleteImageSize, m_TextureFormat
    expected.Int32(1);                                 // m_MipCount
    expected.Bytes({1, 0, 0, 0});                      // m_IsReadable, align
    expected.Int32(1).Int32(2);                        // m_ImageCount, m_TextureDimension
    expected.Int32(1).Int32(1).Float(0.0f);            // m_FilterMode, m_Aniso, m_MipBias
    expected.Int32(0).Int32(0).Int32(0);               // m_WrapU, m_WrapV, m_WrapW
    expected.Int32(0).Int32(0);                        // m_LightmapFormat, m_ColorSpace
    // The count covers the two texels and neither the alignment zeros nor the slack of the buffer
    // in memory.
    expected.Int32(2).Bytes({0xA1, 0xB2, 0, 0});       // image data, align
    expected.Int32(0).Int32(0).Int32(0);               // m_StreamData: offset, size, empty path
    // Comparing whole vectors also catches surplus bytes after the last field.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
}

// A texture of the first stored layout: "m_MipMap" in place of the mip count.
class Texture2DVersion1 : public test::TransferredTestClass<Texture2DVersion1>
{
public:
    explicit Texture2DVersion1(MemoryLabel label) : TransferredTestClass(label) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // For the other kinds of transfer the body is empty: this class can write its bytes and
        // describe its layout, but it does not read.
        if constexpr (kIsBinaryWriteKind<TransferFunction> || kIsTypeTreeBuildKind<TransferFunction>)
        {
            // Marks the data as the first layout, so that Texture2D on loading can tell it from
            // the current one. The calls below fix the order of the bytes and must stay as they
            // are.
            transfer.SetVersion(1);
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(m_Width, "m_Width");
            transfer.Transfer(m_Height, "m_Height");
            transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize");
            transfer.Transfer(m_TextureFormat, "m_TextureFormat");
            transfer.Transfer(m_MipMap, "m_MipMap");
            transfer.Transfer(m_IsReadable, "m_IsReadable");
            // The two bools take one byte each, so two bytes of padding follow before the next
            // integer.
            transfer.Align();
            transfer.Transfer(m_ImageCount, "m_ImageCount");
            transfer.Transfer(m_TextureDimension, "m_TextureDimension");
            transfer.Transfer(m_TextureSettings, "m_TextureSettings");
            int32_t size = static_cast<int32_t>(m_Texels.size());
            // The byte count goes first and the raw texels follow, the same form as the image data
            // of the current layout.
            transfer.TransferTypelessDataHeader(size, "image data", kMetaFlagHiddenPart);
            transfer.TransferTypelessData(static_cast<uint32_t>(size), m_Texels.data());
        }
    }

    String m_Name{"Old"};
    int32_t m_Width = 64;
    int32_t m_Height = 32;
    // One byte a texel over 7 levels: 2048 + 512 + 128 + 32 + 8 + 2 + 1 = 2731.
    int32_t m_CompleteImageSize = static_cast<int32_t>(CalculateImageSizeWithMips(64, 32, kTexFormatAlpha8, 7));
    int32_t m_TextureFormat = kTexFormatAlpha8;
    bool m_MipMap = true;
    bool m_IsReadable = true;
    int32_t m_ImageCount = 1;
    int32_t m_TextureDimension = 2;
    TextureSettings m_TextureSettings;
    // Sized from m_CompleteImageSize, so it has to be declared after it: members are initialised
    // in the order of their declaration.
    std::vector<uint8_t> m_Texels = std::vector<uint8_t>(static_cast<size_t>(m_CompleteImageSize), 0x5A);
};

void RegisterTexture2DVersion1()
{
    // Registers the class directly under Object and with an id of its own, so it does not collide
    // with the real Texture2D.
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&Texture2DVersion1::s_TypeRecord, &Object::s_TypeRecord, "Texture2DVersion1Layout",
                                                       918076, &ProduceObjectOfClass<Texture2DVersion1>, sizeof(Texture2DVersion1), false));
}
// Built during static initialisation, so the function is handed over before any test runs.
test::TestClassRegistration s_Texture2DVersion1Registration(&RegisterTexture2DVersion1);

TEST_F(Texture2DFileTest, AnOlderLayoutWithMipMapSetGetsTheFullChainOfItsPaddedSize)
{
    for (bool bigEndian : {false, true})
    {
        Texture2DVersion1* old = static_cast<Texture2DVersion1*>(ProduceObject(&Texture2DVersion1::s_TypeRecord, &Texture2DVersion1::s_TypeRecord,
                                                                              0, kMemBaseObject, CreationMode::kRegister));
        // Differs from the default 0, which lets the check after loading show that the settings
        // were read and not just left at their defaults.
        old->m_TextureSettings.wrapU = 1;
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        AssetFileObjectOptions options;
        // The file records class 28 in place of 918076, so the store creates a Texture2D from
        // these bytes. Under the class's own id, Load would not return a texture.
        options.classID = 28;
        ASSERT_EQ(writer.AddObject(*old, options), 1);
        // Deleted before the file is written: the writer works from what AddObject took and no
        // longer needs the object.
        Object::Delete(old);
        const std::string path = Write(writer, bigEndian ? "old-big.assets" : "old.assets");
        test::LogCapture log;
        Texture2D* loaded = Load(path, 1);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(std::string(loaded->GetName()), "Old");
        // The old layout stores just a flag, so the count is worked out from the size: 64, 32, 16,
        // 8, 4, 2, 1.
        EXPECT_EQ(loaded->GetMipmapCount(), 7);
        EXPECT_EQ(loaded->GetDataWidth(), 64);
        EXPECT_EQ(loaded->GetSettings().wrapU, 1);
        // If the texels were refused, the first logged message is printed as the reason.
        ASSERT_NE(loaded->GetImageData(), nullptr) << (log.Messages().empty() ? "" : log.Messages()[0]);
        EXPECT_EQ(loaded->GetImageData()->GetData()[100], 0x5A);
    }
}

// Offsets of the fields in the bytes of a texture named "" (little-endian).
constexpr size_t kWidthOffset = 12;
// The empty name takes its 4 length bytes, then come the fallback format and the padded bool, 4
// bytes each. That puts the width at 12 and the height at 16.
constexpr size_t kHeightOffset = 16;
constexpr size_t kCompleteSizeOffset = 20;
constexpr size_t kFormatOffset = 24;
constexpr size_t kMipCountOffset = 28;
// The mip count at 28 and the padded readable flag at 32 come before it.
constexpr size_t kImageCountOffset = 36;
// Ten 4-byte fields lie between offset 36 and here: image count, dimension, six settings, lightmap
// format and colour space. The texels start at 80.
constexpr size_t kByteCountOffset = 76;

// Overwrites four bytes in the byte order of the machine. The offset is not checked, so offset + 4
// must lie within the bytes.
void PutInt32(dynamic_array<uint8_t>& bytes, size_t offset, int32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

// One change to otherwise valid bytes: a field overwritten and, where truncateTo is not 0, the end
// cut off.
struct HostileCase
{
    const char* what;
    size_t offset;
    int32_t value;
    size_t truncateTo;
};

TEST_F(Texture2DFileTest, AnObjectWhoseSizesDoNotDescribeItsBytesKeepsNoTexelsAndSaysSo)
{
    Texture2D* source = MakeTexture2D();
    ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0));
    const dynamic_array<uint8_t> valid = test::WriteObjectBytes(*source);
    int32_t storedWidth = 0;
    std::memcpy(&storedWidth, valid.data() + kWidthOffset, 4);
    // If a field is added to or removed from the stored layout, this and the count check below
    // stop the test before it patches the wrong fields.
    ASSERT_EQ(storedWidth, 4) << "the offsets follow the stored layout";
    int32_t storedCount = 0;
    std::memcpy(&storedCount, valid.data() + kByteCountOffset, 4);
    ASSERT_EQ(storedCount, 64 + 16 + 4);

    // Each row makes one value contradict the rest. A width of 8 needs 8 x 4 x 4 = 128 bytes for
    // the first level alone, and RGBAFloat needs 4 x 4 x 16 = 256, while 84 are stored. The
    // truncated row leaves the count at 84 but keeps 20 texel bytes.
    const HostileCase cases[] = {
        {"width larger than the texels", kWidthOffset, 8, 0},
        {"height beyond any texture", kHeightOffset, 20000, 0},
        {"negative width", kWidthOffset, -4, 0},
        {"complete size above the bytes", kCompleteSizeOffset, 1 << 30, 0},
        {"invalid format", kFormatOffset, 37, 0},
        {"a format of larger texels", kFormatOffset, kTexFormatRGBAFloat, 0},
        {"no mips", kMipCountOffset, 0, 0},
        {"more mips than the chain", kMipCountOffset, 9, 0},
        {"two images", kImageCountOffset, 2, 0},
        {"byte count short of the image", kByteCountOffset, 40, 0},
        {"truncated inside the texels", kByteCountOffset, storedCount, kByteCountOffset + 4 + 20},
    };
    for (const HostileCase& c : cases)
    {
        // A fresh copy for each row, so changes do not add up.
        dynamic_array<uint8_t> bytes(valid, kMemTempAlloc);
        PutInt32(bytes, c.offset, c.value);
        // Cut after the patch, because PutInt32 needs the field to be inside the bytes.
        if (c.truncateTo != 0)
            bytes.resize_uninitialized(c.truncateTo);
        Texture2D* texture = MakeTexture2D();
        test::LogCapture log;
        test::ReadObjectBytes(bytes, *texture);
        EXPECT_EQ(texture->GetImageData(), nullptr) << c.what;
        // The size is reset together with the texels, so the object does not claim a width it has
        // no data for.
        EXPECT_EQ(texture->GetDataWidth(), 0) << c.what;
        // Tied to the instance id, so the message has to name the texture that was being read.
        EXPECT_TRUE(log.ContainsFor("does not match its size", texture->GetInstanceID())) << c.what;
        // Nothing is left to upload, and nothing else goes wrong.
        texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
        Destroy(texture);
    }

    // The valid bytes read back with their texels.
    Texture2D* texture = MakeTexture2D();
    // The counterpart to the rows above: the same bytes without a change are accepted, so the
    // refusals come from the patched values and not from the way the bytes are read.
    test::ReadObjectBytes(valid, *texture);
    ASSERT_NE(texture->GetImageData(), nullptr);
    // 4x4, 2x2 and 1x1.
    EXPECT_EQ(texture->GetMipmapCount(), 3);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
