/*
 * Checks bone-axis alignment and the transfers that move a lower bone's unheld swing or roll into
 * the bone above it. Expected values come from Eigen, so the engine's own quaternion code is not
 * its own judge, and in the last test from an external reference script. Postures start from
 * seeded generators, pass through the human's muscles and are then turned further at the lower
 * bones. Each transfer edits a local pose in place with a second pose as scratch space, so tests
 * save the state they compare against before the call.
 */
#include "Modules/Animation/Human/BoneAxisAlignment.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/HumanTwist.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Eigen's constructor takes w first while float4 keeps it last. Normalizing keeps length drift out
// of the comparisons.
Eigen::Quaternionf Q(const float4& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z).normalized(); }
Eigen::Vector3f V(const float3& v) { return Eigen::Vector3f(v.x, v.y, v.z); }

// Turns by at most the given angle, in either direction, about a random axis.
float4 SmallRotation(std::mt19937& random, float radians)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const Eigen::Vector3f axis = Eigen::Vector3f(unit(random), unit(random), unit(random)).normalized();
    const Eigen::Quaternionf q(Eigen::AngleAxisf(radians * unit(random), axis));
    return float4(q.x(), q.y(), q.z(), q.w());
}

// Rotation of node relative to the parent of upper, composed by Eigen from the local pose.
Eigen::Quaternionf Below(const Skeleton& skeleton, const SkeletonPose& local, int32_t node, int32_t upper)
{
    // Each parent is multiplied on the left until upper itself is included, so a node inserted
    // between the two gives upper * extra * lower. The walk ends only at upper, which must
    // therefore be node or one of its ancestors.
    Eigen::Quaternionf q = Q(local.m_X[node].q);
    for (int32_t n = node; n != upper;)
    {
        n = skeleton.m_Node[n].m_ParentId;
        q = Q(local.m_X[n].q) * q;
    }
    return q;
}

// The bone points along x of its axes frame, q * m_PostQ. The result is in the space of the node's
// parent, and a roll about the bone leaves it unchanged.
Eigen::Vector3f BoneAxis(const Skeleton& skeleton, const float4& q, int32_t node)
{
    return (Q(q) * Q(skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId].m_PostQ)) * Eigen::Vector3f::UnitX();
}

// Roll and swing tangents of a local rotation in the node's axes, by Eigen.
Eigen::Vector3f RollSwing(const Skeleton& skeleton, const float4& q, int32_t node)
{
    const SkeletonAxes& axes = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
    // In the axes frame a = swing * roll, where the swing has no x part. Dividing by w turns the
    // parts into half-angle tangents, which needs w to be nonzero.
    const Eigen::Quaternionf a = Q(axes.m_PreQ).conjugate() * Q(q) * Q(axes.m_PostQ);
    const Eigen::Vector3f t = a.vec() / a.w();
    // With roll r and swings sy, sz the product gives t = (r, sy + r*sz, sz - r*sy), and the
    // return line solves this for sy and sz. For t = (1, 0.5, 0.5), d is 2 and the result is roll
    // 1, swings 0 and 0.5.
    const float d = 1.0f + t.x() * t.x();
    return Eigen::Vector3f(t.x(), (t.y() - t.x() * t.z()) / d, (t.z() + t.x() * t.y()) / d);
}
// Takes a half-angle tangent, hence the doubling: c = 1 gives 90 degrees. The sign is dropped.
float Degrees(float c) { return std::fabs(2.0f * std::atan(c)) * 57.29578f; }

// A random muscle posture whose forearms, shins, hands and feet are turned beyond what their
// muscles hold.
void RandomPosture(std::mt19937& random, test::SyntheticHumanoid& body, SkeletonPose& local)
{
    std::uniform_real_distribution<float> value(-0.6f, 0.6f);
    HumanPose pose;
    HumanPoseReset(pose);
    for (float& v : pose.m_DoFArray)
        v = value(random);
    // Starting from the human's own pose discards whatever an earlier case left in local.
    SkeletonPoseCopy(*body.human->m_SkeletonPose, local);
    HumanSetRotations(*body.human, pose, local);
    // These eight are the lower bones of the kTransfers pairs. The extra turn of up to 0.6 radians
    // gives the transfers something to move, because the muscle posture alone is already held.
    for (int32_t bone : {kLeftLowerArm, kRightLowerArm, kLeftLowerLeg, kRightLowerLeg, kLeftHand, kRightHand, kLeftFoot, kRightFoot})
    {
        float4& q = local.m_X[body.Node(bone)].q;
        q = QuatNormalize(QuatMul(q, SmallRotation(random, 0.6f)));
    }
}

// Zero for equal rotations, with q and -q counted as equal. For a small angle x the gap is about
// x*x/8, so a limit of 1e-6 allows roughly 0.0028 radians.
float RotationGap(const Eigen::Quaternionf& a, const Eigen::Quaternionf& b) { return 1.0f - std::fabs(a.dot(b)); }

// Alignment must turn q by the smallest rotation that brings its bone axis onto that of p, adding
// no roll of its own. The axis is also checked directly, since that bound is tighter than the
// rotation gap.
TEST(BoneAxisAlignment, AlignmentIsTheShortestArcBetweenTheBoneAxes)
{
    test::SyntheticHumanoid body;
    body.Setup();
    const Skeleton& skeleton = *body.skeleton;
    std::mt19937 random(2423);
    for (int k = 0; k < 50; ++k)
    {
        const int32_t node = body.Node(int32_t(k % kHumanBodyBoneCount));
        const float4 p = test::RandomUnitQuat(random);
        float4 q = test::RandomUnitQuat(random);
        // The call overwrites q, and the expected result is built from its old value.
        const float4 entry = q;
        SkeletonAlignBoneAxis(skeleton, p, q, node);
        const Eigen::Vector3f u = BoneAxis(skeleton, entry, node), v = BoneAxis(skeleton, p, node);
        // The arc is applied on the left because u and v are both in the parent's space.
        const Eigen::Quaternionf expected = Eigen::Quaternionf::FromTwoVectors(u, v) * Q(entry);
        EXPECT_LT(RotationGap(Q(q), expected), 1e-6f) << "case " << k;
        EXPECT_LT((BoneAxis(skeleton, q, node) - v).norm(), 1e-5f) << "case " << k;
    }
    // A node without axes: nothing changes.
    body.skeleton->m_Node[0].m_AxesId = -1;
    float4 q = test::RandomUnitQuat(random);
    const float4 entry = q;
    SkeletonAlignBoneAxis(skeleton, test::RandomUnitQuat(random), q, 0);
    // Compared bit by bit, so even a renormalization of q would fail.
    EXPECT_EQ(std::memcmp(&q, &entry, sizeof q), 0);
}

// One upper and lower bone pair and the transfer to run on it. The bones are human bone numbers,
// which body.Node() turns into skeleton nodes.
struct Transfer
{
    const char* name;
    bool midSwing;
    int32_t upper;
    int32_t lower;
};
// Tests pick entries with k % 8, so that divisor has to follow the number of rows.
const Transfer kTransfers[] = {
    {"left arm swing", true, kLeftUpperArm, kLeftLowerArm}, {"right arm swing", true, kRightUpperArm, kRightLowerArm},
    {"left leg swing", true, kLeftUpperLeg, kLeftLowerLeg}, {"right leg swing", true, kRightUpperLeg, kRightLowerLeg},
    {"left wrist roll", false, kLeftLowerArm, kLeftHand},   {"right wrist roll", false, kRightLowerArm, kRightHand},
    {"left ankle roll", false, kLeftLowerLeg, kLeftFoot},   {"right ankle roll", false, kRightLowerLeg, kRightFoot},
};

// Passes human bone numbers on, not node indices. The result is left in local.
void RunTransfer(const Transfer& t, test::SyntheticHumanoid& body, SkeletonPose& local, SkeletonPose& scratch, int32_t iterations,
                 float tolerance)
{
    if (t.midSwing)
        HumanTransferMidSwing(*body.human, local, scratch, t.upper, t.lower, iterations, tolerance);
    else
        HumanTransferEndRoll(*body.human, local, scratch, t.upper, t.lower, iterations, tolerance);
}

TEST(BoneAxisAlignment, TransfersKeepTheLowerOrientationAndTheUpperAxisWhileMovingTheUnheldTurn)
{
    for (const bool extraNodes : {false, true})
    {
        test::SyntheticHumanoidOptions options;
        // An extra node goes between the bones of four of the eight pairs, two swings and two
        // rolls, so the transfer has to work when lower is not a direct child of upper.
        if (extraNodes)
            options.extraNodeAbove = {kLeftLowerArm, kRightHand, kLeftLowerLeg, kRightFoot};
        test::SyntheticHumanoid body(options);
        body.Setup();
        const Skeleton& skeleton = *body.skeleton;
        SkeletonPose* local = body.NewPose();
        SkeletonPose* scratch = body.NewPose();
        std::mt19937 random(2424);
        // Forty cases give each of the eight transfers five postures.
        for (int k = 0; k < 40; ++k)
        {
            const Transfer& t = kTransfers[k % 8];
            RandomPosture(random, body, *local);
            const int32_t upper = body.Node(t.upper), lower = body.Node(t.lower);
            // Measured from above upper, so it includes the turn that upper receives. It stays the
            // same only if lower is turned back by a matching amount.
            const Eigen::Quaternionf lowerBefore = Below(skeleton, *local, lower, upper);
            const Eigen::Vector3f axisBefore = BoneAxis(skeleton, local->m_X[upper].q, upper);
            const std::vector<xform> before(local->m_X.Get(), local->m_X.Get() + local->m_Count);
            // The callers' passes: ten for the swing, five for the roll.
            RunTransfer(t, body, *local, *scratch, t.midSwing ? 10 : 5, 0.1f);
            const std::string where = std::string(t.name) + (extraNodes ? " with extra nodes" : "") + " case " + std::to_string(k);
            EXPECT_LT(RotationGap(Below(skeleton, *local, lower, upper), lowerBefore), 1e-6f) << where;
            // Upper may roll about its own axis but not swing, otherwise the joint below it would
            // move.
            EXPECT_LT((BoneAxis(skeleton, local->m_X[upper].q, upper) - axisBefore).norm(), 1e-4f) << where;
            // What the lower bone's muscles cannot hold is gone, down to where the passes stop:
            // below the tolerance, or growing again below ten times it.
            const Eigen::Vector3f split = RollSwing(skeleton, local->m_X[lower].q, lower);
            // A swing transfer clears the y swing of a forearm or shin, a roll transfer the x roll
            // of a hand or foot.
            EXPECT_LT(Degrees(t.midSwing ? split.y() : split.x()), 1.0f) << where;
            // Only the two bones' rotations change; positions never.
            for (uint32_t n = 0; n < local->m_Count; ++n)
            {
                EXPECT_EQ(std::memcmp(&local->m_X[n].t, &before[n].t, sizeof(float3)), 0) << where << " node " << n;
                if (int32_t(n) != upper && int32_t(n) != lower)
                {
                    EXPECT_EQ(std::memcmp(&local->m_X[n].q, &before[n].q, sizeof(float4)), 0) << where << " node " << n;
                }
            }
        }
    }
}

// Zero and negative pass counts must do nothing even on a posture with unheld turns, and five
// passes must do nothing when there is no turn to move.
TEST(BoneAxisAlignment, NoPassesOrAnAlreadyHeldTurnLeaveTheLocalPose)
{
    test::SyntheticHumanoid body;
    body.Setup();
    SkeletonPose* local = body.NewPose();
    SkeletonPose* scratch = body.NewPose();
    std::mt19937 random(2425);
    for (const Transfer& t : kTransfers)
        for (const int32_t iterations : {0, -3, 5})
        {
            RandomPosture(random, body, *local);
            // For the five-pass row: the muscle posture alone, which the lower bone holds (no
            // swing muscle on forearms and shins, no roll muscle on hands and feet).
            if (iterations > 0)
            {
                HumanPose pose;
                HumanPoseReset(pose);
                for (float& v : pose.m_DoFArray)
                    v = 0.3f;
                // Replaces the random posture and with it the extra turns on the lower bones.
                SkeletonPoseCopy(*body.human->m_SkeletonPose, *local);
                HumanSetRotations(*body.human, pose, *local);
            }
            const std::vector<xform> before(local->m_X.Get(), local->m_X.Get() + local->m_Count);
            RunTransfer(t, body, *local, *scratch, iterations, 0.1f);
            const std::string where = std::string(t.name) + " passes " + std::to_string(iterations);
            // The whole array is compared as bytes, so rewriting a rotation with a rounded but
            // equivalent value would fail.
            EXPECT_EQ(std::memcmp(local->m_X.Get(), before.data(), before.size() * sizeof(xform)), 0) << where;
        }
}
// Works in two phases: all cases are drawn and written to one input buffer, then the reference
// runs once and its answers are read back in the same order as the cases are replayed.
TEST(BoneAxisAlignment, TransfersAndTwistsAgreeWithThePythonModel)
{
    test::SyntheticHumanoid body;
    body.Setup();
    const Skeleton& skeleton = *body.skeleton;
    SkeletonPose* local = body.NewPose();
    SkeletonPose* scratch = body.NewPose();
    std::mt19937 random(2440);
    std::uniform_real_distribution<float> factor(0.0f, 1.0f);
    struct Case
    {
        // 0 is a swing transfer, 1 a roll transfer, 2 a twist.
        int32_t kind;
        int32_t passes;
        // The tolerance for kinds 0 and 1, the twist factor for kind 2.
        float value;
        int32_t upper, lower;
        float4 upperQ, lowerQ;
    };
    std::vector<Case> cases;
    test::ReferenceBytes input;
    // Field order and sizes are a contract with the reference script, so a change here needs the
    // same change there.
    auto putAxes = [&](int32_t node) {
        const SkeletonAxes& a = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
        input.Int(int32_t(a.m_Type)).Raw(&a.m_PreQ, 16).Raw(&a.m_PostQ, 16).Raw(&a.m_Sgn, 16);
        input.Raw(&a.m_Limit.m_Min, 16).Raw(&a.m_Limit.m_Max, 16);
    };
    // The callers' passes and tolerances, none, one, and tolerances the stop rules meet early.
    const int32_t passRows[] = {10, 5, 1, 0, 3, 2};
    // Read with the same row index as passRows, so the two arrays must keep equal length.
    const float toleranceRows[] = {0.1f, 0.1f, 0.05f, 0.1f, 2.0f, 5.0f};
    for (int k = 0; k < 96; ++k)
    {
        const Transfer& t = kTransfers[k % 8];
        RandomPosture(random, body, *local);
        // The row changes every eight cases, after each transfer has had its turn.
        const int32_t row = (k / 8) % 6;
        // Every third round the twist of the same pair's upper bone into the lower one.
        const int32_t kind = (k / 8) % 3 == 2 ? 2 : t.midSwing ? 0 : 1;
        Case c{kind, passRows[row], kind == 2 ? factor(random) : toleranceRows[row], body.Node(t.upper), body.Node(t.lower), {}, {}};
        // Two rotations are enough to replay a case, as the second phase resets every other node
        // to the human's own pose.
        c.upperQ = local->m_X[c.upper].q;
        c.lowerQ = local->m_X[c.lower].q;
        input.Int(c.kind).Int(c.passes).Float(c.value).Raw(&c.upperQ, 16);
        putAxes(c.upper);
        input.Raw(&c.lowerQ, 16);
        putAxes(c.lower);
        cases.push_back(c);
    }
    test::ReferenceReader reference(test::RunReference(MORIX_LIMB_TRANSFER_REFERENCE_SCRIPT, "transfer", input.Bytes()));
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const Case& c = cases[k];
        // Cases were pushed in order of k, so the same index finds the same transfer again.
        const Transfer& t = kTransfers[k % 8];
        SkeletonPoseCopy(*body.human->m_SkeletonPose, *local);
        local->m_X[c.upper].q = c.upperQ;
        local->m_X[c.lower].q = c.lowerQ;
        if (c.kind == 2)
            HumanTwistBone(*body.human, *local, *scratch, t.upper, t.lower, c.value);
        else
            RunTransfer(t, body, *local, *scratch, c.passes, c.value);
        // The reference answers each case with the upper rotation, then the lower.
        float4 expected[2];
        reference.Read(expected, sizeof expected);
        const std::string where = std::string(t.name) + " kind " + std::to_string(c.kind) + " case " + std::to_string(k);
        // angularDistance is in radians and ignores the sign of the quaternions.
        EXPECT_LT(Q(local->m_X[c.upper].q).angularDistance(Q(expected[0])), 2e-5f) << where;
        EXPECT_LT(Q(local->m_X[c.lower].q).angularDistance(Q(expected[1])), 2e-5f) << where;
    }
    // Leftover bytes would mean that the two sides disagree on the number or size of the answers.
    EXPECT_TRUE(reference.AtEnd());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
