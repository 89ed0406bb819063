/*
 * Checks the operations on a HumanPose: resetting, copying, masking, adding, accumulating,
 * mirroring and folding. The first test writes random cases as flat floats, runs an external
 * reference script once over all of them and compares its answers in the same order. The tests
 * after it check properties that need no model, such as mirroring twice or subtracting and adding
 * back. The last one sends muscles through the rotations of a synthetic skeleton and reads them
 * back. PoseFloats and Compared share one layout with the script, so a change to it has to be made
 * in all of them.
 */
#include "Modules/Animation/Human/HumanPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/Hand.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Five transforms of 12 floats make 60, two hands of 20 make 100, 55 body muscles make 155, and 21
// translations of 4 make 239. PoseFloats must produce exactly this many.
constexpr int kPoseFloats = 239;

// The numeric value is written into the script's input, so the order is part of the format. A new
// operation goes before Count and also needs a case in RunOperation and in the script.
enum class PoseOperation : int32_t
{
    Reset,
    Clear,
    Zero,
    Copy,
    CopyMuscles,
    CopyMasked,
    ApplyMask,
    Add,
    Sub,
    Weight,
    Accumulate,
    AccumulateEnd,
    BlendMasked,
    AddMasked,
    Mirror,
    Fold,
    Count,
};

// Index 0 is the root and 1 to 4 are the goals, so one loop can walk all five transforms. It
// returns a reference, which callers use for writing as well.
xform& TransformAt(HumanPose& pose, int k) { return k == 0 ? pose.m_RootX : pose.m_GoalArray[k - 1].m_X; }

// The reference's form of a pose: root and goal transforms, fingers, muscles, translations.
std::vector<float> PoseFloats(const HumanPose& pose)
{
    std::vector<float> f;
    HumanPose& p = const_cast<HumanPose&>(pose);
    for (int k = 0; k < 5; ++k)
    {
        const xform& x = TransformAt(p, k);
        for (const float* v : {&x.t.x, &x.q.x, &x.s.x})
            f.insert(f.end(), v, v + 4);
    }
    f.insert(f.end(), pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + kHandDoFCount);
    f.insert(f.end(), pose.m_RightHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray + kHandDoFCount);
    f.insert(f.end(), pose.m_DoFArray, pose.m_DoFArray + kHumanBodyDoFCount);
    for (const float3& t : pose.m_TDoFArray)
        f.insert(f.end(), {t.x, t.y, t.z, t.w});
    return f;
}

// The floats that carry meaning: not the fourth components of translations and scales.
bool Compared(int i)
{
    // A transform takes 12 floats: translation 0 to 3, rotation 4 to 7, scale 8 to 11. Every
    // fourth float is skipped unless it falls in the rotation. Index 7 gives 7 / 4 = 1 and is
    // compared, index 11 gives 2 and is not.
    if (i < 60)
        return i % 4 != 3 || (i % 12) / 4 == 1;
    if (i >= 155)
        return (i - 155) % 4 != 3;
    return true;
}

// Transforms, muscles, fingers and translations are random. Look-at, goal weights, hints and the
// left grab get fixed nonzero values, so that tests can see whether an operation leaves them
// alone. With unitRotations false the quaternions get lengths from 0.2 to 1.5, as in a running
// weighted sum.
HumanPose RandomPose(std::mt19937& random, bool unitRotations = true)
{
    std::uniform_real_distribution<float> value(-1.5f, 1.5f), scale(0.5f, 2.0f), length(0.2f, 1.5f);
    HumanPose pose;
    HumanPoseReset(pose);
    for (int k = 0; k < 5; ++k)
    {
        xform& x = TransformAt(pose, k);
        x.t = float3(value(random), value(random), value(random));
        x.q = test::RandomUnitQuat(random);
        if (!unitRotations)
        {
            const float l = length(random);
            x.q = float4(x.q.x * l, x.q.y * l, x.q.z * l, x.q.w * l);
        }
        x.s = float3(scale(random), scale(random), scale(random), 1.0f);
    }
    for (float& v : pose.m_DoFArray)
        v = value(random);
    for (float& v : pose.m_LeftHandPose.m_DoFArray)
        v = value(random);
    for (float& v : pose.m_RightHandPose.m_DoFArray)
        v = value(random);
    for (float3& t : pose.m_TDoFArray)
        t = float3(value(random), value(random), value(random));
    pose.m_LookAtPosition = float3(1.0f, 2.0f, 3.0f);
    pose.m_LookAtWeight = float4(0.5f, 0.25f, 0.125f, 1.0f);
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.75f;
        goal.m_HintT = float3(4.0f, 5.0f, 6.0f);
    }
    pose.m_LeftHandPose.m_Grab = 0.5f;
    return pose;
}

HumanPoseMask RandomMask(std::mt19937& random)
{
    std::bernoulli_distribution coin(0.5);
    HumanPoseMask mask;
    // Bits 0 to 82: the root is bit 0, muscle i is bit 1 + i, the left fingers are bit 60, and the
    // translations run from 62 to 82. Bit 70, for example, lands in word2 at position 6.
    for (int bit = 0; bit < 83; ++bit)
        if (coin(random))
            (bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2) |= 1u << (bit % 32);
    return mask;
}

// A human mapping every bone but the set of missing ones (node = bone).
struct HumanMapping
{
    explicit HumanMapping(uint32_t mapped)
    {
        for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
            human.m_HumanBoneIndex[bone] = (mapped >> bone) & 1 ? bone : -1;
    }
    operator const Human&() const { return human; }
    Human human;
};

void RunOperation(PoseOperation op, const HumanPoseMask& mask, uint32_t mapped, float weight, const HumanPose& a, HumanPose& b,
                  HumanPose& out)
{
    // Starting from b gives the copying, blending and accumulating cases their destination. The
    // in-place operations replace it with a, while Add, Sub and Weight use it as a separate
    // output.
    out = b;
    switch (op)
    {
        case PoseOperation::Reset:
            out = a;
            HumanPoseReset(out);
            break;
        case PoseOperation::Clear:
            out = a;
            HumanPoseClear(out);
            break;
        case PoseOperation::Zero:
            out = a;
            HumanPoseZero(out);
            break;
        case PoseOperation::Copy: HumanPoseCopy(out, a, false); break;
        case PoseOperation::CopyMuscles: HumanPoseCopy(out, a, true); break;
        case PoseOperation::CopyMasked: HumanPoseCopyMasked(out, a, mask); break;
        case PoseOperation::ApplyMask:
            out = a;
            HumanPoseApplyMask(out, mask);
            break;
        case PoseOperation::Add: HumanPoseAdd(out, a, b); break;
        case PoseOperation::Sub: HumanPoseSub(out, a, b); break;
        case PoseOperation::Weight: HumanPoseWeight(out, a, weight); break;
        case PoseOperation::Accumulate: HumanPoseAccumulate(out, a, weight); break;
        case PoseOperation::AccumulateEnd:
            out = a;
            HumanPoseAccumulateEnd(out, &weight);
            break;
        case PoseOperation::BlendMasked: HumanPoseBlendMasked(out, a, mask, weight); break;
        case PoseOperation::AddMasked: HumanPoseAddMasked(out, a, mask, weight); break;
        case PoseOperation::Mirror:
            out = a;
            HumanPoseMirror(out);
            break;
        case PoseOperation::Fold:
        {
            out = a;
            const HumanMapping human(mapped);
            HumanPoseFoldMissingBones(human, out);
            break;
        }
        case PoseOperation::Count: break;
    }
}

TEST(HumanPose, OperationsAgreeWithThePythonModel)
{
    std::mt19937 random(164);
    const float weights[] = {-0.5f, 0.0f, 0.3f, 0.75f, 1.0f, 1.5f};
    const uint32_t allMapped = (1u << kHumanBodyBoneCount) - 1;
    struct Case
    {
        PoseOperation op;
        HumanPoseMask mask;
        uint32_t mapped;
        float weight;
        HumanPose a, b;
    };
    std::vector<Case> cases;
    for (int32_t op = 0; op < int32_t(PoseOperation::Count); ++op)
        for (int k = 0; k < 12; ++k)
        {
            // Braced initializers are evaluated from left to right, so the draws happen in a fixed
            // order and the cases stay the same on each run.
            Case c{PoseOperation(op), RandomMask(random), allMapped, weights[k % 6], RandomPose(random), RandomPose(random)};
            if (k == 0)
                c.mask = HumanPoseMaskFull();
            if (k == 1)
                c.mask = HumanPoseMask();
            // These two work on unfinished sums, whose rotations are not of unit length.
            // Accumulate adds onto b, so b is the sum there; AccumulateEnd finishes a, so a is
            // replaced too.
            if (c.op == PoseOperation::Accumulate || c.op == PoseOperation::AccumulateEnd)
                c.b = RandomPose(random, false), c.a = c.op == PoseOperation::AccumulateEnd ? RandomPose(random, false) : c.a;
            // Folding sees every combination of the five bones it stands in for.
            for (int32_t bone : {kNeck, kUpperChest, kChest, kLeftShoulder, kRightShoulder})
                if (std::bernoulli_distribution(0.5)(random))
                    c.mapped &= ~(1u << bone);
            cases.push_back(c);
        }
    test::ReferenceBytes input;
    for (const Case& c : cases)
    {
        // The record is the operation, three mask words, the mapped bones and the weight, followed
        // by the floats of a and b. The script has to read it in this order.
        input.Int(int32_t(c.op)).Raw(&c.mask.word0, 4).Raw(&c.mask.word1, 4).Raw(&c.mask.word2, 4).Raw(&c.mapped, 4).Float(c.weight);
        const std::vector<float> a = PoseFloats(c.a), b = PoseFloats(c.b);
        input.Raw(a.data(), 4 * a.size()).Raw(b.data(), 4 * b.size());
    }
    test::ReferenceReader reference(test::RunReference(MORIX_HUMAN_POSE_REFERENCE_SCRIPT, "ops", input.Bytes()));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        Case& c = cases[i];
        HumanPose out;
        RunOperation(c.op, c.mask, c.mapped, c.weight, c.a, c.b, out);
        const std::vector<float> actual = PoseFloats(out);
        std::vector<float> expected(kPoseFloats);
        reference.Read(expected.data(), 4 * kPoseFloats);
        int reported = 0;
        for (int f = 0; f < kPoseFloats; ++f)
        {
            if (!Compared(f))
                continue;
            // Absolute up to a magnitude of 1 and relative above: an expected value of 3 allows
            // 6e-5.
            const float tolerance = 2e-5f * std::max(1.0f, std::fabs(expected[f]));
            if (std::fabs(actual[f] - expected[f]) > tolerance && reported++ < 4)
                ADD_FAILURE() << "operation " << int32_t(c.op) << " case " << i << " float " << f << ": " << actual[f] << " against "
                              << expected[f];
        }
    }
    // Leftover output would mean that script and test disagree about the number of cases or the
    // layout.
    EXPECT_TRUE(reference.AtEnd());
}

void ExpectSamePose(const HumanPose& actual, const HumanPose& expected, float tolerance, const std::string& where)
{
    const std::vector<float> a = PoseFloats(actual), e = PoseFloats(expected);
    int reported = 0;
    for (int f = 0; f < kPoseFloats; ++f)
        if (Compared(f) && std::fabs(a[f] - e[f]) > tolerance && reported++ < 4)
            ADD_FAILURE() << where << " float " << f << ": " << a[f] << " against " << e[f];
}

// q and -q are one rotation.
void AlignRotations(HumanPose& pose, const HumanPose& like)
{
    for (int k = 0; k < 5; ++k)
    {
        float4& q = TransformAt(pose, k).q;
        const float4& r = TransformAt(const_cast<HumanPose&>(like), k).q;
        // A negative dot product means the two quaternions lie on opposite hemispheres. Flipping
        // the sign keeps the rotation and makes a comparison by component possible.
        if (q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w < 0.0f)
            q = float4(-q.x, -q.y, -q.z, -q.w);
    }
}

TEST(HumanPose, MirroringTwiceGivesThePoseBack)
{
    std::mt19937 random(2);
    for (int k = 0; k < 20; ++k)
    {
        const HumanPose pose = RandomPose(random);
        HumanPose mirrored = pose;
        HumanPoseMirror(mirrored);
        // Look-at and goal weights are not mirrored. Muscles change places with their counterpart,
        // here 21 with 29, and translation 5 takes the value of 9 with x negated.
        EXPECT_EQ(mirrored.m_LookAtPosition.x, pose.m_LookAtPosition.x);
        EXPECT_EQ(mirrored.m_GoalArray[0].m_WeightT, pose.m_GoalArray[0].m_WeightT);
        EXPECT_EQ(mirrored.m_DoFArray[21], pose.m_DoFArray[29]);
        EXPECT_EQ(mirrored.m_DoFArray[15], pose.m_DoFArray[15]) << "the eyes' down-up stays";
        EXPECT_EQ(mirrored.m_TDoFArray[5].x, -pose.m_TDoFArray[9].x);
        HumanPoseMirror(mirrored);
        AlignRotations(mirrored, pose);
        ExpectSamePose(mirrored, pose, 1e-6f, "pose " + std::to_string(k));
    }
}

TEST(HumanPose, SubThenAddGivesThePoseBack)
{
    std::mt19937 random(3);
    for (int k = 0; k < 10; ++k)
    {
        const HumanPose a = RandomPose(random);
        HumanPose b = RandomPose(random);
        HumanPose zero;
        // A pose minus itself is the neutral difference: zero translation and muscles, the
        // identity rotation up to sign, and a scale of 1 rather than 0.
        HumanPoseSub(zero, a, a);
        for (int t = 0; t < 5; ++t)
        {
            const xform& x = TransformAt(zero, t);
            EXPECT_NEAR(std::fabs(x.q.w), 1.0f, 1e-6f);
            EXPECT_NEAR(x.t.x * x.t.x + x.t.y * x.t.y + x.t.z * x.t.z, 0.0f, 1e-12f);
            EXPECT_EQ(x.s.y, 1.0f);
        }
        EXPECT_EQ(zero.m_DoFArray[40], 0.0f);
        EXPECT_EQ(zero.m_TDoFArray[20].z, 0.0f);
        for (int t = 0; t < 5; ++t)
            TransformAt(b, t).s = float3(1.0f, 1.0f, 1.0f, 1.0f);
        HumanPose delta, back;
        HumanPoseSub(delta, a, b);
        // The base comes first and the difference second. Rotations do not commute, so the two
        // arguments are not interchangeable.
        HumanPoseAdd(back, b, delta);
        for (int t = 0; t < 5; ++t)
        {
            const xform& x = TransformAt(back, t);
            const xform& e = TransformAt(const_cast<HumanPose&>(a), t);
            EXPECT_NEAR(x.t.x, e.t.x, 1e-5f);
            EXPECT_NEAR(x.t.z, e.t.z, 1e-5f);
            const float dot = x.q.x * e.q.x + x.q.y * e.q.y + x.q.z * e.q.z + x.q.w * e.q.w;
            EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
        }
        EXPECT_NEAR(back.m_DoFArray[7], a.m_DoFArray[7], 1e-6f);
    }
}

TEST(HumanPose, AccumulatingFillsMissingWeightWithTheIdentity)
{
    std::mt19937 random(4);
    HumanPose pose = RandomPose(random);
    // On the identity's side, so that the filled sum is the nlerp from the identity.
    for (int k = 0; k < 5; ++k)
    {
        float4& q = TransformAt(pose, k).q;
        if (q.w < 0.0f)
            q = float4(-q.x, -q.y, -q.z, -q.w);
    }
    for (float weight : {0.25f, 1.0f, 0.0f})
    {
        HumanPose acc;
        // The sum has to start from all-zero rotations. Starting from the identity would count it
        // with a weight of 1 that the test never passed in.
        HumanPoseZero(acc);
        EXPECT_EQ(acc.m_RootX.q.w, 0.0f);
        HumanPoseAccumulate(acc, pose, weight);
        HumanPoseAccumulateEnd(acc, &weight);
        for (int k = 0; k < 5; ++k)
        {
            const float4& q = TransformAt(pose, k).q;
            // The missing weight 1 - weight goes to the identity, whose only nonzero component is
            // w. For a weight of 0.25 and a q with x 0.8 and w 0.6, that gives x 0.2 and w 0.15 +
            // 0.75 = 0.9 before normalizing.
            const float4 e(q.x * weight, q.y * weight, q.z * weight, q.w * weight + (1.0f - weight));
            const float n = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z + e.w * e.w);
            const float4& got = TransformAt(acc, k).q;
            EXPECT_NEAR(got.x, e.x / n, 1e-6f) << weight;
            EXPECT_NEAR(got.y, e.y / n, 1e-6f) << weight;
            EXPECT_NEAR(got.w, e.w / n, 1e-6f) << weight;
        }
        EXPECT_NEAR(acc.m_DoFArray[3], weight * pose.m_DoFArray[3], 1e-6f);
        EXPECT_NEAR(acc.m_TDoFArray[3].y, weight * pose.m_TDoFArray[3].y, 1e-6f);
    }
    // A second pose on the other hemisphere is flipped onto the first.
    HumanPose acc;
    HumanPoseZero(acc);
    HumanPose flipped = pose;
    flipped.m_RootX.q = float4(-pose.m_RootX.q.x, -pose.m_RootX.q.y, -pose.m_RootX.q.z, -pose.m_RootX.q.w);
    // Without the flip the two halves would cancel to a zero quaternion, though both stand for the
    // same rotation.
    HumanPoseAccumulate(acc, pose, 0.5f);
    HumanPoseAccumulate(acc, flipped, 0.5f);
    const float one = 1.0f;
    HumanPoseAccumulateEnd(acc, &one);
    EXPECT_NEAR(acc.m_RootX.q.x, pose.m_RootX.q.x, 1e-6f);
    EXPECT_NEAR(acc.m_RootX.q.w, pose.m_RootX.q.w, 1e-6f);
}

TEST(HumanPose, MaskedBlendAndCopyRows)
{
    std::mt19937 random(5);
    const HumanPose src = RandomPose(random);
    const HumanPose dst = RandomPose(random);
    const HumanPoseMask mask = RandomMask(random);
    HumanPose unchanged = dst;
    HumanPoseBlendMasked(unchanged, src, mask, 0.0f);
    EXPECT_EQ(std::memcmp(&unchanged, &dst, sizeof(HumanPose)), 0);
    HumanPose copied = dst;
    // A weight of 1.5 must act like 1: the results are compared exactly with the source, so
    // neither overshoot nor rounding from a blend is allowed.
    HumanPoseBlendMasked(copied, src, mask, 1.5f);
    for (int i = 0; i < kHumanBodyDoFCount; ++i)
        EXPECT_EQ(copied.m_DoFArray[i], mask.Test(1 + i) ? src.m_DoFArray[i] : dst.m_DoFArray[i]) << i;
    EXPECT_EQ(copied.m_RootX.q.x, mask.Test(0) ? src.m_RootX.q.x : dst.m_RootX.q.x);
    EXPECT_EQ(copied.m_TDoFArray[0].y, mask.Test(62) ? src.m_TDoFArray[0].y : dst.m_TDoFArray[0].y);

    // Only bit 60: the left fingers, every other value 0, every transform the identity.
    HumanPoseMask leftFingers;
    leftFingers.word1 = 1u << (60 - 32);
    HumanPose left = dst;
    // Unlike the blend, this copy does not keep the destination where the mask is off: unselected
    // muscles become 0 and unselected transforms the identity.
    HumanPoseCopyMasked(left, src, leftFingers);
    for (int i = 0; i < kHandDoFCount; ++i)
    {
        EXPECT_EQ(left.m_LeftHandPose.m_DoFArray[i], src.m_LeftHandPose.m_DoFArray[i]);
        EXPECT_EQ(left.m_RightHandPose.m_DoFArray[i], 0.0f);
    }
    for (float v : left.m_DoFArray)
        EXPECT_EQ(v, 0.0f);
    for (int k = 0; k < 5; ++k)
    {
        const xform& x = TransformAt(left, k);
        EXPECT_EQ(x.q.w, 1.0f);
        EXPECT_EQ(x.t.x, 0.0f);
        EXPECT_EQ(x.s.x, 1.0f);
    }
    EXPECT_EQ(left.m_TDoFArray[3].x, 0.0f);
}

TEST(HumanPose, ResetClearAndZeroTouchTheirFields)
{
    std::mt19937 random(6);
    HumanPose pose = RandomPose(random);
    pose.m_LeftHandPose.m_Override = 0.5f;
    HumanPose cleared = pose;
    // Clear makes transforms and muscles neutral but keeps look-at, hints and the hand's override.
    HumanPoseClear(cleared);
    EXPECT_EQ(cleared.m_GoalArray[2].m_X.q.w, 1.0f);
    EXPECT_EQ(cleared.m_LeftHandPose.m_DoFArray[4], 0.0f);
    EXPECT_EQ(cleared.m_LookAtWeight.x, pose.m_LookAtWeight.x);
    EXPECT_EQ(cleared.m_GoalArray[2].m_HintT.y, pose.m_GoalArray[2].m_HintT.y);
    EXPECT_EQ(cleared.m_LeftHandPose.m_Override, 0.5f);
    HumanPose zero = pose;
    // Zero is the start of a weighted sum: rotations become all 0 while scales are 1.
    HumanPoseZero(zero);
    EXPECT_EQ(zero.m_RootX.q.w, 0.0f);
    EXPECT_EQ(zero.m_GoalArray[3].m_X.s.z, 1.0f);
    HumanPose reset = pose;
    // Reset goes furthest and also clears look-at, goal weights, hints, grab and override.
    HumanPoseReset(reset);
    EXPECT_EQ(reset.m_LookAtWeight.x, 0.0f);
    EXPECT_EQ(reset.m_GoalArray[1].m_WeightT, 0.0f);
    EXPECT_EQ(reset.m_GoalArray[1].m_HintT.x, 0.0f);
    EXPECT_EQ(reset.m_LeftHandPose.m_Override, 0.0f);
    EXPECT_EQ(reset.m_LeftHandPose.m_Grab, 0.0f);
    EXPECT_EQ(reset.m_RightHandPose.m_GrabX.q.w, 1.0f);
    HumanPose copy = RandomPose(random);
    // The muscles and fingers are copied and the root stays; the inequality holds because the two
    // poses were drawn independently.
    HumanPoseCopy(copy, pose, true);
    EXPECT_NE(copy.m_RootX.t.x, pose.m_RootX.t.x);
    EXPECT_EQ(copy.m_RightHandPose.m_DoFArray[9], pose.m_RightHandPose.m_DoFArray[9]);
}

TEST(HumanPose, FoldingMovesMissingBonesValues)
{
    HumanPose pose;
    HumanPoseReset(pose);
    // Each muscle gets its own value, from 1.00 up in steps of 0.01, so a value taken from the
    // wrong muscle changes the result.
    for (int i = 0; i < kHumanBodyDoFCount; ++i)
        pose.m_DoFArray[i] = 1.0f + 0.01f * float(i);
    const float* m0 = pose.m_DoFArray;
    const uint32_t all = (1u << kHumanBodyBoneCount) - 1;
    // Without upper chest and chest: half the upper chest reaches the spine with the chest.
    HumanPose folded = pose;
    HumanPoseFoldMissingBones(HumanMapping(all & ~(1u << kUpperChest) & ~(1u << kChest)), folded);
    for (int i = 0; i < 3; ++i)
    {
        // For i = 0 the spine gets 1.00 + 1.03 + 0.5 * 1.06 = 2.56. The bones that gave their
        // values away end at exactly 0, so nothing is counted twice.
        EXPECT_FLOAT_EQ(folded.m_DoFArray[i], m0[i] + m0[3 + i] + 0.5f * m0[6 + i]);
        EXPECT_EQ(folded.m_DoFArray[3 + i], 0.0f);
        EXPECT_EQ(folded.m_DoFArray[6 + i], 0.0f);
    }
    // Without a neck the head takes its values; without the left shoulder the arm part of it.
    folded = pose;
    HumanPoseFoldMissingBones(HumanMapping(all & ~(1u << kNeck) & ~(1u << kLeftShoulder)), folded);
    EXPECT_FLOAT_EQ(folded.m_DoFArray[13], m0[13] + m0[10]);
    EXPECT_EQ(folded.m_DoFArray[10], 0.0f);
    // The arm takes a different fraction for each axis: 1.39 + 0.15 * 1.37 = 1.5955 here and 1.40
    // + 0.28125 * 1.38 = 1.788125 in the next line.
    EXPECT_FLOAT_EQ(folded.m_DoFArray[39], m0[39] + 0.15f * m0[37]);
    EXPECT_FLOAT_EQ(folded.m_DoFArray[40], m0[40] + 0.28125f * m0[38]);
    EXPECT_EQ(folded.m_DoFArray[37], 0.0f);
    EXPECT_EQ(folded.m_DoFArray[46], m0[46]);
    // With all bones mapped nothing moves.
    folded = pose;
    HumanPoseFoldMissingBones(HumanMapping(all), folded);
    EXPECT_EQ(std::memcmp(folded.m_DoFArray, pose.m_DoFArray, sizeof(pose.m_DoFArray)), 0);
}

TEST(HumanPose, RotationsFromMusclesReadBackAndLeaveTheHips)
{
    test::SyntheticHumanoid body;
    body.Setup();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.9f, 0.9f);
    for (int trial = 0; trial < 10; ++trial)
    {
        HumanPose pose, back;
        HumanPoseReset(pose);
        HumanPoseReset(back);
        for (float& v : pose.m_DoFArray)
            v = value(random);
        for (float& v : pose.m_RightHandPose.m_DoFArray)
            v = value(random);
        SkeletonPose* local = body.NewPose();
        SkeletonPoseCopy(*body.defaultPose, *local);
        // A unit quaternion, since 0.6 and 0.8 square to 0.36 and 0.64. It is set by hand so that
        // the exact check after HumanSetRotations shows that the muscles do not write the hips.
        local->m_X[body.Node(kHips)].q = float4(0.0f, 0.6f, 0.0f, 0.8f);
        HumanSetRotations(*body.human, pose, *local);
        EXPECT_EQ(local->m_X[body.Node(kHips)].q.y, 0.6f);
        HumanGetDoF(*body.human, *local, back);
        for (int i = 0; i < kHumanBodyDoFCount; ++i)
            EXPECT_NEAR(back.m_DoFArray[i], pose.m_DoFArray[i], 2e-4f) << "muscle " << i << " trial " << trial;
        for (int i = 0; i < kHandDoFCount; ++i)
            EXPECT_NEAR(back.m_RightHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i], 2e-4f) << i;
    }
    // A human without hands leaves the fingers' nodes alone.
    body.human->m_HasLeftHand = false;
    HumanPose pose;
    HumanPoseReset(pose);
    pose.m_LeftHandPose.m_DoFArray[0] = 0.8f;
    // The pose is left as NewPose made it, so a w of exactly 1 afterwards shows that the finger
    // muscle of 0.8 was not applied.
    SkeletonPose* local = body.NewPose();
    HumanSetRotations(*body.human, pose, *local);
    EXPECT_EQ(local->m_X[body.human->m_LeftHand->m_HandBoneIndex[0]].q.w, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
