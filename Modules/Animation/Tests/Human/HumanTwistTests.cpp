/*
 * Checks that sharing a limb's roll between its bones changes how the limb is twisted but not
 * where it points. Twisting poses a synthetic humanoid with random muscles and keeps copies of the
 * local and global poses. The tests then run HumanApplyTwists or HumanTwistBone on the local pose
 * in place and compare it with those copies. World-space checks need SkeletonPoseComputeGlobal
 * first, because the twist calls are not given the global pose.
 */
#include "Modules/Animation/Human/HumanTwist.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Eigen's constructor takes w first, while float4 stores it last. Normalising keeps rounding in
// the stored rotation out of the measured angles.
Eigen::Quaternionf Q(const float4& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z).normalized(); }
Eigen::Vector3f V(const float3& v) { return Eigen::Vector3f(v.x, v.y, v.z); }

const int32_t kTwisted[] = {kLeftUpperArm, kLeftLowerArm, kRightUpperArm, kRightLowerArm,
                            kLeftUpperLeg, kLeftLowerLeg, kRightUpperLeg, kRightLowerLeg};
const int32_t kEnds[] = {kLeftHand, kRightHand, kLeftFoot, kRightFoot};

// One posed body with its state before the twist. A negative roll asks for random roll muscles,
// while zero or more sets all eight limb bones to that value. The body has to be declared before
// the poses, since members are initialised in declaration order and the poses come from
// body.NewPose().
struct Twisting
{
    Twisting(std::mt19937& random, float roll) : local(body.NewPose()), global(body.NewPose()), scratch(body.NewPose())
    {
        body.Setup();
        std::uniform_real_distribution<float> value(-0.7f, 0.7f);
        HumanPose pose;
        HumanPoseReset(pose);
        for (float& v : pose.m_DoFArray)
            v = value(random);
        // The limbs' roll muscles as asked.
        for (int32_t bone : kTwisted)
            pose.m_DoFArray[HumanMuscleFromBone(bone, kMuscleAxisX)] = roll < 0.0f ? value(random) : roll;
        // The skeleton's own pose goes in first, as a base for HumanSetRotations to pose. The
        // global pose and both copies have to follow, or they would not describe the posed body.
        SkeletonPoseCopy(*body.human->m_SkeletonPose, *local);
        HumanSetRotations(*body.human, pose, *local);
        SkeletonPoseComputeGlobal(*body.skeleton, *local, *global);
        before.assign(local->m_X.Get(), local->m_X.Get() + local->m_Count);
        globalBefore.assign(global->m_X.Get(), global->m_X.Get() + global->m_Count);
    }
    void SetFactors(float arm, float foreArm, float upperLeg, float leg)
    {
        Human& h = *body.human;
        h.m_ArmTwist = arm, h.m_ForeArmTwist = foreArm, h.m_UpperLegTwist = upperLeg, h.m_LegTwist = leg;
    }
    float Roll(int32_t bone) const { return SkeletonGetDoF(*body.skeleton, *local, body.Node(bone)).x; }
    // Reads the roll from the saved rotations by wrapping them in a temporary pose. The cast is
    // there because the pose's pointer is not const; the pose is only handed to a getter.
    float RollBefore(int32_t bone) const
    {
        SkeletonPose pose;
        pose.m_Count = local->m_Count;
        pose.m_X.Set(const_cast<xform*>(before.data()));
        return SkeletonGetDoF(*body.skeleton, pose, body.Node(bone)).x;
    }

    test::SyntheticHumanoid body;
    SkeletonPose* local;
    SkeletonPose* global;
    SkeletonPose* scratch;
    std::vector<xform> before, globalBefore;
};

// The angle between two rotations in radians. It ignores the sign of the quaternions, as q and -q
// are the same rotation.
float Gap(const float4& a, const float4& b) { return Q(a).angularDistance(Q(b)); }

TEST(HumanTwist, RollMovesDownTheLimbsWhileHandsAndFeetKeepTheirOrientation)
{
    std::mt19937 random(2432);
    std::uniform_real_distribution<float> factor(0.0f, 1.0f);
    for (int k = 0; k < 20; ++k)
    {
        Twisting t(random, -1.0f);
        t.SetFactors(factor(random), factor(random), factor(random), factor(random));
        const Human& h = *t.body.human;
        HumanApplyTwists(h, *t.local, *t.scratch);
        SkeletonPoseComputeGlobal(*t.body.skeleton, *t.local, *t.global);
        const std::string where = "case " + std::to_string(k);
        for (int32_t bone : kEnds)
        {
            const int32_t n = t.body.Node(bone);
            EXPECT_LT(Gap(t.global->m_X[n].q, t.globalBefore[n].q), 1e-5f) << where << " " << HumanBoneName(bone);
        }
        // Each long bone keeps its direction (bone axis in world space).
        for (int32_t bone : kTwisted)
        {
            const int32_t n = t.body.Node(bone);
            // The post rotation turns X into the bone's own axis in the node's space. Roll is a
            // turn about that axis, so it may change the node's rotation but not this direction.
            const Eigen::Quaternionf post = Q(t.body.skeleton->m_AxesArray[t.body.skeleton->m_Node[n].m_AxesId].m_PostQ);
            const Eigen::Vector3f now = Q(t.global->m_X[n].q) * post * Eigen::Vector3f::UnitX();
            const Eigen::Vector3f was = Q(t.globalBefore[n].q) * post * Eigen::Vector3f::UnitX();
            EXPECT_LT((now - was).norm(), 1e-4f) << where << " " << HumanBoneName(bone);
        }
        // The upper bones keep their share of their own roll (they are treated last, after
        // nothing above them moved).
        for (int32_t bone : {kLeftUpperArm, kRightUpperArm})
            EXPECT_NEAR(t.Roll(bone), h.m_ArmTwist * t.RollBefore(bone), 1e-3f) << where << " " << HumanBoneName(bone);
        // A roll of 0.4 with a factor of 0.25 must leave 0.1 on the upper bone. The lower bones
        // are not held to this rule, because their local rotations also make up for what the upper
        // bones gave away.
        for (int32_t bone : {kLeftUpperLeg, kRightUpperLeg})
            EXPECT_NEAR(t.Roll(bone), h.m_UpperLegTwist * t.RollBefore(bone), 1e-3f) << where << " " << HumanBoneName(bone);
        // Positions never change.
        for (uint32_t n = 0; n < t.local->m_Count; ++n)
            EXPECT_EQ(std::memcmp(&t.local->m_X[n].t, &t.before[n].t, sizeof(float3)), 0) << where << " node " << n;
    }
}

TEST(HumanTwist, TheFactorsEnds)
{
    std::mt19937 random(2433);
    // Every factor 1: nothing moves, up to rounding.
    {
        Twisting t(random, -1.0f);
        // A factor is the share of roll a bone keeps, so 1 leaves nothing to hand on.
        t.SetFactors(1.0f, 1.0f, 1.0f, 1.0f);
        HumanApplyTwists(*t.body.human, *t.local, *t.scratch);
        for (uint32_t n = 0; n < t.local->m_Count; ++n)
            EXPECT_LT(Gap(t.local->m_X[n].q, t.before[n].q), 1e-5f) << "node " << n;
    }
    // Forearm factor 0: the forearms' roll all goes into the hands, which keep their
    // orientation.
    {
        Twisting t(random, -1.0f);
        for (int32_t side = 0; side < 2; ++side)
        {
            const int32_t forearm = side == 0 ? kLeftLowerArm : kRightLowerArm, hand = side == 0 ? kLeftHand : kRightHand;
            // The last argument is the forearm's factor, passed directly, so the human's own
            // factors play no part here.
            HumanTwistBone(*t.body.human, *t.local, *t.scratch, forearm, hand, 0.0f);
            EXPECT_NEAR(t.Roll(forearm), 0.0f, 1e-4f) << HumanBoneName(forearm);
            SkeletonPoseComputeGlobal(*t.body.skeleton, *t.local, *t.global);
            const int32_t n = t.body.Node(hand);
            EXPECT_LT(Gap(t.global->m_X[n].q, t.globalBefore[n].q), 1e-5f) << HumanBoneName(hand);
            // The hand's local rotation must have changed noticeably; otherwise a pose with almost
            // no forearm roll would pass the checks above without showing anything.
            EXPECT_GT(Gap(t.local->m_X[n].q, t.before[n].q), 1e-3f) << HumanBoneName(hand);
        }
    }
    // A forearm without roll is left as it is whatever the factor.
    for (const float f : {0.0f, 0.3f, 1.0f})
    {
        Twisting t(random, 0.0f);
        HumanTwistBone(*t.body.human, *t.local, *t.scratch, kLeftLowerArm, kLeftHand, f);
        for (int32_t bone : {kLeftLowerArm, kLeftHand})
        {
            const int32_t n = t.body.Node(bone);
            EXPECT_LT(Gap(t.local->m_X[n].q, t.before[n].q), 1e-5f) << "factor " << f << " " << HumanBoneName(bone);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
