/*
 * Creates and destroys joints of each supported kind and holds math that several of them share.
 * Create picks the concrete class from the def's type tag and constructs it in a block from the
 * allocator; Destroy uses the joint's stored type to find that block's size again, so Create and
 * BlockSize have to list the same kinds. The two free functions build a mass matrix and replay
 * stored impulses for joints that act on both a point and an angle.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

#include <new>

#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/DistanceJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/FrictionJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/GearJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/MotorJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/MouseJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/PulleyJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/PrismaticJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/RevoluteJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/RopeJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WeldJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WheelJoint.h"

namespace morix
{
namespace
{
// The cast relies on def->type: Def has to be the struct the def really is, or the constructor
// would read fields that aren't there. A failed allocation gives null before anything is
// constructed.
template<typename Kind, typename Def>
b2Joint* Make(const b2JointDef* def, b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(int32_t(sizeof(Kind)));
    if (memory == nullptr)
        return nullptr;
    return new (memory) Kind(static_cast<const Def*>(def));
}
} // namespace

b2Mat33 b2PointAngleMass(const b2Vec2& rA, const b2Vec2& rB, float mA, float mB, float iA, float iB)
{
    b2Mat33 K;
    // K turns an impulse into the relative velocity change it causes, so the motor joint inverts
    // its block before use. Arms (0, 1) and (0, -1) with all inverse masses and inertias 1 give
    // ex.x = 4 but ey.y = 2: a push along x also spins the bodies, one along y doesn't.
    K.ex.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    K.ey.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    K.ez.x = -rA.y * iA - rB.y * iB;
    K.ex.y = K.ey.x;
    K.ey.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    K.ez.y = rA.x * iA + rB.x * iB;
    K.ex.z = K.ez.x;
    K.ey.z = K.ez.y;
    K.ez.z = iA + iB;
    return K;
}

void b2WarmStartPointAngle(const b2SolverData& data, const b2Vec2& rA, const b2Vec2& rB, float mA, float mB, float iA, float iB,
                           b2Vec2& linearImpulse, float& angularImpulse, b2Vec2& vA, float& wA, b2Vec2& vB, float& wB)
{
    if (!data.step.warmStarting)
    {
        // Clearing matters although no velocity changes here: the iterations add to these sums,
        // and old values would count as impulse already applied.
        linearImpulse.SetZero();
        angularImpulse = 0.0f;
        return;
    }
    // Rescales for a changed step length. A stored 4 with dtRatio 0.5 is applied as 2, and 2 stays
    // as the sum the iterations build on.
    linearImpulse *= data.step.dtRatio;
    angularImpulse *= data.step.dtRatio;
    const b2Vec2 P = linearImpulse;
    vA -= mA * P;
    wA -= iA * (b2Cross(rA, P) + angularImpulse);
    vB += mB * P;
    wB += iB * (b2Cross(rB, P) + angularImpulse);
}

b2Joint::b2Joint(const b2JointDef* def)
    : m_type(def->type)
    , m_bodyA(def->bodyA)
    , m_bodyB(def->bodyB)
    , m_collideConnected(def->collideConnected)
    , m_userData(def->userData)
{
}

// A kind that Create makes but this switch lacks would be destructed without its block being
// returned.
int32_t b2Joint::BlockSize(b2JointType type)
{
    switch (type)
    {
        case e_revoluteJoint: return int32_t(sizeof(b2RevoluteJoint));
        case e_prismaticJoint: return int32_t(sizeof(b2PrismaticJoint));
        case e_distanceJoint: return int32_t(sizeof(b2DistanceJoint));
        case e_wheelJoint: return int32_t(sizeof(b2WheelJoint));
        case e_ropeJoint: return int32_t(sizeof(b2RopeJoint));
        case e_pulleyJoint: return int32_t(sizeof(b2PulleyJoint));
        case e_mouseJoint: return int32_t(sizeof(b2MouseJoint));
        case e_gearJoint: return int32_t(sizeof(b2GearJoint));
        case e_weldJoint: return int32_t(sizeof(b2WeldJoint));
        case e_frictionJoint: return int32_t(sizeof(b2FrictionJoint));
        case e_motorJoint: return int32_t(sizeof(b2MotorJoint));
        default: return 0;
    }
}

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    if (def == nullptr || allocator == nullptr)
        return nullptr;
    switch (def->type)
    {
        case e_revoluteJoint: return Make<b2RevoluteJoint, b2RevoluteJointDef>(def, allocator);
        case e_prismaticJoint: return Make<b2PrismaticJoint, b2PrismaticJointDef>(def, allocator);
        case e_distanceJoint: return Make<b2DistanceJoint, b2DistanceJointDef>(def, allocator);
        case e_wheelJoint: return Make<b2WheelJoint, b2WheelJointDef>(def, allocator);
        case e_ropeJoint: return Make<b2RopeJoint, b2RopeJointDef>(def, allocator);
        case e_pulleyJoint: return Make<b2PulleyJoint, b2PulleyJointDef>(def, allocator);
        case e_mouseJoint: return Make<b2MouseJoint, b2MouseJointDef>(def, allocator);
        case e_gearJoint:
            // A gear over any other kind would read it as a prismatic joint.
            if (!b2GearJoint::CanCouple(static_cast<const b2GearJointDef*>(def)))
                return nullptr;
            // CanCouple has also refused null joints, which the gear's constructor would
            // dereference.
            return Make<b2GearJoint, b2GearJointDef>(def, allocator);
        case e_weldJoint: return Make<b2WeldJoint, b2WeldJointDef>(def, allocator);
        case e_frictionJoint: return Make<b2FrictionJoint, b2FrictionJointDef>(def, allocator);
        case e_motorJoint: return Make<b2MotorJoint, b2MotorJointDef>(def, allocator);
        default: return nullptr;
    }
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    if (joint == nullptr)
        return;
    // Has to be read before the destructor runs, since m_type may not be touched once the object's
    // lifetime has ended.
    const int32_t size = BlockSize(joint->m_type);
    joint->~b2Joint();
    if (size > 0 && allocator != nullptr)
        allocator->Free(joint, size);
}

bool b2Joint::IsActive() const { return m_bodyA->IsActive() && m_bodyB->IsActive(); }

// The text is itself a C++ comment, so it can stand among the dumped statements.
void b2Joint::Dump() { b2Log("// Dump is not supported for this joint type.\n"); }

void b2Joint::WakeBodies()
{
    m_bodyA->SetAwake(true);
    m_bodyB->SetAwake(true);
}

// Takes copies, so the iterations needn't go back to the bodies. The island indices hold only for
// the current solve, so this must run again at the start of each.
void b2Joint::ReadSolverBodies(int32_t& indexA, int32_t& indexB, b2Vec2& localCenterA, b2Vec2& localCenterB, float& invMassA,
                               float& invMassB, float& invIA, float& invIB) const
{
    indexA = m_bodyA->m_islandIndex;
    indexB = m_bodyB->m_islandIndex;
    localCenterA = m_bodyA->m_sweep.localCenter;
    localCenterB = m_bodyB->m_sweep.localCenter;
    invMassA = m_bodyA->m_invMass;
    invMassB = m_bodyB->m_invMass;
    invIA = m_bodyA->m_invI;
    invIB = m_bodyB->m_invI;
}
} // namespace morix
