#pragma once
// Per-particle random numbers without stored state: a module recomputes a particle's draw
// from the particle's own seed plus a constant of its own, so the particle gets the same value
// every step of its life. The generator is a fresh xorshift128 seeded with seed + constant;
// its first draw is the value, the second and third the further values of a three-axis
// setting. Four particles at a time.
//
// Pure functions; any thread.

#include <cstdint>

#include "Foundation/Math/Random.h"
#include "Modules/ParticleSystem/Values/ParticleRandom.h"

namespace morix
{
// The first draw of XorshiftRandom(seed + constant), mapped to [0, 1].
inline float ParticleRandom01(uint32_t seed, uint32_t constant)
{
    XorshiftRandom random(seed + constant);
    return DrawParticleRandom01(random);
}

// The first `count` draws (1 to 3) of XorshiftRandom(seed + constant), mapped to [0, 1].
inline void ParticleRandom01Draws(uint32_t seed, uint32_t constant, int count, float out[3])
{
    XorshiftRandom random(seed + constant);
    for (int i = 0; i < count; ++i)
        out[i] = DrawParticleRandom01(random);
}

// Four consecutive particles' first draws.
inline void ParticleRandom01x4(const uint32_t seeds[4], uint32_t constant, float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = ParticleRandom01(seeds[i], constant);
}

// Fills an XorshiftRandom4 from four explicit seeds, one per lane: the first word row is the
// seeds, each later row the row before with every word w replaced by w * 1812433253 + 1.
inline void SeedRandomLanes(XorshiftRandom4& random, const uint32_t seeds[4]) { random.SetLaneSeeds(seeds); }
} // namespace morix
