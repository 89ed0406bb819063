#pragma once
// What the window layer asks of the rendering side above it, installed by its owner when it
// starts and removed when it stops (see Foundation/Callbacks/UpCallSlot.h). A missing
// record or member means that subsystem is not running and the step is skipped. (The graphics
// back end's own steps - the default framebuffer, the blit of a surface to the window, the
// bookkeeping after a swap, swap chains - are operations of the back-end device.)
//
// Threads: installed on the main thread; called where the window layer runs (main thread).

namespace morix
{
// The camera manager, told of every new screen size. (The player's frame, above the cameras,
// calls the camera manager itself.)
struct CameraScreenSizeHooks
{
    void (*UpdateScreenSize)(int width, int height) = nullptr;
};
void SetCameraScreenSizeHooks(const CameraScreenSizeHooks* hooks);
const CameraScreenSizeHooks* GetCameraScreenSizeHooks();
} // namespace morix
