#pragma once
// RenderNodeQueue: the nodes built for one culling result or pass, and the machinery that
// fills it. Begin reserves one node per visible renderer (plus one per projector) and walks
// the concatenated visible lists in up to 16 job ranges; each range writes only inside its
// own reserved span, through the job builder of each renderer type (RenderNodeCallbacks).
// Renderers a job cannot build (GPU uploads pending, objects to load, types without
// builders) are deferred; a combine step closes the gaps between ranges by moving tail nodes
// down, and End builds the deferred renderers on the main thread one at a time, appends the
// projector nodes and sets the final size. Node order is not visible-list order.
//
//     RenderNodeQueue queue(kMemTempAlloc);
//     RenderNodeQueueBuildData* build = BeginBuildRenderNodeQueue(queue, scene, lists, nullptr, flags, nullptr);
//     ...                                       // unrelated work; the queue belongs to the jobs
//     EndBuildRenderNodeQueue(build);
//     ...                                       // draw; render loops may add dependent jobs
//     queue.SyncDependentJobs();
//
// Threads: construction, Begin, End, Clear and AddRenderer(s) on the main thread; builders of
// the job table on job workers.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Memory/PageAllocator.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
class JobBatcher;
struct RenderNodeBuildContext;
struct RenderNodeQueueBuildData;
struct SceneLODState;

// One visible list per node source of the cull.
constexpr int kRenderNodeVisibleListCount = kNodeSourceCount;
constexpr int kRenderNodeCallbackTypeCount = 16;
constexpr uint32_t kRenderNodeMinRangeSize = 128;

enum RenderNodeQueueBuildFlags : int32_t
{
    kRenderNodeQueueNone = 0,
    kRenderNodeQueueProjectors = 1,
    kRenderNodeQueueLightProbes = 2,
};

// The scene data a visible list indexes.
struct RenderNodeSceneData
{
    const AABB* bounds = nullptr;
    const RenderableSceneNode* nodes = nullptr;
    int32_t nodeCount = 0;
};

struct RenderNodeVisibleList
{
    const int32_t* indices = nullptr;
    int32_t count = 0;
    int32_t word = 0;
};

using RenderNodeBuilder = void (*)(RenderNodeBuildContext& context);
using RenderNodeTypeInit = void* (*)();
using RenderNodeTypeCleanup = void (*)(void* userData);

struct RenderNodeCallbacks
{
    RenderNodeTypeInit init = nullptr;
    RenderNodeTypeCleanup cleanup = nullptr;
    // A type is registered exactly when this is set.
    RenderNodeBuilder mainThreadBuilder = nullptr;
    RenderNodeBuilder jobBuilder = nullptr;
};

// Overwrites the entry of the type (0..15; others are logged and ignored). Start-up only,
// before any build.
void RegisterRenderNodeCallbacks(uint32_t type, RenderNodeBuilder mainThreadBuilder, RenderNodeBuilder jobBuilder,
                                 RenderNodeTypeInit init = nullptr, RenderNodeTypeCleanup cleanup = nullptr);
const RenderNodeCallbacks& GetRenderNodeCallbacks(uint32_t type);

struct RenderNodeDeferral
{
    int32_t listIndex;
    int32_t position;
};

// The record every builder receives: one per job range.
struct RenderNodeBuildContext
{
    RenderNode* nodes = nullptr;
    // Next node slot; a builder writes at most one node per renderer it consumes.
    int32_t outputIndex = 0;
    int32_t listIndex = 0;
    // The next renderer of the list to process; builders advance it past what they handled.
    int32_t position = 0;
    PageAllocationCursor cursor;
    const int32_t* listIndices = nullptr;
    // Builders stop here or at the first renderer of another type.
    int32_t listEnd = 0;
    int32_t listWord = 0;
    const AABB* bounds = nullptr;
    const RenderableSceneNode* sceneNodes = nullptr;
    int32_t sceneNodeCount = 0;
    dynamic_array<RenderNodeDeferral> deferred{kMemTempJobAlloc};
    RenderNodeQueueBuildData* buildData = nullptr;

    const RenderableSceneNode& GetCurrentSceneNode() const { return sceneNodes[listIndices[position]]; }
    RendererCore* GetCurrentRenderer() const { return GetCurrentSceneNode().renderer; }
    // Leaves the renderer at position to the main thread (job builders only).
    void DeferCurrentRenderer();
};

struct alignas(16) RenderNodeQueueBuildData
{
    RenderNodeQueue* queue = nullptr;
    int32_t countBefore = 0;
    RenderNodeSceneData sceneData[kRenderNodeVisibleListCount];
    RenderNodeVisibleList visibleLists[kRenderNodeVisibleListCount];
    const SceneLODState* lodState = nullptr;
    int32_t rangeCount = 0;
    RenderNodeBuildContext contexts[kMaxJobRanges];
    JobGroupHandle jobHandle;
    JobRange ranges[kMaxJobRanges] = {};
    int32_t flags = 0;
    void* typeUserData[kRenderNodeCallbackTypeCount] = {};
    ProbeSamplingContext probeContext;
    // Pages the builders were refused; the build logs it once.
    std::atomic<int32_t> refusedSideData{0};

    // Contexts emptied, every type's init called.
    void Init();
    // Every type's cleanup called, the deferred lists freed.
    void Release();
};

class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemoryLabel label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Calls every node's cleanup callback with its index (projector nodes too), drops the
    // references nodes hold, frees the node array. The counts stay.
    void Clear();
    // Moves the later nodes down; releases nothing (the caller owns the removed node's
    // references).
    void RemoveNode(int32_t index);
    void AddDependentJob(const JobGroupHandle& handle);
    // Waits for every dependent job; owners call it before Clear or destruction.
    void SyncDependentJobs();

    // Nodes for renderers in no visible list, built at once on the calling thread after the
    // renderer nodes. Not for a queue that already holds projector nodes.
    void AddRenderer(RendererCore& renderer);
    // lodFades, when given, holds each renderer's LOD fade (else 0).
    void AddRenderers(RendererCore* const* renderers, int32_t count, const float* lodFades = nullptr);

    int32_t GetNodeCount() const { return static_cast<int32_t>(m_Nodes.size()); }
    RenderNode& GetNode(int32_t index) { return m_Nodes[static_cast<size_t>(index)]; }
    const RenderNode& GetNode(int32_t index) const { return m_Nodes[static_cast<size_t>(index)]; }
    dynamic_array<RenderNode>& GetNodes() { return m_Nodes; }
    const dynamic_array<RenderNode>& GetNodes() const { return m_Nodes; }
    PageAllocator& GetNodeAllocator() { return m_NodeAllocator; }
    int32_t GetRendererNodeCount() const { return m_RendererNodeCount; }
    void SetRendererNodeCount(int32_t count) { m_RendererNodeCount = count; }
    int32_t GetProjectorNodeCount() const { return m_ProjectorNodeCount; }
    void SetProjectorNodeCount(int32_t count) { m_ProjectorNodeCount = count; }
    // Nodes built beyond one a renderer (a sprite mask's second node), since the queue was made.
    int32_t GetExtraNodeCount() const { return m_ExtraNodeCount; }
    void AddExtraNode() { ++m_ExtraNodeCount; }

private:
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_NodeAllocator;
    int32_t m_RendererNodeCount = 0;
    int32_t m_ProjectorNodeCount = 0;
    int32_t m_ExtraNodeCount = 0;
    dynamic_array<JobGroupHandle> m_DependentJobs{kMemDynamicArray};
};

// Null (nothing scheduled, no projector nodes) when the lists hold no renderer. batcher, when
// given, takes the jobs into its current batch; else they are submitted at once.
RenderNodeQueueBuildData* BeginBuildRenderNodeQueue(RenderNodeQueue& queue, const RenderNodeSceneData* sceneData,
                                                    const RenderNodeVisibleList* visibleLists, const SceneLODState* lodState,
                                                    RenderNodeQueueBuildFlags flags, JobBatcher* batcher);
// Main thread, once per non-null build data; true when the node count changed. Null: false.
bool EndBuildRenderNodeQueue(RenderNodeQueueBuildData* buildData);
// The projector nodes of a queue filled without a build (AddRenderers), after its renderer
// nodes; nothing when it holds projector nodes already. Main thread.
void AddProjectorNodesToQueue(RenderNodeQueue& queue);

// The builders of types without registered callbacks: the job side defers every renderer of
// the run (pending removals skipped), the main-thread side fills each through
// RendererCore::FillRenderNode.
void DeferRenderNodesDefault(RenderNodeBuildContext& context);
void BuildRenderNodesDefault(RenderNodeBuildContext& context);
// The cross-fade of a scene node's LOD level (0 outside LOD groups).
float ComputeSceneNodeLODFade(const RenderableSceneNode& node, const SceneLODState* lodState);
} // namespace morix
