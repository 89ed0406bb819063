#pragma once
// The node tests of a camera's cull. Each filters a VisibleIndexList of one node source in
// place (or writes one from a contiguous node range) and keeps the order of its survivors.
//
// Mask test, in order, the first failure rejecting: not shadows only (CullNodesByMasks
// only), layer in the culling mask, scene masks share a bit, a renderer is present, not
// removed, and no LOD group or an active LOD level shared with the node's LOD mask.
// Plane test: a box (c, e) is outside plane (n, d) when n.c + |n|.e + d < 0, so a box
// touching a plane passes. Layer distance test: planar mode tests the single plane (far
// plane normal, distance[layer]); spherical mode passes a distance of 0 and otherwise wants
// the squared centre distance at most distance squared; other modes pass.
//
// Threads: pure functions of their arguments; any thread, as long as nobody changes the
// node arrays meanwhile.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"

namespace morix
{
struct NodeCullParameters;
struct RenderableSceneNode;

// Writes the indices first..end-1 that pass the mask test into out from position 0 and sets
// out's size; out must hold end - first indices.
void CullNodesByMasks(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, int32_t first, int32_t end, VisibleIndexList& out);
// CullNodesByMasks followed by CullNodesByLayerDistance, in one pass over the range.
void CullNodeRangeByMasksAndLayerDistance(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, const AABB* bounds,
                                          int32_t first, int32_t end, VisibleIndexList& out);
void CullNodesByPlanes(const NodeCullParameters& parameters, const AABB* bounds, VisibleIndexList& list);
void CullNodesByLayerDistance(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, const AABB* bounds, VisibleIndexList& list);
// Moves the nodes whose dynamic-occludee flag is 0 from list to the end of bypass (which must
// have room for them).
void SplitNodesByOcclusionFlag(const RenderableSceneNode* nodes, VisibleIndexList& list, VisibleIndexList& bypass);
// Keeps the nodes whose box the camera's occlusion result does not hide. Without an
// occlusion runtime or visibility the list stays as it is.
void CullNodesByOcclusion(const AABB* bounds, const OcclusionVisibility* visibility, VisibleIndexList& list);
// For a list the occlusion query made: the mask test without the shadows-only rule, the layer
// distance test, then the shadows-only rule.
void FilterOcclusionVisibleNodes(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, const AABB* bounds,
                                 VisibleIndexList& list);
// The mask test without the shadows-only rule, then the layer distance test: shadows-only
// nodes stay (for shadow casters).
void CullNodesByMasksAndLayerDistance(const NodeCullParameters& parameters, const RenderableSceneNode* nodes, const AABB* bounds,
                                      VisibleIndexList& list);
// One node, without the shadows-only rule.
bool IsNodeVisibleByMasks(const RenderableSceneNode& node, const NodeCullParameters& parameters);
bool IsNodeVisibleByMasksAndDistance(const RenderableSceneNode& node, const AABB& bounds, const NodeCullParameters& parameters);
// Writes the indices first..end-1 whose box passes every culling plane into out from
// position 0 and sets its size.
void CullBoundsRangeByPlanes(VisibleIndexList& out, const NodeCullParameters& parameters, const AABB* bounds, int32_t first, int32_t end);
// The box around the listed boxes; an empty list gives minimum +infinity, maximum -infinity.
MinMaxAABB ComputeListBounds(const VisibleIndexList& list, const AABB* bounds);
} // namespace morix
