#pragma once
// Serves the device layer's GPU skinning (Runtime/GfxDevice/Geometry/ComputeSkinning.h) with the
// built-in skinning compute shader: "internalskinning.compute" from the built-in resources,
// its constants, buffers (by their device ids) and dispatches through ComputeShader.
//
// Threads: installed and removed on the main thread by the layer's start-up and clean-up; the
// hooks run where the device's skinning runs (the main thread, recording behind a threaded
// device).

namespace morix
{
void InstallComputeSkinningHooks();
void RemoveComputeSkinningHooks();
} // namespace morix
