#pragma once
// GeometryJobTasks: the device's runner of geometry fill jobs. Renderers that build their
// geometry every frame hand it either device buffer ranges (ScheduleGeometryJobs: each range
// is mapped for writing, filled by one job and unmapped when the job is ended) or a set of
// vertex and index counts (ScheduleDynamicGeometryJobs: one chunk of the device's dynamic
// geometry buffer holds every record, the jobs fill it and the chunk is released once they
// are done). Every device owns one, reached through GfxDevice::GetGeometryJobTasks; the
// device's ScheduleGeometryJobs operation and its relatives forward here.
//
//     GeometryJobOutput output;                        // usually the head of the job's own data
//     GeometryJobData job{fence, &output, vb, 0, vbBytes, ib, 0, ibBytes};
//     device.ScheduleGeometryJobs(&FillMyGeometry, &job, 1);   // FillMyGeometry(&output) on a worker
//     ...
//     device.EndGeometryJob(fence);                    // waits, then unmaps both ranges
//
// Fill functions must accept null pointers: a range whose mapping failed (or a device that
// maps nothing, such as the null device) reaches the job with a null pointer and size 0 is
// not assumed.
//
// Threads: scheduling, ending and releasing run on the thread that drives the device; fill
// jobs run on the job workers and write only the memory they were given. In the native
// graphics-jobs mode (4) several threads may schedule dynamic jobs and release on one device:
// the pending chunk record is guarded by the runner's mutex and a job releases each chunk after
// its fills, unless the buffer's writes end only on the device's thread (an OpenGL mapping). In
// every other mode, the legacy graphics-jobs mode (3) among them, whose render thread alone
// drives the back end, the thread that scheduled a chunk releases it. A chunk whose frame ended
// before its release draws nothing, but the writes it began are still ended.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
// Where a fill job writes: the mapped vertex and index memory (null when none) and their byte
// sizes. Callers usually put it at the head of the job's own data, which the fill function
// receives.
struct GeometryJobOutput
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t vertexBytes = 0;
    uint32_t indexBytes = 0;
};
static_assert(sizeof(GeometryJobOutput) == 24, "the output record is 24 bytes");

// One buffer-range job. The job index is the low 24 bits of jobIndex (a geometry-job fence of
// the device, GfxDevice::CreateGeometryJobFence, may be stored as it is).
struct GeometryJobData
{
    uint32_t jobIndex = 0;
    GeometryJobOutput* output = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexBytes = 0;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexBytes = 0;
};
static_assert(sizeof(GeometryJobData) == 48, "the command stream carries 48-byte job records");

// One dynamic-geometry job: counts and strides in, the record's place in the chunk out (null
// for a kind the record has no elements of, or when the chunk has no memory of that kind).
struct DynamicGeometryJobRecord
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t vertexStride = 0;
    uint32_t indexStride = 0;
};
static_assert(sizeof(DynamicGeometryJobRecord) == 32, "a dynamic geometry job record is 32 bytes");

// The head of a dynamic job's data: the caller's own data follows it (or lives around it); the
// fill, combine and finish functions receive the whole block.
struct DynamicGeometryJobData
{
    DynamicGeometryJobRecord* records = nullptr;
};

// The back-end buffer a caller's wrapper stands for (the client device's records).
using GeometryJobBufferResolver = GfxBuffer* (*)(GfxBuffer* wrapper);

class GeometryJobTasks
{
public:
    static constexpr uint32_t kJobIndexMask = 0x00FFFFFFu;
    static constexpr uint32_t kBatchSize = 64;
    static constexpr uint32_t kMinimumEntryCount = 128;

    explicit GeometryJobTasks(MemoryLabel label);
    ~GeometryJobTasks();
    GeometryJobTasks(const GeometryJobTasks&) = delete;
    GeometryJobTasks& operator=(const GeometryJobTasks&) = delete;

    // Maps each job's ranges with device.BeginBufferWrite and starts one fill job per record.
    // wrappers: when not null, the buffers are the caller's wrappers, mapped through the
    // back-end buffer it answers for each; null maps the buffers themselves.
    void ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunction function, const GeometryJobData* jobs, uint32_t count,
                              GeometryJobBufferResolver wrappers);
    // Waits for the job and ends its mappings; nothing (not even a wait) when it holds none.
    void EndGeometryJob(GfxDevice& device, uint32_t jobIndex);
    // Every entry in index order, then the pending dynamic chunk.
    void EndAllGeometryJobs(GfxDevice& device);

    // Takes one chunk of device.GetDynamicGeometryBuffer() for all records, points each
    // record into it and starts the fill jobs (combine after them); the chunk is released by
    // the next ReleasePendingChunk. outChunk receives the chunk (empty when none was granted).
    void ScheduleDynamicGeometryJobs(GfxDevice& device, DynamicGeometryJobFillFunction fill, DynamicGeometryJobCombineFunction combine,
                                     DynamicGeometryJobFinishFunction finish, DynamicGeometryJobData* jobData, uint32_t count,
                                     GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk);
    // Releases the pending chunk once its jobs are done. The dynamic geometry buffers call it
    // before they hand out a new chunk, so at most one scheduled chunk is outstanding.
    void ReleasePendingChunk(GfxDevice& device);

    bool HasPendingChunk() const;
    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_Entries.size()); }
    // Whether the job index holds a mapped buffer not yet ended.
    bool IsJobMapped(uint32_t jobIndex) const;

    struct Entry
    {
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        uint32_t vertexBytes = 0;
        uint32_t indexBytes = 0;
        JobGroupHandle fence;
    };
    struct PendingChunk
    {
        DynamicGeometryChunkHandle chunk;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        JobGroupHandle fence;
        uint32_t schedulingId = 0;
        // The buffer that granted the chunk, and whether a release job gives it back.
        DynamicGeometryBuffer* buffer = nullptr;
        bool releasedByJob = false;
    };

private:
    void GrowEntries(uint32_t count);
    void ReleasePendingChunkOrdinary();
    void ReleasePendingChunkGraphicsJobs();

    dynamic_array<Entry> m_Entries;
    mutable Mutex m_Mutex;
    PendingChunk m_Pending;
    uint32_t m_ScheduledCount = 0;
    uint32_t m_ReleasedCount = 0;
};

// The job that releases a chunk in the native graphics-jobs mode, after the chunk's fill
// jobs: back to the buffer that granted it, when the chunk is still valid (taken this frame).
// userData is the release record ScheduleDynamicGeometryJobs made for it; the job frees it.
void ReleaseGeometryJobChunk(void* userData);

} // namespace morix
