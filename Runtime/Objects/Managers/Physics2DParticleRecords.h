#pragma once
// The records the particle system's collision and trigger modules exchange with 2D physics,
// with the field order and widths both sides bind to. The particle modules fill the inputs and
// read the outputs; 2D physics sweeps the particles against its colliders. Force records are
// ForceAtPoint2D (ModuleInterfaces.h), handed back through the 2D interface's force slot.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// Four particles side by side; a lane without a particle carries the particle count as index.
struct ParticleSegmentGroup
{
    int32_t index[4];
    float startX[4];
    float startY[4];
    float startZ[4];
    float endX[4];
    float endY[4];
    float endZ[4];
    float radius[4];
};
static_assert(sizeof(ParticleSegmentGroup) == 128 && offsetof(ParticleSegmentGroup, radius) == 112);

// The collision module's settings, copied for the sweep: "collidesWith", "maxCollisionShapes",
// "colliderForce" (at least 0) and the four flags "collidesWithDynamic" (off unless the module's
// quality is the highest), "multiplyColliderForceByParticleSize",
// "multiplyColliderForceByParticleSpeed" and "multiplyColliderForceByCollisionAngle".
struct ParticleWorldCollisionParams
{
    int32_t collidesWith = -1;
    int32_t maxCollisionShapes = 0;
    float colliderForce = 0.0f;
    bool collidesWithDynamic = false;
    bool multiplyColliderForceByParticleSize = false;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByCollisionAngle = false;
};
static_assert(sizeof(ParticleWorldCollisionParams) == 16 && offsetof(ParticleWorldCollisionParams, collidesWithDynamic) == 12);

// The particle step's length in four equal lanes (1 / step turns a displacement into a velocity).
struct alignas(16) ParticleStepTime
{
    float lanes[4];
};
static_assert(sizeof(ParticleStepTime) == 16);

// One colliding particle.
struct ParticleCollisionHit
{
    int32_t particleIndex;
    Vector3f start;
    // (end - start) in x and y over its length, z 0; zero for a particle that hardly moved.
    Vector3f direction;
    // From the surface toward the particle, z 0.
    Vector3f normal;
    // The particle's centre at impact pushed out of the surface; z the start's.
    Vector3f position;
    int32_t colliderInstanceID;
    // The collider's attached Rigidbody2D, else the collider itself.
    int32_t bodyInstanceID;
};
static_assert(sizeof(ParticleCollisionHit) == 60 && offsetof(ParticleCollisionHit, colliderInstanceID) == 52);

// The trigger test's group: a segment group's layout, then one inside flag per lane.
struct ParticleTriggerGroup
{
    ParticleSegmentGroup segments;
    int32_t inside[4];
};
static_assert(sizeof(ParticleTriggerGroup) == 144);

// What the particle-collision slot of the 2D interface takes: the step, the groups (the
// particle count marks empty lanes), the settings and the two arrays appended to.
struct ForceAtPoint2D;
struct ParticleWorldCollisionArguments
{
    const ParticleStepTime* stepTime = nullptr;
    const ParticleSegmentGroup* groups = nullptr;
    size_t groupCount = 0;
    int32_t particleCount = 0;
    const ParticleWorldCollisionParams* params = nullptr;
    dynamic_array<ParticleCollisionHit>* hits = nullptr;
    dynamic_array<ForceAtPoint2D>* forces = nullptr;
};

// What the particle-trigger slot takes: the groups whose inside flags it sets and the colliders
// (Collider2D components; others are passed over) the caller chose.
class Component;
struct ParticleTriggerArguments
{
    ParticleTriggerGroup* groups = nullptr;
    size_t groupCount = 0;
    Component* const* colliders = nullptr;
    size_t colliderCount = 0;
};
} // namespace morix
