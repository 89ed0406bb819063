/*
 * Passes the world's questions and events on to function records that the effector and joint code
 * install. The setters keep just the pointer, so a record must stay alive while it is installed,
 * and null takes it out again. Each call in world_components looks its member up anew through
 * InstalledHook, so a record may leave members null, and each null member falls back by itself:
 * the tests and the ID query give a fixed answer, the events do nothing.
 */
#include "Modules/Physics2D/World/Physics2DWorldComponentHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
UpCallSlot<const Physics2DWorldEffectorHooks*> s_EffectorHooks;
UpCallSlot<const Physics2DWorldJointHooks*> s_JointHooks;

// The installed member, or null while the record or that member is missing.
template<class Hooks, class Member>
Member InstalledHook(const UpCallSlot<const Hooks*>& slot, Member Hooks::*member)
{
    // Read once into a local, so that the null test and the member access see the same record.
    const Hooks* hooks = slot.Get();
    return hooks != nullptr ? hooks->*member : nullptr;
}
} // namespace

void SetPhysics2DWorldEffectorHooks(const Physics2DWorldEffectorHooks* hooks) { s_EffectorHooks.Set(hooks); }

const Physics2DWorldEffectorHooks* GetPhysics2DWorldEffectorHooks() { return s_EffectorHooks.Get(); }

void SetPhysics2DWorldJointHooks(const Physics2DWorldJointHooks* hooks) { s_JointHooks.Set(hooks); }

const Physics2DWorldJointHooks* GetPhysics2DWorldJointHooks() { return s_JointHooks.Get(); }

namespace world_components
{
bool UsesColliderMask(const Collider2D& collider)
{
    auto hook = InstalledHook(s_EffectorHooks, &Physics2DWorldEffectorHooks::usesColliderMask);
    return hook != nullptr && hook(collider);
}

// The fallback is the reverse of UsesColliderMask's: a missing hook must not keep a pair from
// colliding.
bool ShouldCollide(const Collider2D& a, const Collider2D& b)
{
    auto hook = InstalledHook(s_EffectorHooks, &Physics2DWorldEffectorHooks::shouldCollide);
    return hook == nullptr || hook(a, b);
}

void ContactBegin(b2Contact* contact)
{
    if (auto hook = InstalledHook(s_EffectorHooks, &Physics2DWorldEffectorHooks::contactBegin))
        hook(contact);
}

void ContactEnd(b2Contact* contact)
{
    if (auto hook = InstalledHook(s_EffectorHooks, &Physics2DWorldEffectorHooks::contactEnd))
        hook(contact);
}

void PreSolve(b2Contact* contact)
{
    if (auto hook = InstalledHook(s_EffectorHooks, &Physics2DWorldEffectorHooks::preSolve))
        hook(contact);
}

void UpdateEffector(Effector2D& effector, float step)
{
    if (auto hook = InstalledHook(s_EffectorHooks, &Physics2DWorldEffectorHooks::update))
        hook(effector, step);
}

// The 0 of a missing hook stands for no joint.
InstanceID JointInstanceID(const Joint2D& joint)
{
    auto hook = InstalledHook(s_JointHooks, &Physics2DWorldJointHooks::instanceID);
    return hook != nullptr ? hook(joint) : 0;
}

// Takes the ID and not the joint, so the hook can notice a joint that went away after its ID was
// read.
void BreakIfOverloaded(InstanceID joint, float step)
{
    if (auto hook = InstalledHook(s_JointHooks, &Physics2DWorldJointHooks::breakIfOverloaded))
        hook(joint, step);
}

void ForgetSolverJoint(void* userData)
{
    if (auto hook = InstalledHook(s_JointHooks, &Physics2DWorldJointHooks::forgetSolverJoint))
        hook(userData);
}
} // namespace world_components
} // namespace morix
