#pragma once
// QuadTreeNodeRenderer: the one-frame renderer of one drawn terrain patch and material, made by
// its TerrainQuadTree and owned by the camera's list of one-frame renderers. Its render node
// draws the patch's 17 x 17 vertices with the tree's vertex layout, the node's vertex buffer
// and the tree's index buffer for the node's edge mask, through a draw callback of its own.
// The buffers are prepared by the tree when it submits the renderer (main thread); building the
// render node only reads them, so a node built off the main thread touches no device.
//
// The renderers come from the fixed-block pool "QuadTreeNodeRenderer" (label "Terrain", bubbles
// of 3600 bytes that the pool rounds to 4096), made by a runtime entry before any terrain.
//
// Threads: main thread (making, setting up); the node may be filled on a render-node job (it
// reads only what the tree prepared); the draw callback runs where the camera's render loop
// draws.

#include <cstdint>

#include "Foundation/Math/Vector4.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"

namespace morix
{
class FixedBlockPool;
class Object;
class TerrainQuadTree;
class VertexLayout;
struct QuadTreeNode;

// The layout of every patch's vertices in one tree, handed to each renderer the tree submits.
struct TerrainPatchLayout
{
    VertexLayout* vertexLayout = nullptr;
    int32_t vertexStride = 0;
};

// What the patch's render node draws, in the queue's per-node memory.
struct TerrainPatchDrawData
{
    VertexLayout* vertexLayout = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    int32_t vertexStride = 0;
    uint32_t indexCount = 0;
};

class QuadTreeNodeRenderer final : public IntermediateRenderer
{
public:
    // Made in, and given back to, the pool; null when the pool cannot give a block.
    static QuadTreeNodeRenderer* Allocate();
    static void operator delete(void* block);

    // The tree (which prepared the node), the node to draw with the tree's vertex layout, the
    // reflection-probe usage (bits 6 and 7 of the second flags byte) and the probe anchor's
    // instance ID (0 for none).
    void Setup(TerrainQuadTree* tree, QuadTreeNode* node, const TerrainPatchLayout& layout, uint32_t reflectionProbeUsage,
               const Object* probeAnchor);
    // Slot 0 baked, 1 realtime; other slots are ignored.
    void SetLightmapData(uint16_t index, const Vector4f& scaleOffset, int32_t slot);

    // -1 without a tree, a node or prepared buffers.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;
    // It draws no mesh.
    void OnMeshDeleted(Mesh&) override {}
    void OnMeshBoundsChanged(Mesh&) override {}

    TerrainQuadTree* GetTree() const { return m_Tree; }
    QuadTreeNode* GetNode() const { return m_Node; }

private:
    QuadTreeNodeRenderer() = default;

    TerrainQuadTree* m_Tree = nullptr;
    QuadTreeNode* m_Node = nullptr;
    TerrainPatchLayout m_Layout;
};

// The patch node's draw: one stream and one range of indexCount indices over 289 vertices.
void DrawTerrainPatchNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);

// The pool of the renderers; null outside the start-up and clean-up passes.
FixedBlockPool* GetQuadTreeNodeRendererPool();
// Renderers made and not yet destroyed.
uint32_t GetLiveQuadTreeNodeRendererCount();
} // namespace morix
