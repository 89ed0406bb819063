// The awake order of objects that become ready together, recorded in the scripts' log by the
// scripts' Awake and by native classes that log their AwakeFromLoad: a file written by the
// asset writer and loaded through the object store, and a game object's activation. A class
// derived from Transform wakes with the transforms, an asset class with the other assets, a
// component class with the other components, and behaviours last.
#include "Runtime/Serialization/AwakeOrderQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/BuildScenesWorld.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes entries such as Transform:3, the kind and then the awake mode. The scripts' own entries,
// such as AwakeLate, carry no mode.
void Record(const char* kind, AwakeFromLoadMode mode) { test::AddScriptLogEntry((std::string(kind) + ":" + std::to_string(mode)).c_str()); }

// Logs before it calls the base, so the entry marks where this object's awake begins among the
// others.
class RecordingTransform : public Transform
{
public:
    explicit RecordingTransform(MemoryLabel label) : Transform(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Record("Transform", mode);
        Transform::AwakeFromLoad(mode);
    }
};

class RecordingAsset : public NamedObject
{
public:
    explicit RecordingAsset(MemoryLabel label) : NamedObject(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Only the entry is made; the base class's awake is not called.
    void AwakeFromLoad(AwakeFromLoadMode mode) override { Record("Asset", mode); }
};

class RecordingComponent : public Behaviour
{
public:
    explicit RecordingComponent(MemoryLabel label) : Behaviour(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Record("Component", mode);
        Behaviour::AwakeFromLoad(mode);
    }
    // Both are empty, so enabling or disabling this component registers it nowhere.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Ties the class's own type record to its base's. The base decides the bucket a test class falls
// into, so a wrong base here would change the expected orders.
template<class T>
void Register(TypeRecord* base, const char* name, int32_t classID)
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&T::s_TypeRecord, base, name, classID, &ProduceObjectOfClass<T>, sizeof(T), false));
}

// The class IDs must differ from each other and from those of the other registered classes.
test::TestClassRegistration s_Classes([] {
    Register<RecordingTransform>(&Transform::s_TypeRecord, "RecordingTransform", 881101);
    Register<RecordingAsset>(&NamedObject::s_TypeRecord, "RecordingAsset", 881102);
    Register<RecordingComponent>(&Behaviour::s_TypeRecord, "RecordingComponent", 881103);
});

// The object comes back registered but not reset; the tests call Reset themselves where they need
// it.
template<class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// Holds a scripting manager and two scripts whose execution orders, 50 and -50, are the reverse of
// the order they are created in. A test can thus tell waking by execution order from waking by
// creation or file order.
class AwakeOrderTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
        m_Late = CreateMonoScriptForClass(test::ScriptClass("AwakeLate"));
        m_Late->SetExecutionOrder(50);
        m_Early = CreateMonoScriptForClass(test::ScriptClass("AwakeEarly"));
        m_Early->SetExecutionOrder(-50);
        // Empties the log, so that entries made during the set-up do not reach a test's
        // expectation.
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        // The fixture's members outlive TearDown, so the scripting manager is still there when the
        // scripts are deleted.
        DestroyObjectStore();
        Object::Delete(m_Late);
        Object::Delete(m_Early);
    }

    test::ScopedScriptingManager m_Scripting;
    MonoScript* m_Late = nullptr;
    MonoScript* m_Early = nullptr;
};

// Lower buckets wake first: game objects 1, transforms 2, assets 7, components 14, behaviours 17.
// The recording classes have no buckets of their own and land in those of their bases, and
// MonoScript shares the assets' bucket.
TEST(AwakeOrderBuckets, EngineAndTestClassesGoToTheBucketsOfTheirKind)
{
    EXPECT_EQ(GetAwakeOrderBucket(RecordingTransform::GetStaticTypeRecord()), 2);
    EXPECT_EQ(GetAwakeOrderBucket(RecordingAsset::GetStaticTypeRecord()), 7);
    EXPECT_EQ(GetAwakeOrderBucket(RecordingComponent::GetStaticTypeRecord()), 14);
    EXPECT_EQ(GetAwakeOrderBucket(MonoBehaviour::GetStaticTypeRecord()), 17);
    EXPECT_EQ(GetAwakeOrderBucket(MonoScript::GetStaticTypeRecord()), 7);
    EXPECT_EQ(GetAwakeOrderBucket(GameObject::GetStaticTypeRecord()), 1);
}

// Loaded objects wake kind by kind, each kind by ascending instance ID, with mode 3: the
// behaviours in file order whatever their scripts' execution orders.
TEST_F(AwakeOrderTest, ALoadedFileWakesByKindThenByInstanceID)
{
    GameObject* gameObject = Produce<GameObject>();
    gameObject->Reset();
    // The flag is set directly instead of through Activate, because this object exists only to be
    // written to the file as an active one.
    gameObject->SetIsActiveInternal(true);
    RecordingTransform* transform = Produce<RecordingTransform>();
    transform->Reset();
    gameObject->AppendComponentPair(transform);
    MonoBehaviour* late = Produce<MonoBehaviour>();
    late->Reset();
    gameObject->AppendComponentPair(late);
    late->SetScript(m_Late->GetInstanceID());
    RecordingComponent* component = Produce<RecordingComponent>();
    component->Reset();
    gameObject->AppendComponentPair(component);
    MonoBehaviour* early = Produce<MonoBehaviour>();
    early->Reset();
    gameObject->AppendComponentPair(early);
    early->SetScript(m_Early->GetInstanceID());
    RecordingAsset* asset = Produce<RecordingAsset>();

    AssetFileWriter writer;
    // Objects get path IDs 1, 2, 3 and so on in the order they are added. The transform (7) and
    // the game object (8) come last on purpose: by ID alone the component (3) would wake first, so
    // only the buckets can produce the expected order.
    EXPECT_EQ(writer.AddObject(*m_Late), 1);
    EXPECT_EQ(writer.AddObject(*m_Early), 2);
    // The second argument is the path ID the script was just given, 1 for late and 2 for early.
    // The returned index goes into the options of the behaviour that uses the script.
    const int16_t lateIndex = writer.AddScriptReference(0, 1);
    const int16_t earlyIndex = writer.AddScriptReference(0, 2);
    EXPECT_EQ(writer.AddObject(*component), 3);
    AssetFileObjectOptions lateOptions;
    lateOptions.scriptTypeIndex = lateIndex;
    EXPECT_EQ(writer.AddObject(*late, lateOptions), 4);
    AssetFileObjectOptions earlyOptions;
    earlyOptions.scriptTypeIndex = earlyIndex;
    EXPECT_EQ(writer.AddObject(*early, earlyOptions), 5);
    EXPECT_EQ(writer.AddObject(*asset), 6);
    EXPECT_EQ(writer.AddObject(*transform), 7);
    EXPECT_EQ(writer.AddObject(*gameObject), 8);
    const std::string path = m_Folder.Join("ordered.assets");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    // The links between the game object and its components are cut on both sides, so that each
    // object can be deleted on its own below.
    gameObject->GetComponentContainerInternal().clear();
    for (Object* object : std::initializer_list<Object*>{late, early, component, transform})
        static_cast<Component*>(object)->SetGameObjectInternal(nullptr);
    for (Object* object : std::initializer_list<Object*>{late, early, component, transform, gameObject, asset})
        Object::Delete(object);
    // Whatever building and deleting the originals has logged is thrown away before the load.
    test::TakeScriptLog();

    // The results line up with the path IDs: index 0 is the component, 1 the late behaviour, 2 the
    // early one, 3 the asset, 4 the transform and 5 the game object. The clean-up below relies on
    // these positions.
    int64_t pathIDs[] = {3, 4, 5, 6, 7, 8};
    InstanceID instanceIDs[6] = {};
    ASSERT_FALSE(GetObjectStore().LoadFileObjects(String(path.c_str()), pathIDs, instanceIDs, 6, true, nullptr));
    AwakeOrderQueue queue(kMemTempAlloc);
    // The loaded objects move from the store into the queue and are registered by ID before any of
    // them wakes.
    GetObjectStore().DropAllPending(queue);
    queue.RegisterInstanceIDs();
    // The one entry is the RecordingTransform, sorted in by its base class.
    EXPECT_EQ(queue.GetBucket(2).size(), 1u);
    test::TakeScriptLog();
    queue.AwakeSortedByInstanceID();
    // Buckets 2, 7, 14 and 17 give the order of the kinds. Within the last, the late behaviour has
    // path ID 4 and the early one 5, so late wakes first although its execution order is 50
    // against -50.
    EXPECT_EQ(test::TakeScriptLog(), "Transform:3 Asset:3 Component:3 AwakeLate AwakeEarly");

    // The scripts the behaviours named were loaded with them; they go too.
    std::vector<InstanceID> scripts;
    // The script IDs are read while the behaviours still exist, since destroying the game object
    // takes them along.
    for (InstanceID behaviourID : {instanceIDs[1], instanceIDs[2]})
        if (Object* behaviour = FindInInstanceIDMap(behaviourID, false))
            scripts.push_back(static_cast<MonoBehaviour*>(behaviour)->GetScriptInstanceID());
    if (Object* loaded = FindInInstanceIDMap(instanceIDs[5], false))
        DestroyObjectImmediate(loaded);
    // The asset and the scripts belong to no game object and are deleted one by one. A script that
    // was not found is entered as 0.
    for (InstanceID id : {instanceIDs[3], scripts.empty() ? 0 : scripts[0], scripts.size() < 2 ? 0 : scripts[1]})
        if (Object* loaded = FindInInstanceIDMap(id, false))
            Object::Delete(loaded);
}

// Activation wakes the components of the kinds in order with mode 8 and the behaviours by
// their scripts' execution orders.
TEST_F(AwakeOrderTest, ActivationWakesByKindAndBehavioursByExecutionOrder)
{
    test::TestObjects objects;
    // The game object starts inactive, so its components can be added and given scripts without
    // waking; Activate then wakes them together.
    GameObject* gameObject = objects.MakeGameObject(false);
    // The component is added before the transform and the late script before the early one, so the
    // expected log cannot come from the order of the component list.
    objects.MakeComponent<RecordingComponent>(gameObject)->Reset();
    for (MonoScript* script : {m_Late, m_Early})
    {
        MonoBehaviour* behaviour = objects.MakeComponent<MonoBehaviour>(gameObject);
        behaviour->Reset();
        behaviour->SetScript(script->GetInstanceID());
    }
    RecordingTransform* transform = objects.MakeComponent<RecordingTransform>(gameObject);
    transform->Reset();
    test::TakeScriptLog();
    gameObject->Activate();
    // Here -50 goes before 50, the reverse of the behaviours' order in a loaded file.
    EXPECT_EQ(test::TakeScriptLog(), "Transform:8 Component:8 AwakeEarly AwakeLate");
}
// Build index 0 is a scene file of one game object: its transform, then a behaviour whose script
// runs late (order 50), then one whose script runs early (-50), so that the instance IDs the
// load gives and the execution orders disagree.
class SceneAwakeOrderTest : public AwakeOrderTest
{
protected:
    void SetUp() override
    {
        AwakeOrderTest::SetUp();
        // The base fixture has made an object store, which must go before the world starts up. The
        // two scripts stay alive, because WriteScene needs them.
        DestroyObjectStore();
        m_World.Start({"Assets/Ordered.morix"});
    }
    void TearDown() override
    {
        // The scripts the scene loaded go too, or later tests would find them.
        dynamic_array<Object*> scripts(kMemTempAlloc);
        // The list is taken before the world stops and kept as IDs, since stopping may delete some
        // of the scripts. The fixture's own two are left out, because the base TearDown deletes
        // them.
        Object::FindAllOfType(MonoScript::GetStaticTypeRecord(), scripts, false);
        dynamic_array<InstanceID> loaded(kMemTempAlloc);
        for (Object* script : scripts)
            if (script != m_Late && script != m_Early)
                loaded.push_back(script->GetInstanceID());
        m_World.Stop();
        for (InstanceID instanceID : loaded)
            if (Object* script = FindInInstanceIDMap(instanceID, false))
                Object::Delete(script);
        AwakeOrderTest::TearDown();
    }

    // Writes the scripts as 1 and 2, the transform as 3, the late behaviour as 4, the early one as
    // 5 and the game object as 6, then deletes the originals so that only the loaded copies can
    // log.
    void WriteScene(const std::string& path)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetIsActiveInternal(true);
        RecordingTransform* transform = Produce<RecordingTransform>();
        transform->Reset();
        gameObject->AppendComponentPair(transform);
        MonoBehaviour* late = Produce<MonoBehaviour>();
        late->Reset();
        gameObject->AppendComponentPair(late);
        late->SetScript(m_Late->GetInstanceID());
        MonoBehaviour* early = Produce<MonoBehaviour>();
        early->Reset();
        gameObject->AppendComponentPair(early);
        early->SetScript(m_Early->GetInstanceID());

        AssetFileWriter writer;
        EXPECT_EQ(writer.AddObject(*m_Late), 1);
        EXPECT_EQ(writer.AddObject(*m_Early), 2);
        AssetFileObjectOptions lateOptions;
        lateOptions.scriptTypeIndex = writer.AddScriptReference(0, 1);
        AssetFileObjectOptions earlyOptions;
        earlyOptions.scriptTypeIndex = writer.AddScriptReference(0, 2);
        EXPECT_EQ(writer.AddObject(*transform), 3);
        EXPECT_EQ(writer.AddObject(*late, lateOptions), 4);
        EXPECT_EQ(writer.AddObject(*early, earlyOptions), 5);
        EXPECT_EQ(writer.AddObject(*gameObject), 6);
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
        // As in the test above, the links are cut on both sides before the objects are deleted one
        // by one.
        gameObject->GetComponentContainerInternal().clear();
        for (Object* object : std::initializer_list<Object*>{late, early, transform})
            static_cast<Component*>(object)->SetGameObjectInternal(nullptr);
        for (Object* object : std::initializer_list<Object*>{late, early, transform, gameObject})
            Object::Delete(object);
    }

    test::BuildScenesWorld m_World;
};

// A scene load wakes its objects kind by kind and each kind by ascending instance ID: the
// behaviour written first wakes first, though its script runs later.
TEST_F(SceneAwakeOrderTest, ASceneLoadWakesByInstanceIDNotByExecutionOrder)
{
    const std::string path = m_Folder.Join("level0");
    WriteScene(path);
    // The load asks for level0, and the remap leads it to the file in the temporary folder. It
    // must be set before the load starts.
    GetObjectStore().SetPathRemap(String("level0"), String(path.c_str()));
    test::TakeScriptLog();
    AsyncOperation* operation = m_World.manager->LoadSceneByNameOrIndex(String(""), 0, SceneLoadMode::FirstScene, false);
    ASSERT_NE(operation, nullptr);
    // The load runs as a queued operation, so the log is complete only after this wait. The
    // operation is released after it, not before.
    GetPreloadQueue().WaitForAllOperations();
    operation->Release();
    // The late behaviour has the lower path ID, 4 against 5, and wakes first. The same two scripts
    // wake the other way round when a game object is activated.
    EXPECT_EQ(test::TakeScriptLog(), "Transform:3 AwakeLate AwakeEarly");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
