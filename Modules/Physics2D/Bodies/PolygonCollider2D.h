#pragma once
// PolygonCollider2D (class 60): any number of closed paths, concave, overlapping or holed,
// split by tessellation (odd winding: an overlap is a hole) into convex solver polygons of at
// most 8 vertices. Polygons can feed a composite through paths.
//
// Stored form after Collider2D's: m_SpriteTilingProperty, m_AutoTiling, align, m_Points (a
// Polygon2D, formerly "m_Poly").
//
// Main thread.

#include "Foundation/Math/Polygon2D.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/SpriteTilingListener.h"

namespace morix
{
class PolygonCollider2D final : public Collider2D, public SpriteTilingListener
{
public:
    explicit PolygonCollider2D(MemoryLabel label);
    ~PolygonCollider2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void Reset() override;
    // Fits the shape to the game object's renderer when the component is made at run time.
    void ResetDefaults() override;
    void CheckConsistency() override;

    CompositeCapability2D GetCompositeCapability() const override { return kCompositeCapabilityPaths; }
    bool PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix) override;
    // The paths (under active tiling the united tiled outline) through M with the offset.
    bool PreparePaths(IntPaths& paths, const Matrix4x4f& shapeMatrix) override;
    void RebuildForTiling() override { RecreateFixtures(nullptr); }
    // "OnSetPolygon2D": path 0 becomes the polygon's first path.
    void OnSetPolygon2D(const Polygon2D& polygon);

    const Polygon2D& GetPoints() const { return m_Points; }
    size_t GetPathCount() const { return m_Points.GetPathCount(); }
    size_t GetTotalPointCount() const { return m_Points.GetTotalPointCount(); }
    // Non-finite points become (0, 0); then the fixtures are rebuilt.
    void RefreshPaths();
    void SetPathCount(size_t count);
    void SetPath(int index, const Polygon2DPath& points);
    // The regular polygon of that many sides, scale and offset; rebuilt with the flag.
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool rebuild);

private:
    // The sprite module's tiled outline of the paths, or false without active tiling.
    bool GenerateTiledOutline(Polygon2D& output) const;

    Polygon2D m_Points;
};

// Class 60, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_PolygonCollider2D();
} // namespace morix
