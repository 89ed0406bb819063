#pragma once
// The per-particle values one geometry job works from, owned by the job for its duration: one
// colour per particle always, one sheet frame value (0..1) per particle when the texture sheet
// animates, one sort entry per particle when the renderer sorts. Counts are the particle count
// rounded up to 4 (the writers take four particles at a time); blocks are 16-byte aligned under
// the TempJob label; 0 particles take nothing.
//
// The job's thread only.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Modules/ParticleSystem/Geometry/ParticleVertexHelpers.h"

namespace morix
{
struct ParticleRenderScratch
{
    ColorRGBA32* colors = nullptr;
    float* animationValues = nullptr;
    ParticleSortEntry* sortEntries = nullptr;
    // The particle count rounded up to 4.
    size_t capacity = 0;
    // The sorted entries written (a multiple of 4), 0 without sorting.
    size_t sortedCount = 0;

    // False (nothing held) when memory ran out.
    bool Allocate(size_t particleCount, bool animated, bool sorted);
    void Release();
};
} // namespace morix
