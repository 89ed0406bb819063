#pragma once
// The camera side of the built-in render loop: the loop becomes the camera's render-loop
// function, and the loop's questions (the camera's loop object, inputs, set-up, clear, sky,
// matrices) and the render's inputs (the cull's visible lights and per-node light lists, the
// lightmaps, the ambient probe, the render settings' globals) are answered from the camera,
// the cull data, the lightmap settings and its probe set, and the render settings.
//
//     InstallCameraBuiltinLoop();      // rendering layer start-up (camera services)
//     ...
//     RemoveCameraBuiltinLoop();       // clean-up
//
// Threads: main thread.

namespace morix
{
void InstallCameraBuiltinLoop();
void RemoveCameraBuiltinLoop();
} // namespace morix
