#pragma once
// The frame's entry into rendering, on the rendering layer's top floor: it chooses the loop.
// While a script-written pipeline is active (ScriptablePipeline/RenderPipelineEntry.h) the
// display's cameras, on screen and off, go to it; otherwise the camera manager renders its
// lists stack by stack, each camera through the built-in loop, or through the loop a test or
// benchmark of the walk alone hands over (renderLoop).
//
// Threads: main thread.

#include "Runtime/Rendering/Camera/Camera.h"

namespace morix
{
class CameraManager;
class RenderLoopCallback;

// The enabled on-screen cameras of one display, with the caller's step before the image effects.
void RenderCameras(CameraManager& cameras, int displayIndex, PreImageEffectsCallback preImageEffects,
                   RenderLoopCallback* renderLoop = nullptr);
// The cameras that draw into textures, then the reflection probes due this frame; nothing while
// a scriptable pipeline is active (it draws those cameras with the display's).
void RenderOffscreenCameras(CameraManager& cameras, RenderLoopCallback* renderLoop = nullptr);

// At the rendering layer's start-up: the record through which every camera render draws the
// overlays of the floors above the cameras (Camera/CameraOverlays.h: the lens flares, the GUI
// layer). The clean-up removes it.
void InstallCameraOverlays();
void RemoveCameraOverlays();
} // namespace morix
