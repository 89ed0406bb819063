#pragma once
// CircleCollider2D (class 58, version 2): one solver circle of the collider's radius around its
// offset, scaled by the larger absolute axis of the transform's world scale.
//
// Stored form after Collider2D's: m_Radius. Version 1 and older kept the offset as "m_Center".
//
// Main thread.

#include "Modules/Physics2D/Bodies/Collider2D.h"

namespace morix
{
class CircleCollider2D final : public Collider2D
{
public:
    static constexpr int kVersion = 2;
    static constexpr float kMinimumRadius = 0.0001f;
    static constexpr float kMaximumRadius = 1000000.0f;

    explicit CircleCollider2D(MemoryLabel label);
    ~CircleCollider2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Fits the shape to the game object's renderer when the component is made at run time.
    void ResetDefaults() override;
    void CheckConsistency() override;

    CompositeCapability2D GetCompositeCapability() const override { return kCompositeCapabilityNone; }
    bool PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix) override;

    float GetRadius() const { return m_Radius; }
    // Changes within 0.000001 are ignored; rebuilds only a collider with fixtures.
    void SetRadius(float radius);

private:
    float m_Radius = 0.5f;
};

// Class 58, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_CircleCollider2D();
} // namespace morix
