#pragma once
// The one particle system manager: for now the generator of automatic random seeds, which a
// system's reset and every restart with automatic seeds draw from. Made on first use; the
// module's clean-up destroys it.
//
// Main thread.

#include "Runtime/Foundation/Math/Random.h"

namespace morix
{
class ParticleSystemManager
{
public:
    // Seeded with 0.
    ParticleSystemManager() = default;

    XorshiftRandom& GetSeedRandom() { return m_SeedRandom; }

private:
    XorshiftRandom m_SeedRandom{0};
};

ParticleSystemManager& GetParticleSystemManager();
void DestroyParticleSystemManager();
} // namespace morix
