#pragma once
// Command buffers at camera events: the cameras keep the lists (Camera::AddCommandBuffer) and
// play them through the hooks installed here, each run with the camera's built-in textures,
// the graphics queue and the device state restored, then its temporaries returned to the pool.
//
// Threads: main thread; install during the rendering layer's start-up, remove in its clean-up.

namespace morix
{
void InstallCommandBufferEvents();
void RemoveCommandBufferEvents();
} // namespace morix
