// A scene with a script component, written with the asset-file writer and read on a loading
// thread through the object store: the script resolves its class there (attached to the
// runtime for it), the behaviour is bound to it as it is produced, and once the main thread
// integrates the objects the script's callbacks run as for any loaded scene.
#include "Runtime/Mono/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Foundation/Threads/MainThread.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace
{
std::vector<bool> s_CachesMadeOnMainThread;
void RecordCacheThread(void*, intptr_t) { s_CachesMadeOnMainThread.push_back(CurrentThreadIsMainThread()); }

template<class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

template<class T>
T* Loaded(InstanceID instanceID)
{
    Object* object = FindInInstanceIDMap(instanceID, false);
    return object != nullptr && object->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(object) : nullptr;
}

class ScriptSceneLoadTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
        test::RegisterScriptHooks();
        test::TakeScriptLog();
    }
    void TearDown() override { DestroyObjectStore(); }

    // The script asset, a game object with a transform and the script component, in that order.
    std::string WriteScene()
    {
        MonoScript* script = CreateMonoScriptForClass(test::ScriptClass("LifeCycleRecorder"));
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetName("Scripted");
        gameObject->SetIsActiveInternal(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        gameObject->AppendComponentPair(transform);
        MonoBehaviour* behaviour = Produce<MonoBehaviour>();
        behaviour->Reset();
        gameObject->AppendComponentPair(behaviour);
        behaviour->SetScript(script->GetInstanceID());

        AssetFileWriter writer;
        EXPECT_EQ(writer.AddObject(*script), 1);
        const int16_t scriptIndex = writer.AddScriptReference(0, 1);
        EXPECT_EQ(writer.AddObject(*transform), 2);
        EXPECT_EQ(writer.AddObject(*gameObject), 3);
        AssetFileObjectOptions options;
        options.scriptTypeIndex = scriptIndex;
        EXPECT_EQ(writer.AddObject(*behaviour, options), 4);
        const std::string path = m_Folder.Join("scripted.assets");
        EXPECT_TRUE(writer.WriteFile(path.c_str()));

        gameObject->GetComponentContainerInternal().clear();
        for (Object* object : {static_cast<Object*>(behaviour), static_cast<Object*>(transform), static_cast<Object*>(gameObject),
                               static_cast<Object*>(script)})
        {
            if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
                static_cast<Component*>(object)->SetGameObjectInternal(nullptr);
            Object::Delete(object);
        }
        return path;
    }
};
} // namespace

TEST_F(ScriptSceneLoadTest, ScriptComponentsLoadThroughTheLoadingThread)
{
    test::ScopedScriptingManager scope;
    test::ScriptFrames frames;
    const std::string path = WriteScene();
    EXPECT_EQ(test::TakeScriptLog(), "ctor");

    s_CachesMadeOnMainThread.clear();
    GetEngineCallbacks().scriptClassCached.Register(&RecordCacheThread);
    int64_t pathIDs[] = {1, 2, 3, 4};
    InstanceID instanceIDs[4] = {};
    bool failed = true;
    std::thread loader([&] { failed = GetObjectStore().LoadFileObjects(String(path.c_str()), pathIDs, instanceIDs, 4, true, nullptr); });
    loader.join();
    GetEngineCallbacks().scriptClassCached.Unregister(&RecordCacheThread);
    ASSERT_FALSE(failed);
    EXPECT_EQ(s_CachesMadeOnMainThread, std::vector<bool>{false}) << "the script's class was resolved on the loading thread";
    EXPECT_EQ(test::TakeScriptLog(), "ctor") << "the behaviour got its instance as it was produced";

    AwakeOrderQueue queue(kMemTempAlloc);
    GetObjectStore().DropAllPending(queue);
    queue.RegisterInstanceIDs();
    queue.AwakeAll(kAwakeModeLoadedFromFile, true);
    EXPECT_EQ(test::TakeScriptLog(), "Awake OnEnable");

    MonoScript* script = Loaded<MonoScript>(instanceIDs[0]);
    MonoBehaviour* behaviour = Loaded<MonoBehaviour>(instanceIDs[3]);
    GameObject* gameObject = Loaded<GameObject>(instanceIDs[2]);
    ASSERT_NE(script, nullptr);
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(gameObject, nullptr);
    EXPECT_EQ(behaviour->GetScriptInstanceID(), script->GetInstanceID());
    EXPECT_EQ(behaviour->GetScriptCache(), script->GetScriptCache()) << "the script and its component share one cache";
    EXPECT_EQ(MonoScriptCache::GetRefCount(*script->GetScriptCache()), 3);
    EXPECT_EQ(behaviour->GetGameObjectPtr(), gameObject);

    frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "Start FixedUpdate fixed Update update LateUpdate late rendered");
    DestroyObjectImmediate(gameObject);
    EXPECT_EQ(test::TakeScriptLog(), "OnDisable OnDestroy");
    Object::Delete(script);
}
} // namespace morix
