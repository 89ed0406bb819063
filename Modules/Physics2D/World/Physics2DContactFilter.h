#pragma once
// The world's solver contact filter, in place of the solver's category and mask test: both
// colliders enabled; two non-dynamic bodies only with a full-kinematic body or a sensor; the
// layer collision matrix, or in its place the collider mask of an effector either collider
// feeds; the pairs told to ignore each other. Fixtures that belong to no
// collider keep the solver's own test.
//
// Main thread (inside the solver step).

#include "Modules/Physics2D/Solver/Dynamics/WorldCallbacks.h"

namespace morix
{
class Physics2DWorld;

class Physics2DContactFilter final : public b2ContactFilter
{
public:
    explicit Physics2DContactFilter(const Physics2DWorld& world) : m_World(world) {}

    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

private:
    const Physics2DWorld& m_World;
};
} // namespace morix
