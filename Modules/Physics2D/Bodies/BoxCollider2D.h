#pragma once
// BoxCollider2D (class 61, version 2): one solver polygon of the collider's size around its
// offset, its skin the edge radius plus the solver's polygon radius; under active sprite
// tiling one quad per tile from the sprite module. Boxes can feed a composite through their
// shapes.
//
// Stored form after Collider2D's: m_SpriteTilingProperty, m_AutoTiling, align, m_Size,
// m_EdgeRadius. Version 1 and older kept the offset as "m_Center".
//
// Main thread.

#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/SpriteTilingListener.h"

namespace morix
{
class Polygon2D;

class BoxCollider2D final : public Collider2D, public SpriteTilingListener
{
public:
    static constexpr int kVersion = 2;
    // Follows the sprite renderer's tiling message.
    static void InitializeClass();
    static constexpr float kMinimumSize = 0.0001f;
    static constexpr float kMaximumEdgeRadius = 1000000.0f;

    explicit BoxCollider2D(MemoryLabel label);
    ~BoxCollider2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Fits the shape to the game object's renderer when the component is made at run time.
    void ResetDefaults() override;
    void CheckConsistency() override;

    CompositeCapability2D GetCompositeCapability() const override { return kCompositeCapabilityShapes; }
    bool PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix) override;
    void RebuildForTiling() override { RecreateFixtures(nullptr); }
    // "OnSetPolygon2D": the box spans every point of the polygon.
    void OnSetPolygon2D(const Polygon2D& polygon);

    const Vector2f& GetSize() const { return m_Size; }
    // Changes within 1e-5 are ignored; each component at least 0.0001.
    void SetSize(const Vector2f& size);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    // Changes within 0.000001 are ignored; rebuilds only a collider with fixtures.
    void SetEdgeRadius(float radius);

private:
    Vector2f m_Size = Vector2f(1.0f, 1.0f);
    float m_EdgeRadius = 0.0f;
};

// Class 61, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_BoxCollider2D();
} // namespace morix
