/*
 * Checks that HumanPoseToSkeletonPose turns muscle values, a root and goals into node transforms
 * as expected. Each test sets up a synthetic humanoid, fills a HumanPose with fixed-seed random or
 * reference values, runs it through Retarget and reads back the local pose and the working
 * HumanPose. One test compares the placed root with a Python reference process; the others compare
 * runs with each other or with expectations worked out from the human's scale, axes and foot
 * height. Setup has to come before a run, and a test that changes the human's scale or translation
 * freedom does so after Setup.
 */
#include "Modules/Animation/Human/HumanRetarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/HumanMeasures.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
float Gap(const float3& a, const float3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
float RotationGap(const float4& a, const float4& b) { return 1.0f - std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w); }

// Body and left-hand muscles cover the full -1 to 1 range, while the right hand keeps its reset
// values. The root height is drawn around 1, from 0.7 to 1.3, because root translations are in
// units of the human scale. The draws come in a fixed sequence, so adding or moving one changes
// every later pose of a test.
HumanPose RandomMusclePose(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f), offset(-0.3f, 0.3f);
    HumanPose pose;
    HumanPoseReset(pose);
    for (float& v : pose.m_DoFArray)
        v = value(random);
    for (float& v : pose.m_LeftHandPose.m_DoFArray)
        v = value(random);
    pose.m_RootX.t = float3(offset(random), 1.0f + offset(random), offset(random));
    pose.m_RootX.q = test::RandomUnitQuat(random);
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X.t = float3(offset(random), offset(random), offset(random));
        goal.m_X.q = test::RandomUnitQuat(random);
    }
    // Translation values stay within 0.03 of the human scale, a tenth of the other offsets.
    for (float3& t : pose.m_TDoFArray)
        t = float3(0.1f * offset(random), 0.1f * offset(random), 0.1f * offset(random));
    return pose;
}

// The scale is the same on the three axes, and it is drawn only when asked for, so the flag also
// decides how far the random engine advances.
xform RandomPlacement(std::mt19937& random, bool scaled)
{
    std::uniform_real_distribution<float> shift(-3.0f, 3.0f), scale(0.5f, 2.0f);
    xform x;
    x.t = float3(shift(random), shift(random), shift(random));
    x.q = test::RandomUnitQuat(random);
    const float s = scaled ? scale(random) : 1.0f;
    x.s = float3(s, s, s, 1.0f);
    return x;
}

// One retargeting: the human, the poses it needs and the result.
struct Retarget
{
    // The body is held by reference and has to outlive the run. Each Retarget takes its own two
    // poses from it, so several runs on one body keep separate results.
    explicit Retarget(test::SyntheticHumanoid& b) : body(b), local(b.NewPose()), global(b.NewPose()) {}
    void Run(const HumanPose& pose, const HumanPose* second, const xform& placement)
    {
        HumanPoseToSkeletonPose(*body.human, pose, second, placement, work, *local, *global);
    }
    test::SyntheticHumanoid& body;
    SkeletonPose* local;
    SkeletonPose* global;
    // Receives the pose as it was really used: the placed root and goals, and the muscles of the
    // second pose when there is one. The tests read root and goals from here.
    HumanPose work;
};

TEST(HumanRetarget, TheBodyLandsOnThePlacedRootAsThePythonModelMeasuresIt)
{
    struct Row
    {
        std::vector<int32_t> missing;
        bool tdof;
        // A second pose bends the body after the hips are placed: not measured here.
        bool second;
    };
    const Row rows[] = {
        {{}, false, false},
        {{}, true, false},
        {{kChest, kUpperChest, kNeck, kLeftShoulder, kRightShoulder}, false, false},
        {{kUpperChest, kLeftToes}, true, false},
    };
    // The last row hangs bones from nodes of no human bone.
    const std::vector<int32_t> extraNodes = {kSpine, kLeftLowerArm, kRightUpperLeg};
    std::mt19937 random(180);
    // Runs refer to their bodies, so the bodies sit behind pointers that stay put while the vector
    // grows, and they are declared first so that they are destroyed last.
    std::vector<std::unique_ptr<test::SyntheticHumanoid>> bodies;
    std::vector<std::unique_ptr<Retarget>> runs;
    test::ReferenceBytes input;
    for (const Row& row : rows)
    {
        test::SyntheticHumanoidOptions options;
        options.missingBones = row.missing;
        // The last row is recognised by address, which works only because the loop takes rows by
        // reference.
        if (&row == &rows[std::size(rows) - 1])
            options.extraNodeAbove = extraNodes;
        bodies.push_back(std::make_unique<test::SyntheticHumanoid>(options));
        test::SyntheticHumanoid& body = *bodies.back();
        body.Setup();
        body.human->m_HasTDoF = row.tdof;
        // Six runs per body, with odd k using a scaled placement: four rows give 24 runs, half of
        // them scaled.
        for (int k = 0; k < 6; ++k)
        {
            runs.push_back(std::make_unique<Retarget>(body));
            Retarget& run = *runs.back();
            const HumanPose pose = RandomMusclePose(random);
            const HumanPose second = RandomMusclePose(random);
            run.Run(pose, row.second ? &second : nullptr, RandomPlacement(random, k % 2 == 1));
            const Skeleton& skeleton = *body.skeleton;
            // One record per run: node count, parent ids, bone map, masses, default body rotation,
            // then the local transforms. The script has to read them in this order and with these
            // sizes; 100 bytes hold 25 four-byte values, one per body bone.
            input.Int(int32_t(skeleton.m_Count));
            for (uint32_t n = 0; n < skeleton.m_Count; ++n)
                input.Int(skeleton.m_Node[n].m_ParentId);
            input.Raw(body.human->m_HumanBoneIndex, 100).Raw(body.human->m_HumanBoneMass, 100).Raw(&body.human->m_RootX.q, 16);
            input.Raw(run.local->m_X.Get(), sizeof(xform) * skeleton.m_Count);
        }
    }
    test::ReferenceReader reference(test::RunReference(MORIX_HUMAN_BODY_REFERENCE_SCRIPT, "placed", input.Bytes()));
    // The answers come back in the order the runs were sent, a centre and an orientation of 16
    // bytes each, so this loop must follow the order of runs.
    for (size_t i = 0; i < runs.size(); ++i)
    {
        float4 center, orientation;
        reference.Read(&center, 16);
        reference.Read(&orientation, 16);
        const xform& root = runs[i]->work.m_RootX;
        const float3 c(center.x, center.y, center.z);
        EXPECT_LT(Gap(c, root.t), 1e-5f) << "run " << i;
        // The root rotation is normalised first because RotationGap measures angles only between
        // unit quaternions.
        EXPECT_LT(RotationGap(orientation, QuatNormalize(root.q)), 1e-5f) << "run " << i;
        // The root node holds the placed root.
        EXPECT_EQ(runs[i]->local->m_X[0].t.x, root.t.x);
    }
    EXPECT_TRUE(reference.AtEnd());
}

// A round trip: HumanGetDoF reads muscles from the default pose, and retargeting has to turn them
// back into the same local rotations. The hips are checked separately, in the global pose, because
// the root places them.
TEST(HumanRetarget, MusclesOfTheReferencePoseGiveItsRotations)
{
    test::SyntheticHumanoid body;
    body.Setup();
    HumanPose pose;
    HumanPoseReset(pose);
    HumanGetDoF(*body.human, *body.defaultPose, pose);
    Retarget run(body);
    run.Run(pose, nullptr, XformIdentity());
    const int32_t hips = body.Node(kHips);
    // The body's bones; fingers lose the roll and sideways parts of their default posture that
    // they have no muscles for.
    for (int32_t bone = 1; bone < kHumanBodyBoneCount; ++bone)
        EXPECT_LT(RotationGap(run.local->m_X[body.Node(bone)].q, body.defaultPose->m_X[body.Node(bone)].q), 1e-6f) << bone;
    // Nodes without a human bone keep their reference rotation.
    EXPECT_EQ(run.local->m_X[0].q.w, 1.0f);
    // The default posture placed at the default root: the hips where they were.
    pose.m_RootX.t = float3(body.human->m_RootX.t.x / body.human->m_Scale, 1.0f, body.human->m_RootX.t.z / body.human->m_Scale);
    // Root values are multiplied by the human scale, so x and z were divided by it. The height is
    // simply 1 because the scale equals the default root height.
    run.Run(pose, nullptr, XformIdentity());
    SkeletonPoseComputeGlobal(*body.skeleton, *run.local, *run.global);
    EXPECT_LT(Gap(run.global->m_X[hips].t, body.global->m_X[hips].t), 1e-6f);
    EXPECT_LT(RotationGap(run.global->m_X[hips].q, body.global->m_X[hips].q), 1e-6f);

    // All-zero muscles: every muscle bone at its zero-muscle rotation.
    HumanPoseReset(pose);
    run.Run(pose, nullptr, XformIdentity());
    for (int32_t bone = 1; bone < kHumanBodyBoneCount; ++bone)
    {
        const SkeletonAxes axes = HumanGetBoneAxes(*body.human, bone);
        // With zero muscles nothing turns between the two axes rotations, so the local rotation is
        // the pre-rotation times the inverse of the post-rotation.
        EXPECT_LT(RotationGap(run.local->m_X[body.Node(bone)].q, QuatNormalize(QuatMul(axes.m_PreQ, QuatConj(axes.m_PostQ)))), 1e-6f)
            << bone;
    }
}

TEST(HumanRetarget, TheHumanScaleScalesRootAndGoalOffsets)
{
    test::SyntheticHumanoid body;
    body.Setup();
    std::mt19937 random(2);
    const HumanPose pose = RandomMusclePose(random);
    const xform placement = RandomPlacement(random, true);
    Retarget run(body);
    run.Run(pose, nullptr, placement);
    // A copy is needed, since the second run overwrites the working pose.
    const HumanPose once = run.work;
    body.human->m_Scale *= 2.0f;
    run.Run(pose, nullptr, placement);
    // Takes the placement's shift and rotation back out, so offsets can be compared axis by axis.
    // The placement's scale stays in, but it is in both runs and leaves the factor of 2 alone.
    auto offset = [&](const xform& x) {
        const float3 d(x.t.x - placement.t.x, x.t.y - placement.t.y, x.t.z - placement.t.z);
        return QuatMulVec(QuatConj(placement.q), d);
    };
    const float3 a = offset(once.m_RootX), b = offset(run.work.m_RootX);
    EXPECT_NEAR(b.x, 2.0f * a.x, 1e-5f);
    EXPECT_NEAR(b.y, 2.0f * a.y, 1e-5f);
    // The hands' goals carry no sole offset.
    for (int k : {2, 3})
    {
        const float3 ga = offset(once.m_GoalArray[k].m_X), gb = offset(run.work.m_GoalArray[k].m_X);
        EXPECT_NEAR(gb.z, 2.0f * ga.z, 1e-5f) << k;
        EXPECT_NEAR(gb.x, 2.0f * ga.x, 1e-5f) << k;
    }
    // A foot goal moves from the sole to the ankle along its x axis by the foot's height.
    const xform foot = XformMul(placement, [&] {
        // The lambda reads the scale after it was doubled, matching the second run.
        xform x = pose.m_GoalArray[1].m_X;
        x.t = float3(x.t.x * body.human->m_Scale, x.t.y * body.human->m_Scale, x.t.z * body.human->m_Scale);
        return x;
    }());
    // The 0.08 is the foot height stored in the axes, so doubling the human scale leaves it alone
    // and only the placement scale applies: with a placement scale of 1.5 the shift is 0.12.
    const float3 back = QuatMulVec(foot.q, float3(-0.08f * placement.s.x, 0.0f, 0.0f));
    EXPECT_LT(Gap(run.work.m_GoalArray[1].m_X.t, float3(foot.t.x + back.x, foot.t.y + back.y, foot.t.z + back.z)), 1e-5f);
}

TEST(HumanRetarget, ASecondPoseGivesGoalsAndMusclesTheFirstRootAndHips)
{
    test::SyntheticHumanoid body;
    body.Setup();
    std::mt19937 random(3);
    const HumanPose first = RandomMusclePose(random);
    const HumanPose second = RandomMusclePose(random);
    const xform placement = RandomPlacement(random, false);
    // The two-pose run is measured against each pose run alone: root and hips must match the
    // first, the other bones, the goals and the muscles the second.
    Retarget both(body), alone(body), other(body);
    both.Run(first, &second, placement);
    alone.Run(first, nullptr, placement);
    other.Run(second, nullptr, placement);
    const int32_t hips = body.Node(kHips);
    EXPECT_LT(Gap(both.local->m_X[hips].t, alone.local->m_X[hips].t), 1e-6f);
    EXPECT_LT(RotationGap(both.local->m_X[hips].q, alone.local->m_X[hips].q), 1e-6f);
    EXPECT_EQ(both.work.m_RootX.t.x, alone.work.m_RootX.t.x);
    for (int32_t bone = 1; bone < kHumanBodyBoneCount; ++bone)
        EXPECT_LT(RotationGap(both.local->m_X[body.Node(bone)].q, other.local->m_X[body.Node(bone)].q), 1e-6f) << bone;
    for (int k = 0; k < kHumanGoalCount; ++k)
        EXPECT_LT(Gap(both.work.m_GoalArray[k].m_X.t, other.work.m_GoalArray[k].m_X.t), 1e-6f) << k;
    EXPECT_EQ(both.work.m_DoFArray[30], second.m_DoFArray[30]);
}

TEST(HumanRetarget, TranslationValuesMoveBonesOnlyWithTranslationFreedom)
{
    // Bones hanging straight from their parent bones, and from nodes of no human bone.
    for (bool extraNodes : {false, true})
    {
        test::SyntheticHumanoidOptions options;
        if (extraNodes)
            options.extraNodeAbove = {kSpine, kChest, kLeftLowerArm, kRightHand, kLeftFoot};
        test::SyntheticHumanoid body(options);
        body.Setup();
        std::mt19937 random(4);
        HumanPose pose = RandomMusclePose(random);
        HumanPose still = pose;
        for (float3& t : still.m_TDoFArray)
            t = float3(0.0f, 0.0f, 0.0f);
        Retarget moved(body), unmoved(body);
        moved.Run(pose, nullptr, XformIdentity());
        unmoved.Run(still, nullptr, XformIdentity());
        // Exact equality is meant: with the freedom off, translation values must not touch a
        // node's position at all.
        for (uint32_t n = 0; n < body.skeleton->m_Count; ++n)
            EXPECT_EQ(Gap(moved.local->m_X[n].t, unmoved.local->m_X[n].t), 0.0f) << n;

        // With the freedom each bone sits at its reference offset plus its value, in units of the
        // human scale, in the parent bone's axes frame.
        body.human->m_HasTDoF = true;
        float3 reference[kHumanTranslationDoFCount];
        SkeletonPose* scratch = body.NewPose();
        HumanComputeTDoFReference(*body.human, *scratch, reference);
        EXPECT_NEAR(reference[0].x, 0.1f, 1e-6f) << "the spine 0.1 above the hips, along the hips' frame";
        SkeletonPose* local = body.NewPose();
        SkeletonPoseCopy(*body.defaultPose, *local);
        // Rotations go in before translations, because the offsets are measured in the parent's
        // axes frame, which turns with the parent.
        HumanSetRotations(*body.human, pose, *local);
        HumanSetTDoF(*body.human, pose, *local, *scratch);
        // Measured on the whole global pose: a metre and more of rounding from the root.
        SkeletonPoseComputeGlobal(*body.skeleton, *local, *scratch);
        for (int32_t i = 0; i < kHumanTranslationDoFCount; ++i)
        {
            const int32_t bone = HumanBoneFromTDoF(i);
            // The parent is the parent human bone, which may be several nodes up when extra nodes
            // lie between.
            const int32_t parent = body.Node(HumanBoneParent(bone));
            const xform& p = scratch->m_X[parent];
            const float3& t = scratch->m_X[body.Node(bone)].t;
            // The inverse of the parent's axes rotation brings the global offset into its frame.
            // With a scale of 1 and a value of 0.02 on x, the offset must be 0.02 longer on x than
            // the reference.
            const float3 d =
                QuatMulVec(QuatConj(HumanBoneToAxesRotation(*body.human, parent, p.q)), float3(t.x - p.t.x, t.y - p.t.y, t.z - p.t.z));
            const float s = body.human->m_Scale;
            const float3& v = pose.m_TDoFArray[i];
            EXPECT_NEAR(d.x - reference[i].x, s * v.x, 5e-5f) << i;
            EXPECT_NEAR(d.y - reference[i].y, s * v.y, 5e-5f) << i;
            EXPECT_NEAR(d.z - reference[i].z, s * v.z, 5e-5f) << i;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
