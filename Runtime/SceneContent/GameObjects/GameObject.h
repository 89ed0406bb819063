#pragma once
// GameObject: the entity of a scene. It holds an ordered list of components (the first one is
// its Transform once loading has completed), a name, a layer, a tag, its own active flag and
// a cached active-in-hierarchy state. The parent/child structure is not kept here: it is the
// structure of the game objects' Transform components.
//
// Activation walks a whole subtree: children before their parent's own components, depth
// first in child order, and the components of game objects that became active are awakened
// only after the walk, through an awake queue. The walk keeps an explicit stack, so nesting
// depth is bounded by memory, not by the thread's stack. Component callbacks may re-enter;
// a request to activate a game object whose activation is running is refused with an error,
// and every loop over the component list re-reads the count at each step so that components
// added or removed by callbacks are never read after they left the list.
//
// Active game objects are linked into one of two process-wide intrusive lists (tagged and
// untagged) that the lookups by tag and by path walk.
//
// Threads: main thread only; nothing here is locked.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Strings/InternedString.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/EditorExtension.h"

namespace morix
{
class AwakeOrderQueue;

// One entry of a game object's component list: the component's type index, cached when the
// pair is stored (lookups by type read only this), and the component.
struct ComponentPair
{
    static constexpr int32_t kMissingTypeIndex = static_cast<int32_t>(0x80000000u);

    int32_t typeIndex = kMissingTypeIndex;
    Component* component = nullptr;

    // A pair for the component, or the missing pair for null.
    static ComponentPair FromComponent(Component* component);
    static ComponentPair FromTypeIndexAndComponent(int32_t typeIndex, Component* component)
    {
        ComponentPair pair;
        pair.typeIndex = typeIndex;
        pair.component = component;
        return pair;
    }

    int32_t GetTypeIndex() const { return typeIndex; }
    Component* GetComponentPtr() const { return component; }
    // Stores the component and refreshes the cached type index.
    void SetComponentPtr(Component* newComponent);

    // Serialized as its component reference alone; the type index is recomputed on reading.
    static const char* GetTypeString() { return "ComponentPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A node of an intrusive circular list of game objects; a list head points at no game object.
struct GameObjectListNode : IntrusiveListLinks<GameObjectListNode>
{
    GameObject* gameObject = nullptr;
};

using GameObjectList = IntrusiveList<GameObjectListNode>;

// The two lists of active game objects: tagged (m_Tag != 0) and untagged.
struct ActiveGameObjectLists
{
    GameObjectList tagged;
    GameObjectList untagged;
};

// Created and freed by the GameObject class's start-up and clean-up callbacks; null outside.
ActiveGameObjectLists* GetActiveGameObjectLists();

// Messages declared with the game object.
extern MessageId kOnLayersChangedMessage;      // "OnLayersChanged", no parameter
extern MessageId kOnCullSceneChangedMessage;   // "OnCullSceneChanged", no parameter
extern MessageId kOnDidAddComponentMessage;    // "OnDidAddComponent", Component
extern MessageId kOnDidRemoveComponentMessage; // "OnDidRemoveComponent", Component

class GameObject : public EditorExtension
{
public:
    using ComponentContainer = dynamic_array<ComponentPair>;
    using GameObjectCallback = void (*)(GameObject& gameObject);

    // Activation-state bits; the low four are set only while an activation runs.
    static constexpr uint32_t kActivatingChildren = 1u;
    static constexpr uint32_t kActivatingComponents = 2u;
    static constexpr uint32_t kDeactivatingChildren = 4u;
    static constexpr uint32_t kDeactivatingComponents = 8u;
    static constexpr uint32_t kActivationRunningMask = 0xFu;
    static constexpr uint32_t kBeingDestroyed = 0x10u;

    static constexpr uint8_t kActiveCacheInactive = 0;
    static constexpr uint8_t kActiveCacheActive = 1;
    static constexpr uint8_t kActiveCacheUnknown = 255;

    static constexpr uint64_t kDefaultSceneCullingMask = uint64_t(1) << 63;
    static constexpr uint32_t kLayerCount = 32;

    explicit GameObject(MemoryLabel label);
    ~GameObject() override;

    MORIX_DECLARE_TYPE_RECORD();

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // The repairs after loading, in order: duplicate entries and entries without a component
    // are removed, type indices refreshed, back links fixed (a component of another game
    // object is dropped), then EnsureUniqueTransform. Each repair logs an error with this
    // game object's instance ID.
    void CheckConsistency() override;
    // Leaves exactly one transform, at index 0: extra ones are merged into the retained one
    // (which may be replaced by a more specific class) and deleted, a missing one is added.
    // False when several were found (a persistent game object keeps them all).
    bool EnsureUniqueTransform();
    // Layer 0, tag 0, scene culling mask bit 63.
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str() != nullptr ? m_Name.c_str() : ""; }
    // Assigns under the object's own label, then invokes the changed hook.
    void SetName(const char* name) override;
    // Stores the flags, then passes them to every component in list order.
    void SetHideFlags(HideFlags flags) override;

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Component list. Policy (requirements, duplicates) belongs to the callers.
    // Appends the pair, then runs the attach steps.
    void AddComponentInternal(Component* component);
    // Inserts the pair at index 0 (the transform), then runs the attach steps.
    void AddComponentAtFront(Component* component);
    // The attach steps alone, for a component whose pair is already in the list: link, hide
    // flags, supported messages, AwakeFromLoad (8 when active in the hierarchy, else 0).
    void RunAttachSteps(Component& component);
    // Appends the pair and sets the link, nothing else (objects assembled by hand).
    void AppendComponentPair(Component* component);
    // Removes the pair, clears the link, sends "OnDidRemoveComponent" and updates the mask.
    void RemoveComponentAtIndex(int index);
    // Removes the pair of this component by pointer, without messages; false when absent.
    bool RemoveComponentPairWithoutMessages(const Component* component);

    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    // Null for an index out of range.
    Component* GetComponentPtrAtIndex(int index) const;
    int32_t GetComponentTypeIndexAtIndex(int index) const;
    const ComponentPair& GetComponentPairAtIndex(int index) const { return m_Component[static_cast<size_t>(index)]; }
    // The index, or -1 when absent (pointer comparison).
    int GetComponentIndex(const Component* component) const;
    // Resolves the instance ID (loading when needed) and stores it at the index; an ID that
    // resolves to no component stores the missing pair.
    void SetComponentAtIndex(InstanceID instanceID, int index);
    // Exchanges two pairs; enabled behaviours among them redo their update-list entries.
    void SwapComponents(int index1, int index2);
    ComponentContainer& GetComponentContainerInternal() { return m_Component; }
    const ComponentContainer& GetComponentContainer() const { return m_Component; }

    // First component whose class derives from / is exactly the type; null when none.
    Component* FindComponentOfType(const TypeRecord* type) const
    {
        const uint32_t first = type->typeIndex;
        const uint32_t count = type->descendantCount;
        for (const ComponentPair& pair : m_Component)
        {
            if (static_cast<uint32_t>(pair.typeIndex) - first < count)
                return pair.component;
        }
        return nullptr;
    }
    Component* FindComponentOfExactType(const TypeRecord* type) const;
    template<class T>
    T* QueryComponent() const
    {
        return static_cast<T*>(FindComponentOfType(T::GetStaticTypeRecord()));
    }
    // The first component in the Transform range, or null.
    Transform* QueryTransform() const;
    // The first component derived from the type on this game object or, walking up the
    // parents, on theirs (this one first); null when none, also without a transform.
    Component* FindComponentInParents(const TypeRecord* type) const;
    // Appends the components derived from the type of this game object and its descendants,
    // depth-first pre-order, each list in order. Without includeInactive a game object that is
    // not active in the hierarchy adds nothing (its subtree is still walked).
    void GetComponentsInChildren(bool includeInactive, const TypeRecord* type, dynamic_array<Component*>& output);
    // The same walk with no activity test.
    void CollectComponentsInHierarchy(const TypeRecord* type, dynamic_array<Component*>& output);
    // FindComponentOfType, except for the script component type itself: then the first
    // script component with a managed object whose class is the script's class or derives
    // from it (null for a null or unresolved script).
    Component* FindComponentByTypeOrScript(const TypeRecord* type, Object* script) const;
    // Puts a transform of another class in place of the current one (hierarchy, children,
    // storage element), then deletes the old transform.
    void ReplaceTransform(Transform& newTransform);

    // Activation.
    bool IsActive() const { return m_IsActive != 0; }
    bool IsActiveInHierarchy();
    // Own flag and every ancestor's, walking the parents without any cache.
    bool IsSelfAndParentsActive() const;
    void SetActive(bool value);
    void Activate();
    void Deactivate(DeactivateOperation reason);
    void SetActiveRecursively(bool value);
    void UpdateActivation(DeactivateOperation reason);
    // Re-runs activation when the cached state is known (after re-parenting).
    void RefreshActivation();
    void WillDestroyGameObject();
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsBeingDestroyed() const { return (m_ActivationState & kBeingDestroyed) != 0; }
    uint8_t GetActiveInHierarchyCache() const { return m_ActiveInHierarchyCache; }
    // For loaders and cloning, which set the stored flag before awakening.
    void SetIsActiveInternal(bool value) { m_IsActive = value ? 1 : 0; }

    // Process-wide hooks, null by default.
    static void SetWillDestroyCallback(GameObjectCallback callback);
    static GameObjectCallback GetWillDestroyCallback();
    static void SetChangedCallback(GameObjectCallback callback);
    static GameObjectCallback GetChangedCallback();

    // Layer, tag, static flags.
    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // Out of range (32 or more, unsigned) logs an error and changes nothing.
    void SetLayer(int layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    bool IsStatic() const { return false; }
    bool IsStaticBatchable() const { return false; }
    void SetIsStatic(bool value) { (void)value; }
    void CopySettingsFrom(const GameObject& source);

    // Scene culling mask.
    // The mask of the scene that owns the transform's hierarchy; all bits without one.
    uint64_t GetSceneCullingMask() const;
    uint64_t GetStoredSceneCullingMask() const { return m_SceneCullingMask; }
    // Sets the mask down the subtree; "OnCullSceneChanged" arrives children first.
    void SetSceneCullingMaskRecursive(uint64_t mask);

    // Messages.
    void SendMessage(const MessageId& message, const MessageData& data);
    void SendMessage(const MessageId& message) { SendMessage(message, MessageData{}); }
    bool WillHandleMessage(const MessageId& message) const;
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateSupportedMessages();
    // The union recomputed without notifying the components.
    void UpdateSupportedMessagesWithoutNotification();
    void ClearSupportedMessages() { m_SupportedMessages = 0; }

    // Unlinks and, when active in the hierarchy, relinks at the end of its tag's list.
    void UpdateActiveListMembership();
    bool IsInActiveList() const { return m_ActiveListNode.IsInList(); }
    GameObjectListNode& GetActiveListNode() { return m_ActiveListNode; }

    // Class start-up and clean-up: the active game-object lists.
    static void InitializeClass();
    static void CleanupClass();

private:
    bool ComputeActiveInHierarchy();
    void UpdateActivationRecursiveInternal(DeactivateOperation reason, AwakeOrderQueue& awakeQueue);
    template<class Enter, class Leave>
    void WalkDescendantsDepthFirst(Enter enter, Leave leave);
    // One game object's part of the walk before its children: the re-entry guard, the
    // recomputed cache and the state bits; false when refused because its activation runs.
    bool BeginActivationStep(bool& changed);
    // After the children: queue the awakes or deactivate the components, then go idle.
    void FinishActivationStep(DeactivateOperation reason, AwakeOrderQueue& awakeQueue, bool changed);

    ComponentContainer m_Component;
    uint64_t m_SceneCullingMask;
    uint32_t m_Layer;
    uint16_t m_Tag;
    uint8_t m_IsActive;
    uint8_t m_ActiveInHierarchyCache;
    uint32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    InternedString m_Name;
    GameObjectListNode m_ActiveListNode;
};

// Class 1, concrete, with a factory and the class callbacks. Main thread, before type
// indices are assigned.
void RegisterClass_GameObject();
} // namespace morix
