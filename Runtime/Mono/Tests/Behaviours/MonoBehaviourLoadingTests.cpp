// A scene with a script component, written with the asset-file writer and read on a loading
// thread through the object store: the script resolves its class there (attached to the
// runtime for it), the behaviour is bound to it as it is produced, and once the main thread
// integrates the objects the script's callbacks run as for any loaded scene. A behaviour's
// script fields read back with the binary read while the script's layout is the stored one,
// and along the stored tree once it changed.
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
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
    // The scene's objects; instance IDs and path IDs are kept in this order.
    enum Role
    {
        kScript,
        kTransform,
        kGameObject,
        kBehaviour,
        kTarget,
        kRoleCount,
    };
    using PathIDs = int64_t[kRoleCount];
    using InstanceIDs = InstanceID[kRoleCount];
    static constexpr PathIDs kScriptFirst = {1, 2, 3, 4, 5};
    // The component precedes its script asset in the file.
    static constexpr PathIDs kBehaviourFirst = {5, 2, 3, 1, 4};

    // With a script file name the script asset is written to a file of its own, which the
    // scene names as an external.
    std::string WriteFieldScene(const char* storedClass, const PathIDs& pathIDs = kScriptFirst, const char* fileName = "fields.assets",
                                const char* scriptFileName = nullptr)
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
        AssetFileWriter scriptWriter;
        const std::string scriptPath = scriptFileName != nullptr ? m_Folder.Join(scriptFileName) : std::string();
        int32_t scriptFileID = 0;
        if (scriptFileName != nullptr)
        {
            scriptFileID = writer.AddExternal(scriptPath.c_str());
            writer.MapExternalReference(script->GetInstanceID(), scriptPath.c_str(), pathIDs[kScript]);
        }
        const int16_t scriptIndex = writer.AddScriptReference(scriptFileID, pathIDs[kScript]);
        EXPECT_EQ(writer.AddObject(*transform, At(pathIDs[kTransform])), pathIDs[kTransform]);
        EXPECT_EQ(writer.AddObject(*gameObject, At(pathIDs[kGameObject])), pathIDs[kGameObject]);
        AssetFileObjectOptions options;
        options.pathID = pathIDs[kBehaviour];
        options.scriptTypeIndex = scriptIndex;
        EXPECT_EQ(writer.AddObject(*behaviour, options), pathIDs[kBehaviour]);
        EXPECT_EQ(writer.AddObject(*target, At(pathIDs[kTarget])), pathIDs[kTarget]);
        // The behaviour's bytes are written: the script asset may name another class now.
        script->InitFromClass(test::SerializedClass(storedClass));
        AssetFileWriter& scriptHolder = scriptFileName != nullptr ? scriptWriter : writer;
        EXPECT_EQ(scriptHolder.AddObject(*script, At(pathIDs[kScript])), pathIDs[kScript]);
        if (scriptFileName != nullptr)
        {
            EXPECT_TRUE(scriptWriter.WriteFile(scriptPath.c_str()));
        }
        const std::string path = m_Folder.Join(fileName);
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

    // Reads the listed objects of the scene in that order (on a thread of its own when asked,
    // as the loading thread does), then integrates them on the main thread. Answers the
    // behaviour's stored type's layout state (0: read with the binary read).
    int32_t LoadFieldScene(const std::string& path, const PathIDs& pathIDs, const std::vector<Role>& order, bool onLoadingThread,
                           InstanceIDs& instanceIDs)
    {
        std::vector<int64_t> listed;
        for (Role role : order)
            listed.push_back(pathIDs[role]);
        std::vector<InstanceID> loaded(listed.size(), 0);
        bool failed = true;
        const auto load = [&] {
            failed = GetObjectStore().LoadFileObjects(String(path.c_str()), listed.data(), loaded.data(),
                                                      static_cast<int64_t>(listed.size()), true, nullptr);
        };
        if (onLoadingThread)
            std::thread(load).join();
        else
            load();
        EXPECT_FALSE(failed);
        for (size_t i = 0; i < order.size(); ++i)
            instanceIDs[order[i]] = loaded[i];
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

    // The game object first, so that its component is made before the script has its class
    // and is bound to it before its own read.
    int32_t LoadFieldScene(const std::string& path, InstanceIDs& instanceIDs)
    {
        return LoadFieldScene(path, kScriptFirst, {kGameObject, kScript, kTransform, kBehaviour, kTarget}, false, instanceIDs);
    }

    // The fields WriteFieldScene gave the behaviour, read back into the script "SceneFields".
    static void ExpectSceneFields(const InstanceIDs& instanceIDs)
    {
        MonoBehaviour* behaviour = Loaded<MonoBehaviour>(instanceIDs[kBehaviour]);
        ASSERT_NE(behaviour, nullptr);
        ASSERT_NE(behaviour->GetInstance(), nullptr);
        test::ScriptInstance fields(behaviour->GetInstance(), test::SerializedClass("SceneFields"));
        EXPECT_EQ(fields.Value<int32_t>("count"), 7);
        EXPECT_EQ(fields.Text("label"), "seven");
        EXPECT_EQ(GetInstanceIDOfManagedObject(fields.Object("target")), instanceIDs[kTarget]);
        MonoArray* points = static_cast<MonoArray*>(fields.Object("points"));
        ASSERT_EQ(ManagedArrayLength(points), 2);
        EXPECT_EQ(static_cast<const float*>(ManagedArrayElementAddress(points, 1, 12))[2], 6.0f);
        test::ScriptInstance nested(fields.Object("nested"), test::SerializedClass("Nested"));
        EXPECT_EQ(nested.Value<int32_t>("number"), 3);
    }

    // The same fields read by name into "SceneFieldsChanged": the count widened, the reference
    // resolved, the added field keeps its default.
    static void ExpectChangedSceneFields(const InstanceIDs& instanceIDs)
    {
        MonoBehaviour* behaviour = Loaded<MonoBehaviour>(instanceIDs[kBehaviour]);
        ASSERT_NE(behaviour, nullptr);
        ASSERT_NE(behaviour->GetInstance(), nullptr);
        EXPECT_EQ(GetManagedClassName(behaviour->GetScriptClass()), std::string("SceneFieldsChanged"));
        test::ScriptInstance fields(behaviour->GetInstance(), test::SerializedClass("SceneFieldsChanged"));
        EXPECT_EQ(fields.Value<int64_t>("count"), 7);
        EXPECT_EQ(fields.Text("label"), "seven");
        EXPECT_EQ(GetInstanceIDOfManagedObject(fields.Object("target")), instanceIDs[kTarget]);
        EXPECT_EQ(fields.Value<int32_t>("added"), 5);
    }

    static void DestroyScene(InstanceIDs& instanceIDs)
    {
        if (GameObject* gameObject = Loaded<GameObject>(instanceIDs[kGameObject]))
            DestroyObjectImmediate(gameObject);
        if (GameObject* target = Loaded<GameObject>(instanceIDs[kTarget]))
            DestroyObjectImmediate(target);
        if (MonoScript* script = Loaded<MonoScript>(instanceIDs[kScript]))
            Object::Delete(script);
    }
};

// The stored type of the behaviour is its script's: the script's fields are part of the layout
// compared, so the unchanged script takes the binary read, and every field comes back.
TEST_F(ScriptFieldSceneTest, UnchangedScriptFieldsTakeTheBinaryRead)
{
    test::ScopedScriptingManager scope;
    const std::string path = WriteFieldScene("SceneFields");
    InstanceIDs instanceIDs = {};
    EXPECT_EQ(LoadFieldScene(path, instanceIDs), 0) << "the stored tree equals the script's layout";
    ExpectSceneFields(instanceIDs);
    DestroyScene(instanceIDs);
}

// The script's fields changed since the scene was written: the stored tree differs from the
// script's layout and the behaviour reads along it.
TEST_F(ScriptFieldSceneTest, ChangedScriptLayoutTakesTheTolerantRead)
{
    test::ScopedScriptingManager scope;
    const std::string path = WriteFieldScene("SceneFieldsChanged");
    InstanceIDs instanceIDs = {};
    EXPECT_EQ(LoadFieldScene(path, instanceIDs), 1) << "the stored tree is not the changed script's layout";
    ExpectChangedSceneFields(instanceIDs);
    DestroyScene(instanceIDs);
}

// A stored tree that no longer names a script field (its name damaged in the file) reads the
// behaviour with that field at its default: one warning names the script's class, the file and
// the field, and the other fields come back.
TEST_F(ScriptFieldSceneTest, AScriptFieldTheStoredTreeDoesNotNameIsWarnedOfWithTheScriptsClass)
{
    test::ScopedScriptingManager scope;
    const std::string path = WriteFieldScene("SceneFields");
    std::string bytes = test::TempFolder::ReadFile(path);
    // The field's name is held once, in the tree's own strings.
    const std::string name("count", 6);
    const size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(name, at + 1), std::string::npos);
    bytes[at + 1] = 'O';
    m_Folder.WriteFile("fields.assets", bytes);

    test::LogCapture log;
    InstanceIDs instanceIDs = {};
    EXPECT_EQ(LoadFieldScene(path, instanceIDs), 1);
    MonoBehaviour* behaviour = Loaded<MonoBehaviour>(instanceIDs[kBehaviour]);
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    test::ScriptInstance fields(behaviour->GetInstance(), test::SerializedClass("SceneFields"));
    EXPECT_EQ(fields.Value<int32_t>("count"), 0);
    EXPECT_EQ(fields.Text("label"), "seven");
    EXPECT_EQ(GetInstanceIDOfManagedObject(fields.Object("target")), instanceIDs[kTarget]);
    // (The target game object's awake adds the transform it lacks, and says so.)
    std::vector<std::string> layouts;
    for (const std::string& message : log.Messages())
        if (message.find("stored layout") != std::string::npos)
            layouts.push_back(message);
    EXPECT_EQ(layouts,
              std::vector<std::string>{"The stored layout of MonoBehaviour (script Morix.Tests.Serialized.SceneFields) in \"" + path +
                                       "\" differs from the one this player reads, and its objects keep their defaults "
                                       "where it does: 'count' (int) is not stored."});
    DestroyScene(instanceIDs);
}

// Objects are read in file order, and a file may hold a script component before its script
// asset: the component still gets its stored fields, through the read its layout calls for,
// whichever comes first and on either thread.
TEST_F(ScriptFieldSceneTest, ComponentsReadBeforeTheirScriptKeepTheirFields)
{
    struct Case
    {
        const char* name;
        const PathIDs& pathIDs;
        bool onLoadingThread;
        const char* storedClass;
        int32_t layoutState;
        bool scriptInOtherFile = false;
    };
    const Case cases[] = {
        {"script first, main thread", kScriptFirst, false, "SceneFields", 0},
        {"script first, loading thread", kScriptFirst, true, "SceneFields", 0},
        {"behaviour first, main thread", kBehaviourFirst, false, "SceneFields", 0},
        {"behaviour first, loading thread", kBehaviourFirst, true, "SceneFields", 0},
        {"behaviour first, changed script, main thread", kBehaviourFirst, false, "SceneFieldsChanged", 1},
        {"behaviour first, changed script, loading thread", kBehaviourFirst, true, "SceneFieldsChanged", 1},
        {"script in a file not loaded, loading thread", kBehaviourFirst, true, "SceneFields", 0, true},
    };
    test::ScopedScriptingManager scope;
    int fileNumber = 0;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const std::string fileName = "order" + std::to_string(fileNumber) + ".assets";
        const std::string scriptFileName = "scripts" + std::to_string(fileNumber++) + ".assets";
        const std::string path = WriteFieldScene(entry.storedClass, entry.pathIDs, fileName.c_str(),
                                                 entry.scriptInOtherFile ? scriptFileName.c_str() : nullptr);
        // File order: ascending path IDs.
        std::vector<Role> order = {kTransform, kGameObject, kBehaviour, kTarget};
        if (!entry.scriptInOtherFile)
            order.push_back(kScript);
        std::sort(order.begin(), order.end(), [&](Role a, Role b) { return entry.pathIDs[a] < entry.pathIDs[b]; });
        InstanceIDs instanceIDs = {};
        if (entry.scriptInOtherFile)
            instanceIDs[kScript] =
                GetObjectStore().InstanceIDForFileObject(String(m_Folder.Join(scriptFileName).c_str()), entry.pathIDs[kScript]);
        s_CachesMadeOnMainThread.clear();
        GetEngineCallbacks().scriptClassCached.Register(&RecordCacheThread);
        EXPECT_EQ(LoadFieldScene(path, entry.pathIDs, order, entry.onLoadingThread, instanceIDs), entry.layoutState);
        GetEngineCallbacks().scriptClassCached.Unregister(&RecordCacheThread);
        EXPECT_EQ(s_CachesMadeOnMainThread, std::vector<bool>{!entry.onLoadingThread}) << "the script resolved its class as it was read";
        if (entry.layoutState == 0)
            ExpectSceneFields(instanceIDs);
        else
            ExpectChangedSceneFields(instanceIDs);
        DestroyScene(instanceIDs);
    }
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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
