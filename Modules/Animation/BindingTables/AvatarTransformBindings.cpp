/*
 * Builds and maintains the records that tie an avatar's skeleton to the transforms of a scene
 * hierarchy. Both create functions walk the hierarchy with CollectTransformPaths, which hashes
 * each transform's path and looks up its node. The skeleton record keeps one transform slot per
 * node plus a pose, and the pose functions copy positions and rotations between the two; the
 * exposed record keeps direct children of the root. Each record is the user data of destroy
 * callbacks on its transforms, so it has to be released through DestroyAvatarTransformBindings,
 * which unhooks them before freeing the memory.
 */
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"

#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
constexpr uint32_t kPathStateEmpty = 0xFFFFFFFFu;

// Finds the node index for a path hash, or -1 without an avatar or a match. The lookup mode
// chooses between the skeleton's own IDs and the avatar's name ID array, where the first equal
// entry wins.
int32_t LookupPathNode(const AvatarConstant* avatar, uint32_t hash, TransformPathLookup lookup)
{
    if (avatar == nullptr)
        return -1;
    if (lookup == TransformPathLookup::kSkeletonIDs)
        return avatar->m_AvatarSkeleton.IsNull() ? -1 : SkeletonFindNode(*avatar->m_AvatarSkeleton, hash);
    const uint32_t* names = avatar->m_SkeletonNameIDArray.Get();
    for (uint32_t i = 0; names != nullptr && i < avatar->m_SkeletonNameIDCount; ++i)
        if (names[i] == hash)
            return static_cast<int32_t>(i);
    return -1;
}

struct PathWalkItem
{
    Transform* transform;
    uint32_t state;
};

// One callback per object and record is enough even if the object fills several entries, since
// OnTargetDestroyed scans them all.
void RegisterOnce(Object* object, void* record)
{
    if (object != nullptr && !Object::HasEventCallback(object, &AvatarTransformBindings::OnTargetDestroyed, record))
        Object::AddEventCallback(object, &AvatarTransformBindings::OnTargetDestroyed, record);
}

void RemoveFrom(Object* object, void* record)
{
    if (object != nullptr)
        Object::RemoveEventCallback(object, &AvatarTransformBindings::OnTargetDestroyed, record);
}

AvatarTransformBindings* AllocateRecord(BlobAllocator& allocator)
{
    auto* record = static_cast<AvatarTransformBindings*>(allocator.Allocate(sizeof(AvatarTransformBindings), 8));
    // Zero counts and null pointers let DestroyAvatarTransformBindings take a record whose
    // construction stopped halfway.
    if (record != nullptr)
        *record = AvatarTransformBindings{0, nullptr, 0, 0, nullptr, nullptr};
    return record;
}

Vector3f ToVector(const float3& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf ToQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
} // namespace

uint32_t AppendPathHash(uint32_t state, const char* name)
{
    // The separator goes between names only: "Hips" followed by "Spine" hashes as "Hips/Spine",
    // with no leading slash.
    if (state != kPathStateEmpty)
        state = Crc32Update(state, "/", 1);
    return Crc32Update(state, name, std::strlen(name));
}

void CollectTransformPaths(Transform& root, uint32_t state, dynamic_array<TransformPathEntry>& out, const AvatarConstant* avatar,
                           TransformPathLookup lookup)
{
    dynamic_array<PathWalkItem> stack(kMemTempAlloc);
    stack.push_back(PathWalkItem{&root, state});
    while (!stack.empty())
    {
        // Taken by value, because the pushes below may move the stack's storage.
        const PathWalkItem item = stack.back();
        stack.pop_back();
        // The inverted state is the finished hash; the children continue from the uninverted one.
        // With the starting state 0xFFFFFFFF the root itself gets hash 0.
        const uint32_t hash = ~item.state;
        out.push_back(TransformPathEntry{hash, item.transform, LookupPathNode(avatar, hash, lookup)});
        // Reversed onto the stack, so the first child is walked next.
        for (uint32_t i = item.transform->GetChildCount(); i-- > 0;)
        {
            Transform* child = item.transform->GetChild(i);
            stack.push_back(PathWalkItem{child, AppendPathHash(item.state, child->GetName())});
        }
    }
}

const TransformPathEntry* FindTransformPathEntry(const dynamic_array<TransformPathEntry>& entries, uint32_t pathHash)
{
    // Entries are in walk order, so among transforms with the same path the first one walked is
    // returned.
    for (const TransformPathEntry& entry : entries)
        if (entry.pathHash == pathHash)
            return &entry;
    return nullptr;
}

void AvatarTransformBindings::ReadSkeletonPose(const AvatarTransformBindings& bindings, SkeletonPose& pose)
{
    const int32_t count = static_cast<int32_t>(bindings.nodeCount);
    xform* nodes = pose.m_X.Get();
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* transform = bindings.transforms[i];
        // A node without a transform keeps the value already in the pose. Scale is not read for
        // the others either, so the caller's pose must hold valid data beforehand.
        if (transform == nullptr)
            continue;
        const Vector3f t = transform->GetLocalPosition();
        const Quaternionf q = transform->GetLocalRotation();
        nodes[i].t = float3(t.x, t.y, t.z, 0.0f);
        nodes[i].q = float4(q.x, q.y, q.z, q.w);
    }
}

void AvatarTransformBindings::WriteSkeletonPose(const AvatarTransformBindings& bindings, const SkeletonPose& pose, uint8_t firstNode,
                                                uint64_t systemMask)
{
    const xform* nodes = pose.m_X.Get();
    // Nodes below firstNode are left alone: with firstNode 1, node 0 is not written. The pose must
    // have at least nodeCount nodes.
    for (uint64_t i = firstNode; i < bindings.nodeCount; ++i)
    {
        Transform* transform = bindings.transforms[i];
        if (transform == nullptr)
            continue;
        transform->SetLocalPositionForSystem(ToVector(nodes[i].t), systemMask);
        transform->SetLocalRotationForSystem(ToQuaternion(nodes[i].q), systemMask);
    }
}

void AvatarTransformBindings::RegisterDestroyCallbacks(AvatarTransformBindings& bindings)
{
    for (uint64_t i = 0; i < bindings.nodeCount; ++i)
        RegisterOnce(bindings.transforms[i], &bindings);
    for (uint64_t i = 0; i < bindings.exposedCount; ++i)
        RegisterOnce(bindings.exposed[i].transform, &bindings);
}

void AvatarTransformBindings::OnTargetDestroyed(void* userData, Object* object, ObjectEventKind eventKind)
{
    if (eventKind != kObjectEventDestroyed)
        return;
    auto& bindings = *static_cast<AvatarTransformBindings*>(userData);
    // The entry is cleared but the counts stay, because the index into transforms is the skeleton
    // node index. The scan does not stop at the first hit, as an object may appear more than once.
    for (uint64_t i = 0; i < bindings.nodeCount; ++i)
        if (bindings.transforms[i] == object)
            bindings.transforms[i] = nullptr;
    for (uint64_t i = 0; i < bindings.exposedCount; ++i)
        if (bindings.exposed[i].transform == object)
            bindings.exposed[i].transform = nullptr;
}

AvatarTransformBindings* CreateSkeletonTransformBindings(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator)
{
    AvatarTransformBindings* record = AllocateRecord(allocator);
    if (record == nullptr)
        return nullptr;
    record->rootGameObjectID = root.GetGameObjectPtr() != nullptr ? root.GetGameObjectPtr()->GetInstanceID() : 0;
    // An avatar without a skeleton still yields a valid record, with nodeCount 0 and no pose.
    if (avatar.m_AvatarSkeleton.IsNull())
        return record;
    const Skeleton& skeleton = *avatar.m_AvatarSkeleton;
    const uint32_t count = skeleton.m_Count;
    record->nodeCount = count;
    if (count == 0)
        return record;
    record->transforms = static_cast<Transform**>(allocator.Allocate(sizeof(Transform*) * count, 8));
    if (record->transforms != nullptr)
    {
        // Null marks an unbound node. Clearing has to come before the pose allocation, since a
        // failure there sends this array through the destroy loop.
        std::memset(static_cast<void*>(record->transforms), 0, sizeof(Transform*) * count);
        record->pose = SkeletonPoseAlloc(skeleton, allocator);
    }
    // Covers both allocations: the pose is still null if the transform array could not be
    // allocated.
    if (record->pose == nullptr)
    {
        // The destroy loop indexes transforms up to nodeCount, so the count must drop to 0 when
        // the array is missing.
        record->nodeCount = record->transforms == nullptr ? 0 : record->nodeCount;
        DestroyAvatarTransformBindings(record, allocator);
        return nullptr;
    }

    // The wanted nodes: human bone 0 with its ancestors, then every human bone. A parent that is
    // not below its node (a cycle or a self-parent in stored data) ends the walk up.
    dynamic_array<uint8_t> wanted(kMemTempAlloc);
    wanted.resize_initialized(count, 0);
    const int32_t* humanNodes = avatar.m_HumanSkeletonIndexArray.Get();
    const uint32_t humanCount = humanNodes != nullptr ? avatar.m_HumanSkeletonIndexCount : 0;
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    if (humanCount != 0)
    {
        int32_t node = humanNodes[0];
        if (node >= 0 && uint32_t(node) < count)
        {
            for (;;)
            {
                wanted[size_t(node)] = 1;
                const int32_t parent = nodes[node].m_ParentId;
                // Every step goes to a smaller index, so the loop ends. From node 5 with parent 2,
                // whose parent is 0, it marks 5, 2 and 0.
                if (parent < 0 || parent >= node)
                    break;
                node = parent;
            }
        }
        // Only the bones themselves are marked here; an ancestor of a later bone stays unbound
        // unless it is a human bone or lies above bone 0.
        for (uint32_t bone = 0; bone < humanCount; ++bone)
            if (humanNodes[bone] >= 0 && uint32_t(humanNodes[bone]) < count)
                wanted[size_t(humanNodes[bone])] = 1;
    }
    // Without a wanted node (no human) nothing is bound: the hierarchy is not walked.
    if (humanCount != 0)
    {
        dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
        CollectTransformPaths(root, kPathStateEmpty, walk, &avatar, TransformPathLookup::kSkeletonIDs);
        // If several transforms share a path, the first one walked keeps the node.
        for (const TransformPathEntry& entry : walk)
            if (entry.nodeIndex >= 0 && wanted[size_t(entry.nodeIndex)] != 0 && record->transforms[entry.nodeIndex] == nullptr)
                record->transforms[entry.nodeIndex] = entry.transform;
    }
    // Needs the transforms bound above; it fills the pose with their current local positions and
    // rotations.
    AvatarTransformBindings::ReadSkeletonPose(*record, *record->pose);
    AvatarTransformBindings::RegisterDestroyCallbacks(*record);
    return record;
}

AvatarTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator)
{
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    CollectTransformPaths(root, kPathStateEmpty, walk, &avatar, TransformPathLookup::kSkeletonNameIDs);
    AvatarTransformBindings* record = AllocateRecord(allocator);
    if (record == nullptr)
        return nullptr;
    dynamic_array<ExposedTransformEntry> kept(kMemTempAlloc);
    for (const TransformPathEntry& entry : walk)
    {
        // The walk covers the whole hierarchy, but only direct children of the root are kept; the
        // root itself drops out here too.
        if (entry.transform->GetParent() != &root)
            continue;
        ExposedTransformEntry candidate{entry.transform, entry.nodeIndex, entry.nodeIndex};
        GameObject* gameObject = entry.transform->GetGameObjectPtr();
        if (!avatar.m_AvatarSkeleton.IsNull() && gameObject != nullptr)
        {
            auto* skin = static_cast<SkinnedMeshRenderer*>(gameObject->FindComponentOfType(SkinnedMeshRenderer::GetStaticTypeRecord()));
            const Mesh* mesh = skin != nullptr ? skin->GetMesh() : nullptr;
            if (mesh != nullptr && mesh->GetRootBoneNameHash() != 0)
            {
                // A skinned mesh moves the skin root to its root bone's node: a child at node 4
                // whose mesh is rooted at node 7 keeps node index 4 but gets skinRootIndex 7. If
                // the bone is not in the skeleton, the child's own index stays.
                const int32_t node = SkeletonFindNode(*avatar.m_AvatarSkeleton, mesh->GetRootBoneNameHash());
                if (node != -1)
                    candidate.skinRootIndex = node;
            }
        }
        // Tests the skin root rather than the node index, so a child whose own path is unknown is
        // still kept when its mesh names a known root bone.
        if (candidate.skinRootIndex != -1)
            kept.push_back(candidate);
    }
    // With nothing kept, the record is still returned, with a null array and count 0.
    if (!kept.empty())
    {
        record->exposed = static_cast<ExposedTransformEntry*>(allocator.Allocate(sizeof(ExposedTransformEntry) * kept.size(), 8));
        if (record->exposed == nullptr)
        {
            DestroyAvatarTransformBindings(record, allocator);
            return nullptr;
        }
        std::memcpy(static_cast<void*>(record->exposed), kept.data(), sizeof(ExposedTransformEntry) * kept.size());
        // Set only once the array is filled, so the failure path above finds no entries to unhook.
        record->exposedCount = kept.size();
    }
    AvatarTransformBindings::RegisterDestroyCallbacks(*record);
    return record;
}

void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, BlobAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Unhooking comes first: a callback left behind would make OnTargetDestroyed write into freed
    // memory. Targets already destroyed are null by now and are skipped.
    for (uint64_t i = 0; i < bindings->nodeCount; ++i)
        RemoveFrom(bindings->transforms[i], bindings);
    for (uint64_t i = 0; i < bindings->exposedCount; ++i)
        RemoveFrom(bindings->exposed[i].transform, bindings);
    allocator.Deallocate(bindings->transforms);
    allocator.Deallocate(bindings->exposed);
    SkeletonPoseFree(bindings->pose, allocator);
    allocator.Deallocate(bindings);
}
} // namespace morix
