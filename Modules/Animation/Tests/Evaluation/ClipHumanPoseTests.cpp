/*
 * Tests how a humanoid pose is read out of a muscle clip's curve values. Random and hand-made
 * cases are evaluated here, serialised to a reference script in one batch, and compared float by
 * float with what it returns. The other tests bind a few channels by hand and trace single numbers
 * through the value, delta-start and delta-pose functions. A channel takes its value through the
 * constant's index array, where -1 means that no curve is bound.
 */
#include "Modules/Animation/Evaluation/ClipHumanPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Tests/Fixtures/MuscleClipConstants.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MuscleClipConstant;
using test::ReferenceBytes;
using test::ReferenceReader;

// The number of floats the reference returns per pose. It must agree with the layout of
// test::PoseFloats, or later cases are read from the wrong offset.
constexpr int kPoseFloats = 239;

// The reset comes first because the random draws cover transforms and degrees of freedom but not,
// for example, the goal weights, which keep their reset values.
HumanPose RandomPose(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    HumanPose pose;
    HumanPoseReset(pose);
    pose.m_RootX = test::RandomXform(random, 1.0f);
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = test::RandomXform(random, 0.5f);
    for (float& v : pose.m_DoFArray)
        v = value(random);
    for (int k = 0; k < kHandDoFCount; ++k)
    {
        pose.m_LeftHandPose.m_DoFArray[k] = value(random);
        pose.m_RightHandPose.m_DoFArray[k] = value(random);
    }
    for (float3& t : pose.m_TDoFArray)
        t = float3(value(random), value(random), value(random), 0.0f);
    return pose;
}

// One test case: everything EvaluateClipHumanPose takes, kept together so that the same inputs go
// to the code under test and, through Write, to the reference script.
struct PoseCase
{
    MuscleClipConstant clip;
    ClipMuscleInput input;
    std::vector<float> values;
    MotionOutput motion;

    // The motion output is reset here so that a case is well defined even before Randomize gives
    // it a root transform.
    explicit PoseCase(uint32_t curveCount) : clip(curveCount), values(curveCount) { MotionOutputReset(motion); }
    // Starts from a reset pose on each call, so the result depends on the case's inputs alone.
    HumanPose Evaluate() const
    {
        HumanPose pose;
        HumanPoseReset(pose);
        EvaluateClipHumanPose(*clip, input, values.data(), motion, pose);
        return pose;
    }
    // The order of the writes is the format the reference script reads: flags, times, root
    // transform, delta pose, curve count, index array, values. Changing the order or adding a
    // field here needs the same change in the script.
    void Write(ReferenceBytes& bytes) const
    {
        const ClipMuscleConstant& k = *clip;
        for (bool flag : {k.m_LoopTime, k.m_LoopBlend, k.m_Mirror, input.m_Mirrored})
            bytes.Int(flag ? 1 : 0);
        for (float v : {k.m_StartTime, k.m_StopTime, k.m_CycleOffset, input.m_Time, input.m_Speed, input.m_ExtraCycleOffset})
            bytes.Float(v);
        test::WriteXform(bytes, motion.m_RootLocalX);
        const std::vector<float> delta = test::PoseFloats(k.m_DeltaPose);
        bytes.Raw(delta.data(), 4 * delta.size());
        // The count goes ahead of the values because their number varies with the case, while the
        // index array has a fixed size.
        bytes.Int(int32_t(values.size()));
        bytes.Raw(k.m_IndexArray, sizeof(k.m_IndexArray));
        bytes.Raw(values.data(), 4 * values.size());
    }
};

// Fills a case with random inputs; boundShare is the chance that a channel gets a curve. The case
// needs at least one curve, since the curve distribution runs from 0 to the count minus one.
void Randomize(PoseCase& c, std::mt19937& random, float boundShare)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::uniform_int_distribution<int32_t> curve(0, int32_t(c.values.size()) - 1);
    ClipMuscleConstant& k = *c.clip;
    // The unit draw lies in [0, 1), so a share of 0 leaves all channels at -1. Several channels
    // may draw the same curve.
    for (int32_t& index : k.m_IndexArray)
        index = unit(random) < boundShare ? curve(random) : -1;
    for (float& v : c.values)
        v = value(random);
    k.m_LoopTime = unit(random) < 0.7f;
    k.m_LoopBlend = unit(random) < 0.7f;
    k.m_Mirror = unit(random) < 0.5f;
    k.m_StartTime = unit(random);
    // The stop lies 0.5 to 1.5 after the start, so a random clip never has zero length.
    k.m_StopTime = k.m_StartTime + 0.5f + unit(random);
    k.m_CycleOffset = unit(random) - 0.5f;
    k.m_DeltaPose = RandomPose(random);
    c.input.m_Mirrored = unit(random) < 0.5f;
    // Times run from -1.5 to 2.5 while the start lies between 0 and 1, so some cases fall before
    // the start and others past the stop.
    c.input.m_Time = 4.0f * unit(random) - 1.5f;
    c.input.m_Speed = unit(random) < 0.3f ? -1.0f : 1.0f;
    c.motion.m_RootLocalX = test::RandomXform(random, 1.0f);
}

TEST(ClipHumanPose, MatchesTheModelOverRandomClips)
{
    std::mt19937 random(131);
    std::vector<std::unique_ptr<PoseCase>> cases;
    // The cases live on the heap, so the returned reference stays valid when the vector grows.
    // Callers use it to overwrite random fields, which has to happen after Randomize has run.
    auto add = [&](float boundShare) -> PoseCase& {
        cases.push_back(std::make_unique<PoseCase>(40));
        Randomize(*cases.back(), random, boundShare);
        return *cases.back();
    };
    for (int k = 0; k < 60; ++k)
        add(0.7f);
    // All channels unbound; the root alone; a zero quaternion bound to the root rotation.
    add(0.0f);
    {
        PoseCase& c = add(0.0f);
        // Root channels are bound to curves in order: the first reads curve 0, the next curve 1,
        // and so on.
        for (int32_t channel = kHumanCurveRootFirst; channel <= kHumanCurveRootLast; ++channel)
            c.clip->m_IndexArray[channel] = channel - kHumanCurveRootFirst;
    }
    {
        PoseCase& c = add(0.5f);
        // Skipping three channels passes over the translation and leaves the rotation. Its
        // components all read curve 39, the last of the 40, which is then set to zero.
        for (int32_t channel = kHumanCurveRootFirst + 3; channel <= kHumanCurveRootLast; ++channel)
            c.clip->m_IndexArray[channel] = 39;
        c.values[39] = 0.0f;
    }
    // Loop blending at the cycle's start and near its end; both mirror flags set.
    for (float time : {0.0f, 0.9999f})
    {
        PoseCase& c = add(0.7f);
        c.clip->m_LoopTime = c.clip->m_LoopBlend = true;
        c.clip->m_CycleOffset = 0.0f;
        c.input.m_Time = time;
        c.input.m_Speed = 1.0f;
    }
    {
        PoseCase& c = add(0.7f);
        c.clip->m_Mirror = c.input.m_Mirrored = true;
    }

    ReferenceBytes bytes;
    // The script runs once for all cases, so the results must be read back in the order written
    // here.
    for (const auto& c : cases)
        c->Write(bytes);
    ReferenceReader model(test::RunReference(MORIX_ROOT_MOTION_REFERENCE_SCRIPT, "pose", bytes.Bytes()));
    for (size_t k = 0; k < cases.size(); ++k)
    {
        std::vector<float> expected(kPoseFloats);
        model.Read(expected.data(), 4 * expected.size());
        const std::vector<float> actual = test::PoseFloats(cases[k]->Evaluate());
        // The tolerance is absolute for small values and relative above 1: an expected 0.01 allows
        // an error of 1e-5, an expected 3 allows 3e-5.
        for (int i = 0; i < kPoseFloats; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f * std::fmax(1.0f, std::fabs(expected[i]))) << "case " << k << ", float " << i;
    }
    EXPECT_TRUE(model.AtEnd());
}

TEST(ClipHumanPose, ReadsChannelsWithTheirDefaults)
{
    MuscleClipConstant clip(6);
    EXPECT_FALSE(ClipHasMotionCurves(*clip));
    EXPECT_FALSE(ClipHasRootCurves(*clip));
    EXPECT_FALSE(ClipHasHumanCurves(*clip));
    HumanPose pose;
    HumanPoseReset(pose);
    // The values differ from curve to curve, so a channel that reads the wrong curve shows up.
    // Curve 1 is the zero used for the rotation below.
    const float values[6] = {0.5f, 0.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    GetHumanPoseFromValues(*clip, values, pose);
    // Nothing is bound yet, so the rotations must come out as identity and the muscles as 0.
    EXPECT_EQ(pose.m_RootX.q.w, 1.0f);
    EXPECT_EQ(pose.m_GoalArray[3].m_X.q.w, 1.0f);
    EXPECT_EQ(pose.m_DoFArray[0], 0.0f);

    // Only "RootT.y": a root-motion clip, not a humanoid one.
    clip.Bind(kHumanCurveRootFirst + 1, 0, 7.0f, 8.0f);
    // The bind above ties the channel to curve 0 and gives that curve a delta start of 7 and a
    // stop of 8.
    EXPECT_TRUE(ClipHasRootCurves(*clip));
    EXPECT_FALSE(ClipHasHumanCurves(*clip));
    EXPECT_FALSE(ClipHasMotionCurves(*clip));
    clip.Bind(kHumanCurveMotionFirst + 6, 2, 0.0f, 0.0f);
    EXPECT_TRUE(ClipHasMotionCurves(*clip));
    // The very last channel is used so that a scan stopping one short would fail.
    clip.Bind(kHumanCurveChannelCount - 1, 3, 0.0f, 0.0f);
    EXPECT_TRUE(ClipHasHumanCurves(*clip));

    // A zero rotation stays zero; a goal's scale and weights are not touched.
    for (int32_t k = 3; k < 7; ++k)
        clip.Bind(kHumanCurveGoalFirst + 7 + k, 1, 0.0f, 0.0f);
    // Muscle 54 reads curve 4, whose value is 5.
    clip.Bind(kHumanCurveMuscleFirst + 54, 4, 0.0f, 0.0f);
    clip.Bind(kHumanCurveRightFingerFirst + 19, 5, 0.0f, 0.0f);
    // Each translation has three channels, so offset 62 = 3 * 20 + 2 is the z of entry 20. It
    // shares curve 2, value 3, with the motion channel bound earlier.
    clip.Bind(kHumanCurveTDoFFirst + 62, 2, 0.0f, 0.0f);
    // These marker values would reveal a read that overwrites the whole goal instead of its bound
    // translation and rotation.
    pose.m_GoalArray[1].m_X.s = float3(2.0f, 2.0f, 2.0f, 2.0f);
    pose.m_GoalArray[1].m_WeightT = 0.25f;
    GetHumanPoseFromValues(*clip, values, pose);
    EXPECT_EQ(pose.m_RootX.t.y, 0.5f);
    const float4& zero = pose.m_GoalArray[1].m_X.q;
    // A sum of squares is zero only if all four components are, so this also rules out a fallback
    // to identity.
    EXPECT_EQ(zero.x * zero.x + zero.y * zero.y + zero.z * zero.z + zero.w * zero.w, 0.0f);
    EXPECT_EQ(pose.m_GoalArray[1].m_X.s.x, 2.0f);
    EXPECT_EQ(pose.m_GoalArray[1].m_WeightT, 0.25f);
    EXPECT_EQ(pose.m_DoFArray[54], 5.0f);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[19], 6.0f);
    EXPECT_EQ(pose.m_TDoFArray[20].z, 3.0f);

    // The same bindings now read the start of each curve's delta pair, so T.y gives the bound 7
    // and not the 0.5 from the values.
    GetHumanPoseFromDeltaStart(*clip, clip->m_ValueArrayDelta.data(), pose);
    EXPECT_EQ(pose.m_RootX.t.y, 7.0f);
}

TEST(ClipHumanPose, DeltaValuesComeFromTheClipsStartAndStop)
{
    // Root T.z from 0 to 2 over one second, the left foot's T.x from 1 to 0.5.
    const std::vector<float> samples = {0.0f, 1.0f, 2.0f, 0.5f};
    // Two curves and two frames at one frame per second; samples are stored frame by frame, so the
    // first pair is frame 0.
    test::DenseTestClip dense(2, 2, 1.0f, samples);
    MuscleClipConstant clip(2);
    // The clip has to be attached before the delta values are initialised, because they are
    // sampled from it.
    clip->m_Clip = dense.Get();
    clip.Bind(kHumanCurveRootFirst + 2, 0, 0.0f, 0.0f);
    clip.Bind(kHumanCurveGoalFirst, 1, 0.0f, 0.0f);
    InitClipMuscleDeltaValues(*clip, true);
    EXPECT_EQ(clip->m_ValueArrayDelta[0].m_Start, 0.0f);
    EXPECT_EQ(clip->m_ValueArrayDelta[0].m_Stop, 2.0f);
    EXPECT_EQ(clip->m_ValueArrayDelta[1].m_Stop, 0.5f);
    EXPECT_EQ(clip->m_StopX.t.z, 2.0f);
    EXPECT_EQ(clip->m_StartX.t.z, 0.0f);
    EXPECT_EQ(clip->m_LeftFootStartX.t.x, 1.0f);
    // The delta pose is start relative to stop: 1 - 0.5 = 0.5 for the foot and 0 - 2 = -2 for the
    // root.
    EXPECT_NEAR(clip->m_DeltaPose.m_GoalArray[0].m_X.t.x, 0.5f, 1e-6f);
    EXPECT_NEAR(clip->m_DeltaPose.m_RootX.t.z, -2.0f, 1e-6f);
    EXPECT_EQ(GetClipCurveCount(*clip), 2u);

    test::RecordingBlobAllocator allocator;
    HumanPose delta;
    xform rootA, rootB, leftA, rightA;
    // Compares the poses at 0.5 and 1 second. Halfway, the root's z is 1 and the foot's x is 0.75;
    // the root delta is again first minus second, 1 - 2 = -1.
    ComputeClipHumanPoseDelta(*clip, delta, rootA, rootB, leftA, rightA, 0.5f, 1.0f, allocator);
    EXPECT_NEAR(rootA.t.z, 1.0f, 1e-6f);
    EXPECT_NEAR(rootB.t.z, 2.0f, 1e-6f);
    EXPECT_NEAR(leftA.t.x, 0.75f, 1e-6f);
    EXPECT_NEAR(delta.m_RootX.t.z, -1.0f, 1e-6f);
    // Working storage must come from the given allocator and be fully returned by the end of the
    // call.
    EXPECT_EQ(allocator.Live(), 0);
    EXPECT_FALSE(allocator.Requests().empty());

    // A constant naming more curves than its clip has is left as it is.
    MuscleClipConstant wider(3);
    wider->m_Clip = dense.Get();
    wider.Bind(kHumanCurveRootFirst + 2, 2, 9.0f, 9.0f);
    InitClipMuscleDeltaValues(*wider, true);
    // Curve 2 is the one the two-curve clip lacks, so its start keeps the 9 bound above.
    EXPECT_EQ(wider->m_ValueArrayDelta[2].m_Start, 9.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
