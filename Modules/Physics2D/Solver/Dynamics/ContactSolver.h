#pragma once
// Sequential impulses for the touching contacts of one island: warm-started from the impulses the
// contacts kept, friction then the normal constraint (two points at once by the block solver),
// and Baumgarte position correction. It works on the island's arrays, never on the bodies.

#include <cstdint>

#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Common/Math.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/TimeStep.h"

namespace morix
{
class b2Contact;
class b2StackAllocator;

struct b2ContactSolverDef
{
    b2TimeStep step;
    b2Contact** contacts;
    int32_t count;
    b2Position* positions;
    b2Velocity* velocities;
    b2StackAllocator* allocator;
};

struct b2VelocityConstraintPoint
{
    b2Vec2 rA;
    b2Vec2 rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
};

struct b2ContactVelocityConstraint
{
    b2VelocityConstraintPoint points[b2_maxManifoldPoints];
    b2Vec2 normal;
    b2Mat22 normalMass;
    b2Mat22 K;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    float tangentSpeed;
    int32_t pointCount;
    int32_t contactIndex;
};

struct b2ContactPositionConstraint
{
    b2Vec2 localPoints[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    b2Manifold::Type type;
    float radiusA, radiusB;
    int32_t pointCount;
};

class b2ContactSolver
{
public:
    // Both constraint arrays come from the def's stack allocator: destroy the solver before
    // anything allocated after it from the same stack is freed.
    explicit b2ContactSolver(b2ContactSolverDef* def);
    ~b2ContactSolver();
    b2ContactSolver(const b2ContactSolver&) = delete;
    b2ContactSolver& operator=(const b2ContactSolver&) = delete;

    void InitializeVelocityConstraints();
    void WarmStart();
    void SolveVelocityConstraints();
    void StoreImpulses();
    // True when no point was deeper than three slops before its correction.
    bool SolvePositionConstraints();
    // Only the event's two bodies move; true when no point was deeper than 1.5 slops.
    bool SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB);

    b2TimeStep m_step;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    b2StackAllocator* m_allocator;
    b2ContactPositionConstraint* m_positionConstraints;
    b2ContactVelocityConstraint* m_velocityConstraints;
    b2Contact** m_contacts;
    int32_t m_count;
};
} // namespace morix
