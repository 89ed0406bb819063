// The pose pass's weighted mix in a real graph, over test playables that write one float and
// one int: the expected values are worked by hand from the mix's rule.
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <type_traits>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What the pass's scratch label holds at the moment.
uint64_t TempJobBytes() { return GetMemorySystem().GetAllocator(kMemTempJobAlloc)->GetUsedBytes(); }

// A probe input: besides writing fixed values it records how the mixer called it, namely how
// often, into which value array, and with how much scratch memory in use at that moment.
class ValuePlayable : public AnimationPlayable
{
public:
    ValuePlayable(float f, int32_t i) : m_Float(f), m_Int(i) {}
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        ++calls;
        // Compared with the mixer's own destination later, to tell a direct write from one through
        // a scratch result.
        lastOutput = output.values;
        // Has to be read inside the call, since the mixer has given its scratch back by the time
        // it returns.
        scratchDuring = TempJobBytes();
        output.values->m_FloatValues[0] = m_Float;
        output.values->m_IntValues[0] = m_Int;
        output.mask->m_FloatValues[0] = true;
        output.mask->m_IntValues[0] = true;
        output.values->m_QuaternionValues[0] = rotation;
        output.mask->m_QuaternionValues[0] = true;
    }
    float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    int calls = 0;
    const ValueArray* lastOutput = nullptr;
    uint64_t scratchDuring = 0;

private:
    float m_Float;
    int32_t m_Int;
};

using MixerPlayable = AnimationMixerPlayable;

// One mixer over a layout of one float, one int and one rotation. Inputs are added by each test,
// and Run evaluates the mixer into m_Values and m_Mask.
class WeightedMixTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager()->CreateGraph();
        const uint32_t types[] = {kFloatType, kIntType, kQuaternionType};
        m_Constant = ValueArrayConstantAllocFromTypes(types, 3, m_Allocator);
        m_Defaults = ValueArrayAlloc(*m_Constant, m_Allocator);
        // The float default is 2, so a completed mix differs visibly from a bare weighted sum: 4
        // at weight 0.5 gives 3 with completion and 2 without.
        m_Defaults->m_FloatValues[0] = 2.0f;
        m_Defaults->m_IntValues[0] = 77;
        m_Values = ValueArrayAlloc(*m_Constant, m_Allocator);
        m_Mask = ValueArrayMaskAlloc(*m_Constant, m_Allocator);
        // Needs the graph made above, because Add registers the playable with it.
        m_Mixer = Add(MORIX_NEW(MixerPlayable, kMemDirector));
    }
    // Also called by hand from the table test, so it must leave the fixture ready for another
    // SetUp. The playables are not deleted one by one here; only their graph is destroyed.
    void TearDown() override
    {
        ValueArrayMaskFree(m_Mask, m_Allocator);
        ValueArrayFree(m_Values, m_Allocator);
        ValueArrayFree(m_Defaults, m_Allocator);
        ValueArrayConstantFree(m_Constant, m_Allocator);
        test::DestroyGraphNow(m_Graph);
    }
    template<class T>
    T* Add(T* playable)
    {
        m_Graph->AddPlayable(*playable);
        return playable;
    }
    // Each call appends one input, and the weight is set on the last index after connecting. Input
    // indices therefore follow the order of the calls, the first being 0.
    ValuePlayable* Input(float f, int32_t i, float weight)
    {
        ValuePlayable* playable = Add(MORIX_NEW(ValuePlayable, kMemDirector, f, i));
        EXPECT_TRUE(ConnectAnimationInput(playable, m_Mixer, -1, -1));
        m_Mixer->SetInputWeight(m_Mixer->GetInputCount() - 1, weight);
        return playable;
    }
    AnimationEvaluationOutput Run(bool additive = false)
    {
        AnimationEvaluationConstant constant;
        constant.valueConstant = m_Constant;
        constant.defaultValues = m_Defaults;
        AnimationEvaluationInput input;
        input.additive = additive;
        AnimationEvaluationOutput output;
        output.values = m_Values;
        output.mask = m_Mask;
        // Starts with each mask entry set, so an entry that reads false afterwards was cleared by
        // the mixer and not merely left over.
        ValueArrayMaskFill(*m_Mask, true);
        m_Mixer->ProcessAnimation(constant, input, output);
        return output;
    }

    AnimationAllocator m_Allocator{kMemAnimation};
    PlayableGraph* m_Graph = nullptr;
    ValueArrayConstant* m_Constant = nullptr;
    ValueArray* m_Defaults = nullptr;
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_Mask = nullptr;
    MixerPlayable* m_Mixer = nullptr;
};

// The three vectors run in parallel, one element per input. The loop goes by the size of floats,
// so the other two must be at least as long.
struct MixCase
{
    std::vector<float> floats;
    std::vector<int32_t> ints;
    std::vector<float> weights;
    bool additive;
    float expectedFloat;
    int32_t expectedInt;
};

// 2 and 4 at 0.5 -> 3; 0.3 x 10 + 0.7 x 5 -> 6.5; one at 0.5 is completed with the default 2;
// additive, no completion; ints take the heaviest input, the first on a tie; a zero-weight
// input is not part of the mix.
TEST_F(WeightedMixTest, InputsAreAddedByWeightAndCompletedWithTheDefaults)
{
    // Third row: 0.5 x 4 + 0.5 x 2 = 3. Fourth row: 0.5 x 6 = 3, where completion would have given
    // 4. Last row: 0.4 x 1 + 0.6 x 3 = 2.2, with the 9 of the zero-weight input left out.
    const MixCase cases[] = {
        {{2.0f, 4.0f}, {1, 2}, {0.5f, 0.5f}, false, 3.0f, 1},
        {{10.0f, 5.0f}, {1, 2}, {0.3f, 0.7f}, false, 6.5f, 2},
        {{4.0f}, {5}, {0.5f}, false, 3.0f, 5},
        {{6.0f}, {5}, {0.5f}, true, 3.0f, 5},
        {{1.0f, 9.0f, 3.0f}, {1, 2, 3}, {0.4f, 0.0f, 0.6f}, false, 2.2f, 3},
    };
    for (const MixCase& c : cases)
    {
        // The framework has already run SetUp once, so each case first tears down and then builds
        // anew. The last case's fixture is left for the framework's own TearDown.
        TearDown();
        SetUp();
        for (size_t i = 0; i < c.floats.size(); ++i)
            Input(c.floats[i], c.ints[i], c.weights[i]);
        Run(c.additive);
        EXPECT_NEAR(m_Values->m_FloatValues[0], c.expectedFloat, 1e-6f);
        EXPECT_EQ(m_Values->m_IntValues[0], c.expectedInt);
        EXPECT_TRUE(m_Mask->m_FloatValues[0]);
    }
}

TEST_F(WeightedMixTest, NoWeightedInputWritesTheDefaultResultAndEvaluatesNone)
{
    ValuePlayable* a = Input(1.0f, 1, 0.0f);
    ValuePlayable* b = Input(2.0f, 2, 0.0f);
    // This input has full weight but is still within its delay, and that alone keeps it out of the
    // mix.
    ValuePlayable* delayed = Input(3.0f, 3, 1.0f);
    delayed->SetDelay(0.5);
    Run();
    EXPECT_FALSE(m_Mask->m_FloatValues[0]);
    EXPECT_FALSE(m_Mask->m_IntValues[0]);
    // Inputs outside the mix are not even evaluated, so the sum of the three counters stays at
    // zero.
    EXPECT_EQ(a->calls + b->calls + delayed->calls, 0);
}

// The same rotation given with opposite signs by two inputs: the second is added sign-aligned
// with the sum, so the mix is that rotation, not a cancelled zero.
TEST_F(WeightedMixTest, OppositeQuaternionsDoNotCancel)
{
    // The value (0, s, 0, s) is a quarter turn about y. A quaternion and its negative are the same
    // rotation, yet a plain sum would be 0.5 s - 0.5 s = 0 in both components.
    const float s = 0.70710678f;
    Input(1.0f, 1, 0.5f)->rotation = float4(0.0f, s, 0.0f, s);
    Input(1.0f, 1, 0.5f)->rotation = float4(0.0f, -s, 0.0f, -s);
    Run();
    const float4 mixed = m_Values->m_QuaternionValues[0];
    EXPECT_NEAR(mixed.x, 0.0f, 1e-6f);
    // Either sign of the result is the same rotation, so y is compared by magnitude. The check of
    // w against y below then ensures that both carry the same sign.
    EXPECT_NEAR(std::abs(mixed.y), s, 1e-6f);
    EXPECT_NEAR(mixed.z, 0.0f, 1e-6f);
    EXPECT_NEAR(mixed.w, mixed.y, 1e-6f);
}

// A single input at full weight writes the mixer's destination itself, no scratch between.
TEST_F(WeightedMixTest, OneFullWeightInputWritesTheDestinationItself)
{
    ValuePlayable* only = Input(8.0f, 4, 1.0f);
    // A second input of weight 0 must not stop the direct write, as it is not part of the mix.
    Input(1.0f, 1, 0.0f);
    // Taken before the run as the base line; the scratch checks compare against it rather than
    // against zero, because other users of the label may hold memory.
    const uint64_t before = TempJobBytes();
    Run();
    EXPECT_EQ(only->calls, 1);
    EXPECT_EQ(only->lastOutput, m_Values);
    EXPECT_EQ(only->scratchDuring, before) << "no scratch block is taken";
    EXPECT_EQ(m_Values->m_FloatValues[0], 8.0f);

    // Cleared so that the pointer seen after the second run can only come from that run.
    only->lastOutput = nullptr;
    // Index 0 is the input kept in only. At 0.5 its values need scaling and completing, so they
    // cannot go straight into the destination: 0.5 x 8 + 0.5 x 2 = 5.
    m_Mixer->SetInputWeight(0, 0.5f);
    Run();
    EXPECT_NE(only->lastOutput, m_Values) << "a partial weight goes through a scratch result";
    EXPECT_GT(only->scratchDuring, before);
    EXPECT_EQ(TempJobBytes(), before) << "the scratch is given back";
    EXPECT_NEAR(m_Values->m_FloatValues[0], 0.5f * 8.0f + 0.5f * 2.0f, 1e-6f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// An input that writes its own masked values into whatever result it is given, in both passes,
// and leaves every other entry alone.
class RecordPlayable : public AnimationPlayable
{
public:
    // Keeps references, not copies, so both arrays must outlive the evaluation of the graph.
    RecordPlayable(ValueArray& values, ValueArrayMask& mask) : m_Values(values), m_Mask(mask) {}
    void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        Write(output);
    }
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        Write(output);
    }

private:
    void Write(AnimationEvaluationOutput& output)
    {
        // Values and mask go together: the copy touches just the entries set in the input's mask,
        // and the OR then marks them without clearing entries that were already set.
        ValueArrayCopyMasked(m_Values, *output.values, m_Mask);
        ValueArrayMaskOr(m_Mask, *output.mask);
    }
    ValueArray& m_Values;
    ValueArrayMask& m_Mask;
};

// Offers only a graph. The tests build their own mixers in it, several per test, and these stay in
// the graph until TearDown destroys it.
class WeightedMixModelTest : public testing::Test
{
protected:
    void SetUp() override { m_Graph = GetDirectorManager()->CreateGraph(); }
    void TearDown() override { test::DestroyGraphNow(m_Graph); }

    PlayableGraph* m_Graph = nullptr;
};

// Random mixers against the NumPy model: 1 to 5 inputs of weights 0, 0.3, 0.5 and 1, some
// delayed, random masks and values (quaternions of either sign), both passes, with and without
// written values, additive layers and default overrides, root slots present or not.
TEST_F(WeightedMixModelTest, BothPassesMatchTheModel)
{
    // The seed is fixed and the engine's sequence is defined by the standard, so the cases repeat
    // from run to run. Adding, removing or reordering a draw changes the cases that follow it.
    std::mt19937 random(20270101);
    // The root indices drawn below use modulo 3, 4 and 3, matching the position, rotation and
    // scale counts here. Change them together.
    const test::ValueSetShape shape{3, 4, 3, 5, 3, 0};
    test::ValueSets sets(shape);
    // Each case's output is kept by pointer until the end, because the model is run once for the
    // whole set and compared afterwards.
    struct Case
    {
        ValueArray* values;
        ValueArrayMask* mask;
    };
    std::vector<Case> results;
    // Collects the settings and data of the cases as one stream. The order of the writes is the
    // format the model script reads, so both sides have to change together.
    test::ReferenceBytes bytes;
    constexpr int kCases = 120;
    for (int c = 0; c < kCases; ++c)
    {
        // Odd cases run the pose pass and even ones the root pass. The other switches use
        // remainders of c too, so some of them fall to one pass only.
        const bool pose = (c & 1) != 0;
        AnimationEvaluationConstant constant;
        constant.valueConstant = &sets.Constant();
        ValueArray& defaults = sets.Values();
        test::FillRandom(defaults, random);
        constant.defaultValues = &defaults;
        constant.hasRootValues = (c % 3) != 0;
        if (constant.hasRootValues)
        {
            constant.rootPositionIndex = static_cast<int32_t>(random() % 3);
            // In each fifth case that has root values, an index of -1 gives a root without a
            // rotation slot.
            constant.rootRotationIndex = (c % 5) == 0 ? -1 : static_cast<int32_t>(random() % 4);
            constant.rootScaleIndex = static_cast<int32_t>(random() % 3);
        }
        AnimationEvaluationInput input;
        // A remainder of 2 by 4 means an even case, so the runs that do not write values belong to
        // the root pass.
        input.writeValues = (c % 4) != 2;
        input.additive = (c % 7) == 3;
        ValueArray* override = nullptr;
        // A remainder of 5 by 6 means an odd case, so the override of the defaults is exercised in
        // the pose pass.
        if ((c % 6) == 5)
        {
            override = &sets.Values();
            test::FillRandom(*override, random);
            input.defaultValuesOverride = override;
        }
        AnimationEvaluationOutput output;
        output.values = &sets.Values();
        output.mask = &sets.Mask();
        // The destination starts with random values and a random mask, so an entry the mixer
        // should leave alone is checked as well: it has to keep exactly what it held.
        test::FillRandom(*output.values, random);
        test::FillRandom(*output.mask, random, 0.5);

        bytes.Shape(defaults).Int(pose ? 1 : 0).Int(input.writeValues).Int(input.additive).Int(constant.hasRootValues);
        bytes.Int(constant.rootPositionIndex).Int(constant.rootRotationIndex).Int(constant.rootScaleIndex).Int(override != nullptr);
        bytes.Values(defaults);
        if (override != nullptr)
            bytes.Values(*override);
        // Must be recorded before the evaluation, which writes into these same arrays.
        bytes.Values(*output.values).Mask(*output.mask);

        PlayableGraph& graph = *m_Graph;
        MixerPlayable* mixer = MORIX_NEW(MixerPlayable, kMemDirector);
        graph.AddPlayable(*mixer);
        const int n = 1 + static_cast<int>(random() % 5);
        // Written ahead of the inputs so that the reader knows how many input records follow.
        bytes.Int(n);
        constexpr float kWeights[] = {0.0f, 0.3f, 0.5f, 1.0f};
        for (int i = 0; i < n; ++i)
        {
            ValueArray& values = sets.Values();
            ValueArrayMask& mask = sets.Mask();
            test::FillRandom(values, random);
            // Negating the four components keeps the rotation but moves it to the other
            // hemisphere, which makes the mixer align signs while it adds.
            for (float4& q : values.m_QuaternionValues)
                if (random() & 1)
                    q = float4(-q.x, -q.y, -q.z, -q.w);
            test::FillRandom(mask, random, 0.7);
            RecordPlayable* playable = MORIX_NEW(RecordPlayable, kMemDirector, values, mask);
            graph.AddPlayable(*playable);
            ASSERT_TRUE(ConnectAnimationInput(playable, mixer, -1, -1));
            // Every fourth mixer of one input takes it at full weight.
            const float weight = n == 1 && (c % 4) == 1 ? 1.0f : kWeights[random() % 4];
            // Inputs are connected in loop order, so i is the index of the one just added.
            mixer->SetInputWeight(i, weight);
            const bool delayed = (random() % 6) == 0;
            if (delayed)
                playable->SetDelay(0.25);
            // The delay is passed as a flag, as the model needs to know only that the input is out
            // of the mix, not for how long.
            bytes.Float(weight).Int(delayed).Values(values).Mask(mask);
        }
        if (pose)
            mixer->ProcessAnimation(constant, input, output);
        else
            mixer->ProcessRootMotion(constant, input, output);
        results.push_back(Case{output.values, output.mask});
    }

    // One run of the script answers for the whole stream. Its results are then read back in case
    // order, values first and mask second.
    test::ReferenceReader model(test::RunReference(MORIX_PLAYABLE_REFERENCE_SCRIPT, "mix", bytes.Bytes()));
    ValueArray& expected = sets.Values();
    ValueArrayMask& expectedMask = sets.Mask();
    for (int c = 0; c < kCases; ++c)
    {
        model.Values(expected);
        model.Mask(expectedMask);
        const ValueArray& actual = *results[c].values;
        // Walks the components through member pointers, so a single helper serves positions,
        // rotations and scales, whatever their exact vector type.
        auto near4 = [&](const auto& a, const auto& e, const char* kind) {
            using Vector = std::remove_cvref_t<decltype(a[0])>;
            for (uint32_t i = 0; i < a.size(); ++i)
                for (float Vector::*m : {&Vector::x, &Vector::y, &Vector::z, &Vector::w})
                    EXPECT_NEAR(a[i].*m, e[i].*m, 1e-6f) << "case " << c << " " << kind << " " << i;
        };
        // Values are compared whether or not their mask entry is set, so the model has to agree on
        // what lies in unset entries too.
        near4(actual.m_PositionValues, expected.m_PositionValues, "position");
        near4(actual.m_QuaternionValues, expected.m_QuaternionValues, "rotation");
        near4(actual.m_ScaleValues, expected.m_ScaleValues, "scale");
        for (uint32_t i = 0; i < actual.m_FloatValues.size(); ++i)
            EXPECT_NEAR(actual.m_FloatValues[i], expected.m_FloatValues[i], 1e-6f) << "case " << c << " float " << i;
        for (uint32_t i = 0; i < actual.m_IntValues.size(); ++i)
            EXPECT_EQ(actual.m_IntValues[i], expected.m_IntValues[i]) << "case " << c << " int " << i;
        // Both lists hold the kinds in the same order, and the kind number in a failure message is
        // the index into it: 0 position, 1 rotation, 2 scale, 3 float, 4 int.
        const BlobArray<bool>* a[] = {&results[c].mask->m_PositionValues, &results[c].mask->m_QuaternionValues,
                                      &results[c].mask->m_ScaleValues, &results[c].mask->m_FloatValues, &results[c].mask->m_IntValues};
        const BlobArray<bool>* e[] = {&expectedMask.m_PositionValues, &expectedMask.m_QuaternionValues, &expectedMask.m_ScaleValues,
                                      &expectedMask.m_FloatValues, &expectedMask.m_IntValues};
        for (int k = 0; k < 5; ++k)
            for (uint32_t i = 0; i < a[k]->size(); ++i)
                EXPECT_EQ((*a[k])[i], (*e[k])[i]) << "case " << c << " mask kind " << k << " entry " << i;
    }
    // Nothing may be left over: extra output would mean that the script and this test disagree
    // about the number or the size of the results.
    EXPECT_TRUE(model.AtEnd());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Root motion of its own: a motion transform translation and a velocity along x.
class MotionPlayable : public AnimationPlayable
{
public:
    MotionPlayable(float x, float velocity) : m_X(x), m_Velocity(velocity) {}
    void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        // Reset first, so the parts of the record not set below are at rest and add no motion to
        // the mix.
        MotionOutputReset(*output.rootMotion);
        output.rootMotion->m_MotionX.t = float3(m_X, 0.0f, 0.0f);
        output.rootMotion->m_Velocity = float4(m_Velocity, 0.0f, 0.0f, 0.0f);
        output.rootMotionValid = 1;
    }

private:
    float m_X;
    float m_Velocity;
};

// The root pass mixes the inputs' motion records as weighted sums (no division by the total)
// and ORs their validity; no weighted input resets the record to rest.
TEST_F(WeightedMixModelTest, RootPassMixesTheMotionRecords)
{
    struct Row
    {
        float weights[2];
        float expectedX;
        float expectedVelocity;
    };
    // Second row: 0.3 x 2 + 0.2 x 4 = 1.4 and 0.3 x 1 + 0.2 x 3 = 0.9. Dividing by the total
    // weight of 0.5 would have given 2.8 and 1.8.
    const Row rows[] = {
        {{0.5f, 0.5f}, 3.0f, 2.0f},
        {{0.3f, 0.2f}, 1.4f, 0.9f},
        {{0.0f, 0.0f}, 0.0f, 0.0f},
    };
    test::ValueSets sets(test::ValueSetShape{1, 1, 1, 1, 0, 0});
    for (const Row& row : rows)
    {
        AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*m_Graph);
        const float x[] = {2.0f, 4.0f}, velocity[] = {1.0f, 3.0f};
        for (int i = 0; i < 2; ++i)
        {
            MotionPlayable* input = AddAnimationPlayable<MotionPlayable>(*m_Graph, x[i], velocity[i]);
            ASSERT_TRUE(ConnectAnimationInput(input, mixer, -1, -1));
            mixer->SetInputWeight(i, row.weights[i]);
        }
        AnimationEvaluationConstant constant;
        constant.valueConstant = &sets.Constant();
        constant.defaultValues = &sets.Values();
        // Set before the output is allocated, since the allocation takes this constant and the
        // test then uses the motion record it provides.
        constant.rootMotion = true;
        AnimationEvaluationInput input;
        // The inputs write motion only, so the values are left out of this pass.
        input.writeValues = false;
        AnimationEvaluationOutput output;
        ASSERT_TRUE(AnimationEvaluationOutputAlloc(constant, sets.Allocator(), output));
        // Stale numbers that no row expects. The y component must come back as 0 in the weighted
        // rows too, which shows that the mix does not add onto the old record.
        output.rootMotion->m_MotionX.t = float3(9.0f, 9.0f, 9.0f);
        output.rootMotionValid = 0;
        mixer->ProcessRootMotion(constant, input, output);
        EXPECT_NEAR(output.rootMotion->m_MotionX.t.x, row.expectedX, 1e-6f);
        EXPECT_EQ(output.rootMotion->m_MotionX.t.y, 0.0f);
        EXPECT_NEAR(output.rootMotion->m_Velocity.x, row.expectedVelocity, 1e-6f);
        // The two weights of a row are either both positive or both zero, so looking at the first
        // is enough. Validity starts at 0 and can only come from the inputs.
        EXPECT_EQ(output.rootMotionValid, row.weights[0] > 0.0f ? 1 : 0);
        EXPECT_EQ(output.humanPose, nullptr) << "no human pose without a humanoid";
        AnimationEvaluationOutputFree(output, sets.Allocator());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// An input that writes, in both passes, only the values it is given.
struct Writes
{
    // Read by the test when it sets the mixer's input weight; the playable itself does not use it.
    float weight = 0.0f;
    bool writesFloat = false;
    float floatValue = 0.0f;
    bool writesInt = false;
    int32_t intValue = 0;
    bool writesRotation = false;
    float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// Leaves the value and the mask of an entry it is not told to write as they are. The mixer can
// thus meet inputs that count towards the total weight but give nothing for a certain entry.
class WritingPlayable : public AnimationPlayable
{
public:
    explicit WritingPlayable(const Writes& writes) : m_Writes(writes) {}
    void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        Write(output);
    }
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        Write(output);
    }

private:
    void Write(AnimationEvaluationOutput& output)
    {
        // The comma joins value and mask into one statement, so both assignments depend on the
        // condition.
        if (m_Writes.writesFloat)
            output.values->m_FloatValues[0] = m_Writes.floatValue, output.mask->m_FloatValues[0] = true;
        if (m_Writes.writesInt)
            output.values->m_IntValues[0] = m_Writes.intValue, output.mask->m_IntValues[0] = true;
        if (m_Writes.writesRotation)
            output.values->m_QuaternionValues[0] = m_Writes.rotation, output.mask->m_QuaternionValues[0] = true;
    }
    Writes m_Writes;
};

// These helpers fill the struct by position. A member added or moved in Writes shifts their
// arguments, so they must be changed along with it.
Writes Float(float weight, float value) { return Writes{weight, true, value}; }
Writes Int(float weight, int32_t value) { return Writes{weight, false, 0.0f, true, value}; }
Writes Rotation(float weight, float4 q) { return Writes{weight, false, 0.0f, false, 0, true, q}; }
// Has weight but no values. It raises the mixer's total without raising the weight gathered by any
// single entry.
Writes Nothing(float weight) { return Writes{weight}; }

// What one entry holds after the mix: unset, or its value.
struct Expected
{
    // A value counts only if the flag before it is true; otherwise the test checks just that the
    // entry is unset.
    bool floatSet;
    float floatValue;
    bool intSet;
    int32_t intValue;
    bool rotationSet;
    float4 rotation;
};

// The mix's accumulation and completion rules, case by case, in the pose pass and in the root
// pass (the rotation is the root's own, the float one of the values the root pass produces; the
// int is the pose pass's alone). Defaults: float 5, int 77, rotation (0, 0, 0, -1), the last in
// the other hemisphere of every sum here. Expected values worked by hand and with NumPy.
TEST_F(WeightedMixModelTest, TheStepsFollowTheAccumulationAndCompletionRules)
{
    const float s = 0.70710678f;
    // Completion goes by the weight of each entry, not of the mixer: 0.3 x 10 + 0.7 x 5 = 6.5,
    // whereas filling up from the total of 0.5 would give 5.5. For the total of 1.3, the sum is
    // (0, 0.4243, 0, 1.1243) with length 1.2017, which normalises to (0, 0.3531, 0, 0.9356). The
    // noDefaults flag becomes the additive input below.
    const struct Row
    {
        const char* name;
        std::vector<Writes> inputs;
        bool noDefaults;
        Expected expected;
    } rows[] = {
        {"full total, no default added", {Float(0.5f, 2.0f), Float(0.5f, 4.0f)}, false, {true, 3.0f, false, 0, false, {}}},
        {"under-weighted, completed", {Float(0.3f, 10.0f), Nothing(0.2f)}, false, {true, 6.5f, false, 0, false, {}}},
        {"under-weighted, no defaults", {Float(0.3f, 10.0f), Nothing(0.2f)}, true, {true, 3.0f, false, 0, false, {}}},
        {"ints: the heavier", {Int(0.4f, 1), Int(0.6f, 2)}, false, {false, 0.0f, true, 2, false, {}}},
        {"ints: the first on a tie", {Int(0.5f, 1), Int(0.5f, 2)}, false, {false, 0.0f, true, 1, false, {}}},
        {"ints: weight 0 never takes part", {Int(0.0f, 9), Int(0.3f, 4), Int(0.3f, 5)}, false, {false, 0.0f, true, 4, false, {}}},
        // 0.7 (0,0,0,1) + 0.6 (0,s,0,s), total 1.3: normalised all the same.
        {"rotation over a total of 1.3", {Rotation(0.7f, {0, 0, 0, 1}), Rotation(0.6f, {0, s, 0, s})}, false,
         {false, 0.0f, false, 0, true, {0.0f, 0.35306707f, 0.0f, 0.93559802f}}},
        {"opposite signs do not cancel", {Rotation(0.5f, {0, s, 0, s}), Rotation(0.5f, {0, -s, 0, -s})}, false,
         {false, 0.0f, false, 0, true, {0.0f, s, 0.0f, s}}},
        // 0.5 (0.6,0,0,0.8) + 0.5 x the default taken into the sum's hemisphere, normalised.
        {"rotation completed in the sum's hemisphere", {Rotation(0.5f, {0.6f, 0, 0, 0.8f})}, false,
         {false, 0.0f, false, 0, true, {0.31622777f, 0.0f, 0.0f, 0.9486833f}}},
        {"rotation without defaults normalised alone", {Rotation(0.5f, {0.6f, 0, 0, 0.8f})}, true,
         {false, 0.0f, false, 0, true, {0.6f, 0.0f, 0.0f, 0.8f}}},
        {"all weights 0 clear", {Float(0.0f, 1.0f), Int(0.0f, 1)}, false, {false, 0.0f, false, 0, false, {}}},
    };
    test::ValueSets sets(test::ValueSetShape{1, 1, 1, 1, 1, 0});
    ValueArray& defaults = sets.Values();
    std::mt19937 random(5);
    test::FillRandom(defaults, random);
    defaults.m_FloatValues[0] = 5.0f;
    defaults.m_IntValues[0] = 77;
    // Against the sum (0.3, 0, 0, 0.4) this default has a negative dot product, so it is negated
    // before it is added: (0.3, 0, 0, 0.4 + 0.5) = (0.3, 0, 0, 0.9), of length 0.9487, gives
    // (0.3162, 0, 0, 0.9487). Added as it stands, w would be -0.1.
    defaults.m_QuaternionValues[0] = float4(0.0f, 0.0f, 0.0f, -1.0f);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*m_Graph);
        for (size_t i = 0; i < row.inputs.size(); ++i)
        {
            ASSERT_TRUE(ConnectAnimationInput(AddAnimationPlayable<WritingPlayable>(*m_Graph, row.inputs[i]), mixer, -1, -1));
            mixer->SetInputWeight(int32_t(i), row.inputs[i].weight);
        }
        AnimationEvaluationConstant constant;
        constant.valueConstant = &sets.Constant();
        constant.defaultValues = &defaults;
        // Makes rotation 0 the root's own, so that the root pass produces it and one table can
        // serve both passes.
        constant.hasRootValues = true;
        constant.rootRotationIndex = 0;
        AnimationEvaluationInput input;
        input.additive = row.noDefaults;
        // The same mixer and inputs are evaluated twice, so the first pass must leave nothing
        // behind that alters the second. Only the destination arrays are new.
        for (bool pose : {true, false})
        {
            SCOPED_TRACE(pose ? "pose pass" : "root pass");
            ValueArray& values = sets.Values();
            ValueArrayMask& mask = sets.Mask();
            // Numbers that no row expects, under a mask that is fully set: a cleared entry, a
            // written one and an untouched one can then be told apart.
            values.m_FloatValues[0] = 99.0f;
            values.m_IntValues[0] = 99;
            values.m_QuaternionValues[0] = float4(9.0f, 9.0f, 9.0f, 9.0f);
            ValueArrayMaskFill(mask, true);
            AnimationEvaluationOutput output;
            output.values = &values;
            output.mask = &mask;
            if (pose)
                mixer->ProcessAnimation(constant, input, output);
            else
                mixer->ProcessRootMotion(constant, input, output);
            const Expected& e = row.expected;
            EXPECT_EQ(mask.m_FloatValues[0], e.floatSet);
            if (e.floatSet)
            {
                EXPECT_NEAR(values.m_FloatValues[0], e.floatValue, 1e-6f);
            }
            EXPECT_EQ(mask.m_QuaternionValues[0], e.rotationSet);
            if (e.rotationSet)
            {
                // Compared with its sign. The result stays in the hemisphere of the first input,
                // so the row with opposite signs expects (0, s, 0, s) and not its negative.
                const float4 q = values.m_QuaternionValues[0];
                EXPECT_NEAR(q.x, e.rotation.x, 2e-6f);
                EXPECT_NEAR(q.y, e.rotation.y, 2e-6f);
                EXPECT_NEAR(q.z, e.rotation.z, 2e-6f);
                EXPECT_NEAR(q.w, e.rotation.w, 2e-6f);
            }
            // The root pass leaves the ints alone: the mask as it was, the value too.
            EXPECT_EQ(mask.m_IntValues[0], pose ? e.intSet : true);
            if (pose && e.intSet)
            {
                EXPECT_EQ(values.m_IntValues[0], e.intValue);
            }
            if (!pose)
            {
                EXPECT_EQ(values.m_IntValues[0], 99);
            }
            // Nothing writes a position or a scale: they stay unset in the pose pass, untouched
            // (still set) in the root pass, whose root has neither.
            EXPECT_EQ(mask.m_PositionValues[0], !pose);
            EXPECT_EQ(mask.m_ScaleValues[0], !pose);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Writes one muscle value and the body root's rotation into both human poses, and its flags.
class PosePlayable : public AnimationPlayable
{
public:
    PosePlayable(float muscle, float4 rotation, bool footIK) : m_Muscle(muscle), m_Rotation(rotation), m_FootIK(footIK) {}
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        // Either pose may be null: without a humanoid there is none to write, and a second one is
        // not given in every setup.
        for (HumanPose* pose : {output.humanPose, output.secondHumanPose})
            if (pose != nullptr)
            {
                HumanPoseReset(*pose);
                pose->m_DoFArray[0] = m_Muscle;
                pose->m_RootX.q = m_Rotation;
            }
        // Set even if there is no pose, so the run without a humanoid has flags on offer and shows
        // that the mixer does not take them.
        output.applyFootIK = m_FootIK;
        output.humanPoseValid = m_FootIK ? 1 : 0;
    }

private:
    float m_Muscle;
    float4 m_Rotation;
    bool m_FootIK;
};

// A humanoid pose pass adds both human poses by weight (0.3 x 2 + 0.2 x 4 = 1.4; no defaults for
// muscles), ends them with the total (the body rotation 0.3 (0.6,0,0,0.8) + 0.2 (0,0,0,1) filled
// with the identity to weight 1, then normalised: (0.18, 0, 0, 0.94) / |.| by NumPy), and ORs
// the inputs' flags; without a humanoid the flags are not taken.
TEST_F(WeightedMixModelTest, TheHumanPosesAreAccumulatedAndTheFlagsORed)
{
    test::ValueSets sets(test::ValueSetShape{1, 1, 1, 1, 0, 0});
    for (bool humanoid : {true, false})
    {
        SCOPED_TRACE(humanoid);
        AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*m_Graph);
        const float weights[] = {0.3f, 0.2f};
        // The first input leaves both flags off and the second sets them. A result of true
        // therefore needs the OR over the inputs, and copying the first input's flags would fail.
        ASSERT_TRUE(ConnectAnimationInput(AddAnimationPlayable<PosePlayable>(*m_Graph, 2.0f, float4(0.6f, 0, 0, 0.8f), false), mixer, -1, -1));
        ASSERT_TRUE(ConnectAnimationInput(AddAnimationPlayable<PosePlayable>(*m_Graph, 4.0f, float4(0, 0, 0, 1), true), mixer, -1, -1));
        for (int32_t i = 0; i < 2; ++i)
            mixer->SetInputWeight(i, weights[i]);
        AnimationEvaluationConstant constant;
        constant.valueConstant = &sets.Constant();
        constant.defaultValues = &sets.Values();
        // The allocation below takes this setting, so it has to be made first; the human poses are
        // then checked only in the humanoid run.
        constant.humanoid = humanoid;
        AnimationEvaluationInput input;
        AnimationEvaluationOutput output;
        ASSERT_TRUE(AnimationEvaluationOutputAlloc(constant, sets.Allocator(), output));
        mixer->ProcessAnimation(constant, input, output);
        EXPECT_EQ(output.applyFootIK, humanoid);
        EXPECT_EQ(output.humanPoseValid, humanoid ? 1 : 0);
        if (humanoid)
        {
            ASSERT_NE(output.secondHumanPose, nullptr) << "two poses unless the layers move the mass centre";
            for (const HumanPose* pose : {output.humanPose, output.secondHumanPose})
            {
                // The plain sum of 1.4 is kept although the weights reach only 0.5: dividing by
                // the total would give 2.8. The rotation sum is (0.18, 0, 0, 0.44), and 0.5 of the
                // identity makes it (0.18, 0, 0, 0.94), of length 0.9571.
                EXPECT_NEAR(pose->m_DoFArray[0], 1.4f, 1e-6f);
                EXPECT_NEAR(pose->m_RootX.q.x, 0.18807227f, 2e-6f);
                EXPECT_NEAR(pose->m_RootX.q.w, 0.98215519f, 2e-6f);
            }
        }
        // Freed with the allocator it was made with, inside the loop, since each run allocates an
        // output of its own.
        AnimationEvaluationOutputFree(output, sets.Allocator());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
