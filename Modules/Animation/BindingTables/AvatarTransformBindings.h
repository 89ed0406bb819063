#pragma once
// The transforms of a hierarchy matched to an avatar's skeleton by path hash. A path is the
// names from just below the root down to a transform, joined by "/"; its hash is the CRC-32 of
// those bytes, the root's being 0: the numbers the skeleton stores as node IDs and curve
// bindings carry as paths. CollectTransformPaths walks the hierarchy once, depth first with
// the children in order; every later search takes the first entry with a hash, so of two
// siblings of one name only the first is ever bound.
//
// Two record forms: the full form (an animator keeping its transform hierarchy, the human pose
// handler) holds one transform slot per skeleton node, filled only for the human bones and the
// ancestors of the first human bone, with a pose mirroring them; the exposed form (an animator
// whose hierarchy was optimized away) holds the direct children of the root that stand for a
// skeleton node or carry a skinned mesh whose root bone is one.
//
// A record registers itself with every object it points to and nulls a slot when its object
// is destroyed; counts, indices and the pose stay.
//
// Threads: built, read and destroyed on the main thread; WriteSkeletonPose may run in the
// animator's jobs, touching only the record's own transforms.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
class Transform;
struct AvatarConstant;
struct Skeleton;
struct SkeletonPose;

// The running path state of a child: "/" first unless the parent's state is still the
// initial 0xFFFFFFFF, then the name's bytes. The hash is the complement of the state.
uint32_t AppendPathHash(uint32_t state, const char* name);

struct TransformPathEntry
{
    uint32_t pathHash;
    Transform* transform;
    // The skeleton node the hash names, or -1.
    int32_t nodeIndex;
};

enum class TransformPathLookup : uint8_t
{
    // Skeleton::FindNodeByID on the avatar skeleton.
    kSkeletonIDs = 0,
    // The first index of the avatar's skeleton name IDs holding the hash.
    kSkeletonNameIDs = 1,
};

// Appends the root and every descendant, depth first (an explicit stack: any depth).
void CollectTransformPaths(Transform& root, uint32_t state, dynamic_array<TransformPathEntry>& out, const AvatarConstant* avatar,
                           TransformPathLookup lookup);
// The first entry with the hash, or null.
const TransformPathEntry* FindTransformPathEntry(const dynamic_array<TransformPathEntry>& entries, uint32_t pathHash);

struct ExposedTransformEntry
{
    Transform* transform;
    int32_t nodeIndex;
    // The node of the child's skinned-mesh root bone, else nodeIndex.
    int32_t skinRootIndex;
};

struct AvatarTransformBindings
{
    // Full form: the avatar skeleton's node count; exposed form 0.
    uint64_t nodeCount;
    Transform** transforms;
    // Full form only; 0 without a game object.
    int32_t rootGameObjectID;
    uint64_t exposedCount;
    ExposedTransformEntry* exposed;
    // Full form with nodes: t (w 0) and q of the bound transforms; s stays 1.
    SkeletonPose* pose;

    // Local position and rotation of every bound transform into the pose's node.
    static void ReadSkeletonPose(const AvatarTransformBindings& bindings, SkeletonPose& pose);
    // Nodes from firstNode on; position then rotation with the system mask, no scale, no
    // change dispatch queued (the caller queues it).
    static void WriteSkeletonPose(const AvatarTransformBindings& bindings, const SkeletonPose& pose, uint8_t firstNode,
                                  uint64_t systemMask);
    static void RegisterDestroyCallbacks(AvatarTransformBindings& bindings);
    static void OnTargetDestroyed(void* userData, Object* object, ObjectEventKind eventKind);
};

// Null when the allocator refuses.
AvatarTransformBindings* CreateSkeletonTransformBindings(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator);
AvatarTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator);
// Null is ignored.
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, BlobAllocator& allocator);
} // namespace morix
