#pragma once
// The four module-wide generators of old content's particles, each shared by every object of its
// class, which restart from their seeds after every scene load (the class initialisations add
// the reseeds to the level-loaded list, sceneIntegrated; the class clean-ups remove them): the
// animator's random force (2), the ellipsoid shape (3), the mesh shape (4) and the emission
// amounts (5).
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Random.h"

namespace morix
{
enum LegacyParticleGenerator : uint32_t
{
    kLegacyAnimatorGenerator = 2,
    kLegacyEllipsoidGenerator = 3,
    kLegacyMeshGenerator = 4,
    kLegacyEmissionGenerator = 5,
};

// The generator of a class; its seed is its number.
XorshiftRandom& GetLegacyParticleGenerator(LegacyParticleGenerator generator);
// A draw in [0, 1]: the low 23 bits of the next word times the float of bits 0x34000001.
inline float LegacyRandomFloat(XorshiftRandom& random) { return random.GetFloat(); }
// a * r + b * (1 - r), written out as the emitters use it.
inline float LegacyBlend(float a, float b, float r) { return a * r + b * (1.0f - r); }

// The reseeds the class initialisations put into the level-loaded list.
void ResetParticleAnimatorRandom();
void ResetEllipsoidEmitterRandom();
void ResetMeshEmitterRandom();
void ResetParticleEmissionRandom();

// Adds a reseed to the level-loaded list (no duplicate check), and removes the first entry of it
// without user data, keeping the order of the later ones.
void AddLevelLoadedReseed(void (*reseed)());
void RemoveLevelLoadedReseed(void (*reseed)());
} // namespace morix
