// The quit path's teardown, each in a child process of its own (it leaves nothing alive):
// what DestroyAllObjects destroys at each of its steps, the script components' pre-unload
// notifications in execution order, the managers from slot 27 down to 1 and slot 0 last; and
// the order of ShutdownPlayerEngine's steps; and the teardown run again and again while a
// loading thread loads objects by instance ID, which must not wait on it for ever.
#include "Runtime/Assets/EngineTeardown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/AssetsModule.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/Assets/EngineTeardownServices.h"
#include "Runtime/Assets/ScriptComponentServices.h"
#include "Runtime/Assets/Tests/Fixtures/LoadingTestClasses.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string> s_Steps;

bool Alive(InstanceID instanceID) { return FindInInstanceIDMap(instanceID, false) != nullptr; }

template<class T>
T* Make(const char* name, HideFlags flags = kHideFlagNone)
{
    T* object = test::MakeLoadingTestObject<T>(name);
    object->SetHideFlags(flags);
    return object;
}

GameObject* MakeGameObject(HideFlags flags, bool persistent)
{
    GameObject* gameObject =
        static_cast<GameObject*>(ProduceObject(nullptr, GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    Transform* transform =
        static_cast<Transform*>(ProduceObject(nullptr, Transform::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    transform->Reset();
    gameObject->AppendComponentPair(transform);
    gameObject->SetHideFlags(flags);
    gameObject->SetPersistent(persistent);
    transform->SetPersistent(persistent);
    return gameObject;
}

// The child's report: what went wrong, or nothing.
std::string s_Failures;
void Check(bool condition, const std::string& what)
{
    if (!condition)
        s_Failures += what + "\n";
}
[[noreturn]] void EndChild()
{
    std::fprintf(stderr, "%s", s_Failures.empty() ? "teardown as expected\n" : s_Failures.c_str());
    std::fflush(stderr);
    std::_Exit(s_Failures.empty() ? 0 : 1);
}

std::string Joined(const std::vector<std::string>& steps)
{
    std::string text;
    for (const std::string& step : steps)
        text += step + ";";
    return text;
}

int32_t ExecutionOrderOf(const Object* object)
{
    return object != nullptr && object->IsDerivedFrom(test::LoadingTestBehaviour::GetStaticTypeRecord())
               ? static_cast<const test::LoadingTestBehaviour*>(object)->executionOrder
               : 0;
}

// Script components are ordered by the test's execution orders, and their pre-unload notices
// recorded, in the order they come (each scenario runs in a child of its own).
const std::vector<InstanceID>& RecordPreUnloadNotices()
{
    static ScriptingRuntimeHooks hooks;
    hooks.getScriptExecutionOrder = &ExecutionOrderOf;
    SetScriptingRuntimeHooks(&hooks);
    static std::vector<InstanceID> notified;
    static const ScriptComponentServices scripts = {[](Object& component) { notified.push_back(component.GetInstanceID()); }, nullptr,
                                                    nullptr, nullptr};
    SetScriptComponentServices(&scripts);
    return notified;
}

void DestroyEverythingScenario()
{
    // Kept across loads (hide flag 4) or not; game objects of a scene, with and without the
    // flag, and a prefab's (persistent).
    const InstanceID sceneGameObject = MakeGameObject(kHideFlagNone, false)->GetInstanceID();
    const InstanceID keptGameObject = MakeGameObject(kHideFlagDontUnloadWithScene, false)->GetInstanceID();
    const InstanceID prefab = MakeGameObject(kHideFlagNone, true)->GetInstanceID();
    const InstanceID plainAsset = Make<test::LoadingTestAsset>("plain")->GetInstanceID();
    const InstanceID keptAsset = Make<test::LoadingTestAsset>("kept", kHideFlagDontUnloadWithScene)->GetInstanceID();

    // Managers in slots 0, 5 and 27; slot 5 holds one kept across loads, which still waits.
    const int slots[] = {0, 5, 27};
    for (int slot : slots)
    {
        test::LoadingTestManager* manager = Make<test::LoadingTestManager>("manager");
        manager->recordedName = "slot " + std::to_string(slot);
        SetGameManagerByIndex(slot, manager);
    }
    Make<test::LoadingTestManager>("in no slot")->recordedName = "no slot";

    // Script components with their orders; equal orders keep the order the map lists them in.
    const int32_t orders[] = {5, -1, 5, 0, -1};
    std::vector<InstanceID> behaviours;
    for (int32_t order : orders)
    {
        test::LoadingTestBehaviour* behaviour = Make<test::LoadingTestBehaviour>("behaviour");
        behaviour->executionOrder = order;
        behaviours.push_back(behaviour->GetInstanceID());
    }
    // One in the update lists (on a prefab, which the first passes leave alone): the state
    // byte after its enabled flag spares it.
    test::LoadingTestBehaviour* listed = Make<test::LoadingTestBehaviour>("listed");
    listed->executionOrder = -9;
    listed->SetGameObjectInternal(MakeGameObject(kHideFlagNone, true));
    listed->UpdateManagerState(true);

    const std::vector<InstanceID>& notified = RecordPreUnloadNotices();

    dynamic_array<InstanceID> mapOrder(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(test::LoadingTestBehaviour::GetStaticTypeRecord(), mapOrder, false);
    std::vector<InstanceID> expectedNotified;
    for (int32_t order : {-1, 0, 5})
        for (InstanceID instanceID : mapOrder)
            if (instanceID != listed->GetInstanceID() && ExecutionOrderOf(FindInInstanceIDMap(instanceID, false)) == order)
                expectedNotified.push_back(instanceID);

    // What each list sees of the objects when it runs.
    struct Seen
    {
        bool sceneGameObject, keptGameObject, prefab, plainAsset, keptAsset, managersInSlots;
    };
    static std::vector<Seen> seen;
    static InstanceID watched[5];
    const InstanceID ids[5] = {sceneGameObject, keptGameObject, prefab, plainAsset, keptAsset};
    for (int i = 0; i < 5; ++i)
        watched[i] = ids[i];
    auto look = [] {
        seen.push_back(Seen{Alive(watched[0]), Alive(watched[1]), Alive(watched[2]), Alive(watched[3]), Alive(watched[4]),
                            GetGameManagerByIndex(5) != nullptr && GetGameManagerByIndex(27) != nullptr});
    };
    static void (*lookAtObjects)() = +look;
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.cleanupBeforeObjects.Register([] {
        s_Steps.push_back("before objects");
        lookAtObjects();
    });
    callbacks.cleanupAfterObjects.Register([] {
        s_Steps.push_back("after objects");
        lookAtObjects();
    });
    callbacks.cleanupFinal.Register([] {
        s_Steps.push_back("final");
        lookAtObjects();
    });

    test::LoadingTestRecords::Clear();
    DestroyAllObjects();

    Check(Joined(s_Steps) == "before objects;after objects;final;", "lists: " + Joined(s_Steps));
    if (seen.size() == 3)
    {
        Check(seen[0].sceneGameObject && seen[0].keptGameObject && seen[0].prefab && seen[0].plainAsset && seen[0].keptAsset,
              "everything alive before the objects go");
        // After the first pass over all objects: the scene's game objects went with their
        // hierarchies, hide flag 4 kept an asset, the managers wait.
        Check(!seen[1].sceneGameObject && !seen[1].keptGameObject, "the scene's game objects went first, hide flag 4 or not");
        Check(!seen[1].prefab && !seen[1].plainAsset, "the other objects went in the first pass");
        Check(seen[1].keptAsset, "hide flag 4 kept an asset through the first pass");
        Check(seen[1].managersInSlots, "the managers are still in their slots");
        Check(!seen[2].keptAsset && !seen[2].managersInSlots, "nothing is left at the end");
    }
    else
        Check(false, "the lists ran " + std::to_string(seen.size()) + " times");
    std::string order;
    for (InstanceID instanceID : notified)
        order += std::to_string(instanceID) + " ";
    order += "instead of ";
    for (InstanceID instanceID : expectedNotified)
        order += std::to_string(instanceID) + " ";
    Check(notified == expectedNotified, "the pre-unload notifications are not in ascending, stable execution order: " + order);
    // Slots 27 down to 1, then what is left, the manager of slot 0 last.
    const std::vector<std::string> managers = {"slot 27", "slot 5", "no slot", "slot 0"};
    Check(test::LoadingTestRecords::Destroyed() == managers, "managers destroyed as " + Joined(test::LoadingTestRecords::Destroyed()));
    Check(GetInstanceIDMap()->GetCount() == 0, "objects left: " + std::to_string(GetInstanceIDMap()->GetCount()));
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
        Check(GetGameManagerByIndexUnchecked(slot) == nullptr, "slot " + std::to_string(slot) + " not cleared");
    EndChild();
}

// Script components of files the store knows but has not loaded get their notice too, loaded
// for it; a component destroyed by the game (recorded in its file) and a scene's components,
// read outside the store's mapping and destroyed, do not come back.
void UnloadedScriptComponentsScenario()
{
    CreateObjectStore();
    test::TempFolder folder;
    std::vector<int64_t> assetIDs;
    std::vector<int64_t> sceneIDs;
    {
        std::vector<Object*> assets;
        for (int i = 0; i < 4; ++i)
            assets.push_back(Make<test::LoadingTestBehaviour>("prefab behaviour"));
        assets.push_back(Make<test::LoadingTestAsset>("plain asset"));
        assetIDs = test::WriteLoadingTestFile(folder, "prefabs.assets", assets);
        std::vector<Object*> scene;
        for (int i = 0; i < 3; ++i)
            scene.push_back(Make<test::LoadingTestBehaviour>("scene behaviour"));
        sceneIDs = test::WriteLoadingTestFile(folder, "level0", scene);
        for (Object* object : assets)
            Object::Delete(object);
        for (Object* object : scene)
            Object::Delete(object);
    }
    // Known, not loaded: the first three; the fourth is loaded and destroyed by the game.
    std::vector<InstanceID> expected;
    for (int i = 0; i < 3; ++i)
        expected.push_back(test::InstanceIDInFile("prefabs.assets", assetIDs[i]));
    const InstanceID destroyedByGame = test::InstanceIDInFile("prefabs.assets", assetIDs[3]);
    Check(DereferenceInstanceID(destroyedByGame) != nullptr, "the destroyed component loaded first");
    DeleteObjectByInstanceID(destroyedByGame, true);
    // The scene's components, read as the scene load reads them, then unloaded with the scene.
    std::vector<InstanceID> sceneInstanceIDs(sceneIDs.size());
    GetObjectStore().LoadFileObjects(String("level0"), sceneIDs.data(), sceneInstanceIDs.data(), static_cast<int64_t>(sceneIDs.size()),
                                     true, nullptr);
    GetObjectStore().IntegrateAllPending();
    for (InstanceID instanceID : sceneInstanceIDs)
    {
        Check(Alive(instanceID), "a scene component did not load");
        DeleteObjectByInstanceID(instanceID, false);
    }
    for (InstanceID instanceID : expected)
        Check(!Alive(instanceID), "a known component was in memory before the teardown");

    const std::vector<InstanceID>& notified = RecordPreUnloadNotices();
    DestroyAllObjects();

    std::string names;
    for (InstanceID instanceID : notified)
        names += std::to_string(instanceID) + " ";
    Check(notified == expected, "notified " + names);
    Check(GetInstanceIDMap()->GetCount() == 0, "objects left: " + std::to_string(GetInstanceIDMap()->GetCount()));
    DestroyObjectStore();
    EndChild();
}

void ShutdownScenario()
{
    static const EngineTeardownServices services = {
        [] { return true; },
        [] { s_Steps.push_back("device finishes its jobs"); },
        nullptr,
        [] { s_Steps.push_back("device told of the shutdown"); },
        [] { s_Steps.push_back("device destroyed"); },
        [] { return true; },
        [] { s_Steps.push_back("graphics uninitialised"); },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        [] { s_Steps.push_back("renderable scene cleared"); },
        nullptr,
        nullptr,
        [] { s_Steps.push_back("light probe proxy buffer released"); },
        [] { s_Steps.push_back("texture globals released"); },
        [] { s_Steps.push_back("error shader released"); },
        [] { s_Steps.push_back("vertex format cache reset"); },
        [] { s_Steps.push_back("global shader properties released"); },
        [] { s_Steps.push_back("cursors freed"); },
        [] { s_Steps.push_back("sky meshes released"); },
    };
    SetEngineTeardownServices(&services);
    CreateObjectStore();
    InitializeAssetsModule();
    static const ScriptComponentServices scripts = {nullptr, nullptr, nullptr, [] { s_Steps.push_back("execution order table freed"); }};
    SetScriptComponentServices(&scripts);
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.cleanupBeforeObjects.Register([] { s_Steps.push_back("objects destroyed"); });
    GetModuleCallbackLists().moduleCleanup.Register([] {
        s_Steps.push_back("modules cleaned up");
        BuiltinResourceTable* builtins = GetBuiltinResourceTable();
        s_Steps.push_back(builtins != nullptr && builtins->GetEntries().empty() ? "built-ins gone already" : "built-ins still listed");
    });
    InitializeBuiltinResources();

    ShutdownPlayerEngine();
    const std::vector<std::string> expected = {"device finishes its jobs",
                                               "device told of the shutdown",
                                               "objects destroyed",
                                               "renderable scene cleared",
                                               "execution order table freed",
                                               "modules cleaned up",
                                               "built-ins still listed",
                                               "light probe proxy buffer released",
                                               "texture globals released",
                                               "sky meshes released",
                                               "error shader released",
                                               "vertex format cache reset",
                                               "global shader properties released",
                                               "device destroyed",
                                               "graphics uninitialised",
                                               "cursors freed"};
    Check(s_Steps == expected, "steps: " + Joined(s_Steps));
    Check(GetBuiltinResourceTable()->GetEntries().empty(), "the built-in objects were unloaded");
    EndChild();
}

// Ends the child when the main thread has not finished in time: the teardown and the loading
// thread then wait on each other.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_Thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (!m_Done.wait_for(lock, limit, [this] { return m_Finished; }))
            {
                std::fprintf(stderr, "the teardown and the loading thread still wait on each other after %d s\n",
                             static_cast<int>(limit.count()));
                std::fflush(stderr);
                std::_Exit(3);
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Finished = true;
        }
        m_Done.notify_one();
        m_Thread.join();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Finished = false;
    std::thread m_Thread;
};

void RunTeardownsWhileLoading()
{
    CreateObjectStore();
    constexpr int kLoaderAssets = 48;
    constexpr int kMainAssets = 8;
    constexpr int kManagers = 6;
    const char* const fileName = "teardown during loads.assets";
    std::vector<int64_t> pathIDs;
    test::TempFolder folder;
    {
        std::vector<Object*> made;
        for (int i = 0; i < kLoaderAssets + kMainAssets; ++i)
            made.push_back(test::MakeLoadingTestObject<test::LoadingTestAsset>("asset"));
        for (int i = 0; i < kManagers; ++i)
            made.push_back(test::MakeLoadingTestObject<test::LoadingTestManager>("manager"));
        pathIDs = test::WriteLoadingTestFile(folder, fileName, made);
        for (Object* object : made)
            Object::Delete(object);
        test::LoadingTestRecords::Clear();
    }
    // The loading thread's objects keep their IDs: the teardown destroys them without telling
    // the store, so they load again. The main thread's own are forgotten when it destroys them.
    std::vector<InstanceID> loaderIDs;
    for (int i = 0; i < kLoaderAssets; ++i)
        loaderIDs.push_back(test::InstanceIDInFile(fileName, pathIDs[i]));
    const std::vector<InstanceID> batch(loaderIDs.begin(), loaderIDs.begin() + kLoaderAssets / 2);
    const std::vector<InstanceID> oneByOne(loaderIDs.begin() + kLoaderAssets / 2, loaderIDs.end());

    Watchdog watchdog(std::chrono::seconds(60));
    std::atomic<bool> stop{false};
    std::atomic<int> loaderRounds{0};
    // The loading thread's two ways in: the batch load of the loading queue and the single
    // read that a dereference makes. Neither integrates; the main thread does.
    std::thread loader([&] {
        ObjectStore& store = GetObjectStore();
        while (!stop.load())
        {
            store.LoadObjects(batch.data(), batch.size(), nullptr, true);
            for (InstanceID instanceID : oneByOne)
                store.FindOrLoadObject(instanceID);
            loaderRounds.fetch_add(1);
            std::this_thread::yield();
        }
    });

    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    bool managersPersistent = true;
    bool managersForgotten = true;
    while (rounds < 400 && (rounds < 20 || std::chrono::steady_clock::now() - start < std::chrono::seconds(3)))
    {
        ++rounds;
        // Persistent managers in slots 1 up, which the teardown makes the store forget while
        // it holds the registry; and objects of the main thread's own, unpersisted as they go.
        std::vector<InstanceID> managers;
        for (int i = 0; i < kManagers; ++i)
        {
            const InstanceID instanceID = test::InstanceIDInFile(fileName, pathIDs[kLoaderAssets + kMainAssets + i]);
            Object* manager = DereferenceInstanceID(instanceID);
            if (manager == nullptr)
            {
                Check(false, "a manager did not load");
                continue;
            }
            managersPersistent = managersPersistent && manager->IsPersistent();
            SetGameManagerByIndex(1 + i, manager);
            managers.push_back(instanceID);
        }
        for (int i = 0; i < kMainAssets; ++i)
        {
            const InstanceID instanceID = test::InstanceIDInFile(fileName, pathIDs[kLoaderAssets + i]);
            if (DereferenceInstanceID(instanceID) != nullptr && i % 2 == 0)
                DeleteObjectByInstanceID(instanceID, true);
        }
        GetObjectStore().IntegrateAllPending();
        DestroyAllObjects();
        for (InstanceID instanceID : managers)
            managersForgotten = managersForgotten && GetObjectStore().PathIDOfInstanceID(instanceID) == 0;
    }
    stop.store(true);
    loader.join();

    GetObjectStore().IntegrateAllPending();
    DestroyAllObjects();
    Check(managersPersistent, "the managers were not loaded as persistent objects");
    Check(managersForgotten, "the teardown left a manager known to the store");
    Check(test::LoadingTestRecords::Destroyed().size() == static_cast<size_t>(rounds * kManagers),
          "managers destroyed: " + std::to_string(test::LoadingTestRecords::Destroyed().size()) + " in " + std::to_string(rounds) +
              " rounds");
    Check(loaderRounds.load() > 0, "the loading thread never finished a round");
    Check(GetInstanceIDMap()->GetCount() == 0, "objects left: " + std::to_string(GetInstanceIDMap()->GetCount()));
    DestroyObjectStore();
}

void TeardownDuringLoadsScenario()
{
    RunTeardownsWhileLoading();
    EndChild();
}

TEST(EngineTeardownDeathTest, DestroyAllObjectsGoesInItsFixedOrderAndLeavesNothing)
{
    EXPECT_EXIT(DestroyEverythingScenario(), testing::ExitedWithCode(0), "teardown as expected");
}

TEST(EngineTeardownDeathTest, ScriptComponentsKnownButNotLoadedAreLoadedForTheirNotice)
{
    EXPECT_EXIT(UnloadedScriptComponentsScenario(), testing::ExitedWithCode(0), "teardown as expected");
}

TEST(EngineTeardownDeathTest, ShutdownPlayerEngineRunsItsStepsInOrder)
{
    EXPECT_EXIT(ShutdownScenario(), testing::ExitedWithCode(0), "teardown as expected");
}
TEST(EngineTeardownDeathTest, TheTeardownAndALoadingThreadTakeTheStoreAndRegistryLocksInOneOrder)
{
    // The child starts threads of its own: it runs in a fresh process, not a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TeardownDuringLoadsScenario(), testing::ExitedWithCode(0), "teardown as expected");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
