// Re-parenting and sibling order: Transform::SetParent, SetSiblingIndex, GetSiblingIndex,
// RemoveFromParent and GetLastDescendantIndex. Every operation keeps the transforms' own
// links (m_Father, m_Children) and the hierarchy storage in step: a subtree moves inside its
// hierarchy by relinking the depth-first chain, or into another hierarchy by one copy.
#include "Runtime/SceneContent/Transform/Transform.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"

namespace morix
{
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
void RebindElements(TransformHierarchy& hierarchy, int32_t first)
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

void DispatchHierarchyChange(const TransformHierarchy* hierarchy, int32_t element, uint32_t kind, bool subtree)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch == nullptr || hierarchy == nullptr)
        return;
    if (subtree)
        dispatch->DispatchSubtree(*hierarchy, element, kind);
    else
        dispatch->DispatchAncestors(*hierarchy, element, kind);
}

void MarkAndQueue(TransformHierarchy& hierarchy, int32_t element, uint32_t kinds)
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
} // namespace

bool Transform::SetParent(Transform* newParent, uint32_t mode)
{
    Transform* const oldParent = m_Father;
    if (newParent == oldParent)
        return true;
    if (IsBeingDestroyed(this) || IsBeingDestroyed(newParent))
        return false;
    if (IsActivationRunning(oldParent) || IsActivationRunning(newParent))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Cannot change GameObject hierarchy while activating or deactivating the parent.");
        return false;
    }
    if (newParent == this)
        return false;
    TransformAncestorWalk ancestors(newParent);
    for (const Transform* ancestor = ancestors.Next(); ancestor != nullptr; ancestor = ancestors.Next())
    {
        if (ancestor == this)
            return false;
    }
    if (ancestors.Looped())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "The new parent's parent links form a loop; the parent was not changed.");
        return false;
    }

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

    const bool keepWorldPose = (mode & 1u) != 0;
    Vector3f worldPosition{0.0f, 0.0f, 0.0f};
    Quaternionf worldRotation = Quaternionf::identity();
    Matrix3x3f worldScale;
    if (keepWorldPose)
    {
        hierarchy->GetWorldPositionAndRotation(elementIndex, worldPosition, worldRotation);
        worldScale = hierarchy->GetWorldScaleForRotation(elementIndex, worldRotation);
    }

    // A refusal for want of storage puts the links back as they were.
    const uint32_t oldSiblingPosition = oldParent != nullptr ? FindChildEntry(*oldParent, this) : 0;
    auto restoreLinks = [&](const char* reason) {
        if (newParent != nullptr && !newParent->m_Children.empty() && newParent->m_Children.back() == this)
            newParent->m_Children.pop_back();
        m_Father = oldParent;
        if (oldParent != nullptr)
        {
            dynamic_array<Transform*>& siblings = oldParent->m_Children;
            siblings.insert(siblings.begin() + (oldSiblingPosition <= siblings.size() ? oldSiblingPosition : siblings.size()), this);
        }
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s; the parent was not changed.", reason);
        return false;
    };
    if (oldParent != nullptr)
        RemoveChildEntry(*oldParent, this);

    const uint32_t subtreeSize = hierarchy->subtreeSizes[elementIndex];
    int32_t insertAfter = -1;
    if (newParent != nullptr)
    {
        if (oldParent == nullptr || newParent->hierarchy != oldParent->hierarchy)
        {
            newParent->EnsureHierarchyCapacity(subtreeSize);
            const TransformHierarchy* target = newParent->hierarchy;
            if (target == nullptr || target->capacity - target->GetUsedCount() < subtreeSize)
                return restoreLinks("The new parent's transform hierarchy could not be enlarged");
        }
        // Taken after the removal from the old parent, so never inside the moving subtree.
        insertAfter = newParent->GetLastDescendantIndex();
        newParent->m_Children.push_back(this);
    }

    m_Father = newParent;

    TransformHierarchy* const oldHierarchy = hierarchy;
    const int32_t first = elementIndex;
    const int32_t last = GetLastDescendantIndex();
    const int32_t delta = static_cast<int32_t>(subtreeSize);
    uint32_t changeKind = kHierarchyChangeParentChanged | kHierarchyChangeNewHierarchy;
    if (oldParent == nullptr)
    {
        // A root joins a parent: its whole hierarchy moves over and is destroyed.
        TransformHierarchy& target = *newParent->hierarchy;
        const TransformElementRun run = oldHierarchy->CopySubtreeInto(0, target, ~uint64_t(0), 0, ~0u, false);
        if (run.first < 0)
            return restoreLinks("The subtree could not be copied into the new parent's transform hierarchy");
        target.LinkAfter(insertAfter, run.first, run.last);
        target.AddToSubtreeSizes(newParent->elementIndex, delta);
        RebindElements(target, run.first);
        TransformHierarchy::Destroy(oldHierarchy);
    }
    else if (newParent == nullptr)
    {
        // A child becomes a root: a hierarchy of exactly its subtree.
        TransformHierarchy* created = TransformHierarchy::Create(subtreeSize, GetMemoryLabel());
        if (created == nullptr || !oldHierarchy->CopySubtreeIntoNew(first, *created, ~uint64_t(0), 0, ~0u, false))
        {
            TransformHierarchy::Destroy(created);
            return restoreLinks("A transform hierarchy could not be made for the subtree");
        }
        oldHierarchy->Unlink(first, last);
        oldHierarchy->ReleaseElements(first, last);
        oldHierarchy->AddToSubtreeSizes(oldParent->elementIndex, -delta);
        RebindElements(*created, 0);
    }
    else if (newParent->hierarchy == oldHierarchy)
    {
        // Inside one hierarchy only the chain is relinked.
        oldHierarchy->Unlink(first, last);
        oldHierarchy->AddToSubtreeSizes(oldParent->elementIndex, -delta);
        oldHierarchy->LinkAfter(insertAfter, first, last);
        oldHierarchy->AddToSubtreeSizes(newParent->elementIndex, delta);
        RebindElements(*oldHierarchy, first);
        changeKind = kHierarchyChangeParentChanged;
    }
    else
    {
        // Into another tree: one copy, and the old elements go back to the free chain.
        TransformHierarchy& target = *newParent->hierarchy;
        const TransformElementRun run = oldHierarchy->CopySubtreeInto(first, target, ~uint64_t(0), 0, ~0u, false);
        if (run.first < 0)
            return restoreLinks("The subtree could not be copied into the new parent's transform hierarchy");
        oldHierarchy->Unlink(first, last);
        oldHierarchy->AddToSubtreeSizes(oldParent->elementIndex, -delta);
        oldHierarchy->ReleaseElements(first, last);
        target.LinkAfter(insertAfter, run.first, run.last);
        target.AddToSubtreeSizes(newParent->elementIndex, delta);
        RebindElements(target, run.first);
    }

    constexpr uint32_t kMovedKinds = kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale | kTransformChangeParent;
    MarkAndQueue(*hierarchy, elementIndex, kMovedKinds);

    if (keepWorldPose)
    {
        hierarchy->SetWorldPositionAndRotation(elementIndex, worldPosition, worldRotation, worldScale);
        QueueHierarchy(*hierarchy);
    }

    DispatchHierarchyChange(hierarchy, elementIndex, changeKind, true);
    if (oldParent != nullptr)
        DispatchHierarchyChange(oldParent->hierarchy, oldParent->elementIndex, kHierarchyChangeChildrenChanged, false);
    if (newParent != nullptr)
        DispatchHierarchyChange(newParent->hierarchy, newParent->elementIndex, kHierarchyChangeChildrenChanged, false);

    // Refreshes the moved game object's activation, then "OnTransformParentChanged" to the subtree.
    SendTransformParentChanged();
    SendChildrenChanged(oldParent);
    SendChildrenChanged(newParent);

    if (oldParent == nullptr)
        RemoveFromSceneRootList();
    if (newParent == nullptr)
    {
        // The former root's scene, else the active one; the message handlers above may have
        // given the transform a parent again.
        Transform* formerRoot = oldParent->sceneRootNode.IsLinked() ? oldParent : oldParent->GetRoot();
        Scene* targetScene = formerRoot->scene;
        if (targetScene == nullptr)
        {
            if (SceneManager* sceneManager = GetSceneManagerPtr())
                targetScene = sceneManager->GetActiveScene();
        }
        if (m_Father == nullptr && !IsPersistent() && targetScene != nullptr)
            targetScene->AddRootTransform(*this);
    }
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

void Transform::RemoveFromParent(int mode)
{
    if (mode == 0)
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
} // namespace morix
