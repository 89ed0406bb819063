/*
 * Turns the calls a device receives into short text entries in one ordered list, so a test can
 * check both the sequence and the arguments. Entries arrive by two routes: the overrides defined
 * below the class, and static hook functions that reach the device through one static pointer.
 * Surfaces are heap objects whose addresses serve as handles, and creating or destroying one
 * updates the live list and the device's object counts together. The back buffer starts as the
 * window's own pair of handles, and a test sees downscaling as a change of the colour handle.
 */
#pragma once
// A graphics device that records what the window layer asks of it (the back end's own steps,
// the OpenGL ones and the Vulkan swap chains, among them), with the rendering hooks (render
// textures, cameras) recording into the same log. Made for the test's life: it becomes the main
// and back-end device of the calling thread and installs its hooks; everything is removed again
// when it goes. Its overrides are declared from the operation table (the list below); the rest
// is the null device's.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderTextureHooks.h"
#include "Runtime/Platform/Linux/RenderingHooks.h"
#include "Tools/TestSupport/KeptDeviceStates.h"

// The operations the recording device defines itself.
#define MORIX_RECORDING_DEVICE_DEFINES_AcquireThreadOwnership 1
#define MORIX_RECORDING_DEVICE_DEFINES_ReleaseThreadOwnership 1
#define MORIX_RECORDING_DEVICE_DEFINES_Clear 1
#define MORIX_RECORDING_DEVICE_DEFINES_CreateRenderColorSurface 1
#define MORIX_RECORDING_DEVICE_DEFINES_CreateRenderDepthSurface 1
#define MORIX_RECORDING_DEVICE_DEFINES_DestroyRenderSurface 1
#define MORIX_RECORDING_DEVICE_DEFINES_GetBackBufferColorSurface 1
#define MORIX_RECORDING_DEVICE_DEFINES_GetBackBufferDepthSurface 1
#define MORIX_RECORDING_DEVICE_DEFINES_SetBackBufferColorDepthSurfaces 1
#define MORIX_RECORDING_DEVICE_DEFINES_DeleteTexture 1
#define MORIX_RECORDING_DEVICE_DEFINES_CreateBlendState 1
#define MORIX_RECORDING_DEVICE_DEFINES_CreateDepthState 1
#define MORIX_RECORDING_DEVICE_DEFINES_CreateStencilState 1
#define MORIX_RECORDING_DEVICE_DEFINES_CreateRasterState 1
#define MORIX_RECORDING_DEVICE_DEFINES_FinishRendering 1
#define MORIX_RECORDING_DEVICE_DEFINES_SetSRGBWrite 1
#define MORIX_RECORDING_DEVICE_DEFINES_GetSRGBWrite 1
#define MORIX_RECORDING_DEVICE_DEFINES_SetActiveContext 1
#define MORIX_RECORDING_DEVICE_DEFINES_QueryDisplay 1
#define MORIX_RECORDING_DEVICE_DEFINES_BindDefaultFramebuffer 1
#define MORIX_RECORDING_DEVICE_DEFINES_BlitSurfaceToWindow 1
#define MORIX_RECORDING_DEVICE_DEFINES_AfterPresent 1
#define MORIX_RECORDING_DEVICE_DEFINES_ResizeSwapChain 1
#define MORIX_RECORDING_DEVICE_DEFINES_CreateDisplaySwapChain 1

namespace morix::test
{
// Holds no data: what matters is that every allocation has its own address, which becomes the
// surface's handle.
struct RecordedSurface
{
};

// Lives one at a time. The constructor overwrites the static pointer and the global device slots,
// and the destructor clears them instead of restoring an earlier device, so two lifetimes must not
// overlap.
class RecordingGfxDevice : public NullGfxDevice
{
public:
    explicit RecordingGfxDevice(GfxDeviceRenderer renderer) : NullGfxDevice(renderer)
    {
        // Set before the hooks are installed, because the hook functions use this pointer without
        // a null check.
        s_Current = this;
        SetMainGfxDevice(this);
        SetBackendGfxDevice(this);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        // The render textures' own record comes back afterwards (their class installs it).
        m_PreviousRenderTextureHooks = GetRenderTextureHooks();
        SetRenderTextureHooks(&kRenderTextureHooks);
        // Unlike the render texture hooks, no earlier camera record is kept; the destructor leaves
        // none installed.
        SetCameraScreenSizeHooks(&kCameraHooks);
        GraphicsCapabilitiesInstance().maxVSyncCount = 4;
    }
    ~RecordingGfxDevice() override
    {
        // Devices and hooks are taken out first, and the static pointer is cleared last, so no
        // installed hook can run with a null pointer.
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        SetRenderTextureHooks(m_PreviousRenderTextureHooks);
        SetCameraScreenSizeHooks(nullptr);
        // A test may change this limit through the shared capabilities, so it is set again for
        // whatever runs next in the process.
        GraphicsCapabilitiesInstance().maxVSyncCount = 4;
        // Surfaces the test left undestroyed are owned by the list and freed here.
        for (RecordedSurface* surface : live)
            delete surface;
        s_Current = nullptr;
    }

// For a name listed at the top, the paste forms a macro that is 1; for any other it forms an
// undefined identifier, which counts as 0 in an #if. To record another operation, add its define
// and also a body below the class, since a declared override without a body does not link.
#define MORIX_GFX_OVERRIDE_LISTED(Name) MORIX_RECORDING_DEVICE_DEFINES_##Name
#include "Runtime/GfxDevice/Base/GfxDeviceOverrides.inc"
#undef MORIX_GFX_OVERRIDE_LISTED

    // Calls whose text begins with the prefix.
    int Count(const std::string& prefix) const
    {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. A short prefix can take in several operations: "SetActive" counts both
        // "SetActiveContext" and "SetActiveBackBuffer", and an empty one counts every entry.
        int count = 0;
        for (const std::string& call : calls)
            count += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
    // Compares colour handles only; a different depth surface alone does not count.
    bool IsDownscaling() const { return backBufferColor != windowColor; }
    int LiveSurfaces() const { return static_cast<int>(live.size()); }

    std::vector<std::string> calls;
    std::vector<RecordedSurface*> live;
    // Net balance of acquires minus releases, 0 when they are paired. Ownership changes add no
    // entry to the call list.
    int ownershipTaken = 0;
    GLContext* activeContext = nullptr;
    // The window handles are addresses of members of this device, so they never equal a made
    // surface and are not in the live list. Passing one to DestroyRenderSurface fails the test.
    RenderSurfaceHandle windowColor = reinterpret_cast<RenderSurfaceHandle>(&m_WindowColor);
    RenderSurfaceHandle windowDepth = reinterpret_cast<RenderSurfaceHandle>(&m_WindowDepth);
    // Must stay declared after the window handles: default initialisers run in declaration order,
    // and this one copies a value set just above.
    RenderSurfaceHandle backBufferColor = windowColor;
    RenderSurfaceHandle backBufferDepth = windowDepth;

    static RecordingGfxDevice* Current() { return s_Current; }

private:
    void Record(const char* call) { calls.push_back(call); }
    // Each NoteCreated here is paired with a NoteReleased in DestroyRenderSurface.
    RenderSurfaceHandle MakeSurface()
    {
        live.push_back(new RecordedSurface);
        GetObjectCounts().NoteCreated(GfxDeviceObjectKind::RenderTarget);
        return reinterpret_cast<RenderSurfaceHandle>(live.back());
    }

    // The hook records hold plain function pointers with no object argument, hence static
    // functions that go through the current device.
    static void SetActiveBackBuffer() { s_Current->Record("SetActiveBackBuffer"); }
    static void ReleaseAllRenderTextures() { s_Current->Record("ReleaseAllRenderTextures"); }
    static void UpdateScreenSize(int width, int height) { s_Current->Record(FormatString("Cameras %dx%d", width, height).c_str()); }

    // Static storage keeps the addresses handed to the setters valid independently of any one
    // device.
    static inline const RenderTextureHooks kRenderTextureHooks = {&SetActiveBackBuffer, &ReleaseAllRenderTextures};
    static inline const CameraScreenSizeHooks kCameraHooks = {&UpdateScreenSize};
    static inline RecordingGfxDevice* s_Current = nullptr;
    const RenderTextureHooks* m_PreviousRenderTextureHooks = nullptr;

    int m_WindowColor = 0;
    int m_WindowDepth = 0;
    KeptDeviceStates m_States;
    bool m_SRGBWrite = false;
};

inline void RecordingGfxDevice::AcquireThreadOwnership() { ++ownershipTaken; }
inline void RecordingGfxDevice::ReleaseThreadOwnership() { --ownershipTaken; }
inline void RecordingGfxDevice::Clear(GfxClearFlags flags, const ColorRGBA& color, float, uint32_t)
{
    Record(FormatString("Clear %u %g %g %g %g", flags, color.r, color.g, color.b, color.a).c_str());
}
// Only size and sample count reach the log: 640 by 360 with 4 samples gives "CreateColor 640x360
// 4".
inline RenderSurfaceHandle RecordingGfxDevice::CreateRenderColorSurface(TextureID, int width, int height, int samples, int,
                                                                        TextureDimension, int32_t, RenderSurfaceFlags)
{
    Record(FormatString("CreateColor %dx%d %d", width, height, samples).c_str());
    return MakeSurface();
}
inline RenderSurfaceHandle RecordingGfxDevice::CreateRenderDepthSurface(TextureID, int width, int height, int samples, int,
                                                                        TextureDimension, int32_t, RenderSurfaceFlags)
{
    Record(FormatString("CreateDepth %dx%d %d", width, height, samples).c_str());
    return MakeSurface();
}
// The entry is logged before the lookup, so a destroy that matches nothing still shows in the
// list. The match is by address, and the loop returns straight after the erase, which shifts the
// later elements.
inline void RecordingGfxDevice::DestroyRenderSurface(RenderSurfaceHandle surface)
{
    Record("DestroySurface");
    for (size_t i = 0; i < live.size(); ++i)
    {
        if (reinterpret_cast<RenderSurfaceHandle>(live[i]) == surface)
        {
            delete live[i];
            live.erase(live.begin() + static_cast<long>(i));
            GetObjectCounts().NoteReleased(GfxDeviceObjectKind::RenderTarget);
            return;
        }
    }
    ADD_FAILURE() << "a surface the device never made was destroyed";
}
inline RenderSurfaceHandle RecordingGfxDevice::GetBackBufferColorSurface() { return backBufferColor; }
inline RenderSurfaceHandle RecordingGfxDevice::GetBackBufferDepthSurface() { return backBufferDepth; }
inline void RecordingGfxDevice::SetBackBufferColorDepthSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    // The text depends on the colour handle alone; the depth handle is stored but not named in the
    // log.
    Record(color == windowColor ? "BackBuffer window" : "BackBuffer private");
    backBufferColor = color;
    backBufferDepth = depth;
}
inline void RecordingGfxDevice::DeleteTexture(TextureID texture)
{
    Record(FormatString("DeleteTexture %u", texture).c_str());
    // The base class still gets the call, so recording does not replace its handling.
    NullGfxDevice::DeleteTexture(texture);
}
inline const DeviceBlendState* RecordingGfxDevice::CreateBlendState(const GfxBlendState& state) { return m_States.Keep(state); }
inline const DeviceDepthState* RecordingGfxDevice::CreateDepthState(const GfxDepthState& state) { return m_States.Keep(state); }
inline const DeviceStencilState* RecordingGfxDevice::CreateStencilState(const GfxStencilState& state) { return m_States.Keep(state); }
inline const DeviceRasterState* RecordingGfxDevice::CreateRasterState(const GfxRasterState& state) { return m_States.Keep(state); }
inline void RecordingGfxDevice::FinishRendering() { Record("Finish"); }
// The window layer's sRGB switch reads back what was set.
inline void RecordingGfxDevice::SetSRGBWrite(bool enabled) { m_SRGBWrite = enabled; }
inline bool RecordingGfxDevice::GetSRGBWrite() { return m_SRGBWrite; }
inline void RecordingGfxDevice::SetActiveContext(GLContext* context)
{
    activeContext = context;
    Record("SetActiveContext");
}
// Logged under a different name than the method's, so tests must count "ActivateDisplayOutput".
// The answer is true for every index.
inline bool RecordingGfxDevice::QueryDisplay(int displayIndex)
{
    Record(FormatString("ActivateDisplayOutput %d", displayIndex).c_str());
    return true;
}
inline void RecordingGfxDevice::BindDefaultFramebuffer() { Record("BindFramebuffer 0"); }
inline void RecordingGfxDevice::BlitSurfaceToWindow(RenderSurfaceHandle, int width, int height, int windowWidth, int windowHeight)
{
    Record(FormatString("Blit %dx%d to %dx%d", width, height, windowWidth, windowHeight).c_str());
}
inline void RecordingGfxDevice::AfterPresent() { Record("AfterPresent"); }
// A 1280x720 window with a 640x360 screen at 60 Hz, not fullscreen, vsync 1 gives "SwapChain
// 1280x720 screen 640x360 60 Hz window vsync 1".
inline void RecordingGfxDevice::ResizeSwapChain(SDL_Window*, int windowWidth, int windowHeight, int screenWidth, int screenHeight,
                                                int refreshRate, bool fullscreen, int vSyncCount)
{
    Record(FormatString("SwapChain %dx%d screen %dx%d %d Hz %s vsync %d", windowWidth, windowHeight, screenWidth, screenHeight, refreshRate,
                        fullscreen ? "full" : "window", vSyncCount)
               .c_str());
}
// The text starts with "Display", so counting the prefix "SwapChain" leaves these calls out.
inline bool RecordingGfxDevice::CreateDisplaySwapChain(SDL_Window*, int width, int height, int, int)
{
    Record(FormatString("DisplaySwapChain %dx%d", width, height).c_str());
    return true;
}
} // namespace morix::test
