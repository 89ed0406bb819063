/*
 * Holds mesh and height-field data under a reference count and declares the functions that turn
 * geometries into Bullet shapes. The three classes each join a public interface to MeshReference,
 * so release() drops one reference instead of deleting outright. CreateBulletShape is the entry
 * point for shapes: it builds spheres, capsules and boxes itself and hands the mesh kinds to
 * CreateMeshShape. Copying a geometry copies a bare mesh pointer and leaves the count alone.
 */
#pragma once

// The meshes and height fields behind PhysicsEngineGeometry.h and Bullet's shapes of every
// geometry. Only this layer's sources include this file.

#include "PlatformLayers/PhysicsEngine/Foundation/FoundationInternal.h"
#include "PlatformLayers/PhysicsEngine/Geometry/PhysicsEngineGeometry.h"

#include <btBulletCollisionCommon.h>

#include <atomic>

namespace physx::engine
{

// ---- Meshes ---------------------------------------------------------------------------------

// Meshes and height fields live while the user's reference or a shape's holds them.
class MeshReference
{
public:
    void acquireReference() { m_References.fetch_add(1); }
    void releaseReference();

protected:
    virtual ~MeshReference() = default;
    virtual void destroy() = 0;

private:
    // Starts at 1 for the creator. With one shape added it is 2; the creator's release leaves 1
    // and the shape's leaves 0, so either may let go first.
    std::atomic<PxU32> m_References{1};
};

class ConvexMesh final : public PxConvexMesh, public MeshReference
{
public:
    ConvexMesh(Vector<PxVec3>&& vertices, Vector<PxU32>&& triangles);
    void release() override { releaseReference(); }
    PxU32 getNbVertices() const override { return static_cast<PxU32>(m_Vertices.size()); }
    const PxVec3* getVertices() const override { return m_Vertices.data(); }
    PxU32 getNbTriangles() const override { return static_cast<PxU32>(m_Triangles.size() / 3); }
    const PxU32* getTriangles() const override { return m_Triangles.data(); }
    // The figures are for density 1, so a caller scales them: a 2 × 1 × 1 box hull has mass 2, or
    // 2000 at density 1000.
    void getMassInformation(PxReal& mass, PxReal localInertia[9], PxVec3& localCenterOfMass) const override;
    PxBounds3 getLocalBounds() const override { return m_Bounds; }

private:
    void destroy() override;
    Vector<PxVec3> m_Vertices;
    Vector<PxU32> m_Triangles;
    PxReal m_Volume = 0;
    PxReal m_Inertia[9] = {};
    PxVec3 m_Centre;
    PxBounds3 m_Bounds;
};

class TriangleMesh final : public PxTriangleMesh, public MeshReference
{
public:
    TriangleMesh(Vector<PxVec3>&& vertices, Vector<PxU32>&& triangles, Vector<PxU32>&& remap, bool sixteenBit);
    ~TriangleMesh() override;
    void release() override { releaseReference(); }
    PxU32 getNbVertices() const override { return static_cast<PxU32>(m_Vertices.size()); }
    const PxVec3* getVertices() const override { return m_Vertices.data(); }
    PxU32 getNbTriangles() const override { return static_cast<PxU32>(m_Triangles.size() / 3); }
    // Callers must check getTriangleMeshFlags before casting: the 16-bit indices 1, 2 read as one
    // little-endian 32-bit index would give 131073.
    const void* getTriangles() const override { return m_SixteenBit ? static_cast<const void*>(m_Triangles16.data()) : m_Triangles.data(); }
    PxTriangleMeshFlags getTriangleMeshFlags() const override
    {
        return m_SixteenBit ? PxTriangleMeshFlags(PxTriangleMeshFlag::e16_BIT_INDICES) : PxTriangleMeshFlags();
    }
    const PxU32* getTrianglesRemap() const override { return m_Remap.data(); }
    PxBounds3 getLocalBounds() const override { return m_Bounds; }
    // Gives 32-bit indices whatever the flag says, so code inside the layer needs no second path.
    const PxU32* indices() const { return m_Triangles.data(); }
    btBvhTriangleMeshShape* bulletShape() const { return m_Shape; }

private:
    void destroy() override;
    Vector<PxVec3> m_Vertices;
    Vector<PxU32> m_Triangles;
    Vector<PxU16> m_Triangles16;
    Vector<PxU32> m_Remap;
    bool m_SixteenBit;
    // Bullet's array refers to vertex and index memory without copying it, and the shape in turn
    // keeps a pointer to the array. The memory must therefore stay in place while the array is
    // used, and the array must outlive the shape.
    btTriangleIndexVertexArray* m_Array = nullptr;
    btBvhTriangleMeshShape* m_Shape = nullptr;
    PxBounds3 m_Bounds;
};

class HeightField final : public PxHeightField, public MeshReference
{
public:
    explicit HeightField(const PxHeightFieldDesc& desc);
    void release() override { releaseReference(); }
    PxU32 getNbRows() const override { return m_Rows; }
    PxU32 getNbColumns() const override { return m_Columns; }
    PxReal getThickness() const override { return m_Thickness; }
    PxReal getHeight(PxReal x, PxReal z) const override;
    PxHeightFieldSample getSample(PxU32 row, PxU32 column) const override;
    bool modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& subfieldDesc, bool shrinkBounds) override;
    const short* bulletHeights() const { return m_BulletHeights.data(); }
    PxI32 minHeight() const { return m_MinHeight; }
    PxI32 maxHeight() const { return m_MaxHeight; }
    bool tessellated() const { return m_Tessellated; }

private:
    void destroy() override;
    // Takes the row before the column, the reverse of modifySamples, and a swapped call would
    // still compile. The starts are unsigned here but signed there: -1 passed on would become
    // 4294967295.
    void load(const PxHeightFieldDesc& desc, PxU32 startRow, PxU32 startColumn);
    PxU32 m_Rows, m_Columns;
    PxReal m_Thickness;
    Vector<PxHeightFieldSample> m_Samples;
    Vector<short> m_BulletHeights;
    PxI32 m_MinHeight = 0, m_MaxHeight = 0;
    bool m_Tessellated = true;
    PxU32 m_Revision = 0;
};

btCollisionShape* CreateMeshShape(const PxGeometry& geometry);
void AcquireGeometry(const PxGeometryHolder& geometry);
void ReleaseGeometry(const PxGeometryHolder& geometry);
// Where Bullet's shape sits in the geometry's frame (height fields: Bullet centres them).
PxTransform BulletOffset(const PxGeometryHolder& geometry);
// Null when the bytes are refused; otherwise the caller owns the one reference a new mesh starts
// with.
PxConvexMesh* ReadConvexMesh(PxInputStream& stream);
PxTriangleMesh* ReadTriangleMesh(PxInputStream& stream);
PxHeightField* CreateHeightFieldObject(const PxHeightFieldDesc& desc);

// Builds Bullet's shape for a geometry (null for an invalid one). Boxes keep Bullet's margin
// inside their faces, so their surfaces are exact.
btCollisionShape* CreateBulletShape(const PxGeometry& geometry);
void DestroyBulletShape(btCollisionShape* shape);

} // namespace physx::engine
