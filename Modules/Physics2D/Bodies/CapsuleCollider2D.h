#pragma once
// CapsuleCollider2D (class 70): one solver capsule filling the collider's size around its
// offset, its round ends across the chosen direction. The radius is half the transformed cross
// size; a capsule not longer than it is wide keeps two end centres 0.0001 apart.
//
// Stored form after Collider2D's: m_Size, m_Direction.
//
// Main thread.

#include "Modules/Physics2D/Bodies/Collider2D.h"

namespace morix
{
enum CapsuleDirection2D : int32_t
{
    kCapsuleDirection2DVertical = 0,
    kCapsuleDirection2DHorizontal = 1,
};

class CapsuleCollider2D final : public Collider2D
{
public:
    static constexpr float kMinimumSize = 0.0001f;
    // Below this transformed radius (compared squared) the capsule makes no shape.
    static constexpr float kMinimumRadius = 0.0025f;

    explicit CapsuleCollider2D(MemoryLabel label);
    ~CapsuleCollider2D() override;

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

    const Vector2f& GetSize() const { return m_Size; }
    // Changes within 1e-5 are ignored; each component at least 0.0001.
    void SetSize(const Vector2f& size);
    CapsuleDirection2D GetDirection() const { return m_Direction; }
    void SetDirection(CapsuleDirection2D direction);

private:
    Vector2f m_Size = Vector2f(0.5f, 1.0f);
    CapsuleDirection2D m_Direction = kCapsuleDirection2DVertical;
};

// Class 70, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_CapsuleCollider2D();
} // namespace morix
