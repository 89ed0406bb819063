#pragma once
// SphereCollider (class 135): a sphere of m_Radius around m_Center (local space). The PhysX
// radius follows the largest absolute axis of the world scale. Stored form version 2: the
// Collider part, aligned, "m_Radius", "m_Center".
//
// Main thread.

#include "Foundation/Math/Vector3.h"
#include "Modules/Physics/Colliders/Collider.h"

namespace morix
{
class SphereCollider final : public Collider
{
public:
    static constexpr int kVersion = 2;

    explicit SphereCollider(MemoryLabel label);
    ~SphereCollider() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Fits the sphere to the renderer's local bounds (their largest extent), else the defaults.
    void ResetDefaults() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    void Create(const Rigidbody* ignoredRigidbody) override;
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;
    Matrix4x4f GetWorldMatrixNoScale(const Transform& transform) const override;
    void UpdateStaticActorPose() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

    float GetWorldRadius(const Vector3f& scaleMultiplier) const;
    Vector3f GetWorldCenter() const;

private:
    void RefreshGeometry();

    float m_Radius = 0.5f;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
};

void RegisterClass_SphereCollider();
} // namespace morix
