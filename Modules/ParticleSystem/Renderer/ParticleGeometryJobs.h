#pragma once
// Particle geometry, once per camera: after a cull the renderer type 8 list calls
// ParticleRendererTypeCallback with the visible ParticleSystemRenderers, and PrepareGeometryJobs
// lays every system's vertices (and mesh indices) out back to back in one chunk of the device's
// dynamic geometry buffer, schedules one geometry job per system and one job that writes the
// shared quad indices, copies the chunk handle into every renderer's frameGeometry (which its render
// nodes copy for the draw) and hands the manager the CPU fence placed after the request.
//
// The jobs read the system's store and module block through a reference each (the main thread
// adds it before scheduling); the last holder, a job or the system, frees them. The clean-up after
// the last job frees the job data and gives back the references of jobs that never ran (a chunk
// the device could not grant).
//
// PrepareGeometryJobs: main thread. The jobs: the device's geometry-job workers. The completion:
// the thread that schedules on the device (the render thread with a threaded device).

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Modules/ParticleSystem/Renderer/ParticleRenderPreparation.h"

namespace morix
{
class GfxDevice;
class RendererCore;
struct CameraCullData;

// The job data of one scheduling: the device's records, then the particle records, count + 1 of
// each (the last is the shared quad-index job's, without a store).
struct ParticleGeometryJobData
{
    DynamicGeometryJobData head;
    ParticleGeometryJobRecord* jobs = nullptr;
    // Set by a job when it gave its references back.
    uint8_t* released = nullptr;
    uint32_t count = 0;
};

// The quad pattern of the shared indices: quad k is 4k, 4k+1, 4k+2 and 4k, 4k+2, 4k+3.
inline constexpr uint32_t kMaxSharedQuads = 16384;
void WriteQuadIndices(uint16_t* indices, uint32_t indexCount);

// The renderer type 8 list's entry: the camera of the cull (the current one without cull data)
// and its world-to-camera matrix, then PrepareGeometryJobs.
void ParticleRendererTypeCallback(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondaryData);

void PrepareGeometryJobs(GfxDevice& device, RendererCore* const* renderers, int32_t count, const ParticleCameraState& camera,
                         const Matrix4x4f& worldToCamera);

// The trail job group of a camera: records for the renderers whose system trails, the chunk into
// every such renderer's trailChunk, the fence as the manager's second geometry kind.
void PrepareParticleTrailJobs(GfxDevice& device, RendererCore* const* renderers, int32_t count, const Matrix4x4f& worldToCamera);

// The job function, clean-up and completion handed to the device.
void ParticleGeometryJob(void* jobData, uint32_t index);
void ParticleGeometryJobsCleanup(void* jobData);
void ParticleGeometryJobsDone(void* jobData, const JobGroupHandle& fence);
} // namespace morix
