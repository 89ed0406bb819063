// A scene with a script component, written with the asset-file writer and read on a loading
// thread through the object store: the script resolves its class there (attached to the
// runtime for it), the behaviour is bound to it as it is produced, and once the main thread
// integrates the objects the script's callbacks run as for any loaded scene. A behaviour's
// script fields read back with the binary read while the script's layout is the stored one,
// and along the stored tree once it changed.
#include "Runtime/Mono/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <cstring>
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
#include "Runtime/Mono/ManagedArrays.h"
#include "Runtime/Mono/ManagedClassTable.h"
#include "Runtime/Mono/ManagedClasses.h"
#include "Runtime/Mono/ManagedStrings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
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

AssetFileObjectOptions At(int64_t pathID)
{
    AssetFileObjectOptions options;
    options.pathID = pathID;
    return options;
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

// A scene whose script component has fields, written with the script "SceneFields" and read
// back with the script's class as storedClass says: the script asset stored names that class.
class ScriptFieldSceneTest : public ScriptSceneLoadTest
{
protected:
    static constexpr int64_t kBehaviourPathID = 4;
    static constexpr int64_t kTargetPathID = 5;

    std::string WriteFieldScene(const char* storedClass)
    {
        MonoScript* script = CreateMonoScriptForClass(test::SerializedClass("SceneFields"));
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetIsActiveInternal(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        gameObject->AppendComponentPair(transform);
        MonoBehaviour* behaviour = Produce<MonoBehaviour>();
        behaviour->Reset();
        gameObject->AppendComponentPair(behaviour);
        behaviour->SetScript(script->GetInstanceID());
        // A game object without components: its awake adds the transform it lacks.
        GameObject* target = Produce<GameObject>();
        target->Reset();
        target->SetName("Target");

        test::ScriptInstance fields(behaviour->GetInstance(), test::SerializedClass("SceneFields"));
        fields.SetValue<int32_t>("count", 7);
        fields.SetObject("label", NewManagedString("seven"));
        fields.SetObject("target", GetOrCreateManagedObject(target));
        MonoArray* points = NewManagedArray(GetEngineClass(kEngineClassVector3), 12, 2);
        const float coordinates[6] = {1, 2, 3, 4, 5, 6};
        std::memcpy(ManagedArrayElementAddress(points, 0, 12), coordinates, sizeof(coordinates));
        fields.SetObject("points", points);
        test::ScriptInstance nested("Nested");
        nested.SetValue<int32_t>("number", 3);
        fields.SetObject("nested", nested.Get());

        AssetFileWriter writer;
        const int16_t scriptIndex = writer.AddScriptReference(0, 1);
        EXPECT_EQ(writer.AddObject(*transform, At(2)), 2);
        EXPECT_EQ(writer.AddObject(*gameObject, At(3)), 3);
        AssetFileObjectOptions options;
        options.pathID = kBehaviourPathID;
        options.scriptTypeIndex = scriptIndex;
        EXPECT_EQ(writer.AddObject(*behaviour, options), kBehaviourPathID);
        EXPECT_EQ(writer.AddObject(*target, At(kTargetPathID)), kTargetPathID);
        // The behaviour's bytes are written: the script asset may name another class now.
        script->InitFromClass(test::SerializedClass(storedClass));
        EXPECT_EQ(writer.AddObject(*script, At(1)), 1);
        const std::string path = m_Folder.Join("fields.assets");
        EXPECT_TRUE(writer.WriteFile(path.c_str()));

        gameObject->GetComponentContainerInternal().clear();
        for (Object* object : {static_cast<Object*>(behaviour), static_cast<Object*>(transform), static_cast<Object*>(gameObject),
                               static_cast<Object*>(target), static_cast<Object*>(script)})
        {
            if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
                static_cast<Component*>(object)->SetGameObjectInternal(nullptr);
            Object::Delete(object);
        }
        return path;
    }

    // Loads the scene's objects on the main thread, the game object first, so that its
    // component is made before the script has its class and is bound to it before its own
    // read; instanceIDs[i] is the object of path ID i + 1. Answers the behaviour's stored
    // type's layout state (0: read with the binary read).
    int32_t LoadFieldScene(const std::string& path, InstanceID (&instanceIDs)[5])
    {
        int64_t pathIDs[] = {3, 1, 2, kBehaviourPathID, kTargetPathID};
        InstanceID loaded[5] = {};
        EXPECT_FALSE(GetObjectStore().LoadFileObjects(String(path.c_str()), pathIDs, loaded, 5, true, nullptr));
        for (int i = 0; i < 5; ++i)
            instanceIDs[pathIDs[i] - 1] = loaded[i];
        AwakeOrderQueue queue(kMemTempAlloc);
        GetObjectStore().DropAllPending(queue);
        queue.RegisterInstanceIDs();
        queue.AwakeAll(kAwakeModeLoadedFromFile, true);
        const AssetFile* file = GetObjectStore().GetFileForPath(String(path.c_str()));
        if (file == nullptr)
            return -2;
        for (const SerializedType& type : file->GetTypes())
            if (type.GetClassID() == 114)
                return type.GetLayoutState();
        return -2;
    }

    static void DestroyScene(InstanceID (&instanceIDs)[5])
    {
        if (GameObject* gameObject = Loaded<GameObject>(instanceIDs[2]))
            DestroyObjectImmediate(gameObject);
        if (GameObject* target = Loaded<GameObject>(instanceIDs[4]))
            DestroyObjectImmediate(target);
        if (MonoScript* script = Loaded<MonoScript>(instanceIDs[0]))
            Object::Delete(script);
    }
};
} // namespace

// The stored type of the behaviour is its script's: the script's fields are part of the layout
// compared, so the unchanged script takes the binary read, and every field comes back.
TEST_F(ScriptFieldSceneTest, UnchangedScriptFieldsTakeTheBinaryRead)
{
    test::ScopedScriptingManager scope;
    const std::string path = WriteFieldScene("SceneFields");
    InstanceID instanceIDs[5] = {};
    EXPECT_EQ(LoadFieldScene(path, instanceIDs), 0) << "the stored tree equals the script's layout";
    MonoBehaviour* behaviour = Loaded<MonoBehaviour>(instanceIDs[3]);
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    test::ScriptInstance fields(behaviour->GetInstance(), test::SerializedClass("SceneFields"));
    EXPECT_EQ(fields.Value<int32_t>("count"), 7);
    EXPECT_EQ(fields.Text("label"), "seven");
    EXPECT_EQ(GetInstanceIDOfManagedObject(fields.Object("target")), instanceIDs[4]);
    MonoArray* points = static_cast<MonoArray*>(fields.Object("points"));
    ASSERT_EQ(ManagedArrayLength(points), 2);
    EXPECT_EQ(static_cast<const float*>(ManagedArrayElementAddress(points, 1, 12))[2], 6.0f);
    test::ScriptInstance nested(fields.Object("nested"), test::SerializedClass("Nested"));
    EXPECT_EQ(nested.Value<int32_t>("number"), 3);
    DestroyScene(instanceIDs);
}

// The script's fields changed since the scene was written: the stored tree differs from the
// script's layout and the behaviour reads along it.
TEST_F(ScriptFieldSceneTest, ChangedScriptLayoutTakesTheTolerantRead)
{
    test::ScopedScriptingManager scope;
    const std::string path = WriteFieldScene("SceneFieldsChanged");
    InstanceID instanceIDs[5] = {};
    EXPECT_EQ(LoadFieldScene(path, instanceIDs), 1) << "the stored tree is not the changed script's layout";
    MonoBehaviour* behaviour = Loaded<MonoBehaviour>(instanceIDs[3]);
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(GetManagedClassName(behaviour->GetScriptClass()), std::string("SceneFieldsChanged"));
    // The fields read by name: the count widened, the reference resolved, the added field
    // keeps its default.
    test::ScriptInstance fields(behaviour->GetInstance(), test::SerializedClass("SceneFieldsChanged"));
    EXPECT_EQ(fields.Value<int64_t>("count"), 7);
    EXPECT_EQ(fields.Text("label"), "seven");
    EXPECT_EQ(GetInstanceIDOfManagedObject(fields.Object("target")), instanceIDs[4]);
    EXPECT_EQ(fields.Value<int32_t>("added"), 5);
    DestroyScene(instanceIDs);
}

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
