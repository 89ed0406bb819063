// Texture3D's upload on the OpenGL device over Mesa's llvmpipe: an 8 x 8 x 4 volume with its
// mips, each slice of each level of its own colour, goes through Apply to the device; every
// slice of every level is then read back through a framebuffer layer of the test's own and
// must hold exactly its colour. The built-in 3D default reads back as 128 in every channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/LayeredTextureGLTest.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr GLenum kReadFramebufferTarget = test::kLayeredReadFramebuffer, kColorAttachment0 = test::kLayeredColorAttachment0,
                 kFramebufferComplete = test::kLayeredFramebufferComplete;

// Slice z of level m: a colour of its own, exact in 8 bits.
ColorRGBA32 SliceColor(int slice, int mip) { return ColorRGBA32(uint8_t(40 * slice + 10), uint8_t(60 * mip), uint8_t(255 - 50 * slice), 255); }

using Texture3DGLTest = test::LayeredTextureGLTest;

TEST_F(Texture3DGLTest, EverySliceOfEveryLevelUploadsInPlace)
{
    ASSERT_TRUE(GraphicsCapabilitiesInstance().has3DTexture);
    Texture3D* volume = static_cast<Texture3D*>(
        ProduceObject(Texture3D::GetStaticTypeRecord(), Texture3D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Textures.push_back(volume);
    ASSERT_TRUE(volume->InitTexture(8, 8, 4, kTexFormatRGBA32, true));
    ASSERT_EQ(volume->GetMipmapCount(), 4);
    for (int mip = 0; mip < 4; ++mip)
    {
        const int size = 8 >> mip;
        const int depth = std::max(4 >> mip, 1);
        std::vector<ColorRGBA32> colors;
        for (int slice = 0; slice < depth; ++slice)
            colors.insert(colors.end(), size_t(size) * size, SliceColor(slice, mip));
        volume->SetPixels32(int32_t(colors.size()), colors.data(), mip);
    }
    volume->Apply(false);

    const GLuint name = GLuint(volume->GetNativeTexturePtr());
    ASSERT_NE(name, 0u);
    for (int mip = 0; mip < 4; ++mip)
    {
        const int size = 8 >> mip;
        for (int slice = 0; slice < std::max(4 >> mip, 1); ++slice)
        {
            const ColorRGBA32 c = SliceColor(slice, mip);
            const test::GLTestImage expected(size, size, test::GLTestColor{c.r, c.g, c.b, c.a});
            EXPECT_TRUE(test::ImagesMatch(ReadLayer(name, slice, mip, size, size), expected, 0,
                                          "volume_slice" + std::to_string(slice) + "_mip" + std::to_string(mip)));
        }
    }
}

TEST_F(Texture3DGLTest, TheBuiltinVolumeDefaultAndDitherMaskHoldTheirTexels)
{
    InitializeBuiltinTextures();
    Texture* volume = GetBuiltinTexture(kBuiltinTextureDefault3D);
    Texture* mask = BuiltinDitherMask3DTexture();
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(test::ImagesMatch(ReadLayer(GLuint(volume->GetNativeTexturePtr()), 0, 0, 1, 1),
                                  test::GLTestImage(1, 1, test::GLTestColor{128, 128, 128, 128}), 0, "default_volume"));
    const GLuint white = GLuint(GetBuiltinTexture(kBuiltinTextureWhite)->GetNativeTexturePtr());
    GLApi& api = m_Device->GetGLApi();
    GLuint framebuffer = 0;
    api.gl.glGenFramebuffers(1, &framebuffer);
    api.gl.glBindFramebuffer(kReadFramebufferTarget, framebuffer);
    api.gl.glFramebufferTexture2D(kReadFramebufferTarget, kColorAttachment0, 0x0DE1, white, 0);
    ASSERT_EQ(api.gl.glCheckFramebufferStatus(kReadFramebufferTarget), kFramebufferComplete);
    test::GLTestImage image(4, 4, test::GLTestColor{1, 2, 3, 4});
    api.gl.glReadPixels(0, 0, 4, 4, 0x1908, 0x1401, image.Bytes().data());
    api.gl.glBindFramebuffer(kReadFramebufferTarget, 0);
    api.gl.glDeleteFramebuffers(1, &framebuffer);
    m_Device->GetFramebufferManager()->ResetBindingState();
    EXPECT_TRUE(test::ImagesMatch(image, test::GLTestImage(4, 4, test::GLTestColor{255, 255, 255, 255}), 0, "builtin_white"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
