#pragma once
// The whole outcome of culling one camera: the parameters it was culled with, the visible
// node indices per node source, the renderers that need per-camera callbacks (the
// "OnWillRenderObject" list and one array per renderer type), the visible lights with their
// shadowed-light records, the camera's shadow culling record, the job fences that fill all
// of these, and, once rendering starts, the shared render data.
//
// Culling jobs may still run after the scene cull returns (lights, shadow casters): whoever
// reads their outputs waits on the matching fence, and the destructor waits for all of them.
// All per-cull storage comes from "TempJobAlloc" and is freed by the destructor.
//
// Threads: made, read and destroyed on the main thread; job workers fill the lists, ordered
// by the fences. The render data's reference count changes atomically.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/RendererLightLists.h"
#include "Runtime/Rendering/Culling/ShadowedLightRecord.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"

namespace morix
{
class Shader;
struct RenderableSceneNode;
struct ShadowCullData;

// Renderers gathered for per-camera callbacks, each with the scene node it was gathered from
// (null for one-frame renderers and sprite shapes, which are never removed), so that an entry
// whose node has been removed since (its renderer may be gone) is skipped.
struct GatheredRendererList
{
    explicit GatheredRendererList(MemoryLabel label) : renderers(label), nodes(label) {}
    void Append(RendererCore* renderer, const RenderableSceneNode* node)
    {
        renderers.push_back(renderer);
        nodes.push_back(node);
    }
    // Drops the entries whose node is marked removed; keeps the order of the rest.
    void DropRemoved();
    size_t size() const { return renderers.size(); }
    bool empty() const { return renderers.empty(); }
    void ReleaseStorage()
    {
        renderers.ReleaseStorage();
        nodes.ReleaseStorage();
    }

    dynamic_array<RendererCore*> renderers;
    dynamic_array<const RenderableSceneNode*> nodes;
};

// What rendering reads of one cull, shared by every holder and destroyed by the last: the
// render nodes of the visible renderers, a copy of the visible lights and each main-queue
// node's sorted light list (wait on lightLists.fence before reading it).
struct CullRenderData
{
    explicit CullRenderData(MemoryLabel label)
        : memoryLabel(label)
        , mainQueue(label)
        , secondQueue(label)
        , visibleLights(label)
        , lightLists(label)
        , reflectionProbes(label)
        , probeVolumes(label)
    {
    }

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last destroys the record (its light references go with it).
    void Release();

    MemoryLabel memoryLabel;
    std::atomic<int32_t> refCount{1};
    RenderNodeQueue mainQueue;
    RenderNodeQueue secondQueue;
    VisibleLightList visibleLights;
    RendererLightLists lightLists;
    // The registry's probe data at the cull, each record's visible flag from the camera's
    // planes and scene mask.
    ReflectionProbeDataSet reflectionProbes;
    // The light probe proxy volumes' records of this frame, by the nodes' volume index.
    dynamic_array<ProbeVolumeData> probeVolumes;
};

// Copies the registry's probe data (none without a registry) and marks which probes the
// parameters' planes and scene mask see.
void CullReflectionProbes(const NodeCullParameters& parameters, ReflectionProbeDataSet& out);

struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Resets the light counts; with occlusion data, gives the static list a buffer of the
    // data's static object count and makes the camera's occlusion visibility over it.
    void PrepareStaticOutput(const OcclusionBakedData* occlusionData);
    // Lists 1 to 4 (and 0 unless the occlusion visibility owns its buffer) get capacity for
    // their source's node count, size 0.
    void AllocateOutputLists(const NodeSource* sources);
    // Node cull, occlusion query, shadow casters, lights, light preparation, then every
    // shadowed light's fence.
    void WaitForAllJobs();
    // The shared render data, made on the first call: the render nodes of the visible lists
    // and the visible lights once their jobs are done.
    CullRenderData* PrepareRenderData();
    void ReleaseRenderData();

    JobGroupHandle occlusionQueryFence;
    JobGroupHandle nodeCullFence;
    JobGroupHandle lightFence;
    JobGroupHandle lightPreparationFence;
    SceneCullOutput sceneCullOutput;
    JobGroupHandle gatheringFence;
    GatheredRendererList willRenderObjectList;
    GatheredRendererList rendererTypeLists[kRendererTypeCount];
    VisibleLightList visibleLights;
    dynamic_array<uint8_t> lightShadowBytes;
    dynamic_array<ShadowedLightRecord> shadowedLights;
    NodeCullParameters parameters;
    dynamic_array<RenderableSceneNode> spriteShapeNodes;
    dynamic_array<AABB> spriteShapeBounds;
    dynamic_array<int32_t> spriteShapeIndices;
    ShadowCullData* shadowCullData = nullptr;
    JobGroupHandle shadowCasterFence;
    dynamic_array<int32_t> shadowCasterOffsets;
    dynamic_array<MinMaxAABB> shadowCasterBounds;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    dynamic_array<int32_t> lightOrder;
    // A scriptable pipeline's map from visible-light index to the index drawing uses; empty
    // stands for the identity.
    dynamic_array<int32_t> lightIndexMap;
    // This camera's LOD decisions, indexed by LOD set index; the parameters point at them.
    // They point into the copies below, taken from the registries when the cull began.
    dynamic_array<LODSetVisibility> lodVisibility;
    dynamic_array<uint8_t> lodMaskCopies;
    dynamic_array<float> lodFadeCopies;
    // The sorting-group manager's records when the cull began, by group index.
    dynamic_array<SortingGroupRecord> sortingGroups;
    bool isCulled = false;
    CullRenderData* renderData = nullptr;
    // The baked data this cull used, held until its jobs are done: light and caster jobs read
    // it after a handler may have destroyed the data's object.
    const OcclusionBakedData* occlusionDataReference = nullptr;
};

// A temp-job int32 array of count elements as a list of size 0 and that capacity.
void AllocateIndexArray(VisibleIndexList& list, int32_t count);
void FreeIndexArray(VisibleIndexList& list);
// The same for one list per node source, each sized from its source.
void AllocateIndexLists(const NodeSource* sources, VisibleIndexList* lists);
void FreeIndexLists(VisibleIndexList* lists);
} // namespace morix
