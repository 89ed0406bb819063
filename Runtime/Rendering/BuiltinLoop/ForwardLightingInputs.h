#pragma once
// What every forward pass of the built-in loop reads of the lighting beside its camera: the
// cull's visible lights and per-node light lists, the lightmap table of the lightmap settings,
// the probe set and the ambient probe, the quality level's pixel light count and shadow-mask
// mode, and the lightmap and render-settings globals set before the pass draws. The lightmap
// table and probe set are rebuilt for every pass in storage made at the rendering layer's
// start-up.
//
// Threads: main thread.

namespace morix
{
struct BuiltinLoopState;
struct ForwardBuildInputs;
struct ForwardDrawJobInputs;

void FillForwardLightingInputs(const BuiltinLoopState& state, ForwardBuildInputs& build, ForwardDrawJobInputs& draw);
void SetForwardLightmapGlobals();
void SetForwardRenderSettingsGlobals();

// The pass storage, made and freed with the rendering layer.
void InitializeForwardLightingInputs();
void CleanupForwardLightingInputs();
} // namespace morix
