#pragma once
// Two bodies' entries of the island's solver arrays, so that a joint's three solving calls can be
// run one by one and their effect read off the arrays.

#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix::test
{
struct SolverPair
{
    // Gives the bodies island indices 0 and 1 and copies their poses and velocities in.
    SolverPair(b2Body* a, b2Body* b, float dt = 1.0f / 60.0f, bool warmStarting = true)
    {
        b2Body* bodies[2] = {a, b};
        for (int32_t i = 0; i < 2; ++i)
        {
            bodies[i]->m_islandIndex = i;
            positions[i] = b2Position{bodies[i]->m_sweep.c, bodies[i]->m_sweep.a};
            velocities[i] = b2Velocity{bodies[i]->m_linearVelocity, bodies[i]->m_angularVelocity};
        }
        data.step = b2TimeStep{dt, dt > 0.0f ? 1.0f / dt : 0.0f, 1.0f, 8, 3, warmStarting};
        data.positions = positions;
        data.velocities = velocities;
    }

    b2Position positions[2];
    b2Velocity velocities[2];
    b2SolverData data;
};
} // namespace morix::test
