// Scenes written to real files with the asset-file writer and loaded through the loading
// queue and the object store: single, first-scene and additive loads, held-back activation,
// queued unloads (also of a scene a single-mode load dropped first) and pending loads
// dropped at quit, with what scripts hear recorded in order.
#include "Runtime/Assets/SceneLoadOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/AssetsModule.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/SceneLoadServices.h"
#include "Runtime/Assets/SceneObjectUnloading.h"
#include "Runtime/Assets/Tests/Fixtures/LoadingTestClasses.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SceneTestObjects.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A namespace-scope object takes the registration function during static initialization, so it has
// been handed over before the first test runs. The recorder class below is registered the same
// way.
test::TestClassRegistration s_LevelManagerClasses(&test::RegisterTestLevelManagerClasses);

// What scripts and the message recorder heard, in order, as plain text. It outlives a single test,
// so SetUp empties it, and tests clear it again just before the load they look at. It has no lock;
// the steps recorded from the loading thread go to s_Steps instead.
std::vector<std::string> s_Events;

// The mode is written as its number, and the expected strings rely on that: Single gives 0,
// Additive 1 and FirstScene 2. Loading a scene with handle 7 additively would record "loaded 7
// mode 1".
void ScriptLoaded(int32_t handle, SceneLoadMode mode)
{
    s_Events.push_back("loaded " + std::to_string(handle) + " mode " + std::to_string(static_cast<int32_t>(mode)));
}
void ScriptUnloaded(int32_t handle) { s_Events.push_back("unloaded " + std::to_string(handle)); }
// A handle of 0 stands for no scene. A single-mode load also reports 0 as the previous scene,
// because the old one has been dropped by the time the new one becomes active.
void ScriptActive(int32_t previous, int32_t next) { s_Events.push_back("active " + std::to_string(previous) + " " + std::to_string(next)); }
// Filled by position, so the order must match the struct's first three members: loaded, unloaded,
// active changed. Members after these keep their defaults.
const SceneScriptNotifications kScripts = {&ScriptLoaded, &ScriptUnloaded, &ScriptActive};

// A component that records the "OnLevelWasLoaded" messages it receives.
class LevelLoadRecorder : public Component
{
public:
    explicit LevelLoadRecorder(MemoryLabel label) : Component(label) {}
    static TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord LevelLoadRecorder::s_TypeRecord;

// The message carries the build index of the loaded scene in its value: a single-mode load of
// scene 2 records "level was loaded 2".
void RecordLevelWasLoaded(Object*, int, const MessageData& data) { s_Events.push_back("level was loaded " + std::to_string(data.value)); }

// Describes the recorder as a class derived from Component, so that ProduceObject can make one
// from its type record and a game object can hold it like any other component.
void RegisterLevelLoadRecorder()
{
    TypeRegistrationDesc desc = test::MakeClassDesc(&LevelLoadRecorder::s_TypeRecord, &Component::s_TypeRecord, "LevelLoadRecorder", 912401,
                                                    &ProduceObjectOfClass<LevelLoadRecorder>, sizeof(LevelLoadRecorder), false);
    // The handler is tied to the class's type record, so it is added from the class initialization
    // hook and not from the registration itself. The lambda captures nothing and reaches the table
    // through its global accessor.
    desc.initializeClass = [] {
        GetMessageHandlerTable().RegisterHandler(&LevelLoadRecorder::s_TypeRecord, kOnLevelWasLoadedMessage, &RecordLevelWasLoaded,
                                                 nullptr);
    };
    GetTypeRegistry().RegisterType(desc);
}
test::TestClassRegistration s_RecorderClass(&RegisterLevelLoadRecorder);

// A loaded bundle's scene, as the bundle registry would report it.
std::string s_BundleDataFile;
std::string s_BundleSharedAssets;
// Answers for the exact name "Bundled" and leaves the three outputs untouched for any other. The
// two file paths are read from the strings above at the time of the call, so a test has to fill
// them before it asks for the scene.
bool FindBundledScene(const String& nameOrPath, String& scenePath, String& dataFilePath, String& sharedAssetsPath)
{
    if (std::string(nameOrPath.c_str()) != "Bundled")
        return false;
    scenePath = String("Assets/Bundled.morix");
    dataFilePath = String(s_BundleDataFile.c_str());
    sharedAssetsPath = String(s_BundleSharedAssets.c_str());
    return true;
}

// The handle as text, with 0 for a null scene, which matches how the active-scene event writes "no
// scene".
std::string H(const Scene* scene) { return std::to_string(scene != nullptr ? scene->GetHandle() : 0); }

// Gives each test a new scene manager, object store and assets module, plus three scenes written
// to a temporary folder. Operations started through Load belong to the fixture, which releases
// them together.
class SceneLoadOperationTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        // An instance already exists here, since TearDown leaves one behind. It is replaced so
        // that no scene or handle of an earlier test carries over.
        SceneManager::DestroyInstance(nullptr);
        SceneManager::CreateInstance(nullptr);
        m_Manager = &GetSceneManager();
        // The store has to exist before the scenes are written, because WriteScene enters each
        // file in the store's path remap.
        CreateObjectStore();
        InitializeAssetsModule();
        s_Events.clear();
        SetSceneScriptNotifications(&kScripts);

        // Scene i is "Assets/Scene<i>.morix" with its data in "level<i>", a tree of i + 1 roots.
        m_Settings = static_cast<BuildSettings*>(
            ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        dynamic_array<String> scenes(kMemTempAlloc);
        for (int index = 0; index < 3; ++index)
        {
            // Index 2 becomes "Assets/Scene2.morix" with its data in "level2" and 3 roots. The
            // root counts differ on purpose: ExpectLoadedTrees can tell from the count alone which
            // scene was loaded.
            scenes.push_back(String(("Assets/Scene" + std::to_string(index) + ".morix").c_str()));
            WriteScene("level" + std::to_string(index), static_cast<size_t>(index) + 1);
        }
        m_Settings->SetScenes(scenes);
        // Loads by index pass an empty name, so the scene's path comes from this list: build index
        // 1 is reported as 'Assets/Scene1.morix'.
        SetGameManagerByIndex(kManagerSlotBuildSettings, m_Settings);
    }

    void TearDown() override
    {
        // A test that left early at a failed ASSERT still has its operations here. For the others
        // the list is already empty and this does nothing.
        ReleaseOperations();
        // Quit order: the loading thread stops, pending scene loads are dropped, then the
        // rest goes.
        CleanupAssetsModule();
        m_Manager->AbortPendingSceneLoads();
        // Scenes still loaded at the end own live objects. Roots and level managers are destroyed
        // while the scene manager and the object store still exist, as both are destroyed further
        // down.
        for (Scene* scene : m_Manager->scenes)
        {
            scene->DestroyRootGameObjects();
            scene->DestroyLevelManagers();
        }
        // Objects moved out by DontDestroyOnLoad live in a scene of their own and are cleared
        // separately from the list above.
        m_Manager->GetDontDestroyOnLoadScene().DestroyRootGameObjects();
        SetSceneScriptNotifications(nullptr);
        Object::Delete(m_Settings);
        SceneManager::DestroyInstance(nullptr);
        DestroyObjectStore();
        // Leaves a fresh manager behind, which is the state SetUp expects when it begins by
        // destroying the current instance.
        SceneManager::CreateInstance(nullptr);
    }

    // A root with one child per root, written with path IDs from firstPathID (1 when 0) and
    // mapped as dataFile.
    void WriteScene(const std::string& dataFile, size_t rootCount, int64_t firstPathID = 0)
    {
        std::vector<Transform*> made;
        AssetFileWriter writer;
        for (size_t index = 0; index < rootCount; ++index)
        {
            Transform* root = MakeTransform(made);
            Transform* child = MakeTransform(made);
            // The link is made by hand on both sides, the child's parent and the parent's child
            // list, because each of these calls changes one side. A file with half a link would
            // not load as a tree.
            child->SetParentInternal(root);
            root->GetChildrenInternal().push_back(child);
            root->SetSerializedLocalTRS(Vector3f(static_cast<float>(index), 0.0f, 0.0f), Quaternionf::identity(),
                                        Vector3f(1.0f, 1.0f, 1.0f));
        }
        // With firstPathID 0 the option stays 0 and the writer picks the IDs. Otherwise they count
        // up in the order root, child, root, child: two roots starting at -100 get -100, -99, -98
        // and -97.
        AssetFileObjectOptions options;
        options.pathID = firstPathID;
        for (Transform* transform : made)
        {
            EXPECT_NE(writer.AddObject(*transform, options), 0);
            if (firstPathID != 0)
                ++options.pathID;
        }
        // Writing the same dataFile name again goes to the same path, so a test can replace a
        // scene that SetUp wrote. The remap lets the loader ask for "level1" and get the file in
        // the temporary folder.
        const std::string path = m_Folder.Join(dataFile);
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        GetObjectStore().SetPathRemap(String(dataFile.c_str()), String(path.c_str()));
        // All links are cut in a first pass and the transforms deleted in a second, so none of
        // them still refers to another one when it is deleted. What the tests load later therefore
        // comes from the file and not from these objects.
        for (Transform* transform : made)
        {
            transform->GetChildrenInternal().clear();
            transform->SetParentInternal(nullptr);
        }
        for (Transform* transform : made)
            Object::DeleteWithoutStore(transform);
    }

    // A root game object named name with one child game object, both with transforms,
    // written to dataFile (mapped like the build's level files). The transforms come first
    // in the file, so the game objects' component lists find them read.
    void WriteGameObjectScene(const std::string& dataFile, const char* name)
    {
        GameObject* root = MakeGameObject(name);
        GameObject* child = MakeGameObject("Child");
        Transform* rootTransform = root->QueryTransform();
        Transform* childTransform = child->QueryTransform();
        childTransform->SetParentInternal(rootTransform);
        rootTransform->GetChildrenInternal().push_back(childTransform);
        AssetFileWriter writer;
        for (Object* object : {static_cast<Object*>(rootTransform), static_cast<Object*>(childTransform), static_cast<Object*>(root),
                               static_cast<Object*>(child)})
            EXPECT_NE(writer.AddObject(*object), 0);
        const std::string path = m_Folder.Join(dataFile);
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        GetObjectStore().SetPathRemap(String(dataFile.c_str()), String(path.c_str()));
        // With the link cut on both sides, root and child are destroyed as two independent
        // objects. Left linked, the child could go along with its root, and the next line but one
        // would then use a dead pointer.
        rootTransform->GetChildrenInternal().clear();
        childTransform->SetParentInternal(nullptr);
        DestroySceneObjectImmediate(root);
        DestroySceneObjectImmediate(child);
    }

    // Makes a registered game object with a reset transform as its first component. It is in no
    // scene yet: the caller either adds its transform to a scene as a root or destroys it.
    static GameObject* MakeGameObject(const char* name)
    {
        GameObject* gameObject =
            static_cast<GameObject*>(ProduceObject(nullptr, GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        gameObject->SetName(name);
        Transform* transform =
            static_cast<Transform*>(ProduceObject(nullptr, Transform::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        transform->Reset();
        gameObject->AppendComponentPair(transform);
        return gameObject;
    }

    // Collects each transform in made in creation order. WriteScene uses that order three times:
    // to write the objects, to unlink them and to delete them.
    static Transform* MakeTransform(std::vector<Transform*>& made)
    {
        Transform* transform = static_cast<Transform*>(
            ProduceObject(Transform::GetStaticTypeRecord(), Transform::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        transform->Reset();
        made.push_back(transform);
        return transform;
    }

    // Tests keep instance IDs instead of pointers because the transforms are destroyed by the load
    // or unload that follows. An ID can still be looked up afterwards, a pointer can't be used.
    static std::vector<InstanceID> RootIDs(const Scene& scene)
    {
        std::vector<InstanceID> ids;
        for (Transform* root : scene.GetRoots())
            ids.push_back(root->GetInstanceID());
        return ids;
    }

    // True once none of the IDs resolves to an object any more. An empty list also gives true, so
    // callers take the IDs while the scene still has its roots.
    static bool AllGone(const std::vector<InstanceID>& ids)
    {
        for (InstanceID instanceID : ids)
            if (FindInInstanceIDMap(instanceID, false) != nullptr)
                return false;
        return true;
    }

    // A failed ASSERT here ends this helper and leaves the remaining roots unchecked, but the
    // calling test goes on. The test is marked as failed all the same.
    static void ExpectLoadedTrees(const Scene& scene, size_t rootCount)
    {
        ASSERT_EQ(scene.GetRootCount(), rootCount);
        for (Transform* root : scene.GetRoots())
        {
            EXPECT_EQ(root->GetSceneInternal(), &scene);
            EXPECT_EQ(root->GetParent(), nullptr);
            ASSERT_EQ(root->GetChildCount(), 1u);
            // Awoken: the tree has its storage.
            EXPECT_NE(root->GetHierarchy(), nullptr);
            // Parent and child share one storage, which shows that the whole tree was woken
            // together and not each transform on its own.
            EXPECT_EQ(root->GetChild(0)->GetHierarchy(), root->GetHierarchy());
        }
    }

    // Queues a load by build index and returns without waiting. The reference that comes with the
    // operation is kept in m_Operations, so a test must not release the returned pointer itself.
    AsyncOperation* Load(int32_t buildIndex, SceneLoadMode mode)
    {
        AsyncOperation* operation = m_Manager->LoadSceneByNameOrIndex(String(""), buildIndex, mode, false);
        EXPECT_NE(operation, nullptr);
        m_Operations.push_back(operation);
        return operation;
    }

    // Runs the queue until it is empty, then returns the scene. It releases every operation the
    // fixture holds, including ones queued earlier through Load, so pointers to those should not
    // be used after this call.
    Scene* LoadAndWait(int32_t buildIndex, SceneLoadMode mode)
    {
        AsyncOperation* operation = Load(buildIndex, mode);
        if (operation == nullptr)
            return nullptr;
        GetPreloadQueue().WaitForAllOperations();
        EXPECT_TRUE(operation->IsDone());
        EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
        // Read before the release, since the scene is reached through the operation. After it the
        // scene list keeps the scene alive.
        Scene* scene = static_cast<SceneLoadOperation*>(operation)->GetScene();
        ReleaseOperations();
        return scene;
    }

    // Emptying the list makes a second call harmless: several tests release at their end, and
    // TearDown does so again.
    void ReleaseOperations()
    {
        for (AsyncOperation* operation : m_Operations)
            operation->Release();
        m_Operations.clear();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the level manager
    // types cover every load and all the clean-up in between.
    test::ScopedTestLevelManagerTypes m_Types;
    SceneManager* m_Manager = nullptr;
    BuildSettings* m_Settings = nullptr;
    std::vector<AsyncOperation*> m_Operations;
};

TEST_F(SceneLoadOperationTest, FirstSceneThenSingleLoadReplacesTheLoadedScene)
{
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLoadingState(), SceneLoadingState::Loaded);
    EXPECT_EQ(m_Manager->GetActiveScene(), first);
    ExpectLoadedTrees(*first, 1);
    EXPECT_TRUE(m_Manager->loadingScenes.empty());
    // The scene list holds the only reference once the operation is gone.
    EXPECT_EQ(first->GetReferenceCount(), 1);
    // The scene becomes active before scripts hear that it was loaded, so a script that asks for
    // the active scene in its loaded callback gets the new one.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"active 0 " + H(first), "loaded " + H(first) + " mode 2"}));
    EXPECT_EQ(GetGameManagerByIndex(kFirstLevelManagerSlot), first->GetLevelManager(kFirstLevelManagerSlot));

    // Everything needed about the first scene is copied out here as IDs and text. The single-mode
    // load destroys the scene, and first can't be followed after it.
    std::vector<InstanceID> oldRoots = RootIDs(*first);
    const std::string firstHandle = H(first);
    const InstanceID oldManager = first->GetLevelManagerID(kFirstLevelManagerSlot);
    s_Events.clear();
    test::ConsoleCapture printed(true, true);
    Scene* second = LoadAndWait(2, SceneLoadMode::Single);
    ASSERT_NE(second, nullptr);
    // Printed once; the collection queued behind a single-mode load reports after it.
    const std::string text = printed.Text();
    const size_t unloadTime = text.find("UnloadTime: ");
    ASSERT_NE(unloadTime, std::string::npos) << text;
    // Searching again from one character past the first hit finds a second report if there is one.
    // Finding none proves that the load and the collection queued behind it print one report
    // between them.
    EXPECT_EQ(text.find("UnloadTime: ", unloadTime + 1), std::string::npos) << text;
    EXPECT_NE(text.find("unused Assets to reduce memory usage. Loaded Objects now: ", unloadTime), std::string::npos) << text;
    // The order is unload, activate, loaded. The previous active handle is 0 and not the first
    // scene's, because that scene had already gone when the second was made active.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"unloaded " + firstHandle, "active 0 " + H(second), "loaded " + H(second) + " mode 0"}));
    ASSERT_EQ(m_Manager->GetSceneCount(), 1);
    EXPECT_EQ(m_Manager->scenes[0], second);
    EXPECT_EQ(m_Manager->GetActiveScene(), second);
    ExpectLoadedTrees(*second, 3);
    EXPECT_TRUE(AllGone(oldRoots));
    EXPECT_EQ(FindInInstanceIDMap(oldManager, false), nullptr);
    EXPECT_EQ(GetGameManagerByIndex(kFirstLevelManagerSlot), second->GetLevelManager(kFirstLevelManagerSlot));
}

TEST_F(SceneLoadOperationTest, AnIntegratedSceneLetsOnceOnlyMessagesAppearAgain)
{
    test::ExpectedLogRecords expected({"once per scene"});
    test::LogCapture capture;
    LogMessageOnce(String("once per scene"), kLogModeWarning, 0);
    LogMessageOnce(String("once per scene"), kLogModeWarning, 0);
    ASSERT_NE(LoadAndWait(0, SceneLoadMode::FirstScene), nullptr);
    LogMessageOnce(String("once per scene"), kLogModeWarning, 0);
    int count = 0;
    for (const std::string& message : capture.Messages())
        count += message == "once per scene" ? 1 : 0;
    // Three calls give two records: the first is logged, the second is swallowed as a repeat, and
    // the third is logged again because the load in between reset the memory of what was already
    // said.
    EXPECT_EQ(count, 2);
}

TEST_F(SceneLoadOperationTest, AdditiveLoadKeepsTheLoadedScenesAndTheirLevelManagers)
{
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    ASSERT_NE(first, nullptr);
    Object* installed = GetGameManagerByIndex(kFirstLevelManagerSlot);
    s_Events.clear();
    Scene* added = LoadAndWait(1, SceneLoadMode::Additive);
    ASSERT_NE(added, nullptr);
    // There is no "active" event: an additive load leaves the active scene alone, which the checks
    // below confirm.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"loaded " + H(added) + " mode 1"}));
    ASSERT_EQ(m_Manager->GetSceneCount(), 2);
    EXPECT_EQ(m_Manager->GetActiveScene(), first);
    ExpectLoadedTrees(*first, 1);
    ExpectLoadedTrees(*added, 2);
    // The new scene has managers of its own, but the installed ones stay the active scene's.
    EXPECT_NE(added->GetLevelManager(kFirstLevelManagerSlot), nullptr);
    EXPECT_NE(added->GetLevelManager(kFirstLevelManagerSlot), installed);
    EXPECT_EQ(GetGameManagerByIndex(kFirstLevelManagerSlot), installed);

    // The same scene again is a second, independent scene.
    Scene* again = LoadAndWait(1, SceneLoadMode::Additive);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, added);
    EXPECT_NE(again->GetHandle(), added->GetHandle());
    EXPECT_EQ(m_Manager->GetSceneCount(), 3);
}

TEST_F(SceneLoadOperationTest, DontDestroyOnLoadObjectsSurviveASingleLoadWithTheirHideFlagsRestored)
{
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    ASSERT_NE(first, nullptr);
    GameObject* kept[2] = {};
    for (GameObject*& gameObject : kept)
    {
        gameObject =
            static_cast<GameObject*>(ProduceObject(nullptr, GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        Transform* transform =
            static_cast<Transform*>(ProduceObject(nullptr, Transform::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        gameObject->AppendComponentPair(transform);
        // The new object is in no scene yet. It is made a root of the first scene so that
        // DontDestroyOnLoad has a scene to move it out of.
        first->AddRootTransform(*transform);
        ASSERT_TRUE(m_Manager->DontDestroyOnLoad(gameObject));
    }
    // One of them carried the flag already and keeps it.
    kept[1]->SetHideFlags(kHideFlagDontUnloadWithScene);
    const InstanceID keptIDs[2] = {kept[0]->GetInstanceID(), kept[1]->GetInstanceID()};

    Scene* second = LoadAndWait(1, SceneLoadMode::Single);
    ASSERT_NE(second, nullptr);
    // Checked by ID first and with ASSERT, because the lines below follow the kept pointers, which
    // would be invalid if the load had destroyed the objects.
    for (InstanceID instanceID : keptIDs)
        ASSERT_NE(FindInInstanceIDMap(instanceID, false), nullptr);
    EXPECT_EQ(kept[0]->GetHideFlags(), 0u);
    EXPECT_EQ(kept[1]->GetHideFlags(), kHideFlagDontUnloadWithScene);
    EXPECT_EQ(m_Manager->GetDontDestroyOnLoadScene().GetRootCount(), 2u);
    ExpectLoadedTrees(*second, 2);
}

TEST_F(SceneLoadOperationTest, RefusedActivationHoldsTheSceneAtNinetyPercentUntilAllowed)
{
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    ASSERT_NE(first, nullptr);
    const std::vector<InstanceID> oldRoots = RootIDs(*first);
    AsyncOperation* operation = Load(1, SceneLoadMode::Single);
    ASSERT_NE(operation, nullptr);
    // Refused before the queue gets its first Update here, so the load can't slip through to
    // activation beforehand. The incoming scene already exists at this point, as it is made when
    // the load is queued.
    operation->SetAllowSceneActivation(false);
    Scene* incoming = static_cast<SceneLoadOperation*>(operation)->GetScene();
    PreloadQueue& queue = GetPreloadQueue();
    // Reading happens on the loading thread, so the test updates and sleeps in turn. The bound of
    // 5000 rounds of at least a millisecond ends the test with a failure instead of a hang if the
    // load gets stuck.
    for (int frame = 0; frame < 5000 && operation->GetProgress() < 0.9f; ++frame)
    {
        queue.Update();
        Thread::SleepSeconds(0.001);
    }
    // Further updates must change nothing: progress stays at 0.9, the incoming scene has no roots
    // yet and the old scene keeps its own. The old scene is destroyed at activation and not while
    // the new one is read.
    for (int frame = 0; frame < 5; ++frame)
        queue.Update();
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(incoming->GetLoadingState(), SceneLoadingState::Loading);
    EXPECT_EQ(incoming->GetRootCount(), 0u);
    EXPECT_EQ(first->GetRootCount(), 1u);
    EXPECT_TRUE(queue.IsLoading());

    // Permission alone does nothing until the queue is updated again; the loop below carries out
    // the activation.
    operation->SetAllowSceneActivation(true);
    for (int frame = 0; frame < 5000 && queue.IsLoading(); ++frame)
    {
        queue.Update();
        Thread::SleepSeconds(0.001);
    }
    EXPECT_TRUE(operation->IsDone());
    ExpectLoadedTrees(*incoming, 2);
    EXPECT_TRUE(AllGone(oldRoots));
    ReleaseOperations();
}

TEST_F(SceneLoadOperationTest, QueuedUnloadRunsInItsTurnAndDoesNothingForADroppedScene)
{
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    Scene* second = LoadAndWait(1, SceneLoadMode::Additive);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<InstanceID> secondRoots = RootIDs(*second);
    const std::string secondHandle = H(second);
    s_Events.clear();
    AsyncOperation* unload = m_Manager->UnloadSceneAsync(second);
    ASSERT_NE(unload, nullptr);
    m_Operations.push_back(unload);
    // The state changes as soon as the unload is queued, before any of the scene's objects are
    // destroyed. The second half of the test depends on this.
    EXPECT_EQ(second->GetLoadingState(), SceneLoadingState::Unloading);
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_FLOAT_EQ(unload->GetProgress(), 1.0f);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"unloaded " + secondHandle}));
    EXPECT_TRUE(AllGone(secondRoots));
    ASSERT_EQ(m_Manager->GetSceneCount(), 1);
    ReleaseOperations();

    // Queued behind a single-mode load, the unload finds its scene dropped already.
    Scene* third = LoadAndWait(2, SceneLoadMode::Additive);
    ASSERT_NE(third, nullptr);
    // The order of these two calls is the point: the single-mode load runs first and drops third,
    // which is already marked Unloading, and the unload then runs with nothing left to do. It
    // still has to finish with full progress, or whoever waits for it would wait forever.
    AsyncOperation* replace = Load(1, SceneLoadMode::Single);
    AsyncOperation* late = m_Manager->UnloadSceneAsync(third);
    ASSERT_NE(late, nullptr);
    m_Operations.push_back(late);
    // Taken now, while the first scene is still loaded; the wait below destroys it.
    const std::string firstHandle = H(first);
    Scene* replacement = static_cast<SceneLoadOperation*>(replace)->GetScene();
    s_Events.clear();
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_TRUE(late->IsDone());
    EXPECT_FLOAT_EQ(late->GetProgress(), 1.0f);
    ASSERT_EQ(m_Manager->GetSceneCount(), 1);
    EXPECT_EQ(m_Manager->scenes[0], replacement);
    // Scripts hear of the scene that was still Loaded only; the queued unload adds nothing.
    EXPECT_EQ(s_Events,
              (std::vector<std::string>{"unloaded " + firstHandle, "active 0 " + H(replacement), "loaded " + H(replacement) + " mode 0"}));
    ReleaseOperations();
}

TEST_F(SceneLoadOperationTest, LoadedGameObjectsAreTheScenesRootsAndGoWithIt)
{
    // Overwrites the plain transform tree that SetUp wrote for build index 1, so loading that
    // index gives one named root with one child.
    WriteGameObjectScene("level1", "Menu Root");
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    Scene* menu = LoadAndWait(1, SceneLoadMode::Additive);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetRootCount(), 1u);
    Transform* root = menu->GetRoots().front();
    GameObject* gameObject = root->GetGameObjectPtr();
    ASSERT_NE(gameObject, nullptr);
    EXPECT_STREQ(gameObject->GetName(), "Menu Root");
    EXPECT_EQ(gameObject->QueryTransform(), root);
    ASSERT_EQ(root->GetChildCount(), 1u);
    GameObject* child = root->GetChild(0)->GetGameObjectPtr();
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->GetName(), "Child");
    // Game objects and transforms are listed separately, root and child alike, so the check after
    // the unload notices if a component outlives its game object or a child its root.
    const InstanceID ids[] = {gameObject->GetInstanceID(), root->GetInstanceID(), child->GetInstanceID(),
                              root->GetChild(0)->GetInstanceID()};

    // This unload runs at once and not through the queue, so the objects can be checked right
    // after it.
    EXPECT_TRUE(m_Manager->UnloadScene(menu));
    for (InstanceID instanceID : ids)
        EXPECT_EQ(FindInInstanceIDMap(instanceID, false), nullptr) << instanceID;
    EXPECT_EQ(m_Manager->GetSceneCount(), 1);
}

TEST_F(SceneLoadOperationTest, ASceneWhosePathIDsDoNotFitARangeLoadsAndUnloadsWhole)
{
    // One start value lies far above the 32-bit range and the other is negative. The second pass
    // begins with the replacement scene of the first pass still loaded.
    for (const int64_t firstPathID : {int64_t(1) << 40, int64_t(-100)})
    {
        WriteScene("level1", 2, firstPathID);
        Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
        ASSERT_NE(first, nullptr);
        test::LogCapture log;
        Scene* added = LoadAndWait(1, SceneLoadMode::Additive);
        ASSERT_NE(added, nullptr);
        // A scene whose IDs don't fit a reserved range has to load without one, and without
        // complaining about it in the log.
        EXPECT_FALSE(log.Contains("Cannot reserve")) << firstPathID;
        ExpectLoadedTrees(*added, 2);
        const std::vector<InstanceID> roots = RootIDs(*added);
        // A single load drops the scene like any other: its objects were not persistent.
        Scene* replacement = LoadAndWait(2, SceneLoadMode::Single);
        ASSERT_NE(replacement, nullptr);
        EXPECT_TRUE(AllGone(roots)) << firstPathID;
        ExpectLoadedTrees(*replacement, 3);
    }
}

TEST_F(SceneLoadOperationTest, OnlySingleModeLoadsTellActiveGameObjectsTheLevelWasLoaded)
{
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    ASSERT_NE(first, nullptr);
    GameObject* listener = MakeGameObject("Listener");
    Component* recorder =
        static_cast<Component*>(ProduceObject(nullptr, &LevelLoadRecorder::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    listener->AppendComponentPair(recorder);
    // The listener must outlive the single-mode load to hear about it, so it becomes a root first
    // and is then moved to the scene of kept objects. The message reaches active objects, hence
    // the SetActive call after that.
    first->AddRootTransform(*listener->QueryTransform());
    ASSERT_TRUE(m_Manager->DontDestroyOnLoad(listener));
    listener->SetActive(true);
    ASSERT_TRUE(listener->IsActiveInHierarchy());

    s_Events.clear();
    LoadAndWait(1, SceneLoadMode::Additive);
    Scene* replacement = LoadAndWait(2, SceneLoadMode::Single);
    ASSERT_NE(replacement, nullptr);
    std::vector<std::string> messages;
    // Both loads are in s_Events, since it isn't cleared between them. Calling rfind with position
    // 0 tests for a prefix. The additive load of scene 1 would have left "level was loaded 1", so
    // a single entry for 2 shows that it told nobody.
    for (const std::string& event : s_Events)
        if (event.rfind("level was loaded", 0) == 0)
            messages.push_back(event);
    EXPECT_EQ(messages, (std::vector<std::string>{"level was loaded 2"}));
    // Told before scripts hear that the scene was loaded.
    EXPECT_EQ(s_Events.back(), "loaded " + H(replacement) + " mode 0");
}

TEST_F(SceneLoadOperationTest, ASceneOfALoadedBundleIsTakenWhenTheStoreHoldsBothOfItsFiles)
{
    test::ExpectedLogRecords expected({"Scene 'Bundled' couldn't be loaded because it has not been added to the build settings"});
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    ASSERT_NE(first, nullptr);
    // The loader keeps a pointer to this table, so it is static and stays valid beyond the test's
    // scope. It starts as a copy of the current table and differs in one entry, which leaves the
    // rest of the loading queue working as before.
    static SceneLoadingQueue withBundles;
    withBundles = *GetSceneLoadingQueue();
    withBundles.getSceneFilesFromAssetBundle = &FindBundledScene;
    SetSceneLoadingQueue(&withBundles);
    // The bundle's data file is the level1 file from SetUp, named by its full path. Its shared
    // assets file holds no objects but must exist, because the store has to open both.
    s_BundleDataFile = m_Folder.Join("level1");
    s_BundleSharedAssets = m_Folder.Join("bundle_shared.assets");
    {
        AssetFileWriter emptyFile;
        ASSERT_TRUE(emptyFile.WriteFile(s_BundleSharedAssets.c_str()));
    }
    String scenePath;
    String dataFile;
    String sharedAssets;
    {
        // Until the store has opened the files the bundle's answer does not count.
        test::LogCapture capture;
        EXPECT_FALSE(m_Manager->CanLoadSceneFromAssetBundle(String("Bundled"), scenePath, dataFile, sharedAssets));
        EXPECT_EQ(m_Manager->LoadSceneByNameOrIndex(String("Bundled"), -1, SceneLoadMode::Additive, false), nullptr);
        EXPECT_TRUE(capture.Contains("Scene 'Bundled' couldn't be loaded"));
    }
    ObjectStore& store = GetObjectStore();
    // The store's lock is held around both calls to OpenFile, as the loading thread uses the same
    // store.
    store.Lock();
    EXPECT_NE(store.OpenFile(String(s_BundleDataFile.c_str())), nullptr);
    EXPECT_NE(store.OpenFile(String(s_BundleSharedAssets.c_str())), nullptr);
    store.Unlock();
    EXPECT_TRUE(m_Manager->CanLoadSceneFromAssetBundle(String("Bundled"), scenePath, dataFile, sharedAssets));
    EXPECT_STREQ(scenePath.c_str(), "Assets/Bundled.morix");

    // The build index is -1, so the scene is found by name alone, and the loaded scene keeps -1 as
    // its index. The same call returned null above, when the files were not yet open.
    AsyncOperation* operation = m_Manager->LoadSceneByNameOrIndex(String("Bundled"), -1, SceneLoadMode::Additive, false);
    ASSERT_NE(operation, nullptr);
    m_Operations.push_back(operation);
    Scene* bundled = static_cast<SceneLoadOperation*>(operation)->GetScene();
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_EQ(bundled->GetBuildIndex(), -1);
    EXPECT_STREQ(bundled->GetName().c_str(), "Bundled");
    EXPECT_STREQ(bundled->GetSharedAssetsPath().c_str(), s_BundleSharedAssets.c_str());
    // The data file is level1's: two trees.
    ExpectLoadedTrees(*bundled, 2);
    SetSceneLoadingQueue(nullptr);
    ReleaseOperations();
}

TEST_F(SceneLoadOperationTest, PendingLoadsAreDroppedAtQuit)
{
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    ASSERT_NE(first, nullptr);
    // With the loading thread stopped first, the second load is never taken (a running thread
    // could take and finish it before the quit below): it is still pending when the player quits.
    GetPreloadQueue().StopThread();
    AsyncOperation* pending = Load(1, SceneLoadMode::Additive);
    ASSERT_NE(pending, nullptr);
    Scene* incoming = static_cast<SceneLoadOperation*>(pending)->GetScene();
    // A queued scene counts at once, before anything of it is read: one loaded and one pending
    // make 2.
    EXPECT_EQ(m_Manager->GetSceneCount(), 2);
    GetPreloadQueue().StopThread();
    m_Manager->AbortPendingSceneLoads();
    EXPECT_EQ(m_Manager->GetSceneCount(), 1);
    EXPECT_TRUE(m_Manager->loadingScenes.empty());
    // Dropping a load that was never taken does not mark it as done. A load interrupted while
    // reading does end up done, as the test of a stop in mid-read shows.
    EXPECT_FALSE(pending->IsDone());
    EXPECT_EQ(incoming->GetLoadingState(), SceneLoadingState::NotLoaded);
    // The operation holds the last reference to its scene.
    EXPECT_EQ(incoming->GetReferenceCount(), 1);
    // This drops the last reference to the scene as well, so incoming must not be used after it.
    ReleaseOperations();
}

// The loading thread's reads, held at the one asked for until the loading queue stops.
std::atomic<int32_t> s_HoldAtRead{0};
// Holds the number of the latest read, counted from 1, so after a whole load it equals the number
// of reads. These values are atomic because the loading thread and the test thread share them.
std::atomic<int32_t> s_Reads{0};
std::atomic<bool> s_HeldReadReached{false};

// Polls once a millisecond against a steady clock, so a change of the system time can't stretch or
// cut the wait. The condition is asked once more at the end, so one that comes true right at the
// deadline still counts.
template<class Done>
bool WaitWithin30Seconds(Done done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// Runs on the loading thread before the chosen read goes on. With s_HoldAtRead at 3, reads 1 and 2
// pass, and read 3 reports itself and waits until the store is told to abort. A value of 0 matches
// no read and holds nothing. The result of the wait is ignored: after 30 seconds the read simply
// continues, so a failed test can't block the thread for good.
void HoldRead(const String&, int32_t step)
{
    s_Reads = step;
    if (step != s_HoldAtRead.load())
        return;
    s_HeldReadReached = true;
    WaitWithin30Seconds([] { return GetObjectStore().IsAborting(); });
}
const SceneLoadStepHooks kHeldReadHooks = {nullptr, nullptr, &HoldRead, nullptr};

// The tests compare the result as a list, so a game object left over from an abandoned load shows
// up as an extra name, and a lost one as a missing name.
std::vector<std::string> RegisteredGameObjectNames()
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindAllOfType(GameObject::GetStaticTypeRecord(), found, true);
    std::vector<std::string> names;
    for (Object* object : found)
        names.push_back(static_cast<GameObject*>(object)->GetName());
    return names;
}

// A quit that stops the loading queue while it reads a scene, at each of its reads in turn:
// the load is abandoned whole. Nothing it read is registered or awoken (no record of a
// transform listed by a parent it does not have, nor of a component without its game object),
// its scene leaves the lists, and the scene that was loaded stays whole, as a single-mode load
// that never activated leaves it.
TEST_F(SceneLoadOperationTest, AStopInMidReadAbandonsTheSceneLoadWhole)
{
    WriteGameObjectScene("level1", "Menu Root");
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    ASSERT_NE(first, nullptr);
    // Installed after the first scene is in, so the count below comes from the load of level1.
    SetSceneLoadStepHooks(&kHeldReadHooks);
    // The reads of a whole load: the scene file's two game objects and two transforms.
    s_HoldAtRead = 0;
    Scene* counted = LoadAndWait(1, SceneLoadMode::Additive);
    ASSERT_NE(counted, nullptr);
    const int32_t reads = s_Reads.load();
    EXPECT_EQ(reads, 4);
    // The counted scene is removed again, so each round starts from the first scene alone, and the
    // names taken next are those of that state.
    EXPECT_TRUE(m_Manager->UnloadScene(counted));
    const std::vector<std::string> before = RegisteredGameObjectNames();

    for (int32_t step = 1; step <= reads; ++step)
    {
        SCOPED_TRACE(step);
        test::ConsoleCapture console(true);
        // An empty list means that no log record is expected in the round; the one message about
        // the abandoned load is looked for on the console instead.
        test::ExpectedLogRecords nothingLogged({});
        // Both values are set before the load is queued. Set later, the loading thread could run
        // past the chosen read, or a flag left from the previous round could end the wait too
        // early.
        s_HoldAtRead = step;
        s_HeldReadReached = false;
        AsyncOperation* operation = Load(1, SceneLoadMode::Single);
        ASSERT_NE(operation, nullptr);
        Scene* incoming = static_cast<SceneLoadOperation*>(operation)->GetScene();
        // The first pass starts the loading thread the last stop ended.
        GetPreloadQueue().Update();
        // Stopping before the read is reached would test a load that had not got that far, so the
        // round goes on just when the loading thread has said that it is held.
        ASSERT_TRUE(WaitWithin30Seconds([] { return s_HeldReadReached.load(); }));

        // The stop is what frees the held read: it makes the store abort, which HoldRead is
        // waiting for. The scene loads are dropped after it, once the loading thread no longer
        // works on them.
        GetPreloadQueue().StopThread();
        m_Manager->AbortPendingSceneLoads();
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(incoming->GetLoadingState(), SceneLoadingState::NotLoaded);
        EXPECT_EQ(m_Manager->GetSceneCount(), 1);
        EXPECT_TRUE(m_Manager->loadingScenes.empty());
        // A load that was activated after all would have destroyed the first scene.
        ASSERT_EQ(m_Manager->GetActiveScene(), first);
        ExpectLoadedTrees(*first, 1);
        EXPECT_EQ(RegisteredGameObjectNames(), before);
        // Objects that were read but not yet registered wait in the store. None may remain, or a
        // later load would register parts of the abandoned scene.
        EXPECT_EQ(GetObjectStore().GetPendingCount(), 0u);
        EXPECT_EQ(console.Text(), "The load of the scene 'Assets/Scene1.morix' was abandoned: the loading queue stopped while it read\n");
        ReleaseOperations();
    }
    // Without this reset the load below would be held at read 4, the last step of the loop, for up
    // to 30 seconds.
    s_HoldAtRead = 0;
    SetSceneLoadStepHooks(nullptr);
    // A later load reads and activates the scene whole.
    Scene* later = LoadAndWait(1, SceneLoadMode::Additive);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetRootCount(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What the modules around a scene load hear, in order; the loading thread's steps too.
std::mutex s_StepMutex;
std::vector<std::string> s_Steps;
// Called from the test thread and from the loading thread, so the list is changed under the lock.
void Step(const std::string& step)
{
    std::lock_guard<std::mutex> lock(s_StepMutex);
    s_Steps.push_back(step);
}
// Returns the steps so far and leaves the list empty, so each call covers what happened since the
// one before. The swap takes place under the lock and no step falls between reading and clearing.
std::vector<std::string> TakeSteps()
{
    std::lock_guard<std::mutex> lock(s_StepMutex);
    std::vector<std::string> steps;
    steps.swap(s_Steps);
    return steps;
}

// Filled by position. The second entry answers true and records nothing, so it doesn't show up in
// the expected steps.
const RealtimeGIModuleInterface kRecordingGI = {
    [] { Step("gi load begins"); }, [] { return true; }, [] { Step("gi merges"); }, [] { Step("gi resets indices"); }, nullptr,
};
const AudioModuleInterface kRecordingAudio = {.PauseVideoTextures = [] { Step("video textures paused"); },
                                              .OnSceneReplaced = [] { Step("audio scene replaced"); }};
const SceneLoadServices kRecordingServices = {
    [] { Step("input reset"); },
    [](int32_t, AwakeOrderQueue&, SceneLoadMode mode) { Step("lightmaps mode " + std::to_string(static_cast<int>(mode))); },
};
const SceneScriptNotifications kRecordingScripts = {.runLoadMethodsAfterSceneLoad = [] { Step("after first scene methods"); }};
void RecordTimings(const SceneLoadTimings& timings, const String&) { Step("timings of build index " + std::to_string(timings.buildIndex)); }

// Puts recorders in place of the modules around a scene load for as long as it lives. It has to be
// made after the fixture's SetUp, whose script notifications it replaces and later puts back;
// meanwhile s_Events hears nothing from scripts.
class RecordedSceneSteps
{
public:
    RecordedSceneSteps()
    {
        SetRealtimeGIInterface(&kRecordingGI);
        SetAudioInterface(&kRecordingAudio);
        SetSceneLoadServices(&kRecordingServices);
        // Saved before the next line overwrites it, so the destructor can give the fixture its own
        // notifications back.
        m_SavedScripts = GetSceneScriptNotifications();
        SetSceneScriptNotifications(&kRecordingScripts);
        EngineCallbacks& callbacks = GetEngineCallbacks();
        callbacks.sceneObjectsDestroyed.Register(&ObjectsDestroyed);
        callbacks.afterSceneLoadCleanup.Register(&AfterCleanup);
        callbacks.sceneIntegrated.Register(&Integrated);
        callbacks.sceneLoadedBeforeAwake.Register(&BeforeAwake);
        callbacks.sceneLoadedAfterAwake.Register(&AfterAwake);
        GetSceneLoadTimingListeners().Register(&RecordTimings);
        // A plain test asset sits in the physics manager's slot. Its awakenings are recorded by
        // instance ID, which lets the test count how often a load wakes that manager.
        m_Physics = test::MakeLoadingTestObject<test::LoadingTestAsset>("physics");
        SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Physics);
        // Throws away steps left from before, so the first call in the test starts from an empty
        // list.
        TakeSteps();
    }
    ~RecordedSceneSteps()
    {
        // The slot is emptied before the object is deleted, so it never points at a dead manager.
        // The callbacks are unregistered by the same functions that registered them.
        SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
        Object::Delete(m_Physics);
        GetSceneLoadTimingListeners().Unregister(&RecordTimings);
        EngineCallbacks& callbacks = GetEngineCallbacks();
        callbacks.sceneObjectsDestroyed.Unregister(&ObjectsDestroyed);
        callbacks.afterSceneLoadCleanup.Unregister(&AfterCleanup);
        callbacks.sceneIntegrated.Unregister(&Integrated);
        callbacks.sceneLoadedBeforeAwake.Unregister(&BeforeAwake);
        callbacks.sceneLoadedAfterAwake.Unregister(&AfterAwake);
        SetSceneScriptNotifications(m_SavedScripts);
        SetSceneLoadServices(nullptr);
        SetAudioInterface(nullptr);
        SetRealtimeGIInterface(nullptr);
    }
    // The physics manager's awakenings since the last call.
    int PhysicsAwakenings()
    {
        const int count = test::LoadingTestRecords::AwakeningsOf(m_Physics->GetInstanceID());
        test::LoadingTestRecords::Clear();
        return count;
    }

private:
    static void ObjectsDestroyed() { Step("scene objects destroyed"); }
    static void AfterCleanup() { Step("after-load clean-up"); }
    static void Integrated() { Step("single scene activated"); }
    static void BeforeAwake(int32_t, void*, int32_t mode) { Step("before awake mode " + std::to_string(mode)); }
    static void AfterAwake(int32_t, void*, int32_t mode) { Step("after awake mode " + std::to_string(mode)); }

    Object* m_Physics;
    const SceneScriptNotifications* m_SavedScripts;
};

TEST_F(SceneLoadOperationTest, EachModeRunsItsStepsInOrder)
{
    RecordedSceneSteps steps;
    ASSERT_NE(LoadAndWait(0, SceneLoadMode::FirstScene), nullptr);
    // These three steps open every load, whatever its mode, so each expected list starts from a
    // copy of them and adds what is particular to the mode.
    const std::vector<std::string> loading = {"gi load begins", "gi merges", "gi resets indices"};
    std::vector<std::string> expected = loading;
    for (const char* step : {"video textures paused", "audio scene replaced", "scene objects destroyed", "input reset",
                             "before awake mode 2", "after awake mode 2", "after-load clean-up", "single scene activated",
                             "lightmaps mode 2", "after first scene methods", "timings of build index 0"})
        expected.push_back(step);
    EXPECT_EQ(TakeSteps(), expected);
    // Once by the clean-up after the load, once more for the first scene.
    EXPECT_EQ(steps.PhysicsAwakenings(), 2);

    // A single-mode load goes through the same replacement steps as the first scene, but without
    // the "after first scene methods" step and the extra awakening of the physics manager, so the
    // count drops from 2 to 1.
    ASSERT_NE(LoadAndWait(2, SceneLoadMode::Single), nullptr);
    expected = loading;
    for (const char* step :
         {"video textures paused", "audio scene replaced", "scene objects destroyed", "input reset", "before awake mode 0",
          "after awake mode 0", "after-load clean-up", "single scene activated", "lightmaps mode 0", "timings of build index 2"})
        expected.push_back(step);
    EXPECT_EQ(TakeSteps(), expected);
    EXPECT_EQ(steps.PhysicsAwakenings(), 1);

    ASSERT_NE(LoadAndWait(1, SceneLoadMode::Additive), nullptr);
    expected = loading;
    // An additive load replaces nothing: there is no pause of video textures, no destroyed
    // objects, no input reset and no clean-up, and the physics manager isn't woken at all.
    for (const char* step : {"before awake mode 1", "after awake mode 1", "lightmaps mode 1", "timings of build index 1"})
        expected.push_back(step);
    EXPECT_EQ(TakeSteps(), expected);
    EXPECT_EQ(steps.PhysicsAwakenings(), 0);
}

TEST_F(SceneLoadOperationTest, ThePreloadDataOfTheSharedAssetsLoadsItsAssetsFirstAndCountsThem)
{
    test::LoadingTestRecords::Clear();
    // Two assets of their own file, listed by the preload data at path ID 1 of the shared
    // assets; the scene holds one more asset.
    test::LoadingTestAsset* first = test::MakeLoadingTestObject<test::LoadingTestAsset>("first preloaded");
    test::LoadingTestAsset* second = test::MakeLoadingTestObject<test::LoadingTestAsset>("second preloaded");
    AssetFileWriter preloadedWriter;
    test::WriteLoadingTestFile(m_Folder, "preloaded.assets", {first, second}, &preloadedWriter);
    PreloadData* preload =
        static_cast<PreloadData*>(ProduceObject(nullptr, PreloadData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    const InstanceID listed[] = {first->GetInstanceID(), second->GetInstanceID()};
    preload->SetAssets(listed, 2);
    AssetFileWriter sharedWriter;
    // Tells the writer where the listed assets live, so the preload data's references are written
    // as links into "preloaded.assets". It has to come before the preload data is added, since its
    // references are resolved against this mapping.
    sharedWriter.MapExternalObjects(preloadedWriter, "preloaded.assets");
    AssetFileObjectOptions atOne;
    atOne.pathID = 1;
    ASSERT_EQ(sharedWriter.AddObject(*preload, atOne), 1);
    const std::string sharedPath = m_Folder.Join("sharedassets5.assets");
    ASSERT_TRUE(sharedWriter.WriteFile(sharedPath.c_str()));
    GetObjectStore().SetPathRemap(String("sharedassets5.assets"), String(sharedPath.c_str()));
    test::LoadingTestAsset* inScene = test::MakeLoadingTestObject<test::LoadingTestAsset>("in the scene");
    test::WriteLoadingTestFile(m_Folder, "level5", {inScene});
    // The originals are deleted once all files are written, so the objects the load produces come
    // from the files and each one is recorded as a new creation.
    for (Object* object :
         {static_cast<Object*>(first), static_cast<Object*>(second), static_cast<Object*>(preload), static_cast<Object*>(inScene)})
        Object::Delete(object);

    Scene* scene = nullptr;
    // Goes past the build settings: the paths and the index 5 are given directly, though the list
    // from SetUp has three scenes, 0 to 2.
    AsyncOperation* operation = m_Manager->LoadSceneAsync(String("Assets/Five.morix"), String("level5"), String("sharedassets5.assets"),
                                                          GUID(), 5, SceneLoadMode::Additive, false, &scene);
    ASSERT_NE(operation, nullptr);
    m_Operations.push_back(operation);
    // Names the operation whose progress is noted each time a test asset is created; it is set
    // before the wait that drives the load.
    test::LoadingTestRecords::watched.store(operation);
    GetPreloadQueue().WaitForAllOperations();
    ASSERT_TRUE(operation->IsDone());
    // Counted: 2 preloaded and 1 scene object from the start, the shared file's one added when
    // it is listed. The preloaded assets come first, at 1 and 2 of 3.
    const std::vector<float> progress = test::LoadingTestRecords::ProgressAtCreation();
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_FLOAT_EQ(progress[0], 0.9f * 1 / 3);
    EXPECT_FLOAT_EQ(progress[1], 0.9f * 2 / 3);
    // The three values come to 0.3, 0.6 and 0.9. Between the second and the third, the object from
    // the shared assets file raised both the count and the total, so the scene's own asset is 4 of
    // 4 and not 3 of 3. The last tenth is left for activation.
    EXPECT_FLOAT_EQ(progress[2], 0.9f * 4 / 4);
    ReleaseOperations();
    test::LoadingTestRecords::Clear();
    // The assets stay loaded after the scene's load: they go with the test.
    dynamic_array<Object*> loaded(kMemTempAlloc);
    // Both searches fill the same array, so one loop deletes the reloaded assets together with the
    // reloaded preload data.
    Object::FindAllOfType(test::LoadingTestAsset::GetStaticTypeRecord(), loaded, false);
    Object::FindAllOfType(PreloadData::GetStaticTypeRecord(), loaded, false);
    for (Object* object : loaded)
        Object::Delete(object);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
