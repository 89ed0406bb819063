#pragma once
// What the line and trail renderers share on their way from points to drawn strips: the strip
// frame of a transform-aligned strip and its inverse, world boxes taken into local space, the
// camera's view for a preparation, the one allocation of a camera's strip jobs and the placing of
// each strip in the chunk, the stack-or-temporary array of chunk handles a camera's preparation
// fills, and the render-node builder over a run of one renderer type whose nodes draw a range of
// the chunk the geometry jobs filled.
//
// Threads: the frame functions anywhere; the scratch array on the thread that made it; the node
// builder where the render-node builder runs its per-type callbacks (it only reads renderers).

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Records/DynamicGeometryChunk.h"
#include "Runtime/Rendering/Batching/StripGeometryNodes.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix::strip_rendering
{
// The strip frame of a transform-aligned strip: the matrix's first three columns as axes and,
// as origin, its z axis scaled by reach.
inline Matrix4x4f StripFrame(const Matrix4x4f& localToWorld, float reach)
{
    Matrix4x4f frame = Matrix4x4f::Identity();
    for (int row = 0; row < 3; ++row)
    {
        frame.Get(row, 0) = localToWorld.Get(row, 0);
        frame.Get(row, 1) = localToWorld.Get(row, 1);
        frame.Get(row, 2) = localToWorld.Get(row, 2);
        frame.Get(row, 3) = reach * localToWorld.Get(row, 2);
    }
    return frame;
}

// The inverse of an affine frame through the robust 3x3 inverse: R^-1 and -R^-1 t (a singular
// frame still gives finite values).
inline Matrix4x4f InvertStripFrame(const Matrix4x4f& frame)
{
    Matrix3x3f rotation(frame);
    rotation.InvertRobust();
    const Vector3f origin(frame.Get(0, 3), frame.Get(1, 3), frame.Get(2, 3));
    const Vector3f moved = rotation.MultiplyVector3(origin);
    Matrix4x4f inverse = Matrix4x4f::Identity();
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            inverse.Get(row, column) = rotation.Get(row, column);
        inverse.Get(row, 3) = -moved[row];
    }
    return inverse;
}

// A world box mapped through the inverse of the local-to-world matrix (the robust inverse of its
// 3x3, so a transform of scale 0 gives a box of no size): the centre moved back, the extents
// through the absolute inverse.
inline AABB WorldBoxToLocal(const AABB& world, const Matrix4x4f& localToWorld)
{
    Matrix3x3f inverse(localToWorld);
    inverse.InvertRobust();
    const Vector3f position = localToWorld.GetPosition();
    const Vector3f center = inverse.MultiplyVector3(world.GetCenter() - position);
    const Vector3f& e = world.GetExtent();
    Vector3f extent;
    for (int row = 0; row < 3; ++row)
        extent[row] = std::fabs(inverse.Get(row, 0)) * e.x + std::fabs(inverse.Get(row, 1)) * e.y + std::fabs(inverse.Get(row, 2)) * e.z;
    return AABB(center, extent);
}

// The view's world-to-camera matrix and its inverse for a camera's preparation: the cull's
// (secondaryData), or for a single renderer drawn outside culling the device's current view
// (the identity without a device).
inline void CameraViewOfPreparation(const void* secondaryData, GfxDevice* device, Matrix4x4f& view, Matrix4x4f& viewInverse)
{
    view = Matrix4x4f::Identity();
    if (secondaryData != nullptr)
        view = *static_cast<const Matrix4x4f*>(secondaryData);
    else if (device != nullptr)
        view = device->GetViewMatrix();
    view.InvertAffine(viewInverse);
}

// One allocation for a camera's strips of one renderer kind: the header (the device's record
// array first), then the records and the jobs (the kind's Job record), one each per renderer
// handed in. Null when the temporary job allocator has no room.
template<class Job>
struct StripGeometryBlock
{
    DynamicGeometryJobData head;
    Job* jobs;
    uint32_t jobCount;
};

template<class Job>
StripGeometryBlock<Job>* AllocateStripGeometryBlock(uint32_t count)
{
    const size_t recordsAt = (sizeof(StripGeometryBlock<Job>) + 15) & ~size_t(15);
    const size_t jobsAt = (recordsAt + sizeof(DynamicGeometryJobRecord) * count + 15) & ~size_t(15);
    const size_t total = jobsAt + sizeof(Job) * count;
    void* memory = MORIX_MALLOC_MAY_FAIL(kMemTempJobAlloc, total, 16);
    if (memory == nullptr)
        return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(memory);
    StripGeometryBlock<Job>* block = new (memory) StripGeometryBlock<Job>();
    block->head.records = reinterpret_cast<DynamicGeometryJobRecord*>(bytes + recordsAt);
    block->jobs = reinterpret_cast<Job*>(bytes + jobsAt);
    block->jobCount = 0;
    return block;
}

// After every job (or in place of them, when the device granted no memory): the references a job
// did not drop are dropped (Drop), then the block is freed.
template<class Job, void (*Drop)(Job&)>
void FinishStripGeometryJobs(void* jobData)
{
    StripGeometryBlock<Job>* block = static_cast<StripGeometryBlock<Job>*>(jobData);
    for (uint32_t i = 0; i < block->jobCount; ++i)
        Drop(block->jobs[i]);
    MORIX_FREE(kMemTempJobAlloc, block);
}

// A strip of vertexCount vertices of stride bytes after offset bytes of the chunk: it starts at
// the next multiple of the stride. False when the chunk could not describe it (more vertices or
// bytes than 32 bits hold); the strips before keep their places.
inline bool PlaceStrip(uint64_t offset, uint64_t vertexCount, uint32_t stride, uint64_t& start, uint64_t& end)
{
    start = (offset + stride - 1) / stride * stride;
    end = start + vertexCount * stride;
    return vertexCount <= std::numeric_limits<uint32_t>::max() && end <= std::numeric_limits<uint32_t>::max();
}

// The device's record of one strip: vertices only, drawn as one triangle strip.
inline void SetStripRecord(DynamicGeometryJobRecord& record, uint64_t vertexCount, uint32_t stride)
{
    record = DynamicGeometryJobRecord();
    record.vertexCount = static_cast<uint32_t>(vertexCount);
    record.indexCount = 0;
    record.vertexStride = stride;
    record.indexStride = 2;
}

// Hands the scheduled strips to the device's geometry jobs, all in one chunk whose handle each
// renderer gets; with none scheduled or no device, the block is finished at once. From here the
// block belongs to the jobs; the finish step frees it.
template<class Job, void (*Drop)(Job&)>
void ScheduleStripGeometryJobs(GfxDevice* device, void (*geometryJob)(void*, uint32_t), StripGeometryBlock<Job>* block, uint32_t scheduled,
                               DynamicGeometryChunkHandle* const* chunks)
{
    if (scheduled > 0 && device != nullptr)
    {
        DynamicGeometryChunkHandle chunk;
        device->ScheduleDynamicGeometryJobs(geometryJob, &FinishStripGeometryJobs<Job, Drop>, nullptr, &block->head, scheduled,
                                            kPrimitiveTriangleStrip, chunk);
        for (uint32_t i = 0; i < scheduled; ++i)
            *chunks[i] = chunk;
    }
    else
        FinishStripGeometryJobs<Job, Drop>(block);
}

// The camera's handle destinations, one per scheduled renderer: on the stack below 2,000 bytes,
// else from "TempAlloc". Valid() is false when that allocation failed.
class ChunkDestinations
{
public:
    explicit ChunkDestinations(int32_t count)
    {
        const size_t bytes = sizeof(DynamicGeometryChunkHandle*) * static_cast<size_t>(count);
        if (bytes >= kStackBytes)
            m_Slots = static_cast<DynamicGeometryChunkHandle**>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, bytes, alignof(void*)));
    }
    ~ChunkDestinations()
    {
        if (m_Slots != m_OnStack && m_Slots != nullptr)
            MORIX_FREE(kMemTempAlloc, m_Slots);
    }
    ChunkDestinations(const ChunkDestinations&) = delete;
    ChunkDestinations& operator=(const ChunkDestinations&) = delete;

    bool Valid() const { return m_Slots != nullptr; }
    DynamicGeometryChunkHandle*& operator[](uint32_t index) { return m_Slots[index]; }

private:
    static constexpr size_t kStackBytes = 2000;
    DynamicGeometryChunkHandle* m_OnStack[kStackBytes / sizeof(DynamicGeometryChunkHandle*)];
    DynamicGeometryChunkHandle** m_Slots = m_OnStack;
};

// A strip renderer's part of a node after the common fill: the draw record from the renderer
// (FillDrawData), the strip draw callbacks, flags word 1 and the geometry code. False when no
// page was left for the record.
template<class StripRenderer>
bool FinishStripNode(RenderNode& node, const StripRenderer& renderer, PageAllocationCursor& cursor, int32_t litCode, int32_t plainCode)
{
    void* memory = AllocateFromNodeCursor(cursor, sizeof(StripGeometryRecord));
    if (memory == nullptr)
        return false;
    StripGeometryRecord* record = new (memory) StripGeometryRecord();
    renderer.FillDrawData(*record);
    node.customData = record;
    node.nodeFlags = kRenderNodeCustomCallbacks;
    node.geometryKey = renderer.GetGeometryHasLightingData() ? litCode : plainCode;
    node.drawCallback = &DrawStripGeometryNode;
    node.secondDrawCallback = nullptr;
    node.batchDrawCallback = &DrawStripGeometryNodeBatch;
    return true;
}

// The run of renderers of the type from the context's position, stopping at the first of another
// type. Renderers whose scene node awaits removal or that have nothing to draw
// (HasDrawableGeometry) are skipped. Job builders fill materials strictly and leave a renderer
// whose materials need loading to the main thread; the main thread's form fills them as they are
// (empty and unresolved slots take the default material).
template<class StripRenderer, bool kOnJob>
void PrepareStripNodes(RenderNodeBuildContext& context, RendererType type, int32_t litCode, int32_t plainCode)
{
    RenderNodeQueueBuildData& build = *context.buildData;
    while (context.position < context.listEnd)
    {
        const RenderableSceneNode& sceneNode = context.GetCurrentSceneNode();
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != type)
            break;
        auto& renderer = static_cast<StripRenderer&>(*Renderer::FromCore(sceneNode.renderer));
        if (sceneNode.IsRemovalPending() || !renderer.HasDrawableGeometry())
        {
            ++context.position;
            continue;
        }
        RenderNode& node = context.nodes[context.outputIndex];
        RenderNode::InitFromRenderer(renderer, node, ComputeSceneNodeLODFade(sceneNode, build.lodState));
        if ((build.flags & kRenderNodeQueueLightProbes) != 0)
            FillRenderNodeProbes(renderer, renderer.GetRenderData(), build.probeContext, node);
        if constexpr (kOnJob)
        {
            if (!FillRenderNodeMaterialsStrict(renderer, context.cursor, node))
            {
                ReleaseRenderNodeReferences(node);
                context.DeferCurrentRenderer();
                ++context.position;
                continue;
            }
        }
        else
            FillRenderNodeMaterials(renderer, context.cursor, node);
        if (!FinishStripNode(node, renderer, context.cursor, litCode, plainCode))
        {
            ReleaseRenderNodeReferences(node);
            build.refusedSideData.fetch_add(1, std::memory_order_relaxed);
            ++context.position;
            continue;
        }
        node.cleanupCallback = nullptr;
        ++context.outputIndex;
        ++context.position;
    }
}

// The renderer's own FillRenderNode after its checks: the common fill, then the strip part; -1
// (the node's references released) when no page was left for the record.
template<class StripRenderer>
int32_t FillStripRenderNode(StripRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFillArgs& args, int32_t litCode,
                            int32_t plainCode)
{
    const int32_t index = renderer.RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    if (args.cursor == nullptr || !FinishStripNode(node, renderer, *args.cursor, litCode, plainCode))
    {
        ReleaseRenderNodeReferences(node);
        if (args.cursor != nullptr)
            NoteRefusedNodeData(args);
        return -1;
    }
    return index;
}
} // namespace morix::strip_rendering
