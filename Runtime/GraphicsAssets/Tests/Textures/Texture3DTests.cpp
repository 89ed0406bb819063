// Texture3D: creation limits and messages, the mip-major layout, pixel access, uploads and the
// stored form (through the asset writer in both byte orders, against hand-written bytes, from
// the older layout and from hostile objects).
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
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
// Every test here makes its volumes with MakeTexture3D, then compares the CPU texels from
// GetImageData and the uploads recorded in device.volumeUploads with values worked out by hand.
// Texture3DFileTest derives from this fixture and adds an object store and a temporary folder, so
// that the same checks can be made on volumes that went through a file or a byte buffer.
class Texture3DTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        // Set after the base set-up so that this is the value each test starts with. With the flag
        // off AwakeFromLoad uploads nothing, and the checks on volumeUploads[0] would have no
        // entry to read.
        GraphicsCapabilitiesInstance().has3DTexture = true;
    }
    Texture3D* MakeTexture3D() { return MakeTexture<Texture3D>(); }
    void Destroy3D(Texture3D* texture) { Destroy(texture); }
};

struct CreationCase
{
    int32_t width;
    int32_t height;
    int32_t depth;
    TextureFormat format;
    bool mipmaps;
    // Copied into the device capabilities before each creation. In the table, 1 lets 3x4x4 through
    // without mips but not with them, and 0 refuses it even without mips.
    int32_t npotSupport;
    // Null means creation must succeed; otherwise this is the complete text of the single message
    // expected.
    const char* message;
};

TEST_F(Texture3DTest, CreationRefusesWhatAVolumeCannotBeWithItsMessage)
{
    // Most rows sit on the edge of one rule: 2048 passes and 2049 does not, for width and for
    // depth alike. A zero width is neither out of range nor NPOT, even with npotSupport 0 and mips
    // asked for. 1024 x 1024 x 512 texels of 4 bytes are exactly 2^31 bytes and are refused, so
    // the 2 GB limit itself is already too large.
    const CreationCase cases[] = {
        {2048, 1, 1, kTexFormatAlpha8, true, 2, nullptr},
        {2049, 1, 1, kTexFormatAlpha8, false, 2, "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"},
        {1, 1, 2049, kTexFormatAlpha8, false, 2, "Texture3D has out of range width / height / depth (1x1x2049, max allowed 2048)"},
        {-4, 4, 4, kTexFormatAlpha8, false, 2, "Texture3D has out of range width / height / depth (-4x4x4, max allowed 2048)"},
        {4, 4, 4, static_cast<TextureFormat>(37), false, 2, "Invalid texture format (37) for Texture3D"},
        {4, 4, 4, kTexFormatDXT1, false, 2, "Texture3D does not support compressed formats (format 10)"},
        {4, 4, 4, kTexFormatBC7, false, 2, "Texture3D does not support compressed formats (format 25)"},
        {3, 4, 4, kTexFormatRGBA32, false, 1, nullptr},
        {3, 4, 4, kTexFormatRGBA32, true, 1, "NPOT Texture3D is not supported (3x4x4)"},
        {3, 4, 4, kTexFormatRGBA32, false, 0, "NPOT Texture3D is not supported (3x4x4)"},
        {0, 4, 4, kTexFormatRGBA32, true, 0, nullptr},
        // Sizes past 2 GB fail before anything is allocated: exactly 2 GB, 4 GB and 32 GB.
        {1024, 1024, 512, kTexFormatRGBA32, false, 2, "Texture3D (1024x1024x512) is too large, currently up to 2GB is allowed"},
        {1024, 1024, 1024, kTexFormatRGBA32, false, 2, "Texture3D (1024x1024x1024) is too large, currently up to 2GB is allowed"},
        {2048, 2048, 2048, kTexFormatRGBA32, false, 2, "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
    };
    for (const CreationCase& c : cases)
    {
        GraphicsCapabilitiesInstance().npotSupport = c.npotSupport;
        Texture3D* texture = MakeTexture3D();
        // Opened after the texture is made, so the count of one record below covers InitTexture
        // alone.
        test::LogCapture log;
        const bool created = texture->InitTexture(c.width, c.height, c.depth, c.format, c.mipmaps);
        EXPECT_EQ(created, c.message == nullptr) << c.width << "x" << c.height << "x" << c.depth;
        if (c.message != nullptr)
        {
            // An ASSERT, because Records()[0] is read next and must exist.
            ASSERT_EQ(log.Records().size(), 1u) << c.message;
            EXPECT_EQ(log.Records()[0].message, c.message);
            EXPECT_EQ(log.Records()[0].instanceID, texture->GetInstanceID()) << c.message;
            // A refused creation must leave no texel memory behind.
            EXPECT_EQ(texture->GetImageData(), nullptr) << c.message;
        }
        Destroy3D(texture);
    }
    // 1 GB (1024 × 1024 × 256 RGBA32) is within the limit and 2 GB is not, by the same sum.
    EXPECT_EQ(CalculateVolumeSizeWithMips(1024, 1024, 256, kTexFormatRGBA32, 1), uint64_t(1) << 30);
    // 2^20 x 512 x 4 = 2^31 is one more than a signed 32-bit integer holds, so the sum has to be
    // 64 bits wide before it is compared with the limit.
    EXPECT_EQ(CalculateVolumeSizeWithMips(1024, 1024, 512, kTexFormatRGBA32, 1), uint64_t(1) << 31);
    // The 64-bit sum of a full chain of the largest volume of 16-byte texels.
    EXPECT_GT(CalculateVolumeSizeWithMips(2048, 2048, 2048, kTexFormatRGBAFloat, 12), uint64_t(1) << 37);
}

TEST_F(Texture3DTest, MipsAreStoredOneAfterTheOtherSliceBySliceAndStartAsCD)
{
    Texture3D* texture = MakeTexture3D();
    // A flat volume gives small numbers to check: each extent halves and stops at 1, so 4x2x1 goes
    // to 2x1x1 and then 1x1x1, three levels of 8, 2 and 1 texels.
    ASSERT_TRUE(texture->InitTexture(4, 2, 1, kTexFormatRGBA32, true));
    EXPECT_EQ(texture->GetMipmapCount(), 3);
    // 4x2x1, 2x1x1, 1x1x1 of 4 bytes.
    EXPECT_EQ(texture->GetMipOffset(1), 8u * 4);
    // Level 2 starts after the 8 texels of level 0 and the 2 of level 1: 40 bytes in.
    EXPECT_EQ(texture->GetMipOffset(2), 8u * 4 + 2 * 4);
    // 11 texels make 44 bytes. The pad pixel is allocated but not counted here, which is why the
    // fill check below may read 48 bytes.
    EXPECT_EQ(texture->GetImageDataSize(), 11u * 4);
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 11u * 4);
    const uint8_t* data = texture->GetImageData();
    // The pad pixel past the data is filled too.
    EXPECT_TRUE(std::all_of(data, data + 12 * 4, [](uint8_t b) { return b == 0xCD; }));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 32, 0u);
    EXPECT_EQ(texture->GetDataDepth(), 1);
    EXPECT_EQ(texture->GetDimension(), kTexDim3D);
    float x = 0;
    float y = 0;
    // One over the width and one over the height: 1/4 and 1/2. Depth has no part in it.
    texture->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.5f);

    // 8 × 8 × 8: mip 1 has 64 texels, slice 0 first.
    Texture3D* cube = MakeTexture3D();
    ASSERT_TRUE(cube->InitTexture(8, 8, 8, kTexFormatRGBA32, true));
    std::vector<ColorRGBA32> colors(64);
    for (int32_t i = 0; i < 64; ++i)
        colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i / 16), 7, 255);
    // Red holds the linear index and green the slice, since a slice of the 4x4x4 mip has 16
    // texels. Texel 37 is x = 1, y = 1, z = 2: (2 x 4 + 1) x 4 + 1 = 37, with green 37 / 16 = 2.
    cube->SetPixels32(64, colors.data(), 1);
    // Level 0 takes 512 texels of 4 bytes, so mip 1 begins at byte 2048.
    const uint8_t* mip1 = cube->GetImageData() + 8 * 8 * 8 * 4;
    for (int32_t i = 0; i < 64; ++i)
    {
        // Texel (x, y, z) of mip 1 at ((z × 4 + y) × 4 + x) × 4: i runs x fastest, then y, then z.
        EXPECT_EQ(mip1[i * 4], i) << i;
        EXPECT_EQ(mip1[i * 4 + 1], i / 16) << "slice of texel " << i;
    }
    std::vector<ColorRGBA32> back(64);
    ASSERT_TRUE(cube->GetPixels32(back.data(), 1));
    EXPECT_EQ(std::memcmp(back.data(), colors.data(), 64 * 4), 0);
    // Mip 0 and mip 2 are untouched.
    EXPECT_EQ(cube->GetImageData()[8 * 8 * 8 * 4 - 1], 0xCD);
    // Mip 1 is 256 bytes long, so this is the first byte of mip 2. Together with the last byte of
    // mip 0 it shows that the write ran over neither end.
    EXPECT_EQ(mip1[64 * 4], 0xCD);
}

TEST_F(Texture3DTest, PixelAccessChecksItsArgumentsInOrder)
{
    Texture3D* texture = MakeTexture3D();
    const std::vector<ColorRGBA32> colors(4 * 4 * 4, ColorRGBA32(1, 2, 3, 4));
    {
        // The arguments would suit a 4x4x4 volume, so the missing texels are the only thing to
        // complain about. Comparing the whole message list also proves that nothing else was
        // logged.
        test::LogCapture log;
        texture->SetPixels32(64, colors.data(), 0);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Texture has no data"});
    }
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    struct Case
    {
        int32_t count;
        bool withColors;
        int32_t mip;
        const char* message;
    };
    // A zero count or null colours return silently. 4x4x4 has levels 0 to 2, so 3 is the first one
    // past the chain. The count 64 would not suit a smaller level either, yet the message names
    // the mip: the level is checked before the count.
    const Case cases[] = {
        {0, true, 0, nullptr},
        {64, false, 0, nullptr},
        {63, true, 0, "SetPixels32 called with invalid number of pixels in the array"},
        {65, true, 0, "SetPixels32 called with invalid number of pixels in the array"},
        {64, true, 3, "Invalid mip level"},
        {64, true, -1, "Invalid mip level"},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        texture->SetPixels32(c.count, c.withColors ? colors.data() : nullptr, c.mip);
        EXPECT_EQ(log.Messages(), c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.count;
        // The colours have red 1, so a write at the start of the volume would replace this 0xCD
        // fill byte.
        EXPECT_EQ(texture->GetImageData()[0], 0xCD) << "nothing written for " << c.count;
    }
    // Float colours into an RGBAFloat volume read back exactly.
    Texture3D* floats = MakeTexture3D();
    // RGBAFloat keeps 32-bit floats and multiples of 0.125 are exact in binary, so the values are
    // compared with EXPECT_EQ and no tolerance.
    ASSERT_TRUE(floats->InitTexture(2, 2, 2, kTexFormatRGBAFloat, false));
    std::vector<ColorRGBA> values(8);
    for (int32_t i = 0; i < 8; ++i)
        values[i] = ColorRGBA(0.125f * i, -1.5f, 3.0f, 1.0f);
    floats->SetPixels(8, values.data(), 0);
    std::vector<ColorRGBA> read(8);
    ASSERT_TRUE(floats->GetPixels(read.data(), 0));
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(read[i].r, 0.125f * i) << i;
        EXPECT_EQ(read[i].g, -1.5f) << i;
    }
    test::LogCapture log;
    // Created without mips, the volume has level 0 only. Reading reports a bad level with the same
    // message as writing, and also returns false.
    EXPECT_FALSE(floats->GetPixels(read.data(), 1));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Invalid mip level"});
}

TEST_F(Texture3DTest, UploadsTheWholeVolumeInItsLinearFormatAndFreesUnreadableTexels)
{
    Texture3D* texture = MakeTexture3D();
    texture->SetName("Fog");
    ASSERT_TRUE(texture->InitTexture(4, 2, 2, kTexFormatRGBA32, true));
    // Set before the upload so that the upload has an sRGB texture in hand when it picks the
    // format.
    texture->SetColorSpaceMode(kTexColorSpaceSRGB);
    texture->AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
    ASSERT_EQ(device.volumeUploads.size(), 1u);
    // Held by reference, so all its checks come before the Apply below can add another upload to
    // the list.
    const test::KeptUpload& kept = device.volumeUploads[0];
    EXPECT_EQ(kept.texture, texture->GetTextureID());
    EXPECT_EQ(kept.upload.dimension, kTexDim3D);
    EXPECT_EQ(kept.upload.width, 4);
    EXPECT_EQ(kept.upload.height, 2);
    EXPECT_EQ(kept.upload.depth, 2);
    // 4x2x2, 2x1x1 and 1x1x1: all three levels travel in one upload.
    EXPECT_EQ(kept.upload.mipCount, 3);
    EXPECT_EQ(kept.upload.uploadFlags, 0u);
    // (16 + 2 + 1) texels of 4 bytes, all 0xCD, in the linear entry of the format pair.
    EXPECT_EQ(kept.bytes, std::vector<uint8_t>(19 * 4, 0xCD));
    EXPECT_EQ(kept.upload.format, GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceLinear));
    // Shows that the two entries of the pair differ; if they were equal, the check above would
    // pass whichever one was used.
    EXPECT_NE(kept.upload.format, GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceSRGB));
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(Texture::FindByTextureId(texture->GetTextureID()), texture);
    const std::vector<std::string> names = device.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "SetTextureName"), names.end());

    // Unreadable: the CPU copy goes at upload; made unreadable pins the device texture.
    texture->SetIsReadable(false);
    // False leaves the mips as they are. The texels must reach the device before the CPU copy is
    // dropped, because afterwards there is nothing left to upload from.
    texture->Apply(false);
    EXPECT_EQ(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetImageDataSize(), 0u);
    texture->SetMadeUnreadable(true);
    // With the CPU copy gone the device texture holds the only texels, so an ordinary unload
    // leaves it in place. Passing true, as below, removes it all the same.
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(texture->IsUploaded());
    texture->UnloadFromGfxDevice(true);
    EXPECT_FALSE(texture->IsUploaded());

    // Without 3D support nothing is uploaded.
    GraphicsCapabilitiesInstance().has3DTexture = false;
    // Compared with a count taken now, because the steps above have already left uploads in the
    // list.
    const size_t uploads = device.volumeUploads.size();
    Texture3D* other = MakeTexture3D();
    // Creation does not depend on 3D support; only the upload is skipped.
    ASSERT_TRUE(other->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
    other->AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
    EXPECT_EQ(device.volumeUploads.size(), uploads);
    EXPECT_FALSE(other->IsUploaded());
}

// The arrays sample sRGB texels through the sRGB entry in a linear project; a volume does not.
TEST_F(Texture3DTest, UploadsThroughTheLinearEntryInALinearProjectToo)
{
    const test::ScopedColorSpace space(kColorSpaceLinear);
    Texture3D* texture = MakeTexture3D();
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    texture->SetColorSpaceMode(kTexColorSpaceSRGB);
    texture->Apply(false);
    ASSERT_EQ(device.volumeUploads.size(), 1u);
    EXPECT_EQ(device.volumeUploads[0].upload.format, GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceLinear));
    EXPECT_NE(device.volumeUploads[0].upload.format, GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceSRGB));
}

TEST_F(Texture3DTest, RebuiltMipsAverageTheLevelAbove)
{
    Texture3D* texture = MakeTexture3D();
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatAlpha8, true));
    // Level 0 is 8 bytes of Alpha8, so the single texel of mip 1 is byte 8. It still holds the
    // fill value 0xCD (205), far from the expected mean, so a rebuild that did nothing would be
    // noticed.
    uint8_t* data = texture->GetWritableImageData();
    const uint8_t level0[8] = {0, 16, 32, 48, 64, 80, 96, 112};
    std::memcpy(data, level0, 8);
    texture->Apply(true);
    // The 1 × 1 × 1 mip is the mean of the eight texels.
    EXPECT_NEAR(texture->GetImageData()[8], 56, 1);
    // The sum 448 / 8 gives 56. Finding it in the uploaded bytes as well proves that the mips are
    // rebuilt before the upload, not after it.
    ASSERT_EQ(device.volumeUploads.size(), 1u);
    EXPECT_NEAR(device.volumeUploads[0].bytes[8], 56, 1);
}

// Adds the way through a file: Write saves what an AssetFileWriter has collected into the
// temporary folder, and Load asks the object store for the object at a path and path ID. Loaded
// objects belong to this fixture, which deletes them by instance ID.
class Texture3DFileTest : public Texture3DTest
{
protected:
    void SetUp() override
    {
        Texture3DTest::SetUp();
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
    }
    // Undoes SetUp in reverse. Loaded objects are deleted while the object store still exists, and
    // the base fixture goes last.
    void TearDown() override
    {
        for (InstanceID instanceID : m_Loaded)
            DeleteObjectByInstanceID(instanceID, false);
        DestroyObjectStore();
        Texture3DTest::TearDown();
    }
    // A failed write is recorded as a test failure but the path is still returned, so the test
    // carries on to its load.
    std::string Write(AssetFileWriter& writer, const char* name)
    {
        const std::string path = m_Folder.Join(name);
        EXPECT_TRUE(writer.WriteFile(path.c_str())) << path;
        return path;
    }
    // Returns null both when nothing loads and when the object is not a Texture3D.
    Texture3D* Load(const std::string& path, int64_t pathID)
    {
        const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), pathID);
        Object* object = LoadObjectByInstanceID(instanceID);
        if (object == nullptr)
            return nullptr;
        // Recorded before the type check, so an object of another class is still deleted in
        // TearDown.
        m_Loaded.push_back(instanceID);
        return object->IsDerivedFrom(Texture3D::GetStaticTypeRecord()) ? static_cast<Texture3D*>(object) : nullptr;
    }

    test::TempFolder m_Folder;
    std::vector<InstanceID> m_Loaded;
};

TEST_F(Texture3DFileTest, AVolumeWrittenToAnAssetFileLoadsBackInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        Texture3D* original = MakeTexture3D();
        ASSERT_TRUE(original->InitTexture(4, 2, 2, kTexFormatRGBA32, true));
        original->SetName("Volume");
        original->GetSettingsForWrite().wrapW = kTexWrapClamp;
        uint8_t* data = original->GetWritableImageData();
        // 7 is odd, so i x 7 modulo 256 differs for each of the 76 bytes of the chain. A shifted
        // or swapped texel therefore cannot pass the memcmp.
        for (uint64_t i = 0; i < original->GetImageDataSize(); ++i)
            data[i] = static_cast<uint8_t>(i * 7);
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        // The returned path ID is the one given to Load below.
        ASSERT_EQ(writer.AddObject(*original), 1);
        // Both rounds use path ID 1, so each needs a file name of its own; the same path would
        // name the same file object twice.
        const std::string path = Write(writer, bigEndian ? "big.assets" : "little.assets");
        // Emptied just before the load, so the single upload counted below is the one that loading
        // causes.
        device.volumeUploads.clear();
        test::LogCapture log;
        Texture3D* loaded = Load(path, 1);
        ASSERT_NE(loaded, nullptr) << bigEndian;
        EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
        EXPECT_EQ(std::string(loaded->GetName()), "Volume");
        EXPECT_EQ(loaded->GetDataWidth(), 4);
        EXPECT_EQ(loaded->GetDataHeight(), 2);
        EXPECT_EQ(loaded->GetDataDepth(), 2);
        EXPECT_EQ(loaded->GetMipmapCount(), 3);
        EXPECT_EQ(loaded->GetSettings().wrapW, kTexWrapClamp);
        ASSERT_EQ(loaded->GetImageDataSize(), original->GetImageDataSize());
        EXPECT_EQ(std::memcmp(loaded->GetImageData(), original->GetImageData(), original->GetImageDataSize()), 0);
        // Loading uploads it.
        ASSERT_EQ(device.volumeUploads.size(), 1u);
        EXPECT_EQ(device.volumeUploads[0].upload.mipCount, 3);
    }
}

TEST_F(Texture3DFileTest, TheStoredBytesAreTheFieldsInTheirTableOrder)
{
    Texture3D* texture = MakeTexture3D();
    // Two one-byte texels are the smallest data that shows both their order and the padding up to
    // four bytes.
    ASSERT_TRUE(texture->InitTexture(2, 1, 1, kTexFormatAlpha8, false));
    texture->GetWritableImageData()[0] = 0xA1;
    texture->GetWritableImageData()[1] = 0xB2;
    texture->SetName("T");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*texture);
    test::HandWrittenBytes expected;
    expected.Int32(1).Bytes({'T', 0, 0, 0});          // m_Name
    expected.Int32(4);                                 // m_ForcedFallbackFormat
    expected.Bytes({0, 0, 0, 0});                      // m_DownscaleFallback, align
    expected.Int32(2).Int32(1).Int32(1).Int32(1);      // m_Width, m_Height, m_Depth, m_Format
    expected.Int32(1);                                 // m_MipCount
    expected.UInt32(2);                                // m_DataSize
    expected.Int32(1).Int32(1).Float(0.0f);            // m_FilterMode, m_Aniso, m_MipBias
    expected.Int32(0).Int32(0).Int32(0);               // m_WrapU, m_WrapV, m_WrapW
    expected.Bytes({1, 0, 0, 0});                      // m_IsReadable, align
    expected.Int32(2).Bytes({0xA1, 0xB2, 0, 0});       // image data, align
    expected.Int32(0).Int32(0).Int32(0);               // m_StreamData: offset, size, empty path
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
}

// A volume of the first stored layout: "m_MipMap" in place of the mip count.
class Texture3DVersion1 : public test::TransferredTestClass<Texture3DVersion1>
{
public:
    explicit Texture3DVersion1(MemoryLabel label) : TransferredTestClass(label) {}

    // Acts only when writing or when building a type tree. Nothing reads into this class: the file
    // it produces is loaded as a Texture3D, which has to convert the old fields itself.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (kIsBinaryWriteKind<TransferFunction> || kIsTypeTreeBuildKind<TransferFunction>)
        {
            transfer.SetVersion(1);
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(m_Width, "m_Width");
            transfer.Transfer(m_Height, "m_Height");
            transfer.Transfer(m_Depth, "m_Depth");
            transfer.Transfer(m_Format, "m_Format");
            transfer.Transfer(m_MipMap, "m_MipMap");
            // The bool takes one byte, so three bytes of padding bring m_DataSize back to a
            // multiple of four.
            transfer.Align();
            transfer.Transfer(m_DataSize, "m_DataSize");
            transfer.Transfer(m_TextureSettings, "m_TextureSettings");
            transfer.Transfer(m_IsReadable, "m_IsReadable");
            transfer.Align();
            int32_t size = static_cast<int32_t>(m_Texels.size());
            transfer.TransferTypelessDataHeader(size, "image data", kMetaFlagHiddenPart);
            transfer.TransferTypelessData(static_cast<uint32_t>(size), m_Texels.data());
        }
    }

    String m_Name{"Old"};
    int32_t m_Width = 16;
    int32_t m_Height = 8;
    int32_t m_Depth = 4;
    int32_t m_Format = kTexFormatAlpha8;
    bool m_MipMap = true;
    // 16x8x4 + 8x4x2 + 4x2x1 + 2x1x1 + 1x1x1 texels of one byte.
    uint32_t m_DataSize = 512 + 64 + 8 + 2 + 1;
    TextureSettings m_TextureSettings;
    bool m_IsReadable = true;
    // Sized from m_DataSize, which must stay declared above it because members are initialised in
    // declaration order.
    std::vector<uint8_t> m_Texels = std::vector<uint8_t>(m_DataSize, 0x5A);
};

void RegisterTexture3DVersion1()
{
    // Registered under a class ID used for this test type; the object in the file gets Texture3D's
    // ID through AssetFileObjectOptions instead.
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&Texture3DVersion1::s_TypeRecord, &Object::s_TypeRecord, "Texture3DVersion1Layout",
                                                       918117, &ProduceObjectOfClass<Texture3DVersion1>, sizeof(Texture3DVersion1), false));
}
test::TestClassRegistration s_Texture3DVersion1Registration(&RegisterTexture3DVersion1);

TEST_F(Texture3DFileTest, AnOlderLayoutWithMipMapSetGetsTheFullChain)
{
    for (bool bigEndian : {false, true})
    {
        // Not made through the fixture's MakeTexture3D, so the test deletes it itself.
        Texture3DVersion1* old = static_cast<Texture3DVersion1*>(ProduceObject(&Texture3DVersion1::s_TypeRecord, &Texture3DVersion1::s_TypeRecord,
                                                                              0, kMemBaseObject, CreationMode::kRegister));
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        AssetFileObjectOptions options;
        // Stored in place of the class's own ID, so that the loader creates a Texture3D and hands
        // it the version 1 fields.
        options.classID = 117;
        ASSERT_EQ(writer.AddObject(*old, options), 1);
        // Deleted before the file is written, which relies on AddObject having taken all it needs
        // from the object.
        Object::Delete(old);
        const std::string path = Write(writer, bigEndian ? "old-big.assets" : "old.assets");
        test::LogCapture log;
        Texture3D* loaded = Load(path, 1);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(std::string(loaded->GetName()), "Old");
        // The old layout has only a flag, so the count comes from the extents: 16, 8, 4, 2, 1
        // makes five levels.
        EXPECT_EQ(loaded->GetMipmapCount(), 5);
        EXPECT_EQ(loaded->GetDataDepth(), 4);
        ASSERT_NE(loaded->GetImageData(), nullptr) << (log.Messages().empty() ? "" : log.Messages()[0]);
        // The chain is 587 bytes long, so index 586 is its last byte and shows that the smallest
        // mip arrived too.
        EXPECT_EQ(loaded->GetImageData()[586], 0x5A);
    }
}

// Offsets of the fields in the bytes of a volume named "" (little-endian).
constexpr size_t kWidthOffset = 12;
constexpr size_t kHeightOffset = 16;
constexpr size_t kDepthOffset = 20;
constexpr size_t kFormatOffset = 24;
constexpr size_t kMipCountOffset = 28;
// An empty name is a 4-byte length, and the fallback format and the aligned bool take 8 more, so
// m_Width is at 12. From m_MipCount at 28, the data size, six sampler fields and the aligned
// readable flag fill bytes 32 to 63. The texels follow this count at 68. A longer name would move
// every offset.
constexpr size_t kByteCountOffset = 64;

// Overwrites four bytes in place, in the machine's byte order. The caller must keep offset + 4
// within the array. memcpy avoids any demand on alignment.
void PutInt32(dynamic_array<uint8_t>& bytes, size_t offset, int32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

TEST_F(Texture3DFileTest, AnObjectWhoseSizesDoNotDescribeItsBytesKeepsNoTexelsAndSaysSo)
{
    Texture3D* source = MakeTexture3D();
    ASSERT_TRUE(source->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    const dynamic_array<uint8_t> valid = test::WriteObjectBytes(*source);
    int32_t storedCount = 0;
    std::memcpy(&storedCount, valid.data() + kByteCountOffset, 4);
    // Guards every patch below. 4x4x2, 2x2x1 and 1x1x1 give 37 texels, 148 bytes; if the layout
    // changed, another number would be read here and the test would stop instead of patching the
    // wrong field.
    ASSERT_EQ(storedCount, (32 + 4 + 1) * 4) << "the offsets follow the stored layout";

    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
        size_t truncateTo;
    };
    // Each row breaks one field and leaves the rest valid. Width 8, for instance, makes the three
    // levels 64 + 8 + 2 texels, 296 bytes against the 148 stored, and a mip count of 4 is one more
    // than 4x4x2 can have.
    const Case cases[] = {
        {"width larger than the texels", kWidthOffset, 8, 0},
        {"depth beyond any volume", kDepthOffset, 4096, 0},
        {"negative width", kWidthOffset, -4, 0},
        {"invalid format", kFormatOffset, 37, 0},
        {"a compressed format", kFormatOffset, kTexFormatDXT5, 0},
        {"a format of larger texels", kFormatOffset, kTexFormatRGBAFloat, 0},
        {"no mips", kMipCountOffset, 0, 0},
        {"more mips than the chain", kMipCountOffset, 4, 0},
        {"byte count short of the volume", kByteCountOffset, 40, 0},
    };
    for (const Case& c : cases)
    {
        // A new copy for each case, so one patch never carries over into the next.
        dynamic_array<uint8_t> bytes(valid, kMemTempAlloc);
        PutInt32(bytes, c.offset, c.value);
        if (c.truncateTo != 0)
            bytes.resize_uninitialized(c.truncateTo);
        Texture3D* texture = MakeTexture3D();
        test::LogCapture log;
        test::ReadObjectBytes(bytes, *texture);
        EXPECT_EQ(texture->GetImageData(), nullptr) << c.what;
        // The extents are cleared along with the texels, so the object does not go on describing a
        // volume it has no data for.
        EXPECT_EQ(texture->GetDataWidth(), 0) << c.what;
        EXPECT_TRUE(log.ContainsFor("does not match its size", texture->GetInstanceID())) << c.what;
        // A load goes on to awake the object even after a rejected read, so this must work without
        // texels.
        texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
        Destroy3D(texture);
    }

    // Empty extents with one texel's bytes, which is the size the empty volume computes to:
    // no texels are kept for a volume that has none.
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Rebuilt from three pieces: everything up to and including the byte count, four new texel
        // bytes, and whatever followed the original 148. Both lengths are multiples of four, so no
        // padding has to be added or removed.
        bytes.insert(bytes.end(), valid.begin(), valid.begin() + kByteCountOffset + 4);
        PutInt32(bytes, kByteCountOffset, 4);
        const uint8_t texel[4] = {1, 2, 3, 4};
        bytes.insert(bytes.end(), texel, texel + 4);
        bytes.insert(bytes.end(), valid.begin() + kByteCountOffset + 4 + storedCount, valid.end());
        for (size_t offset : {kWidthOffset, kHeightOffset, kDepthOffset})
            PutInt32(bytes, offset, 0);
        PutInt32(bytes, kMipCountOffset, 1);
        Texture3D* texture = MakeTexture3D();
        test::LogCapture log;
        test::ReadObjectBytes(bytes, *texture);
        EXPECT_EQ(texture->GetImageData(), nullptr);
        EXPECT_TRUE(log.Contains("does not match its size"));
        texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
        Destroy3D(texture);
    }

    // Cut short inside the texels: the reader reports the damage and no texels are kept.
    {
        dynamic_array<uint8_t> bytes(valid, kMemTempAlloc);
        // Leaves 20 of the 148 texel bytes that the count still promises.
        bytes.resize_uninitialized(kByteCountOffset + 4 + 20);
        Texture3D* texture = MakeTexture3D();
        test::LogCapture log;
        test::ReadObjectBytes(bytes, *texture);
        EXPECT_EQ(texture->GetImageData(), nullptr);
        // Only the presence of a report is checked, not its text.
        EXPECT_FALSE(log.Messages().empty());
        texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
        Destroy3D(texture);
    }

    // The unpatched bytes load with all three levels, which shows that the refusals above come
    // from the patches and not from the way the bytes were written or read.
    Texture3D* texture = MakeTexture3D();
    test::ReadObjectBytes(valid, *texture);
    ASSERT_NE(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetMipmapCount(), 3);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
