// Grab passes on the OpenGL device over llvmpipe: the textures come from the temporary
// render-texture pool through the pooled side of the grab hooks, the camera is a stand-in whose
// target is the 64 x 64 back buffer. The back buffer is filled by clears (one of them scissored
// to a known rectangle), so every pixel's value is known exactly; a grabbed texture is read back
// through its own framebuffer and must equal both the back buffer as read and that pattern.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kWindowSize = 64;
constexpr GLenum kReadRGBA = 0x1908, kReadUnsignedByte = 0x1401;
// Colours whose bytes are exact: k / 255.
constexpr GLTestColor kFirst{40, 80, 120, 255};
constexpr GLTestColor kInner{200, 10, 60, 255};
constexpr GLTestColor kSecond{5, 150, 90, 255};
// The scissored clear: pixels x 16..39, y 8..47.
constexpr RectInt kInnerRect{16, 8, 24, 40};

ColorRGBA ToColor(GLTestColor c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// The stand-in camera renders to the back buffer; the textures it is handed are noted.
struct GrabCamera
{
    std::vector<RenderTexture*> taken;
    int released = 0;

    static inline GrabCamera* s_Camera = nullptr;
    static void* Current() { return s_Camera; }
    static void Describe(void*, GrabTargetInfo& info)
    {
        info.renderTexture = false;
        info.pixelRect = RectInt(0, 0, kWindowSize, kWindowSize);
        info.cameraColorFormat = kRTFormatARGB32;
    }
    static RenderTexture* Get(const GrabTextureDesc& desc)
    {
        RenderTexture* texture = GetPooledGrabTexture(desc);
        s_Camera->taken.push_back(texture);
        return texture;
    }
    static void Release(RenderTexture* texture)
    {
        ++s_Camera->released;
        ReleasePooledGrabTexture(texture);
    }
    static void LoopRect(void*, RectInt& rect) { rect = RectInt(0, 0, kWindowSize, kWindowSize); }
};

class GrabPassesGLTest : public test::GLDeviceWindowTest
{
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenMainLevelDevice(kWindowSize, "grab passes");
        if (HasFatalFailure())
            return;
        RenderTextureSurfaceMap::Create();
        TempRenderTexturePool::CreateInstance();
        m_Device->SetViewport(RectInt(0, 0, kWindowSize, kWindowSize));
        GrabCamera::s_Camera = &m_Camera;
        SetGrabPassHooks(&s_Hooks);
    }

    void TearDown() override
    {
        ReleaseGrabPassTextures();
        SetGrabPassHooks(nullptr);
        GrabCamera::s_Camera = nullptr;
        for (ShaderPass* pass : m_Passes)
            pass->Release();
        m_Passes.clear();
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->DestroyAll();
        TempRenderTexturePool::Destroy();
        RenderTextureSurfaceMap::Destroy();
        if (m_Device != nullptr)
            CloseMainLevelDevice();
        test::GLTest::TearDown();
    }

    ShaderPass* MakeGrabPass(const char* name)
    {
        ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassGrab);
        if (name != nullptr)
            pass->SetGrabTextureName(FastPropertyName(name));
        m_Passes.push_back(pass);
        return pass;
    }

    // The back buffer: the whole of it in one colour, with kInner in the inner rectangle.
    GLTestImage FillTarget(GLTestColor outside)
    {
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearColor, ToColor(outside), 1.0f, 0);
        m_Device->SetScissorRect(kInnerRect);
        m_Device->Clear(kGfxClearColor, ToColor(kInner), 1.0f, 0);
        m_Device->DisableScissor();
        GLTestImage expected(kWindowSize, kWindowSize, outside);
        for (int y = kInnerRect.y; y < kInnerRect.y + kInnerRect.height; ++y)
            for (int x = kInnerRect.x; x < kInnerRect.x + kInnerRect.width; ++x)
                expected.Set(x, y, kInner);
        return expected;
    }

    GLTestImage ReadBackBuffer()
    {
        GLTestImage image(kWindowSize, kWindowSize, GLTestColor{1, 2, 3, 4});
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, kWindowSize, kWindowSize, image.Bytes().data()));
        return image;
    }

    // The texture's pixels through its colour surface's framebuffer, bottom row first.
    GLTestImage ReadTexture(RenderTexture* texture)
    {
        GLTestImage image(kWindowSize, kWindowSize, GLTestColor{1, 2, 3, 4});
        RenderSurfaceHandle surface = GetGrabTextureColorSurface(texture);
        EXPECT_NE(surface, nullptr);
        if (surface == nullptr)
            return image;
        EXPECT_EQ(surface->width, kWindowSize);
        EXPECT_EQ(surface->height, kWindowSize);
        FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
        GLApi& api = m_Device->GetGLApi();
        const GLObjectHandle before = api.GetBoundFramebuffer(kGLReadFramebuffer);
        api.BindFramebuffer(kGLReadFramebuffer, manager.GetColorFramebuffer(static_cast<SurfaceGLES*>(surface)));
        api.gl.glReadPixels(0, 0, kWindowSize, kWindowSize, kReadRGBA, kReadUnsignedByte, image.Bytes().data());
        api.BindFramebuffer(kGLReadFramebuffer, before);
        manager.ResetBindingState();
        return image;
    }

    // The texture id the state's store publishes under the name, 0 when none.
    uint32_t PublishedTexture(const char* name)
    {
        const int32_t index = m_Context.properties.FindEntry(FastPropertyName(name).GetId(), kShaderPropertyTexture);
        return index < 0 ? 0 : uint32_t(m_Context.properties.GetTextureValueAtOffset(m_Context.properties.GetValueOffsetAt(index)).binding.textureId);
    }

    void Apply(ShaderPass* pass) { EXPECT_EQ(pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, nullptr), -1); }

    testing::AssertionResult Holds(RenderTexture* texture, const GLTestImage& expected, const char* what)
    {
        const std::string name = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what + "-" + Level().name;
        testing::AssertionResult target = test::ImagesMatch(ReadBackBuffer(), expected, 0, name + "-target");
        if (!target)
            return target;
        return test::ImagesMatch(ReadTexture(texture), expected, 0, name);
    }

    static inline const GrabPassHooks s_Hooks{&GrabCamera::Current,        &GrabCamera::Describe, &GrabCamera::Get,
                                              &GrabCamera::Release,        &PreparePooledGrabTexture, &GetGrabTextureColorSurface,
                                              &GrabCamera::LoopRect};
    GrabCamera m_Camera;
    ShaderPassContext m_Context{kMemShader};
    std::vector<ShaderPass*> m_Passes;
};

TEST_F(GrabPassesGLTest, AnUnnamedGrabCopiesTheTargetAtEveryApplication)
{
    ShaderPass* pass = MakeGrabPass(nullptr);
    const GLTestImage first = FillTarget(kFirst);
    Apply(pass);
    ASSERT_EQ(m_Camera.taken.size(), 1u);
    ASSERT_NE(m_Camera.taken[0], nullptr);
    EXPECT_STREQ(m_Camera.taken[0]->GetName(), "GrabPass Temp");
    EXPECT_EQ(PublishedTexture("_GrabTexture"), m_Camera.taken[0]->GetTextureID());
    EXPECT_TRUE(Holds(m_Camera.taken[0], first, "first"));

    // The second application gives the first texture back before it takes one: the pool hands
    // the same texture out again, now holding the changed target.
    const GLTestImage second = FillTarget(kSecond);
    Apply(pass);
    ASSERT_EQ(m_Camera.taken.size(), 2u);
    EXPECT_EQ(m_Camera.released, 1);
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 1);
    EXPECT_EQ(PublishedTexture("_GrabTexture"), m_Camera.taken[1]->GetTextureID());
    EXPECT_TRUE(Holds(m_Camera.taken[1], second, "second"));
}

TEST_F(GrabPassesGLTest, ANamedGrabCopiesOncePerCameraRender)
{
    ShaderPass* pass = MakeGrabPass("_SceneBehind");
    ShaderPass* again = MakeGrabPass("_SceneBehind");
    const GLTestImage first = FillTarget(kFirst);
    Apply(pass);
    ASSERT_EQ(m_Camera.taken.size(), 1u);
    RenderTexture* grabbed = m_Camera.taken[0];
    ASSERT_NE(grabbed, nullptr);
    EXPECT_EQ(PublishedTexture("_SceneBehind"), grabbed->GetTextureID());
    EXPECT_TRUE(Holds(grabbed, first, "first"));

    // Later grabs of the name in the same render reuse the texture as it was.
    FillTarget(kSecond);
    Apply(again);
    Apply(pass);
    EXPECT_EQ(m_Camera.taken.size(), 1u);
    EXPECT_EQ(PublishedTexture("_SceneBehind"), grabbed->GetTextureID());
    EXPECT_TRUE(test::ImagesMatch(ReadTexture(grabbed), first, 0, std::string("named-kept-") + Level().name));

    // The camera finished: the texture went back, and the next render grabs anew.
    ReleaseGrabPassTextures();
    EXPECT_EQ(m_Camera.released, 1);
    const GLTestImage second = FillTarget(kSecond);
    Apply(pass);
    ASSERT_EQ(m_Camera.taken.size(), 2u);
    EXPECT_TRUE(Holds(m_Camera.taken[1], second, "next-render"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
