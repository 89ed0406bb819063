#pragma once
// The camera side of the built-in render loop: the camera fills the one value the loop reads
// of it (its inputs, view, loop object, shadow-map cache, rendering path, sky and stereo usage)
// with the few steps only it can take in the middle of a render (its set-up, clear, command
// buffers), and renders its cull results through the loop. The built-in pipeline's render-loop
// callback (RenderLoopCallback.h) calls RenderCameraWithBuiltinLoop.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Rendering/Culling/CameraFlags.h"

namespace morix
{
class Camera;
struct BuiltinLoopCamera;
struct CullResults;

void FillBuiltinLoopCamera(Camera& camera, BuiltinLoopCamera& out);
// The render flags select nothing yet.
void RenderCameraWithBuiltinLoop(Camera& camera, CameraRenderFlags renderFlags, CullResults& results);
} // namespace morix
