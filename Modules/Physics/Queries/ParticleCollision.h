#pragma once
// ParticleCollision: particles against the physics scene for the particle modules, reached
// through the physics query interface. Particles come in blocks of four (ParticleSegmentGroup
// rows: indices, start x y z, end x y z, radii); whole blocks are rejected by a four-box test
// against the gathered shapes' bounds before any particle is swept.
//
// CollideParticles gathers the candidate shapes once per call with one box overlap of every
// particle's movement, bounded by the parameters' shape limit (height fields kept first), then
// sweeps each particle as a sphere a skin smaller than its radius (0.151 r) over its movement and
// a skin more: a hit records the centre a skin short of where that sphere stops (the particle's
// full sphere touching), a start inside answers at once, pushed out by the depth and the skin
// with the normal reversed, and a start exactly in contact cancels the particle. Records name the collider's and the
// body's (else the collider's) instance IDs; non-kinematic bodies get a push when the collider
// force is above 0.
//
// Read-only on the scene and the colliders, writing only into the caller's arrays: the
// collision and trigger tests may run on jobs while no step runs; ApplyParticleForces is
// main-thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/Managers/PhysicsParticleRecords.h"

namespace physx
{
class PxScene;
}

namespace morix
{
class Collider;

namespace ParticleCollision
{
// The skin of a particle's sphere, as a share of its radius.
constexpr float kSkinFactor = 0.151f;

void CollideParticles(const physx::PxScene& scene, bool hitTriggers, const ParticleStepTime& stepTime, const ParticleSegmentGroup* blocks,
                      size_t blockCount, int32_t particleCount, const ParticleCollisionParameters& parameters,
                      dynamic_array<ParticleCollisionHit>& hits, dynamic_array<ParticleRigidbodyForce>& forces);
// Null entries and entries that are not Rigidbody components are passed over.
void ApplyParticleForces(const dynamic_array<ParticleRigidbodyForce>& forces);
// Every lane's inside flag is written: 1 when the particle's sphere (its radius, at least
// 1e-6) swept over its movement touches a listed collider that is active, has a shape and lies
// under the particles; a still particle is tested where it stands. Null entries are passed over.
void TestParticlesAgainstColliders(ParticleTriggerGroup* blocks, size_t blockCount, Collider* const* colliders, size_t colliderCount);
} // namespace ParticleCollision
} // namespace morix
