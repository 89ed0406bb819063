// Geometry jobs: the recorder's job records travel whole; the render thread hands them to the
// back end's geometry-job runner with their buffers made the back end's own.
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include <algorithm>

#include "Runtime/GfxDevice/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// Records are translated a batch at a time into a local copy; the runner reads them only while
// it schedules.
constexpr uint32_t kGeometryJobBatch = 64;

void ReplayScheduleGeometryJobRecords(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto function = stream.ReadValue<GeometryJobFunction>();
    const uint32_t count = stream.ReadValue<uint32_t>();
    GfxDevice* device = worker.GetBackend();
    GeometryJobData batch[kGeometryJobBatch];
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t size = std::min(count - done, kGeometryJobBatch);
        for (uint32_t i = 0; i < size; ++i)
        {
            batch[i] = stream.ReadValue<GeometryJobData>();
            batch[i].vertexBuffer = gfx_codec::ToBackend(batch[i].vertexBuffer);
            batch[i].indexBuffer = gfx_codec::ToBackend(batch[i].indexBuffer);
        }
        device->GetGeometryJobTasks().ScheduleGeometryJobs(*device, function, batch, size, false);
        done += size;
    }
}

void ReplayEndGeometryJobIndex(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    // The recorder's fence handle names the job by its low 24 bits; the back end's own fence
    // pool never saw it, so the runner is asked directly.
    const uint32_t fence = stream.ReadValue<uint32_t>();
    GfxDevice* device = worker.GetBackend();
    device->GetGeometryJobTasks().EndGeometryJob(*device, fence & GeometryJobTasks::kJobIndexMask);
}
} // namespace

void WriteGfxCmd_ScheduleGeometryJobs(CrossThreadStream& stream, GeometryJobFunction function, const GeometryJobData* jobs, uint32_t count)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_ScheduleGeometryJobs);
    stream.WriteValue<GeometryJobFunction>(function);
    stream.WriteValue<uint32_t>(jobs != nullptr ? count : 0u);
    for (uint32_t i = 0; jobs != nullptr && i < count; ++i)
        stream.WriteValue<GeometryJobData>(jobs[i]);
}

void WriteGfxCmd_EndGeometryJob(CrossThreadStream& stream, uint32_t fence)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_EndGeometryJob);
    stream.WriteValue<uint32_t>(fence);
}

namespace gfx_codec
{
void RegisterGeometryCommandReplays(ReplayTable& table)
{
    SetReplay(table, kGfxCmd_ScheduleGeometryJobs, &ReplayScheduleGeometryJobRecords);
    SetReplay(table, kGfxCmd_EndGeometryJob, &ReplayEndGeometryJobIndex);
}
} // namespace gfx_codec
} // namespace morix
