/*
 * Keeps the heightmap patches of one terrain as a quadtree, picks the patches to draw for a camera
 * and submits them with their buffers. Nodes of all levels share one array, level 0 being the
 * finest and level m_Levels the single root; after selection each node is hidden, drawn or split.
 * A frame runs ComputeLOD, EnforceNeighbourLevels, then Render. Linked trees should all finish one
 * step before any starts the next, since enforcement can split nodes in a neighbour and edge masks
 * read its states. Vertex buffers move between nodes and m_BufferPool, while index buffers stay
 * with the tree, one per edge mask.
 */
#include "Modules/Terrain/TerrainQuadTree.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Modules/Terrain/TerrainData.h"

namespace morix
{
namespace
{
constexpr float kLodPi = 3.14159265358979323846f;
// Buffer kinds as the devices read them: 1 vertex, 2 index; usage 1 is written now and then.
constexpr int32_t kBufferTargetVertex = 1;
constexpr int32_t kBufferTargetIndex = 2;
constexpr int32_t kVertexBufferUsageDynamic = 1;
// Both reasons a drawn node may have to renew its buffers. PoolVertexBuffer clears them together
// and ReleaseDeviceResources sets them together.
constexpr uint8_t kBufferFlags = kQuadTreeNodeVerticesDirty | kQuadTreeNodeEdgeMaskChanged;
// Direction i's step: x - 1, x + 1, z + 1, z - 1 (the edge-mask bits).
constexpr int32_t kStepX[4] = {-1, 1, 0, 0};
constexpr int32_t kStepY[4] = {0, 0, 1, -1};
// A lookup crosses at most one border per axis; more steps mean links that do not agree.
constexpr int kMaxBorderSteps = 4;

bool SameDescription(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.size == b.size && a.target == b.target && a.usage == b.usage && a.stride == b.stride && a.flags == b.flags &&
           a.reserved == b.reserved;
}

// Heightmap bounds are relative to the terrain's corner, while node bounds include the terrain
// position so that they can be measured against the camera. SubmitPatch subtracts the position
// again.
AABB Moved(const AABB& box, const Vector3f& by) { return AABB(box.GetCenter() + by, box.GetExtent()); }
} // namespace

// Brings the node's vertex and index buffers up to date just before it is queued. When a patch is
// submitted once per splat material, the later calls find the flags clear and the buffers set, and
// do nothing.
void QuadTreeNode::PrepareBuffers(TerrainQuadTree& tree)
{
    if ((flags & kQuadTreeNodeVerticesDirty) != 0)
    {
        // The old buffer goes into the pool before the refill, so FillVertexBuffer can hand the
        // same one back when the pool was empty.
        if (vertexBuffer != nullptr)
            tree.GetBufferPool().push_back(vertexBuffer);
        // FillVertexBuffer assigns the pointer only on success. Without this reset a failed fill
        // would leave the node and the pool both holding one buffer.
        vertexBuffer = nullptr;
        tree.FillVertexBuffer(*this);
        // Cleared even if the fill failed: the null vertexBuffer then makes the next call try
        // again through the second branch.
        flags &= uint8_t(~kQuadTreeNodeVerticesDirty);
    }
    else if (vertexBuffer == nullptr)
    {
        tree.FillVertexBuffer(*this);
        flags &= uint8_t(~kQuadTreeNodeVerticesDirty);
    }
    if ((flags & kQuadTreeNodeEdgeMaskChanged) == 0 && indexBuffer != nullptr)
        return;
    indexBuffer = tree.GetIndexBuffer(edgeMask);
    flags &= uint8_t(~kQuadTreeNodeEdgeMaskChanged);
}

// The channel table and stride are set before the heightmap lookup because Reset does not compute
// them. A tree whose lookup failed stays empty, which selection and rendering accept, and a later
// Reset can still build it.
TerrainQuadTree::TerrainQuadTree(InstanceID terrainDataID, const Vector3f& position) : m_Position(position), m_TerrainDataID(terrainDataID)
{
    m_Stride = static_cast<int32_t>(BuildTerrainPatchChannelLayout(m_Channels));
    const Heightmap* heightmap = FindHeightmap();
    if (heightmap == nullptr)
    {
        MORIX_LOG_ERROR("A terrain quad tree needs its terrain data (instance %d)", terrainDataID);
        return;
    }
    m_Levels = heightmap->GetLevels();
    BuildNodes();
}

TerrainQuadTree::~TerrainQuadTree()
{
    ReleaseAll();
    SetPropertyBlock(nullptr);
}

// The terrain data is looked up by its id at each call and no pointer is kept, so callers have to
// handle null each time. An object of another type also gives null.
Heightmap* TerrainQuadTree::FindHeightmap() const
{
    Object* object = m_TerrainDataID != 0 ? DereferenceInstanceID(m_TerrainDataID) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(TerrainData::GetStaticTypeRecord()))
        return nullptr;
    return &static_cast<TerrainData*>(object)->GetHeightmap();
}

// Nodes lie level by level, and row by row within a level. With m_Levels = 3, level 1 is 4 x 4 and
// starts at 64, so node (2, 1) of level 1 has index 64 + 2 + 1 * 4 = 70. Coordinates are not
// checked here; GetNodeAndTree does that for outside positions.
int32_t TerrainQuadTree::NodeIndex(int32_t x, int32_t y, int32_t level) const
{
    return m_LevelOffsets[level] + x + y * (1 << (m_Levels - level));
}

// Each level has 4^(m_Levels - level) nodes. With m_Levels = 3 the offsets are 0, 64, 80 and 84,
// and the entries after the root's all hold the total, 85. NodeIndex is valid only after this has
// run for the current m_Levels.
void TerrainQuadTree::ComputeLevelOffsets()
{
    int32_t offset = 0;
    for (int32_t level = 0; level <= Heightmap::kMaxLevels + 1; ++level)
    {
        m_LevelOffsets[level] = offset;
        if (level <= m_Levels)
            offset += 1 << (2 * (m_Levels - level));
    }
}

void TerrainQuadTree::BuildNodes()
{
    const Heightmap* heightmap = FindHeightmap();
    if (heightmap == nullptr || m_Levels < 0 || m_Levels > Heightmap::kMaxLevels)
    {
        MORIX_LOG_ERROR("A terrain quad tree needs its terrain data (instance %d)", m_TerrainDataID);
        return;
    }
    ComputeLevelOffsets();
    // The root is the last node in the array, so its index plus one is the node count.
    const size_t count = size_t(NodeIndex(0, 0, m_Levels)) + 1;
    m_Nodes.resize_initialized(count, QuadTreeNode());
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int32_t n = 1 << (m_Levels - level);
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
            {
                QuadTreeNode& node = m_Nodes[size_t(NodeIndex(x, y, level))];
                node.x = x;
                node.y = y;
                node.level = level;
                node.error = heightmap->GetPrecomputedError(x, y, level);
                node.bounds = Moved(heightmap->GetPatchBounds(x, y, level), m_Position);
            }
    }
}

// Takes the vertex buffer from the node and gives it to the pool. The index buffer is only
// forgotten, because it belongs to m_IndexBuffers and may be in use by other nodes. The flags can
// be cleared since the null pointers alone make PrepareBuffers fetch both buffers again.
void TerrainQuadTree::PoolVertexBuffer(QuadTreeNode& node)
{
    if (node.vertexBuffer != nullptr)
        m_BufferPool.push_back(node.vertexBuffer);
    node.vertexBuffer = nullptr;
    node.indexBuffer = nullptr;
    node.flags &= uint8_t(~kBufferFlags);
}

void TerrainQuadTree::Reset()
{
    // Every held buffer, not only those of nodes drawn this frame: a node selected away since it
    // was last drawn still holds one, and a smaller array would lose it.
    for (QuadTreeNode& node : m_Nodes)
    {
        PoolVertexBuffer(node);
        node.state = kQuadTreeNodeHidden;
        // With both states hidden, the next Render treats every selected patch as newly drawn and
        // refills its vertices.
        node.previousState = kQuadTreeNodeHidden;
    }
    const Heightmap* heightmap = FindHeightmap();
    if (heightmap == nullptr)
    {
        MORIX_LOG_ERROR("A terrain quad tree needs its terrain data (instance %d)", m_TerrainDataID);
        return;
    }
    m_Levels = heightmap->GetLevels();
    BuildNodes();
}

// Rereads the errors and marks every node for a refill, drawn or not. The refill itself waits
// until a node is next submitted. Bounds are left alone; RefreshBounds renews those.
void TerrainQuadTree::RefreshErrors()
{
    const Heightmap* heightmap = FindHeightmap();
    if (heightmap == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.error = heightmap->GetPrecomputedError(node.x, node.y, node.level);
        node.flags |= kQuadTreeNodeVerticesDirty;
    }
}

void TerrainQuadTree::RefreshBounds()
{
    const Heightmap* heightmap = FindHeightmap();
    if (heightmap == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
        node.bounds = Moved(heightmap->GetPatchBounds(node.x, node.y, node.level), m_Position);
}

// Links are one-way and not owned: each tree has to be given its own. Top is the side toward z + 1
// and right the side toward x + 1, as GetNodeAndTree crosses them.
void TerrainQuadTree::SetNeighbours(TerrainQuadTree* top, TerrainQuadTree* right, TerrainQuadTree* bottom, TerrainQuadTree* left)
{
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
    m_Left = left;
}

// Sets the camera values that selection uses, then selects from the root down. All node states are
// decided afresh, so splits made earlier by EnforceNeighbourLevels are lost and it has to run
// again afterwards.
void TerrainQuadTree::ComputeLOD(const ScriptableCullingParameters& camera, int32_t heightmapMaximumLOD, float heightmapPixelError,
                                 float splatDistance)
{
    // This is the finest level allowed, not the coarsest: SelectLOD stops descending there. The
    // clamp to 0..m_Levels guarantees that the descent meets it before going below level 0.
    m_MaxLOD = heightmapMaximumLOD < 0 ? 0 : (heightmapMaximumLOD > m_Levels ? m_Levels : heightmapMaximumLOD);
    m_LodPosition = camera.lodCameraPosition;
    m_SplatDistanceSqr = splatDistance * splatDistance;
    // Half the field of view, from degrees to radians: 90 gives 45 / 360 * 2 * pi, about 0.785.
    const float halfAngle = camera.fieldOfView * 0.5f / 360.0f * 2.0f * kLodPi;
    const float nearClip = camera.nearClipPlane;
    const float height = static_cast<float>(camera.viewPixelHeight);
    // A pixel error of 0 asks for the finest patches: the factor is infinite, not a division by 0.
    if (heightmapPixelError == 0.0f)
        m_DistanceFactor = std::numeric_limits<float>::infinity();
    else
        m_DistanceFactor = nearClip / std::fabs(std::tan(halfAngle) * nearClip) * height / (2.0f * heightmapPixelError);
    if (m_Nodes.empty())
        return;
    SelectLOD(GetRoot());
}

// Compares squared distances, so no root is taken. A splat distance of 0 is never greater than a
// squared distance, which leaves every patch on the basemap material.
bool TerrainQuadTree::InsideSplatDistance(const QuadTreeNode& node) const
{
    return m_SplatDistanceSqr > SqrDistancePointAABB(m_LodPosition, node.bounds);
}

// Draws the node if its error is small enough at this distance, otherwise splits it and asks the
// four children. With a 90 degree view, 1080 pixels of height and a pixel error of 5, the factor
// is 1080 / 10 = 108; a node with error 0.5 is then drawn beyond a distance of 54 and split nearer
// than that.
void TerrainQuadTree::SelectLOD(QuadTreeNode& node)
{
    const float distanceSqr = SqrDistancePointAABB(m_LodPosition, node.bounds);
    const float fine = m_DistanceFactor * node.error;
    // With an infinite factor the product is infinite, or NaN for an error of 0. The comparison is
    // false either way, so flat patches are also split down to m_MaxLOD.
    if (distanceSqr > fine * fine || node.level == m_MaxLOD)
    {
        node.state = kQuadTreeNodeDrawn;
        node.flags = uint8_t((node.flags & ~kQuadTreeNodeInsideSplatDistance) |
                             (m_SplatDistanceSqr > distanceSqr ? kQuadTreeNodeInsideSplatDistance : 0));
        if (node.level != 0)
            SetSubtreeState(node, kQuadTreeNodeHidden);
        return;
    }
    node.state = kQuadTreeNodeSplit;
    for (int32_t which = 0; which < 4; ++which)
        SelectLOD(Child(node, which));
}

// Sets the state of everything below the node, but not of the node itself.
void TerrainQuadTree::SetSubtreeState(QuadTreeNode& node, uint32_t state)
{
    for (int32_t which = 0; which < 4; ++which)
    {
        QuadTreeNode& child = Child(node, which);
        // A child already in the state is skipped with its whole subtree. This relies on the
        // descendants of a hidden node being hidden too, so code that changes states must keep
        // that true.
        if (child.state == state)
            continue;
        child.state = state;
        if (child.level != 0)
            SetSubtreeState(child, state);
    }
}

void TerrainQuadTree::EnforceNeighbourLevels()
{
    if (!m_Nodes.empty())
        CheckNeighbours(GetRoot());
}

// Walks down to the drawn nodes and makes sure that no patch beside them is more than one level
// coarser, the only difference the stitched index lists can close.
void TerrainQuadTree::CheckNeighbours(QuadTreeNode& node)
{
    if (node.state == kQuadTreeNodeSplit)
    {
        for (int32_t which = 0; which < 4 && node.level > 0; ++which)
            CheckNeighbours(Child(node, which));
        return;
    }
    if (node.state != kQuadTreeNodeDrawn)
        return;
    for (int32_t direction = 0; direction < 4; ++direction)
    {
        TerrainQuadTree* owner = nullptr;
        QuadTreeNode* neighbour = GetNodeAndTree(node.x + kStepX[direction], node.y + kStepY[direction], node.level, owner);
        // A hidden neighbour lies under a coarser drawn node. Drawn or split ones are as fine or
        // finer, and a root has no parent to look at.
        if (neighbour == nullptr || neighbour->state != kQuadTreeNodeHidden || neighbour->level == owner->m_Levels)
            continue;
        QuadTreeNode& parent = owner->m_Nodes[size_t(owner->NodeIndex(neighbour->x / 2, neighbour->y / 2, neighbour->level + 1))];
        // If the neighbour's parent is hidden as well, the patch drawn there is at least two
        // levels coarser. The split is made in the owner, which may be another tree.
        if (parent.state == kQuadTreeNodeHidden)
            owner->ForceSplit(parent);
    }
}

// Makes the given node drawn by splitting its parent, not the node itself. Say a drawn level 0
// node (3, 0) has neighbour (4, 0) under a drawn level 2 node (1, 0). The call gets level 1 node
// (2, 0), and the level 2 node is replaced by its children (2, 0), (3, 0), (2, 1) and (3, 1), one
// level from the fine patch.
void TerrainQuadTree::ForceSplit(QuadTreeNode& node)
{
    if (node.level >= m_Levels)
        return;
    QuadTreeNode& parent = m_Nodes[size_t(NodeIndex(node.x / 2, node.y / 2, node.level + 1))];
    // A hidden parent is first made drawn the same way, so the recursion climbs to the drawn
    // ancestor and then splits one level at a time on the way back.
    if (parent.state == kQuadTreeNodeHidden)
        ForceSplit(parent);
    // An already split parent needs no work, because its children are drawn or split themselves.
    if (parent.state != kQuadTreeNodeDrawn)
        return;
    for (int32_t which = 0; which < 4; ++which)
    {
        QuadTreeNode& child = Child(parent, which);
        child.state = kQuadTreeNodeDrawn;
        // SelectLOD stopped above these children, so their splat choice is made here with the
        // values from this tree's last ComputeLOD.
        child.flags = uint8_t((child.flags & ~kQuadTreeNodeInsideSplatDistance) |
                              (InsideSplatDistance(child) ? kQuadTreeNodeInsideSplatDistance : 0));
        if (child.level != 0)
            SetSubtreeState(child, kQuadTreeNodeHidden);
    }
    // The new patches are finer than the one they replace and may now be two levels finer than
    // something beside them, so splits can spread outward and into linked trees.
    for (int32_t which = 0; which < 4; ++which)
        CheckNeighbours(Child(parent, which));
    parent.state = kQuadTreeNodeSplit;
}

QuadTreeNode* TerrainQuadTree::GetNode(int32_t x, int32_t y, int32_t level)
{
    TerrainQuadTree* owner = nullptr;
    return GetNodeAndTree(x, y, level, owner);
}

// Finds a node that may lie just outside this tree by stepping through the neighbour links, and
// reports the tree that holds it. Only positions one step past a border can be found; owner is
// null whenever the result is.
QuadTreeNode* TerrainQuadTree::GetNodeAndTree(int32_t x, int32_t y, int32_t level, TerrainQuadTree*& owner)
{
    owner = nullptr;
    if (level < 0)
        return nullptr;
    TerrainQuadTree* tree = this;
    for (int step = 0; step <= kMaxBorderSteps; ++step)
    {
        // A neighbour with too few levels, or one not built, has no node to offer.
        if (tree->m_Levels < level || tree->m_Nodes.empty())
            return nullptr;
        const int32_t n = 1 << (tree->m_Levels - level);
        if (x >= 0 && x < n && y >= 0 && y < n)
        {
            owner = tree;
            return &tree->m_Nodes[size_t(tree->NodeIndex(x, y, level))];
        }
        if (x < 0 || x >= n)
        {
            if (x == -1 && tree->m_Left != nullptr)
            {
                tree = tree->m_Left;
                // The last column is taken from the size of the tree being left, which fits when
                // linked trees have the same number of levels.
                x = n - 1;
                continue;
            }
            if (x == n && tree->m_Right != nullptr)
            {
                tree = tree->m_Right;
                x = 0;
                continue;
            }
        }
        // Also reached when x is outside but has no link on that side. A corner lookup can then
        // cross in z first and try the x link of the next tree.
        if (y == n && tree->m_Top != nullptr)
        {
            tree = tree->m_Top;
            y = 0;
            continue;
        }
        if (y == -1 && tree->m_Bottom != nullptr)
        {
            tree = tree->m_Bottom;
            y = n - 1;
            continue;
        }
        return nullptr;
    }
    return nullptr;
}

// Tells which sides of the patch keep all their vertices. A side is stitched only when the node
// beside it is hidden, meaning that a coarser patch is drawn there; the terrain's outer border
// counts as full. If only the x + 1 neighbour is coarser, the mask is 1 + 4 + 8 = 13.
int32_t TerrainQuadTree::GetEdgeMask(const QuadTreeNode& node)
{
    int32_t mask = 0;
    for (int32_t direction = 0; direction < 4; ++direction)
    {
        const QuadTreeNode* neighbour = GetNode(node.x + kStepX[direction], node.y + kStepY[direction], node.level);
        if (neighbour == nullptr || neighbour->state != kQuadTreeNodeHidden)
            mask |= 1 << direction;
    }
    return mask;
}

void TerrainQuadTree::Render(const ScriptableCullingParameters& camera, const TerrainRenderArguments& arguments)
{
    if (!m_Nodes.empty())
        RenderSubtree(GetRoot(), camera, arguments);
}

// Compares each node's state with the one from the previous Render to move buffers from patches no
// longer drawn to those that now are, and submits the drawn ones. Node states must not change
// between the enforcement step and this walk.
void TerrainQuadTree::RenderSubtree(QuadTreeNode& node, const ScriptableCullingParameters& camera, const TerrainRenderArguments& arguments)
{
    if (node.state == kQuadTreeNodeDrawn)
    {
        // A patch that was not drawn last time is refilled, and one whose error is infinite is
        // refilled at every Render.
        if (node.previousState != kQuadTreeNodeDrawn || node.error > std::numeric_limits<float>::max())
            node.flags |= kQuadTreeNodeVerticesDirty;
        const int32_t mask = GetEdgeMask(node);
        if (mask != node.edgeMask)
        {
            node.flags |= kQuadTreeNodeEdgeMaskChanged;
            node.edgeMask = mask;
        }
        // The children's buffers are pooled before the node is submitted: it prepares its own
        // buffers at submission and then takes the oldest of them rather than a new one.
        if (node.previousState == kQuadTreeNodeSplit && node.level > 0)
            for (int32_t which = 0; which < 4; ++which)
                ReleaseSubtree(Child(node, which));
        if ((node.flags & kQuadTreeNodeInsideSplatDistance) != 0)
        {
            for (size_t i = 0; i < arguments.splatMaterialCount && arguments.splatMaterials != nullptr; ++i)
                SubmitPatch(node, arguments.splatMaterials[i], camera, arguments);
        }
        else
            SubmitPatch(node, arguments.basemapMaterial, camera, arguments);
    }
    else if (node.state == kQuadTreeNodeSplit)
    {
        // The buffer is pooled before the children are visited, so it is available to them when
        // they fill theirs.
        if (node.previousState == kQuadTreeNodeDrawn)
            PoolVertexBuffer(node);
        for (int32_t which = 0; which < 4 && node.level > 0; ++which)
            RenderSubtree(Child(node, which), camera, arguments);
    }
    else
    {
        if (node.previousState == kQuadTreeNodeSplit && node.level > 0)
            for (int32_t which = 0; which < 4; ++which)
                ReleaseSubtree(Child(node, which));
        if (node.previousState == kQuadTreeNodeDrawn)
            PoolVertexBuffer(node);
    }
    node.previousState = node.state;
}

// Follows previousState because state already describes the new selection. It stops at nodes that
// were drawn, pools their buffers, and marks the visited nodes hidden so that they count as new
// when next selected.
void TerrainQuadTree::ReleaseSubtree(QuadTreeNode& node)
{
    if (node.previousState == kQuadTreeNodeDrawn)
        PoolVertexBuffer(node);
    else if (node.previousState == kQuadTreeNodeSplit && node.level > 0)
        for (int32_t which = 0; which < 4; ++which)
            ReleaseSubtree(Child(node, which));
    node.previousState = kQuadTreeNodeHidden;
}

// Queues one renderer for one material. If none can be allocated the patch is skipped for this
// call and its dirty flags stay set for the next one.
void TerrainQuadTree::SubmitPatch(QuadTreeNode& node, InstanceID material, const ScriptableCullingParameters& camera,
                                  const TerrainRenderArguments& arguments)
{
    QuadTreeNodeRenderer* renderer = QuadTreeNodeRenderer::Allocate();
    if (renderer == nullptr)
        return;
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    // The matrix carries the terrain position, so the bounds passed with it have to be relative to
    // the terrain.
    const AABB local(node.bounds.GetCenter() - m_Position, node.bounds.GetExtent());
    renderer->Initialize(matrix, local, material, arguments.layer, camera.sceneMask,
                         arguments.castShadows ? kShadowCastingTwoSided : kShadowCastingOff, true);
    renderer->Setup(this, &node, GetPatchLayout(), arguments.reflectionProbeUsage, arguments.probeAnchor);
    renderer->SetLightmapData(m_LightmapIndex, m_LightmapScaleOffset, kLightmapStatic);
    renderer->SetLightmapData(m_RealtimeLightmapIndex, m_RealtimeLightmapScaleOffset, kLightmapDynamic);
    renderer->SetPropertyBlock(m_PropertyBlock);
    // The buffers (and the layout) are made here, on the main thread through its device; the
    // render node, which may be built on a job, only reads them. A patch culled later has cost
    // one fill.
    node.PrepareBuffers(*this);
    IntermediateRenderer::AddToList(renderer, camera.cameraInstanceID);
}

TerrainPatchLayout TerrainQuadTree::GetPatchLayout() { return TerrainPatchLayout{GetVertexLayout(), m_Stride}; }

// The layout is kept after the first successful lookup. Without a registry the result stays null
// and the next call tries again.
VertexLayout* TerrainQuadTree::GetVertexLayout()
{
    if (m_VertexLayout == nullptr)
        if (MeshVertexFormatManager* registry = GetMeshVertexFormatManager())
            m_VertexLayout = registry->GetLayout(m_Channels);
    return m_VertexLayout;
}

// Creates the mask's index buffer on first use and shares it between all nodes with that mask. A
// failed creation leaves the slot null, so a later call tries again.
GfxBuffer* TerrainQuadTree::GetIndexBuffer(int32_t mask)
{
    if (mask < 0 || mask >= kTerrainPatchEdgeMaskCount)
    {
        MORIX_LOG_ERROR("Terrain patch edge mask %d is outside 0..15", mask);
        return nullptr;
    }
    if (m_IndexBuffers[mask] != nullptr)
        return m_IndexBuffers[mask];
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return nullptr;
    dynamic_array<uint16_t> list(kMemTempAlloc);
    GetTerrainPatchTriangleList(mask, list);
    if (list.empty())
        return nullptr;
    GfxBufferDesc desc;
    // Mask 15 has 512 triangles, so 1536 indices or 3072 bytes; each stitched side takes off 8
    // triangles.
    desc.size = sizeof(uint16_t) * list.size();
    desc.target = kBufferTargetIndex;
    m_IndexBuffers[mask] = device->CreateBuffer(desc, list.data());
    return m_IndexBuffers[mask];
}

// Writes the patch's vertices into a pooled or new buffer and gives it to the node. It does not
// look at a buffer the node already holds, so callers must have pooled that one first.
void TerrainQuadTree::FillVertexBuffer(QuadTreeNode& node)
{
    GfxDevice* device = CurrentGfxDevice();
    const Heightmap* heightmap = FindHeightmap();
    if (device == nullptr || heightmap == nullptr)
    {
        MORIX_LOG_ERROR("A terrain patch cannot be filled without %s", device == nullptr ? "a graphics device" : "its terrain data");
        return;
    }
    GfxBufferDesc wanted;
    // With 289 vertices of 32 bytes this is 9248 bytes.
    wanted.size = uint64_t(kTerrainPatchVertexCount) * uint64_t(m_Stride);
    wanted.target = kBufferTargetVertex;
    wanted.usage = kVertexBufferUsageDynamic;
    GfxBuffer* buffer = nullptr;
    if (!m_BufferPool.empty())
    {
        GfxBuffer* oldest = m_BufferPool[0];
        m_BufferPool.erase(m_BufferPool.begin());
        // Only the oldest pooled buffer is considered. One that does not match in every field is
        // deleted and a new buffer is made, so unsuitable ones leave the pool one fill at a time.
        if (oldest != nullptr && SameDescription(oldest->desc, wanted))
            buffer = oldest;
        else if (oldest != nullptr)
            device->DeleteBuffer(oldest);
    }
    if (buffer == nullptr)
        buffer = device->CreateBuffer(wanted, nullptr);
    if (buffer == nullptr)
        return;
    const size_t bytes = size_t(wanted.size);
    auto* block = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, bytes, 32));
    if (block == nullptr)
    {
        // The buffer already belongs to neither the pool nor the node at this point, so it has to
        // go back or it would be lost.
        m_BufferPool.push_back(buffer);
        return;
    }
    const size_t stride = size_t(m_Stride);
    // The three attributes are interleaved in one block, each starting at its channel's offset and
    // advancing by the full stride. The tree passes itself so that the heightmap can reach the
    // adjoining terrains through GetNeighbor.
    heightmap->GetPatchVerticesWithNeighbors(reinterpret_cast<Vector3f*>(block + m_Channels[kShaderChannelVertex].offset), stride,
                                             reinterpret_cast<Vector3f*>(block + m_Channels[kShaderChannelNormal].offset), stride,
                                             reinterpret_cast<Vector2f*>(block + m_Channels[kShaderChannelTexCoord0].offset), stride,
                                             node.x, node.y, node.level, this);
    device->UpdateBuffer(buffer, block, bytes);
    MORIX_FREE(kMemTempAlloc, block);
    node.vertexBuffer = buffer;
}

// Deletes only the pooled vertex buffers and the index buffers. Buffers still held by nodes are
// not seen here, so callers run PoolVertexBuffer over all nodes first.
void TerrainQuadTree::DeleteDeviceBuffers()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr && (!m_BufferPool.empty() || m_IndexBuffers[0] != nullptr))
        MORIX_LOG_ERROR("Terrain patch buffers released without a graphics device");
    for (GfxBuffer* buffer : m_BufferPool)
        if (buffer != nullptr && device != nullptr)
            device->DeleteBuffer(buffer);
    m_BufferPool.clear();
    for (GfxBuffer*& buffer : m_IndexBuffers)
    {
        if (buffer != nullptr && device != nullptr)
            device->DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

void TerrainQuadTree::ReleaseAll()
{
    for (QuadTreeNode& node : m_Nodes)
        PoolVertexBuffer(node);
    DeleteDeviceBuffers();
    m_BufferPool.clear();
    m_BufferPool.shrink_to_fit();
    m_Nodes.clear();
    m_Nodes.shrink_to_fit();
}

// Gives up everything made through the device but keeps the nodes and their selection, unlike
// ReleaseAll. Setting both flags makes each patch rebuild its buffers when it is next submitted.
void TerrainQuadTree::ReleaseDeviceResources()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        PoolVertexBuffer(node);
        node.flags |= kBufferFlags;
    }
    DeleteDeviceBuffers();
    m_BufferPool.clear();
    m_BufferPool.shrink_to_fit();
    m_VertexLayout = nullptr;
}

const HeightmapNeighbors* TerrainQuadTree::GetNeighbor(int slot) const
{
    switch (slot)
    {
        case kAfterZ: return m_Top;
        case kAfterX: return m_Right;
        case kBeforeZ: return m_Bottom;
        case kBeforeX: return m_Left;
        default: return nullptr;
    }
}

const Heightmap* TerrainQuadTree::GetNeighborHeightmap() const { return FindHeightmap(); }

// One word carries both indices, the static lightmap in the low 16 bits and the realtime one in
// the high 16 bits: 0x00020005 gives static index 5 and realtime index 2.
void TerrainQuadTree::SetLightmap(uint32_t indexWord, const Vector4f& scaleOffset, const Vector4f& realtimeScaleOffset)
{
    m_LightmapIndex = static_cast<uint16_t>(indexWord & 0xFFFFu);
    m_RealtimeLightmapIndex = static_cast<uint16_t>(indexWord >> 16);
    m_LightmapScaleOffset = scaleOffset;
    m_RealtimeLightmapScaleOffset = realtimeScaleOffset;
}

// The tree holds one reference to its current block. The new block is retained before the old one
// is released, and passing null, as the destructor does, just drops the reference.
void TerrainQuadTree::SetPropertyBlock(ShaderPropertyStore* block)
{
    if (block == m_PropertyBlock)
        return;
    if (block != nullptr)
        block->Retain();
    if (m_PropertyBlock != nullptr)
        m_PropertyBlock->Release();
    m_PropertyBlock = block;
}
} // namespace morix
