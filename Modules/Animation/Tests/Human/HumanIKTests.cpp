/*
 * Checks HumanSolveIK on a synthetic humanoid put into random muscle postures. A test reads joint
 * positions from the global pose to place goals, hints or a look-at target, sets their weights,
 * solves, and then measures the new joint positions. Solving edits the local pose, and
 * Posed::Solve rebuilds the global one from it, so whatever a test needs from before the solve has
 * to be copied first. The generators have fixed seeds, so a case number names the same posture on
 * the next run.
 */
#include "Modules/Animation/Human/HumanIK.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
Eigen::Vector3f V(const float3& v) { return Eigen::Vector3f(v.x, v.y, v.z); }
Eigen::Quaternionf Q(const float4& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z).normalized(); }
float3 F3(const Eigen::Vector3f& v) { return float3(v.x(), v.y(), v.z(), 0.0f); }

// The synthetic humanoid in a random posture of moderate muscles, with its global pose.
struct Posed
{
    // The random muscles go into a separate human pose that shapes the skeleton and is then
    // dropped. The member pose is reset at the end, so a solve sees no goal, hint or look-at
    // weight beyond those a test sets.
    explicit Posed(std::mt19937& random) : local(body.NewPose()), global(body.NewPose()), scratch(body.NewPose())
    {
        body.Setup();
        std::uniform_real_distribution<float> value(-0.4f, 0.4f);
        HumanPose muscles;
        HumanPoseReset(muscles);
        for (float& v : muscles.m_DoFArray)
            v = value(random);
        SkeletonPoseCopy(*body.human->m_SkeletonPose, *local);
        HumanSetRotations(*body.human, muscles, *local);
        SkeletonPoseComputeGlobal(*body.skeleton, *local, *global);
        HumanPoseReset(pose);
    }
    void Solve()
    {
        HumanSolveIK(*body.human, pose, *local, *global, *scratch);
        SkeletonPoseComputeGlobal(*body.skeleton, *local, *global);
    }
    Eigen::Vector3f At(int32_t bone) const { return V(global->m_X[body.Node(bone)].t); }
    // Sums the two segments of the goal's limb in the current global pose, so after a solve with
    // stretch it gives the stretched length. Goals 0 and 1 are the feet, 2 and 3 the hands.
    float LimbLength(int32_t goal) const
    {
        const int32_t top = HumanGoalChainBone(goal, 0), mid = HumanGoalChainBone(goal, 1), end = HumanGoalChainBone(goal, 2);
        return (At(mid) - At(top)).norm() + (At(end) - At(mid)).norm();
    }

    test::SyntheticHumanoid body;
    SkeletonPose* local;
    SkeletonPose* global;
    SkeletonPose* scratch;
    HumanPose pose;
};

Eigen::Vector3f RandomDirection(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return Eigen::Vector3f(unit(random), unit(random), unit(random)).normalized();
}

TEST(HumanIK, FootGoalsAreReachedWithinReachAndUpToTheStretchBeyond)
{
    struct Row
    {
        const char* name;
        float legStretch;
        // Goal distance from the thigh as a fraction of the leg's length.
        float lo, hi;
        bool reached;
    };
    // With a leg of length L, a stretch of 0.05 lets the foot reach 1.05 L, the far end of the
    // second row. Without stretch the leg ends at L, so goals from 1.02 L leave a gap of at least
    // 0.02 L, twice what the check asks for.
    const Row rows[] = {
        {"within reach", 0.0f, 0.3f, 0.97f, true},
        {"beyond reach with stretch", 0.05f, 1.0f, 1.05f, true},
        {"beyond reach without stretch", 0.0f, 1.02f, 1.05f, false},
    };
    std::mt19937 random(2428);
    for (const Row& row : rows)
        for (int k = 0; k < 12; ++k)
        {
            Posed posed(random);
            posed.body.human->m_LegStretch = row.legStretch;
            std::uniform_real_distribution<float> fraction(row.lo, row.hi);
            float lengths[2];
            Eigen::Vector3f goals[2];
            for (int32_t g = 0; g < 2; ++g)
            {
                lengths[g] = posed.LimbLength(g);
                // Downward and forward enough that no goal sits inside the body.
                Eigen::Vector3f d = RandomDirection(random);
                // The vertical part ends up between -1 and -2 while the horizontal part is at most
                // 1 long, so the goal direction is never more than 45 degrees from straight down.
                d.y() = -1.0f - std::fabs(d.y());
                goals[g] = posed.At(HumanGoalChainBone(g, 0)) + d.normalized() * fraction(random) * lengths[g];
                HumanGoal& goal = posed.pose.m_GoalArray[g];
                goal.m_X.t = F3(goals[g]);
                goal.m_WeightT = 1.0f;
            }
            posed.Solve();
            for (int32_t g = 0; g < 2; ++g)
            {
                const float gap = (posed.At(HumanGoalBone(g)) - goals[g]).norm();
                const std::string where = std::string(row.name) + " case " + std::to_string(k) + " goal " + std::to_string(g);
                if (row.reached)
                    EXPECT_LT(gap, 1e-4f * lengths[g]) << where;
                else
                    EXPECT_GT(gap, 0.01f * lengths[g]) << where;
            }
        }
}

TEST(HumanIK, HandGoalsGiveTheHandItsPositionAndItsAxesFrameTheGoalRotation)
{
    std::mt19937 random(2429);
    for (int k = 0; k < 20; ++k)
    {
        Posed posed(random);
        const float4 rotations[2] = {test::RandomUnitQuat(random), test::RandomUnitQuat(random)};
        Eigen::Vector3f positions[2];
        for (int32_t g = 2; g < 4; ++g)
        {
            HumanGoal& goal = posed.pose.m_GoalArray[g];
            goal.m_X.q = rotations[g - 2];
            goal.m_WeightR = 1.0f;
            // Every other case a position goal too: placed first, then turned.
            if (k % 2 == 0)
            {
                positions[g - 2] = posed.At(HumanGoalChainBone(g, 0)) + RandomDirection(random) * 0.7f * posed.LimbLength(g);
                goal.m_X.t = F3(positions[g - 2]);
                goal.m_WeightT = 1.0f;
            }
        }
        const std::vector<xform> before(posed.local->m_X.Get(), posed.local->m_X.Get() + posed.local->m_Count);
        posed.Solve();
        for (int32_t g = 2; g < 4; ++g)
        {
            const int32_t node = posed.body.Node(HumanGoalBone(g));
            // Goal rotations are given for the bone's axes frame, not for the node itself, so the
            // node's global rotation is converted before the two are compared.
            const float4 axes = HumanBoneToAxesRotation(*posed.body.human, node, posed.global->m_X[node].q);
            const float degrees = Q(axes).angularDistance(Q(rotations[g - 2])) * 57.29578f;
            EXPECT_LT(degrees, 0.01f) << "case " << k << " goal " << g;
            if (k % 2 == 0)
            {
                EXPECT_LT((posed.At(HumanGoalBone(g)) - positions[g - 2]).norm(), 1e-4f) << "case " << k << " goal " << g;
            }
        }
        // The legs have no goals: untouched.
        for (int32_t bone : {kLeftUpperLeg, kLeftLowerLeg, kLeftFoot, kRightUpperLeg, kRightLowerLeg, kRightFoot})
            EXPECT_EQ(std::memcmp(&posed.local->m_X[posed.body.Node(bone)], &before[posed.body.Node(bone)], sizeof(xform)), 0)
                << HumanBoneName(bone);
    }
}

TEST(HumanIK, AHintAloneTurnsTheLimbTowardIt)
{
    std::mt19937 random(2430);
    int full = 0;
    for (int k = 0; k < 16; ++k)
    {
        Posed posed(random);
        const int32_t g = k % 4;
        const int32_t top = HumanGoalChainBone(g, 0), mid = HumanGoalChainBone(g, 1), end = HumanGoalChainBone(g, 2);
        // Bend the mid joint off the limb's axis first, by the sign of its bend muscle that
        // bends it.
        const float4 bend(0.0f, 0.0f, k % 8 < 4 ? 1.0f : -1.0f, 0.0f);
        SkeletonSetDoF(*posed.body.skeleton, *posed.local, &bend, posed.body.Node(mid));
        SkeletonPoseComputeGlobal(*posed.body.skeleton, *posed.local, *posed.global);
        const Eigen::Vector3f axis = (posed.At(end) - posed.At(top)).normalized();
        // Keeps the part of a vector at right angles to the limb's axis. The explicit Vector3f
        // matters: returning the bare Eigen expression would leave it referring to the parameter v
        // after the call has ended.
        auto across = [&axis](Eigen::Vector3f v) { return Eigen::Vector3f(v - axis * v.dot(axis)); };
        const Eigen::Vector3f u0 = across(posed.At(mid) - posed.At(top));
        const Eigen::Vector3f side = across(RandomDirection(random)).normalized();
        const Eigen::Vector3f hint = posed.At(top) + 0.5f * axis + side;
        posed.pose.m_GoalArray[g].m_HintT = F3(hint);
        posed.pose.m_GoalArray[g].m_HintWeightT = 1.0f;
        // The share of the arc from the joint's offset: none below 5 % of the limb, all from 10 %.
        const float e = 0.05f * posed.LimbLength(g);
        // Between e and 2e the share rises in a straight line. For a limb of 0.8, e is 0.04, and
        // an offset of 0.06 gives 1 - (0.08 - 0.06) / 0.04 = 0.5.
        const float f = u0.norm() <= e ? 0.0f : u0.norm() > 2.0f * e ? 1.0f : 1.0f - (2.0f * e - u0.norm()) / e;
        full += f == 1.0f;
        const Eigen::Vector3f endBefore = posed.At(end);
        posed.Solve();
        const Eigen::Vector3f u1 = across(posed.At(mid) - posed.At(top));
        const float theta = std::acos(std::clamp(u0.normalized().dot(side), -1.0f, 1.0f));
        // The share scales the tangent of the half angle, not the angle. With theta at 90 degrees
        // a share of 0.5 gives 2 atan(0.5), about 53 degrees, while shares of 0 and 1 give no turn
        // and the whole turn.
        const float expected = 2.0f * std::atan(f * std::tan(0.5f * theta));
        // The clamp keeps acos from returning NaN when rounding pushes the dot product just past
        // 1. The result has no sign, which is why the remaining angle to side is checked
        // separately.
        const float turned = std::acos(std::clamp(u0.normalized().dot(u1.normalized()), -1.0f, 1.0f));
        EXPECT_NEAR(turned, expected, 1e-3f) << "case " << k << " share " << f;
        // Turned toward the hint, about the limb axis: the end stays.
        EXPECT_LE(std::acos(std::clamp(u1.normalized().dot(side), -1.0f, 1.0f)), theta + 1e-4f) << "case " << k;
        EXPECT_LT((posed.At(end) - endBefore).norm(), 1e-5f) << "case " << k;
    }
    // Guards the test itself: at least four cases must have had the full share, otherwise the
    // expected turns could all be close to 0.
    EXPECT_GT(full, 3);
}

TEST(HumanIK, AHintAfterTheLookAtTurnedTheBodyTurnsTheArmTowardIt)
{
    std::mt19937 random(2441);
    for (int k = 0; k < 8; ++k)
    {
        Posed posed(random);
        const int32_t g = 2 + k % 2;
        const int32_t top = HumanGoalChainBone(g, 0), mid = HumanGoalChainBone(g, 1), end = HumanGoalChainBone(g, 2);
        const float4 bend(0.0f, 0.0f, k % 4 < 2 ? 1.0f : -1.0f, 0.0f);
        SkeletonSetDoF(*posed.body.skeleton, *posed.local, &bend, posed.body.Node(mid));
        SkeletonPoseComputeGlobal(*posed.body.skeleton, *posed.local, *posed.global);
        // The body turns toward a target well to the side, under the arm's shoulder.
        posed.pose.m_LookAtPosition = F3(posed.At(kHead) + Eigen::Vector3f(k % 2 == 0 ? 3.0f : -3.0f, 0.0f, 1.0f));
        posed.pose.m_LookAtWeight = float4(0.0f, 1.0f, 0.0f, 0.0f);
        const Eigen::Vector3f hint = posed.At(top) + Eigen::Vector3f(0.0f, -2.0f, 0.5f);
        posed.pose.m_GoalArray[g].m_HintT = F3(hint);
        posed.pose.m_GoalArray[g].m_HintWeightT = 1.0f;
        // Axis, elbow offset and hint direction are all taken after this call, because the turning
        // body carries the shoulder along and earlier ones would no longer hold.
        posed.Solve();
        // Wherever the body took the arm, its elbow points at the hint across the limb's axis.
        const Eigen::Vector3f axis = (posed.At(end) - posed.At(top)).normalized();
        auto across = [&axis](Eigen::Vector3f v) { return Eigen::Vector3f(v - axis * v.dot(axis)); };
        const Eigen::Vector3f u = across(posed.At(mid) - posed.At(top));
        const Eigen::Vector3f side = across(hint - posed.At(top));
        // Up to a tenth of the limb's length the elbow may get just a share of the turn, as in the
        // test above, so its direction is no evidence there. Where it is checked, 1 - 1e-4 allows
        // about 0.8 degrees.
        if (u.norm() > 0.1f * posed.LimbLength(g))
        {
            EXPECT_GT(u.normalized().dot(side.normalized()), 1.0f - 1e-4f) << "case " << k;
        }
    }
}

TEST(HumanIK, NoWeightsLeaveTheLocalPose)
{
    std::mt19937 random(2431);
    Posed posed(random);
    for (HumanGoal& goal : posed.pose.m_GoalArray)
    {
        goal.m_X.t = float3(0.3f, 0.2f, 0.1f, 0.0f);
        goal.m_X.q = test::RandomUnitQuat(random);
        goal.m_HintT = float3(1.0f, 1.0f, 1.0f, 0.0f);
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = -1.0f;
        goal.m_HintWeightT = 0.0f;
    }
    posed.pose.m_LookAtPosition = float3(0.0f, 1.6f, 2.0f, 0.0f);
    // The first component is 1 although nothing may move: it must have no effect while the others
    // are 0 or negative.
    posed.pose.m_LookAtWeight = float4(1.0f, 0.0f, -1.0f, 0.0f);
    const std::vector<xform> before(posed.local->m_X.Get(), posed.local->m_X.Get() + posed.local->m_Count);
    HumanSolveIK(*posed.body.human, posed.pose, *posed.local, *posed.global, *posed.scratch);
    // Compared as bytes, so even converting to another form and back, or normalizing a quaternion
    // again, could show up.
    EXPECT_EQ(std::memcmp(posed.local->m_X.Get(), before.data(), before.size() * sizeof(xform)), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
