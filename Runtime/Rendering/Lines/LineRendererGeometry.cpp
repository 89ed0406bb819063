// The geometry jobs of line renderers: after a camera (or shadow caster) cull, one job per
// visible line of two or more points, all in one chunk of the device's dynamic geometry buffer
// that the device reserves, places and fills through the jobs.
#include "Runtime/Rendering/Lines/LineRenderer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Runtime/Rendering/Lines/StripRendering.h"

namespace morix
{
namespace
{
// What one line's job reads: the records it holds a reference to each (null once dropped), the
// matrices into and out of strip space and the count handed to the builder.
struct LineGeometryJob
{
    LineParameters* parameters;
    SharedLinePositions* positions;
    Matrix4x4f toStrip;
    Matrix4x4f fromStrip;
    uint32_t pointCount;
    bool loop;
};

using LineGeometryBlock = strip_rendering::StripGeometryBlock<LineGeometryJob>;

void DropReferences(LineGeometryJob& job)
{
    if (job.positions != nullptr)
        job.positions->Release();
    if (job.parameters != nullptr)
        job.parameters->Release();
    job.positions = nullptr;
    job.parameters = nullptr;
}

} // namespace

void LineRenderer::PrepareGeometryJobs(RendererCore* const* renderers, int32_t count, const CameraCullData*, void* secondaryData)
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
    LineGeometryBlock* block = strip_rendering::AllocateStripGeometryBlock<LineGeometryJob>(static_cast<uint32_t>(count));
    if (block == nullptr)
        return;

    uint64_t offset = 0;
    uint32_t scheduled = 0;
    for (int32_t r = 0; r < count; ++r)
    {
        Renderer* renderer = Renderer::FromCore(renderers[r]);
        if (renderer == nullptr || renderer->GetRendererType() != kRendererLine)
            continue;
        LineRenderer& line = static_cast<LineRenderer&>(*renderer);
        const int32_t pointCount = line.GetPositionCount();
        if (pointCount < 2)
            continue;
        const LineParameters& parameters = *line.m_Parameters;
        const uint64_t vertexCount = StripVertexCount(parameters, static_cast<uint64_t>(pointCount), line.m_Loop);
        const uint32_t stride = parameters.generateLightingData ? kStripVertexLitSize : kStripVertexSize;
        uint64_t start = 0;
        uint64_t end = 0;
        if (!strip_rendering::PlaceStrip(offset, vertexCount, stride, start, end))
        {
            // The chunk could not describe it: this line is left out, the lines before keep theirs.
            MORIX_LOG_ERROR_OBJECT(line.GetInstanceID(), "LineRenderer: %llu vertices of %d points do not fit one geometry chunk",
                                   static_cast<unsigned long long>(vertexCount), pointCount);
            continue;
        }

        LineGeometryJob& job = block->jobs[scheduled];
        job.positions = line.RetainPositions();
        job.parameters = line.RetainParameters();
        job.pointCount = static_cast<uint32_t>(line.m_Loop ? pointCount + 1 : pointCount);
        job.loop = line.m_Loop;
        if (parameters.alignment == kLineAlignmentView)
        {
            job.toStrip = view;
            job.fromStrip = viewInverse;
        }
        else
        {
            // The transform's axes, moved along its z axis by 1 + the largest extent of the
            // world bounds.
            const RendererRenderData& data = line.GetRenderData();
            const Vector3f& extent = data.worldAABB.GetExtent();
            const float reach = 1.0f + std::fmax(extent.x, std::fmax(extent.y, extent.z));
            job.fromStrip = strip_rendering::StripFrame(data.worldMatrix, reach);
            job.toStrip = strip_rendering::InvertStripFrame(job.fromStrip);
        }
        if (!line.m_UseWorldSpace)
            job.toStrip = job.toStrip * line.GetRenderData().worldMatrix;

        line.m_VertexByteOffset = static_cast<int32_t>(start);
        line.m_GeometryHasLightingData = parameters.generateLightingData ? 1 : 0;
        offset = end;

        strip_rendering::SetStripRecord(block->head.records[scheduled], vertexCount, stride);
        chunks[scheduled] = &line.m_GeometryChunk;
        ++scheduled;
        block->jobCount = scheduled;
    }

    strip_rendering::ScheduleStripGeometryJobs<LineGeometryJob, &DropReferences>(device, &LineRenderer::GeometryJob, block, scheduled, &chunks[0]);
}

void LineRenderer::GeometryJob(void* jobData, uint32_t index)
{
    LineGeometryBlock* block = static_cast<LineGeometryBlock*>(jobData);
    const DynamicGeometryJobRecord& record = block->head.records[index];
    LineGeometryJob& job = block->jobs[index];
    if (record.vertexData != nullptr)
    {
        uint8_t* cursor = static_cast<uint8_t*>(record.vertexData);
        const dynamic_array<Vector3f>& points = job.positions->GetPoints();
        BuildStrip(cursor, *job.parameters, job.toStrip, job.fromStrip, points.data(), job.pointCount, job.loop);
    }
    // The positions, then the parameters; the last holder frees each.
    DropReferences(job);
}
} // namespace morix
