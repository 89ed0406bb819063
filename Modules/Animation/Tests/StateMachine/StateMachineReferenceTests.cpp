/*
 * Replays the steps of an external reference script through the state machine and compares the two
 * after each step. A line of the script's output carries the step's inputs followed by the
 * expected state, times and weights, so the test sets the parameters, steps the fixture and checks
 * it against the rest of the same line. The fixture keeps its memory throughout, so an error in
 * one step would carry over into the following ones.
 */
#include "Modules/Animation/StateMachine/StateMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Tests/StateMachine/StateMachineFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::StateMachineFixture;

// Rebuilds a float from the hex digits of its 32 bits, so inputs arrive without decimal rounding:
// 3f000000 gives 0.5. std::stoul throws when the text holds no hex number.
float FloatFromBits(const std::string& hex)
{
    const uint32_t bits = uint32_t(std::stoul(hex, nullptr, 16));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The controller of the reference script: A blends clips 0 and 1 by "blend" at the speed
// "speed" and goes to B on "go" over 0.3 of its length; B plays clip 2 and goes back at exit
// time 0.8 over 0.2 s.
TEST(StateMachineReference, RandomStepsOfATwoStateControllerMatchTheModel)
{
    StateMachineFixture fixture({kFloatType, kBoolType, kFloatType});
    BlobAllocator& allocator = fixture.Allocator();
    // Child numbers are positions in the nodes array below, where 0 is the blending root and 1 and
    // 2 are the leaves.
    const uint32_t children[2] = {1, 2};
    const float thresholds[2] = {0.0f, 1.0f};
    BlendTreeNodeConstant* nodes[3] = {CreateBlendTreeNode1D(100, 2, children, thresholds, allocator),
                                       CreateBlendTreeLeafNode(0, false, 1.0f, 0.0f, allocator),
                                       CreateBlendTreeLeafNode(1, false, 1.0f, 0.0f, allocator)};
    BlendTreeConstant* blend = CreateBlendTreeConstant(nodes, 3, allocator);
    BlendTreeConstant* single = CreateSingleClipBlendTree(2, allocator);

    TransitionConstant toB;
    toB.m_TransitionDuration = 0.3f;
    toB.m_InterruptionSource = kInterruptionSourceNone;
    TransitionConstant toA;
    toA.m_HasExitTime = true;
    toA.m_ExitTime = 0.8f;
    toA.m_TransitionDuration = 0.2f;
    // Makes 0.2 mean seconds. toB leaves this flag at its default, so its 0.3 is a share of the
    // state's length and both kinds of duration get exercised.
    toA.m_HasFixedDuration = true;
    TransitionConstant* aTransitions[1] = {fixture.Transition(1, {fixture.Condition(kConditionIf, 1)}, &toB)};
    TransitionConstant* bTransitions[1] = {fixture.Transition(0, {}, &toA)};
    StateConstant settings;
    settings.m_SpeedParamID = 102;
    StateConstant* a = CreateStateConstant(1, aTransitions, 1, &blend, settings, allocator);
    // The settings are reused for B, so A's speed parameter has to be taken out. Parameter ids
    // start at 100, so 0 matches none.
    settings.m_SpeedParamID = 0;
    StateConstant* b = CreateStateConstant(1, bTransitions, 1, &single, settings, allocator);
    fixture.Build({a, b});

    std::istringstream output(test::RunReference(MORIX_STATE_MACHINE_REFERENCE_SCRIPT, "steps", "7 300\n"));
    std::string line;
    int steps = 0;
    while (std::getline(output, line))
    {
        std::istringstream words(line);
        std::string dt, blendValue, speed;
        int go = 0;
        words >> dt >> blendValue >> go >> speed;
        // Parameters go in before Step so that this step's conditions and blend already see them.
        fixture.SetFloat(0, FloatFromBits(blendValue));
        fixture.SetBool(1, go != 0);
        fixture.SetFloat(2, FloatFromBits(speed));
        fixture.Step(FloatFromBits(dt));
        SCOPED_TRACE(testing::Message() << "step " << steps);
        uint32_t current = 0;
        int inTransition = 0;
        int next = 0;
        double transitionTime = 0, currentTime = 0, nextTime = 0;
        // The columns have to be consumed in order, including those compared just during a
        // transition, or the later reads would shift.
        words >> current >> inTransition >> next >> transitionTime >> currentTime >> nextTime;
        const StateMachineMemory& memory = fixture.Memory();
        // A wrong state or transition flag makes the remaining comparisons meaningless, so these
        // two checks end the test.
        ASSERT_EQ(memory.m_CurrentStateIndex, current);
        ASSERT_EQ(memory.m_InTransition, inTransition != 0);
        EXPECT_NEAR(memory.m_TransitionTime, transitionTime, 1e-6);
        EXPECT_NEAR(memory.m_CurrentStatePreviousTime, currentTime, 1e-6);
        if (inTransition != 0)
        {
            EXPECT_EQ(int(memory.m_NextStateIndex), next);
            EXPECT_NEAR(memory.m_NextStatePreviousTime, nextTime, 1e-6);
        }
        for (StateMixerSide side : {kStateMixerCurrent, kStateMixerNext})
        {
            for (uint32_t i = 0; i < 4; ++i)
            {
                double weight = 0;
                words >> weight;
                EXPECT_NEAR(fixture.Mixer().GetSide(side).weights[i], weight, 1e-6) << "side " << side << " input " << i;
            }
        }
        double currentWeight = 0, nextWeight = 0;
        words >> currentWeight >> nextWeight;
        EXPECT_NEAR(fixture.Mixer().StateWeight(kStateMixerCurrent), currentWeight, 1e-6);
        EXPECT_NEAR(fixture.Mixer().StateWeight(kStateMixerNext), nextWeight, 1e-6);
        ++steps;
        // Stops at the first step that differs, since later differences would merely follow from
        // it.
        if (HasFailure())
            break;
    }
    // Catches output that is empty or too short, which the loop alone would let through.
    EXPECT_EQ(steps, 300);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
