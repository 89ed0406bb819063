#pragma once
// EdgeCollider2D (class 68): an open polyline of points around the collider's offset as one
// solver chain, its skin the edge radius plus the solver's polygon radius. Points closer than
// about 0.0071 to the last one kept are welded away.
//
// Stored form after Collider2D's: m_EdgeRadius, m_Points (aligned).
//
// Main thread.

#include "Modules/Physics2D/Bodies/Collider2D.h"

namespace morix
{
class Polygon2D;

class EdgeCollider2D final : public Collider2D
{
public:
    static constexpr float kMaximumEdgeRadius = 1000000.0f;
    // Squared distance within which a point joins the last one kept.
    static constexpr float kWeldDistanceSquared = 0.00005025f;

    explicit EdgeCollider2D(MemoryLabel label);
    ~EdgeCollider2D() override;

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
    // "OnSetPolygon2D": the first path, when it has more than one point.
    void OnSetPolygon2D(const Polygon2D& polygon);

    float GetEdgeRadius() const { return m_EdgeRadius; }
    // Changes within 0.000001 are ignored; rebuilds only a collider with fixtures.
    void SetEdgeRadius(float radius);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    // Refused (false) with fewer than 2 points; non-finite points are stored as (0, 0).
    bool SetPoints(const Vector2f* points, size_t count);
    int GetPointCount() const { return static_cast<int>(m_Points.size()); }
    int GetEdgeCount() const { return static_cast<int>(m_Points.size()) - 1; }

private:
    float m_EdgeRadius = 0.0f;
    dynamic_array<Vector2f> m_Points;
};

// Class 68, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_EdgeCollider2D();
} // namespace morix
