/*
 * Owns the storage behind one cull's results and turns them, on request, into data a renderer can
 * use. Index lists, one per node source, are allocated first for the culling to fill, with the
 * static list handed to the occlusion runtime when there is baked data. PrepareRenderData then
 * builds a render queue, a set of lights and the reflection probes from those lists, and keeps the
 * result for later calls. Work may still be running on these arrays at any point, so fences are
 * waited on before memory is read or freed. Index arrays are allocated and freed under the same
 * label, kMemTempJobAlloc.
 */
#include "Runtime/Rendering/Culling/CullResults.h"

#include <algorithm>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
namespace
{
int32_t* AllocateIndices(int32_t count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<int32_t*>(MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(int32_t) * static_cast<size_t>(count), 16));
}
} // namespace

// Compacts both arrays in place and keeps their order, so renderers[i] and nodes[i] still belong
// together afterwards. With four entries of which entry 1 is pending removal, entries 2 and 3 move
// to 1 and 2 and both sizes become 3. An entry with a null node is kept.
void GatheredRendererList::DropRemoved()
{
    size_t kept = 0;
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        if (nodes[i] != nullptr && nodes[i]->IsRemovalPending())
            continue;
        renderers[kept] = renderers[i];
        nodes[kept] = nodes[i];
        ++kept;
    }
    renderers.resize_uninitialized(kept);
    nodes.resize_uninitialized(kept);
}

void CullRenderData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference; every
    // other caller leaves without touching the object again.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The light list work was scheduled on this object's own queue and lights, so it has to finish
    // before either is cleared.
    SyncJobGroup(lightLists.fence);
    mainQueue.SyncDependentJobs();
    mainQueue.Clear();
    secondQueue.SyncDependentJobs();
    secondQueue.Clear();
    visibleLights.Release();
    CullRenderData* self = this;
    MORIX_DELETE(self, memoryLabel);
}

// Overwrites the pointer without freeing it, so a list that already holds an array must go through
// FreeIndexArray first. A count of 0 or less gives a null array with capacity 0.
void AllocateIndexArray(VisibleIndexList& list, int32_t count)
{
    list.indices = AllocateIndices(count);
    list.size = 0;
    list.capacity = list.indices != nullptr ? count : 0;
}

void FreeIndexArray(VisibleIndexList& list)
{
    if (list.indices != nullptr)
        MORIX_FREE(kMemTempJobAlloc, list.indices);
    // Resetting the whole list leaves no stale pointer, size or capacity behind for a later free
    // or reallocation.
    list = VisibleIndexList{};
}

void AllocateIndexLists(const NodeSource* sources, VisibleIndexList* lists)
{
    for (int i = 0; i < kNodeSourceCount; ++i)
        AllocateIndexArray(lists[i], sources[i].count);
}

void FreeIndexLists(VisibleIndexList* lists)
{
    for (int i = 0; i < kNodeSourceCount; ++i)
        FreeIndexArray(lists[i]);
}

CullResults::CullResults()
    : willRenderObjectList(kMemTempJobAlloc)
    , rendererTypeLists{GatheredRendererList(kMemTempJobAlloc), GatheredRendererList(kMemTempJobAlloc),
                        GatheredRendererList(kMemTempJobAlloc), GatheredRendererList(kMemTempJobAlloc),
                        GatheredRendererList(kMemTempJobAlloc), GatheredRendererList(kMemTempJobAlloc),
                        GatheredRendererList(kMemTempJobAlloc), GatheredRendererList(kMemTempJobAlloc),
                        GatheredRendererList(kMemTempJobAlloc), GatheredRendererList(kMemTempJobAlloc),
                        GatheredRendererList(kMemTempJobAlloc), GatheredRendererList(kMemTempJobAlloc)}
    , visibleLights(kMemTempJobAlloc)
    , lightShadowBytes(kMemDynamicArray)
    , shadowedLights(kMemTempJobAlloc)
    , spriteShapeNodes(kMemTempJobAlloc)
    , spriteShapeBounds(kMemTempJobAlloc)
    , spriteShapeIndices(kMemTempJobAlloc)
    , shadowCasterOffsets(kMemTempJobAlloc)
    , shadowCasterBounds(kMemTempJobAlloc)
    , lightOrder(kMemDynamicArray)
    , lightIndexMap(kMemTempJobAlloc)
    , lodVisibility(kMemTempJobAlloc)
    , lodMaskCopies(kMemTempJobAlloc)
    , lodFadeCopies(kMemTempJobAlloc)
    , sortingGroups(kMemTempJobAlloc)
{
    // The parameters point at a member of this same object, so the pointer holds only while the
    // object stays at its address.
    parameters.sceneCullOutput = &sceneCullOutput;
}

// Sets up the static list for occlusion culling. When the data, the interface or one of the two
// functions is missing, it returns with a null visibility, which tells AllocateOutputLists to size
// the static list like the others.
void CullResults::PrepareStaticOutput(const OcclusionBakedData* occlusionData)
{
    visibleLights.ResetCounts();
    sceneCullOutput.occlusionVisibility = nullptr;
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (occlusionData == nullptr || occlusion == nullptr || occlusion->GetStaticObjectCount == nullptr ||
        occlusion->CreateVisibility == nullptr)
        return;
    VisibleIndexList& staticList = sceneCullOutput.lists[static_cast<int>(NodeSourceKind::Static)];
    FreeIndexArray(staticList);
    // Data without static objects still needs storage: null storage would ask the runtime
    // for a buffer of its own, which the destructor does not free.
    const int32_t staticCount = occlusion->GetStaticObjectCount(occlusionData);
    AllocateIndexArray(staticList, staticCount > 0 ? staticCount : 1);
    // The capacity gives the real object count, not the storage: for 0 static objects one index is
    // allocated but the capacity stays 0.
    staticList.capacity = staticCount > 0 ? staticCount : 0;
    sceneCullOutput.occlusionVisibility = occlusion->CreateVisibility(occlusionData, staticList.indices, kMemTempJobAlloc);
    // The new data is retained before the old is released, so passing the same data again cannot
    // drop its last reference in between.
    RetainOcclusionData(occlusionData);
    ReleaseOcclusionData(occlusionDataReference);
    occlusionDataReference = occlusionData;
}

void CullResults::AllocateOutputLists(const NodeSource* sources)
{
    for (int i = 0; i < kNodeSourceCount; ++i)
    {
        // This array is the visibility's object storage; replacing it here would leave the
        // visibility pointing at freed memory.
        if (i == static_cast<int>(NodeSourceKind::Static) && sceneCullOutput.occlusionVisibility != nullptr)
            continue;
        FreeIndexArray(sceneCullOutput.lists[i]);
        // Sized for the worst case, in which every node of the source is visible.
        AllocateIndexArray(sceneCullOutput.lists[i], sources[i].count);
    }
}

// The gathering fence is not among these; the destructor waits for it separately.
void CullResults::WaitForAllJobs()
{
    SyncJobGroup(nodeCullFence);
    SyncJobGroup(occlusionQueryFence);
    SyncJobGroup(shadowCasterFence);
    SyncJobGroup(lightFence);
    SyncJobGroup(lightPreparationFence);
    for (ShadowedLightRecord& record : shadowedLights)
        SyncJobGroup(record.fence);
}

// Without a registry nothing is copied, and the records already in the output are tested instead.
// A probe whose scene mask shares no bit with the camera's, such as 2 against 1, is hidden without
// a plane test.
void CullReflectionProbes(const NodeCullParameters& parameters, ReflectionProbeDataSet& out)
{
    if (const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        out.CopyFrom(registry->GetProbeData());
    // The probe bounds are world-space boxes, tested against the camera's world planes.
    const size_t count = std::min(out.bounds.size(), out.data.size());
    for (size_t i = 0; i < count; ++i)
    {
        ReflectionProbeRecord& record = out.data[i];
        const bool inScene = (parameters.sceneMask & record.sceneCullingMask) != 0;
        record.visible = inScene && IntersectAABBPlanes(out.bounds[i], parameters.cullingPlanes, parameters.cullingPlaneCount) ? 1 : 0;
    }
}

// Builds the data on the first call and returns the same object until ReleaseRenderData. The list
// sizes are read straight away and only the light fence is waited on here, so node culling must be
// complete before the first call.
CullRenderData* CullResults::PrepareRenderData()
{
    if (renderData != nullptr)
        return renderData;
    renderData = MORIX_NEW(CullRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
    if (const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr())
        renderData->probeVolumes.assign(volumes->GetRenderData().begin(), volumes->GetRenderData().end());
    RenderNodeSceneData scene[kNodeSourceCount];
    RenderNodeVisibleList lists[kNodeSourceCount];
    for (int i = 0; i < kNodeSourceCount; ++i)
    {
        scene[i] = RenderNodeSceneData{parameters.sources[i].bounds, parameters.sources[i].nodes, parameters.sources[i].count};
        lists[i] = RenderNodeVisibleList{sceneCullOutput.lists[i].indices, sceneCullOutput.lists[i].size, 0};
    }
    if (GetJobQueue() != nullptr)
    {
        const SceneLODState lodState{lodVisibility.data(), static_cast<int32_t>(lodVisibility.size())};
        // The camera's nodes carry their light probe blends (or proxy volumes), as those built
        // without jobs below do.
        const auto flags = static_cast<RenderNodeQueueBuildFlags>(kRenderNodeQueueProjectors | kRenderNodeQueueLightProbes);
        EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(renderData->mainQueue, scene, lists, &lodState, flags, nullptr));
    }
    else
    {
        // Without a job system (tools, tests) the build's jobs would never run: the visible
        // renderers are added here, in list order.
        const SceneLODState lodState{lodVisibility.data(), static_cast<int32_t>(lodVisibility.size())};
        dynamic_array<RendererCore*> renderers(kMemTempAlloc);
        dynamic_array<float> fades(kMemTempAlloc);
        for (int i = 0; i < kNodeSourceCount; ++i)
        {
            for (int32_t k = 0; k < lists[i].count; ++k)
            {
                // The lists hold indices into their own source's node array, so an entry of 7
                // means nodes[7] of source i, not a position across all sources.
                const RenderableSceneNode& node = scene[i].nodes[lists[i].indices[k]];
                if (node.renderer != nullptr && !node.IsRemovalPending())
                {
                    // Renderer and fade are pushed as a pair, since AddRenderers receives them as
                    // parallel arrays with a single count.
                    renderers.push_back(node.renderer);
                    fades.push_back(ComputeSceneNodeLODFade(node, &lodState));
                }
            }
        }
        renderData->mainQueue.AddRenderers(renderers.data(), static_cast<int32_t>(renderers.size()), fades.data());
        AddProjectorNodesToQueue(renderData->mainQueue);
    }
    // The lights must be final before they are copied. From here on the light lists work on the
    // render data's own lights and queue, not on this object's members.
    SyncJobGroup(lightFence);
    visibleLights.CopyTo(renderData->visibleLights);
    ScheduleRendererLightLists(parameters.renderingPath, renderData->mainQueue, renderData->visibleLights, renderData->lightLists);
    CullReflectionProbes(parameters, renderData->reflectionProbes);
    return renderData;
}

void CullResults::ReleaseRenderData()
{
    if (renderData != nullptr)
        renderData->Release();
    renderData = nullptr;
}

// Jobs are waited for first because they may still use the arrays freed below. The visibility goes
// before the static list that backs it, and the baked data's reference is dropped last, after the
// visibility and the shadow cullers are gone.
CullResults::~CullResults()
{
    WaitForAllJobs();
    SyncJobGroup(gatheringFence);
    ReleaseRenderData();

    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    // The visibility's object storage is the static output list, freed below.
    if (sceneCullOutput.occlusionVisibility != nullptr && occlusion != nullptr && occlusion->DestroyVisibility != nullptr)
        occlusion->DestroyVisibility(sceneCullOutput.occlusionVisibility, false, kMemTempJobAlloc);
    sceneCullOutput.occlusionVisibility = nullptr;

    for (ShadowedLightRecord& record : shadowedLights)
    {
        // The records hold raw index arrays, so these are freed while the records can still be
        // walked, before shadowedLights gives up its storage.
        FreeIndexLists(record.casterLists);
        if (record.culler != nullptr && occlusion != nullptr && occlusion->DestroyShadowCasterCuller != nullptr)
            occlusion->DestroyShadowCasterCuller(record.culler);
        record.culler = nullptr;
    }

    FreeIndexLists(sceneCullOutput.lists);
    if (shadowCullData != nullptr)
        MORIX_FREE(kMemTempJobAlloc, shadowCullData);
    shadowCullData = nullptr;

    lightOrder.ReleaseStorage();
    lightIndexMap.ReleaseStorage();
    shadowCasterOffsets.ReleaseStorage();
    shadowCasterBounds.ReleaseStorage();
    spriteShapeNodes.ReleaseStorage();
    sortingGroups.ReleaseStorage();
    spriteShapeBounds.ReleaseStorage();
    spriteShapeIndices.ReleaseStorage();
    shadowedLights.ReleaseStorage();
    lightShadowBytes.ReleaseStorage();

    visibleLights.Release();

    for (int type = kRendererTypeCount - 1; type >= 0; --type)
        rendererTypeLists[type].ReleaseStorage();
    willRenderObjectList.ReleaseStorage();
    ReleaseOcclusionData(occlusionDataReference);
    occlusionDataReference = nullptr;
}

// Links lights and shadow records both ways over the range from first up to, but not including,
// end, cut off at the number of lights. Records are appended, so running it twice over one range
// would add a second set.
void CreateShadowedLightRecords(VisibleLightList& lights, dynamic_array<ShadowedLightRecord>& records, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end && i < static_cast<int32_t>(lights.entries.size()); ++i)
    {
        VisibleLight& light = lights.entries[i];
        if (light.visible && light.shadowsInView && light.lightData != nullptr && light.lightData->shadows.m_Type != 0)
        {
            // Taken before the push, the size is the new record's index: with two records present,
            // light 5 gets index 2 and record 2 gets lightIndex 5.
            light.shadowedLightIndex = static_cast<int32_t>(records.size());
            ShadowedLightRecord record;
            record.lightIndex = i;
            records.push_back(record);
        }
        else
        {
            // Clears any index left from before, so a light without a record never refers to one.
            light.shadowedLightIndex = -1;
        }
    }
}
} // namespace morix
