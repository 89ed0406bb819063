// The pose pass's weighted mix in a real graph, over test playables that write one float and
// one int: the expected values are worked by hand from the mix's rule.
#include "Modules/Animation/Playables/AnimationPlayable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Modules/Animation/Evaluation/ValueArrayOperations.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class ValuePlayable : public AnimationPlayable
{
public:
    ValuePlayable(float f, int32_t i) : m_Float(f), m_Int(i) {}
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        ++calls;
        lastOutput = output.values;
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

private:
    float m_Float;
    int32_t m_Int;
};

class MixerPlayable : public AnimationPlayable
{
public:
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationEvaluationOutput& output) override
    {
        WeightedMixAnimation(*this, constant, input, output);
    }
};

class WeightedMixTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager()->CreateGraph();
        const uint32_t types[] = {kFloatType, kIntType, kQuaternionType};
        m_Constant = ValueArrayConstantAllocFromTypes(types, 3, m_Allocator);
        m_Defaults = ValueArrayAlloc(*m_Constant, m_Allocator);
        m_Defaults->m_FloatValues[0] = 2.0f;
        m_Defaults->m_IntValues[0] = 77;
        m_Values = ValueArrayAlloc(*m_Constant, m_Allocator);
        m_Mask = ValueArrayMaskAlloc(*m_Constant, m_Allocator);
        m_Mixer = Add(MORIX_NEW(MixerPlayable, kMemDirector));
    }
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
    const MixCase cases[] = {
        {{2.0f, 4.0f}, {1, 2}, {0.5f, 0.5f}, false, 3.0f, 1},
        {{10.0f, 5.0f}, {1, 2}, {0.3f, 0.7f}, false, 6.5f, 2},
        {{4.0f}, {5}, {0.5f}, false, 3.0f, 5},
        {{6.0f}, {5}, {0.5f}, true, 3.0f, 5},
        {{1.0f, 9.0f, 3.0f}, {1, 2, 3}, {0.4f, 0.0f, 0.6f}, false, 2.2f, 3},
    };
    for (const MixCase& c : cases)
    {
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
    ValuePlayable* delayed = Input(3.0f, 3, 1.0f);
    delayed->SetDelay(0.5);
    Run();
    EXPECT_FALSE(m_Mask->m_FloatValues[0]);
    EXPECT_FALSE(m_Mask->m_IntValues[0]);
    EXPECT_EQ(a->calls + b->calls + delayed->calls, 0);
}

// The same rotation given with opposite signs by two inputs: the second is added sign-aligned
// with the sum, so the mix is that rotation, not a cancelled zero.
TEST_F(WeightedMixTest, OppositeQuaternionsDoNotCancel)
{
    const float s = 0.70710678f;
    Input(1.0f, 1, 0.5f)->rotation = float4(0.0f, s, 0.0f, s);
    Input(1.0f, 1, 0.5f)->rotation = float4(0.0f, -s, 0.0f, -s);
    Run();
    const float4 mixed = m_Values->m_QuaternionValues[0];
    EXPECT_NEAR(mixed.x, 0.0f, 1e-6f);
    EXPECT_NEAR(std::abs(mixed.y), s, 1e-6f);
    EXPECT_NEAR(mixed.z, 0.0f, 1e-6f);
    EXPECT_NEAR(mixed.w, mixed.y, 1e-6f);
}

// A single input at full weight writes the mixer's destination itself, no scratch between.
TEST_F(WeightedMixTest, OneFullWeightInputWritesTheDestinationItself)
{
    ValuePlayable* only = Input(8.0f, 4, 1.0f);
    Input(1.0f, 1, 0.0f);
    Run();
    EXPECT_EQ(only->calls, 1);
    EXPECT_EQ(only->lastOutput, m_Values);
    EXPECT_EQ(m_Values->m_FloatValues[0], 8.0f);

    only->lastOutput = nullptr;
    m_Mixer->SetInputWeight(0, 0.5f);
    Run();
    EXPECT_NE(only->lastOutput, m_Values) << "a partial weight goes through a scratch result";
    EXPECT_NEAR(m_Values->m_FloatValues[0], 0.5f * 8.0f + 0.5f * 2.0f, 1e-6f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
