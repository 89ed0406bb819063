#pragma once
// The steps that fill the records between a ParticleSystemRenderer's settings and its geometry
// job (Geometry/ParticleRenderRecords.h):
//
//   main thread, once per renderer and camera (ParticleSystemRenderer::PrepareGeometryJobs):
//     UpdateVertexLayout (only while layoutHash is 0), PrepareRenderSettings (the render and the
//     parameter snapshot of the job record), PrepareMeshes (mesh mode);
//   the geometry job, on a worker:
//     PrepareParticleJob (camera velocity into camera space, the sort, the per-particle colours and
//     sheet frames into the job's scratch, the flat billboards' axes and the normal bend), then the
//     writers.
//
// Threads as above: a job touches only its record, its scratch and the store it holds a
// reference to.

#include <cstddef>

#include "Foundation/Math/Matrix4x4.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderRecords.h"
#include "Modules/ParticleSystem/Geometry/ParticleVertexHelpers.h"

namespace morix
{
class Camera;
class ParticleStore;
struct ParticleRenderScratch;

ParticleCameraState MakeParticleCameraState(Camera& camera);

// The normal bend of render mode mode (0 billboard, 2 horizontal, 3 vertical) for the view V
// and its inverse: with theta = 90 normalDirection 0.017453292 radians, weight cos theta (times
// 0.70710677 for billboards) and offset rotate(V^-1, D sin theta) for the mode's direction D.
// Also the flat billboards' axes. Writes axisA, axisB, normalBend and baseNormal of the snapshot.
void ComputeParticleNormalBend(ParticleSystemRenderMode renderMode, float normalDirection, ParticleRenderSnapshot& snapshot);

// The sort of the store's particles into entries (padded to a multiple of 4 with the last entry):
// mode 1 by view distance (farthest first; particles behind the camera last), 2 oldest in front,
// 3 youngest in front. particleToCamera is the snapshot's; its inverse gives the view origin in
// particle space. Keys compare as their unsigned bit patterns. Returns the entries written.
size_t SortParticles(const Matrix4x4f& particleToCamera, const Matrix4x4f& cameraToParticle, const ParticleStore& store, ParticleSortMode mode,
                     ParticleSortEntry* entries);
// The introspective sort of pairs by key bits: ascending, or descending.
void SortParticleEntries(ParticleSortEntry* entries, size_t count, bool descending);

// The job-side first step: camera velocity into camera space, the sort (sort modes 1 to 3), the
// per-particle colours and sheet frames of the scratch, the sheet values and the normal bend.
void PrepareParticleJob(ParticleGeometryJobRecord& record, ParticleRenderScratch& scratch);
} // namespace morix
