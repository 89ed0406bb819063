#pragma once
// The plain records of carving obstacles out of navigation tiles. Every plane list uses one
// convention: a point p is inside a plane when normal·p + distance <= 0 (on the plane counts as
// inside), and inside a region when it is inside every plane of the list. Positions are relative
// to the tile's centre unless a record says otherwise.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
struct CarvePlane
{
    Vector3f normal;
    float distance;
};

// What the carving reads of one obstacle, in its navigation surface's local space: the
// half-size along its three local axes, those axes, and its bounding box.
struct ObstacleFrame
{
    float halfSize[3] = {0, 0, 0};
    Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    Vector3f boundsMin = Vector3f::zero;
    Vector3f boundsMax = Vector3f::zero;
};

// One tile polygon's share of the tile geometry.
struct CarvePolyRange
{
    int32_t vertexBase;
    int32_t vertexCount; // the polygon's own vertices, then its detail vertices
    int32_t triangleBase;
    int32_t triangleCount;
    int32_t treeNodeBase;
    int32_t treeNodeCount; // 0 when the polygon has no triangle tree
};

// A box and a triangle index: the items a triangle tree is built from, and its nodes. A leaf
// holds the triangle index (>= 0); an inner node minus the number of nodes below it. Nodes are
// stored depth first: a node, its left subtree, then its right subtree.
struct TriangleTreeNode
{
    Vector3f boundsMin;
    Vector3f boundsMax;
    int32_t index;
};
using TriangleTreeItem = TriangleTreeNode;

// The tile's geometry relative to its centre: per polygon its own vertices then its detail
// vertices; detail triangles as three indices relative to the polygon's vertex base and one
// unused value; one range per polygon; the triangle trees of all polygons one after another.
struct CarveTileGeometry
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> triangles{kMemTempAlloc}; // four per triangle
    dynamic_array<CarvePolyRange> ranges{kMemTempAlloc};
    dynamic_array<TriangleTreeNode> treeNodes{kMemTempAlloc};
};

// An upright prism around the part of one patch of tile polygons that an obstacle meets, with
// the polygons it is cut out of. An empty polygon list cuts nothing.
struct CarveHull
{
    dynamic_array<CarvePlane> planes{kMemTempAlloc};
    dynamic_array<int32_t> polys{kMemTempAlloc};
};
} // namespace morix
