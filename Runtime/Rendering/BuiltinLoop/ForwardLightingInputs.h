#pragma once
// What every forward pass of the built-in loop reads of the lighting beside its camera: the
// cull's visible lights and per-node light lists, the lightmap table of the lightmap settings,
// the probe set and the ambient probe, the quality level's pixel light count and shadow-mask
// mode, and the lightmap and render-settings globals set before the pass draws. The lightmap
// table and probe set are rebuilt for every pass in storage made at the rendering layer's
// start-up.
//
// Threads: main thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"

namespace morix
{
struct BuiltinLoopState;

// A lightmap table with the storage its entries point into.
struct LightmapTableStorage
{
    explicit LightmapTableStorage(MemoryLabel label = kMemRenderer) : baked(label), realtime(label) {}
    LightmapTableStorage(const LightmapTableStorage&) = delete;
    LightmapTableStorage& operator=(const LightmapTableStorage&) = delete;
    dynamic_array<LightmapTextureEntry> baked;
    dynamic_array<LightmapTextureEntry> realtime;
    LightmapTable table;
};
// The table of the current lightmap settings; false (the storage untouched) without any.
bool FillLightmapTable(LightmapTableStorage& storage, bool& usesShadowMask);
struct ForwardBuildInputs;
struct ForwardDrawJobInputs;

void FillForwardLightingInputs(const BuiltinLoopState& state, ForwardBuildInputs& build, ForwardDrawJobInputs& draw);
void SetForwardLightmapGlobals();
void SetForwardRenderSettingsGlobals();

// The pass storage, made and freed with the rendering layer.
void InitializeForwardLightingInputs();
void CleanupForwardLightingInputs();
} // namespace morix
