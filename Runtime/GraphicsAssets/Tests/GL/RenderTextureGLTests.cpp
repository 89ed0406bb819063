// Render textures on the OpenGL device over Mesa's llvmpipe: surfaces made through the device's
// framebuffer manager, cleared through activation and read back with glReadPixels through the
// target's framebuffer. Expected pixels are the clear colours stored as 8 bits
// (round(value x 255)); exact.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Platform/Linux/GLContext.h"
#include "Runtime/Platform/Linux/WindowContexts.h"
#include "Tools/TestSupport/GL/GLTestContext.h"

namespace morix
{
namespace
{
constexpr int kWindowSize = 64;
constexpr GLenum kReadRGBA = 0x1908, kReadUnsignedByte = 0x1401;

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

GfxDeviceRenderer KindOfTestLevel(const test::GLTestLevelInfo& info)
{
    if (!info.es)
        return GfxDeviceRenderer::OpenGLCore;
    return info.major == 2 ? GfxDeviceRenderer::OpenGLES20 : GfxDeviceRenderer::OpenGLES3x;
}

// The device's master context is a context of its own on a window of its own, made with the
// program's attributes; the fixture's context is current again afterwards.
class RenderTextureGLTest : public test::GLTest
{
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        if (HasFatalFailure())
            return;
        m_FixtureWindow = SDL_GL_GetCurrentWindow();
        m_FixtureContext = SDL_GL_GetCurrentContext();
        m_Window = SDL_CreateWindow("render textures", 0, 0, kWindowSize, kWindowSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_Window, nullptr) << SDL_GetError();
        const test::GLTestLevelInfo& level = Level();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, level.es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, level.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, level.minor);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        SDL_GLContext context = SDL_GL_CreateContext(m_Window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        SetMainWindow(m_Window);
        SetMasterGraphicsContext(MORIX_NEW(GLContext, kMemGfxDevice, m_Window, context));
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDevice(KindOfTestLevel(level)));
        ASSERT_NE(m_Device, nullptr);
        SetMainGfxDevice(m_Device);
        SetBackendGfxDevice(m_Device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        m_Device->SetBackBufferSize(kWindowSize, kWindowSize);
        RenderTextureSurfaceMap::Create();
    }

    void TearDown() override
    {
        for (RenderTexture* texture : m_Textures)
            Object::Delete(texture);
        m_Textures.clear();
        RenderTextureSurfaceMap::Destroy();
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        if (m_Device != nullptr)
            MORIX_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        if (HasMasterGraphicsContext())
            DestroyMasterGraphicsContext();
        SetMainWindow(nullptr);
        if (m_Window != nullptr)
            SDL_DestroyWindow(m_Window);
        if (m_FixtureContext != nullptr)
            SDL_GL_MakeCurrent(m_FixtureWindow, m_FixtureContext);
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

    static size_t CountOf(const std::vector<Pixel>& pixels, const Pixel& expected)
    {
        size_t count = 0;
        for (const Pixel& pixel : pixels)
            count += pixel == expected ? 1 : 0;
        return count;
    }

    SDL_Window* m_FixtureWindow = nullptr;
    SDL_GLContext m_FixtureContext = nullptr;
    SDL_Window* m_Window = nullptr;
    GfxDeviceGLES* m_Device = nullptr;
    std::vector<RenderTexture*> m_Textures;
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
} // namespace
} // namespace morix
