// SparseTexture: creation and its messages, the mip clamp, the tile grid and its checks in
// order, raw and converted tile uploads, tile release, and a read texture that is never made.
#include "Runtime/GraphicsAssets/Textures/SparseTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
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
// Fixture whose tests start with sparse support switched on. Every texture from MakeSparse is kept
// in m_Textures and deleted in TearDown, so a test that stops early at a failed ASSERT still
// leaves no texture behind.
class SparseTextureTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        // Set after the base SetUp. With the flag at 0, Create refuses with "Sparse textures are
        // not supported" and tile calls do nothing.
        GraphicsCapabilitiesInstance().sparseTextureSupport = 1;
    }
    void TearDown() override
    {
        // The textures go before the base fixture is torn down, the reverse of the order of
        // set-up.
        for (SparseTexture* texture : m_Textures)
            Object::Delete(texture);
        test::TextureTest::TearDown();
    }
    // Makes a registered object that has no device texture yet; a test must call Create before
    // tiles are accepted. The fixture owns the result, so tests must not delete it.
    SparseTexture* MakeSparse()
    {
        SparseTexture* texture = static_cast<SparseTexture*>(
            ProduceObject(SparseTexture::GetStaticTypeRecord(), SparseTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_NE(texture, nullptr);
        // EXPECT_NE does not stop the test, so a null result gets this far. It is kept out of the
        // list but still returned.
        if (texture != nullptr)
            m_Textures.push_back(texture);
        return texture;
    }
    std::vector<SparseTexture*> m_Textures;
};

// The full chain of a 1000 x 300 texture follows the larger side: 1000, 500, 250, 125, 62, 31, 15,
// 7, 3, 1, which is 10 levels. Requests of -1 and 50 both end at 10, 0 becomes 1, and 4 is within
// range and stays.
TEST_F(SparseTextureTest, CreationRefusesWithItsMessagesAndClampsTheMipCount)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        TextureFormat format;
        int32_t mipCount;
        bool supported;
        // Applies to the RGBA32 entry of the capability table only, so it has no effect on rows of
        // another format.
        bool formatSupported;
        // Null means that creation must succeed; expectedMips is read only then.
        const char* message;
        int32_t expectedMips;
    };
    // Each refused row differs from a plain 4 x 4 RGBA32 request in one respect, so its message
    // can have one cause only. The widths 16384 and 16385 stand on either side of the size limit.
    const Case cases[] = {
        {1000, 300, kTexFormatRGBA32, -1, true, true, nullptr, 10},
        {1000, 300, kTexFormatRGBA32, 50, true, true, nullptr, 10},
        {1000, 300, kTexFormatRGBA32, 0, true, true, nullptr, 1},
        {1000, 300, kTexFormatRGBA32, 4, true, true, nullptr, 4},
        {16384, 1, kTexFormatAlpha8, 1, true, true, nullptr, 1},
        {4, 4, static_cast<TextureFormat>(37), 1, true, true, "Invalid texture format for SparseTexture", 0},
        {4, 4, kTexFormatRGBA32, 1, false, true, "Sparse textures are not supported", 0},
        {16385, 4, kTexFormatRGBA32, 1, true, true, "SparseTexture has out of range width / height", 0},
        {4, 0, kTexFormatRGBA32, 1, true, true, "SparseTexture has out of range width / height", 0},
        {4, 4, kTexFormatRGBA32, 1, true, false, "SparseTexture format is not supported on this platform", 0},
    };
    for (const Case& c : cases)
    {
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        // Both capabilities are written on every pass, so a row that switches one off does not
        // affect the next row.
        caps.sparseTextureSupport = c.supported ? 1 : 0;
        caps.supportsTextureFormat[kTexFormatRGBA32] = c.formatSupported;
        SparseTexture* texture = MakeSparse();
        test::LogCapture log;
        EXPECT_EQ(texture->Create(c.width, c.height, c.format, c.mipCount, 0), c.message == nullptr) << c.width << " " << c.mipCount;
        if (c.message != nullptr)
        {
            // An ASSERT, because the lines below index the first record.
            ASSERT_EQ(log.Records().size(), 1u) << c.message;
            EXPECT_EQ(log.Records()[0].message, c.message);
            // Creation messages carry no object.
            EXPECT_EQ(log.Records()[0].instanceID, 0) << c.message;
            EXPECT_FALSE(texture->IsCreated());
        }
        else
        {
            EXPECT_EQ(texture->GetMipmapCount(), c.expectedMips) << c.width << " " << c.mipCount;
            EXPECT_TRUE(texture->IsCreated());
            EXPECT_EQ(texture->GetTileWidth(), 128);
            EXPECT_EQ(texture->GetTileHeight(), 128);
            // A successful Create also registers the texture under its device id, so the lookup
            // must lead back to this object.
            EXPECT_EQ(Texture::FindByTextureId(texture->GetTextureID()), texture);
        }
    }
}

// The tile size comes from the device and divides the texture size to give the grid, so Create has
// to reject a zero or negative extent on either axis before using it.
TEST_F(SparseTextureTest, ADeviceTileOfNoExtentFailsCreationInsteadOfDividingByZero)
{
    for (const SparseTextureInfo tile : {SparseTextureInfo{0, 128}, SparseTextureInfo{128, 0}, SparseTextureInfo{-4, 4}})
    {
        // Must be set before Create, which is where the tile size is taken up.
        device.sparseTile = tile;
        SparseTexture* texture = MakeSparse();
        test::LogCapture log;
        EXPECT_FALSE(texture->Create(256, 256, kTexFormatRGBA32, 1, 0));
        EXPECT_FALSE(texture->IsCreated());
        ASSERT_EQ(log.Records().size(), 1u);
        // Unlike the refusals of bad arguments, which carry instance id 0, this message names the
        // texture.
        EXPECT_EQ(log.Records()[0].instanceID, texture->GetInstanceID());
        // The tile operations then refuse as for a texture never made.
        test::LogCapture tileLog;
        texture->UpdateTileRaw(0, 0, 0, nullptr, 0);
        EXPECT_EQ(tileLog.Messages(), std::vector<std::string>{"Uploading sparse texture tile before the texture is initialized!"});
        const std::vector<std::string> names = device.Names();
        // This failure comes when the device texture already exists, so Create has to delete it
        // again; the device's list of calls shows that.
        EXPECT_NE(std::find(names.begin(), names.end(), "DeleteTexture"), names.end());
    }
}

// With 128 x 128 tiles, 1000 x 300 texels need 8 columns (1000 / 128 = 7.8) and 3 rows (300 / 128
// = 2.3), partial tiles included. Valid X is therefore 0 to 7 and valid Y 0 to 2, on every mip.
TEST_F(SparseTextureTest, TilesAreCheckedAgainstTheGridOfMipZeroInOrder)
{
    SparseTexture* texture = MakeSparse();
    {
        test::LogCapture log;
        texture->UpdateTileRaw(0, 0, 0, nullptr, 0);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Uploading sparse texture tile before the texture is initialized!"});
    }
    ASSERT_TRUE(texture->Create(1000, 300, kTexFormatRGBA32, -1, 0));
    // One full RGBA32 tile, 65536 bytes. No row of the table passes a larger size, so the buffer
    // covers them all.
    std::vector<uint8_t> bytes(128 * 128 * 4, 7);
    struct Case
    {
        int32_t x;
        int32_t y;
        int32_t mip;
        int32_t size;
        const char* message;
    };
    // The accepted rows use the last tile, 7 and 2. Mip 9 is the last of the 10 levels and a
    // single texel, so 4 bytes are enough. Mip 3 needs 125 * 37 * 4 = 18500 bytes, and 18499 are
    // refused.
    const Case cases[] = {
        {7, 2, 0, 128 * 128 * 4, nullptr},
        // Mip 3 is 125 × 37 texels: one tile of 125 × 37, still addressed on the grid of mip 0.
        {7, 2, 3, 125 * 37 * 4, nullptr},
        {7, 2, 9, 4, nullptr},
        {8, 0, 0, 128 * 128 * 4, "Invalid tile X index for sparse texture tile upload"},
        {-1, 0, 0, 128 * 128 * 4, "Invalid tile X index for sparse texture tile upload"},
        {0, 3, 0, 128 * 128 * 4, "Invalid tile Y index for sparse texture tile upload"},
        {0, 0, 10, 4, "Invalid mip level for sparse texture tile upload"},
        // The mip is checked before the tile.
        {8, 3, 10, 4, "Invalid mip level for sparse texture tile upload"},
        {0, 0, 3, 125 * 37 * 4 - 1, "Not enough data passed for sparse texture tile upload"},
    };
    for (const Case& c : cases)
    {
        // Emptied for each row, so the count below is that row's own: one upload if accepted, none
        // if refused.
        device.sparseTiles.clear();
        test::LogCapture log;
        texture->UpdateTileRaw(c.x, c.y, c.mip, bytes.data(), c.size);
        EXPECT_EQ(log.Messages(), c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.x << " " << c.y << " " << c.mip;
        EXPECT_EQ(device.sparseTiles.size(), c.message == nullptr ? 1u : 0u) << c.x << " " << c.y << " " << c.mip;
    }
    device.sparseTiles.clear();
    texture->UpdateTileRaw(3, 1, 3, bytes.data(), 125 * 37 * 4);
    ASSERT_EQ(device.sparseTiles.size(), 1u);
    // The stride follows the shrunken tile: 125 * 4 = 500 bytes a row, not the 512 of a full tile.
    EXPECT_EQ(device.sparseTiles[0].stride, 125 * 4);
    EXPECT_EQ(device.sparseTiles[0].size, 125 * 37 * 4);
    EXPECT_EQ(device.sparseTiles[0].tileX, 3);
    EXPECT_EQ(device.sparseTiles[0].mip, 3);

    // Without sparse support tile operations are ignored silently.
    GraphicsCapabilitiesInstance().sparseTextureSupport = 0;
    device.sparseTiles.clear();
    test::LogCapture log;
    // Tile X 99 lies outside the grid and 4 bytes are too few. Silence therefore shows that the
    // support check comes before the others.
    texture->UpdateTileRaw(99, 0, 0, bytes.data(), 4);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(device.sparseTiles.empty());
}

TEST_F(SparseTextureTest, ColourTilesPassThroughForRGBA32AndConvertForOtherFormats)
{
    std::vector<ColorRGBA32> colors(128 * 128);
    // Neighbouring colours differ, so shifted texels or swapped channels would show. Index 997
    // gives red 229, green 3 and blue 175 after truncation to a byte.
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), uint8_t(i * 3), 200);

    SparseTexture* rgba = MakeSparse();
    ASSERT_TRUE(rgba->Create(256, 256, kTexFormatRGBA32, 1, 0));
    // The last argument counts colours, not bytes: 16384 colours become 65536 bytes.
    rgba->UpdateTile(1, 0, 0, colors.data(), int32_t(colors.size()));
    ASSERT_EQ(device.sparseTiles.size(), 1u);
    EXPECT_EQ(device.sparseTiles[0].size, 128 * 128 * 4);
    EXPECT_EQ(std::memcmp(device.sparseTiles[0].bytes.data(), colors.data(), colors.size() * 4), 0);

    SparseTexture* rgb = MakeSparse();
    ASSERT_TRUE(rgb->Create(256, 256, kTexFormatRGB24, 1, 0));
    device.sparseTiles.clear();
    rgb->UpdateTile(0, 1, 0, colors.data(), int32_t(colors.size()));
    ASSERT_EQ(device.sparseTiles.size(), 1u);
    // A reference into the device's list, valid only until the list is cleared further down.
    const auto& tile = device.sparseTiles[0];
    // RGB24 drops alpha, leaving 3 bytes a texel: 49152 for the tile and 384 a row.
    EXPECT_EQ(tile.size, 128 * 128 * 3);
    EXPECT_EQ(tile.stride, 128 * 3);
    ASSERT_EQ(tile.bytes.size(), size_t(128 * 128 * 3));
    for (size_t i = 0; i < colors.size(); i += 997)
    {
        EXPECT_EQ(tile.bytes[i * 3], colors[i].r) << i;
        EXPECT_EQ(tile.bytes[i * 3 + 1], colors[i].g) << i;
        EXPECT_EQ(tile.bytes[i * 3 + 2], colors[i].b) << i;
    }

    // No colours release the tile; too few are refused.
    device.sparseTiles.clear();
    // The release still reaches the device as one tile call, marked as having no data.
    rgb->UpdateTile(0, 0, 0, nullptr, 0);
    ASSERT_EQ(device.sparseTiles.size(), 1u);
    EXPECT_FALSE(device.sparseTiles[0].hasData);
    test::LogCapture log;
    rgb->UpdateTile(0, 0, 0, colors.data(), 128 * 128 - 1);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Not enough data passed for sparse texture tile upload"});

    SparseTexture* compressed = MakeSparse();
    // Creating a compressed sparse texture is allowed; only the upload of colours to it is
    // refused, even with a full tile of them.
    ASSERT_TRUE(compressed->Create(256, 256, kTexFormatDXT1, 1, 0));
    test::LogCapture compressedLog;
    compressed->UpdateTile(0, 0, 0, colors.data(), int32_t(colors.size()));
    EXPECT_EQ(compressedLog.Messages(), std::vector<std::string>{"Can't upload color data into a compressed sparse texture"});
}

// The device format is sRGB only when the project is linear and the texture asks for 1. Either
// condition alone gives the linear format.
TEST_F(SparseTextureTest, TheDeviceFormatFollowsTheColourSpace)
{
    for (const auto& [projectSpace, textureSpace, expected] :
         {std::tuple{kColorSpaceLinear, 1, kTexColorSpaceSRGB}, std::tuple{kColorSpaceGamma, 1, kTexColorSpaceLinear},
          std::tuple{kColorSpaceLinear, 0, kTexColorSpaceLinear}})
    {
        // Has to be in place before Create, which picks the device format from it.
        const test::ScopedColorSpace space(projectSpace);
        SparseTexture* texture = MakeSparse();
        ASSERT_TRUE(texture->Create(64, 64, kTexFormatRGBA32, 1, textureSpace));
        EXPECT_EQ(device.sparseFormat, GetGraphicsFormat(kTexFormatRGBA32, expected)) << projectSpace << " " << textureSpace;
        // The texture keeps the value it was given: in a gamma project it still answers 1,
        // although the device format is linear.
        EXPECT_EQ(texture->GetStoredColorSpace(), textureSpace);
    }
}

TEST_F(SparseTextureTest, AReadTextureHasItsFieldsButIsNeverCreated)
{
    SparseTexture* source = MakeSparse();
    ASSERT_TRUE(source->Create(1000, 300, kTexFormatRGBA32, 3, 1));
    source->SetName("S");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*source);
    // The layout is spelled out by hand, so a change in field order, width or padding fails here
    // even if writing and reading still agree with each other.
    test::HandWrittenBytes expected;
    expected.Int32(1).Bytes({'S', 0, 0, 0});      // m_Name
    expected.Int32(4);                             // m_ForcedFallbackFormat
    expected.Bytes({0, 0, 0, 0});                  // m_DownscaleFallback, align
    expected.Int32(1000).Int32(300).Int32(3);      // m_Width, m_Height, m_MipCount
    expected.Int32(4).Int32(1);                    // m_Format, m_ColorSpace
    expected.Int32(1).Int32(1).Float(0.0f);        // m_FilterMode, m_Aniso, m_MipBias
    expected.Int32(0).Int32(0).Int32(0);           // m_WrapU, m_WrapV, m_WrapW
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    SparseTexture* loaded = MakeSparse();
    test::ReadObjectBytes(written, *loaded);
    loaded->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(loaded->GetDataWidth(), 1000);
    EXPECT_EQ(loaded->GetMipmapCount(), 3);
    // Reading restores size and mip count, but even AwakeFromLoad makes no device texture. Create
    // is still needed before tiles can be uploaded.
    EXPECT_FALSE(loaded->IsCreated());
    test::LogCapture log;
    loaded->UpdateTileRaw(0, 0, 0, nullptr, 0);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Uploading sparse texture tile before the texture is initialized!"});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
