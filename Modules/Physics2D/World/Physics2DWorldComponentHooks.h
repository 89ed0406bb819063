#pragma once
// What the world asks of the effectors and the joints, which sit above it: the links of its
// lists that they hold, and the records they install (InstallEffector2DWorldHooks,
// InstallJoint2DWorldHooks, from the module's class list). The calls in world_components answer
// as a world without effectors and joints does while a record is missing: every pair collides,
// no effector hears of a contact or acts, and no joint is told of anything or breaks.
//
// Main thread.

#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class b2Contact;
class Collider2D;
class Effector2D;
class Joint2D;

// A link of the world's effector list.
struct Effector2DListNode : IntrusiveListLinks<Effector2DListNode>
{
    Effector2D* effector = nullptr;
};

// A link of the world's list of breakable joints.
struct Joint2DListNode : IntrusiveListLinks<Joint2DListNode>
{
    Joint2D* joint = nullptr;
};

struct Physics2DWorldEffectorHooks
{
    // The contact filter's tests: whether a collider's effector filters by collider mask, and
    // whether a pair of such colliders collides.
    bool (*usesColliderMask)(const Collider2D& collider) = nullptr;
    bool (*shouldCollide)(const Collider2D& a, const Collider2D& b) = nullptr;
    // The contact listener's events (and the contact end of a world going away).
    void (*contactBegin)(b2Contact* contact) = nullptr;
    void (*contactEnd)(b2Contact* contact) = nullptr;
    void (*preSolve)(b2Contact* contact) = nullptr;
    // The step's update of an effector of the list, which acts while it holds records.
    void (*update)(Effector2D& effector, float step) = nullptr;
};
void SetPhysics2DWorldEffectorHooks(const Physics2DWorldEffectorHooks* hooks);
const Physics2DWorldEffectorHooks* GetPhysics2DWorldEffectorHooks();

struct Physics2DWorldJointHooks
{
    // The joint component of a link of the breakable list.
    InstanceID (*instanceID)(const Joint2D& joint) = nullptr;
    // The joint of that instance ID, still a joint and still in the list, breaks when a limit
    // is passed in a step of this length.
    void (*breakIfOverloaded)(InstanceID joint, float step) = nullptr;
    // The component behind a solver joint's user data loses its solver joint with the world.
    void (*forgetSolverJoint)(void* userData) = nullptr;
};
void SetPhysics2DWorldJointHooks(const Physics2DWorldJointHooks* hooks);
const Physics2DWorldJointHooks* GetPhysics2DWorldJointHooks();

namespace world_components
{
bool UsesColliderMask(const Collider2D& collider);
bool ShouldCollide(const Collider2D& a, const Collider2D& b);
void ContactBegin(b2Contact* contact);
void ContactEnd(b2Contact* contact);
void PreSolve(b2Contact* contact);
void UpdateEffector(Effector2D& effector, float step);
InstanceID JointInstanceID(const Joint2D& joint);
void BreakIfOverloaded(InstanceID joint, float step);
void ForgetSolverJoint(void* userData);
} // namespace world_components
} // namespace morix
