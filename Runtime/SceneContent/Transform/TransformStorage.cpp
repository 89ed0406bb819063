#include "Runtime/SceneContent/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"

namespace morix
{
// How the storage of a transform's tree is built, resized and dissolved (also when a transform
// goes away), and how loaded links and values are repaired.
namespace
{
constexpr float kMinimumRotationLength = 1e-5f;

// The tree as the storage builder sees it: m_Children in order, an entry counting only
// when it names this transform as its parent (the lists were repaired just before).
TransformTreeAccess MakeTreeAccess()
{
    TransformTreeAccess access;
    access.getChildCount = [](void*, Transform* transform) { return transform->GetChildCount(); };
    access.getChild = [](void*, Transform* transform, uint32_t index) -> Transform* {
        Transform* child = transform->GetChild(index);
        return child != nullptr && child->GetParent() == transform ? child : nullptr;
    };
    access.getCurrentElement = [](void*, Transform* transform) {
        return transform->GetHierarchy() != nullptr ? transform->GetHierarchyHandle() : TransformHierarchyHandle{};
    };
    access.initializeNewElement = [](void*, Transform* transform, TransformHierarchy& hierarchy, uint32_t element) {
        // The element must be the transform's before its values and interest can be written.
        transform->SetHierarchyInternal(&hierarchy, static_cast<int32_t>(element));
        transform->CopySerializedTRSToHierarchy();
        transform->UpdateRectTransformInterest();
    };
    access.bindElement = [](void*, Transform* transform, TransformHierarchy& hierarchy, uint32_t element) {
        transform->SetHierarchyInternal(&hierarchy, static_cast<int32_t>(element));
    };
    return access;
}

void RemoveEveryEntry(dynamic_array<Transform*>& children, const Transform* child)
{
    size_t kept = 0;
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i] != child)
            children[kept++] = children[i];
    }
    children.resize_uninitialized(kept);
}

// Drops from the list the entries that cannot be children: null ones, those whose parent is
// another transform, and every repeat of an entry. Errors name the transform the message is
// about.
void RepairChildList(Transform& parent)
{
    dynamic_array<Transform*>& children = parent.GetChildrenInternal();
    const bool repeated = HasRepeatedChildEntries(children);
    size_t index = 0;
    while (index < children.size())
    {
        Transform* child = children[index];
        if (child == nullptr)
        {
            MORIX_LOG_ERROR_OBJECT(parent.GetInstanceID(), "CheckConsistency: Transform child can't be loaded");
            children.erase(children.begin() + index);
            continue;
        }
        // A child without a parent is a root: its entry here is as foreign as one naming
        // another parent.
        if (child->GetParent() != &parent)
        {
            MORIX_LOG_ERROR_OBJECT(child->GetInstanceID(), "CheckConsistency: Transform child has another parent");
            children.erase(children.begin() + index);
            continue;
        }
        if (repeated)
        {
            size_t kept = index + 1;
            for (size_t later = index + 1; later < children.size(); ++later)
            {
                if (children[later] != child)
                    children[kept++] = children[later];
            }
            if (kept != children.size())
            {
                children.resize_uninitialized(kept);
                MORIX_LOG_ERROR_OBJECT(
                    child->GetInstanceID(),
                    "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent");
            }
        }
        ++index;
    }
}

// A parent link that leads back to its own transform cannot be kept: the transform leaves
// that parent and becomes a root.
void BreakParentLoopAt(Transform& transform)
{
    Transform* parent = transform.GetParent();
    if (parent == nullptr)
        return;
    MORIX_LOG_ERROR_OBJECT(transform.GetInstanceID(),
                           "CheckConsistency: Transform parent links form a cycle; the transform was detached from its parent");
    RemoveEveryEntry(parent->GetChildrenInternal(), &transform);
    transform.SetParentInternal(nullptr);
}

// The top of the transform's tree. A parent chain that runs into a loop is broken at a
// transform of the loop, which becomes the top.
Transform* FindRootBreakingLoops(Transform& transform)
{
    TransformAncestorWalk walk(&transform);
    const Transform* top = &transform;
    while (const Transform* ancestor = walk.Next())
        top = ancestor;
    if (walk.Looped())
    {
        Transform* member = const_cast<Transform*>(walk.LoopMember());
        BreakParentLoopAt(*member);
        return member;
    }
    return const_cast<Transform*>(top);
}

// Repairs the children lists of the whole tree, so that the storage builder sees each
// transform once, and lists the tree's transforms.
void RepairTreeLinks(Transform& root, dynamic_array<Transform*>& members)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        members.push_back(transform);
        RepairChildList(*transform);
        for (Transform* child : transform->GetChildrenInternal())
        {
            if (child != &root)
                pending.push_back(child);
        }
    }
}

// After the storage moved the run of element: each transform learns its element and the
// parent indices follow the transforms' parents (the run's first element keeps no parent
// when it is the root). Parents precede their children on the chain, so one pass suffices.
void RebindElements(TransformHierarchy& hierarchy, int32_t element)
{
    const uint32_t count = hierarchy.subtreeSizes[element];
    int32_t current = element;
    for (uint32_t i = 0; i < count && current != -1; ++i)
    {
        Transform* transform = hierarchy.transforms[current];
        transform->SetHierarchyInternal(&hierarchy, current);
        const Transform* parent = transform->GetParent();
        const bool parentInHierarchy = parent != nullptr && parent->GetHierarchy() == &hierarchy;
        hierarchy.parentIndices[current] = current == 0 || !parentInHierarchy ? -1 : parent->GetElementIndex();
        current = hierarchy.nextIndices[current];
    }
}

// The storages a rebuild gives up: those the tree's transforms are bound to whose root
// element belongs to the tree too (a storage rooted elsewhere still serves its own tree,
// which refreshes it itself). Any other transform still bound to one of them (links edited
// by hand) keeps its values and loses the binding first, so that nothing points into a
// storage once it is destroyed.
void CollectOwnedOldHierarchies(const dynamic_array<Transform*>& sortedMembers, dynamic_array<TransformHierarchy*>& owned)
{
    const auto isMember = [&](Transform* transform) { return std::binary_search(sortedMembers.begin(), sortedMembers.end(), transform); };
    for (Transform* member : sortedMembers)
    {
        TransformHierarchy* old = member->GetHierarchy();
        if (old != nullptr && old->capacity > 0 && isMember(old->transforms[0]))
            owned.push_back(old);
    }
    std::sort(owned.begin(), owned.end());
    owned.resize_uninitialized(static_cast<size_t>(std::unique(owned.begin(), owned.end()) - owned.begin()));
    for (TransformHierarchy* old : owned)
    {
        const uint32_t used = old->GetUsedCount();
        int32_t element = 0;
        for (uint32_t i = 0; i < used && i < old->capacity && element != -1; ++i)
        {
            Transform* transform = old->transforms[element];
            if (transform != nullptr && transform->GetHierarchy() == old && !isMember(transform))
            {
                transform->CopyHierarchyTRSToSerialized();
                transform->SetHierarchyInternal(nullptr, -1);
            }
            element = old->nextIndices[element];
        }
    }
}

void QueueAndAnnounceNewHierarchy(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(hierarchy);
    if (const TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->DispatchSubtree(hierarchy, 0, kHierarchyChangeNewHierarchy);
}

// Takes every transform of the subtree under top out of the storage, keeping its values in
// the serialized copies.
void DetachSubtreeFromHierarchy(Transform& top, const TransformHierarchy* hierarchy)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    dynamic_array<Transform*> children(kMemTempAlloc);
    pending.push_back(&top);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (transform->GetHierarchy() == hierarchy)
        {
            transform->CopyHierarchyTRSToSerialized();
            transform->SetHierarchyInternal(nullptr, -1);
        }
        children.clear();
        CollectTreeChildren(*transform, top, children);
        for (Transform* child : children)
            pending.push_back(child);
    }
}

// A component whose exponent bits are all set (an infinity or a NaN) becomes 0.
float FiniteOrZero(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : value;
}
} // namespace

void Transform::MainThreadCleanup()
{
    // Also for a transform that has a parent: a root-list node must never outlive the
    // transform, and unlinking an unlinked node changes nothing.
    RemoveFromSceneRootList();

    // A parent that outlives this transform must not keep its entry.
    if (m_Father != nullptr)
    {
        RemoveEveryEntry(m_Father->m_Children, this);
        m_Father = nullptr;
    }

    TransformHierarchy* ownHierarchy = hierarchy;
    const bool ownsStorage = ownHierarchy != nullptr && elementIndex == 0;
    // Children that are destroyed with their parent have left this list already; the ones
    // still here outlive it and become roots without storage.
    for (Transform* child : m_Children)
    {
        if (child == nullptr || child == this || child->m_Father != this)
            continue;
        if (ownsStorage)
            DetachSubtreeFromHierarchy(*child, ownHierarchy);
        child->m_Father = nullptr;
    }
    m_Children.clear();

    if (ownsStorage)
        TransformHierarchy::Destroy(ownHierarchy);
    hierarchy = nullptr;
    elementIndex = -1;
    AdvanceHierarchyBindingEpoch();
}

void Transform::EnsureHierarchy()
{
    if (hierarchy == nullptr)
        RebuildTransformHierarchy();
}

void Transform::RebuildTransformHierarchy()
{
    Transform* root = FindRootBreakingLoops(*this);
    dynamic_array<Transform*> members(kMemTempAlloc);
    RepairTreeLinks(*root, members);
    std::sort(members.begin(), members.end());
    dynamic_array<TransformHierarchy*> oldHierarchies(kMemTempAlloc);
    CollectOwnedOldHierarchies(members, oldHierarchies);
    TransformHierarchy* previous = root->GetHierarchy();

    TransformHierarchy* built = TransformHierarchy::BuildForTree(root, root->GetMemoryLabel(), GetHasChangedMask(), MakeTreeAccess());
    if (built == nullptr)
        return;
    // The builder destroyed the root's previous storage; the other owned ones are
    // unreferenced now.
    for (TransformHierarchy* old : oldHierarchies)
    {
        if (old != previous && old != built)
            TransformHierarchy::Destroy(old);
    }
    if (const TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->DispatchSubtree(*built, 0, kHierarchyChangeNewHierarchy);
}

void Transform::SetHierarchyCapacity(uint32_t capacity)
{
    EnsureHierarchy();
    TransformHierarchy* current = hierarchy;
    if (current == nullptr || current->capacity == capacity)
        return;
    TransformHierarchy* resized = current->CreateResizedCopy(capacity);
    if (resized == nullptr)
        return;
    RebindElements(*resized, 0);
    TransformHierarchy::Destroy(current);
    QueueAndAnnounceNewHierarchy(*resized);
}

void Transform::EnsureHierarchyCapacity(uint32_t additional)
{
    EnsureHierarchy();
    if (hierarchy == nullptr)
        return;
    const uint32_t capacity = hierarchy->GetCapacityForAdditional(additional);
    if (capacity != hierarchy->capacity)
        SetHierarchyCapacity(capacity);
}

void Transform::DetachAllFromHierarchy()
{
    TransformHierarchy* current = hierarchy;
    if (current == nullptr)
        return;
    const uint32_t used = current->GetUsedCount();
    int32_t element = 0;
    for (uint32_t i = 0; i < used && i < current->capacity && element != -1; ++i)
    {
        Transform* transform = current->transforms[element];
        if (transform != nullptr && transform->hierarchy == current)
        {
            transform->CopyHierarchyTRSToSerialized();
            transform->SetHierarchyInternal(nullptr, -1);
        }
        element = current->nextIndices[element];
    }
    if (hierarchy == current)
    {
        CopyHierarchyTRSToSerialized();
        SetHierarchyInternal(nullptr, -1);
    }
    TransformHierarchy::Destroy(current);
}

uint32_t Transform::CountSubtree(const Transform& root)
{
    // A work list in place of recursion, so that chains of any depth count.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    uint64_t count = 1;
    CollectTreeChildren(root, root, pending);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        ++count;
        CollectTreeChildren(*transform, root, pending);
    }
    return count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
}

void Transform::CheckConsistency()
{
    Component::CheckConsistency();

    m_LocalRotation = Quaternionf(FiniteOrZero(m_LocalRotation.x), FiniteOrZero(m_LocalRotation.y), FiniteOrZero(m_LocalRotation.z),
                                  FiniteOrZero(m_LocalRotation.w));
    m_LocalPosition = Vector3f(FiniteOrZero(m_LocalPosition.x), FiniteOrZero(m_LocalPosition.y), FiniteOrZero(m_LocalPosition.z));
    m_LocalScale = Vector3f(FiniteOrZero(m_LocalScale.x), FiniteOrZero(m_LocalScale.y), FiniteOrZero(m_LocalScale.z));

    const float length = std::sqrt(m_LocalRotation.x * m_LocalRotation.x + m_LocalRotation.y * m_LocalRotation.y +
                                   m_LocalRotation.z * m_LocalRotation.z + m_LocalRotation.w * m_LocalRotation.w);
    if (length < kMinimumRotationLength)
        m_LocalRotation = Quaternionf::identity();
    else
        m_LocalRotation =
            Quaternionf(m_LocalRotation.x / length, m_LocalRotation.y / length, m_LocalRotation.z / length, m_LocalRotation.w / length);

    if (m_Father != nullptr && IsOnParentLoop(*this))
        BreakParentLoopAt(*this);

    if (m_Father != nullptr && FindChildEntry(*m_Father, this) == m_Father->m_Children.size())
        m_Father->m_Children.push_back(this);

    RepairChildList(*this);
}
} // namespace morix
