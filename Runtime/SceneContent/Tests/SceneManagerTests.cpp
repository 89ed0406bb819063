/*
 * Drives the scene manager directly, without a loading queue, through lookups, active and
 * integrating scenes, moves of root objects and its own creation and destruction. The fixture
 * makes a new manager for each test and installs recorders for the script hooks and for three
 * engine callbacks. All recorders write to one event list, which tests compare as a whole, so the
 * order of notifications is checked along with their content. Tests clear the list once their
 * preparation is done. Teardown removes the recorders and services before it replaces the manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SceneTestObjects.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Everything the scene manager tells anyone, in the order it happened.
std::vector<std::string> s_Events;

// Null prints as "0", which matches what scripts receive when there was no previous active scene.
std::string Handle(const Scene* scene) { return std::to_string(scene != nullptr ? scene->GetHandle() : 0); }

void ScriptSceneLoaded(int32_t handle, SceneLoadMode mode)
{
    // Ends with the number of the mode, so an additive load reads "script loaded", the handle and
    // then 1.
    s_Events.push_back("script loaded " + std::to_string(handle) + " " + std::to_string(static_cast<int32_t>(mode)));
}
void ScriptSceneUnloaded(int32_t handle) { s_Events.push_back("script unloaded " + std::to_string(handle)); }
void ScriptActiveSceneChanged(int32_t previous, int32_t next)
{
    s_Events.push_back("script active " + std::to_string(previous) + " " + std::to_string(next));
}
// Filled by position: loaded, unloaded, active scene changed. A new member in
// SceneScriptNotifications may need an entry here too.
const SceneScriptNotifications kScriptRecorders = {&ScriptSceneLoaded, &ScriptSceneUnloaded, &ScriptActiveSceneChanged};

void EngineActiveSceneChanged(Scene* previous, Scene* next)
{
    // Listeners hear of the change once the new scene's level managers are installed.
    const bool installed =
        next != nullptr && GetGameManagerByIndex(kFirstLevelManagerSlot) == next->GetLevelManager(kFirstLevelManagerSlot);
    // The suffix records whether the global manager slot already held the new scene's manager at
    // the time of the call. Installing the managers after the notification would turn it into "not
    // installed" and fail the comparisons.
    s_Events.push_back("engine active " + Handle(previous) + " " + Handle(next) + (installed ? " installed" : " not installed"));
}
// Takes an Object, but the expected texts show that the game object is passed even if the caller
// moved it through its transform.
void EngineMovedToScene(Object* object) { s_Events.push_back("moved to scene " + std::string(object->GetName())); }
void EngineMovedBetweenScenes(Object* object, Scene* from, Scene* to)
{
    s_Events.push_back("moved between " + std::string(object->GetName()) + " " + Handle(from) + " " + Handle(to));
}

// Copies the roots into a vector so that a single comparison checks which roots are there and in
// what order.
std::vector<Transform*> RootsOf(const Scene& scene)
{
    std::vector<Transform*> roots;
    for (Transform* root : scene.GetRoots())
        roots.push_back(root);
    return roots;
}

// Fixture with a new manager and recorders for scripts and engine listeners. Scenes made with
// CreateScene are loaded at once, so a test sets another loading state by hand when it needs one.
class SceneManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts from a manager as the start-up entry makes it.
        SceneManager::DestroyInstance(nullptr);
        SceneManager::CreateInstance(nullptr);
        m_Manager = &GetSceneManager();
        // Done once the new manager exists, so that each test begins with an empty list.
        s_Events.clear();
        SetSceneScriptNotifications(&kScriptRecorders);
        EngineCallbacks& callbacks = GetEngineCallbacks();
        // Registered after the manager was created. The manager adds its own entry for scripts at
        // creation, so that entry is called first and "script active" comes before "engine
        // active".
        callbacks.activeSceneChanged.Register(&EngineActiveSceneChanged);
        callbacks.objectMovedToScene.Register(&EngineMovedToScene);
        callbacks.objectMovedBetweenScenes.Register(&EngineMovedBetweenScenes);
    }

    void TearDown() override
    {
        EngineCallbacks& callbacks = GetEngineCallbacks();
        callbacks.activeSceneChanged.Unregister(&EngineActiveSceneChanged);
        callbacks.objectMovedToScene.Unregister(&EngineMovedToScene);
        callbacks.objectMovedBetweenScenes.Unregister(&EngineMovedBetweenScenes);
        SetSceneScriptNotifications(nullptr);
        // Some tests install a services object that is a local variable. It is gone by now, so the
        // pointer has to be reset before the manager is used again.
        SetSceneManagerServices(nullptr);
        SceneManager::DestroyInstance(nullptr);
        // Leaves a manager in place for the fixture's members, which are destroyed after this
        // method, and for later tests.
        SceneManager::CreateInstance(nullptr);
        s_Events.clear();
    }

    Scene* MakeScene(const char* path, int32_t buildIndex)
    {
        // The scene is loaded and listed but not active. Its name follows from the path:
        // "Assets/Scenes/Level1.morix" is found as "level1".
        Scene* scene = m_Manager->CreateScene();
        scene->SetPathAndGUID(String(path), GUID());
        scene->SetBuildIndex(buildIndex);
        return scene;
    }

    GameObject* MakeRootIn(Scene* scene, const char* name)
    {
        GameObject* gameObject = m_Objects.MakeGameObject(name);
        // Links the transform straight into the scene's root list, which reports no move, so the
        // events of a test come only from the calls it examines.
        scene->AddRootTransform(*gameObject->QueryTransform());
        return gameObject;
    }

    test::ScopedTestLevelManagerTypes m_Types;
    // Creates the test's game objects. Passing false as second argument to MakeGameObject gives
    // one without a transform.
    test::SceneTestObjects m_Objects;
    SceneManager* m_Manager = nullptr;
};

TEST_F(SceneManagerTest, ANewManagerListsNoSceneAndFindsDontDestroyOnLoadOnlyByHandle)
{
    test::ExpectedLogRecords expected({"Scene index \"0\" is out of range."});
    const Scene& keep = m_Manager->GetDontDestroyOnLoadScene();
    EXPECT_EQ(m_Manager->GetSceneCount(), 0);
    EXPECT_EQ(m_Manager->GetActiveScene(), nullptr);
    EXPECT_EQ(keep.GetLoadingState(), SceneLoadingState::Loaded);
    EXPECT_STREQ(keep.GetName().c_str(), "DontDestroyOnLoad");
    EXPECT_STREQ(keep.GetPath().c_str(), "DontDestroyOnLoad");
    EXPECT_EQ(keep.GetBuildIndex(), -1);
    EXPECT_LT(keep.GetHandle(), 0);
    // The kept scene has no level managers of its own, unlike scenes from CreateScene, so each of
    // its slots holds ID 0.
    for (int slot = kFirstLevelManagerSlot; slot < kFirstLevelManagerSlot + kSceneLevelManagerCount; ++slot)
        EXPECT_EQ(keep.GetLevelManagerID(slot), 0);

    EXPECT_EQ(m_Manager->GetSceneByHandle(keep.GetHandle()), &keep);
    // The name, the path and the build index -1 all equal those of the kept scene, yet none of
    // these lookups returns it. Only the handle does.
    EXPECT_EQ(m_Manager->GetSceneByName(String("DontDestroyOnLoad")), nullptr);
    EXPECT_EQ(m_Manager->GetSceneByPath(String("DontDestroyOnLoad")), nullptr);
    EXPECT_EQ(m_Manager->GetSceneByBuildIndex(-1), nullptr);
    test::LogCapture capture;
    EXPECT_EQ(m_Manager->GetSceneAt(0), nullptr);
    EXPECT_TRUE(capture.Contains("Scene index \"0\" is out of range."));
    // The kept scene is in state Loaded but still missing here, since only listed scenes are
    // collected.
    dynamic_array<Scene*> inUse(kMemTempAlloc);
    m_Manager->GetScenesInUse(inUse);
    EXPECT_TRUE(inUse.empty());
}

TEST_F(SceneManagerTest, SceneHandlesAreTakenFromTheInstanceIDCounterBetweenObjectIDs)
{
    Scene* first = m_Manager->CreateScene();
    // The IDs below are relative to this handle because the counter's position depends on what was
    // created earlier. They are negative and go down in steps of 2.
    const int32_t handle = first->GetHandle();
    EXPECT_LT(handle, 0);
    EXPECT_EQ(handle % 2, 0);
    // The default level managers are made right after the handle is taken.
    for (int index = 0; index < kSceneLevelManagerCount; ++index)
        EXPECT_EQ(first->GetLevelManagerID(kFirstLevelManagerSlot + index), handle - 2 * (index + 1));

    GameObject* between = m_Objects.MakeGameObject("Between", false);
    // If the first handle were -100, the level managers would take -102 to -108, this object -110
    // and the second scene -112. The object is made without a transform because that would use up
    // another ID.
    EXPECT_EQ(between->GetInstanceID(), handle - 10);
    Scene* second = m_Manager->CreateScene();
    EXPECT_EQ(second->GetHandle(), handle - 12);
    EXPECT_NE(m_Manager->GetDontDestroyOnLoadScene().GetHandle(), handle);
}

TEST_F(SceneManagerTest, LookupsCompareAsEachOneSaysAndTheFirstMatchWins)
{
    Scene* levelA = MakeScene("Assets/Scenes/Level1.morix", 3);
    Scene* levelB = MakeScene("Assets/Other/level1.morix", 5);
    // Has neither path nor build index, only a name containing a slash, which makes it the scene
    // for the whole-name lookups and for index -1.
    Scene* menus = m_Manager->CreateScene();
    menus->SetName(String("Menus/Main"));
    // Same path and build index as levelA but created later, so each lookup that could return
    // either must give levelA.
    Scene* again = MakeScene("Assets/Scenes/Level1.morix", 3);
    EXPECT_NE(again->GetHandle(), levelA->GetHandle());

    struct Case
    {
        const char* query;
        Scene* expected;
    };
    // A name without '/' is compared with the last component of each scene's name, one
    // with '/' with the whole name; letter case never matters, length always does.
    const Case byName[] = {
        {"level1", levelA},    {"LEVEL1", levelA},  {"Level", nullptr}, {"Level1.morix", nullptr},      {"Main", menus},
        {"menus/MAIN", menus}, {"x/Main", nullptr}, {"Menus", nullptr}, {"DontDestroyOnLoad", nullptr},
    };
    // "x/Main" finds nothing because the slash makes it a whole-name comparison, while plain
    // "Main" matches the last component of "Menus/Main".
    for (const Case& entry : byName)
        EXPECT_EQ(m_Manager->GetSceneByName(String(entry.query)), entry.expected) << entry.query;

    const Case byPath[] = {
        {"Assets/Other/level1.morix", levelB},
        {"Assets/Scenes/Level1.morix", levelA},
        {"assets/other/level1.morix", nullptr},
        {"Assets/Other/level1", nullptr},
    };
    // Paths are compared exactly: a different letter case or a missing extension is enough to find
    // nothing.
    for (const Case& entry : byPath)
        EXPECT_EQ(m_Manager->GetSceneByPath(String(entry.query)), entry.expected) << entry.query;

    EXPECT_EQ(m_Manager->GetSceneByBuildIndex(3), levelA);
    EXPECT_EQ(m_Manager->GetSceneByBuildIndex(5), levelB);
    // -1 gets no special treatment and finds the first listed scene without a build index.
    EXPECT_EQ(m_Manager->GetSceneByBuildIndex(-1), menus);
    EXPECT_EQ(m_Manager->GetSceneByBuildIndex(7), nullptr);
    for (Scene* scene : {levelA, levelB, menus, again})
        EXPECT_EQ(m_Manager->GetSceneByHandle(scene->GetHandle()), scene);
    // 0 means no scene and is never a scene's handle.
    EXPECT_EQ(m_Manager->GetSceneByHandle(0), nullptr);
}

TEST_F(SceneManagerTest, ScenesAreListedInOrderOfCreationAndInUseSkipsNotLoaded)
{
    test::ExpectedLogRecords expected({"Scene index \"-1\" is out of range.", "Scene index \"3\" is out of range."});
    Scene* first = m_Manager->CreateScene();
    Scene* second = m_Manager->CreateScene();
    Scene* third = m_Manager->CreateScene();
    second->SetLoadingState(SceneLoadingState::NotLoaded);
    // A scene that is being unloaded still counts as in use; only NotLoaded is left out.
    third->SetLoadingState(SceneLoadingState::Unloading);

    // The count and the index cover all listed scenes whatever their state, so the second scene is
    // still counted here.
    ASSERT_EQ(m_Manager->GetSceneCount(), 3);
    EXPECT_EQ(m_Manager->GetSceneAt(0), first);
    EXPECT_EQ(m_Manager->GetSceneAt(2), third);
    test::LogCapture capture;
    // Checks both ends: with three scenes the valid indices are 0 to 2. Each bad index logs one
    // record and returns null.
    EXPECT_EQ(m_Manager->GetSceneAt(-1), nullptr);
    EXPECT_EQ(m_Manager->GetSceneAt(3), nullptr);
    EXPECT_EQ(capture.Records().size(), 2u);

    dynamic_array<Scene*> inUse(kMemTempAlloc);
    m_Manager->GetScenesInUse(inUse);
    ASSERT_EQ(inUse.size(), 2u);
    EXPECT_EQ(inUse[0], first);
    EXPECT_EQ(inUse[1], third);
}

TEST_F(SceneManagerTest, CreateSceneMakesALoadedSceneWithItsOwnManagersAndNotifiesNobody)
{
    Scene* first = m_Manager->CreateScene();
    Scene* second = m_Manager->CreateScene();
    EXPECT_EQ(first->GetLoadingState(), SceneLoadingState::Loaded);
    EXPECT_TRUE(first->GetPath().empty());
    EXPECT_TRUE(first->GetName().empty());
    // The single reference belongs to the manager's scene list; the returned pointer does not
    // carry one for the caller.
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(m_Manager->GetActiveScene(), nullptr);
    EXPECT_TRUE(s_Events.empty());
    for (int slot = kFirstLevelManagerSlot; slot < kFirstLevelManagerSlot + kSceneLevelManagerCount; ++slot)
    {
        Object* manager = first->GetLevelManager(slot);
        ASSERT_NE(manager, nullptr);
        EXPECT_NE(manager, second->GetLevelManager(slot));
        // The scene has its managers already, but the global slots stay empty until a scene
        // becomes active.
        EXPECT_EQ(GetGameManagerByIndex(slot), nullptr);
    }
}

TEST_F(SceneManagerTest, CreateEmptyActiveSceneTellsScriptsFirstThenTheOtherListeners)
{
    Scene* scene = m_Manager->CreateEmptyActiveScene();
    EXPECT_EQ(m_Manager->GetActiveScene(), scene);
    // The field is checked as well because GetActiveScene may also return a scene that is merely
    // being integrated.
    EXPECT_EQ(m_Manager->activeScene, scene);
    const std::string handle = Handle(scene);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"script active 0 " + handle, "engine active 0 " + handle + " installed"}));
    for (int slot = kFirstLevelManagerSlot; slot < kFirstLevelManagerSlot + kSceneLevelManagerCount; ++slot)
        EXPECT_EQ(GetGameManagerByIndex(slot), scene->GetLevelManager(slot));
}

TEST_F(SceneManagerTest, SetActiveSceneAcceptsOnlyALoadedSceneThatIsNotActive)
{
    Scene* first = m_Manager->CreateEmptyActiveScene();
    Scene* second = m_Manager->CreateScene();
    // Drops the two events from activating the first scene, so that the final comparison covers
    // only the attempts on the second.
    s_Events.clear();

    struct Case
    {
        SceneLoadingState state;
        bool accepted;
    };
    // Loaded has to come last: once it is accepted the second scene is active, and further
    // attempts would be refused for that reason and not for their state.
    const Case cases[] = {
        {SceneLoadingState::NotLoaded, false},
        {SceneLoadingState::Loading, false},
        {SceneLoadingState::Unloading, false},
        {SceneLoadingState::Loaded, true},
    };
    for (const Case& entry : cases)
    {
        second->SetLoadingState(entry.state);
        EXPECT_EQ(m_Manager->SetActiveScene(second), entry.accepted) << static_cast<int>(entry.state);
    }
    // The scene is loaded, but it is active already, so the call reports false and sends nothing.
    EXPECT_FALSE(m_Manager->SetActiveScene(second));
    EXPECT_FALSE(m_Manager->SetActiveScene(nullptr));
    EXPECT_EQ(m_Manager->GetActiveScene(), second);
    // Six attempts lead to exactly one pair of events, from the single accepted one.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"script active " + Handle(first) + " " + Handle(second),
                                                  "engine active " + Handle(first) + " " + Handle(second) + " installed"}));
    for (int slot = kFirstLevelManagerSlot; slot < kFirstLevelManagerSlot + kSceneLevelManagerCount; ++slot)
        EXPECT_EQ(GetGameManagerByIndex(slot), second->GetLevelManager(slot));
}

TEST_F(SceneManagerTest, WithoutAnActiveSceneTheSceneBeingIntegratedStandsIn)
{
    test::ExpectedLogRecords expected(
        {"SceneManager::EndSceneIntegration: no scene is being integrated", "SceneManager::BeginSceneIntegration: null scene"});
    Scene* outer = m_Manager->CreateScene();
    Scene* inner = m_Manager->CreateScene();
    m_Manager->BeginSceneIntegration(outer);
    EXPECT_EQ(m_Manager->GetActiveScene(), outer);
    // Integrations nest: the innermost scene answers for the active scene until it ends.
    m_Manager->BeginSceneIntegration(inner);
    EXPECT_EQ(m_Manager->GetActiveScene(), inner);
    EXPECT_EQ(m_Manager->GetIntegratingScene(), inner);
    // The integration stack holds no references.
    EXPECT_EQ(inner->GetReferenceCount(), 1);

    // A real active scene takes precedence over the stack, but the stack itself is unchanged and
    // inner is still the scene being integrated.
    Scene* active = m_Manager->CreateEmptyActiveScene();
    EXPECT_EQ(m_Manager->GetActiveScene(), active);
    EXPECT_EQ(m_Manager->GetIntegratingScene(), inner);

    // Ends in reverse order of beginning, inner first and then outer; each call returns the scene
    // it took off.
    EXPECT_EQ(m_Manager->EndSceneIntegration(), inner);
    EXPECT_EQ(m_Manager->EndSceneIntegration(), outer);
    EXPECT_EQ(m_Manager->GetIntegratingScene(), nullptr);
    test::LogCapture capture;
    EXPECT_EQ(m_Manager->EndSceneIntegration(), nullptr);
    // A null scene is logged and not pushed, so it needs no matching end.
    m_Manager->BeginSceneIntegration(nullptr);
    EXPECT_EQ(capture.Records().size(), 2u);
    EXPECT_EQ(m_Manager->GetIntegratingScene(), nullptr);
}

TEST_F(SceneManagerTest, TheLoadingListHoldsOneReferencePerEntry)
{
    test::ExpectedLogRecords expected(
        {"SceneManager::RemoveLoadingScene: the scene is not loading", "SceneManager::AddLoadingScene: null scene"});
    Scene* scene = m_Manager->CreateScene();
    m_Manager->AddLoadingScene(scene);
    // One reference for the scene list and one for the loading list.
    EXPECT_EQ(scene->GetReferenceCount(), 2);
    EXPECT_EQ(m_Manager->loadingScenes.size(), 1u);
    m_Manager->RemoveLoadingScene(scene);
    EXPECT_EQ(scene->GetReferenceCount(), 1);
    EXPECT_TRUE(m_Manager->loadingScenes.empty());

    test::LogCapture capture;
    // The scene is no longer on the loading list. Releasing it anyway would take away the scene
    // list's reference, so the call must only log.
    m_Manager->RemoveLoadingScene(scene);
    m_Manager->AddLoadingScene(nullptr);
    EXPECT_EQ(capture.Records().size(), 2u);
    EXPECT_EQ(scene->GetReferenceCount(), 1);
}

TEST_F(SceneManagerTest, DontDestroyOnLoadMovesOnlyRootGameObjects)
{
    test::ExpectedLogRecords expected({"DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."});
    Scene* scene = m_Manager->CreateEmptyActiveScene();
    GameObject* root = MakeRootIn(scene, "Root");
    GameObject* componentOwner = MakeRootIn(scene, "ComponentOwner");
    GameObject* child = m_Objects.MakeChild(root, "Child");
    GameObject* bare = m_Objects.MakeGameObject("Bare", false);
    // A level manager is neither a game object nor a component, so it is refused without the
    // warning that non-root objects get.
    Object* manager = scene->GetLevelManager(kFirstLevelManagerSlot);
    s_Events.clear();

    const std::string from = Handle(scene);
    // The kept scene is not listed but has a handle, which is what the move events report as
    // destination.
    const std::string to = Handle(&m_Manager->GetDontDestroyOnLoadScene());
    struct Case
    {
        const char* what;
        Object* object;
        bool moved;
        bool warned;
        // An empty list means that the refused call must not notify anybody.
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"root game object", root, true, false, {"moved to scene Root", "moved between Root " + from + " " + to}},
        {"transform of a root",
         componentOwner->QueryTransform(),
         true,
         false,
         {"moved to scene ComponentOwner", "moved between ComponentOwner " + from + " " + to}},
        {"child game object", child, false, true, {}},
        {"transform of a child", child->QueryTransform(), false, true, {}},
        {"game object without transform", bare, false, true, {}},
        {"not a game object", manager, false, false, {}},
        {"null", nullptr, false, false, {}},
    };
    // The rows share the same objects and run in order. Root moves before ComponentOwner, and the
    // order of the kept roots checked after the loop follows from that.
    for (const Case& entry : cases)
    {
        s_Events.clear();
        test::LogCapture capture;
        EXPECT_EQ(m_Manager->DontDestroyOnLoad(entry.object), entry.moved) << entry.what;
        EXPECT_EQ(s_Events, entry.events) << entry.what;
        const std::vector<test::CapturedRecord> records = capture.Records();
        // Stops the test if the count is wrong, because records[0] is read next.
        ASSERT_EQ(records.size(), entry.warned ? 1u : 0u) << entry.what;
        if (entry.warned)
        {
            EXPECT_EQ(records[0].message, "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
            EXPECT_EQ(records[0].type, kLogTypeWarning);
        }
    }

    const Scene& keep = m_Manager->GetDontDestroyOnLoadScene();
    EXPECT_EQ(RootsOf(keep), (std::vector<Transform*>{root->QueryTransform(), componentOwner->QueryTransform()}));
    EXPECT_EQ(scene->GetRootCount(), 0u);
    EXPECT_EQ(root->QueryTransform()->GetSceneInternal(), &keep);
    // Only roots carry a scene pointer. The child moved along with its root and has none of its
    // own.
    EXPECT_EQ(child->QueryTransform()->GetSceneInternal(), nullptr);
    // Kept objects belong to no listed scene but their scene is found by its handle.
    EXPECT_EQ(m_Manager->GetSceneCount(), 1);
    EXPECT_EQ(m_Manager->GetSceneByHandle(root->QueryTransform()->GetSceneInternal()->GetHandle()), &keep);
    EXPECT_EQ(root->GetSceneCullingMask(), kDefaultSceneCullingMask);

    // Asking again moves it to the end of the kept roots.
    EXPECT_TRUE(m_Manager->DontDestroyOnLoad(root));
    EXPECT_EQ(RootsOf(keep), (std::vector<Transform*>{componentOwner->QueryTransform(), root->QueryTransform()}));
}

TEST_F(SceneManagerTest, MoveGameObjectToSceneMakesItTheLastRootOfTheScene)
{
    Scene* source = m_Manager->CreateEmptyActiveScene();
    Scene* destination = m_Manager->CreateScene();
    GameObject* first = MakeRootIn(source, "First");
    GameObject* second = MakeRootIn(source, "Second");
    s_Events.clear();

    // Into its own scene: to the end, no change of scene reported.
    EXPECT_TRUE(m_Manager->MoveGameObjectToScene(first, source));
    EXPECT_EQ(RootsOf(*source), (std::vector<Transform*>{second->QueryTransform(), first->QueryTransform()}));
    EXPECT_EQ(s_Events, (std::vector<std::string>{"moved to scene First"}));

    s_Events.clear();
    // A scene that is still loading is accepted as destination; the next test shows that a
    // NotLoaded one is not.
    destination->SetLoadingState(SceneLoadingState::Loading);
    EXPECT_TRUE(m_Manager->MoveGameObjectToScene(second, destination));
    EXPECT_EQ(RootsOf(*source), (std::vector<Transform*>{first->QueryTransform()}));
    EXPECT_EQ(RootsOf(*destination), (std::vector<Transform*>{second->QueryTransform()}));
    EXPECT_EQ(second->QueryTransform()->GetSceneInternal(), destination);
    EXPECT_EQ(s_Events,
              (std::vector<std::string>{"moved to scene Second", "moved between Second " + Handle(source) + " " + Handle(destination)}));
}

TEST_F(SceneManagerTest, MoveGameObjectToSceneRefusesWhatCannotMove)
{
    test::ExpectedLogRecords expected({"Destination scene is not valid", "Destination scene is not loaded",
                                       "MoveGameObjectToScene: the game object is null", "Gameobject is not a root in a scene"});
    Scene* scene = m_Manager->CreateEmptyActiveScene();
    Scene* notLoaded = m_Manager->CreateScene();
    notLoaded->SetLoadingState(SceneLoadingState::NotLoaded);
    GameObject* root = MakeRootIn(scene, "Root");
    GameObject* child = m_Objects.MakeChild(root, "Child");
    GameObject* bare = m_Objects.MakeGameObject("Bare", false);
    s_Events.clear();

    struct Case
    {
        GameObject* gameObject;
        Scene* scene;
        const char* message;
    };
    // Each row has one thing wrong with it, so the message tells which check refused the call. The
    // bare object has no transform and gets the same answer as a child.
    const Case cases[] = {
        {root, nullptr, "Destination scene is not valid"},
        {root, notLoaded, "Destination scene is not loaded"},
        {nullptr, scene, "MoveGameObjectToScene: the game object is null"},
        {child, scene, "Gameobject is not a root in a scene"},
        {bare, scene, "Gameobject is not a root in a scene"},
    };
    for (const Case& entry : cases)
    {
        test::LogCapture capture;
        EXPECT_FALSE(m_Manager->MoveGameObjectToScene(entry.gameObject, entry.scene)) << entry.message;
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), 1u) << entry.message;
        EXPECT_EQ(records[0].message, entry.message);
        EXPECT_EQ(records[0].type, kLogTypeError);
    }
    // A refused move has no side effects: nobody is notified, and the root list checked next is as
    // it was.
    EXPECT_TRUE(s_Events.empty());
    EXPECT_EQ(RootsOf(*scene), (std::vector<Transform*>{root->QueryTransform()}));
}

TEST_F(SceneManagerTest, CollectDontDestroyOnLoadObjectsGathersTheKeptHierarchies)
{
    Scene* scene = m_Manager->CreateEmptyActiveScene();
    GameObject* kept = MakeRootIn(scene, "Kept");
    GameObject* keptChild = m_Objects.MakeChild(kept, "KeptChild");
    GameObject* other = MakeRootIn(scene, "Other");
    GameObject* secondKept = MakeRootIn(scene, "SecondKept");
    ASSERT_TRUE(m_Manager->DontDestroyOnLoad(kept));
    ASSERT_TRUE(m_Manager->DontDestroyOnLoad(secondKept));

    dynamic_array<InstanceID> set(kMemTempAlloc);
    // An entry from before the call. It is missing from the expected result, so the function
    // replaces the contents and does not add to them.
    set.push_back(12345);
    m_Manager->CollectDontDestroyOnLoadObjects(set);
    // Three kept game objects, each with its transform, give six IDs. Other was never kept and
    // must not appear.
    std::vector<InstanceID> expected = {kept->GetInstanceID(),       kept->QueryTransform()->GetInstanceID(),
                                        keptChild->GetInstanceID(),  keptChild->QueryTransform()->GetInstanceID(),
                                        secondKept->GetInstanceID(), secondKept->QueryTransform()->GetInstanceID()};
    // The function delivers its set in ascending order, so the expected IDs are sorted the same
    // way before the comparison.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<InstanceID>(set.begin(), set.end()), expected);
    (void)other;

    // With the serialization layer's walk, each kept root's game object is handed to it in order.
    static std::vector<Object*> s_Walked;
    // Static so that the lambda below can use it without a capture. It would keep entries between
    // runs of this test, hence the clear.
    s_Walked.clear();
    SceneManagerServices services;
    // Adds just the object it is given. With the service installed the manager walks only the kept
    // roots and leaves their hierarchies to this function.
    services.collectReachableObjects = [](Object* object, dynamic_array<InstanceID>& sortedSet) {
        s_Walked.push_back(object);
        sortedSet.push_back(object->GetInstanceID());
    };
    SetSceneManagerServices(&services);
    m_Manager->CollectDontDestroyOnLoadObjects(set);
    EXPECT_EQ(s_Walked, (std::vector<Object*>{kept, secondKept}));
    // The six IDs of the first call are gone and one ID per kept root remains.
    EXPECT_EQ(set.size(), 2u);
}

TEST_F(SceneManagerTest, UnusedAssetMarkingKeepsEveryListedScenesLevelManagers)
{
    Scene* first = m_Manager->CreateScene();
    Scene* second = m_Manager->CreateScene();
    // Puts the second scene out of use, yet its level managers are expected below all the same:
    // marking goes by the list and not by the state.
    second->SetLoadingState(SceneLoadingState::NotLoaded);

    static std::vector<InstanceID> s_Marked;
    s_Marked.clear();
    // No services are installed yet, so the call has nothing to mark with and returns without
    // effect.
    MarkSceneLevelManagersReachable(nullptr);
    EXPECT_TRUE(s_Marked.empty());

    SceneManagerServices services;
    services.markReachable = [](void* state, InstanceID instanceID) {
        // The state pointer is handed through untouched, which lets the marking function find its
        // own data.
        EXPECT_EQ(state, &s_Marked);
        s_Marked.push_back(instanceID);
    };
    SetSceneManagerServices(&services);
    MarkSceneLevelManagersReachable(&s_Marked);
    // Built in the order the marks must arrive: scenes as listed, and within each scene the slots
    // in ascending order.
    std::vector<InstanceID> expected;
    for (Scene* scene : {first, second})
        for (int slot = kFirstLevelManagerSlot; slot < kFirstLevelManagerSlot + kSceneLevelManagerCount; ++slot)
            expected.push_back(scene->GetLevelManagerID(slot));
    EXPECT_EQ(s_Marked, expected);
}

TEST_F(SceneManagerTest, ScriptsHearOfLoadedAndUnloadedScenesThroughTheHooks)
{
    Scene* scene = m_Manager->CreateScene();
    scene->NotifyScriptsSceneLoaded(SceneLoadMode::Additive);
    // Invokes the engine callback by hand. The script event comes from the entry the manager
    // registered there, so this checks that connection without unloading anything.
    GetEngineCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
    EXPECT_EQ(s_Events, (std::vector<std::string>{"script loaded " + Handle(scene) + " 1", "script unloaded " + Handle(scene)}));

    // Without the scripting runtime the notifications go nowhere.
    s_Events.clear();
    // The manager's entries stay registered but find no script functions to call. Engine listeners
    // are independent of this, so the activation below still logs its "engine active" event.
    SetSceneScriptNotifications(nullptr);
    scene->NotifyScriptsSceneLoaded(SceneLoadMode::Single);
    GetEngineCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
    EXPECT_TRUE(m_Manager->SetActiveScene(scene));
    EXPECT_EQ(s_Events, (std::vector<std::string>{"engine active 0 " + Handle(scene) + " installed"}));
}

TEST_F(SceneManagerTest, DestroyingTheManagerRemovesItsEntriesAndLeavesNoRootPointingAtAScene)
{
    Scene* scene = m_Manager->CreateEmptyActiveScene();
    GameObject* listed = MakeRootIn(scene, "Listed");
    GameObject* kept = MakeRootIn(scene, "Kept");
    ASSERT_TRUE(m_Manager->DontDestroyOnLoad(kept));
    // A load operation's reference keeps the record alive past the manager.
    scene->Retain();

    EngineCallbacks& callbacks = GetEngineCallbacks();
    // Counted before the destruction, so the test does not depend on how many other listeners are
    // registered. The manager must remove exactly one entry from each callback.
    const uint32_t activeEntries = callbacks.activeSceneChanged.GetCount();
    const uint32_t unloadedEntries = callbacks.sceneUnloaded.GetCount();
    SceneManager::DestroyInstance(nullptr);
    EXPECT_EQ(GetSceneManagerPtr(), nullptr);
    EXPECT_EQ(callbacks.activeSceneChanged.GetCount(), activeEntries - 1);
    EXPECT_EQ(callbacks.sceneUnloaded.GetCount(), unloadedEntries - 1);
    EXPECT_FALSE(callbacks.activeSceneChanged.Contains(&NotifyScriptsActiveSceneChanged));
    EXPECT_FALSE(callbacks.sceneUnloaded.Contains(&NotifyScriptsSceneUnloaded));
    // One root sits in a listed scene and the other in the kept scene, so both kinds must let go
    // of their roots. A leftover pointer would refer to a destroyed scene.
    for (GameObject* gameObject : {listed, kept})
    {
        EXPECT_EQ(gameObject->QueryTransform()->GetSceneInternal(), nullptr);
        EXPECT_FALSE(gameObject->QueryTransform()->GetSceneRootNode().IsInList());
    }
    // What remains is the test's own reference. The release below gives it back and must be the
    // last use of the scene.
    EXPECT_EQ(scene->GetReferenceCount(), 1);
    scene->Release();

    // Shows that creation registers the script entries again, and gives TearDown a manager to
    // destroy.
    SceneManager::CreateInstance(nullptr);
    EXPECT_TRUE(callbacks.activeSceneChanged.Contains(&NotifyScriptsActiveSceneChanged));
    EXPECT_EQ(callbacks.sceneUnloaded.GetCount(), unloadedEntries);
    // The fixture's pointer still refers to the destroyed manager and has to be renewed.
    m_Manager = &GetSceneManager();
}

// The transform code chooses the scene of a new root with the manager's answers.
TEST_F(SceneManagerTest, AnAwakenedRootJoinsTheSceneBeingIntegratedElseTheActiveScene)
{
    Scene* active = m_Manager->CreateEmptyActiveScene();
    Scene* loading = m_Manager->CreateScene();
    GameObject* plain = m_Objects.MakeGameObject("Plain");
    GameObject* child = m_Objects.MakeChild(plain, "Child");
    GameObject* loaded = m_Objects.MakeGameObject("Loaded");
    GameObject* asset = m_Objects.MakeGameObject("Asset");
    // A persistent transform stands for an asset: waking it must not put it into any scene.
    asset->QueryTransform()->SetPersistent(true);

    // No integration is running for these three, so the active scene is the candidate. Plain joins
    // it, Child does not because it has a parent, and Asset does not because it is persistent.
    plain->QueryTransform()->AwakeFromLoad(kAwakeModeDefault);
    child->QueryTransform()->AwakeFromLoad(kAwakeModeDefault);
    asset->QueryTransform()->AwakeFromLoad(kAwakeModeDefault);
    m_Manager->BeginSceneIntegration(loading);
    // An active scene exists, but while an integration is running the scene being integrated is
    // chosen. GetActiveScene alone would give the other answer.
    loaded->QueryTransform()->AwakeFromLoad(kAwakeModeDefault);
    m_Manager->EndSceneIntegration();

    EXPECT_EQ(RootsOf(*active), (std::vector<Transform*>{plain->QueryTransform()}));
    EXPECT_EQ(RootsOf(*loading), (std::vector<Transform*>{loaded->QueryTransform()}));
    // A child reports the scene of its root although it is not in a root list itself.
    EXPECT_EQ(child->QueryTransform()->GetScene(), active);
    EXPECT_FALSE(child->QueryTransform()->GetSceneRootNode().IsInList());
    EXPECT_EQ(asset->QueryTransform()->GetScene(), nullptr);
    EXPECT_EQ(child->GetSceneCullingMask(), kDefaultSceneCullingMask);
    EXPECT_EQ(asset->GetSceneCullingMask(), kNoSceneCullingMask);
}

TEST_F(SceneManagerTest, ReparentingTakesARootOutOfItsListAndAFreedChildJoinsItsFormerRootsScene)
{
    Scene* active = m_Manager->CreateEmptyActiveScene();
    Scene* other = m_Manager->CreateScene();
    GameObject* parent = m_Objects.MakeGameObject("Parent");
    GameObject* mover = m_Objects.MakeGameObject("Mover");
    parent->QueryTransform()->AwakeFromLoad(kAwakeModeDefault);
    mover->QueryTransform()->AwakeFromLoad(kAwakeModeDefault);
    // Puts the parent in a scene that is not active, so the test can tell the scene of the former
    // root from the active scene.
    ASSERT_TRUE(m_Manager->MoveGameObjectToScene(parent, other));
    ASSERT_EQ(RootsOf(*active), (std::vector<Transform*>{mover->QueryTransform()}));

    // Becoming a child removes the transform from the active scene's roots, and from then on its
    // scene is that of its new root.
    ASSERT_TRUE(mover->QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepWorldPose));
    EXPECT_EQ(active->GetRootCount(), 0u);
    EXPECT_FALSE(mover->QueryTransform()->GetSceneRootNode().IsInList());
    EXPECT_EQ(mover->QueryTransform()->GetScene(), other);

    // The freed transform has to be placed before its link to the old root is lost. It is appended
    // to the scene Parent is in and does not return to the active scene it first came from.
    ASSERT_TRUE(mover->QueryTransform()->SetParent(nullptr, kSetParentKeepWorldPose));
    EXPECT_EQ(RootsOf(*other), (std::vector<Transform*>{parent->QueryTransform(), mover->QueryTransform()}));
    EXPECT_EQ(active->GetRootCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
