#pragma once
// Joint (class 57, abstract): the base of every 3D joint. A joint binds the Rigidbody of its own
// game object to a connected body, or to the world, through one scene joint it owns. Each
// concrete class creates its own kind of scene joint (BuildJoint) and recomputes its frames
// (RefreshFrames); the base holds the shared settings, the frame computation from anchor and
// axis, the actor binding and the release.
//
// Frames: without swap the own body is actor 0 and the connected body (or the world) actor 1;
// with swap the indices are exchanged. Frame 1 of a joint bound to the world is written in world
// space even when the connected body exists but is inactive (so the joint holds where it was
// built).
//
// A broken scene joint stays until the step's break processing destroys the component; nothing
// is pushed to it meanwhile, and BuildJoint replaces it.
//
// Joint registers no transfer routine: the concrete classes call TransferHead and TransferTail
// around their own fields.
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "PlatformLayers/PhysicsEngine/Joints/PhysicsEngineJoints.h"

namespace morix
{
class Rigidbody;
class Transform;

// Which parts of both frames a frame write changes.
enum JointFrameParts : uint32_t
{
    kJointFrameRotations = 1,
    kJointFramePositions = 2,
    kJointFrameAll = 3,
};

class Joint : public Component
{
public:
    explicit Joint(MemoryLabel label);
    ~Joint() override;

    MORIX_DECLARE_TYPE_RECORD();

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation reason) override;

    // The joint's own slots, in this order.
    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool on);
    virtual void SetEnableCollision(bool on);
    // World anchor, and the joint's X (axis) and Y (normal) directions in world space.
    virtual void ComputeWorldFrameVectors(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal);
    // Creates the scene joint (or re-applies every setting to the existing one).
    virtual void BuildJoint() = 0;
    virtual void RefreshFrames(JointFrameParts parts) = 0;

    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    void SetEnablePreprocessing(bool on);
    float GetMassScale() const { return m_MassScale; }
    void SetMassScale(float scale);
    float GetConnectedMassScale() const { return m_ConnectedMassScale; }
    void SetConnectedMassScale(float scale);
    InstanceID GetConnectedBodyID() const { return m_ConnectedBody.GetInstanceID(); }
    // Refused with an error for the own body; the joint is rebuilt in every case while active.
    void SetConnectedBody(InstanceID body);
    // What the joint applied in the last step; zeros without a scene joint.
    void GetCurrentForces(Vector3f& force, Vector3f& torque) const;

    physx::PxJoint* GetPhysicsJoint() const { return m_Joint; }
    bool GetFramesPending() const { return m_FramesPending; }
    // A scene joint exists and has not broken.
    bool IsLive() const;

    // Wakes the non-kinematic bodies of a scene joint that sleep in a scene.
    static void WakeJointBodies(physx::PxJoint* joint);

protected:
    template<class TransferFunction>
    void TransferHead(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferTail(TransferFunction& transfer);

    // Every base setting into a freshly built or rebuilt scene joint, and its actors.
    void ApplyCommonSettings(bool swapBodies);
    void WriteLocalFrames(JointFrameParts parts, bool swapBodies);
    void ReleasePhysicsJoint();
    // Where the connected anchor is in the world (auto-configuring it first when asked).
    Vector3f ResolveConnectedAnchor(bool autoConfigure);
    // The connected body while it resolves and is not the own one.
    Rigidbody* GetConnectedRigidbody() const;
    Rigidbody* GetOwnRigidbody() const;
    // The connected body's actor when its game object is active, else null (the world).
    physx::PxRigidActor* WantedConnectedActor();
    bool IsGameObjectActive() const;
    void SetPhysicsJoint(physx::PxJoint* joint) { m_Joint = joint; }

    physx::PxJoint* m_Joint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
    bool m_FramesPending = true;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    float m_MassScale = 1.0f;
    float m_ConnectedMassScale = 1.0f;
    PPtr<Rigidbody> m_ConnectedBody;
};

// What the simulation reads of the joints (PhysicsSimulation.h); installed with PhysX's start.
struct PhysicsJointBreakHooks;
const PhysicsJointBreakHooks& GetJointBreakHooks();

void RegisterClass_Joint();
} // namespace morix
