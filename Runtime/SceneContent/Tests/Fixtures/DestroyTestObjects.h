#pragma once
// Objects for destruction tests. DestroyProbe is a recording component that also writes its
// deletion into the shared event log ("<label> Delete" from CleanupBeforeDestroy) and can run
// a callback from its Deactivate, its will-destroy hook and its clean-up; callbacks are copied
// before they run, so one that destroys the probe never runs out of freed memory.
//
// DestroyTree makes game objects, transforms and probes, and at the end deletes by hand
// whatever the test did not destroy (found by instance ID), children before their parents.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
class DestroyProbe : public RecordingComponent
{
public:
    explicit DestroyProbe(MemoryLabel label) : RecordingComponent(label) {}
    ~DestroyProbe() override { s_InstanceIDSeenByLastDestructor = GetInstanceID(); }

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void Deactivate(DeactivateOperation reason) override
    {
        RecordEvent(label, "Deactivate " + std::to_string(reason));
        if (auto callback = onDeactivateWithReason)
            callback(*this, reason);
    }
    void WillDestroyComponent() override
    {
        RecordEvent(label, "WillDestroy");
        if (auto callback = onWillDestroy)
            callback(*this);
    }
    void CleanupBeforeDestroy() override
    {
        RecordEvent(label, "Delete");
        idRemovedAtCleanup = FindInInstanceIDMap(GetInstanceID(), false) == nullptr;
        if (auto callback = onCleanup)
            callback(*this);
    }
    bool IsScriptComponent() const override { return actsAsScript; }

    std::function<void(DestroyProbe&, DeactivateOperation)> onDeactivateWithReason;
    std::function<void(DestroyProbe&)> onWillDestroy;
    std::function<void(DestroyProbe&)> onCleanup;
    bool idRemovedAtCleanup = false;
    bool actsAsScript = false;
    static inline InstanceID s_InstanceIDSeenByLastDestructor = -1;
};

// A transform of a derived class, as a RectTransform would be.
class DerivedTestTransform : public Transform
{
public:
    explicit DerivedTestTransform(MemoryLabel label) : Transform(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// An object that is neither a game object nor a component (an asset).
class DestroyTestAsset : public Object
{
public:
    explicit DestroyTestAsset(MemoryLabel label) : Object(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    const char* GetName() const override { return "Asset"; }
};

namespace destroy_detail
{
inline void RegisterDestroyTestClasses()
{
    GetTypeRegistry().RegisterType(MakeClassDesc(&DestroyProbe::s_TypeRecord, &RecordingComponent::s_TypeRecord, "DestroyProbe", 772001,
                                                 &ProduceObjectOfClass<DestroyProbe>, sizeof(DestroyProbe), false));
    GetTypeRegistry().RegisterType(MakeClassDesc(&DerivedTestTransform::s_TypeRecord, &Transform::s_TypeRecord, "DerivedTestTransform",
                                                 772002, &ProduceObjectOfClass<DerivedTestTransform>, sizeof(DerivedTestTransform), false));
    GetTypeRegistry().RegisterType(MakeClassDesc(&DestroyTestAsset::s_TypeRecord, &Object::s_TypeRecord, "DestroyTestAsset", 772003,
                                                 &ProduceObjectOfClass<DestroyTestAsset>, sizeof(DestroyTestAsset), false));
}

inline TestClassRegistration s_DestroyTestClassesRegistration(&RegisterDestroyTestClasses);

// Records kind-2 events as "<name> deleted" with whether the ID was still registered then.
inline void RecordDeletionEvent(void* userData, Object* object, ObjectEventKind eventKind)
{
    const std::string* name = static_cast<const std::string*>(userData);
    std::string entry = *name + " deleted";
    if (eventKind != kObjectEventDestroyed)
        entry += " (kind " + std::to_string(eventKind) + ")";
    if (FindInInstanceIDMap(object->GetInstanceID(), false) != object)
        entry += " (unregistered)";
    EventLog().push_back(entry);
}
} // namespace destroy_detail

class DestroyTree
{
public:
    DestroyTree() = default;
    DestroyTree(const DestroyTree&) = delete;
    DestroyTree& operator=(const DestroyTree&) = delete;
    ~DestroyTree() { DeleteRemaining(); }

    // A game object with its own flag set, and a transform linked as the last child of the
    // parent's transform unless withTransform is false.
    GameObject* Node(const char* name, GameObject* parent = nullptr, bool withTransform = true)
    {
        GameObject* gameObject = ProduceForTest<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        gameObject->SetIsActiveInternal(true);
        Track(gameObject);
        if (withTransform)
        {
            Transform* transform = ProduceForTest<Transform>();
            Track(transform);
            gameObject->AppendComponentPair(transform);
            if (parent != nullptr)
            {
                Transform* parentTransform = parent->QueryTransform();
                transform->SetParentInternal(parentTransform);
                parentTransform->GetChildrenInternal().push_back(transform);
            }
        }
        return gameObject;
    }

    DestroyProbe* Probe(GameObject& gameObject, const char* label)
    {
        DestroyProbe* probe = ProduceForTest<DestroyProbe>();
        probe->label = label;
        Track(probe);
        gameObject.AppendComponentPair(probe);
        return probe;
    }

    template<class T>
    T* Make()
    {
        T* object = ProduceForTest<T>();
        Track(object);
        return object;
    }

    // Logs "<name> deleted" when the object is deleted (the name must outlive the test).
    void WatchDeletion(Object& object, const std::string& name)
    {
        m_Names.push_back(std::make_unique<std::string>(name));
        Object::AddEventCallback(&object, &destroy_detail::RecordDeletionEvent, m_Names.back().get());
    }
    // Watches the game object and its transform ("<name>.transform").
    void WatchNode(GameObject& gameObject)
    {
        WatchDeletion(gameObject, gameObject.GetName());
        if (Transform* transform = gameObject.QueryTransform())
            WatchDeletion(*transform, std::string(gameObject.GetName()) + ".transform");
    }

    static bool Alive(const Object* object, InstanceID instanceID) { return FindInInstanceIDMap(instanceID, false) == object; }
    // The latest object made at that address (freed memory is reused).
    bool Alive(const Object* object) const
    {
        for (size_t i = m_Made.size(); i-- > 0;)
            if (m_Made[i].object == object)
                return Alive(object, m_Made[i].instanceID);
        return false;
    }

    void DeleteRemaining()
    {
        for (size_t i = m_Made.size(); i-- > 0;)
        {
            const Made made = m_Made[i];
            if (!Alive(made.object, made.instanceID))
                continue;
            if (made.object->IsDerivedFrom(Component::GetStaticTypeRecord()))
            {
                Component* component = static_cast<Component*>(made.object);
                if (GameObject* owner = component->GetGameObjectPtr())
                    owner->RemoveComponentPairWithoutMessages(component);
                component->SetGameObjectInternal(nullptr);
            }
            else if (made.object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
            {
                GameObject* gameObject = static_cast<GameObject*>(made.object);
                // Components made elsewhere go with their game object.
                while (gameObject->GetComponentCount() > 0)
                {
                    Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
                    gameObject->GetComponentContainerInternal().pop_back();
                    if (component != nullptr && !IsTracked(component))
                    {
                        component->SetGameObjectInternal(nullptr);
                        Object::Delete(component);
                    }
                }
            }
            Object::Delete(made.object);
        }
        m_Made.clear();
    }

private:
    struct Made
    {
        Object* object;
        InstanceID instanceID;
    };

    void Track(Object* object) { m_Made.push_back(Made{object, object->GetInstanceID()}); }
    bool IsTracked(const Object* object) const { return Alive(object); }

    std::vector<Made> m_Made;
    std::vector<std::unique_ptr<std::string>> m_Names;
};

// The entries of the shared event log that end with the given word.
inline std::vector<std::string> EntriesEndingWith(const std::string& suffix)
{
    std::vector<std::string> entries;
    for (const std::string& entry : EventLog())
        if (entry.size() >= suffix.size() && entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
            entries.push_back(entry);
    return entries;
}
} // namespace morix::test
