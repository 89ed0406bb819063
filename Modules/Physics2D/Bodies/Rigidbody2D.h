#pragma once
// Rigidbody2D (class 50): makes its game object a body of the 2D world. This is the part the
// world reads and writes while it steps and interpolates: the solver body, the body type and
// interpolation mode, the simulated flag, the parent rigidbody, the links of the world's
// depth bucket and interpolation list, and the interpolation poses. Its stored form, mass
// rules, constraints and sleep modes belong with the component's full settings.
//
// A body exists while the game object is active: awakening an active one creates it at the
// transform's pose, deactivation and destruction destroy it. Each body registers with the
// world (bucket and transform interest) when it is created and leaves it when destroyed.
//
// Main thread.

#include <cstdint>

#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Component.h"

namespace morix
{
class b2Body;
class Rigidbody2D;
class Transform;

// The numbers are the stored ones.
enum RigidbodyType2D : int32_t
{
    kRigidbodyType2DDynamic = 0,
    kRigidbodyType2DKinematic = 1,
    kRigidbodyType2DStatic = 2,
};

enum RigidbodyInterpolation2D : int32_t
{
    kRigidbodyInterpolation2DNone = 0,
    kRigidbodyInterpolation2DInterpolate = 1,
    kRigidbodyInterpolation2DExtrapolate = 2,
};

// A world position and rotation.
struct RigidbodyPose2D
{
    Vector3f position;
    Quaternionf rotation = Quaternionf::identity();
};

// A link of one of the world's lists of rigidbodies.
struct Rigidbody2DListNode : IntrusiveListLinks<Rigidbody2DListNode>
{
    Rigidbody2D* rigidbody = nullptr;
};

// Degrees at every script-facing value, radians in the solver; both single precision.
constexpr float kPhysics2DDegreesToRadians = 0.017453292f;
constexpr float kPhysics2DRadiansToDegrees = 57.29578f;

// The z-angle the solver takes from a rotation: 2 atan2(z, w), the rotation negated first when
// w < 0, so that the angle lies in -pi..pi.
float ZAngleOfRotation(const Quaternionf& rotation);

class Rigidbody2D final : public Component
{
public:
    explicit Rigidbody2D(MemoryLabel label);
    ~Rigidbody2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Deactivate(DeactivateOperation reason) override;
    void WillDestroyComponent() override;

    b2Body* GetBody() const { return m_Body; }
    // Creates the solver body at the transform's pose when there is none and the world exists.
    void CreateBody();
    void DestroyBody();
    // The world went away with the body inside it.
    void ForgetBody();

    RigidbodyType2D GetBodyType() const { return m_BodyType; }
    // A body that exists gets the new solver type.
    void SetBodyType(RigidbodyType2D type);
    RigidbodyInterpolation2D GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(RigidbodyInterpolation2D interpolation);
    bool GetSimulated() const { return m_Simulated; }
    void SetSimulated(bool simulated) { m_Simulated = simulated; }
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);

    // Linear velocity; angular velocity in degrees per second. Zero without a body.
    Vector2f GetVelocity() const;
    float GetAngularVelocity() const;
    // Not awake, or no body.
    bool IsSleeping() const;

    // The nearest rigidbody on an ancestor's game object, kept by FindParentRigidbody.
    Rigidbody2D* GetParentRigidbody() const { return m_ParentRigidbody; }
    void FindParentRigidbody();

    // Interpolation: the current pose becomes the previous one and interpolation is valid.
    void SaveInterpolationPose();
    // Interpolation becomes invalid; with resetPoses all three poses become the transform's.
    void ResetInterpolation(bool resetPoses);
    bool IsInterpolationValid() const { return m_InterpolationValid; }
    const RigidbodyPose2D& GetPreviousPose() const { return m_PreviousPose; }
    const RigidbodyPose2D& GetCurrentPose() const { return m_CurrentPose; }
    const RigidbodyPose2D& GetLastWrittenPose() const { return m_LastWrittenPose; }
    void SetCurrentPose(const RigidbodyPose2D& pose) { m_CurrentPose = pose; }
    void SetLastWrittenPose(const RigidbodyPose2D& pose) { m_LastWrittenPose = pose; }

    // Set by the moves of the body while a move waits for the next step.
    bool IsMoveInProgress() const { return m_MoveInProgress; }
    // Velocities held back while a move is pending go to the body; nothing when none waits.
    void ApplyPendingVelocity();
    void ApplyPendingAngularVelocity();

    // A non-finite body pose: the body goes to the origin at rest.
    void ResetBodyPose();

    // The world's links: a depth bucket and the interpolation list.
    Rigidbody2DListNode& GetBucketNode() { return m_BucketNode; }
    Rigidbody2DListNode& GetInterpolationNode() { return m_InterpolationNode; }

private:
    b2Body* m_Body = nullptr;
    Rigidbody2D* m_ParentRigidbody = nullptr;
    RigidbodyType2D m_BodyType = kRigidbodyType2DDynamic;
    RigidbodyInterpolation2D m_Interpolate = kRigidbodyInterpolation2DNone;
    float m_GravityScale = 1.0f;
    bool m_Simulated = true;
    bool m_InterpolationValid = false;
    bool m_MoveInProgress = false;
    bool m_HasPendingVelocity = false;
    bool m_HasPendingAngularVelocity = false;
    Vector2f m_PendingVelocity;
    float m_PendingAngularVelocity = 0.0f;
    RigidbodyPose2D m_PreviousPose;
    RigidbodyPose2D m_CurrentPose;
    RigidbodyPose2D m_LastWrittenPose;
    Rigidbody2DListNode m_BucketNode;
    Rigidbody2DListNode m_InterpolationNode;
};

// Class 50, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_Rigidbody2D();
} // namespace morix
