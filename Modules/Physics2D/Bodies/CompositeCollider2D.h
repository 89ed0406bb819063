#pragma once
// CompositeCollider2D (class 66): merges the shapes of the colliders of its Rigidbody2D that
// are marked used-by-composite into one collider. Members make no fixtures: each hands its
// geometry over as integer paths in the body's space (an entry), the composite unites every
// entry into merged outlines and builds either closed edge chains along them or convex pieces
// filling them. Entries and outlines are stored, so a loaded scene builds from the stored
// outlines without merging again; the union runs only when an entry, the offset, the edge
// radius or the geometry type changed. While the composite broadcasts to its hierarchy the
// members' hand-overs fill the entries without a rebuild each, so N members cost one merge.
//
// Stored form after Collider2D's: m_GeometryType, m_GenerationType, m_EdgeRadius,
// m_ColliderPaths (the entries), align, m_CompositePaths, align, m_VertexDistance.
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/Polygon2D.h"
#include "Runtime/Rendering/Renderers/RendererReferenceFields.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/IntPaths.h"

namespace morix
{
// The stored numbers.
enum CompositeGeometryType2D : int32_t
{
    kCompositeGeometryOutlines = 0,
    kCompositeGeometryPolygons = 1,
};

enum CompositeGenerationType2D : int32_t
{
    kCompositeGenerationSynchronous = 0,
    kCompositeGenerationManual = 1,
};

inline constexpr char kCollider2DClassName[] = "Collider2D";
using Collider2DReference = NotAnimatableReference<kCollider2DClassName>;

// One member's geometry: closed integer paths in the body's space.
struct SubCollider
{
    static constexpr const char* kTypeName = "SubCollider";

    explicit SubCollider(MemoryLabel label = kMemPhysics2D) : m_ColliderPaths(label) {}

    Collider2DReference m_Collider;
    IntPaths m_ColliderPaths;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class CompositeCollider2D final : public Collider2D
{
public:
    static constexpr float kDefaultVertexDistance = 0.0005f;
    static constexpr float kMaximumValue = 1000000.0f;

    explicit CompositeCollider2D(MemoryLabel label);
    ~CompositeCollider2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Deactivate(DeactivateOperation reason) override;
    // The composite has no enabled switch of its own.
    bool HasEnabledState() const override { return false; }
    bool GetEnabled() const override { return true; }

    // Ignored in manual generation.
    void RecreateFixtures(const Rigidbody2D* exclude) override;
    // A change beyond 1e-5 also asks for a new union (the offset is applied to the outlines).
    void SetOffset(const Vector2f& offset) override;
    CompositeCapability2D GetCompositeCapability() const override { return kCompositeCapabilityNone; }
    bool PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix) override;

    // The entry index of the member (0 for none is a legal key), or -1.
    int FindSubCollider(const Collider2D* collider) const;
    bool ListsSubCollider(const Collider2D* collider) const { return FindSubCollider(collider) >= 0; }
    // The member's entry becomes the union (non-zero) of its polygon shapes.
    void SetSubColliderShapes(const Collider2D* collider, const dynamic_array<b2Shape*>& shapes);
    // The member's entry becomes its one path as it is, or the union (even-odd) of several.
    void SetSubColliderPaths(const Collider2D* collider, const IntPaths& paths);
    void RemoveSubCollider(const Collider2D* collider);
    // Appends an empty entry for every member of this transform's hierarchy that can be
    // composited, is enabled and marked, stopping at inactive game objects and at another
    // composite.
    void GatherSubColliders(Transform& transform);

    CompositeGeometryType2D GetGeometryType() const { return m_GeometryType; }
    // Any value is kept until the next check (a script reads it back); the build treats
    // values other than 0 and 1 as outlines.
    void SetGeometryType(CompositeGeometryType2D type);
    CompositeGenerationType2D GetGenerationType() const { return m_GenerationType; }
    // Never rebuilds.
    void SetGenerationType(CompositeGenerationType2D type);
    float GetVertexDistance() const { return m_VertexDistance; }
    // Changes within 1e-6 are ignored; stored unclamped; rebuilds without a new union.
    void SetVertexDistance(float distance);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    // Changes within 1e-6 are ignored; clamped to 0..1,000,000.
    void SetEdgeRadius(float radius);
    // Unites and rebuilds now, in either generation type.
    void GenerateGeometry();

    bool IsRegenerationSuspended() const { return m_RegenerationSuspended; }
    void SetRegenerationSuspended(bool suspended) { m_RegenerationSuspended = suspended; }
    bool GetRegenerateGeometry() const { return m_RegenerateGeometry; }

    const dynamic_array<SubCollider>& GetSubColliders() const { return m_ColliderPaths; }
    const Polygon2D& GetCompositePaths() const { return m_CompositePaths; }
    int GetPathCount() const { return static_cast<int>(m_CompositePaths.GetPathCount()); }
    int GetPointCount() const { return static_cast<int>(m_CompositePaths.GetTotalPointCount()); }
    // 0 for an index outside the paths.
    int GetPathPointCount(int index) const;
    // Copies up to capacity points of path index; the number copied (0 for a bad index).
    int GetPath(int index, Vector2f* points, int capacity) const;
    // Unions of all entries made so far (each one rebuilds the outlines from the entries).
    uint64_t GetMergeCount() const { return m_MergeCount; }

private:
    SubCollider& FindOrAppendEntry(const Collider2D* collider);
    void EntryChanged();
    void Broadcast(bool added);
    bool PrepareOutlineChains(dynamic_array<b2Shape*>& shapes);

    CompositeGeometryType2D m_GeometryType = kCompositeGeometryOutlines;
    CompositeGenerationType2D m_GenerationType = kCompositeGenerationSynchronous;
    float m_EdgeRadius = 0.0f;
    dynamic_array<SubCollider> m_ColliderPaths;
    Polygon2D m_CompositePaths;
    float m_VertexDistance = kDefaultVertexDistance;

    bool m_RegenerateGeometry = false;
    bool m_RegenerationSuspended = false;
    uint64_t m_MergeCount = 0;
};

// Class 66, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_CompositeCollider2D();
} // namespace morix
