#pragma once
// The one way the solver reaches the component that owns a body (a body's user data): the mass
// computation asks the owner which mass, inertia and centre to use, and lets it rebuild its
// constraints afterwards. No record installed, or a body without an owner (the ground body):
// the computed mass is used as it stands and nothing is called.

#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
// Automatic mass keeps the computed mass within these bounds.
constexpr float b2_minAutomaticMass = 0.0001f;
constexpr float b2_maxAutomaticMass = 1000000.0f;

// What the fixtures add up to.
struct b2ComputedMass
{
    // Total mass, 1 when no fixture has any.
    float mass;
    // mass clamped to the automatic bounds: what an owner with automatic mass stores as its own.
    float automaticMass;
    // Body-local centre of mass.
    b2Vec2 center;
    // Sum of the fixtures' inertias about the body origin.
    float inertiaSum;
};

// The owner's answer.
struct b2OwnerMass
{
    // The body's mass (after an automatic owner stored automaticMass as its own).
    float mass;
    bool automatic;
    bool hasInertia;
    float inertia;
    bool hasCenter;
    b2Vec2 center;
};

struct b2BodyOwnerHooks
{
    b2OwnerMass (*ResolveMass)(void* owner, const b2ComputedMass& computed, bool fixedRotation);
    // May destroy and create joints, and call SetFixedRotation with the value the body has.
    void (*UpdateConstraints)(void* owner, bool skipJoints);
};

// Process-wide, like the tuning values; null removes the record.
void SetBodyOwnerHooks(const b2BodyOwnerHooks* hooks);
const b2BodyOwnerHooks* GetBodyOwnerHooks();
} // namespace morix
