#include "Runtime/SceneContent/Transform/Transform.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"

namespace morix
{
// Re-parenting and sibling order: Transform::SetParent, SetSiblingIndex, GetSiblingIndex,
// RemoveFromParent, GetLastDescendantIndex, GetRoot and FindChildEntry. Every operation keeps
// the transforms' own links (m_Father, m_Children) and the hierarchy storage in step: a subtree
// moves inside its hierarchy by relinking the depth-first chain, or into another hierarchy by
// one copy.
namespace
{
bool IsBeingDestroyed(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsBeingDestroyed();
}

bool IsActivationRunning(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && (gameObject->GetActivationState() & GameObject::kActivationRunningMask) != 0;
}

// Points the transforms of the subtree run starting at first at their elements and sets
// each element's parent index from the transform's parent. The chain is depth-first, so a
// parent is always rebound before its children.
void RebindMovedRun(TransformHierarchy& hierarchy, int32_t first)
{
    const uint32_t count = hierarchy.subtreeSizes[first];
    int32_t element = first;
    for (uint32_t step = 0; step < count && element != -1; ++step)
    {
        Transform* transform = hierarchy.transforms[element];
        transform->SetHierarchyInternal(&hierarchy, element);
        const Transform* parent = transform->GetParent();
        hierarchy.parentIndices[element] = element == 0 || parent == nullptr ? -1 : parent->GetElementIndex();
        element = hierarchy.nextIndices[element];
    }
}

void RemoveChildEntry(Transform& parent, const Transform* child)
{
    dynamic_array<Transform*>& children = parent.GetChildrenInternal();
    const uint32_t position = Transform::FindChildEntry(parent, child);
    if (position == children.size())
        return;
    if (position + 1 == children.size())
        children.pop_back();
    else
        children.erase(children.begin() + position);
}

void DispatchHierarchyChange(const TransformHierarchy* hierarchy, int32_t element, HierarchyChangeKind kind, bool subtree)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch == nullptr || hierarchy == nullptr)
        return;
    if (subtree)
        dispatch->DispatchSubtree(*hierarchy, element, kind);
    else
        dispatch->DispatchAncestors(*hierarchy, element, kind);
}

void MarkAndQueue(TransformHierarchy& hierarchy, int32_t element, TransformChangeKind kinds)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    hierarchy.MarkSubtreeChanged(element, dispatch->GetCombinedInterestMask(kinds));
    dispatch->QueueHierarchy(hierarchy);
}

void QueueHierarchy(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(hierarchy);
}

void SendChildrenChanged(Transform* parent)
{
    if (parent != nullptr)
        parent->SendMessage(kOnTransformChildrenChanged, MessageData{});
}

// SetParent's steps.

// Neither transform is being destroyed, neither parent is in the middle of an activation, and
// the new parent is not the transform or one of its descendants.
bool MayTakeParent(const Transform& transform, const Transform* oldParent, const Transform* newParent)
{
    if (IsBeingDestroyed(&transform) || IsBeingDestroyed(newParent))
        return false;
    if (IsActivationRunning(oldParent) || IsActivationRunning(newParent))
    {
        MORIX_LOG_ERROR_OBJECT(transform.GetInstanceID(),
                               "Cannot change GameObject hierarchy while activating or deactivating the parent.");
        return false;
    }
    if (newParent == &transform)
        return false;
    TransformAncestorWalk ancestors(newParent);
    for (const Transform* ancestor = ancestors.Next(); ancestor != nullptr; ancestor = ancestors.Next())
    {
        if (ancestor == &transform)
            return false;
    }
    if (ancestors.Looped())
    {
        MORIX_LOG_ERROR_OBJECT(transform.GetInstanceID(), "The new parent's parent links form a loop; the parent was not changed.");
        return false;
    }
    return true;
}

// What the move puts back afterwards: the world pose when it keeps it, and a layout
// rectangle's size and world position, which the rectangle settles before it moves whatever
// the pose.
struct KeptPose
{
    bool keepWorldPose = false;
    Vector3f worldPosition{0.0f, 0.0f, 0.0f};
    Quaternionf worldRotation = Quaternionf::identity();
    Matrix3x3f worldScale;
    RectTransform* rectTransform = nullptr;
    Vector3f rectWorldPosition{0.0f, 0.0f, 0.0f};
    Vector2f rectSize;
};

KeptPose CapturePose(Transform& transform, bool keepWorldPose)
{
    KeptPose pose;
    pose.keepWorldPose = keepWorldPose;
    if (keepWorldPose)
    {
        const TransformHierarchy& hierarchy = *transform.GetHierarchy();
        hierarchy.GetWorldPositionAndRotation(transform.GetElementIndex(), pose.worldPosition, pose.worldRotation);
        pose.worldScale = hierarchy.GetWorldScaleForRotation(transform.GetElementIndex(), pose.worldRotation);
    }
    if (transform.GetTypeRecord() == RectTransform::GetStaticTypeRecord())
    {
        pose.rectTransform = static_cast<RectTransform*>(&transform);
        pose.rectTransform->CaptureSizeAndWorldPosition(pose.rectWorldPosition, pose.rectSize);
    }
    return pose;
}

void RestoreWorldPose(Transform& transform, const KeptPose& pose)
{
    TransformHierarchy& hierarchy = *transform.GetHierarchy();
    hierarchy.SetWorldPositionAndRotation(transform.GetElementIndex(), pose.worldPosition, pose.worldRotation, pose.worldScale);
    if (pose.rectTransform != nullptr)
        pose.rectTransform->RestoreSizeAndWorldPosition(pose.rectWorldPosition, pose.rectSize, true);
    QueueHierarchy(hierarchy);
}

// The transform leaves its old parent's children and, when the new parent's storage can take
// its subtree, joins the new parent's; insertAfter is the element its subtree follows on the
// new parent's chain. The refusal's reason, or null.
const char* RelinkToParent(Transform& transform, Transform* oldParent, Transform* newParent, uint32_t subtreeSize, int32_t& insertAfter)
{
    if (oldParent != nullptr)
        RemoveChildEntry(*oldParent, &transform);
    insertAfter = -1;
    if (newParent != nullptr)
    {
        if (oldParent == nullptr || newParent->GetHierarchy() != oldParent->GetHierarchy())
        {
            newParent->EnsureHierarchyCapacity(subtreeSize);
            const TransformHierarchy* target = newParent->GetHierarchy();
            if (target == nullptr || target->capacity - target->GetUsedCount() < subtreeSize)
                return "The new parent's transform hierarchy could not be enlarged";
        }
        // Taken after the removal from the old parent, so never inside the moving subtree.
        insertAfter = newParent->GetLastDescendantIndex();
        newParent->GetChildrenInternal().push_back(&transform);
    }
    transform.SetParentInternal(newParent);
    return nullptr;
}

// A refusal for want of storage puts the links back as they were.
void RestoreLinks(Transform& transform, Transform* oldParent, uint32_t oldSiblingPosition, Transform* newParent)
{
    if (newParent != nullptr)
    {
        dynamic_array<Transform*>& children = newParent->GetChildrenInternal();
        if (!children.empty() && children.back() == &transform)
            children.pop_back();
    }
    transform.SetParentInternal(oldParent);
    if (oldParent != nullptr)
    {
        dynamic_array<Transform*>& siblings = oldParent->GetChildrenInternal();
        siblings.insert(siblings.begin() + (oldSiblingPosition <= siblings.size() ? oldSiblingPosition : siblings.size()), &transform);
    }
}

// The moving subtree, once its links have changed: its elements first to last on the chain of
// the hierarchy it still lives in.
struct SubtreeMove
{
    Transform& transform;
    Transform* oldParent;
    Transform* newParent;
    TransformHierarchy* from;
    int32_t first;
    int32_t last;
    uint32_t size;
    int32_t insertAfter;
};

// A root joins a parent: its whole hierarchy moves over and is destroyed.
const char* MoveRootIntoParent(const SubtreeMove& move)
{
    TransformHierarchy& target = *move.newParent->GetHierarchy();
    const TransformElementRun run = move.from->CopySubtreeInto(0, target, ~uint64_t(0), 0, ~0u, false);
    if (run.first < 0)
        return "The subtree could not be copied into the new parent's transform hierarchy";
    target.LinkAfter(move.insertAfter, run.first, run.last);
    target.AddToSubtreeSizes(move.newParent->GetElementIndex(), static_cast<int32_t>(move.size));
    RebindMovedRun(target, run.first);
    TransformHierarchy::Destroy(move.from);
    return nullptr;
}

// A child becomes a root: a hierarchy of exactly its subtree.
const char* MoveSubtreeIntoOwnHierarchy(const SubtreeMove& move)
{
    TransformHierarchy* created = TransformHierarchy::Create(move.size, move.transform.GetMemoryLabel());
    if (created == nullptr || !move.from->CopySubtreeIntoNew(move.first, *created, ~uint64_t(0), 0, ~0u, false))
    {
        TransformHierarchy::Destroy(created);
        return "A transform hierarchy could not be made for the subtree";
    }
    move.from->Unlink(move.first, move.last);
    move.from->ReleaseElements(move.first, move.last);
    move.from->AddToSubtreeSizes(move.oldParent->GetElementIndex(), -static_cast<int32_t>(move.size));
    RebindMovedRun(*created, 0);
    return nullptr;
}

// Inside one hierarchy only the chain is relinked.
void RelinkWithinHierarchy(const SubtreeMove& move)
{
    const int32_t delta = static_cast<int32_t>(move.size);
    move.from->Unlink(move.first, move.last);
    move.from->AddToSubtreeSizes(move.oldParent->GetElementIndex(), -delta);
    move.from->LinkAfter(move.insertAfter, move.first, move.last);
    move.from->AddToSubtreeSizes(move.newParent->GetElementIndex(), delta);
    RebindMovedRun(*move.from, move.first);
}

// Into another tree: one copy, and the old elements go back to the free chain.
const char* MoveSubtreeIntoOtherHierarchy(const SubtreeMove& move)
{
    const int32_t delta = static_cast<int32_t>(move.size);
    TransformHierarchy& target = *move.newParent->GetHierarchy();
    const TransformElementRun run = move.from->CopySubtreeInto(move.first, target, ~uint64_t(0), 0, ~0u, false);
    if (run.first < 0)
        return "The subtree could not be copied into the new parent's transform hierarchy";
    move.from->Unlink(move.first, move.last);
    move.from->AddToSubtreeSizes(move.oldParent->GetElementIndex(), -delta);
    move.from->ReleaseElements(move.first, move.last);
    target.LinkAfter(move.insertAfter, run.first, run.last);
    target.AddToSubtreeSizes(move.newParent->GetElementIndex(), delta);
    RebindMovedRun(target, run.first);
    return nullptr;
}

// Moves the subtree's elements to follow its new links and names the hierarchy change that
// made; the refusal's reason, or null.
const char* MoveSubtreeStorage(const SubtreeMove& move, HierarchyChangeKind& changeKind)
{
    changeKind = kHierarchyChangeParentChanged | kHierarchyChangeNewHierarchy;
    if (move.oldParent == nullptr)
        return MoveRootIntoParent(move);
    if (move.newParent == nullptr)
        return MoveSubtreeIntoOwnHierarchy(move);
    if (move.newParent->GetHierarchy() == move.from)
    {
        RelinkWithinHierarchy(move);
        changeKind = kHierarchyChangeParentChanged;
        return nullptr;
    }
    return MoveSubtreeIntoOtherHierarchy(move);
}

// The dispatches of the change, then the messages.
void AnnounceParentChange(Transform& transform, Transform* oldParent, Transform* newParent, HierarchyChangeKind changeKind)
{
    DispatchHierarchyChange(transform.GetHierarchy(), transform.GetElementIndex(), changeKind, true);
    if (oldParent != nullptr)
        DispatchHierarchyChange(oldParent->GetHierarchy(), oldParent->GetElementIndex(), kHierarchyChangeChildrenChanged, false);
    if (newParent != nullptr)
        DispatchHierarchyChange(newParent->GetHierarchy(), newParent->GetElementIndex(), kHierarchyChangeChildrenChanged, false);

    // Refreshes the moved game object's activation, then "OnTransformParentChanged" to the subtree.
    transform.SendTransformParentChanged();
    SendChildrenChanged(oldParent);
    SendChildrenChanged(newParent);
}

// A former root leaves its scene's root list; a new root joins the former root's scene, else
// the active one.
void UpdateSceneRoots(Transform& transform, Transform* oldParent, Transform* newParent)
{
    if (oldParent == nullptr)
        transform.RemoveFromSceneRootList();
    if (newParent != nullptr)
        return;
    Transform* formerRoot = oldParent->GetSceneRootNode().IsInList() ? oldParent : oldParent->GetRoot();
    Scene* targetScene = formerRoot->GetSceneInternal();
    if (targetScene == nullptr)
    {
        if (SceneManager* sceneManager = GetSceneManagerPtr())
            targetScene = sceneManager->GetActiveScene();
    }
    // The message handlers may have given the transform a parent again.
    if (transform.GetParent() == nullptr && !transform.IsPersistent() && targetScene != nullptr)
        targetScene->AddRootTransform(transform);
}
} // namespace

bool Transform::SetParent(Transform* newParent, SetParentOption options)
{
    Transform* const oldParent = m_Father;
    if (newParent == oldParent)
        return true;
    if (!MayTakeParent(*this, oldParent, newParent))
        return false;

    // Both trees need their storage; a transform that was never awakened gets it now.
    EnsureHierarchy();
    if (newParent != nullptr)
        newParent->EnsureHierarchy();
    if (hierarchy == nullptr || (newParent != nullptr && newParent->hierarchy == nullptr))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "The transform hierarchy could not be built; the parent was not changed.");
        return false;
    }

    BroadcastMessage(kOnBeforeTransformParentChanged, MessageData{});
    const KeptPose pose = CapturePose(*this, HasAnyFlag(options, kSetParentKeepWorldPose));

    const uint32_t oldSiblingPosition = oldParent != nullptr ? FindChildEntry(*oldParent, this) : 0;
    const uint32_t subtreeSize = hierarchy->subtreeSizes[elementIndex];
    int32_t insertAfter = -1;
    HierarchyChangeKind changeKind = kHierarchyChangeNone;
    const char* refusal = RelinkToParent(*this, oldParent, newParent, subtreeSize, insertAfter);
    if (refusal == nullptr)
    {
        const SubtreeMove move{*this, oldParent, newParent, hierarchy, elementIndex, GetLastDescendantIndex(), subtreeSize, insertAfter};
        refusal = MoveSubtreeStorage(move, changeKind);
    }
    if (refusal != nullptr)
    {
        RestoreLinks(*this, oldParent, oldSiblingPosition, newParent);
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s; the parent was not changed.", refusal);
        return false;
    }

    constexpr TransformChangeKind kMovedKinds =
        kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale | kTransformChangeParent;
    MarkAndQueue(*hierarchy, elementIndex, kMovedKinds);
    if (pose.keepWorldPose)
        RestoreWorldPose(*this, pose);
    AnnounceParentChange(*this, oldParent, newParent, changeKind);
    UpdateSceneRoots(*this, oldParent, newParent);
    return true;
}

void Transform::SetSiblingIndex(int32_t index, bool notify)
{
    Transform* const parent = m_Father;
    if (parent == nullptr)
        return;
    dynamic_array<Transform*>& siblings = parent->m_Children;
    const uint32_t count = static_cast<uint32_t>(siblings.size());
    const uint32_t position = FindChildEntry(*parent, this);
    if (position == count)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "The transform is missing from its parent's children; its sibling index was not changed.");
        return;
    }
    // Compared unsigned: a negative index counts as past the end and moves to the last place.
    uint32_t target = static_cast<uint32_t>(index);
    if (target < count && siblings[target] == this)
        return;
    if (target > count - 1)
        target = count - 1;

    siblings.erase(siblings.begin() + position);
    siblings.insert(siblings.begin() + target, this);

    if (hierarchy != nullptr)
    {
        const int32_t first = elementIndex;
        const int32_t last = GetLastDescendantIndex();
        const int32_t anchor = target == 0 ? parent->elementIndex : siblings[target - 1]->GetLastDescendantIndex();
        hierarchy->Unlink(first, last);
        hierarchy->LinkAfter(anchor, first, last);
    }

    if (notify)
    {
        if (hierarchy != nullptr)
        {
            DispatchHierarchyChange(hierarchy, parent->elementIndex, kHierarchyChangeChildrenChanged, false);
            MarkAndQueue(*hierarchy, elementIndex, kTransformChangeSiblingOrder);
        }
        SendChildrenChanged(parent);
    }
}

int32_t Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    const uint32_t position = FindChildEntry(*m_Father, this);
    if (position == m_Father->m_Children.size())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "The transform is missing from its parent's children.");
        return 0;
    }
    return static_cast<int32_t>(position);
}

void Transform::RemoveFromParent(RemoveFromParentMode mode)
{
    if (mode == kRemoveFromParentChildrenOnly)
    {
        if (m_Father != nullptr)
            RemoveChildEntry(*m_Father, this);
        return;
    }

    if (hierarchy != nullptr)
        DispatchHierarchyChange(hierarchy, elementIndex, kHierarchyChangeDestroyed, true);
    Transform* const parent = m_Father;
    if (parent == nullptr)
        return;
    RemoveChildEntry(*parent, this);

    // Only a subtree that shares its parent's storage is cut out of it.
    if (hierarchy != nullptr && hierarchy == parent->hierarchy && elementIndex != 0)
    {
        const int32_t first = elementIndex;
        const int32_t last = GetLastDescendantIndex();
        const int32_t size = static_cast<int32_t>(hierarchy->subtreeSizes[first]);
        hierarchy->Unlink(first, last);
        hierarchy->ReleaseElements(first, last);
        hierarchy->AddToSubtreeSizes(parent->elementIndex, -size);
    }

    DispatchHierarchyChange(parent->hierarchy, parent->elementIndex, kHierarchyChangeChildrenChanged, false);
    SendChildrenChanged(parent);
}

int32_t Transform::GetLastDescendantIndex() const
{
    const Transform* current = this;
    // A corrupt child list that loops would never end; no tree is deeper than its storage.
    uint32_t remaining = hierarchy != nullptr ? hierarchy->capacity : ~0u;
    while (!current->m_Children.empty() && remaining-- != 0)
        current = current->m_Children.back();
    return current->elementIndex;
}

Transform* Transform::GetRoot()
{
    Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root;
}

uint32_t Transform::FindChildEntry(const Transform& parent, const Transform* child)
{
    const uint32_t count = static_cast<uint32_t>(parent.m_Children.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        if (parent.m_Children[i] == child)
            return i;
    }
    return count;
}

// Merging one transform into another, for a game object that was loaded with several: the
// one that goes away hands its parent entry, scene and children to the one that stays.
namespace
{
// The top of the m_Father chain; a chain that loops ends at the last transform answered.
Transform* FindTop(Transform& transform)
{
    const Transform* top = &transform;
    TransformAncestorWalk walk(&transform);
    while (const Transform* ancestor = walk.Next())
        top = ancestor;
    return const_cast<Transform*>(top);
}

void EraseEntry(dynamic_array<Transform*>& children, uint32_t entry)
{
    if (entry < children.size())
        children.erase(children.begin() + entry);
}
} // namespace

void Transform::MergeInto(Transform& destination, bool copyPose)
{
    if (&destination == this)
        return;
    const Vector3f position = GetLocalPosition();
    const Quaternionf rotation = GetLocalRotation();
    const Vector3f scale = GetLocalScale();
    Scene* sourceScene = GetScene();
    Scene* destinationScene = destination.GetScene();

    // The links change shape, so the storage of both trees is taken apart (the values go
    // back into the serialized copies) and rebuilt for the merged links below.
    const bool hadStorage = hierarchy != nullptr || destination.hierarchy != nullptr;
    Transform* formerRoots[2] = {FindTop(*this), FindTop(destination)};
    if (hierarchy != nullptr)
        DetachAllFromHierarchy();
    if (destination.hierarchy != nullptr)
        destination.DetachAllFromHierarchy();

    // A destination hanging below this transform is lifted out first, so that it can take
    // this transform's place instead of keeping a parent that is about to go.
    if (destination.m_Father == this)
    {
        EraseEntry(m_Children, FindChildEntry(*this, &destination));
        destination.m_Father = nullptr;
    }

    if (Transform* parent = m_Father)
    {
        m_Father = nullptr;
        const uint32_t entry = FindChildEntry(*parent, this);
        // Taking the entry of a parent inside destination's own subtree would close a loop.
        if (destination.m_Father != nullptr || parent->IsChildOf(destination))
        {
            EraseEntry(parent->m_Children, entry);
        }
        else
        {
            destination.RemoveFromSceneRootList();
            if (entry < parent->m_Children.size())
                parent->m_Children[entry] = &destination;
            else
                parent->m_Children.push_back(&destination);
            destination.m_Father = parent;
        }
    }

    if (destination.m_Father == nullptr && sourceScene != nullptr && sourceScene != destinationScene)
    {
        destination.RemoveFromSceneRootList();
        sourceScene->AddRootTransform(destination);
    }

    for (Transform* child : m_Children)
    {
        if (child == nullptr || child == &destination || child->m_Father != this)
            continue;
        if (FindChildEntry(destination, child) >= destination.m_Children.size())
            destination.m_Children.push_back(child);
        child->m_Father = &destination;
    }
    m_Children.clear();
    m_Children.shrink_to_fit();
    RemoveFromSceneRootList();

    if (copyPose)
    {
        destination.SetSerializedLocalTRS(position, rotation, scale);
        if (destination.IsDerivedFrom(RectTransform::GetStaticTypeRecord()))
            static_cast<RectTransform&>(destination).InitAnchoredPosition(Vector2f(position.x, position.y));
    }

    if (!hadStorage)
        return;
    destination.RebuildTransformHierarchy();
    for (Transform* formerRoot : formerRoots)
    {
        if (formerRoot != this && formerRoot->m_Father == nullptr && formerRoot->hierarchy == nullptr)
            formerRoot->RebuildTransformHierarchy();
    }
}
} // namespace morix
