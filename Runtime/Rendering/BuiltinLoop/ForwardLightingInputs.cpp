/*
 * Gathers the lighting a forward pass reads and hands it over mostly as pointers, into the cull
 * data, the shared pass storage and the draw inputs themselves. InitializeForwardLightingInputs
 * has to run first for lightmaps and probes to be supplied; without that storage
 * FillForwardLightingInputs leaves those fields as they were. Each later fill overwrites the same
 * storage, so what an earlier pass was given holds only until then. The two global setters are
 * separate and write shader state, not the inputs.
 */
#include "Runtime/Rendering/BuiltinLoop/ForwardLightingInputs.h"

#include <cstddef>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardRenderLoop.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
// The per-node light lists hold the same pairs the light blocks read.
static_assert(sizeof(RendererLightEntry) == sizeof(SortedLight) &&
              offsetof(RendererLightEntry, lightIndex) == offsetof(SortedLight, lightIndex) &&
              offsetof(RendererLightEntry, score) == offsetof(SortedLight, importance) && std::is_standard_layout_v<RendererLightEntry> &&
              std::is_standard_layout_v<SortedLight>);

// The lightmap table and the probe set of the render being drawn (main thread; rebuilt for
// every forward pass).
struct LoopLightmaps
{
    LightmapTableStorage lightmaps;
    ProbeSamplingContext probes;
};
// Null before initialization and after cleanup; the fill tests it before each use.
constinit LoopLightmaps* s_Lightmaps = nullptr;

void LoopCopyLightmapEntries(const dynamic_array<LightmapTextureIDs>& from, dynamic_array<LightmapTextureEntry>& to)
{
    to.resize_uninitialized(from.size());
    for (size_t i = 0; i < from.size(); ++i)
    {
        to[i].lightmap = static_cast<int32_t>(from[i].colour);
        to[i].directional = static_cast<int32_t>(from[i].directional);
        to[i].shadowMask = static_cast<int32_t>(from[i].shadowMask);
    }
}

// The context is the cull data's light lists, as set in FillForwardLightingInputs. The cast reads
// the list in place, which holds only while the layout assertion above does. A node without a list
// gets a count of 0.
ForwardNodeLights LoopNodeLightsFromLists(void* context, uint32_t nodeIndex)
{
    const RendererLightLists& lists = *static_cast<const RendererLightLists*>(context);
    int32_t count = 0;
    const RendererLightEntry* entries = lists.GetNodeLights(static_cast<int32_t>(nodeIndex), count);
    return ForwardNodeLights{reinterpret_cast<const SortedLight*>(entries), entries != nullptr ? count : 0};
}

int32_t LoopNodeLightingMode(void* probes, const RenderNode& node)
{
    return GetNodeLightingMode(*static_cast<const ProbeSamplingContext*>(probes), node);
}

} // namespace

bool FillLightmapTable(LightmapTableStorage& storage, bool& usesShadowMask)
{
    // Cleared first so that both early returns report no shadow mask.
    usesShadowMask = false;
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    SharedLightmapSettingsData* data = settings->AcquireSharedData();
    if (data == nullptr)
        return false;
    // Copied rather than referenced, because the shared data is released below while the table
    // stays in use by the pass.
    LoopCopyLightmapEntries(data->GetBakedTextures(), storage.baked);
    LoopCopyLightmapEntries(data->GetRealtimeTextures(), storage.realtime);
    LightmapTable& table = storage.table;
    table.directionalityMode = data->GetLightmapsMode();
    table.directional = data->GetLightmapsMode() == kLightmapsModeDirectional ? 1 : 0;
    // Taken after the copies, since resizing the arrays can move their memory. The pointers hold
    // until the same storage is filled again.
    table.staticEntries = storage.baked.data();
    table.staticCount = static_cast<int32_t>(storage.baked.size());
    table.dynamicEntries = storage.realtime.data();
    table.dynamicCount = static_cast<int32_t>(storage.realtime.size());
    usesShadowMask = data->HasShadowMask();
    data->Release();
    return true;
}

// The build inputs end up pointing into the draw inputs, so draw must stay at its address for as
// long as build is read. Where a source is missing, the matching fields keep the values the caller
// gave them, apart from the shadow-mask flag, which is always written.
void FillForwardLightingInputs(const BuiltinLoopState& state, ForwardBuildInputs& build, ForwardDrawJobInputs& draw)
{
    if (CullRenderData* data = state.cullData)
    {
        // Waits for the jobs behind the per-node light lists; the callback set below reads those
        // lists with no further wait.
        SyncJobGroup(data->lightLists.fence);
        build.visibleLights = &data->visibleLights;
        build.nodeLights = &LoopNodeLightsFromLists;
        build.nodeLightsContext = &data->lightLists;
        draw.reflectionProbes = &data->reflectionProbes;
        draw.probeVolumes = data->probeVolumes.data();
        draw.probeVolumeCount = static_cast<int32_t>(data->probeVolumes.size());
    }
    if (const Texture* default3D = GetBuiltinTexture(kBuiltinTextureDefault3D))
        draw.defaultProbeVolume = ProbeVolumeData::MakeDefault(static_cast<int32_t>(default3D->GetTextureID()));
    if (s_Lightmaps != nullptr)
    {
        // Set up anew before the pointer is handed out, as the lighting mode callback reads this
        // same context for every node it is asked about.
        s_Lightmaps->probes.Init();
        build.probes = &s_Lightmaps->probes;
        build.nodeLightingMode = &LoopNodeLightingMode;
        build.nodeLightingModeContext = &s_Lightmaps->probes;
    }
    if (const QualitySetting* quality = GetCurrentQualityLevel())
    {
        build.pixelLightCount = quality->pixelLightCount;
        build.shadowmaskMode = quality->shadowmaskMode;
    }
    if (const RenderSettings* settings = GetRenderSettings())
        draw.ambient = settings->GetAmbientProbeForRendering();
    // Nodes lit by the ambient probe (lighting mode 1) take it into their light blocks.
    build.ambient = &draw.ambient;
    bool usesShadowMask = false;
    // With no storage or no lightmap settings, draw.lightmaps is left alone and the flag stays
    // false.
    if (s_Lightmaps != nullptr && FillLightmapTable(s_Lightmaps->lightmaps, usesShadowMask))
        draw.lightmaps = &s_Lightmaps->lightmaps.table;
    build.lightmapsUseShadowMask = usesShadowMask;
}

// Does nothing unless both the settings and the global context exist; the global decode values
// then stay as last set.
void SetForwardLightmapGlobals()
{
    const LightmapSettings* settings = GetLightmapSettings();
    ShaderPassContext* global = GetGlobalShaderPassContext();
    if (settings == nullptr || global == nullptr)
        return;
    SetLightmapGlobals(settings->GetLightmapDecodeValues(), settings->GetRealtimeLightmapDecodeValues(), *global);
}

void SetForwardRenderSettingsGlobals()
{
    if (RenderSettings* settings = GetRenderSettings())
    {
        settings->SetupAmbientShaderGlobals();
        settings->UpdateFog();
    }
}

void InitializeForwardLightingInputs()
{
    // A repeated call keeps the existing storage, so pointers already handed out stay valid.
    if (s_Lightmaps == nullptr)
        s_Lightmaps = MORIX_NEW(LoopLightmaps, kMemRenderer);
}

void CleanupForwardLightingInputs()
{
    MORIX_DELETE(s_Lightmaps, kMemRenderer);
    // Cleared so that a later fill skips the freed storage and a later initialization allocates
    // again. Inputs filled earlier still point into it and must no longer be read.
    s_Lightmaps = nullptr;
}
} // namespace morix
