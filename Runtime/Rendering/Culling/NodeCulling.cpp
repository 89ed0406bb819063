/*
 * Reduces scene nodes to the indices one camera may see, by masks, layer distance, planes and
 * occlusion. A list starts from a contiguous range of node indices, through the mask or plane
 * range functions, and the other tests then shrink it in place. Nodes and bounds are parallel
 * arrays: index i names the same node in both. No state is kept between calls, so what one test
 * passes to the next is just the list's indices and size.
 */
#include "Runtime/Rendering/Culling/NodeCulling.h"

#include <limits>

#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Plane.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
namespace
{
constexpr int kMaxPlaneBlocks = GetPlanesSoABlockCount(NodeCullParameters::kMaxCullingPlanes);

inline bool PassesMasks(const RenderableSceneNode& node, const NodeCullParameters& parameters)
{
    // Keeping the low five bits holds the shift below 32, since a wider shift is undefined; layer
    // 5 tests bit 0x20.
    if ((parameters.cullingMask & (1u << (static_cast<uint32_t>(node.layer) & 31u))) == 0)
        return false;
    if ((node.sceneCullingMask & parameters.sceneMask) == 0)
        return false;
    if (node.renderer == nullptr || node.IsRemovalPending())
        return false;
    // Group 0 stands for a node without a LOD group, which needs no LOD lookup.
    const uint32_t group = node.GetLODGroupIndex();
    if (group == 0)
        return true;
    if (parameters.lodVisibility == nullptr || node.lodDataSetIndex >= parameters.lodSetCount)
        return false;
    const LODSetVisibility& set = parameters.lodVisibility[node.lodDataSetIndex];
    if (set.masks == nullptr || group >= set.count)
        return false;
    // One shared bit is enough: a group mask of 0b0010 passes a node with lodMask 0b0011 and drops
    // one with 0b0100.
    return (set.masks[group] & node.lodMask) != 0;
}

inline bool PassesLayerDistance(const RenderableSceneNode& node, const AABB& box, const NodeCullParameters& parameters)
{
    const float distance = parameters.layerCullDistances[static_cast<uint32_t>(node.layer) & 31u];
    switch (parameters.layerCullMode)
    {
    case LayerCullMode::Planar:
    {
        const Vector3f& normal = parameters.cullingPlanes[NodeCullParameters::kFarPlaneIndex].normal;
        // Uses the far plane's direction with the layer's own distance. The absolute normal times
        // the extent reaches the box corner furthest inside, so a box is dropped only when wholly
        // beyond the limit. With normal (0,0,-1) and distance 50, a box at z 52 with extent 3
        // gives -52 + 3 + 50 = 1 and stays; at z 60 it gives -7 and goes.
        const float sum = Dot(normal, box.m_Center) + Dot(Abs(normal), box.m_Extent) + distance;
        // A sum of 0 keeps the node, and so does NaN, because the comparison is negated.
        return !(sum < 0.0f);
    }
    case LayerCullMode::Spherical:
        // In this mode a zero distance means the layer has no limit, not that it is hidden.
        if (distance == 0.0f)
            return true;
        // Measures to the box centre and ignores its extent, so a large box can be dropped while
        // part of it is within range.
        return SqrMagnitude(box.m_Center - parameters.sphericalCenter) <= distance * distance;
    default:
        return true;
    }
}

// Keeps, in order, the listed indices for which keep(index) is true.
template<class Keep>
inline void FilterList(VisibleIndexList& list, Keep keep)
{
    int32_t* indices = list.indices;
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        // The index is read before the write, and kept never passes i, so no unread entry is lost.
        // From {4, 7, 9} with 7 rejected, 9 overwrites 7 and the size becomes 2.
        const int32_t index = indices[i];
        indices[kept] = index;
        kept += keep(index) ? 1 : 0;
    }
    list.size = kept;
}

int PackPlanes(const NodeCullParameters& parameters, PlanesSoA* blocks)
{
    // The cap keeps the packed planes within the callers' kMaxPlaneBlocks arrays.
    const int count = parameters.cullingPlaneCount < NodeCullParameters::kMaxCullingPlanes ? parameters.cullingPlaneCount
                                                                                          : NodeCullParameters::kMaxCullingPlanes;
    // On 0 the blocks stay unwritten, so callers must check the count before reading them.
    if (count <= 0)
        return 0;
    PlanesToSoA(parameters.cullingPlanes, count, blocks);
    return count;
}
} // namespace

// Replaces the list's contents. Its array needs room for end - first indices, since each candidate
// is written before it is tested.
void CullNodesByMasks(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, int32_t first, int32_t end, VisibleIndexList& out)
{
    int32_t* indices = out.indices;
    int32_t kept = 0;
    for (int32_t i = first; i < end; ++i)
    {
        const RenderableSceneNode& node = nodes[i];
        indices[kept] = i;
        kept += (node.GetFlagByte() < kSceneNodeShadowModeMask && PassesMasks(node, parameters)) ? 1 : 0;
    }
    out.size = kept;
}

namespace
{
// One pass over a contiguous range: the mask test and then the layer distance of Mode, both
// reading the node and its box in order.
template<LayerCullMode Mode>
int32_t CullRangeByMasksAndDistance(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, const AABB* bounds,
                                    int32_t first, int32_t end, int32_t* indices)
{
    // Mode is a template argument, so the loop does not choose the distance test again for each
    // node.
    int32_t kept = 0;
    const Vector3f farNormal = parameters.cullingPlanes[NodeCullParameters::kFarPlaneIndex].normal;
    const Vector3f farAbs = Abs(farNormal);
    for (int32_t i = first; i < end; ++i)
    {
        const RenderableSceneNode& node = nodes[i];
        indices[kept] = i;
        if (node.GetFlagByte() >= kSceneNodeShadowModeMask || !PassesMasks(node, parameters))
            continue;
        bool pass = true;
        if constexpr (Mode == LayerCullMode::Planar)
        {
            const AABB& box = bounds[i];
            const float distance = parameters.layerCullDistances[static_cast<uint32_t>(node.layer) & 31u];
            // Same arithmetic as the planar case of PassesLayerDistance, with the normal taken out
            // of the loop; the two must change together, or range and list culling would disagree.
            pass = !(Dot(farNormal, box.m_Center) + Dot(farAbs, box.m_Extent) + distance < 0.0f);
        }
        else if constexpr (Mode == LayerCullMode::Spherical)
        {
            pass = PassesLayerDistance(node, bounds[i], parameters);
        }
        kept += pass ? 1 : 0;
    }
    return kept;
}
} // namespace

void CullNodeRangeByMasksAndLayerDistance(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, const AABB* bounds,
                                          int32_t first, int32_t end, VisibleIndexList& out)
{
    switch (parameters.layerCullMode)
    {
    case LayerCullMode::Planar:
        out.size = CullRangeByMasksAndDistance<LayerCullMode::Planar>(parameters, nodes, bounds, first, end, out.indices);
        break;
    case LayerCullMode::Spherical:
        out.size = CullRangeByMasksAndDistance<LayerCullMode::Spherical>(parameters, nodes, bounds, first, end, out.indices);
        break;
    default:
        CullNodesByMasks(parameters, nodes, first, end, out);
        break;
    }
}

void CullNodesByPlanes(const NodeCullParameters& parameters, const AABB* bounds, VisibleIndexList& list)
{
    PlanesSoA blocks[kMaxPlaneBlocks];
    const int planeCount = PackPlanes(parameters, blocks);
    // Without planes nothing can be rejected, so the list stays whole.
    if (planeCount == 0)
        return;
    list.size = FilterIndexedAABBsByPlanesSoA(bounds, list.indices, list.size, blocks, planeCount);
}

void CullNodesByLayerDistance(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, const AABB* bounds, VisibleIndexList& list)
{
    // Other modes pass every node, so the walk over the list is skipped.
    if (parameters.layerCullMode != LayerCullMode::Planar && parameters.layerCullMode != LayerCullMode::Spherical)
        return;
    FilterList(list, [&](int32_t index) { return PassesLayerDistance(nodes[index], bounds[index], parameters); });
}

// Nodes with dynamicOccludee set stay in the list; the rest are appended to bypass. The bypass
// size is not reset here, so it must be valid on entry, with room for list.size more indices.
void SplitNodesByOcclusionFlag(const RenderableSceneNode* nodes, VisibleIndexList& list, VisibleIndexList& bypass)
{
    int32_t* indices = list.indices;
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = indices[i];
        if (nodes[index].dynamicOccludee != 0)
            indices[kept++] = index;
        else
            bypass.indices[bypass.size++] = index;
    }
    list.size = kept;
}

void CullNodesByOcclusion(const AABB* bounds, const OcclusionVisibility* visibility, VisibleIndexList& list)
{
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    // If the interface, either function or the visibility result is absent, the list is left as it
    // is and its nodes count as visible.
    if (occlusion == nullptr || visibility == nullptr || occlusion->CullIndexedBoundsWithOcclusion == nullptr ||
        occlusion->GetOcclusionBuffer == nullptr)
        return;
    occlusion->CullIndexedBoundsWithOcclusion(bounds, occlusion->GetOcclusionBuffer(visibility), list);
}

// Applies to an existing list the same three conditions as CullNodeRangeByMasksAndLayerDistance
// applies to a range. Each test looks at one node alone, so their order does not change which
// nodes remain.
void FilterOcclusionVisibleNodes(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, const AABB* bounds,
                                 VisibleIndexList& list)
{
    FilterList(list, [&](int32_t index) { return PassesMasks(nodes[index], parameters); });
    CullNodesByLayerDistance(parameters, nodes, bounds, list);
    FilterList(list, [&](int32_t index) { return nodes[index].GetFlagByte() < kSceneNodeShadowModeMask; });
}

// Unlike FilterOcclusionVisibleNodes, this does not test the flag byte, so nodes at or above
// kSceneNodeShadowModeMask can remain.
void CullNodesByMasksAndLayerDistance(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, const AABB* bounds,
                                      VisibleIndexList& list)
{
    FilterList(list, [&](int32_t index) { return PassesMasks(nodes[index], parameters); });
    CullNodesByLayerDistance(parameters, nodes, bounds, list);
}

bool IsNodeVisibleByMasks(const RenderableSceneNode& node, const NodeCullParameters& parameters) { return PassesMasks(node, parameters); }

bool IsNodeVisibleByMasksAndDistance(const RenderableSceneNode& node, const AABB& bounds, const NodeCullParameters& parameters)
{
    return PassesMasks(node, parameters) && PassesLayerDistance(node, bounds, parameters);
}

void CullBoundsRangeByPlanes(VisibleIndexList& out, const NodeCullParameters& parameters, const AABB* bounds, int32_t first, int32_t end)
{
    PlanesSoA blocks[kMaxPlaneBlocks];
    const int planeCount = PackPlanes(parameters, blocks);
    int32_t* indices = out.indices;
    int32_t kept = 0;
    for (int32_t i = first; i < end; ++i)
    {
        indices[kept] = i;
        // The zero check comes first because the blocks are then uninitialised; every index in the
        // range is kept.
        kept += (planeCount == 0 || IntersectAABBPlanesSoA(bounds[i], blocks, planeCount)) ? 1 : 0;
    }
    out.size = kept;
}

MinMaxAABB ComputeListBounds(const VisibleIndexList& list, const AABB* bounds)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Starts inside out so the first box replaces both corners. An empty list returns this
    // inverted box, with its minimum above its maximum, which callers must expect.
    MinMaxAABB result(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
    for (int32_t i = 0; i < list.size; ++i)
    {
        const AABB& box = bounds[list.indices[i]];
        result.m_Min = Min(result.m_Min, box.GetMin());
        result.m_Max = Max(result.m_Max, box.GetMax());
    }
    return result;
}
} // namespace morix
