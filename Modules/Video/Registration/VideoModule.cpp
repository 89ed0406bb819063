/*
 * Connects the video code to the engine through callbacks. RegisterVideoModule hands over three
 * functions, for initialisation, bindings and shutdown; initialisation then fills two frame slots
 * and installs the URL downloader. The slot functions look up the manager, the interfaces and the
 * graphics device at each call instead of keeping pointers, so they do nothing when the manager or
 * the device is absent.
 */
#include "Modules/Video/Registration/VideoModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Modules/Video/Bindings/VideoBindings.h"
#include "Modules/Video/Bindings/VideoPlayerManagedCallbacks.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/VideoUrlDownloads.h"

namespace morix
{
namespace
{
void VideoManagerUpdateSlot()
{
    if (VideoManager* manager = GetVideoManager())
        manager->Update();
}

bool FrameRenderingEnabled()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    // A missing interface or a missing query counts as enabled; only an explicit false from the
    // engine stops the render pass.
    return frame == nullptr || frame->IsFrameRenderingEnabled == nullptr || frame->IsFrameRenderingEnabled();
}

bool DeviceReady()
{
    GfxDevice* device = CurrentGfxDevice();
    // The null test must come first, since there may be no current device when the slot runs.
    return device != nullptr && device->IsValidState();
}

// Reaches the players only through the module interface, which is gone once the manager is.
void VideoManagerRenderSlot()
{
    if (!FrameRenderingEnabled() || !DeviceReady())
        return;
    if (const VideoModuleInterface* video = GetVideoInterface(); video != nullptr && video->RenderToTextures != nullptr)
        video->RenderToTextures();
}
} // namespace

void InstallVideoFrameSlots()
{
    // Without the interface or its setter nothing is installed and no error is reported, so the
    // two slot functions are then never called through the frame loop.
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
    {
        frame->SetFrameCallback(kPlayerLoopVideoManagerUpdate, &VideoManagerUpdateSlot);
        frame->SetFrameCallback(kPlayerLoopVideoRenderUpdate, &VideoManagerRenderSlot);
    }
}

void InitializeVideoModule()
{
    InstallVideoFrameSlots();
    InstallVideoUrlDownloader();
}

// Only the render slot is cleared: the update slot finds no manager and does nothing.
void RemoveVideoRenderSlot()
{
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopVideoRenderUpdate, nullptr);
}

void RegisterVideoModuleBindings()
{
    RegisterVideoPlayerBindings();
    RegisterVideoClipBindings();
    RegisterVideoClipPlayableBindings();
    SetVideoPlayerEventListener(&DeliverVideoPlayerEventToScripts, nullptr);
}

void RegisterVideoModule()
{
    // The functions are passed as pointers and not called here; the frame slots stay as they are
    // until the initialisation callback runs.
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeVideoModule, &RegisterVideoModuleBindings, &RemoveVideoRenderSlot);
}
} // namespace morix
