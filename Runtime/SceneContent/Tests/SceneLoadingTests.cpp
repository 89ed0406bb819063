// The scene manager's side of loading and unloading, with a recording stand-in for the
// loading queue: what is listed and counted, what is refused with which message, and the
// order in which scripts and listeners hear of it.
#include "Runtime/SceneContent/Scenes/SceneLoading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SceneTestObjects.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Shared log of the fixture: the fake queue, the script functions, the merge listener and the
// unload observer append here. Tests compare the whole vector, so an extra, missing or misplaced
// event fails just like a wrong text. Tests clear it again after their own preparation when those
// events are not the subject.
std::vector<std::string> s_Events;

// Null prints as "0", the same text the script hook gives for no previous scene, as in "script
// active 0 " followed by the new handle.
std::string HandleText(const Scene* scene) { return std::to_string(scene != nullptr ? scene->GetHandle() : 0); }

// The stand-in queue: each operation is a record holding a reference on its scene, as the
// real load operation does, handed out as an opaque pointer.
struct FakeOperation
{
    // Set for loads only, with a reference that FakeCreateLoad takes and TearDown gives back. It
    // stays null for unload operations.
    Scene* scene = nullptr;
    // An unload knows its scene by handle alone and holds no reference on it; loads leave this at
    // 0.
    int32_t unloadHandle = 0;
    // Starts at 1 for whoever asked for the operation. FakeAdd raises it to 2 and FakeRelease
    // lowers it, but reaching 0 deletes nothing.
    int references = 1;
};
// Owns the records: they live until TearDown deletes them, so a test can still read an operation's
// count or scene after the manager has released it.
std::vector<FakeOperation*> s_Operations;

// The pointer is only a token. The record is no real AsyncOperation, so it must go back through
// AsFake before anything is read from it.
AsyncOperation* AsOperation(FakeOperation* operation) { return reinterpret_cast<AsyncOperation*>(operation); }
FakeOperation* AsFake(AsyncOperation* operation) { return reinterpret_cast<FakeOperation*>(operation); }

AsyncOperation* FakeCreateLoad(Scene* scene, const String& dataFilePath, SceneLoadMode mode, bool mustComplete)
{
    // The mode is written as its number and " must" is appended only for mustComplete, so an
    // additive load that must complete reads "create load levelX mode 1 must".
    s_Events.push_back("create load " + std::string(dataFilePath.c_str()) + " mode " + std::to_string(static_cast<int>(mode)) +
                       (mustComplete ? " must" : ""));
    FakeOperation* operation = new FakeOperation;
    operation->scene = scene;
    // This is the operation's share of the three references a queued scene has. It also keeps the
    // scene record readable after the manager has dropped it from its lists.
    scene->Retain();
    s_Operations.push_back(operation);
    return AsOperation(operation);
}
AsyncOperation* FakeCreateUnload(int32_t sceneHandle)
{
    // No scene is looked up or retained here; the tests compare the stored handle with the scene's
    // own.
    s_Events.push_back("create unload " + std::to_string(sceneHandle));
    FakeOperation* operation = new FakeOperation;
    operation->unloadHandle = sceneHandle;
    s_Operations.push_back(operation);
    return AsOperation(operation);
}
void FakeAdd(AsyncOperation* operation)
{
    // The queue takes a reference of its own next to the creator's, so a queued operation counts 2
    // until the creator releases its share.
    ++AsFake(operation)->references;
    s_Events.push_back("queued");
}
void FakeUnusedAssets() { s_Events.push_back("queued unused assets"); }
// Records the call and completes nothing. A test that needs a load to finish has to call the
// fixture's Integrate itself.
void FakeWait() { s_Events.push_back("wait"); }
void FakeRelease(AsyncOperation* operation) { --AsFake(operation)->references; }

// Filled by member name inside a lambda so that the table can be const. It has static storage
// because SetUp hands out its address.
const SceneLoadingQueue kFakeQueue = [] {
    SceneLoadingQueue queue;
    queue.createSceneLoadOperation = &FakeCreateLoad;
    queue.createUnloadSceneOperation = &FakeCreateUnload;
    queue.addOperation = &FakeAdd;
    queue.queueUnloadUnusedAssets = &FakeUnusedAssets;
    queue.waitForAllOperations = &FakeWait;
    queue.releaseOperation = &FakeRelease;
    return queue;
}();

void ScriptLoaded(int32_t handle, SceneLoadMode mode)
{
    // The mode is logged as a number after the handle: 1 for Additive, 2 for FirstScene.
    s_Events.push_back("script loaded " + std::to_string(handle) + " " + std::to_string(static_cast<int32_t>(mode)));
}
void ScriptUnloaded(int32_t handle) { s_Events.push_back("script unloaded " + std::to_string(handle)); }
void ScriptActive(int32_t previous, int32_t next)
{
    s_Events.push_back("script active " + std::to_string(previous) + " " + std::to_string(next));
}
// Initialised by position, so the order here must follow the member order of
// SceneScriptNotifications: loaded, unloaded, active scene changed.
const SceneScriptNotifications kScripts = {&ScriptLoaded, &ScriptUnloaded, &ScriptActive};

// Reads the handles of both scenes during the callback, so the source must still exist when a
// merge is announced.
void Merged(Scene* source, Scene* destination) { s_Events.push_back("merged " + HandleText(source) + " " + HandleText(destination)); }

// Roots and level managers at the moment scripts hear of an unload.
SceneManager* s_Observed = nullptr;
void ObserveUnloaded(int32_t handle)
{
    // The scene is looked up through the manager, so an "observed" event also proves that it can
    // still be found by handle while its unload is being announced. If it could not, nothing would
    // be logged and the expected list would not match.
    Scene* scene = s_Observed->GetSceneByHandle(handle);
    if (scene == nullptr)
        return;
    const bool managersAlive = scene->GetLevelManager(kFirstLevelManagerSlot) != nullptr;
    s_Events.push_back("observed " + std::to_string(scene->GetRootCount()) + " roots, managers " + (managersAlive ? "alive" : "gone"));
}

// Game objects with transforms whose destruction the test may leave to the scene code:
// whatever is still alive at the end is unlinked and destroyed by ID.
class OwnedGameObjects
{
public:
    OwnedGameObjects() = default;
    // A copy would carry the same instance IDs, and two destructors would then go after the same
    // objects.
    OwnedGameObjects(const OwnedGameObjects&) = delete;
    OwnedGameObjects& operator=(const OwnedGameObjects&) = delete;
    ~OwnedGameObjects()
    {
        // Works from IDs because the scene code may have destroyed some of these objects already.
        // Such an ID is no longer found in the map and is skipped, where a stored pointer would
        // dangle.
        for (InstanceID instanceID : m_GameObjects)
        {
            Object* object = FindInInstanceIDMap(instanceID, false);
            if (object == nullptr)
                continue;
            GameObject* gameObject = static_cast<GameObject*>(object);
            // Takes the transform out of the root list it may be in before the object dies, so
            // that no scene is left with a destroyed root.
            if (Transform* transform = gameObject->QueryTransform())
                Scene::RemoveRootTransform(*transform);
            DestroySceneObjectImmediate(gameObject);
        }
    }

    // The new object has a transform but belongs to no scene until a test adds that transform as a
    // root.
    GameObject* Make(const char* name)
    {
        GameObject* gameObject =
            static_cast<GameObject*>(ProduceObject(nullptr, GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        gameObject->SetName(name);
        Transform* transform =
            static_cast<Transform*>(ProduceObject(nullptr, Transform::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        gameObject->AppendComponentPair(transform);
        // Only the ID is remembered, which lets the destructor find out whether the object still
        // exists.
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

private:
    std::vector<InstanceID> m_GameObjects;
};

// Fixture that gives each test a new manager, the fake queue, the recorders and two scenes in the
// build settings. A queued load does not progress by itself: tests take its scene from the fake
// operation and pass it to Integrate.
class SceneLoadingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Replaces the manager left by whatever ran before, so that scenes, active scene and
        // loading list start out empty.
        SceneManager::DestroyInstance(nullptr);
        SceneManager::CreateInstance(nullptr);
        m_Manager = &GetSceneManager();
        s_Events.clear();
        SetSceneScriptNotifications(&kScripts);
        SetSceneLoadingQueue(&kFakeQueue);
        GetScenesMergedCallbacks().Register(&Merged);

        m_Settings = static_cast<BuildSettings*>(
            ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        dynamic_array<String> scenes(kMemTempAlloc);
        // The position in this list is the build index: Main is 0, with data file level0 and
        // sharedassets0.assets, and Menu is 1, with level1 and sharedassets1.assets. The
        // expectations in the tests depend on this order.
        scenes.push_back(String("Assets/Levels/Main.morix"));
        scenes.push_back(String("Assets/Levels/Menu.morix"));
        m_Settings->SetScenes(scenes);
        SetGameManagerByIndex(kManagerSlotBuildSettings, m_Settings);
    }

    void TearDown() override
    {
        // A single test registers this observer. Removing it here means it also goes when a failed
        // ASSERT ends that test early.
        GetEngineCallbacks().sceneUnloaded.Unregister(&ObserveUnloaded);
        GetScenesMergedCallbacks().Unregister(&Merged);
        SetSceneLoadingQueue(nullptr);
        SetSceneScriptNotifications(nullptr);
        Object::Delete(m_Settings);
        // The manager goes first and drops its references. Scenes still held by fake loads survive
        // until the loop below releases them.
        SceneManager::DestroyInstance(nullptr);
        for (FakeOperation* operation : s_Operations)
        {
            // Gives back the reference FakeCreateLoad took; unload operations have no scene and
            // skip this.
            if (operation->scene != nullptr)
                operation->scene->Release();
            delete operation;
        }
        s_Operations.clear();
        // Leaves a new manager in place for what runs next. The fixture's members, among them the
        // objects that m_Objects still has to destroy, are torn down only after this method.
        SceneManager::CreateInstance(nullptr);
        s_Events.clear();
    }

    Scene* MakeLoadedScene(const char* path, int32_t buildIndex)
    {
        // CreateScene returns a scene that is already loaded and has its own level managers, so no
        // queue or integration is involved. Path and build index are added afterwards only for
        // lookups and messages; -1 stands for no build index.
        Scene* scene = m_Manager->CreateScene();
        scene->SetPathAndGUID(String(path), GUID());
        scene->SetBuildIndex(buildIndex);
        return scene;
    }

    Transform* MakeRootIn(Scene* scene, const char* name)
    {
        Transform* root = m_Objects.Make(name)->QueryTransform();
        // Adds the root directly and not through the manager's move functions, so the scene needs
        // no particular state.
        scene->AddRootTransform(*root);
        return root;
    }

    // Plays the load operation's part for a queued load: integration begins, then ends.
    void Integrate(Scene* scene, SceneLoadMode mode)
    {
        m_Manager->BeginSceneIntegration(scene);
        // Also ends the integration begun above: the stack is empty afterwards without a call to
        // EndSceneIntegration. It takes the scene off the loading list as well, which drops one
        // reference.
        m_Manager->FinishSceneLoad(scene, mode);
    }

    test::ScopedTestLevelManagerTypes m_Types;
    OwnedGameObjects m_Objects;
    SceneManager* m_Manager = nullptr;
    BuildSettings* m_Settings = nullptr;
};

// A scene is found by its name, by a trailing part of its path without extension, or by its full
// path. "levels/main" finds Assets/Levels/Main.morix, so letter case does not matter there.
TEST_F(SceneLoadingTest, ResolveSceneLocationTakesNamesPathsAndBuildIndices)
{
    struct Case
    {
        const char* name;
        int32_t buildIndex;
        bool found;
        const char* path;
        const char* dataFile;
        const char* sharedAssets;
        int32_t resolvedIndex;
    };
    const Case cases[] = {
        {"Menu", -1, true, "Assets/Levels/Menu.morix", "level1", "sharedassets1.assets", 1},
        {"levels/main", -1, true, "Assets/Levels/Main.morix", "level0", "sharedassets0.assets", 0},
        {"Assets/Levels/Menu.morix", -1, true, "Assets/Levels/Menu.morix", "level1", "sharedassets1.assets", 1},
        {"Nowhere", -1, false, "", "", "", -1},
        {"", 0, true, "Assets/Levels/Main.morix", "level0", "sharedassets0.assets", 0},
        // A given index wins over the name; -2 is out of range like any index but -1.
        {"Menu", 0, true, "Assets/Levels/Main.morix", "level0", "sharedassets0.assets", 0},
        {"Menu", -2, false, "", "", "", -2},
        {"", 2, false, "", "", "", 2},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(std::string(entry.name) + " " + std::to_string(entry.buildIndex));
        // Made anew for each row, so the empty strings expected from a failed lookup cannot be
        // hidden by an earlier success. The build index is filled in even then: asking for "Menu"
        // with -2 fails and still leaves -2 in it.
        SceneLocation location;
        EXPECT_EQ(ResolveSceneLocation(String(entry.name), entry.buildIndex, location), entry.found);
        EXPECT_STREQ(location.scenePath.c_str(), entry.path);
        EXPECT_STREQ(location.dataFilePath.c_str(), entry.dataFile);
        EXPECT_STREQ(location.sharedAssetsPath.c_str(), entry.sharedAssets);
        EXPECT_EQ(location.buildIndex, entry.resolvedIndex);
    }
}

// The message depends on the name first. A name that is not empty is quoted whatever the index, so
// "Menu" with -2 complains about 'Menu'. With an empty name, 5 is quoted as a build index missing
// from the settings, while -1 and -2 are called invalid.
TEST_F(SceneLoadingTest, LoadsThatResolveNothingLogTheirErrorAndListNothing)
{
    test::ExpectedLogRecords expected(
        {"Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.",
         "Scene 'Menu' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.",
         "Cannot load scene: Invalid scene name (empty string) and invalid build index -2",
         "Cannot load scene: Invalid scene name (empty string) and invalid build index -1",
         "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings."});
    struct Case
    {
        const char* name;
        int32_t buildIndex;
        const char* message;
    };
    const Case cases[] = {
        {"Nowhere", -1,
         "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been "
         "loaded.\nTo add "
         "a scene to the build settings use the menu File->Build Settings..."},
        {"Menu", -2,
         "Scene 'Menu' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo "
         "add a "
         "scene to the build settings use the menu File->Build Settings..."},
        {"", -2, "Cannot load scene: Invalid scene name (empty string) and invalid build index -2"},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
        {"", 5,
         "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build "
         "settings use the menu File->Build Settings..."},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.message);
        test::LogCapture capture;
        EXPECT_EQ(m_Manager->LoadSceneByNameOrIndex(String(entry.name), entry.buildIndex, SceneLoadMode::Single, false), nullptr);
        // An ASSERT, because the next line reads element 0, which does not exist if nothing was
        // logged.
        ASSERT_EQ(capture.Messages().size(), 1u);
        EXPECT_EQ(capture.Messages()[0], entry.message);
    }
    EXPECT_EQ(m_Manager->GetSceneCount(), 0);
    // No event means the queue was never asked for an operation; the refusal comes before that.
    EXPECT_TRUE(s_Events.empty());
}

TEST_F(SceneLoadingTest, QueuedLoadListsALoadingSceneAndSingleModeQueuesTheUnusedAssetCollection)
{
    // No load is finished between the rounds, so the lists keep growing and the newest scene is
    // found at their back. The log is cleared each round to compare one load at a time.
    for (SceneLoadMode mode : {SceneLoadMode::Single, SceneLoadMode::Additive, SceneLoadMode::FirstScene})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        s_Events.clear();
        AsyncOperation* operation = m_Manager->LoadSceneByNameOrIndex(String("Menu"), -1, mode, true);
        ASSERT_NE(operation, nullptr);
        Scene* scene = AsFake(operation)->scene;
        EXPECT_EQ(m_Manager->scenes.back(), scene);
        EXPECT_EQ(m_Manager->loadingScenes.back(), scene);
        EXPECT_EQ(scene->GetLoadingState(), SceneLoadingState::Loading);
        EXPECT_STREQ(scene->GetPath().c_str(), "Assets/Levels/Menu.morix");
        EXPECT_STREQ(scene->GetName().c_str(), "Menu");
        EXPECT_STREQ(scene->GetSharedAssetsPath().c_str(), "sharedassets1.assets");
        EXPECT_EQ(scene->GetBuildIndex(), 1);
        // The scene list, the loading list and the operation each hold one.
        EXPECT_EQ(scene->GetReferenceCount(), 3);
        // One reference from creating the operation, returned to the caller, and one the queue
        // took when it was added.
        EXPECT_EQ(AsFake(operation)->references, 2);
        std::vector<std::string> expected = {"create load level1 mode " + std::to_string(static_cast<int>(mode)) + " must", "queued"};
        // Single is the one mode here that also queues the unused asset collection, and it does so
        // after the load itself.
        if (mode == SceneLoadMode::Single)
            expected.push_back("queued unused assets");
        EXPECT_EQ(s_Events, expected);
    }
    // The same scene three times: three independent scenes.
    ASSERT_EQ(m_Manager->GetSceneCount(), 3);
    EXPECT_NE(m_Manager->scenes[0]->GetHandle(), m_Manager->scenes[1]->GetHandle());
    EXPECT_NE(m_Manager->scenes[1]->GetHandle(), m_Manager->scenes[2]->GetHandle());
}

TEST_F(SceneLoadingTest, WithoutALoadingQueueLoadsAreRefusedBeforeAnythingIsListed)
{
    test::ExpectedLogRecords expected({"Cannot load scene 'Assets/Levels/Menu.morix': the loading queue is not available",
                                       "Cannot unload scene 'a' asynchronously: the loading queue is not available"});
    // Takes away the queue that SetUp installed. The scene still resolves, which is why the
    // message can quote the full path of Menu.
    SetSceneLoadingQueue(nullptr);
    test::LogCapture capture;
    EXPECT_EQ(m_Manager->LoadSceneByNameOrIndex(String("Menu"), -1, SceneLoadMode::Additive, false), nullptr);
    EXPECT_TRUE(capture.Contains("the loading queue is not available"));
    EXPECT_EQ(m_Manager->GetSceneCount(), 0);
    EXPECT_TRUE(m_Manager->loadingScenes.empty());
    // Two loaded scenes are needed: with only one, the unload would be refused because it is the
    // last loaded scene, and the missing queue would not be what is tested.
    Scene* a = MakeLoadedScene("a", -1);
    MakeLoadedScene("b", -1);
    EXPECT_EQ(m_Manager->UnloadSceneAsync(a), nullptr);
    // The refused request must not leave the scene in Unloading, or later attempts to unload it
    // would be turned down as well.
    EXPECT_EQ(a->GetLoadingState(), SceneLoadingState::Loaded);
}

TEST_F(SceneLoadingTest, LoadSceneAndWaitWaitsForTheQueueAndReleasesItsOperation)
{
    // Takes the paths as given, without looking them up in the build settings, which know no
    // X.morix.
    Scene* scene = m_Manager->LoadSceneAndWait(String("Assets/X.morix"), String("levelX"), String(""), GUID(), -1, SceneLoadMode::Additive);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"create load levelX mode 1 must", "queued", "wait"}));
    ASSERT_EQ(s_Operations.size(), 1u);
    // Creation gives 1, queueing makes it 2, and the release after the wait brings it back to 1,
    // the queue's own share.
    EXPECT_EQ(s_Operations[0]->references, 1);
}

TEST_F(SceneLoadingTest, FinishingTheFirstLoadMakesItActiveBeforeScriptsHearItLoaded)
{
    AsyncOperation* first = m_Manager->LoadSceneByNameOrIndex(String(""), 0, SceneLoadMode::FirstScene, false);
    Scene* scene = AsFake(first)->scene;
    // Drops the "create load" and "queued" events so that only those of the integration are
    // compared.
    s_Events.clear();
    Integrate(scene, SceneLoadMode::FirstScene);
    EXPECT_EQ(scene->GetLoadingState(), SceneLoadingState::Loaded);
    EXPECT_TRUE(m_Manager->loadingScenes.empty());
    EXPECT_TRUE(m_Manager->integratingScenes.empty());
    EXPECT_EQ(m_Manager->GetActiveScene(), scene);
    // The reference of the loading list is gone; the scene list and the operation keep theirs.
    EXPECT_EQ(scene->GetReferenceCount(), 2);
    // The previous handle is 0 because no scene was active before. The activation has to come
    // first, so that a script reacting to the load already finds the scene active.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"script active 0 " + HandleText(scene), "script loaded " + HandleText(scene) + " 2"}));

    // An additive load leaves the active scene alone.
    AsyncOperation* second = m_Manager->LoadSceneByNameOrIndex(String("Menu"), -1, SceneLoadMode::Additive, false);
    Scene* added = AsFake(second)->scene;
    s_Events.clear();
    Integrate(added, SceneLoadMode::Additive);
    EXPECT_EQ(m_Manager->GetActiveScene(), scene);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"script loaded " + HandleText(added) + " 1"}));
}

TEST_F(SceneLoadingTest, UnloadingTheActiveSceneHandsOnTheActiveRoleBeforeScriptsHearOfTheUnload)
{
    Scene* a = MakeLoadedScene("Assets/A.morix", 0);
    Scene* b = MakeLoadedScene("Assets/B.morix", 1);
    ASSERT_TRUE(m_Manager->SetActiveScene(a));
    MakeRootIn(a, "first");
    MakeRootIn(a, "second");
    // Read before the unload, since afterwards neither the scene nor the manager may be touched
    // and only the ID can show that the manager is gone.
    const InstanceID managerOfA = a->GetLevelManagerID(kFirstLevelManagerSlot);
    s_Observed = m_Manager;
    GetEngineCallbacks().sceneUnloaded.Register(&ObserveUnloaded);
    // The handles are turned into text now because the scene may no longer exist when the events
    // are compared.
    const std::string handleA = HandleText(a);
    const std::string handleB = HandleText(b);
    s_Events.clear();

    EXPECT_TRUE(m_Manager->UnloadScene(a));
    // Roots are gone when the unload is told (scripts first, as they registered first); the
    // level managers go afterwards.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"script active " + handleA + " " + handleB, "script unloaded " + handleA,
                                                  "observed 0 roots, managers alive"}));
    EXPECT_EQ(FindInInstanceIDMap(managerOfA, false), nullptr);
    EXPECT_EQ(m_Manager->GetActiveScene(), b);
    // The global slot must follow the active role, or it would still refer to a level manager of
    // the unloaded scene.
    EXPECT_EQ(GetGameManagerByIndex(kFirstLevelManagerSlot), b->GetLevelManager(kFirstLevelManagerSlot));
    ASSERT_EQ(m_Manager->GetSceneCount(), 1);
    EXPECT_EQ(m_Manager->scenes[0], b);
}

TEST_F(SceneLoadingTest, UnloadIsRefusedForTheLastLoadedSceneAndForScenesInTransition)
{
    test::ExpectedLogRecords expected({"Unloading the last loaded scene Assets/A.morix(build index: 3), is not supported. Please use "
                                       "SceneManager.LoadScene()/ZodizaDezovOdovovi.OpenScene() to switch to another scene."});
    Scene* a = MakeLoadedScene("Assets/A.morix", 3);
    // This scene is only loading, so it does not count as loaded and A remains the last loaded
    // scene although two are listed.
    AsyncOperation* loading = m_Manager->LoadSceneByNameOrIndex(String("Menu"), -1, SceneLoadMode::Additive, false);
    Scene* b = AsFake(loading)->scene;
    s_Events.clear();
    {
        test::LogCapture capture;
        EXPECT_FALSE(m_Manager->UnloadScene(a));
        EXPECT_EQ(m_Manager->UnloadSceneAsync(a), nullptr);
        ASSERT_EQ(capture.Messages().size(), 2u);
        EXPECT_EQ(capture.Messages()[0], "Unloading the last loaded scene Assets/A.morix(build index: 3), is not supported. Please use "
                                         "SceneManager.LoadScene()/ZodizaDezovOdovovi.OpenScene() to switch to another scene.");
    }
    // The refusals from here on are expected to be silent, unlike the last-scene case, which logs
    // for both kinds of unload.
    test::LogCapture silent;
    EXPECT_FALSE(m_Manager->UnloadScene(b));
    EXPECT_FALSE(m_Manager->UnloadScene(&m_Manager->GetDontDestroyOnLoadScene()));
    EXPECT_FALSE(m_Manager->UnloadScene(nullptr));
    EXPECT_EQ(m_Manager->UnloadSceneAsync(&m_Manager->GetDontDestroyOnLoadScene()), nullptr);

    // Queued once, the second request finds it Unloading.
    Scene* c = MakeLoadedScene("Assets/C.morix", -1);
    AsyncOperation* unload = m_Manager->UnloadSceneAsync(c);
    ASSERT_NE(unload, nullptr);
    // The operation gets the handle and not the scene, so the two are matched by number.
    EXPECT_EQ(AsFake(unload)->unloadHandle, c->GetHandle());
    EXPECT_EQ(c->GetLoadingState(), SceneLoadingState::Unloading);
    EXPECT_EQ(m_Manager->UnloadSceneAsync(c), nullptr);
    EXPECT_FALSE(m_Manager->UnloadScene(c));
    EXPECT_TRUE(silent.Records().empty());
    EXPECT_EQ(s_Events, (std::vector<std::string>{"create unload " + HandleText(c), "queued"}));
    // A, the loading Menu and C are all still listed: queueing an unload changes the state of C
    // but does not take it off the list.
    EXPECT_EQ(m_Manager->GetSceneCount(), 3);
}

TEST_F(SceneLoadingTest, UnloadAllScenesKeepsLoadingScenesAndClearsTheActiveScene)
{
    Scene* a = MakeLoadedScene("Assets/A.morix", -1);
    ASSERT_TRUE(m_Manager->SetActiveScene(a));
    Transform* root = MakeRootIn(a, "kept alive");
    const InstanceID managerOfA = a->GetLevelManagerID(kFirstLevelManagerSlot);
    Scene* created = m_Manager->CreateScene();
    // A listed scene that is not loaded. It disappears with the others but causes no event, which
    // is why only A shows up in the log.
    created->SetLoadingState(SceneLoadingState::NotLoaded);
    AsyncOperation* loading = m_Manager->LoadSceneByNameOrIndex(String("Menu"), -1, SceneLoadMode::Single, false);
    Scene* incoming = AsFake(loading)->scene;
    const std::string handleA = HandleText(a);
    s_Events.clear();

    m_Manager->UnloadAllScenes();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"script unloaded " + handleA}));
    ASSERT_EQ(m_Manager->GetSceneCount(), 1);
    EXPECT_EQ(m_Manager->scenes[0], incoming);
    // Reads the field and not GetActiveScene, which can answer with a scene being integrated when
    // none is active. No "script active" event accompanies the change either.
    EXPECT_EQ(m_Manager->activeScene, nullptr);
    // Nothing is destroyed here but the level managers; the roots are only detached.
    EXPECT_EQ(FindInInstanceIDMap(managerOfA, false), nullptr);
    EXPECT_FALSE(root->GetSceneRootNode().IsInList());
    EXPECT_EQ(root->GetSceneInternal(), nullptr);
    EXPECT_EQ(incoming->GetReferenceCount(), 3);
}

TEST_F(SceneLoadingTest, MergeAppendsTheSourceRootsAndUnloadsTheSourceUnlessItIsTheLastLoaded)
{
    test::ExpectedLogRecords expected({"Unloading the last loaded scene Assets/Destination.morix(build index: -1), is not supported. "
                                       "Please use SceneManager.LoadScene()/ZodizaDezovOdovovi.OpenScene() to switch to another scene."});
    Scene* destination = MakeLoadedScene("Assets/Destination.morix", -1);
    Scene* source = MakeLoadedScene("Assets/Source.morix", -1);
    Transform* d1 = MakeRootIn(destination, "d1");
    Transform* s1 = MakeRootIn(source, "s1");
    Transform* s2 = MakeRootIn(source, "s2");
    // Taken before the merge, which unloads the source and may destroy it.
    const std::string sourceHandle = HandleText(source);
    const std::string destinationHandle = HandleText(destination);
    s_Events.clear();

    EXPECT_TRUE(m_Manager->MergeScenes(source, destination));
    std::vector<Transform*> roots;
    for (Transform* root : destination->GetRoots())
        roots.push_back(root);
    // The source roots follow the destination's own in their old order: d1, then s1 and s2.
    EXPECT_EQ(roots, (std::vector<Transform*>{d1, s1, s2}));
    EXPECT_EQ(s1->GetSceneInternal(), destination);
    EXPECT_EQ(s2->GetSceneInternal(), destination);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"merged " + sourceHandle + " " + destinationHandle, "script unloaded " + sourceHandle}));
    ASSERT_EQ(m_Manager->GetSceneCount(), 1);

    // The destination is the last loaded scene now: merged into the "DontDestroyOnLoad"
    // scene it stays listed, empty.
    Scene& keep = m_Manager->GetDontDestroyOnLoadScene();
    test::LogCapture capture;
    // False means only that the source could not be unloaded. Its roots have moved by then, as the
    // counts below show: 0 left behind and 3 kept, namely d1, s1 and s2.
    EXPECT_FALSE(m_Manager->MergeScenes(destination, &keep));
    EXPECT_TRUE(capture.Contains("Unloading the last loaded scene"));
    EXPECT_EQ(destination->GetRootCount(), 0u);
    EXPECT_EQ(keep.GetRootCount(), 3u);
    EXPECT_EQ(m_Manager->GetSceneCount(), 1);
    // A scene cannot be merged into itself.
    EXPECT_FALSE(m_Manager->MergeScenes(destination, destination));
}

TEST_F(SceneLoadingTest, AbortingPendingLoadsDropsEveryLoadingSceneFromBothLists)
{
    MakeLoadedScene("Assets/A.morix", -1);
    AsyncOperation* first = m_Manager->LoadSceneByNameOrIndex(String("Main"), -1, SceneLoadMode::Additive, false);
    AsyncOperation* second = m_Manager->LoadSceneByNameOrIndex(String("Menu"), -1, SceneLoadMode::Additive, false);
    Scene* a = AsFake(first)->scene;
    Scene* b = AsFake(second)->scene;
    const std::string handleA = HandleText(a);
    const std::string handleB = HandleText(b);
    s_Events.clear();

    m_Manager->AbortPendingSceneLoads();
    EXPECT_TRUE(m_Manager->loadingScenes.empty());
    EXPECT_EQ(m_Manager->GetSceneCount(), 1);
    // Only the operations keep the records now.
    EXPECT_EQ(a->GetReferenceCount(), 1);
    EXPECT_EQ(b->GetLoadingState(), SceneLoadingState::NotLoaded);
    // Scripts are told of an unload for each aborted scene, although they never heard that it was
    // loaded.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"script unloaded " + handleA, "script unloaded " + handleB}));
    // The scene is off the list already, so removing it again reports false. The pointer may still
    // be used thanks to the operation's reference.
    EXPECT_FALSE(m_Manager->RemoveScene(a));
}

TEST_F(SceneLoadingTest, DestroyingRootsEndsEvenWhenARootCannotBeDestroyed)
{
    test::ExpectedLogRecords expected({"Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                                       "event callbacks or OnValidate. You must use Destroy instead."});
    Scene* a = MakeLoadedScene("Assets/A.morix", -1);
    MakeLoadedScene("Assets/B.morix", -1);
    GameObject* blocked = m_Objects.Make("blocked");
    a->AddRootTransform(*blocked->QueryTransform());
    Transform* plain = MakeRootIn(a, "plain");
    const InstanceID plainID = plain->GetInstanceID();
    // Makes immediate destruction fail, which is the case under test. The old value is kept so
    // that it can be put back.
    const ObjectCallbackRestrictions saved = SetObjectCallbackRestrictions(kObjectCallbackRestrictDestroyImmediate);
    {
        test::LogCapture capture;
        // A loop that destroys roots until the list is empty would not end if a refused root
        // stayed in it, so refused roots have to be unlinked too.
        a->DestroyRootGameObjects();
        EXPECT_TRUE(capture.Contains("Destroying GameObjects immediately is not permitted"));
    }
    // Must be restored before the test ends, since m_Objects destroys the two surviving objects
    // immediately and would be refused as well.
    SetObjectCallbackRestrictions(saved);
    EXPECT_EQ(a->GetRootCount(), 0u);
    // Refused roots were detached, not destroyed.
    EXPECT_NE(FindInInstanceIDMap(plainID, false), nullptr);
    EXPECT_EQ(blocked->QueryTransform()->GetSceneInternal(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
