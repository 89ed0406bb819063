#pragma once
// BoxCollider (class 65): a box of m_Size around m_Center (local space). Negative scale or size
// is forced positive; when that happens on a live shape a warning waits in the pending list
// for the next step. Stored form version 2: the Collider part, aligned, "m_Size", "m_Center";
// older data stores the half size "m_Extents".
//
// Main thread.

#include "Foundation/Math/Vector3.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Records/PendingPhysicsMessage.h"

namespace morix
{
class BoxCollider final : public Collider
{
public:
    static constexpr int kVersion = 2;

    explicit BoxCollider(MemoryLabel label);
    ~BoxCollider() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Fits the box to the renderer's local bounds (twice their extents), else the defaults.
    void ResetDefaults() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CleanupBeforeDestroy() override;

    void Create(const Rigidbody* ignoredRigidbody) override;
    void Cleanup() override;
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;
    Matrix4x4f GetWorldMatrixNoScale(const Transform& transform) const override;
    void UpdateStaticActorPose() override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

    // The half extents of the geometry, with the negative-size check.
    Vector3f GetWorldHalfExtents(const Vector3f& scaleMultiplier);
    Vector3f GetWorldCenter() const;

    const PendingPhysicsMessage& GetNegativeSizeMessage() const { return m_NegativeSizeMessage; }
    const PendingPhysicsMessage& GetStaticBatchMessage() const { return m_StaticBatchMessage; }

private:
    void RefreshGeometry();

    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    PendingPhysicsMessage m_NegativeSizeMessage;
    PendingPhysicsMessage m_StaticBatchMessage;
};

void RegisterClass_BoxCollider();
} // namespace morix
