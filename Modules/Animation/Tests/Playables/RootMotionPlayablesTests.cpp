// The offset and motion-X-to-delta playables over an input that gives a chosen motion
// transform, against NumPy and SciPy rotations of the same numbers.
#include "Modules/Animation/Playables/AnimationMotionXToDeltaPlayable.h"
#include "Modules/Animation/Playables/AnimationOffsetPlayable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Velocities it leaves in the record, so that an untouched record shows.
constexpr float kSentinel = 7.0f;

// An input whose result the test sets through its two public fields. Both passes write the same
// record, so it can feed the offset test, which runs ProcessRootMotion, and the delta test, which
// runs ProcessAnimation.
class MotionSource : public AnimationPlayable
{
public:
    void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        Write(output);
    }
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        Write(output);
    }
    xform motion = XformIdentity();
    bool valid = true;

private:
    // Needs an output that has a root motion record, which the fixture gets by setting rootMotion
    // before it allocates.
    void Write(AnimationEvaluationOutput& output)
    {
        output.rootMotion->m_MotionX = motion;
        // Rewritten on every evaluation, so velocities from an earlier frame cannot pass for a new
        // result.
        output.rootMotion->m_Velocity = float4(kSentinel, kSentinel, kSentinel, 0.0f);
        output.rootMotion->m_AngularVelocity = float4(kSentinel, kSentinel, kSentinel, 0.0f);
        output.rootMotionValid = valid ? 1 : 0;
    }
};

class RootMotionPlayablesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager()->CreateGraph();
        // The constant has to be filled in before the allocation below, which refuses one without
        // values.
        m_Constant.valueConstant = &m_Sets.Constant();
        m_Constant.defaultValues = &m_Sets.Values();
        m_Constant.rootMotion = true;
        ASSERT_TRUE(AnimationEvaluationOutputAlloc(m_Constant, m_Sets.Allocator(), m_Output));
        m_Source = AddAnimationPlayable<MotionSource>(*m_Graph);
    }
    void TearDown() override
    {
        // The output goes back to the allocator it was made with, while m_Sets still exists.
        AnimationEvaluationOutputFree(m_Output, m_Sets.Allocator());
        test::DestroyGraphNow(m_Graph);
    }

    PlayableGraph* m_Graph = nullptr;
    // Declared before m_Constant, which points into it, so it is destroyed after it.
    test::ValueSets m_Sets{test::ValueSetShape{1, 1, 1, 1, 0, 0}};
    AnimationEvaluationConstant m_Constant;
    AnimationEvaluationOutput m_Output;
    MotionSource* m_Source = nullptr;
};

// Components lie between -3 and 3. C++ leaves open in which order the three arguments are drawn;
// the tests send the finished vector to the reference, so the comparison does not depend on it.
float3 RandomVector(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-3.0f, 3.0f);
    return float3(unit(random), unit(random), unit(random));
}

// A constant without a value table (a controller that never woke binds none) makes no output:
// the allocation refuses and leaves nothing behind rather than reading through the null table.
TEST_F(RootMotionPlayablesTest, AConstantWithoutValuesMakesNoOutput)
{
    AnimationEvaluationConstant empty;
    // Root motion is asked for on purpose: even then no record may be allocated when the value
    // table is missing.
    empty.rootMotion = true;
    AnimationEvaluationOutput output;
    EXPECT_FALSE(AnimationEvaluationOutputAlloc(empty, m_Sets.Allocator(), output));
    EXPECT_EQ(output.values, nullptr);
    EXPECT_EQ(output.mask, nullptr);
    EXPECT_EQ(output.rootMotion, nullptr);
}

TEST_F(RootMotionPlayablesTest, OffsetMovesAndTurnsTheMotionTransform)
{
    AnimationOffsetPlayable* offset = AddAnimationPlayable<AnimationOffsetPlayable>(*m_Graph);
    ASSERT_TRUE(ConnectAnimationInput(m_Source, offset, -1, -1));
    EXPECT_TRUE(offset->HasFlag(kPlayablePropagateSetTime));
    std::mt19937 random(7);
    test::ReferenceBytes bytes;
    std::vector<xform> results;
    for (int c = 0; c < 40; ++c)
    {
        const float3 p = RandomVector(random);
        const float4 q = test::RandomUnitQuat(random);
        offset->SetPosition(p);
        offset->SetRotation(q);
        m_Source->motion.t = RandomVector(random);
        m_Source->motion.q = test::RandomUnitQuat(random);
        // Three different scales that are not sent to the reference; the offset is expected to
        // pass them through unchanged.
        m_Source->motion.s = float3(2.0f, 3.0f, 4.0f, 1.0f);
        // One case is 56 bytes: offset position and rotation, then motion position and rotation.
        // Taking 12 bytes of a vector sends x, y and z and leaves out its fourth component. The
        // reference script reads the fields in this order.
        bytes.Raw(&p, 12).Raw(&q, 16).Raw(&m_Source->motion.t, 12).Raw(&m_Source->motion.q, 16);
        offset->ProcessRootMotion(m_Constant, AnimationEvaluationInput(), m_Output);
        // Copied, because the next case overwrites the same record. The reference then runs once
        // for the 40 cases together.
        results.push_back(m_Output.rootMotion->m_MotionX);
    }
    test::ReferenceReader model(test::RunReference(MORIX_PLAYABLE_REFERENCE_SCRIPT, "offset", bytes.Bytes()));
    for (const xform& actual : results)
    {
        float expected[7];
        model.Read(expected, sizeof(expected));
        EXPECT_NEAR(actual.t.x, expected[0], 1e-5f);
        EXPECT_NEAR(actual.t.y, expected[1], 1e-5f);
        EXPECT_NEAR(actual.t.z, expected[2], 1e-5f);
        // A quaternion and its negative describe the same rotation, so the dot product may be 1 or
        // -1 and its absolute value is compared.
        const float dot = actual.q.x * expected[3] + actual.q.y * expected[4] + actual.q.z * expected[5] + actual.q.w * expected[6];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "the same rotation";
        EXPECT_EQ(actual.s.x, 2.0f) << "scale stays";
        EXPECT_EQ(actual.s.z, 4.0f);
    }
    // No bytes may be left over; otherwise the two sides would disagree on the number of cases or
    // the layout of a result.
    EXPECT_TRUE(model.AtEnd());
}

TEST_F(RootMotionPlayablesTest, OffsetRotationReadsNormalisedAndAZeroOneReadsIdentity)
{
    AnimationOffsetPlayable* offset = AddAnimationPlayable<AnimationOffsetPlayable>(*m_Graph);
    // A quaternion of length zero cannot be normalised by dividing by its length, so it reads as
    // the identity.
    offset->SetRotation(float4(0.0f, 0.0f, 0.0f, 0.0f));
    const float4 identity = offset->GetRotation();
    EXPECT_EQ(identity.x, 0.0f);
    EXPECT_EQ(identity.y, 0.0f);
    EXPECT_EQ(identity.z, 0.0f);
    EXPECT_EQ(identity.w, 1.0f);
    offset->SetRotation(float4(0.0f, 2.0f, 0.0f, 0.0f));
    EXPECT_NEAR(offset->GetRotation().y, 1.0f, 1e-6f);

    // The pass turns by the rotation as read: a stored rotation of zero length leaves the motion
    // unturned, one of length 2 turns as its unit rotation (half a turn about y) and scales nothing.
    ASSERT_TRUE(ConnectAnimationInput(m_Source, offset, -1, -1));
    offset->SetPosition(float3(1.0f, 0.0f, 0.0f));
    m_Source->motion.t = float3(0.0f, 0.0f, 3.0f);
    m_Source->motion.q = float4(0.0f, 0.0f, 0.0f, 1.0f);
    offset->SetRotation(float4(0.0f, 0.0f, 0.0f, 0.0f));
    offset->ProcessRootMotion(m_Constant, AnimationEvaluationInput(), m_Output);
    // A reference into the output record, so the checks after the second pass see the new result
    // without fetching it again.
    const xform& x = m_Output.rootMotion->m_MotionX;
    EXPECT_NEAR(x.t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(x.t.z, 3.0f, 1e-6f);
    EXPECT_NEAR(x.q.w, 1.0f, 1e-6f);
    // Half a turn about y takes (0, 0, 3) to (0, 0, -3), and the offset position then gives (1, 0,
    // -3). A z of another size would mean that the length 2 had leaked into the result.
    offset->SetRotation(float4(0.0f, 2.0f, 0.0f, 0.0f));
    offset->ProcessRootMotion(m_Constant, AnimationEvaluationInput(), m_Output);
    EXPECT_NEAR(x.t.x, 1.0f, 1e-5f);
    EXPECT_NEAR(x.t.z, -3.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(x.q.y), 1.0f, 1e-6f);
}

// A run of frames with root motion missing now and then and both velocity settings: no delta
// on the first valid frame or after an invalid one, and an invalid frame keeps the last valid
// transform.
TEST_F(RootMotionPlayablesTest, MotionXToDeltaWritesTheDeltaFromTheLastValidFrame)
{
    AnimationMotionXToDeltaPlayable* delta = AddAnimationPlayable<AnimationMotionXToDeltaPlayable>(*m_Graph);
    ASSERT_TRUE(ConnectAnimationInput(m_Source, delta, -1, -1));
    EXPECT_TRUE(delta->HasMotionXToDelta());
    std::mt19937 random(11);
    // A delta needs a valid frame directly before a valid one. That holds for frames 1, 2, 5, 6,
    // 7, 11, 12 and 13, the 8 expected at the end.
    const bool validFrames[] = {true, true, true, false, true, true, true, true, false, false, true, true, true, true};
    const int n = static_cast<int>(std::size(validFrames));
    test::ReferenceBytes bytes;
    bytes.Int(n);
    std::vector<RootMotionRecord> results;
    xform motion = XformIdentity();
    for (int f = 0; f < n; ++f)
    {
        // Small steps keep each frame's turn well inside half a revolution.
        const float3 step = RandomVector(random);
        motion.t = float3(motion.t.x + step.x, motion.t.y + step.y, motion.t.z + step.z);
        float4 turn = test::RandomUnitQuat(random);
        // The vector part is at most 0.3 long and w is at least 1, so half the turn is at most
        // atan(0.3), and a frame turns by no more than about 33 degrees.
        turn = QuatNormalize(float4(0.3f * turn.x, 0.3f * turn.y, 0.3f * turn.z, std::fabs(turn.w) + 1.0f));
        // Normalised on each frame to keep rounding errors from building up over the run.
        motion.q = QuatNormalize(QuatMul(motion.q, turn));
        m_Source->motion = motion;
        m_Source->valid = validFrames[f];
        AnimationAvatarInput avatar;
        avatar.timeStep = 0.02f + 0.01f * static_cast<float>(f % 3);
        // True on frames 3, 7 and 11. Frame 3 is invalid, so frames 7 and 11 are the ones that
        // compare this setting.
        avatar.linearVelocityBlending = (f % 4) == 3;
        AnimationEvaluationInput input;
        input.avatarInput = &avatar;
        bytes.Int(validFrames[f]).Raw(&motion.t, 12).Raw(&motion.q, 16).Float(avatar.timeStep).Int(avatar.linearVelocityBlending);
        // The playable remembers the last valid transform between calls, so the frames must go
        // through the same instance in order.
        delta->ProcessAnimation(m_Constant, input, m_Output);
        results.push_back(*m_Output.rootMotion);
    }
    test::ReferenceReader model(test::RunReference(MORIX_PLAYABLE_REFERENCE_SCRIPT, "delta", bytes.Bytes()));
    int written = 0;
    for (int f = 0; f < n; ++f)
    {
        int32_t expectedWritten = 0;
        float expected[6];
        model.Read(&expectedWritten, 4);
        // The six numbers are read even for a frame without a delta, as the reference sends them
        // for each frame; skipping them would shift the frames after it.
        model.Read(expected, sizeof(expected));
        const RootMotionRecord& actual = results[f];
        if (expectedWritten == 0)
        {
            // The source's own value is still there, which shows that the playable wrote no
            // velocity at all, not even zero.
            EXPECT_EQ(actual.m_Velocity.x, kSentinel) << "frame " << f << ": no delta";
            EXPECT_EQ(actual.m_AngularVelocity.z, kSentinel) << "frame " << f;
            continue;
        }
        ++written;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(actual.m_Velocity[k], expected[k], 2e-4f) << "frame " << f << " translation " << k;
            EXPECT_NEAR(actual.m_AngularVelocity[k], expected[3 + k], 2e-4f) << "frame " << f << " rotation " << k;
        }
    }
    // Keeps the test from passing when the reference reports no deltas and just the untouched
    // records are compared.
    EXPECT_EQ(written, 8);
    EXPECT_TRUE(model.AtEnd());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
