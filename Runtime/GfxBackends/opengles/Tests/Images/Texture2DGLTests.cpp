// Texture2D through the OpenGL device on llvmpipe: a texture read from an asset file uploads
// every level and samples as written, and a texture the device can only take padded binds its
// padded copy, whose texels come back at their centres.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GfxDeviceGLESFixture.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DevicePixel;

// Runs the graphics asset layer and an object store on top of the base fixture's device. Objects
// made in memory and objects loaded from a file are kept in separate lists, because TearDown
// deletes the first by pointer and the second by instance ID.
class Texture2DOnGLTest : public test::GfxDeviceGLESFixture
{
protected:
    void SetUp() override
    {
        test::GfxDeviceGLESFixture::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked here before m_Device is handed on.
        if (HasFatalFailure())
            return;
        InitializeGraphicsAssetsLayer(0, nullptr);
        CreateObjectStore();
        // Snapshot of the process-wide capabilities, taken once the device exists. A test may then
        // change a field, as the padding test does, and TearDown puts the whole struct back for
        // the next test.
        m_Caps = GraphicsCapabilitiesInstance();
        SetMainGfxDevice(m_Device);
        SetBackendGfxDevice(m_Device);
    }
    void TearDown() override
    {
        // Objects go first, while the object store and the device are both still there; the base
        // TearDown, which destroys the device, comes last.
        for (Object* object : m_Made)
            Object::Delete(object);
        for (InstanceID instanceID : m_Loaded)
            DeleteObjectByInstanceID(instanceID, false);
        DestroyObjectStore();
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        GraphicsCapabilitiesInstance() = m_Caps;
        CleanupGraphicsAssetsLayer();
        test::GfxDeviceGLESFixture::TearDown();
    }

    // The fixture keeps ownership: the returned texture is deleted in TearDown, so a test must not
    // delete it.
    Texture2D* Make()
    {
        Texture2D* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0,
                                                                   kMemBaseObject, CreationMode::kRegister));
        EXPECT_NE(texture, nullptr);
        m_Made.push_back(texture);
        return texture;
    }
    // Round trip through a file in the temp folder: the object is written, its path ID is turned
    // into an instance ID, and loading that ID gives a second texture, separate from the original.
    // Returns null when nothing loads or the object is not a Texture2D; only a successful load is
    // noted for deletion.
    Texture2D* WriteAndLoad(Texture2D& original)
    {
        AssetFileWriter writer;
        const int64_t pathID = writer.AddObject(original);
        const std::string path = m_Folder.Join("texture.assets");
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), pathID);
        Object* object = LoadObjectByInstanceID(instanceID);
        if (object == nullptr || !object->IsDerivedFrom(Texture2D::GetStaticTypeRecord()))
            return nullptr;
        m_Loaded.push_back(instanceID);
        return static_cast<Texture2D*>(object);
    }
    void Bind(TextureID id)
    {
        GfxTextureBinding binding;
        binding.textureId = id;
        m_Device->SetTextures(static_cast<ShaderStage>(2), 1, &binding);
    }

    test::TempFolder m_Folder;
    GraphicsCapabilities m_Caps;
    std::vector<Object*> m_Made;
    std::vector<InstanceID> m_Loaded;
};

// Gives each of the seven levels its own colour without a byte wrapping: level 0 is (15, 250, 0)
// and level 6 is (195, 52, 42). A sample from the wrong level therefore can't pass.
DevicePixel LevelColour(int level) { return DevicePixel{uint8_t(30 * level + 15), uint8_t(250 - 33 * level), uint8_t(7 * level), 255}; }

TEST_F(Texture2DOnGLTest, ATextureFromAnAssetFileSamplesEveryLevelAsWritten)
{
    Texture2D* original = Make();
    ASSERT_TRUE(original->InitTexture(64, 64, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0));
    // 64, 32, 16, 8, 4, 2 and 1 texels a side make seven levels.
    ASSERT_EQ(original->GetMipmapCount(), 7);
    uint8_t* texels = const_cast<uint8_t*>(original->GetImageData()->GetData());
    for (int level = 0; level < 7; ++level)
    {
        // The size of the first `level` levels is the offset of the next one: for level 2 it is 64
        // * 64 * 4 + 32 * 32 * 4 = 20480 bytes, and its side is 64 >> 2 = 16.
        const uint64_t offset = CalculateImageSizeWithMips(64, 64, kTexFormatRGBA32, level);
        const int side = 64 >> level;
        const DevicePixel colour = LevelColour(level);
        for (int i = 0; i < side * side; ++i)
            std::memcpy(texels + offset + uint64_t(i) * 4, &colour, 4);
    }
    // Set before the write, so that the loaded texture gets the setting from the file.
    original->GetSettingsForWrite().filterMode = 0;
    Texture2D* loaded = WriteAndLoad(*original);
    ASSERT_NE(loaded, nullptr);
    const TextureGLES* record = FindTextureGLES(loaded->GetTextureID());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 64);
    EXPECT_EQ(record->mipCount, 7);

    // One fetch at the centre stands for a whole level, since a level is filled with a single
    // colour; every pixel of the back buffer must then show it.
    const GLuint program = BuildLevelProgram();
    SetUniformInt(program, "tex", 0);
    for (int level = 0; level < 7; ++level)
    {
        Bind(loaded->GetTextureID());
        const float lod = float(level);
        SetUniformFloats(program, "lod", &lod, 1);
        DrawFullScreen(program);
        const std::vector<DevicePixel> pixels = ReadBackBuffer();
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], LevelColour(level)) << "level " << level << ", pixel " << i;
    }
}

TEST_F(Texture2DOnGLTest, WithoutNonPowerOfTwoSupportThePaddedCopyIsBoundAndKeepsEveryTexel)
{
    // Must come before the texture is made and uploaded, as both may depend on it.
    GraphicsCapabilitiesInstance().npotSupport = 0;
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(100, 100, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0));
    uint8_t* texels = const_cast<uint8_t*>(texture->GetImageData()->GetData());
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
        {
            uint8_t* texel = texels + (size_t(y) * 100 + x) * 4;
            // Red and green hold the column and row without wrapping (99 gives 199), so a shifted
            // texel shows up. Blue wraps: texel (36, 10) is 73, 21 and 282 & 0xFF = 26.
            texel[0] = uint8_t(x * 2 + 1);
            texel[1] = uint8_t(y * 2 + 1);
            texel[2] = uint8_t((x * 7 + y * 3) & 0xFF);
            texel[3] = 255;
        }
    texture->GetSettingsForWrite().filterMode = 0;
    // Called by hand, since this texture never goes through a file, and only after the texels and
    // the filter setting are in place.
    texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(texture->GetTextureID(), texture->GetSecondaryTextureID());
    const TextureGLES* record = FindTextureGLES(texture->GetTextureID());
    ASSERT_NE(record, nullptr);
    // 128 is the next power of two above 100.
    EXPECT_EQ(record->width, 128);

    // Pixel (x, y) of the back buffer reads texel (x, y) + offset of the padded 128 x 128 copy at
    // its centre; two offsets cover the 100 x 100 source.
    const GLuint program = BuildProgram(FullScreenVertexText(),
                                        "uniform sampler2D tex;\nuniform vec2 offset;\nvoid main()\n{\n"
                                        "    FRAG_COLOR = TEX2D(tex, (floor(gl_FragCoord.xy) + offset + 0.5) / 128.0);\n}\n");
    SetUniformInt(program, "tex", 0);
    // The back buffer shows 64 x 64 texels at a time: offset 0 reads 0 to 63 and offset 36 reads
    // 36 to 99, so the last row and column are reached and the padding is never compared.
    for (const float offsetValue : {0.0f, 36.0f})
    {
        Bind(texture->GetTextureID());
        const float offset[2] = {offsetValue, offsetValue};
        SetUniformFloats(program, "offset", offset, 2);
        DrawFullScreen(program);
        const std::vector<DevicePixel> pixels = ReadBackBuffer();
        for (int y = 0; y < kBackBufferSize; ++y)
            for (int x = 0; x < kBackBufferSize; ++x)
            {
                const int tx = x + int(offsetValue), ty = y + int(offsetValue);
                // The expected value comes from the unpadded source, whose rows are 100 texels,
                // not 128: pixel (3, 5) at offset 36 is texel (39, 41), at byte (41 * 100 + 39) *
                // 4 = 16556.
                const uint8_t* texel = texels + (size_t(ty) * 100 + tx) * 4;
                ASSERT_EQ(pixels[size_t(y * kBackBufferSize + x)], (DevicePixel{texel[0], texel[1], texel[2], texel[3]}))
                    << "texel " << tx << "," << ty;
            }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
