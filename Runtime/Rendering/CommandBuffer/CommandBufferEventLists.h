#pragma once
// Command buffers at camera events: the cameras keep the lists (Camera::AddCommandBuffer) and
// play them through this record, each run with the camera's built-in textures, the graphics
// queue and the device state restored, then its temporaries returned to the pool. The
// scripting layer, through which buffers reach cameras, installs it
// (SetCameraCommandBufferHooks) when it registers the command-buffer bindings.
//
// Threads: main thread.

namespace morix
{
struct CameraCommandBufferHooks;

const CameraCommandBufferHooks& GetCommandBufferEventHooks();
} // namespace morix
