/*
 * Checks HumanPoseFromSkeletonPose, mostly by round trip: random muscles are written to a skeleton
 * pose, read back and compared. A Reading holds the humanoid and five working poses; Write fills
 * the local pose in slot 0, and Read takes it from there and leaves its global form in slot 1.
 * Some tests turn nodes between the two steps, in ways the muscles cannot express, and check where
 * the reader puts the difference. The last test covers the score for closeness to rest and needs
 * no skeleton.
 */
#include "Modules/Animation/Human/HumanPoseFromSkeleton.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/HumanRetarget.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
Eigen::Vector3f V(const float3& v) { return Eigen::Vector3f(v.x, v.y, v.z); }

HumanPose RandomMuscles(std::mt19937& random, float range)
{
    // Muscles lie within plus or minus range on the body and both hands. The root gets a height
    // between 0.7 and 1.3 and a free rotation, while goals, look-at and translations keep their
    // reset values.
    std::uniform_real_distribution<float> value(-range, range), offset(-0.3f, 0.3f);
    HumanPose pose;
    HumanPoseReset(pose);
    for (float& v : pose.m_DoFArray)
        v = value(random);
    for (float& v : pose.m_LeftHandPose.m_DoFArray)
        v = value(random);
    for (float& v : pose.m_RightHandPose.m_DoFArray)
        v = value(random);
    pose.m_RootX.t = float3(offset(random), 1.0f + offset(random), offset(random), 0.0f);
    pose.m_RootX.q = test::RandomUnitQuat(random);
    return pose;
}

// A humanoid with the poses a read and a write need.
struct Reading
{
    explicit Reading(const test::SyntheticHumanoidOptions& options = {}) : body(options)
    {
        body.Setup();
        for (SkeletonPose*& p : poses)
            p = body.NewPose();
    }
    // The skeleton pose of a human pose, placed at the origin.
    void Write(const HumanPose& pose)
    {
        HumanPose work;
        HumanPoseToSkeletonPose(*body.human, pose, nullptr, XformIdentity(), work, *poses[0], *poses[1]);
    }
    HumanPose Read(const float3* reference = nullptr)
    {
        HumanPose out;
        HumanPoseReset(out);
        HumanPoseFromSkeletonPose(*body.human, *poses[0], out, *poses[1], *poses[2], *poses[3], *poses[4], reference);
        return out;
    }
    SkeletonPose& Local() { return *poses[0]; }
    // Global positions of the input pose, kept by the read in A.
    Eigen::Vector3f InputAt(int32_t bone) { return V(poses[1]->m_X[body.Node(bone)].t); }

    test::SyntheticHumanoid body;
    // Slot 0 is the local pose, slot 1 the global form of the input after a Read. Write passes
    // slot 1 on as its last argument, so anything needed from it must be copied before the next
    // Write.
    SkeletonPose* poses[5];
};

void ExpectSameMuscles(const HumanPose& actual, const HumanPose& expected, float tolerance, const std::string& where)
{
    // Shared by body and fingers, so one bad case prints at most four lines. The increment sits
    // behind the tolerance test and counts mismatches alone.
    int reported = 0;
    for (int i = 0; i < kHumanBodyDoFCount; ++i)
        if (std::fabs(actual.m_DoFArray[i] - expected.m_DoFArray[i]) > tolerance && reported++ < 4)
            ADD_FAILURE() << where << " muscle " << HumanMuscleName(i) << ": " << actual.m_DoFArray[i] << " against "
                          << expected.m_DoFArray[i];
    for (int i = 0; i < 20; ++i)
    {
        if (std::fabs(actual.m_LeftHandPose.m_DoFArray[i] - expected.m_LeftHandPose.m_DoFArray[i]) > tolerance && reported++ < 4)
            ADD_FAILURE() << where << " left finger muscle " << i;
        if (std::fabs(actual.m_RightHandPose.m_DoFArray[i] - expected.m_RightHandPose.m_DoFArray[i]) > tolerance && reported++ < 4)
            ADD_FAILURE() << where << " right finger muscle " << i;
    }
}

TEST(HumanPoseFromSkeleton, MusclePosesSurviveTheRoundTripOnTwoProportions)
{
    struct Row
    {
        const char* name;
        float limbs;
        std::vector<int32_t> extra;
    };
    const Row rows[] = {
        {"reference proportion", 1.0f, {}},
        {"limbs 1.3 times as long", 1.3f, {}},
        {"extra nodes between bones", 1.0f, {kLeftLowerArm, kRightHand, kChest, kLeftFoot, kRightUpperLeg}},
    };
    for (const Row& row : rows)
    {
        test::SyntheticHumanoidOptions options;
        options.limbLengthScale = row.limbs;
        options.extraNodeAbove = row.extra;
        Reading reading(options);
        // Seeded inside the loop, so every row gets the same twelve poses and a failure in one row
        // alone points to its proportions or extra nodes.
        std::mt19937 random(2434);
        for (int k = 0; k < 12; ++k)
        {
            const HumanPose pose = RandomMuscles(random, 0.9f);
            reading.Write(pose);
            const HumanPose out = reading.Read();
            const std::string where = std::string(row.name) + " case " + std::to_string(k);
            ExpectSameMuscles(out, pose, 1e-3f, where);
            // The root comes back as written.
            EXPECT_LT((V(out.m_RootX.t) - V(pose.m_RootX.t)).norm(), 1e-4f) << where;
            const float4& a = out.m_RootX.q;
            const float4& b = pose.m_RootX.q;
            // The absolute value accepts q and -q, which are the same rotation. A dot product of 1
            // - 1e-6 corresponds to about 0.16 degrees.
            EXPECT_GT(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f - 1e-6f) << where;
        }
    }
}

TEST(HumanPoseFromSkeleton, RotationsOfNodesWithoutMusclesChangeNothing)
{
    test::SyntheticHumanoidOptions options;
    options.extraNodeAbove = {kLeftLowerArm, kRightHand, kChest, kLeftFoot};
    Reading reading(options);
    std::mt19937 random(2435);
    const Skeleton& skeleton = *reading.body.skeleton;
    // The extra nodes are plain transforms, without muscle axes.
    for (int32_t bone : options.extraNodeAbove)
        reading.body.skeleton->m_Node[skeleton.m_Node[reading.body.Node(bone)].m_ParentId].m_AxesId = -1;
    for (int k = 0; k < 8; ++k)
    {
        const HumanPose pose = RandomMuscles(random, 0.8f);
        reading.Write(pose);
        // Turn every extra node and give its child back its global orientation.
        for (int32_t bone : options.extraNodeAbove)
        {
            const int32_t child = reading.body.Node(bone);
            const int32_t extra = skeleton.m_Node[child].m_ParentId;
            // About the child's offset, so that the child stays where it was: only rotations
            // differ from the pose written.
            const float3& t = reading.Local().m_X[child].t;
            const Eigen::Vector3f axis = V(t).normalized();
            const float angle = std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
            // A quaternion built from half the angle about the offset's direction. Turning about
            // that direction leaves the offset itself as it is, which is why the child's position
            // survives.
            const float4 turn(axis.x() * std::sin(0.5f * angle), axis.y() * std::sin(0.5f * angle), axis.z() * std::sin(0.5f * angle),
                              std::cos(0.5f * angle));
            xform& x = reading.Local().m_X[extra];
            x.q = QuatNormalize(QuatMul(x.q, turn));
            // The inverse turn goes in front of the child's rotation. Together the two nodes give
            // x.q * turn * conj(turn) * child.q, in which the turn cancels, so everything below
            // the child keeps its global pose too.
            reading.Local().m_X[child].q = QuatNormalize(QuatMul(QuatConj(turn), reading.Local().m_X[child].q));
        }
        const HumanPose out = reading.Read();
        ExpectSameMuscles(out, pose, 1e-3f, "case " + std::to_string(k));
    }
}

TEST(HumanPoseFromSkeleton, ASidewaysElbowComesBackAsArmRollAndBendWithTheHandInPlace)
{
    Reading reading;
    std::mt19937 random(2436);
    const Skeleton& skeleton = *reading.body.skeleton;
    for (int k = 0; k < 8; ++k)
    {
        HumanPose pose = RandomMuscles(random, 0.5f);
        const int32_t forearm = k % 2 == 0 ? kLeftLowerArm : kRightLowerArm;
        const int32_t hand = k % 2 == 0 ? kLeftHand : kRightHand;
        // Bend the elbow clearly first, then swing it sideways about the axes frame's y, which
        // the forearm has no muscle for.
        pose.m_DoFArray[HumanMuscleFromBone(forearm, kMuscleAxisZ)] = -0.6f;
        reading.Write(pose);
        const int32_t node = reading.body.Node(forearm);
        const SkeletonAxes& axes = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
        const float angle = 0.4f * (k % 4 < 2 ? 1.0f : -1.0f);
        const float4 swing(0.0f, std::sin(0.5f * angle), 0.0f, std::cos(0.5f * angle));
        float4& q = reading.Local().m_X[node].q;
        // Placing the swing between m_PostQ and its inverse expresses a turn about the axes
        // frame's y in the node's own frame, and multiplying on the right applies it there. An
        // angle of 0 would leave q unchanged.
        q = QuatNormalize(QuatMul(QuatMul(q, axes.m_PostQ), QuatMul(swing, QuatConj(axes.m_PostQ))));
        const HumanPose out = reading.Read();
        const Eigen::Vector3f handBefore = reading.InputAt(hand);
        // Rebuilt from the muscles read: the hand lies where it was.
        reading.Write(out);
        SkeletonPose* global = reading.body.NewPose();
        SkeletonPoseComputeGlobal(skeleton, reading.Local(), *global);
        const Eigen::Vector3f handAfter = V(global->m_X[reading.body.Node(hand)].t);
        EXPECT_LT((handAfter - handBefore).norm(), 2e-3f) << "case " << k;
        // The swing became upper-arm roll.
        const int32_t upper = k % 2 == 0 ? kLeftUpperArm : kRightUpperArm;
        const int32_t roll = HumanMuscleFromBone(upper, kMuscleAxisX);
        // The roll must differ from the value written by more than 0.05, which shows that the
        // swing was taken up there and not dropped.
        EXPECT_GT(std::fabs(out.m_DoFArray[roll] - pose.m_DoFArray[roll]), 0.05f) << "case " << k;
    }
}

TEST(HumanPoseFromSkeleton, AWristRollComesBackAsForearmRollWithTheHandsOrientation)
{
    Reading reading;
    std::mt19937 random(2439);
    const Skeleton& skeleton = *reading.body.skeleton;
    for (int k = 0; k < 8; ++k)
    {
        const HumanPose pose = RandomMuscles(random, 0.5f);
        const int32_t hand = k % 2 == 0 ? kLeftHand : kRightHand;
        const int32_t forearm = k % 2 == 0 ? kLeftLowerArm : kRightLowerArm;
        reading.Write(pose);
        // Roll the hand about its own bone axis, which it has no muscle for.
        const int32_t node = reading.body.Node(hand);
        const SkeletonAxes& axes = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
        const float angle = 0.5f * (k % 4 < 2 ? 1.0f : -1.0f);
        const float4 roll(std::sin(0.5f * angle), 0.0f, 0.0f, std::cos(0.5f * angle));
        float4& q = reading.Local().m_X[node].q;
        q = QuatNormalize(QuatMul(QuatMul(q, axes.m_PostQ), QuatMul(roll, QuatConj(axes.m_PostQ))));
        const HumanPose out = reading.Read();
        const float4 handBefore = reading.poses[1]->m_X[node].q;
        reading.Write(out);
        SkeletonPose* global = reading.body.NewPose();
        SkeletonPoseComputeGlobal(skeleton, reading.Local(), *global);
        const float4& handAfter = global->m_X[node].q;
        // Eigen's angularDistance treats q and -q as equal, and 57.29578 turns radians into
        // degrees. The hand's whole orientation is compared, so losing the roll of 0.5 radians
        // would show here as about 29 degrees.
        const float degrees = Eigen::Quaternionf(handAfter.w, handAfter.x, handAfter.y, handAfter.z)
                                  .angularDistance(Eigen::Quaternionf(handBefore.w, handBefore.x, handBefore.y, handBefore.z)) *
                              57.29578f;
        EXPECT_LT(degrees, 0.5f) << "case " << k;
        const int32_t twist = HumanMuscleFromBone(forearm, kMuscleAxisX);
        EXPECT_GT(std::fabs(out.m_DoFArray[twist] - pose.m_DoFArray[twist]), 0.05f) << "case " << k;
    }
}

TEST(HumanPoseFromSkeleton, PositionsAreInUnitsOfTheHumanScale)
{
    Reading reading;
    std::mt19937 random(2437);
    const HumanPose pose = RandomMuscles(random, 0.7f);
    reading.Write(pose);
    const HumanPose once = reading.Read();
    // The skeleton pose stays as written and only the scale changes, so the second read must halve
    // the positions: a root read at height 1.2 comes back as 0.6.
    reading.body.human->m_Scale *= 2.0f;
    const HumanPose twice = reading.Read();
    EXPECT_LT((V(twice.m_RootX.t) - 0.5f * V(once.m_RootX.t)).norm(), 1e-6f);
    for (int k = 0; k < kHumanGoalCount; ++k)
        EXPECT_LT((V(twice.m_GoalArray[k].m_X.t) - 0.5f * V(once.m_GoalArray[k].m_X.t)).norm(), 1e-6f) << "goal " << k;
    ExpectSameMuscles(twice, once, 0.0f, "scaled");
    // No scale: positions of 0, not infinities.
    const float scale = reading.body.human->m_Scale;
    reading.body.human->m_Scale = 0.0f;
    const HumanPose none = reading.Read();
    EXPECT_EQ(none.m_RootX.t.x, 0.0f);
    for (int k = 0; k < kHumanGoalCount; ++k)
        EXPECT_EQ(V(none.m_GoalArray[k].m_X.t).norm(), 0.0f) << "goal " << k;
    reading.body.human->m_Scale = scale;
    // Goals sit at the hands and on the soles, in the root's frame.
    reading.body.human->m_Scale *= 0.5f;
    const float4 r = once.m_RootX.q;
    for (int k = 0; k < kHumanGoalCount; ++k)
    {
        const float3 t = QuatMulVec(r, once.m_GoalArray[k].m_X.t);
        // Undoes the read: a goal's position is rotated out of the root's frame, added to the
        // root's position, and the sum is multiplied by the scale.
        Eigen::Vector3f at = V(once.m_RootX.t) * reading.body.human->m_Scale + reading.body.human->m_Scale * V(t);
        Eigen::Vector3f expected = reading.InputAt(HumanGoalBone(k));
        // Goals 0 and 1 are the feet. Their goal lies on the sole, so the expected point is moved
        // from the foot's node along x of its axes frame by the foot's bottom height.
        if (k < 2)
        {
            const int32_t n = reading.body.Node(HumanGoalBone(k));
            const float4 axes = HumanBoneToAxesRotation(*reading.body.human, n, reading.poses[1]->m_X[n].q);
            expected += V(QuatMulVec(axes, float3(HumanGetFootBottomHeight(*reading.body.human, k == 0), 0, 0, 0)));
        }
        EXPECT_LT((at - expected).norm(), 1e-5f) << "goal " << k;
    }
}

TEST(HumanPoseFromSkeleton, TranslationValuesNeedAReference)
{
    Reading reading;
    // Set before Write, so the translation values of the pose go into the skeleton and there is
    // something to read back.
    reading.body.human->m_HasTDoF = true;
    std::mt19937 random(2438);
    std::uniform_real_distribution<float> offset(-0.02f, 0.02f);
    HumanPose pose = RandomMuscles(random, 0.5f);
    for (float3& t : pose.m_TDoFArray)
        t = float3(offset(random), offset(random), offset(random), 0.0f);
    reading.Write(pose);
    // The skeleton pose does contain the offsets here, yet without a reference there is nothing to
    // measure them against, so the values have to come back as exactly 0.
    const HumanPose without = reading.Read();
    for (const float3& t : without.m_TDoFArray)
        EXPECT_EQ(t.x == 0.0f && t.y == 0.0f && t.z == 0.0f, true);
    float3 reference[kHumanTranslationDoFCount];
    SkeletonPose* scratch = reading.body.NewPose();
    HumanComputeTDoFReference(*reading.body.human, *scratch, reference);
    const HumanPose with = reading.Read(reference);
    for (int i = 0; i < kHumanTranslationDoFCount; ++i)
        EXPECT_LT((V(with.m_TDoFArray[i]) - V(pose.m_TDoFArray[i])).norm(), 1e-4f) << "translation " << i;
    ExpectSameMuscles(with, pose, 1e-3f, "with translations");
}

TEST(HumanPoseFromSkeleton, TheRestScoreWeighsMusclesByTheMassTheyMove)
{
    // Subtree masses by walking every bone's parents.
    float mass[kHumanBodyBoneCount] = {};
    // Each bone's mass is added to the bone itself and to every ancestor, until the parent is
    // negative. This visits bones many times over but is independent of the function under test.
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
        for (int32_t b = bone; b >= 0; b = HumanBoneParent(b))
            mass[b] += HumanBoneDefaultMass(bone);
    float computed[kHumanBodyBoneCount] = {};
    EXPECT_NEAR(HumanComputeSubtreeMass(kHips, computed), mass[kHips], 1e-4f);
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
        EXPECT_NEAR(computed[bone], mass[bone], 1e-4f) << HumanBoneName(bone);

    // Counts a bone's subtree mass once for each of its muscles, so a bone with three muscles
    // enters three times.
    float total = 0.0f;
    for (int i = 0; i < kHumanBodyDoFCount; ++i)
        total += mass[HumanBoneFromMuscle(i)];
    HumanPose pose;
    HumanPoseReset(pose);
    EXPECT_EQ(HumanPoseRestScore(pose, 0.1f), 1.0f);
    struct Row
    {
        int muscle;
        float value;
        float weight;
    };
    // The weight of a muscle falls in a straight line from 1 at rest to 0 at the given width of
    // 0.1, whatever the sign: 0.05 gives 0.5, -0.025 gives 0.75, and 0.3 is past the end and gives
    // 0.
    for (const Row& row : {Row{0, 0.05f, 0.5f}, Row{20, -0.025f, 0.75f}, Row{40, 0.3f, 0.0f}, Row{54, 0.1f, 0.0f}})
    {
        HumanPoseReset(pose);
        pose.m_DoFArray[row.muscle] = row.value;
        const float m = mass[HumanBoneFromMuscle(row.muscle)];
        // All other muscles are at rest and keep their full weight, so the score loses just this
        // muscle's share. With a weight of 0.75 the loss is a quarter of m / total.
        EXPECT_NEAR(HumanPoseRestScore(pose, 0.1f), 1.0f - (1.0f - row.weight) * m / total, 1e-6f) << "muscle " << row.muscle;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
