#pragma once
// Joint2D (class 230, abstract): the base of the 2D joint components. A joint sits on a game
// object with a Rigidbody2D and owns at most one solver joint between that body and the
// connected Rigidbody2D (or the world's ground body without one). Anything that shaped the
// solver joint's definition makes it again: every path destroys before it creates, so a
// component never holds two. The solver joint's user data is the component, through which a
// Rigidbody2D finds the joints of its body.
//
// Breaking: a joint with a finite break force or torque sits in the world's list of breakable
// joints; after each step the world compares its reaction with the limits (BreakIfOverloaded),
// sends "OnJointBreak2D" with immediate destruction refused, then destroys the component.
//
// Stored form (version 4 for the whole tree), after Behaviour's: m_EnableCollision, align,
// m_ConnectedRigidBody, m_BreakForce, m_BreakTorque. The old name "m_CollideConnected" of
// m_EnableCollision loads for every kind.
//
// Joints are only made and destroyed outside the solver step. Main thread.

#include <cstdint>

#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/Physics2D/World/Physics2DWorldComponentHooks.h"

namespace morix
{
class b2Body;
class b2Joint;
struct b2JointDef;
class Joint2D;
class Rigidbody2D;

class Joint2D : public Behaviour
{
public:
    static constexpr int kVersion = 4;
    // Steps shorter than this give no reaction.
    static constexpr float kMinimumReactionStep = 0.0001f;

    explicit Joint2D(MemoryLabel label);
    ~Joint2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Deactivate(DeactivateOperation reason) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Registers the old name of m_EnableCollision under every joint kind.
    static void InitializeClass();

    // Fills the kind's definition and calls CreateJointFromDef.
    virtual void CreateSolverJoint() = 0;
    // Destroys the solver joint if there is one; discardState drops what a kind keeps across
    // re-creation.
    virtual void DestroySolverJoint(bool discardState);
    // The own body is body A unless the connected body comes first.
    virtual bool IsConnectedBodyFirst() const { return false; }
    virtual bool SupportsConnectedBody() const { return true; }

    b2Joint* GetSolverJoint() const { return m_Joint; }
    // The world went away with the solver joint inside it.
    void ForgetSolverJoint() { m_Joint = nullptr; }
    // DestroySolverJoint, then CreateSolverJoint while active and enabled.
    void RecreateSolverJoint(bool discardState);
    // In the world's breakable list while either limit is finite, as its newest entry.
    void UpdateBreakableRegistration();

    // The own body (made on demand), or null without a Rigidbody2D or world.
    b2Body* GetSolverBody() const;
    // The connected body's (made on demand) when set and found, else the ground body.
    b2Body* GetConnectedSolverBody() const;
    Rigidbody2D* GetAttachedRigidbody() const;
    // The stored connected rigidbody when it resolves, else null.
    Rigidbody2D* GetConnectedRigidbody() const;
    InstanceID GetConnectedBodyID() const { return m_ConnectedRigidBody; }
    void SetConnectedBody(InstanceID rigidbody);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);

    // The solver joint's reaction over a step of this length; zero without one or for a step
    // below kMinimumReactionStep.
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;
    // With the fixed time step.
    Vector2f GetCurrentReactionForce() const;
    float GetCurrentReactionTorque() const;

    // The world's breaking test after a step of length step: true when the joint broke (the
    // component is then gone).
    bool BreakIfOverloaded(float step);
    Joint2DListNode& GetBreakableNode() { return m_BreakableNode; }

protected:
    // The common creation steps after the kind filled its definition.
    void CreateJointFromDef(b2JointDef& def);
    // The kinds' check before creation: false when a connected body is set and found but its
    // game object is missing or inactive.
    bool IsConnectedBodyUsable() const;
    bool IsActiveAndEnabled();
    // The target joint's rule: no connected body, the bodies always collide.
    void ClearConnection()
    {
        m_ConnectedRigidBody = 0;
        m_EnableCollision = true;
    }

private:
    b2Joint* m_Joint = nullptr;
    InstanceID m_PreviousConnectedRigidBody = 0;
    Joint2DListNode m_BreakableNode;

    bool m_EnableCollision = false;
    InstanceID m_ConnectedRigidBody = 0;
    float m_BreakForce;
    float m_BreakTorque;
};

// The kinds' clamp: below low (or NaN) gives low, above high gives high.
float ClampJoint2DValue(float value, float low, float high);

// The rigidbodies rebuild and take down their joints through the record this installs
// (Rigidbody2DJointHooks.h).
void InstallJoint2DRigidbodyHooks();
// The world reaches the joints through the record this installs (Physics2DWorldComponentHooks.h):
// the breakable list's joints and what the world's end leaves of them.
void InstallJoint2DWorldHooks();

// Class 230, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_Joint2D();
} // namespace morix
