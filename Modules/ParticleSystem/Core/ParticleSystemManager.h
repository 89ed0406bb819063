#pragma once
// The one particle system manager: the generator of automatic random seeds, which a system's
// reset and every restart with automatic seeds draw from, and the fences of the renderer's
// particle geometry work. Made on first use; the module's clean-up destroys it.
//
// Geometry: the renderer schedules its jobs of two kinds (billboards and meshes, trails) through
// the device and reports each kind's CPU fence id (SetGeometryFence, main thread) and job group
// (SetGeometryJob, on the thread that schedules, the render thread with a threaded device).
// WaitForGeometryJobs, before anything writes a particle store again: per kind, the device's wait
// on the CPU fence (after which the job group is known), then the wait for the jobs.
//
// Main thread, but for SetGeometryJob.

#include <cstdint>

#include "Runtime/Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Foundation/Math/Random.h"

namespace morix
{
// The renderer's two kinds of geometry work, each with a fence and a job group: the first the
// billboards and meshes with the shared quad indices, the second the trails.
enum ParticleGeometryKind : int32_t
{
    kParticleGeometryKindFirst = 0,
    kParticleGeometryKindSecond = 1,
    kParticleGeometryKindCount = 2,
};

class ParticleSystemManager
{
public:
    // Seeded with 0.
    ParticleSystemManager() = default;

    XorshiftRandom& GetSeedRandom() { return m_SeedRandom; }

    void SetGeometryFence(ParticleGeometryKind kind, uint32_t cpuFence);
    // Replaces the kind's job group without waiting for the one it had.
    void SetGeometryJob(ParticleGeometryKind kind, const JobGroupHandle& jobs);
    void WaitForGeometryJobs();
    uint32_t GetGeometryFence(ParticleGeometryKind kind) const { return m_GeometryFence[kind]; }

    // The renderer type 8 list's entry that prepares particle geometry after each cull.
    static void RegisterGeometryCallback();
    static void UnregisterGeometryCallback();

private:
    XorshiftRandom m_SeedRandom{0};
    uint32_t m_GeometryFence[kParticleGeometryKindCount] = {};
    JobGroupHandle m_GeometryJob[kParticleGeometryKindCount];
};

ParticleSystemManager& GetParticleSystemManager();
void DestroyParticleSystemManager();
} // namespace morix
