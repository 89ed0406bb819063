#pragma once
// The engine's set of 2D point paths: a polygon collider's shape, the fallback shape of box
// colliders, a sprite's physics shape and the outlines kept by sprite atlases. Paths are
// closed loops to their users (the last point joins the first) and stored as plain point
// lists with no invariant on their counts.
//
// One thread at a time per polygon.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"

namespace morix
{
using Polygon2DPath = dynamic_array<Vector2f>;
using Polygon2DPathList = dynamic_array<Polygon2DPath>;

// What a sprite offers the 2D shape code: its stored physics shape and outlines generated
// from its texture (in the sprite's local units). The sprite implements it.
class SpriteShapeSource
{
public:
    virtual ~SpriteShapeSource();
    // Possibly empty.
    virtual const Polygon2DPathList& GetPhysicsShape() const = 0;
    // Extrude: negative means the sprite's own setting; a negative detail selects the
    // automatic reduction.
    virtual void GenerateOutline(uint8_t alphaTolerance, bool detectHoles, Polygon2DPathList& outPaths, int extrude,
                                 float detail) const = 0;
};

class Polygon2D
{
public:
    static constexpr const char* kTypeName = "Polygon2D";

    explicit Polygon2D(MemoryLabel label = kMemDefault);

    // Stored as "m_Paths": the path array, each path aligned after its points.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Paths, "m_Paths");
    }

    // Exactly one path afterwards, holding a copy of the points.
    void SetPoints(const Vector2f* points, size_t count);
    // New paths are empty; removed paths free their points.
    void SetPathCount(size_t count);
    // Index 0 on an empty polygon creates the path; any other index outside the paths logs
    // "Failed setting path. Index is out of bounds." and changes nothing.
    void SetPath(int index, const Polygon2DPath& points);
    void CopyFrom(const Polygon2D& other);
    // One path holding (-1,-1), (1,-1), (1,1), (-1,1).
    void SetDefaultSquare();
    // One path of sides points, counter-clockwise from the top-most one.
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset);
    // Points with an infinite or NaN coordinate become (0,0).
    void ClearNonFinitePoints();
    // The sprite's physics shape when it has one, else outlines generated from its texture;
    // then moved by the offset.
    void GenerateFromSprite(const SpriteShapeSource& sprite, const Vector2f& offset, uint8_t alphaTolerance, bool detectHoles,
                            float detail);

    // The first of equal nearest points wins; false when there are no points.
    bool FindNearestPoint(const Vector2f& position, int& outPath, int& outPoint, float& outDistance) const;
    // Edges j -> j+1, plus the closing edge when closed is set.
    bool FindNearestEdge(const Vector2f& position, int& outPath, int& outStart, int& outEnd, float& outDistance, bool closed) const;

    size_t GetPathCount() const { return m_Paths.size(); }
    const Polygon2DPath& GetPath(size_t index) const { return m_Paths[index]; }
    size_t GetTotalPointCount() const;
    MemoryLabel GetLabel() const { return m_Paths.GetLabel(); }

private:
    Polygon2DPathList m_Paths;
};
} // namespace morix
