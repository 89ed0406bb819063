#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"

#include <limits>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
namespace
{
// What a release job owns: the pending record and the buffer that granted its chunk.
struct GeometryJobReleaseRecord
{
    GeometryJobTasks::PendingChunk pending;
};

// Whether a job gives a dynamic chunk back: only where job threads drive the device itself (the
// native graphics-jobs mode), so that no thread waits for another's fills under the lock. In the
// legacy mode the render thread alone drives the back end (the jobs record into client streams),
// and the release ends the back end's buffer writes: an OpenGL back end's context is current on
// that thread only, so an unmap from a job thread left the buffer mapped for good (every later
// chunk of that buffer failed to map and drew nothing), and the job's commit raced the render
// thread's next chunks over the buffer's offsets. There the thread that scheduled releases it;
// so it does in the native mode for a buffer whose writes end only on the device's thread.
bool IsDynamicChunkReleasedByJob(const DynamicGeometryBuffer* buffer)
{
    return GetGfxThreadingMode() == kGfxThreadingModeNativeJobs && buffer != nullptr && !buffer->EndsWritesOnDeviceThreadOnly();
}

// Gives a filled chunk back to the buffer that granted it. A chunk whose frame ended before its
// jobs did draws nothing, but what it mapped is still ended.
void ReleaseFilledChunk(const GeometryJobTasks::PendingChunk& pending)
{
    if (pending.buffer == nullptr)
        return;
    DynamicGeometryChunkHandle chunk = pending.chunk;
    if (pending.buffer->IsChunkValid(chunk))
        pending.buffer->ReleaseChunk(chunk, pending.vertexCount, pending.indexCount);
    else
        pending.buffer->EndLateChunkWrites(chunk);
}

uint64_t GeometryJobGreatestCommonDivisor(uint64_t a, uint64_t b)
{
    while (b != 0)
    {
        const uint64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// The chunk layout of one kind (vertices or indices): the chunk stride (least common multiple
// of the records' strides; 0 when any stride is 0) and the chunk size in units of it. False
// when the stride or the byte total does not fit 32 bits: the records would land outside any
// chunk that could be described.
struct GeometryJobKindLayout
{
    uint32_t stride = 0;
    uint32_t units = 0;
};

template<class StrideOf, class CountOf>
bool ComputeGeometryJobKindLayout(const DynamicGeometryJobRecord* records, uint32_t count, StrideOf strideOf, CountOf countOf,
                                  const char* kindName, GeometryJobKindLayout& outLayout)
{
    outLayout = GeometryJobKindLayout();
    if (count == 0)
        return true;
    uint64_t multiple = 1;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t stride = strideOf(records[i]);
        if (stride == 0)
        {
            multiple = 0;
            break;
        }
        multiple = multiple / GeometryJobGreatestCommonDivisor(multiple, stride) * stride;
        if (multiple > std::numeric_limits<uint32_t>::max())
        {
            MORIX_LOG_ERROR("Geometry jobs: the %s strides' least common multiple exceeds 32 bits; no chunk is taken", kindName);
            return false;
        }
    }
    if (multiple == 0)
        return true; // a kind with a stride of 0 asks for no memory of that kind
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t stride = strideOf(records[i]);
        const uint64_t start = (total + stride - 1) / stride * stride;
        total = start + static_cast<uint64_t>(countOf(records[i])) * stride;
        if (total > std::numeric_limits<uint32_t>::max())
        {
            MORIX_LOG_ERROR("Geometry jobs: the %s bytes of %u records exceed 32 bits; no chunk is taken", kindName, count);
            return false;
        }
    }
    outLayout.stride = static_cast<uint32_t>(multiple);
    outLayout.units = static_cast<uint32_t>((total + multiple - 1) / multiple);
    return true;
}

// Points each record at its block: the running total rounded up to the record's own stride.
template<class StrideOf, class CountOf, class Assign>
void PlaceGeometryJobRecords(DynamicGeometryJobRecord* records, uint32_t count, uint8_t* memory, StrideOf strideOf, CountOf countOf,
                             Assign assign)
{
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t stride = strideOf(records[i]);
        const uint32_t elements = countOf(records[i]);
        if (memory == nullptr || stride == 0)
        {
            assign(records[i], nullptr);
            continue;
        }
        const uint64_t start = (total + stride - 1) / stride * stride;
        total = start + static_cast<uint64_t>(elements) * stride;
        assign(records[i], elements != 0 ? memory + start : nullptr);
    }
}

GfxBuffer* ResolveGeometryJobBuffer(GfxBuffer* buffer, GeometryJobBufferResolver wrappers)
{
    return buffer == nullptr || wrappers == nullptr ? buffer : wrappers(buffer);
}
} // namespace

GeometryJobTasks::GeometryJobTasks(MemoryLabel label) : m_Entries(label) {}

GeometryJobTasks::~GeometryJobTasks()
{
    // The device is being destroyed: nothing may be unmapped or released through it any more,
    // but no job may still be writing either. (Without a job system no fence was ever set.)
    if (!JobQueueExists())
        return;
    for (Entry& entry : m_Entries)
        SyncJobGroup(entry.fence);
    SyncJobGroup(m_Pending.fence);
}

void GeometryJobTasks::GrowEntries(uint32_t count)
{
    if (count <= m_Entries.size())
        return;
    if (count > m_Entries.capacity())
    {
        const size_t doubled = m_Entries.capacity() * 2;
        m_Entries.reserve(doubled > count ? doubled : count);
    }
    m_Entries.resize(count);
}

bool GeometryJobTasks::IsJobMapped(uint32_t jobIndex) const
{
    jobIndex &= kJobIndexMask;
    if (jobIndex >= m_Entries.size())
        return false;
    const Entry& entry = m_Entries[jobIndex];
    return entry.vertexBuffer != nullptr || entry.indexBuffer != nullptr;
}

void GeometryJobTasks::ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunction function, const GeometryJobData* jobs, uint32_t count,
                                            GeometryJobBufferResolver wrappers)
{
    if (count == 0)
        return;
    if (function == nullptr || jobs == nullptr)
    {
        MORIX_LOG_ERROR("Geometry jobs: %u jobs scheduled without a fill function or job data", count);
        return;
    }
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, static_cast<int32_t>(kBatchSize));
    if (m_Entries.capacity() < kMinimumEntryCount)
        m_Entries.reserve(kMinimumEntryCount);

    for (uint32_t i = 0; i < count; ++i)
    {
        const GeometryJobData& job = jobs[i];
        if (job.output == nullptr)
        {
            MORIX_LOG_ERROR("Geometry jobs: job %u has no output record; it is not run", job.jobIndex & kJobIndexMask);
            continue;
        }
        const uint32_t index = job.jobIndex & kJobIndexMask;
        GrowEntries(index + 1);
        // A job index still holding mappings is ended first, or its writes would never end.
        if (IsJobMapped(index))
            EndGeometryJob(device, index);
        Entry& entry = m_Entries[index];
        // The index's previous job (one without mappings is never waited for when ended) may
        // still read its output record, which may be this one: it finishes before the rewrite.
        if (entry.fence.IsSet())
            SyncJobGroup(entry.fence);

        GeometryJobOutput& output = *job.output;
        output = GeometryJobOutput();
        if (GfxBuffer* buffer = ResolveGeometryJobBuffer(job.vertexBuffer, wrappers))
        {
            if (void* mapped = device.BeginBufferWrite(buffer, job.vertexOffset, job.vertexBytes))
            {
                entry.vertexBuffer = buffer;
                entry.vertexBytes = job.vertexBytes;
                output.vertexData = mapped;
                output.vertexBytes = job.vertexBytes;
            }
        }
        if (GfxBuffer* buffer = ResolveGeometryJobBuffer(job.indexBuffer, wrappers))
        {
            if (void* mapped = device.BeginBufferWrite(buffer, job.indexOffset, job.indexBytes))
            {
                entry.indexBuffer = buffer;
                entry.indexBytes = job.indexBytes;
                output.indexData = mapped;
                output.indexBytes = job.indexBytes;
            }
        }
        // Without workers (or on a queue shutting down) the fill runs here and leaves nothing
        // to wait for.
        batcher.AddOrRunHere(entry.fence, function, job.output);
    }
    batcher.Flush();
}

void GeometryJobTasks::EndGeometryJob(GfxDevice& device, uint32_t jobIndex)
{
    jobIndex &= kJobIndexMask;
    if (!IsJobMapped(jobIndex))
        return;
    Entry& entry = m_Entries[jobIndex];
    SyncJobGroup(entry.fence);
    if (entry.vertexBuffer != nullptr)
        device.EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
    if (entry.indexBuffer != nullptr)
        device.EndBufferWrite(entry.indexBuffer, entry.indexBytes);
    entry.vertexBuffer = nullptr;
    entry.indexBuffer = nullptr;
    entry.vertexBytes = 0;
    entry.indexBytes = 0;
}

void GeometryJobTasks::EndAllGeometryJobs(GfxDevice& device)
{
    for (uint32_t index = 0; index < m_Entries.size(); ++index)
        EndGeometryJob(device, index);
    ReleasePendingChunk(device);
}

void GeometryJobTasks::ScheduleDynamicGeometryJobs(GfxDevice& device, DynamicGeometryJobFillFunction fill,
                                                   DynamicGeometryJobCombineFunction combine, DynamicGeometryJobFinishFunction finish,
                                                   DynamicGeometryJobData* jobData, uint32_t count, GfxPrimitiveType topology,
                                                   DynamicGeometryChunkHandle& outChunk)
{
    ReleasePendingChunk(device);
    // The chunk is taken into the caller's handle: one a recording client made this frame keeps
    // its number, so that the client's draw of it finds what the jobs filled.
    DynamicGeometryChunkHandle chunk = outChunk;
    chunk.vertexData = nullptr;
    chunk.indexData = nullptr;
    outChunk = DynamicGeometryChunkHandle();

    DynamicGeometryJobRecord* records = jobData != nullptr ? jobData->records : nullptr;
    if (count != 0 && records == nullptr)
    {
        MORIX_LOG_ERROR("Geometry jobs: %u dynamic records scheduled without a record array", count);
        count = 0;
    }

    GeometryJobKindLayout vertexLayout;
    GeometryJobKindLayout indexLayout;
    bool laidOut = ComputeGeometryJobKindLayout(
        records, count, [](const DynamicGeometryJobRecord& r) { return r.vertexStride; },
        [](const DynamicGeometryJobRecord& r) { return r.vertexCount; }, "vertex", vertexLayout);
    laidOut = laidOut && ComputeGeometryJobKindLayout(
                             records, count, [](const DynamicGeometryJobRecord& r) { return r.indexStride; },
                             [](const DynamicGeometryJobRecord& r) { return r.indexCount; }, "index", indexLayout);

    DynamicGeometryBuffer* buffer = nullptr;
    bool granted = false;
    if (laidOut && (vertexLayout.units != 0 || indexLayout.units != 0))
    {
        buffer = device.GetDynamicGeometryBuffer();
        if (buffer != nullptr)
            granted = buffer->GetChunk(vertexLayout.stride, vertexLayout.units, indexLayout.stride, indexLayout.units, topology, chunk);
    }

    // Without memory the records point nowhere and no fill job runs; the combine step still
    // runs (it owns the job data) and the finish step gets an empty fence.
    uint8_t* vertexMemory = granted && vertexLayout.units != 0 ? static_cast<uint8_t*>(chunk.vertexData) : nullptr;
    uint8_t* indexMemory = granted && indexLayout.units != 0 ? static_cast<uint8_t*>(chunk.indexData) : nullptr;
    PlaceGeometryJobRecords(
        records, count, vertexMemory, [](const DynamicGeometryJobRecord& r) { return r.vertexStride; },
        [](const DynamicGeometryJobRecord& r) { return r.vertexCount; },
        [](DynamicGeometryJobRecord& r, uint8_t* at) { r.vertexData = at; });
    PlaceGeometryJobRecords(
        records, count, indexMemory, [](const DynamicGeometryJobRecord& r) { return r.indexStride; },
        [](const DynamicGeometryJobRecord& r) { return r.indexCount; }, [](DynamicGeometryJobRecord& r, uint8_t* at) { r.indexData = at; });

    JobGroupHandle fillFence;
    if (!granted)
    {
        if (combine != nullptr)
            combine(jobData);
        if (finish != nullptr)
            finish(jobData, fillFence);
        return;
    }

    if (fill != nullptr)
        fillFence.SubmitIterationsOrRunHere(fill, jobData, count, combine, kJobFlagStartAtOnce);
    else if (combine != nullptr)
        combine(jobData);

    const bool releasedByJob = IsDynamicChunkReleasedByJob(buffer);
    {
        MutexLock lock(m_Mutex);
        ++m_ScheduledCount;
        m_Pending.chunk = chunk;
        m_Pending.vertexCount = vertexLayout.units;
        m_Pending.indexCount = indexLayout.units;
        m_Pending.buffer = buffer;
        m_Pending.releasedByJob = releasedByJob;
        m_Pending.schedulingId = m_ScheduledCount;
        m_Pending.fence.Clear();
        if (releasedByJob)
        {
            GeometryJobReleaseRecord* release = MORIX_NEW(GeometryJobReleaseRecord, kMemGfxDevice);
            release->pending = m_Pending;
            release->pending.fence.Clear();
            m_Pending.fence.SubmitAfterOrRunHere(&ReleaseGeometryJobChunk, release, fillFence, kJobFlagStartAtOnce);
        }
        else
            m_Pending.fence = fillFence;
    }
    outChunk = chunk;
    if (finish != nullptr)
        finish(jobData, fillFence);
    fillFence.Clear();
}

bool GeometryJobTasks::HasPendingChunk() const
{
    MutexLock lock(m_Mutex);
    return m_ScheduledCount != m_ReleasedCount;
}

void GeometryJobTasks::ReleasePendingChunk(GfxDevice&)
{
    bool releasedByJob;
    {
        MutexLock lock(m_Mutex);
        if (m_ScheduledCount == m_ReleasedCount)
            return;
        releasedByJob = m_Pending.releasedByJob;
    }
    if (releasedByJob)
        ReleasePendingChunkGraphicsJobs();
    else
        ReleasePendingChunkOrdinary();
}

void GeometryJobTasks::ReleasePendingChunkOrdinary()
{
    SyncJobGroup(m_Pending.fence);
    ReleaseFilledChunk(m_Pending);
    MutexLock lock(m_Mutex);
    ++m_ReleasedCount;
    m_Pending = PendingChunk();
}

void GeometryJobTasks::ReleasePendingChunkGraphicsJobs()
{
    PendingChunk copy;
    {
        MutexLock lock(m_Mutex);
        copy = m_Pending;
    }
    // The release job owns the chunk; waiting for it happens outside the lock.
    SyncJobGroup(copy.fence);
    MutexLock lock(m_Mutex);
    if (m_Pending.schedulingId == copy.schedulingId && m_ScheduledCount != m_ReleasedCount)
    {
        ++m_ReleasedCount;
        m_Pending = PendingChunk();
    }
}

void ReleaseGeometryJobChunk(void* userData)
{
    GeometryJobReleaseRecord* release = static_cast<GeometryJobReleaseRecord*>(userData);
    ReleaseFilledChunk(release->pending);
    MORIX_DELETE(release, kMemGfxDevice);
}
} // namespace morix
