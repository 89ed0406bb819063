#pragma once
// The records the particle system's collision and trigger modules exchange with 3D physics
// through the physics query interface (ModuleInterfaces.h). The particle blocks, the step time,
// the collision settings and the collision record are the ones the 2D world takes too
// (Physics2DParticleRecords.h); only the force record differs: it names a Rigidbody.

#include <cstddef>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Managers/Physics2DParticleRecords.h"

namespace morix
{
class Component;

// The collision module's settings: layer mask, the most collision shapes gathered, the collider
// force and the four flags (collide with dynamic colliders, force by size, speed and angle).
using ParticleCollisionParameters = ParticleWorldCollisionParams;

// One push of particles on a Rigidbody: the force at a world point, applied in force mode.
struct ParticleRigidbodyForce
{
    Vector3f force;
    Vector3f point;
    Component* rigidbody = nullptr;
};
static_assert(sizeof(ParticleRigidbodyForce) == 32 && offsetof(ParticleRigidbodyForce, rigidbody) == 24);
} // namespace morix
