/*
 * Advances one group of linked bodies through a step, working on copies of their poses and
 * velocities. The Add methods fill the island and give each body its index, then Solve runs a
 * whole step or SolveTOI the sub-step after a time-of-impact event. Both copy the body state into
 * m_positions and m_velocities, let the constraint solvers edit those arrays, integrate, and write
 * the result back to the bodies. Contact i of the island and velocity constraint i of the contact
 * solver belong together, which Report relies on. SolveTOI leaves out joints, forces and damping.
 */
#include "Modules/Physics2D/Solver/Dynamics/Island.h"

#include <cmath>

#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Common/StackAllocator.h"
#include "Modules/Physics2D/Solver/Common/Timer.h"
#include "Modules/Physics2D/Solver/Dynamics/ContactSolver.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"
#include "Modules/Physics2D/Solver/Dynamics/WorldCallbacks.h"

namespace morix
{
namespace
{
template<typename T>
T* TakeArray(b2StackAllocator* allocator, int32_t count)
{
    // A negative count is taken as zero rather than passed on as a negative size. No constructors
    // run here, so the entries hold nothing usable until Add or a solve writes them.
    return static_cast<T*>(allocator->Allocate((count > 0 ? count : 0) * int32_t(sizeof(T))));
}

bool Finite(const b2Position& p, const b2Velocity& v) { return p.c.IsValid() && b2IsValid(p.a) && v.v.IsValid() && b2IsValid(v.w); }
} // namespace

b2Island::b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator,
                   b2ContactListener* listener)
    : m_allocator(allocator)
    , m_listener(listener)
    , m_bodyCount(0)
    , m_jointCount(0)
    , m_contactCount(0)
    , m_bodyCapacity(bodyCapacity)
    , m_contactCapacity(contactCapacity)
    , m_jointCapacity(jointCapacity)
{
    // The destructor has to mirror this order, because a stack allocator takes back its top entry
    // first; an array added here needs its Free at the mirrored place.
    m_bodies = TakeArray<b2Body*>(allocator, bodyCapacity);
    m_contacts = TakeArray<b2Contact*>(allocator, contactCapacity);
    m_joints = TakeArray<b2Joint*>(allocator, jointCapacity);
    m_velocities = TakeArray<b2Velocity>(allocator, bodyCapacity);
    m_positions = TakeArray<b2Position>(allocator, bodyCapacity);
}

b2Island::~b2Island()
{
    m_allocator->Free(m_positions);
    m_allocator->Free(m_velocities);
    m_allocator->Free(m_joints);
    m_allocator->Free(m_contacts);
    m_allocator->Free(m_bodies);
}

void b2Island::IntegratePositions(float h)
{
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Vec2 c = m_positions[i].c;
        float a = m_positions[i].a;
        b2Vec2 v = m_velocities[i].v;
        float w = m_velocities[i].w;

        // The limits bound the distance and angle of one step, whatever the step's length.
        const b2Vec2 translation = h * v;
        // The squares are compared, so the root is taken only when the limit is exceeded. With a
        // limit of 2 and a translation of 8, v is scaled by 0.25 and the body moves 2.
        if (b2Dot(translation, translation) > b2_maxTranslationSquared)
            v *= b2_maxTranslation / translation.Length();
        const float rotation = h * w;
        if (rotation * rotation > b2_maxRotationSquared)
            w *= b2_maxRotation / std::fabs(rotation);

        c += h * v;
        a += h * w;
        m_positions[i].c = c;
        m_positions[i].a = a;
        // The limited velocities are stored too, so a capped body really loses speed instead of
        // just moving less in this step.
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }
}

bool b2Island::WriteBack(int32_t i)
{
    b2Body* body = m_bodies[i];
    // The test comes before the sweep's end pose is overwritten, so c and a are still the last
    // finite ones. SolveTOI may already have put a solved, non-finite pose into c0 and a0, which
    // is why these are reset as well.
    if (!Finite(m_positions[i], m_velocities[i]))
    {
        // A NaN or infinity would spread through every contact of the island next step: the
        // body keeps its last finite pose and stops.
        body->m_sweep.c0 = body->m_sweep.c;
        body->m_sweep.a0 = body->m_sweep.a;
        body->m_flags &= ~b2Body::e_awakeFlag;
        body->m_sleepTime = 0.0f;
        body->m_linearVelocity.SetZero();
        body->m_angularVelocity = 0.0f;
        body->m_force.SetZero();
        body->m_torque = 0.0f;
        body->SynchronizeTransform();
        return false;
    }
    body->m_sweep.c = m_positions[i].c;
    body->m_sweep.a = m_positions[i].a;
    body->m_linearVelocity = m_velocities[i].v;
    body->m_angularVelocity = m_velocities[i].w;
    body->SynchronizeTransform();
    return true;
}

void b2Island::Solve(b2Profile* profile, const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep)
{
    b2Timer timer;
    const float h = step.dt;

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* body = m_bodies[i];
        const b2Vec2 c = body->m_sweep.c;
        const float a = body->m_sweep.a;
        b2Vec2 v = body->m_linearVelocity;
        float w = body->m_angularVelocity;

        // c0 and a0 keep the pose at the start of the step, while WriteBack later moves c and a to
        // its end.
        body->m_sweep.c0 = body->m_sweep.c;
        body->m_sweep.a0 = body->m_sweep.a;

        // Kinematic bodies keep the velocity they were given. Velocities are advanced before
        // IntegratePositions uses them (semi-implicit Euler), which is more stable than moving
        // with the old velocity.
        if (body->m_type == b2_dynamicBody)
        {
            v += h * (body->m_invMass * body->m_force + body->m_gravityScale * gravity);
            w += h * body->m_invI * body->m_torque;
            // The exact solution of dv/dt + c·v = 0 would need an exponential; this Padé form
            // stays stable for large c·h.
            v *= 1.0f / (1.0f + h * body->m_linearDamping);
            // With c·h = 3 the factor is 1 / 4 = 0.25, where the explicit form 1 - 3 = -2 would
            // reverse the velocity and double it.
            w *= 1.0f / (1.0f + h * body->m_angularDamping);
        }

        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }

    timer.Reset();
    b2SolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.step = step;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    contactSolverDef.allocator = m_allocator;

    b2ContactSolver contactSolver(&contactSolverDef);
    contactSolver.InitializeVelocityConstraints();
    if (step.warmStarting)
        contactSolver.WarmStart();
    // Joints read and rewrite the same velocity array, so they build on the contacts' warm start.
    // They find the warm starting flag in solverData.step.
    for (int32_t i = 0; i < m_jointCount; ++i)
        m_joints[i]->InitVelocityConstraints(solverData);
    profile->solveInit = timer.GetMilliseconds();

    timer.Reset();
    for (int32_t iteration = 0; iteration < step.velocityIterations; ++iteration)
    {
        // The constraint solved last is met best, so contacts follow the joints and
        // non-penetration wins where the two disagree.
        for (int32_t j = 0; j < m_jointCount; ++j)
            m_joints[j]->SolveVelocityConstraints(solverData);
        contactSolver.SolveVelocityConstraints();
    }
    // The final impulses go back to the contacts to warm start the next step, so this has to
    // follow the last velocity iteration.
    contactSolver.StoreImpulses();
    profile->solveVelocity = timer.GetMilliseconds();

    // This call falls between the two timings and is counted in neither.
    IntegratePositions(h);

    timer.Reset();
    bool positionSolved = false;
    for (int32_t iteration = 0; iteration < step.positionIterations; ++iteration)
    {
        const bool contactsOkay = contactSolver.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int32_t j = 0; j < m_jointCount; ++j)
        {
            // The joint is solved before the && is evaluated; calling it inside the expression
            // would skip the remaining joints after the first one out of tolerance.
            const bool jointOkay = m_joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            // The flag stays false when the iterations run out or positionIterations is 0, and the
            // island then cannot fall asleep below.
            positionSolved = true;
            break;
        }
    }

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        if (m_bodies[i]->m_type != b2_staticBody)
            WriteBack(i);
    }
    profile->solvePosition = timer.GetMilliseconds();

    // The bodies are already written back, so the listener sees their new poses and velocities.
    Report(contactSolver.m_velocityConstraints);

    if (allowSleep)
    {
        float minSleepTime = b2_maxFloat;
        const float linTolSqr = b2_linearSleepTolerance * b2_linearSleepTolerance;
        const float angTolSqr = b2_angularSleepTolerance * b2_angularSleepTolerance;

        for (int32_t i = 0; i < m_bodyCount; ++i)
        {
            b2Body* body = m_bodies[i];
            if (body->m_type == b2_staticBody)
                continue;
            // One restless body, or one that forbids automatic sleep, sets the minimum to 0 and
            // b2Min keeps it there. Sleep times of 0.7, 0.9 and 0 give 0, so the whole island
            // stays awake.
            if ((body->m_flags & b2Body::e_autoSleepFlag) == 0 || body->m_angularVelocity * body->m_angularVelocity > angTolSqr ||
                b2Dot(body->m_linearVelocity, body->m_linearVelocity) > linTolSqr)
            {
                body->m_sleepTime = 0.0f;
                minSleepTime = 0.0f;
            }
            else
            {
                body->m_sleepTime += h;
                minSleepTime = b2Min(minSleepTime, body->m_sleepTime);
            }
        }

        if (minSleepTime >= b2_timeToSleep && positionSolved)
        {
            for (int32_t i = 0; i < m_bodyCount; ++i)
                m_bodies[i]->SetAwake(false);
        }
    }
}

// Both indices are island indices, as Add assigned them, and must be below m_bodyCount.
void b2Island::SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        const b2Body* body = m_bodies[i];
        m_positions[i].c = body->m_sweep.c;
        m_positions[i].a = body->m_sweep.a;
        m_velocities[i].v = body->m_linearVelocity;
        m_velocities[i].w = body->m_angularVelocity;
    }

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.allocator = m_allocator;
    contactSolverDef.step = subStep;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    b2ContactSolver contactSolver(&contactSolverDef);

    for (int32_t i = 0; i < subStep.positionIterations; ++i)
    {
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB))
            break;
    }

    // The solved poses of the event's bodies start the rest of their motion.
    m_bodies[toiIndexA]->m_sweep.c0 = m_positions[toiIndexA].c;
    m_bodies[toiIndexA]->m_sweep.a0 = m_positions[toiIndexA].a;
    m_bodies[toiIndexB]->m_sweep.c0 = m_positions[toiIndexB].c;
    m_bodies[toiIndexB]->m_sweep.a0 = m_positions[toiIndexB].a;

    // The velocity constraints are set up only now, so that they see the corrected poses. There is
    // no WarmStart or StoreImpulses in this method: the sub-step's impulses are not carried over
    // to the next step.
    contactSolver.InitializeVelocityConstraints();
    for (int32_t i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocityConstraints();

    IntegratePositions(subStep.dt);
    for (int32_t i = 0; i < m_bodyCount; ++i)
        WriteBack(i);

    Report(contactSolver.m_velocityConstraints);
}

void b2Island::Report(const b2ContactVelocityConstraint* constraints)
{
    if (m_listener == nullptr)
        return;
    for (int32_t i = 0; i < m_contactCount; ++i)
    {
        b2Contact* contact = m_contacts[i];
        const b2ContactVelocityConstraint& vc = constraints[i];
        b2ContactImpulse impulse;
        impulse.count = vc.pointCount;
        for (int32_t j = 0; j < b2_maxManifoldPoints; ++j)
        {
            // Slots beyond pointCount are zeroed, so a listener that reads the whole array finds
            // defined values.
            impulse.normalImpulses[j] = j < vc.pointCount ? vc.points[j].normalImpulse : 0.0f;
            impulse.tangentImpulses[j] = j < vc.pointCount ? vc.points[j].tangentImpulse : 0.0f;
        }
        // The impulse is a local, so its address is valid only during the call.
        m_listener->PostSolve(contact, &impulse);
    }
}
} // namespace morix
