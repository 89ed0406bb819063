/*
 * Checks the state machine's rules one at a time on small machines whose expected numbers are
 * worked out by hand. The first tests call TestTransition and TestCondition directly on single
 * records; most of the others build a machine with the fixture, step it and read the memory, the
 * output and the recording mixers. Some tests write the memory themselves to reach a situation
 * directly, such as a pending jump, a running transition or indices out of range. Times in the
 * memory are in lengths of the state, so half a second of a 2 second clip counts as 0.25.
 */
#include "Modules/Animation/StateMachine/StateMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Modules/Animation/Tests/StateMachine/StateMachineFixture.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingStateMixer;
using test::StateMachineFixture;

// Gives exit-time settings a named home, because StateMachineFixture::Transition takes its
// settings by address.
struct ExitTimeSettings
{
    ExitTimeSettings(float exitTime, float duration)
    {
        settings.m_HasExitTime = true;
        settings.m_ExitTime = exitTime;
        // A share of the source state's length, since the fixed-duration flag is left at its
        // default.
        settings.m_TransitionDuration = duration;
    }
    TransitionConstant settings;
};

TEST(StateMachineTransition, ExitTimeIsTestedInEveryLoopTheStepTouches)
{
    struct Case
    {
        // Both times count state lengths since entry: 1.7 is 70 percent of the way through the
        // second loop.
        float exitTime, oldTime, newTime;
        bool passes;
        float overshoot;
    };
    // Hand-worked from the rule: with k the whole part of the old time, old - k < e <= new - k.
    const Case cases[] = {
        {0.75f, 1.7f, 1.8f, true, 0.05f},  // loop 1
        {0.75f, 1.8f, 2.8f, true, 0.05f},  // loop 2 (the new time's whole part)
        {0.75f, 1.7f, 2.8f, true, 1.05f},  // loop 1, the step spans a whole loop
        {0.75f, 0.5f, 0.7f, false, 0.0f},
        {0.75f, 0.75f, 0.9f, false, 0.0f}, // the old time already at the exit point
        {2.5f, 2.0f, 2.4f, false, 0.0f},
        {2.5f, 2.4f, 2.6f, true, 0.1f},    // above 1: passes only once, when crossed
        {2.5f, 2.6f, 3.6f, false, 0.0f},
        {2.5f, 3.4f, 3.6f, false, 0.0f},
    };
    // TestTransition needs no machine, so Build is not called and the fixture merely supplies the
    // allocator for the records.
    StateMachineFixture fixture;
    for (const Case& c : cases)
    {
        const ExitTimeSettings exit(c.exitTime, 0.1f);
        TransitionConstant* transition = fixture.Transition(1, {}, &exit.settings);
        // Starts at a value no case expects, which shows that TestTransition also writes the
        // overshoot, as 0, when the transition does not pass.
        float overshoot = -1.0f;
        // Null values suffice because the transition has no conditions. Second row: from 1.8 to
        // 2.8 the exit point of loop 1 already lies behind, as 0.8 is not below 0.75, but in loop
        // 2 the test reads -0.2 < 0.75 <= 0.8 and passes.
        EXPECT_EQ(StateMachine::TestTransition(*transition, nullptr, nullptr, c.oldTime, c.newTime, overshoot), c.passes)
            << c.exitTime << " " << c.oldTime << " -> " << c.newTime;
        // The overshoot is the distance from the exit point that was crossed to the new time: 2.8
        // - 2.75 = 0.05 in the second row, but 2.8 - 1.75 = 1.05 in the third, where loop 1's
        // point is the one crossed.
        EXPECT_NEAR(overshoot, c.overshoot, 1e-5f);
    }
    // Without exit time and without conditions a transition never passes.
    float overshoot = 0.0f;
    // An empty condition list does not count as fulfilled. The step from 0 to 5 covers five loops,
    // and still nothing lets the transition pass.
    EXPECT_FALSE(StateMachine::TestTransition(*fixture.Transition(1, {}), nullptr, nullptr, 0.0f, 5.0f, overshoot));
}

TEST(StateMachineTransition, ConditionsCompareByParameterKind)
{
    // 0 float, 1 int, 2 bool, 3 trigger.
    StateMachineFixture fixture({kFloatType, kIntType, kBoolType, kTriggerType});
    fixture.SetFloat(0, 0.5f);
    fixture.SetInt(1, 3);
    fixture.SetBool(2, true);
    // Triggers are stored as bools. Left unset here, the trigger must fail kConditionIf and pass
    // kConditionIfNot.
    fixture.SetBool(3, false);
    // NaN compares unequal to every number, so as a threshold it must pass kConditionNotEqual and
    // fail kConditionEquals.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        ConditionMode mode;
        uint32_t parameter;
        float threshold;
        bool passes;
    };
    // A mode that does not suit the parameter's kind fails instead of falling back to another
    // comparison: equality on a float is false even at 0.5 against 0.5, and kConditionIf is false
    // for a nonzero int. Ints are compared with the threshold unrounded, so 3 does not equal 3.5
    // but is greater than 2.5. The mode value 8 and the exit-time mode fail as well.
    const Case cases[] = {
        {kConditionGreater, 0, 0.4f, true},  {kConditionGreater, 0, 0.5f, false}, {kConditionLess, 0, 0.5f, false},
        {kConditionLess, 0, 0.6f, true},     {kConditionEquals, 0, 0.5f, false},  {kConditionIf, 0, 0.0f, false},
        {kConditionEquals, 1, 3.0f, true},   {kConditionEquals, 1, 3.5f, false},  {kConditionNotEqual, 1, 3.0f, false},
        {kConditionNotEqual, 1, nan, true},  {kConditionEquals, 1, nan, false},   {kConditionGreater, 1, 2.5f, true},
        {kConditionLess, 1, 3.0f, false},    {kConditionIf, 1, 0.0f, false},      {kConditionIf, 2, 0.0f, true},
        {kConditionIfNot, 2, 0.0f, false},   {kConditionGreater, 2, 0.0f, false}, {kConditionIf, 3, 0.0f, false},
        {kConditionIfNot, 3, 0.0f, true},    {kConditionExitTime, 2, 0.0f, false}, {ConditionMode(8), 2, 0.0f, false},
        {kConditionIf, 9, 0.0f, false}, // unknown parameter
    };
    for (const Case& c : cases)
    {
        const ConditionConstant* condition = fixture.Condition(c.mode, c.parameter, c.threshold);
        // Parameter 9 turns into id 109, which the four declared parameters do not contain, so the
        // lookup finds nothing and the condition is false.
        EXPECT_EQ(StateMachine::TestCondition(*condition, fixture.Values(), fixture.ValueArrayRecord()), c.passes)
            << "mode " << c.mode << " parameter " << c.parameter << " threshold " << c.threshold;
    }
}

// A (clip 0, 1 s) to B (clip 1, 2 s) at exit time 0.75 over half of A's length.
TEST(StateMachineEvaluate, ExitTimeTransitionBlendsAndFinishes)
{
    StateMachineFixture fixture;
    // B may be created first because a transition refers to its destination by position in the
    // Build list, where B is 1.
    StateConstant* b = fixture.State(1, {}, 2);
    const ExitTimeSettings exit(0.75f, 0.5f);
    StateConstant* a = fixture.State(0, {fixture.Transition(1, {}, &exit.settings)}, 1);
    fixture.Build({a, b});
    StateMachineMemory& memory = fixture.Memory();
    RecordingStateMixer& mixer = fixture.Mixer();

    // Without this the first step would not count as the entry into A, and the entered events
    // checked below rest on it.
    fixture.SetFirstUpdate();
    fixture.Step(0.5f);
    EXPECT_FALSE(memory.m_InTransition);
    // 0.5 s of a 1 s clip. That is still short of the exit time 0.75, so no transition starts.
    EXPECT_NEAR(memory.m_CurrentStatePreviousTime, 0.5f, 1e-6f);
    EXPECT_EQ(mixer.GetSide(kStateMixerCurrent).clips[0], fixture.ClipObject(0));
    EXPECT_EQ(mixer.GetSide(kStateMixerCurrent).weights[0], 1.0f);
    EXPECT_EQ(mixer.GetSide(kStateMixerCurrent).modes[0], kEventFiringStateEntered);
    EXPECT_EQ(fixture.Output().m_CurrentStateEvent, kEventFiringStateEntered);
    EXPECT_NEAR(mixer.GetSide(kStateMixerCurrent).playback[0].m_Time, 0.5f, 1e-6f);
    EXPECT_EQ(memory.m_MotionSetAutoWeightArray[0], 1.0f);

    // 0.5 -> 1.0 crosses 0.75: overshoot 0.25 of A (1 s) enters B at 0.25 s of its 2 s, and the
    // transition moves by the overshoot: 0.25 / 0.5.
    fixture.Step(0.5f);
    // An assertion, because the fields that follow describe the transition and mean nothing
    // without one.
    ASSERT_TRUE(memory.m_InTransition);
    EXPECT_EQ(memory.m_NextStateIndex, 1u);
    EXPECT_EQ(memory.m_TransitionIndex, 0);
    EXPECT_EQ(memory.m_TransitionSourceStateIndex, 0);
    // 1 is the value for a transition taken from a state's own list without passing a selector.
    // Later tests expect selector flags added to it.
    EXPECT_EQ(memory.m_TransitionType, 1u);
    // The start is recorded at the exit point that was crossed, not at the time 1.0 where the step
    // ended.
    EXPECT_FLOAT_EQ(memory.m_TransitionStartTime, 0.75f);
    EXPECT_NEAR(memory.m_TransitionTime, 0.5f, 1e-6f);
    EXPECT_NEAR(memory.m_NextStatePreviousTime, 0.125f, 1e-6f);
    EXPECT_FALSE(memory.m_ActiveGotoState);
    EXPECT_EQ(mixer.GetSide(kStateMixerNext).clips[0], fixture.ClipObject(1));
    EXPECT_EQ(mixer.GetSide(kStateMixerNext).modes[0], kEventFiringStateEntered);
    EXPECT_EQ(fixture.Output().m_NextStateEvent, kEventFiringStateEntered);
    // A was entered in the previous step, so its event changes to updated while B now reports
    // entered.
    EXPECT_EQ(fixture.Output().m_CurrentStateEvent, kEventFiringStateUpdated);
    // At a transition time of 0.5 the two sides share the weight equally.
    EXPECT_NEAR(mixer.StateWeight(kStateMixerCurrent), 0.5f, 1e-6f);
    EXPECT_NEAR(mixer.StateWeight(kStateMixerNext), 0.5f, 1e-6f);

    // Another half second of A is the other half of the transition.
    fixture.Step(0.5f);
    EXPECT_TRUE(fixture.Output().m_TransitionFinished);
    EXPECT_FALSE(memory.m_InTransition);
    EXPECT_EQ(memory.m_CurrentStateIndex, 1u);
    EXPECT_EQ(memory.m_ExitStateIndex, 0u);
    // A kept playing to the end of the step, 1.0 + 0.5, and its index and time move to the exit
    // fields because B has taken over the current ones.
    EXPECT_NEAR(memory.m_ExitStatePreviousTime, 1.5f, 1e-6f);
    // B gained 0.5 s of its 2 s: 0.125 + 0.25.
    EXPECT_NEAR(memory.m_CurrentStatePreviousTime, 0.375f, 1e-6f);
    EXPECT_EQ(fixture.Output().m_CurrentStateEvent, kEventFiringStateLeft);
    // The memory already names B as current, but the mixer's current side still holds A, so A's
    // clip can fire its left events in this step.
    EXPECT_EQ(mixer.GetSide(kStateMixerCurrent).modes[0], kEventFiringStateLeft);
    // Requests the swap for the next step. Swapping right away would take A's clip off the current
    // side before its last events are out.
    EXPECT_TRUE(memory.m_CleanAfterTransition);
    EXPECT_EQ(mixer.Swaps(), 0);

    fixture.Step(0.5f);
    // The swap happens at the beginning of the step after the finish. From here on the mixer's
    // current side and the memory's current state both mean B.
    EXPECT_EQ(mixer.Swaps(), 1);
    EXPECT_FALSE(memory.m_CleanAfterTransition);
    EXPECT_EQ(mixer.GetSide(kStateMixerCurrent).clips[0], fixture.ClipObject(1));
    // 0.375 plus another 0.5 s of 2 s.
    EXPECT_NEAR(memory.m_CurrentStatePreviousTime, 0.625f, 1e-6f);
    EXPECT_EQ(mixer.StateWeight(kStateMixerCurrent), 1.0f);
}

TEST(StateMachineEvaluate, EdgeCases)
{
    enum Scenario
    {
        kSelfWithoutFlag,
        kSelfWithFlag,
        kNoConditionsNoExitTime,
        kZeroDuration,
        kFailingEntrySelector,
    };
    struct Case
    {
        Scenario scenario;
        // True when a transition began during the step, whether or not it is still running
        // afterwards.
        bool started;
        uint32_t current;
        bool finished;
    };
    const Case cases[] = {
        {kSelfWithoutFlag, false, 0, false},        {kSelfWithFlag, true, 0, false}, {kNoConditionsNoExitTime, false, 0, false},
        {kZeroDuration, true, 1, true},             // finishes in the step it starts
        {kFailingEntrySelector, true, 0, false},     // leads to state 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.scenario));
        StateMachineFixture fixture({kBoolType});
        fixture.SetBool(0, true);
        TransitionConstant settings;
        // Half of state 0's 1 second. The 0.1 s step covers 0.2 of that, so a transition that
        // starts is still running afterwards unless the case sets the duration to 0.
        settings.m_TransitionDuration = 0.5f;
        std::vector<SelectorStateConstant*> selectors;
        uint32_t destination = 1;
        std::vector<ConditionConstant*> conditions = {fixture.Condition(kConditionIf, 0)};
        // Each case changes one thing about the same base: state 0 goes to state 1 on a bool that
        // is true.
        switch (c.scenario)
        {
            case kSelfWithoutFlag: destination = 0; break;
            case kSelfWithFlag:
                destination = 0;
                settings.m_CanTransitionToSelf = true;
                break;
            case kNoConditionsNoExitTime: conditions.clear(); break;
            case kZeroDuration: settings.m_TransitionDuration = 0.0f; break;
            case kFailingEntrySelector:
            {
                // The bool is true, so kConditionIfNot fails and the selector's single way out, to
                // state 1, is closed.
                ConditionConstant* failing = fixture.Condition(kConditionIfNot, 0);
                SelectorTransitionConstant* toB = CreateSelectorTransitionConstant(1, 1, &failing, fixture.Allocator());
                selectors.push_back(CreateSelectorStateConstant(1, &toB, 77, true, fixture.Allocator()));
                // The first selector in the list handed to Build. It takes the place of a state
                // index as the destination.
                destination = kSelectorStateIndexBase;
                break;
            }
        }
        StateConstant* a = fixture.State(0, {fixture.Transition(destination, conditions, &settings)}, 1);
        fixture.Build({a, fixture.State(1, {}, 2)}, {}, selectors);
        fixture.Step(0.1f);
        // Both flags are needed, because a transition without duration is no longer running when
        // Step returns.
        EXPECT_EQ(fixture.Memory().m_InTransition || fixture.Output().m_TransitionFinished, c.started);
        EXPECT_EQ(fixture.Memory().m_CurrentStateIndex, c.current);
        EXPECT_EQ(fixture.Output().m_TransitionFinished, c.finished);
        if (c.scenario == kFailingEntrySelector)
        {
            // With no way out of the selector, the walk falls back to state 0. The transition
            // starts even though it leads back to its source without the self flag, since its own
            // destination is the selector and not the state.
            EXPECT_EQ(fixture.Memory().m_NextStateIndex, 0u);
            EXPECT_EQ(fixture.Memory().m_TransitionType, 1u + kTransitionTypeEntrySelector);
        }
    }
}

TEST(StateMachineEvaluate, TriggersOfAnAcceptedTransitionAreConsumed)
{
    StateMachineFixture fixture({kTriggerType, kTriggerType});
    // Both triggers are set, so the test tells consuming the accepted transition's trigger from
    // consuming whichever triggers happen to be set.
    fixture.SetBool(0, true);
    fixture.SetBool(1, true);
    // Uses default settings, which have no duration.
    StateConstant* a = fixture.State(0, {fixture.Transition(1, {fixture.Condition(kConditionIf, 0)})}, 1);
    fixture.Build({a, fixture.State(1, {}, 2)});
    fixture.Step(0.1f);
    // A zero-duration transition: started and finished.
    EXPECT_EQ(fixture.Memory().m_CurrentStateIndex, 1u);
    EXPECT_TRUE(fixture.TriggerConsumed(0));
    // Trigger 1 belongs to no condition of the accepted transition and has to stay available.
    EXPECT_FALSE(fixture.TriggerConsumed(1));
}

TEST(StateMachineEvaluate, JumpToAnUnknownStateIsRetriedEveryStep)
{
    StateMachineFixture fixture;
    fixture.Build({fixture.State(0, {}, 1), fixture.State(1, {}, 2)});
    // Requests a jump by writing the memory directly. The target itself is read from the fixture's
    // goto record at each step.
    fixture.Memory().m_ActiveGotoState = true;
    // Matches none of the ids of the two states, which are 1 and 2 and the same plus 1000 and
    // 2000.
    fixture.Goto().m_StateID = 12345;
    for (int i = 0; i < 3; ++i)
    {
        fixture.Step(0.1f);
        // A request that finds no state stays pending and starts nothing, so it can still succeed
        // once the id becomes valid.
        EXPECT_TRUE(fixture.Memory().m_ActiveGotoState);
        EXPECT_FALSE(fixture.Memory().m_InTransition);
    }
    // Found by its path id on the next step: a dynamic transition over 0.5, entered at 0.25.
    fixture.Goto().m_StateID = 1000 + 2;
    fixture.Goto().m_TransitionDuration = 0.5f;
    fixture.Goto().m_NormalizedTimeOffset = 0.25f;
    fixture.Step(0.1f);
    const StateMachineMemory& memory = fixture.Memory();
    EXPECT_FALSE(memory.m_ActiveGotoState);
    EXPECT_TRUE(memory.m_InTransition);
    EXPECT_TRUE(memory.m_InDynamicTransition);
    EXPECT_EQ(memory.m_NextStateIndex, 1u);
    // A jump has no transition record behind it, so there is no list position to store and -1
    // marks that.
    EXPECT_EQ(memory.m_TransitionIndex, -1);
    // State 0 kept playing during the three failed steps and this one: four times 0.1 s of its 1 s
    // clip.
    EXPECT_NEAR(memory.m_TransitionStartTime, 0.4f, 1e-6f);
    // Entered at its offset, then advanced by 0.1 s of its 2 s; the transition by 0.1 / 1 / 0.5.
    EXPECT_NEAR(memory.m_NextStatePreviousTime, 0.25f, 1e-6f);
    EXPECT_NEAR(memory.m_TransitionTime, 0.2f, 1e-6f);
    EXPECT_EQ(fixture.Output().m_NextStateEvent, kEventFiringStateEntered);
}

TEST(StateMachineEvaluate, SelectorsLeadingIntoEachOtherEndInStateZeroWithOneWarning)
{
    StateMachineFixture fixture({kBoolType});
    fixture.SetBool(0, true);
    // Selector transitions without conditions pass unconditionally, unlike those of a state, so
    // the two selectors pass the walk back and forth until it is cut off.
    SelectorTransitionConstant* toSecond = CreateSelectorTransitionConstant(kSelectorStateIndexBase + 1, 0, nullptr, fixture.Allocator());
    SelectorTransitionConstant* toFirst = CreateSelectorTransitionConstant(kSelectorStateIndexBase, 0, nullptr, fixture.Allocator());
    // The fourth argument tells an entry selector (true) from an exit selector (false). One of
    // each lets the transition type show that both were visited.
    SelectorStateConstant* first = CreateSelectorStateConstant(1, &toSecond, 1, true, fixture.Allocator());
    SelectorStateConstant* second = CreateSelectorStateConstant(1, &toFirst, 2, false, fixture.Allocator());
    TransitionConstant* intoSelectors = fixture.Transition(kSelectorStateIndexBase, {fixture.Condition(kConditionIf, 0)});
    fixture.Build({fixture.State(0, {intoSelectors}, 1), fixture.State(1, {}, 2)}, {}, {first, second});
    // Created before the first step so that the warning falls within the capture.
    test::LogCapture log;
    fixture.Step(0.1f);
    // Entry, exit, then the walk passes the selector count: state 0, the zero-duration
    // transition finished at once.
    EXPECT_TRUE(fixture.Output().m_TransitionFinished);
    EXPECT_EQ(fixture.Memory().m_CurrentStateIndex, 0u);
    // The type collects a flag for each kind of selector passed on the way, on top of the 1 for a
    // transition from the state's own list.
    EXPECT_EQ(fixture.Memory().m_TransitionType, 1u + kTransitionTypeEntrySelector + kTransitionTypeExitSelector);
    // State 0 is current again and the bool is still true, so the same endless walk happens a
    // second time. The count below covers both steps.
    fixture.Step(0.1f);
    EXPECT_TRUE(fixture.Output().m_TransitionFinished);
    int warnings = 0;
    // Counts by a part of the text, so unrelated messages in the log do not disturb the result.
    for (const std::string& message : log.Messages())
        warnings += message.find("selectors lead back into selectors") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1);
}

// A message target that records the selector messages and can ask the step to stop.
class RecordingTarget final : public StateMachineMessageTarget
{
public:
    // The answer is a plain switch, so a test can change it between two steps.
    bool CanContinue() override { return m_Continue; }
    void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, uint32_t message) override
    {
        // Appended in call order and kept across steps, so a test that steps more than once sees
        // the messages of earlier steps too.
        m_Messages.push_back({fullPathID, layerIndex, message});
    }
    struct Message
    {
        uint32_t pathID;
        int32_t layer;
        uint32_t message;
    };
    bool m_Continue = true;
    std::vector<Message> m_Messages;
};

TEST(StateMachineEvaluate, SelectorsSendTheirMessageAndAStopEndsTheStep)
{
    StateMachineFixture fixture({kBoolType});
    fixture.SetBool(0, true);
    SelectorTransitionConstant* toB = CreateSelectorTransitionConstant(1, 0, nullptr, fixture.Allocator());
    // Created with false, hence an exit selector. 55 is the full path id that its message has to
    // carry.
    SelectorStateConstant* exit = CreateSelectorStateConstant(1, &toB, 55, false, fixture.Allocator());
    TransitionConstant* toExit = fixture.Transition(kSelectorStateIndexBase, {fixture.Condition(kConditionIf, 0)});
    fixture.Build({fixture.State(0, {toExit}, 1), fixture.State(1, {}, 2)}, {}, {exit});
    RecordingTarget target;
    fixture.Step(0.1f, &target);
    // Asserted first because the lines below read element 0.
    ASSERT_EQ(target.m_Messages.size(), 1u);
    EXPECT_EQ(target.m_Messages[0].pathID, 55u);
    EXPECT_EQ(target.m_Messages[0].message, kStateMachineExitMessage);
    // The destination stored is the state the selector led to, not the selector's own index.
    EXPECT_EQ(fixture.Memory().m_NextStateIndex, 1u);
    EXPECT_EQ(fixture.Memory().m_TransitionType, 1u + kTransitionTypeExitSelector);

    // A stopped target ends the step after the jump: the next state is not advanced.
    target.m_Continue = false;
    const float transitionTime = fixture.Memory().m_TransitionTime;
    fixture.Step(0.1f, &target);
    EXPECT_EQ(fixture.Memory().m_TransitionTime, transitionTime);
}

// Which lists a running transition lets interrupt it, in which order. Every list holds a
// passing transition before the running one's position (1) and one after it; each is enabled
// by a bool of its own. The tested sequence is read by letting the first tested one win, then
// turning it off and stepping again from the same memory.
TEST(StateMachineInterruption, SourcesOrderedFlagAndSourceKindChooseTheTestedLists)
{
    // The values equal what m_TransitionSourceStateIndex holds for each list: -1 for any state, 0
    // for state a and 1 for state b. The winner's list can therefore be copied straight from the
    // memory.
    enum List : int
    {
        kAny = -1,
        kCurrent = 0,
        kNext = 1,
    };
    struct Tested
    {
        int list;
        // True for the transition at index 0 and false for the one at index 2. The running one
        // sits between them at index 1.
        bool before;
        bool operator==(const Tested& other) const { return list == other.list && before == other.before; }
    };
    const std::vector<Tested> any = {{kAny, true}, {kAny, false}};
    const std::vector<Tested> current = {{kCurrent, true}, {kCurrent, false}};
    const std::vector<Tested> next = {{kNext, true}, {kNext, false}};
    const auto join = [](std::initializer_list<std::vector<Tested>> parts) {
        std::vector<Tested> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Ordered interruption cuts off the list the running transition came from at that transition's
    // position. With source 1 and kind 1, both any-state transitions are tested but just the
    // earlier one of the current state. With kind 0 the running one is an any-state transition, so
    // the earlier any-state entry alone is left.
    struct Case
    {
        int32_t source;
        bool ordered;
        int kind; // 0 any state, 1 from the current state, 2 from another
        std::vector<Tested> expected;
    };
    // Worked by hand from the interruption rules.
    const std::vector<Case> cases = {
        {0, false, 1, {}},
        {0, true, 0, {}},
        {1, false, 1, join({any, current})},
        {2, false, 1, join({any, next})},
        {3, false, 1, join({any, current, next})},
        {4, false, 1, join({any, next, current})},
        {1, true, 0, {{kAny, true}}},
        {2, true, 0, {{kAny, true}}},
        {3, true, 0, {{kAny, true}}},
        {4, true, 0, {{kAny, true}}},
        {1, true, 1, join({any, {{kCurrent, true}}})},
        {2, true, 1, join({any, next})},
        {3, true, 1, join({any, {{kCurrent, true}}})},
        {4, true, 1, join({any, next, {{kCurrent, true}}})},
        {1, true, 2, join({any, current})},
        {2, true, 2, join({any, next})},
        {3, true, 2, join({any, current, next})},
        {4, true, 2, join({any, next})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " ordered " << c.ordered << " kind " << c.kind);
        // Bools: 2 per list (before, after) for any, current, next; 6 stays false.
        StateMachineFixture fixture({kBoolType, kBoolType, kBoolType, kBoolType, kBoolType, kBoolType, kBoolType});
        TransitionConstant running;
        // Long enough that steps of 0.01 s cannot finish a transition during the test.
        running.m_TransitionDuration = 10.0f;
        running.m_InterruptionSource = TransitionInterruptionSource(c.source);
        running.m_OrderedInterruption = c.ordered;
        TransitionConstant passing;
        passing.m_TransitionDuration = 10.0f;
        // Builds one list of three. The middle entry carries the interruption settings under test
        // and hangs on bool 6, which is never switched on, so it cannot win by itself. The outer
        // two hang on firstBool and firstBool + 1.
        const auto list = [&](uint32_t firstBool, uint32_t destination) {
            return std::vector<TransitionConstant*>{fixture.Transition(destination, {fixture.Condition(kConditionIf, firstBool)}, &passing),
                                                    fixture.Transition(destination, {fixture.Condition(kConditionIf, 6)}, &running),
                                                    fixture.Transition(destination, {fixture.Condition(kConditionIf, firstBool + 1)}, &passing)};
        };
        StateConstant* a = fixture.State(0, list(2, 2), 1);
        StateConstant* b = fixture.State(1, list(4, 2), 2);
        fixture.Build({a, b, fixture.State(2, {}, 3)}, list(0, 2));
        // The running transition as it stands before each round: from state 0 to state 1, at
        // position 1 of the list named by m_TransitionSourceStateIndex.
        struct
        {
            bool m_InTransition = true;
            uint32_t m_CurrentStateIndex = 0;
            uint32_t m_NextStateIndex = 1;
            int32_t m_TransitionIndex = 1;
            int32_t m_TransitionSourceStateIndex = 0;
            float m_TransitionDuration = 10.0f;
            float m_NextStateDuration = 2.0f;
            float m_NextStatePreviousTime = 0.5f;
        } start;
        // Kind 0 points at the any-state list, kind 1 at the current state's list and kind 2 at
        // state 1, which is not the current state.
        start.m_TransitionSourceStateIndex = c.kind == 0 ? -1 : c.kind == 1 ? 0 : 1;
        // Inverse of the numbering used when the lists are built: the later entry of the current
        // state's list gives (0 + 1) * 2 + 1 = 3.
        const auto boolOf = [](const Tested& t) { return uint32_t((t.list + 1) * 2 + (t.before ? 0 : 1)); };
        for (uint32_t i = 0; i < 6; ++i)
            fixture.SetBool(i, true);
        std::vector<Tested> sequence;
        // Six transitions can win at most, so the seventh round is there to find that none is
        // left.
        for (int round = 0; round < 7; ++round)
        {
            // An accepted interruption overwrites these fields, so they are put back before each
            // round. Otherwise the next step would start from the winner and not from the
            // transition under test.
            StateMachineMemory& memory = fixture.Memory();
            memory.m_InTransition = start.m_InTransition;
            memory.m_CurrentStateIndex = start.m_CurrentStateIndex;
            memory.m_NextStateIndex = start.m_NextStateIndex;
            memory.m_TransitionIndex = start.m_TransitionIndex;
            memory.m_TransitionSourceStateIndex = start.m_TransitionSourceStateIndex;
            memory.m_TransitionDuration = start.m_TransitionDuration;
            memory.m_TransitionTime = 0.0f;
            memory.m_NextStateDuration = start.m_NextStateDuration;
            memory.m_NextStatePreviousTime = start.m_NextStatePreviousTime;
            memory.m_InInterruptedTransition = false;
            fixture.Step(0.01f);
            // Without an interruption the remaining enabled transitions are ones the rules do not
            // test, so the sequence is complete.
            if (!fixture.Output().m_InterruptedThisStep)
                break;
            const Tested winner{memory.m_TransitionSourceStateIndex, memory.m_TransitionIndex == 0};
            sequence.push_back(winner);
            // Switching the winner off lets the next transition in the testing order show itself
            // in the following round.
            fixture.SetBool(boolOf(winner), false);
        }
        // Equal lengths are required before the entries are compared by index.
        ASSERT_EQ(sequence.size(), c.expected.size());
        for (size_t i = 0; i < sequence.size(); ++i)
            EXPECT_TRUE(sequence[i] == c.expected[i]) << "entry " << i << ": list " << sequence[i].list << " before " << sequence[i].before;
    }
}

TEST(StateMachineInterruption, BeginsOnceThenCapturesOnEverySnapshot)
{
    StateMachineFixture fixture({kBoolType, kBoolType});
    // Comes before the states are created so that each of them gets a tree for both motion sets.
    fixture.SetMotionSetCount(2);
    TransitionConstant interruptible;
    interruptible.m_TransitionDuration = 0.5f;
    // Lets the current state's own list interrupt. Leaving the order flag off is needed as well,
    // because the interrupting transition stands after the running one in that list.
    interruptible.m_InterruptionSource = kInterruptionSourceSource;
    interruptible.m_OrderedInterruption = false;
    StateConstant* a = fixture.State(0, {fixture.Transition(1, {fixture.Condition(kConditionIf, 0)}, &interruptible),
                                          fixture.Transition(2, {fixture.Condition(kConditionIf, 1)}, &interruptible)},
                                     1);
    fixture.Build({a, fixture.State(1, {}, 2), fixture.State(2, {}, 3)});
    fixture.SetBool(0, true);
    fixture.Step(0.1f);
    ASSERT_TRUE(fixture.Memory().m_InTransition);
    EXPECT_EQ(fixture.Memory().m_NextStateIndex, 1u);
    // State 1's time before the interruption. It is compared below with the time kept for the
    // interrupted state.
    const float nextTime = fixture.Memory().m_NextStatePreviousTime;

    // The second transition of the current state interrupts the first.
    fixture.SetBool(0, false);
    fixture.SetBool(1, true);
    fixture.Step(0.1f);
    EXPECT_TRUE(fixture.Output().m_InterruptedThisStep);
    EXPECT_EQ(fixture.Output().m_InterruptionEvent, kEventFiringStateLeft);
    EXPECT_TRUE(fixture.Memory().m_InInterruptedTransition);
    EXPECT_EQ(fixture.Memory().m_NextStateIndex, 2u);
    EXPECT_EQ(fixture.Memory().m_InterruptedStateIndex, 1u);
    EXPECT_EQ(fixture.Memory().m_InterruptedStatePreviousTime, nextTime);
    for (uint32_t m = 0; m < 2; ++m)
    {
        // Both motion sets have their own mixer, and the begin and the capture have to reach each
        // of them.
        ASSERT_EQ(fixture.Mixer(m).Interruptions().size(), 1u);
        // State 0 has a clip in both motion sets, so its side was not empty.
        EXPECT_FALSE(fixture.Mixer(m).Interruptions()[0].currentSideEmpty);
        EXPECT_EQ(fixture.Mixer(m).SnapshotCaptures(), 1);
    }
    // While interrupted the current state stands; only its speed and duration are refreshed,
    // from the base duration the next side stored (clip 2's 0.5 s at speed 1).
    const float currentTime = fixture.Memory().m_CurrentStatePreviousTime;
    // The transition to state 2 was already accepted, so clearing its condition does not end it.
    // The step then runs with nothing new to accept.
    fixture.SetBool(1, false);
    fixture.Step(0.1f);
    EXPECT_EQ(fixture.Memory().m_CurrentStatePreviousTime, currentTime);
    EXPECT_EQ(fixture.Output().m_CurrentStateEvent, kEventFiringStateUpdated);
    EXPECT_EQ(fixture.Memory().m_CurrentStateDuration, 0.5f);
    // The first one again, while interrupted: no second begin, one more capture.
    fixture.SetBool(0, true);
    fixture.Step(0.1f);
    EXPECT_EQ(fixture.Memory().m_NextStateIndex, 1u);
    for (uint32_t m = 0; m < 2; ++m)
    {
        // The count staying at 1 shows that the begin is tied to entering the interrupted
        // condition, while the capture is repeated for each further interruption.
        EXPECT_EQ(fixture.Mixer(m).Interruptions().size(), 1u);
        EXPECT_EQ(fixture.Mixer(m).SnapshotCaptures(), 2);
    }
}

TEST(StateMachineEvaluate, OutOfRangeIndicesCountAsStateZeroOrNoTransition)
{
    StateMachineFixture fixture;
    fixture.Build({fixture.State(0, {}, 1), fixture.State(1, {}, 2)});
    // The machine has two states and neither has transitions, so each index written here lies
    // outside its list.
    fixture.Memory().m_CurrentStateIndex = 40;
    fixture.Memory().m_InTransition = true;
    fixture.Memory().m_NextStateIndex = 99;
    fixture.Memory().m_TransitionIndex = 7;
    fixture.Memory().m_TransitionSourceStateIndex = 12;
    fixture.Memory().m_TransitionDuration = 1.0f;
    // Neither the source state 12 nor the position 7 exists, and the lookup must answer null
    // before any step has corrected the memory.
    EXPECT_EQ(StateMachine::GetActiveTransition(fixture.Machine(), fixture.Memory()), nullptr);
    fixture.Step(0.1f);
    // The step writes the corrected indices back, so the memory is valid afterwards and not merely
    // read as if it were.
    EXPECT_EQ(fixture.Memory().m_CurrentStateIndex, 0u);
    EXPECT_EQ(fixture.Memory().m_NextStateIndex, 0u);
}

TEST(StateMachineEvaluate, FindStateIndexComparesFullPathThenPathThenName)
{
    StateMachineFixture fixture;
    fixture.Build({fixture.State(0, {}, 5), fixture.State(1, {}, 7)});
    // 2007 is the full path id of the state made with id 7, 1005 the path id of the one made with
    // 5, and 7 a bare name id. The results are positions in the Build list, and -1 stands for no
    // match.
    EXPECT_EQ(StateMachine::FindStateIndex(fixture.Machine(), 2007), 1);
    EXPECT_EQ(StateMachine::FindStateIndex(fixture.Machine(), 1005), 0);
    EXPECT_EQ(StateMachine::FindStateIndex(fixture.Machine(), 7), 1);
    EXPECT_EQ(StateMachine::FindStateIndex(fixture.Machine(), 8), -1);
}
// What a state writes into its clips: speed by the leaf's time scale, mirror (the leaf's XOR the
// state's, or its parameter), cycle offset (clamped, plus the leaf's, plus 0.5 mirrored), ids,
// loop and the times; and the snapshot rule for states that do not write defaults.
TEST(StateMachineAdvance, ClipsGetTheStatesPlaybackAndTheSnapshotTakesStatesWithoutDefaults)
{
    // 0 mirror bool, 1 cycle offset float, 2 speed float, 3 time float.
    StateMachineFixture fixture({kBoolType, kFloatType, kFloatType, kFloatType});
    BlobAllocator& allocator = fixture.Allocator();
    // A leaf of clip 1 (2 s) at duration 0.5, mirrored, with cycle offset 0.25.
    BlendTreeNodeConstant* leaf = CreateBlendTreeLeafNode(1, true, 0.5f, 0.25f, allocator);
    BlendTreeConstant* tree = CreateBlendTreeConstant(&leaf, 1, allocator);
    StateConstant settings;
    settings.m_NameID = 3;
    settings.m_PathID = 4;
    settings.m_FullPathID = 5;
    settings.m_TagID = 6;
    // Negative, to show that the sign is kept in the clip's speed while the duration uses the
    // magnitude.
    settings.m_Speed = -2.0f;
    // Parameter ids are 100 plus the index, so these four name the bool and the three floats in
    // the order declared above.
    settings.m_MirrorParamID = 100;
    settings.m_CycleOffsetParamID = 101;
    settings.m_SpeedParamID = 102;
    settings.m_TimeParamID = 103;
    settings.m_Loop = true;
    // Makes the state a candidate for the pose snapshot, which then has to stay silent because a
    // clip is playing.
    settings.m_WriteDefaultValues = false;
    StateConstant* playing = CreateStateConstant(0, nullptr, 1, &tree, settings, allocator);
    fixture.Build({playing});
    fixture.SetBool(0, true);
    fixture.SetFloat(1, 1.5f);
    fixture.SetFloat(2, 0.5f);
    fixture.SetFloat(3, 0.4f);
    fixture.Step(0.1f);
    const RecordingStateMixer::Side& side = fixture.Mixer().GetSide(kStateMixerCurrent);
    const StateClipPlayback& playback = side.playback[0];
    // Leaf duration 0.5: time scale 2; the tree lasts 2 s x 0.5 = 1 s; speed |-2| x 0.5 = 1.
    EXPECT_EQ(playback.m_Speed, -4.0f);
    EXPECT_FALSE(playback.m_Mirror);                 // the leaf's true XOR the parameter's true
    EXPECT_FLOAT_EQ(playback.m_CycleOffset, 1.75f); // clamp(1.5) + 0.25 + 0.5
    EXPECT_EQ(playback.m_NameID, 3u);
    EXPECT_EQ(playback.m_PathID, 4u);
    EXPECT_EQ(playback.m_FullPathID, 5u);
    EXPECT_EQ(playback.m_TagID, 6u);
    EXPECT_TRUE(playback.m_Loop);
    // Advanced by 0.1 s of the 1 s state duration. This keeps running even though the time
    // parameter decides which point of the clip is shown.
    EXPECT_NEAR(playback.m_NormalizedTime, 0.1f, 1e-6f);
    EXPECT_NEAR(playback.m_Time, 2.0f * 0.4f, 1e-6f); // the time parameter replaces the time
    EXPECT_EQ(playback.m_TimeParameter, 0.4f);
    EXPECT_EQ(playback.m_StateDuration, 1.0f);
    EXPECT_EQ(playback.m_StateSpeed, -2.0f);
    EXPECT_EQ(playback.m_SpeedModifier, 0.5f);
    // The clip carries weight: the snapshot stays out.
    EXPECT_EQ(side.weights[0], 1.0f);
    // Input 3 is the snapshot.
    EXPECT_EQ(side.weights[3], 0.0f);
    EXPECT_FALSE(fixture.Output().m_PoseSnapshotHasPose);

    // Speed 0: the duration is infinite and the time stands.
    fixture.SetFloat(2, 0.0f);
    fixture.Step(0.1f);
    EXPECT_TRUE(std::isinf(fixture.Memory().m_CurrentStateDuration));
    EXPECT_NEAR(fixture.Memory().m_CurrentStatePreviousTime, 0.1f, 1e-6f);

    // A state with no tree that keeps its pose: the snapshot plays it and is captured.
    StateMachineFixture empty;
    StateConstant keep;
    keep.m_WriteDefaultValues = false;
    StateConstant* posed = CreateStateConstant(0, nullptr, 1, nullptr, keep, empty.Allocator());
    empty.Build({posed});
    empty.Step(0.1f);
    // With no clip to carry weight and defaults not written, the snapshot input takes the full
    // weight, and its pose has to be captured to have something to play.
    EXPECT_EQ(empty.Mixer().GetSide(kStateMixerCurrent).weights[3], 1.0f);
    EXPECT_EQ(empty.Mixer().GetSide(kStateMixerCurrent).snapshotCaptures, 1);
    EXPECT_TRUE(empty.Output().m_PoseSnapshotHasPose);
}

// Later motion sets override earlier ones in the base duration: B = sum of duration x weight x
// the product of (1 - weight) over later motion sets with a tree.
TEST(StateMachineAdvance, BaseDurationLetsLaterMotionSetsOverrideEarlierOnes)
{
    StateMachineFixture fixture;
    fixture.SetMotionSetCount(2);
    // Built by hand because StateMachineFixture::State would put the same clip into both motion
    // sets, and different lengths are what make the weighting visible.
    BlendTreeConstant* trees[2] = {CreateSingleClipBlendTree(0, fixture.Allocator()), CreateSingleClipBlendTree(1, fixture.Allocator())};
    StateConstant* both = CreateStateConstant(0, nullptr, 2, trees, StateConstant(), fixture.Allocator());
    fixture.Build({both});
    // Set after Build, which resets the weights to 1.
    fixture.MotionSetWeights() = {1.0f, 0.25f};
    fixture.Step(0.1f);
    // 1 s x 1 x 0.75 + 2 s x 0.25.
    EXPECT_NEAR(fixture.Memory().m_CurrentStateDuration, 1.25f, 1e-6f);
    // The step is divided by the combined duration, giving 0.08, and not by the length of either
    // clip.
    EXPECT_NEAR(fixture.Memory().m_CurrentStatePreviousTime, 0.1f / 1.25f, 1e-6f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
