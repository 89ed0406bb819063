/*
 * Turns the calls that render-texture code makes on the device into lines of text, in call order,
 * so that a test can compare them or pick them out by prefix. The fixture saves the global
 * capabilities, overwrites them, installs its device as main and backend device, and then creates
 * the surface map and the pool. TearDown releases the textures while all of these are still in
 * place and restores the capabilities last. Camera hooks are left to the test to install, but
 * TearDown removes them.
 */
#pragma once
// What the render-texture tests share: a null device that keeps its active targets and logs
// the surface, target, resolve, viewport and flip calls it receives as text; a fixture that
// makes it the device of the test with a fully capable device's capabilities (the test then
// switches off what it needs), the surface map and the pool, and puts everything back; and a
// camera record a test can install.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureCameraHooks.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix::test
{
inline std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

class SurfaceWatchDevice : public NullGfxDevice
{
public:
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int volumeDepth,
                                                 TextureDimension dimension, int32_t format, RenderSurfaceFlags flags) override
    {
        // The line and the count come before the failure switch, so a refused colour surface still
        // shows in the log and in createdSurfaces.
        log.push_back(Describe("color", texture, width, height, samples, volumeDepth, dimension, format, flags));
        ++createdSurfaces;
        return failColor ? nullptr : NullGfxDevice::CreateRenderColorSurface(texture, width, height, samples, volumeDepth, dimension, format, flags);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int volumeDepth,
                                                 TextureDimension dimension, int32_t format, RenderSurfaceFlags flags) override
    {
        log.push_back(Describe("depth", texture, width, height, samples, volumeDepth, dimension, format, flags));
        ++createdSurfaces;
        // failColor has no effect here, so a test can refuse the colour surface and still get a
        // depth surface.
        return NullGfxDevice::CreateRenderDepthSurface(texture, width, height, samples, volumeDepth, dimension, format, flags);
    }
    void DestroyRenderSurface(RenderSurfaceHandle surface) override
    {
        // Checked before the base call, which may free the surface. Null and back-buffer surfaces
        // are passed on but not counted, so the number can be compared with createdSurfaces.
        if (surface != nullptr && surface->backBuffer == 0)
            ++destroyedSurfaces;
        NullGfxDevice::DestroyRenderSurface(surface);
    }
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
    {
        // Logged only; the base is not called and no pixels move.
        log.push_back("resolve " + Tex(source) + " -> " + Tex(destination));
    }
    void SetRenderTargetsImpl(const RenderTargetsDesc& setup) override
    {
        std::string text = "targets ";
        spy_detail::AppendArgument(text, setup);
        log.push_back(text);
        // Passed on after logging, because the base keeps the active targets that later queries
        // read.
        NullGfxDevice::SetRenderTargetsImpl(setup);
    }
    void SetViewport(const RectInt& rect) override
    {
        // Kept so that GetViewport returns the last rectangle set; before the first call that is
        // the 1x1 initial value.
        viewport = rect;
        std::string text = "viewport ";
        spy_detail::AppendArgument(text, rect);
        log.push_back(text);
    }
    RectInt GetViewport() override { return viewport; }
    void GrabIntoRenderSurface(RenderSurfaceHandle surface, const RectInt& rect) override
    {
        std::string text = "grab " + Tex(surface) + " ";
        spy_detail::AppendArgument(text, rect);
        log.push_back(text);
    }
    // Logged, and kept as a real device keeps it (the base behaviour: the flipped projection and
    // "_ProjectionParams".x); the null device itself ignores the flag.
    void SetInvertProjectionMatrix(bool invert) override
    {
        flipped = invert;
        log.push_back(invert ? "flip true" : "flip false");
        GfxDevice::SetInvertProjectionMatrix(invert);
    }

    // The log lines that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> found;
        // Searching back from position 0 can match only at the start of the line. The prefix
        // "color tex 1" also finds "color tex 12 ...", so end it with a space to mean one texture.
        // An empty prefix returns the whole log.
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

    static std::string Tex(RenderSurfaceHandle surface) { return surface == nullptr ? "null" : "tex " + std::to_string(surface->textureID); }
    static std::string Describe(const char* kind, TextureID texture, int width, int height, int samples, int volumeDepth,
                                TextureDimension dimension, int32_t format, uint32_t flags)
    {
        char text[160];
        // Gives for example "color tex 7 256x128 samples 1 depth 1 dim 2 format 0 flags 0x1". The
        // buffer holds the longest values of these types with either kind used here, so nothing is
        // cut off. Tests match this text, so changing the wording changes what they must expect.
        std::snprintf(text, sizeof(text), "%s tex %u %dx%d samples %d depth %d dim %d format %d flags 0x%x", kind, texture, width, height,
                      samples, volumeDepth, int(dimension), format, flags);
        return text;
    }

    std::vector<std::string> log;
    RectInt viewport{0, 0, 1, 1};
    bool flipped = false;
    bool failColor = false;
    int createdSurfaces = 0;
    int destroyedSurfaces = 0;
};

// A current camera of a given target size and pixel rectangle while it is installed.
struct TestCamera
{
    // Static because the hooks are plain function pointers without an object. Values a test
    // changes therefore stay for later tests in the process: TearDown uninstalls the hooks but
    // does not reset these.
    static inline int32_t width = 1920;
    static inline int32_t height = 1080;
    static inline RectInt pixelRect{10, 20, 300, 200};
    static bool TargetSize(int32_t& w, int32_t& h)
    {
        w = width;
        h = height;
        return true;
    }
    static bool PixelRect(RectInt& rect)
    {
        rect = pixelRect;
        return true;
    }
    // Only the target size and pixel rectangle are answered; the other three hooks are null. The
    // table has static storage, so a pointer to it stays valid while installed.
    static constexpr RenderTextureCameraHooks kHooks = {&TargetSize, &PixelRect, nullptr, nullptr, nullptr};
};

// The fixture over a device of the test's choice (a SurfaceWatchDevice or one derived from it).
template<class Device = SurfaceWatchDevice>
class RenderTextureTestOn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the edits below, which change the global instance in place; TearDown
        // writes this copy back.
        m_Caps = GraphicsCapabilitiesInstance();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        for (bool& supported : caps.supportsRandomWriteOnRenderTextureFormat)
            supported = true;
        // All 64 bits set, so whichever bit a sample count maps to is found set.
        for (uint64_t& mask : caps.msaaSampleCountMask)
            mask = ~uint64_t(0);
        for (uint64_t& mask : caps.msaaSampleCountMaskSRGB)
            mask = ~uint64_t(0);
        for (uint64_t& mask : caps.msaaSampleCountMaskDepth)
            mask = ~uint64_t(0);
        caps.hasRenderToCubemap = true;
        caps.has3DTexture = true;
        caps.hasRenderTo3D = true;
        // Adds the two bits and leaves the other shader capabilities as they were.
        caps.shaderCaps |= kShaderRequire2DArray | kShaderRequireCubeArray;
        caps.hasMultiSample = true;
        // Not every switch starts on: this one, the sampleable depth ID, OpenGL coordinates and
        // dynamic resolution start false, and a test that wants them sets them itself.
        caps.hasMultiSampleAutoResolve = false;
        caps.hasNativeDepthTexture = true;
        caps.hasNativeShadowMap = true;
        caps.hasMipMappedRenderTextures = true;
        caps.hasSampleableDepthTextureID = false;
        caps.usesOpenGLTextureCoords = false;
        caps.hasDynamicResolution = false;
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        // Makes the thread that runs the test the owner of the backend device.
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        device.SetBackBufferSize(640, 480);
        RenderTextureSurfaceMap::Create();
        TempRenderTexturePool::CreateInstance();
    }
    void TearDown() override
    {
        // Removed first, so that no cleanup below can still ask the test's camera. Harmless when
        // none was installed.
        SetRenderTextureCameraHooks(nullptr);
        // The pool's textures and then the fixture's own go while the surface map and the device
        // still exist, since releasing a texture may need both.
        TempRenderTexturePool::Instance()->DestroyAll();
        for (RenderTexture* texture : m_Textures)
            Object::Delete(texture);
        m_Textures.clear();
        TempRenderTexturePool::Destroy();
        RenderTextureSurfaceMap::Destroy();
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        GraphicsCapabilitiesInstance() = m_Caps;
    }

    RenderTexture* MakeRenderTexture(int32_t width = 256, int32_t height = 256)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(),
                                                                           0, kMemBaseObject, CreationMode::kRegister));
        // Not fatal, so the null return below keeps the sizing from running on a missing object;
        // callers can receive null.
        EXPECT_NE(texture, nullptr);
        if (texture == nullptr)
            return nullptr;
        // The fixture owns the texture from here on. Only its size is set; creating its surfaces
        // is left to the test.
        m_Textures.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }
    void Destroy(RenderTexture* texture)
    {
        // Taken off the list before deletion, so that TearDown does not delete it a second time.
        // Use this rather than Object::Delete for textures from MakeRenderTexture.
        std::erase(m_Textures, texture);
        Object::Delete(texture);
    }
    TempRenderTexturePool& Pool() { return *TempRenderTexturePool::Instance(); }

    // A member of the fixture, which gtest constructs anew for each test, so log, counts and
    // switches start fresh, and the device outlives TearDown.
    Device device;

private:
    GraphicsCapabilities m_Caps;
    std::vector<RenderTexture*> m_Textures;
};
using RenderTextureTest = RenderTextureTestOn<>;
} // namespace morix::test
