#pragma once
// Optimising an animated character's transform hierarchy: OptimizeTransformHierarchy strips the
// game object's hierarchy down to what still matters once the Animator poses the skeleton
// itself (objects with more components than their Transform, the transforms a script exposes,
// and everything above them), and DeoptimizeTransformHierarchy rebuilds one transform per
// skeleton node of the avatar at its default pose. The two switch the Animator between its two
// states (m_HasTransformHierarchy true and false); each refuses, silently and without a change,
// without an Animator on the game object, a valid avatar, an avatar root, in the wrong state or
// (optimising) without a skeleton.
//
// Node ids are the CRC-32 of the node's transform path below the avatar root ("" for the root),
// as skinned meshes name their bones.
//
// Threads: main thread (scripting calls); objects are re-parented, created and destroyed at once.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
class GameObject;
class Transform;
struct Skeleton;

// Exposed names may be paths: only their last component is looked for, as a child of the
// game object's transform.
void OptimizeTransformHierarchy(GameObject& gameObject, const String* exposedNames, size_t count);
void DeoptimizeTransformHierarchy(GameObject& gameObject);

// Appends, in pre-order from transform, every transform whose path below avatarRoot is no
// skeleton node while its parent's is (the walk does not go below one it appends).
void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& avatarRoot, Transform& transform, dynamic_array<Transform*>& out);
// Moves every descendant of transform to root at its world pose, leaving the transforms of
// keep (sorted by address) where they are with their subtrees.
void FlattenTransformHierarchy(Transform& root, Transform& transform, const dynamic_array<Transform*>& keep);
// The first transform of transform's subtree, in pre-order, with that name and not in used
// (sorted by address); null when none.
Transform* FindUnusedTransformByName(const dynamic_array<Transform*>& used, Transform& transform, const char* name);
} // namespace morix
