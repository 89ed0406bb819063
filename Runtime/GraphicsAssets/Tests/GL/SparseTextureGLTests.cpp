// Sparse textures through the OpenGL device, with the texture calls of its GLApi answered by a
// fake driver (llvmpipe has no sparse storage): the driver's 128 x 128 tiles come back to the
// texture, whose grid then decides which tiles may be uploaded; a tile reaches the driver as one
// page commitment and one sub-image of its rectangle, in the texture's format (RGB24 tiles are
// converted from colours on the way), and a size the device cannot tile fails creation with its
// message. What reaches the driver is compared with the texels the test wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Tests/Fixtures/FakeTextureGL.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Textures/SparseTexture.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FakeTextureGL;

// The sub-images of the fake driver with copies of their bytes (RGB and RGBA bytes only).
struct SubImage
{
    int level, x, y, width, height;
    GLenum format;
    std::vector<uint8_t> bytes;
};
std::vector<SubImage> s_SubImages;

void CopyingTexSubImage2D(GLenum, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum, const void* data)
{
    const size_t bytesPerPixel = format == GL_RGB ? 3 : 4;
    const auto* bytes = static_cast<const uint8_t*>(data);
    s_SubImages.push_back(
        {level, x, y, w, h, format,
         bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size_t(w) * size_t(h) * bytesPerPixel) : std::vector<uint8_t>()});
}

class SparseTextureGLTest : public test::GLDeviceTest
{
protected:
    SparseTextureGLTest() : GLDeviceTest(true) {}

    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        GLApi& api = m_Device->GetGLApi();
        m_SavedFunctions = api.gl;
        GLFunctions& gl = api.gl;
        FakeTextureGL::Reset();
        s_SubImages.clear();
        FakeTextureGL::tileWidth = FakeTextureGL::tileHeight = 128;
        // Every level of these textures is made of tiles: none belongs to a mip tail.
        FakeTextureGL::sparseLevels = 16;
        gl.glGenTextures = &FakeTextureGL::GenTextures;
        gl.glDeleteTextures = &FakeTextureGL::IgnoreDelete;
        gl.glActiveTexture = &FakeTextureGL::Ignore1;
        gl.glBindTexture = &FakeTextureGL::Ignore2;
        gl.glBindSampler = [](GLuint, GLuint) {};
        gl.glTexParameteri = &FakeTextureGL::IgnoreParameter;
        gl.glTexParameterf = &FakeTextureGL::IgnoreParameterf;
        gl.glGetTexParameteriv = &FakeTextureGL::GetTexParameter;
        gl.glGetInternalformativ = &FakeTextureGL::GetInternalformat;
        gl.glTexStorage2D = &FakeTextureGL::IgnoreStorage2D;
        gl.glTexPageCommitmentARB = &FakeTextureGL::PageCommitment;
        gl.glTexSubImage2D = &CopyingTexSubImage2D;
        m_SavedSupport = GraphicsCapabilitiesInstance().sparseTextureSupport;
        GraphicsCapabilitiesInstance().sparseTextureSupport = 1;
    }
    void TearDown() override
    {
        for (SparseTexture* texture : m_Textures)
            Object::Delete(texture);
        if (m_Device != nullptr)
            m_Device->GetGLApi().gl = m_SavedFunctions;
        GraphicsCapabilitiesInstance().sparseTextureSupport = m_SavedSupport;
        GLDeviceTest::TearDown();
    }
    SparseTexture* MakeSparse()
    {
        auto* texture = static_cast<SparseTexture*>(ProduceObject(
            SparseTexture::GetStaticTypeRecord(), SparseTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Textures.push_back(texture);
        return texture;
    }

    GLFunctions m_SavedFunctions;
    int32_t m_SavedSupport = 0;
    std::vector<SparseTexture*> m_Textures;
};

// 1024 x 384 is 8 x 3 tiles: tile (7, 2) lands at texels (896, 256); x 8 and y 3 are refused by
// the texture before the driver sees them.
TEST_F(SparseTextureGLTest, TheDriversTileGridDecidesWhichTilesReachIt)
{
    SparseTexture* texture = MakeSparse();
    ASSERT_TRUE(texture->Create(1024, 384, kTexFormatRGBA32, 1, 0));
    EXPECT_EQ(texture->GetTileWidth(), 128);
    EXPECT_EQ(texture->GetTileHeight(), 128);
    std::vector<uint8_t> bytes(128 * 128 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    struct Case
    {
        int32_t x, y;
        bool reaches;
    };
    for (const Case c : {Case{7, 2, true}, Case{0, 0, true}, Case{8, 0, false}, Case{0, 3, false}})
    {
        SCOPED_TRACE(testing::Message() << "tile " << c.x << ", " << c.y);
        FakeTextureGL::commitments.clear();
        s_SubImages.clear();
        test::LogCapture log;
        texture->UpdateTileRaw(c.x, c.y, 0, bytes.data(), int32_t(bytes.size()));
        if (!c.reaches)
        {
            EXPECT_TRUE(s_SubImages.empty());
            EXPECT_TRUE(FakeTextureGL::commitments.empty());
            EXPECT_EQ(log.Messages().size(), 1u);
            continue;
        }
        EXPECT_TRUE(log.Messages().empty());
        ASSERT_EQ(FakeTextureGL::commitments.size(), 1u);
        EXPECT_EQ(FakeTextureGL::commitments[0].x, c.x * 128);
        EXPECT_EQ(FakeTextureGL::commitments[0].y, c.y * 128);
        EXPECT_EQ(FakeTextureGL::commitments[0].width, 128);
        EXPECT_EQ(FakeTextureGL::commitments[0].height, 128);
        EXPECT_TRUE(FakeTextureGL::commitments[0].commit);
        ASSERT_EQ(s_SubImages.size(), 1u);
        EXPECT_EQ(s_SubImages[0].x, c.x * 128);
        EXPECT_EQ(s_SubImages[0].y, c.y * 128);
        EXPECT_EQ(s_SubImages[0].width, 128);
        EXPECT_EQ(s_SubImages[0].height, 128);
        EXPECT_EQ(s_SubImages[0].format, GLenum(GL_RGBA));
        EXPECT_EQ(s_SubImages[0].bytes, bytes);
    }
    // No data releases the tile: its pages are decommitted and nothing is uploaded.
    FakeTextureGL::commitments.clear();
    s_SubImages.clear();
    texture->UpdateTileRaw(3, 1, 0, nullptr, 0);
    ASSERT_EQ(FakeTextureGL::commitments.size(), 1u);
    EXPECT_FALSE(FakeTextureGL::commitments[0].commit);
    EXPECT_EQ(FakeTextureGL::commitments[0].x, 3 * 128);
    EXPECT_TRUE(s_SubImages.empty());
}

// Colours into an RGB24 texture reach the driver as three bytes a texel, in the colours' order.
TEST_F(SparseTextureGLTest, ColourTilesOfAnRGB24TextureArriveConverted)
{
    SparseTexture* texture = MakeSparse();
    ASSERT_TRUE(texture->Create(256, 256, kTexFormatRGB24, 1, 0));
    std::vector<ColorRGBA32> colors(128 * 128);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), uint8_t(i * 5 + 1), 99);
    texture->UpdateTile(1, 1, 0, colors.data(), int32_t(colors.size()));
    ASSERT_EQ(s_SubImages.size(), 1u);
    EXPECT_EQ(s_SubImages[0].format, GLenum(GL_RGB));
    ASSERT_EQ(s_SubImages[0].bytes.size(), colors.size() * 3);
    int differing = 0;
    for (size_t i = 0; i < colors.size(); ++i)
    {
        const uint8_t* texel = &s_SubImages[0].bytes[i * 3];
        differing += texel[0] != colors[i].r || texel[1] != colors[i].g || texel[2] != colors[i].b ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
}

// A size that is no whole number of the device's tiles: the device refuses the storage with its
// message, and the texture reports that it was not created (with its own message) instead of
// passing for made; its uploads are refused as those of a texture never made, and the driver
// sees none of them.
TEST_F(SparseTextureGLTest, ASizeOfNoWholeTilesFailsCreationVisibly)
{
    SparseTexture* texture = MakeSparse();
    {
        test::LogCapture log;
        EXPECT_FALSE(texture->Create(1000, 300, kTexFormatRGBA32, -1, 0));
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0],
                  "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 128x128; trying to create "
                  "texture of size 1000x300");
        EXPECT_EQ(log.Records()[1].instanceID, texture->GetInstanceID());
    }
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(Texture::FindByTextureId(texture->GetTextureID()), nullptr);
    FakeTextureGL::commitments.clear();
    s_SubImages.clear();
    test::LogCapture log;
    const std::vector<uint8_t> tile(128 * 128 * 4, 200);
    texture->UpdateTileRaw(0, 0, 0, tile.data(), int32_t(tile.size()));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Uploading sparse texture tile before the texture is initialized!"});
    EXPECT_TRUE(s_SubImages.empty());
    EXPECT_TRUE(FakeTextureGL::commitments.empty());

    // The same texture made again at a size of whole tiles is created.
    ASSERT_TRUE(texture->Create(1024, 384, kTexFormatRGBA32, 1, 0));
    EXPECT_EQ(texture->GetTileWidth(), 128);
    texture->UpdateTileRaw(7, 2, 0, tile.data(), int32_t(tile.size()));
    EXPECT_EQ(s_SubImages.size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
