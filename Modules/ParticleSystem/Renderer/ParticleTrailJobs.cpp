// The trail job group of one camera: one record per renderer whose system trails, its vertices
// reserved back to back in one chunk of the device's dynamic geometry (a triangle strip), the
// chunk handed to the renderers' trailChunk and the fence to the manager's second kind.
#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Renderer/ParticleGeometryJobs.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Renderer/ParticleTrailGeometry.h"

namespace morix
{
namespace particle_trail_jobs
{
namespace
{
// The device's records, then the trail records, count of each.
struct ParticleTrailJobData
{
    // Has to stay the first member: the device is handed the address of head, and the callbacks
    // cast the pointer they receive straight back to ParticleTrailJobData.
    DynamicGeometryJobData head;
    ParticleTrailJobRecord* jobs = nullptr;
    uint8_t* released = nullptr;
    uint32_t count = 0;
};

// Works by division, so the multiple can be any nonzero number and not just a power of two, which
// the strides of 24 and 52 need. Rounding 520 up to 24 gives 543 / 24 = 22, and 22 * 24 = 528.
uint64_t TrailRoundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

void ReleaseTrailReferences(ParticleTrailJobRecord& record)
{
    ReleaseParticleData({record.store, record.modules});
    record.store = nullptr;
    record.modules = nullptr;
}

void ParticleTrailJob(void* jobData, uint32_t index)
{
    ParticleTrailJobData& data = *static_cast<ParticleTrailJobData*>(jobData);
    const DynamicGeometryJobRecord& descriptor = data.head.records[index];
    ParticleTrailJobRecord& record = data.jobs[index];
    // Without vertex memory the count passed is 0, so there is no range to write, but the
    // references below are still dropped.
    WriteParticleTrails(record, static_cast<uint8_t*>(descriptor.vertexData),
                        descriptor.vertexData != nullptr ? descriptor.vertexCount : 0);
    // The last holder frees the module block, then the store.
    ReleaseTrailReferences(record);
    // Set after the references are gone. The cleanup releases only records whose flag is still 0,
    // so a record's references are dropped once, by its job or by the cleanup.
    data.released[index] = 1;
}

void ParticleTrailJobsCleanup(void* jobData)
{
    ParticleTrailJobData* data = static_cast<ParticleTrailJobData*>(jobData);
    // Walks the records that were scheduled, not all slots of the block: a trail record past count
    // was never constructed. A record whose job did not run still holds its references and gives
    // them back here.
    for (uint32_t i = 0; i < data->count; ++i)
    {
        if (data->released[i] == 0 && data->jobs[i].store != nullptr)
            ReleaseTrailReferences(data->jobs[i]);
        data->jobs[i].~ParticleTrailJobRecord();
    }
    MORIX_FREE(kMemTempJobAlloc, data);
}

void ParticleTrailJobsDone(void*, const JobGroupHandle& fence)
{
    GetParticleSystemManager().SetGeometryJob(kParticleGeometryKindSecond, fence);
}

ParticleSystemRenderer* AsTrailRenderer(RendererCore* core)
{
    if (core == nullptr || core->GetRendererType() != kRendererParticleSystem)
        return nullptr;
    return static_cast<ParticleSystemRenderer*>(Renderer::FromCore(core));
}
} // namespace
} // namespace particle_trail_jobs

using namespace particle_trail_jobs;

// One pass over the renderers counts vertices, assigns byte ranges and takes references; then all
// jobs are scheduled together. Each frame state gets its count and offset before scheduling, but
// its chunk only afterwards, when the device has returned it.
void PrepareParticleTrailJobs(GfxDevice& device, RendererCore* const* renderers, int32_t count, const Matrix4x4f& worldToCamera)
{
    if (renderers == nullptr || count <= 0)
        return;
    const uint32_t slots = static_cast<uint32_t>(count);
    // A single allocation holds the job data, the device's records, the trail records, one flag
    // byte per slot and the frame pointers, in that order. It is sized for all renderers passed
    // in, though only the first jobs slots of each array get used.
    const size_t recordsOffset = TrailRoundUp(sizeof(ParticleTrailJobData), 16);
    const size_t jobsOffset = TrailRoundUp(recordsOffset + slots * sizeof(DynamicGeometryJobRecord), alignof(ParticleTrailJobRecord));
    const size_t flagsOffset = jobsOffset + slots * sizeof(ParticleTrailJobRecord);
    const size_t handlesOffset = TrailRoundUp(flagsOffset + slots, alignof(void*));
    uint8_t* block = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, handlesOffset + slots * sizeof(void*), 16));
    if (block == nullptr)
        return;
    ParticleTrailJobData* data = new (block) ParticleTrailJobData();
    data->head.records = reinterpret_cast<DynamicGeometryJobRecord*>(block + recordsOffset);
    data->jobs = reinterpret_cast<ParticleTrailJobRecord*>(block + jobsOffset);
    data->released = block + flagsOffset;
    std::memset(data->released, 0, slots);
    // The frames whose trail chunk takes the returned chunk; read before the device may free the block.
    ParticleGeometryFrameState** frames = reinterpret_cast<ParticleGeometryFrameState**>(block + handlesOffset);
    Matrix4x4f cameraToWorld;
    if (!worldToCamera.InvertAffine(cameraToWorld))
        cameraToWorld.SetIdentity();

    uint64_t bytes = 0;
    uint32_t jobs = 0;
    bool warnedOverflow = false;
    for (int32_t r = 0; r < count; ++r)
    {
        ParticleSystemRenderer* renderer = AsTrailRenderer(renderers[r]);
        if (renderer == nullptr)
            continue;
        ParticleGeometryFrameState& frame = renderer->frameGeometry;
        // Cleared ahead of the skips below, so a system that has stopped trailing, has no points
        // or does not fit keeps no count from an earlier camera.
        frame.trailVertexCount = 0;
        ParticleSystem* system = FindParticleSystem(*renderer);
        if (system == nullptr || !system->GetModules().trail.enabled)
            continue;
        // The update has to finish first: the reservation is counted from the particles and rings
        // in the store, and the job later writes against that count.
        SyncJobGroup(system->updateJob);
        ParticleStore& store = system->GetParticles();
        const TrailModule& trail = system->GetModules().trail;
        const uint64_t vertices = CountParticleTrailVertices(store, trail);
        if (vertices == 0)
            continue;
        const uint32_t stride = trail.generateLightingData ? kStripVertexLitSize : kStripVertexSize;
        // Systems with and without lighting data share the chunk. Starting at a multiple of the
        // system's own stride makes offset / stride a whole vertex index: after 10 lit vertices
        // (520 bytes) an unlit system starts at 528, vertex 22.
        const uint64_t offset = TrailRoundUp(bytes, stride);
        // The first test also keeps the product in the second within 64 bits. A system that fails
        // leaves bytes unchanged, so a smaller one after it can still fit.
        if (vertices > UINT32_MAX || offset + stride * vertices > UINT32_MAX)
        {
            if (!warnedOverflow)
                MORIX_LOG_ERROR_OBJECT(renderer->GetInstanceID(),
                                       "Particle trails of this camera exceed 4 GB; the system's trails are not drawn");
            warnedOverflow = true;
            continue;
        }
        // Indexed by jobs, not r, so skipped renderers leave no gaps and the trail record, device
        // record and frame pointer of one system share an index.
        ParticleTrailJobRecord& record = *new (&data->jobs[jobs]) ParticleTrailJobRecord();
        const ParticleSystemState& state = system->GetState();
        const bool worldSystem = system->GetSettings().moveWithTransform == kParticleSimulationWorld;
        record.label = store.GetLabel();
        record.meshMode = renderer->m_RenderMode == kParticleSystemRenderMesh;
        record.emitterScale = state.emitterScale;
        record.localToWorld = state.localToWorld;
        // Here the ring points are in world space while the particle's position is still local, so
        // the head alone needs localToWorld and stripSpace stays the camera matrix.
        record.headTransform = trail.worldSpace && trail.mode == kParticleTrailPerParticle && !worldSystem;
        record.stripSpace = worldToCamera;
        // The remaining local-space systems have all their points in local space, so these go
        // through localToWorld and then the camera. A world-space system skips this, or the
        // transform would be applied twice.
        if (!record.headTransform && !worldSystem)
            record.stripSpace *= state.localToWorld;
        record.output = cameraToWorld;
        // Taken only after the last skip, so each reference belongs to a record that a job or the
        // cleanup will release.
        const ParticleDataReference held = RetainParticleData(store, system->GetModules());
        record.store = held.store;
        record.modules = held.modules;
        data->head.records[jobs] = DynamicGeometryJobRecord{nullptr, nullptr, static_cast<uint32_t>(vertices), 0, stride, 2};
        frame.trailVertexCount = static_cast<uint32_t>(vertices);
        frame.trailVertexByteOffset = static_cast<uint32_t>(offset);
        frame.trailHasLightingData = trail.generateLightingData;
        bytes = offset + stride * vertices;
        frames[jobs] = &frame;
        ++jobs;
    }
    data->count = jobs;
    // No record was constructed and no reference taken, so freeing the raw block is enough.
    if (jobs == 0)
    {
        MORIX_FREE(kMemTempJobAlloc, block);
        return;
    }
    ParticleGeometryFrameState* stackFrames[64];
    // The frame pointers are copied out of the block because the jobs may finish, and the block be
    // freed, before the chunk is handed out below. Up to 64 need no allocation.
    ParticleGeometryFrameState** kept =
        jobs <= 64 ? stackFrames : static_cast<ParticleGeometryFrameState**>(MORIX_MALLOC(kMemTempAlloc, jobs * sizeof(void*)));
    if (kept == nullptr)
    {
        // Without a place for the hand-out the trails are not drawn this camera.
        for (uint32_t i = 0; i < jobs; ++i)
            frames[i]->trailVertexCount = 0;
    }
    else
        std::copy(frames, frames + jobs, kept);
    // The block belongs to the device from here.
    DynamicGeometryChunkHandle chunk;
    // Called even when the copy failed, because the jobs and the cleanup are what release the
    // references and the block. Nothing below may touch data or frames.
    device.ScheduleDynamicGeometryJobs(&ParticleTrailJob, &ParticleTrailJobsCleanup, &ParticleTrailJobsDone, &data->head, jobs,
                                       kPrimitiveTriangleStrip, chunk);
    if (kept != nullptr)
    {
        for (uint32_t i = 0; i < jobs; ++i)
            kept[i]->trailChunk = chunk;
        if (kept != stackFrames)
            MORIX_FREE(kMemTempAlloc, kept);
    }
    GetParticleSystemManager().SetGeometryFence(kParticleGeometryKindSecond, device.InsertCpuFence());
}
} // namespace morix
