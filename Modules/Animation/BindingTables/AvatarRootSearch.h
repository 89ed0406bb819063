#pragma once
// Which transform of a hierarchy stands for an avatar's skeleton root: every transform is
// scored by how much of the skeleton is found below it and the first with the best score wins.
// In hierarchy mode (the animator keeps its transform hierarchy) the score counts skeleton
// nodes found by path below the candidate; in flat mode, the direct children whose names are
// skeleton node names. The search stops once the best score reaches the number of transforms
// not yet scored.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class Transform;
struct Skeleton;

// The transform and its descendants, depth first in child order.
void CollectHierarchy(Transform& root, dynamic_array<Transform*>& out);
// The first child, starting at child start (modulo the count), whose path state from the parent
// state hashes to the ID; childState receives its state. Null when none does.
Transform* FindChildByPathHash(Transform& parent, uint32_t parentState, uint32_t id, uint32_t start, uint32_t& childState);
// The skeleton nodes below node found by path below the transform whose path state is given.
int32_t CountSkeletonMatches(Transform& transform, const Skeleton& skeleton, int32_t node, uint32_t state);
// Pairs of a direct child and a name ID equal to the CRC-32 of the child's name.
int32_t CountSkeletonNameMatches(Transform& transform, const Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount);

// Null when no transform scores above 0. The name IDs are read for at most the skeleton's
// node count.
Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount, Transform& root, bool hierarchyMode);
} // namespace morix
