#pragma once
// The records one step hands through the solvers: the step itself, the solver's copies of body
// poses and velocities, what the joints read, and the step timings the world keeps.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
// Milliseconds of the last step.
struct b2Profile
{
    float step;
    float collide;
    float solve;
    float solveInit;
    float solveVelocity;
    float solvePosition;
    float broadphase;
    float solveTOI;
};

struct b2TimeStep
{
    float dt;
    // 0 when dt is 0.
    float inv_dt;
    // This step's dt over the previous one's, rescaling the stored impulses.
    float dtRatio;
    int32_t velocityIterations;
    int32_t positionIterations;
    bool warmStarting;
};

// Centre of mass and angle.
struct b2Position
{
    b2Vec2 c;
    float a;
};

struct b2Velocity
{
    b2Vec2 v;
    float w;
};

// What the joints' solving operations read and write.
struct b2SolverData
{
    b2TimeStep step;
    b2Position* positions;
    b2Velocity* velocities;
};
} // namespace morix
