/*
 * Builds a stand-alone avatar constant from a transform hierarchy and takes it apart again.
 * Creation first flattens the hierarchy into a temporary node list, then allocates the skeleton,
 * two poses and the name array for that count, and finally fills them in one loop. A node's
 * position in the list is its index in all of these arrays, and parents come before their
 * children. Whatever creation allocates must be returned through the destroy function with the
 * same allocator.
 */
#include "Modules/Animation/Animator/AnimatorHierarchyAvatar.h"

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/CRC32.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
// One flattened transform: its parent's index in the list (-1 for the root) and the running path
// hash, which is kept uncomplemented so that children can continue it.
struct HierarchyNode
{
    Transform* transform;
    int32_t parent;
    uint32_t state;
};

const char* HierarchyNodeName(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

// Depth first, children in order, with an explicit stack (any depth).
void CollectHierarchyNodes(Transform& root, dynamic_array<HierarchyNode>& nodes)
{
    struct Pending
    {
        Transform* transform;
        int32_t parent;
        uint32_t parentState;
    };
    dynamic_array<Pending> stack(kMemTempAlloc);
    // Grown by doubling from one otherwise: a few reallocations for every binding.
    stack.reserve(32);
    nodes.reserve(64);
    // The root's children start from the same initial state as the root itself, so the root's name
    // never enters a path hash.
    nodes.push_back(HierarchyNode{&root, -1, 0xFFFFFFFFu});
    // Children are pushed last to first, so the first is popped first. A root with children A and
    // B, where A has a child C, gives root, A, C, B with parents -1, 0, 1, 0.
    for (uint32_t i = root.GetChildCount(); i-- > 0;)
        stack.push_back(Pending{root.GetChild(i), 0, 0xFFFFFFFFu});
    while (!stack.empty())
    {
        const Pending pending = stack.back();
        stack.pop_back();
        // Taken before the node is appended, so it is the index this node is about to get and the
        // parent index its children receive.
        const int32_t index = static_cast<int32_t>(nodes.size());
        const uint32_t state = AppendPathHash(pending.parentState, HierarchyNodeName(*pending.transform));
        nodes.push_back(HierarchyNode{pending.transform, pending.parent, state});
        for (uint32_t i = pending.transform->GetChildCount(); i-- > 0;)
            stack.push_back(Pending{pending.transform->GetChild(i), index, state});
    }
}

xform HierarchyLocalXform(const Transform& transform)
{
    const Vector3f t = transform.GetLocalPosition();
    const Quaternionf q = transform.GetLocalRotation();
    const Vector3f s = transform.GetLocalScale();
    xform x = XformIdentity();
    x.t = float3(t.x, t.y, t.z, 0.0f);
    x.q = float4(q.x, q.y, q.z, q.w);
    x.s = float3(s.x, s.y, s.z, 1.0f);
    return x;
}
} // namespace

AvatarConstant* CreateHierarchyAvatarConstant(Transform& root, BlobAllocator& allocator)
{
    dynamic_array<HierarchyNode> nodes(kMemTempAlloc);
    CollectHierarchyNodes(root, nodes);
    const uint32_t count = static_cast<uint32_t>(nodes.size());
    Skeleton* skeleton = SkeletonCreate(count, 0, allocator);
    SkeletonPose* pose = skeleton != nullptr ? SkeletonPoseAlloc(*skeleton, allocator) : nullptr;
    SkeletonPose* defaultPose = skeleton != nullptr ? SkeletonPoseAlloc(*skeleton, allocator) : nullptr;
    auto* names = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t) * count, alignof(uint32_t)));
    AvatarConstant* constant = skeleton != nullptr && pose != nullptr && defaultPose != nullptr && names != nullptr
                                   ? AvatarConstantCreate(skeleton, pose, defaultPose, nullptr, nullptr, -1, XformIdentity(), allocator)
                                   : nullptr;
    // Any failed allocation ends here, and the pieces that were made are released in the reverse
    // of the order they were made in.
    if (constant == nullptr)
    {
        allocator.Deallocate(names);
        SkeletonPoseFree(defaultPose, allocator);
        SkeletonPoseFree(pose, allocator);
        SkeletonFree(skeleton, allocator);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const HierarchyNode& node = nodes[i];
        skeleton->m_Node[i].m_ParentId = node.parent;
        skeleton->m_Node[i].m_AxesId = -1;
        // The complement is the final step of a CRC-32; the list holds the state before it.
        skeleton->m_ID[i] = i == 0 ? 0u : ~node.state;
        const char* name = HierarchyNodeName(*node.transform);
        names[i] = i == 0 ? 0u : ComputeCrc32(name, std::strlen(name));
        // The root's own placement is left out, so the poses do not depend on where the object
        // stands in the scene.
        const xform local = i == 0 ? XformIdentity() : HierarchyLocalXform(*node.transform);
        pose->m_X[i] = local;
        defaultPose->m_X[i] = local;
    }
    // The constant only points at the names, which is why DestroyHierarchyAvatarConstant frees
    // them itself.
    constant->m_SkeletonNameIDArray.Set(names);
    constant->m_SkeletonNameIDCount = count;
    return constant;
}

void DestroyHierarchyAvatarConstant(AvatarConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The pointers are read out first, because they cannot be fetched from the constant once it is
    // destroyed.
    Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    SkeletonPose* pose = constant->m_AvatarSkeletonPose.Get();
    SkeletonPose* defaultPose = constant->m_DefaultPose.Get();
    uint32_t* names = constant->m_SkeletonNameIDArray.Get();
    AvatarConstantDestroy(constant, allocator);
    allocator.Deallocate(names);
    SkeletonPoseFree(defaultPose, allocator);
    SkeletonPoseFree(pose, allocator);
    SkeletonFree(skeleton, allocator);
}
} // namespace morix
