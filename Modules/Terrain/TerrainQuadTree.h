#pragma once
// TerrainQuadTree: which heightmap patches one terrain draws for one camera, at which level of
// detail. Every patch of every level is a QuadTreeNode (level 0 first, the root last). Each
// frame the per-camera pass links the trees of neighbouring terrains, runs ComputeLOD on every
// tree, then EnforceNeighbourLevels on every tree (a tree may split the nodes of a neighbour,
// so all selections come first), then Render, which submits one QuadTreeNodeRenderer per drawn
// patch and material to the camera's one-frame renderers:
//
//     for (tree : trees) tree->ComputeLOD(culling, maxLOD, pixelError, splatDistance);
//     for (tree : trees) tree->EnforceNeighbourLevels();
//     for (tree : trees) tree->Render(culling, arguments);
//
// Touching drawn patches differ by at most one level, also across linked terrains; a side
// whose neighbour is drawn one level coarser is stitched (its edge-mask bit clear). Linked trees
// have equal level counts.
//
// The tree owns its patches' device buffers: a vertex buffer per drawn node, kept while the
// node stays drawn and handed to a first-in first-out pool when it stops (a node drawn anew
// takes the oldest pooled buffer), and one index buffer per edge mask made on first use. A
// node's buffers are prepared when its renderer is submitted, on the main thread through the
// calling thread's device, so that building render nodes only reads them.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Modules/Terrain/Heightmap.h"
#include "Modules/Terrain/QuadTreeNode.h"
#include "Modules/Terrain/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/TerrainPatchGeometry.h"

namespace morix
{
class Object;
class ShaderPropertyStore;
class TerrainData;
class TerrainQuadTree;
class VertexLayout;
struct GfxBuffer;
struct ScriptableCullingParameters;

// What Render hands each submitted patch renderer besides the camera.
struct TerrainRenderArguments
{
    uint32_t layer = 0;
    bool castShadows = false;
    // The 2-bit reflection-probe usage.
    uint32_t reflectionProbeUsage = 0;
    // A transform, or null.
    const Object* probeAnchor = nullptr;
    // Near patches: one renderer per material, in order (instance IDs, 0 for none).
    const InstanceID* splatMaterials = nullptr;
    size_t splatMaterialCount = 0;
    // Far patches: one renderer with this material.
    InstanceID basemapMaterial = 0;
};

class TerrainQuadTree final : public HeightmapNeighbors
{
public:
    // The terrain data must exist; without it (logged) the tree has no nodes.
    TerrainQuadTree(InstanceID terrainDataID, const Vector3f& position);
    // Whatever buffers are still held are given back to the device.
    ~TerrainQuadTree();
    TerrainQuadTree(const TerrainQuadTree&) = delete;
    TerrainQuadTree& operator=(const TerrainQuadTree&) = delete;

    // The node array sized from the heightmap (new nodes: no buffers, mask -1, error 1), then
    // every node's coordinates, error and bounds.
    void BuildNodes();
    // After a resolution change: every held vertex buffer pooled, states cleared, nodes rebuilt.
    void Reset();
    // After height edits: errors re-read, every node's vertices dirty.
    void RefreshErrors();
    void RefreshBounds();

    // top toward z + 1, right toward x + 1, bottom toward z - 1, left toward x - 1; null: none.
    void SetNeighbours(TerrainQuadTree* top, TerrainQuadTree* right, TerrainQuadTree* bottom, TerrainQuadTree* left);

    // Selects the drawn patches for the camera: split while the camera is nearer than
    // distanceFactor x error or until maxLOD (clamped to 0..levels).
    void ComputeLOD(const ScriptableCullingParameters& camera, int32_t heightmapMaximumLOD, float heightmapPixelError, float splatDistance);
    // Splits leaves two or more levels coarser than a touching drawn patch, in this tree or a
    // linked one. Every linked tree must have run ComputeLOD first.
    void EnforceNeighbourLevels();
    // Hands buffers of nodes no longer drawn to the pool and submits the drawn patches to the
    // camera's one-frame renderers (the camera's cameraInstanceID; 0: every camera).
    void Render(const ScriptableCullingParameters& camera, const TerrainRenderArguments& arguments);

    // The node (x, y, level), stepping at most one position over each border into a linked
    // tree, x before y; null outside the tree and its links.
    QuadTreeNode* GetNode(int32_t x, int32_t y, int32_t level);
    QuadTreeNode* GetNodeAndTree(int32_t x, int32_t y, int32_t level, TerrainQuadTree*& owner);
    // Bit i set when the same-level neighbour in direction i (x - 1, x + 1, z + 1, z - 1) is
    // missing or not hidden.
    int32_t GetEdgeMask(const QuadTreeNode& node);

    // The patch vertex layout, from the vertex-layout registry on first request.
    VertexLayout* GetVertexLayout();
    // The tree's index buffer for the mask, made on first request; null for a mask outside
    // 0..15 (logged) or without a device.
    GfxBuffer* GetIndexBuffer(int32_t mask);
    // A filled vertex buffer for the node's patch, the oldest pooled one when its description
    // matches; stored in the node.
    void FillVertexBuffer(QuadTreeNode& node);

    // Every buffer pooled, then deleted; the index buffers deleted; the nodes freed.
    void ReleaseAll();
    // Every buffer deleted and the layout forgotten; the nodes stay and rebuild their buffers
    // when next drawn.
    void ReleaseDeviceResources();

    // The heightmap's neighbour record: slot 0 top, 1 right, 2 bottom, 3 left.
    const HeightmapNeighbors* GetNeighbor(int slot) const override;
    const Heightmap* GetNeighborHeightmap() const override;

    int32_t GetLevels() const { return m_Levels; }
    int32_t GetMaxLOD() const { return m_MaxLOD; }
    float GetDistanceFactor() const { return m_DistanceFactor; }
    float GetSplatDistanceSqr() const { return m_SplatDistanceSqr; }
    const Vector3f& GetPosition() const { return m_Position; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    InstanceID GetTerrainDataID() const { return m_TerrainDataID; }
    int32_t GetStride() const { return m_Stride; }
    // The layout (made on first use) and stride the patch renderers draw with; main thread.
    TerrainPatchLayout GetPatchLayout();
    dynamic_array<QuadTreeNode>& GetNodes() { return m_Nodes; }
    QuadTreeNode& GetRoot() { return m_Nodes.back(); }
    // Free vertex buffers, oldest first.
    dynamic_array<GfxBuffer*>& GetBufferPool() { return m_BufferPool; }
    GfxBuffer* GetIndexBufferSlot(int32_t mask) const
    {
        return mask >= 0 && mask < kTerrainPatchEdgeMaskCount ? m_IndexBuffers[mask] : nullptr;
    }

    // Written by the Terrain; the index word holds the baked index low, the realtime one high.
    void SetLightmap(uint32_t indexWord, const Vector4f& scaleOffset, const Vector4f& realtimeScaleOffset);
    uint16_t GetLightmapIndex() const { return m_LightmapIndex; }
    uint16_t GetRealtimeLightmapIndex() const { return m_RealtimeLightmapIndex; }
    const Vector4f& GetLightmapScaleOffset() const { return m_LightmapScaleOffset; }
    const Vector4f& GetRealtimeLightmapScaleOffset() const { return m_RealtimeLightmapScaleOffset; }
    // Shared with every submitted renderer (one reference held here).
    void SetPropertyBlock(ShaderPropertyStore* block);
    ShaderPropertyStore* GetPropertyBlock() const { return m_PropertyBlock; }

private:
    Heightmap* FindHeightmap() const;
    // Level 0 <= level <= m_Levels.
    int32_t NodeIndex(int32_t x, int32_t y, int32_t level) const;
    void ComputeLevelOffsets();
    QuadTreeNode& Child(const QuadTreeNode& node, int32_t which)
    {
        return m_Nodes[size_t(NodeIndex(2 * node.x + (which & 1), 2 * node.y + (which >> 1), node.level - 1))];
    }
    void SelectLOD(QuadTreeNode& node);
    void SetSubtreeState(QuadTreeNode& node, uint32_t state);
    void CheckNeighbours(QuadTreeNode& node);
    void ForceSplit(QuadTreeNode& node);
    void RenderSubtree(QuadTreeNode& node, const ScriptableCullingParameters& camera, const TerrainRenderArguments& arguments);
    void ReleaseSubtree(QuadTreeNode& node);
    void SubmitPatch(QuadTreeNode& node, InstanceID material, const ScriptableCullingParameters& camera,
                     const TerrainRenderArguments& arguments);
    void PoolVertexBuffer(QuadTreeNode& node);
    bool InsideSplatDistance(const QuadTreeNode& node) const;
    void DeleteDeviceBuffers();

    TerrainQuadTree* m_Top = nullptr;
    TerrainQuadTree* m_Right = nullptr;
    TerrainQuadTree* m_Bottom = nullptr;
    TerrainQuadTree* m_Left = nullptr;
    dynamic_array<QuadTreeNode> m_Nodes{kMemTerrain};
    int32_t m_Levels = 0;
    // Where each level's nodes begin in m_Nodes.
    int32_t m_LevelOffsets[Heightmap::kMaxLevels + 2] = {};
    Vector3f m_Position;
    Vector3f m_LodPosition;
    int32_t m_MaxLOD = 0;
    float m_DistanceFactor = 0.0f;
    float m_SplatDistanceSqr = 0.0f;
    InstanceID m_TerrainDataID = 0;
    Vector4f m_LightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f m_RealtimeLightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_RealtimeLightmapIndex = 0xFFFF;
    ShaderPropertyStore* m_PropertyBlock = nullptr;
    dynamic_array<GfxBuffer*> m_BufferPool{kMemTerrain};
    GfxBuffer* m_IndexBuffers[kTerrainPatchEdgeMaskCount] = {};
    ChannelLayout m_Channels;
    VertexLayout* m_VertexLayout = nullptr;
    int32_t m_Stride = 0;
};
} // namespace morix
