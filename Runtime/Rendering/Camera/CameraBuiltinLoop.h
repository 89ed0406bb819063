#pragma once
// The camera side of the built-in render loop: the loop becomes the camera's render-loop
// function, and the loop's questions (the camera's loop object, inputs, set-up, clear, sky,
// matrices) and the render's inputs (the cull's visible lights and per-node light lists, the
// lightmaps, the ambient probe, the render settings' globals) are answered from the camera,
// the cull data, the lightmap settings and the render settings.
//
//     InstallCameraBuiltinLoop();      // rendering layer start-up (camera services)
//     ...
//     RemoveCameraBuiltinLoop();       // clean-up
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
struct RenderNode;

void InstallCameraBuiltinLoop();
void RemoveCameraBuiltinLoop();

// A node's lighting mode for its light block: 0 for a statically lightmapped node (its light
// comes from the lightmap), 1 (the ambient probe of the render) for the others.
int32_t GetCameraLoopNodeLightingMode(const RenderNode& node);
} // namespace morix
