// The avatar root search on real hierarchies, with skeleton IDs and name IDs from Python's
// zlib.crc32: a skeleton under an intermediate child, ties, no match, flat mode, the early stop,
// and a self-parented node in stored data.
#include "Modules/Animation/BindingTables/AvatarRootSearch.h"

#include <gtest/gtest.h>

#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
Transform* Search(test::BindingAvatar& avatar, Transform& root, bool hierarchyMode)
{
    const AvatarConstant& constant = avatar.Constant();
    return FindAvatarRoot(avatar.GetSkeleton(), constant.m_SkeletonNameIDArray.Get(), constant.m_SkeletonNameIDCount, root, hierarchyMode);
}

TEST(AvatarRootSearch, HierarchyModeFindsTheSkeletonUnderAnIntermediateChild)
{
    test::SceneTree tree("Animator");
    tree.Add("Model", 0);
    tree.Add("Hips", 1);
    tree.Add("Spine", 2);
    tree.Add("Chest", 3);
    tree.Add("Prop", 0);
    test::BindingAvatar avatar({"", "Hips", "Hips/Spine", "Hips/Spine/Chest"}, {-1, 0, 1, 2});
    EXPECT_EQ(Search(avatar, tree.Root(), true), &tree[1]);
    uint32_t state = 0;
    EXPECT_EQ(FindChildByPathHash(tree[1], 0xFFFFFFFFu, test::ZlibCrc32("Hips"), 0, state), &tree[2]);
    EXPECT_EQ(~state, test::ZlibCrc32("Hips"));
    EXPECT_EQ(CountSkeletonMatches(tree[2], avatar.GetSkeleton(), 1, state), 2);
    EXPECT_EQ(CountSkeletonMatches(tree[2], avatar.GetSkeleton(), 4, state), 0) << "a node past the count";
}

TEST(AvatarRootSearch, TheFirstOfEqualScoresWinsAndNoMatchGivesNull)
{
    test::SceneTree tree("Root");
    tree.Add("A", 0);
    tree.Add("Hips", 1);
    tree.Add("B", 0);
    tree.Add("Hips", 3);
    tree.Add("Tail", 0);
    test::BindingAvatar avatar({"", "Hips"}, {-1, 0});
    EXPECT_EQ(Search(avatar, tree.Root(), true), &tree[1]);

    test::BindingAvatar other({"", "Pelvis", "Pelvis/Spine"}, {-1, 0, 1});
    EXPECT_EQ(Search(other, tree.Root(), true), nullptr);
    EXPECT_EQ(Search(other, tree.Root(), false), nullptr);
}

TEST(AvatarRootSearch, ChildrenInSkeletonOrderMatchWhateverTheirStart)
{
    // Siblings listed out of skeleton order are still found by the rotated search.
    test::SceneTree tree("Root");
    tree.Add("Model", 0);
    tree.Add("LeftLeg", 1);
    tree.Add("Spine", 1);
    tree.Add("RightLeg", 1);
    test::BindingAvatar avatar({"", "RightLeg", "Spine", "LeftLeg"}, {-1, 0, 0, 0});
    EXPECT_EQ(Search(avatar, tree.Root(), true), &tree[1]);
    dynamic_array<Transform*> all(kMemTempAlloc);
    CollectHierarchy(tree.Root(), all);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1], &tree[1]);
    EXPECT_EQ(all[4], &tree[4]);
}

TEST(AvatarRootSearch, FlatModeCountsNameMatchesOfDirectChildren)
{
    test::SceneTree tree("Root");
    tree.Add("Hips", 0);
    tree.Add("Spine", 0);
    tree.Add("Deep", 0);
    tree.Add("Chest", 3);
    test::BindingAvatar avatar({"", "Hips", "Hips/Spine", "Hips/Spine/Chest"}, {-1, 0, 1, 2});
    EXPECT_EQ(CountSkeletonNameMatches(tree.Root(), avatar.GetSkeleton(), avatar.Constant().m_SkeletonNameIDArray.Get(), 4), 2);
    EXPECT_EQ(Search(avatar, tree.Root(), false), &tree.Root());
    // Hierarchy mode looks for paths: Root/Hips is node 1, but Spine sits beside it.
    EXPECT_EQ(Search(avatar, tree.Root(), true), &tree.Root());
}

TEST(AvatarRootSearch, TheSearchStopsWhenTheBestScoreReachesTheTransformsLeft)
{
    // Name IDs Hips four times and Spine: the root scores 4 with 4 transforms left, so W (5)
    // is never scored.
    test::SceneTree tree("Root");
    tree.Add("Hips", 0);
    tree.Add("W", 0);
    tree.Add("Hips", 2);
    tree.Add("Spine", 2);
    test::BindingAvatar avatar({"", "Hips", "X/Hips", "Y/Hips", "Z/Hips", "Hips/Spine"}, {-1, 0, 0, 0, 0, 1});
    EXPECT_EQ(CountSkeletonNameMatches(tree[2], avatar.GetSkeleton(), avatar.Constant().m_SkeletonNameIDArray.Get(), 6), 5);
    EXPECT_EQ(Search(avatar, tree.Root(), false), &tree.Root());
}

TEST(AvatarRootSearch, ASelfParentedRootInStoredDataIsNotItsOwnChild)
{
    // Node 0 names itself as its parent: taken as a child of itself the search would never end.
    test::SceneTree tree("Root");
    tree.Add("Hips", 0);
    tree.Add("Spine", 1);
    test::BindingAvatar avatar({"", "Hips", "Hips/Spine"}, {0, 0, 1});
    EXPECT_EQ(Search(avatar, tree.Root(), true), &tree.Root());
    EXPECT_EQ(CountSkeletonMatches(tree.Root(), avatar.GetSkeleton(), 0, 0xFFFFFFFFu), 2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
