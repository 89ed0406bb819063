// Texture uploads and sparse textures against a fake driver: which levels and faces reach GL
// in which order, sparse storage with its tile size and mip tail, tile commitments and uploads,
// and the refusals (sizes that are not whole tiles, a driver that names no tile).
#include "Runtime/GfxBackends/opengles/Images/TextureUploads.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/Fixtures/FakeTextureGL.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FakeTextureGL;

constexpr GLenum kTexture2D = 0x0DE1, kTextureCube = 0x8513, kTexture2DArray = 0x8C1A;

// Every test runs against the same static fake driver: SetUp installs it into api and resets its
// settings, the calls under test leave their records in the fake's images and commitments lists,
// and TearDown removes each id a test listed in m_Ids.
class TextureUploadsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Must be read before the map is created; afterwards a map this fixture made could not be
        // told from one that already existed, and TearDown destroys only its own.
        m_OwnsMap = GetTextureIdMap() == nullptr;
        CreateTextureIdMap();
        FakeTextureGL::Install(api, glCaps);
        // These fields are static and outlive a test, so each is set again here; the refusal test,
        // for example, ends with tiles of 0.
        FakeTextureGL::tileWidth = FakeTextureGL::tileHeight = 128;
        FakeTextureGL::sparseLevels = 0;
        FakeTextureGL::uncompressedFormat = kFormatRGBA8_UNorm;
        for (uint32_t& usage : caps.formatUsage)
            usage = kFormatUsageSample;
    }
    void TearDown() override
    {
        // Runs while the id map still exists, and for every listed id, whether or not it ever got
        // sparse storage.
        for (TextureID id : m_Ids)
        {
            ForgetSparseTexture(id);
            EraseTextureGLES(id);
        }
        if (m_OwnsMap)
            DestroyTextureIdMap();
    }
    TextureGLES& Record(TextureID id, GLenum target)
    {
        // Listed before the record is made, so TearDown covers the id however the test ends.
        m_Ids.push_back(id);
        TextureGLES* record = GetOrCreateTexture(api, target, id);
        EXPECT_NE(record, nullptr);
        return *record;
    }

    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    // Holds pointers to the two capability members, which are declared first and so are
    // constructed before it and destroyed after it.
    GLApi api{&caps, &glCaps};
    std::vector<TextureID> m_Ids;
    bool m_OwnsMap = false;
};

TEST_F(TextureUploadsTest, CubeFacesGoOuterAndMipsInnerWithTheRecordsDepthSix)
{
    TextureGLES& record = Record(9001, kTextureCube);
    const int size = 64, mips = 7;
    uint64_t faceBytes = 0;
    // One face's whole chain: 4096 + 1024 + 256 + 64 + 16 + 4 + 1 = 5461 texels of 4 bytes, or
    // 21844 bytes, which is also the step from one face to the next.
    for (int m = 0; m < mips; ++m)
        faceBytes += uint64_t(std::max(size >> m, 1)) * std::max(size >> m, 1) * 4;
    std::vector<uint8_t> data(faceBytes * 6, 1);
    const uint64_t uploaded =
        UploadTextureImageWithFallback(api, 9001, record, kFormatRGBA8_UNorm, data.data(), data.size(), faceBytes, size, size, 1, mips);
    EXPECT_EQ(uploaded, data.size());
    // The call passed a depth of 1; the six faces come from the record's cube target.
    EXPECT_EQ(record.depth, 6);
    ASSERT_EQ(FakeTextureGL::images.size(), 6u * mips);
    for (int face = 0; face < 6; ++face)
        for (int mip = 0; mip < mips; ++mip)
        {
            const FakeTextureGL::ImageCall& call = FakeTextureGL::images[size_t(face * mips + mip)];
            EXPECT_EQ(call.level, mip);
            EXPECT_EQ(call.width, std::max(size >> mip, 1));
            // For face 2, mip 3 this is call 17, and its data starts at 2 * 21844 + (4096 + 1024 +
            // 256) * 4 = 65192.
            uint64_t offset = faceBytes * uint64_t(face);
            for (int m = 0; m < mip; ++m)
                offset += uint64_t(std::max(size >> m, 1)) * std::max(size >> m, 1) * 4;
            // Compares addresses, not contents: the driver has to be handed the caller's own
            // memory at the right place, so an upload through a copy would fail here.
            EXPECT_EQ(call.data, data.data() + offset) << face << "/" << mip;
        }
}

TEST_F(TextureUploadsTest, ArrayLayersUploadOneSliceOfDepthOneEach)
{
    TextureGLES& record = Record(9002, kTexture2DArray);
    // Four layers of 8 x 8 texels at 4 bytes, 256 bytes each, which is the layer step passed
    // below.
    std::vector<uint8_t> data(4 * 8 * 8 * 4, 2);
    UploadTextureImageWithFallback(api, 9002, record, kFormatRGBA8_UNorm, data.data(), data.size(), 8 * 8 * 4, 8, 8, 4, 1);
    ASSERT_EQ(FakeTextureGL::images.size(), 4u);
    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_EQ(FakeTextureGL::images[size_t(layer)].z, layer);
        EXPECT_EQ(FakeTextureGL::images[size_t(layer)].depth, 1);
    }
}

TEST_F(TextureUploadsTest, CompressedStorageTakesOnlyTheLevelsItKeeps)
{
    TextureGLES& record = Record(9003, kTexture2D);
    // 256 x 256 DXT1 with 9 mips: storage keeps 7; the 2 x 2 and 1 x 1 levels are not sent.
    uint64_t total = 0;
    // The data covers all nine levels, so the two that are not sent are left out because of the
    // storage and not because the data ran out.
    for (int m = 0; m < 9; ++m)
        total += ComputeImageSize(std::max(256 >> m, 1), std::max(256 >> m, 1), kFormatRGB_DXT1_UNorm);
    std::vector<uint8_t> data(total, 3);
    UploadTextureImageWithFallback(api, 9003, record, kFormatRGB_DXT1_UNorm, data.data(), data.size(), 0, 256, 256, 1, 9);
    // Level 6, at 256 >> 6 = 4 texels a side, is the last one kept.
    EXPECT_EQ(record.mipCount, 7);
    EXPECT_EQ(FakeTextureGL::images.size(), 7u);
}

TEST_F(TextureUploadsTest, SparseStorageCommitsTheMipTailAndTilesByTheirRectangles)
{
    // With this value the tail starts at level 7, where 256 >> 7 = 2 gives the 2 x 2 commitment
    // checked below.
    FakeTextureGL::sparseLevels = 7;
    const SparseTextureInfo info = CreateSparseTextureStorage(api, 9004, 256, 256, kFormatRGBA8_UNorm, 9);
    // The storage is made without Record, so the id has to be listed by hand for TearDown.
    m_Ids.push_back(9004);
    EXPECT_EQ(info.tileWidth, 128);
    EXPECT_EQ(info.tileHeight, 128);
    // The tail from level 7 is committed at once.
    ASSERT_EQ(FakeTextureGL::commitments.size(), 1u);
    EXPECT_EQ(FakeTextureGL::commitments[0].level, 7);
    EXPECT_EQ(FakeTextureGL::commitments[0].width, 2);
    EXPECT_EQ(FakeTextureGL::commitments[0].height, 2);
    EXPECT_TRUE(FakeTextureGL::commitments[0].commit);

    std::vector<uint8_t> tile(128 * 128 * 4, 4);
    // The position is given in tiles and reaches GL in texels: column 1 of 128-wide tiles becomes
    // x = 128. The result is 1 on success and 0 on refusal.
    EXPECT_EQ(UploadSparseTile(api, 9004, 1, 0, 0, tile.data(), tile.size()), 1);
    ASSERT_EQ(FakeTextureGL::commitments.size(), 2u);
    EXPECT_EQ(FakeTextureGL::commitments[1].x, 128);
    EXPECT_EQ(FakeTextureGL::commitments[1].y, 0);
    EXPECT_EQ(FakeTextureGL::commitments[1].width, 128);
    EXPECT_TRUE(FakeTextureGL::commitments[1].commit);
    ASSERT_EQ(FakeTextureGL::images.size(), 1u);
    EXPECT_EQ(FakeTextureGL::images[0].x, 128);
    EXPECT_EQ(FakeTextureGL::images[0].width, 128);

    // Level 7 is in the tail: no commitment, and the upload is cut to the 2 x 2 level.
    EXPECT_EQ(UploadSparseTile(api, 9004, 0, 0, 7, tile.data(), tile.size()), 1);
    EXPECT_EQ(FakeTextureGL::commitments.size(), 2u);
    EXPECT_EQ(FakeTextureGL::images.back().width, 2);
    EXPECT_EQ(FakeTextureGL::images.back().height, 2);

    // Without data the tile's pages are given back and nothing is uploaded.
    EXPECT_EQ(UploadSparseTile(api, 9004, 1, 1, 0, nullptr, 0), 1);
    // Giving pages back is also a commitment call, with commit false, on the rectangle of row 1 (y
    // = 128).
    EXPECT_FALSE(FakeTextureGL::commitments.back().commit);
    EXPECT_EQ(FakeTextureGL::commitments.back().y, 128);
    EXPECT_EQ(FakeTextureGL::images.size(), 2u);

    // No sparse storage was ever made under this id, so the upload is refused even with valid
    // data.
    EXPECT_EQ(UploadSparseTile(api, 9999, 0, 0, 0, tile.data(), tile.size()), 0);
}

// One creation that must fail: tile is the edge the driver reports for both directions, size the
// edge of the square texture, and message a part of the expected log text.
struct RefusedSparseCase
{
    const char* name;
    int tile;
    int size;
    const char* message;
};

TEST_F(TextureUploadsTest, SparseSizesThatAreNoWholeTilesAndTilesOfZeroAreRefused)
{
    // 1000 is 7 * 128 + 104, so it leaves a partial tile. A tile of 0 needs catching before any
    // remainder is taken, since 256 % 0 is undefined.
    const RefusedSparseCase cases[] = {
        {"not whole tiles", 128, 1000,
         "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 128x128; trying to create texture of size "
         "1000x1000"},
        {"no tile size", 0, 256, "Tile size for this format is 0x0; trying to create texture of size 256x256"},
    };
    TextureID id = 9100;
    for (const RefusedSparseCase& c : cases)
    {
        FakeTextureGL::tileWidth = FakeTextureGL::tileHeight = c.tile;
        // Emptied for each case, so the last check covers this case's creation and its upload
        // together.
        FakeTextureGL::commitments.clear();
        // Has to exist before the creation call to catch its message.
        test::LogCapture log;
        // Each case gets a fresh id (9101, then 9102), so nothing kept for the first can affect
        // the second.
        const SparseTextureInfo info = CreateSparseTextureStorage(api, ++id, c.size, c.size, kFormatRGBA8_UNorm, 1);
        m_Ids.push_back(id);
        // No extent: the caller cannot take the refusal for storage made.
        EXPECT_EQ(info.tileWidth, 0) << c.name;
        EXPECT_EQ(info.tileHeight, 0) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
        EXPECT_FALSE(IsSparseTexture(id)) << c.name;
        // Real data is passed because a null pointer would ask for pages to be released instead of
        // for an upload.
        std::vector<uint8_t> tile(16, 0);
        EXPECT_EQ(UploadSparseTile(api, id, 0, 0, 0, tile.data(), tile.size()), 0) << c.name;
        EXPECT_TRUE(FakeTextureGL::commitments.empty()) << c.name;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
