#pragma once
// Copies between skeleton poses and the value arrays the animator evaluates transforms in. Each
// skeleton node has a NodeTQSIndex entry naming its position, rotation and scale slots in the
// value array (-1 for a part the array does not hold); a part without a slot comes from the
// default pose.
//
// The chain forms handle a node and its ancestors (the ancestors first), never the stop node
// or anything above it, and look the table entry and default element up through a node map
// (for a root-motion skeleton its map onto the avatar skeleton). The whole-pose forms handle
// every node through its own entry, optionally from node 1, and with an exclusion map only the
// nodes whose entry is -1 (the animator passes the avatar's reverse human map, leaving the
// nodes the retargeting drives alone).
//
// Nothing here checks indices: the table, maps and poses are at least as long as the skeleton
// and their entries in range (the binding code and the avatar validator see to that). Pure
// functions on job threads; nothing allocates but the two root-motion node functions, whose two
// scratch poses come from the allocator they are given.

#include <cstdint>

#include "Modules/Animation/Human/Skeleton.h"

namespace morix
{
class BlobAllocator;
struct AvatarConstant;
struct ValueArray;
struct ValueArrayMask;

struct NodeTQSIndex
{
    int32_t m_PositionIndex = -1;
    int32_t m_QuaternionIndex = -1;
    int32_t m_ScaleIndex = -1;
};

void SkeletonPoseFromValuesChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                 const NodeTQSIndex* table, const int32_t* nodeMap, SkeletonPose& pose, int32_t node, int32_t stop);
void SkeletonPoseToValuesChain(const Skeleton& skeleton, const SkeletonPose& pose, const NodeTQSIndex* table, const int32_t* nodeMap,
                               ValueArray& values, int32_t node, int32_t stop);
void SkeletonPoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const NodeTQSIndex* table, ValueArray& values);
void SkeletonPoseFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const NodeTQSIndex* table,
                            SkeletonPose& pose, const int32_t* exclusion, bool skipRoot);
void SkeletonMatrixPoseFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                  const NodeTQSIndex* table, SkeletonMatrixPose& pose, const int32_t* exclusion, bool skipRoot);

// The transform of a generic avatar's root-motion node relative to the avatar root, from
// values: the node and its ancestors below the root are read through the avatar node slots
// (table, one entry per avatar skeleton node; the avatar's default pose where a part has no
// slot) along the root-motion skeleton, composed down from the root, which counts as the
// identity, and the node's root-motion xform is applied last. False, with out untouched, for an
// avatar without a root-motion node or whose chain a table of tableCount entries cannot cover,
// and when the allocator refuses the scratch poses.
bool RootMotionNodeFromValues(const AvatarConstant& avatar, const ValueArray& values, const NodeTQSIndex* table, uint32_t tableCount,
                              BlobAllocator& scratch, xform& out);

// The inverse: the root-motion node's own position and rotation values (in its parent's frame,
// its ancestors read from values as above) such that the node relative to the avatar root, with
// its root-motion xform applied, is nodeX; the node's scale stays as it is. Written only to the
// slots the node has that a given write mask lets through, each masked in when a mask is given. False, with nothing written, where
// RootMotionNodeFromValues fails and when the node is the avatar root itself (which always
// stands at the identity).
bool RootMotionNodeToValues(const AvatarConstant& avatar, const xform& nodeX, const NodeTQSIndex* table, uint32_t tableCount,
                            BlobAllocator& scratch, ValueArray& values, ValueArrayMask* mask, const ValueArrayMask* writeMask);
} // namespace morix
