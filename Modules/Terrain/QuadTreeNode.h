#pragma once
// QuadTreeNode: one patch of one level of a TerrainQuadTree, with the device buffers the tree
// prepared for it (TerrainQuadTree.h tells how they are kept).
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/AABB.h"

namespace morix
{
class TerrainQuadTree;
struct GfxBuffer;

enum QuadTreeNodeState : uint32_t
{
    kQuadTreeNodeHidden = 0,
    kQuadTreeNodeSplit = 1,
    kQuadTreeNodeDrawn = 2,
};

enum QuadTreeNodeFlags : uint8_t
{
    kQuadTreeNodeInsideSplatDistance = 1,
    kQuadTreeNodeVerticesDirty = 2,
    kQuadTreeNodeEdgeMaskChanged = 4,
};

struct QuadTreeNode
{
    // The tree's shared buffer for the mask last prepared; not owned.
    GfxBuffer* indexBuffer = nullptr;
    // Owned while the node is drawn; in the pool otherwise.
    GfxBuffer* vertexBuffer = nullptr;
    int32_t edgeMask = -1;
    // World units; +infinity while a deferred height edit awaits its recompute.
    float error = 1.0f;
    uint32_t state = kQuadTreeNodeHidden;
    uint32_t previousState = kQuadTreeNodeHidden;
    int32_t x = 0, y = 0, level = 0;
    // World space.
    AABB bounds;
    uint8_t flags = 0;

    // A fresh vertex buffer when the vertices are dirty or the node has none, and the tree's
    // index buffer for its edge mask when that changed; no device call otherwise.
    void PrepareBuffers(TerrainQuadTree& tree);
};
} // namespace morix
