#pragma once
// Particles against the 2D world: the particle system's collision module sweeps its particles,
// four at a time, as circles against the colliders, and its trigger module asks which particle
// segments start inside or cross a chosen list of colliders. Both only read the solver world:
// no transform sync, temporaries on the calling thread's allocator, contacts in a private block
// allocator, output only into the arrays handed in. Any thread, several calls at once, never
// while the 2D world steps or changes.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/Managers/Physics2DParticleRecords.h"

namespace morix
{
class Collider2D;
struct ForceAtPoint2D;

class ParticleCollision2D
{
public:
    // Appends a hit per colliding particle and, in play mode, a force per particle that hit a
    // collider on a dynamic body while the collider force is above 0.
    static void CollideParticles(const ParticleStepTime& stepTime, const ParticleSegmentGroup* groups, size_t groupCount,
                                 int32_t particleCount, const ParticleWorldCollisionParams& params,
                                 dynamic_array<ParticleCollisionHit>& hits, dynamic_array<ForceAtPoint2D>& forces);
    // Sets (never clears) the inside flag of every lane whose segment starts inside or crosses
    // the first child of a listed collider's fixture.
    static void TestParticleTriggers(ParticleTriggerGroup* groups, size_t groupCount, Collider2D* const* colliders, size_t colliderCount);

    // The interface's particle slots: the argument records unpacked.
    static void CollideParticles(const ParticleWorldCollisionArguments& arguments);
    static void TestParticleTriggers(const ParticleTriggerArguments& arguments);
};
} // namespace morix
