#include "Runtime/SceneContent/GameObjects/DestroyObject.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"

namespace morix
{
namespace
{
const char kDestroyedTwiceMessage[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectActivationRunningMessage[] = "Cannot destroy GameObject while it is being activated or deactivated.";

// The parent's activation bits that mean it is walking its children.
constexpr uint32_t kWalkingChildrenMask = GameObject::kActivatingChildren | GameObject::kDeactivatingChildren;

// Callbacks may have deleted the object; only its ID, never its memory, is consulted. An object
// that was never registered cannot be looked up and is taken as alive.
bool StillExists(const Object* object, InstanceID instanceID)
{
    return instanceID == 0 || FindInInstanceIDMap(instanceID, false) == object;
}

bool IsActivationRunning(const GameObject& gameObject)
{
    return (gameObject.GetActivationState() & GameObject::kActivationRunningMask) != 0;
}

// The components whose own destruction steps are running, innermost first, so that a callback
// destroying the same component again is refused instead of starting over. IDs are compared
// while they exist; memory of a component deleted meanwhile is never read.
struct ComponentDestructionFrame
{
    InstanceID instanceID;
    const Component* component;
    ComponentDestructionFrame* outer;
};
ComponentDestructionFrame* s_ComponentDestructions = nullptr;

bool IsComponentDestructionRunning(const Component& component)
{
    const InstanceID instanceID = component.GetInstanceID();
    for (const ComponentDestructionFrame* frame = s_ComponentDestructions; frame != nullptr; frame = frame->outer)
    {
        if (instanceID != 0 ? frame->instanceID == instanceID : frame->component == &component)
            return true;
    }
    return false;
}

class ScopedComponentDestruction
{
public:
    explicit ScopedComponentDestruction(const Component& component)
        : m_Frame{component.GetInstanceID(), &component, s_ComponentDestructions}
    {
        s_ComponentDestructions = &m_Frame;
    }
    ~ScopedComponentDestruction() { s_ComponentDestructions = m_Frame.outer; }
    ScopedComponentDestruction(const ScopedComponentDestruction&) = delete;
    ScopedComponentDestruction& operator=(const ScopedComponentDestruction&) = delete;

private:
    ComponentDestructionFrame m_Frame;
};

// The roots of the hierarchy destructions whose will-destroy pass is running. Destroying an
// ancestor of one of them from a hook would take the same game objects into a second
// destruction, so it is refused.
struct HierarchyDestructionFrame
{
    const GameObject* root;
    InstanceID rootInstanceID;
    HierarchyDestructionFrame* outer;
};
HierarchyDestructionFrame* s_HierarchyDestructions = nullptr;

bool IsAncestorOfRunningDestruction(const GameObject& gameObject)
{
    for (const HierarchyDestructionFrame* frame = s_HierarchyDestructions; frame != nullptr; frame = frame->outer)
    {
        // A hook may have destroyed the root through the process-wide hook.
        if (!StillExists(frame->root, frame->rootInstanceID))
            continue;
        const Transform* transform = frame->root->QueryTransform();
        TransformAncestorWalk ancestors(transform);
        for (const Transform* ancestor = ancestors.Next(); ancestor != nullptr; ancestor = ancestors.Next())
        {
            if (ancestor->GetGameObjectPtr() == &gameObject)
                return true;
        }
    }
    return false;
}

// A game object the will-destroy pass did not take because its activation is running; it
// must leave the tree before its parent is deleted.
struct LeftAloneGameObject
{
    GameObject* gameObject;
    InstanceID instanceID;
};

void CollectSubtreeTransforms(Transform& top, dynamic_array<Transform*>& output)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&top);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        output.push_back(transform);
        CollectTreeChildren(*transform, top, pending);
    }
}

// Takes a subtree that is about to be deleted out of its parent, with notification. Its
// transforms keep their poses in their serialized copies and give up their handles into the
// parent's storage, whose slots the detach returns to the free chain: the parent's tree may be
// changed, or even deleted, by the handlers of the children-changed message, and nothing of
// the subtree may point into it afterwards.
void DetachDoomedSubtree(Transform& top)
{
    const Transform* parent = top.GetParent();
    const bool sharesParentStorage = parent != nullptr && top.GetHierarchy() != nullptr && top.GetHierarchy() == parent->GetHierarchy();
    dynamic_array<Transform*> subtree(kMemTempAlloc);
    if (sharesParentStorage)
    {
        CollectSubtreeTransforms(top, subtree);
        for (Transform* transform : subtree)
            transform->CopyHierarchyTRSToSerialized();
    }
    top.DetachFromParent();
    top.SetParentInternal(nullptr);
    for (Transform* transform : subtree)
        transform->SetHierarchyInternal(nullptr, -1);
}

void PrepareHierarchy(GameObject& root, size_t& count, dynamic_array<LeftAloneGameObject>* leftAlone)
{
    enum class Visit
    {
        kWalkChildren,
        kLeftAlone,
        kGone,
    };
    auto visit = [&](GameObject& gameObject) -> Visit {
        if (IsActivationRunning(gameObject))
        {
            MORIX_LOG_ERROR_OBJECT(gameObject.GetInstanceID(), "%s", kGameObjectActivationRunningMessage);
            if (leftAlone != nullptr)
                leftAlone->push_back(LeftAloneGameObject{&gameObject, gameObject.GetInstanceID()});
            return Visit::kLeftAlone;
        }
        // Already prepared: a child linked twice.
        if (gameObject.IsBeingDestroyed())
            return Visit::kLeftAlone;
        const InstanceID instanceID = gameObject.GetInstanceID();
        if (GameObject::GameObjectCallback willDestroy = GameObject::GetWillDestroyCallback())
        {
            // The process-wide hook runs before the game object is marked, so it may still
            // destroy it; the walk then goes on without it.
            willDestroy(gameObject);
            if (!StillExists(&gameObject, instanceID))
                return Visit::kGone;
        }
        gameObject.WillDestroyGameObject();
        if (!StillExists(&gameObject, instanceID))
            return Visit::kGone;
        count += static_cast<size_t>(gameObject.GetComponentCount()) + 1;
        return Visit::kWalkChildren;
    };

    if (visit(root) != Visit::kWalkChildren)
        return;

    // Pre-order with an explicit stack; the child lists are re-read at every step, because the
    // hooks may destroy game objects of the hierarchy that were not reached yet. Frames are
    // checked by instance ID, so a game object that callbacks deleted is never read again.
    struct Frame
    {
        GameObject* gameObject;
        InstanceID instanceID;
        uint32_t nextChild;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    stack.push_back(Frame{&root, root.GetInstanceID(), 0});
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (!StillExists(frame.gameObject, frame.instanceID))
        {
            stack.pop_back();
            continue;
        }
        const Transform* transform = frame.gameObject->QueryTransform();
        if (transform == nullptr || frame.nextChild >= transform->GetChildCount())
        {
            stack.pop_back();
            continue;
        }
        const uint32_t childIndex = frame.nextChild++;
        const Transform* child = transform->GetChild(childIndex);
        GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        if (childObject == nullptr || child->GetParent() != transform)
            continue;
        const InstanceID childInstanceID = childObject->GetInstanceID();
        const Visit result = visit(*childObject);
        if (result == Visit::kGone)
        {
            // The child left the list: the next one has moved into its place.
            stack.back().nextChild = childIndex;
            continue;
        }
        if (result == Visit::kWalkChildren)
            stack.push_back(Frame{childObject, childInstanceID, 0});
    }
}

// Game objects left alone leave the tree before anything of it is deleted: each becomes a
// root keeping its world pose, and its activation goes on afterwards.
void DetachLeftAlone(const dynamic_array<LeftAloneGameObject>& leftAlone)
{
    for (const LeftAloneGameObject& entry : leftAlone)
    {
        if (!StillExists(entry.gameObject, entry.instanceID))
            continue;
        if (Transform* transform = entry.gameObject->QueryTransform())
            if (transform->GetParent() != nullptr)
                transform->SetParent(nullptr, kSetParentKeepWorldPose);
    }
}

struct DeletionEntry
{
    Object* object;
    InstanceID instanceID;
    Component* component;
    GameObject* owner;
};

// The deletion order of the hierarchy, without deleting anything yet: a flush deletes
// transforms, which changes their parents' child lists, so the walk must be complete first.
void CollectDeletionOrder(GameObject& root, dynamic_array<DeletionEntry>& order)
{
    struct Frame
    {
        GameObject* gameObject;
        uint32_t nextChild;
    };
    auto enter = [](GameObject& gameObject) {
        if (!IsActivationRunning(gameObject))
            return true;
        MORIX_LOG_ERROR_OBJECT(gameObject.GetInstanceID(), "%s", kGameObjectActivationRunningMessage);
        return false;
    };
    if (!enter(root))
        return;
    dynamic_array<Frame> stack(kMemTempAlloc);
    stack.push_back(Frame{&root, 0});
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        GameObject* gameObject = frame.gameObject;
        const Transform* transform = gameObject->QueryTransform();
        if (transform != nullptr && frame.nextChild < transform->GetChildCount())
        {
            const Transform* child = transform->GetChild(frame.nextChild++);
            GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            if (childObject != nullptr && child->GetParent() == transform && childObject != gameObject && enter(*childObject))
                stack.push_back(Frame{childObject, 0});
            continue;
        }
        stack.pop_back();
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (Component* component = gameObject->GetComponentPtrAtIndex(i))
                order.push_back(DeletionEntry{component, component->GetInstanceID(), component, gameObject});
        }
        order.push_back(DeletionEntry{gameObject, gameObject->GetInstanceID(), nullptr, nullptr});
    }
}

void DestroyComponent(Component& component, bool skipRemovalCheck)
{
    if (component.IsScriptComponent() && HasScriptDestroyStarted(component))
    {
        MORIX_LOG_ERROR("%s", kDestroyedTwiceMessage);
        return;
    }
    if (IsComponentDestructionRunning(component))
    {
        MORIX_LOG_ERROR("%s", kDestroyedTwiceMessage);
        return;
    }

    const InstanceID instanceID = component.GetInstanceID();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        ScopedComponentDestruction running(component);
        component.WillDestroyComponent();
        if (StillExists(&component, instanceID))
            Object::Delete(&component);
        return;
    }

    if ((GetObjectCallbackRestrictions() & kObjectCallbackRestrictDestroyImmediate) != 0)
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "Destroying components immediately is not permitted during physics trigger/contact, animation "
                                           "event callbacks or OnValidate. You must use Destroy instead.");
        return;
    }
    if (gameObject->IsBeingDestroyed())
    {
        MORIX_LOG_ERROR("%s", kDestroyedTwiceMessage);
        return;
    }
    if (IsActivationRunning(*gameObject))
    {
        MORIX_LOG_ERROR_OBJECT(gameObject->GetInstanceID(), "Cannot destroy Component while GameObject is being activated or deactivated.");
        return;
    }
    if (!skipRemovalCheck)
    {
        String error(kMemString);
        if (!CanRemoveComponent(component, &error))
        {
            // A component missing from its game object's list is refused without a text.
            if (!error.empty())
                MORIX_LOG_ERROR_OBJECT(instanceID, "%s", error.c_str());
            return;
        }
    }
    if (component.IsDerivedFrom(Transform::GetStaticTypeRecord()))
    {
        const char* className = component.GetTypeRecord()->className;
        MORIX_LOG_ERROR_OBJECT(instanceID,
                               "Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the "
                               "game object instead. Destroying the %s component is not allowed.",
                               className, gameObject->GetName(), className);
        return;
    }

    ScopedComponentDestruction running(component);
    if (gameObject->IsActiveInHierarchy())
    {
        component.Deactivate(kDeactivateComponentDestroyed);
        if (!StillExists(&component, instanceID))
            return;
    }
    component.WillDestroyComponent();
    if (!StillExists(&component, instanceID))
        return;

    // Re-read: the callbacks may have taken the component off its game object.
    GameObject* owner = component.GetGameObjectPtr();
    const int index = owner != nullptr ? owner->GetComponentIndex(&component) : -1;
    if (index == -1)
        MORIX_LOG_ERROR("Component Removing internal failure");
    else
        owner->RemoveComponentAtIndex(index);
    // The "OnDidRemoveComponent" handlers may have destroyed it.
    if (StillExists(&component, instanceID))
        Object::Delete(&component);
}

void DestroyGameObject(GameObject& gameObject)
{
    const InstanceID instanceID = gameObject.GetInstanceID();
    if ((GetObjectCallbackRestrictions() & kObjectCallbackRestrictDestroyImmediate) != 0)
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                                           "event callbacks or OnValidate. You must use Destroy instead.");
        return;
    }
    if (gameObject.IsBeingDestroyed() || IsAncestorOfRunningDestruction(gameObject))
    {
        MORIX_LOG_ERROR("%s", kDestroyedTwiceMessage);
        return;
    }
    if (IsActivationRunning(gameObject))
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "%s", kGameObjectActivationRunningMessage);
        return;
    }
    const Transform* transform = gameObject.QueryTransform();
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    const GameObject* parentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    if (parentObject != nullptr && (parentObject->GetActivationState() & kWalkingChildrenMask) != 0)
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "Cannot destroy GameObject while it's parent is being activated or deactivated.");
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}
} // namespace

ObjectDeletionBatch::ObjectDeletionBatch(size_t requestedCapacity)
    : m_Count(0)
    , m_Capacity(requestedCapacity == 0 ? 1 : (requestedCapacity < kMaxObjects ? requestedCapacity : kMaxObjects))
{
}

ObjectDeletionBatch::~ObjectDeletionBatch() { Flush(); }

void ObjectDeletionBatch::Add(Object* object) { AddEntry(object, nullptr, nullptr); }

void ObjectDeletionBatch::AddComponent(Component* component, GameObject* owner) { AddEntry(component, component, owner); }

void ObjectDeletionBatch::AddEntry(Object* object, Component* component, GameObject* owner)
{
    if (object == nullptr)
        return;
    if (m_Count >= m_Capacity)
    {
        Flush();
        m_Capacity = kMaxObjects;
    }
    Entry& entry = m_Entries[m_Count++];
    entry.object = object;
    entry.instanceID = object->GetInstanceID();
    entry.component = component;
    entry.owner = owner;
    entry.ownerInstanceID = owner != nullptr ? owner->GetInstanceID() : 0;
}

void ObjectDeletionBatch::Flush()
{
    if (m_Count == 0)
        return;
    // Entries are taken out before anything is deleted: deletion callbacks may destroy
    // further objects, and this batch must not be re-entered with stale entries.
    const size_t count = m_Count;
    m_Count = 0;
    LockObjectRegistry();
    for (size_t i = 0; i < count; ++i)
    {
        const Entry& entry = m_Entries[i];
        // Deleted meanwhile by a callback of an earlier entry.
        if (!StillExists(entry.object, entry.instanceID))
            continue;
        Object::DeleteLocked(entry.object);
        // Components deleted after this one must not find it in their game object's list.
        if (entry.owner != nullptr && StillExists(entry.owner, entry.ownerInstanceID))
            entry.owner->RemoveComponentPairWithoutMessages(entry.component);
    }
    UnlockObjectRegistry();
}

void DestroyObjectImmediate(Object* object, bool skipRemovalCheck)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
    {
        DestroyComponent(*static_cast<Component*>(object), skipRemovalCheck);
        return;
    }
    if (object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
    {
        DestroyGameObject(*static_cast<GameObject*>(object));
        return;
    }
    const TypeRecord* assetBundleType = FindTypeByName("AssetBundle", false);
    if (assetBundleType != nullptr && object->IsDerivedFrom(assetBundleType))
    {
        MORIX_LOG_ERROR_OBJECT(
            object->GetInstanceID(),
            "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.");
        return;
    }
    Object::Delete(object);
}

bool IsDestroyAllowed(Object* object)
{
    if (object == nullptr)
        return true;
    if (!HasAnyFlag(object->GetHideFlags(), kHideFlagNotAllowedToDestroy))
        return true;
    MORIX_LOG_ERROR_OBJECT(object->GetInstanceID(), "Destroying object \"%s\" is not allowed at this time.", object->GetName());
    return false;
}

void DestroyGameObjectHierarchy(GameObject& root)
{
    const InstanceID rootInstanceID = root.GetInstanceID();
    root.Deactivate(kDeactivateWillDestroy);
    if (!StillExists(&root, rootInstanceID))
        return;

    size_t count = 0;
    dynamic_array<LeftAloneGameObject> leftAlone(kMemTempAlloc);
    const bool rootAlreadyMarked = root.IsBeingDestroyed();
    HierarchyDestructionFrame running{&root, rootInstanceID, s_HierarchyDestructions};
    s_HierarchyDestructions = &running;
    PrepareHierarchy(root, count, &leftAlone);
    // Nothing more when the pass refused the root or a hook destroyed it.
    const bool prepared = !rootAlreadyMarked && StillExists(&root, rootInstanceID) && root.IsBeingDestroyed();
    if (prepared)
        DetachLeftAlone(leftAlone);
    // The root leaves its parent before anything else can run: from then on the hierarchy has
    // no ancestors, and nothing outside it can reach it.
    s_HierarchyDestructions = running.outer;
    if (!prepared)
        return;
    if (Transform* transform = root.QueryTransform())
        DetachDoomedSubtree(*transform);
    if (count == 0)
        return;
    ObjectDeletionBatch batch(count);
    CollectHierarchyForDeletion(root, batch);
    batch.Flush();
}

void PrepareHierarchyForDestruction(GameObject& root, size_t& count) { PrepareHierarchy(root, count, nullptr); }

void CollectHierarchyForDeletion(GameObject& root, ObjectDeletionBatch& batch)
{
    dynamic_array<DeletionEntry> order(kMemTempAlloc);
    CollectDeletionOrder(root, order);
    for (const DeletionEntry& entry : order)
    {
        // An earlier flush's callbacks may have deleted it.
        if (!StillExists(entry.object, entry.instanceID))
            continue;
        if (entry.object->IsPersistent())
            object_store::MakeObjectUnpersistent(entry.object->GetInstanceID(), kUnpersistRecordDestroyed);
        if (entry.component != nullptr)
            batch.AddComponent(entry.component, entry.owner);
        else
            batch.Add(entry.object);
    }
}
} // namespace morix
