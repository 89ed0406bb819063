#pragma once
// CharacterController (class 143): a collider that moves a capsule through the scene by explicit
// displacements (the layer's capsule controller under the one controller manager) instead of by
// simulation. Its kinematic actor and capsule shape stand in the scene like any collider's, so
// bodies collide with it; it pushes nothing and reports what it touches to its game object
// ("OnControllerColliderHit", only when a component there handles it). It applies the
// animation system's root motion ("OnAnimatorMoveBuiltin") while enabled.
//
// The capsule: radius max(|s.x|, |s.z|) m_Radius and cylinder max(|m_Height s.y|, 1e-5) minus
// twice that radius (each at least 1e-5), s the lossy world scale, around the transform's
// m_Center, upright.
//
// Stored form (version 2): the Collider part, m_Height, m_Radius, m_SlopeLimit, m_StepOffset,
// m_SkinWidth, m_MinMoveDistance, m_Center (vector field). Version 1 data keeps its slope limit
// within 45.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/RootMotionMessage.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Controllers/ControllerFilters.h"

namespace morix
{
// The flags of a move (the engine's values).
enum CollisionFlags : uint8_t
{
    kCollisionFlagsNone = 0,
    kCollisionFlagsSides = 1,
    kCollisionFlagsAbove = 2,
    kCollisionFlagsBelow = 4,
};

class CharacterController final : public Collider
{
public:
    static constexpr int kVersion = 2;

    explicit CharacterController(MemoryLabel label);
    ~CharacterController() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Fits the capsule to the renderer's local bounds, else radius 0.5 and height 2.
    void ResetDefaults() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Logs "A Character Controller cannot be a trigger." for true; never a trigger.
    void SetIsTrigger(bool trigger) override;
    AABB GetBounds() override;
    // (Re)makes the engine controller from the settings; an invalid description logs why and
    // leaves none.
    void Create(const Rigidbody* ignoredRigidbody) override;
    void Cleanup() override;
    void ReattachIfRigidbodyChanged() override {}
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;

    // The flags of the move (0 without a controller).
    uint8_t Move(const Vector3f& displacement);
    // Moves at the speed over the frame's delta with the fall accumulated under gravity; the
    // speed's y is ignored. True when the controller ends on ground.
    bool SimpleMove(const Vector3f& speed);
    void ApplyRootMotion(RootMotionData& motion);

    bool IsGrounded() const { return (m_CollisionFlags & kCollisionFlagsBelow) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    uint8_t GetCollisionFlags() const { return static_cast<uint8_t>(m_CollisionFlags); }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees);
    float GetStepOffset() const { return m_StepOffset; }
    // Negative logs and becomes 0; above the height logs and becomes the height.
    void SetStepOffset(float offset);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    bool GetEnableOverlapRecovery() const { return m_EnableOverlapRecovery; }
    // For every controller: the manager holds the setting.
    void SetEnableOverlapRecovery(bool enable);

    // The scaled radius and cylinder length (the engine's height).
    void GetScaledCapsule(float& radius, float& length) const;
    Vector3f GetWorldCenter() const;
    physx::PxCapsuleController* GetController() const { return m_Controller; }

    static void InitializeClass();

private:
    template<class TransferFunction>
    void TransferRead(TransferFunction& transfer);
    void ReleaseController();
    // The diagnostics of an invalid description; false when none applied.
    bool ReportInvalidDescription(float radius, float length);
    void PushCapsuleSize();

    physx::PxCapsuleController* m_Controller = nullptr;
    ControllerQueryFilter m_QueryFilter;
    float m_MinMoveDistance = 0.001f;
    float m_SkinWidth = 0.08f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    bool m_DetectCollisions = true;
    float m_VerticalSpeed = 0.0f;
    Vector3f m_Velocity{0.0f, 0.0f, 0.0f};
    Vector3f m_SimpleMoveVelocity{0.0f, 0.0f, 0.0f};
    uint32_t m_CollisionFlags = 0;
    double m_LastMoveTime = 0.0;
    bool m_EnableOverlapRecovery = true;
};

void RegisterClass_CharacterController();
} // namespace morix
