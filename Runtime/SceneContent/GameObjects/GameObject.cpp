/*
 * Implements a game object as an ordered list of components plus a name, layer, tag and an active
 * flag whose effective value depends on the transform ancestors. Lookups by type compare the type
 * index cached in each pair. A change of the active flag runs an iterative walk over the transform
 * children, which refreshes the cached states, deactivates components on the spot and queues the
 * ones to be awakened until the walk is over. Messages reach components through a handler table,
 * and the loop tolerates handlers that edit the list. After a read, CheckConsistency repairs the
 * list and puts a transform in front.
 */
#include "Runtime/SceneContent/GameObjects/GameObject.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"

namespace morix
{
MessageId kOnLayersChangedMessage("OnLayersChanged", kMessageOptionNone);
MessageId kOnCullSceneChangedMessage("OnCullSceneChanged", kMessageOptionNone);
// The did-add and did-remove messages carry a component; the type record given here matches the
// parameterType that ComponentMessageData fills in.
MessageId kOnDidAddComponentMessage("OnDidAddComponent", kMessageOptionNone, &Component::s_TypeRecord);
MessageId kOnDidRemoveComponentMessage("OnDidRemoveComponent", kMessageOptionNone, &Component::s_TypeRecord);

MORIX_IMPLEMENT_TYPE_RECORD(GameObject);

namespace
{
// Null before InitializeClass and again after CleanupClass. UpdateActiveListMembership checks for
// that and then leaves the object unlisted.
ActiveGameObjectLists* s_ActiveGameObjectLists = nullptr;
GameObject::GameObjectCallback s_WillDestroyCallback = nullptr;
// Null means nobody listens. It runs at the end of AwakeFromLoad and after SetName, when the new
// state is already in place.
GameObject::GameObjectCallback s_ChangedCallback = nullptr;

// A null component maps to kMissingTypeIndex, so a pair can be built from a lookup that failed.
int32_t TypeIndexOf(const Component* component)
{
    if (component == nullptr)
        return ComponentPair::kMissingTypeIndex;
    return static_cast<int32_t>(component->GetTypeRecord()->typeIndex);
}

// The game object of a transform's parent, or null at a root or for a parent without one.
GameObject* ParentGameObject(const GameObject& gameObject)
{
    const Transform* transform = gameObject.QueryTransform();
    if (transform == nullptr)
        return nullptr;
    const Transform* parent = transform->GetParent();
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

// The pointer travels as an integer in value, and parameterType tells the handler how to read it
// back. A null component gives the value 0 with the same parameter type.
MessageData ComponentMessageData(Component* component)
{
    MessageData data;
    data.parameterType = Component::GetStaticTypeRecord();
    data.value = reinterpret_cast<intptr_t>(component);
    return data;
}
} // namespace

ComponentPair ComponentPair::FromComponent(Component* component) { return FromTypeIndexAndComponent(TypeIndexOf(component), component); }

// Pointer and index change together. Lookups trust the index without asking the component, so
// setting one alone would make the pair answer for the wrong class.
void ComponentPair::SetComponentPtr(Component* newComponent)
{
    component = newComponent;
    typeIndex = TypeIndexOf(newComponent);
}

ActiveGameObjectLists* GetActiveGameObjectLists() { return s_ActiveGameObjectLists; }

// A new object is inactive, belongs to no active list and has an unknown cache, so the first
// IsActiveInHierarchy call works out the state from the flag and the ancestors.
GameObject::GameObject(MemoryLabel label)
    : EditorExtension(label)
    , m_Component(label)
    , m_SceneCullingMask(kDefaultSceneCullingMask)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(0)
    , m_ActiveInHierarchyCache(kActiveCacheUnknown)
    , m_ActivationState(0)
    , m_SupportedMessages(0)
{
    m_Name.ClearToEmpty();
    // The back pointer leads from a list node to its game object when the active lists are walked.
    m_ActiveListNode.gameObject = this;
}

GameObject::~GameObject()
{
    // A destroyed game object must not stay reachable through the active lists.
    m_ActiveListNode.RemoveFromList();
    m_Name.Clear();
}

// A repeated call keeps the existing lists, so nodes already linked into them stay valid.
void GameObject::InitializeClass()
{
    if (s_ActiveGameObjectLists == nullptr)
        s_ActiveGameObjectLists = MORIX_NEW(ActiveGameObjectLists, kMemBaseObject);
}

void GameObject::CleanupClass()
{
    if (s_ActiveGameObjectLists == nullptr)
        return;
    MORIX_DELETE(s_ActiveGameObjectLists, kMemBaseObject);
    s_ActiveGameObjectLists = nullptr;
}

// The cache has to be reset before UpdateActiveListMembership, which asks IsActiveInHierarchy: a
// read may have replaced m_IsActive, and a state cached earlier would put the object in a list by
// its old flag. The changed callback comes last and sees the refreshed message mask and list
// membership.
void GameObject::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    EditorExtension::AwakeFromLoad(awakeMode);
    if (awakeMode == kAwakeModeLoadedFromFile)
        m_ActiveInHierarchyCache = kActiveCacheUnknown;
    UpdateSupportedMessages();
    UpdateActiveListMembership();
    if (s_ChangedCallback != nullptr)
        s_ChangedCallback(*this);
}

// Name, active flag and components are left as they are.
void GameObject::Reset()
{
    EditorExtension::Reset();
    m_Layer = 0;
    m_Tag = 0;
    m_SceneCullingMask = kDefaultSceneCullingMask;
}

// Null is stored as the empty name. The changed callback runs even if the new name equals the old
// one.
void GameObject::SetName(const char* name)
{
    m_Name.Assign(name != nullptr ? name : "", GetMemoryLabel());
    if (s_ChangedCallback != nullptr)
        s_ChangedCallback(*this);
}

// Components follow the flags of their game object; one attached later receives them in
// RunAttachSteps. Missing entries are skipped.
void GameObject::SetHideFlags(HideFlags flags)
{
    EditorExtension::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component)
            component->SetHideFlags(flags);
    }
}

// Component list.

void GameObject::RunAttachSteps(Component& component)
{
    // The pair must already be in m_Component, because UpdateSupportedMessages builds the mask
    // from the list. The owner is set first and the awake comes last, so the component wakes with
    // its game object, hide flags and message mask in place. On an active object it wakes in
    // activation mode, otherwise in the default mode.
    component.SetGameObjectInternal(this);
    component.SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
    component.AwakeFromLoad(IsActiveInHierarchy() ? kAwakeModeActivation : kAwakeModeDefault);
}

void GameObject::AddComponentInternal(Component* component)
{
    if (component == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Cannot add a null component to game object '%s'", GetName());
        return;
    }
    m_Component.push_back(ComponentPair::FromComponent(component));
    RunAttachSteps(*component);
}

// Same steps as AddComponentInternal, but the entries already there move up by one, so indices
// taken earlier no longer fit. Index 0 is where ReplaceTransform expects the transform.
void GameObject::AddComponentAtFront(Component* component)
{
    if (component == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Cannot add a null component to game object '%s'", GetName());
        return;
    }
    m_Component.insert(m_Component.begin(), ComponentPair::FromComponent(component));
    RunAttachSteps(*component);
}

// Bare append for building a list: a null component is stored as a missing entry, and the hide
// flags, message mask and awake of RunAttachSteps are left out.
void GameObject::AppendComponentPair(Component* component)
{
    m_Component.push_back(ComponentPair::FromComponent(component));
    if (component != nullptr)
        component->SetGameObjectInternal(this);
}

// Detaches the component without destroying it; the caller still has to delete it, as
// EnsureUniqueTransform does. Entries behind the index move down by one.
void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Component index %d is out of range (the game object has %d components)", index,
                               GetComponentCount());
        return;
    }
    Component* component = m_Component[static_cast<size_t>(index)].component;
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    // Sent after the erase, so handlers see the list without the component, and the removed
    // component itself is not among the receivers. For a missing entry the message carries null.
    SendMessage(kOnDidRemoveComponentMessage, ComponentMessageData(component));
    UpdateSupportedMessages();
}

// Takes out just the list entry: the component keeps its game object pointer, and the
// supported-message mask is not recomputed. Passing null removes the first missing entry, since
// GetComponentIndex compares plain pointers.
bool GameObject::RemoveComponentPairWithoutMessages(const Component* component)
{
    const int index = GetComponentIndex(component);
    if (index < 0)
        return false;
    m_Component.erase(m_Component.begin() + index);
    return true;
}

// Null stands both for an index out of range and for a missing entry; compare with
// GetComponentCount to tell them apart.
Component* GameObject::GetComponentPtrAtIndex(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
        return nullptr;
    return m_Component[static_cast<size_t>(index)].component;
}

int32_t GameObject::GetComponentTypeIndexAtIndex(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
        return ComponentPair::kMissingTypeIndex;
    return m_Component[static_cast<size_t>(index)].typeIndex;
}

// Linear search for the first match, -1 if there is none. Null finds the first missing entry.
int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component == component)
            return static_cast<int>(i);
    }
    return -1;
}

// Overwrites the pair in place. Neither the component that was there nor the new one has its game
// object pointer changed, and no message is sent.
void GameObject::SetComponentAtIndex(InstanceID instanceID, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Component index %d is out of range (the game object has %d components)", index,
                               GetComponentCount());
        return;
    }
    Object* object = DereferenceInstanceID(instanceID);
    Component* component = nullptr;
    if (object != nullptr && object->IsDerivedFrom(Component::GetStaticTypeRecord()))
        component = static_cast<Component*>(object);
    // An ID that names no component leaves the missing pair, which every lookup skips.
    m_Component[static_cast<size_t>(index)] = ComponentPair::FromComponent(component);
}

// Swaps two entries and then switches the enabled behaviours among them off and on, which makes
// their update order follow the list order. Equal indices are accepted and toggle the same
// behaviour twice.
void GameObject::SwapComponents(int index1, int index2)
{
    const int count = GetComponentCount();
    if (index1 < 0 || index1 >= count || index2 < 0 || index2 >= count)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Component indices %d and %d are out of range (the game object has %d components)", index1,
                               index2, count);
        return;
    }
    std::swap(m_Component[static_cast<size_t>(index1)], m_Component[static_cast<size_t>(index2)]);
    const TypeRecord* behaviourType = Behaviour::GetStaticTypeRecord();
    // Copied before any SetEnabled call, so the loop does not depend on the list if a callback
    // changes it.
    Component* swapped[2] = {m_Component[static_cast<size_t>(index1)].component, m_Component[static_cast<size_t>(index2)].component};
    const int32_t swappedTypes[2] = {m_Component[static_cast<size_t>(index1)].typeIndex,
                                     m_Component[static_cast<size_t>(index2)].typeIndex};
    for (int i = 0; i < 2; ++i)
    {
        Component* component = swapped[i];
        // A type and its descendants occupy one run of type indices, so one unsigned comparison
        // tests both ends. With a base index of 40 and a descendantCount of 3, indices 40 to 42
        // give 0 to 2 and pass; 43 gives 3 and fails; 39 wraps to 4294967295 and fails too.
        const bool isBehaviour = static_cast<uint32_t>(swappedTypes[i]) - behaviourType->typeIndex < behaviourType->descendantCount;
        if (component == nullptr || !isBehaviour || !component->GetEnabled())
            continue;
        // Redoes the update-list entries in the new order.
        component->SetEnabled(false);
        component->SetEnabled(true);
    }
}

// Compares for equality, so derived classes do not match: a search for Transform passes over a
// RectTransform, which QueryTransform would find.
Component* GameObject::FindComponentOfExactType(const TypeRecord* type) const
{
    const int32_t typeIndex = static_cast<int32_t>(type->typeIndex);
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.typeIndex == typeIndex)
            return pair.component;
    }
    return nullptr;
}

// Accepts classes derived from Transform as well, which also makes the downcast valid. A null
// result stays null through the cast.
Transform* GameObject::QueryTransform() const { return static_cast<Transform*>(FindComponentOfType(Transform::GetStaticTypeRecord())); }

// Puts newTransform in the place of the current one, taking over its parent link or scene root
// entry, children, hierarchy element and list position, and then deletes the old transform.
// References to the old transform held by the caller are invalid afterwards.
void GameObject::ReplaceTransform(Transform& newTransform)
{
    if (m_Component.empty() || !newTransform.IsDerivedFrom(Transform::GetStaticTypeRecord()))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "ReplaceTransform needs a game object with a transform and a transform to put in its place");
        return;
    }
    const TypeRecord* transformType = Transform::GetStaticTypeRecord();
    // The first entry must be a present transform other than newTransform. With the same object on
    // both sides the code below would move its links onto itself and then delete it.
    if (static_cast<uint32_t>(m_Component[0].typeIndex) - transformType->typeIndex >= transformType->descendantCount ||
        m_Component[0].component == nullptr || m_Component[0].component == &newTransform)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "ReplaceTransform needs a game object whose first component is another transform");
        return;
    }
    Transform& oldTransform = *static_cast<Transform*>(m_Component[0].component);
    // Has to run before the hierarchy pointer and the element index are read further down.
    oldTransform.EnsureHierarchy();

    // The parent's child entry, or the scene's root-list entry, moves to the new transform.
    if (Transform* parent = oldTransform.GetParent())
    {
        // Reusing the entry keeps the sibling order: a transform at entry 2 is replaced at entry
        // 2. An entry beyond the array means the parent does not list the child, and then the
        // array is left alone.
        const uint32_t entry = Transform::FindChildEntry(*parent, &oldTransform);
        dynamic_array<Transform*>& siblings = parent->GetChildrenInternal();
        if (entry < siblings.size())
            siblings[entry] = &newTransform;
        newTransform.SetParentInternal(parent);
        oldTransform.SetParentInternal(nullptr);
    }
    else if (oldTransform.GetSceneRootNode().IsInList())
    {
        // Spliced in place, so the roots keep their order and the object stays in its scene.
        oldTransform.GetSceneRootNode().ReplaceInList(newTransform.GetSceneRootNode());
        // The scene pointer moves together with the root node, so the old transform no longer
        // counts as part of the scene when it is deleted.
        newTransform.SetSceneInternal(oldTransform.GetSceneInternal());
        oldTransform.SetSceneInternal(nullptr);
    }

    // The two child arrays change hands whole (storage, label, size and capacity).
    dynamic_array<Transform*> children(std::move(oldTransform.GetChildrenInternal()));
    oldTransform.GetChildrenInternal() = std::move(newTransform.GetChildrenInternal());
    newTransform.GetChildrenInternal() = std::move(children);
    // The moved array still holds children that name the old transform as their parent. They are
    // redirected here, before that transform is deleted; null entries are possible and skipped.
    for (Transform* child : newTransform.GetChildrenInternal())
    {
        if (child != nullptr)
            child->SetParentInternal(&newTransform);
    }

    // The new transform takes the same element, so whatever the hierarchy stores for that index
    // now belongs to it and needs no copying between elements.
    TransformHierarchy* hierarchy = oldTransform.GetHierarchy();
    const int32_t element = oldTransform.GetElementIndex();
    if (hierarchy != nullptr)
        hierarchy->transforms[element] = &newTransform;
    newTransform.SetHierarchyInternal(hierarchy, element);

    // Entry 0 is overwritten in place, so the other components keep their indices.
    m_Component[0] = ComponentPair::FromComponent(&newTransform);
    oldTransform.SetGameObjectInternal(nullptr);
    // The old transform lets go of the hierarchy, with -1 as its element, so deleting it does not
    // touch the element its successor now uses.
    oldTransform.SetHierarchyInternal(nullptr, -1);

    // Both calls work on the hierarchy element and so need SetHierarchyInternal to have run. The
    // pose copied here is also what the anchored position below is taken from.
    if (hierarchy != nullptr)
    {
        newTransform.UpdateRectTransformFlag();
        newTransform.CopyPoseFromStorage();
    }
    // A layout rectangle starts where the replaced transform stood.
    if (newTransform.GetTypeRecord() == RectTransform::GetStaticTypeRecord())
    {
        // A local position of (3, 4, 5) gives the anchored position (3, 4); z is not passed on.
        const Vector3f position = newTransform.GetLocalPosition();
        static_cast<RectTransform&>(newTransform).InitAnchoredPosition(Vector2f(position.x, position.y));
    }
    // Runs after the links are complete, because the awake inside may look at parent, children or
    // pose.
    RunAttachSteps(newTransform);
    Object::Delete(&oldTransform);
}

// Activation.

bool GameObject::ComputeActiveInHierarchy()
{
    // Walks up while the caches are unknown, each storing its own flag first (which also ends
    // the walk on a parent cycle), then combines top-down; the Transform ancestry may be deep.
    const bool ownActive = m_IsActive != 0 && !IsPersistent();
    // An object counts as active by itself if its flag is set and it is not persistent, so a
    // persistent object is cached as inactive whatever m_IsActive says. A root has its final
    // answer here already.
    m_ActiveInHierarchyCache = ownActive ? kActiveCacheActive : kActiveCacheInactive;
    GameObject* firstParent = ParentGameObject(*this);
    if (firstParent == nullptr)
        return ownActive;
    // Short way for a parent with a known state: one step and no chain. BeginActivationStep
    // usually ends here, since the activation walk handles parents before their children.
    if (firstParent->m_ActiveInHierarchyCache != kActiveCacheUnknown)
    {
        const bool result = ownActive && firstParent->m_ActiveInHierarchyCache == kActiveCacheActive;
        m_ActiveInHierarchyCache = result ? kActiveCacheActive : kActiveCacheInactive;
        return result;
    }
    dynamic_array<GameObject*> chain(kMemTempAlloc);
    GameObject* gameObject = this;
    bool haveParentResult = false;
    bool parentResult = false;
    // Collects this object first and its ancestors after it. Each one gets its own flag as a
    // provisional cache value, which the pass below turns into the final one. The climb ends at a
    // root or at the first ancestor whose cache is known.
    for (;;)
    {
        const bool own = gameObject->m_IsActive != 0 && !gameObject->IsPersistent();
        gameObject->m_ActiveInHierarchyCache = own ? kActiveCacheActive : kActiveCacheInactive;
        chain.push_back(gameObject);
        GameObject* parent = ParentGameObject(*gameObject);
        if (parent == nullptr)
            break;
        // On a parent loop this is an object already in the chain, whose cache was set a moment
        // ago, so the climb ends instead of circling.
        if (parent->m_ActiveInHierarchyCache != kActiveCacheUnknown)
        {
            haveParentResult = true;
            parentResult = parent->m_ActiveInHierarchyCache == kActiveCacheActive;
            break;
        }
        gameObject = parent;
    }
    // Goes from the topmost link down to this object; the decrement inside the condition lets the
    // unsigned index stop after 0. Take an active object under an inactive parent under an active
    // root: the root stays active, the parent becomes inactive by its own flag, and the object
    // becomes inactive through the parent's result.
    for (size_t i = chain.size(); i-- > 0;)
    {
        GameObject* link = chain[i];
        bool result = link->m_ActiveInHierarchyCache == kActiveCacheActive;
        if (haveParentResult)
            result = result && parentResult;
        link->m_ActiveInHierarchyCache = result ? kActiveCacheActive : kActiveCacheInactive;
        parentResult = result;
        haveParentResult = true;
    }
    return m_ActiveInHierarchyCache == kActiveCacheActive;
}

// Not const, because an unknown state is computed and cached here, for unknown ancestors as well.
// A known value is returned without looking at m_IsActive again, so code that changes the flag
// must reset the cache or run UpdateActivation.
bool GameObject::IsActiveInHierarchy()
{
    if (m_ActiveInHierarchyCache != kActiveCacheUnknown)
        return m_ActiveInHierarchyCache == kActiveCacheActive;
    return ComputeActiveInHierarchy();
}

// Reads the flags directly and neither uses nor fills the caches. Persistence is not considered
// either, so a persistent object with its flags set gives true here while IsActiveInHierarchy
// gives false.
bool GameObject::IsSelfAndParentsActive() const
{
    if (m_IsActive == 0)
        return false;
    const Transform* transform = QueryTransform();
    if (transform == nullptr)
        return true;
    // The walk ends on a parent loop too; such a chain counts as inactive.
    TransformAncestorWalk walk(transform);
    while (const Transform* ancestor = walk.Next())
    {
        const GameObject* gameObject = ancestor->GetGameObjectPtr();
        // An ancestor without a game object ends the chain as a root would, the same rule
        // ParentGameObject applies.
        if (gameObject == nullptr)
            return true;
        if (gameObject->m_IsActive == 0)
            return false;
    }
    return !walk.Looped();
}

// Recomputes the cached state of one object and marks it as running. On false the object is in the
// middle of another step and the caller must pass over it and its children; on true
// FinishActivationStep has to follow, since it clears the mark.
bool GameObject::BeginActivationStep(bool& changed)
{
    // Catches callbacks that switch the same object again during the walk, and also a child loop
    // that leads back to an object still on the stack.
    if ((m_ActivationState & kActivationRunningMask) != 0)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "GameObject is already being activated or deactivated.");
        return false;
    }
    const uint8_t oldCache = m_ActiveInHierarchyCache;
    m_ActiveInHierarchyCache = kActiveCacheUnknown;
    const bool active = ComputeActiveInHierarchy();
    const uint8_t newCache = active ? kActiveCacheActive : kActiveCacheInactive;
    // An unknown old state counts as changed, so a first walk deactivates the components even when
    // the object turns out inactive. From a known state only a real switch counts: active to
    // inactive is a change, inactive to inactive is not.
    changed = oldCache == kActiveCacheUnknown || newCache != oldCache;
    // The being-destroyed mark survives an activation walk that passes through the object.
    m_ActivationState = (m_ActivationState & kBeingDestroyed) | (active ? kActivatingChildren : kDeactivatingChildren);
    return true;
}

// Second half of a step, run once the children are done. Activation only queues the components,
// while deactivation calls them right here. If nothing changed, just the running mark is cleared.
void GameObject::FinishActivationStep(DeactivateOperation reason, AwakeOrderQueue& awakeQueue, bool changed)
{
    const bool active = m_ActiveInHierarchyCache == kActiveCacheActive;
    if (changed && active)
    {
        m_ActivationState = (m_ActivationState & kBeingDestroyed) | kActivatingComponents;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            // Sets the owner again before the component is queued, so its awake finds the right
            // game object.
            component->SetGameObjectInternal(this);
            awakeQueue.Add(component);
        }
        UpdateActiveListMembership();
    }
    else if (changed)
    {
        m_ActivationState = (m_ActivationState & kBeingDestroyed) | kDeactivatingComponents;
        // The count is re-read: a Deactivate callback may add or remove components.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            if (Component* component = m_Component[i].component)
                component->Deactivate(reason);
        }
        // Done after the callbacks, so the object is still listed while its components deactivate.
        m_ActiveListNode.RemoveFromList();
    }
    // Clears the running bits alone, which leaves the being-destroyed mark in place.
    m_ActivationState &= ~kActivationRunningMask;
}

void GameObject::UpdateActivationRecursiveInternal(DeactivateOperation reason, AwakeOrderQueue& awakeQueue)
{
    // Depth first with an explicit stack: a frame's children are walked (their count re-read
    // at every step) before its own components, as the recursive form would.
    struct Frame
    {
        // The changed result is known on the way down but needed on the way up, so it waits in the
        // frame. For a root with children A and B the order is: begin root, begin A, finish A,
        // begin B, finish B, finish root.
        GameObject* gameObject;
        uint32_t nextChild;
        bool changed;
    };
    bool changed = false;
    if (!BeginActivationStep(changed))
        return;
    dynamic_array<Frame> stack(kMemTempAlloc);
    stack.push_back(Frame{this, 0, changed});
    while (!stack.empty())
    {
        // This reference points into the stack and is invalid after a push or pop. That is why
        // nextChild is advanced before the push, and gameObject and changed are copied out before
        // the pop.
        Frame& frame = stack.back();
        GameObject* gameObject = frame.gameObject;
        const Transform* transform = gameObject->QueryTransform();
        if (transform != nullptr && frame.nextChild < transform->GetChildCount())
        {
            const Transform* child = transform->GetChild(frame.nextChild);
            ++frame.nextChild;
            GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            bool childChanged = false;
            // Null children, children without a game object and objects already running are passed
            // over together with everything below them.
            if (childObject != nullptr && childObject->BeginActivationStep(childChanged))
                stack.push_back(Frame{childObject, 0, childChanged});
            continue;
        }
        const bool frameChanged = frame.changed;
        stack.pop_back();
        gameObject->FinishActivationStep(reason, awakeQueue, frameChanged);
    }
}

// The queue is awakened after the walk, when the caches of the visited subtree are settled and the
// running marks are cleared. An awake callback may therefore query the states or call SetActive
// again.
void GameObject::UpdateActivation(DeactivateOperation reason)
{
    AwakeOrderQueue awakeQueue(kMemTempAlloc);
    UpdateActivationRecursiveInternal(reason, awakeQueue);
    awakeQueue.AwakeAll(kAwakeModeActivation, false);
}

// Changes the object's own flag and starts a walk when the effective state may change. The flag
// must be written before UpdateActivation, which derives the new state from it.
void GameObject::SetActive(bool value)
{
    if (value)
    {
        // Active in the hierarchy implies that the own flag is set, so there is nothing to do.
        if (IsActiveInHierarchy())
            return;
        if ((m_ActivationState & kBeingDestroyed) != 0)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "GameObjects can not be made active when they are being destroyed.");
            return;
        }
        // Under an inactive parent the flag is still stored and the walk finds the object inactive
        // as before. It becomes active later, when the parent does.
        m_IsActive = 1;
        UpdateActivation(kDeactivateNormal);
        return;
    }
    // Nothing below an inactive object is active, so no walk is needed. The flag is still cleared,
    // so that activating the parent later does not switch this object on.
    if (!IsActiveInHierarchy())
    {
        m_IsActive = 0;
        return;
    }
    m_IsActive = 0;
    UpdateActivation(kDeactivateNormal);
}

void GameObject::Activate() { SetActive(true); }

// SetActive(false) with a reason, which is handed to the Deactivate call of each component in the
// subtree.
void GameObject::Deactivate(DeactivateOperation reason)
{
    if (!IsActiveInHierarchy())
    {
        m_IsActive = 0;
        return;
    }
    m_IsActive = 0;
    UpdateActivation(reason);
}

// Visits this game object and every descendant through the transform children without
// recursion: enter on the way down, leave on the way up (children before their parent). Child
// counts are re-read at every step; a child that leads back to this object is skipped.
template<class Enter, class Leave>
void GameObject::WalkDescendantsDepthFirst(Enter enter, Leave leave)
{
    // As in the activation walk, a frame reference does not survive a push, so nextChild is
    // advanced first.
    struct Frame
    {
        GameObject* gameObject;
        uint32_t nextChild;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    enter(*this);
    stack.push_back(Frame{this, 0});
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        const Transform* transform = frame.gameObject->QueryTransform();
        if (transform != nullptr && frame.nextChild < transform->GetChildCount())
        {
            const Transform* child = transform->GetChild(frame.nextChild);
            ++frame.nextChild;
            GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            if (childObject != nullptr && childObject != this)
            {
                enter(*childObject);
                stack.push_back(Frame{childObject, 0});
            }
            continue;
        }
        // Copied out because the pop ends the frame before leave runs.
        GameObject* done = frame.gameObject;
        stack.pop_back();
        leave(*done);
    }
}

// Writes the flags of the whole subtree first and then runs one activation walk from the top, so
// each component sees one switch at most instead of one per ancestor.
void GameObject::SetActiveRecursively(bool value)
{
    WalkDescendantsDepthFirst([](GameObject&) {}, [value](GameObject& gameObject) { gameObject.m_IsActive = value ? 1 : 0; });
    UpdateActivation(kDeactivateNormal);
}

// Looks at this object first and then at the ancestors, nearest first, whether they are active or
// not. Without a transform the result is null even if this object has a matching component.
Component* GameObject::FindComponentInParents(const TypeRecord* type) const
{
    const Transform* transform = QueryTransform();
    if (transform == nullptr)
        return nullptr;
    if (Component* found = FindComponentOfType(type))
        return found;
    // Loop-safe: a parent loop ends the walk (an ancestor on the loop may be asked twice).
    TransformAncestorWalk walk(transform);
    while (const Transform* ancestor = walk.Next())
    {
        // An ancestor without a game object is stepped over and the search goes on above it,
        // unlike in IsSelfAndParentsActive, where it ends the walk.
        const GameObject* gameObject = ancestor->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        if (Component* found = gameObject->FindComponentOfType(type))
            return found;
    }
    return nullptr;
}

namespace
{
// Appends in list order and leaves earlier contents of output alone. Derived types match, by the
// index range test explained in SwapComponents.
void AppendComponentsOfType(const GameObject& gameObject, const TypeRecord* type, dynamic_array<Component*>& output)
{
    for (const ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (static_cast<uint32_t>(pair.typeIndex) - type->typeIndex < type->descendantCount)
            output.push_back(pair.component);
    }
}
} // namespace

// Results come parent first, then each child with its subtree. An inactive object does not cut the
// walk short; each descendant is asked for its own state, which may fill its cache.
void GameObject::GetComponentsInChildren(bool includeInactive, const TypeRecord* type, dynamic_array<Component*>& output)
{
    WalkDescendantsDepthFirst(
        [&](GameObject& gameObject) {
            if (includeInactive || gameObject.IsActiveInHierarchy())
                AppendComponentsOfType(gameObject, type, output);
        },
        [](GameObject&) {});
}

// Same order as GetComponentsInChildren with inactive objects included, but without asking for the
// active state.
void GameObject::CollectComponentsInHierarchy(const TypeRecord* type, dynamic_array<Component*>& output)
{
    WalkDescendantsDepthFirst([&](GameObject& gameObject) { AppendComponentsOfType(gameObject, type, output); }, [](GameObject&) {});
}

// For the script component type the native type does not tell scripts apart, so the managed class
// decides. Any other type falls back to the plain lookup, and script is ignored.
Component* GameObject::FindComponentByTypeOrScript(const TypeRecord* type, Object* script) const
{
    const TypeRecord* scriptComponentType = GetScriptComponentType();
    if (type != scriptComponentType || scriptComponentType == nullptr)
        return FindComponentOfType(type);
    ScriptingClassPtr scriptClass = script != nullptr ? GetScriptClassOfScript(*script) : nullptr;
    // Asking for a script component without a usable script finds nothing, rather than the first
    // script component of whatever class.
    if (scriptClass == nullptr)
        return nullptr;
    for (const ComponentPair& pair : m_Component)
    {
        Component* component = pair.component;
        if (component == nullptr || static_cast<uint32_t>(pair.typeIndex) - type->typeIndex >= type->descendantCount)
            continue;
        // A component without a live script object is passed over before its managed class is
        // compared.
        if (ManagedObjectHandle::GetScriptObject(component->GetScriptObjectHandle()) == nullptr)
            continue;
        if (IsManagedSubclassOf(GetBehaviourScriptClass(*component), scriptClass))
            return component;
    }
    return nullptr;
}

// With an unknown cache there is nothing stale to correct: the next IsActiveInHierarchy call
// computes the state from the current ancestors.
void GameObject::RefreshActivation()
{
    if (m_ActiveInHierarchyCache != kActiveCacheUnknown)
        UpdateActivation(kDeactivateNormal);
}

// The mark is set before the components are told, so from then on SetActive(true) refuses to
// reactivate the object and UpdateSupportedMessages stops notifying. The plain assignment also
// drops any running bits.
void GameObject::WillDestroyGameObject()
{
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component)
            component->WillDestroyComponent();
    }
}

// Each callback is a single slot: setting one replaces the one before, and null clears it.
void GameObject::SetWillDestroyCallback(GameObjectCallback callback) { s_WillDestroyCallback = callback; }
GameObject::GameObjectCallback GameObject::GetWillDestroyCallback() { return s_WillDestroyCallback; }
void GameObject::SetChangedCallback(GameObjectCallback callback) { s_ChangedCallback = callback; }
GameObject::GameObjectCallback GameObject::GetChangedCallback() { return s_ChangedCallback; }

// The node is taken out first, so it is in one list at most and an object that became inactive
// ends up in none. An object that stays listed moves to the back of its list.
void GameObject::UpdateActiveListMembership()
{
    m_ActiveListNode.RemoveFromList();
    if (s_ActiveGameObjectLists == nullptr || !IsActiveInHierarchy())
        return;
    GameObjectList& list = m_Tag != 0 ? s_ActiveGameObjectLists->tagged : s_ActiveGameObjectLists->untagged;
    list.PushBack(m_ActiveListNode);
}

// Layer, tag and settings.

void GameObject::SetLayer(int layer)
{
    // The cast folds both bounds into one test: -1 becomes 4294967295 and fails just as a too
    // large layer does. The message is sent even if the layer stays the same.
    if (static_cast<uint32_t>(layer) >= kLayerCount)
    {
        MORIX_LOG_ERROR("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = static_cast<uint32_t>(layer);
    SendMessage(kOnLayersChangedMessage);
}

// Going from tag 0 to any other tag moves an active object from the untagged to the tagged list.
// An inactive one is in no list and gets sorted in when it is activated. Tag changes are announced
// with the same message as layer changes.
void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    if (IsActiveInHierarchy())
        UpdateActiveListMembership();
    SendMessage(kOnLayersChangedMessage);
}

// Copies values without messages, callbacks or a list update; components and the culling mask are
// not copied. The cache is reset because the copied active flag may contradict it.
void GameObject::CopySettingsFrom(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    m_Name = source.m_Name;
    m_ActiveInHierarchyCache = kActiveCacheUnknown;
}

// Scene culling mask.

uint64_t GameObject::GetSceneCullingMask() const
{
    // The answer comes from the scene the transform is in, not from m_SceneCullingMask. Without a
    // transform or scene it is kNoSceneCullingMask.
    const Transform* transform = QueryTransform();
    const Scene* scene = transform != nullptr ? transform->GetScene() : nullptr;
    return scene != nullptr ? scene->GetCullingMask() : kNoSceneCullingMask;
}

// A handler can rely on the new mask in its own object, its descendants and its ancestors, but not
// in later siblings: with children A and B, A's message goes out before B's mask is stored.
void GameObject::SetSceneCullingMaskRecursive(uint64_t mask)
{
    // Masks are stored on the way down, messages sent on the way up (children first).
    WalkDescendantsDepthFirst([mask](GameObject& gameObject) { gameObject.m_SceneCullingMask = mask; },
                              [](GameObject& gameObject) { gameObject.SendMessage(kOnCullSceneChangedMessage); });
}

// Messages.

void GameObject::SendMessage(const MessageId& message, const MessageData& data)
{
    // Only warns; the message is still delivered.
    if ((GetObjectCallbackRestrictions() & kObjectCallbackRestrictSendMessage) != 0)
        MORIX_LOG_WARNING("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate");
    const MessageHandlerTable* table = GetMessageHandlerTablePtr();
    if (table == nullptr)
        return;
    // The count is re-read at every step: handlers may add or remove components. A handler
    // may also destroy this game object, after which none of its memory is read again: only
    // its instance ID is looked up (an unregistered object is taken as alive).
    const InstanceID self = GetInstanceID();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // A copy, because a handler that adds or removes components may move the list's storage.
        // If a handler removes an entry at or before i, the following ones move down and the next
        // of them is not visited.
        const ComponentPair pair = m_Component[i];
        const uint32_t typeIndex = static_cast<uint32_t>(pair.typeIndex);
        if (pair.component != nullptr && table->HasHandler(typeIndex, message.messageIndex))
        {
            table->InvokeHandler(typeIndex, pair.component, message.messageIndex, data);
            // The this pointer is compared but not dereferenced. If the ID now leads to nothing or
            // to another object, this one is gone and the loop must not touch m_Component again.
            // An ID of 0 skips the lookup.
            if (self != 0 && FindInInstanceIDMap(self, false) != this)
                return;
        }
    }
}

// Having a handler for the type is not enough: the table's WillHandle is also asked about the
// component itself. The first component that agrees settles the answer.
bool GameObject::WillHandleMessage(const MessageId& message) const
{
    const MessageHandlerTable* table = GetMessageHandlerTablePtr();
    if (table == nullptr)
        return false;
    for (const ComponentPair& pair : m_Component)
    {
        const uint32_t typeIndex = static_cast<uint32_t>(pair.typeIndex);
        if (pair.component != nullptr && table->HasHandler(typeIndex, message.messageIndex) &&
            table->WillHandle(pair.component, typeIndex, message))
            return true;
    }
    return false;
}

// Rebuilds the mask from zero, so bits of removed components disappear: components supporting
// 0b001 and 0b100 give 0b101. An object being destroyed keeps 0.
void GameObject::UpdateSupportedMessagesWithoutNotification()
{
    m_SupportedMessages = 0;
    if ((m_ActivationState & kBeingDestroyed) != 0)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component)
            m_SupportedMessages |= component->GetSupportedMessages();
    }
}

// Components are told only when the combined mask differs from the old one. Adding a component
// whose bits are already present therefore causes no calls.
void GameObject::UpdateSupportedMessages()
{
    const uint32_t oldMask = m_SupportedMessages;
    UpdateSupportedMessagesWithoutNotification();
    if ((m_ActivationState & kBeingDestroyed) != 0 || m_SupportedMessages == oldMask)
        return;
    // A local copy, so the components in this round receive the same value even if a callback
    // leads to another update.
    const uint32_t mask = m_SupportedMessages;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component)
            component->SupportedMessagesDidChange(mask);
    }
}

void RegisterClass_GameObject()
{
    RegisterClass<GameObject>({.className = "GameObject",
                               .classID = 1,
                               .base = &EditorExtension::s_TypeRecord,
                               .initializeClass = &GameObject::InitializeClass,
                               .cleanupClass = &GameObject::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(GameObject);

// The game object's transfer in every kind, the older component-list layout the tolerant
// read still accepts, and the repairs that run on a game object after it was loaded.
namespace
{
// The hide flags a component that belongs to another game object is left with.
constexpr HideFlags kForeignComponentHideFlags = kHideFlagsHiddenAndNotSaved;

// Whether a transfer leaves resolved references behind: the reads, and a remapping that applies.
template<class TransferFunction>
bool ResolvesReferences(const TransferFunction& transfer)
{
    // A remapping that is not applying its results must leave the resolved pointers alone, which
    // is known only at run time; for the other kinds the transfer type decides.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return transfer.IsApplyingResults();
    else
        return TransferFunction::IsReading();
}

// The component a reference read from a stream names; null for anything else. Loads off the
// main thread take the store's lookup for objects being loaded, which also produces objects
// not read yet, so references to objects later in the file resolve.
Component* ResolveComponentReference(InstanceID instanceID, bool lockedLookup)
{
    if (instanceID == 0)
        return nullptr;
    // Either lookup may return an object of another class, so the type is checked before the
    // downcast.
    Object* object = lockedLookup ? InstanceIDToObject(instanceID, true) : DereferenceInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Component::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<Component*>(object);
}

// One entry of the component list as game objects of layout version 4 and older stored it:
// the component's class ID, which the type index recomputed on reading replaces, and the
// component.
struct StoredClassIDComponentPair
{
    // The class ID has to be read to get past it to the reference, but its value is not used
    // afterwards.
    int32_t first = 0;
    PPtr<Component> second;

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// File-local references resolve through the store's lookup when the transfer asks for it;
// an instance ID stored in place of a file reference resolves as a plain one.
bool UsesLockedLookup(const TransferBase& transfer)
{
    return transfer.HasFlag(kTransferOptionFileLocalReferences) && transfer.HasFlag(kTransferOptionLockedReferenceLookup);
}

bool IsTransformTypeIndex(int32_t typeIndex)
{
    const TypeRecord* transformType = Transform::GetStaticTypeRecord();
    return static_cast<uint32_t>(typeIndex) - transformType->typeIndex < transformType->descendantCount;
}

bool IsTransformEntry(const ComponentPair& pair) { return pair.component != nullptr && IsTransformTypeIndex(pair.typeIndex); }

const char* EntryClassName(const ComponentPair& pair)
{
    return pair.component != nullptr ? pair.component->GetTypeRecord()->className : "Missing";
}

// Missing entries share the ID 0, so CheckConsistency groups them like several entries for one
// component.
InstanceID EntryInstanceID(const ComponentPair& pair) { return pair.component != nullptr ? pair.component->GetInstanceID() : 0; }
} // namespace

// Only the reference is transferred; the cached type index is worked out again from the resolved
// component. Kinds that resolve nothing leave the pair as it was.
template<class TransferFunction>
void ComponentPair::Transfer(TransferFunction& transfer)
{
    PPtr<Component> reference = PPtr<Component>::FromInstanceID(component != nullptr ? component->GetInstanceID() : 0);
    transfer.Transfer(reference, "component");
    if (!ResolvesReferences(transfer))
        return;
    Component* resolved = ResolveComponentReference(reference.GetInstanceID(), UsesLockedLookup(transfer));
    // An unresolved reference stays in the list as an entry with a null component, which
    // CheckConsistency later reports and removes.
    if (resolved != nullptr)
        SetComponentPtr(resolved);
    else
        *this = FromTypeIndexAndComponent(0, nullptr);
}

// One body serves writing, reading and remapping. The fields go through in a fixed order, so
// moving or adding one changes the layout, and a change that older data cannot follow needs a new
// version and a branch like the one for version 4.
template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    transfer.SetVersion(5);
    // With this option the component list is neither written nor touched, and the remaining fields
    // are transferred as usual.
    if (!transfer.HasFlag(kTransferOptionNoComponentLinks))
    {
        bool readStoredPairs = false;
        // The stored version is asked of the tolerant read alone; the other kinds go straight to
        // the current layout.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            readStoredPairs = transfer.IsStoredVersionAtMost(4);
        if (readStoredPairs)
        {
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            {
                // The stored count is bounded by the stored bytes; unresolved entries are dropped.
                dynamic_array<StoredClassIDComponentPair> stored(kMemTempAlloc);
                transfer.Transfer(stored, "m_Component", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
                const bool locked = UsesLockedLookup(transfer);
                for (const StoredClassIDComponentPair& entry : stored)
                {
                    // Entries that fail to resolve vanish without a log here, whereas the current
                    // layout keeps them as missing entries until CheckConsistency.
                    if (Component* component = ResolveComponentReference(entry.second.GetInstanceID(), locked))
                        m_Component.push_back(ComponentPair::FromComponent(component));
                }
            }
        }
        else
        {
            transfer.Transfer(m_Component, "m_Component", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
        }
    }
    transfer.Transfer(m_Layer, "m_Layer");
    // The kinds move engine strings; the interned name is filled from one after reading.
    String name(GetName());
    transfer.Transfer(name, "m_Name");
    // An unchanged name is not assigned again. When writing, the local string is simply dropped.
    if (TransferFunction::IsReading() && std::strcmp(name.c_str(), GetName()) != 0)
        m_Name.Assign(name.c_str(), kMemString);
    transfer.Transfer(m_Tag, "m_Tag");
    // The flag is stored as a bool and kept as a number, so it goes through a local and is copied
    // back only on reads, as 0 or 1.
    bool isActive = m_IsActive != 0;
    transfer.Transfer(isActive, "m_IsActive");
    if (TransferFunction::IsReading())
        m_IsActive = isActive ? 1 : 0;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Game objects stored in assets by old versions are active whatever was stored.
        if (transfer.IsStoredVersionAtMost(3) && IsPersistent())
            m_IsActive = 1;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(GameObject);

// The passes build on each other: duplicates go first, then missing entries, then the type indices
// are renewed, then owners are checked, and the transform comes last. The owner pass dereferences
// components without a null check, and the transform pass relies on correct type indices.
void GameObject::CheckConsistency()
{
    EditorExtension::CheckConsistency();
    const InstanceID ownID = GetInstanceID();
    // A loaded list may be as long as the stored bytes allow, so every step here is a single
    // pass or a sort; removals compact the list once, keeping the order of what stays.

    // Several entries naming one component (or several missing ones) keep the first. The
    // messages come in the order of the first entry, then of the removed one.
    {
        struct Entry
        {
            InstanceID instanceID;
            uint32_t index;
        };
        dynamic_array<Entry> byID(kMemTempAlloc);
        for (size_t i = 0; i < m_Component.size(); ++i)
            byID.push_back(Entry{EntryInstanceID(m_Component[i]), static_cast<uint32_t>(i)});
        // The index breaks ties because std::sort does not keep the order of equal elements; it
        // brings the earliest entry of each ID to the front of its group. The IDs 7, 9, 7, 0, 0
        // sort to index order 3, 4, 0, 2, 1.
        std::sort(byID.begin(), byID.end(), [](const Entry& a, const Entry& b) {
            return a.instanceID != b.instanceID ? a.instanceID < b.instanceID : a.index < b.index;
        });
        struct Removal
        {
            uint32_t keptIndex;
            uint32_t removedIndex;
        };
        dynamic_array<Removal> removals(kMemTempAlloc);
        // In that example the groups yield the removals (3, 4) and (0, 2) as kept and removed
        // index. The second sort puts (0, 2) first, and the list ends up as 7, 9, 0.
        for (size_t groupStart = 0; groupStart < byID.size();)
        {
            size_t next = groupStart + 1;
            for (; next < byID.size() && byID[next].instanceID == byID[groupStart].instanceID; ++next)
                removals.push_back(Removal{byID[groupStart].index, byID[next].index});
            groupStart = next;
        }
        std::sort(removals.begin(), removals.end(), [](const Removal& a, const Removal& b) {
            return a.keptIndex != b.keptIndex ? a.keptIndex < b.keptIndex : a.removedIndex < b.removedIndex;
        });
        dynamic_array<uint8_t> removed(kMemTempAlloc);
        removed.resize_initialized(m_Component.size(), 0);
        // Without the scratch storage (reported by the memory system) the entries stay.
        if (removed.size() != m_Component.size() || byID.size() != m_Component.size())
            removals.clear();
        // Entries are only marked here, since erasing them at once would shift the indices in the
        // removals that follow.
        for (const Removal& removal : removals)
        {
            MORIX_LOG_ERROR_OBJECT(ownID, "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                   GetTypeRecord()->className, GetName(), EntryClassName(m_Component[removal.keptIndex]));
            removed[removal.removedIndex] = 1;
        }
        if (!removals.empty())
        {
            size_t kept = 0;
            // kept never passes i, so each entry is read before its place can be overwritten.
            for (size_t i = 0; i < m_Component.size(); ++i)
                if (removed[i] == 0)
                    m_Component[kept++] = m_Component[i];
            m_Component.resize(kept);
        }
    }

    // The list holds resolved pointers, so a loaded component is one that is there: an entry
    // the read could not resolve (unloadable, or of a wrong class) is null.
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            if (m_Component[i].component != nullptr)
                m_Component[kept++] = m_Component[i];
            else
                MORIX_LOG_ERROR_OBJECT(ownID, "Component could not be loaded when loading game object. Cleaning up!");
        }
        m_Component.resize(kept);
    }

    // Renews each cached type index from the component itself, now that no entry is null.
    for (ComponentPair& pair : m_Component)
        pair = ComponentPair::FromComponent(pair.component);

    {
        size_t kept = 0;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            // A component without an owner is adopted. One that names another game object is
            // hidden and dropped from this list, but keeps its owner and is not deleted.
            GameObject* owner = component->GetGameObjectPtr();
            if (owner == nullptr)
            {
                MORIX_LOG_ERROR_OBJECT(ownID, "Component (%s) has a broken GameObject reference. Fixing!",
                                       component->GetTypeRecord()->className);
                component->SetGameObjectInternal(this);
            }
            else if (owner != this)
            {
                MORIX_LOG_ERROR_OBJECT(ownID, "Failed to load component (%s)! Removing it!", component->GetTypeRecord()->className);
                component->SetHideFlags(kForeignComponentHideFlags);
                continue;
            }
            m_Component[kept++] = m_Component[i];
        }
        m_Component.resize(kept);
    }

    // False means that several transforms were found. A persistent object still has them at this
    // point; for any other they have already been merged.
    if (!EnsureUniqueTransform())
    {
        if (IsPersistent())
            MORIX_LOG_ERROR_OBJECT(ownID, "Prefab has multiple Transform components! Removing them automatically would not be safe.");
        else
            MORIX_LOG_ERROR_OBJECT(ownID, "GameObject has multiple Transform components! Merged into single one.");
    }
}

// Reduces the transforms to one, creates one if there is none, and moves it to index 0. The first
// transform found is retained unless a more specific class turns up later.
bool GameObject::EnsureUniqueTransform()
{
    Transform* retained = nullptr;
    int transformCount = 0;
    bool poseCopied = false;
    // The index advances only past entries that stay; after a removal the next entry has moved to
    // i.
    for (size_t i = 0; i < m_Component.size();)
    {
        if (!IsTransformEntry(m_Component[i]))
        {
            ++i;
            continue;
        }
        ++transformCount;
        Transform* found = static_cast<Transform*>(m_Component[i].component);
        if (retained == nullptr)
        {
            retained = found;
            ++i;
            continue;
        }
        // Leaves at the second transform, before anything has been merged or moved.
        if (IsPersistent())
            return false;

        Transform* removed = found;
        // No pose is copied between transforms of the same class, nor once a pose has been handed
        // over, so a third transform cannot overwrite it.
        if (poseCopied || found->GetTypeRecord() == retained->GetTypeRecord())
        {
            found->MergeInto(*retained, false);
        }
        else if (retained->IsRectTransform())
        {
            found->MergeInto(*retained, true);
            poseCopied = true;
        }
        else
        {
            // A plain transform gives way to the more specific class, which takes its pose.
            retained->MergeInto(*found, true);
            // With a Transform at index 0 and a RectTransform at index 1, entry 0 is removed, the
            // RectTransform moves to index 0, and i = 1 is already the next entry.
            removed = retained;
            retained = found;
            poseCopied = true;
        }
        // Both possible removals sit at or before i, so the walk goes on at the same index.
        RemoveComponentAtIndex(GetComponentIndex(removed));
        // RemoveComponentAtIndex has only detached the transform, so it is destroyed here, after
        // its entry is gone.
        Object::Delete(removed);
    }

    if (retained == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Transform component could not be found on game object. Adding one!");
        retained = static_cast<Transform*>(AddComponentUnchecked(*this, Transform::GetStaticTypeRecord()));
        // A transform that could not be made is not a case of several transforms.
        if (retained == nullptr)
            return true;
    }

    // Moves the transform without messages, since the set of components stays the same: A, B, T
    // becomes T, A, B. The pair is copied first because the erase overwrites its place.
    const int retainedIndex = GetComponentIndex(retained);
    if (retainedIndex > 0)
    {
        const ComponentPair pair = m_Component[static_cast<size_t>(retainedIndex)];
        m_Component.erase(m_Component.begin() + retainedIndex);
        m_Component.insert(m_Component.begin(), pair);
    }
    // Reports what was found rather than what is left, so the result is false after a successful
    // merge and the caller logs it.
    return transformCount <= 1;
}
} // namespace morix
