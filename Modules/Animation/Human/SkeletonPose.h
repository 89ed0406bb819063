#pragma once
// Operations on skeleton poses: creating and freeing them through a blob allocator, copying
// them (whole, through an index map, by node identifier, into matrices) and converting local
// transforms (each relative to its parent node) to global ones (relative to the skeleton's
// root space) and back, for the whole skeleton or along one chain.
//
//   SkeletonPose* local = SkeletonPoseAlloc(skeleton, allocator);   // identities
//   SkeletonPose* global = SkeletonPoseAlloc(skeleton, allocator);
//   SkeletonPoseComputeGlobal(skeleton, *local, *global);
//   SkeletonPoseFree(global, allocator);
//
// Nothing here checks indices or counts: the skeleton went through SkeletonValidate, poses are
// at least as long as it, index arrays and node arguments are in range. The whole-pose forms
// walk nodes in order (parents first); a node without a parent, node 0 or any other, takes its
// local transform as its global one. Plain functions over blob data: no locks, no state, no
// allocation apart from creation.

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Human/Skeleton.h"

namespace morix
{
// The identity element of a matrix pose: unit columns, translation (0, 0, 0, 0).
float4x4 MatrixIdentity();
// P * L for affine matrices whose fourth row is implied.
float4x4 MatrixMul(const float4x4& parent, const float4x4& local);

// A record (alignment 8) and one element per node (alignment 16) holding the identity; a
// skeleton of 0 nodes gives a null array. Null when the allocator refuses (nothing kept).
SkeletonPose* SkeletonPoseAlloc(const Skeleton& skeleton, BlobAllocator& allocator);
SkeletonMatrixPose* SkeletonMatrixPoseAlloc(const Skeleton& skeleton, BlobAllocator& allocator);
// The element array when present, then the record; null does nothing.
void SkeletonPoseFree(SkeletonPose* pose, BlobAllocator& allocator);
void SkeletonMatrixPoseFree(SkeletonMatrixPose* pose, BlobAllocator& allocator);

// The first min(src count, dst count) elements.
void SkeletonPoseCopy(const SkeletonPose& src, SkeletonPose& dst);
void SkeletonPoseCopyToMatrix(const SkeletonPose& src, SkeletonMatrixPose& dst);
// dst[index[i]] = src[i] for i below count.
void SkeletonPoseCopyIndexed(const SkeletonPose& src, SkeletonPose& dst, uint32_t count, const int32_t* index);
void SkeletonPoseCopyIndexedToMatrix(const SkeletonPose& src, SkeletonMatrixPose& dst, uint32_t count, const int32_t* index);
// Each source node's element, in source order, to the first destination node with its id;
// unmatched nodes on either side are left alone.
void SkeletonPoseCopyByID(const Skeleton& srcSkeleton, const SkeletonPose& src, const Skeleton& dstSkeleton, SkeletonPose& dst);
void SkeletonPoseCopyByIDToMatrix(const Skeleton& srcSkeleton, const SkeletonPose& src, const Skeleton& dstSkeleton,
                                  SkeletonMatrixPose& dst);

// Every node's global transform from the local ones.
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global);
// Every node's local transform from the global ones; the two poses must be distinct.
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
// The global transform of node and of its ancestors up to and including stop (all of them
// when stop is no ancestor); the stop node's parent must already hold its global transform.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
void SkeletonMatrixPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global,
                                          int32_t node, int32_t stop);
// The local transform of node and of its ancestors up to and including stop.
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
} // namespace morix
