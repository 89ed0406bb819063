// Cubemap's upload on the OpenGL device over Mesa's llvmpipe: a 16 x 16 cube with its mips, each
// face and level of its own colour, goes through Apply to the device; every level of every face
// is then read back through a framebuffer of the test's own and must hold exactly its colour
// (round(v x 255)), and the GL texture clamps on all three axes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The test follows pixels from a Cubemap object to the GL texture behind it. It gives each level
// of each face one colour, applies the object, takes its native GL name and inspects that name
// with raw GL calls. One colour function supplies both the written pixels and the expected images.
// The raw calls go around the device, so the read helper resets the framebuffer manager's binding
// state afterwards.
constexpr int kWindowSize = 64;
constexpr int kCubeSize = 16;
constexpr GLenum kReadFramebufferTarget = 0x8CA8, kColorAttachment0 = 0x8CE0, kFramebufferComplete = 0x8CD5, kCubePositiveX = 0x8515;
constexpr GLenum kTextureCubeMap = 0x8513, kWrapS = 0x2802, kWrapT = 0x2803, kWrapR = 0x8072, kClampToEdge = 0x812F;

// Red and blue vary with the face, green and alpha with the level, so a misplaced upload cannot
// match. Face 2, mip 1 gives (0.4, 0.25, 0.6, 0.8), or bytes 102, 64, 153, 204.
ColorRGBA FaceColor(int face, int mip) { return ColorRGBA(face / 5.0f, mip / 4.0f, 1.0f - face / 5.0f, 1.0f - mip * 0.2f); }

class CubemapGLTest : public test::GLDeviceWindowTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion leaves only the function it is in, so each step is followed by a check
        // before the next one relies on it.
        test::GLTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenMainLevelDevice(kWindowSize, "cube maps");
        if (HasFatalFailure())
            return;
    }
    void TearDown() override
    {
        // The cube goes while the device holding its texture is still open. It is null when the
        // test ended before producing it.
        if (m_Cube != nullptr)
            Object::Delete(m_Cube);
        CloseMainLevelDevice();
        test::GLTest::TearDown();
    }
    // Attaches the one face and level to a temporary read framebuffer, so the pixels come from
    // GL's storage and not from the object's own copy.
    test::GLTestImage ReadFace(GLuint name, int face, int mip, int size)
    {
        GLApi& api = m_Device->GetGLApi();
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.gl.glBindFramebuffer(kReadFramebufferTarget, framebuffer);
        api.gl.glFramebufferTexture2D(kReadFramebufferTarget, kColorAttachment0, kCubePositiveX + GLenum(face), name, mip);
        EXPECT_EQ(api.gl.glCheckFramebufferStatus(kReadFramebufferTarget), kFramebufferComplete) << "face " << face << " mip " << mip;
        // The fill is a colour that no face uses, so a read that writes nothing fails the
        // comparison.
        test::GLTestImage image(size, size, test::GLTestColor{1, 2, 3, 4});
        api.gl.glReadPixels(0, 0, size, size, 0x1908, 0x1401, image.Bytes().data());
        api.gl.glBindFramebuffer(kReadFramebufferTarget, 0);
        api.gl.glDeleteFramebuffers(1, &framebuffer);
        // The manager did not see the raw binds above, so any binding it remembers may no longer
        // be true.
        m_Device->GetFramebufferManager()->ResetBindingState();
        return image;
    }

    Cubemap* m_Cube = nullptr;
};

TEST_F(CubemapGLTest, EveryFaceAndLevelUploadsInPlace)
{
    m_Cube = static_cast<Cubemap*>(
        ProduceObject(Cubemap::GetStaticTypeRecord(), Cubemap::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_TRUE(m_Cube->InitTexture(kCubeSize, kCubeSize, kTexFormatRGBA32, kTexture2DCreateMipmaps, 6, -1, 0));
    // 16, 8, 4, 2 and 1 make five levels.
    ASSERT_EQ(m_Cube->GetMipmapCount(), 5);
    // Repeat is requested on purpose: the check at the end still expects clamping on every axis.
    m_Cube->GetSettingsForWrite().wrapU = kTexWrapRepeat;
    for (int mip = 0; mip < 5; ++mip)
        for (int face = 0; face < 6; ++face)
        {
            const int size = kCubeSize >> mip;
            const std::vector<ColorRGBA> colors(static_cast<size_t>(size) * size, FaceColor(face, mip));
            m_Cube->SetPixels(0, 0, size, size, size * size, colors.data(), mip, face);
        }
    // The levels written by hand must survive this call. Mips derived from level 0 would have its
    // green of 0, while level 1 is expected to hold 0.25.
    m_Cube->Apply(false, false);

    const GLuint name = GLuint(m_Cube->GetNativeTexturePtr());
    ASSERT_NE(name, 0u);
    for (int mip = 0; mip < 5; ++mip)
        for (int face = 0; face < 6; ++face)
        {
            const ColorRGBA c = FaceColor(face, mip);
            const test::GLTestImage expected(
                kCubeSize >> mip, kCubeSize >> mip,
                test::GLTestColor{test::GLTestUnorm8(c.r), test::GLTestUnorm8(c.g), test::GLTestUnorm8(c.b), test::GLTestUnorm8(c.a)});
            EXPECT_TRUE(test::ImagesMatch(ReadFace(name, face, mip, kCubeSize >> mip), expected, 0,
                                          "cube_face" + std::to_string(face) + "_mip" + std::to_string(mip)));
        }

    GLApi& api = m_Device->GetGLApi();
    api.gl.glBindTexture(kTextureCubeMap, name);
    for (GLenum parameter : {kWrapS, kWrapT, kWrapR})
    {
        // Zero is not a wrap mode, so a query that writes nothing fails the check.
        GLint wrap = 0;
        api.gl.glGetTexParameteriv(kTextureCubeMap, parameter, &wrap);
        EXPECT_EQ(wrap, GLint(kClampToEdge)) << parameter;
    }
    api.gl.glBindTexture(kTextureCubeMap, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
