#pragma once
// Rigidbody2D (class 50): makes its game object a body of the 2D world. It owns one solver
// body, made from its stored settings while the game object is active and destroyed when the
// component is deactivated, and keeps it in step with every setting. The colliders of its game
// object and of descendants without a body of their own put their fixtures on it.
//
// Mass: the solver works out the body's mass data from the fixtures and asks this component
// through the owner hooks (InstallRigidbody2DOwnerHooks): automatic mass takes the fixtures'
// mass (clamped, and written back into m_Mass); otherwise m_Mass wins, the fixtures only
// deciding the centre and the distribution of inertia, unless an explicit centre or inertia
// was given. After every mass computation the solver has the component rebuild its
// constraints: fixed rotation from bit 4, and wheel joints to the ground body for freeze
// position X (free axis (0, 1)) and Y (free axis (1, 0)).
//
// Stored form (version 4), after Component's: m_BodyType, m_Simulated,
// m_UseFullKinematicContacts, m_UseAutoMass, align, m_Mass, m_LinearDrag, m_AngularDrag,
// m_GravityScale, m_Material, m_Interpolate, m_SleepingMode, m_CollisionDetection,
// m_Constraints. Versions up to 1 carry "m_FixedAngle" (freeze rotation), up to 3
// "m_IsKinematic" (the body type); data without them keeps the current value.
//
// Body type 3 is kept as stored and treated as Static everywhere (IsStaticType).
//
// The world reads and writes the rest: the simulated flag, the parent rigidbody, the links of
// its depth bucket and interpolation list, and the interpolation poses.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Component.h"

namespace morix
{
class b2Body;
class b2Joint;
struct ColliderDistanceResult;
struct QueryFilter2D;
struct RaycastHit2D;
class Collider2D;
class GameObject;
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

enum RigidbodySleepMode2D : int32_t
{
    kRigidbodySleepMode2DNeverSleep = 0,
    kRigidbodySleepMode2DStartAwake = 1,
    kRigidbodySleepMode2DStartAsleep = 2,
};

enum CollisionDetectionMode2D : int32_t
{
    kCollisionDetectionMode2DDiscrete = 0,
    kCollisionDetectionMode2DContinuous = 1,
};

// Bits of m_Constraints.
enum RigidbodyConstraints2D : int32_t
{
    kRigidbodyConstraints2DNone = 0,
    kRigidbodyConstraints2DFreezePositionX = 1,
    kRigidbodyConstraints2DFreezePositionY = 2,
    kRigidbodyConstraints2DFreezeRotation = 4,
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

// How a force acts: accumulated for the next step, or at once on the velocity. Any number other
// than 0 acts as an impulse.
enum ForceMode2D : int32_t
{
    kForceMode2DForce = 0,
    kForceMode2DImpulse = 1,
};

// Types 2 and the unnamed 3 are static.
inline bool IsStaticType(RigidbodyType2D type) { return type >= kRigidbodyType2DStatic; }

class Rigidbody2D final : public Component
{
public:
    static constexpr int kVersion = 4;
    static constexpr float kMinimumMass = 0.0001f;
    static constexpr float kMaximumMass = 1000000.0f;
    static constexpr float kMaximumDrag = 1000000.0f;
    static constexpr float kMaximumGravityScale = 1000000.0f;

    explicit Rigidbody2D(MemoryLabel label);
    ~Rigidbody2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Deactivate(DeactivateOperation reason) override;
    void WillDestroyComponent() override;
    // Registers the "OnLayersChanged" handler: the body wakes so its contacts are filtered again.
    static void InitializeClass();
    void OnLayersChanged();

    b2Body* GetBody() const { return m_Body; }
    // Creates the solver body at the transform's pose when there is none and the world exists.
    void CreateBody();
    // The colliders move to the next body up (or lose their fixtures when the game object goes
    // away), the freeze joints go, then the body.
    void DestroyBody(DeactivateOperation reason = kDeactivateNormal);
    // The world went away with the body inside it.
    void ForgetBody();

    RigidbodyType2D GetBodyType() const { return m_BodyType; }
    // Static for types 2 and 3.
    bool IsStatic() const { return IsStaticType(m_BodyType); }
    // Unchanged without force: nothing but the store. Otherwise the colliders rebuild, the
    // solver body takes the type, constraints and parent are found again.
    void SetBodyType(RigidbodyType2D type, bool force = false);
    RigidbodyInterpolation2D GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(RigidbodyInterpolation2D interpolation);
    bool GetSimulated() const { return m_Simulated; }
    void SetSimulated(bool simulated, bool resetPose = true);
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetUseFullKinematicContacts(bool use);
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    void SetUseAutoMass(bool use);
    float GetMass() const { return m_Mass; }
    // Warns under automatic mass.
    void SetMass(float mass);
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    int32_t GetConstraints() const { return m_Constraints; }
    // Warns when non-zero constraints are left on a static body.
    void SetConstraints(int32_t constraints);
    bool GetFreezeRotation() const { return (m_Constraints & kRigidbodyConstraints2DFreezeRotation) != 0; }
    void SetFreezeRotation(bool freeze);
    RigidbodySleepMode2D GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(RigidbodySleepMode2D mode);
    CollisionDetectionMode2D GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(CollisionDetectionMode2D mode);
    InstanceID GetSharedMaterial() const { return m_Material; }
    // Every attached collider re-reads its friction and bounciness.
    void SetSharedMaterial(InstanceID material);

    // Only with a body; without one the value is dropped.
    void SetCenterOfMass(const Vector2f& center);
    void SetInertia(float inertia);
    // (0, 0) without a body or when static.
    Vector2f GetCenterOfMass() const;
    Vector2f GetWorldCenterOfMass() const;
    // 0 without a body or when static; the explicit inertia when given, else the solver's
    // about the centre of mass.
    float GetInertia() const;
    bool HasExplicitInertia() const { return m_HasInertia; }
    bool HasExplicitCenterOfMass() const { return m_HasCenterOfMass; }

    // Linear velocity; angular velocity in degrees per second. Zero without a body and when
    // static; while a move is pending, the velocity the body returns to after the step.
    Vector2f GetVelocity() const;
    float GetAngularVelocity() const;
    // Static bodies warn; while a move is pending the value is what the body returns to.
    void SetVelocity(const Vector2f& velocity);
    void SetAngularVelocity(float degreesPerSecond);

    // The body's origin and angle (degrees, not wrapped); without a body the transform's x, y
    // and its z-angle in -180..180. The setters clamp to +-1,000,000 and act only with a body.
    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    float GetRotation() const;
    void SetRotation(float degrees);
    // Kinematic moves: the next step carries the body to the target, then the velocity and
    // drag it had before the first move come back. Static bodies warn.
    void MovePosition(const Vector2f& target);
    // The shortest signed turn to the angle (degrees).
    void MoveRotation(float degrees);

    // Only on a dynamic body (not while dragged); each accepted call wakes it. Torque in solver
    // units (radians).
    void AddForce(const Vector2f& force, ForceMode2D mode);
    void AddRelativeForce(const Vector2f& force, ForceMode2D mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, ForceMode2D mode);
    void AddTorque(float torque, ForceMode2D mode);

    // World and body space; (0, 0) without a body.
    Vector2f GetPoint(const Vector2f& point) const;
    Vector2f GetRelativePoint(const Vector2f& relativePoint) const;
    Vector2f GetVector(const Vector2f& vector) const;
    Vector2f GetRelativeVector(const Vector2f& relativeVector) const;
    // v + w x (point - centre of mass); (0, 0) also when static.
    Vector2f GetPointVelocity(const Vector2f& point) const;
    Vector2f GetRelativePointVelocity(const Vector2f& relativePoint) const;

    // The touching tests over the attached colliders.
    bool IsTouching(const Collider2D* collider) const;
    // Any attached collider touching the collider (false for null) or anything, as the filter
    // allows.
    bool IsTouchingFiltered(const Collider2D* collider, const QueryFilter2D& filter) const;
    bool IsTouchingAny(const QueryFilter2D& filter) const;
    bool IsTouchingLayers(uint32_t layerMask) const;
    bool OverlapPoint(const Vector2f& point) const;
    // The nearest valid distance from an attached collider to the collider: invalid with the
    // largest float as distance without attached colliders or a valid answer, invalid with
    // distance 0 when the collider is missing or has no fixtures.
    ColliderDistanceResult Distance(const Collider2D* collider) const;
    // Every attached collider swept along the direction (the body's own colliders never hit),
    // the hits sorted by fraction and cut to the capacity. Cast filters each collider by its
    // layer's collision mask (triggers as "m_QueriesHitTriggers"); CastFiltered by the filter.
    int Cast(const Vector2f& direction, RaycastHit2D* hits, int capacity, float distance) const;
    int CastFiltered(const Vector2f& direction, const QueryFilter2D& filter, RaycastHit2D* hits, int capacity, float distance) const;
    // The colliders overlapping any attached collider, none of the body's own; appended.
    int OverlapCollider(const QueryFilter2D& filter, dynamic_array<Collider2D*>& colliders) const;
    // A body exists and is not awake.
    bool IsSleeping() const;
    // A dragged dynamic body runs kinematic in the solver (m_BodyType unchanged); its contacts
    // are rebuilt without exit or enter messages.
    void SetDragBehaviour(bool dragged);
    // Sleep (velocities, force and torque zeroed) on request or for a static body, else wake.
    void SetSleeping(bool sleep);

    // The nearest rigidbody on an ancestor's game object (none for a static body), kept by
    // FindParentRigidbody.
    Rigidbody2D* GetParentRigidbody() const { return m_ParentRigidbody; }
    void FindParentRigidbody(const Rigidbody2D* exclude = nullptr);
    // The first rigidbody of the game object, else of its ancestors, that is not the excluded
    // one and whose game object is active in the hierarchy: the body a collider attaches to.
    static Rigidbody2D* FindAttachedRigidbody(const GameObject& gameObject, const Rigidbody2D* exclude);

    // Each collider with a fixture on the body, once (in address order); the count appended.
    int GetAttachedColliders(dynamic_array<Collider2D*>& colliders) const;
    int GetAttachedColliderCount() const;
    // The enabled colliders not used by an effector refresh their fixtures; the body wakes.
    void RefreshAttachedColliders();

    // The freeze joints (null without the matching bit, a body or on a static body).
    b2Joint* GetFreezePositionXJoint() const { return m_FreezePositionXJoint; }
    b2Joint* GetFreezePositionYJoint() const { return m_FreezePositionYJoint; }
    // Fixed rotation from bit 4 and the freeze joints rebuilt (not with skipJoints or when
    // static). Called back by the solver after every mass computation of a dynamic body.
    void UpdateConstraints(bool skipJoints);

    // The joint components attached to the body make their solver joints again from the
    // current poses.
    void RefreshAttachedJoints();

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
    // Velocities held back while a move is pending go to the body, the drags back to its
    // dampings; nothing when none waits.
    void ApplyPendingVelocity();
    void ApplyPendingAngularVelocity();

    // A non-finite body pose: the body goes to the origin at rest.
    void ResetBodyPose();

    // The world's links: a depth bucket and the interpolation list.
    Rigidbody2DListNode& GetBucketNode() { return m_BucketNode; }
    Rigidbody2DListNode& GetInterpolationNode() { return m_InterpolationNode; }

    // The owner hooks' mass rule (public for the hook record).
    void ResolveMass(float computedAutomaticMass, float& mass, bool& hasInertia, float& inertia, bool& hasCenter, Vector2f& center);

private:
    template<class TransferFunction>
    void UpgradeOldFields(TransferFunction& transfer);
    void DestroyFreezeJoints();
    // The joint components on the body (in the body's joint-list order), from a snapshot of
    // their instance IDs: a joint's work may destroy others. Work takes the joints' record
    // (Rigidbody2DJointHooks.h) and the joint; nothing without the record.
    template<class Work>
    void ForEachAttachedJoint(Work work) const;
    // Runs work on each attached collider from a snapshot of their instance IDs: a collider's
    // work may destroy other colliders (or itself), which are then passed over.
    template<class Work>
    void ForEachAttachedCollider(Work work) const;
    // The world's ground body, or null.
    b2Body* GetGroundBody() const;
    void WarnIfStaticConstraints();

    b2Body* m_Body = nullptr;
    b2Joint* m_FreezePositionXJoint = nullptr;
    b2Joint* m_FreezePositionYJoint = nullptr;
    Rigidbody2D* m_ParentRigidbody = nullptr;

    RigidbodyType2D m_BodyType = kRigidbodyType2DDynamic;
    bool m_Simulated = true;
    bool m_UseFullKinematicContacts = false;
    bool m_UseAutoMass = false;
    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    InstanceID m_Material = 0;
    RigidbodyInterpolation2D m_Interpolate = kRigidbodyInterpolation2DNone;
    RigidbodySleepMode2D m_SleepingMode = kRigidbodySleepMode2DStartAwake;
    CollisionDetectionMode2D m_CollisionDetection = kCollisionDetectionMode2DDiscrete;
    int32_t m_Constraints = 0;

    bool m_HasCenterOfMass = false;
    bool m_HasInertia = false;
    Vector2f m_CenterOfMass;
    float m_Inertia = 1.0f;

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

// The solver's owner hooks answered by Rigidbody2D: installed by the module's registration,
// removed by its clean-up.
void InstallRigidbody2DOwnerHooks();
void RemoveRigidbody2DOwnerHooks();
} // namespace morix
