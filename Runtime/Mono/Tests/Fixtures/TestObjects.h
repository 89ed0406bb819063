#pragma once
// Engine objects made by a scripting test and deleted when it ends: game objects with their
// components appended (not awakened), and loose objects. An object the test destroyed
// itself (gone from the instance-ID map) is passed over. Main thread only.

#include <algorithm>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix::test
{
class TestObjects
{
public:
    TestObjects() = default;
    TestObjects(const TestObjects&) = delete;
    TestObjects& operator=(const TestObjects&) = delete;
    ~TestObjects()
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
        {
            Object* object = m_Objects[i];
            if (FindInInstanceIDMap(m_InstanceIDs[i], false) != object)
                continue;
            if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
            {
                // A component on a game object made elsewhere (a scene fixture's) leaves its
                // list, which would else keep a freed component.
                Component* component = static_cast<Component*>(object);
                if (GameObject* owner = component->GetGameObjectPtr())
                    owner->RemoveComponentPairWithoutMessages(component);
                component->SetGameObjectInternal(nullptr);
            }
            if (object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
                static_cast<GameObject*>(object)->GetComponentContainerInternal().clear();
            Object::Delete(object);
        }
    }

    template<class T>
    T* Make()
    {
        T* object =
            static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        m_InstanceIDs.push_back(object->GetInstanceID());
        return object;
    }

    GameObject* MakeGameObject(bool active)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->Reset();
        gameObject->SetIsActiveInternal(active);
        return gameObject;
    }

    template<class T>
    T* MakeComponent(GameObject* gameObject)
    {
        T* component = Make<T>();
        if (gameObject != nullptr)
            gameObject->AppendComponentPair(component);
        return component;
    }

    // Deleted before the test ends (the list forgets it).
    void Delete(Object* object)
    {
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (m_Objects[i] == object)
            {
                m_Objects.erase(m_Objects.begin() + static_cast<std::ptrdiff_t>(i));
                m_InstanceIDs.erase(m_InstanceIDs.begin() + static_cast<std::ptrdiff_t>(i));
            }
        Object::Delete(object);
    }

private:
    std::vector<Object*> m_Objects;
    std::vector<InstanceID> m_InstanceIDs;
};

// Objects of a class that scripts made while it lives (a scriptable object made with `new`
// makes its native object), deleted when it ends, so that no later test meets them.
class ObjectsMadeByScripts
{
public:
    explicit ObjectsMadeByScripts(const TypeRecord* type) : m_Type(type) { m_Before = InstanceIDsOfType(); }
    ObjectsMadeByScripts(const ObjectsMadeByScripts&) = delete;
    ObjectsMadeByScripts& operator=(const ObjectsMadeByScripts&) = delete;
    ~ObjectsMadeByScripts()
    {
        for (InstanceID id : InstanceIDsOfType())
            if (std::find(m_Before.begin(), m_Before.end(), id) == m_Before.end())
                if (Object* object = FindInInstanceIDMap(id, false))
                    Object::Delete(object);
    }

private:
    std::vector<InstanceID> InstanceIDsOfType() const
    {
        std::vector<InstanceID> ids;
        if (m_Type == nullptr)
            return ids;
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindAllOfType(m_Type, objects, false);
        for (Object* object : objects)
            ids.push_back(object->GetInstanceID());
        return ids;
    }

    const TypeRecord* m_Type;
    std::vector<InstanceID> m_Before;
};
} // namespace morix::test
