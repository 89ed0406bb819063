#pragma once
// Particle trails drawn: for a system whose trail module is on, one strip behind every particle
// from its recorded ring (per-particle mode: the particle's position, then its points newest to
// oldest) or ribbons through the particles ordered by group and age (ribbon r takes the r-th,
// (r + count)-th, ... particles). Every strip goes through the shared strip builder's
// preparation and is written as vertex pairs with the trail's width and colour curves; each
// strip repeats its first and last vertex so that strips follow each other in one triangle
// strip joined by degenerate triangles. Pieces of fewer than two points write filler vertices
// at the origin.
//
// PrepareParticleTrailJobs (Renderer/ParticleGeometryJobs.h; main thread, after the particle geometry preparation of a camera)
// reserves every trailing renderer's vertices in one chunk of the device's dynamic geometry and
// schedules one trail job per system; a job writes at most its reserved range (a ring count
// that disagrees with the reservation leaves the particles that do not fit out, the rest of the
// range degenerate, with one error) and then drops its reference to the store.
//
// The jobs: the device's geometry-job workers; they read the store and the module block.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class MinMaxCurve;
class MinMaxGradient;
class ParticleStore;
class ParticleSystemModules;
class TrailModule;
struct StripBuildBuffer;

struct ParticleTrailJobRecord
{
    MemoryLabel label = kMemDefault;
    // One reference held on both.
    ParticleStore* store = nullptr;
    ParticleSystemModules* modules = nullptr;
    // Points into the strip builder's space, and its vertices out to world space.
    Matrix4x4f stripSpace;
    Matrix4x4f output;
    Matrix4x4f localToWorld;
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    bool meshMode = false;
    // World-space points of a local-space system: the head goes through localToWorld.
    bool headTransform = false;
    // Set once the job has written an error about its reservation.
    bool reported = false;
};

struct TrailParticleInfo
{
    const MinMaxCurve* widthOverTrail = nullptr;
    const MinMaxGradient* colorOverTrail = nullptr;
    float widthRandom = 0.0f;
    float colorRandom = 0.0f;
    float width = 1.0f;
    ColorRGBA32 color{255, 255, 255, 255};
};

// One particle's trail values: its width (1, or its size with sizeAffectsWidth, times scale),
// its two draws and its colour (white, or its current colour with inheritParticleColor, times
// colorOverLifetime at its normalised age).
void ComputeTrailParticleInfo(TrailParticleInfo& info, const ParticleStore& store, size_t index, const ParticleTrailJobRecord& record,
                              float scale);

// The vertices a system's trails take: per particle 2 (c + 2) for each ring of c >= 1 points;
// ribbons 2 (ribbonCount + n), doubled when ribbons split by sub-emitter.
uint64_t CountParticleTrailVertices(const ParticleStore& store, const TrailModule& trail);

// The two or three vertices of prepared point k of n with the given width, u and colour.
void EmitTrailPoint(uint64_t k, uint8_t*& cursor, const Matrix4x4f& output, const StripBuildBuffer& buffer, float width, float u,
                    ColorRGBA32 color);
void EmitTrailPointLit(uint64_t k, uint8_t*& cursor, const Matrix4x4f& output, const StripBuildBuffer& buffer, float width, float u,
                       ColorRGBA32 color);

// Writes a system's trails into vertexCount reserved vertices (24 bytes each, 52 lit); returns
// the vertices written before the zeroed rest.
uint32_t WriteParticleTrails(ParticleTrailJobRecord& record, uint8_t* vertices, uint32_t vertexCount);
} // namespace morix
