#pragma once
// A graphics device that records what the window layer asks of it (the back end's own steps,
// the OpenGL ones and the Vulkan swap chains, among them), with the rendering hooks (render
// textures, cameras) recording into the same log. Made for the test's life: it becomes the main
// and back-end device of the calling thread and installs its hooks; everything is removed again
// when it goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Platform/Linux/GLContext.h"
#include "Runtime/GfxDevice/RenderTextureHooks.h"
#include "Runtime/Platform/Linux/RenderingHooks.h"
#include "Tools/TestSupport/KeptDeviceStates.h"

namespace morix::test
{
struct RecordedSurface
{
};

class RecordingGfxDevice : public NullGfxDevice
{
public:
    explicit RecordingGfxDevice(GfxDeviceRenderer renderer) : NullGfxDevice(renderer)
    {
        s_Current = this;
        SetMainGfxDevice(this);
        SetBackendGfxDevice(this);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        // The render textures' own record comes back afterwards (their class installs it).
        m_PreviousRenderTextureHooks = GetRenderTextureHooks();
        SetRenderTextureHooks(&kRenderTextureHooks);
        SetCameraScreenSizeHooks(&kCameraHooks);
        GraphicsCapabilitiesInstance().maxVSyncCount = 4;
    }
    ~RecordingGfxDevice() override
    {
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        SetRenderTextureHooks(m_PreviousRenderTextureHooks);
        SetCameraScreenSizeHooks(nullptr);
        GraphicsCapabilitiesInstance().maxVSyncCount = 4;
        for (RecordedSurface* surface : live)
            delete surface;
        s_Current = nullptr;
    }

    void AcquireThreadOwnership() override { ++ownershipTaken; }
    void ReleaseThreadOwnership() override { --ownershipTaken; }
    void Clear(GfxClearFlags flags, const ColorRGBA& color, float, uint32_t) override
    {
        Record(FormatString("Clear %u %g %g %g %g", flags, color.r, color.g, color.b, color.a).c_str());
    }
    RenderSurfaceHandle CreateRenderColorSurface(TextureID, int width, int height, int samples, int, TextureDimension, int32_t,
                                                 uint32_t) override
    {
        Record(FormatString("CreateColor %dx%d %d", width, height, samples).c_str());
        return MakeSurface();
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID, int width, int height, int samples, int, TextureDimension, int32_t,
                                                 uint32_t) override
    {
        Record(FormatString("CreateDepth %dx%d %d", width, height, samples).c_str());
        return MakeSurface();
    }
    void DestroyRenderSurface(RenderSurfaceHandle surface) override
    {
        Record("DestroySurface");
        for (size_t i = 0; i < live.size(); ++i)
        {
            if (reinterpret_cast<RenderSurfaceHandle>(live[i]) == surface)
            {
                delete live[i];
                live.erase(live.begin() + static_cast<long>(i));
                return;
            }
        }
        ADD_FAILURE() << "a surface the device never made was destroyed";
    }
    RenderSurfaceHandle GetBackBufferColorSurface() override { return backBufferColor; }
    RenderSurfaceHandle GetBackBufferDepthSurface() override { return backBufferDepth; }
    void SetBackBufferColorDepthSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth) override
    {
        Record(color == windowColor ? "BackBuffer window" : "BackBuffer private");
        backBufferColor = color;
        backBufferDepth = depth;
    }
    void DeleteTexture(TextureID texture) override { Record(FormatString("DeleteTexture %u", texture).c_str()); }
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override { return m_States.Keep(state); }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override { return m_States.Keep(state); }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override { return m_States.Keep(state); }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override { return m_States.Keep(state); }
    void FinishRendering() override { Record("Finish"); }
    // The window layer's sRGB switch reads back what was set.
    void SetSRGBWrite(bool enabled) override { m_SRGBWrite = enabled; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetActiveContext(GLContext* context) override
    {
        activeContext = context;
        Record("SetActiveContext");
    }
    bool QueryDisplay(int displayIndex) override
    {
        Record(FormatString("ActivateDisplayOutput %d", displayIndex).c_str());
        return true;
    }
    void BindDefaultFramebuffer() override { Record("BindFramebuffer 0"); }
    void BlitSurfaceToWindow(RenderSurfaceHandle, int width, int height, int windowWidth, int windowHeight) override
    {
        Record(FormatString("Blit %dx%d to %dx%d", width, height, windowWidth, windowHeight).c_str());
    }
    void AfterPresent() override { Record("AfterPresent"); }
    void ResizeSwapChain(SDL_Window*, int windowWidth, int windowHeight, int screenWidth, int screenHeight, int refreshRate,
                         bool fullscreen, int vSyncCount) override
    {
        Record(FormatString("SwapChain %dx%d screen %dx%d %d Hz %s vsync %d", windowWidth, windowHeight, screenWidth, screenHeight,
                            refreshRate, fullscreen ? "full" : "window", vSyncCount)
                   .c_str());
    }
    bool CreateDisplaySwapChain(SDL_Window*, int width, int height, int, int) override
    {
        Record(FormatString("DisplaySwapChain %dx%d", width, height).c_str());
        return true;
    }

    // Calls whose text begins with the prefix.
    int Count(const std::string& prefix) const
    {
        int count = 0;
        for (const std::string& call : calls)
            count += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
    bool IsDownscaling() const { return backBufferColor != windowColor; }
    int LiveSurfaces() const { return static_cast<int>(live.size()); }

    std::vector<std::string> calls;
    std::vector<RecordedSurface*> live;
    int ownershipTaken = 0;
    GLContext* activeContext = nullptr;
    RenderSurfaceHandle windowColor = reinterpret_cast<RenderSurfaceHandle>(&m_WindowColor);
    RenderSurfaceHandle windowDepth = reinterpret_cast<RenderSurfaceHandle>(&m_WindowDepth);
    RenderSurfaceHandle backBufferColor = windowColor;
    RenderSurfaceHandle backBufferDepth = windowDepth;

    static RecordingGfxDevice* Current() { return s_Current; }

private:
    void Record(const char* call) { calls.push_back(call); }
    RenderSurfaceHandle MakeSurface()
    {
        live.push_back(new RecordedSurface);
        return reinterpret_cast<RenderSurfaceHandle>(live.back());
    }

    static void SetActiveBackBuffer() { s_Current->Record("SetActiveBackBuffer"); }
    static void ReleaseAllRenderTextures() { s_Current->Record("ReleaseAllRenderTextures"); }
    static void UpdateScreenSize(int width, int height) { s_Current->Record(FormatString("Cameras %dx%d", width, height).c_str()); }

    static inline const RenderTextureHooks kRenderTextureHooks = {&SetActiveBackBuffer, &ReleaseAllRenderTextures};
    static inline const CameraScreenSizeHooks kCameraHooks = {&UpdateScreenSize};
    static inline RecordingGfxDevice* s_Current = nullptr;
    const RenderTextureHooks* m_PreviousRenderTextureHooks = nullptr;

    int m_WindowColor = 0;
    int m_WindowDepth = 0;
    KeptDeviceStates m_States;
    bool m_SRGBWrite = false;
};
} // namespace morix::test
