#pragma once
// Helpers for the scene tests: four concrete level-manager classes that stand in for the
// per-scene settings managers of game-manager slots 24 to 27, a scope that installs them as
// those slots' classes, and a builder of game objects with transforms linked by hand (no
// awakening, so no root joins a scene unless the test says so). Main thread only.

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
// A level manager that records what its creator did to it.
template<int kIndex>
class TestLevelSettings : public LevelGameManager
{
public:
    explicit TestLevelSettings(MemoryLabel label) : LevelGameManager(label) {}

    static TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static Object* Produce(MemoryLabel label, CreationMode creationMode)
    {
        return ProduceObjectOfClass<TestLevelSettings>(label, creationMode);
    }

    // clang-format off
    void Reset() override { calls += "reset;"; }
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override { calls += "awake" + std::to_string(awakeMode) + ";"; }
    // clang-format on
    void SetName(const char* newName) override
    {
        calls += "name;";
        name = newName;
    }
    const char* GetName() const override { return name.c_str(); }

    std::string calls;
    std::string name;
};

template<int kIndex>
TypeRecord TestLevelSettings<kIndex>::s_TypeRecord;

using TestOcclusionSettings = TestLevelSettings<0>;
using TestRenderSettings = TestLevelSettings<1>;
using TestLightmapSettings = TestLevelSettings<2>;
using TestNavMeshSettings = TestLevelSettings<3>;

inline const TypeRecord* const* TestLevelManagerTypes()
{
    static const TypeRecord* const types[kSceneLevelManagerCount] = {&TestOcclusionSettings::s_TypeRecord,
                                                                     &TestRenderSettings::s_TypeRecord, &TestLightmapSettings::s_TypeRecord,
                                                                     &TestNavMeshSettings::s_TypeRecord};
    return types;
}

// Called once from a start-up entry of the test program (see SceneTests.cpp).
inline void RegisterTestLevelManagerClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(MakeClassDesc(&TestOcclusionSettings::s_TypeRecord, &LevelGameManager::s_TypeRecord, "TestOcclusionSettings",
                                        951201, &TestOcclusionSettings::Produce, sizeof(TestOcclusionSettings), false));
    registry.RegisterType(MakeClassDesc(&TestRenderSettings::s_TypeRecord, &LevelGameManager::s_TypeRecord, "TestRenderSettings", 951202,
                                        &TestRenderSettings::Produce, sizeof(TestRenderSettings), false));
    registry.RegisterType(MakeClassDesc(&TestLightmapSettings::s_TypeRecord, &LevelGameManager::s_TypeRecord, "TestLightmapSettings",
                                        951203, &TestLightmapSettings::Produce, sizeof(TestLightmapSettings), false));
    registry.RegisterType(MakeClassDesc(&TestNavMeshSettings::s_TypeRecord, &LevelGameManager::s_TypeRecord, "TestNavMeshSettings", 951204,
                                        &TestNavMeshSettings::Produce, sizeof(TestNavMeshSettings), false));
}

// Makes the test classes the level-manager classes of the manager table while it lives; on
// the way out every object of those classes is deleted and the table is put back.
class ScopedTestLevelManagerTypes
{
public:
    ScopedTestLevelManagerTypes()
    {
        ManagerContext& context = GetManagerContext();
        for (int index = 0; index < kSceneLevelManagerCount; ++index)
        {
            m_SavedTypes[index] = context.managerTypes[kFirstLevelManagerSlot + index];
            m_SavedManagers[index] = context.managers[kFirstLevelManagerSlot + index];
            context.managerTypes[kFirstLevelManagerSlot + index] = TestLevelManagerTypes()[index];
            context.managers[kFirstLevelManagerSlot + index] = nullptr;
        }
    }
    ~ScopedTestLevelManagerTypes()
    {
        for (int index = 0; index < kSceneLevelManagerCount; ++index)
        {
            dynamic_array<InstanceID> made(kMemTempAlloc);
            Object::FindAllInstanceIDsOfType(TestLevelManagerTypes()[index], made, false);
            for (InstanceID instanceID : made)
                DeleteObjectByInstanceID(instanceID, false);
        }
        ManagerContext& context = GetManagerContext();
        for (int index = 0; index < kSceneLevelManagerCount; ++index)
        {
            context.managerTypes[kFirstLevelManagerSlot + index] = m_SavedTypes[index];
            context.managers[kFirstLevelManagerSlot + index] = m_SavedManagers[index];
        }
    }
    ScopedTestLevelManagerTypes(const ScopedTestLevelManagerTypes&) = delete;
    ScopedTestLevelManagerTypes& operator=(const ScopedTestLevelManagerTypes&) = delete;

private:
    const TypeRecord* m_SavedTypes[kSceneLevelManagerCount];
    Object* m_SavedManagers[kSceneLevelManagerCount];
};

// Game objects and transforms made through the class factories and linked by hand. Everything
// made is unlinked and deleted with the builder.
class SceneTestObjects
{
public:
    SceneTestObjects() = default;
    SceneTestObjects(const SceneTestObjects&) = delete;
    SceneTestObjects& operator=(const SceneTestObjects&) = delete;
    ~SceneTestObjects()
    {
        for (Transform* transform : m_Transforms)
        {
            Scene::RemoveRootTransform(*transform);
            transform->SetParentInternal(nullptr);
            transform->GetChildrenInternal().clear();
            if (transform->GetGameObjectPtr() != nullptr)
                transform->DetachFromGameObject();
        }
        for (Transform* transform : m_Transforms)
            DeleteObjectByInstanceID(transform->GetInstanceID(), false);
        for (GameObject* gameObject : m_GameObjects)
            DeleteObjectByInstanceID(gameObject->GetInstanceID(), false);
    }

    GameObject* MakeGameObject(const char* name, bool withTransform = true)
    {
        GameObject* gameObject =
            static_cast<GameObject*>(ProduceObject(nullptr, GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        gameObject->SetName(name);
        m_GameObjects.push_back(gameObject);
        if (withTransform)
        {
            Transform* transform = static_cast<Transform*>(
                ProduceObject(nullptr, Transform::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
            gameObject->AppendComponentPair(transform);
            m_Transforms.push_back(transform);
        }
        return gameObject;
    }

    // A game object whose transform is the last child of the parent's.
    GameObject* MakeChild(GameObject* parent, const char* name)
    {
        GameObject* child = MakeGameObject(name);
        Transform* parentTransform = parent->QueryTransform();
        Transform* childTransform = child->QueryTransform();
        childTransform->SetParentInternal(parentTransform);
        parentTransform->GetChildrenInternal().push_back(childTransform);
        return child;
    }

    static Transform& TransformOf(GameObject* gameObject) { return *gameObject->QueryTransform(); }

private:
    std::vector<GameObject*> m_GameObjects;
    std::vector<Transform*> m_Transforms;
};
} // namespace morix::test
