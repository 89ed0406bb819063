/*
 * Owns the four random generators of the legacy particle system and the functions that return them
 * to their starting seeds. Each user has its own generator, so draws for one purpose do not shift
 * the sequence of another.
 */
#include "Modules/ParticlesLegacy/Particles/LegacyParticleRandom.h"

#include "Foundation/Callbacks/EngineCallbacks.h"

namespace morix
{
namespace
{
// Seeded at start-up with their numbers; after every scene load they start again from there.
XorshiftRandom s_AnimatorRandom(kLegacyAnimatorGenerator);
XorshiftRandom s_EllipsoidRandom(kLegacyEllipsoidGenerator);
XorshiftRandom s_MeshRandom(kLegacyMeshGenerator);
XorshiftRandom s_EmissionRandom(kLegacyEmissionGenerator);
} // namespace

XorshiftRandom& GetLegacyParticleGenerator(LegacyParticleGenerator generator)
{
    switch (generator)
    {
        case kLegacyAnimatorGenerator: return s_AnimatorRandom;
        case kLegacyEllipsoidGenerator: return s_EllipsoidRandom;
        case kLegacyMeshGenerator: return s_MeshRandom;
        case kLegacyEmissionGenerator: break;
    }
    // The emission generator also serves any value outside the enum, so a valid reference is
    // returned in every case.
    return s_EmissionRandom;
}

void ResetParticleAnimatorRandom() { s_AnimatorRandom.SetSeed(kLegacyAnimatorGenerator); }
void ResetEllipsoidEmitterRandom() { s_EllipsoidRandom.SetSeed(kLegacyEllipsoidGenerator); }
void ResetMeshEmitterRandom() { s_MeshRandom.SetSeed(kLegacyMeshGenerator); }
void ResetParticleEmissionRandom() { s_EmissionRandom.SetSeed(kLegacyEmissionGenerator); }

// The callback takes no arguments, which is why each generator has its own reset function. Removal
// needs the same function pointer.
void AddLevelLoadedReseed(void (*reseed)()) { GetEngineCallbacks().sceneIntegrated.Register(reseed); }

void RemoveLevelLoadedReseed(void (*reseed)()) { GetEngineCallbacks().sceneIntegrated.Unregister(reseed); }
} // namespace morix
