#pragma once
// The one mapping of a random word to a number in [0, 1] that all particle code uses: the low
// 23 bits times the float whose bits are 0x34000001, so 0x7FFFFF gives exactly 1.0 and 0 gives
// 0. Never XorshiftRandom::GetFloat, whose mapping differs.
//
// Pure functions; any thread.

#include <bit>
#include <cstdint>

#include "Foundation/Math/Random.h"

namespace morix
{
// 2^-23 rounded up by one unit, so that the largest 23-bit word maps onto 1.0 exactly.
inline constexpr float kParticleRandomScale = std::bit_cast<float>(uint32_t(0x34000001u));

inline float ParticleRandomToFloat01(uint32_t word) { return static_cast<float>(word & 0x7FFFFFu) * kParticleRandomScale; }

// Four words of one step of XorshiftRandom4, each mapped as above.
inline void ParticleRandomToFloat01x4(const uint32_t words[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = ParticleRandomToFloat01(words[i]);
}

// One step of all four lanes, mapped to [0, 1].
inline void DrawParticleRandom01x4(XorshiftRandom4& random, float out[4])
{
    uint32_t words[4];
    random.Get(words);
    ParticleRandomToFloat01x4(words, out);
}

// One step of a single generator, mapped to [0, 1].
inline float DrawParticleRandom01(XorshiftRandom& random) { return ParticleRandomToFloat01(random.Get()); }
} // namespace morix
