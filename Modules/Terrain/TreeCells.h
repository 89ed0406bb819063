#pragma once
// TreeCells: the mesh trees (prototype kind 1) of a tree renderer split into a binary tree of
// cells by their positions, so that culling can reject or batch whole groups of trees.
//
// - A leaf holds at most the leaf limit (500) when built; insertion lets it grow to twice that,
//   after which InsertInstance answers false and the caller rebuilds the cells.
// - Splits cut the box of the trees' positions in half along x or z (the longer side); trees on
//   one spot stay one oversized leaf.
// - A leaf wholly beyond the billboard distance draws as one cached billboard mesh ("tree
//   billboard") whose triangles are re-sorted back to front only when the camera moves into
//   another of the nine zones around the cell's box.
//
// Main thread only, with the renderer that owns the cells.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class Mesh;
class TreeDatabase;
struct TreeInstance;
struct TreePrototypeData;

struct TreeCell
{
    explicit TreeCell(const TreeDatabase& owner);
    ~TreeCell();
    TreeCell(const TreeCell&) = delete;
    TreeCell& operator=(const TreeCell&) = delete;

    void Split(const Vector3f& terrainPosition, const Vector3f& terrainSize, int32_t leafLimit);
    // Inserts the database's last instance; false when the cells must be rebuilt.
    bool InsertInstance(const Vector3f& terrainPosition, const Vector3f& terrainSize, int32_t leafLimit);
    // Writes the batch mesh's triangles back to front for the zone (4: database order).
    void SortBillboards(int32_t zone);
    bool IsLeaf() const { return front == nullptr; }

    const TreeDatabase* database;
    dynamic_array<uint64_t> instances;
    Vector3f boundsMin;
    Vector3f boundsMax;
    Mesh* batchMesh = nullptr;
    int32_t sortedZone = -1;
    int32_t currentZone = -1;
    // 0 no batch mesh, 1 drawn this frame, -1 drawn last frame and not (yet) this one.
    int32_t batchState = 0;
    Vector3f splitNormal = Vector3f(0.0f, 0.0f, 0.0f);
    float splitDistance = 0.0f;
    TreeCell* front = nullptr;
    TreeCell* back = nullptr;
};

// The instance's world position: normalised position × terrain size + terrain position.
Vector3f TreeWorldPosition(const TreeInstance& instance, const Vector3f& terrainPosition, const Vector3f& terrainSize);
// The prototype's bounds scaled by the instance (x and z by width, y by height) at its position.
AABB TreePlacedBounds(const TreePrototypeData& prototype, const TreeInstance& instance, const Vector3f& worldPosition);

// The root of the cells of the database's kind-1 instances; null when there are none.
TreeCell* BuildTreeCells(const TreeDatabase& database, const Vector3f& terrainPosition, const Vector3f& terrainSize, int32_t leafLimit);
void DestroyTreeCells(TreeCell* root);

// Sets the count indices (16-bit, or 32-bit when wide) as the mesh's only sub-mesh: triangles
// over every vertex, keeping the mesh bounds.
void SetBillboardIndices(Mesh& mesh, const void* indices, uint32_t count, bool wide);

// The zone of a point around a min/max box: x-zone (0, 1, 2 from -x to +x) + z-zone (6, 3, 0
// from -z to +z); 4 is inside the box's horizontal extent.
int32_t TreeViewZone(const Vector3f& point, const Vector3f& boxMin, const Vector3f& boxMax);
// The squared distance from the point to the box in the horizontal plane only.
float BoxDistanceSqXZ(const Vector3f& point, const Vector3f& boxMin, const Vector3f& boxMax);
} // namespace morix
