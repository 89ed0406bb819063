/*
 * Collects from a finished node cull the renderers that want callbacks: those with a will-render
 * handler and those whose renderer type has subscribers. A preparation step records which types
 * have subscribers, then each node source's visible list is scanned in ranges that write to their
 * own position arrays. CombineGathering walks these arrays in source and range order, so the
 * result lists keep the order of the visible lists whichever job finishes first.
 * SendWillRenderObject later goes through the gathered list and sends the messages, while
 * SetAllLightsVisible prepares the light order.
 */
#include "Runtime/Rendering/Culling/RendererTypeGathering.h"

#include <new>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
namespace
{
constexpr int32_t kGatheringMinimumPerRange = 500;

struct GatheringRecord;

// The gathering of one node source. Its list and nodes are borrowed from the cull results, which
// must stay in place until the combine step is done.
struct GatheringList
{
    GatheringRecord* record = nullptr;
    const VisibleIndexList* list = nullptr;
    const RenderableSceneNode* nodes = nullptr;
    uint32_t rangeCount = 0;
    JobRange ranges[kMaxJobRanges];
    // One array per range, so parallel ranges never append to the same one. ScheduleListGathering
    // allocates them and CombineGathering deletes them.
    dynamic_array<int32_t>* positions[kMaxJobRanges] = {};
    JobGroupHandle fence;
};

struct GatheringRecord
{
    GatheringList lists[kNodeSourceCount];
    int32_t firstPositions[kNodeSourceCount] = {};
    uint8_t typeFlags[kRendererTypeCount] = {};
    int32_t listCount = kNodeSourceCount;
    CullResults* results = nullptr;
};

bool NeedsGathering(const GatheringRecord& record, const RenderableSceneNode& node)
{
    if ((node.GetFlagByte() & kSceneNodeWillRenderObject) != 0)
        return true;
    // The remainder keeps the type inside the flag array. CombineGathering uses the same formula,
    // so both look at the same slot.
    return node.renderer != nullptr && record.typeFlags[node.renderer->GetRendererType() % kRendererTypeCount] != 0;
}

// Has to run after the node cull, because the list sizes are not final before, and ahead of the
// range jobs, which read the type flags.
void PrepareGathering(void* userData)
{
    GatheringRecord& record = *static_cast<GatheringRecord*>(userData);
    int32_t position = 0;
    for (int32_t k = 0; k < record.listCount; ++k)
    {
        record.firstPositions[k] = position;
        position += record.lists[k].list->size;
    }
    // The subscriptions are read once, so the scan and the combine step agree on which types are
    // wanted.
    for (int type = 0; type < kRendererTypeCount; ++type)
        record.typeFlags[type] = GetEngineCallbacks().renderEvents[type].IsEmpty() ? 0 : 1;
}

void GatherRange(void* userData, uint32_t rangeIndex)
{
    GatheringList& gathering = *static_cast<GatheringList*>(userData);
    const JobRange& range = gathering.ranges[rangeIndex];
    dynamic_array<int32_t>& positions = *gathering.positions[rangeIndex];
    const int32_t* indices = gathering.list->indices;
    for (uint64_t i = range.start; i < range.start + range.count; ++i)
    {
        // Stores the position in the visible list, not the node index; CombineGathering goes
        // through the list again to reach the node.
        if (NeedsGathering(*gathering.record, gathering.nodes[indices[i]]))
            positions.push_back(static_cast<int32_t>(i));
    }
}

void ScheduleListGathering(void* userData, uint32_t listIndex)
{
    GatheringRecord& record = *static_cast<GatheringRecord*>(userData);
    GatheringList& gathering = record.lists[listIndex];
    // Cleared ahead of the early return, since CombineGathering waits on the fence of every list,
    // empty ones included. For an empty list rangeCount stays 0 and nothing is allocated.
    gathering.fence.Clear();
    const int32_t count = gathering.list->size;
    if (count <= 0)
        return;
    gathering.rangeCount = SplitWorkIntoJobRanges(gathering.ranges, count, kGatheringMinimumPerRange);
    for (uint32_t r = 0; r < gathering.rangeCount; ++r)
    {
        gathering.positions[r] = MORIX_NEW(dynamic_array<int32_t>, kMemTempJobAlloc, kMemTempJobAlloc);
        // Room for the whole range, so the push_back calls in the job never need to grow the
        // array.
        gathering.positions[r]->reserve(static_cast<size_t>(gathering.ranges[r].count));
    }
    if (GetJobQueue() == nullptr)
    {
        for (uint32_t r = 0; r < gathering.rangeCount; ++r)
            GatherRange(&gathering, r);
        return;
    }
    gathering.fence.SubmitIterationsOrRunHere(&GatherRange, &gathering, gathering.rangeCount, nullptr, kJobFlagStartAtOnce);
}

void CombineGathering(void* userData)
{
    GatheringRecord* record = static_cast<GatheringRecord*>(userData);
    CullResults& results = *record->results;
    for (int32_t k = 0; k < record->listCount; ++k)
    {
        GatheringList& gathering = record->lists[k];
        // The outer job group covers just the scheduling of the range jobs. This wait ensures that
        // the ranges themselves are done before their positions are read.
        SyncJobGroup(gathering.fence);
        // Only the scene's own nodes can be flagged removed, and only their array stays put
        // while handlers run (one-frame renderers they draw may grow the other lists).
        const bool tracked = k <= static_cast<int32_t>(NodeSourceKind::Dynamic);
        for (uint32_t r = 0; r < gathering.rangeCount; ++r)
        {
            dynamic_array<int32_t>* positions = gathering.positions[r];
            for (int32_t position : *positions)
            {
                const RenderableSceneNode& node = gathering.nodes[gathering.list->indices[position]];
                const RenderableSceneNode* source = tracked ? &node : nullptr;
                // A node can go into both kinds of list. This append does not check the renderer
                // for null; SendWillRenderObject skips null entries.
                if ((node.GetFlagByte() & kSceneNodeWillRenderObject) != 0)
                    results.willRenderObjectList.Append(node.renderer, source);
                if (node.renderer != nullptr)
                {
                    const uint32_t type = node.renderer->GetRendererType() % kRendererTypeCount;
                    if (record->typeFlags[type] != 0)
                        results.rendererTypeLists[type].Append(node.renderer, source);
                }
            }
            MORIX_DELETE(positions, kMemTempJobAlloc);
        }
    }
    // The record was allocated by ScheduleRendererTypeGathering and ends here, on the path with
    // jobs and the one without.
    MORIX_DELETE(record, kMemTempJobAlloc);
}
} // namespace

void ScheduleRendererTypeGathering(CullResults& results)
{
    GatheringRecord* record = MORIX_NEW(GatheringRecord, kMemTempJobAlloc);
    record->results = &results;
    for (int32_t k = 0; k < kNodeSourceCount; ++k)
    {
        GatheringList& gathering = record->lists[k];
        gathering.record = record;
        // Pointers into the results, filled in before the cull may have finished; the sizes behind
        // them are read later, once the cull fence is done.
        gathering.list = &results.sceneCullOutput.lists[k];
        gathering.nodes = results.parameters.sources[k].nodes;
    }
    if (GetJobQueue() == nullptr)
    {
        // Without a job system (tools, tests) the gathering runs here, in order.
        SyncJobGroup(results.nodeCullFence);
        PrepareGathering(record);
        for (uint32_t k = 0; k < static_cast<uint32_t>(kNodeSourceCount); ++k)
            ScheduleListGathering(record, k);
        CombineGathering(record);
        return;
    }
    // Chain of dependencies: node cull, preparation, one scheduling job per node source, then the
    // combine step. Readers of the gathered lists wait on gatheringFence.
    JobGroupHandle preparation;
    preparation.SubmitAfterOrRunHere(&PrepareGathering, record, results.nodeCullFence, kJobFlagStartAtOnce);
    results.gatheringFence.SubmitIterationsAfterOrRunHere(&ScheduleListGathering, record, kNodeSourceCount, preparation, &CombineGathering,
                                                          kJobFlagStartAtOnce);
}

void SendWillRenderObject(CullResults& results)
{
    RenderableScene* scene = GetRenderableScenePtr();
    // Handlers may add or destroy renderers. While the scene is iterating, removals are deferred,
    // so the node pointers kept in the list stay usable.
    if (scene != nullptr)
        scene->SetIterating(true);
    GatheredRendererList& list = results.willRenderObjectList;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // A handler may have destroyed a renderer further down the list: its node says so.
        if (list.nodes[i] != nullptr && list.nodes[i]->IsRemovalPending())
            continue;
        RendererCore* core = list.renderers[i];
        // Checked before FromCore, because a core that is not part of a Renderer cannot receive
        // the message.
        if (core == nullptr || !core->IsEnclosedByRenderer())
            continue;
        Renderer::FromCore(core)->SendMessage(kOnWillRenderObjectMessage, MessageData{});
    }
    // Pairs with the call above and comes after the last message, when the node pointers are no
    // longer needed.
    if (scene != nullptr)
        scene->SetIterating(false);
}

// Starts with the identity order, so 3 lights give 0, 1, 2. Light culling is scheduled after that,
// and only when the parameters ask for it; otherwise all lights stay visible.
void SetAllLightsVisible(const NodeCullParameters& parameters, CullResults& results)
{
    const size_t count = results.visibleLights.entries.size();
    results.lightOrder.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        results.lightOrder[i] = static_cast<int32_t>(i);
    if (parameters.cullLights != 0)
        ScheduleLightCulling(parameters, results);
}
} // namespace morix
