/*
 * Builds a queue's node array from lists of visible renderers, in parallel where a job system
 * exists. BeginBuildRenderNodeQueue sizes the array for the worst case, splits the lists into
 * ranges and starts a job for each, and CombineRenderNodeRanges closes the gaps they leave.
 * EndBuildRenderNodeQueue waits, builds the deferred renderers on the calling thread, appends
 * projector nodes, trims the array and frees the build data, so a non-null result of Begin must be
 * passed to End once. The ranges share the array but write disjoint slots, and a table indexed by
 * renderer type chooses the builders.
 */
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

#include <cstring>
#include <new>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"
#include "Runtime/Rendering/Renderers/ProjectorNodes.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"

namespace morix
{
namespace
{
// Read by jobs without a lock, so registration must not overlap a build.
RenderNodeCallbacks s_RenderNodeCallbacks[kRenderNodeCallbackTypeCount];

template<class T>
void FreeStorage(dynamic_array<T>& array)
{
    array.clear();
    array.shrink_to_fit();
}

RenderNodeBuilder GetJobDispatch(uint32_t type)
{
    const RenderNodeCallbacks& entry = s_RenderNodeCallbacks[type % kRenderNodeCallbackTypeCount];
    // The main-thread builder decides whether a type counts as registered. With one but no job
    // builder this returns null, which BuildRuns turns into the default deferral, so the renderer
    // reaches the main-thread builder in EndBuildRenderNodeQueue.
    return entry.mainThreadBuilder != nullptr ? entry.jobBuilder : &DeferRenderNodesDefault;
}

RenderNodeBuilder GetMainThreadDispatch(uint32_t type)
{
    const RenderNodeCallbacks& entry = s_RenderNodeCallbacks[type % kRenderNodeCallbackTypeCount];
    return entry.mainThreadBuilder != nullptr ? entry.mainThreadBuilder : &BuildRenderNodesDefault;
}

// Points the context at one list's indices and scene data. The position and end are left alone, so
// the caller has to set them before running a builder.
void LoadList(RenderNodeBuildContext& context, const RenderNodeQueueBuildData& build, int32_t list)
{
    const RenderNodeVisibleList& visible = build.visibleLists[list];
    const RenderNodeSceneData& scene = build.sceneData[list];
    context.listIndex = list;
    context.listIndices = visible.indices;
    context.listWord = visible.word;
    context.bounds = scene.bounds;
    context.sceneNodes = scene.nodes;
    context.sceneNodeCount = scene.nodeCount;
}

// Runs the builders of one type run after another until position reaches listEnd.
void BuildRuns(RenderNodeBuildContext& context, bool mainThread)
{
    while (context.position < context.listEnd)
    {
        const int32_t before = context.position;
        RendererCore* renderer = context.GetCurrentRenderer();
        const uint32_t type = renderer != nullptr ? uint32_t(renderer->GetRendererType()) : 0u;
        RenderNodeBuilder builder = mainThread ? GetMainThreadDispatch(type) : GetJobDispatch(type);
        if (builder == nullptr)
            builder = mainThread ? &BuildRenderNodesDefault : &DeferRenderNodesDefault;
        // The builder moves the position itself. With the default builders, types 1, 1, 3 take two
        // passes: the first consumes both 1s and stops at the 3. A null renderer is dispatched as
        // type 0, consumes nothing there and is passed by the step below.
        builder(context);
        // A builder that consumed nothing would spin forever: step over the renderer.
        if (context.position == before)
            ++context.position;
    }
}

void BuildRenderNodesJob(void* userData, uint32_t rangeIndex)
{
    RenderNodeQueueBuildData& build = *static_cast<RenderNodeQueueBuildData*>(userData);
    RenderNodeBuildContext& context = build.contexts[rangeIndex];
    // A range counts over all lists laid end to end. With lists of 10 and 6 entries, a range
    // starting at 8 with 5 entries covers positions 8 to 9 of the first list, then 0 to 2 of the
    // second.
    int64_t start = static_cast<int64_t>(build.ranges[rangeIndex].start);
    const int64_t end = start + static_cast<int64_t>(build.ranges[rangeIndex].count);
    int64_t offset = 0;
    for (int32_t list = 0; list < kRenderNodeVisibleListCount && start < end; ++list)
    {
        LoadList(context, build, list);
        const int32_t count = build.visibleLists[list].count;
        if (count > 0 && start - offset < count)
        {
            context.position = static_cast<int32_t>(start - offset);
            context.listEnd = static_cast<int32_t>(end - offset < count ? end - offset : count);
            BuildRuns(context, false);
            // Carries on from where the builders stopped, so the next list begins at its position
            // 0 when this one was used up.
            start = context.position + offset;
        }
        // A negative count adds nothing, matching the total in BeginBuildRenderNodeQueue; the two
        // sums must agree or ranges would map to the wrong entries.
        offset += count > 0 ? count : 0;
    }
}

// Makes the nodes contiguous by moving them from the tail into the gaps, which does not preserve
// their order. For ranges starting at 0, 4 and 8 that produced 2, 4 and 3 nodes, slots 10 and 9
// move into slots 2 and 3, and the count becomes 9.
void CombineRenderNodeRanges(void* userData)
{
    RenderNodeQueueBuildData& build = *static_cast<RenderNodeQueueBuildData*>(userData);
    RenderNode* nodes = build.queue->GetNodes().data();
    int64_t produced[kMaxJobRanges] = {};
    const int32_t rangeCount = build.rangeCount;
    // Each output index began at its range's start, so the difference is the number of nodes
    // written.
    for (int32_t k = 0; k < rangeCount; ++k)
        produced[k] = build.contexts[k].outputIndex - static_cast<int64_t>(build.ranges[k].start);
    for (int32_t k = 0; k + 1 < rangeCount; ++k)
    {
        const int64_t gapEnd = static_cast<int64_t>(build.ranges[k + 1].start);
        while (static_cast<int64_t>(build.ranges[k].start) + produced[k] < gapEnd)
        {
            // The donor is the last range that still has nodes. When none is left after k, the
            // nodes already end inside range k.
            int32_t donor = rangeCount - 1;
            while (donor > k && produced[donor] == 0)
                --donor;
            if (donor <= k)
                break;
            const int64_t from = static_cast<int64_t>(build.ranges[donor].start) + produced[donor] - 1;
            const int64_t to = static_cast<int64_t>(build.ranges[k].start) + produced[k];
            // A move, not a copy: the source slot falls outside the final count, so the references
            // it held are owned once, by the new slot.
            std::memcpy(static_cast<void*>(&nodes[to]), &nodes[from], sizeof(RenderNode));
            --produced[donor];
            ++produced[k];
        }
    }
    // Ranges before the last non-empty one are full by now, so the end of that range is the total.
    int32_t count = 0;
    for (int32_t k = rangeCount - 1; k >= 0; --k)
    {
        if (produced[k] != 0)
        {
            count = static_cast<int32_t>(static_cast<int64_t>(build.ranges[k].start) + produced[k]);
            break;
        }
    }
    build.queue->SetRendererNodeCount(count);
}

// Grows the node array to exactly count nodes (the new slots uninitialised).
void ResizeNodesExactly(dynamic_array<RenderNode>& nodes, size_t count)
{
    // Reserving first keeps growth to the size asked for. Growth can move the nodes, so pointers
    // taken from data() earlier must be fetched again.
    if (nodes.capacity() < count)
        nodes.reserve(count);
    nodes.resize_uninitialized(count);
}
} // namespace

void RegisterRenderNodeCallbacks(uint32_t type, RenderNodeBuilder mainThreadBuilder, RenderNodeBuilder jobBuilder, RenderNodeTypeInit init,
                                 RenderNodeTypeCleanup cleanup)
{
    if (type >= static_cast<uint32_t>(kRenderNodeCallbackTypeCount))
    {
        MORIX_LOG_ERROR("Render node callbacks for renderer type %u: only types below %d have builders", type, kRenderNodeCallbackTypeCount);
        return;
    }
    // Replaces the type's whole entry, including callbacks passed as null. The record's order
    // differs from the parameters': init and cleanup come first.
    s_RenderNodeCallbacks[type] = RenderNodeCallbacks{init, cleanup, mainThreadBuilder, jobBuilder};
}

const RenderNodeCallbacks& GetRenderNodeCallbacks(uint32_t type) { return s_RenderNodeCallbacks[type % kRenderNodeCallbackTypeCount]; }

void RenderNodeBuildContext::DeferCurrentRenderer()
{
    if (deferred.size() == deferred.capacity())
        deferred.reserve(deferred.capacity() == 0 ? 1 : deferred.capacity() * 2);
    // Stores the list and position rather than the renderer, since EndBuildRenderNodeQueue needs
    // both to reload the context for the builder.
    deferred.push_back(RenderNodeDeferral{listIndex, position});
}

void NoteRefusedNodeData(const RenderNodeFillArgs& args)
{
    // Relaxed order is enough for a plain tally: the total is read after the jobs have been
    // synced.
    if (args.build != nullptr)
        args.build->refusedSideData.fetch_add(1, std::memory_order_relaxed);
}

namespace
{
// Once per build however many renderers were refused: a full page table refuses them all.
void LogRefusedNodeData(const RenderNodeQueueBuildData& build)
{
    const int32_t refused = build.refusedSideData.load(std::memory_order_relaxed);
    if (refused != 0)
        MORIX_LOG_ERROR("Render node building skipped %d renderers: no page was left for their node data", refused);
}
} // namespace

void RenderNodeQueueBuildData::Init()
{
    for (RenderNodeBuildContext& context : contexts)
    {
        // Contexts start without a page allocator; BeginBuildRenderNodeQueue attaches one to just
        // the contexts that have a range.
        PageAllocationCursor::Clear(context.cursor);
        context.nodes = nullptr;
        context.outputIndex = 0;
        context.listIndex = 0;
        context.position = 0;
        context.listIndices = nullptr;
        context.listEnd = 0;
        context.listWord = 0;
        context.bounds = nullptr;
        context.sceneNodes = nullptr;
        context.sceneNodeCount = 0;
        FreeStorage(context.deferred);
        context.buildData = this;
    }
    jobHandle.Clear();
    // Runs on the thread that starts the build, before a job can read the per-type data.
    for (int32_t type = 0; type < kRenderNodeCallbackTypeCount; ++type)
        typeUserData[type] = s_RenderNodeCallbacks[type].init != nullptr ? s_RenderNodeCallbacks[type].init() : nullptr;
}

void RenderNodeQueueBuildData::Release()
{
    for (int32_t type = 0; type < kRenderNodeCallbackTypeCount; ++type)
    {
        // Called even when the type has no init or its init returned null, so a cleanup function
        // must accept null.
        if (s_RenderNodeCallbacks[type].cleanup != nullptr)
            s_RenderNodeCallbacks[type].cleanup(typeUserData[type]);
        typeUserData[type] = nullptr;
    }
    for (RenderNodeBuildContext& context : contexts)
        FreeStorage(context.deferred);
}

RenderNodeQueue::RenderNodeQueue(MemoryLabel label) : m_Nodes(label), m_NodeAllocator("RenderNodeQueue", label) {}

RenderNodeQueue::~RenderNodeQueue()
{
    // Must precede ReleaseAll: the material entries and draw records that clearing reads live in
    // the allocator's pages.
    Clear();
    FreeStorage(m_DependentJobs);
    m_NodeAllocator.ReleaseAll();
}

void RenderNodeQueue::Clear()
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        RenderNode& node = m_Nodes[i];
        // The callback runs before the references are dropped, so it still sees the node's
        // materials and custom data.
        if (node.cleanupCallback != nullptr)
            node.cleanupCallback(*this, static_cast<int32_t>(i));
        ReleaseRenderNodeReferences(node);
    }
    FreeStorage(m_Nodes);
}

void RenderNodeQueue::RemoveNode(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Nodes.size())
        return;
    const size_t later = m_Nodes.size() - static_cast<size_t>(index) - 1;
    // Closes the gap and keeps the order: removing index 1 of 5 shifts nodes 2 to 4 down by one.
    // The removed node is overwritten with no cleanup callback and no release, so its references
    // must already have been dropped or handed on.
    if (later != 0)
        std::memmove(static_cast<void*>(&m_Nodes[static_cast<size_t>(index)]), &m_Nodes[static_cast<size_t>(index) + 1], later * sizeof(RenderNode));
    m_Nodes.resize_uninitialized(m_Nodes.size() - 1);
    --m_RendererNodeCount;
}

void RenderNodeQueue::AddDependentJob(const JobGroupHandle& handle) { m_DependentJobs.push_back(handle); }

void RenderNodeQueue::SyncDependentJobs()
{
    for (JobGroupHandle& handle : m_DependentJobs)
    {
        if (handle.IsSet())
            SyncJobGroup(handle);
    }
    // The handles are dropped once waited for, so a second call has nothing left to wait on.
    FreeStorage(m_DependentJobs);
}

void RenderNodeQueue::AddRenderer(RendererCore& renderer)
{
    RendererCore* one = &renderer;
    AddRenderers(&one, 1);
}

void RenderNodeQueue::AddRenderers(RendererCore* const* renderers, int32_t count, const float* lodFades)
{
    if (count <= 0)
        return;
    // No jobs run here; the build record supplies the per-type data and the tally of refused nodes
    // that the fills expect.
    auto* build = new (MORIX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(RenderNodeQueueBuildData), 16)) RenderNodeQueueBuildData();
    build->queue = this;
    build->Init();
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, m_NodeAllocator);
    ResizeNodesExactly(m_Nodes, m_Nodes.size() + static_cast<size_t>(count));
    int32_t written = m_RendererNodeCount;
    for (int32_t i = 0; i < count; ++i)
    {
        RendererCore* renderer = renderers[i];
        renderer->InvokeTypeCallbacks();
        RenderNodeFillArgs args;
        args.renderer = renderer;
        args.lodFade = lodFades != nullptr ? lodFades[i] : 0.0f;
        args.nodeIndex = written;
        args.cursor = &cursor;
        args.build = build;
        // A refusal leaves the slot for the next renderer. Starting at 10 with three renderers of
        // which the second declines, nodes 10 and 11 are written and the size drops from 13 to 12.
        if (renderer->FillRenderNode(*this, args) != -1)
            ++written;
    }
    // Stored only after the loop, so during a fill the slot to write is given by args.nodeIndex,
    // not by the queue's count.
    m_RendererNodeCount = written;
    if (static_cast<size_t>(written) < m_Nodes.size())
        m_Nodes.resize_uninitialized(static_cast<size_t>(written));
    LogRefusedNodeData(*build);
    build->Release();
    // Placement new needs an explicit destructor call, and the free must name the label used for
    // the allocation. Release comes first because it hands the per-type data back.
    build->~RenderNodeQueueBuildData();
    MORIX_FREE(kMemTempAlloc, build);
}

RenderNodeQueueBuildData* BeginBuildRenderNodeQueue(RenderNodeQueue& queue, const RenderNodeSceneData* sceneData,
                                                     const RenderNodeVisibleList* visibleLists, const SceneLODState* lodState, RenderNodeQueueBuildFlags flags,
                                                     JobBatcher* batcher)
{
    int64_t total = 0;
    for (int32_t list = 0; list < kRenderNodeVisibleListCount; ++list)
        total += visibleLists[list].count > 0 ? visibleLists[list].count : 0;
    // With nothing visible there is no build: End returns false for null and adds no projector
    // nodes. AddProjectorNodesToQueue can append them without a build.
    if (total == 0)
        return nullptr;

    auto* build = new (MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RenderNodeQueueBuildData), 16)) RenderNodeQueueBuildData();
    build->Init();
    build->queue = &queue;
    for (int32_t list = 0; list < kRenderNodeVisibleListCount; ++list)
    {
        // The list headers are copied, so the caller's arrays may go away after this call. The
        // index and scene node arrays they point to, and the LOD state, must stay valid until the
        // build has ended.
        build->sceneData[list] = sceneData[list];
        build->visibleLists[list] = visibleLists[list];
    }
    build->lodState = lodState;
    build->flags = flags;
    const int32_t extra = (flags & kRenderNodeQueueProjectors) != 0 ? GetProjectorNodeSourceCount() : 0;

    // Exactly the worst case, so that ranges write disjoint preallocated slots.
    ResizeNodesExactly(queue.GetNodes(), static_cast<size_t>(total + extra));

    build->rangeCount = static_cast<int32_t>(SplitWorkIntoJobRanges(build->ranges, static_cast<int32_t>(total), kRenderNodeMinRangeSize));
    build->probeContext.Init();
    for (int32_t k = 0; k < build->rangeCount; ++k)
    {
        RenderNodeBuildContext& context = build->contexts[k];
        context.nodes = queue.GetNodes().data();
        // Output starts at the slot numbered like the range's first renderer. A builder may
        // therefore write at most one node per renderer it consumes, or it would run into the next
        // range's slots.
        context.outputIndex = static_cast<int32_t>(build->ranges[k].start);
        context.position = 0;
        context.buildData = build;
        // Each range gets its own cursor, so jobs do not compete for room within a page.
        PageAllocationCursor::Init(context.cursor, queue.GetNodeAllocator());
    }
    build->countBefore = queue.GetRendererNodeCount();

    if (!JobQueueExists())
    {
        // Without a job system (tools, tests of lower layers) the ranges run here.
        for (int32_t k = 0; k < build->rangeCount; ++k)
            BuildRenderNodesJob(build, static_cast<uint32_t>(k));
        // Combining needs the output of all ranges. It is called directly here, and handed to the
        // job system as the completion step on the other two paths.
        CombineRenderNodeRanges(build);
    }
    else if (batcher != nullptr)
        batcher->AddIterationsOrRunHere(build->jobHandle, &BuildRenderNodesJob, build, static_cast<uint32_t>(build->rangeCount),
                                        &CombineRenderNodeRanges);
    else
        build->jobHandle.SubmitIterationsOrRunHere(&BuildRenderNodesJob, build, static_cast<uint32_t>(build->rangeCount),
                                                   &CombineRenderNodeRanges, kJobFlagStartAtOnce);
    // Jobs may still be writing: the node array must not be read or resized until
    // EndBuildRenderNodeQueue has synced.
    return build;
}

namespace
{
void AddProjectorNodes(RenderNodeQueue& queue, PageAllocationCursor& cursor)
{
    const int32_t next = queue.GetRendererNodeCount();
    // Read once, so the room made and the loop below use the same number.
    const int32_t projectors = GetProjectorNodeSourceCount();
    // Projectors may have registered since Begin reserved: room for all of them first.
    if (projectors > 0 && queue.GetNodes().size() < static_cast<size_t>(next + projectors))
        ResizeNodesExactly(queue.GetNodes(), static_cast<size_t>(next + projectors));
    int32_t n = next;
    for (int32_t i = 0; i < projectors; ++i)
    {
        // The index advances only for accepted projectors, which keeps their nodes contiguous
        // after the renderer nodes.
        if (AddProjectorRenderNode(i, n, queue, cursor))
            ++n;
    }
    queue.SetProjectorNodeCount(n - next);
}
} // namespace

void AddProjectorNodesToQueue(RenderNodeQueue& queue)
{
    // A queue that already has projector nodes is left alone, so a repeated call adds no
    // duplicates.
    if (queue.GetProjectorNodeCount() != 0 || GetProjectorNodeSourceCount() == 0)
        return;
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    AddProjectorNodes(queue, cursor);
    // Trims the slots of projectors that declined.
    ResizeNodesExactly(queue.GetNodes(), static_cast<size_t>(queue.GetRendererNodeCount() + queue.GetProjectorNodeCount()));
}

bool EndBuildRenderNodeQueue(RenderNodeQueueBuildData* build)
{
    if (build == nullptr)
        return false;
    // Node counts and deferral lists are final only after this wait, which covers the combining
    // step too.
    SyncJobGroup(build->jobHandle);
    RenderNodeQueue& queue = *build->queue;

    // Deferred nodes follow the combined ones. Each deferred renderer left its reserved slot
    // unused, so there is room: of 10 visible with 7 built by jobs, the other 3 take slots 7 to 9.
    int32_t next = queue.GetRendererNodeCount();
    for (int32_t k = 0; k < build->rangeCount; ++k)
    {
        RenderNodeBuildContext& context = build->contexts[k];
        context.nodes = queue.GetNodes().data();
        context.outputIndex = next;
        for (const RenderNodeDeferral& deferral : context.deferred)
        {
            LoadList(context, *build, deferral.listIndex);
            context.position = deferral.position;
            // A window of one entry keeps the builder from running on into neighbours that the
            // jobs have already handled.
            context.listEnd = deferral.position + 1;
            RendererCore* renderer = context.GetCurrentRenderer();
            RenderNodeBuilder builder = GetMainThreadDispatch(renderer != nullptr ? uint32_t(renderer->GetRendererType()) : 0u);
            builder(context);
        }
        // Still the old value if the builder wrote nothing, so a refused renderer leaves no hole.
        next = context.outputIndex;
    }
    queue.SetRendererNodeCount(next);

    // Continues on the first range's cursor, which may still have room in its page.
    if ((build->flags & kRenderNodeQueueProjectors) != 0)
        AddProjectorNodes(queue, build->contexts[0].cursor);

    const size_t finalSize = static_cast<size_t>(queue.GetRendererNodeCount() + queue.GetProjectorNodeCount());
    ResizeNodesExactly(queue.GetNodes(), finalSize);

    LogRefusedNodeData(*build);
    const int32_t countBefore = build->countBefore;
    build->Release();
    build->~RenderNodeQueueBuildData();
    MORIX_FREE(kMemTempJobAlloc, build);
    // Tells whether the node count changed, not whether nodes were built: 12 before and 12 after
    // gives false.
    return static_cast<int32_t>(finalSize) != countBefore;
}

void DeferRenderNodesDefault(RenderNodeBuildContext& context)
{
    RendererCore* first = context.GetCurrentRenderer();
    const uint32_t type = first != nullptr ? uint32_t(first->GetRendererType()) : 0u;
    while (context.position < context.listEnd)
    {
        const RenderableSceneNode& node = context.GetCurrentSceneNode();
        if (node.renderer == nullptr || node.renderer->GetRendererType() != type)
            break;
        // Renderers about to be removed are consumed without being recorded, so the main thread
        // never builds them.
        if (!node.IsRemovalPending())
            context.DeferCurrentRenderer();
        ++context.position;
    }
}

void BuildRenderNodesDefault(RenderNodeBuildContext& context)
{
    RendererCore* first = context.GetCurrentRenderer();
    const uint32_t type = first != nullptr ? uint32_t(first->GetRendererType()) : 0u;
    while (context.position < context.listEnd)
    {
        const RenderableSceneNode& node = context.GetCurrentSceneNode();
        // Ends the run at a null renderer or a change of type, so that BuildRuns can choose the
        // next builder.
        if (node.renderer == nullptr || node.renderer->GetRendererType() != type)
            break;
        RenderNodeFillArgs args;
        args.renderer = node.renderer;
        args.lodFade = ComputeSceneNodeLODFade(node, context.buildData != nullptr ? context.buildData->lodState : nullptr);
        args.nodeIndex = context.outputIndex;
        args.cursor = &context.cursor;
        args.build = context.buildData;
        const int32_t written = node.renderer->FillRenderNode(*context.buildData->queue, args);
        // The fill returns the index it wrote, or -1: after 6 the next slot is 7, while after -1
        // the same slot is offered again.
        if (written != -1)
            context.outputIndex = written + 1;
        ++context.position;
    }
}

float ComputeSceneNodeLODFade(const RenderableSceneNode& node, const SceneLODState* lodState)
{
    const uint32_t group = node.GetLODGroupIndex();
    // Group 0 means no LOD group. That case, an empty mask, no LOD state and a data set index past
    // the end all give a fade of 0.
    if (group == 0 || node.lodMask == 0 || lodState == nullptr || node.lodDataSetIndex >= lodState->setCount)
        return 0.0f;
    const LODSetVisibility& set = lodState->sets[node.lodDataSetIndex];
    // A group the cull's copy does not know counts as no group.
    if (set.masks == nullptr || group >= set.count)
        return 0.0f;
    // Both arrays are indexed by group, which the test above bounds: in a set with count 4, group
    // 3 is looked up and group 4 returns 0.
    return CalculateLODFade(node.lodMask, set.masks[group], set.fades[group]);
}
} // namespace morix
