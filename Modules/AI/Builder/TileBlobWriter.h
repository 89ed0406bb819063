#pragma once
// Turns one tile's polygon mesh and detail mesh, as the voxel builder leaves them, into a "DNAV"
// tile blob with a quantised bounding-volume tree (a tile that cannot be built becomes the
// header-only tile of HeaderOnlyTile.h instead). Any thread: a tile job calls this for its own
// tile, touching only its output and temporary storage.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Modules/AI/NavMesh/Common/HeaderOnlyTile.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
// One tile's meshes. Arrays are borrowed; counts are elements, not bytes.
struct TileWriteInput
{
    const uint16_t* vertices = nullptr; // x, y, z cells from boundsMin (y in cell heights)
    int32_t vertexCount = 0;
    const uint16_t* polygons = nullptr; // 2 * verticesPerPolygon per polygon: indices (0xFFFF ends), edge codes
    const uint32_t* polygonFlags = nullptr;
    const uint8_t* polygonAreas = nullptr;
    int32_t polygonCount = 0;
    int32_t verticesPerPolygon = 0;
    const uint32_t* detailMeshes = nullptr; // per polygon: first vertex, vertex count, first triangle, count; null for fans
    const float* detailVertices = nullptr;  // three floats each, local space
    int32_t detailVertexCount = 0;
    const uint16_t* detailTriangles = nullptr; // a, b, c (sub-mesh local) and edge flags
    int32_t detailTriangleCount = 0;
    int32_t agentTypeID = 0;
    int32_t tileX = 0;
    int32_t tileY = 0;
    float boundsMin[3] = {0.0f, 0.0f, 0.0f};
    float boundsMax[3] = {0.0f, 0.0f, 0.0f};
    float agentHeight = 0.0f; // carried for the caller's records, not written
    float agentRadius = 0.0f;
    float agentClimb = 0.0f;
    float cellSize = 0.0f;
    float cellHeight = 0.0f;
    bool buildTree = false;
};

// Edge codes of the input with bit 15 set name a tile side by their low four bits.
enum TileInputEdgeSide : uint16_t
{
    kTileInputSideMinX = 0,
    kTileInputSidePlusZ = 1,
    kTileInputSidePlusX = 2,
    kTileInputSideMinZ = 3,
    kTileInputNoNeighbour = 15,
};

// One polygon's box while the tree is made: the shape of a tree node.
using TileBVItem = TileBoxTreeNode;

// Writes the blob into `output` (resized to the blob's size, zero-filled first) and returns true;
// returns false with `output` untouched when the meshes cannot make a sound tile: no vertices or
// polygons, more than six vertices per polygon, 65535 vertices or more, a polygon of fewer than
// three vertices or naming a vertex past the array, a detail sub-mesh smaller than its polygon or
// reaching past the detail arrays, 65536 detail vertices or more (the bases of the detail ranges
// would wrap), or a sub-mesh of more than 65535 triangles. False with `output` emptied when the
// array cannot grow to the blob's size or the tree's temporary arrays cannot be had.
bool WriteTileBlob(const TileWriteInput& input, dynamic_array<uint8_t>& output);

// Builds the subtree over items[imin, imax) into nodes from slot `counter` on, pre-order; returns
// after advancing `counter` past the subtree. Reorders the items of the range.
void SubdivideBVItems(TileBVItem* items, int imin, int imax, int& counter, TileBoxTreeNode* nodes);
} // namespace morix
