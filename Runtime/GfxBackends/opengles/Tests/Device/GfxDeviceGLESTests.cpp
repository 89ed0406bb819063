// The OpenGL device on Mesa's llvmpipe at the program's level: creation through the creator
// table, clears read back, render-target switching, the framebuffer cache and a second context.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kBackBufferSize = 64;
constexpr GLenum kRGBA = 0x1908, kUnsignedByte = 0x1401;

// Kind 11 asks for the extension-pack level, which ES 3.1 and 3.2 drivers keep.
int ExpectedLevel(const test::GLTestLevelInfo& info)
{
    if (info.es)
        return info.major == 2 ? 1 : info.minor == 0 ? 2 : 4;
    return int(FindGLContextLevel(info.major, info.minor, false));
}

struct Pixel
{
    uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Pixel& p) { return out << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a); }

class GfxDeviceGLESTest : public test::GLDeviceWindowTest
{
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenDeviceWindow(kBackBufferSize, "GL device");
    }

    void TearDown() override
    {
        DestroyDevice();
        CloseDeviceWindow();
        test::GLTest::TearDown();
    }

    GfxDeviceGLES* CreateDevice() { return CreateLevelDevice(); }
    void DestroyDevice() { DestroyLevelDevice(); }

    std::vector<Pixel> ReadBackBuffer(int width = kBackBufferSize, int height = kBackBufferSize)
    {
        std::vector<Pixel> pixels(size_t(width) * size_t(height), Pixel{1, 2, 3, 4});
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, width, height, reinterpret_cast<uint8_t*>(pixels.data())));
        return pixels;
    }

    // A surface's contents through its own framebuffer, read with raw GL.
    std::vector<Pixel> ReadSurface(RenderSurfaceHandle surface)
    {
        FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
        GLApi& api = m_Device->GetGLApi();
        const GLObjectHandle framebuffer = manager.GetColorFramebuffer(static_cast<SurfaceGLES*>(surface));
        const GLObjectHandle before = api.GetBoundFramebuffer(kGLReadFramebuffer);
        api.BindFramebuffer(kGLReadFramebuffer, framebuffer);
        std::vector<Pixel> pixels(size_t(surface->width) * size_t(surface->height));
        api.gl.glReadPixels(0, 0, surface->width, surface->height, kRGBA, kUnsignedByte, pixels.data());
        api.BindFramebuffer(kGLReadFramebuffer, before);
        manager.ResetBindingState();
        return pixels;
    }

    void SetTarget(RenderSurfaceHandle color, RenderSurfaceHandle depth = nullptr)
    {
        RenderTargetsDesc desc;
        desc.colorCount = 1;
        desc.colors[0] = color;
        desc.depth = depth;
        m_Device->SetRenderTargets(desc);
    }

    bool IsFramebuffer(GLuint name)
    {
        using IsFramebufferFunction = GLboolean (*)(GLuint);
        static IsFramebufferFunction isFramebuffer = reinterpret_cast<IsFramebufferFunction>(SDL_GL_GetProcAddress("glIsFramebuffer"));
        return isFramebuffer(name) != 0;
    }
};

std::string ExpectedLogLine(int number, int major, int minor)
{
    const GLContextLevel level = static_cast<GLContextLevel>(number);
    char line[256];
    std::snprintf(line, sizeof(line), "OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle ",
                  IsGLESLevel(level) ? " ES " : " ", major, minor, GetRendererNameForLevel(level, false));
    return line;
}

TEST_F(GfxDeviceGLESTest, CreatorTableMakesTheDeviceOfTheKindAtTheDriversLevel)
{
    test::ConsoleCapture console(true, false);
    ASSERT_NE(CreateDevice(), nullptr);
    const test::GLTestLevelInfo& info = Level();
    const int level = ExpectedLevel(info);
    EXPECT_EQ(m_Device->GetLevel(), level);
    EXPECT_EQ(m_Device->GetContextLevel(), level);
    EXPECT_EQ(m_Device->GetRenderer(), test::DeviceKindOfLevel(info));
    const std::string text = console.Text();
    EXPECT_NE(text.find(ExpectedLogLine(level, info.major, info.minor)), std::string::npos) << text;
    if (info.es && info.major == 3 && info.minor == 0)
    {
        EXPECT_NE(text.find("Creating OpenGL ES 3.0 graphics device ; Context level  <OpenGL ES 3.0> ;"), std::string::npos) << text;
    }
    // The context set's first record is the main one; the caches are valid after the start.
    ASSERT_NE(m_Device->GetContextSet()->MainRecord(), nullptr);
    EXPECT_EQ(m_Device->GetContextSet()->MainRecord(), m_Device->GetContextSet()->CurrentRecord());
    EXPECT_TRUE(m_Device->GetGLApi().cacheValid);
    EXPECT_EQ(GLApi::GetCurrent(), &m_Device->GetGLApi());
    EXPECT_EQ(GetCurrentDeviceStateGLES(), &m_Device->GetState());
}

// The plug-ins hear of the device through the device layer's plug-in record: initialised at the
// end of its set-up and shut down when it goes, with its renderer.
std::vector<std::string> g_DeviceEvents;
void RecordDeviceEvent(GfxDeviceRenderer renderer, PluginDeviceEvent event)
{
    g_DeviceEvents.push_back(std::to_string(RendererNumber(renderer)) + (event == kPluginDeviceInitialize ? " initialise" : " shut down"));
}
const NativePluginEvents kDeviceEventRecord = {nullptr, &RecordDeviceEvent};

TEST_F(GfxDeviceGLESTest, TheDeviceAnnouncesItselfToThePluginsWhenMadeAndDestroyed)
{
    g_DeviceEvents.clear();
    SetNativePluginEvents(&kDeviceEventRecord);
    ASSERT_NE(CreateDevice(), nullptr);
    const std::string renderer = std::to_string(RendererNumber(m_Device->GetRenderer()));
    EXPECT_EQ(g_DeviceEvents, std::vector<std::string>{renderer + " initialise"});
    DestroyDevice();
    SetNativePluginEvents(nullptr);
    EXPECT_EQ(g_DeviceEvents, (std::vector<std::string>{renderer + " initialise", renderer + " shut down"}));
}

// The player makes a context of its own for the window once the device runs and leaves it the
// active one: the device's tear-down destroys it with the master, so that no record is left.
TEST_F(GfxDeviceGLESTest, TheWindowContextActiveAtTheEndGoesWithTheDevice)
{
    ASSERT_NE(CreateDevice(), nullptr);
    GLContext* window = CreateContextForWindow(GetMainWindow());
    ASSERT_NE(window, nullptr);
    SetActiveGraphicsContext(window);
    ASSERT_TRUE(ActivateActiveGraphicsContext());
    EXPECT_EQ(GetGraphicsContextRecordCount(), 2);
    DestroyDevice();
    EXPECT_FALSE(HasMasterGraphicsContext());
    EXPECT_EQ(GetActiveGraphicsContext(), nullptr);
    EXPECT_EQ(GetGraphicsContextRecordCount(), 0) << "the window's context was left behind";
}

TEST_F(GfxDeviceGLESTest, NoMasterContextGivesNoDevice)
{
    DestroyMasterGraphicsContext();
    SetMainWindow(nullptr);
    EXPECT_EQ(CreateDevice(), nullptr);
    EXPECT_EQ(GetCurrentDeviceStateGLES(), nullptr);
}

// Colours of k / 255 are exact in 8-bit channels; the back buffer reads them back unchanged.
TEST_F(GfxDeviceGLESTest, ClearsReadBackExactly)
{
    ASSERT_NE(CreateDevice(), nullptr);
    const uint8_t values[][4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {1, 2, 3, 4}, {17, 128, 254, 200}, {200, 100, 50, 0}};
    for (const auto& value : values)
    {
        m_Device->Clear(kGfxClearColor, ColorRGBA(value[0] / 255.0f, value[1] / 255.0f, value[2] / 255.0f, value[3] / 255.0f), 1.0f, 0);
        const std::vector<Pixel> pixels = ReadBackBuffer();
        const Pixel expected{value[0], value[1], value[2], value[3]};
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], expected) << "pixel " << i;
    }
    // 0.75 * 255 = 191.25: the driver rounds to the nearest value.
    m_Device->Clear(kGfxClearColor, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    EXPECT_EQ(ReadBackBuffer()[0], (Pixel{64, 128, 191, 255}));
}

// The window layer's steps on the device: a surface blitted onto the lower-left quarter of the
// window (scaled up, uniform so the filter cannot change it), framebuffer 0 bound for drawing
// and reading afterwards, and the buffer pool's frame advanced after a swap.
TEST_F(GfxDeviceGLESTest, TheWindowStepsBlitOntoTheWindowBindItAndAdvanceTheBufferFrame)
{
    ASSERT_NE(CreateDevice(), nullptr);
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(0, 8, 8, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    SetTarget(surface);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
    SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());

    // OpenGL ES 2 has no framebuffer blit (the window layer blits on OpenGL core only).
    if (m_Device->GetLevel() != kGLContextLevelES20)
    {
        const int half = kBackBufferSize / 2;
        m_Device->BlitSurfaceToWindow(surface, 8, 8, half, half);
        const std::vector<Pixel> pixels = ReadBackBuffer();
        const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255};
        for (int y = 0; y < kBackBufferSize; ++y)
            for (int x = 0; x < kBackBufferSize; ++x)
                ASSERT_EQ(pixels[size_t(y) * kBackBufferSize + x], x < half && y < half ? green : red) << x << "," << y;
    }

    GLApi& api = m_Device->GetGLApi();
    api.BindFramebuffer(kGLDrawFramebuffer, m_Device->GetFramebufferManager()->GetColorFramebuffer(static_cast<SurfaceGLES*>(surface)));
    m_Device->BindDefaultFramebuffer();
    GLint draw = -1;
    api.gl.glGetIntegerv(0x8CA6, &draw); // GL_DRAW_FRAMEBUFFER_BINDING (OpenGL ES 2: the one binding)
    EXPECT_EQ(draw, 0);
    if (m_Device->GetLevel() != kGLContextLevelES20)
    {
        GLint read = -1;
        api.gl.glGetIntegerv(0x8CAA, &read); // GL_READ_FRAMEBUFFER_BINDING
        EXPECT_EQ(read, 0);
    }

    const uint32_t frame = BufferManagerGLES::Instance().GetCurrentFrame();
    m_Device->AfterPresent();
    EXPECT_EQ(BufferManagerGLES::Instance().GetCurrentFrame(), frame + 1);
    m_Device->DestroyRenderSurface(surface);
}

// Through the forwarding client of threading mode 1 a cleared back buffer captures as it does
// from the device itself: each colour is exact in eight bits, so the read-back must equal it.
TEST_F(GfxDeviceGLESTest, TheForwardingClientClearsAndCapturesAsTheDeviceDoes)
{
    const GfxThreadingMode before = GetGfxThreadingMode();
    SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
    GfxDevice* client = CreateClientDevice(test::DeviceKindOfLevel(Level()), kGfxDeviceClientPrimary);
    SetGfxThreadingMode(before);
    ASSERT_NE(client, nullptr);
    m_Device = static_cast<GfxDeviceGLES*>(static_cast<GfxDeviceClient*>(client)->GetRealDevice());
    ASSERT_NE(m_Device, nullptr);
    EXPECT_EQ(BackendGfxDevice(), m_Device);
    const uint8_t direct[4] = {200, 100, 50, 255};
    const uint8_t forwarded[4] = {17, 128, 254, 200};
    for (int pass = 0; pass < 2; ++pass)
    {
        GfxDevice* device = pass == 0 ? static_cast<GfxDevice*>(m_Device) : client;
        const uint8_t* value = pass == 0 ? direct : forwarded;
        device->Clear(kGfxClearColor, ColorRGBA(value[0] / 255.0f, value[1] / 255.0f, value[2] / 255.0f, value[3] / 255.0f), 1.0f, 0);
        std::vector<Pixel> pixels(size_t(kBackBufferSize) * kBackBufferSize, Pixel{1, 2, 3, 4});
        ASSERT_TRUE(device->CaptureScreenshot(RectInt{0, 0, kBackBufferSize, kBackBufferSize}, reinterpret_cast<uint8_t*>(pixels.data())));
        const Pixel expected{value[0], value[1], value[2], value[3]};
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], expected) << (pass == 0 ? "direct" : "through the client") << ", pixel " << i;
    }
    MORIX_DELETE(client, kMemGfxDevice);
    SetBackendGfxDevice(nullptr);
}

// Through the recording client of threading mode 2 the render thread clears and captures the
// same bytes as the device does for the main thread while it holds the device: the context
// travels between the two threads with the device.
TEST_F(GfxDeviceGLESTest, TheRecordingClientClearsAndCapturesOnTheRenderThreadAsTheDeviceDoes)
{
    const GfxThreadingMode before = GetGfxThreadingMode();
    const ThreadId owner = GetBackendGfxDeviceOwnerThread();
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    GfxDevice* client = CreateClientDevice(test::DeviceKindOfLevel(Level()), kGfxDeviceClientPrimary);
    ASSERT_NE(client, nullptr);
    GfxDevice* backend = static_cast<GfxDeviceClient*>(client)->GetRealDevice();
    ASSERT_NE(backend, nullptr);
    EXPECT_FALSE(IsBackendGfxDeviceOwnerThread()) << "the render thread holds the device";
    struct Pass
    {
        bool direct;
        uint8_t value[4];
    };
    for (const Pass& pass : {Pass{true, {200, 100, 50, 255}}, Pass{false, {17, 128, 254, 200}}, Pass{true, {64, 128, 191, 255}},
                             Pass{false, {3, 250, 9, 77}}})
    {
        SCOPED_TRACE(pass.direct ? "direct, the caller holding the device" : "recorded");
        if (pass.direct)
            client->AcquireThreadOwnership();
        GfxDevice* device = pass.direct ? backend : client;
        const uint8_t* value = pass.value;
        device->Clear(kGfxClearColor, ColorRGBA(value[0] / 255.0f, value[1] / 255.0f, value[2] / 255.0f, value[3] / 255.0f), 1.0f, 0);
        std::vector<Pixel> pixels(size_t(kBackBufferSize) * kBackBufferSize, Pixel{1, 2, 3, 4});
        const bool captured = device->CaptureScreenshot(RectInt{0, 0, kBackBufferSize, kBackBufferSize}, reinterpret_cast<uint8_t*>(pixels.data()));
        if (pass.direct)
            client->ReleaseThreadOwnership();
        ASSERT_TRUE(captured);
        const Pixel expected{value[0], value[1], value[2], value[3]};
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], expected) << "pixel " << i;
    }
    // The client's destruction ends the render thread and destroys the back end it drove.
    MORIX_DELETE(client, kMemGfxDevice);
    EXPECT_EQ(BackendGfxDevice(), nullptr);
    SetGfxThreadingMode(before);
    SetBackendGfxDeviceOwnerThread(owner);
}

TEST_F(GfxDeviceGLESTest, ReadBackRefusesSizesTheBufferCannotHold)
{
    ASSERT_NE(CreateDevice(), nullptr);
    uint8_t pixel[4] = {9, 9, 9, 9};
    EXPECT_FALSE(m_Device->ReadBackBufferPixels(0, 0, 0, 1, pixel));
    EXPECT_FALSE(m_Device->ReadBackBufferPixels(0, 0, 1, -1, pixel));
    EXPECT_FALSE(m_Device->ReadBackBufferPixels(0, 0, 65536, 65536, pixel));
    EXPECT_EQ(pixel[0], 9);
}

// A clear under a scissor rectangle changes exactly that rectangle.
TEST_F(GfxDeviceGLESTest, ScissoredClearMatchesItsRectangle)
{
    ASSERT_NE(CreateDevice(), nullptr);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    const RectInt rect(8, 4, 10, 6);
    m_Device->SetScissorRect(rect);
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    m_Device->DisableScissor();
    const std::vector<Pixel> pixels = ReadBackBuffer();
    for (int y = 0; y < kBackBufferSize; ++y)
        for (int x = 0; x < kBackBufferSize; ++x)
        {
            const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
            ASSERT_EQ(pixels[size_t(y * kBackBufferSize + x)], inside ? (Pixel{255, 0, 0, 255}) : (Pixel{0, 0, 0, 255})) << x << "," << y;
        }
}

// Invalidating the device forgets what it had switched on in GL (the reset switched it off), so
// the same requests after it reach GL again: sRGB writes encode a clear of 0.5 into an sRGB
// target as the sRGB curve says, and a scissor rectangle bounds the next clear.
TEST_F(GfxDeviceGLESTest, RequestsAfterAnInvalidationReachGLAgain)
{
    ASSERT_NE(CreateDevice(), nullptr);
    const int encoded = int(std::lround(255.0 * (1.055 * std::pow(0.5, 1.0 / 2.4) - 0.055)));
    if (m_Device->GetGLApi().GetCapabilities().hasSRGBReadWrite)
    {
        RenderSurfaceHandle srgb = m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceSRGB);
        ASSERT_EQ(srgb->flags & kSurfaceCreateFailed, 0u);
        SetTarget(srgb);
        struct Step
        {
            bool invalidateFirst;
            bool write;
            int expected;
        };
        const Step steps[] = {{false, true, encoded}, {true, true, encoded}, {true, false, 128}, {false, true, encoded}};
        for (const Step& step : steps)
        {
            if (step.invalidateFirst)
                m_Device->InvalidateState();
            m_Device->SetSRGBWrite(step.write);
            m_Device->Clear(kGfxClearColor, ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f), 1.0f, 0);
            const Pixel pixel = ReadSurface(srgb)[40];
            EXPECT_NEAR(pixel.r, step.expected, 1) << "invalidated " << step.invalidateFirst << ", write " << step.write;
        }
        m_Device->SetSRGBWrite(false);
        SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
        m_Device->DestroyRenderSurface(srgb);
    }

    const RectInt rect(8, 4, 10, 6);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    m_Device->SetScissorRect(rect);
    m_Device->InvalidateState();
    m_Device->SetScissorRect(rect);
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    m_Device->DisableScissor();
    const std::vector<Pixel> pixels = ReadBackBuffer();
    int red = 0;
    for (const Pixel& pixel : pixels)
        red += pixel.r == 255;
    EXPECT_EQ(red, rect.width * rect.height);
}

TEST_F(GfxDeviceGLESTest, TwoRenderbufferSurfacesKeepTheirOwnClears)
{
    ASSERT_NE(CreateDevice(), nullptr);
    RenderSurfaceHandle first = m_Device->CreateRenderColorSurface(0, 32, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    RenderSurfaceHandle second = m_Device->CreateRenderColorSurface(0, 16, 32, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 32, 16, 1, 1, kTexDim2D, kDepthBufferFormat24, kSurfaceFlagsNone);
    ASSERT_EQ(first->flags & kSurfaceCreateFailed, 0u);
    ASSERT_EQ(depth->flags & kSurfaceCreateFailed, 0u);
    SetTarget(first, depth);
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
    SetTarget(second);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 0.5f), 1.0f, 0);
    SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 1, 0, 1), 1.0f, 0);
    for (const Pixel& pixel : ReadSurface(first))
        ASSERT_EQ(pixel, (Pixel{0, 255, 0, 255}));
    for (const Pixel& pixel : ReadSurface(second))
        ASSERT_EQ(pixel, (Pixel{0, 0, 255, 128}));
    EXPECT_EQ(ReadBackBuffer()[100], (Pixel{255, 255, 0, 255}));
    m_Device->DestroyRenderSurface(first);
    m_Device->DestroyRenderSurface(second);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(GfxDeviceGLESTest, FramebufferCacheKeysOnAttachmentsAndSelectors)
{
    ASSERT_NE(CreateDevice(), nullptr);
    FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
    SurfaceGLES* color =
        static_cast<SurfaceGLES*>(m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone));
    SurfaceGLES* other =
        static_cast<SurfaceGLES*>(m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone));
    const RenderTargetSetupGLES base = MakeRenderTargetSetup(color, nullptr);
    const GLObjectHandle first = manager.GetOrCreateFramebuffer(base);
    EXPECT_EQ(manager.GetOrCreateFramebuffer(base).name, first.name) << "the same setup finds its framebuffer";
    struct Variant
    {
        const char* label;
        int mip, face, slice;
    };
    const Variant variants[] = {{"mip", 1, -1, 0}, {"face", 0, 2, 0}, {"slice", 0, -1, 3}};
    std::vector<GLuint> names = {first.name};
    for (const Variant& variant : variants)
    {
        RenderTargetSetupGLES setup = base;
        setup.mipLevel = variant.mip;
        setup.cubeFace = variant.face;
        setup.depthSlice = variant.slice;
        const GLuint name = manager.GetOrCreateFramebuffer(setup).name;
        for (GLuint seen : names)
            EXPECT_NE(name, seen) << variant.label;
        names.push_back(name);
    }
    // Colour entries past the count take no part in the key.
    RenderTargetSetupGLES withStale = base;
    withStale.colors[3] = other;
    EXPECT_EQ(manager.GetOrCreateFramebuffer(withStale).name, first.name);
    const GLuint otherName = manager.GetColorFramebuffer(other).name;

    // Destroying the surface deletes exactly the framebuffers that name it.
    test::LogCapture log;
    m_Device->DestroyRenderSurface(color);
    for (GLuint name : names)
        EXPECT_FALSE(IsFramebuffer(name)) << name;
    EXPECT_TRUE(IsFramebuffer(otherName));
    EXPECT_FALSE(log.Contains("Destroying active render texture")) << "the surface was never active";
    m_Device->DestroyRenderSurface(other);
    EXPECT_FALSE(IsFramebuffer(otherName));
}

// The placeholder colour of a depth-only setup gives the depth-only key.
TEST_F(GfxDeviceGLESTest, SinglePlaceholderColourMakesADepthOnlyKey)
{
    ASSERT_NE(CreateDevice(), nullptr);
    SurfaceGLES* depth = static_cast<SurfaceGLES*>(m_Device->CreateRenderDepthSurface(0, 16, 16, 1, 1, kTexDim2D, kDepthBufferFormat24, kSurfaceFlagsNone));
    SurfaceGLES placeholder;
    placeholder.flags = kSurfacePlaceholder;
    placeholder.renderbuffer = 77;
    const FramebufferKeyGLES withPlaceholder = FramebufferKeyGLES::FromSetup(MakeRenderTargetSetup(&placeholder, depth));
    const FramebufferKeyGLES depthOnly = FramebufferKeyGLES::FromSetup(MakeRenderTargetSetup(nullptr, depth));
    EXPECT_EQ(withPlaceholder.colorCount, 0u);
    EXPECT_TRUE(withPlaceholder == depthOnly);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(GfxDeviceGLESTest, DestroyingTheActiveSurfaceFallsBackToTheBackBuffer)
{
    ASSERT_NE(CreateDevice(), nullptr);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    SetTarget(surface);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
    {
        test::LogCapture log;
        m_Device->DestroyRenderSurface(surface);
        int warnings = 0;
        for (const test::CapturedRecord& record : log.Records())
            if (record.message == "RenderTexture warning: Destroying active render texture. Switching to main context.")
            {
                ++warnings;
                EXPECT_EQ(record.mode & 1, 1);
            }
        EXPECT_EQ(warnings, 1);
    }
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(ReadBackBuffer()[0], (Pixel{0, 0, 255, 255})) << "the next clear lands in the back buffer";
}

// Switching is lazy: two setups in a row bind only the second, at the clear.
TEST_F(GfxDeviceGLESTest, OnlyTheLastRequestedTargetIsBound)
{
    ASSERT_NE(CreateDevice(), nullptr);
    FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
    RenderSurfaceHandle first = m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    RenderSurfaceHandle second = m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    manager.ApplyPendingTargets();
    const GLObjectHandle boundBefore = m_Device->GetGLApi().GetBoundFramebuffer(kGLDrawFramebuffer);
    SetTarget(first);
    SetTarget(second);
    EXPECT_TRUE(m_Device->GetGLApi().GetBoundFramebuffer(kGLDrawFramebuffer).SameAs(boundBefore)) << "nothing is bound before the clear";
    EXPECT_TRUE(manager.IsPending());
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    EXPECT_FALSE(manager.IsPending());
    EXPECT_EQ(manager.BoundFramebuffer().name, manager.GetColorFramebuffer(static_cast<SurfaceGLES*>(second)).name);
    m_Device->DestroyRenderSurface(first);
    m_Device->DestroyRenderSurface(second);
}

// A second context sharing the first gets its own record; a surface destroyed while the first
// is current leaves the second context's framebuffers until that context is current again.
TEST_F(GfxDeviceGLESTest, SecondContextKeepsItsFramebuffersUntilCurrentAgain)
{
    ASSERT_NE(CreateDevice(), nullptr);
    GLContext* master = GetMasterGraphicsContext();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext sharedContext = SDL_GL_CreateContext(m_Window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    ASSERT_NE(sharedContext, nullptr) << SDL_GetError();
    GLContext second(m_Window, sharedContext);
    ContextSetGLES& contexts = *m_Device->GetContextSet();

    RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    m_Device->SetActiveContext(&second);
    EXPECT_EQ(contexts.GetRecordCount(), 2u);
    ContextRecordGLES* secondRecord = contexts.CurrentRecord();
    EXPECT_NE(secondRecord, contexts.MainRecord());
    FramebufferManagerGLES& secondManager = *secondRecord->framebuffers;
    const GLuint secondName = secondManager.GetColorFramebuffer(static_cast<SurfaceGLES*>(surface)).name;
    ASSERT_TRUE(IsFramebuffer(secondName));

    m_Device->SetActiveContext(master);
    EXPECT_EQ(contexts.CurrentRecord(), contexts.MainRecord()) << "switching back finds the first record";
    const size_t cachedBefore = secondManager.GetCacheSize();
    m_Device->DestroyRenderSurface(surface);
    EXPECT_EQ(secondManager.GetCacheSize(), cachedBefore) << "another context's framebuffers wait";
    EXPECT_EQ(secondManager.GetDeferredCount(), 1u);

    m_Device->SetActiveContext(&second);
    EXPECT_FALSE(IsFramebuffer(secondName)) << "gone once its context is current";
    EXPECT_EQ(secondManager.GetDeferredCount(), 0u);
    m_Device->SetActiveContext(master);
    contexts.RemoveContext(uint64_t(reinterpret_cast<uintptr_t>(sharedContext)));
    SDL_GL_DeleteContext(sharedContext);
    master->Activate();
}

// A surface destroyed and another made in its place (the same texture id or, for renderbuffer
// surfaces, the same recycled renderbuffer name; another size; often the same record address) is
// never taken for the old one: neither by the context that was current nor by a second context
// that cached the old one's framebuffer and learns of the destruction only when current again.
TEST_F(GfxDeviceGLESTest, ASurfaceMadeInTheDestroyedOnesPlaceIsNotTakenForIt)
{
    ASSERT_NE(CreateDevice(), nullptr);
    GLContext* master = GetMasterGraphicsContext();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext sharedContext = SDL_GL_CreateContext(m_Window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    ASSERT_NE(sharedContext, nullptr) << SDL_GetError();
    GLContext second(m_Window, sharedContext);
    struct Case
    {
        const char* name;
        TextureID texture; // 0: a renderbuffer surface
        bool destroyedWhileActive;
    };
    for (const Case& c : {Case{"texture, inactive", TextureID(7001), false}, Case{"texture, active", TextureID(7002), true},
                          Case{"renderbuffer, inactive", TextureID(0), false}, Case{"renderbuffer, active", TextureID(0), true}})
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceHandle old = m_Device->CreateRenderColorSurface(c.texture, 16, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
        ASSERT_EQ(old->flags & kSurfaceCreateFailed, 0u);
        const GLuint oldRenderbuffer = static_cast<SurfaceGLES*>(old)->renderbuffer;
        m_Device->SetActiveContext(&second);
        SetTarget(old);
        m_Device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
        SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
        m_Device->SetActiveContext(master);
        SetTarget(old);
        m_Device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
        if (!c.destroyedWhileActive)
            SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
        {
            test::LogCapture log;
            m_Device->DestroyRenderSurface(old);
        }

        RenderSurfaceHandle made = m_Device->CreateRenderColorSurface(c.texture, 8, 8, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
        ASSERT_EQ(made->flags & kSurfaceCreateFailed, 0u);
        if (c.texture == 0)
        {
            EXPECT_EQ(static_cast<SurfaceGLES*>(made)->renderbuffer, oldRenderbuffer) << "the driver gives the name out again";
        }
        SetTarget(made);
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
        EXPECT_EQ(ReadSurface(made), std::vector<Pixel>(64, Pixel{0, 255, 0, 255})) << "on the context current at the destruction";
        // The second context's clear is read back through the first context's framebuffer of
        // the new surface: a clear into the old storage would leave it green.
        m_Device->SetActiveContext(&second);
        SetTarget(made);
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
        SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
        m_Device->GetGLApi().gl.glFinish();
        m_Device->SetActiveContext(master);
        EXPECT_EQ(ReadSurface(made), std::vector<Pixel>(64, Pixel{0, 0, 255, 255})) << "after the second context's clear";
        SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
        m_Device->DestroyRenderSurface(made);
    }
    m_Device->SetActiveContext(&second);
    m_Device->SetActiveContext(master);
    m_Device->GetContextSet()->RemoveContext(uint64_t(reinterpret_cast<uintptr_t>(sharedContext)));
    SDL_GL_DeleteContext(sharedContext);
    master->Activate();
}

// An error left by a plug-in is logged once, as an assert-type entry of the plug-in label,
// and the device's caches are distrusted afterwards.
// A plug-in that leaves GL_INVALID_VALUE behind, and a pending target switch it must see done.
GLApi* g_PluginApi = nullptr;
GLint g_PluginSawFramebuffer = -1;
void ErrorPlugin(int)
{
    g_PluginApi->gl.glGetIntegerv(0x8CA6, &g_PluginSawFramebuffer); // GL_DRAW_FRAMEBUFFER_BINDING
    g_PluginApi->gl.glViewport(0, 0, -1, -1);                        // GL_INVALID_VALUE
}
void OnePlugin(void (*visit)(PluginEventFunction, void*), void* context) { visit(&ErrorPlugin, context); }
const NativePluginEvents kOnePlugin = {&OnePlugin};

// Through the plug-in event dispatch: an error the engine left is reported before the plug-in
// runs, the plug-in's own after it, each once under the plug-in label; the device's state is
// sent again afterwards.
TEST_F(GfxDeviceGLESTest, PluginErrorsAreReportedOnTheirSideAndStateInvalidated)
{
    ASSERT_NE(CreateDevice(), nullptr);
    GLApi& api = m_Device->GetGLApi();
    DeviceStateGLES& state = m_Device->GetState();
    RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    GfxDepthState lessWrite;
    m_Device->SetDepthState(m_Device->CreateDepthState(lessWrite));
    ASSERT_NE(state.depth, state.defaultDepth);
    state.bindingsStale = false;
    SetTarget(surface);
    api.gl.glEnable(0x1234); // GL_INVALID_ENUM, left by "the engine"

    g_PluginApi = &api;
    g_PluginSawFramebuffer = -1;
    SetMainGfxDevice(m_Device);
    SetBackendGfxDevice(m_Device);
    SetNativePluginEvents(&kOnePlugin);
    test::LogCapture log;
    m_Device->IssuePluginEvent(3);
    SetNativePluginEvents(nullptr);
    SetBackendGfxDevice(nullptr);
    SetMainGfxDevice(nullptr);

    std::vector<std::string> messages;
    for (const test::CapturedRecord& record : log.Records())
    {
        messages.push_back(record.message);
        EXPECT_EQ(record.mode, 2);
        EXPECT_EQ(record.file, "Runtime/GfxDevice/opengles/GfxDeviceGLES");
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range",
                                                  "OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_VALUE: Numeric argument out of range"}));
    EXPECT_EQ(GLuint(g_PluginSawFramebuffer), m_Device->GetFramebufferManager()->GetColorFramebuffer(static_cast<SurfaceGLES*>(surface)).name)
        << "pending targets are bound before the plug-in runs";
    EXPECT_TRUE(state.bindingsStale);
    EXPECT_EQ(state.depth, state.defaultDepth) << "the device's states were sent again";
    EXPECT_EQ(api.gl.glGetError(), 0u);
    SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
    m_Device->DestroyRenderSurface(surface);
}

GLint GetGLInteger(GLApi& api, GLenum name)
{
    GLint value = -1;
    api.gl.glGetIntegerv(name, &value);
    return value;
}

// Each engine compare function reaches the driver as its GL function, for the depth test and
// both stencil faces (the driver reports what it was given); "disabled" (0) compares always.
TEST_F(GfxDeviceGLESTest, CompareFunctionsReachTheDriverAsTheirGLFunctions)
{
    ASSERT_NE(CreateDevice(), nullptr);
    GLApi& api = m_Device->GetGLApi();
    SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
    const struct
    {
        uint8_t compare;
        GLint gl;
    } cases[] = {
        {kGfxCompareDisabled, 0x0207},     // GL_ALWAYS
        {kGfxCompareNever, 0x0200},        // GL_NEVER
        {kGfxCompareLess, 0x0201},         // GL_LESS
        {kGfxCompareEqual, 0x0202},        // GL_EQUAL
        {kGfxCompareLessEqual, 0x0203},    // GL_LEQUAL
        {kGfxCompareGreater, 0x0204},      // GL_GREATER
        {kGfxCompareNotEqual, 0x0205},     // GL_NOTEQUAL
        {kGfxCompareGreaterEqual, 0x0206}, // GL_GEQUAL
        {kGfxCompareAlways, 0x0207},       // GL_ALWAYS
    };
    constexpr size_t kCount = sizeof(cases) / sizeof(cases[0]);
    for (size_t i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(testing::Message() << "compare function " << int(cases[i].compare));
        GfxDepthState depth;
        depth.depthFunction = cases[i].compare;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        EXPECT_EQ(GetGLInteger(api, 0x0B74), cases[i].gl) << "GL_DEPTH_FUNC";

        // The back face takes the next row's function, so that a swap of the faces shows.
        const size_t back = (i + 1) % kCount;
        GfxStencilState stencil;
        stencil.enabled = 1;
        stencil.front.compare = cases[i].compare;
        stencil.back.compare = cases[back].compare;
        m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 1);
        EXPECT_EQ(GetGLInteger(api, 0x0B92), cases[i].gl) << "GL_STENCIL_FUNC";
        EXPECT_EQ(GetGLInteger(api, 0x8800), cases[back].gl) << "GL_STENCIL_BACK_FUNC";
    }
    EXPECT_EQ(api.gl.glGetError(), 0u);
}

TEST_F(GfxDeviceGLESTest, RenderStatesAreSharedAndSubstitutedForTheBoundTargets)
{
    ASSERT_NE(CreateDevice(), nullptr);
    GLApi& api = m_Device->GetGLApi();
    DeviceStateGLES& state = m_Device->GetState();

    // Equal descriptions share one object; "disabled" and "always" stay two states.
    GfxDepthState always;
    always.depthFunction = kGfxCompareAlways;
    GfxDepthState disabled = always;
    disabled.depthFunction = kGfxCompareDisabled;
    const DeviceDepthState* alwaysState = m_Device->CreateDepthState(always);
    EXPECT_EQ(m_Device->CreateDepthState(always), alwaysState);
    EXPECT_NE(m_Device->CreateDepthState(disabled), alwaysState);
    GfxStencilState stencil;
    stencil.enabled = 1;
    stencil.front.compare = kGfxCompareEqual;
    GfxStencilState otherStencil = stencil;
    otherStencil.back.failOperation = 3;
    EXPECT_EQ(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(stencil));
    EXPECT_NE(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(otherStencil));
    GfxBlendState blend;
    blend.renderTargets[3].sourceFactor = 5;
    EXPECT_EQ(m_Device->CreateBlendState(blend), m_Device->CreateBlendState(blend));
    EXPECT_NE(m_Device->CreateBlendState(blend), m_Device->CreateBlendState(GfxBlendState()));

    // A biased raster state is derived once and found again.
    const RasterStateGLES* raster = static_cast<const RasterStateGLES*>(m_Device->CreateRasterState(GfxRasterState()));
    const RasterStateGLES* biased = state.WithDepthBias(raster, 2.0f, 1.0f);
    EXPECT_NE(biased, raster);
    EXPECT_EQ(state.WithDepthBias(raster, 2.0f, 1.0f), biased);
    EXPECT_EQ(biased->sourceState.cullMode, raster->sourceState.cullMode);

    // A blend state that writes no colour is replaced by the default blend state.
    GfxBlendState noWrites;
    noWrites.renderTargets[0].writeMask = 0;
    noWrites.renderTargets[0].sourceFactor = 7;
    m_Device->SetBlendState(m_Device->CreateBlendState(noWrites));
    EXPECT_EQ(state.blend, state.defaultBlend);

    // With a placeholder depth surface bound, every depth state is the default one.
    SurfaceGLES placeholder;
    placeholder.flags = kSurfacePlaceholder;
    placeholder.backBuffer = 0;
    placeholder.colorSurface = 0;
    SetTarget(m_Device->GetBackBufferColorSurface(), &placeholder);
    GfxDepthState lessWrite;
    m_Device->SetDepthState(m_Device->CreateDepthState(lessWrite));
    EXPECT_EQ(state.depth, state.defaultDepth);
    SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
    m_Device->SetDepthState(m_Device->CreateDepthState(lessWrite));
    EXPECT_NE(state.depth, state.defaultDepth);
    EXPECT_EQ(GetGLInteger(api, 0x0B72), 1) << "GL_DEPTH_WRITEMASK";

    // A clear forces the writes on and leaves those states current.
    GfxDepthState readOnly;
    readOnly.depthWrite = 0;
    m_Device->SetDepthState(m_Device->CreateDepthState(readOnly));
    m_Device->SetBlendState(m_Device->CreateBlendState(noWrites));
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(ReadBackBuffer()[0], (Pixel{0, 0, 255, 255}));
    ASSERT_NE(state.depth, nullptr);
    EXPECT_EQ(state.depth->sourceState.depthWrite, 1);
    EXPECT_EQ(GetGLInteger(api, 0x0B72), 1) << "GL_DEPTH_WRITEMASK";
    ASSERT_NE(state.blend, nullptr);
    EXPECT_EQ(state.blend->sourceState.renderTargets[0].writeMask, kGfxColorWriteAll);
}

// The front face is clockwise while culling inversion and winding flip agree; invalidation
// drops the inversion and sends the face again.
TEST_F(GfxDeviceGLESTest, FrontFaceFollowsInversionAndWindingFlip)
{
    ASSERT_NE(CreateDevice(), nullptr);
    GLApi& api = m_Device->GetGLApi();
    constexpr GLenum kFrontFace = 0x0B46, kCW = 0x0900, kCCW = 0x0901;
    struct Case
    {
        bool invert, flip;
        GLint front;
    };
    const Case cases[] = {{false, false, kCW}, {true, false, kCCW}, {true, true, kCW}, {false, true, kCCW}};
    for (const Case& c : cases)
    {
        m_Device->SetInvertCulling(c.invert);
        m_Device->SetWindingFlip(c.flip);
        EXPECT_EQ(GetGLInteger(api, kFrontFace), c.front) << c.invert << c.flip;
        api.gl.glFrontFace(c.front == GLint(kCW) ? kCCW : kCW);
        m_Device->InvalidateState();
        EXPECT_EQ(GetGLInteger(api, kFrontFace), GLint(c.flip ? kCCW : kCW)) << "after invalidation " << c.invert << c.flip;
    }
}

// State changed in GL behind the device (a plug-in's render event, outside GL work) is sent
// again after the invalidation that follows it, even where the device asks for what it asked
// before: the scissor rectangle bounds the next clear, and the polygon offset's factors and the
// culled face read back as asked. A rectangle covering the whole target clips nothing, so the
// clear under it reaches every pixel with the test left off in GL.
TEST_F(GfxDeviceGLESTest, StateChangedBehindTheDeviceIsSentAgainAfterAnInvalidation)
{
    ASSERT_NE(CreateDevice(), nullptr);
    GLApi& api = m_Device->GetGLApi();
    constexpr GLenum kScissorTest = 0x0C11, kPolygonOffsetFactor = 0x8038, kPolygonOffsetUnits = 0x2A00, kCullFaceMode = 0x0B45,
                     kFront = 0x0404, kBack = 0x0405;
    SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
    const RectInt rect(8, 4, 10, 6);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    m_Device->SetScissorRect(rect);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    api.gl.glScissor(0, 0, 1, 1);
    m_Device->InvalidateState();
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    m_Device->SetScissorRect(rect);
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    m_Device->DisableScissor();
    std::vector<Pixel> pixels = ReadBackBuffer();
    for (int y = 0; y < kBackBufferSize; ++y)
        for (int x = 0; x < kBackBufferSize; ++x)
        {
            const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
            ASSERT_EQ(pixels[size_t(y * kBackBufferSize + x)], inside ? (Pixel{255, 0, 0, 255}) : (Pixel{0, 0, 0, 255})) << x << "," << y;
        }

    m_Device->SetScissorRect(RectInt(0, 0, kBackBufferSize, kBackBufferSize));
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(GetGLInteger(api, kScissorTest), 0) << "a covering rectangle leaves the test off";
    pixels = ReadBackBuffer();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), Pixel{0, 255, 0, 255}), kBackBufferSize * kBackBufferSize);
    m_Device->DisableScissor();

    struct Case
    {
        int32_t cullMode;
        int32_t depthBias;
        float slopeBias;
        GLint face;
        GLenum otherFace;
    };
    const Case cases[] = {{kGfxCullFront, 2, 3.0f, GLint(kFront), kBack}, {kGfxCullBack, 4, 1.0f, GLint(kBack), kFront}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "cull " << c.cullMode << ", bias " << c.depthBias << ", slope " << c.slopeBias);
        GfxRasterState raster;
        raster.cullMode = c.cullMode;
        raster.depthBias = c.depthBias;
        raster.slopeScaledDepthBias = c.slopeBias;
        const DeviceRasterState* state = m_Device->CreateRasterState(raster);
        m_Device->SetRasterState(state);
        EXPECT_EQ(GetGLInteger(api, kPolygonOffsetFactor), GLint(c.slopeBias));
        EXPECT_EQ(GetGLInteger(api, kPolygonOffsetUnits), c.depthBias);
        EXPECT_EQ(GetGLInteger(api, kCullFaceMode), c.face);
        api.gl.glPolygonOffset(7.0f, 9.0f);
        api.gl.glCullFace(c.otherFace);
        m_Device->InvalidateState();
        m_Device->SetRasterState(state);
        EXPECT_EQ(GetGLInteger(api, kPolygonOffsetFactor), GLint(c.slopeBias)) << "after invalidation";
        EXPECT_EQ(GetGLInteger(api, kPolygonOffsetUnits), c.depthBias) << "after invalidation";
        EXPECT_EQ(GetGLInteger(api, kCullFaceMode), c.face) << "after invalidation";
    }
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterState()));
    EXPECT_EQ(api.gl.glGetError(), 0u);
}

// ---- Every entry point of the device's table counted on its way to the driver.

int g_TableCalls = 0;
template <auto Slot, typename Function>
struct CountedEntry;
template <auto Slot, typename Result, typename... Arguments>
struct CountedEntry<Slot, Result (*)(Arguments...)>
{
    static inline Result (*driver)(Arguments...) = nullptr;
    static Result Call(Arguments... arguments)
    {
        ++g_TableCalls;
        return driver(arguments...);
    }
};

// Puts a counting forwarder in every filled slot; the saved table goes back with RestoreTable.
void CountTableCalls(GLApi& api)
{
#define MORIX_GL_ENTRY(name, result, parameters)                                              \
    if (api.gl.name != nullptr)                                                               \
    {                                                                                         \
        CountedEntry<&GLFunctions::name, decltype(api.gl.name)>::driver = api.gl.name;        \
        api.gl.name = &CountedEntry<&GLFunctions::name, decltype(api.gl.name)>::Call;         \
    }
#include "Runtime/GfxBackends/opengles/Api/GLEntryPoints.inc"
#undef MORIX_GL_ENTRY
}

// Asked before every frame, whether the device can render changes nothing in GL: the states
// the device had sent stay in force and are not sent again.
TEST_F(GfxDeviceGLESTest, AskingWhetherTheStateIsValidSendsNothingToGL)
{
    ASSERT_NE(CreateDevice(), nullptr);
    GLApi& api = m_Device->GetGLApi();
    // The whole back buffer black first: outside the rectangle it would otherwise hold whatever
    // the new window's storage held, red pixels included.
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    const RectInt rect(8, 4, 10, 6);
    m_Device->SetScissorRect(rect);
    const GLFunctions saved = api.gl;
    CountTableCalls(api);
    g_TableCalls = 0;
    EXPECT_TRUE(m_Device->IsValidState());
    EXPECT_EQ(g_TableCalls, 0) << "calls made by the validity question";
    m_Device->SetScissorRect(rect);
    EXPECT_EQ(g_TableCalls, 0) << "the scissor rectangle was sent again after the question";
    api.gl = saved;
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    m_Device->DisableScissor();
    int red = 0;
    for (const Pixel& pixel : ReadBackBuffer())
        red += pixel.r == 255;
    EXPECT_EQ(red, rect.width * rect.height) << "the scissor test stays on in GL";
}

// ---- GPU families whose drivers want attachments invalidated or cleared when their contents
// are not loaded; llvmpipe runs the same paths with the family flags set.

using ClearFunction = void (*)(GLbitfield);
using InvalidateFunction = void (*)(GLenum, GLsizei, const GLenum*);
ClearFunction g_RealClear = nullptr;
InvalidateFunction g_RealInvalidate = nullptr, g_RealDiscard = nullptr;
int g_Clears = 0, g_Invalidations = 0;
void CountingClear(GLbitfield mask)
{
    ++g_Clears;
    g_RealClear(mask);
}
void CountingInvalidate(GLenum target, GLsizei count, const GLenum* attachments)
{
    ++g_Invalidations;
    if (g_RealInvalidate != nullptr)
        g_RealInvalidate(target, count, attachments);
}
// ES 2.0 invalidates through the discard extension.
void CountingDiscard(GLenum target, GLsizei count, const GLenum* attachments)
{
    ++g_Invalidations;
    if (g_RealDiscard != nullptr)
        g_RealDiscard(target, count, attachments);
}

TEST_F(GfxDeviceGLESTest, UnloadedContentsAreInvalidatedOrClearedByGPUFamily)
{
    ASSERT_NE(CreateDevice(), nullptr);
    GLApi& api = m_Device->GetGLApi();
    GraphicsCapabilitiesGL& caps = GraphicsCapabilitiesGLInstance();
    const GraphicsCapabilitiesGL saved = caps;
    FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
    SurfaceGLES* surface =
        static_cast<SurfaceGLES*>(m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone));
    ASSERT_EQ(surface->flags & kSurfaceCreateFailed, 0u);
    g_RealClear = api.gl.glClear;
    g_RealInvalidate = api.gl.glInvalidateFramebuffer;
    api.gl.glClear = &CountingClear;
    api.gl.glInvalidateFramebuffer = &CountingInvalidate;
    g_RealDiscard = api.gl.glDiscardFramebufferEXT;
    api.gl.glDiscardFramebufferEXT = &CountingDiscard;

    enum Family { kOther, kAdreno, kPowerVROrMali };
    enum Use { kDraw, kFullClear, kPartialClear };
    struct Case
    {
        const char* label;
        Family family;
        Use use;
        int clears, invalidations;
        Pixel pixel; // {0,0,0,0}: not looked at
    };
    const Pixel green{0, 255, 0, 255}, black{0, 0, 0, 255}, red{255, 0, 0, 255}, undefinedPixel{0, 0, 0, 0};
    const Case cases[] = {
        {"other, draw", kOther, kDraw, 0, 0, green},
        {"adreno, draw", kAdreno, kDraw, 0, 1, undefinedPixel},
        {"powervr, draw", kPowerVROrMali, kDraw, 1, 0, black},
        {"powervr, full clear", kPowerVROrMali, kFullClear, 1, 0, red},
        {"powervr, partial clear", kPowerVROrMali, kPartialClear, 2, 0, undefinedPixel},
        {"other, full clear", kOther, kFullClear, 1, 0, red},
    };
    for (const Case& c : cases)
    {
        caps.isAdreno = false;
        caps.isPowerVROrMali = false;
        caps.hasInvalidateFramebuffer = saved.hasInvalidateFramebuffer || c.family == kAdreno;
        // Green contents, the back buffer bound again, then the surface asked for with its
        // contents not loaded.
        SetTarget(surface);
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
        SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
        manager.ApplyPendingTargets();
        caps.isAdreno = c.family == kAdreno;
        caps.isPowerVROrMali = c.family == kPowerVROrMali;
        g_Clears = g_Invalidations = 0;
        SetTarget(surface);
        surface->loadAction = kSurfaceLoadDontCare;
        if (c.use == kDraw)
            manager.ApplyPendingTargets();
        else
        {
            if (c.use == kPartialClear)
                m_Device->SetViewport(RectInt(0, 0, 8, 8));
            m_Device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
        }
        EXPECT_EQ(g_Clears, c.clears) << c.label;
        EXPECT_EQ(g_Invalidations, c.invalidations) << c.label;
        EXPECT_EQ(surface->loadAction, kSurfaceLoadKeep) << c.label;
        caps.isAdreno = caps.isPowerVROrMali = false;
        if (c.pixel != undefinedPixel)
        {
            EXPECT_EQ(ReadSurface(surface)[15 * 16 + 15], c.pixel) << c.label;
        }
    }
    api.gl.glClear = g_RealClear;
    api.gl.glInvalidateFramebuffer = g_RealInvalidate;
    api.gl.glDiscardFramebufferEXT = g_RealDiscard;
    caps = saved;
    SetTarget(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
    m_Device->DestroyRenderSurface(surface);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
