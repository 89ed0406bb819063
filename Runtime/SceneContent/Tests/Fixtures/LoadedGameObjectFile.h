#pragma once
// Game objects written to real asset files with the asset-file writer and loaded back
// through the object store, then registered, repaired and awoken as a load integrates them.
// A scene load gives the objects run-time (non-persistent) IDs from a reserved range; a
// prefab load gives them the store's persistent IDs. Everything loaded, and every component
// a repair added, is deleted when the test ends.

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
enum class LoadKind
{
    kScene,
    kPrefab,
};

inline const char* LoadKindName(LoadKind kind) { return kind == LoadKind::kScene ? "scene" : "prefab"; }

class LoadedGameObjectTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
    }

    void TearDown() override
    {
        m_Builder.DeleteAll();
        std::vector<Object*> components;
        std::vector<Object*> others;
        for (InstanceID instanceID : m_Loaded)
        {
            Object* object = GetInstanceIDMap()->Find(instanceID);
            if (object == nullptr)
                continue;
            if (object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
            {
                // Components added by a repair were never in the file.
                GameObject* gameObject = static_cast<GameObject*>(object);
                for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                    if (Component* component = gameObject->GetComponentPtrAtIndex(i))
                        AddOnce(components, component);
                others.push_back(object);
            }
            else if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
                AddOnce(components, object);
            else
                others.push_back(object);
        }
        // Transforms go after the other components, whose clean-up may still read them, and
        // each object is looked up by its ID, never read, as an earlier one may have taken it
        // along.
        std::stable_partition(components.begin(), components.end(),
                              [](Object* object) { return !object->IsDerivedFrom(Transform::GetStaticTypeRecord()); });
        std::vector<std::pair<Object*, InstanceID>> doomed;
        for (std::vector<Object*>* list : {&components, &others})
            for (Object* object : *list)
                doomed.emplace_back(object, object->GetInstanceID());
        DestroyObjectStore();
        for (const auto& [object, instanceID] : doomed)
            if (FindInInstanceIDMap(instanceID, false) == object)
                Object::DeleteWithoutStore(object);
    }

    // Writes the file (run-time objects made with m_Builder may be deleted afterwards).
    std::string WriteFile(AssetFileWriter& writer, const std::string& name)
    {
        const std::string path = m_Folder.Join(name);
        EXPECT_TRUE(writer.WriteFile(path.c_str())) << path;
        return path;
    }

    // Loads path IDs 1..count and integrates them; the instance IDs by path ID - 1.
    std::vector<InstanceID> Load(const std::string& path, int64_t count, LoadKind kind)
    {
        std::vector<int64_t> pathIDs;
        for (int64_t pathID = 1; pathID <= count; ++pathID)
            pathIDs.push_back(pathID);
        std::vector<InstanceID> instanceIDs(static_cast<size_t>(count), 0);
        EXPECT_FALSE(GetObjectStore().LoadFileObjects(String(path.c_str()), pathIDs.data(), instanceIDs.data(), count,
                                                      kind == LoadKind::kScene, nullptr));
        m_Loaded.insert(m_Loaded.end(), instanceIDs.begin(), instanceIDs.end());
        AwakeOrderQueue queue(kMemTempAlloc);
        GetObjectStore().DropAllPending(queue);
        queue.RegisterInstanceIDs();
        queue.AwakeAll(kAwakeModeLoadedFromFile, true);
        return instanceIDs;
    }

    template<class T>
    static T* Find(InstanceID instanceID)
    {
        Object* object = GetInstanceIDMap()->Find(instanceID);
        if (object == nullptr || !object->IsDerivedFrom(T::GetStaticTypeRecord()))
            return nullptr;
        return static_cast<T*>(object);
    }

    GameObjectBuilder m_Builder;

private:
    static void AddOnce(std::vector<Object*>& list, Object* object)
    {
        for (Object* present : list)
            if (present == object)
                return;
        list.push_back(object);
    }

    std::vector<InstanceID> m_Loaded;
};
} // namespace morix::test
