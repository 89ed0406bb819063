#pragma once
// Builds game objects, components and transform trees for tests and deletes them again.
// Trees are linked through the transforms' parent and child fields alone, without a hierarchy
// storage, which is all the game-object code walks. Everything made through a
// GameObjectBuilder is deleted when it goes out of scope: components first, children before
// their parents.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix::test
{
template<class T>
T* ProduceForTest()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

class GameObjectBuilder
{
public:
    GameObjectBuilder() = default;
    GameObjectBuilder(const GameObjectBuilder&) = delete;
    GameObjectBuilder& operator=(const GameObjectBuilder&) = delete;
    ~GameObjectBuilder() { DeleteAll(); }

    // A game object without components, its own flag set as given, not awakened.
    GameObject* MakeGameObject(const char* name, bool active = true)
    {
        GameObject* gameObject = ProduceForTest<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        gameObject->SetIsActiveInternal(active);
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }

    // A game object with a transform linked as the last child of the parent's transform.
    GameObject* MakeNode(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = MakeGameObject(name, active);
        Transform* transform = ProduceForTest<Transform>();
        gameObject->AppendComponentPair(transform);
        if (parent != nullptr)
        {
            Transform* parentTransform = parent->QueryTransform();
            transform->SetParentInternal(parentTransform);
            parentTransform->GetChildrenInternal().push_back(transform);
        }
        return gameObject;
    }

    // A component appended without awakening (as loading leaves it).
    template<class T>
    T* Append(GameObject& gameObject, const char* label)
    {
        T* component = ProduceForTest<T>();
        component->label = label;
        gameObject.AppendComponentPair(component);
        return component;
    }

    void DeleteAll()
    {
        // Children were made after their parents, so reverse order deletes leaves first.
        for (size_t i = m_GameObjects.size(); i-- > 0;)
        {
            GameObject* gameObject = m_GameObjects[i];
            while (gameObject->GetComponentCount() > 0)
            {
                Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
                gameObject->GetComponentContainerInternal().pop_back();
                if (component == nullptr)
                    continue;
                component->SetGameObjectInternal(nullptr);
                if (component->IsDerivedFrom(Transform::GetStaticTypeRecord()))
                {
                    // The links are dropped by hand: the tree was linked by hand. A test may
                    // have moved a node under one made after it, so children left behind
                    // forget their parent too.
                    Transform* transform = static_cast<Transform*>(component);
                    for (Transform* child : transform->GetChildrenInternal())
                        if (child != nullptr)
                            child->SetParentInternal(nullptr);
                    transform->GetChildrenInternal().clear();
                    if (Transform* parent = transform->GetParent())
                    {
                        dynamic_array<Transform*>& siblings = parent->GetChildrenInternal();
                        for (size_t entry = 0; entry < siblings.size(); ++entry)
                        {
                            if (siblings[entry] == transform)
                            {
                                siblings.erase(siblings.begin() + entry);
                                break;
                            }
                        }
                        transform->SetParentInternal(nullptr);
                    }
                }
                Object::Delete(component);
            }
            Object::Delete(gameObject);
        }
        m_GameObjects.clear();
    }

private:
    std::vector<GameObject*> m_GameObjects;
};
// A test whose game objects come from one builder and whose recording components write one
// event log: both are emptied around every test.
class RecordingGameObjectTest : public testing::Test
{
protected:
    void SetUp() override { EventLog().clear(); }
    void TearDown() override
    {
        m_Builder.DeleteAll();
        EventLog().clear();
    }

    GameObjectBuilder m_Builder;
};
} // namespace morix::test
