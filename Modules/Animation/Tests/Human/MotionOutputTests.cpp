/*
 * Runs the motion record operations on seeded random records and compares the results, float by
 * float, with a Python script; further tests pin down edge cases by hand. One flattening of a
 * record into floats serves both the stream sent to the script and the comparison, so the two
 * sides must agree on its order. A blend takes three steps: clear the accumulator, add each input
 * with its weight, then end with the total weight. The root flag, the humanoid flag and the mask
 * together select which parts of a record an operation touches.
 */
#include "Modules/Animation/Human/MotionOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{

// The numeric values go to the script as the operation code, so reordering them breaks the
// agreement with it. Count is the loop bound of the test and is not sent as an operation.
enum class MotionOperation : int32_t
{
    Copy,
    Blend,
    Lerp,
    Reset,
    ResetDeltas,
    ClearForBlend,
    GetDeltaX,
    SetDeltaX,
    Count,
};

xform MotionOutput::*const kTransforms[] = {
    &MotionOutput::m_RootLocalX,     &MotionOutput::m_MotionX,         &MotionOutput::m_MotionStartX,
    &MotionOutput::m_MotionStopX,    &MotionOutput::m_LeftFootGoalX,   &MotionOutput::m_RightFootGoalX,
    &MotionOutput::m_LeftFootDeltaX, &MotionOutput::m_RightFootDeltaX, &MotionOutput::m_ExtraX};

// The reference's form of a record (see MotionOutputReference.py).
std::vector<float> RecordFloats(const MotionOutput& r)
{
    // The result has 123 floats: the delta time, two vectors of 4, nine transforms of 12 and six
    // scalars. Transform n of the table above starts at float 9 + 12 n, so a failure reported at
    // float 25 is the x of the rotation of m_MotionX (9 + 12 + 4).
    std::vector<float> f{r.m_DeltaTime};
    for (const float4* v : {&r.m_Velocity, &r.m_AngularVelocity})
        f.insert(f.end(), {v->x, v->y, v->z, v->w});
    for (xform MotionOutput::*x : kTransforms)
    {
        const xform& t = r.*x;
        f.insert(f.end(), {t.t.x, t.t.y, t.t.z, t.t.w, t.q.x, t.q.y, t.q.z, t.q.w, t.s.x, t.s.y, t.s.z, t.s.w});
    }
    f.insert(f.end(),
             {r.m_LeftFootSpeedT, r.m_LeftFootSpeedQ, r.m_RightFootSpeedT, r.m_RightFootSpeedQ, r.m_GravityWeight, r.m_RootXZWeight});
    return f;
}

float4 RandomQuat(std::mt19937& random)
{
    std::normal_distribution<float> n;
    float4 q(n(random), n(random), n(random), n(random));
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return float4(q.x / l, q.y / l, q.z / l, q.w / l);
}

MotionOutput RandomRecord(std::mt19937& random)
{
    std::uniform_real_distribution<float> u(-2.0f, 2.0f), positive(0.1f, 3.0f), unit(0.0f, 1.0f);
    MotionOutput r;
    // About one record in ten gets a delta time of zero, the case in which a delta cannot be
    // divided by the time. The others lie between 0.005 and 0.15.
    r.m_DeltaTime = unit(random) < 0.1f ? 0.0f : positive(random) * 0.05f;
    r.m_Velocity = float4(u(random), u(random), u(random), u(random));
    r.m_AngularVelocity = float4(u(random), u(random), u(random), u(random));
    for (xform MotionOutput::*x : kTransforms)
    {
        xform& t = r.*x;
        // The fourth component is random too, so that an operation which copies it can be told
        // from one which leaves it out of a sum.
        t.t = float3(u(random), u(random), u(random), u(random));
        t.q = RandomQuat(random);
        t.s = float3(positive(random), positive(random), positive(random), positive(random));
    }
    for (float* v : {&r.m_LeftFootSpeedT, &r.m_LeftFootSpeedQ, &r.m_RightFootSpeedT, &r.m_RightFootSpeedQ})
        *v = positive(random);
    r.m_GravityWeight = unit(random);
    r.m_RootXZWeight = unit(random);
    return r;
}

// Builds a mask from bit 0 of the first word and bits 24 and 25 of the second. The constant bits
// all lie elsewhere, so an operation that tests a whole word instead of its own bit would give a
// wrong selection. MaskOf(true, true, false) has a second word of 0x01F0F0F0.
HumanPoseMask MaskOf(bool root, bool left, bool right)
{
    HumanPoseMask mask;
    mask.word0 = root ? 1u : 0u;
    mask.word1 = (left ? 1u << 24 : 0u) | (right ? 1u << 25 : 0u) | 0x00F0F0F0u;
    mask.word2 = 0x5u;
    return mask;
}

// The record a is both the target and, for the operations that read it, a source. The single
// weight is the lerp weight or, for a blend, the total given at its end; the list holds the
// weights of the separate inputs.
struct Case
{
    MotionOperation op;
    bool root;
    bool humanoid;
    HumanPoseMask mask;
    float weight;
    std::vector<float> weights;
    MotionOutput a;
    std::vector<MotionOutput> inputs;
};

// Works on the case's own record and changes it, so the case must be written to the script's
// stream beforehand. Reading the delta returns the 12 floats of one transform; the other
// operations return the whole record.
std::vector<float> RunCase(Case& c)
{
    MotionOutput& a = c.a;
    switch (c.op)
    {
        case MotionOperation::Copy: MotionOutputCopy(a, c.inputs[0], c.root, c.humanoid, c.mask); break;
        case MotionOperation::Blend:
            MotionOutputClearForBlend(a);
            for (size_t i = 0; i < c.inputs.size(); ++i)
                MotionOutputBlendAdd(a, c.inputs[i], c.root, c.humanoid, c.mask, c.weights[i]);
            MotionOutputBlendEnd(a, c.root, c.humanoid, c.mask, c.weight);
            break;
        case MotionOperation::Lerp: MotionOutputLerp(a, c.inputs[0], c.root, c.humanoid, c.mask, c.weight); break;
        case MotionOperation::Reset: MotionOutputReset(a); break;
        case MotionOperation::ResetDeltas: MotionOutputResetDeltas(a); break;
        case MotionOperation::ClearForBlend: MotionOutputClearForBlend(a); break;
        case MotionOperation::GetDeltaX:
        {
            const xform x = MotionOutputGetDeltaX(a);
            return {x.t.x, x.t.y, x.t.z, x.t.w, x.q.x, x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z, x.s.w};
        }
        case MotionOperation::SetDeltaX: MotionOutputSetDeltaX(a, c.inputs[0].m_MotionX); break;
        case MotionOperation::Count: break;
    }
    return RecordFloats(a);
}

TEST(MotionOutput, OperationsAgreeWithThePythonModelForEverySelection)
{
    std::mt19937 random(115);
    // Covers both sides of the 0 to 1 range, its ends, two inner values and a weight that is not a
    // number.
    const float lerpWeights[] = {-0.25f, 0.0f, 0.3f, 0.75f, 1.0f, 1.5f, NAN};
    std::vector<Case> cases;
    for (int32_t op = 0; op < int32_t(MotionOperation::Count); ++op)
        for (int selection = 0; selection < 32; ++selection)
            for (int k = 0; k < 2; ++k)
            {
                Case c{MotionOperation(op),
                       (selection & 1) != 0,
                       (selection & 2) != 0,
                       MaskOf((selection & 4) != 0, (selection & 8) != 0, (selection & 16) != 0),
                       0.0f,
                       {},
                       RandomRecord(random),
                       {}};
                // A blend gets one to four inputs. The other operations get one even if they do
                // not read it, which keeps the stream's form the same for all of them.
                const int inputs = c.op == MotionOperation::Blend ? 1 + int(random() % 4) : 1;
                float sum = 0.0f;
                for (int i = 0; i < inputs; ++i)
                {
                    c.inputs.push_back(RandomRecord(random));
                    c.weights.push_back(std::uniform_real_distribution<float>(0.01f, 0.8f)(random));
                    sum += c.weights.back();
                }
                // The end of a blend takes its total separately from the weights added, and the
                // cases pull the two apart. With k = 0 the total is the true sum; with k = 1 it is
                // zero for selections divisible by 3 and half the sum for the rest. Inputs of 0.4
                // and 0.6 thus end with 1.0, 0 or 0.5.
                if (c.op == MotionOperation::Blend)
                    c.weight = k == 0 ? sum : (selection % 3 == 0 ? 0.0f : 0.5f * sum);
                else
                    c.weight = lerpWeights[(selection + 7 * k) % 7];
                // Sign alignment must meet quaternions of both hemispheres.
                if (k == 1)
                    for (MotionOutput& input : c.inputs)
                        for (xform MotionOutput::*x : kTransforms)
                            (input.*x).q = float4(-(input.*x).q.x, -(input.*x).q.y, -(input.*x).q.z, -(input.*x).q.w);
                cases.push_back(c);
            }
    test::ReferenceBytes input;
    for (const Case& c : cases)
    {
        input.Int(int32_t(c.op)).Int(c.root ? 1 : 0).Int(c.humanoid ? 1 : 0);
        input.Raw(&c.mask.word0, 4).Raw(&c.mask.word1, 4).Raw(&c.mask.word2, 4).Float(c.weight).Int(int32_t(c.inputs.size()));
        input.Raw(c.weights.data(), 4 * c.weights.size());
        const std::vector<float> a = RecordFloats(c.a);
        input.Raw(a.data(), 4 * a.size());
        for (const MotionOutput& r : c.inputs)
        {
            const std::vector<float> f = RecordFloats(r);
            input.Raw(f.data(), 4 * f.size());
        }
    }
    test::ReferenceReader reference(test::RunReference(MORIX_MOTION_OUTPUT_REFERENCE_SCRIPT, "ops", input.Bytes()));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        Case& c = cases[i];
        const std::vector<float> actual = RunCase(c);
        // The size follows the result just computed, 12 or 123 floats. The script has to write the
        // same number for that operation, or the cases after it are read out of step.
        std::vector<float> expected(actual.size());
        reference.Read(expected.data(), 4 * expected.size());
        int reported = 0;
        for (size_t f = 0; f < actual.size(); ++f)
        {
            // Absolute up to a magnitude of 1 and relative above it: an expected value of 100
            // allows 0.002. The negated comparison below makes a NaN result fail, where a plain
            // "greater than" would let it pass.
            const float tolerance = 2e-5f * std::max(1.0f, std::fabs(expected[f]));
            if (!(std::fabs(actual[f] - expected[f]) <= tolerance) && reported++ < 4)
                ADD_FAILURE() << "operation " << int32_t(c.op) << " case " << i << " root " << c.root << " humanoid " << c.humanoid
                              << " mask " << c.mask.word0 << "/" << c.mask.word1 << " float " << f << ": " << actual[f] << " against "
                              << expected[f];
        }
    }
    EXPECT_TRUE(reference.AtEnd());
}

// Compares component by component without aligning signs, so -q does not pass for q. Tests that
// use it also fix which of the two the operation returns.
void ExpectQuat(const float4& q, float x, float y, float z, float w, const std::string& where, float tolerance = 1e-5f)
{
    EXPECT_NEAR(q.x, x, tolerance) << where;
    EXPECT_NEAR(q.y, y, tolerance) << where;
    EXPECT_NEAR(q.z, z, tolerance) << where;
    EXPECT_NEAR(q.w, w, tolerance) << where;
}

MotionOutput IdentityRecord()
{
    MotionOutput r;
    MotionOutputReset(r);
    return r;
}

TEST(MotionOutput, OppositeQuaternionsBlendToTheRotationNotToZero)
{
    MotionOutput a = IdentityRecord(), b = IdentityRecord(), acc;
    const float s = std::sqrt(0.5f);
    // A quarter turn about Y, and the same rotation with its sign reversed. Summed as they stand
    // at half weight each they would cancel to zero, which cannot be normalised. The result is
    // expected in the sign of the first input.
    a.m_MotionX.q = float4(0.0f, s, 0.0f, s);
    b.m_MotionX.q = float4(0.0f, -s, 0.0f, -s);
    MotionOutputClearForBlend(acc);
    MotionOutputBlendAdd(acc, a, true, false, HumanPoseMask(), 0.5f);
    MotionOutputBlendAdd(acc, b, true, false, HumanPoseMask(), 0.5f);
    MotionOutputBlendEnd(acc, true, false, HumanPoseMask(), 1.0f);
    ExpectQuat(acc.m_MotionX.q, 0.0f, s, 0.0f, s, "q with -q");
}

TEST(MotionOutput, ASingleInputBelowFullWeightRotatesAndMovesOnlyPartly)
{
    MotionOutput input = IdentityRecord(), acc;
    input.m_MotionX.q = float4(0.0f, 0.0f, 1.0f, 0.0f); // half a turn about z
    input.m_MotionX.t = float3(2.0f, -1.0f, 4.0f, 7.0f);
    input.m_GravityWeight = 0.6f;
    MotionOutputClearForBlend(acc);
    MotionOutputBlendAdd(acc, input, true, false, HumanPoseMask(), 0.3f);
    MotionOutputBlendEnd(acc, true, false, HumanPoseMask(), 0.3f);
    // normalise((0, 0, 0.3, 0) + (0, 0, 0, 0.7)).
    const float l = std::sqrt(0.09f + 0.49f);
    // The weight missing up to 1 goes to the identity. The outcome is a turn of 2 atan(3 / 7),
    // about 46 degrees, and not the 54 degrees that 0.3 of half a turn would be.
    ExpectQuat(acc.m_MotionX.q, 0.0f, 0.0f, 0.3f / l, 0.7f / l, "partial rotation");
    // The translation is a plain weighted sum, 2 * 0.3 = 0.6, and is not divided by the total. The
    // gravity weight is: 0.6 * 0.3 = 0.18, and 0.18 / 0.3 gives 0.6 again.
    EXPECT_NEAR(acc.m_MotionX.t.x, 0.6f, 1e-6f);
    EXPECT_NEAR(acc.m_MotionX.t.y, -0.3f, 1e-6f);
    EXPECT_NEAR(acc.m_MotionX.t.z, 1.2f, 1e-6f);
    // The input holds 7 here, so a sum over four components would leave 2.1.
    EXPECT_EQ(acc.m_MotionX.t.w, 0.0f) << "the fourth component is not summed";
    EXPECT_NEAR(acc.m_GravityWeight, 0.6f, 1e-6f) << "the gravity weight is divided by the total";
}

TEST(MotionOutput, AnUnselectedFootStaysAsCleared)
{
    std::mt19937 random(57);
    MotionOutput input = RandomRecord(random), acc;
    const HumanPoseMask leftOnly = MaskOf(true, true, false);
    MotionOutputClearForBlend(acc);
    // Set after the clear and different from the input's random value, so a write by the add or
    // the end step would show.
    acc.m_DeltaTime = 0.25f;
    MotionOutputBlendAdd(acc, input, false, true, leftOnly, 0.7f);
    MotionOutputBlendEnd(acc, false, true, leftOnly, 0.7f);
    for (const xform* x : {&acc.m_RightFootGoalX, &acc.m_RightFootDeltaX})
    {
        EXPECT_EQ(x->t.x, 0.0f);
        EXPECT_EQ(x->t.z, 0.0f);
        // A cleared rotation is four zeros, not the identity. A foot that was not selected keeps
        // that value even after the end step, with a scale of 1.
        ExpectQuat(x->q, 0.0f, 0.0f, 0.0f, 0.0f, "right foot", 0.0f);
        EXPECT_EQ(x->s.y, 1.0f);
    }
    EXPECT_EQ(acc.m_RightFootSpeedT, 0.0f);
    EXPECT_EQ(acc.m_RightFootSpeedQ, 0.0f);
    EXPECT_GT(acc.m_LeftFootSpeedT, 0.0f);
    EXPECT_EQ(acc.m_DeltaTime, 0.25f) << "the delta time is never mixed";
}

TEST(MotionOutput, FootSpeedsTakeTheMaximumWhateverTheWeight)
{
    MotionOutput slow = IdentityRecord(), fast = IdentityRecord(), acc;
    slow.m_LeftFootSpeedT = 1.0f, slow.m_RightFootSpeedQ = 0.5f;
    fast.m_LeftFootSpeedT = 9.0f, fast.m_RightFootSpeedQ = 4.0f;
    const HumanPoseMask mask = MaskOf(true, true, true);
    MotionOutputClearForBlend(acc);
    // A weighted mean would give 0.99 * 1 + 0.01 * 9 = 1.08 for the left foot. The 9 expected
    // below shows that the weight plays no part in the speeds.
    MotionOutputBlendAdd(acc, slow, false, true, mask, 0.99f);
    MotionOutputBlendAdd(acc, fast, false, true, mask, 0.01f);
    MotionOutputBlendEnd(acc, false, true, mask, 1.0f);
    EXPECT_EQ(acc.m_LeftFootSpeedT, 9.0f);
    EXPECT_EQ(acc.m_RightFootSpeedQ, 4.0f);
}

TEST(MotionOutput, LerpAtOrAboveOneCopiesAndKeepsTheDeltaTime)
{
    std::mt19937 random(15);
    for (float weight : {1.0f, 1.5f, NAN})
    {
        MotionOutput a = RandomRecord(random), b = RandomRecord(random);
        a.m_DeltaTime = 0.125f;
        const MotionOutput before = a;
        // With the root flag off, the humanoid flag and the mask's root bit together still select
        // the motion transform. NaN is expected on the copying side along with 1 and 1.5, and the
        // exact comparisons below hold for a copy, not for a blend that comes close.
        MotionOutputLerp(a, b, false, true, MaskOf(true, false, true), weight);
        EXPECT_EQ(a.m_DeltaTime, 0.125f) << weight;
        EXPECT_EQ(a.m_MotionX.q.x, b.m_MotionX.q.x) << weight;
        EXPECT_EQ(a.m_RightFootGoalX.t.y, b.m_RightFootGoalX.t.y) << weight;
        EXPECT_EQ(a.m_LeftFootGoalX.t.y, before.m_LeftFootGoalX.t.y) << "the left foot is not selected";
    }
}

TEST(MotionOutput, AZeroTotalLeavesTheWeightsUndividedAndFillsIdentity)
{
    MotionOutput acc;
    MotionOutputClearForBlend(acc);
    acc.m_GravityWeight = 0.4f;
    acc.m_RootXZWeight = 0.3f;
    const HumanPoseMask mask = MaskOf(true, true, true);
    // Nothing was added, so the cleared rotations are still zero and the identity receives the
    // whole missing weight of 1. The two scalar weights must skip the division, since 0.4 / 0
    // would be infinite.
    MotionOutputBlendEnd(acc, false, true, mask, 0.0f);
    EXPECT_EQ(acc.m_GravityWeight, 0.4f);
    EXPECT_EQ(acc.m_RootXZWeight, 0.3f);
    for (xform MotionOutput::*x : kTransforms)
        ExpectQuat((acc.*x).q, 0.0f, 0.0f, 0.0f, 1.0f, "identity fill");
}

TEST(MotionOutput, BothFlagsClearTouchNothing)
{
    std::mt19937 random(3);
    const MotionOutput source = RandomRecord(random);
    MotionOutput a = RandomRecord(random);
    const std::vector<float> before = RecordFloats(a);
    const HumanPoseMask full = MaskOf(true, true, true);
    // The mask selects all parts here, which shows that it has no effect unless one of the two
    // flags is set. The final comparison is exact.
    MotionOutputCopy(a, source, false, false, full);
    MotionOutputBlendAdd(a, source, false, false, full, 0.5f);
    MotionOutputLerp(a, source, false, false, full, 0.5f);
    MotionOutputBlendEnd(a, false, false, full, 0.5f);
    EXPECT_EQ(RecordFloats(a), before);
}

TEST(MotionOutput, DeltaConversionsAtZeroTimeAndZeroAngle)
{
    MotionOutput r = IdentityRecord();
    r.m_DeltaTime = 0.0f;
    xform delta = XformIdentity();
    delta.t = float3(1.0f, 2.0f, 3.0f, 0.0f);
    // One radian about Y, as a quaternion holds the sine and cosine of half the angle. Over 0.5
    // seconds this gives 2 radians per second, and the z shift of 3 gives a speed of 6.
    delta.q = float4(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f));
    MotionOutputSetDeltaX(r, delta);
    EXPECT_EQ(RecordFloats(r)[1], 0.0f) << "zero velocity, not infinity";
    EXPECT_EQ(r.m_AngularVelocity.y, 0.0f);
    ExpectQuat(MotionOutputGetDeltaQ(r), 0.0f, 0.0f, 0.0f, 1.0f, "zero angle", 0.0f);

    // The same record is used again with a real time step. Setting and then reading the delta must
    // now return the rotation that went in.
    r.m_DeltaTime = 0.5f;
    MotionOutputSetDeltaX(r, delta);
    EXPECT_NEAR(r.m_Velocity.z, 6.0f, 1e-5f);
    EXPECT_NEAR(r.m_AngularVelocity.y, 2.0f, 1e-5f) << "one radian in half a second";
    ExpectQuat(MotionOutputGetDeltaQ(r), 0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f), "round trip");
    // Half a turn: the normalised vector part may exceed 1 by a rounding step.
    delta.q = float4(0.0f, 0.0f, 1.0f, 0.0f);
    MotionOutputSetAngularVelocity(r, delta.q);
    EXPECT_NEAR(r.m_AngularVelocity.z, float(M_PI) / 0.5f, 1e-4f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
