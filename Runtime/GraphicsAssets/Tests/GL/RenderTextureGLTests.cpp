// Render textures on the OpenGL device over Mesa's llvmpipe: surfaces made through the device's
// framebuffer manager, cleared or drawn into through activation, then read back with
// glReadPixels (through the target's framebuffer, a framebuffer of the test's own on a cube
// face, or the back buffer after the device's blitter sampled the texture onto it). Expected
// pixels are the clear colours stored as 8 bits (round(value x 255)), exact; multisampled edges
// are checked against the triangle's analytic coverage.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/GLTextureBlitter.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kWindowSize = 64;
constexpr GLenum kReadRGBA = 0x1908, kReadUnsignedByte = 0x1401;
constexpr GLenum kReadFramebufferTarget = 0x8CA8, kColorAttachment0 = 0x8CE0, kFramebufferComplete = 0x8CD5, kCubePositiveX = 0x8515;

struct Pixel
{
    uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Pixel& p) { return out << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a); }

Pixel Stored(const ColorRGBA& color)
{
    auto byte = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
    return Pixel{byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
}

class RenderTextureGLTest : public test::GLDeviceWindowTest
{
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenMainLevelDevice(kWindowSize, "render textures");
        if (HasFatalFailure())
            return;
        RenderTextureSurfaceMap::Create();
    }

    void TearDown() override
    {
        for (RenderTexture* texture : m_Textures)
            Object::Delete(texture);
        m_Textures.clear();
        RenderTextureSurfaceMap::Destroy();
        if (m_Device != nullptr)
        {
            for (GLuint& program : m_Programs)
                m_Device->GetGLApi().DeleteProgram(program);
            if (m_Buffer != 0)
                m_Device->GetGLApi().DeleteBuffer(m_Buffer);
        }
        m_Programs.clear();
        m_Buffer = 0;
        CloseMainLevelDevice();
        test::GLTest::TearDown();
    }

    RenderTexture* MakeRenderTexture(int32_t width, int32_t height)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(),
                                                                           0, kMemBaseObject, CreationMode::kRegister));
        m_Textures.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }

    // The active target's pixels, bottom row first.
    std::vector<Pixel> ReadActiveTarget() { return ReadSurface(m_Device->GetActiveRenderColorSurface(0)); }

    // The pixels of a surface through its own framebuffer.
    std::vector<Pixel> ReadSurface(RenderSurfaceHandle surface)
    {
        FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
        GLApi& api = m_Device->GetGLApi();
        const GLObjectHandle framebuffer = manager.GetColorFramebuffer(static_cast<SurfaceGLES*>(surface));
        const GLObjectHandle before = api.GetBoundFramebuffer(kGLReadFramebuffer);
        api.BindFramebuffer(kGLReadFramebuffer, framebuffer);
        std::vector<Pixel> pixels(size_t(surface->width) * size_t(surface->height), Pixel{1, 2, 3, 4});
        api.gl.glReadPixels(0, 0, surface->width, surface->height, kReadRGBA, kReadUnsignedByte, pixels.data());
        api.BindFramebuffer(kGLReadFramebuffer, before);
        manager.ResetBindingState();
        return pixels;
    }

    // The back buffer's pixels, bottom row first.
    test::GLTestImage ReadBackBuffer()
    {
        test::GLTestImage image(kWindowSize, kWindowSize, test::GLTestColor{1, 2, 3, 4});
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, kWindowSize, kWindowSize, image.Bytes().data()));
        return image;
    }

    // One face of a cube texture, read through a framebuffer of the test's own so that the
    // device's face selection plays no part in the read.
    test::GLTestImage ReadCubeFace(TextureID texture, int face, int size)
    {
        GLApi& api = m_Device->GetGLApi();
        const GLuint name = GLuint(m_Device->GetNativeTexturePointer(texture));
        EXPECT_NE(name, 0u) << "the cube has GL storage";
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.gl.glBindFramebuffer(kReadFramebufferTarget, framebuffer);
        api.gl.glFramebufferTexture2D(kReadFramebufferTarget, kColorAttachment0, kCubePositiveX + GLenum(face), name, 0);
        EXPECT_EQ(api.gl.glCheckFramebufferStatus(kReadFramebufferTarget), kFramebufferComplete) << "face " << face;
        test::GLTestImage image(size, size, test::GLTestColor{1, 2, 3, 4});
        api.gl.glReadPixels(0, 0, size, size, kReadRGBA, kReadUnsignedByte, image.Bytes().data());
        api.gl.glBindFramebuffer(kReadFramebufferTarget, 0);
        api.gl.glDeleteFramebuffers(1, &framebuffer);
        m_Device->GetFramebufferManager()->ResetBindingState();
        return image;
    }

    // A program of the device's context level: attribute 0 "vertex" at clip-space x, y and a
    // constant colour.
    GLuint BuildSolidProgram(const ColorRGBA& color)
    {
        const bool es = Level().es;
        const std::string version = es ? "#version 300 es\nprecision highp float;\n" : "#version 150\n";
        const std::string vertexText = version + "in vec2 vertex;\nvoid main()\n{\n    gl_Position = vec4(vertex, 0.0, 1.0);\n}\n";
        const std::string fragmentText = version + "out vec4 fragColor;\nvoid main()\n{\n    fragColor = vec4(" + std::to_string(color.r) + ", " +
                                         std::to_string(color.g) + ", " + std::to_string(color.b) + ", " + std::to_string(color.a) + ");\n}\n";
        const GLuint program = LinkDeviceProgram(vertexText, fragmentText);
        m_Programs.push_back(program);
        return program;
    }

    // Draws the triangle (three clip-space x, y pairs) into the active target with the program,
    // without culling, depth or blending, in the viewport activation set.
    void DrawTriangle(GLuint program, const float (&triangle)[6])
    {
        GLApi& api = m_Device->GetGLApi();
        m_Device->GetFramebufferManager()->ApplyPendingTargets();
        if (m_Buffer == 0)
            m_Buffer = api.CreateBuffer(kGLBufferArray, sizeof(triangle), triangle, 0x88E8 /* GL_DYNAMIC_DRAW */);
        api.BufferSubData(m_Buffer, kGLBufferArray, 0, sizeof(triangle), triangle);
        GfxRasterState raster;
        raster.cullMode = kGfxCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunction = kGfxCompareAlways;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()));
        api.UseProgram(program, false);
        api.SetVertexAttribute(0, m_Buffer, 0, 2, 8, 0);
        api.DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    }

    static test::GLTestColor Unorm8(const ColorRGBA& color)
    {
        return test::GLTestColor{test::GLTestUnorm8(color.r), test::GLTestUnorm8(color.g), test::GLTestUnorm8(color.b), test::GLTestUnorm8(color.a)};
    }
    std::string ImageName(const char* what) const
    {
        return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + what;
    }

    static size_t CountOf(const std::vector<Pixel>& pixels, const Pixel& expected)
    {
        size_t count = 0;
        for (const Pixel& pixel : pixels)
            count += pixel == expected ? 1 : 0;
        return count;
    }

    std::vector<RenderTexture*> m_Textures;
    std::vector<GLuint> m_Programs;
    GLuint m_Buffer = 0;
};

TEST_F(RenderTextureGLTest, ClearedTargetReadsBackItsColour)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    RenderTexture::SetActive(texture);
    ASSERT_TRUE(texture->IsCreated());
    ASSERT_EQ(texture->GetColorSurfaceHandle()->flags & kSurfaceCreateFailed, 0u) << "the device backs the colour surface";
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    const ColorRGBA color(0.25f, 0.5f, 0.75f, 1.0f);
    m_Device->Clear(kGfxClearAll, color, 1.0f, 0);
    const std::vector<Pixel> pixels = ReadActiveTarget();
    EXPECT_EQ(CountOf(pixels, Stored(color)), pixels.size()) << "first pixel " << pixels[0];

    // The back buffer again: its own clear leaves the texture's contents alone.
    RenderTexture::SetActive(nullptr);
    m_Device->Clear(kGfxClearAll, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    const std::vector<Pixel> kept = ReadSurface(texture->GetColorSurfaceHandle());
    EXPECT_EQ(CountOf(kept, Stored(color)), kept.size()) << "first pixel " << kept[0];
}


// A camera-sized target whose sides are no powers of two is made on the OpenGL device and drawn
// into: the lower-left half triangle covers the pixels whose centres lie below its diagonal.
TEST_F(RenderTextureGLTest, ATargetOfNonPowerOfTwoSizeIsMadeAndDrawnInto)
{
    constexpr int kWidth = 320, kHeight = 240;
    RenderTexture* texture = MakeRenderTexture(kWidth, kHeight);
    RenderTexture::SetActive(texture);
    ASSERT_TRUE(texture->IsCreated());
    ASSERT_EQ(texture->GetColorSurfaceHandle()->flags & kSurfaceCreateFailed, 0u);
    EXPECT_EQ(m_Device->GetViewport(), RectInt(0, 0, kWidth, kHeight));
    const ColorRGBA background(0.0f, 0.0f, 1.0f, 1.0f);
    const ColorRGBA drawn(1.0f, 0.5f, 0.0f, 1.0f);
    m_Device->Clear(kGfxClearAll, background, 1.0f, 0);
    DrawTriangle(BuildSolidProgram(drawn), {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f});
    const std::vector<Pixel> pixels = ReadActiveTarget();
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool inside = (x + 0.5) / kWidth + (y + 0.5) / kHeight < 1.0;
            wrong += pixels[size_t(y * kWidth + x)] == Stored(inside ? drawn : background) ? 0 : 1;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RenderTextureGLTest, ClearContentsClearsAnInactiveTextureAndKeepsTheActiveOne)
{
    RenderTexture* active = MakeRenderTexture(64, 32);
    RenderTexture* other = MakeRenderTexture(32, 64);
    RenderTexture::SetActive(other);
    m_Device->Clear(kGfxClearAll, ColorRGBA(1.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    RenderTexture::SetActive(active);
    const ColorRGBA color(0.0f, 0.2f, 0.4f, 0.6f);
    m_Device->Clear(kGfxClearAll, color, 1.0f, 0);

    RenderTexture::ClearContents(other);
    EXPECT_EQ(RenderTexture::GetActive(0), active);
    EXPECT_EQ(m_Device->GetViewport(), RectInt(0, 0, 64, 32));
    const std::vector<Pixel> cleared = ReadSurface(other->GetColorSurfaceHandle());
    EXPECT_EQ(CountOf(cleared, Pixel{0, 0, 0, 0}), cleared.size()) << "first pixel " << cleared[0];
    const std::vector<Pixel> kept = ReadActiveTarget();
    EXPECT_EQ(kept.size(), size_t(64 * 32));
    EXPECT_EQ(CountOf(kept, Stored(color)), kept.size()) << "first pixel " << kept[0];
}

TEST_F(RenderTextureGLTest, ClearedTextureSampledOntoTheBackBufferShowsItsColourInTheDestination)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    RenderTexture::SetActive(texture);
    ASSERT_TRUE(texture->IsCreated());
    const ColorRGBA color(0.25f, 0.5f, 0.75f, 0.6f);
    m_Device->Clear(kGfxClearAll, color, 1.0f, 0);

    RenderTexture::SetActive(nullptr);
    const ColorRGBA backColor(1.0f, 0.0f, 0.0f, 1.0f);
    m_Device->Clear(kGfxClearAll, backColor, 1.0f, 0);
    // The whole 64 x 64 texture into a 32 x 24 rectangle at (8, 16); alpha is kept.
    GLTextureBlitter& blitter = m_Device->GetFramebufferManager()->GetBlitter();
    blitter.SetOutputMode(m_Device->GetBlitDevice(), kGLBlitKeepAlpha);
    blitter.BlitRect(m_Device->GetBlitDevice(), 64, 64, texture->GetTextureID(), 0, 0, 64, 64, RectInt(8, 16, 32, 24));

    test::GLTestImage expected(kWindowSize, kWindowSize, Unorm8(backColor));
    expected.Fill(8, 16, 32, 24, Unorm8(color));
    EXPECT_TRUE(test::ImagesMatch(ReadBackBuffer(), expected, 0, ImageName("backbuffer")));
}

TEST_F(RenderTextureGLTest, MultisampledTextureResolvesWhenAnotherTargetIsActivated)
{
    RenderTexture* texture = MakeRenderTexture(64, 64);
    texture->SetAntiAliasing(4);
    RenderTexture::SetActive(texture);
    ASSERT_TRUE(texture->IsCreated());
    if (texture->GetColorSurfaceHandle()->samples < 4)
        GTEST_SKIP() << "no 4-sample colour surfaces at this level";
    ASSERT_NE(texture->GetResolvedColorSurfaceHandle(), nullptr) << "the device resolves into a texture of its own";
    const ColorRGBA blue(0.0f, 0.0f, 1.0f, 1.0f), red(1.0f, 0.0f, 0.0f, 1.0f);
    m_Device->Clear(kGfxClearAll, blue, 1.0f, 0);
    // In pixel units of the 64 x 64 target the edge is x + y = 60.8: pixels whose corners all
    // lie below it (i + j <= 58) are covered by every sample, those with i + j >= 61 by none.
    const float triangle[6] = {-1.0f, -1.0f, 0.9f, -1.0f, -1.0f, 0.9f};
    DrawTriangle(BuildSolidProgram(red), triangle);

    // Activating the back buffer resolves the texture; the blitter then samples what the
    // resolve left in it.
    RenderTexture::SetActive(nullptr);
    m_Device->Clear(kGfxClearAll, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->GetFramebufferManager()->GetBlitter().Blit(m_Device->GetBlitDevice(), texture->GetTextureID());
    const test::GLTestImage actual = ReadBackBuffer();

    // Edge pixels must lie between the two colours (red and blue adding up to one, green 0);
    // the expected image takes those that do and a plain half blend for those that do not.
    test::GLTestImage expected(kWindowSize, kWindowSize, Unorm8(blue));
    int mixed = 0, wrong = 0;
    for (int y = 0; y < kWindowSize; ++y)
        for (int x = 0; x < kWindowSize; ++x)
        {
            if (x + y <= 58)
                expected.Set(x, y, Unorm8(red));
            if (x + y != 59 && x + y != 60)
                continue;
            const test::GLTestColor pixel = actual.At(x, y);
            const bool between = std::abs(int(pixel.r) + int(pixel.b) - 255) <= 1 && pixel.g == 0 && pixel.a == 255;
            wrong += between ? 0 : 1;
            mixed += between && pixel.r > 1 && pixel.b > 1 ? 1 : 0;
            expected.Set(x, y, between ? pixel : test::GLTestColor{128, 0, 127, 255});
        }
    EXPECT_EQ(wrong, 0) << "edge pixels outside the blend of red and blue";
    EXPECT_GT(mixed, 0) << "no edge pixel holds both colours: the texture was not multisampled";
    EXPECT_TRUE(test::ImagesMatch(actual, expected, 0, ImageName("resolved")));
}

TEST_F(RenderTextureGLTest, CubeFacesClearedThroughFaceActivationKeepTheirOwnColours)
{
    constexpr int kSize = 32;
    RenderTexture* texture = MakeRenderTexture(kSize, kSize);
    texture->SetDimension(kTexDimCube);
    const ColorRGBA colors[6] = {ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f),
                                 ColorRGBA(1.0f, 1.0f, 0.0f, 0.5f), ColorRGBA(0.0f, 1.0f, 1.0f, 0.25f), ColorRGBA(0.2f, 0.4f, 0.6f, 0.8f)};
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(texture, 0, face);
        ASSERT_TRUE(texture->IsCreated());
        EXPECT_EQ(m_Device->GetActiveCubeFace(), face);
        EXPECT_EQ(m_Device->GetViewport(), RectInt(0, 0, kSize, kSize));
        m_Device->Clear(kGfxClearAll, colors[face], 1.0f, 0);
    }
    RenderTexture::SetActive(nullptr);
    // Every face is read after all six clears: a clear that reached another face shows.
    for (int face = 0; face < 6; ++face)
    {
        const test::GLTestImage expected(kSize, kSize, Unorm8(colors[face]));
        EXPECT_TRUE(test::ImagesMatch(ReadCubeFace(texture->GetTextureID(), face, kSize), expected, 0, ImageName(("face" + std::to_string(face)).c_str())))
            << "face " << face;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
