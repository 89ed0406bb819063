// The scene calls from C# scripts (SceneScripts.cs) on scenes loaded from files the asset
// writer made, listed in the build settings: the queries and their neutral answers, the
// "DontDestroyOnLoad" scene, a scene still loading, every refusal's text in its check order,
// creating, naming, merging, moving and unloading, loads and unloads started by scripts with
// the operations they return, and roots filled into a list too short.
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
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/BuildScenesWorld.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/KeptObjects.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A handle as the scripts print it, in decimal. A null scene gives "0", the same text a script
// shows for a scene it did not find, so both outcomes compare as plain strings.
std::string H(const Scene* scene) { return std::to_string(scene != nullptr ? scene->GetHandle() : 0); }

// Build index i is "Assets/Scene0.morix", "Assets/Levels/Scene1.morix" or
// "Assets/Scene2.morix", with i + 1 root game objects named "Root<i>.<k>".
class SceneBindingsTest : public test::TempFolderTest
{
protected:
    // The folder and the world come before the files: WriteScene joins its paths to the folder and
    // registers them with the object store, and every test reads scenes through the manager taken
    // from the world here.
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        // The position in this list is the build index. Scene1 lies one folder deeper than the
        // others, so that its name, its short path "Levels/Scene1" and its full path are three
        // different texts to look up.
        m_World.Start({"Assets/Scene0.morix", "Assets/Levels/Scene1.morix", "Assets/Scene2.morix"});
        m_Manager = m_World.manager;
        for (int index = 0; index < 3; ++index)
            WriteScene(index);
    }

    // What holds or produces operations goes first and the world last. A test may end with a load
    // still pending or with an operation still held by the script class, and both have to be let
    // go while the manager exists.
    void TearDown() override
    {
        Script("ReleaseHeldOperation");
        ReleaseOperations();
        m_Manager->AbortPendingSceneLoads();
        m_World.Stop();
    }

    // The transforms come first in the file, so that the game objects find them read.
    void WriteScene(int index)
    {
        // The objects made here only serve as the source of the file. They are collected so that
        // the two writing loops can put every transform ahead of every game object, and so that
        // they can be destroyed at the end.
        std::vector<GameObject*> roots;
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
        // For index 2 the file receives three transforms and then three game objects. AddObject
        // answers 0 for an object it did not take, which is what both loops check.
        for (GameObject* root : roots)
            EXPECT_NE(writer.AddObject(*root->QueryTransform()), 0);
        for (GameObject* root : roots)
            EXPECT_NE(writer.AddObject(*root), 0);
        const std::string file = "level" + std::to_string(index);
        const std::string path = m_Folder.Join(file);
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        // The store is asked for the bare file name, "level2" for index 2, and the remap sends
        // that to the file in the temporary folder. The scene's own path from the build settings
        // plays no part here.
        GetObjectStore().SetPathRemap(String(file.c_str()), String(path.c_str()));
        // The originals go once they are written. The root counts in the tests therefore come from
        // the loaded files alone.
        for (GameObject* root : roots)
            DestroySceneObjectImmediate(root);
    }

    // Starts a load by build index and returns its scene, which exists as soon as the load is
    // accepted. With `wait` the queue is run until the scene is loaded. Without it the scene comes
    // back still loading and its operation stays in m_Operations until a later waiting Load or
    // TearDown releases it. A refused load fails the test and returns null.
    Scene* Load(int32_t buildIndex, SceneLoadMode mode, bool wait = true)
    {
        AsyncOperation* operation = m_Manager->LoadSceneByNameOrIndex(String(""), buildIndex, mode, false);
        EXPECT_NE(operation, nullptr);
        if (operation == nullptr)
            return nullptr;
        // From here the fixture owes this operation one Release, which ReleaseOperations pays.
        m_Operations.push_back(operation);
        // The scene is read while the operation is still referenced. After ReleaseOperations below
        // the operation may no longer exist, but the scene pointer does not depend on it.
        Scene* scene = static_cast<SceneLoadOperation*>(operation)->GetScene();
        if (wait)
        {
            // This finishes every queued operation, including loads started earlier without
            // waiting, so releasing the whole list afterwards never drops one that is still
            // running.
            GetPreloadQueue().WaitForAllOperations();
            ReleaseOperations();
        }
        return scene;
    }

    // Emptying the list is what allows a second call: each operation is released exactly once
    // although both Load and TearDown come here.
    void ReleaseOperations()
    {
        for (AsyncOperation* operation : m_Operations)
            operation->Release();
        m_Operations.clear();
    }

    // Calls a static method of SceneScripts and returns its text. Arguments follow Mono's invoke
    // convention: a value type is passed as the address of a variable, a reference type as the
    // object pointer itself. The extra nullptr keeps the array from having no elements and is not
    // counted, so Script("List") passes a count of 0 and Script("Merge", &a, &b) a count of 2. An
    // exception comes back as its type and message joined by '|'.
    template<class... Arguments>
    static std::string Script(const char* method, Arguments... arguments)
    {
        void* list[] = {arguments..., nullptr};
        return test::CallForString("SceneScripts", method, list, static_cast<int>(sizeof...(Arguments)));
    }

    // The listed scenes' paths, in list order.
    std::string ListedPaths() const
    {
        // The paths are joined by single spaces, so one comparison checks which scenes are listed,
        // how many there are and their order.
        std::string paths;
        for (const Scene* scene : m_Manager->scenes)
            paths += (paths.empty() ? "" : " ") + std::string(scene->GetPath().c_str());
        return paths;
    }

    // The script gets only the handle, never the native pointer. A null scene becomes handle 0 and
    // takes the same route through the bindings as a real one.
    static std::string Describe(const Scene* scene)
    {
        int32_t handle = scene != nullptr ? scene->GetHandle() : 0;
        return Script("Describe", &handle);
    }

    // Members are destroyed in reverse order, so the scripting manager outlives the world declared
    // after it.
    test::ScopedScriptingManager m_Scripting;
    test::BuildScenesWorld m_World;
    SceneManager* m_Manager = nullptr;
    // Operations of loads started by Load, one reference each, until ReleaseOperations.
    std::vector<AsyncOperation*> m_Operations;
};

const char kZeroGUID[] = "00000000000000000000000000000000";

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
    // The text gives the scene count, the handles in list order, the active scene's handle and the
    // number of scenes in the build settings. With nothing loaded the count and the active handle
    // are 0, while the three built scenes still count.
    EXPECT_EQ(Script("List"), "0: active 0 built 3");
    int32_t keptHandle = kept.GetHandle();
    test::LogCapture log;
    EXPECT_EQ(Script("Unload", &keptHandle), "False");
    EXPECT_EQ(Script("UnloadSceneAsync", &keptHandle), "null");
    EXPECT_EQ(Script("HeldOperation"), "null");
    // This refusal is silent: False or null, no exception and no message. It differs from the
    // refusal for the last loaded scene, which logs a message, and from handle 0, which throws.
    EXPECT_TRUE(log.Messages().empty());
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
    // An additive load puts its scene at the end of the list and leaves the first scene active.
    EXPECT_EQ(Script("List"), "2: " + H(first) + " " + H(second) + " active " + H(first) + " built 3");

    struct Case
    {
        const char* method;
        int32_t index;
        std::string expected;
    };
    const std::string invalidBuildIndex = "System.ArgumentException|GetSceneByBuildIndex: Invalid build index: ";
    const std::string addScene = "\nTo add a scene to the build settings use the menu File->Build Settings...";
    // Two of the three built scenes are loaded. GetAt counts loaded scenes, so 1 is its last valid
    // index and 2 throws. ByBuildIndex counts built ones: 2 is a valid index whose scene is not
    // loaded and gives handle 0, while 3 and -1 lie outside the list and throw.
    for (const Case& c :
         {Case{"GetAt", 1, H(second)}, Case{"GetAt", 2, "System.IndexOutOfRangeException|Scene index \"2\" is out of range."},
          Case{"GetAt", -1, "System.IndexOutOfRangeException|Scene index \"-1\" is out of range."}, Case{"ByBuildIndex", 1, H(second)},
          Case{"ByBuildIndex", 2, "0"}, Case{"ByBuildIndex", 3, invalidBuildIndex + "3" + addScene},
          Case{"ByBuildIndex", -1, invalidBuildIndex + "-1" + addScene}})
    {
        // The case is const and the invoke array takes plain void pointers, so the index is copied
        // to a local whose address can be passed.
        int32_t index = c.index;
        EXPECT_EQ(Script(c.method, &index), c.expected) << c.method << " " << c.index;
    }

    // Names match without regard to case, paths only exactly. A short path is not a name, and the
    // "DontDestroyOnLoad" scene cannot be found by its name although its handle is valid.
    for (const auto& [method, text, found] :
         std::vector<std::tuple<const char*, const char*, const Scene*>>{{"ByName", "scene1", second},
                                                                         {"ByName", "Levels/Scene1", nullptr},
                                                                         {"ByPath", "Assets/Levels/Scene1.morix", second},
                                                                         {"ByPath", "assets/levels/scene1.morix", nullptr},
                                                                         {"ByName", "DontDestroyOnLoad", nullptr}})
    {
        void* arguments[] = {NewManagedString(text)};
        // These methods return a boxed integer instead of text, so they are called directly and
        // unboxed. Handle 0 stands for nothing found.
        EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("SceneScripts", method, arguments)),
                  found != nullptr ? found->GetHandle() : 0)
            << method << " " << text;
    }
}

TEST_F(SceneBindingsTest, ASceneStillLoadingIsCountedAndReturned)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    // Without waiting, no pass of the queue has run yet, so the scene is listed while none of its
    // roots has arrived.
    Scene* loading = Load(2, SceneLoadMode::Additive, false);
    ASSERT_NE(loading, nullptr);
    // The rest of the test is about a scene in this state. If the load were already finished, the
    // later expectations would mean nothing, so the test stops here.
    ASSERT_EQ(loading->GetLoadingState(), SceneLoadingState::Loading);
    EXPECT_EQ(Script("List"), "2: " + H(first) + " " + H(loading) + " active " + H(first) + " built 3");
    int32_t index = 1;
    EXPECT_EQ(Script("GetAt", &index), H(loading));
    EXPECT_EQ(Describe(loading), "valid=True name=Scene2 path=Assets/Scene2.morix build=2 loaded=False state=1 roots=0 dirty=False guid=" +
                                     std::string(kZeroGUID));

    int32_t handle = loading->GetHandle();
    // A valid handle is not enough to become active. The text names the scene, unlike the one for
    // a handle that names no scene.
    EXPECT_EQ(
        Script("SetActive", &handle),
        "System.ArgumentException|SceneManager.SetActiveScene failed; scene 'Scene2' is not loaded and therefore cannot be set active");
    // A loading scene takes a moved root; it is not loaded for a merge.
    Transform* root = first->GetRoots().front();
    EXPECT_EQ(Script("Move", GetOrCreateManagedObject(root->GetGameObjectPtr()), &handle), "moved");
    EXPECT_EQ(root->GetScene(), loading);
    int32_t firstHandle = first->GetHandle();
    // Merge takes the source first and the destination second. Each order puts the loading scene
    // on one side, which shows that both sides have to be loaded and that each has its own text.
    EXPECT_EQ(Script("Merge", &firstHandle, &handle), "System.ArgumentException|Destination scene is not loaded");
    EXPECT_EQ(Script("Merge", &handle, &firstHandle), "System.ArgumentException|Source scene is not loaded");

    GetPreloadQueue().WaitForAllOperations();
    EXPECT_EQ(loading->GetLoadingState(), SceneLoadingState::Loaded);
    // Finishing the load adds to the roots already present instead of replacing them: one moved
    // root and three from the file make 4.
    EXPECT_EQ(loading->GetRootCount(), 4u) << "the moved root and the scene's own three";
}

TEST_F(SceneBindingsTest, ActiveSceneChangesOnlyToALoadedOtherScene)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    Scene* second = Load(1, SceneLoadMode::Additive);
    // The scripts read the handle through its address, so assigning to this variable changes what
    // the next call sends.
    int32_t handle = first->GetHandle();
    // Choosing the scene that is active already is no error. It answers False, whereas a scene
    // that is not loaded or not valid throws.
    EXPECT_EQ(Script("SetActive", &handle), "False") << "already active";
    handle = second->GetHandle();
    EXPECT_EQ(Script("SetActive", &handle), "True");
    EXPECT_EQ(m_Manager->GetActiveScene(), second);
    handle = 0;
    EXPECT_EQ(Script("SetActive", &handle), "System.ArgumentException|SceneManager.SetActiveScene failed; invalid scene");
}

TEST_F(SceneBindingsTest, CreatedScenesTakeNewNamesAndSavedScenesRefuseThem)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    // Null, empty and taken names are refused with different texts. The null case passes its
    // sentence as the parameter name of ArgumentNullException, so the runtime's own message stands
    // in front of it.
    EXPECT_EQ(Script("Create", nullptr),
              "System.ArgumentNullException|Value cannot be null.\nParameter name: The input scene name cannot be null");
    EXPECT_EQ(Script("Create", NewManagedString("")), "System.ArgumentException|The input scene name cannot be empty");
    // The comparison with existing names ignores case: "SCENE0" collides with the loaded Scene0.
    EXPECT_EQ(Script("Create", NewManagedString("SCENE0")), "System.ArgumentException|Scene with name \"SCENE0\" already exists");
    // The three refusals left no half-made scene behind.
    EXPECT_EQ(m_Manager->GetSceneCount(), 1);

    const std::string created = Script("Create", NewManagedString("Fresh"));
    ASSERT_EQ(m_Manager->GetSceneCount(), 2);
    Scene* fresh = m_Manager->scenes[1];
    EXPECT_EQ(created, H(fresh));
    // A created scene is loaded at once, without a pass of the queue. It has no path and no place
    // in the build settings, hence the empty path and build=-1.
    EXPECT_EQ(Describe(fresh),
              std::string("valid=True name=Fresh path= build=-1 loaded=True state=2 roots=0 dirty=False guid=") + kZeroGUID);
    EXPECT_EQ(m_Manager->GetActiveScene(), first) << "a created scene does not become active";

    int32_t handle = fresh->GetHandle();
    // The path decides about renaming. The created scene has none and takes the new name; the
    // scene below came from a file and keeps the name its path gives it.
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
    // With both handles invalid the text is about the destination, so the destination is checked
    // first. The source is only reported once the destination is valid, as in the third call.
    EXPECT_EQ(Script("Merge", &none, &none), "System.ArgumentException|DestinationScene is invalid");
    EXPECT_EQ(Script("Merge", &firstHandle, &none), "System.ArgumentException|DestinationScene is invalid");
    EXPECT_EQ(Script("Merge", &none, &firstHandle), "System.ArgumentException|Source scene is invalid");
    // Merging removes the source scene, as the end of this test shows, so a scene merged into
    // itself has to be left alone. The script sees an ordinary success.
    EXPECT_EQ(Script("Merge", &firstHandle, &firstHandle), "merged");
    EXPECT_EQ(m_Manager->GetSceneCount(), 2) << "the same scene twice: nothing";

    // Into its own scene: the root becomes the last one.
    Transform* firstRoot = second->GetRoots().front();
    MonoObject* firstRootObject = GetOrCreateManagedObject(firstRoot->GetGameObjectPtr());
    EXPECT_EQ(Script("Move", firstRootObject, &secondHandle), "moved");
    // The scene started with Root1.0 and Root1.1. The move takes Root1.0 out and appends it, which
    // gives Root1.1, Root1.0 with the count unchanged.
    EXPECT_EQ(second->GetRoots().back(), firstRoot);
    EXPECT_EQ(second->GetRootCount(), 2u);

    // The object is null as well, but the answer is about the scene: the destination is checked
    // before the object is looked at.
    EXPECT_EQ(Script("Move", static_cast<MonoObject*>(nullptr), &none), "System.ArgumentException|Destination scene is not valid");
    Scene* notLoaded = m_Manager->CreateScene();
    // NotLoaded is set by hand to get a valid scene that is neither loaded nor loading. A move
    // accepts a loading destination but not this one.
    notLoaded->SetLoadingState(SceneLoadingState::NotLoaded);
    int32_t notLoadedHandle = notLoaded->GetHandle();
    EXPECT_EQ(Script("Move", firstRootObject, &notLoadedHandle), "System.ArgumentException|Destination scene is not loaded");
    // With a usable destination the null object is reached, and it gives a NullReferenceException
    // with an empty message.
    EXPECT_EQ(Script("Move", static_cast<MonoObject*>(nullptr), &firstHandle), "System.NullReferenceException|");
    // After the move above the front root is Root1.1. Placed under Root1.0 it is no longer a root,
    // which is the last thing a move checks here.
    Transform* child = second->GetRoots().front();
    ASSERT_TRUE(child->SetParent(firstRoot, kSetParentKeepLocalPose));
    EXPECT_EQ(Script("Move", GetOrCreateManagedObject(child->GetGameObjectPtr()), &firstHandle),
              "System.ArgumentException|Gameobject is not a root in a scene");

    // The source's roots join the destination after its own; the source goes.
    EXPECT_EQ(Script("Merge", &secondHandle, &firstHandle), "merged");
    // The source had one root left, because its other object is now a child of it. One root of the
    // destination plus that one make 2.
    EXPECT_EQ(first->GetRootCount(), 2u);
    EXPECT_EQ(first->GetRoots().back(), firstRoot);
    // `second` must not be used from here on; the saved handle is how the test asks whether the
    // scene still exists.
    EXPECT_EQ(m_Manager->GetSceneByHandle(secondHandle), nullptr);
}

TEST_F(SceneBindingsTest, UnloadsRefuseTheInvalidAndTheLastLoadedScene)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    Scene* second = Load(1, SceneLoadMode::Additive);
    int32_t handle = 0;
    EXPECT_EQ(Script("Unload", &handle), "System.ArgumentException|Scene to unload is invalid");
    handle = second->GetHandle();
    EXPECT_EQ(Script("Unload", &handle), "True");
    // The immediate unload is complete when the call returns; no pass of the queue is needed for
    // the scene to leave the list.
    EXPECT_EQ(m_Manager->GetSceneCount(), 1);
    handle = first->GetHandle();
    test::LogCapture log;
    // The last loaded scene is refused with False and a logged message, not with an exception as
    // for handle 0 above.
    EXPECT_EQ(Script("Unload", &handle), "False");
    EXPECT_TRUE(log.Contains("Unloading the last loaded scene Assets/Scene0.morix(build index: 0), is not supported."));
}

// A load a script starts is listed at once, as loading, and its operation completes with it.
TEST_F(SceneBindingsTest, AScriptStartedLoadIsListedAsLoadingUntilItsOperationCompletes)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    int32_t index = 2;
    bool additive = true;
    // The name is null, so the build index picks the scene. The script class keeps the operation
    // it got, and HeldOperation reports on it in later calls.
    EXPECT_EQ(Script("LoadAsync", nullptr, &index, &additive), "operation");
    ASSERT_EQ(m_Manager->GetSceneCount(), 2);
    // The script returns no scene, so the native side finds it as the second entry of the list.
    Scene* loading = m_Manager->scenes[1];
    EXPECT_EQ(Script("List"), "2: " + H(first) + " " + H(loading) + " active " + H(first) + " built 3");
    int32_t at = 1;
    EXPECT_EQ(Script("GetAt", &at), H(loading));
    EXPECT_EQ(Describe(loading), "valid=True name=Scene2 path=Assets/Scene2.morix build=2 loaded=False state=1 roots=0 dirty=False guid=" +
                                     std::string(kZeroGUID));
    // No pass of the queue has run since the request, so the operation cannot be done yet.
    EXPECT_EQ(Script("HeldOperation"), "MorixEngine.AsyncOperation done=False");

    GetPreloadQueue().WaitForAllOperations();
    EXPECT_EQ(Script("HeldOperation"), "MorixEngine.AsyncOperation done=True progress=1");
    EXPECT_EQ(loading->GetLoadingState(), SceneLoadingState::Loaded);
    EXPECT_EQ(loading->GetRootCount(), 3u);
    // Finishing an additive load does not move the active scene either.
    EXPECT_EQ(m_Manager->GetActiveScene(), first);
}

// Scripts load by build index, by name and by path, added or in place of every scene; a scene
// that cannot be found logs its error and gives no operation.
TEST_F(SceneBindingsTest, ScriptLoadsFindTheirSceneAndKeepTheirMode)
{
    Load(0, SceneLoadMode::FirstScene);
    const std::string notListed = "couldn't be loaded because it has not been added to the build settings";
    struct Case
    {
        const char* name;
        int32_t index;
        bool additive;
        std::string paths;
        std::string error;
    };
    // The cases build on each other: each one starts from the scenes the case before it left. The
    // first two add a scene, the two failing ones leave the list as it was, and the last, not
    // additive, replaces all three scenes with one. Reordering them changes the expected paths.
    for (const Case& c : {
             Case{"Levels/Scene1", -1, true, "Assets/Scene0.morix Assets/Levels/Scene1.morix", ""},
             Case{"scene2", -1, true, "Assets/Scene0.morix Assets/Levels/Scene1.morix Assets/Scene2.morix", ""},
             Case{"Nowhere", -1, true, "Assets/Scene0.morix Assets/Levels/Scene1.morix Assets/Scene2.morix",
                  "Scene 'Nowhere' " + notListed + " or the AssetBundle has not been loaded."},
             Case{nullptr, 7, true, "Assets/Scene0.morix Assets/Levels/Scene1.morix Assets/Scene2.morix",
                  "Scene with build index: 7 " + notListed + "."},
             Case{nullptr, 1, false, "Assets/Levels/Scene1.morix", ""},
         })
    {
        // A single-mode load collects the unused assets: what other tests left stays.
        test::KeptObjects kept;
        // One capture for each case, so that an error found below was logged by this case and not
        // by an earlier one.
        test::LogCapture log;
        int32_t index = c.index;
        bool additive = c.additive;
        EXPECT_EQ(Script("LoadAsync", c.name != nullptr ? NewManagedString(c.name) : nullptr, &index, &additive),
                  c.error.empty() ? "operation" : "null")
            << (c.name != nullptr ? c.name : "") << " " << c.index;
        // Refused loads have queued nothing, so for them the wait changes nothing and the list can
        // be compared in the same way.
        GetPreloadQueue().WaitForAllOperations();
        EXPECT_EQ(ListedPaths(), c.paths) << (c.name != nullptr ? c.name : "") << " " << c.index;
        if (!c.error.empty())
        {
            EXPECT_TRUE(log.Contains(c.error)) << c.error;
        }
        Script("ReleaseHeldOperation");
    }
}

// LoadScene completes in the next frame: one pass of the loading queue finishes it.
TEST_F(SceneBindingsTest, AScriptLoadThatMustCompleteIsDoneAfterOneUpdate)
{
    Load(0, SceneLoadMode::FirstScene);
    int32_t index = 1;
    bool additive = true;
    Script("LoadNow", nullptr, &index, &additive);
    ASSERT_EQ(m_Manager->GetSceneCount(), 2);
    Scene* scene = m_Manager->scenes[1];
    // The call itself does not finish the load; the scene is listed and still loading when the
    // script returns.
    EXPECT_EQ(scene->GetLoadingState(), SceneLoadingState::Loading);
    // A single Update, not WaitForAllOperations, since waiting would also pass for a load that
    // needs many updates.
    GetPreloadQueue().Update();
    EXPECT_EQ(scene->GetLoadingState(), SceneLoadingState::Loaded);
    EXPECT_EQ(scene->GetRootCount(), 2u);
}

// Unloads by name: a name with a '/' is completed to "Assets/<name>.morix" and looked up as a
// path ("Levels/Scene1" is no scene's name), any other name as a name; a build index other
// than -1 decides alone.
TEST_F(SceneBindingsTest, ScriptUnloadsFindTheirSceneByIndexNameOrCompletedPath)
{
    Load(0, SceneLoadMode::FirstScene);
    Scene* second = Load(1, SceneLoadMode::Additive);
    Load(2, SceneLoadMode::Additive);
    // Saved early because the scene object is gone after the unload. A handle can still be looked
    // up then, and finds nothing.
    const int32_t secondHandle = second->GetHandle();
    const std::string invalid = "System.ArgumentException|Scene to unload is invalid";
    const std::string lastScene = "Unloading the last loaded scene Assets/Scene0.morix(build index: 0), is not supported.";

    // With -1 the index is left out of the decision and the name is used.
    int32_t noIndex = -1;
    EXPECT_EQ(Script("UnloadAsync", NewManagedString("Levels/Scene1"), &noIndex), "operation");
    // The unload has two visible steps: the scene is marked at once, but its handle stays valid
    // until the queue has run.
    EXPECT_EQ(second->GetLoadingState(), SceneLoadingState::Unloading);
    EXPECT_EQ(Script("HeldOperation"), "MorixEngine.AsyncOperation done=False");
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_EQ(m_Manager->GetSceneByHandle(secondHandle), nullptr);
    // The operation outlives the scene it unloaded for as long as the script holds it.
    EXPECT_EQ(Script("HeldOperation"), "MorixEngine.AsyncOperation done=True progress=1");
    Script("ReleaseHeldOperation");

    struct Case
    {
        const char* method;
        const char* name;
        int32_t index;
        std::string outcome;
        std::string paths;
        std::string warning;
    };
    // The first case removes Scene2 and leaves Scene0 as the only scene, so every later case that
    // finds it meets the refusal for the last scene. "Assets/Scene0" is found although it already
    // begins with the folder. "Scene0.morix" has no '/', is taken as a name and matches none. The
    // index -2 is not -1, so it decides alone and is invalid.
    for (const Case& c : {
             Case{"UnloadNow", "SCENE2", -1, "True", "Assets/Scene0.morix", ""},
             Case{"UnloadNow", "Assets/Scene0", -1, "False", "Assets/Scene0.morix", lastScene},
             Case{"UnloadNow", nullptr, 0, "False", "Assets/Scene0.morix", lastScene},
             Case{"UnloadAsync", nullptr, 0, "null", "Assets/Scene0.morix", lastScene},
             Case{"UnloadAsync", "Scene0.morix", -1, invalid, "Assets/Scene0.morix", ""},
             Case{"UnloadNow", "Nowhere", -1, invalid, "Assets/Scene0.morix", ""},
             Case{"UnloadNow", nullptr, 9, invalid, "Assets/Scene0.morix", ""},
             Case{"UnloadAsync", nullptr, -2, invalid, "Assets/Scene0.morix", ""},
         })
    {
        test::LogCapture log;
        int32_t index = c.index;
        EXPECT_EQ(Script(c.method, c.name != nullptr ? NewManagedString(c.name) : nullptr, &index), c.outcome)
            << c.method << " " << (c.name != nullptr ? c.name : "") << " " << c.index;
        EXPECT_EQ(ListedPaths(), c.paths);
        // An empty warning means that nothing is checked for this case, not that the log has to be
        // empty.
        if (!c.warning.empty())
        {
            EXPECT_TRUE(log.Contains(c.warning)) << c.method << " " << c.index;
        }
    }
}

// Destroying at once is forbidden during physics callbacks: an immediate unload is refused
// before its scene is even looked for; an asynchronous one goes ahead.
TEST_F(SceneBindingsTest, ImmediateUnloadsAreRefusedFirstDuringPhysicsCallbacks)
{
    Load(0, SceneLoadMode::FirstScene);
    Scene* second = Load(1, SceneLoadMode::Additive);
    const int32_t secondHandle = second->GetHandle();
    const std::string physics =
        "System.InvalidOperationException|Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)";
    int32_t noIndex = -1;
    // The restriction is process-wide state. The four calls only store their texts, and the checks
    // follow once the previous value is back, so nothing else in the test runs under the
    // restriction.
    const ObjectCallbackRestrictions previous = SetObjectCallbackRestrictions(kObjectCallbackRestrictDestroyImmediate);
    // "Nowhere" is chosen to show the order: were the scene looked for first, the answer would be
    // that it is invalid, as the asynchronous call gives below.
    const std::string unknownNow = Script("UnloadNow", NewManagedString("Nowhere"), &noIndex);
    const std::string secondNow = Script("UnloadNow", NewManagedString("Scene1"), &noIndex);
    const std::string unknownLater = Script("UnloadAsync", NewManagedString("Nowhere"), &noIndex);
    const std::string secondLater = Script("UnloadAsync", NewManagedString("Scene1"), &noIndex);
    SetObjectCallbackRestrictions(previous);

    EXPECT_EQ(unknownNow, physics);
    EXPECT_EQ(secondNow, physics);
    EXPECT_EQ(unknownLater, "System.ArgumentException|Scene to unload is invalid");
    EXPECT_EQ(secondLater, "operation");
    EXPECT_EQ(second->GetLoadingState(), SceneLoadingState::Unloading);
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_EQ(m_Manager->GetSceneByHandle(secondHandle), nullptr);
}

// The asynchronous unload of a scene value: refused scenes give null without an exception.
TEST_F(SceneBindingsTest, AsynchronousUnloadsOfASceneValueReturnTheirOperation)
{
    Scene* first = Load(0, SceneLoadMode::FirstScene);
    Scene* second = Load(1, SceneLoadMode::Additive);
    int32_t handle = 0;
    EXPECT_EQ(Script("UnloadSceneAsync", &handle), "System.ArgumentException|Scene to unload is invalid");
    handle = second->GetHandle();
    EXPECT_EQ(Script("UnloadSceneAsync", &handle), "operation");
    EXPECT_EQ(second->GetLoadingState(), SceneLoadingState::Unloading);
    // A second request neither joins the running unload nor throws; it gets no operation.
    EXPECT_EQ(Script("UnloadSceneAsync", &handle), "null") << "unloading already";
    GetPreloadQueue().WaitForAllOperations();
    EXPECT_EQ(m_Manager->GetSceneByHandle(handle), nullptr);

    handle = first->GetHandle();
    test::LogCapture log;
    EXPECT_EQ(Script("UnloadSceneAsync", &handle), "null");
    EXPECT_TRUE(log.Contains("Unloading the last loaded scene Assets/Scene0.morix(build index: 0), is not supported."));
    // The refusal comes before the scene is marked, so its state is still Loaded and not
    // Unloading.
    EXPECT_EQ(first->GetLoadingState(), SceneLoadingState::Loaded);
}

// A list whose item array cannot hold every root gets one of exactly the root count.
TEST_F(SceneBindingsTest, RootsFillAListTooShort)
{
    Scene* scene = Load(2, SceneLoadMode::FirstScene);
    ASSERT_EQ(scene->GetRootCount(), 3u);
    int32_t handle = scene->GetHandle();
    int32_t capacity = 1;
    // The script writes the list's capacity after the call back through this address. The argument
    // array holds addresses, so it can be used again after `capacity` is changed.
    int32_t capacityAfter = 0;
    void* arguments[] = {&handle, &capacity, &capacityAfter};
    MonoArray* roots = reinterpret_cast<MonoArray*>(test::CallTestMethod("SceneScripts", "Roots", arguments));
    ASSERT_EQ(ManagedArrayLength(roots), 3);
    // The capacity goes from 1 to 3, exactly the number of roots, and not to some larger step of
    // growth.
    EXPECT_EQ(capacityAfter, 3);
    int32_t index = 0;
    // The wrappers are compared by the native object behind them, in the order of the scene's
    // roots.
    for (Transform* root : scene->GetRoots())
        EXPECT_EQ(GetManagedObjectNativePointer(ManagedArrayObjectElement(roots, index++)), root->GetGameObjectPtr());

    capacity = 8;
    roots = reinterpret_cast<MonoArray*>(test::CallTestMethod("SceneScripts", "Roots", arguments));
    EXPECT_EQ(ManagedArrayLength(roots), 3);
    EXPECT_EQ(capacityAfter, 8) << "a list with room keeps its array";
}

TEST_F(SceneBindingsTest, SceneUtilityAnswersFromTheBuildSettings)
{
    // No scene is loaded in this test, so the answers can only come from the build list. The full
    // path, the short path and the bare name all lead to an index, and an unknown text gives -1.
    for (const auto& [path, index] : std::vector<std::pair<const char*, int32_t>>{
             {"Assets/Levels/Scene1.morix", 1}, {"Levels/Scene1", 1}, {"Scene2", 2}, {"Nowhere", -1}})
    {
        void* arguments[] = {NewManagedString(path)};
        EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("SceneScripts", "BuildIndexOf", arguments)), index) << path;
    }
    // An index outside the list gives an empty path here, whereas GetSceneByBuildIndex throws for
    // it.
    for (const auto& [index, path] :
         std::vector<std::pair<int32_t, const char*>>{{0, "Assets/Scene0.morix"}, {2, "Assets/Scene2.morix"}, {3, ""}, {-1, ""}})
    {
        int32_t buildIndex = index;
        EXPECT_EQ(Script("PathOf", &buildIndex), path) << index;
    }
}

// A plain TEST, because registration needs neither scenes nor a build list. The names are checked
// class by class, each list in the order its calls are registered.
TEST(SceneBindings, RegistersEveryCallOnceInOrder)
{
    std::vector<std::string> scene;
    for (const char* method :
         {"IsValidInternal", "GetPathInternal", "GetNameInternal", "SetNameInternal", "GetGUIDInternal", "GetIsLoadedInternal",
          "GetLoadingStateInternal", "GetIsDirtyInternal", "GetBuildIndexInternal", "GetRootCountInternal", "GetRootGameObjectsInternal"})
        scene.push_back(std::string("MorixEngine.SceneManagement.Scene::") + method);
    test::ExpectRegisteredOnceInOrder(scene);
    std::vector<std::string> manager;
    for (const char* method :
         {"get_sceneCount", "get_sceneCountInBuildSettings", "INTERNAL_CALL_GetActiveScene", "INTERNAL_CALL_SetActiveScene",
          "INTERNAL_CALL_GetSceneAt", "INTERNAL_CALL_GetSceneByBuildIndex", "INTERNAL_CALL_GetSceneByName", "INTERNAL_CALL_GetSceneByPath",
          "INTERNAL_CALL_CreateScene", "INTERNAL_CALL_MergeScenes", "INTERNAL_CALL_MoveGameObjectToScene",
          "LoadSceneAsyncNameIndexInternal", "UnloadSceneNameIndexInternal", "INTERNAL_CALL_UnloadSceneInternal",
          "INTERNAL_CALL_UnloadSceneAsyncInternal"})
        manager.push_back(std::string("MorixEngine.SceneManagement.SceneManager::") + method);
    test::ExpectRegisteredOnceInOrder(manager);
    test::ExpectRegisteredOnceInOrder({"MorixEngine.SceneManagement.SceneUtility::GetBuildIndexByScenePath",
                                       "MorixEngine.SceneManagement.SceneUtility::GetScenePathByBuildIndex"});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
