/*
 * Renders each display once per frame and presents the result either at the frame's end or early
 * in the next frame, as the device's present mode asks. RenderFrame opens the device frame and
 * draws, EndFrameAndPresent closes it, and PresentDeferredFrame shows it later if it has not been
 * shown yet. Both present through PresentFrameToScreen, which lets an XR device go first. Two
 * file-level flags carry the state between these calls, so the calls must keep their order within
 * the frame.
 */
#include "Player/FrameRender.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/CommandLine.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GpuFencePolling.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Records/RenderTextureHooks.h"
#include "Runtime/Platform/Linux/Displays.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Player/PlayerLoop.h"
#include "Player/SplashScreen.h"

namespace morix
{
namespace
{
// In this file only PresentDeferredFrame reads it, to avoid presenting when no new frame has been
// rendered.
constinit bool s_PresentPending = true;
// True at start, so that the very first frame is shown at its own end in either present mode.
constinit bool s_PresentImmediately = true;

// Both the hook table and its entry may be absent; then the active target stays as it is.
void SetBackBufferActive()
{
    if (const RenderTextureHooks* hooks = GetRenderTextureHooks(); hooks != nullptr && hooks->SetActiveBackBuffer != nullptr)
        hooks->SetActiveBackBuffer();
}

// The GUI, the splash screen's step and the software cursor over one display, with sRGB
// writing off.
void DrawOverlay(GfxDevice& device, int displayIndex)
{
    // The caller's setting is kept and put back, so that the cameras of the next display don't
    // inherit the overlay's.
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    InvokeGUIRepaintHook(displayIndex);
    SplashScreenFrameStep();
    // The software cursor is drawn by the cursor's rendering, not part of this build.
    device.SetSRGBWrite(sRGBWrite);
}

bool ShouldRender() { return IsFrameRenderingEnabled() && !IsBatchMode(); }

GfxDevice* Device() { return CurrentGfxDevice(); }
} // namespace

// The order matters: textures first, then each display with its cameras, canvases and overlay on
// top. The device frame is left open for EndFrameAndPresent to close.
void RenderFrame()
{
    if (!ShouldRender())
        return;
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    // A lost device gets one chance per frame to come back.
    if (!device->IsValidState() && (!device->HandleInvalidState() || !device->IsValidState()))
    {
        // Leaving here happens before any frame is begun and before s_PresentPending is set, so a
        // skipped frame does not ask for a deferred present.
        PostLogMessage("Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0, MORIX_SOURCE_FILE, __LINE__,
                       kLogModeInfo);
        return;
    }
    CameraManager* cameras = GetCameraManagerPtr();
    // Runs once for all displays and ahead of them, so that display cameras can use the textures
    // rendered here.
    if (cameras != nullptr)
        RenderOffscreenCameras(*cameras);
    SetBackBufferActive();
    // The frame may already be open, and beginning it twice would break the pairing with the
    // single EndFrame.
    if (!device->IsInsideFrame())
        device->BeginFrame();

    ScreenManager* screen = ScreenManagerInstance();
    // A count of 0 is treated as 1, so the main display is still rendered.
    const int displayCount = DisplayCount() > 0 ? DisplayCount() : 1;
    for (int display = 0; display < displayCount; ++display)
    {
        // Display 0 is never skipped, even when it is not marked active; the others must be.
        if (display != 0 && !IsDisplayActive(display))
            continue;
        if (screen != nullptr)
            screen->SetCurrentDisplay(display);
        device->SetActiveDisplayOutput(display);
        if (cameras != nullptr)
            RenderCameras(*cameras, display, nullptr);
        InvokeCanvasDisplayHook(display);
        DrawOverlay(*device, display);
        // The overlay just drawn went to the current eye. It is drawn again for the right one,
        // then the target returns to the left so that the next display starts from there.
        if (screen != nullptr && screen->IsStereoscopic())
        {
            device->SetStereoTarget(kStereoscopicEyeRight);
            DrawOverlay(*device, display);
            device->SetStereoTarget(kStereoscopicEyeLeft);
        }
    }
    // Comes after the loop because every display drawn above may use the frame's transient
    // buffers.
    device->ReleaseFrameTransientBuffers();
    if (device->EndsFrameWorkDuringRendering())
    {
        // With native jobs the wait comes before the frame index moves on, so this frame's jobs
        // are finished by then.
        if (GetGfxThreadingMode() == kGfxThreadingModeNativeJobs)
            device->WaitForDeviceJobs();
        // The device takes the index returned by the dynamic geometry buffer, which keeps the two
        // in step.
        device->SetFrameIndex(AdvanceDynamicGeometryFrame());
        PollGpuFences();
    }
    SetBackBufferActive();
    s_PresentPending = true;
    if (screen != nullptr)
        screen->SetCurrentDisplay(0);
}

// Unlike RenderFrame it checks neither batch mode nor the device's state, skips the offscreen
// cameras and leaves s_PresentPending alone. It also leaves the frame open.
void RenderDisplayAgain(int displayIndex)
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    SetBackBufferActive();
    if (!device->IsInsideFrame())
        device->BeginFrame();
    ScreenManager* screen = ScreenManagerInstance();
    if (screen != nullptr)
        screen->SetCurrentDisplay(displayIndex);
    device->SetActiveDisplayOutput(displayIndex);
    if (CameraManager* cameras = GetCameraManagerPtr())
        RenderCameras(*cameras, displayIndex, nullptr);
    InvokeCanvasDisplayHook(displayIndex);
    DrawOverlay(*device, displayIndex);
    if (screen != nullptr)
        screen->SetCurrentDisplay(0);
}

void EndFrameAndPresent()
{
    if (!ShouldRender())
        return;
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    const GfxPresentMode mode = device->GetPresentMode();
    if (device->IsInsideFrame())
        device->EndFrame();
    // With presenting at the next frame's start, the first call still presents here because
    // s_PresentImmediately is true. That clears s_PresentPending, so PresentDeferredFrame doesn't
    // show the same frame twice. From the second frame on, the present is left to
    // PresentDeferredFrame.
    if ((mode == kGfxPresentAtNextFrameStart && s_PresentImmediately) || mode == kGfxPresentAtFrameEnd)
        PresentFrameToScreen();
    // Cleared in both modes, whether or not it caused a present. The early returns above leave it
    // set for the next call.
    s_PresentImmediately = false;
}

void PresentDeferredFrame()
{
    if (IsBatchMode())
        return;
    GfxDevice* device = Device();
    if (device != nullptr && device->GetPresentMode() == kGfxPresentAtNextFrameStart && s_PresentPending)
        PresentFrameToScreen();
}

// The present mode picks this reset or the late one, so that the statistics are cleared after the
// frame's present: here after the deferred one, there after the one at the frame's end.
void ResetFrameStatsEarly()
{
    if (GfxDevice* device = Device(); device != nullptr && device->GetPresentMode() == kGfxPresentAtNextFrameStart)
        device->ResetFrameStats();
}

void ResetFrameStatsLate()
{
    if (GfxDevice* device = Device(); device != nullptr && device->GetPresentMode() == kGfxPresentAtFrameEnd)
        device->ResetFrameStats();
}

void PresentFrameToScreen()
{
    const VRDeviceModuleInterface* xr = GetVRDeviceInterface();
    // A true answer means that the XR device has presented, and the graphics device is not asked.
    // If it answers false, the normal path follows.
    if (xr != nullptr && xr->PresentFrame != nullptr && xr->PresentFrame())
        return;
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    const int blit = GetScreenBlitArgument();
    device->PrepareForPresent(0);
    device->PresentFrame(blit);
    s_PresentPending = false;
}

int GetScreenBlitArgument()
{
    ScreenManager* screen = ScreenManagerInstance();
    // The condition covers both the capability and the pointer, so BlitToScreen is called only on
    // an existing screen manager.
    return GraphicsCapabilitiesInstance().mustBlitBackBufferToScreen && screen != nullptr ? screen->BlitToScreen() : -1;
}

bool IsPresentPending() { return s_PresentPending; }
void SetPresentPending(bool pending) { s_PresentPending = pending; }
bool IsPresentImmediately() { return s_PresentImmediately; }
void SetPresentImmediately(bool immediately) { s_PresentImmediately = immediately; }
} // namespace morix
