#pragma once
// The render nodes of a terrain's trees: intermediate renderers that the TreeRenderer keeps for
// the whole life of its registration (not for one frame) and hands to scene culling every
// frame through its own scene-node arrays.
//
// - TreeMeshNode (kind 0): one ordinary mesh tree, drawn with its prototype's mesh and material
//   copies (node flags 3).
// - LODTreeMeshNode (kind 1): one mesh renderer of an LOD-group tree, drawn with the source
//   renderer's mesh and materials; node flags (windPresent XOR 1) OR 2.
// - LODTreeBillboardNode (kind 2): the billboard LOD of an LOD-group tree, drawn through the
//   billboard callbacks with its own width, height, rotation and wind value (node flags 1).
//
// Nodes come from the renderer's TreeNodePool, a bump allocator of blocks of max(8192, request)
// bytes that frees nothing until the renderer rewinds it; the renderer destroys nodes in place.
// An LODTreeInstance is one LOD-group tree with a wind asset: its world bounds, its wind slot
// and time record, and the property stores its mesh and billboard nodes share.
//
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Modules/Terrain/SpeedTreeLocalWind.h"

namespace morix
{
class BillboardAsset;
class Material;
class MeshRenderer;
class ShaderPropertyStore;
class SpeedTreeWindAsset;
class TreeRenderer;

class TreeNodePool
{
public:
    static constexpr size_t kDefaultBlockSize = 8192;

    explicit TreeNodePool(MemoryLabel label, size_t blockSize = kDefaultBlockSize);
    ~TreeNodePool();
    TreeNodePool(const TreeNodePool&) = delete;
    TreeNodePool& operator=(const TreeNodePool&) = delete;

    // Aligned memory from the current block, or from a new block of max(block size, size)
    // bytes when it does not fit; null only when memory runs out. Alignment is a power of two.
    void* Allocate(size_t size, size_t alignment);
    // Every block but the first freed; the first starts empty again.
    void Rewind();

    size_t GetBlockCount() const { return m_Blocks.size(); }
    size_t GetBlockSize(size_t index) const { return m_Blocks[index].size; }
    const void* GetBlockStart(size_t index) const { return m_Blocks[index].memory; }

private:
    struct Block
    {
        char* memory;
        size_t size;
    };

    MemoryLabel m_Label;
    size_t m_BlockSize;
    dynamic_array<Block> m_Blocks;
    size_t m_Fill = 0; // in the last block
};

enum TreeNodeKind : int32_t
{
    kTreeMeshNode = 0,
    kLODTreeMeshNode = 1,
    kLODTreeBillboardNode = 2,
};

// Tree nodes are culled in their own scene pass: no other renderer carries this bit.
constexpr uint64_t kTreeSceneCullingMask = 0x8000000000000000ull;

// What a tree node reads of the renderer that owns it, kept current by that renderer.
struct TreeNodeOwner
{
    TreeRenderer* renderer = nullptr;
    // The layer of the terrain's game object the trees are drawn in; -1 before the first frame.
    int32_t layer = -1;
};

// What the three node kinds share: kind, owner, instance and an explicit light probe.
class TreeNode : public MeshIntermediateRendererBase
{
public:
    ~TreeNode() override = default;

    TreeNodeKind GetKind() const { return m_Kind; }
    TreeRenderer* GetOwner() const { return m_Owner->renderer; }
    int32_t GetInstanceIndex() const { return m_InstanceIndex; }

    // The owner's layer.
    int32_t GetLayer() const override;
    uint32_t GetLayerMask() const { return 1u << (static_cast<uint32_t>(GetLayer()) & 31u); }

    bool HasExplicitLightProbe() const { return m_ExplicitLightProbe; }
    int32_t GetLightProbeIndex() const { return m_LightProbeIndex; }
    void SetExplicitLightProbe(bool on, int32_t index)
    {
        m_ExplicitLightProbe = on;
        m_LightProbeIndex = index;
    }

    // The node's shared custom properties: one reference taken on store (null: none), the
    // previous one given back.
    void SetSharedProperties(ShaderPropertyStore* store) { SetPropertyBlock(store); }
    ShaderPropertyStore* GetSharedProperties() const { return m_RenderData.propertyBlock; }

protected:
    TreeNode(TreeNodeKind kind, const TreeNodeOwner& owner, int32_t instanceIndex)
        : m_Kind(kind)
        , m_Owner(&owner)
        , m_InstanceIndex(instanceIndex)
    {
    }
    // The mesh node's draw record and callbacks with the given node flags; -1 without a mesh.
    int32_t FillMeshNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args, RenderNodeFlags nodeFlags);

    TreeNodeKind m_Kind;
    const TreeNodeOwner* m_Owner;
    int32_t m_InstanceIndex;
    bool m_ExplicitLightProbe = false;
    int32_t m_LightProbeIndex = -1;
};

class TreeMeshNode final : public TreeNode
{
public:
    static constexpr int32_t kNodeFlags = 3;

    // Shadows on, receiving, blend probes for light and reflection, a property store of its own.
    TreeMeshNode(const TreeNodeOwner& owner, int32_t instanceIndex, Mesh* mesh, const dynamic_array<Material*>& materials,
                 const Matrix4x4f& matrix, const AABB& localBounds);

    int32_t GetMaterialCount() const override { return static_cast<int32_t>(m_Materials->size()); }
    int32_t GetMaterialID(int32_t index) const override;
    int32_t GetSubMeshForMaterial(int32_t index) const override { return index; }
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    // The bounds change, the matrix stays.
    void SetLocalBounds(const AABB& localBounds);

private:
    const dynamic_array<Material*>* m_Materials;
};

class LODTreeMeshNode final : public TreeNode
{
public:
    // The source renderer's materials (its list as copied into materials, which outlives the
    // node), mesh, shadow and probe settings and lightmap; no wind unless its first material has
    // a non-zero saved "_WindQuality".
    // The caller resolved the source's mesh and its first material's "_WindQuality" (noWind).
    LODTreeMeshNode(const TreeNodeOwner& owner, int32_t instanceIndex, MeshRenderer& source, Mesh* mesh,
                    const dynamic_array<InstanceID>& materials, bool noWind, const Matrix4x4f& matrix, int32_t lodTreeIndex);

    int32_t GetMaterialCount() const override { return static_cast<int32_t>(m_Materials->size()); }
    int32_t GetMaterialID(int32_t index) const override
    {
        return index >= 0 && static_cast<size_t>(index) < m_Materials->size() ? (*m_Materials)[static_cast<size_t>(index)] : 0;
    }
    int32_t GetSubMeshForMaterial(int32_t index) const override { return index; }
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    int32_t GetNodeFlags() const { return (m_WindPresent ^ 1) | 2; }
    int32_t GetLODTreeIndex() const { return m_LODTreeIndex; }
    bool GetWindPresent() const { return m_WindPresent != 0; }
    void SetWindPresent(bool present) { m_WindPresent = present ? 1 : 0; }
    bool GetNoWind() const { return m_NoWind != 0; }
    // A new placement (matrix and world bounds from the mesh's local bounds).
    void SetMatrix(const Matrix4x4f& matrix);
    // The source renderer's placement under the prefab, kept for re-placing the node.
    const Matrix4x4f& GetEntryMatrix() const { return m_EntryMatrix; }
    void SetEntryMatrix(const Matrix4x4f& matrix) { m_EntryMatrix = matrix; }

private:
    const dynamic_array<InstanceID>* m_Materials;
    Matrix4x4f m_EntryMatrix = Matrix4x4f::identity;
    int32_t m_LODTreeIndex;
    uint8_t m_WindPresent = 0;
    uint8_t m_NoWind = 1;
};

class LODTreeBillboardNode final : public TreeNode
{
public:
    static constexpr int32_t kNodeFlags = 1;

    LODTreeBillboardNode(const TreeNodeOwner& owner, int32_t instanceIndex, int32_t lodTreeIndex, uint32_t lightProbeUsage);

    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    BillboardAsset* GetBillboardAsset() const { return m_BillboardAsset; }
    void SetBillboardAsset(BillboardAsset* asset) { m_BillboardAsset = asset; }
    int32_t GetLODTreeIndex() const { return m_LODTreeIndex; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetRotation() const { return m_Rotation; }
    void SetShape(float width, float height, float rotation)
    {
        m_Width = width;
        m_Height = height;
        m_Rotation = rotation;
    }
    float GetWindValue() const { return m_WindValue; }
    void SetWindValue(float value) { m_WindValue = value; }
    bool GetNoWind() const { return m_NoWind != 0; }
    // From the node's material: 0 when it resolves with a non-zero saved "_WindQuality".
    void RefreshNoWind();
    // A new placement of the quad (world bounds from the local ones).
    void SetPlacement(const Matrix4x4f& matrix, const AABB& localBounds);

private:
    BillboardAsset* m_BillboardAsset = nullptr;
    int32_t m_LODTreeIndex;
    float m_Width = 1.0f;
    float m_Height = 1.0f;
    float m_Rotation = 0.0f;
    float m_WindValue = 0.0f;
    uint8_t m_NoWind = 1;
};

// One LOD-group tree whose prototype has a wind asset.
struct LODTreeInstance
{
    enum Flags : uint8_t
    {
        kWindUpdatedThisFrame = 1,
        kWindDataPresent = 2,
    };

    uint8_t flags = 0;
    uint8_t previousFlags = 0;
    uint16_t prototypeIndex = 0;
    AABB bounds;
    const SpeedTreeWindAsset* windAsset = nullptr;
    LocalWindRecord* windHandle = nullptr;
    WindTimeRecord windState;
    ShaderPropertyStore* meshWindProperties = nullptr;
    ShaderPropertyStore* billboardWindProperties = nullptr;

    // Each present store still without properties gets the zero wind set (16 entries for the
    // mesh set, 4 for the billboard set).
    void InitWindProperties();
    // Both references dropped, the pointers nulled.
    void ReleaseWindProperties();
};

// Local bounds placed by a node matrix (centre by the affine part, extent by the absolute 3x3).
AABB TreeWorldBounds(const AABB& localBounds, const Matrix4x4f& matrix);
// Whether the material resolves and its saved "_WindQuality" exists and is not 0.
bool MaterialHasWindQuality(InstanceID material);
} // namespace morix
