/*
 * Checks the hand code from its numbering tables up to posing: creation, writing and reading
 * finger muscles, measuring phalanx axes and blending the override controls. Bones are numbered
 * three per finger and muscles four per finger, and most index arithmetic here rests on those two
 * strides. A body's Setup() computes the axes from the hand's bone indices, so tests that remove
 * phalanges do it before that call.
 */
#include "Modules/Animation/Human/Hand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
float JointDistance(const float3& a, const float3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Bone 12 is the first phalanx of finger 4, so its muscles start at 4 * 4 = 16. It has two, 16 on
// axis 2 and the spread 17 on axis 1, while bones 13 and 14 have one each, 18 and 19, on axis 2.
// Axis 0 has none, and bones outside 0 to 14 give -1.
TEST(Hand, TablesNameAndNumberTheFingers)
{
    EXPECT_EQ(HandBoneAxisToDoF(4, 1), -1);
    EXPECT_EQ(HandBoneAxisToDoF(12, 1), 17);
    EXPECT_EQ(HandBoneAxisToDoF(12, 2), 16);
    EXPECT_EQ(HandBoneAxisToDoF(13, 2), 18);
    EXPECT_EQ(HandBoneAxisToDoF(14, 2), 19);
    EXPECT_EQ(HandBoneAxisToDoF(0, 0), -1);
    EXPECT_EQ(HandBoneAxisToDoF(15, 2), -1);
    EXPECT_EQ(HandBoneAxisToDoF(-1, 2), -1);
    // Every muscle is the one axis of its bone that names it, and each bone axis at most one.
    int named = 0;
    for (int32_t bone = 0; bone < kHandBoneCount; ++bone)
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const int32_t muscle = HandBoneAxisToDoF(bone, axis);
            if (muscle < 0)
                continue;
            ++named;
            EXPECT_EQ(HandDoFToBone(muscle), bone) << muscle;
        }
    // Five fingers with 2 + 1 + 1 muscles make 20.
    EXPECT_EQ(named, kHandDoFCount);
    EXPECT_EQ(HandDoFToBone(20), -1);
    EXPECT_STREQ(HandFingerName(4), "Little");
    EXPECT_STREQ(HandPhalangeName(1), "Intermediate");
    EXPECT_STREQ(HandFingerMuscleName(1), "Spread");
    EXPECT_STREQ(HandFingerMuscleName(3), "3 Stretched");
    EXPECT_STREQ(HandFingerName(5), "");
    EXPECT_EQ(GetHandBoneDescription(15), nullptr);
    EXPECT_EQ(GetHandBoneDescription(9)->m_Sign.y, 1.0f);
    EXPECT_EQ(GetHandBoneDescription(6)->m_Max.y, 7.5f);
    EXPECT_EQ(GetHandBoneDescription(0)->m_AxisHint.y, 1.0f);
}

// A new hand marks its bones absent with -1, since 0 would be a valid node index, and an
// initialized pose is neutral whatever its memory held before.
TEST(Hand, CreateAndInitGiveAbsentBonesAndRestPoses)
{
    test::RecordingBlobAllocator allocator;
    Hand* hand = HandCreate(allocator);
    ASSERT_NE(hand, nullptr);
    ASSERT_EQ(allocator.Requests().size(), 1u);
    // Fifteen bone indices of four bytes each, in a single block.
    EXPECT_EQ(allocator.Requests()[0].size, 60u);
    EXPECT_EQ(allocator.Requests()[0].alignment, 4u);
    for (int32_t index : hand->m_HandBoneIndex)
        EXPECT_EQ(index, -1);
    HandFree(hand, allocator);
    HandFree(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);
    test::RecordingBlobAllocator refusing;
    // Refuses the first request, so creation has to report failure with null.
    refusing.RefuseRequest(0);
    EXPECT_EQ(HandCreate(refusing), nullptr);

    HandPose pose;
    // Fills the pose with large positive floats, so a field that HandPoseInit misses cannot pass
    // for zero.
    std::memset(&pose, 0x7f, sizeof(pose));
    HandPoseInit(pose);
    EXPECT_EQ(pose.m_GrabX.q.w, 1.0f);
    EXPECT_EQ(pose.m_GrabX.s.z, 1.0f);
    EXPECT_EQ(pose.m_GrabX.t.x, 0.0f);
    for (float value : pose.m_DoFArray)
        EXPECT_EQ(value, 0.0f);
    // One sum covers four fields, because leftovers of the positive fill could not cancel out.
    EXPECT_EQ(pose.m_Override + pose.m_CloseOpen + pose.m_InOut + pose.m_Grab, 0.0f);
}

// Muscles written to a skeleton pose must be read back from its rotations. The local pose is not
// reset between trials, so each write also has to replace the previous one completely.
TEST(Hand, SetThenGetGivesTheMusclesBack)
{
    test::SyntheticHumanoid body;
    body.Setup();
    SkeletonPose* local = body.NewPose();
    SkeletonPoseCopy(*body.defaultPose, *local);
    std::mt19937 random(182);
    std::uniform_real_distribution<float> value(-0.95f, 0.95f);
    for (int trial = 0; trial < 20; ++trial)
        for (const Hand* hand : {body.human->m_LeftHand.Get(), body.human->m_RightHand.Get()})
        {
            HandPose set, got;
            HandPoseInit(set);
            HandPoseInit(got);
            for (float& v : set.m_DoFArray)
                v = value(random);
            HandSetDoF(*hand, *body.skeleton, set, *local);
            HandGetDoF(*hand, *body.skeleton, *local, got, 0.0f);
            for (int32_t m = 0; m < kHandDoFCount; ++m)
                EXPECT_NEAR(got.m_DoFArray[m], set.m_DoFArray[m], 2e-4f) << "trial " << trial << " muscle " << m;
            // The offset is added to every value written.
            HandGetDoF(*hand, *body.skeleton, *local, got, 0.5f);
            EXPECT_NEAR(got.m_DoFArray[7], set.m_DoFArray[7] + 0.5f, 2e-4f);
        }
    // The default pose reads as the fingers' zero muscles through the hint: not all zero.
    HandPose rest;
    HandPoseInit(rest);
    HandGetDoF(*body.human->m_LeftHand, *body.skeleton, *body.defaultPose, rest, 0.0f);
    float sum = 0.0f;
    // Absolute values keep muscles of opposite sign from cancelling.
    for (float v : rest.m_DoFArray)
        sum += std::fabs(v);
    EXPECT_GT(sum, 0.1f);
}

// Without a second phalanx there is nothing to measure a finger's length to, so it stays 1.
// Reading the pose must also leave the muscles of absent bones as they were.
TEST(Hand, AProximalOnlyHandHasNoLengthNodeAndTwoMusclesPerFinger)
{
    test::SyntheticHumanoid body;
    Hand& hand = *body.human->m_LeftHand;
    for (int32_t finger = 0; finger < kHandFingerCount; ++finger)
        hand.m_HandBoneIndex[3 * finger + 1] = hand.m_HandBoneIndex[3 * finger + 2] = -1;
    body.Setup();
    for (int32_t finger = 0; finger < kHandFingerCount; ++finger)
        EXPECT_EQ(body.skeleton->m_AxesArray[hand.m_HandBoneIndex[3 * finger]].m_Length, 1.0f) << finger;
    HandPose pose;
    HandPoseInit(pose);
    // A marker value: a muscle that still holds 9 afterwards was not written.
    for (float& v : pose.m_DoFArray)
        v = 9.0f;
    HandGetDoF(hand, *body.skeleton, *body.defaultPose, pose, 0.0f);
    for (int32_t m = 0; m < kHandDoFCount; ++m)
    {
        // The first two of each finger's four muscles belong to its proximal bone, for example 16
        // and 17 to bone 12.
        const bool proximal = m % 4 < 2;
        EXPECT_EQ(pose.m_DoFArray[m] != 9.0f, proximal) << m;
    }
}

TEST(Hand, SetupAxesMeasuresEachPhalanx)
{
    test::SyntheticHumanoid body;
    Hand& hand = *body.human->m_RightHand;
    // The ring finger without its distal phalanx: its intermediate falls back to the previous.
    hand.m_HandBoneIndex[11] = -1;
    body.Setup();
    // Both helpers take a hand bone number from 0 to 14 and look up its node. A bone set to -1
    // must not be passed.
    auto joint = [&](int32_t b) { return body.global->m_X[hand.m_HandBoneIndex[b]].t; };
    auto length = [&](int32_t b) { return body.skeleton->m_AxesArray[hand.m_HandBoneIndex[b]].m_Length; };
    // A phalanx with a child is as long as the distance to that child's joint.
    EXPECT_NEAR(length(3), JointDistance(joint(3), joint(4)), 1e-6f);
    EXPECT_NEAR(length(4), JointDistance(joint(4), joint(5)), 1e-6f);
    // The factor -0.75 enters twice with a child.
    EXPECT_NEAR(length(5), 0.5625f * JointDistance(joint(5), joint(4)), 1e-6f);
    EXPECT_NEAR(length(10), 0.5625f * JointDistance(joint(10), joint(9)), 1e-6f);
    // A last phalanx's frame points away from its parent.
    const SkeletonAxes& distal = body.skeleton->m_AxesArray[hand.m_HandBoneIndex[5]];
    // The x axis of the phalanx frame in global space. Above 0.9 it lies within about 26 degrees
    // of global x.
    const float3 along = QuatMulVec(QuatMul(body.global->m_X[hand.m_HandBoneIndex[5]].q, distal.m_PostQ), float3(1.0f, 0.0f, 0.0f));
    EXPECT_GT(along.x, 0.9f);

    float lengths[kHandFingerCount];
    HandFingerLengths(hand, *body.skeleton, lengths);
    EXPECT_NEAR(lengths[1], length(3) + length(4) + length(5), 1e-6f);
    // The absent bone 11 adds nothing to the finger's sum.
    EXPECT_NEAR(lengths[3], length(9) + length(10), 1e-6f);

    // Copying to a hand without axes of its own.
    test::SyntheticHumanoid other;
    HandCopyAxes(hand, *body.skeleton, *other.human->m_RightHand, *other.skeleton);
    // Exact equality, since the length is copied and not measured again on the other skeleton.
    EXPECT_EQ(other.skeleton->m_AxesArray[other.human->m_RightHand->m_HandBoneIndex[5]].m_Length, length(5));
    // The source hand has no bone 11 to copy from, so this length reads 1.
    EXPECT_EQ(other.skeleton->m_AxesArray[other.human->m_RightHand->m_HandBoneIndex[11]].m_Length, 1.0f);
}

// The override weight fades the source muscles only, and the controls are added in full even at
// weight 0. In the last row muscle 1 starts at -0.35 and becomes 0.75 * -0.35 + 0.6 = 0.3375.
TEST(Hand, OverrideBlendsTheControlsUnscaled)
{
    struct Row
    {
        float override, closeOpen, inOut;
    };
    const Row rows[] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.3f, -0.2f}, {1.0f, 0.4f, 0.1f}, {0.25f, -0.5f, 0.6f}};
    for (const Row& row : rows)
    {
        HandPose src, dst;
        HandPoseInit(src);
        HandPoseInit(dst);
        // A ramp from -0.4 to 0.55 gives each muscle its own value, so a mixed-up index shows.
        for (int32_t m = 0; m < kHandDoFCount; ++m)
            src.m_DoFArray[m] = 0.05f * float(m) - 0.4f;
        src.m_Override = row.override;
        src.m_CloseOpen = row.closeOpen;
        src.m_InOut = row.inOut;
        HandPoseApplyOverride(src, dst);
        for (int32_t m = 0; m < kHandDoFCount; ++m)
        {
            // The second muscle of each finger, its spread, follows m_InOut. The other three
            // follow m_CloseOpen.
            const float control = m % 4 == 1 ? row.inOut : row.closeOpen;
            EXPECT_FLOAT_EQ(dst.m_DoFArray[m], (1.0f - row.override) * src.m_DoFArray[m] + control) << m;
        }
    }
    HandPose a, b;
    HandPoseInit(a);
    HandPoseInit(b);
    a.m_DoFArray[19] = 0.7f;
    a.m_Grab = 1.0f;
    HandPoseCopyDoF(a, b);
    EXPECT_EQ(b.m_DoFArray[19], 0.7f);
    // Only the muscles are copied, so the grab weight keeps its initial zero.
    EXPECT_EQ(b.m_Grab, 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
