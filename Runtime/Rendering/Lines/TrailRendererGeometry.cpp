// The geometry jobs of trail renderers: after a camera (or shadow caster) cull, the visible trails'
// old points expire, emptied autodestructing trails ask for their destruction, and every trail
// with points gets one job in one chunk of the device's dynamic geometry buffer. A job builds the
// strip from the transform's position (the head) back through the points, newest first.
#include "Runtime/Rendering/Lines/TrailRenderer.h"

#include <cmath>
#include <limits>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Runtime/Rendering/Lines/StripRendering.h"

namespace morix
{
namespace
{
// Point lists of this many points or fewer stay on the job's stack.
constexpr uint32_t kStackPointCount = 166;

// What one trail's job reads: the records it holds a reference to each (null once dropped), the
// matrices into and out of strip space, the strip's point count (the head and the recorded
// points), the ring slot of the oldest point and the head.
struct TrailGeometryJob
{
    LineParameters* parameters;
    Matrix4x4f toStrip;
    Matrix4x4f fromStrip;
    int32_t pointCount;
    int32_t oldestSlot;
    SharedTrailPoints* points;
    Vector3f head;
};

using TrailGeometryBlock = strip_rendering::StripGeometryBlock<TrailGeometryJob>;

// The points, then the parameters; the last holder frees each.
void DropTrailReferences(TrailGeometryJob& job)
{
    if (job.points != nullptr)
        job.points->Release();
    if (job.parameters != nullptr)
        job.parameters->Release();
    job.points = nullptr;
    job.parameters = nullptr;
}

constexpr auto FinishTrailGeometryJobs = &strip_rendering::FinishStripGeometryJobs<TrailGeometryJob, &DropTrailReferences>;

} // namespace

void TrailRenderer::PrepareGeometryJobs(RendererCore* const* renderers, int32_t count, const CameraCullData*, void* secondaryData)
{
    if (renderers == nullptr || count <= 0)
        return;
    GfxDevice* device = CurrentGfxDevice();
    Matrix4x4f view;
    Matrix4x4f viewInverse;
    strip_rendering::CameraViewOfPreparation(secondaryData, device, view, viewInverse);

    strip_rendering::ChunkDestinations chunks(count);
    if (!chunks.Valid())
        return;
    TrailGeometryBlock* block = strip_rendering::AllocateStripGeometryBlock<TrailGeometryJob>(static_cast<uint32_t>(count));
    if (block == nullptr)
        return;

    uint64_t offset = 0;
    uint32_t scheduled = 0;
    for (int32_t r = 0; r < count; ++r)
    {
        Renderer* renderer = Renderer::FromCore(renderers[r]);
        if (renderer == nullptr || renderer->GetRendererType() != kRendererTrail)
            continue;
        TrailRenderer& trail = static_cast<TrailRenderer&>(*renderer);
        if (!trail.ExpirePoints())
        {
            trail.RequestAutodestruct();
            continue;
        }
        const LineParameters& parameters = *trail.m_Parameters;
        const int32_t pointCount = trail.m_PointCount + 1;
        const uint64_t vertexCount = StripVertexCount(parameters, static_cast<uint64_t>(pointCount), false);
        const uint32_t stride = parameters.generateLightingData ? kStripVertexLitSize : kStripVertexSize;
        uint64_t start = 0;
        uint64_t end = 0;
        if (!strip_rendering::PlaceStrip(offset, vertexCount, stride, start, end))
        {
            // The chunk could not describe it: this trail is left out, the ones before keep theirs.
            MORIX_LOG_ERROR_OBJECT(trail.GetInstanceID(), "TrailRenderer: %llu vertices of %d points do not fit one geometry chunk",
                                   static_cast<unsigned long long>(vertexCount), pointCount);
            continue;
        }

        TrailGeometryJob& job = block->jobs[scheduled];
        job.points = trail.RetainPoints();
        job.parameters = trail.RetainParameters();
        job.pointCount = pointCount;
        job.oldestSlot = trail.m_OldestIndex;
        const Matrix4x4f& localToWorld = trail.GetRenderData().worldMatrix;
        job.head = localToWorld.GetPosition();
        if (parameters.alignment == kLineAlignmentView)
        {
            job.toStrip = view;
            job.fromStrip = viewInverse;
        }
        else
        {
            // The transform's axes, moved along its z axis by 1 + the largest half-extent of the
            // point box (0 while the box is still empty: a trail made at run time that has not
            // moved yet).
            float reach = 1.0f;
            if (trail.m_PointBoundsMin.x <= trail.m_PointBoundsMax.x)
            {
                const Vector3f half = (trail.m_PointBoundsMax - trail.m_PointBoundsMin) * 0.5f;
                reach += std::fmax(half.x, std::fmax(half.y, half.z));
            }
            job.fromStrip = strip_rendering::StripFrame(localToWorld, reach);
            job.toStrip = strip_rendering::InvertStripFrame(job.fromStrip);
        }

        trail.m_VertexByteOffset = static_cast<int32_t>(start);
        trail.m_GeometryHasLightingData = parameters.generateLightingData ? 1 : 0;
        offset = end;

        strip_rendering::SetStripRecord(block->head.records[scheduled], vertexCount, stride);
        chunks[scheduled] = &trail.m_GeometryChunk;
        ++scheduled;
        block->jobCount = scheduled;
    }

    strip_rendering::ScheduleStripGeometryJobs<TrailGeometryJob, &DropTrailReferences>(device, &TrailRenderer::GeometryJob, block, scheduled, &chunks[0]);
}

void TrailRenderer::FillPointList(Vector3f* list, const SharedTrailPoints& points, int32_t oldestSlot, int32_t pointCount,
                                  const Vector3f& head)
{
    const TrailPoint* ring = points.GetPoints().data();
    const int64_t size = static_cast<int64_t>(points.GetPoints().size());
    list[0] = head;
    if (pointCount < 2)
        return;
    // Newest first: down from the newest slot to slot 0, then down from the ring's end.
    const int64_t count = pointCount - 1;
    const int64_t newest = (int64_t(oldestSlot) + count - 1) % size;
    const int64_t firstRun = count < newest + 1 ? count : newest + 1;
    Vector3f* out = list + 1;
    for (int64_t i = 0; i < firstRun; ++i)
        out[i] = ring[newest - i].position;
    for (int64_t i = firstRun; i < count; ++i)
        out[i] = ring[size - 1 - (i - firstRun)].position;
}

void TrailRenderer::GeometryJob(void* jobData, uint32_t index)
{
    TrailGeometryBlock* block = static_cast<TrailGeometryBlock*>(jobData);
    const DynamicGeometryJobRecord& record = block->head.records[index];
    TrailGeometryJob& job = block->jobs[index];
    if (record.vertexData != nullptr && job.points != nullptr && job.parameters != nullptr)
    {
        const int32_t size = job.points->GetSize();
        if (job.oldestSlot < 0 || job.oldestSlot >= size || job.pointCount < 2 || job.pointCount > size + 1)
        {
            // Damaged state: the record does not describe the ring it holds.
            MORIX_LOG_ERROR("TrailRenderer: a geometry job of %d points from slot %d does not fit a ring of %d slots", job.pointCount,
                            job.oldestSlot, size);
        }
        else
        {
            const uint32_t n = static_cast<uint32_t>(job.pointCount);
            Vector3f onStack[kStackPointCount];
            Vector3f* list = onStack;
            if (n > kStackPointCount)
                list = static_cast<Vector3f*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, sizeof(Vector3f) * n, 4));
            if (list == nullptr)
                MORIX_LOG_ERROR("TrailRenderer: no memory for the point list of %d points", job.pointCount);
            else
            {
                FillPointList(list, *job.points, job.oldestSlot, job.pointCount, job.head);
                uint8_t* cursor = static_cast<uint8_t*>(record.vertexData);
                BuildStrip(cursor, *job.parameters, job.toStrip, job.fromStrip, list, n, false);
                if (list != onStack)
                    MORIX_FREE(kMemTempAlloc, list);
            }
        }
    }
    DropTrailReferences(job);
}

void TrailRenderer::RunGeometryJobForTesting(void* vertices, SharedTrailPoints* points, LineParameters* parameters, int32_t pointCount,
                                             int32_t oldestSlot, const Vector3f& head, const Matrix4x4f& toStrip,
                                             const Matrix4x4f& fromStrip)
{
    TrailGeometryBlock* block = strip_rendering::AllocateStripGeometryBlock<TrailGeometryJob>(1);
    if (block == nullptr)
        return;
    DynamicGeometryJobRecord& record = block->head.records[0];
    record = DynamicGeometryJobRecord();
    record.vertexData = vertices;
    TrailGeometryJob& job = block->jobs[0];
    job.parameters = parameters;
    job.points = points;
    job.pointCount = pointCount;
    job.oldestSlot = oldestSlot;
    job.head = head;
    job.toStrip = toStrip;
    job.fromStrip = fromStrip;
    block->jobCount = 1;
    GeometryJob(block, 0);
    FinishTrailGeometryJobs(block);
}
} // namespace morix
