/*
 * Lets tests drive StateMachine::Evaluate step by step and read back what it did. A test makes
 * conditions, transitions and states with the fixture's helpers, hands them to Build, sets
 * parameters and calls Step. The memory, workspace and output made ready by Build are passed to
 * Evaluate again on each Step, so results accumulate as they would in a running controller. What
 * Evaluate asks of its mixers lands in RecordingStateMixer, one per motion set, where the test
 * inspects it between steps.
 */
#pragma once
// A small state machine built with the record builders, its run-time records, a clip table of
// three clips (lengths 1, 2 and 0.5 seconds) and one recording state mixer per motion set.

#include <memory>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/StateMachine/StateMachine.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix::test
{
// Records what the state machine asks of one state mixer. Each side has clip inputs and, last,
// the pose snapshot.
class RecordingStateMixer final : public StateMachineMixer
{
public:
    // The four vectors are kept at the same length, one element per input, so one input index
    // finds a clip's weight, pointer, firing mode and playback.
    struct Side
    {
        std::vector<float> weights;
        std::vector<const Object*> clips;
        std::vector<AnimationEventFiringMode> modes;
        std::vector<StateClipPlayback> playback;
        int snapshotCaptures = 0;
    };
    struct Interruption
    {
        bool footIK;
        bool currentSideEmpty;
    };

    explicit RecordingStateMixer(uint32_t inputs)
    {
        for (Side& side : m_Sides)
            Reset(side, inputs);
    }
    void SwapStates() override
    {
        // After the swap, index 1 holds the former current side. Resetting it with its own input
        // count leaves the next side blank for a later transition. The state weights are not
        // touched and keep their last values until SetStateWeights is called.
        ++m_Swaps;
        std::swap(m_Sides[0], m_Sides[1]);
        Reset(m_Sides[1], uint32_t(m_Sides[1].weights.size()));
        m_InterruptionFlag = false;
    }
    void BeginInterruption(bool footIK, bool currentSideEmpty) override
    {
        m_Interruptions.push_back({footIK, currentSideEmpty});
        // Holds the answer for GetInterruptionFlag from the latest begin until SwapStates clears
        // it.
        m_InterruptionFlag = currentSideEmpty;
    }
    bool GetInterruptionFlag() const override { return m_InterruptionFlag; }
    // Counts captures for the mixer as a whole. Captures of one side's own snapshot are counted in
    // that Side and are cleared together with it.
    void RequestSnapshotCapture() override { ++m_SnapshotCaptures; }
    void SetStateWeights(float current, float next) override
    {
        m_StateWeights[0] = current;
        m_StateWeights[1] = next;
    }
    uint32_t GetInputCount(StateMixerSide side) const override { return uint32_t(m_Sides[side].weights.size()); }
    // The use of at() makes an input past the side's count throw std::out_of_range instead of
    // reading stray memory, so a wrong index from the state machine surfaces in the test.
    float GetInputWeight(StateMixerSide side, uint32_t input) const override { return m_Sides[side].weights.at(input); }
    void SetInputWeight(StateMixerSide side, uint32_t input, float weight) override { m_Sides[side].weights.at(input) = weight; }
    void RequestSideSnapshotCapture(StateMixerSide side) override { ++m_Sides[side].snapshotCaptures; }
    void SetClip(StateMixerSide side, uint32_t input, const Object* clip) override { m_Sides[side].clips.at(input) = clip; }
    AnimationEventFiringMode GetEventFiringMode(StateMixerSide side, uint32_t input) const override { return m_Sides[side].modes.at(input); }
    void SetEventFiringMode(StateMixerSide side, uint32_t input, AnimationEventFiringMode mode) override
    {
        m_Sides[side].modes.at(input) = mode;
    }
    void SetClipPlayback(StateMixerSide side, uint32_t input, const StateClipPlayback& playback) override
    {
        // Stored by value, so a test can read it after Step has returned.
        m_Sides[side].playback.at(input) = playback;
    }

    const Side& GetSide(StateMixerSide side) const { return m_Sides[side]; }
    float StateWeight(StateMixerSide side) const { return m_StateWeights[side]; }
    int Swaps() const { return m_Swaps; }
    int SnapshotCaptures() const { return m_SnapshotCaptures; }
    const std::vector<Interruption>& Interruptions() const { return m_Interruptions; }

private:
    static void Reset(Side& side, uint32_t inputs)
    {
        side.weights.assign(inputs, 0.0f);
        side.clips.assign(inputs, nullptr);
        side.modes.assign(inputs, kEventFiringNone);
        side.playback.assign(inputs, StateClipPlayback{});
        side.snapshotCaptures = 0;
    }

    // Indexed by StateMixerSide. SwapStates and SetStateWeights rely on 0 being the current side
    // and 1 the next.
    Side m_Sides[2];
    float m_StateWeights[2] = {1.0f, 0.0f};
    int m_Swaps = 0;
    int m_SnapshotCaptures = 0;
    bool m_InterruptionFlag = false;
    std::vector<Interruption> m_Interruptions;
};

// Parameters: ids 100 + i of the given types.
class StateMachineFixture
{
public:
    static constexpr uint32_t kClipCount = 3;

    // Prepares what does not depend on the machine: the clip table, the parameter descriptions and
    // their values. The table points into this object's own arrays. That holds for the fixture's
    // lifetime because its unique_ptr members rule out copying and its declared destructor
    // suppresses the implicit move.
    explicit StateMachineFixture(std::vector<uint32_t> parameterTypes = {})
    {
        for (uint32_t i = 0; i < kClipCount; ++i)
        {
            m_Muscles[i] = std::make_unique<ClipMuscleConstant>();
            // With a start of 0 the stop time equals the clip's length, so clip 1 runs from 0 to 2
            // seconds.
            m_Muscles[i]->m_StartTime = 0.0f;
            m_Muscles[i]->m_StopTime = kClipLengths[i];
            m_Entries[i].m_Clip = ClipObject(i);
            m_Entries[i].m_MuscleConstant = m_Muscles[i].get();
        }
        m_Clips.m_Entries = m_Entries;
        m_Clips.m_Count = kClipCount;
        m_Values = ValueArrayConstantAllocFromTypes(parameterTypes.data(), uint32_t(parameterTypes.size()), m_Allocator);
        for (uint32_t i = 0; i < parameterTypes.size(); ++i)
            m_Values->m_ValueArray[i].m_ID = 100 + i;
        m_ValueArray = ValueArrayAlloc(*m_Values, m_Allocator);
        // One element more than there are bools, so that data() points at real storage even when
        // no bool or trigger is declared. The fixture itself does not clear the mask between
        // steps.
        m_TriggerMask.assign(m_ValueArray->m_BoolValues.size() + 1, 0);
    }
    ~StateMachineFixture()
    {
        // Both records came from m_Heap and must go back to it while it is alive, which holds here
        // because members are destroyed after this body. The pointers are still null when a test
        // never called Build.
        DestroyStateMachineWorkspace(m_Workspace, m_Heap);
        DestroyStateMachineMemory(m_Memory, m_Heap);
    }

    // A distinct address standing for clip i (never dereferenced).
    const Object* ClipObject(uint32_t i) const { return reinterpret_cast<const Object*>(&m_ClipTokens[i]); }
    BlobAllocator& Allocator() { return m_Allocator; }

    ConditionConstant* Condition(ConditionMode mode, uint32_t parameter, float threshold = 0.0f)
    {
        // The index is not checked, so an undeclared parameter simply yields an id that no value
        // has: index 9 gives 109.
        return CreateConditionConstant(mode, 100 + parameter, threshold, m_Allocator);
    }
    TransitionConstant* Transition(uint32_t destination, std::vector<ConditionConstant*> conditions, const TransitionConstant* settings = nullptr)
    {
        const TransitionConstant defaults;
        TransitionConstant* transition =
            CreateTransitionConstant(uint32_t(conditions.size()), conditions.data(), settings != nullptr ? *settings : defaults, m_Allocator);
        // Written after creation, so the argument wins over any destination in the settings.
        // Numbers from kSelectorStateIndexBase upward address selectors instead of states.
        transition->m_DestinationState = destination;
        return transition;
    }
    // A state playing one clip (none for -1) in every motion set.
    StateConstant* State(int32_t clip, std::vector<TransitionConstant*> transitions, uint32_t id)
    {
        // A null entry stands for a motion set without a tree. For clip -1 the loop below ends at
        // once and the whole list stays null.
        std::vector<BlendTreeConstant*> trees(m_MotionSets, nullptr);
        for (uint32_t m = 0; m < m_MotionSets && clip >= 0; ++m)
            trees[m] = CreateSingleClipBlendTree(uint32_t(clip), m_Allocator);
        StateConstant settings;
        // The three ids lie 1000 apart so that a lookup shows which kind of id matched: id 2 gives
        // name 2, path 1002 and full path 2002.
        settings.m_NameID = id;
        settings.m_PathID = id + 1000;
        settings.m_FullPathID = id + 2000;
        return CreateStateConstant(uint32_t(transitions.size()), transitions.data(), m_MotionSets, trees.data(), settings, m_Allocator);
    }
    // Must be called before State and Build. State sizes its tree list by this count and Build its
    // mixers and weights, so a change in between would make the two disagree.
    void SetMotionSetCount(uint32_t count) { m_MotionSets = count; }

    // Builds the machine and its records; the mixers get three clip inputs and a snapshot.
    void Build(std::vector<StateConstant*> states, std::vector<TransitionConstant*> anyState = {},
               std::vector<SelectorStateConstant*> selectors = {}, uint32_t defaultState = 0)
    {
        // A state's position in the list is the index that transitions name as their destination.
        // Build is meant to run once per fixture, since the destructor releases just the memory
        // and workspace stored last.
        m_Machine = CreateStateMachineConstant(uint32_t(states.size()), states.data(), uint32_t(anyState.size()), anyState.data(),
                                               uint32_t(selectors.size()), selectors.data(), defaultState, m_MotionSets, m_Allocator);
        m_Memory = CreateStateMachineMemory(*m_Machine, m_Heap);
        // The floor of 1 keeps the workspace from being created for zero nodes when no state has a
        // tree.
        m_Workspace = CreateStateMachineWorkspace(*m_Machine, std::max(1u, StateMachineMaxBlendTreeNodeCount(*m_Machine)), m_Heap);
        m_Workspace->m_Values = m_Values;
        m_Workspace->m_TriggerMask = m_TriggerMask.data();
        m_Mixers.clear();
        m_MixerPointers.clear();
        // Inputs 0 to 2 take the clips and input 3 is the pose snapshot, which is why tests look
        // at weights[3] for it.
        for (uint32_t m = 0; m < m_MotionSets; ++m)
            m_Mixers.push_back(std::make_unique<RecordingStateMixer>(4));
        for (auto& mixer : m_Mixers)
            m_MixerPointers.push_back(mixer.get());
        // The output keeps a raw pointer into the vector, so the list has to be filled first and
        // must not grow afterwards.
        m_Output.m_StateMixers = m_MixerPointers.data();
        m_Output.m_StateMixerCount = int32_t(m_MixerPointers.size());
        // Resets the weights to 1, so a test that wants others must set them after Build.
        m_MotionSetWeights.assign(m_MotionSets, 1.0f);
    }

    void Step(float deltaTime, StateMachineMessageTarget* target = nullptr, float speed = 1.0f)
    {
        // The record is new on each step but points at the lasting values, weights and goto
        // request, so whatever a test changes between steps is seen by the next one.
        StateMachineInput input;
        input.m_DeltaTime = deltaTime;
        input.m_Speed = speed;
        input.m_Values = m_ValueArray;
        input.m_MotionSetWeights = m_MotionSetWeights.data();
        input.m_GotoStateInfo = &m_Goto;
        input.m_MessageTarget = target;
        input.m_FirstUpdate = m_FirstUpdate;
        input.m_Clips = &m_Clips;
        StateMachine::Evaluate(*m_Machine, input, m_Output, *m_Memory, *m_Workspace);
        // Makes SetFirstUpdate a one-shot: it affects the next step alone.
        m_FirstUpdate = 0;
    }

    // m_Index is the position within the array of the parameter's own type, not the parameter's
    // index. The setter is not checked against the type, so the caller has to pick the matching
    // one.
    void SetFloat(uint32_t parameter, float value) { m_ValueArray->m_FloatValues[m_Values->m_ValueArray[parameter].m_Index] = value; }
    void SetInt(uint32_t parameter, int32_t value) { m_ValueArray->m_IntValues[m_Values->m_ValueArray[parameter].m_Index] = value; }
    // Also sets triggers, which live among the bools. TriggerConsumed therefore uses the same
    // index into the mask.
    void SetBool(uint32_t parameter, bool value) { m_ValueArray->m_BoolValues[m_Values->m_ValueArray[parameter].m_Index] = value; }
    bool TriggerConsumed(uint32_t parameter) const { return m_TriggerMask[m_Values->m_ValueArray[parameter].m_Index] != 0; }

    StateMachineConstant& Machine() { return *m_Machine; }
    StateMachineMemory& Memory() { return *m_Memory; }
    StateMachineOutput& Output() { return m_Output; }
    StateMachineWorkspace& Workspace() { return *m_Workspace; }
    GotoStateInfo& Goto() { return m_Goto; }
    RecordingStateMixer& Mixer(uint32_t motionSet = 0) { return *m_Mixers[motionSet]; }
    std::vector<float>& MotionSetWeights() { return m_MotionSetWeights; }
    const ValueArrayConstant* Values() const { return m_Values; }
    const ValueArray* ValueArrayRecord() const { return m_ValueArray; }
    AnimatorClipTable& Clips() { return m_Clips; }
    void SetFirstUpdate() { m_FirstUpdate = 1; }

    static constexpr float kClipLengths[kClipCount] = {1.0f, 2.0f, 0.5f};

private:
    // Holds the constant records, which are not freed one by one. Being declared first it is
    // destroyed last, after the members that point into it.
    BlockBlobAllocator m_Allocator{kMemTempAlloc};
    HeapBlobAllocator m_Heap{kMemTempAlloc};
    std::unique_ptr<ClipMuscleConstant> m_Muscles[kClipCount];
    AnimatorClipTableEntry m_Entries[kClipCount];
    char m_ClipTokens[kClipCount] = {};
    AnimatorClipTable m_Clips;
    ValueArrayConstant* m_Values = nullptr;
    ValueArray* m_ValueArray = nullptr;
    std::vector<uint8_t> m_TriggerMask;
    uint32_t m_MotionSets = 1;
    StateMachineConstant* m_Machine = nullptr;
    StateMachineMemory* m_Memory = nullptr;
    StateMachineWorkspace* m_Workspace = nullptr;
    StateMachineOutput m_Output;
    GotoStateInfo m_Goto;
    std::vector<std::unique_ptr<RecordingStateMixer>> m_Mixers;
    std::vector<StateMachineMixer*> m_MixerPointers;
    std::vector<float> m_MotionSetWeights;
    int32_t m_FirstUpdate = 0;
};
} // namespace morix::test
