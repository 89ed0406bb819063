// The root-motion results an Animator derives from its blended motion record and root
// transform, against NumPy (Fixtures/RootMotionResultsReference.py), and the grouping of work
// records by transform hierarchy that lets the write jobs run without locks.
#include "Modules/Animation/Animator/AnimatorEvaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Modules/Animation/Animator/AnimatorJobs.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct RootMotionCase
{
    Vector3f p;
    Quaternionf q;
    Vector3f s;
    float h;
    Vector3f deltaT;
    Quaternionf deltaQ;
    Vector3f velocity;
    Vector3f angular;
    Vector3f targetT;
    Quaternionf targetQ;
    Vector3f pivot;
};

struct RootMotionExpected
{
    Vector3f deltaPosition;
    Quaternionf deltaRotation;
    Vector3f velocity;
    Vector3f angularVelocity;
    Vector3f pivotPosition;
    Vector3f targetPosition;
    Quaternionf targetRotation;
};

xform Xform(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    xform x;
    x.t = float3(t.x, t.y, t.z, 0.0f);
    x.q = float4(q.x, q.y, q.z, q.w);
    x.s = float3(s.x, s.y, s.z, 1.0f);
    return x;
}

void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

void ExpectNear(const Quaternionf& a, const Quaternionf& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
    EXPECT_NEAR(a.w, b.w, 1e-5f);
}

TEST(AnimatorRootMotion, ResultsAreTheRecordsMotionCarriedIntoWorldSpaceByTheRootTransform)
{
    const Quaternionf id = Quaternionf::identity();
    const RootMotionCase cases[] = {
        // A constant-velocity clip under an identity root: deltaPosition is the clip's step.
        {{0, 0, 0}, id, {1, 1, 1}, 1.0f, {0.1f, 0, 0.2f}, id, {1, 0, 2}, {0, 0.5f, 0}, {1, 2, 3}, id, {0, 0, 0}},
        // Turned, scaled root and a human scale.
        {{1, 2, 3},
         {0, 0.6f, 0, 0.8f},
         {2, 1, 0.5f},
         1.5f,
         {0.3f, -0.1f, 0.2f},
         {0, 0.1f, 0, 0.995f},
         {3, -1, 2},
         {0.2f, 0.4f, -0.1f},
         {0.5f, 1, -2},
         {0.1f, 0, 0, 0.9f},
         {0.25f, 0, -0.5f}},
        // All-zero rotations become identity.
        {{-4, 0, 1},
         {0.5f, 0.5f, 0.5f, 0.5f},
         {1, 1, 1},
         1.0f,
         {0, 0, 1},
         {0, 0, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0, 0},
         {1, 1, 1}},
    };
    const RootMotionExpected expected[] = {
        {{0.1000000f, 0.0000000f, 0.2000000f},
         {0.0000000f, 0.0000000f, 0.0000000f, 1.0000000f},
         {1.0000000f, 0.0000000f, 2.0000000f},
         {0.0000000f, 0.5000000f, 0.0000000f},
         {0.0000000f, 0.0000000f, 0.0000000f},
         {1.0000000f, 2.0000000f, 3.0000000f},
         {0.0000000f, 0.0000000f, 0.0000000f, 1.0000000f}},
        {{0.3960000f, -0.1500000f, -0.8220000f},
         {0.0000000f, 0.0999988f, 0.0000000f, 0.9949876f},
         {3.9600000f, -1.5000000f, -8.2200000f},
         {-0.0400000f, 0.4000000f, -0.2200000f},
         {0.8500000f, 2.0000000f, 2.1750000f},
         {0.3200000f, 3.0000000f, 1.7600000f},
         {0.0883452f, 0.5963302f, -0.0662589f, 0.7951070f}},
        {{1.0000000f, 0.0000000f, 0.0000000f},
         {0.0000000f, 0.0000000f, 0.0000000f, 1.0000000f},
         {0.0000000f, 0.0000000f, 0.0000000f},
         {0.0000000f, 0.0000000f, 0.0000000f},
         {-3.0000000f, 1.0000000f, 2.0000000f},
         {-4.0000000f, 0.0000000f, 1.0000000f},
         {0.0000000f, 0.0000000f, 0.0000000f, 1.0000000f}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        const RootMotionCase& c = cases[i];
        const AnimatorRootMotionResults r = ComputeRootMotionResults(
            Xform(c.p, c.q, c.s), c.h, Xform(c.deltaT, c.deltaQ, {1, 1, 1}), float4(c.velocity.x, c.velocity.y, c.velocity.z, 0.0f),
            float4(c.angular.x, c.angular.y, c.angular.z, 0.0f), Xform(c.targetT, c.targetQ, {1, 1, 1}),
            float3(c.pivot.x, c.pivot.y, c.pivot.z, 0.0f));
        ExpectNear(r.deltaPosition, expected[i].deltaPosition);
        ExpectNear(r.deltaRotation, expected[i].deltaRotation);
        ExpectNear(r.velocity, expected[i].velocity);
        ExpectNear(r.angularVelocity, expected[i].angularVelocity);
        ExpectNear(r.pivotPosition, expected[i].pivotPosition);
        ExpectNear(r.targetPosition, expected[i].targetPosition);
        ExpectNear(r.targetRotation, expected[i].targetRotation);
    }
    // A rotation of squared length at the threshold is identity; just above it is normalised.
    EXPECT_EQ(NormalizeRootRotation(Quaternionf(1e-15f, 0, 0, 0)), Quaternionf::identity());
    ExpectNear(NormalizeRootRotation(Quaternionf(0, 0, 2e-15f, 0)), Quaternionf(0, 0, 1, 0));
}

// One matching step's weight: u / (e - (t - u)) clamped, 1 once nothing remains, none for a state
// without length (u not finite).
TEST(AnimatorTargetMatching, TheStepWeightIsTheStepsShareOfWhatRemains)
{
    struct Case
    {
        float t, u, e, weight;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.5f, 0.1f, 0.9f, 0.2f},  {0.85f, 0.1f, 0.9f, 0.1f / 0.15f}, {0.95f, 0.1f, 0.9f, 1.0f},    {1.0f, 0.1f, 0.9f, 1.0f},
        {0.5f, -0.1f, 0.9f, 0.0f}, {0.5f, nan, 0.9f, 0.0f},           {0.5f, infinity, 0.9f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.t << " " << c.u << " " << c.e);
        EXPECT_NEAR(TargetMatchStepWeight(c.t, c.u, c.e), c.weight, 1e-6f);
    }
}

// The corrected delta against NumPy (Fixtures/TargetMatchReference.py) for a partial step with a
// partial mask; a full step with full weights puts the body part exactly on the goal.
TEST(AnimatorTargetMatching, TheCorrectedDeltaMovesTheBodyPartTowardTheGoal)
{
    const xform root = Xform({1.0f, 2.0f, 3.0f}, {0.1f, 0.2f, 0.3f, 0.9f}, {1.0f, 2.0f, 1.0f});
    const xform delta = Xform({0.1f, 0.0f, 0.2f}, {0.0f, 0.0998f, 0.0f, 0.995f}, {1.0f, 1.0f, 1.0f});
    const xform relative = Xform({0.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 0.2588f, 0.9659f}, {1.0f, 1.0f, 1.0f});
    TargetMatchGoal goal;
    goal.position = Vector3f(2.0f, 3.0f, 4.0f);
    goal.rotation = Quaternionf(0.0f, 0.7071f, 0.0f, 0.7071f);
    goal.positionWeight = Vector3f(1.0f, 0.0f, 1.0f);
    goal.rotationWeight = 0.5f;
    const xform partial = CorrectDeltaTowardTarget(root, 1.5f, delta, relative, goal, 0.25f);
    ExpectNear(Vector3f(partial.t.x, partial.t.y, partial.t.z), Vector3f(0.3211532f, -0.0841526f, 0.2340007f));
    ExpectNear(Quaternionf(partial.q.x, partial.q.y, partial.q.z, partial.q.w),
               Quaternionf(0.0011218f, 0.1578010f, -0.0626268f, 0.9854824f));

    goal.positionWeight = Vector3f(1.0f, 1.0f, 1.0f);
    goal.rotationWeight = 1.0f;
    const xform full = CorrectDeltaTowardTarget(root, 1.5f, delta, relative, goal, 1.0f);
    // The body part placed from the corrected delta: p + q (s h d) + q d_q (s h rel).
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    const Vector3f scale(1.5f, 3.0f, 1.5f);
    const Quaternionf after = q * Quaternionf(full.q.x, full.q.y, full.q.z, full.q.w);
    const Vector3f placed = Vector3f(1.0f, 2.0f, 3.0f) + q * Vector3f(full.t.x * scale.x, full.t.y * scale.y, full.t.z * scale.z) +
                            after * Vector3f(0.0f * scale.x, 1.0f * scale.y, 0.5f * scale.z);
    ExpectNear(placed, goal.position);
    const Quaternionf turned = after * Normalize(Quaternionf(0.0f, 0.0f, 0.2588f, 0.9659f));
    const Quaternionf expected = Normalize(goal.rotation);
    EXPECT_NEAR(std::fabs(turned.x * expected.x + turned.y * expected.y + turned.z * expected.z + turned.w * expected.w), 1.0f, 1e-5f);
}

TEST(AnimatorWorkGroups, RecordsOfOneHierarchyFormOneGroupInTheirBuildOrder)
{
    // Hierarchies identified by address only: records over three hierarchies listed apart, one
    // hierarchy alone, none; 64 records (enough for the sort to leave insertion sort).
    alignas(16) static char storage[3][16];
    auto* a = reinterpret_cast<TransformHierarchy*>(storage[0]);
    auto* b = reinterpret_cast<TransformHierarchy*>(storage[1]);
    auto* c = reinterpret_cast<TransformHierarchy*>(storage[2]);
    std::vector<TransformHierarchy*> many;
    for (uint32_t i = 0; i < 64; ++i)
        many.push_back((i * 7 + i / 5) % 3 == 0 ? a : (i * 7 + i / 5) % 3 == 1 ? b : c);
    for (const std::vector<TransformHierarchy*>& order : {std::vector<TransformHierarchy*>{c, a, b, a, c, a}, many,
                                                          std::vector<TransformHierarchy*>{a, a, a}, std::vector<TransformHierarchy*>{}})
    {
        AnimatorWorkList list(kMemTempJobAlloc);
        for (TransformHierarchy* hierarchy : order)
        {
            AnimatorWorkItem& item = list.emplace_back();
            item.hierarchy = hierarchy;
            item.order = static_cast<uint32_t>(list.size() - 1);
        }
        dynamic_array<AnimatorWriteGroup> groups(kMemTempJobAlloc);
        GroupWorkListByHierarchy(list, groups);
        uint32_t covered = 0;
        std::vector<TransformHierarchy*> seen;
        for (const AnimatorWriteGroup& group : groups)
        {
            ASSERT_EQ(group.begin, covered);
            ASSERT_LT(group.begin, group.end);
            covered = group.end;
            seen.push_back(list[group.begin].hierarchy);
            for (uint32_t i = group.begin + 1; i < group.end; ++i)
            {
                EXPECT_EQ(list[i].hierarchy, list[group.begin].hierarchy);
                // Records sharing a hierarchy write in the order they were listed.
                EXPECT_LT(list[i - 1].order, list[i].order);
            }
        }
        EXPECT_EQ(covered, order.size());
        // Every hierarchy is one group.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    }
}
// Records that each have a hierarchy of their own stay in their build order, one group each,
// whatever the hierarchies' addresses; one shared hierarchy sorts the list as above.
TEST(AnimatorWorkGroups, RecordsOfDistinctHierarchiesKeepTheirBuildOrder)
{
    alignas(16) static char storage[40][16];
    for (bool shared : {false, true})
    {
        SCOPED_TRACE(shared ? "one shared" : "all distinct");
        AnimatorWorkList list(kMemTempJobAlloc);
        for (uint32_t i = 0; i < 40; ++i)
        {
            AnimatorWorkItem& item = list.emplace_back();
            // Addresses falling and rising in turn, so that a sort would reorder them.
            const uint32_t slot = i % 2 == 0 ? 39 - i / 2 : i / 2;
            item.hierarchy = reinterpret_cast<TransformHierarchy*>(storage[shared && i == 39 ? 39 - 0 : slot]);
            item.order = i;
        }
        dynamic_array<AnimatorWriteGroup> groups(kMemTempJobAlloc);
        GroupWorkListByHierarchy(list, groups);
        ASSERT_EQ(groups.size(), shared ? 39u : 40u);
        bool inBuildOrder = true;
        for (uint32_t i = 0; i < list.size(); ++i)
            inBuildOrder = inBuildOrder && list[i].order == i;
        EXPECT_EQ(inBuildOrder, !shared);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
