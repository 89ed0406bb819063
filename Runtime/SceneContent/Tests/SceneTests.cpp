/*
 * Checks scene records and their root lists: reference counting, naming, root linking, culling
 * masks and the four level-manager slots. Tests that need no game objects stand alone, while the
 * others share a fixture that creates objects and records what the scene-change callback reports
 * in one file-level list. That list and the callback registration outlive a single test, so the
 * fixture clears and registers before each body and undoes both afterwards. The level-manager
 * tests extend the fixture and follow a manager from the load queue or default creation, through
 * the scene's slots, to the global manager table.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneRootList.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SceneTestObjects.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The level-manager stand-ins join the class registry before type indices are assigned.
test::TestClassRegistration s_LevelManagerClasses(&test::RegisterTestLevelManagerClasses);

// Filled by a plain function that carries no context pointer, so the list has to live at namespace
// scope and be cleared between tests.
std::vector<Object*> s_MovedToScene;
void RecordMovedToScene(Object* object) { s_MovedToScene.push_back(object); }

// Owned scene records, released at the end of a test.
struct SceneHolder
{
    // Create hands back a record whose count is already 1, and the holder adopts that reference
    // without retaining. It takes no extra reference when copied, so keep it as a local and reach
    // it by reference.
    explicit SceneHolder(int32_t handle = -2) : scene(Scene::Create(handle)) {}
    ~SceneHolder()
    {
        if (scene != nullptr)
            scene->Release();
    }
    Scene* operator->() const { return scene; }
    Scene& operator*() const { return *scene; }
    Scene* scene;
};

// Copies the intrusive list into a vector so that one comparison checks both membership and order.
std::vector<Transform*> RootsOf(const Scene& scene)
{
    std::vector<Transform*> roots;
    for (Transform* root : scene.GetRoots())
        roots.push_back(root);
    return roots;
}

// Locals of a test body, such as a SceneHolder, are destroyed before TearDown runs and before
// m_Objects goes, so a scene is released while the transforms it links still exist.
class SceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing comes before registering, so the list starts empty and holds just what the test
        // body causes.
        s_MovedToScene.clear();
        GetEngineCallbacks().objectMovedToScene.Register(&RecordMovedToScene);
    }
    void TearDown() override
    {
        // Unregistering first means nothing recorded during the destruction of m_Objects can leak
        // into the next test.
        GetEngineCallbacks().objectMovedToScene.Unregister(&RecordMovedToScene);
        s_MovedToScene.clear();
    }

    test::SceneTestObjects m_Objects;
};

TEST(Scene, NewRecordStartsWithOneReferenceAndTheDefaults)
{
    SceneHolder scene(-40);
    EXPECT_EQ(scene->GetReferenceCount(), 1);
    EXPECT_EQ(scene->GetHandle(), -40);
    EXPECT_EQ(scene->memoryLabel, kMemSceneManager);
    EXPECT_TRUE(scene->GetPath().empty());
    EXPECT_TRUE(scene->GetName().empty());
    EXPECT_TRUE(scene->GetSharedAssetsPath().empty());
    EXPECT_FALSE(scene->GetGUID().IsValid());
    EXPECT_EQ(scene->GetBuildIndex(), -1);
    EXPECT_EQ(scene->GetLoadingState(), SceneLoadingState::NotLoaded);
    EXPECT_EQ(scene->GetCullingMask(), 0x8000000000000000ull);
    EXPECT_EQ(scene->GetRootCount(), 0u);
    // An ID of 0 means that the slot holds no manager. The later tests rely on the same value.
    for (int slot = kFirstLevelManagerSlot; slot < kFirstLevelManagerSlot + kSceneLevelManagerCount; ++slot)
        EXPECT_EQ(scene->GetLevelManagerID(slot), 0);
}

// The name is what follows the last slash, minus its last extension. "Assets/archive.tar.gz" loses
// just ".gz", the dot in "Assets/v1.2/Menu" belongs to a folder and is ignored, and a path ending
// in a slash gives an empty name.
TEST(Scene, SetPathAndGUIDNamesTheSceneAfterItsLastComponentWithoutExtension)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"Assets/Scenes/Level1.morix", "Level1"}, {"Level2", "Level2"},   {"Assets/v1.2/Menu", "Menu"},
        {"Assets/archive.tar.gz", "archive.tar"}, {"Assets/Scenes/", ""}, {"", ""},
    };
    for (const Case& entry : cases)
    {
        // A fresh record for each case keeps a name left over from the previous path from hiding a
        // failure, which matters for the cases that expect an empty name.
        SceneHolder scene;
        const GUID guid(1, 2, 3, 4);
        scene->SetPathAndGUID(String(entry.path), guid);
        EXPECT_STREQ(scene->GetPath().c_str(), entry.path);
        EXPECT_STREQ(scene->GetName().c_str(), entry.name) << entry.path;
        EXPECT_EQ(scene->GetGUID(), guid);
    }
}

TEST(Scene, SetNameAndSharedAssetsPathLeaveThePathAlone)
{
    SceneHolder scene;
    scene->SetPathAndGUID(String("Assets/A.morix"), GUID());
    // This replaces the name "A" derived from the path, so name and path may differ from here on.
    scene->SetName(String("Renamed"));
    String sharedAssets("sharedassets0.assets", kMemTempAlloc);
    scene->SetSharedAssetsPath(sharedAssets);
    EXPECT_STREQ(scene->GetPath().c_str(), "Assets/A.morix");
    EXPECT_STREQ(scene->GetName().c_str(), "Renamed");
    EXPECT_STREQ(scene->GetSharedAssetsPath().c_str(), "sharedassets0.assets");
    // The shared-assets path keeps the label of the string it came from.
    EXPECT_EQ(scene->GetSharedAssetsPath().GetLabel(), kMemTempAlloc);
}

TEST(Scene, SharedAssetsPathOwnsItsCharactersWhenGivenABorrowedString)
{
    SceneHolder scene;
    char characters[] = "sharedassets3.assets";
    // The length leaves out the terminator: the array is 21 bytes long and the string 20
    // characters.
    scene->SetSharedAssetsPath(String::Borrow(characters, sizeof(characters) - 1));
    // Changing the caller's buffer after the call shows whether the scene kept a pointer or made a
    // copy.
    characters[0] = 'X';
    EXPECT_STREQ(scene->GetSharedAssetsPath().c_str(), "sharedassets3.assets");
}

// Four threads each run 2000 retain and release pairs, 8000 in total. The holder's own reference
// keeps the count at 1 or more, so no release inside a thread is the last one.
TEST(Scene, ReferencesTakenAndDroppedOnManyThreadsBalance)
{
    SceneHolder scene;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
    {
        threads.emplace_back([&scene] {
            for (int round = 0; round < 2000; ++round)
            {
                scene->Retain();
                scene->Release();
            }
        });
    }
    // The threads capture the holder by reference, so they must finish before the count is read
    // and before the holder leaves scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(scene->GetReferenceCount(), 1);
}

TEST(Scene, ReleasingAnEmbeddedSceneToZeroIsRefusedWithAnError)
{
    test::ExpectedLogRecords expected({"Scene -6 released more often than it was retained"});
    // Built directly on the stack rather than through Create, so its storage belongs to this scope
    // and reaching zero must not free it. The refused release leaves the count at 1.
    Scene embedded(-6, kMemSceneManager);
    test::LogCapture capture;
    embedded.Release();
    EXPECT_TRUE(capture.Contains("released more often than it was retained"));
    EXPECT_EQ(embedded.GetReferenceCount(), 1);
}

TEST(Scene, GetLevelManagerRefusesSlotsOutsideTheLevelManagers)
{
    test::ExpectedLogRecords expected(
        {"Scene::GetLevelManager: slot -1 is not a level-manager slot", "Scene::GetLevelManager: slot 0 is not a level-manager slot",
         "Scene::GetLevelManager: slot 23 is not a level-manager slot", "Scene::GetLevelManager: slot 28 is not a level-manager slot"});
    SceneHolder scene;
    test::LogCapture capture;
    // The level-manager slots run from 24 to 27, so 23 and 28 are the nearest invalid neighbours
    // on each side.
    for (int slot : {-1, 0, kFirstLevelManagerSlot - 1, kFirstLevelManagerSlot + kSceneLevelManagerCount})
    {
        // Clearing on each pass makes the expected count of one record apply to the current slot
        // alone.
        capture.Clear();
        EXPECT_EQ(scene->GetLevelManager(slot), nullptr);
        EXPECT_EQ(capture.Records().size(), 1u) << slot;
    }
    capture.Clear();
    // A valid but empty slot also returns null. The absence of a log record is what tells it apart
    // from a refused slot.
    EXPECT_EQ(scene->GetLevelManager(kFirstLevelManagerSlot), nullptr);
    EXPECT_TRUE(capture.Records().empty());
}

TEST(SceneRootList, PushBackRefusesALinkedNodeAndSpliceKeepsTheOrder)
{
    // The list never dereferences owners, so tokens stand in for transforms.
    Transform* const tokens[4] = {reinterpret_cast<Transform*>(0x10), reinterpret_cast<Transform*>(0x20),
                                  reinterpret_cast<Transform*>(0x30), reinterpret_cast<Transform*>(0x40)};
    // Declared before the lists, so the lists are destroyed first and can still unlink these
    // nodes.
    TransformSceneRootNode nodes[4];
    for (int index = 0; index < 4; ++index)
        nodes[index].owner = tokens[index];

    SceneRootList first;
    SceneRootList second;
    EXPECT_TRUE(first.push_back(nodes[0]));
    EXPECT_TRUE(first.push_back(nodes[1]));
    // The node is already linked into the first list. A refusal must leave it there, which the
    // Contains check below confirms.
    EXPECT_FALSE(second.push_back(nodes[1]));
    EXPECT_TRUE(second.push_back(nodes[2]));
    EXPECT_TRUE(second.push_back(nodes[3]));
    EXPECT_TRUE(first.Contains(nodes[1]));
    EXPECT_FALSE(first.Contains(nodes[2]));

    // Moves the second list's nodes behind the first's: 0x10, 0x20 followed by 0x30, 0x40, leaving
    // the second list empty.
    first.splice_back(second);
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(second.front(), nullptr);
    std::vector<Transform*> order;
    for (Transform* owner : first)
        order.push_back(owner);
    EXPECT_EQ(order, std::vector<Transform*>(tokens, tokens + 4));
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(first.back(), tokens[3]);

    SceneRootList::Unlink(nodes[1]);
    EXPECT_FALSE(nodes[1].IsInList());
    EXPECT_EQ(nodes[1].next, nullptr);
    // Unlinking a node that is in no list does nothing, so the size drops from 4 to 3 once, not
    // twice.
    SceneRootList::Unlink(nodes[1]);
    EXPECT_EQ(first.size(), 3u);
    // Lists unlink what they still hold when they go, so no node points at a dead head.
    {
        SceneRootList shortLived;
        // This works because the node was unlinked above. While linked, it would have been
        // refused.
        shortLived.push_back(nodes[1]);
    }
    EXPECT_FALSE(nodes[1].IsInList());
}

TEST_F(SceneTest, AddRootTransformAppendsInOrderAndTellsTheSceneChangeCallbacks)
{
    SceneHolder scene;
    GameObject* a = m_Objects.MakeGameObject("A");
    GameObject* b = m_Objects.MakeGameObject("B");
    GameObject* c = m_Objects.MakeGameObject("C");
    for (GameObject* gameObject : {a, b, c})
        scene->AddRootTransform(test::SceneTestObjects::TransformOf(gameObject));

    const std::vector<Transform*> expected = {a->QueryTransform(), b->QueryTransform(), c->QueryTransform()};
    EXPECT_EQ(RootsOf(*scene), expected);
    EXPECT_EQ(scene->GetRootCount(), 3u);
    for (Transform* root : expected)
    {
        EXPECT_EQ(root->GetSceneInternal(), scene.scene);
        EXPECT_EQ(root->GetSceneRootNode().owner, root);
    }
    // The callback reports the game objects, not the transforms that were added, once each and in
    // the order of the adds.
    EXPECT_EQ(s_MovedToScene, (std::vector<Object*>{a, b, c}));
}

TEST_F(SceneTest, AddRootTransformLeavesATransformThatIsInAnotherListAlone)
{
    SceneHolder first;
    SceneHolder second;
    Transform& transform = test::SceneTestObjects::TransformOf(m_Objects.MakeGameObject("A"));
    first->AddRootTransform(transform);
    // Drops the record of the first, successful add, so the empty check at the end covers just the
    // two refused ones.
    s_MovedToScene.clear();

    second->AddRootTransform(transform);
    // Adding to the scene that already holds the transform is refused like any other: no second
    // entry and no second callback.
    first->AddRootTransform(transform);
    EXPECT_EQ(transform.GetSceneInternal(), first.scene);
    EXPECT_EQ(first->GetRootCount(), 1u);
    EXPECT_EQ(second->GetRootCount(), 0u);
    EXPECT_TRUE(s_MovedToScene.empty());
}

TEST_F(SceneTest, RemovingARootUnlinksItAndAlwaysClearsItsScene)
{
    SceneHolder scene;
    GameObject* a = m_Objects.MakeGameObject("A");
    GameObject* b = m_Objects.MakeGameObject("B");
    GameObject* c = m_Objects.MakeGameObject("C");
    for (GameObject* gameObject : {a, b, c})
        scene->AddRootTransform(test::SceneTestObjects::TransformOf(gameObject));

    b->QueryTransform()->RemoveFromSceneRootList();
    EXPECT_EQ(RootsOf(*scene), (std::vector<Transform*>{a->QueryTransform(), c->QueryTransform()}));
    EXPECT_FALSE(b->QueryTransform()->GetSceneRootNode().IsInList());
    EXPECT_EQ(b->QueryTransform()->GetSceneInternal(), nullptr);

    // An unlinked transform that still names a scene has it cleared.
    Transform& loose = test::SceneTestObjects::TransformOf(m_Objects.MakeGameObject("Loose"));
    // Sets the scene pointer without linking the node, a state AddRootTransform does not produce.
    // Removal must clear the pointer even though there is nothing to unlink, and the count stays
    // at 2 for a and c.
    loose.SetSceneInternal(scene.scene);
    Scene::RemoveRootTransform(loose);
    EXPECT_EQ(loose.GetSceneInternal(), nullptr);
    EXPECT_EQ(scene->GetRootCount(), 2u);
}

TEST_F(SceneTest, DetachAllRootsEmptiesTheListAndDestroysNothing)
{
    SceneHolder scene;
    GameObject* a = m_Objects.MakeGameObject("A");
    GameObject* b = m_Objects.MakeGameObject("B");
    scene->AddRootTransform(test::SceneTestObjects::TransformOf(a));
    scene->AddRootTransform(test::SceneTestObjects::TransformOf(b));

    scene->DetachAllRoots();
    EXPECT_EQ(scene->GetRootCount(), 0u);
    for (GameObject* gameObject : {a, b})
    {
        Transform* transform = gameObject->QueryTransform();
        EXPECT_FALSE(transform->GetSceneRootNode().IsInList());
        EXPECT_EQ(transform->GetSceneInternal(), nullptr);
        // Both objects can still be found by instance ID, which shows that detaching left them
        // alive.
        EXPECT_EQ(FindInInstanceIDMap(transform->GetInstanceID(), false), transform);
        EXPECT_EQ(FindInInstanceIDMap(gameObject->GetInstanceID(), false), gameObject);
    }
}

TEST_F(SceneTest, LastReleaseDestroysTheRecordAndLeavesNoRootPointingAtIt)
{
    Transform& transform = test::SceneTestObjects::TransformOf(m_Objects.MakeGameObject("A"));
    // Held as a raw pointer because the test itself performs the final release, which a
    // SceneHolder would repeat.
    Scene* scene = Scene::Create(-8);
    scene->AddRootTransform(transform);
    scene->Retain();
    EXPECT_EQ(scene->GetReferenceCount(), 2);
    scene->Release();
    EXPECT_EQ(transform.GetSceneInternal(), scene);

    scene->Release();
    // The record is gone by now, so from here on just the transform may be inspected.
    EXPECT_EQ(transform.GetSceneInternal(), nullptr);
    EXPECT_FALSE(transform.GetSceneRootNode().IsInList());
}

TEST_F(SceneTest, AGameObjectReadsTheCullingMaskOfTheSceneItsRootBelongsTo)
{
    SceneHolder scene;
    GameObject* root = m_Objects.MakeGameObject("Root");
    GameObject* child = m_Objects.MakeChild(root, "Child");
    // Without a scene on its root, an object reports a dedicated value rather than the scene
    // default.
    EXPECT_EQ(child->GetSceneCullingMask(), kNoSceneCullingMask);

    scene->AddRootTransform(test::SceneTestObjects::TransformOf(root));
    EXPECT_EQ(root->GetSceneCullingMask(), kDefaultSceneCullingMask);
    // The new mask shows on objects already in the scene, without adding them again. The child was
    // never added itself and gets the value through its root.
    scene->SetCullingMask(0x5ull);
    EXPECT_EQ(root->GetSceneCullingMask(), 0x5ull);
    EXPECT_EQ(child->GetSceneCullingMask(), 0x5ull);
}

class SceneLevelManagerTest : public SceneTest
{
protected:
    // Produces a manager as if it had been loaded: registered under an instance ID but neither
    // reset nor awoken, so its call log starts empty. T must be the class its type record
    // describes, because the cast is not checked.
    template<class T>
    T* MakeManager()
    {
        return static_cast<T*>(ProduceObject(nullptr, T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    }

    test::ScopedTestLevelManagerTypes m_Types;
};

// The type list is in slot order, so index 0 matches slot 24 and index 3 slot 27. The call log
// fixes the order of set-up: reset, awake, then naming.
TEST_F(SceneLevelManagerTest, DefaultManagersAreMadeResetAwokenAndNamedAfterTheirClasses)
{
    SceneHolder scene;
    scene->CreateDefaultLevelManagers();
    for (int index = 0; index < kSceneLevelManagerCount; ++index)
    {
        const int slot = kFirstLevelManagerSlot + index;
        Object* manager = scene->GetLevelManager(slot);
        ASSERT_NE(manager, nullptr) << slot;
        EXPECT_EQ(manager->GetTypeRecord(), test::TestLevelManagerTypes()[index]);
        EXPECT_STREQ(manager->GetName(), test::TestLevelManagerTypes()[index]->className);
        EXPECT_EQ(manager->GetMemoryLabel(), kMemBaseObject);
        EXPECT_EQ(static_cast<test::TestOcclusionSettings*>(manager)->calls, "reset;awake0;name;");
        // Made, not installed.
        EXPECT_EQ(GetGameManagerByIndex(slot), nullptr);
    }
}

TEST_F(SceneLevelManagerTest, CollectTakesLoadedManagersAndMakesOnlyTheMissingOnes)
{
    test::TestRenderSettings* loaded = MakeManager<test::TestRenderSettings>();
    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Add(loaded);

    SceneHolder scene;
    scene->CollectLevelManagers(queue);
    EXPECT_EQ(scene->GetLevelManager(kFirstLevelManagerSlot + 1), loaded);
    // An empty log shows that collection does not repeat the default set-up on a manager that came
    // from the queue.
    EXPECT_TRUE(loaded->calls.empty());
    for (int index : {0, 2, 3})
    {
        Object* made = scene->GetLevelManager(kFirstLevelManagerSlot + index);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTypeRecord(), test::TestLevelManagerTypes()[index]);
    }

    // A second collection starts from nothing: the same queue gives the same loaded manager.
    scene->CollectLevelManagers(queue);
    EXPECT_EQ(scene->GetLevelManager(kFirstLevelManagerSlot + 1), loaded);
}

// The manager queued first keeps the slot. The second is reported with one error that names its
// class.
TEST_F(SceneLevelManagerTest, ASecondManagerOfOneKindIsRefusedAndTheFirstStays)
{
    test::ExpectedLogRecords expected({"Multiple managers are loaded of type: TestLightmapSettings"});
    test::TestLightmapSettings* first = MakeManager<test::TestLightmapSettings>();
    test::TestLightmapSettings* second = MakeManager<test::TestLightmapSettings>();
    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Add(first);
    queue.Add(second);

    SceneHolder scene;
    test::LogCapture capture;
    scene->CollectLevelManagers(queue);
    EXPECT_EQ(scene->GetLevelManager(kFirstLevelManagerSlot + 2), first);
    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Multiple managers are loaded of type: TestLightmapSettings");
    EXPECT_EQ(records[0].type, kLogTypeError);
}

TEST_F(SceneLevelManagerTest, AManagerDestroyedAfterItWasQueuedIsReplacedByADefaultOne)
{
    test::TestNavMeshSettings* doomed = MakeManager<test::TestNavMeshSettings>();
    // Read before the deletion, since the pointer must not be used afterwards. The queue still
    // carries the entry when the scene collects.
    const InstanceID doomedID = doomed->GetInstanceID();
    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Add(doomed);
    DeleteObjectByInstanceID(doomedID, false);

    SceneHolder scene;
    scene->CollectLevelManagers(queue);
    const InstanceID madeID = scene->GetLevelManagerID(kFirstLevelManagerSlot + 3);
    EXPECT_NE(madeID, 0);
    EXPECT_NE(madeID, doomedID);
    EXPECT_NE(scene->GetLevelManager(kFirstLevelManagerSlot + 3), nullptr);
}

TEST_F(SceneLevelManagerTest, InstallStoresLiveManagersAndLeavesSlotsOfDeadOnesAsTheyAre)
{
    SceneHolder scene;
    scene->CreateDefaultLevelManagers();
    test::TestOcclusionSettings* previous = MakeManager<test::TestOcclusionSettings>();
    // Puts a manager in the global table first, so the test can tell a slot left alone from one
    // overwritten with null.
    SetGameManagerByIndex(kFirstLevelManagerSlot, previous);
    // The scene goes on holding this ID, but it no longer leads to an object, so installing has to
    // skip the slot. The other three slots are still live and get installed.
    DeleteObjectByInstanceID(scene->GetLevelManagerID(kFirstLevelManagerSlot), false);

    scene->InstallLevelManagers();
    EXPECT_EQ(GetGameManagerByIndex(kFirstLevelManagerSlot), previous);
    for (int index = 1; index < kSceneLevelManagerCount; ++index)
        EXPECT_EQ(GetGameManagerByIndex(kFirstLevelManagerSlot + index), scene->GetLevelManager(kFirstLevelManagerSlot + index));
}

TEST_F(SceneTest, WithoutLevelManagerClassesNothingIsMade)
{
    // The type table is shared by the whole process, so its entries are saved here and put back in
    // the last loop.
    ManagerContext& context = GetManagerContext();
    const TypeRecord* saved[kSceneLevelManagerCount];
    for (int index = 0; index < kSceneLevelManagerCount; ++index)
    {
        saved[index] = context.managerTypes[kFirstLevelManagerSlot + index];
        context.managerTypes[kFirstLevelManagerSlot + index] = nullptr;
    }
    SceneHolder scene;
    scene->CreateDefaultLevelManagers();
    for (int index = 0; index < kSceneLevelManagerCount; ++index)
    {
        // A non-fatal check on purpose of the restore below: a fatal one would leave the function
        // and keep the remaining table entries null for later tests.
        EXPECT_EQ(scene->GetLevelManagerID(kFirstLevelManagerSlot + index), 0);
        context.managerTypes[kFirstLevelManagerSlot + index] = saved[index];
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
