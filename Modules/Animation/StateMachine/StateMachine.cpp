/*
 * Steps an animation state machine: Evaluate advances the current state, looks for a transition to
 * start, moves a running one along and leaves clip times and weights on the mixers, one per motion
 * set. The constants are only read; what lasts between steps lives in StateMachineMemory, and a
 * StepContext on the stack ties one step's arguments together for the helpers. A state's blend
 * trees are evaluated before its time moves, since their durations set its length. A finished
 * transition changes the current state in memory at once, but the mixers swap sides only at the
 * next step.
 */
#include "Modules/Animation/StateMachine/StateMachine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/StateMachineConstant.h"
#include "Modules/Animation/Evaluation/BlendTreeEvaluation.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace
{
// The duration of a state whose speed is 0. Dividing by it gives 0, but 0 times infinity is NaN,
// so the code tests std::isinf before it scales an overshoot by a duration.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Ends the walk in ResolveDestination, which then takes state 0.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// What the step carries between its parts.
struct StepContext
{
    // These are the caller's objects, so a context must not outlive the Evaluate or
    // EvaluateInitialState call that builds it.
    const StateMachineConstant& machine;
    const StateMachineInput& input;
    StateMachineOutput& output;
    StateMachineMemory& memory;
    StateMachineWorkspace& workspace;
    // The delta time multiplied by the input speed: 0.02 at speed 2 gives 0.04. The state's own
    // speed is not part of it.
    float scaledDelta = 0.0f;
    // The last transition test of the step: whether it passed, and its overshoot.
    bool lastTestPassed = false;
    // In normalized time of the state that the test ran on; AdvanceTransitionTime converts it.
    float lastOvershoot = 0.0f;
    // Set by EvaluateTransitionList. A go-to-state jump is reported by the return value of
    // StartGotoStateJump instead, and Evaluate joins the two.
    bool transitionStarted = false;
};

uint32_t StateCount(const StateMachineConstant& machine) { return machine.m_StateConstantArray.size(); }

// The state at the index; an index out of range counts as state 0.
const StateConstant* StateAt(const StateMachineConstant& machine, uint32_t index)
{
    const uint32_t count = StateCount(machine);
    if (count == 0)
        return nullptr;
    if (index >= count)
        index = 0;
    return machine.m_StateConstantArray[index].Get();
}

// Gives 0 for a machine without states too, so the result does not prove that a state exists.
// StartStep turns such machines away first.
uint32_t CheckedStateIndex(const StateMachineConstant& machine, uint32_t index) { return index < StateCount(machine) ? index : 0; }

// The smaller of the mixers supplied and the machine's motion sets: 3 mixers for 2 motion sets
// give 2. An entry within the count may still be null, so callers check what MixerAt returns.
uint32_t MixerCount(const StepContext& context)
{
    if (context.output.m_StateMixers == nullptr || context.output.m_StateMixerCount <= 0)
        return 0;
    return std::min<uint32_t>(static_cast<uint32_t>(context.output.m_StateMixerCount), context.machine.m_MotionSetCount);
}

StateMachineMixer* MixerAt(const StepContext& context, uint32_t motionSet) { return context.output.m_StateMixers[motionSet]; }

float* AutoWeights(const StepContext& context) { return context.memory.m_MotionSetAutoWeightArray.data(); }

// A motion set beyond the array is ignored, because SetTransitionWeights loops to the mixer count,
// which need not match the size of this array.
void SetAutoWeight(const StepContext& context, uint32_t motionSet, float weight)
{
    if (motionSet < context.memory.m_MotionSetAutoWeightArray.size() && AutoWeights(context) != nullptr)
        AutoWeights(context)[motionSet] = weight;
}

// The snapshot input counts as well, so a side that only holds a captured pose is not empty and
// gets ordinary cross-fade weights in SetTransitionWeights.
uint32_t WeightedInputCount(const StateMachineMixer& mixer, StateMixerSide side)
{
    uint32_t weighted = 0;
    const uint32_t count = mixer.GetInputCount(side);
    for (uint32_t i = 0; i < count; ++i)
        weighted += mixer.GetInputWeight(side, i) > 0.0f ? 1 : 0;
    return weighted;
}

// Clip inputs of a side: every input but the snapshot.
uint32_t ClipInputCount(const StateMachineMixer& mixer, StateMixerSide side)
{
    const uint32_t count = mixer.GetInputCount(side);
    return count == 0 ? 0 : count - 1;
}

// Goes by the weights as they are at the call, so the order matters. ResetEventModes has to run
// before EvaluateStateTrees zeroes last step's weights, or clips that drop out would keep their
// old mode. The entered mode is set after AdvanceState has written the new weights.
void SetWeightedClipModes(const StepContext& context, StateMixerSide side, AnimationEventFiringMode mode)
{
    for (uint32_t m = 0; m < MixerCount(context); ++m)
    {
        StateMachineMixer* mixer = MixerAt(context, m);
        if (mixer == nullptr)
            continue;
        const uint32_t clips = ClipInputCount(*mixer, side);
        for (uint32_t i = 0; i < clips; ++i)
            if (mixer->GetInputWeight(side, i) > 0.0f)
                mixer->SetEventFiringMode(side, i, mode);
    }
}

// The value of a parameter id of one kind; false when the id is unknown, of another kind or its
// slot lies outside the value array.
bool ReadFloatParameter(const StepContext& context, uint32_t id, float& value)
{
    const ValueArrayConstant* constant = context.workspace.m_Values;
    const ValueArray* values = context.input.m_Values;
    const int32_t entry = ValueArrayConstant::LookupValueByID(constant, id);
    if (entry < 0 || values == nullptr)
        return false;
    // The constant gives the kind and the slot, the value array the data. m_Index counts within
    // the values of its own kind, not over all parameters.
    const ValueConstant& description = constant->m_ValueArray[uint32_t(entry)];
    if (description.m_Type != kFloatType || description.m_Index >= values->m_FloatValues.size())
        return false;
    value = values->m_FloatValues[description.m_Index];
    return true;
}

// Takes two kinds, since triggers share the bool values and their slots. On false the value is
// left as it was.
bool ReadBoolParameter(const StepContext& context, uint32_t id, bool& value)
{
    const ValueArrayConstant* constant = context.workspace.m_Values;
    const ValueArray* values = context.input.m_Values;
    const int32_t entry = ValueArrayConstant::LookupValueByID(constant, id);
    if (entry < 0 || values == nullptr)
        return false;
    const ValueConstant& description = constant->m_ValueArray[uint32_t(entry)];
    if ((description.m_Type != kBoolType && description.m_Type != kTriggerType) || description.m_Index >= values->m_BoolValues.size())
        return false;
    value = values->m_BoolValues[description.m_Index];
    return true;
}

// Marks the triggers that the If conditions of an accepted transition use.
void ConsumeTriggers(const StepContext& context, const OffsetPtr<ConditionConstant>* conditions, uint32_t count)
{
    const ValueArrayConstant* constant = context.workspace.m_Values;
    // Triggers are only marked here; their values stay set, so later tests in the same step still
    // see them. The mask is indexed by bool slot and needs an entry for each bool value.
    uint8_t* mask = context.workspace.m_TriggerMask;
    if (mask == nullptr || conditions == nullptr)
        return;
    const uint32_t boolCount = context.input.m_Values != nullptr ? context.input.m_Values->m_BoolValues.size() : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // An IfNot condition marks nothing: a trigger is used up only where it had to be set for
        // the transition to pass.
        const ConditionConstant* condition = conditions[i].Get();
        if (condition == nullptr || condition->m_ConditionMode != kConditionIf)
            continue;
        const int32_t entry = ValueArrayConstant::LookupValueByID(constant, condition->m_EventID);
        if (entry < 0)
            continue;
        const ValueConstant& description = constant->m_ValueArray[uint32_t(entry)];
        if (description.m_Type == kTriggerType && description.m_Index < boolCount)
            mask[description.m_Index] = 1;
    }
}

// A missing condition fails the list instead of being skipped. A count of 0 passes, while a null
// array with a higher count fails.
bool AllConditionsPass(const StepContext& context, const OffsetPtr<ConditionConstant>* conditions, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant* condition = conditions != nullptr ? conditions[i].Get() : nullptr;
        if (condition == nullptr || !StateMachine::TestCondition(*condition, context.workspace.m_Values, context.input.m_Values))
            return false;
    }
    return true;
}

// One warning per machine whose selectors lead back into selectors without end.
void WarnSelectorLoop(StateMachineWorkspace& workspace)
{
    // The flag is kept in the workspace, so a machine that loops at every step logs once for as
    // long as that workspace lives.
    if (workspace.m_SelectorLoopWarned)
        return;
    workspace.m_SelectorLoopWarned = true;
    MORIX_LOG_WARNING("State machine selectors lead back into selectors without reaching a state; state 0 is taken");
}

// Turns a transition's destination into a state index by walking from selector to selector until
// an index below kSelectorStateIndexBase comes up. A missing selector, a selector with no passing
// entry, a loop or a stop on a selector gives state 0, so a machine with at least one state gets
// an index in range.
uint32_t ResolveDestination(StepContext& context, uint32_t index)
{
    const StateMachineConstant& machine = context.machine;
    const uint32_t selectorCount = machine.m_SelectorStateConstantArray.size();
    uint32_t walked = 0;
    while (!StateMachine::MustStop(context.input) && index != kNoIndex)
    {
        if (index < kSelectorStateIndexBase)
            return CheckedStateIndex(machine, index);
        const uint32_t selectorIndex = index - kSelectorStateIndexBase;
        const SelectorStateConstant* selector =
            selectorIndex < selectorCount ? machine.m_SelectorStateConstantArray[selectorIndex].Get() : nullptr;
        if (selector == nullptr)
            return 0;
        // A walk without repeats meets at most selectorCount selectors, so one more proves a loop:
        // with 2 selectors the third visit ends it.
        if (++walked > selectorCount)
        {
            WarnSelectorLoop(context.workspace);
            return 0;
        }
        // Added up along the walk. EvaluateTransitionList resets m_TransitionType just before it
        // calls this function, so the sum covers one transition and not earlier ones.
        context.memory.m_TransitionType += selector->m_IsEntry ? kTransitionTypeEntrySelector : kTransitionTypeExitSelector;
        StateMachineMessageTarget* target = context.input.m_MessageTarget;
        if (target != nullptr && target->CanContinue())
        {
            target->SendStateMachineMessage(selector->m_FullPathID, context.input.m_LayerIndex,
                                            selector->m_IsEntry ? kStateMachineEnterMessage : kStateMachineExitMessage);
            // The receiver can ask for a stop while it handles the message. The index still names
            // the selector at this point, so the return after the loop gives state 0.
            if (StateMachine::MustStop(context.input))
                break;
        }
        bool found = false;
        for (const OffsetPtr<SelectorTransitionConstant>& entry : selector->m_TransitionConstantArray)
        {
            const SelectorTransitionConstant* transition = entry.Get();
            if (transition == nullptr)
                continue;
            const OffsetPtr<ConditionConstant>* conditions = transition->m_ConditionConstantArray.Get();
            const uint32_t count = conditions != nullptr ? transition->m_ConditionCount : 0;
            // The first passing entry wins. One without conditions passes at once and hides the
            // entries after it.
            if (count == 0 || AllConditionsPass(context, conditions, count))
            {
                ConsumeTriggers(context, conditions, count);
                index = transition->m_Destination;
                found = true;
                break;
            }
        }
        if (!found)
            return 0;
    }
    // Reached on a stop or on kNoIndex. When the stop shows only after a selector has already
    // named a state, that state is kept.
    return index < kSelectorStateIndexBase ? CheckedStateIndex(context.machine, index) : 0;
}

// Called when a transition starts while another one runs. BeginInterruption is sent once per
// chain: m_InInterruptedTransition stays set until Evaluate cleans up after the transition, so a
// second interruption only asks for another snapshot. While the flag is set, Evaluate does not
// advance the current side.
void BeginInterruptionOnMixers(StepContext& context)
{
    context.output.m_InterruptedThisStep = true;
    context.output.m_InterruptionEvent = kEventFiringStateLeft;
    if (!context.memory.m_InInterruptedTransition)
    {
        for (uint32_t m = 0; m < MixerCount(context); ++m)
            if (StateMachineMixer* mixer = MixerAt(context, m))
                mixer->BeginInterruption(context.output.m_IKOnFeet, WeightedInputCount(*mixer, kStateMixerCurrent) == 0);
        context.memory.m_InInterruptedTransition = true;
    }
    for (uint32_t m = 0; m < MixerCount(context); ++m)
        if (StateMachineMixer* mixer = MixerAt(context, m))
            mixer->RequestSnapshotCapture();
}

// Tests count transitions of a list in order; the first accepted one starts. True when one did.
bool EvaluateTransitionList(StepContext& context, const BlobArray<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                            int32_t sourceState, float oldTime, float newTime)
{
    StateMachineMemory& memory = context.memory;
    // The caller passes a shorter count to keep entries that rank below the running transition out
    // of the test.
    count = std::min(count, list.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* transition = list[i].Get();
        if (transition == nullptr)
            continue;
        float overshoot = 0.0f;
        const bool passed =
            StateMachine::TestTransition(*transition, context.workspace.m_Values, context.input.m_Values, oldTime, newTime, overshoot);
        context.lastTestPassed = passed;
        context.lastOvershoot = overshoot;
        // While no transition runs, one into the current state needs m_CanTransitionToSelf. The
        // raw destination is compared, so an index that names a selector passes this check
        // wherever the selector leads.
        if (passed &&
            (transition->m_CanTransitionToSelf || memory.m_InTransition || transition->m_DestinationState != memory.m_CurrentStateIndex))
        {
            // Marked after acceptance, so a transition that is turned down uses up no trigger.
            ConsumeTriggers(context, transition->m_ConditionConstantArray.data(), transition->m_ConditionConstantArray.size());
            // Read before the flag is set below; afterwards each start would look like an
            // interruption.
            const bool wasRunning = memory.m_InTransition;
            memory.m_InTransition = true;
            memory.m_TransitionType = StateMachineMemory::kTransitionTypeMachine;
            memory.m_NextStateIndex = ResolveDestination(context, transition->m_DestinationState);
            memory.m_TransitionIndex = static_cast<int32_t>(i);
            memory.m_TransitionSourceStateIndex = sourceState;
            memory.m_TransitionDuration = transition->m_TransitionDuration;
            memory.m_TransitionOffset = transition->m_TransitionOffset;
            memory.m_TransitionTime = 0.0f;
            // Without an exit time, the start is the tested state's time at the end of the
            // interval.
            memory.m_TransitionStartTime = transition->m_HasExitTime ? transition->m_ExitTime : newTime;
            // Tells NewStateTime to start the next state at the offsets given below instead of
            // going on from its stored time. The ID of 0 matters too: any other ID means a jump,
            // which StartGotoStateJump handles.
            memory.m_ActiveGotoState = true;
            memory.m_FixedTransition = transition->m_HasFixedDuration;
            if (GotoStateInfo* info = context.input.m_GotoStateInfo)
            {
                info->m_StateID = 0;
                info->m_NormalizedTimeOffset = transition->m_TransitionOffset;
                // The overshoot is a share of the current state's duration, so it becomes seconds
                // before a state of another length takes it over: 0.05 of a 2 second state is 0.1
                // seconds, which is 0.2 of a 0.5 second state.
                info->m_TimeOffset = std::isinf(memory.m_CurrentStateDuration) ? 0.0f : overshoot * memory.m_CurrentStateDuration;
            }
            context.output.m_NextStateEvent = kEventFiringStateEntered;
            context.transitionStarted = true;
            if (wasRunning)
                BeginInterruptionOnMixers(context);
            return true;
        }
        if (StateMachine::MustStop(context.input))
            return false;
    }
    return false;
}

// Where the running transition was taken from, for the ordered interruption limit.
enum TransitionSourceKind : int32_t
{
    kSourceKindAnyState = 0,
    kSourceKindCurrentState = 1,
    kSourceKindOtherState = 2,
};

// The limit pass of an ordered interruption, -1 for none.
int32_t OrderedInterruptionLimit(int32_t source, TransitionSourceKind kind)
{
    // Pass 0 tests the any-state list, so a transition taken from that list gives way only to
    // any-state entries listed before it.
    if (kind == kSourceKindAnyState)
        return 0;
    switch (source)
    {
        case kInterruptionSourceSource: return kind == kSourceKindCurrentState ? 1 : -1;
        case kInterruptionSourceDestination: return kind == kSourceKindOtherState ? 1 : -1;
        // The limit is the pass that tests the list the running transition came from. With source
        // then destination, pass 1 reads the current state and pass 2 the next one, so a
        // transition from the current state stops the search after pass 1.
        case kInterruptionSourceSourceThenDestination: return kind == kSourceKindCurrentState ? 1 : 2;
        case kInterruptionSourceDestinationThenSource: return kind == kSourceKindOtherState ? 1 : 2;
        default: return -1;
    }
}

// Pass 0 tests the any-state list, later passes the list of the current or the next state, and the
// first accepted transition ends the search. With no transition running there are two passes, any
// state and then the current state. During a transition, its m_InterruptionSource decides how many
// passes run and which state each one reads; a source of none means no pass at all.
void RunInterruptionPasses(StepContext& context, float currentOldTime, float currentNewTime)
{
    StateMachineMemory& memory = context.memory;
    const StateMachineConstant& machine = context.machine;
    const TransitionConstant* running = memory.m_InTransition ? StateMachine::GetActiveTransition(machine, memory) : nullptr;
    int32_t passes = 2;
    if (memory.m_InTransition)
    {
        const int32_t source = running != nullptr ? running->m_InterruptionSource : kInterruptionSourceNone;
        if (source == kInterruptionSourceSource || source == kInterruptionSourceDestination)
            passes = 2;
        else if (source == kInterruptionSourceSourceThenDestination || source == kInterruptionSourceDestinationThenSource)
            passes = 3;
        else
            passes = 0;
        // Saved before the passes, because a newly accepted transition overwrites the next state's
        // index.
        memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
        memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
        memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
    }
    // With -1, each pass tests its full list.
    int32_t limit = -1;
    TransitionSourceKind kind = kSourceKindAnyState;
    if (running != nullptr && running->m_OrderedInterruption)
    {
        // The third kind arises when the running transition was itself an interruption taken from
        // the destination state of an earlier one.
        kind = StateMachine::IsAnyStateTransition(memory)                                                 ? kSourceKindAnyState
               : static_cast<uint32_t>(memory.m_TransitionSourceStateIndex) == memory.m_CurrentStateIndex ? kSourceKindCurrentState
                                                                                                          : kSourceKindOtherState;
        limit = OrderedInterruptionLimit(running->m_InterruptionSource, kind);
    }
    const uint32_t currentIndex = CheckedStateIndex(machine, memory.m_CurrentStateIndex);
    const uint32_t nextIndex = CheckedStateIndex(machine, memory.m_NextStateIndex);
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        // A go-to-state jump is not interrupted by transitions: m_InDynamicTransition holds until
        // FinishTransition clears it.
        if (memory.m_InDynamicTransition || StateMachine::MustStop(context.input))
            return;
        if (limit != -1 && pass > limit)
            return;
        // Which list the pass tests: -1 any state, else the state.
        bool useNext = false;
        bool anyState = pass == 0;
        // With no transition running, useNext stays false and pass 1 reads the current state.
        if (pass >= 1 && running != nullptr)
        {
            switch (running->m_InterruptionSource)
            {
                case kInterruptionSourceSource: useNext = false; break;
                case kInterruptionSourceDestination: useNext = true; break;
                case kInterruptionSourceSourceThenDestination: useNext = pass == 2; break;
                case kInterruptionSourceDestinationThenSource: useNext = pass == 1; break;
                default: return;
            }
        }
        const BlobArray<OffsetPtr<TransitionConstant>>* list = nullptr;
        int32_t sourceState = -1;
        float oldTime = currentOldTime;
        float newTime = currentNewTime;
        if (anyState)
            list = &machine.m_AnyStateTransitionConstantArray;
        else
        {
            const uint32_t stateIndex = useNext ? nextIndex : currentIndex;
            const StateConstant* state = StateAt(machine, stateIndex);
            if (state == nullptr)
                continue;
            list = &state->m_TransitionConstantArray;
            sourceState = static_cast<int32_t>(stateIndex);
            if (useNext)
            {
                newTime = memory.m_NextStatePreviousTime;
                // The next state is advanced only after the passes, so its interval is rebuilt
                // backwards from the stored time: a time of 0.5, a scaled delta of 0.1 and a
                // duration of 2 test 0.45 to 0.5. An infinite duration makes both ends equal, and
                // then no exit time passes.
                oldTime = newTime - context.scaledDelta / memory.m_NextStateDuration;
            }
        }
        uint32_t count = list->size();
        // In the list that the running transition came from, only earlier entries outrank it: at
        // index 2, entries 0 and 1 are tested. For kSourceKindOtherState the list is tested in
        // full.
        if (pass == limit && kind != kSourceKindOtherState && memory.m_TransitionIndex >= 0)
            count = std::min(count, static_cast<uint32_t>(memory.m_TransitionIndex));
        if (EvaluateTransitionList(context, *list, count, sourceState, oldTime, newTime))
            return;
    }
}

// Puts the clips of the state's blend-tree leaves on a side's clip inputs in leaf order and
// clears the remaining clip inputs.
void BindStateClips(StepContext& context, StateMixerSide side, uint32_t stateIndex)
{
    const StateConstant* state = StateAt(context.machine, stateIndex);
    const AnimatorClipTable* clips = context.input.m_Clips;
    for (uint32_t m = 0; m < MixerCount(context); ++m)
    {
        StateMachineMixer* mixer = MixerAt(context, m);
        if (mixer == nullptr)
            continue;
        const uint32_t clipInputs = ClipInputCount(*mixer, side);
        uint32_t bound = 0;
        const BlendTreeConstant* tree = state != nullptr ? GetStateBlendTree(*state, m) : nullptr;
        if (tree != nullptr)
        {
            for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
            {
                if (node.IsNull() || node->m_ClipID == BlendTreeNodeConstant::kNoClip)
                    continue;
                // The count goes on when the inputs have run out or the clip is missing, so that
                // slots keep the numbering of the leaves. Weights and playback are later addressed
                // by m_LeafNumber.
                if (bound < clipInputs)
                {
                    const uint32_t clipIndex = node->m_ClipID;
                    const Object* clip =
                        clips != nullptr && clips->m_Entries != nullptr && clipIndex < clips->m_Count ? clips->m_Entries[clipIndex].m_Clip : nullptr;
                    mixer->SetClip(side, bound, clip);
                }
                ++bound;
            }
        }
        // With 1 leaf and 2 clip inputs, slot 1 is emptied, or a clip of the state bound before
        // would stay there. With 3 leaves, bound is 3 and nothing is left to clear.
        for (uint32_t i = bound; i < clipInputs; ++i)
            mixer->SetClip(side, i, nullptr);
    }
}

// A parameter ID of 0 means that the state uses no parameter, as it does in AdvanceState. One that
// cannot be read counts as 1, since 0 would freeze the state.
float SpeedModifier(const StepContext& context, const StateConstant& state)
{
    float modifier = 1.0f;
    if (state.m_SpeedParamID != 0 && !ReadFloatParameter(context, state.m_SpeedParamID, modifier))
        modifier = 1.0f;
    return modifier;
}

// The sign of the speed does not matter: a base of 3 lasts 1.5 at speed 2 and at speed -2.
float StateDuration(float baseDuration, float speed) { return speed == 0.0f ? kInfinity : baseDuration / std::fabs(speed); }

// The advance of one side's state: blend trees into the side's inputs, durations, the new time
// and what the clips play.
struct StateTimes
{
    // These point into StateMachineMemory, which lets AdvanceState update either side. They must
    // belong to the side passed with them.
    float* time;
    float* duration;
    float* speedModifier;
};

// The state's blend trees evaluated into the side's inputs of each motion set's mixer; the trees'
// durations, summed with later motion sets overriding earlier ones (0 when none plays).
float EvaluateStateTrees(StepContext& context, StateMixerSide side, const StateConstant& stateConstant)
{
    const StateMachineInput& input = context.input;
    const StateConstant* state = &stateConstant;
    BlendTreeScratchSet* scratch = context.workspace.m_MotionSets;
    const uint32_t motionSets = context.machine.m_MotionSetCount;
    const uint32_t mixers = MixerCount(context);
    float baseDuration = 0.0f;
    for (uint32_t m = 0; m < motionSets; ++m)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(*state, m);
        StateMachineMixer* mixer = m < mixers ? MixerAt(context, m) : nullptr;
        // Cleared before the tree is looked at, so a motion set without a tree for this state
        // falls silent on this side instead of keeping last step's weights.
        if (mixer != nullptr)
        {
            const uint32_t count = mixer->GetInputCount(side);
            for (uint32_t i = 0; i < count; ++i)
                mixer->SetInputWeight(side, i, 0.0f);
        }
        if (tree == nullptr || scratch == nullptr || m >= scratch->m_Count)
            continue;
        BlendTreeInput* treeInput = scratch->m_Inputs[m];
        BlendTreeOutput* treeOutput = scratch->m_Outputs[m];
        BlendTreeWorkspace* treeWorkspace = scratch->m_Workspaces[m];
        if (treeInput == nullptr || treeOutput == nullptr || treeWorkspace == nullptr)
            continue;
        treeInput->m_Values = context.workspace.m_Values;
        treeInput->m_ValueArray = input.m_Values;
        // Both sides share one output per motion set, so PlayStateClips has to read these leaves
        // before the other side's state is evaluated.
        EvaluateBlendTree(*tree, *treeInput, *treeOutput, *treeWorkspace, input.m_Clips);
        // A later motion set covers the earlier ones by its weight: weights 1 and 0.25 with
        // durations 2 and 4 give 2 * 0.75 + 4 * 0.25 = 2.5. A set without a tree for this state
        // covers nothing. Without a weight array, motion set 0 alone counts.
        float weight = input.m_MotionSetWeights != nullptr ? input.m_MotionSetWeights[m] : (m == 0 ? 1.0f : 0.0f);
        for (uint32_t later = m + 1; later < motionSets; ++later)
        {
            if (GetStateBlendTree(*state, later) != nullptr)
                weight *= 1.0f - (input.m_MotionSetWeights != nullptr ? input.m_MotionSetWeights[later] : 0.0f);
        }
        // Added before the mixer is checked, so the state's timing does not depend on which mixers
        // exist.
        baseDuration += treeOutput->m_Duration * weight;
        if (mixer == nullptr)
            continue;
        const uint32_t clipInputs = ClipInputCount(*mixer, side);
        for (uint32_t l = 0; l < treeOutput->m_LeafCapacity; ++l)
        {
            const BlendTreeLeafEntry& leaf = treeOutput->m_Leaves[l];
            if (leaf.m_ClipIndex == BlendTreeLeafEntry::kEndOfLeaves)
                break;
            if (leaf.m_LeafNumber < 0 || static_cast<uint32_t>(leaf.m_LeafNumber) >= clipInputs)
                continue;
            mixer->SetInputWeight(side, uint32_t(leaf.m_LeafNumber), leaf.m_Weight);
        }
    }
    return baseDuration;
}

// The state's new normalized time: where a pending go-to-state or a jump puts it, else its stored
// time advanced by the step.
float NewStateTime(StepContext& context, StateMixerSide side, float storedTime, float duration, float speed, float baseDuration,
                   bool enteringJump)
{
    const StateMachineInput& input = context.input;
    StateMachineMemory& memory = context.memory;
    float newTime;
    GotoStateInfo* info = input.m_GotoStateInfo;
    if (side == kStateMixerNext && memory.m_ActiveGotoState && info != nullptr && info->m_StateID == 0)
    {
        // A machine transition begins here. The leftover seconds become normalized time of the new
        // state: 0.1 seconds at a duration of 0.5 add 0.2 to the offset. Flag and seconds are then
        // cleared, so the next step advances the state in the ordinary way.
        newTime = (std::isinf(duration) ? 0.0f : info->m_TimeOffset / duration) + info->m_NormalizedTimeOffset;
        memory.m_ActiveGotoState = false;
        info->m_TimeOffset = 0.0f;
    }
    else if (enteringJump && info != nullptr)
    {
        // StartGotoStateJump has already stored the starting time, so the leftover seconds are
        // added to it and the step's delta is not.
        newTime = (std::isinf(duration) ? 0.0f : info->m_TimeOffset / duration) + storedTime;
        info->m_TimeOffset = 0.0f;
    }
    else
        newTime = storedTime + speed * input.m_DeltaTime / baseDuration;
    // The time is not wrapped. Its whole part counts loops, which TestTransition relies on: 1.25
    // is a quarter into the second loop.
    return newTime;
}

// What the side's clips play at the state's new time, and the snapshot input's weight.
struct StateClipTimes
{
    // Where the state stood before this step; it gives the clips their previous time.
    float storedTime;
    float newTime;
    float duration;
    float modifier;
    // Holds -1 when hasTimeParameter is false.
    float timeParameter;
    bool hasTimeParameter;
    bool mirror;
    float cycleOffset;
    AnimationEventFiringMode firstMode;
};

void PlayStateClips(StepContext& context, StateMixerSide side, const StateConstant& stateConstant, const StateClipTimes& times)
{
    const StateMachineInput& input = context.input;
    StateMachineMemory& memory = context.memory;
    const StateConstant* state = &stateConstant;
    BlendTreeScratchSet* scratch = context.workspace.m_MotionSets;
    const uint32_t mixers = MixerCount(context);
    const float storedTime = times.storedTime;
    const float newTime = times.newTime;
    const float duration = times.duration;
    const float modifier = times.modifier;
    const float timeParameter = times.timeParameter;
    const bool hasTimeParameter = times.hasTimeParameter;
    const bool mirror = times.mirror;
    const float cycleOffset = times.cycleOffset;
    const AnimationEventFiringMode firstMode = times.firstMode;
    for (uint32_t m = 0; m < mixers; ++m)
    {
        StateMachineMixer* mixer = MixerAt(context, m);
        if (mixer == nullptr)
            continue;
        const BlendTreeConstant* tree = GetStateBlendTree(*state, m);
        const uint32_t inputCount = mixer->GetInputCount(side);
        const uint32_t clipInputs = ClipInputCount(*mixer, side);
        // Becomes true once a clip has weight, and decides below whether the snapshot input takes
        // over.
        bool otherWeighted = false;
        if (tree != nullptr && scratch != nullptr && m < scratch->m_Count && scratch->m_Outputs[m] != nullptr)
        {
            const BlendTreeOutput& treeOutput = *scratch->m_Outputs[m];
            for (uint32_t l = 0; l < treeOutput.m_LeafCapacity; ++l)
            {
                const BlendTreeLeafEntry& leaf = treeOutput.m_Leaves[l];
                if (leaf.m_ClipIndex == BlendTreeLeafEntry::kEndOfLeaves)
                    break;
                if (leaf.m_LeafNumber < 0 || static_cast<uint32_t>(leaf.m_LeafNumber) >= clipInputs || leaf.m_Weight <= 0.0f)
                    continue;
                otherWeighted = true;
                const uint32_t slot = uint32_t(leaf.m_LeafNumber);
                const float length = input.m_Clips != nullptr ? input.m_Clips->GetClipLength(leaf.m_ClipIndex) : 0.0f;
                StateClipPlayback playback;
                // The sign of the state's speed is kept here, while AdvanceState uses its absolute
                // value. With positive speed factors, a state at speed -1 still moves forward in
                // normalized time, and the direction is left to the clip.
                playback.m_Speed = state->m_Speed * leaf.m_TimeScale;
                // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
                playback.m_Mirror = leaf.m_Mirror != mirror;
                // Mirroring the state adds half a cycle, so offsets of 0.2 and 0.1 give 0.8. A
                // leaf's own mirror flag adds nothing.
                playback.m_CycleOffset = cycleOffset + leaf.m_CycleOffset + (mirror ? 0.5f : 0.0f);
                playback.m_NameID = state->m_NameID;
                playback.m_PathID = state->m_PathID;
                playback.m_FullPathID = state->m_FullPathID;
                playback.m_TagID = state->m_TagID;
                playback.m_Loop = state->m_Loop;
                // A time parameter places the clip in its stead: length 2 and parameter 0.25 give
                // 0.5, however far the state has run. m_NormalizedTime below still carries the
                // state's own time.
                playback.m_Time = length * (hasTimeParameter ? timeParameter : newTime);
                playback.m_PreviousTime = length * storedTime;
                playback.m_NormalizedTime = newTime;
                playback.m_TimeParameter = timeParameter;
                playback.m_StateDuration = duration;
                playback.m_StateSpeed = state->m_Speed;
                playback.m_SpeedModifier = modifier;
                playback.m_IKOnFeet = state->m_IKOnFeet;
                playback.m_WriteDefaultValues = state->m_WriteDefaultValues;
                playback.m_FirstUpdate = input.m_FirstUpdate;
                playback.m_Memory = &memory;
                mixer->SetClipPlayback(side, slot, playback);
                if (mixer->GetEventFiringMode(side, slot) == kEventFiringNone)
                    mixer->SetEventFiringMode(side, slot, firstMode);
            }
        }
        if (inputCount == 0)
            continue;
        const uint32_t snapshot = inputCount - 1;
        // When no clip has weight, a state that does not write default values puts the snapshot at
        // full weight, so the side still has a pose. When it does write them, the snapshot stays
        // at 0 and WeightedInputCount finds the side empty.
        if ((tree == nullptr || inputCount == 1 || !otherWeighted) && !state->m_WriteDefaultValues)
        {
            mixer->SetInputWeight(side, snapshot, 1.0f);
            mixer->RequestSideSnapshotCapture(side);
            context.output.m_PoseSnapshotHasPose = true;
        }
        else
        {
            mixer->SetInputWeight(side, snapshot, 0.0f);
            context.output.m_PoseSnapshotHasPose = false;
        }
    }
}

void AdvanceState(StepContext& context, StateMixerSide side, uint32_t stateIndex, StateTimes times, bool enteringJump)
{
    const StateMachineConstant& machine = context.machine;
    const StateMachineInput& input = context.input;
    StateMachineMemory& memory = context.memory;
    const StateConstant* state = StateAt(machine, stateIndex);
    if (state == nullptr)
        return;
    bool mirror = state->m_Mirror;
    if (state->m_MirrorParamID != 0 && !ReadBoolParameter(context, state->m_MirrorParamID, mirror))
        mirror = state->m_Mirror;
    float cycleOffset = state->m_CycleOffset;
    if (state->m_CycleOffsetParamID != 0 && !ReadFloatParameter(context, state->m_CycleOffsetParamID, cycleOffset))
        cycleOffset = state->m_CycleOffset;
    // Clamped before PlayStateClips adds the leaf's offset and the mirror shift, so the final sum
    // can exceed 1.
    cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);

    float baseDuration = EvaluateStateTrees(context, side, *state);
    // A state in which nothing plays counts as 1 second long. This keeps the divisions by the base
    // duration finite and lets an empty state still reach an exit time.
    if (baseDuration == 0.0f)
        baseDuration = 1.0f;

    const float modifier = SpeedModifier(context, *state);
    const float speed = std::fabs(state->m_Speed) * modifier * input.m_Speed;
    const float duration = StateDuration(baseDuration, speed);
    // Evaluate reads this for the current state's duration while an interruption keeps the current
    // side from being advanced.
    if (side == kStateMixerNext)
        memory.m_NextStateBaseDuration = baseDuration;
    // Read before the new time overwrites it, because the clips also need the time at which the
    // step began.
    const float storedTime = *times.time;
    const float newTime = NewStateTime(context, side, storedTime, duration, speed, baseDuration, enteringJump);
    *times.time = newTime;
    *times.duration = duration;
    *times.speedModifier = modifier;

    float timeParameter = -1.0f;
    const bool hasTimeParameter = state->m_TimeParamID != 0 && ReadFloatParameter(context, state->m_TimeParamID, timeParameter);
    if (!hasTimeParameter)
        timeParameter = -1.0f;
    const AnimationEventFiringMode firstMode = input.m_FirstUpdate == 1 ? kEventFiringStateEntered : kEventFiringStateUpdated;
    int32_t& sideMode = side == kStateMixerCurrent ? context.output.m_CurrentStateEvent : context.output.m_NextStateEvent;
    // A transition or jump that started in this step has already stored the entered mode, which
    // must not fall back to updated.
    if (sideMode == kEventFiringNone)
        sideMode = firstMode;
    PlayStateClips(context, side, *state,
                   {storedTime, newTime, duration, modifier, timeParameter, hasTimeParameter, mirror, cycleOffset, firstMode});
}

StateTimes CurrentTimes(StateMachineMemory& memory)
{
    return {&memory.m_CurrentStatePreviousTime, &memory.m_CurrentStateDuration, &memory.m_CurrentStateSpeedModifier};
}

StateTimes NextTimes(StateMachineMemory& memory)
{
    return {&memory.m_NextStatePreviousTime, &memory.m_NextStateDuration, &memory.m_NextStateSpeedModifier};
}

void ResetEventModes(StepContext& context)
{
    context.output.m_CurrentStateEvent = kEventFiringNone;
    context.output.m_NextStateEvent = kEventFiringNone;
    context.output.m_InterruptionEvent = kEventFiringNone;
    SetWeightedClipModes(context, kStateMixerCurrent, kEventFiringNone);
    SetWeightedClipModes(context, kStateMixerNext, kEventFiringNone);
}

// Gives the current side full weight. A running transition changes this later in
// SetTransitionWeights, so a step without one needs nothing more.
void ResetMixerWeights(StepContext& context)
{
    for (uint32_t m = 0; m < MixerCount(context); ++m)
        if (StateMachineMixer* mixer = MixerAt(context, m))
            mixer->SetStateWeights(1.0f, 0.0f);
}

// Has to follow AdvanceState, which writes the weights counted here. During an interruption the
// current side's inputs are not refreshed, so each motion set counts as filled. Otherwise a set
// whose current side is empty weighs 0.
void SetAutoWeightsFromCurrentSide(StepContext& context, bool interrupted)
{
    const uint32_t motionSets = context.memory.m_MotionSetAutoWeightArray.size();
    for (uint32_t m = 0; m < motionSets; ++m)
    {
        StateMachineMixer* mixer = m < MixerCount(context) ? MixerAt(context, m) : nullptr;
        const bool weighted = mixer != nullptr && WeightedInputCount(*mixer, kStateMixerCurrent) != 0;
        SetAutoWeight(context, m, interrupted || weighted ? 1.0f : 0.0f);
    }
}

// The start of every step: the output's step flags cleared and the current state index checked.
// False for a machine without states, whose motion sets then weigh nothing.
bool StartStep(StepContext& context)
{
    context.output.m_InterruptedThisStep = false;
    context.output.m_TransitionFinished = false;
    if (StateCount(context.machine) == 0)
    {
        for (uint32_t m = 0; m < context.memory.m_MotionSetAutoWeightArray.size(); ++m)
            SetAutoWeight(context, m, 0.0f);
        return false;
    }
    context.memory.m_CurrentStateIndex = CheckedStateIndex(context.machine, context.memory.m_CurrentStateIndex);
    return true;
}
} // namespace

namespace StateMachine
{
// Without a message target nothing can stop a step. The question is asked again after each point
// where the receiver may have changed its answer.
bool MustStop(const StateMachineInput& input) { return input.m_MessageTarget != nullptr && !input.m_MessageTarget->CanContinue(); }

// Jumps and finished transitions also store -1, so the result says something only when
// m_TransitionIndex is not negative, which GetActiveTransition checks first.
bool IsAnyStateTransition(const StateMachineMemory& memory) { return memory.m_TransitionSourceStateIndex == -1; }

// The three IDs of one state are compared before the next state is looked at. A lower state that
// matches by name therefore wins over a higher one that matches by full path.
int32_t FindStateIndex(const StateMachineConstant& machine, uint32_t id)
{
    const uint32_t count = StateCount(machine);
    for (uint32_t i = 0; i < count; ++i)
    {
        const StateConstant* state = machine.m_StateConstantArray[i].Get();
        if (state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return static_cast<int32_t>(i);
    }
    return -1;
}

const TransitionConstant* GetActiveTransition(const StateMachineConstant& machine, const StateMachineMemory& memory)
{
    // A jump stores -1, as no transition constant stands behind it. The null result leaves
    // RunInterruptionPasses without an interruption source.
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const BlobArray<OffsetPtr<TransitionConstant>>* list = &machine.m_AnyStateTransitionConstantArray;
    if (!IsAnyStateTransition(memory))
    {
        const uint32_t source = static_cast<uint32_t>(memory.m_TransitionSourceStateIndex);
        if (source >= StateCount(machine) || machine.m_StateConstantArray[source].IsNull())
            return nullptr;
        list = &machine.m_StateConstantArray[source]->m_TransitionConstantArray;
    }
    const uint32_t index = static_cast<uint32_t>(memory.m_TransitionIndex);
    return index < list->size() ? (*list)[index].Get() : nullptr;
}

bool TestCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray* values)
{
    // An unknown mode fails before the parameter is looked up.
    const uint32_t mode = condition.m_ConditionMode;
    if (mode != kConditionIf && mode != kConditionIfNot && mode != kConditionGreater && mode != kConditionLess && mode != kConditionEquals &&
        mode != kConditionNotEqual)
        return false;
    const int32_t entry = ValueArrayConstant::LookupValueByID(constant, condition.m_EventID);
    if (entry < 0 || values == nullptr)
        return false;
    const ValueConstant& description = constant->m_ValueArray[uint32_t(entry)];
    const float threshold = condition.m_EventThreshold;
    switch (description.m_Type)
    {
        case kBoolType:
        case kTriggerType:
        {
            if ((mode != kConditionIf && mode != kConditionIfNot) || description.m_Index >= values->m_BoolValues.size())
                return false;
            const bool value = values->m_BoolValues[description.m_Index];
            return mode == kConditionIf ? value : !value;
        }
        case kFloatType:
        {
            if (description.m_Index >= values->m_FloatValues.size())
                return false;
            const float value = values->m_FloatValues[description.m_Index];
            // Floats support greater and less only; the equality modes fail for them.
            if (mode == kConditionGreater)
                return value > threshold;
            if (mode == kConditionLess)
                return value < threshold;
            return false;
        }
        case kIntType:
        {
            if (description.m_Index >= values->m_IntValues.size())
                return false;
            // Compared as a float because the threshold is one. Whole numbers convert exactly up
            // to 16777216; beyond that, neighbouring values can become equal.
            const float value = static_cast<float>(values->m_IntValues[description.m_Index]);
            switch (mode)
            {
                case kConditionEquals: return value == threshold;
                // An unordered comparison counts as different.
                case kConditionNotEqual: return !(value == threshold);
                case kConditionGreater: return value > threshold;
                case kConditionLess: return value < threshold;
                default: return false;
            }
        }
        default: return false;
    }
}

bool TestTransition(const TransitionConstant& transition, const ValueArrayConstant* constant, const ValueArray* values, float oldTime,
                    float newTime, float& overshoot)
{
    overshoot = 0.0f;
    const uint32_t conditionCount = transition.m_ConditionConstantArray.size();
    // A transition with neither an exit time nor a condition never passes.
    bool pass = conditionCount != 0;
    if (transition.m_HasExitTime)
    {
        pass = false;
        const float exitTime = transition.m_ExitTime;
        if (exitTime <= 1.0f)
        {
            // An exit time of up to 1 can be met again in later loops, so the loops already played
            // are taken off both times. Exit time 0.9 with times 1.85 to 1.95 gives 0.85 < 0.9 <=
            // 0.95 and an overshoot of 0.05. The old end is excluded and the new one included, so
            // a time that lands exactly on the exit time passes once and not again in the next
            // step.
            const float loop = std::floor(oldTime);
            if (oldTime - loop < exitTime && exitTime <= newTime - loop)
            {
                pass = true;
                overshoot = (newTime - loop) - exitTime;
            }
            else
            {
                // The step may have run into another loop. Exit time 0.1 with times 0.95 to 1.15
                // fails in loop 0, but counted from loop 1 the times are -0.05 and 0.15, which
                // pass with an overshoot of 0.05.
                const float newLoop = std::floor(newTime);
                if (newLoop != loop && oldTime - newLoop < exitTime && exitTime <= newTime - newLoop)
                {
                    pass = true;
                    overshoot = (newTime - newLoop) - exitTime;
                }
            }
        }
        else if (oldTime < exitTime && exitTime <= newTime)
        {
            // An exit time above 1 includes its loops and is compared unwrapped: 2.5 between 2.4
            // and 2.6 overshoots by 0.1.
            pass = true;
            overshoot = newTime - exitTime;
        }
    }
    // With an exit time, the conditions are looked at only in a step that crosses it; being true
    // before or after does not help.
    if (pass && conditionCount != 0)
    {
        for (uint32_t i = 0; i < conditionCount; ++i)
        {
            const ConditionConstant* condition = transition.m_ConditionConstantArray[i].Get();
            if (condition == nullptr || !TestCondition(*condition, constant, values))
            {
                pass = false;
                break;
            }
        }
    }
    return pass;
}

// The steps of Evaluate, internal to this file so that the compiler folds them back into it.
namespace
{
// A pending go-to-state of a state ID: its transition started at once. Whether one started.
bool StartGotoStateJump(StepContext& context)
{
    const StateMachineConstant& machine = context.machine;
    StateMachineOutput& output = context.output;
    StateMachineMemory& memory = context.memory;
    bool jumpStarted = false;
    GotoStateInfo* info = context.input.m_GotoStateInfo;
    if (memory.m_ActiveGotoState && info != nullptr && info->m_StateID != 0)
    {
        // An ID that matches no state leaves m_ActiveGotoState set, so the request stays pending
        // and is looked up again at the next step.
        const int32_t target = FindStateIndex(machine, static_cast<uint32_t>(info->m_StateID));
        if (target >= 0)
        {
            const bool wasRunning = memory.m_InTransition;
            // Cleared so that NewStateTime treats the start as a jump and not as a machine
            // transition.
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = static_cast<uint32_t>(target);
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = info->m_TransitionDuration;
            memory.m_TransitionOffset = info->m_NormalizedTimeOffset;
            memory.m_TransitionTime = info->m_TransitionTime;
            memory.m_FixedTransition = info->m_FixedTime;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            // The jump may begin part of the way through: a transition time of 0.5 and an offset
            // of 0.25 start the next state at 0.75.
            memory.m_NextStatePreviousTime = info->m_TransitionTime + info->m_NormalizedTimeOffset;
            output.m_InterruptedThisStep = wasRunning;
            output.m_NextStateEvent = kEventFiringStateEntered;
            jumpStarted = true;
        }
    }
    return jumpStarted;
}

// The running transition's time advanced by the step (its duration fixed or in the current
// state's time); its progress, held to [0, 1].
float AdvanceTransitionTime(StepContext& context, const TransitionConstant* runningAtStart)
{
    StateMachineMemory& memory = context.memory;
    const bool fixedDuration = memory.m_FixedTransition || (runningAtStart != nullptr && runningAtStart->m_HasFixedDuration);
    float scale = 1.0f;
    float deltaTerm;
    if (fixedDuration)
    {
        // A fixed duration is in seconds, so the normalized overshoot is scaled by the current
        // state's duration. An infinite duration is replaced by 1 to keep the product finite.
        scale = std::isinf(memory.m_CurrentStateDuration) ? 1.0f : memory.m_CurrentStateDuration;
        deltaTerm = context.scaledDelta;
    }
    else
        deltaTerm = memory.m_CurrentStateDuration == 0.0f ? context.scaledDelta : context.scaledDelta / memory.m_CurrentStateDuration;
    // In the step that starts a transition only the part after the exit time counts, not the whole
    // delta.
    if (context.lastTestPassed)
        deltaTerm = 0.0f;
    // With an overshoot of 0.05 from a 2 second state, a fixed duration of 0.25 starts at 2 * 0.05
    // / 0.25 = 0.4, and a relative one at 0.05 / 0.25 = 0.2. A duration of 0 finishes within this
    // step.
    const float increment =
        memory.m_TransitionDuration == 0.0f ? 1.0f : (scale * context.lastOvershoot + deltaTerm) / memory.m_TransitionDuration;
    memory.m_TransitionTime += increment;
    // Memory keeps the unclamped sum, which FinishTransition compares with 1; only the blend
    // weight is held in range.
    return std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);
}

// Each mixer's weights between the two sides at the transition's progress t.
void SetTransitionWeights(StepContext& context, float t)
{
    StateMachineMemory& memory = context.memory;
    for (uint32_t m = 0; m < MixerCount(context); ++m)
    {
        StateMachineMixer* mixer = MixerAt(context, m);
        if (mixer == nullptr)
            continue;
        const uint32_t nextCount = WeightedInputCount(*mixer, kStateMixerNext);
        uint32_t currentCount;
        // During an interruption the current side is not judged by its inputs: 1 stands for
        // something to fade from, and a raised interruption flag for nothing.
        if (mixer->GetInterruptionFlag())
            currentCount = 0;
        else if (memory.m_InInterruptedTransition)
            currentCount = 1;
        else
            currentCount = WeightedInputCount(*mixer, kStateMixerCurrent);
        float nextWeight;
        // An empty side must not pull the blend down, so the filled side gets full weight and the
        // whole motion set fades instead. At t = 0.25 a set with only the next side filled has
        // side weights 0 and 1 and an auto weight of 0.25; with only the current side filled they
        // are 1 and 0 with 0.75.
        if (currentCount == 0 && nextCount != 0)
        {
            SetAutoWeight(context, m, t);
            nextWeight = 1.0f;
        }
        else if (nextCount == 0 && currentCount != 0)
        {
            SetAutoWeight(context, m, 1.0f - t);
            nextWeight = 0.0f;
        }
        else
        {
            nextWeight = t;
            // When both sides are filled, the auto weight stays as SetAutoWeightsFromCurrentSide
            // left it and the sides share t: 0.75 and 0.25 at t = 0.25.
            if (nextCount == 0 && currentCount == 0)
                SetAutoWeight(context, m, 0.0f);
        }
        mixer->SetStateWeights(1.0f - nextWeight, nextWeight);
    }
}

// When the transition reached its end, the next state becomes the current one.
void FinishTransition(StepContext& context)
{
    StateMachineOutput& output = context.output;
    StateMachineMemory& memory = context.memory;
    if (memory.m_TransitionTime >= 1.0f)
    {
        output.m_TransitionFinished = true;
        // The state being left is saved before the next state's values overwrite the current ones.
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
        output.m_CurrentStateEvent = kEventFiringStateLeft;
        // The mixers have not swapped yet, so the clips of the state being left are still on their
        // current side.
        SetWeightedClipModes(context, kStateMixerCurrent, kEventFiringStateLeft);
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        memory.m_InTransition = false;
        memory.m_InDynamicTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionOffset = 0.0f;
        memory.m_TransitionIndex = -1;
        memory.m_TransitionSourceStateIndex = -1;
        // Leaves the swap to the next step, so this step's pose still comes from the sides as they
        // were weighted.
        memory.m_CleanAfterTransition = true;
    }
}

} // namespace

void Evaluate(const StateMachineConstant& machine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
              StateMachineWorkspace& workspace)
{
    StepContext context{machine, input, output, memory, workspace};
    // 1.
    if (!StartStep(context))
        return;
    if (memory.m_InTransition)
        memory.m_NextStateIndex = CheckedStateIndex(machine, memory.m_NextStateIndex);
    const TransitionConstant* runningAtStart = memory.m_InTransition ? GetActiveTransition(machine, memory) : nullptr;
    // 2.
    ResetEventModes(context);
    // 3.
    context.scaledDelta = input.m_DeltaTime * input.m_Speed;
    // Memory has named the new state as current since the end of the last step, while its clips
    // are still on the next side. The swap brings the two in line before anything below reads the
    // current side.
    if (memory.m_CleanAfterTransition)
    {
        for (uint32_t m = 0; m < MixerCount(context); ++m)
            if (StateMachineMixer* mixer = MixerAt(context, m))
                mixer->SwapStates();
        memory.m_CleanAfterTransition = false;
        memory.m_InInterruptedTransition = false;
    }
    // No weighted input in motion set 0 is taken as a sign that the current state's clips are not
    // bound yet. This has to come after the swap, or the side about to be moved away would be
    // filled.
    if (!memory.m_InInterruptedTransition && MixerCount(context) != 0 && MixerAt(context, 0) != nullptr &&
        (WeightedInputCount(*MixerAt(context, 0), kStateMixerCurrent) == 0 || memory.m_ResetPlayableGraph))
        BindStateClips(context, kStateMixerCurrent, memory.m_CurrentStateIndex);
    // 4.
    ResetMixerWeights(context);
    // 5.
    const float currentOldTime = memory.m_CurrentStatePreviousTime;
    if (!memory.m_InInterruptedTransition)
        AdvanceState(context, kStateMixerCurrent, memory.m_CurrentStateIndex, CurrentTimes(memory), false);
    else if (const StateConstant* current = StateAt(machine, memory.m_CurrentStateIndex))
    {
        memory.m_CurrentStateSpeedModifier = SpeedModifier(context, *current);
        memory.m_CurrentStateDuration =
            StateDuration(memory.m_NextStateBaseDuration, current->m_Speed * memory.m_CurrentStateSpeedModifier * input.m_Speed);
        output.m_CurrentStateEvent = kEventFiringStateUpdated;
    }
    // Forms, with currentOldTime, the interval in which exit times are tested. During an
    // interruption the current state does not advance, both ends are equal and no exit time of its
    // transitions can pass.
    const float currentNewTime = memory.m_CurrentStatePreviousTime;
    // 6.
    SetAutoWeightsFromCurrentSide(context, memory.m_InInterruptedTransition);
    // 7.
    const bool jumpStarted = StartGotoStateJump(context);
    // 8.
    if (MustStop(input))
        return;
    // A jump goes before the machine's own transitions, which are not tested in the step that
    // starts it.
    if (!jumpStarted)
        RunInterruptionPasses(context, currentOldTime, currentNewTime);
    // 9.
    if (!memory.m_InTransition)
        return;
    // The next side needs new clips only when its state has just been chosen or the graph was
    // reset; otherwise the clips bound at the start still stand.
    const bool started = jumpStarted || context.transitionStarted;
    if (started || memory.m_ResetPlayableGraph)
        BindStateClips(context, kStateMixerNext, memory.m_NextStateIndex);
    // 10.
    const float t = AdvanceTransitionTime(context, runningAtStart);
    // 11.
    AdvanceState(context, kStateMixerNext, memory.m_NextStateIndex, NextTimes(memory), jumpStarted);
    if (const StateConstant* next = StateAt(machine, memory.m_NextStateIndex))
        output.m_IKOnFeet = output.m_IKOnFeet || next->m_IKOnFeet;
    // Follows AdvanceState because only inputs that already have weight are marked. It replaces
    // the updated mode that PlayStateClips may have set on them.
    if (started)
        SetWeightedClipModes(context, kStateMixerNext, kEventFiringStateEntered);
    // 12.
    SetTransitionWeights(context, t);
    // 13.
    FinishTransition(context);
}

// Runs only the part of Evaluate that deals with the current side: no transition is tested and a
// pending go-to-state stays pending. The state's time still moves by the input's delta, so a delta
// of 0 with a nonzero base duration holds it in place.
void EvaluateInitialState(const StateMachineConstant& machine, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    StepContext context{machine, input, output, memory, workspace};
    if (!StartStep(context))
        return;
    ResetEventModes(context);
    context.scaledDelta = input.m_DeltaTime * input.m_Speed;
    BindStateClips(context, kStateMixerCurrent, memory.m_CurrentStateIndex);
    ResetMixerWeights(context);
    AdvanceState(context, kStateMixerCurrent, memory.m_CurrentStateIndex, CurrentTimes(memory), false);
    SetAutoWeightsFromCurrentSide(context, false);
}
} // namespace StateMachine
} // namespace morix
