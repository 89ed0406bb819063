#pragma once
// What the tests of loaded physics components share: an object store for the test's length, a
// folder for the written file, objects made as the loader makes them (game objects with their
// transforms, components attached, each appended to the list the test writes), and the round
// through a file: the objects written with the asset-file writer, deleted, read back through the object
// store and awoken as loaded objects are.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
template<class Fixture>
class FileLoadingTest : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
    }
    void TearDown() override
    {
        Fixture::TearDown();
        DestroyObjectStore();
    }

    template<class T>
    static T* Produce()
    {
        T* object =
            static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        object->Reset();
        return object;
    }
    template<class T>
    static T* Loaded(InstanceID instanceID)
    {
        Object* object = FindInInstanceIDMap(instanceID, false);
        return object != nullptr && object->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(object) : nullptr;
    }

    // A game object with its transform at the position, both appended to made (the transform
    // first). An inactive one lets the test set up components whose setters would otherwise
    // build engine objects before the write.
    static GameObject* MakeObject(const char* name, const Vector3f& position, std::vector<Object*>& made, bool active = true)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        gameObject->SetIsActiveInternal(active);
        Transform* transform = Produce<Transform>();
        transform->SetSerializedLocalTRS(position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        gameObject->AppendComponentPair(transform);
        made.push_back(transform);
        made.push_back(gameObject);
        return gameObject;
    }
    template<class T>
    static T* Attach(GameObject& gameObject, std::vector<Object*>& made)
    {
        T* component = Produce<T>();
        gameObject.AppendComponentPair(component);
        made.push_back(component);
        return component;
    }

    // Writes the objects in order (path IDs 1, 2, ...) to the named file of the folder; false
    // where one is refused or the file is not written.
    bool WriteObjects(const std::vector<Object*>& made, const char* name, std::string& path)
    {
        AssetFileWriter writer;
        bool added = true;
        for (Object* object : made)
        {
            const auto pathID = writer.AddObject(*object);
            EXPECT_NE(pathID, 0);
            added = added && pathID != 0;
        }
        path = m_Folder.Join(name);
        return added && writer.WriteFile(path.c_str());
    }
    // Deletes the written objects; the test has undone the hierarchy links between them.
    static void DeleteObjects(const std::vector<Object*>& made)
    {
        for (Object* object : made)
            if (object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
                static_cast<GameObject*>(object)->GetComponentContainerInternal().clear();
        for (Object* object : made)
        {
            if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
                static_cast<Component*>(object)->SetGameObjectInternal(nullptr);
            Object::Delete(object);
        }
    }
    // Reads the file's objects 1 to count and awakes them as loaded objects; their instance IDs
    // in file order. False where the store fails the load.
    static bool LoadAndAwake(const std::string& path, size_t count, std::vector<InstanceID>& instanceIDs)
    {
        std::vector<int64_t> pathIDs;
        for (size_t i = 0; i < count; ++i)
            pathIDs.push_back(static_cast<int64_t>(i) + 1);
        instanceIDs.assign(count, 0);
        if (GetObjectStore().LoadFileObjects(String(path.c_str()), pathIDs.data(), instanceIDs.data(), static_cast<int64_t>(count), true,
                                             nullptr))
            return false;
        AwakeOrderQueue queue(kMemTempAlloc);
        GetObjectStore().DropAllPending(queue);
        queue.RegisterInstanceIDs();
        queue.AwakeAll(kAwakeModeLoadedFromFile, true);
        return true;
    }

    TempFolder m_Folder;
};
} // namespace morix::test
