/*
 * Converts a character between a full tree of bone transforms and a reduced one. Both directions
 * start with FindTarget, which checks the Animator's state and locates the avatar root. Optimising
 * detaches the skinned renderers from their bones, lifts bones out of their tree, then destroys
 * what nothing marked as kept. The way back takes node paths from the avatar's name table, reuses
 * or creates a transform for each, and reconnects the renderers through bone name hashes. Both
 * switch the Animator's flag last, since the search for the avatar root reads it.
 */
#include "Modules/Animation/Animator/TransformHierarchyOptimization.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/BindingTables/AvatarRootSearch.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
namespace
{
// Binary search by address: the list must be sorted, or a listed transform can be missed and then
// moved or reused.
bool IsListedTransform(const dynamic_array<Transform*>& sorted, const Transform* transform)
{
    return std::binary_search(sorted.begin(), sorted.end(), transform);
}

// Inserts at the lower bound, so the list stays sorted for IsListedTransform, and a transform
// already present is not added twice.
void AddUsedTransform(dynamic_array<Transform*>& sorted, Transform* transform)
{
    auto at = std::lower_bound(sorted.begin(), sorted.end(), transform);
    if (at == sorted.end() || *at != transform)
        sorted.insert(at, transform);
}

// What both operations work on: the game object's Animator, its valid avatar and the
// transform the avatar stands on.
struct OptimizationTarget
{
    Animator* animator = nullptr;
    Avatar* avatar = nullptr;
    const AvatarConstant* constant = nullptr;
    // May be null although FindTarget succeeded, so each operation tests it for itself.
    const Skeleton* skeleton = nullptr;
    Transform* avatarRoot = nullptr;
};

// The transform the avatar is bound to, found as the Animator's binding finds it for the
// hierarchy's present state (the Animator may hold no bindings now).
Transform* FindAvatarRootOf(const Animator& animator, const AvatarConstant& constant)
{
    Transform* root = animator.GetGameObject().QueryTransform();
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    if (root == nullptr || skeleton == nullptr || skeleton->m_Count == 0)
        return root;
    Transform* found = FindAvatarRoot(*skeleton, constant.m_SkeletonNameIDArray.Get(), constant.m_SkeletonNameIDCount, *root,
                                      animator.GetHasTransformHierarchy());
    // With no match the avatar is taken to stand on the Animator's own transform.
    return found != nullptr ? found : root;
}

// Returns false at the first thing lacking. hasTransformHierarchy is the state the Animator must
// be in now, so repeating an operation that has completed does nothing.
bool FindTarget(GameObject& gameObject, bool hasTransformHierarchy, OptimizationTarget& target)
{
    target.animator = gameObject.QueryComponent<Animator>();
    if (target.animator == nullptr || target.animator->GetHasTransformHierarchy() != hasTransformHierarchy)
        return false;
    target.avatar = target.animator->GetAvatar();
    if (target.avatar == nullptr || !target.avatar->IsValid())
        return false;
    target.constant = target.avatar->GetAsset();
    target.skeleton = target.constant->m_AvatarSkeleton.Get();
    target.avatarRoot = FindAvatarRootOf(*target.animator, *target.constant);
    return target.avatarRoot != nullptr;
}

// The type filter is what lets both callers cast each Component to SkinnedMeshRenderer without a
// check.
void CollectSkinnedMeshRenderers(Transform& avatarRoot, dynamic_array<Component*>& renderers)
{
    avatarRoot.GetGameObject().GetComponentsInChildren(true, SkinnedMeshRenderer::GetStaticTypeRecord(), renderers);
}

// The renderer's own transform takes its root bone's world pose: the bone is about to go.
void MoveRendererToRootBone(SkinnedMeshRenderer& renderer)
{
    Transform* bone = renderer.GetRootBone();
    Transform* own = renderer.GetGameObject().QueryTransform();
    if (bone == nullptr || own == nullptr || bone == own)
        return;
    TransformHierarchy* from = bone->GetHierarchy();
    TransformHierarchy* to = own->GetHierarchy();
    if (from == nullptr || to == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    from->GetWorldPositionAndRotation(bone->GetElementIndex(), position, rotation);
    // The scale is a matrix taken relative to the bone's rotation, since rotated, unevenly scaled
    // parents can produce a shear that three factors cannot hold.
    const Matrix3x3f worldScale = from->GetWorldScaleForRotation(bone->GetElementIndex(), rotation);
    if (to->SetWorldPositionAndRotation(own->GetElementIndex(), position, rotation, worldScale))
        own->QueueChangeDispatch();
}

// Finds a transform's position in the gathered list through pairs sorted by address. size_t(-1)
// means it was not gathered, which is also the answer for a null parent.
size_t GatheredIndexOf(const dynamic_array<std::pair<Transform*, size_t>>& byAddress, const Transform* transform)
{
    auto at = std::lower_bound(byAddress.begin(), byAddress.end(), transform,
                               [](const std::pair<Transform*, size_t>& entry, const Transform* key) { return entry.first < key; });
    return at != byAddress.end() && at->first == transform ? at->second : size_t(-1);
}

// The default pose's local values, the rotation normalised (the identity when it has no length).
void SetLocalPose(Transform& transform, const xform& pose)
{
    Quaternionf rotation(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    // This is the squared length, hence the root below: (0, 0, 0, 2) gives 4 and is divided by 2
    // to (0, 0, 0, 1). A NaN fails the comparison and also ends as the identity.
    const float length = SqrMagnitude(rotation);
    rotation = length > 1e-30f ? rotation / std::sqrt(length) : Quaternionf::identity();
    transform.SetLocalPositionRotationScale(Vector3f(pose.t.x, pose.t.y, pose.t.z), rotation, Vector3f(pose.s.x, pose.s.y, pose.s.z));
}

// The transform of the skeleton node's path below the avatar root (the root for node 0's
// empty path); null when the path names nothing.
Transform* NodeTransform(Transform& avatarRoot, const dynamic_array<String>& paths, int32_t node)
{
    // The paths are empty when the skeleton has no ids, so a node index found in it still needs
    // the range check.
    if (node < 0 || size_t(node) >= paths.size())
        return nullptr;
    return avatarRoot.FindByPathAnyActivity(paths[size_t(node)].c_str());
}
} // namespace

void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& avatarRoot, Transform& transform, dynamic_array<Transform*>& out)
{
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&transform);
    while (!stack.empty())
    {
        Transform* current = stack.back();
        stack.pop_back();
        // A transform is recognised by the hash of its path below the avatar root, so this must
        // run while the hierarchy still has the shape the skeleton describes. A renamed or moved
        // bone counts as no node.
        if (SkeletonFindNode(skeleton, TransformPathHash(CalculateTransformPath(current, &avatarRoot))) == -1)
        {
            out.push_back(current);
            continue;
        }
        // Pushed last to first, so the first child is popped next, which gives the pre-order.
        for (uint32_t i = current->GetChildCount(); i-- > 0;)
            stack.push_back(current->GetChild(i));
    }
}

// Each level on the stack remembers the next child position to look at. With children A, B, C and
// B in keep: A moves away and B slides to position 0; B is passed over and next becomes 1; C, now
// at 1, moves too, and 1 >= 1 ends the level. A moved child's own level is walked before its
// former parent's goes on, so deeper descendants reach root as well.
void FlattenTransformHierarchy(Transform& root, Transform& transform, const dynamic_array<Transform*>& keep)
{
    // Each level walks its children by position: a child that moves away leaves its successor
    // at the same position.
    struct Level
    {
        Transform* transform;
        uint32_t next;
    };
    dynamic_array<Level> levels(kMemTempAlloc);
    levels.push_back(Level{&transform, 0});
    while (!levels.empty())
    {
        Level& level = levels.back();
        if (level.next >= level.transform->GetChildCount())
        {
            levels.pop_back();
            continue;
        }
        Transform* child = level.transform->GetChild(level.next);
        // Children of root are already in place and are only descended into; kept ones are passed
        // over with their whole subtree.
        if (IsListedTransform(keep, child) || level.transform == &root)
        {
            ++level.next;
            if (!IsListedTransform(keep, child))
                levels.push_back(Level{child, 0});
            continue;
        }
        // A refused move leaves the child where it is, so the position has to advance or the same
        // child would be tried again without end.
        if (!child->SetParent(&root, kSetParentKeepWorldPose))
            ++level.next;
        // The reference dies with the push.
        levels.push_back(Level{child, 0});
    }
}

Transform* FindUnusedTransformByName(const dynamic_array<Transform*>& used, Transform& transform, const char* name)
{
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&transform);
    while (!stack.empty())
    {
        Transform* current = stack.back();
        stack.pop_back();
        // A used transform with the right name does not end the search, so two nodes sharing a
        // last name can get two different transforms.
        if (std::strcmp(current->GetName(), name) == 0 && !IsListedTransform(used, current))
            return current;
        for (uint32_t i = current->GetChildCount(); i-- > 0;)
            stack.push_back(current->GetChild(i));
    }
    return nullptr;
}

// The order matters: renderers let go of their bones, kept transforms are found while paths still
// match the skeleton, the rest is flattened, and objects are destroyed only once the flags are
// final.
void OptimizeTransformHierarchy(GameObject& gameObject, const String* exposedNames, size_t count)
{
    OptimizationTarget target;
    if (!FindTarget(gameObject, true, target) || target.skeleton == nullptr)
        return;
    Transform& root = *target.avatarRoot;

    dynamic_array<Component*> renderers(kMemTempAlloc);
    CollectSkinnedMeshRenderers(root, renderers);
    for (Component* component : renderers)
    {
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(component);
        // Has to precede SetRootBone(nullptr), as the pose is read from the root bone.
        MoveRendererToRootBone(renderer);
        renderer.SetRootBone(nullptr);
        renderer.SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    }

    dynamic_array<Transform*> keep(kMemTempAlloc);
    CollectNonSkeletonTransforms(*target.skeleton, root, root, keep);
    std::sort(keep.begin(), keep.end());
    // A copy, since flattening adds to root's own child list while the loop below runs.
    const dynamic_array<Transform*> children(root.GetChildrenInternal(), kMemTempAlloc);
    for (Transform* child : children)
        // A kept child stays as it is with its subtree, as a kept transform further down does.
        if (!IsListedTransform(keep, child))
            FlattenTransformHierarchy(root, *child, keep);

    // Done while the transforms still exist, ahead of the destruction below.
    target.animator->ReleaseBindings();

    Transform* own = gameObject.QueryTransform();
    if (own == nullptr)
        return;
    dynamic_array<Transform*> all(kMemTempAlloc);
    CollectHierarchy(*own, all);
    // Leads from a transform back to its index in all, which keeps its parent-first order; kept
    // runs parallel to all.
    dynamic_array<std::pair<Transform*, size_t>> byAddress(kMemTempAlloc);
    byAddress.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        byAddress.push_back({all[i], i});
    std::sort(byAddress.begin(), byAddress.end());
    dynamic_array<uint8_t> kept(kMemTempAlloc);
    kept.reserve(all.size());
    // The Transform counts as one component, so more than one means the object carries something
    // else. The Animator's own object passes by this test.
    for (Transform* transform : all)
        kept.push_back(transform->GetGameObject().GetComponentCount() > 1 ? 1 : 0);
    for (size_t i = 0; i < count; ++i)
    {
        // An exposed "Hips/Spine/Head" is sought as "Head", because flattening has taken bones out
        // of their old paths. A name that finds nothing is ignored.
        const String name = LastPathComponent(exposedNames[i]);
        if (Transform* exposed = own->FindByPathAnyActivity(name.c_str()))
            if (const size_t at = GatheredIndexOf(byAddress, exposed); at != size_t(-1))
                kept[at] = 1;
    }
    // Children follow their parents in the list: walking back carries a flag to every ancestor.
    for (size_t i = all.size(); i-- > 0;)
        if (kept[i] != 0 && all[i] != own)
            if (const size_t parent = GatheredIndexOf(byAddress, all[i]->GetParent()); parent != size_t(-1))
                kept[parent] = 1;
    // Backward again, so children go before parents: destroying a parent first would take its
    // children along and leave dangling pointers in all for the later steps.
    for (size_t i = all.size(); i-- > 0;)
        if (kept[i] == 0)
            DestroyObjectImmediate(&all[i]->GetGameObject());

    target.animator->SetHasTransformHierarchy(false);
}

// Builds the tree first, then reconnects the renderers, whose bones are looked up by path in the
// finished tree. Without a skeleton no transform is built, yet the Animator still changes state.
void DeoptimizeTransformHierarchy(GameObject& gameObject)
{
    OptimizationTarget target;
    if (!FindTarget(gameObject, false, target))
        return;
    Transform& root = *target.avatarRoot;
    const Skeleton* skeleton = target.skeleton;
    // Without an id array the count is forced to 0, which leaves paths empty and skips the
    // rebuild.
    const uint32_t nodeCount = skeleton != nullptr && skeleton->m_ID.Get() != nullptr ? skeleton->m_Count : 0;
    const uint32_t* ids = nodeCount != 0 ? skeleton->m_ID.Get() : nullptr;

    dynamic_array<String> paths(kMemTempAlloc);
    paths.reserve(nodeCount);
    // paths[i] belongs to node i; NodeTransform and the default pose rely on that shared index.
    for (uint32_t i = 0; i < nodeCount; ++i)
        paths.push_back(GetTransformPathFromTOS(target.avatar->GetTOS(), ids[i]));

    const SkeletonPose* pose = target.constant->m_DefaultPose.Get();
    // A pose with fewer entries than nodes is ignored as a whole, which keeps defaults[i] in
    // range.
    const xform* defaults = pose != nullptr && pose->m_Count >= nodeCount ? pose->m_X.Get() : nullptr;
    if (paths.size() >= 2)
    {
        dynamic_array<Transform*> used(kMemTempAlloc);
        // Node 0 is the avatar root itself and already exists.
        for (size_t i = 1; i < paths.size(); ++i)
        {
            const String name = LastPathComponent(paths[i]);
            Transform* transform = nullptr;
            // The search starts at root's children, so root is never picked for a node of the same
            // name.
            for (uint32_t c = 0; transform == nullptr && c < root.GetChildCount(); ++c)
                transform = FindUnusedTransformByName(used, *root.GetChild(c), name.c_str());
            if (transform == nullptr)
            {
                GameObject* created = CreateGameObjectWithHideFlags(name.c_str(), true, kHideFlagNone, "Transform", nullptr);
                transform = created != nullptr ? created->QueryTransform() : nullptr;
                // The node is skipped when no object could be made for it.
                if (transform == nullptr)
                    continue;
            }
            // A parent path that names nothing (a table without the node's parent) leaves the
            // transform under the avatar root rather than at the scene's top.
            Transform* parent = &root;
            // For "Hips/Spine" the parent is sought at "Hips", so it is found only if it was
            // placed earlier in the loop. A path without a slash belongs directly under root.
            if (std::strchr(paths[i].c_str(), '/') != nullptr)
                if (Transform* found = root.FindByPathAnyActivity(ParentPath(paths[i]).c_str()))
                    parent = found;
            transform->SetParent(parent, kSetParentKeepWorldPose);
            // Replaces the pose that re-parenting preserved; without a usable default pose the
            // transform stays where it was in the world.
            if (defaults != nullptr)
                SetLocalPose(*transform, defaults[i]);
            AddUsedTransform(used, transform);
        }
    }

    dynamic_array<Component*> renderers(kMemTempAlloc);
    CollectSkinnedMeshRenderers(root, renderers);
    for (Component* component : renderers)
    {
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(component);
        Mesh* mesh = renderer.GetMesh();
        // A hash of 0 is taken as the mesh naming no root bone.
        if (mesh == nullptr || mesh->GetRootBoneNameHash() == 0)
            renderer.SetRootBone(nullptr);
        else if (skeleton != nullptr)
        {
            // A hash the skeleton does not know leaves the renderer's root bone as it is.
            if (const int32_t node = SkeletonFindNode(*skeleton, mesh->GetRootBoneNameHash()); node != -1)
            {
                Transform* bone = NodeTransform(root, paths, node);
                if (bone != renderer.GetGameObject().QueryTransform())
                    renderer.SetRootBone(bone);
            }
        }
        if (mesh == nullptr || skeleton == nullptr)
            continue;
        const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.reserve(hashes.size());
        // One unknown hash abandons the whole list and the renderer keeps the bones it had:
        // entries match the mesh's bones by position, so leaving one out would shift the rest.
        bool allNodes = true;
        for (uint32_t hash : hashes)
        {
            const int32_t node = SkeletonFindNode(*skeleton, hash);
            if (node == -1)
            {
                allNodes = false;
                break;
            }
            // A node whose transform is missing still adds an entry, a null one, so later bones
            // keep their index.
            bones.push_back(PPtr<Transform>(NodeTransform(root, paths, node)));
        }
        if (allNodes)
            renderer.SetBones(bones);
    }

    target.animator->SetHasTransformHierarchy(true);
}
} // namespace morix
