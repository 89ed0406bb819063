// Canvas groups: how their alphas combine along a hierarchy, and when they tell the elements
// below them (counted by a spy on a child).

#include "Modules/UI/Canvas/CanvasGroup.h"

#include <gtest/gtest.h>

#include "Modules/UI/Tests/UITestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using CanvasGroups = test::UITest;

// Builds small trees of game objects and checks two things. The first is the value
// ComputeCanvasGroupAlpha returns when it walks from a start transform up through the groups above
// it. The second is how often a group's setters, its enabling and changes to the hierarchy reach
// the spy on a child. The spy's counter runs on through the whole notification test, so each
// expected count there depends on the calls before it.
TEST_F(CanvasGroups, AlphasMultiplyUpTheHierarchyByTheRule)
{
    GameObject& top = MakeObject("top", nullptr, "CanvasGroup");
    // No group sits here, so the walk also has to pass a game object that adds no factor.
    GameObject& middle = MakeObject("middle", &top);
    GameObject& lower = MakeObject("lower", &middle, "CanvasGroup");
    GameObject& leaf = MakeObject("leaf", &lower);
    CanvasGroup& upper = *top.QueryComponent<CanvasGroup>();
    CanvasGroup& below = *lower.QueryComponent<CanvasGroup>();
    upper.SetAlpha(0.5f);
    below.SetAlpha(0.5f);
    Transform* start = leaf.QueryTransform();
    struct Row
    {
        const char* what;
        bool ignoreParents;
        bool upperEnabled;
        const Transform* stop;
        float factor;
        float expected;
    };
    // Worked through: both groups give 0.5 * 0.5 = 0.25, and an inherited 0.5 makes that 0.125.
    // When the lower group ignores its parents, its own 0.5 is the whole result; keeping the
    // factor would give 0.25. With start equal to stop no group is visited and the factor 0.75
    // comes back as it was.
    const Row rows[] = {
        {"both", false, true, nullptr, 1.0f, 0.25f},
        {"with the inherited factor", false, true, nullptr, 0.5f, 0.125f},
        {"ignoring parents drops the factor", true, true, nullptr, 0.5f, 0.5f},
        {"a disabled group counts nothing", false, false, nullptr, 1.0f, 0.5f},
        {"the stop transform is not included", false, true, top.QueryTransform(), 1.0f, 0.5f},
        {"start equal to stop", false, true, leaf.QueryTransform(), 0.75f, 0.75f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Both switches are set for every row, so no row depends on what an earlier one left
        // behind.
        below.SetIgnoreParentGroups(row.ignoreParents);
        upper.SetEnabled(row.upperEnabled);
        EXPECT_EQ(ComputeCanvasGroupAlpha(start, row.stop, row.factor), row.expected);
    }
    EXPECT_EQ(ComputeCanvasGroupAlpha(nullptr, nullptr, 0.5f), 0.5f);
}

TEST_F(CanvasGroups, OnlyTheFirstGroupOfAGameObjectCounts)
{
    GameObject& holder = MakeObject("holder", nullptr, "CanvasGroup");
    // Two groups on one game object come only from files: attached as a loader attaches them.
    CanvasGroup* second = static_cast<CanvasGroup*>(
        ProduceObject(&CanvasGroup::s_TypeRecord, &CanvasGroup::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    holder.AddComponentInternal(second);
    // If the query returned the second group, both alphas below would land on one object and the
    // result would prove nothing.
    ASSERT_NE(second, holder.QueryComponent<CanvasGroup>());
    holder.QueryComponent<CanvasGroup>()->SetAlpha(0.5f);
    second->SetAlpha(0.25f);
    // 0.5 is the first group's alpha alone; multiplying both would give 0.125.
    EXPECT_EQ(ComputeCanvasGroupAlpha(holder.QueryTransform(), nullptr, 1.0f), 0.5f);
}

TEST_F(CanvasGroups, ChangesNotifyTheSubtreeWhenEnabledAndActive)
{
    GameObject& holder = MakeObject("holder", nullptr, "CanvasGroup");
    GameObject& child = MakeObject("child", &holder, "CanvasMessageSpy");
    CanvasGroup& group = *holder.QueryComponent<CanvasGroup>();
    test::CanvasMessageSpy& spy = *child.QueryComponent<test::CanvasMessageSpy>();
    // Building the tree may already have told the spy, so the absolute counts below start from
    // here.
    spy.groupChanged = 0;

    // 1.5 twice: compared before the clamp, so it stores 1 and tells twice.
    group.SetAlpha(1.5f);
    EXPECT_EQ(group.GetAlpha(), 1.0f);
    group.SetAlpha(1.5f);
    EXPECT_EQ(spy.groupChanged, 2);
    // The stored value is 1 after the clamp, so 1.0 compares equal and tells nobody, unlike the
    // second 1.5.
    group.SetAlpha(1.0f);
    EXPECT_EQ(spy.groupChanged, 2) << "unchanged";
    group.SetInteractable(false);
    group.SetBlocksRaycasts(false);
    group.SetIgnoreParentGroups(true);
    group.SetIgnoreParentGroups(true);
    // Two from the alpha plus one for each of the three flags that changed; the repeated call adds
    // none.
    EXPECT_EQ(spy.groupChanged, 5);

    // Disabled: fields change silently; enabling tells.
    group.SetEnabled(false);
    // Read after disabling, so whether disabling itself tells the child is left open.
    const int afterDisable = spy.groupChanged;
    group.SetAlpha(0.25f);
    EXPECT_EQ(spy.groupChanged, afterDisable);
    EXPECT_EQ(group.GetAlpha(), 0.25f);
    group.SetEnabled(true);
    EXPECT_EQ(spy.groupChanged, afterDisable + 1);

    // A new child under the group, and the group moved under another parent.
    const int beforeChild = spy.groupChanged;
    MakeObject("sibling", &holder);
    EXPECT_EQ(spy.groupChanged, beforeChild + 1);
    GameObject& other = MakeObject("other", nullptr);
    holder.QueryTransform()->SetParent(other.QueryTransform(), kSetParentKeepLocalPose);
    // Only a lower bound: the move may tell the child more than once.
    EXPECT_GT(spy.groupChanged, beforeChild + 1);

    // Inactive: silent.
    holder.SetActive(false);
    const int inactive = spy.groupChanged;
    group.SetAlpha(0.75f);
    EXPECT_EQ(spy.groupChanged, inactive);

    group.SetAlpha(3.0f);
    group.CheckConsistency();
    EXPECT_EQ(group.GetAlpha(), 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
