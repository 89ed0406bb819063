#pragma once
// Two-dimensional gradient noise: Perlin's improved noise sampled in the plane z = 0,
// mirrored about both axes. The raw value lies roughly in -1..1 and is 0 at every integer
// lattice point. Any thread; no state.

#include <cstdint>

namespace morix
{
float PerlinNoise2D(float x, float y);

// The 512-entry permutation: Perlin's reference permutation of 0..255 twice over.
const int32_t* GetPerlinPermutation();
constexpr int kPerlinPermutationSize = 512;
} // namespace morix
