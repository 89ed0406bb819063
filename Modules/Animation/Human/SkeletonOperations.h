#pragma once
// Operations on skeleton nodes: creating, copying and freeing skeletons at run time, finding
// nodes by identifier, mapping the nodes of one skeleton onto another, flagging a chain of
// ancestors, converting rotations only (the q of each xform; t and s untouched) between local
// and global space, and the skeleton masks of layers.
//
// Node maps hold one int32 per node of the skeleton they start from: a node index of the other
// skeleton, or -1. As with the pose operations, indices and skeletons must be valid; a node
// without a parent counts as a root in the whole-skeleton forms. Plain functions over blob
// data.

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Human/Skeleton.h"

namespace morix
{
// A record (alignment 8) with nodes {-1, -1} and ids 0 (alignment 4) and new axes (alignment
// 16); a count of 0 gives a null array. Null, with whatever was made given back, when the
// allocator refuses.
Skeleton* SkeletonCreate(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator);
// The arrays present, then the record; null does nothing.
void SkeletonFree(Skeleton* skeleton, BlobAllocator& allocator);
// Counts, nodes, ids and axes into the destination's own arrays, which must be as large.
void SkeletonCopy(const Skeleton& src, Skeleton& dst);

// The first node whose id is the id, or -1.
int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id);
// From the node up through its parents: the first whose id is the id, or -1.
int32_t SkeletonFindAncestorByID(const Skeleton& skeleton, int32_t node, uint32_t id);
// map[i] = the first node of b with a's node i's id, or -1.
void SkeletonBuildNodeMap(int32_t* map, const Skeleton& a, const Skeleton& b);
// inverse[k] = the node of a mapped onto b's node k, the last one when several are; -1 for none.
void SkeletonInvertNodeMap(int32_t* inverse, const int32_t* map, const Skeleton& a, const Skeleton& b);
// ORs the bits into the flags of the node and its ancestors up to and including stop, or up to
// the root when stop is no ancestor.
void SkeletonOrChainFlags(const Skeleton& skeleton, int32_t* flags, int32_t node, int32_t stop, int32_t bits);

// Global rotations from local ones, every node or one chain (the stop node's parent must hold
// its global rotation); and back.
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void SkeletonPoseComputeGlobalQChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
void SkeletonPoseComputeLocalQChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
// The rotation a transform hierarchy with mirroring scales applies to the node, from local
// transforms: before each ancestor's rotation, the components its negative scales mirror are
// negated. Not normalised.
float4 SkeletonPoseGetGlobalQ(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);

// A mask holding a copy of the elements (record alignment 8, elements 4); null when refused.
SkeletonMask* SkeletonMaskAlloc(uint32_t count, const SkeletonMaskElement* elements, BlobAllocator& allocator);
void SkeletonMaskFree(SkeletonMask* mask, BlobAllocator& allocator);
} // namespace morix
