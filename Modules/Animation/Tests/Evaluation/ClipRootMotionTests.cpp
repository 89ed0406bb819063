/*
 * Checks the motion that EvaluateClipMotion takes from a clip, first against a reference model and
 * then against results worked out by hand. A MotionCase holds the inputs of one evaluation:
 * Evaluate runs them through the engine code, while Write packs the same inputs for the model
 * script. ModelMotion sends a batch of cases through one script run, and ExpectRecordNear compares
 * the records float by float. The smaller tests build clips from XformClip, whose seven curves are
 * one xform, and change single flags or times. The last tests call the xform helpers directly:
 * cycle accumulation, powers, cycle counts, root offset and yaw projection.
 */
#include "Modules/Animation/Evaluation/ClipRootMotion.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Evaluation/RootMotionXforms.h"
#include "Modules/Animation/Tests/Fixtures/MuscleClipConstants.h"
#include "Modules/Animation/Tests/Fixtures/ReferenceClip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MuscleClipConstant;
using test::ReferenceBytes;
using test::ReferenceReader;

// Floats per case in the model's answer. It has to match the length of test::MotionRecordFloats,
// which ExpectRecordNear asserts before comparing.
constexpr int kMotionRecordFloats = 123;

// One evaluation: a clip of its own with its flags and times, the input and both samples.
struct MotionCase
{
    bool humanoid = false;
    ClipMuscleInput input;
    MuscleClipConstant clip;
    std::vector<float> previous;
    std::vector<float> current;

    // One count sizes the clip and both samples, so a channel bound to a curve below curveCount
    // can index either sample. The samples start as zeros, which is no valid rotation until a test
    // stores one.
    explicit MotionCase(uint32_t curveCount) : clip(curveCount), previous(curveCount), current(curveCount) {}

    MotionOutput Evaluate() const
    {
        MotionOutput output;
        // Fills the output with a pattern that reads as about 3.4e38 per float, so a field the
        // evaluation leaves unwritten shows up in the comparison instead of passing as a zero.
        std::memset(&output, 0x7f, sizeof(output));
        EvaluateClipMotion(*clip, input, previous.data(), current.data(), output, humanoid);
        return output;
    }
    // Packs the case for the model script. The stream has no names or tags, so the order and
    // number of values here are the format: a field added or moved here has to be added or moved
    // in the script too.
    void Write(ReferenceBytes& bytes) const
    {
        const ClipMuscleConstant& k = *clip;
        for (bool flag : {humanoid, k.m_LoopTime, k.m_LoopBlend, k.m_LoopBlendOrientation, k.m_LoopBlendPositionY, k.m_LoopBlendPositionXZ,
                          k.m_KeepOriginalOrientation, k.m_KeepOriginalPositionY, k.m_KeepOriginalPositionXZ, k.m_HeightFromFeet,
                          k.m_Mirror, input.m_Mirrored, input.m_AccumulateCycles, input.m_RelativeToStart})
            bytes.Int(flag ? 1 : 0);
        for (float value : {k.m_StartTime, k.m_StopTime, k.m_OrientationOffsetY, k.m_Level, k.m_CycleOffset, input.m_Time,
                            input.m_PreviousTime, input.m_Speed, input.m_ExtraCycleOffset})
            bytes.Float(value);
        for (const xform* x : {&k.m_StartX, &k.m_StopX, &k.m_LeftFootStartX, &k.m_RightFootStartX, &k.m_DeltaPose.m_GoalArray[0].m_X,
                               &k.m_DeltaPose.m_GoalArray[1].m_X})
            test::WriteXform(bytes, *x);
        // The count goes ahead of the arrays it sizes. With 24 curves, the 42 channel indices are
        // followed by 24 start and stop pairs and then two samples of 24 floats.
        bytes.Int(int32_t(clip.CurveCount()));
        for (int c = 0; c < 42; ++c)
            bytes.Int(k.m_IndexArray[c]);
        for (const ValueDelta& d : k.m_ValueArrayDelta)
            bytes.Float(d.m_Start).Float(d.m_Stop);
        // The previous sample goes before the current one, the same order as the arguments of
        // EvaluateClipMotion.
        bytes.Raw(previous.data(), 4 * previous.size()).Raw(current.data(), 4 * current.size());
    }
};

// Runs the script once for the whole batch and returns one record per case, in the order of the
// cases. The cases are written back to back, so the position alone ties a record to its case.
std::vector<std::vector<float>> ModelMotion(const std::vector<const MotionCase*>& cases)
{
    ReferenceBytes bytes;
    for (const MotionCase* c : cases)
        c->Write(bytes);
    ReferenceReader model(test::RunReference(MORIX_ROOT_MOTION_REFERENCE_SCRIPT, "motion", bytes.Bytes()));
    std::vector<std::vector<float>> records;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        records.emplace_back(kMotionRecordFloats);
        model.Read(records.back().data(), 4 * kMotionRecordFloats);
    }
    // Bytes left over mean that the script and kMotionRecordFloats disagree on the record size,
    // and then the records after the first would be shifted too.
    EXPECT_TRUE(model.AtEnd());
    return records;
}

// Within 1e-5 of the model, relative above 1. The foot deltas and speeds (floats 81..104 and
// 117..120) come out of some ten float products of positions a few metres long: 5e-5.
void ExpectRecordNear(const MotionOutput& output, const std::vector<float>& expected, const std::string& what)
{
    const std::vector<float> actual = test::MotionRecordFloats(output);
    // The loop below indexes expected by the size of actual, so a mismatch has to stop here.
    // ASSERT leaves this function alone; the calling test goes on to its next case.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        const bool foot = (i >= 81 && i < 105) || (i >= 117 && i < 121);
        // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 0.01
        // allows 1e-5, an expected 20 allows 2e-4, or 1e-3 for a foot float.
        EXPECT_NEAR(actual[i], expected[i], (foot ? 5e-5f : 1e-5f) * std::fmax(1.0f, std::fabs(expected[i]))) << what << ", float " << i;
    }
}

// A random clip: its curves bound to random channels of the motion, root and foot xforms, with
// start, stop and sampled values that need normalising; random flags, times and speeds.
void Randomize(MotionCase& c, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    // True with probability p. Each call takes a draw from the shared generator, so adding,
    // removing or reordering draws in this function changes the values that follow, in this case
    // and in the later ones.
    auto coin = [&](float p) { return unit(random) < p; };
    ClipMuscleConstant& k = *c.clip;
    c.humanoid = coin(0.5f);
    k.m_LoopTime = coin(0.6f);
    k.m_LoopBlend = coin(0.5f);
    k.m_LoopBlendOrientation = coin(0.3f);
    k.m_LoopBlendPositionY = coin(0.3f);
    k.m_LoopBlendPositionXZ = coin(0.3f);
    k.m_KeepOriginalOrientation = coin(0.5f);
    k.m_KeepOriginalPositionY = coin(0.5f);
    k.m_KeepOriginalPositionXZ = coin(0.5f);
    k.m_HeightFromFeet = coin(0.5f);
    k.m_Mirror = coin(0.5f);
    k.m_StartTime = unit(random);
    // The stop lies 0.5 to 2.5 seconds after the start, so the clip's length stays well above
    // zero.
    k.m_StopTime = k.m_StartTime + 0.5f + 2.0f * unit(random);
    // Between -400 and 400 degrees, so that some cases go past a whole turn and have to wrap.
    k.m_OrientationOffsetY = 800.0f * unit(random) - 400.0f;
    k.m_Level = value(random) * 0.5f;
    k.m_CycleOffset = unit(random) - 0.5f;
    k.m_StartX = test::RandomXform(random, 2.0f);
    k.m_StopX = test::RandomXform(random, 2.0f);
    k.m_LeftFootStartX = test::RandomXform(random, 1.0f);
    k.m_RightFootStartX = test::RandomXform(random, 1.0f);
    k.m_DeltaPose.m_GoalArray[0].m_X = test::RandomXform(random, 0.3f);
    k.m_DeltaPose.m_GoalArray[1].m_X = test::RandomXform(random, 0.3f);

    // Which xforms the clip animates: motion, root, both or neither, and the feet.
    const int shape = int(unit(random) * 4.0f);
    // Shape 0 animates the motion channels, 1 the root, 2 both, and 3 neither.
    const bool motion = shape == 0 || shape == 2, root = shape == 1 || shape == 2;
    // Both ends of an integer distribution are included, hence the count minus one. Two channels
    // may draw the same curve.
    std::uniform_int_distribution<int32_t> curve(0, int32_t(c.clip.CurveCount()) - 1);
    for (int32_t channel = 0; channel < 42; ++channel)
    {
        // Channels 0 to 6 are the motion xform, 7 to 13 the root, and the remaining 28 are drawn
        // one by one. A wanted channel is still left at -1, unbound, in 15 of 100 draws, so partly
        // bound xforms occur as well.
        const bool wanted = channel < 7 ? motion : channel < 14 ? root : coin(0.8f);
        k.m_IndexArray[channel] = wanted && coin(0.85f) ? curve(random) : -1;
    }
    for (ValueDelta& d : k.m_ValueArrayDelta)
        d = ValueDelta{value(random), value(random)};
    for (float& v : c.previous)
        v = value(random);
    for (float& v : c.current)
        v = value(random);

    const float speeds[] = {1.0f, -1.0f, 0.5f, -2.0f, 0.0f, 1.7f};
    // The remainder keeps the index in the table even if rounding makes the draw come out as 1: 6
    // % 6 picks entry 0.
    c.input.m_Speed = speeds[int(unit(random) * 6.0f) % 6];
    c.input.m_Time = 5.0f * unit(random) - 2.0f;
    // One case in ten has equal times. Otherwise the previous time lies between 1 second before
    // and 0.5 seconds after the current one, so play can run backwards whatever the sign of the
    // speed.
    c.input.m_PreviousTime = coin(0.1f) ? c.input.m_Time : c.input.m_Time - (1.5f * unit(random) - 0.5f);
    c.input.m_Mirrored = coin(0.5f);
    c.input.m_ExtraCycleOffset = coin(0.5f) ? 0.0f : 0.2f * unit(random);
    c.input.m_AccumulateCycles = coin(0.5f);
    c.input.m_RelativeToStart = coin(0.5f);
}

TEST(ClipRootMotion, MatchesTheModelOverRandomClipsFlagsAndTimes)
{
    // The fixed seed repeats the same cases on each run with one standard library. The
    // distributions are not specified bit for bit, so another library may draw other cases, and a
    // case number in a failure belongs to one platform.
    std::mt19937 random(244);
    // Each case sits in its own heap block, so the pointers in view stay valid while this vector
    // grows.
    std::vector<std::unique_ptr<MotionCase>> cases;
    std::vector<const MotionCase*> view;
    for (int k = 0; k < 300; ++k)
    {
        cases.push_back(std::make_unique<MotionCase>(24));
        Randomize(*cases.back(), random);
        view.push_back(cases.back().get());
    }
    const std::vector<std::vector<float>> expected = ModelMotion(view);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k)
        ExpectRecordNear(cases[k]->Evaluate(), expected[k], "case " + std::to_string(k));
}

// Clips the clip reference writes at random (their start and stop values its own), sampled by
// the clip code at the two times a playable samples (the clip times of the input's times).
TEST(ClipRootMotion, MatchesTheModelOnSampledReferenceClips)
{
    std::mt19937 random(237);
    std::vector<std::unique_ptr<MotionCase>> cases;
    std::vector<const MotionCase*> view;
    std::vector<MotionOutput> outputs;
    for (int k = 0; k < 16; ++k)
    {
        // The 24 curves are the 10 streamed, 10 dense and 4 constant ones of the reference clip
        // made below. The assert on curveCount guards that sum, as the loops and copies use 24
        // directly.
        auto c = std::make_unique<MotionCase>(24);
        Randomize(*c, random);
        const ClipMuscleConstant& constant = *c->clip;
        // One shift flag, taken from the current time, serves both conversions, so the previous
        // and the current time are mapped by the same rule.
        const bool shift = c->input.m_Time < 0.0f;
        const float offset = constant.m_CycleOffset + c->input.m_ExtraCycleOffset;
        // ComputeClipTime takes these two by name along with the times; their values are not used
        // afterwards.
        float u = 0.0f, cycle = 0.0f;
        const float previousTime = ComputeClipTime(constant.m_LoopTime, u, cycle, shift, c->input.m_PreviousTime, constant.m_StartTime,
                                                   constant.m_StopTime, offset, c->input.m_Speed);
        const float currentTime = ComputeClipTime(constant.m_LoopTime, u, cycle, shift, c->input.m_Time, constant.m_StartTime,
                                                  constant.m_StopTime, offset, c->input.m_Speed);
        // The order of the times fixes the rows of expected: 0 is the start, 1 the stop, 2 the
        // previous and 3 the current time.
        test::ReferenceClip reference(test::ClipShape{1000 + k, 10, 10, 30, 4},
                                      {constant.m_StartTime, constant.m_StopTime, previousTime, currentTime});
        ASSERT_EQ(reference.curveCount, 24u);
        // Replaces the random start and stop values from Randomize with the clip's own, so the
        // loop delta fits the samples taken from the same curves.
        for (uint32_t curve = 0; curve < 24; ++curve)
            c->clip->m_ValueArrayDelta[curve] = ValueDelta{reference.expected[0][curve], reference.expected[1][curve]};

        ClipMemory* memory = CreateClipMemory(*reference.clip, reference.allocator);
        ClipOutput* previous = CreateClipOutput(*reference.clip, reference.allocator);
        ClipOutput* current = CreateClipOutput(*reference.clip, reference.allocator);
        // Both samples go through one memory, previous first. When the previous time is the later
        // one, the second call makes the memory go back in the stream.
        EvaluateClip(*reference.clip, previousTime, *memory, *previous);
        EvaluateClip(*reference.clip, currentTime, *memory, *current);
        // The samples are the reference's up to rounding; the model takes them as they are, since
        // the velocities divide rounding differences by short delta times.
        c->previous.assign(previous->m_Values, previous->m_Values + 24);
        c->current.assign(current->m_Values, current->m_Values + 24);
        for (uint32_t curve = 0; curve < 24; ++curve)
        {
            EXPECT_NEAR(c->previous[curve], reference.expected[2][curve], 1e-4f * std::fmax(1.0f, std::fabs(c->previous[curve])));
            EXPECT_NEAR(c->current[curve], reference.expected[3][curve], 1e-4f * std::fmax(1.0f, std::fabs(c->current[curve])));
        }
        MotionOutput output;
        // Evaluates straight from the clip outputs, which are destroyed just below. The model
        // reads the copies in c->previous and c->current, which hold the same floats.
        EvaluateClipMotion(*c->clip, c->input, previous->m_Values, current->m_Values, output, c->humanoid);
        outputs.push_back(output);
        DestroyClipOutput(current, reference.allocator);
        DestroyClipOutput(previous, reference.allocator);
        DestroyClipMemory(memory, reference.allocator);
        // The raw pointer has to be taken before the move, which leaves c null.
        view.push_back(c.get());
        cases.push_back(std::move(c));
    }
    const std::vector<std::vector<float>> expected = ModelMotion(view);
    ASSERT_EQ(expected.size(), outputs.size());
    for (size_t k = 0; k < outputs.size(); ++k)
        ExpectRecordNear(outputs[k], expected[k], "clip " + std::to_string(k));
}

// A clip of one second whose motion (or root) curves are the channels' own curves 0..6: start
// and stop values per channel, and the samples at the two times.
struct XformClip : MotionCase
{
    // Binds curve k to channel firstChannel + k, so the same seven curves can drive either the
    // motion or the root xform. The identities are needed because Bind with zeros and the zeroed
    // samples would leave a quaternion of length zero.
    explicit XformClip(int32_t firstChannel) : MotionCase(7)
    {
        for (int32_t k = 0; k < 7; ++k)
            clip.Bind(firstChannel + k, k, 0.0f, 0.0f);
        SetStartStop(XformIdentity(), XformIdentity());
        SetSamples(XformIdentity(), XformIdentity());
    }
    // Writes the channels in their order: translation x, y, z, then rotation x, y, z, w. The scale
    // has no channel and is dropped. It is static so that a plain MotionCase can fill any group of
    // seven curves with it.
    static void Store(const xform& x, float* into)
    {
        const float v[7] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w};
        std::memcpy(into, v, sizeof(v));
    }
    // Turns two xforms into seven pairs: entry k holds channel k at the start and at the stop. For
    // a walk from z 0 to z 1, entry 2 becomes {0, 1}.
    void SetStartStop(const xform& start, const xform& stop)
    {
        float a[7], b[7];
        Store(start, a);
        Store(stop, b);
        for (int k = 0; k < 7; ++k)
            clip->m_ValueArrayDelta[k] = ValueDelta{a[k], b[k]};
    }
    void SetSamples(const xform& previousX, const xform& currentX)
    {
        Store(previousX, previous.data());
        Store(currentX, current.data());
    }
};

xform Translated(float x, float y, float z)
{
    xform r = XformIdentity();
    r.t = float3(x, y, z, 0.0f);
    return r;
}

// A turn about the vertical y axis. The quaternion holds the half angle: 0.5 radians give y =
// sin(0.25), about 0.247, and w = cos(0.25), about 0.969.
xform Turned(float radians)
{
    xform r = XformIdentity();
    r.q = float4(0.0f, std::sin(radians / 2), 0.0f, std::cos(radians / 2));
    return r;
}

TEST(ClipRootMotion, ALoopWrapCarriesTheWholeLoop)
{
    // Walking 1 m along z per loop, from 0.9 to 1.1: 0.2 m forward, not 0.8 m back.
    XformClip c(kHumanCurveMotionFirst);
    c.clip->m_LoopTime = true;
    c.SetStartStop(Translated(0, 0, 0), Translated(0, 0, 1));
    // Time 1.1 wraps to clip time 0.1, so the second sample is the smaller one. The samples differ
    // by 0.1 - 0.9 = -0.8, and the loop's 1 m added to that gives the expected 0.2.
    c.SetSamples(Translated(0, 0, 0.9f), Translated(0, 0, 0.1f));
    c.input.m_PreviousTime = 0.9f;
    c.input.m_Time = 1.1f;
    const MotionOutput output = c.Evaluate();
    EXPECT_NEAR(output.m_DeltaTime, 0.2f, 1e-6f);
    // The velocity is per second of real time, so it is multiplied by the delta time to get the
    // distance back.
    EXPECT_NEAR(output.m_Velocity.z * output.m_DeltaTime, 0.2f, 1e-5f);
    EXPECT_NEAR(output.m_Velocity.x, 0.0f, 1e-6f);

    // At twice the speed the same clip time is half the real time; without speed there is no
    // time and no velocity.
    c.input.m_Speed = 2.0f;
    EXPECT_NEAR(c.Evaluate().m_DeltaTime, 0.1f, 1e-6f);
    c.input.m_Speed = 0.0f;
    // Compared exactly: with speed zero the delta time must be a plain 0, and the velocity must
    // not come from a division by it.
    EXPECT_EQ(c.Evaluate().m_DeltaTime, 0.0f);
    EXPECT_EQ(c.Evaluate().m_Velocity.z, 0.0f);
}

TEST(ClipRootMotion, EqualTimesGiveNoMotion)
{
    XformClip c(kHumanCurveRootFirst);
    c.humanoid = true;
    c.SetSamples(Translated(1, 0, 2), Translated(1, 0, 2));
    // Equal times leave no time to divide by. The velocities and speeds must be exact zeros and
    // the foot deltas exact identities, not small numbers or NaN.
    c.input.m_Time = c.input.m_PreviousTime = 0.4f;
    const MotionOutput output = c.Evaluate();
    EXPECT_EQ(output.m_DeltaTime, 0.0f);
    for (float v : {output.m_Velocity.x, output.m_Velocity.y, output.m_Velocity.z, output.m_AngularVelocity.x, output.m_AngularVelocity.y,
                    output.m_AngularVelocity.z, output.m_LeftFootSpeedT, output.m_RightFootSpeedQ})
        EXPECT_EQ(v, 0.0f);
    for (const xform* x : {&output.m_LeftFootDeltaX, &output.m_RightFootDeltaX})
    {
        EXPECT_EQ(x->t.x, 0.0f);
        EXPECT_EQ(x->q.w, 1.0f);
    }
}

TEST(ClipRootMotion, DeltaRotationsTakeTheShortestArcAndBakedOrientationStops)
{
    // (0, 0.6, 0, -0.8) is (0, -0.6, 0, 0.8): a turn of -2 atan(0.75) in one second.
    XformClip motion(kHumanCurveMotionFirst);
    xform turned = XformIdentity();
    turned.q = float4(0.0f, 0.6f, 0.0f, -0.8f);
    // Read as it stands, the quaternion is a turn of 2 acos(-0.8), about 5.0 radians. Its negation
    // is the same rotation reached by -1.287 radians, and that shorter way is the velocity
    // expected here.
    motion.SetSamples(XformIdentity(), turned);
    motion.input.m_PreviousTime = 0.0f;
    motion.input.m_Time = 1.0f;
    const MotionOutput output = motion.Evaluate();
    EXPECT_NEAR(output.m_AngularVelocity.y, -2.0f * std::atan(0.75f), 1e-5f);
    // Turning the angular velocity back into a rotation over the delta time must give the short
    // form, with a positive w.
    const float4 q = MotionOutputGetDeltaQ(output);
    EXPECT_NEAR(q.y, -0.6f, 1e-5f);
    EXPECT_NEAR(q.w, 0.8f, 1e-5f);

    // A turning root curve with its orientation baked into the pose: exactly no turn.
    XformClip root(kHumanCurveRootFirst);
    root.SetSamples(Turned(0.1f), Turned(0.7f));
    root.input.m_PreviousTime = 0.2f;
    root.input.m_Time = 0.5f;
    // The root turns 0.6 radians in 0.3 seconds, about 2 radians per second. Checking this first
    // shows that the zeros below come from the flag and not from a clip that stands still.
    EXPECT_GT(std::fabs(root.Evaluate().m_AngularVelocity.y), 1.0f);
    root.clip->m_LoopBlendOrientation = true;
    const MotionOutput baked = root.Evaluate();
    EXPECT_EQ(baked.m_AngularVelocity.x, 0.0f);
    EXPECT_EQ(baked.m_AngularVelocity.y, 0.0f);
    EXPECT_EQ(baked.m_AngularVelocity.z, 0.0f);
}

TEST(ClipRootMotion, BakedHeightStaysAtTheStartsAndMotionIsRelativeToTheStart)
{
    XformClip c(kHumanCurveRootFirst);
    c.clip->m_KeepOriginalPositionY = false;
    c.SetStartStop(Translated(1, 0.5f, 0), Translated(1, 2.0f, 4));
    // The samples' heights, 0.7 and 1.5, differ from each other and from the start's 0.5 and the
    // stop's 2.0, so a height that leaks through the baking changes one of the results.
    c.SetSamples(Translated(1, 0.7f, 1), Translated(1, 1.5f, 2));
    c.input.m_PreviousTime = 0.25f;
    c.input.m_Time = 0.5f;
    c.input.m_RelativeToStart = false;
    c.clip->m_LoopBlendPositionY = true;
    MotionOutput output = c.Evaluate();
    // Exact, since the height is to be taken over from the start and not recomputed. The stop
    // follows the same rule although its own curve ends at 2.0.
    EXPECT_EQ(output.m_MotionX.t.y, output.m_MotionStartX.t.y);
    EXPECT_EQ(output.m_MotionStopX.t.y, output.m_MotionStartX.t.y);
    EXPECT_EQ(output.m_Velocity.y, 0.0f);
    EXPECT_NEAR(output.m_MotionStartX.t.x, 1.0f, 1e-6f);

    // Relative to the start, the start itself becomes the identity. The current z of 2 and the
    // stop z of 4 stay as they are because the start is at z 0, and the baked height cancels to 0.
    c.input.m_RelativeToStart = true;
    output = c.Evaluate();
    EXPECT_EQ(output.m_MotionStartX.t.x, 0.0f);
    EXPECT_EQ(output.m_MotionStartX.q.w, 1.0f);
    EXPECT_NEAR(output.m_MotionX.t.z, 2.0f, 1e-6f);
    EXPECT_NEAR(output.m_MotionStopX.t.z, 4.0f, 1e-6f);
    EXPECT_NEAR(output.m_MotionX.t.y, 0.0f, 1e-6f);
}

TEST(ClipRootMotion, OrientationOffsetsWrapWholeTurns)
{
    const float pairs[][2] = {{370.0f, 10.0f}, {-370.0f, -10.0f}, {730.0f, 10.0f}, {-10.0f, -10.0f}};
    for (const auto& pair : pairs)
    {
        const float4 a = ClipOrientationOffset(pair[0]);
        const float4 b = ClipOrientationOffset(pair[1]);
        // The components are compared without allowing for the sign. An unwrapped 370 degrees
        // would give sin(185°), about -0.087, while 10 degrees give sin(5°), about 0.087: the same
        // rotation, but not the same numbers.
        EXPECT_NEAR(a.y, b.y, 1e-5f) << pair[0];
        EXPECT_NEAR(a.w, b.w, 1e-5f) << pair[0];
        EXPECT_NEAR(a.y, std::sin(pair[1] * 0.5f * 0.017453292f), 1e-5f) << pair[0];
    }
    XformClip c(kHumanCurveRootFirst);
    c.SetSamples(Translated(0, 0, 0), Translated(0, 0, 1));
    c.input.m_Time = 1.0f;
    c.input.m_RelativeToStart = false;
    c.clip->m_OrientationOffsetY = 370.0f;
    const MotionOutput wrapped = c.Evaluate();
    c.clip->m_OrientationOffsetY = 10.0f;
    const MotionOutput plain = c.Evaluate();
    EXPECT_NEAR(wrapped.m_MotionX.q.y, plain.m_MotionX.q.y, 1e-6f);
    // 0.017453292 converts degrees to radians, and the half angle of 10 degrees is 5.
    EXPECT_NEAR(wrapped.m_MotionX.q.y, std::sin(5.0f * 0.017453292f), 1e-6f);
}

TEST(ClipRootMotion, MirroringAHumanoidTurnsTheOtherWayAndSwapsTheFeet)
{
    // Curves 0 to 6 drive the root, curves 7 to 13 the second goal, which is the right foot in the
    // checks below. The left foot's channels are not bound here.
    MotionCase c(14);
    c.humanoid = true;
    for (int32_t k = 0; k < 7; ++k)
    {
        c.clip.Bind(kHumanCurveRootFirst + k, k, 0.0f, 0.0f);
        c.clip.Bind(kHumanCurveGoalFirst + 7 + k, 7 + k, 0.0f, 0.0f);
    }
    // Curve 6 is the root's rotation w. Setting it to 1 at the start and the stop makes both
    // rotations the identity, while the other root values stay 0.
    c.clip->m_ValueArrayDelta[6] = ValueDelta{1.0f, 1.0f};
    XformClip::Store(Turned(0.0f), c.previous.data());
    XformClip::Store(Turned(0.5f), c.current.data());
    XformClip::Store(Translated(-0.2f, 0.1f, 0.3f), c.previous.data() + 7);
    XformClip::Store(Translated(-0.2f, 0.1f, 0.4f), c.current.data() + 7);
    c.input.m_Time = 0.5f;
    const MotionOutput plain = c.Evaluate();
    EXPECT_GT(plain.m_AngularVelocity.y, 0.5f);
    c.input.m_Mirrored = true;
    const MotionOutput mirrored = c.Evaluate();
    EXPECT_NEAR(mirrored.m_AngularVelocity.y, -plain.m_AngularVelocity.y, 1e-5f);
    // The left foot is the right one mirrored: x negated, turned half about y.
    EXPECT_NEAR(mirrored.m_LeftFootGoalX.t.x, -plain.m_RightFootGoalX.t.x, 1e-5f);
    EXPECT_NEAR(mirrored.m_LeftFootGoalX.t.z, plain.m_RightFootGoalX.t.z, 1e-5f);
    // A half turn about y has sin(90°) = 1 in y. The sign is left open because a quaternion and
    // its negation are the same rotation.
    EXPECT_NEAR(std::fabs(mirrored.m_LeftFootGoalX.q.y), 1.0f, 1e-5f);
    // Mirrored clip, mirrored state: the plain result.
    c.clip->m_Mirror = true;
    EXPECT_NEAR(c.Evaluate().m_AngularVelocity.y, plain.m_AngularVelocity.y, 1e-6f);
    // Mirroring acts on humanoid clips only.
    c.humanoid = false;
    c.clip->m_Mirror = false;
    EXPECT_NEAR(c.Evaluate().m_AngularVelocity.y, plain.m_AngularVelocity.y, 1e-6f);
}

TEST(ClipRootMotion, AClipWithoutRootCurvesOnAGenericRigStaysReset)
{
    MotionCase c(4);
    c.clip.Bind(kHumanCurveMuscleFirst, 0, 1.0f, 2.0f);
    c.input.m_Time = 0.7f;
    const MotionOutput output = c.Evaluate();
    MotionOutput reset;
    MotionOutputReset(reset);
    // Compared exactly over the whole record. As Evaluate starts from a filled output, this also
    // shows that each recorded float was written by the early way out.
    EXPECT_EQ(test::MotionRecordFloats(output), test::MotionRecordFloats(reset));
    // The same clip on a humanoid runs the root path with identity roots.
    c.humanoid = true;
    EXPECT_EQ(c.Evaluate().m_RootXZWeight, 1.0f);
}

// The slow, plain counterpart of AccumulateCycles at forward speed. It multiplies the delta n
// times from the identity, so n of zero or less gives x back. With a the identity and b one metre
// along z, n = 2 moves x by 2 m. The scale is copied from x and takes no part.
xform LoopedByHand(const xform& x, const xform& a, const xform& b, int n)
{
    // n times the loop delta b a^-1 (unit scales) in front of x.
    xform d;
    d.q = QuatMul(b.q, QuatConj(a.q));
    d.t = float3(_mm_add_ps(b.t.Load(), QuatMulVec(b.q, QuatMulVec(QuatConj(a.q), float3(-a.t.x, -a.t.y, -a.t.z, 0.0f))).Load()));
    xform p = XformIdentity();
    for (int k = 0; k < n; ++k)
    {
        // The translation has to be advanced before the rotation: it uses the rotation of the
        // steps made so far, without the present one.
        p.t = float3(_mm_add_ps(p.t.Load(), QuatMulVec(p.q, d.t).Load()));
        p.q = QuatMul(p.q, d.q);
    }
    xform r = x;
    r.t = float3(_mm_add_ps(p.t.Load(), QuatMulVec(p.q, x.t).Load()));
    r.q = QuatMul(p.q, x.q);
    return r;
}

// The sign of the result is that of the count times the direction: -2 cycles at speed -1 go
// forward to z 2. A speed of zero counts as forward, and so does -0.0, which a test of the sign
// bit would take for backward.
TEST(RootMotionXforms, AccumulateCyclesFollowsTheDirectionOfPlay)
{
    const xform x = Translated(0.5f, 0, 0);
    const xform start = XformIdentity(), stop = Translated(0, 0, 1);
    const struct
    {
        int32_t n;
        float speed;
        float z;
    } rows[] = {{2, 1.0f, 2.0f}, {-2, 1.0f, -2.0f}, {-2, -1.0f, 2.0f}, {2, -1.0f, -2.0f},
                {0, 1.0f, 0.0f}, {2, 0.0f, 2.0f},   {2, -0.0f, 2.0f}};
    for (const auto& row : rows)
    {
        const xform r = AccumulateCycles(x, start, stop, row.n, row.speed);
        EXPECT_NEAR(r.t.z, row.z, 1e-6f) << row.n << " " << row.speed;
        EXPECT_NEAR(r.t.x, 0.5f, 1e-6f) << row.n << " " << row.speed;
    }
}

TEST(RootMotionXforms, PowersBySquaringEqualRepeatedCompositionAndStayFinite)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 8; ++trial)
    {
        const xform x = test::RandomXform(random, 1.0f);
        const xform a = test::RandomXform(random, 1.0f), b = test::RandomXform(random, 1.0f);
        // The range runs through each pattern of the low six bits, which decide the
        // multiplications made by squaring, and through both signs.
        for (int n = -64; n <= 64; ++n)
        {
            const xform squared = AccumulateCycles(x, a, b, n, 1.0f);
            // The inverse of b a^-1 is a b^-1, so a negative count is the same loop with start and
            // stop exchanged.
            const xform looped = n >= 0 ? LoopedByHand(x, a, b, n) : LoopedByHand(x, b, a, -n);
            // Rounding builds up with the number of compositions, so the allowance grows with it:
            // 2e-5 at n = 0, about 1.3e-3 at n = 64.
            const float scale = 1.0f + std::fabs(float(n));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(squared.t[k], looped.t[k], 2e-5f * scale) << n;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(squared.q[k], looped.q[k], 2e-5f * scale) << n;
        }
    }
    // A power of zero or below gives no movement. XformPower does not invert, so the direction has
    // to be settled by its caller.
    EXPECT_EQ(XformPower(Translated(1, 0, 0), 0).t.x, 0.0f);
    EXPECT_EQ(XformPower(Translated(1, 0, 0), -3).t.x, 0.0f);
    EXPECT_NEAR(XformPower(Translated(1, 0, 0), 5).t.x, 5.0f, 1e-6f);

    const xform step = test::RandomXform(random, 1.0f);
    // A relative error in the quaternion's length grows in proportion to the count, so 1e-7 would
    // be ruinous after 1e9 steps unless the length is held at 1. INT32_MIN is included because its
    // negation does not fit an int32_t.
    for (int32_t n : {1000000000, INT32_MAX, INT32_MIN})
    {
        const xform far = AccumulateCycles(XformIdentity(), XformIdentity(), step, n, 1.0f);
        for (float v : {far.t.x, far.t.y, far.t.z, far.q.x, far.q.y, far.q.z, far.q.w})
            EXPECT_TRUE(std::isfinite(v)) << n;
        EXPECT_NEAR(far.q.x * far.q.x + far.q.y * far.q.y + far.q.z * far.q.z + far.q.w * far.q.w, 1.0f, 1e-4f) << n;
    }
}

TEST(RootMotionXforms, CycleCountsSaturate)
{
    const float nan = std::nanf("");
    // Counts are cut towards zero, so -0.5 becomes 0 and not -1. Values beyond the range, such as
    // 3e9 against a maximum of 2147483647, stop at the limit, because converting them directly is
    // undefined in C++, as it is for NaN.
    const struct
    {
        float cycles;
        int32_t expected;
    } rows[] = {
        {2.7f, 2}, {-2.7f, -2}, {-0.5f, 0}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}, {nan, 0}, {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN}};
    for (const auto& row : rows)
        EXPECT_EQ(SaturatingCycleCount(row.cycles), row.expected) << row.cycles;
}

TEST(RootMotionXforms, ReadersNormaliseAndBakeSwitchesReadTheReferenceAfterTheOffset)
{
    MuscleClipConstant clip(3);
    clip.Bind(kHumanCurveRootFirst + 1, 0, 0.0f, 0.0f);
    // Rotation w is the one bound rotation channel, with 2 at the start, 4 at the stop and 2 in
    // the sample. These are quaternions of length 2 and 4 that must come back with w = 1.
    clip.Bind(kHumanCurveRootFirst + 6, 1, 2.0f, 4.0f);
    // A channel whose curve lies past the clip's curves reads as unbound.
    clip->m_IndexArray[kHumanCurveRootFirst + 0] = 7;
    const float values[3] = {1.5f, 2.0f, 9.0f};
    const xform root = GetRootXFromValues(*clip, values);
    EXPECT_EQ(root.t.x, 0.0f);
    EXPECT_EQ(root.t.y, 1.5f);
    EXPECT_NEAR(root.q.w, 1.0f, 1e-6f);
    EXPECT_EQ(root.s.x, 1.0f);
    EXPECT_NEAR(GetRootXFromDelta(*clip, ClipDeltaValue::kStop).q.w, 1.0f, 1e-6f);
    // None of the motion channels is bound, so the defaults apply: translation 0 and rotation w 1,
    // an identity and not a zero quaternion.
    const xform motion = GetMotionXFromValues(*clip, values);
    EXPECT_EQ(motion.t.y, 0.0f);
    EXPECT_EQ(motion.q.w, 1.0f);

    xform x = Translated(1, 2, 3);
    // x and z come out as the reference's 5 and 7, while the height keeps its own 2 plus the
    // offset's 0.5.
    ApplyRootOffset(x, float4(0, 0.5f, 0, 0), QuatIdentity(), Translated(5, 1, 7), false, false, true);
    EXPECT_EQ(x.t.x, 5.0f);
    EXPECT_EQ(x.t.z, 7.0f);
    EXPECT_EQ(x.t.y, 2.5f);
    xform self = Translated(1, 2, 3);
    // The same xform is both target and reference, so what is read from the reference has already
    // been moved by the offset: 1 + 1 = 2 and 2 + 1 = 3.
    ApplyRootOffset(self, float4(1, 1, 1, 0), QuatIdentity(), self, true, true, true);
    EXPECT_EQ(self.t.x, 2.0f);
    EXPECT_EQ(self.t.y, 3.0f);
}

TEST(RootMotionXforms, YawProjectionKeepsTheTurnAboutTheVertical)
{
    // A turn of 0.8 about y after a tilt about x keeps 0.8 about y; a rotation that turns up
    // into down is degenerate and gives the identity.
    const float4 yaw(0.0f, std::sin(0.4f), 0.0f, std::cos(0.4f));
    const float4 tilt(std::sin(0.3f), 0.0f, 0.0f, std::cos(0.3f));
    // The product applies the tilt first and the yaw after it. Its y and w are those of the yaw,
    // both multiplied by cos(0.3), so their ratio, and with it the turn of 0.8, is kept.
    const float4 p = QuatProjectYaw(QuatMul(yaw, tilt));
    EXPECT_NEAR(p.y, yaw.y, 1e-5f);
    EXPECT_NEAR(p.w, yaw.w, 1e-5f);
    EXPECT_EQ(p.x, 0.0f);
    // A half turn about x has both y and w at zero, which leaves nothing to normalise.
    const float4 flipped = QuatProjectYaw(float4(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(flipped.w, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
