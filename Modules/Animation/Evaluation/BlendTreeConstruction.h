#pragma once
// Building 2D blend nodes and inspecting finished trees. The freeform 2D blends read data derived
// from the child positions: magnitudes, per pair of children a pair vector and factor, and per
// child a neighbour list naming the children that can limit its weight. PrecomputeBlend2dData
// derives them (stored controllers arrive with them computed); the neighbour lists come from a
// search of 101 x 101 samples over the enlarged bounding box of the positions, linking each child
// to the neighbour that limits its weight most at some sample while its weight there is positive.
//
// The evaluation never calls these; they serve whoever builds blend trees at run time, and the
// two inspections (the most leaves weighted at once, the parameter ids a tree reads) serve the
// callers that size records or bind parameters.
//
// Threads: the thread that owns the allocator; inspections are pure.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Constants/BlendTreeConstant.h"

namespace morix
{
// A 2D node with its positions and, for the freeform kinds, its derived data; null (with what
// was made given back) when the allocator refuses. Destroyed by DestroyBlendTreeNodeConstant.
BlendTreeNodeConstant* CreateBlendTreeNode2D(uint32_t blendEventID, uint32_t blendEventYID, BlendTreeType blendType, uint32_t childCount,
                                             const uint32_t* childIndices, const Vector2f* childPositions, BlobAllocator& allocator);
// Fills the magnitudes (freeform directional), pair vectors, pair factors and neighbour lists of
// data whose arrays are sized for its positions; false when a neighbour list cannot be had.
bool PrecomputeBlend2dData(BlendTreeType blendType, Blend2dDataConstant& data, BlobAllocator& allocator);

// Sets one weight per id of the direct data to 0.
void BlendWeightsDirect(const BlendDirectDataConstant& data, float* weights);

// The largest number of leaves that can carry weight at once; 0 for an empty tree.
uint32_t BlendTreeMaxLeafCount(const BlendTreeConstant& tree);
// Appends every blend parameter id the tree reads, each once, in first-seen order; -1 is no id.
// Direct nodes list their children's ids and the walk does not go below them.
void CollectBlendTreeParameterIDs(const BlendTreeConstant& tree, dynamic_array<int32_t>& ids);
} // namespace morix
