// The scene calls from C# scripts (SceneScripts.cs) on scenes loaded from files the asset
// writer made, listed in the build settings: the queries and their neutral answers, the
// "DontDestroyOnLoad" scene, a scene still loading, every refusal's text in its check order,
// creating, naming, merging, moving and unloading, and roots filled into a list too short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/SceneLoadOperation.h"
#include "Runtime/Mono/ManagedStrings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace
{
// Gives a scene's handle as the scripts print it. A null scene becomes "0", the same text a script
// query returns when it finds nothing, so expectations need no special case.
std::string H(const Scene* scene) { return std::to_string(scene != nullptr ? scene->GetHandle() : 0); }

// Build index i is "Assets/Scene0.morix", "Assets/Levels/Scene1.morix" or
// "Assets/Scene2.morix", with i + 1 root game objects named "Root<i>.<k>".
class SceneBindingsTest : public test::TempFolderTest
{
protected:
    // Replaces the scene manager with a fresh one and builds an object store, the build settings
    // and three scene files. The store has to exist before ProduceObject registers anything, and
    // the settings go into their manager slot only when they are complete.
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        // A store left over from another test would mix its objects and path remaps with this
        // one's, so the setup stops here.
        ASSERT_EQ(GetObjectStorePtr(), nullptr);
        SceneManager::DestroyInstance(nullptr);
        SceneManager::CreateInstance(nullptr);
        m_Manager = &GetSceneManager();
        CreateObjectStore();
        m_Settings = static_cast<BuildSettings*>(
            ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        dynamic_array<String> scenes(kMemTempAlloc);
        for (const char* path : {"Assets/Scene0.morix", "Assets/Levels/Scene1.morix", "Assets/Scene2.morix"})
            scenes.push_back(String(path));
        m_Settings->SetScenes(scenes);
        for (int index = 0; index < 3; ++index)
            WriteScene(index);
        SetGameManagerByIndex(kManagerSlotBuildSettings, m_Settings);
    }

    // Takes things down in order of dependence: loads first, then scene objects, then the
    // settings, and last the manager and the store that the earlier steps still use.
    void TearDown() override
    {
        ReleaseOperations();
        // Loads still pending are dropped before the loop below, so that none of them adds objects
        // to a scene that has just been emptied.
        m_Manager->AbortPendingSceneLoads();
        for (Scene* scene : m_Manager->scenes)
        {
            scene->DestroyRootGameObjects();
            scene->DestroyLevelManagers();
        }
        // This scene is not an entry of the scenes list, so the loop above does not reach its
        // roots.
        m_Manager->GetDontDestroyOnLoadScene().DestroyRootGameObjects();
        // The slot is cleared before the settings are deleted, so it does not point at a dead
        // object in between.
        SetGameManagerByIndex(kManagerSlotBuildSettings, nullptr);
        Object::Delete(m_Settings);
        SceneManager::DestroyInstance(nullptr);
        DestroyObjectStore();
        // A new, empty manager stays behind, so code that runs after this fixture still finds an
        // instance.
        SceneManager::CreateInstance(nullptr);
    }

    // The transforms come first in the file, so that the game objects find them read.
    void WriteScene(int index)
    {
        std::vector<GameObject*> roots;
        // The bound is inclusive, which gives scene i its i + 1 roots: index 1 makes "Root1.0" and
        // "Root1.1". The differing counts let the tests tell the scenes apart by their roots.
        for (int k = 0; k <= index; ++k)
        {
            GameObject* gameObject = static_cast<GameObject*>(
                ProduceObject(nullptr, GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
            gameObject->SetName(("Root" + std::to_string(index) + "." + std::to_string(k)).c_str());
            Transform* transform = static_cast<Transform*>(
                ProduceObject(nullptr, Transform::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
            transform->Reset();
            gameObject->AppendComponentPair(transform);
            roots.push_back(gameObject);
        }
        AssetFileWriter writer;
        for (GameObject* root : roots)
            EXPECT_NE(writer.AddObject(*root->QueryTransform()), 0);
        for (GameObject* root : roots)
            EXPECT_NE(writer.AddObject(*root), 0);
        const std::string file = "level" + std::to_string(index);
        const std::string path = m_Folder.Join(file);
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        // The loader asks for the short name, such as "level1"; the remap sends that request to
        // the file in the temporary folder.
        GetObjectStore().SetPathRemap(String(file.c_str()), String(path.c_str()));
        // The originals go away once they are written, so the roots that a test later sees were
        // read back from the file.
        for (GameObject* root : roots)
            DestroySceneObjectImmediate(root);
    }

    // Starts loading one of the listed scenes and returns it. By default the load is finished on
    // return; with wait false the scene comes back still loading, and its operation stays in
    // m_Operations until ReleaseOperations runs, at the latest in TearDown.
    Scene* Load(int32_t buildIndex, SceneLoadMode mode, bool wait = true)
    {
        AsyncOperation* operation = m_Manager->LoadSceneByNameOrIndex(String(""), buildIndex, mode, false);
        EXPECT_NE(operation, nullptr);
        if (operation == nullptr)
            return nullptr;
        m_Operations.push_back(operation);
        // The scene is taken from the operation before the wait, because ReleaseOperations gives
        // up the reference and the operation must not be touched after that.
        Scene* scene = static_cast<SceneLoadOperation*>(operation)->GetScene();
        if (wait)
        {
            GetPreloadQueue().WaitForAllOperations();
            ReleaseOperations();
        }
        return scene;
    }

    // Gives back one reference for each operation and empties the list, so the call in TearDown
    // after a waited load releases nothing twice.
    void ReleaseOperations()
    {
        for (AsyncOperation* operation : m_Operations)
            operation->Release();
        m_Operations.clear();
    }

    // Calls a static method of SceneScripts and returns its text. Arguments follow Mono's invoke
    // convention: a value type is passed as its address, hence the many local int32_t variables in
    // the tests, and an object as its own pointer. A thrown exception comes back as
    // "Type|message", which is how the refusals are compared.
    template<class... Arguments>
    static std::string Script(const char* method, Arguments... arguments)
    {
        // The closing nullptr keeps the array from having zero length when there are no arguments.
        // It is not counted: Script("List") passes a one-element array and a count of 0.
        void* list[] = {arguments..., nullptr};
        return test::CallForString("SceneScripts", method, list, static_cast<int>(sizeof...(Arguments)));
    }

    static std::string Describe(const Scene* scene)
    {
        int32_t handle = scene != nullptr ? scene->GetHandle() : 0;
        return Script("Describe", &handle);
    }

    // As a fixture member this scope surrounds SetUp, the test body and TearDown, so managed calls
    // and wrappers can be used in all three.
    test::ScopedScriptingManager m_Scripting;
    SceneManager* m_Manager = nullptr;
    BuildSettings* m_Settings = nullptr;
    // Operations whose reference this fixture still holds.
    std::vector<AsyncOperation*> m_Operations;
};

const char kZeroGUID[] = "00000000000000000000000000000000";
} // namespace

// Handle 0 names no scene: every query answers its neutral value and a new name goes nowhere;
// the "DontDestroyOnLoad" scene is valid, loaded and unlisted.
TEST_F(SceneBindingsTest, NoSceneAnswersNeutralValuesAndTheKeptScenesSceneIsValid)
{
    EXPECT_EQ(Describe(nullptr),
              std::string("valid=False name=null path=null build=-1 loaded=False state=0 roots=0 dirty=False guid=") + kZeroGUID);
    int32_t none = 0;
    EXPECT_EQ(Script("SetName", &none, NewManagedString("Nobody")), "null");

    const Scene& kept = m_Manager->GetDontDestroyOnLoadScene();
    EXPECT_EQ(
        Describe(&kept),
        std::string("valid=True name=DontDestroyOnLoad path=DontDestroyOnLoad build=-1 loaded=True state=2 roots=0 dirty=False guid=") +
            kZeroGUID);
    // The text reads as scene count, handles, active handle and number of listed scenes. The kept
    // scene is not counted and is not active, while the three scenes in the build settings are
    // reported without being loaded.
    EXPECT_EQ(Script("List"), "0: active 0 built 3");
    int32_t keptHandle = kept.GetHandle();
    // The kept scene is valid, so unloading it is answered with False and not with the exception
    // that handle 0 gets.
    EXPECT_EQ(Script("Unload", &keptHandle), "False");
}

TEST_F(SceneBindingsTest, LoadedScenesAreListedAndFoundByIndexNameAndPath)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    Scene* second = Load(1, SceneLoadMode::Additive);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Describe(first), "valid=True name=Scene0 path=Assets/Scene0.morix build=0 loaded=True state=2 roots=1 dirty=False guid=" +
                                   std::string(kZeroGUID));
    EXPECT_EQ(Describe(second),
              "valid=True name=Scene1 path=Assets/Levels/Scene1.morix build=1 loaded=True state=2 roots=2 dirty=False guid=" +
                  std::string(kZeroGUID));
    // The scenes appear in load order, and the additive load leaves the first scene active.
    EXPECT_EQ(Script("List"), "2: " + H(first) + " " + H(second) + " active " + H(first) + " built 3");

    struct Case
    {
        const char* method;
        int32_t index;
        std::string expected;
    };
    const std::string invalidBuildIndex = "System.ArgumentException|GetSceneByBuildIndex: Invalid build index: ";
    const std::string addScene = "\nTo add a scene to the build settings use the menu File->Build Settings...";
    // GetAt counts loaded scenes, so with two of them 2 is already out of range. ByBuildIndex
    // counts listed scenes: 2 is valid but not loaded and gives handle 0, while 3 and -1 lie
    // outside the list and throw.
    for (const Case& c :
         {Case{"GetAt", 1, H(second)}, Case{"GetAt", 2, "System.IndexOutOfRangeException|Scene index \"2\" is out of range."},
          Case{"GetAt", -1, "System.IndexOutOfRangeException|Scene index \"-1\" is out of range."}, Case{"ByBuildIndex", 1, H(second)},
          Case{"ByBuildIndex", 2, "0"}, Case{"ByBuildIndex", 3, invalidBuildIndex + "3" + addScene},
          Case{"ByBuildIndex", -1, invalidBuildIndex + "-1" + addScene}})
    {
        // The script needs the address of a writable value, and c is const, so the index is
        // copied.
        int32_t index = c.index;
        EXPECT_EQ(Script(c.method, &index), c.expected) << c.method << " " << c.index;
    }

    // Names match without regard to case, but only as a whole: "Levels/Scene1" is no name. Paths
    // must match in case too. The kept scene is not found even by its exact name.
    for (const auto& [method, text, found] :
         std::vector<std::tuple<const char*, const char*, const Scene*>>{{"ByName", "scene1", second},
                                                                         {"ByName", "Levels/Scene1", nullptr},
                                                                         {"ByPath", "Assets/Levels/Scene1.morix", second},
                                                                         {"ByPath", "assets/levels/scene1.morix", nullptr},
                                                                         {"ByName", "DontDestroyOnLoad", nullptr}})
    {
        void* arguments[] = {NewManagedString(text)};
        // These methods return the handle as a boxed number and not as text, so they bypass
        // Script.
        EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("SceneScripts", method, arguments)),
                  found != nullptr ? found->GetHandle() : 0)
            << method << " " << text;
    }
}

TEST_F(SceneBindingsTest, ASceneStillLoadingIsCountedAndReturned)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    // Without the wait the scene is already in the manager's list but its objects are not
    // integrated. The assertions on its state matter, because every refusal below depends on it.
    Scene* loading = Load(2, SceneLoadMode::Additive, false);
    ASSERT_NE(loading, nullptr);
    ASSERT_EQ(loading->GetLoadingState(), SceneLoadingState::Loading);
    EXPECT_EQ(Script("List"), "2: " + H(first) + " " + H(loading) + " active " + H(first) + " built 3");
    int32_t index = 1;
    // Index 1 is the loading scene: position lookups do not skip scenes that are unfinished.
    EXPECT_EQ(Script("GetAt", &index), H(loading));
    EXPECT_EQ(Describe(loading), "valid=True name=Scene2 path=Assets/Scene2.morix build=2 loaded=False state=1 roots=0 dirty=False guid=" +
                                     std::string(kZeroGUID));

    int32_t handle = loading->GetHandle();
    EXPECT_EQ(
        Script("SetActive", &handle),
        "System.ArgumentException|SceneManager.SetActiveScene failed; scene 'Scene2' is not loaded and therefore cannot be set active");
    // A loading scene takes a moved root; it is not loaded for a merge.
    Transform* root = first->GetRoots().front();
    EXPECT_EQ(Script("Move", GetOrCreateManagedObject(root->GetGameObjectPtr()), &handle), "moved");
    EXPECT_EQ(root->GetScene(), loading);
    int32_t firstHandle = first->GetHandle();
    // The same pair is tried in both directions, so each side's loaded check is seen on its own.
    EXPECT_EQ(Script("Merge", &firstHandle, &handle), "System.ArgumentException|Destination scene is not loaded");
    EXPECT_EQ(Script("Merge", &handle, &firstHandle), "System.ArgumentException|Source scene is not loaded");

    // Finishing the load adds the file's roots to those already there instead of replacing them,
    // so the root moved in early survives: 1 + 3 = 4.
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_EQ(loading->GetLoadingState(), SceneLoadingState::Loaded);
    EXPECT_EQ(loading->GetRootCount(), 4u) << "the moved root and the scene's own three";
}

TEST_F(SceneBindingsTest, ActiveSceneChangesOnlyToALoadedOtherScene)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    Scene* second = Load(1, SceneLoadMode::Additive);
    int32_t handle = first->GetHandle();
    EXPECT_EQ(Script("SetActive", &handle), "False") << "already active";
    // Scripts receive the address of this one variable, so assigning to it changes what the next
    // call is given.
    handle = second->GetHandle();
    EXPECT_EQ(Script("SetActive", &handle), "True");
    EXPECT_EQ(m_Manager->GetActiveScene(), second);
    handle = 0;
    EXPECT_EQ(Script("SetActive", &handle), "System.ArgumentException|SceneManager.SetActiveScene failed; invalid scene");
}

TEST_F(SceneBindingsTest, CreatedScenesTakeNewNamesAndSavedScenesRefuseThem)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    EXPECT_EQ(Script("Create", nullptr),
              "System.ArgumentNullException|Value cannot be null.\nParameter name: The input scene name cannot be null");
    EXPECT_EQ(Script("Create", NewManagedString("")), "System.ArgumentException|The input scene name cannot be empty");
    // The name check ignores case: "SCENE0" collides with the loaded Scene0.
    EXPECT_EQ(Script("Create", NewManagedString("SCENE0")), "System.ArgumentException|Scene with name \"SCENE0\" already exists");
    // None of the three refused calls may leave a half-made scene in the list.
    EXPECT_EQ(m_Manager->GetSceneCount(), 1);

    const std::string created = Script("Create", NewManagedString("Fresh"));
    // This is an ASSERT because the next line reads scenes[1].
    ASSERT_EQ(m_Manager->GetSceneCount(), 2);
    Scene* fresh = m_Manager->scenes[1];
    EXPECT_EQ(created, H(fresh));
    // A created scene counts as loaded from the start, but it has no path and no build index. The
    // missing path is what sets it apart from the saved scene, whose renaming is refused below.
    EXPECT_EQ(Describe(fresh),
              std::string("valid=True name=Fresh path= build=-1 loaded=True state=2 roots=0 dirty=False guid=") + kZeroGUID);
    EXPECT_EQ(m_Manager->GetActiveScene(), first) << "a created scene does not become active";

    int32_t handle = fresh->GetHandle();
    EXPECT_EQ(Script("SetName", &handle, NewManagedString("Renamed")), "Renamed");
    handle = first->GetHandle();
    EXPECT_EQ(Script("SetName", &handle, NewManagedString("Other")),
              "System.InvalidOperationException|Setting a name on a saved scene is not allowed (the filename is used as name). Scene: "
              "'Assets/Scene0.morix'");
    EXPECT_EQ(first->GetName(), String("Scene0"));
}

TEST_F(SceneBindingsTest, MergeAndMoveCheckTheirArgumentsInOrder)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    Scene* second = Load(1, SceneLoadMode::Additive);
    int32_t none = 0;
    int32_t firstHandle = first->GetHandle();
    int32_t secondHandle = second->GetHandle();
    // With both handles invalid the destination's text appears, which shows that it is checked
    // first; the source's text needs a valid destination.
    EXPECT_EQ(Script("Merge", &none, &none), "System.ArgumentException|DestinationScene is invalid");
    EXPECT_EQ(Script("Merge", &firstHandle, &none), "System.ArgumentException|DestinationScene is invalid");
    EXPECT_EQ(Script("Merge", &none, &firstHandle), "System.ArgumentException|Source scene is invalid");
    EXPECT_EQ(Script("Merge", &firstHandle, &firstHandle), "merged");
    EXPECT_EQ(m_Manager->GetSceneCount(), 2) << "the same scene twice: nothing";

    // Into its own scene: the root becomes the last one.
    Transform* firstRoot = second->GetRoots().front();
    MonoObject* firstRootObject = GetOrCreateManagedObject(firstRoot->GetGameObjectPtr());
    EXPECT_EQ(Script("Move", firstRootObject, &secondHandle), "moved");
    EXPECT_EQ(second->GetRoots().back(), firstRoot);
    EXPECT_EQ(second->GetRootCount(), 2u);

    // Both arguments are bad here and the scene's error wins. The null object is reported only
    // further down, where the destination is valid and loaded.
    EXPECT_EQ(Script("Move", static_cast<MonoObject*>(nullptr), &none), "System.ArgumentException|Destination scene is not valid");
    Scene* notLoaded = m_Manager->CreateScene();
    // The state is forced by hand to get a scene that is valid but not loaded, so that the second
    // check is reached without a real load.
    notLoaded->SetLoadingState(SceneLoadingState::NotLoaded);
    int32_t notLoadedHandle = notLoaded->GetHandle();
    EXPECT_EQ(Script("Move", firstRootObject, &notLoadedHandle), "System.ArgumentException|Destination scene is not loaded");
    EXPECT_EQ(Script("Move", static_cast<MonoObject*>(nullptr), &firstHandle), "System.NullReferenceException|");
    // After the move above, the front root is the other one of the two. Parenting it under
    // firstRoot gives a game object that is no root and leaves the second scene with a single
    // root.
    Transform* child = second->GetRoots().front();
    ASSERT_TRUE(child->SetParent(firstRoot, kSetParentKeepLocalPose));
    EXPECT_EQ(Script("Move", GetOrCreateManagedObject(child->GetGameObjectPtr()), &firstHandle),
              "System.ArgumentException|Gameobject is not a root in a scene");

    // The source's roots join the destination after its own; the source goes.
    EXPECT_EQ(Script("Merge", &secondHandle, &firstHandle), "merged");
    // One root of the first scene plus the single root left in the second makes 2; the child
    // travels beneath its parent and is not counted.
    EXPECT_EQ(first->GetRootCount(), 2u);
    EXPECT_EQ(first->GetRoots().back(), firstRoot);
    // The old handle must stop resolving, so a script that kept it sees an invalid scene.
    EXPECT_EQ(m_Manager->GetSceneByHandle(secondHandle), nullptr);
}

TEST_F(SceneBindingsTest, UnloadsRefuseTheInvalidAndTheLastLoadedScene)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    Scene* second = Load(1, SceneLoadMode::Additive);
    int32_t handle = 0;
    EXPECT_EQ(Script("Unload", &handle), "System.ArgumentException|Scene to unload is invalid");
    handle = second->GetHandle();
    // The scene is gone from the list as soon as the call returns; no wait on the preload queue is
    // needed.
    EXPECT_EQ(Script("Unload", &handle), "True");
    EXPECT_EQ(m_Manager->GetSceneCount(), 1);
    handle = first->GetHandle();
    // Capturing starts just before the refused call, so the message found below can only come from
    // it. This refusal is logged and answered with False, where an invalid handle throws.
    test::LogCapture log;
    EXPECT_EQ(Script("Unload", &handle), "False");
    EXPECT_TRUE(log.Contains("Unloading the last loaded scene Assets/Scene0.morix(build index: 0), is not supported."));
}

// A list whose item array cannot hold every root gets one of exactly the root count.
TEST_F(SceneBindingsTest, RootsFillAListTooShort)
{
    Scene* scene = Load(2, SceneLoadMode::FirstScene);
    ASSERT_EQ(scene->GetRootCount(), 3u);
    int32_t handle = scene->GetHandle();
    // The list starts with room for 1 of the 3 roots, so its item array has to be replaced; the
    // script reports the resulting capacity through the third argument.
    int32_t capacity = 1;
    int32_t capacityAfter = 0;
    void* arguments[] = {&handle, &capacity, &capacityAfter};
    MonoArray* roots = reinterpret_cast<MonoArray*>(test::CallTestMethod("SceneScripts", "Roots", arguments));
    ASSERT_EQ(ManagedArrayLength(roots), 3);
    EXPECT_EQ(capacityAfter, 3);
    int32_t index = 0;
    // The elements are compared in the scene's own root order, so a swapped pair fails as well as
    // a missing one.
    for (Transform* root : scene->GetRoots())
        EXPECT_EQ(GetManagedObjectNativePointer(ManagedArrayObjectElement(roots, index++)), root->GetGameObjectPtr());

    // The arguments array still holds the addresses of these variables, so changing capacity is
    // enough to repeat the call with a roomy list.
    capacity = 8;
    roots = reinterpret_cast<MonoArray*>(test::CallTestMethod("SceneScripts", "Roots", arguments));
    EXPECT_EQ(ManagedArrayLength(roots), 3);
    EXPECT_EQ(capacityAfter, 8) << "a list with room keeps its array";
}

TEST_F(SceneBindingsTest, SceneUtilityAnswersFromTheBuildSettings)
{
    // A scene is found by its full path, by the path without "Assets/" and the extension, or by
    // its bare name. An unknown one gives -1 and not an exception.
    for (const auto& [path, index] : std::vector<std::pair<const char*, int32_t>>{
             {"Assets/Levels/Scene1.morix", 1}, {"Levels/Scene1", 1}, {"Scene2", 2}, {"Nowhere", -1}})
    {
        void* arguments[] = {NewManagedString(path)};
        EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("SceneScripts", "BuildIndexOf", arguments)), index) << path;
    }
    // The listed indices run from 0 to 2. The neighbours 3 and -1 give empty text here, unlike
    // GetSceneByBuildIndex, which throws for them.
    for (const auto& [index, path] :
         std::vector<std::pair<int32_t, const char*>>{{0, "Assets/Scene0.morix"}, {2, "Assets/Scene2.morix"}, {3, ""}, {-1, ""}})
    {
        int32_t buildIndex = index;
        EXPECT_EQ(Script("PathOf", &buildIndex), path) << index;
    }
}

TEST(SceneBindings, RegistersEveryCallOnceInOrder)
{
    // The names are compared as a sequence, so a new scene call has to be added here at the place
    // where it is registered and not simply at the end.
    std::vector<std::string> scene;
    for (const char* method :
         {"IsValidInternal", "GetPathInternal", "GetNameInternal", "SetNameInternal", "GetGUIDInternal", "GetIsLoadedInternal",
          "GetLoadingStateInternal", "GetIsDirtyInternal", "GetBuildIndexInternal", "GetRootCountInternal", "GetRootGameObjectsInternal"})
        scene.push_back(std::string("MorixEngine.SceneManagement.Scene::") + method);
    test::ExpectRegisteredOnceInOrder(scene);
    std::vector<std::string> manager;
    for (const char* method : {"get_sceneCount", "get_sceneCountInBuildSettings", "INTERNAL_CALL_GetActiveScene",
                               "INTERNAL_CALL_SetActiveScene", "INTERNAL_CALL_GetSceneAt", "INTERNAL_CALL_GetSceneByBuildIndex",
                               "INTERNAL_CALL_GetSceneByName", "INTERNAL_CALL_GetSceneByPath", "INTERNAL_CALL_CreateScene",
                               "INTERNAL_CALL_MergeScenes", "INTERNAL_CALL_MoveGameObjectToScene", "INTERNAL_CALL_UnloadSceneInternal"})
        manager.push_back(std::string("MorixEngine.SceneManagement.SceneManager::") + method);
    test::ExpectRegisteredOnceInOrder(manager);
    test::ExpectRegisteredOnceInOrder({"MorixEngine.SceneManagement.SceneUtility::GetBuildIndexByScenePath",
                                       "MorixEngine.SceneManagement.SceneUtility::GetScenePathByBuildIndex"});
}
} // namespace morix
