#pragma once
// The generic avatar constant of an Animator without an avatar: one skeleton node per transform
// of its hierarchy, depth first with the children in order, the root first. Node IDs are the
// transform path hashes below the root (the root's 0), name IDs the CRC-32 of each name (the
// root's 0); the skeleton pose and the default pose hold the local transforms, the root's the
// identity. No human, no root-motion node.
//
// Threads: main thread (reads the hierarchy).

#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
class Transform;
struct AvatarConstant;

// Null when the allocator refuses (what was made is given back).
AvatarConstant* CreateHierarchyAvatarConstant(Transform& root, BlobAllocator& allocator);
// Null is ignored.
void DestroyHierarchyAvatarConstant(AvatarConstant* constant, BlobAllocator& allocator);
} // namespace morix
