#pragma once
// A fresh scene manager and object store for a test, with build settings that list the given
// scene paths (build index i is the i-th path). Stop destroys what every loaded scene and the
// kept scene hold and leaves the process with a bare scene manager again. Main thread.

#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"

namespace morix::test
{
class BuildScenesWorld
{
public:
    void Start(std::initializer_list<const char*> scenePaths)
    {
        ASSERT_EQ(GetObjectStorePtr(), nullptr);
        SceneManager::DestroyInstance(nullptr);
        SceneManager::CreateInstance(nullptr);
        manager = &GetSceneManager();
        CreateObjectStore();
        settings = static_cast<BuildSettings*>(
            ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        dynamic_array<String> scenes(kMemTempAlloc);
        for (const char* path : scenePaths)
            scenes.push_back(String(path));
        settings->SetScenes(scenes);
        SetGameManagerByIndex(kManagerSlotBuildSettings, settings);
    }

    void Stop()
    {
        if (manager == nullptr)
            return;
        for (Scene* scene : manager->scenes)
        {
            scene->DestroyRootGameObjects();
            scene->DestroyLevelManagers();
        }
        manager->GetDontDestroyOnLoadScene().DestroyRootGameObjects();
        SetGameManagerByIndex(kManagerSlotBuildSettings, nullptr);
        Object::Delete(settings);
        SceneManager::DestroyInstance(nullptr);
        DestroyObjectStore();
        SceneManager::CreateInstance(nullptr);
        manager = nullptr;
        settings = nullptr;
    }

    SceneManager* manager = nullptr;
    BuildSettings* settings = nullptr;
};
} // namespace morix::test
