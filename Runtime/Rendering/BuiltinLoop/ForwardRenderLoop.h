#pragma once
// ForwardRenderLoop: one call of the forward path over a list of draw items. Building copies
// the items, chooses each item's sub-shader, builds its forward light block into one byte
// array (168 bytes reserved per item; a larger block grows the array, and items keep offsets
// into it, never pointers) and appends its qualifying pass entries, which are then sorted with
// the pass's ordering. The draw jobs walk consecutive ranges of the sorted entries
// (RunForwardDrawJob), re-apply only the state that changed and draw additive-light passes
// once per additional pixel light.
//
// Shadows: with inputs.gatherShadows the build gathers the lights whose shadows the visible
// receivers take (ForwardShadowMaps.h); the caller renders their maps before the draw jobs,
// which then draw each receiver under its lights' shadow keywords and every other object with
// them cleared.
//
// Threads: built and sorted on the main thread; each draw job on the thread of the device it
// records into; the record is reference-counted, the last holder frees it.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardDrawJobRanges.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardShadowMaps.h"
#include "Runtime/Rendering/BuiltinLoop/ObjectProbeProperties.h"
#include "Runtime/Rendering/Drawing/ForwardPassEntry.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"

namespace morix
{
struct ReflectionProbeDataSet;
class ShaderPassContext;
struct BuiltinLoopState;
struct LightmapTable;
struct ProbeSamplingContext;
struct VisibleLightList;

constexpr size_t kForwardLightBlockReservation = 168;

// The lights that reach one node, sorted by importance (the cull data's per-node lists).
struct ForwardNodeLights
{
    const SortedLight* lights = nullptr;
    int32_t count = 0;
};
using ForwardNodeLightsFunction = ForwardNodeLights (*)(void* context, uint32_t nodeIndex);
// A node's lighting mode 0-7 (from its lightmaps and probe usage), the harmonics mode of its
// light block.
using ForwardNodeLightingModeFunction = int32_t (*)(void* context, const RenderNode& node);

struct ForwardBuildInputs
{
    bool opaque = true;
    // Rendering path 0.
    bool vertexLitPath = false;
    bool softVegetation = false;
    int32_t pixelLightCount = 4;
    const VisibleLightList* visibleLights = nullptr;
    ForwardNodeLightsFunction nodeLights = nullptr;
    void* nodeLightsContext = nullptr;
    // The harmonics of nodes with lighting mode 0 or 1 (the render's ambient probe); null
    // reads as zero.
    const SphericalHarmonicsL2* ambient = nullptr;
    // Null: every node has lighting mode 0 (no probe harmonics or baked occlusion).
    ForwardNodeLightingModeFunction nodeLightingMode = nullptr;
    void* nodeLightingModeContext = nullptr;
    // The probe set nodes of lighting modes above 1 take their harmonics and occlusion from.
    const ProbeSamplingContext* probes = nullptr;
    // The opaque sort's coarse depth flag.
    bool coarseDepth = false;
    // The light blocks' fade: with lightmaps that use shadow masks and shadow-mask mode 1, by
    // the camera's shadow fade scale and offset over the distance from the camera to the
    // node's bounds centre; nodes with a probe proxy volume always 1.
    bool lightmapsUseShadowMask = false;
    int32_t shadowmaskMode = 0;
    float shadowFadeScale = 0.0f;
    float shadowFadeOffset = 0.0f;
    // Opaque passes with shadows enabled for the quality level: gather shadowed lights (the
    // additional pixel lights too with additionalShadows) whose receivers lie within the
    // camera's shadow range.
    bool gatherShadows = false;
    bool additionalShadows = false;
    const ShadowCullData* shadowCullData = nullptr;
    float shadowDistance = 0.0f;
    int32_t shadowProjection = 0;
};

enum ForwardLoopFlags : uint8_t
{
    kForwardLoopShadows = 1u << 0,
    kForwardLoopDynamicBatching = 1u << 1,
    kForwardLoopInstancing = 1u << 2,
    kForwardLoopSoftShadows = 1u << 3,
    kForwardLoopGrab = 1u << 4,
};

struct ForwardRenderLoop
{
    MemoryLabel memoryLabel = kMemTempJobAlloc;
    std::atomic<int32_t> refCount{1};
    BuiltinLoopState* state = nullptr;
    const VisibleLightList* visibleLights = nullptr;
    dynamic_array<LoopDrawItem> items{kMemTempJobAlloc};
    dynamic_array<int32_t> lightBlockOffsets{kMemTempJobAlloc};
    // Per item: 1 when its node takes shadows in this call (ReceivesForwardShadows), else 0.
    dynamic_array<uint8_t> receivesShadows{kMemTempJobAlloc};
    dynamic_array<uint8_t> lightBlocks{kMemTempJobAlloc};
    dynamic_array<ForwardPassEntry> entries{kMemTempJobAlloc};
    uint8_t flags = 0;
    bool opaque = true;
    ForwardShadowState shadows;

    const ForwardLightsBlock& GetLightBlock(int32_t itemIndex) const
    {
        return GetForwardLightsBlock(lightBlocks, static_cast<size_t>(lightBlockOffsets[static_cast<size_t>(itemIndex)]));
    }
};

// Builds and sorts; takes a reference on the state.
ForwardRenderLoop* BuildForwardRenderLoop(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& items,
                                          const ForwardBuildInputs& inputs);
void ReleaseForwardRenderLoop(ForwardRenderLoop* loop);

// What one draw job draws with besides the loop.
struct ForwardDrawJobInputs
{
    ShaderPassContext* context = nullptr;
    const LightmapTable* lightmaps = nullptr;
    // The quality level's shadow-mask mode is 0: lights mixed with shadow masks also mix their
    // realtime shadows ("LIGHTMAP_SHADOW_MIXING").
    bool shadowmaskMixing = false;
    // Sent to nodes of passes other than "FORWARDBASE".
    SphericalHarmonicsL2 ambient;
    ForwardCallbackNodes callbacks;
    int32_t queueEnd = kOpaquePassQueueEnd;
    // The cull data's light probe proxy volumes, by the nodes' volume index, and the record of
    // nodes without one.
    const ProbeVolumeData* probeVolumes = nullptr;
    int32_t probeVolumeCount = 0;
    ProbeVolumeData defaultProbeVolume = ProbeVolumeData::MakeDefault(0);
    // The cull's reflection probes; null sends no probe values.
    const ReflectionProbeDataSet* reflectionProbes = nullptr;
};

// Draws one range of the loop's sorted entries.
void RunForwardDrawJob(const ForwardRenderLoop& loop, const ForwardDrawChunk& chunk, const ForwardDrawJobInputs& inputs);

// The draw jobs of the loop's entries: one with a grab pass, else as many as the device runs
// in parallel (1 unless in a graphics-jobs threading mode, then the job workers); each job
// works on its own copy of the inputs' pass context. The device runs them as its graphics
// jobs (in parallel on job clients in threading modes 3 and 4, else in order on the calling
// thread); they have finished when this returns. Returns the job count.
int32_t ScheduleForwardDrawJobs(const ForwardRenderLoop& loop, const ForwardDrawJobInputs& inputs, int32_t queueStart);
} // namespace morix
