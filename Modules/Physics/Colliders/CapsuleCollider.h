#pragma once
// CapsuleCollider (class 136): a capsule of m_Radius and full m_Height along the local axis
// m_Direction (0 X, 1 Y, 2 Z; other values count as X) around m_Center. PhysX capsules lie
// along X, so the pose carries the turn onto the chosen axis. Changing the direction moves only
// the pose: the sizes keep the previous axis's scale until the next scale change, awake or
// re-creation. Stored form version 1: the Collider part, aligned, "m_Radius", "m_Height",
// "m_Direction", "m_Center".
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/Physics/Colliders/Collider.h"

namespace morix
{
class CapsuleCollider final : public Collider
{
public:
    explicit CapsuleCollider(MemoryLabel label);
    ~CapsuleCollider() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Fits the capsule to the renderer's local bounds (radius max(x, z), height 2 y, along Y),
    // else the defaults.
    void ResetDefaults() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    void Create(const Rigidbody* ignoredRigidbody) override;
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;
    Matrix4x4f GetWorldMatrixNoScale(const Transform& transform) const override;
    void UpdateStaticActorPose() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int32_t GetDirection() const { return m_Direction; }
    void SetDirection(int32_t direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

    // The radius and the full height of the geometry (PhysX gets half the height).
    void GetWorldRadiusAndHeight(const Vector3f& scaleMultiplier, float& radius, float& height) const;
    Vector3f GetWorldCenter() const;
    Quaternionf GetDirectionRotation() const;
    Matrix4x4f GetWorldMatrix() const;

private:
    void RefreshGeometry();

    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int32_t m_Direction = 1;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
};

void RegisterClass_CapsuleCollider();
} // namespace morix
