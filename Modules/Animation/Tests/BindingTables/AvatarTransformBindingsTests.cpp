// Transform paths and the avatar transform bindings on real hierarchies: path hashes against
// Python's zlib.crc32, the node lookups, the full form's wanted nodes (human bones and the
// ancestors of the first), the exposed form's children and skinned roots, the pose copies, and
// destroyed targets.
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"

#include <gtest/gtest.h>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Divides the four components by their length, so the result is a unit quaternion. Turn(0.2f, 0,
// 0, 1) has length sqrt(1.04), about 1.02, and gives x of about 0.196 and w of about 0.981. At
// least one component must be non-zero, or the division has no usable result; the calls here pass
// a w of 0.9 or 1.
Quaternionf Turn(float x, float y, float z, float w)
{
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    return Quaternionf(x / n, y / n, z / n, w / n);
}

// Root / Armature / Hips / {Spine / Chest, Tail}, then a second Armature / Hips, then Prop.
class AvatarHierarchy : public ::testing::Test
{
protected:
    // Tree positions and skeleton nodes agree up to Spine and then swap: Chest is tree[4] but node
    // 5, and Tail is tree[5] but node 4. The expected indexes in the tests below depend on this,
    // so adding or reordering a transform means going through all of them again.
    AvatarHierarchy()
        : tree("Root")
        , avatar({"", "Armature", "Armature/Hips", "Armature/Hips/Spine", "Armature/Hips/Tail", "Armature/Hips/Spine/Chest"},
                 {-1, 0, 1, 2, 2, 3})
    {
        tree.Add("Armature", 0, Vector3f(0, 0.1f, 0));
        tree.Add("Hips", 1, Vector3f(0, 1, 0), Turn(0.1f, 0.2f, 0.3f, 0.9f));
        tree.Add("Spine", 2, Vector3f(0, 0.2f, 0.05f), Turn(0.2f, 0, 0, 1));
        tree.Add("Chest", 3, Vector3f(0, 0.3f, 0), Turn(0, 0.3f, 0, 1));
        tree.Add("Tail", 2, Vector3f(0, -0.1f, -0.2f));
        // This second pair repeats the paths of tree[1] and tree[2], so its hashes are equal too.
        // It stands later in the walk, and the bindings must pick the first pair.
        tree.Add("Armature", 0, Vector3f(5, 0, 0));
        tree.Add("Hips", 6, Vector3f(6, 0, 0));
        tree.Add("Prop", 0);
    }

    test::SceneTree tree;
    test::BindingAvatar avatar;
    test::RecordingBlobAllocator allocator;
};

TEST_F(AvatarHierarchy, WalkHashesPathsDepthFirstAndFindsNodes)
{
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    // The walk starts from the CRC-32 start state, not from a finished hash; each entry's hash is
    // the complement of the state reached at its transform.
    CollectTransformPaths(tree.Root(), 0xFFFFFFFFu, walk, &avatar.Constant(), TransformPathLookup::kSkeletonIDs);
    const std::vector<std::string> paths = {
        "",         "Armature",      "Armature/Hips", "Armature/Hips/Spine", "Armature/Hips/Spine/Chest", "Armature/Hips/Tail",
        "Armature", "Armature/Hips", "Prop"};
    const std::vector<uint32_t> hashes = test::ZlibCrc32(paths);
    const size_t order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Chest comes before Tail in the walk, hence 5 before 4. The second Armature and Hips get
    // nodes 1 and 2 again, because the lookup goes by hash alone, and Prop matches no node.
    const int32_t nodes[] = {0, 1, 2, 3, 5, 4, 1, 2, -1};
    ASSERT_EQ(walk.size(), paths.size());
    for (size_t i = 0; i < walk.size(); ++i)
    {
        EXPECT_EQ(walk[i].pathHash, hashes[i]) << paths[i];
        EXPECT_EQ(walk[i].transform, &tree[order[i]]) << paths[i];
        EXPECT_EQ(walk[i].nodeIndex, nodes[i]) << paths[i];
    }
    // The root adds no name, so its state is still 0xFFFFFFFF and the complement is 0, the CRC-32
    // of the empty path.
    EXPECT_EQ(walk[0].pathHash, 0u);
    // The first of two equal hashes wins every search.
    EXPECT_EQ(FindTransformPathEntry(walk, hashes[2])->transform, &tree[2]);
    EXPECT_EQ(FindTransformPathEntry(walk, 12345u), nullptr);

    // By name IDs: a child of the root is found by its own name's hash.
    dynamic_array<TransformPathEntry> byName(kMemTempAlloc);
    CollectTransformPaths(tree.Root(), 0xFFFFFFFFu, byName, &avatar.Constant(), TransformPathLookup::kSkeletonNameIDs);
    EXPECT_EQ(byName[1].nodeIndex, 1);
    EXPECT_EQ(byName[8].nodeIndex, -1);
    // The running state composes as the joined path.
    EXPECT_EQ(~AppendPathHash(AppendPathHash(AppendPathHash(0xFFFFFFFFu, "Armature"), "Hips"), "Spine"), hashes[3]);
}

TEST_F(AvatarHierarchy, FullFormBindsHumanBonesAndTheFirstBonesAncestors)
{
    // Human bones are skeleton node indexes, with the hips in the first slot. In the first case
    // node 2 leads through its parents 1 and 0, so both are bound, while Tail, node 4, is neither
    // listed nor an ancestor. In the second case the first slot is -1 and no ancestor walk starts:
    // node 3 is bound without its parent 2.
    const struct Case
    {
        const char* name;
        std::vector<int32_t> humanBones;
        std::vector<int32_t> boundTreeIndex; // per skeleton node, the tree transform or -1
    } kCases[] = {
        {"hips, spine, chest", {2, 3, 5}, {0, 1, 2, 3, -1, 4}},
        {"no hips: only the listed bones", {-1, 3, 5}, {-1, -1, -1, 3, -1, 4}},
        {"no human bones: nothing", {}, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds its own avatar, so human bones set by one case can't reach the next;
        // the last case must run with none set.
        test::BindingAvatar local(
            {"", "Armature", "Armature/Hips", "Armature/Hips/Spine", "Armature/Hips/Tail", "Armature/Hips/Spine/Chest"},
            {-1, 0, 1, 2, 2, 3});
        if (!c.humanBones.empty())
            local.SetHumanBones(c.humanBones, true);
        AvatarTransformBindings* record = CreateSkeletonTransformBindings(tree.Root(), local.Constant(), allocator);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->nodeCount, 6u);
        EXPECT_EQ(record->exposedCount, 0u);
        EXPECT_EQ(record->rootGameObjectID, tree.Root().GetGameObject().GetInstanceID());
        ASSERT_NE(record->pose, nullptr);
        for (size_t node = 0; node < 6; ++node)
        {
            const int32_t expected = c.boundTreeIndex[node];
            EXPECT_EQ(record->transforms[node], expected < 0 ? nullptr : &tree[size_t(expected)]) << node;
            const xform& x = record->pose->m_X[node];
            // A node without a transform still has a pose entry, and it holds zero translation and
            // the identity rotation.
            if (expected < 0)
            {
                EXPECT_EQ(x.t.x, 0.0f);
                EXPECT_EQ(x.q.w, 1.0f);
                continue;
            }
            // The pose values are plain copies of the local transform, so exact float comparison
            // is right here.
            const Vector3f t = tree[size_t(expected)].GetLocalPosition();
            const Quaternionf q = tree[size_t(expected)].GetLocalRotation();
            EXPECT_EQ(x.t.x, t.x);
            EXPECT_EQ(x.t.y, t.y);
            EXPECT_EQ(x.t.z, t.z);
            EXPECT_EQ(x.t.w, 0.0f);
            EXPECT_EQ(x.q.x, q.x);
            EXPECT_EQ(x.q.w, q.w);
            EXPECT_EQ(x.s.x, 1.0f);
        }
        DestroyAvatarTransformBindings(record, allocator);
        // Checked inside the loop, so a block left behind is reported under the case that left it.
        EXPECT_EQ(allocator.Live(), 0);
    }
}

TEST_F(AvatarHierarchy, AParentCycleInStoredDataEndsTheAncestorWalk)
{
    // Node 1's parent is node 2, node 2's is node 1.
    test::BindingAvatar cyclic({"", "Armature", "Armature/Hips"}, {-1, 2, 1});
    // The walk from node 2 goes to 1 and from there back to 2, so it has to end at a node it
    // already took. Neither node names node 0 as its parent, so the root is never reached and its
    // slot stays null.
    cyclic.SetHumanBones({2}, true);
    AvatarTransformBindings* record = CreateSkeletonTransformBindings(tree.Root(), cyclic.Constant(), allocator);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->transforms[0], nullptr);
    EXPECT_EQ(record->transforms[1], &tree[1]);
    EXPECT_EQ(record->transforms[2], &tree[2]);
    DestroyAvatarTransformBindings(record, allocator);
}

TEST_F(AvatarHierarchy, AvatarWithoutSkeletonGivesAnEmptyFullForm)
{
    test::BindingAvatar bare({"", "Armature"}, {-1, 0}, false);
    AvatarTransformBindings* record = CreateSkeletonTransformBindings(tree.Root(), bare.Constant(), allocator);
    // An avatar without a skeleton is not a failure: a record comes back, with a zero count and
    // null arrays, and it has to be destroyed like any other.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->nodeCount, 0u);
    EXPECT_EQ(record->transforms, nullptr);
    EXPECT_EQ(record->pose, nullptr);
    DestroyAvatarTransformBindings(record, allocator);
    DestroyAvatarTransformBindings(nullptr, allocator);
}

TEST_F(AvatarHierarchy, WritingThePoseSkipsTheNodesBeforeTheFirstAndNeverTouchesScale)
{
    avatar.SetHumanBones({2, 3, 5}, true);
    AvatarTransformBindings* record = CreateSkeletonTransformBindings(tree.Root(), avatar.Constant(), allocator);
    ASSERT_NE(record, nullptr);
    // Set after the record was made and unlike the 3 written into the pose below, so a copied
    // scale would show.
    tree[2].SetLocalScale(Vector3f(2, 2, 2));
    const Vector3f rootBefore = tree.Root().GetLocalPosition();
    SkeletonPose& pose = *record->pose;
    // The x position carries the node number: node 1 gets 11 and node 5 gets 15. The rotation has
    // unit length, since 0.36 + 0.64 is 1.
    for (uint32_t node = 0; node < 6; ++node)
    {
        pose.m_X[node].t = float3(float(node) + 10, 0.5f, -1, 0);
        pose.m_X[node].q = float4(0, 0, 0.6f, 0.8f);
        pose.m_X[node].s = float3(3, 3, 3, 0);
    }
    AvatarTransformBindings::WriteSkeletonPose(*record, pose, 6, 0);
    EXPECT_EQ(tree[2].GetLocalPosition().y, 1.0f) << "a first node at the count writes nothing";
    // Starting at node 1 leaves the root's own transform where it was, although node 0 is bound.
    AvatarTransformBindings::WriteSkeletonPose(*record, pose, 1, 0);
    EXPECT_EQ(tree.Root().GetLocalPosition().x, rootBefore.x);
    EXPECT_EQ(tree[1].GetLocalPosition().x, 11.0f);
    EXPECT_EQ(tree[2].GetLocalPosition().x, 12.0f);
    // tree[4] is Chest, which is node 5, hence 15 and not 14.
    EXPECT_EQ(tree[4].GetLocalPosition().x, 15.0f);
    EXPECT_EQ(tree[2].GetLocalRotation().z, 0.6f);
    EXPECT_EQ(tree[2].GetLocalScale().x, 2.0f);
    EXPECT_EQ(tree[5].GetLocalPosition().y, -0.1f) << "the unbound tail";
    DestroyAvatarTransformBindings(record, allocator);
}

TEST_F(AvatarHierarchy, ADestroyedTransformLeavesANullSlotThatTheCopiesSkip)
{
    avatar.SetHumanBones({2, 3, 5}, true);
    AvatarTransformBindings* record = CreateSkeletonTransformBindings(tree.Root(), avatar.Constant(), allocator);
    ASSERT_NE(record, nullptr);
    const float chestY = record->pose->m_X[5].t.y;
    // Destroying Chest clears slot 5 in the record at once; the other slots keep their transforms.
    tree.Destroy(4);
    EXPECT_EQ(record->transforms[5], nullptr);
    EXPECT_EQ(record->transforms[3], &tree[3]);
    // Moved after the record was made, so the 7 can only reach the pose through the read below.
    tree[3].SetLocalPosition(Vector3f(7, 7, 7));
    AvatarTransformBindings::ReadSkeletonPose(*record, *record->pose);
    EXPECT_EQ(record->pose->m_X[3].t.x, 7.0f);
    // The read passes over the null slot, so the pose keeps the value copied when the record was
    // made.
    EXPECT_EQ(record->pose->m_X[5].t.y, chestY);
    AvatarTransformBindings::WriteSkeletonPose(*record, *record->pose, 1, 0);
    DestroyAvatarTransformBindings(record, allocator);
    EXPECT_EQ(allocator.Live(), 0);
    // The record's callbacks left the remaining transforms with it.
    tree.Destroy(3);
}

TEST_F(AvatarHierarchy, ExposedFormKeepsChildrenThatAreNodesOrCarryASkinnedRootBone)
{
    // Root / {Hips, Skin (skinned, root bone Armature/Hips/Spine), Prop}.
    test::SceneTree flat("Flat");
    flat.Add("Hips", 0);
    Transform* skin = flat.Add("Skin", 0, Vector3f(0, 0, 0), Quaternionf(), Vector3f(1, 1, 1), "SkinnedMeshRenderer");
    flat.Add("Prop", 0);
    flat.Add("Deep", 1);
    Mesh* mesh = test::ProduceForTest<Mesh>();
    // The root bone is named by the hash of its full path, which is that of node 3.
    mesh->SetRootBoneNameHash(test::ZlibCrc32("Armature/Hips/Spine"));
    skin->GetGameObject().QueryComponent<SkinnedMeshRenderer>()->SetMesh(mesh);

    test::BindingAvatar named({"", "Armature", "Armature/Hips", "Armature/Hips/Spine", "Armature/Hips/Tail", "Armature/Hips/Spine/Chest"},
                              {-1, 0, 1, 2, 2, 3});
    AvatarTransformBindings* record = CreateExposedTransformBindings(flat.Root(), named.Constant(), allocator);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->nodeCount, 0u);
    EXPECT_EQ(record->transforms, nullptr);
    EXPECT_EQ(record->pose, nullptr);
    ASSERT_EQ(record->exposedCount, 2u);
    EXPECT_EQ(record->exposed[0].transform, &flat[1]);
    // The path "Hips" is not in the skeleton, where it is "Armature/Hips"; the child is found as
    // node 2 by its name.
    EXPECT_EQ(record->exposed[0].nodeIndex, 2);
    EXPECT_EQ(record->exposed[0].skinRootIndex, 2);
    EXPECT_EQ(record->exposed[1].transform, skin);
    EXPECT_EQ(record->exposed[1].nodeIndex, -1);
    // Skin matches no node itself and is kept for its mesh's root bone, node 3. Prop has neither,
    // so the count is 2.
    EXPECT_EQ(record->exposed[1].skinRootIndex, 3);
    flat.Destroy(2);
    EXPECT_EQ(record->exposed[1].transform, nullptr);
    DestroyAvatarTransformBindings(record, allocator);

    // Without a skeleton the skinned root is not looked for.
    test::BindingAvatar bare({"", "Hips"}, {-1, 0}, false);
    record = CreateExposedTransformBindings(flat.Root(), bare.Constant(), allocator);
    ASSERT_NE(record, nullptr);
    // Hips is still found by name, as node 1, while Skin drops out.
    ASSERT_EQ(record->exposedCount, 1u);
    EXPECT_EQ(record->exposed[0].nodeIndex, 1);
    DestroyAvatarTransformBindings(record, allocator);
    EXPECT_EQ(allocator.Live(), 0);
    // The mesh was made outside the tree, so the test has to delete it itself.
    Object::Delete(mesh);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
