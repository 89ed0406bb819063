/*
 * Checks how a tree of Transform objects gains, replaces and gives up the one TransformHierarchy
 * that holds its local values, and how broken parent and child links are repaired along the way.
 * Fixture tests link nodes through a builder, force storage with EnsureHierarchy or an awakening,
 * change values or links by hand, and then compare the storage, the serialized members and the
 * log. Local values live in two places: the serialized members feed a fresh build, and get the
 * values back when a transform leaves its storage. Notices about new hierarchies reach the tests
 * through a registered callback that fills one shared vector, which SetUp clears. Interest can
 * only be set once storage exists, because it is kept per storage element.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/TransformStorageChecks.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::SerializedPosition;
using test::SerializedRotation;
using test::SerializedScale;

// Lives outside the fixture because the callback is registered as a plain function pointer and is
// passed only the handles and their count, so it has no way to reach the running test object.
std::vector<TransformHierarchyHandle> s_NewHierarchyHandles;
void RecordNewHierarchy(const TransformHierarchyHandle* handles, uint32_t count)
{
    // Appending instead of assigning keeps the arrival order even if one change is announced in
    // several calls; the rebuild test relies on that order.
    s_NewHierarchyHandles.insert(s_NewHierarchyHandles.end(), handles, handles + count);
}

class TransformLifecycleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before registering, so the vector holds nothing from the previous test when the
        // callback goes live.
        s_NewHierarchyHandles.clear();
        newHierarchySystem = GetTransformHierarchyChangeDispatch().RegisterSystem(kHierarchyChangeNewHierarchy, &RecordNewHierarchy);
        // A negative index means no system was registered. The fatal assertion keeps the test body
        // from running and setting interest for an index that does not exist.
        ASSERT_GE(newHierarchySystem, 0);
    }

    void TearDown() override
    {
        // The trees go while the system is still registered, so no living storage holds interest
        // bits for an index that has been given up.
        builder.DeleteAll();
        GetTransformHierarchyChangeDispatch().UnregisterSystem(newHierarchySystem);
        // Leave nothing queued or pending for the next test.
        GetTransformChangeDispatch().ForEachChangedHierarchy(~uint64_t(0), nullptr, nullptr, nullptr);
    }

    // Links a new node below parent, or makes a root when parent is null. Only the links are made:
    // a node added below a tree that already has storage gets no slot until the tree is rebuilt.
    Transform* Node(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = builder.MakeNode(name, parent != nullptr ? parent->GetGameObjectPtr() : nullptr);
        return gameObject->QueryTransform();
    }

    // root: a (a1, a2), b; each with its own serialized position (i, 0, 0).
    std::vector<Transform*> MakeSmallTree()
    {
        Transform* root = Node("root");
        Transform* a = Node("a", root);
        Transform* a1 = Node("a1", a);
        Transform* a2 = Node("a2", a);
        Transform* b = Node("b", root);
        // Listed in depth-first order, so a node's place in this vector is also its element index
        // after a fresh build: root 0, a 1, a1 2, a2 3, b 4. The tests index by these numbers.
        std::vector<Transform*> nodes{root, a, a1, a2, b};
        for (size_t i = 0; i < nodes.size(); ++i)
            SerializedPosition(*nodes[i]) = Vector3f(static_cast<float>(i), 0.0f, 0.0f);
        // No storage exists yet at this point; each test decides when and from which node it is
        // built.
        return nodes;
    }

    // Needs a transform that already has storage, since the hierarchy pointer is dereferenced and
    // the interest bit is set for that one element, not for the whole tree.
    void WatchNewHierarchy(Transform& transform)
    {
        TransformHierarchyChangeDispatch::SetSystemInterested(*transform.GetHierarchy(), transform.GetElementIndex(), newHierarchySystem,
                                                              true);
    }

    // Deletes the transform through the object model, its game object staying behind.
    static void DeleteTransformAlone(Transform& transform)
    {
        // The link is cut from both sides before the deletion: the game object drops its component
        // entry here and the transform forgets its game object below, so neither is left pointing
        // at the other.
        if (GameObject* gameObject = transform.GetGameObjectPtr())
            gameObject->RemoveComponentPairWithoutMessages(&transform);
        transform.SetGameObjectInternal(nullptr);
        Object::Delete(&transform);
    }

    test::GameObjectBuilder builder;
    // -1 stands for "not registered"; SetUp replaces it with the real index.
    int32_t newHierarchySystem = -1;
};

// Reads the slot directly instead of asking GetLocalPosition, so a test sees what the storage
// itself holds. The transform must have storage; the fourth component of the stored vector is
// dropped.
Vector3f LocalPositionInStorage(const Transform& transform)
{
    const Vector4f& stored = transform.GetHierarchy()->localTRS[transform.GetElementIndex()].position;
    return Vector3f(stored.x, stored.y, stored.z);
}

// Runs without the fixture because a lone transform needs neither game object nor parent. The test
// therefore deletes the object itself at its end.
TEST(Transform, ProduceMakesATransformWithoutStorageLinksOrScene)
{
    Transform* transform = test::ProduceForTest<Transform>();
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetHierarchy(), nullptr);
    EXPECT_EQ(transform->GetElementIndex(), -1);
    EXPECT_EQ(transform->GetParent(), nullptr);
    EXPECT_EQ(transform->GetChildCount(), 0u);
    EXPECT_EQ(transform->GetChildrenInternal().GetLabel(), transform->GetMemoryLabel());
    // The list node must know its owner from the start, even though it is in no list yet.
    EXPECT_EQ(transform->GetSceneRootNode().owner, transform);
    EXPECT_FALSE(transform->GetSceneRootNode().IsInList());
    EXPECT_EQ(transform->GetSceneInternal(), nullptr);

    // All three values are moved off their defaults first, otherwise a Reset that did nothing
    // would pass the checks below.
    SerializedPosition(*transform) = Vector3f(1.0f, 2.0f, 3.0f);
    SerializedRotation(*transform) = Quaternionf(0.0f, 1.0f, 0.0f, 0.0f);
    SerializedScale(*transform) = Vector3f(4.0f, 4.0f, 4.0f);
    transform->Reset();
    EXPECT_EQ(SerializedPosition(*transform), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(SerializedRotation(*transform), Quaternionf::identity());
    EXPECT_EQ(SerializedScale(*transform), Vector3f(1.0f, 1.0f, 1.0f));
    // Reset works on the serialized values alone here; it must not build storage as a side effect.
    EXPECT_EQ(transform->GetHierarchy(), nullptr);
    Object::Delete(transform);
}

TEST_F(TransformLifecycleTest, BuildingATreeGivesOneSlotPerTransformWithItsSerializedValuesAndTheHasChangedBit)
{
    std::vector<Transform*> nodes = MakeSmallTree();
    // Set before the build so that the scale kind is worked out from the serialized value of a1,
    // element 2.
    SerializedScale(*nodes[2]) = Vector3f(-1.0f, 1.0f, 1.0f);
    // Building from a leaf builds the whole tree from its root.
    nodes[3]->EnsureHierarchy();

    TransformHierarchy* hierarchy = nodes[0]->GetHierarchy();
    ASSERT_NE(hierarchy, nullptr);
    EXPECT_EQ(test::CheckTransformStorage(*nodes[0]), "");
    // A fresh build allots exactly one slot per transform, so with five nodes nothing is spare and
    // the free list is empty, which firstFree shows as -1.
    EXPECT_EQ(hierarchy->capacity, 5u);
    EXPECT_EQ(hierarchy->firstFree, -1);
    EXPECT_EQ(hierarchy->memoryLabel, nodes[0]->GetMemoryLabel());
    const uint64_t hasChanged = Transform::GetHasChangedMask();
    // With a zero mask the comparisons in the loop would also pass for elements that were never
    // marked.
    ASSERT_NE(hasChanged, 0u);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // A fresh build numbers the elements in depth-first order.
        EXPECT_EQ(nodes[i]->GetElementIndex(), static_cast<int32_t>(i));
        EXPECT_EQ(LocalPositionInStorage(*nodes[i]), Vector3f(static_cast<float>(i), 0.0f, 0.0f));
        // Equality, not a bit test: a new element is marked changed for has-changed and for no
        // other system, and the same holds for its interest.
        EXPECT_EQ(hierarchy->elementChanged[i], hasChanged);
        EXPECT_EQ(hierarchy->elementInterest[i], hasChanged);
        EXPECT_EQ(hierarchy->hierarchyInterest[i], 0u);
        EXPECT_TRUE(nodes[i]->GetHasChanged());
    }
    // (-1, 1, 1) has one negative axis, an odd count, and its components differ, so both flags
    // must be set.
    EXPECT_EQ(hierarchy->scaleKinds[2], kScaleKindOddNegative | kScaleKindNonUniform);
    // The count includes the starting transform: a with a1 and a2 gives 3.
    EXPECT_EQ(Transform::CountSubtree(*nodes[0]), 5u);
    EXPECT_EQ(Transform::CountSubtree(*nodes[1]), 3u);
}

TEST_F(TransformLifecycleTest, RebuildingKeepsElementValuesAndMasksAndAnnouncesTheNewHierarchy)
{
    std::vector<Transform*> nodes = MakeSmallTree();
    nodes[0]->EnsureHierarchy();
    // Moves a1 away from the (2, 0, 0) it was built with, and the next line clears a bit that a
    // fresh build sets. A rebuild that started over instead of carrying the old elements across
    // would lose both.
    nodes[2]->SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));
    nodes[4]->SetHasChanged(false);
    for (Transform* node : nodes)
        WatchNewHierarchy(*node);
    // A child added by hand (as a loader links it) joins at the next rebuild with its
    // serialized values.
    Transform* late = Node("late", nodes[1]);
    SerializedPosition(*late) = Vector3f(5.0f, 5.0f, 5.0f);

    // Called on a1, which is neither the root nor the parent of the new node, to show that any
    // member rebuilds the tree as a whole.
    nodes[2]->RebuildTransformHierarchy();

    TransformHierarchy* rebuilt = nodes[0]->GetHierarchy();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(test::CheckTransformStorage(*nodes[0]), "");
    // Five old transforms plus late; the rebuild sizes the storage to the tree again.
    EXPECT_EQ(rebuilt->capacity, 6u);
    EXPECT_EQ(LocalPositionInStorage(*nodes[2]), Vector3f(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(LocalPositionInStorage(*late), Vector3f(5.0f, 5.0f, 5.0f));
    EXPECT_FALSE(nodes[4]->GetHasChanged());
    EXPECT_TRUE(late->GetHasChanged());
    // The elements that watched the old hierarchy are told, in depth-first order; the new
    // element watches nothing yet.
    ASSERT_EQ(s_NewHierarchyHandles.size(), nodes.size());
    for (size_t i = 0; i < s_NewHierarchyHandles.size(); ++i)
    {
        EXPECT_EQ(s_NewHierarchyHandles[i].hierarchy, rebuilt);
        // Goes through the transforms table because indices may shift: late is the last child of
        // a, so depth-first numbering gives it 4 and moves b from 4 to 5.
        EXPECT_EQ(rebuilt->transforms[s_NewHierarchyHandles[i].index], nodes[i]);
    }
}

TEST_F(TransformLifecycleTest, RebuildingATreeJoinedByHandTakesOverTheStorageOfBothParts)
{
    Transform* root = Node("root");
    Transform* a = Node("a", root);
    Transform* cut = Node("cut", root);
    Transform* x = Node("x");
    Transform* x1 = Node("x1", x);
    // Two separate storages now exist, one for root, a and cut and one for x and x1. The edits
    // that follow are made after both builds, so the later rebuild has to collect current values
    // from each.
    root->EnsureHierarchy();
    x->EnsureHierarchy();
    cut->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    x1->SetLocalPosition(Vector3f(4.0f, 5.0f, 6.0f));
    x1->SetHasChanged(false);
    // The links change by hand, as a loader or a merge changes them: x's tree goes below a,
    // and cut leaves root without being told.
    x->SetParentInternal(a);
    a->GetChildrenInternal().push_back(x);
    // Entry 1 is cut, because a was created first and holds entry 0.
    root->GetChildrenInternal().erase(root->GetChildrenInternal().begin() + 1);
    cut->SetParentInternal(nullptr);

    // Started from the deepest node of the joined part, so the rebuild has to climb through x and
    // a to reach the real root.
    x1->RebuildTransformHierarchy();

    EXPECT_EQ(test::CheckTransformStorage(*root), "");
    // The slots are for root, a, x and x1; cut no longer counts.
    EXPECT_EQ(root->GetHierarchyCapacity(), 4u);
    EXPECT_EQ(x1->GetLocalPosition(), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_FALSE(x1->GetHasChanged());
    // The transform that left by hand keeps its values and builds its own storage later.
    EXPECT_EQ(cut->GetHierarchy(), nullptr);
    // The rebuild wrote the value set through cut's old slot back into its serialized member
    // before taking the slot away.
    EXPECT_EQ(SerializedPosition(*cut), Vector3f(1.0f, 2.0f, 3.0f));
    cut->EnsureHierarchy();
    EXPECT_EQ(test::CheckTransformStorage(*cut), "");
}

TEST_F(TransformLifecycleTest, AwakeningWritesTheSerializedValuesAndSetsHasChangedOnlyInTheDefaultMode)
{
    struct Case
    {
        AwakeFromLoadMode awakeMode;
        bool writesAndMarks;
    };
    const Case cases[] = {// clang-format off
        {kAwakeModeDefault, true}, {kAwakeModeLoadedFromFile, false}, {kAwakeModeClone, false}, {kAwakeModeActivation, false}};
    // clang-format on
    for (const Case& entry : cases)
    {
        Transform* root = Node("root");
        Transform* child = Node("child", root);
        root->EnsureHierarchy();
        // A fresh build marks every element, so the bits are cleared first; otherwise they would
        // be set in every mode.
        root->SetHasChanged(false);
        child->SetHasChanged(false);
        // Unchanged values are marked too: the default mode does not compare.
        root->AwakeFromLoad(entry.awakeMode);
        EXPECT_EQ(root->GetHasChanged(), entry.writesAndMarks) << entry.awakeMode;
        // Only root is awakened, yet child is marked as well: the default mode covers the subtree.
        EXPECT_EQ(child->GetHasChanged(), entry.writesAndMarks) << entry.awakeMode;

        // Changes the serialized member only, while the slot still holds (0, 0, 0). Reading the
        // local position afterwards tells whether the awakening copied the value into storage.
        SerializedPosition(*root) = Vector3f(3.0f, 0.0f, 0.0f);
        root->AwakeFromLoad(entry.awakeMode);
        EXPECT_EQ(root->GetLocalPosition(), entry.writesAndMarks ? Vector3f(3.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 0.0f))
            << entry.awakeMode;
        builder.DeleteAll();
    }
}

TEST_F(TransformLifecycleTest, AwakeningInTheDefaultModeMarksPositionRotationAndScaleForTheWholeSubtree)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // One system per kind, so each kind has its own bit and a single absent mark shows up in the
    // result.
    const TransformChangeKind kinds[] = {kTransformChangePosition, kTransformChangeRotation, kTransformChangeScale};
    int32_t systems[3];
    uint64_t mask = 0;
    for (int i = 0; i < 3; ++i)
    {
        systems[i] = dispatch.RegisterSystem(kinds[i]);
        ASSERT_GE(systems[i], 0);
        // System indices are bit positions: were they 3, 4 and 5, the mask would be 8 + 16 + 32 =
        // 56.
        mask |= uint64_t(1) << systems[i];
    }
    Transform* root = Node("root");
    Transform* child = Node("child", root);
    // Has to come before the interest calls below, which act on storage elements.
    root->EnsureHierarchy();
    for (Transform* transform : {root, child})
    {
        for (int32_t system : systems)
            transform->SetSystemInterested(system, true);
    }
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    dynamic_array<uint64_t> bits(kMemTempAlloc);

    struct Case
    {
        AwakeFromLoadMode awakeMode;
        uint32_t expectedCount;
    };
    const Case cases[] = {{kAwakeModeLoadedFromFile, 0}, {kAwakeModeDefault, 2}, {kAwakeModeClone, 0}};
    for (const Case& entry : cases)
    {
        // Takes whatever is still pending, so the count after the awakening comes from that
        // awakening alone. Reading consumes the marks: the last case expects 0 right after a case
        // that reported 2.
        dispatch.GetChangedTransformsWithBits(mask, handles, bits);
        root->AwakeFromLoad(entry.awakeMode);
        // Fatal, because the loop below reads that many entries of bits.
        ASSERT_EQ(dispatch.GetChangedTransformsWithBits(mask, handles, bits), entry.expectedCount) << entry.awakeMode;
        for (uint32_t i = 0; i < entry.expectedCount; ++i)
            EXPECT_EQ(bits[i], mask) << entry.awakeMode;
    }
    for (int32_t& system : systems)
        dispatch.UnregisterSystem(system);
}

TEST_F(TransformLifecycleTest, AwakenedRootsJoinTheIntegratingSceneElseTheActiveOne)
{
    SceneManager& manager = GetSceneManager();
    Scene* active = Scene::Create(-900);
    Scene* integrating = Scene::Create(-902);
    // The scene manager is shared with other tests, so its active scene is remembered here and put
    // back at the end.
    Scene* previousActive = manager.activeScene;
    manager.activeScene = active;

    Transform* root = Node("root");
    Transform* child = Node("child", root);
    Transform* asset = Node("asset");
    // A persistent transform joins no scene list when awakened, even though it has no parent.
    asset->SetPersistent(true);
    // The child is awakened before its root. It must not enter a list itself; its scene is later
    // found through its root.
    child->AwakeFromLoad(kAwakeModeLoadedFromFile);
    root->AwakeFromLoad(kAwakeModeLoadedFromFile);
    asset->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(root->GetSceneInternal(), active);
    EXPECT_EQ(root->GetScene(), active);
    EXPECT_FALSE(child->GetSceneRootNode().IsInList());
    EXPECT_EQ(child->GetScene(), active);
    EXPECT_FALSE(asset->GetSceneRootNode().IsInList());
    // Three transforms were awakened, but only root was entitled to a list entry.
    EXPECT_EQ(active->GetRootCount(), 1u);

    // Until EndSceneIntegration, newly awakened roots go to this scene although another one is
    // active.
    manager.BeginSceneIntegration(integrating);
    Transform* loaded = Node("loaded");
    loaded->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // A root already in a list stays where it is.
    root->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(manager.EndSceneIntegration(), integrating);
    EXPECT_EQ(loaded->GetScene(), integrating);
    EXPECT_EQ(root->GetScene(), active);

    // Destroying a root takes it out of its scene's list.
    asset->SetPersistent(false);
    // Deleted while both scenes still exist, because each root has to unlink itself from its
    // scene's list.
    builder.DeleteAll();
    EXPECT_EQ(active->GetRootCount(), 0u);
    EXPECT_EQ(integrating->GetRootCount(), 0u);
    // Restored before the releases, so the manager does not keep pointing at a scene this test has
    // let go.
    manager.activeScene = previousActive;
    active->Release();
    integrating->Release();
}

TEST_F(TransformLifecycleTest, SetHierarchyCapacityReplacesTheStorageKeepingValuesLinksAndChanges)
{
    test::ExpectedLogRecords expected({"A transform hierarchy of 5 transforms cannot shrink to 3 slots"});
    std::vector<Transform*> nodes = MakeSmallTree();
    nodes[0]->EnsureHierarchy();
    // An edit and a cleared bit that differ from a fresh build, so the copy into new storage can
    // be told from a rebuild out of the initial values.
    nodes[3]->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    nodes[4]->SetHasChanged(false);
    for (Transform* node : nodes)
        WatchNewHierarchy(*node);
    TransformHierarchy* before = nodes[0]->GetHierarchy();

    // The current capacity changes nothing and sends nothing.
    nodes[2]->SetHierarchyCapacity(5);
    EXPECT_EQ(nodes[0]->GetHierarchy(), before);
    EXPECT_TRUE(s_NewHierarchyHandles.empty());

    // Asks through a1, a node below the root, for four slots more than the tree uses. The storage
    // is replaced for every node while the used count stays at 5.
    nodes[2]->SetHierarchyCapacity(9);
    TransformHierarchy* after = nodes[0]->GetHierarchy();
    ASSERT_NE(after, before);
    EXPECT_EQ(after->capacity, 9u);
    EXPECT_EQ(nodes[0]->GetHierarchyCount(), 5u);
    EXPECT_EQ(test::CheckTransformStorage(*nodes[0]), "");
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(LocalPositionInStorage(*nodes[i]), Vector3f(static_cast<float>(i), 0.0f, 0.0f));
    EXPECT_EQ(nodes[3]->GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f));
    // The scale kind must travel with the value: (2, 2, 2) is uniform.
    EXPECT_EQ(after->scaleKinds[nodes[3]->GetElementIndex()], kScaleKindUniform);
    EXPECT_FALSE(nodes[4]->GetHasChanged());
    EXPECT_TRUE(nodes[3]->GetHasChanged());
    EXPECT_EQ(s_NewHierarchyHandles.size(), nodes.size());

    // A capacity below the used count is refused.
    test::LogCapture capture;
    nodes[0]->SetHierarchyCapacity(3);
    EXPECT_EQ(nodes[0]->GetHierarchy(), after);
    EXPECT_EQ(capture.Records().size(), 1u);
}

TEST_F(TransformLifecycleTest, EnsureHierarchyCapacityDoublesTheNeededRoomOnlyWhenShort)
{
    struct Case
    {
        uint32_t startCapacity;
        uint32_t additional;
        uint32_t expectedCapacity;
    };
    // Three transforms are used in every case.
    const Case cases[] = {{3, 0, 3}, {3, 1, 8}, {10, 7, 10}, {10, 8, 22}};
    for (const Case& entry : cases)
    {
        Transform* root = Node("root");
        Node("a", root);
        Node("b", root);
        root->SetHierarchyCapacity(entry.startCapacity);
        // Asked through the second child to show that the capacity belongs to the tree, not to one
        // node.
        root->GetChild(1)->EnsureHierarchyCapacity(entry.additional);
        EXPECT_EQ(root->GetHierarchyCapacity(), entry.expectedCapacity) << entry.startCapacity << " + " << entry.additional;
        EXPECT_EQ(test::CheckTransformStorage(*root), "");
        builder.DeleteAll();
    }
}

TEST_F(TransformLifecycleTest, DetachingAllKeepsTheValuesInTheTransformsAndALaterBuildBringsThemBack)
{
    std::vector<Transform*> nodes = MakeSmallTree();
    nodes[0]->EnsureHierarchy();
    nodes[2]->SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));
    nodes[4]->SetLocalRotation(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));

    // Called on a, but root and b, which lie outside its subtree, lose their storage too.
    nodes[1]->DetachAllFromHierarchy();
    for (Transform* node : nodes)
    {
        EXPECT_EQ(node->GetHierarchy(), nullptr);
        EXPECT_EQ(node->GetElementIndex(), -1);
    }
    // The edits were made after the build, so these checks show that detaching saves the stored
    // values before the storage goes.
    EXPECT_EQ(SerializedPosition(*nodes[2]), Vector3f(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(SerializedRotation(*nodes[4]), Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));
    // Saving a tree without storage does nothing.
    nodes[3]->SaveHierarchyToTransforms();

    nodes[4]->EnsureHierarchy();
    EXPECT_EQ(test::CheckTransformStorage(*nodes[0]), "");
    EXPECT_EQ(nodes[2]->GetLocalPosition(), Vector3f(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(nodes[4]->GetLocalRotation(), Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));
    // The later build counts as a fresh one and marks its elements as changed again.
    EXPECT_TRUE(nodes[2]->GetHasChanged());
}

TEST_F(TransformLifecycleTest, ATenThousandDeepChainBuildsCountsAndIsDestroyedWithoutRecursion)
{
    // A walk that called itself once per level would need 10000 nested frames for this chain.
    constexpr uint32_t kDepth = 10000;
    std::vector<Transform*> chain;
    chain.reserve(kDepth);
    chain.push_back(Node("n"));
    for (uint32_t i = 1; i < kDepth; ++i)
        chain.push_back(Node("n", chain.back()));
    // Only the deepest node is moved. The 9999 ancestors add nothing, so its world position must
    // come out as exactly this value.
    SerializedPosition(*chain.back()) = Vector3f(0.0f, 1.0f, 0.0f);

    // No storage exists yet: awakening the last node builds it for the entire chain, up to the
    // front.
    chain.back()->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(chain.front()->GetHierarchyCapacity(), kDepth);
    EXPECT_EQ(Transform::CountSubtree(*chain.front()), kDepth);
    // The root has depth 0, so the last of 10000 nodes has depth 9999.
    EXPECT_EQ(chain.back()->GetDepth(), kDepth - 1);
    EXPECT_TRUE(chain.back()->IsChildOf(*chain.front()));
    EXPECT_EQ(chain.back()->GetElementIndex(), static_cast<int32_t>(kDepth - 1));
    EXPECT_EQ(test::CheckTransformStorage(*chain.front()), "");
    EXPECT_EQ(chain.back()->GetPosition(), Vector3f(0.0f, 1.0f, 0.0f));

    chain.back()->CheckConsistency();
    // One slot more is enough to force new storage, so all 10000 elements are moved.
    chain.front()->SetHierarchyCapacity(kDepth + 1);
    EXPECT_EQ(test::CheckTransformStorage(*chain.front()), "");

    // The root goes first, as when a whole file is unloaded: the chain below it keeps its
    // values and leaves the storage.
    DeleteTransformAlone(*chain.front());
    EXPECT_EQ(chain[1]->GetParent(), nullptr);
    EXPECT_EQ(chain.back()->GetHierarchy(), nullptr);
    EXPECT_EQ(SerializedPosition(*chain.back()), Vector3f(0.0f, 1.0f, 0.0f));
    builder.DeleteAll();
}

TEST_F(TransformLifecycleTest, DestroyingAChildTakesItOutOfItsParentsChildren)
{
    std::vector<Transform*> nodes = MakeSmallTree();
    nodes[0]->EnsureHierarchy();
    DeleteTransformAlone(*nodes[4]);
    // Fatal, so that GetChild(0) is not asked of an empty list.
    ASSERT_EQ(nodes[0]->GetChildCount(), 1u);
    EXPECT_EQ(nodes[0]->GetChild(0), nodes[1]);
}

TEST(TransformConsistency, NonFiniteComponentsBecomeZeroAndTheRotationIsNormalised)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        Vector3f expectedPosition;
        Quaternionf expectedRotation;
        Vector3f expectedScale;
    };
    // Each non-finite component becomes 0 and its finite neighbours stay. The rotation is
    // normalised after that step: (0, 2, 0, nan) turns into (0, 2, 0, 0), has length 2 and ends as
    // (0, 1, 0, 0). A rotation left with length 0 becomes the identity (0, 0, 0, 1).
    const Case cases[] = {
        {{1, 2, 3}, {0, 0, 0, 1}, {1, nan, 1}, {1, 2, 3}, {0, 0, 0, 1}, {1, 0, 1}},
        {{infinity, 2, -infinity}, {0, 0, 0, 1}, {2, 2, 2}, {0, 2, 0}, {0, 0, 0, 1}, {2, 2, 2}},
        {{0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
        {{0, 0, 0}, {0, 0, 0, 2}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
        {{0, 0, 0}, {0, 2, 0, nan}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1}},
        {{0, 0, 0}, {nan, nan, infinity, nan}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& entry = cases[i];
        Transform* transform = test::ProduceForTest<Transform>();
        SerializedPosition(*transform) = entry.position;
        SerializedRotation(*transform) = entry.rotation;
        SerializedScale(*transform) = entry.scale;
        test::LogCapture capture;
        transform->CheckConsistency();
        EXPECT_EQ(SerializedPosition(*transform), entry.expectedPosition) << "case " << i;
        EXPECT_EQ(SerializedRotation(*transform), entry.expectedRotation) << "case " << i;
        EXPECT_EQ(SerializedScale(*transform), entry.expectedScale) << "case " << i;
        // Value repairs are silent.
        EXPECT_TRUE(capture.Records().empty()) << "case " << i;
        Object::Delete(transform);
    }
}

TEST_F(TransformLifecycleTest, ConsistencyRepairsTheChildrenListsWithOneErrorPerRepair)
{
    test::ExpectedLogRecords expected(
        {"CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
         "CheckConsistency: Transform child can't be loaded", "CheckConsistency: Transform child has another parent"});
    Transform* parent = Node("parent");
    Transform* kept = Node("kept", parent);
    Transform* repeated = Node("repeated", parent);
    Transform* other = Node("other");
    Transform* foreign = Node("foreign", other);
    dynamic_array<Transform*>& children = parent->GetChildrenInternal();
    // After these insertions the list reads kept, repeated, repeated, null, foreign, repeated.
    children.push_back(repeated);
    children.push_back(nullptr);
    children.push_back(foreign);
    children.push_back(repeated);
    // A child whose parent lacks its entry gets it back.
    Transform* missing = Node("missing");
    // Sets only the child's half of the link; the parent's list does not know about missing.
    missing->SetParentInternal(parent);

    test::LogCapture capture;
    // Checked first, so its entry is appended to the list before the parent's own check cleans it.
    // Restoring the entry logs nothing, as none of the three records concerns it.
    missing->CheckConsistency();
    parent->CheckConsistency();

    ASSERT_EQ(parent->GetChildCount(), 3u);
    EXPECT_EQ(parent->GetChild(0), kept);
    EXPECT_EQ(parent->GetChild(1), repeated);
    EXPECT_EQ(parent->GetChild(2), missing);
    // Only the wrong entry was dropped; foreign still belongs to other.
    EXPECT_EQ(foreign->GetParent(), other);
    const std::vector<test::CapturedRecord> records = capture.Records();
    // Repeated had two surplus entries but yields one record, so errors are counted per faulty
    // child and not per removed entry.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message,
              "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent");
    EXPECT_EQ(records[0].instanceID, repeated->GetInstanceID());
    EXPECT_EQ(records[1].message, "CheckConsistency: Transform child can't be loaded");
    // A null entry has no object of its own to name, so the record points at the parent; the other
    // two point at the child concerned.
    EXPECT_EQ(records[1].instanceID, parent->GetInstanceID());
    EXPECT_EQ(records[2].message, "CheckConsistency: Transform child has another parent");
    EXPECT_EQ(records[2].instanceID, foreign->GetInstanceID());
    for (const test::CapturedRecord& record : records)
        EXPECT_EQ(record.type, kLogTypeError);

    // A repaired tree builds with one slot per transform.
    parent->EnsureHierarchy();
    EXPECT_EQ(test::CheckTransformStorage(*parent), "");
    EXPECT_EQ(parent->GetHierarchyCapacity(), 4u);
}

TEST_F(TransformLifecycleTest, AParentLoopIsCutWhereItReturnsToTheCheckedTransform)
{
    test::ExpectedLogRecords expected(
        {"CheckConsistency: Transform parent links form a cycle; the transform was detached from its parent"});
    Transform* a = Node("a");
    Transform* b = Node("b", a);
    Transform* c = Node("c", b);
    Transform* tail = Node("tail", c);
    // a's parent link closes the loop a -> c -> b -> a; tail hangs off the loop.
    a->SetParentInternal(c);
    // Adds the matching child entry, so the loop is closed downwards as well as upwards.
    c->GetChildrenInternal().push_back(a);

    test::LogCapture capture;
    // Walking up from tail never comes back to tail: its own check leaves the loop alone.
    tail->CheckConsistency();
    EXPECT_TRUE(capture.Records().empty());
    a->CheckConsistency();
    EXPECT_EQ(a->GetParent(), nullptr);
    // The cut removes both halves of the link: a loses its parent and c loses the entry for a,
    // keeping only tail.
    ASSERT_EQ(c->GetChildCount(), 1u);
    EXPECT_EQ(c->GetChild(0), tail);
    EXPECT_EQ(b->GetParent(), a);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].instanceID, a->GetInstanceID());
    EXPECT_EQ(capture.Records()[0].type, kLogTypeError);

    // With the loop cut, the climb from tail ends at a, and a, b, c and tail get one slot each.
    tail->EnsureHierarchy();
    EXPECT_EQ(test::CheckTransformStorage(*a), "");
    EXPECT_EQ(a->GetHierarchyCapacity(), 4u);
}

TEST_F(TransformLifecycleTest, LinksThatWereNeverCheckedStillBuildOneSlotPerTransform)
{
    test::ExpectedLogRecords expected(
        {"CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
         "CheckConsistency: Transform child can't be loaded", "CheckConsistency: Transform child has another parent",
         "CheckConsistency: Transform parent links form a cycle; the transform was detached from its parent"});
    struct Case
    {
        const char* fault;
        size_t expectedSlots;
    };
    // In every case the tree holds root, x and y once each.
    const Case cases[] = {{"repeated entry", 3}, {"null entry", 3}, {"foreign entry", 3}, {"parent loop", 3}};
    for (const Case& entry : cases)
    {
        Transform* root = Node("root");
        Transform* x = Node("x", root);
        Transform* y = Node("y", x);
        Transform* stranger = Node("stranger");
        // Copied into a std::string so that the comparisons below look at the characters and not
        // at pointers.
        const std::string fault = entry.fault;
        if (fault == "repeated entry")
            x->GetChildrenInternal().push_back(y);
        else if (fault == "null entry")
            x->GetChildrenInternal().push_back(nullptr);
        else if (fault == "foreign entry")
            x->GetChildrenInternal().push_back(stranger);
        else
        {
            root->SetParentInternal(y);
            y->GetChildrenInternal().push_back(root);
        }
        // Taken before any repair, so the count itself has to skip the surplus entry, the null,
        // the stranger whose parent is not x, and the way back to root.
        EXPECT_EQ(Transform::CountSubtree(*root), 3u) << entry.fault;

        test::LogCapture capture;
        // No consistency check is called by hand; building the storage has to find and repair the
        // fault.
        y->EnsureHierarchy();
        // In the loop case the top depends on where the loop was cut, so it is asked for and not
        // taken to be root.
        Transform* top = y->GetRoot();
        EXPECT_EQ(top->GetHierarchyCapacity(), entry.expectedSlots) << entry.fault;
        EXPECT_EQ(test::CheckTransformStorage(*top), "") << entry.fault;
        EXPECT_EQ(capture.Records().size(), 1u) << entry.fault;
        // The repair may have made another transform the top than the builder expects.
        for (Transform* transform : {root, x, y, stranger})
        {
            // Both halves of every link are cleared, leaving four separate transforms for the
            // builder to delete.
            transform->SetParentInternal(nullptr);
            transform->GetChildrenInternal().clear();
        }
        builder.DeleteAll();
    }
}

TEST_F(TransformLifecycleTest, CountSubtreeEndsOnAParentLoopThroughItsStart)
{
    Transform* a = Node("a");
    Transform* b = Node("b", a);
    a->SetParentInternal(b);
    // Makes a and b each other's parent and child. Counting from either one must stop when it
    // comes back to its start, giving 2.
    b->GetChildrenInternal().push_back(a);
    EXPECT_EQ(Transform::CountSubtree(*a), 2u);
    EXPECT_EQ(Transform::CountSubtree(*b), 2u);
    // The loop is opened by hand before TearDown deletes the nodes; a is a plain root with child b
    // again.
    a->SetParentInternal(nullptr);
    b->GetChildrenInternal().clear();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
