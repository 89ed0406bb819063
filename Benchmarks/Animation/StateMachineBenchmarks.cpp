// The state machine step against its plainest peer, and at scale.
//
// - Step: StateMachine::Evaluate of a machine of 10 states with 4 transitions each (40), every
//   transition holding a float and a bool condition that fail, each state playing one clip,
//   against a loop testing the same conditions of the current state's transitions on values
//   resolved in advance (no lookup by id, no state advance, no mixer).
// - Machines: 1000 machines (one shared constant, a memory, workspace and state mixer each)
//   stepped in turn on one thread; the time per machine is the figure.

#include <benchmark/benchmark.h>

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

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Steps a machine whose transitions are tested but do not pass, to time the cost of standing in a
// state. SharedMachine holds what the machines have in common: the constant, the parameter values
// and the clip table. MachineRun adds what one machine changes as it runs and wires it all into
// the input and output of StateMachine::Evaluate. The shared part must be built first and must
// outlive the runs, which keep pointers into it. The peer reads its parameter values from a
// SharedMachine too but replaces the evaluation with a flat loop.
constexpr uint32_t kStates = 10;
constexpr uint32_t kTransitionsPerState = 4;
// Parameters: floats 0..9 (ids 100..109), bools 10..19 (ids 110..119).
constexpr uint32_t kParameters = 20;

// A state mixer that only keeps its weights.
class PlainMixer final : public StateMachineMixer
{
public:
    // Moves the weights of side 1 to side 0 and clears side 1: with 0.7 in input 0 of side 1, side
    // 0 ends with 0.7 there and side 1 with 0. State weights and event modes are left as they are.
    void SwapStates() override
    {
        for (int i = 0; i < 4; ++i)
        {
            m_Weights[0][i] = m_Weights[1][i];
            m_Weights[1][i] = 0.0f;
        }
    }
    void BeginInterruption(bool, bool) override {}
    bool GetInterruptionFlag() const override { return false; }
    void RequestSnapshotCapture() override {}
    void SetStateWeights(float current, float next) override
    {
        m_StateWeights[0] = current;
        m_StateWeights[1] = next;
    }
    // Equals the second dimension of the arrays below. The accessors do not check their index, so
    // an input must be below 4.
    uint32_t GetInputCount(StateMixerSide) const override { return 4; }
    float GetInputWeight(StateMixerSide side, uint32_t input) const override { return m_Weights[side][input]; }
    void SetInputWeight(StateMixerSide side, uint32_t input, float weight) override { m_Weights[side][input] = weight; }
    void RequestSideSnapshotCapture(StateMixerSide) override {}
    void SetClip(StateMixerSide, uint32_t, const Object*) override {}
    AnimationEventFiringMode GetEventFiringMode(StateMixerSide side, uint32_t input) const override { return m_Modes[side][input]; }
    void SetEventFiringMode(StateMixerSide side, uint32_t input, AnimationEventFiringMode mode) override { m_Modes[side][input] = mode; }
    // Keeps just the time, which gives the benchmarks a result of the step to hand to
    // DoNotOptimize.
    void SetClipPlayback(StateMixerSide, uint32_t, const StateClipPlayback& playback) override { m_LastTime = playback.m_Time; }

    float m_LastTime = 0.0f;

private:
    float m_Weights[2][4] = {};
    float m_StateWeights[2] = {1.0f, 0.0f};
    AnimationEventFiringMode m_Modes[2][4] = {};
};

// The clip table points to the entry member, and the entry to the muscle and clipToken members. An
// instance must therefore stay where it was constructed; a copy would still point into the first
// one.
struct SharedMachine
{
    BlockBlobAllocator allocator{kMemAnimation};
    StateMachineConstant* machine = nullptr;
    ValueArrayConstant* values = nullptr;
    ValueArray* valueArray = nullptr;
    ClipMuscleConstant muscle;
    AnimatorClipTableEntry entry;
    AnimatorClipTable clips;
    char clipToken = 0;

    SharedMachine()
    {
        uint32_t types[kParameters];
        for (uint32_t i = 0; i < kParameters; ++i)
            types[i] = i < 10 ? kFloatType : kBoolType;
        values = ValueArrayConstantAllocFromTypes(types, kParameters, allocator);
        // Conditions name their parameters by these ids, so value 12, a bool, is found as 112.
        for (uint32_t i = 0; i < kParameters; ++i)
            values->m_ValueArray[i].m_ID = 100 + i;
        valueArray = ValueArrayAlloc(*values, allocator);
        std::vector<StateConstant*> states;
        for (uint32_t s = 0; s < kStates; ++s)
        {
            std::vector<TransitionConstant*> transitions;
            for (uint32_t t = 0; t < kTransitionsPerState; ++t)
            {
                // The float and the bool of one condition pair share this offset. State 8 with
                // transition 3 gives 11 % 10 = 1, so the pair tests ids 101 and 111.
                const uint32_t parameter = (s + t) % 10;
                ConditionConstant* conditions[2] = {CreateConditionConstant(kConditionGreater, 100 + parameter, 0.5f, allocator),
                                                    CreateConditionConstant(kConditionIf, 110 + parameter, 0.0f, allocator)};
                TransitionConstant settings;
                settings.m_TransitionDuration = 0.25f;
                TransitionConstant* transition = CreateTransitionConstant(2, conditions, settings, allocator);
                // The destination is one to four states ahead, wrapping at the end, so it is never
                // the state itself: state 8 with transition 3 leads to state 2.
                transition->m_DestinationState = (s + t + 1) % kStates;
                transitions.push_back(transition);
            }
            BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
            StateConstant stateSettings;
            stateSettings.m_NameID = s + 1;
            // The clip lasts one second and a step advances 1/60, so about 60 steps cover it,
            // while a benchmark runs many more.
            stateSettings.m_Loop = true;
            states.push_back(CreateStateConstant(kTransitionsPerState, transitions.data(), 1, &tree, stateSettings, allocator));
        }
        machine = CreateStateMachineConstant(kStates, states.data(), 0, nullptr, 0, nullptr, 0, 1, allocator);
        // The floats pass, the bools fail: every condition pair is tested to its end.
        for (uint32_t i = 0; i < 10; ++i)
            valueArray->m_FloatValues[i] = 1.0f;
        muscle.m_StartTime = 0.0f;
        muscle.m_StopTime = 1.0f;
        // The address of a char serves as a non-null clip pointer. There is no Object behind it,
        // so it must not be dereferenced; PlainMixer::SetClip ignores it.
        entry.m_Clip = reinterpret_cast<const Object*>(&clipToken);
        entry.m_MuscleConstant = &muscle;
        clips.m_Entries = &entry;
        clips.m_Count = 1;
    }
};

// The changing part of one machine. Its mixer list, input and workspace point to its own members,
// so a run must not be copied or moved; the benchmark of a thousand machines holds each one
// through a unique_ptr for a fixed address.
struct MachineRun
{
    HeapBlobAllocator heap{kMemAnimation};
    StateMachineMemory* memory = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    StateMachineOutput output;
    PlainMixer mixer;
    StateMachineMixer* mixers[1] = {&mixer};
    GotoStateInfo info;
    // One byte for each parameter, handed to the workspace as its trigger mask.
    uint8_t triggers[kParameters] = {};
    float weights[1] = {1.0f};
    StateMachineInput input;

    explicit MachineRun(const SharedMachine& shared)
    {
        memory = CreateStateMachineMemory(*shared.machine, heap);
        workspace = CreateStateMachineWorkspace(*shared.machine, 1, heap);
        workspace->m_Values = shared.values;
        workspace->m_TriggerMask = triggers;
        output.m_StateMixers = mixers;
        output.m_StateMixerCount = 1;
        input.m_DeltaTime = 1.0f / 60.0f;
        // The runs share this one value array rather than having a copy each, so changing a
        // parameter would change it for all of them.
        input.m_Values = shared.valueArray;
        input.m_MotionSetWeights = weights;
        input.m_GotoStateInfo = &info;
        input.m_Clips = &shared.clips;
    }
    // The heap is a member, so it still exists while this body runs and can take back what the
    // constructor got from it.
    ~MachineRun()
    {
        DestroyStateMachineWorkspace(workspace, heap);
        DestroyStateMachineMemory(memory, heap);
    }
    // The memory and the workspace are the same objects at each step, so a step continues from
    // where the last one ended.
    void Step(const SharedMachine& shared) { StateMachine::Evaluate(*shared.machine, input, output, *memory, *workspace); }
};

void BM_StateMachineStep(benchmark::State& state)
{
    SharedMachine shared;
    MachineRun run(shared);
    for (auto _ : state)
    {
        run.Step(shared);
        benchmark::DoNotOptimize(run.mixer.m_LastTime);
    }
}
BENCHMARK(BM_StateMachineStep);

// The same conditions of the current state's transitions on values resolved in advance.
void BM_StateMachineStepConditionLoopPeer(benchmark::State& state)
{
    SharedMachine shared;
    // One transition's pair of conditions, with the ids already replaced by positions in the float
    // and bool arrays.
    struct FlatCondition
    {
        uint32_t floatIndex;
        float threshold;
        uint32_t boolIndex;
    };
    std::vector<FlatCondition> flat;
    for (uint32_t s = 0; s < kStates; ++s)
        for (uint32_t t = 0; t < kTransitionsPerState; ++t)
        {
            const uint32_t parameter = (s + t) % 10;
            // Must follow the parameter formula of SharedMachine's constructor, or the two
            // benchmarks test different values. Rows are ordered by state, then transition: state
            // 2 with transition 3 is row 11 and uses values 5 and 15.
            flat.push_back({shared.values->m_ValueArray[parameter].m_Index, 0.5f, shared.values->m_ValueArray[10 + parameter].m_Index});
        }
    const float* floats = shared.valueArray->m_FloatValues.data();
    const bool* bools = shared.valueArray->m_BoolValues.data();
    uint32_t current = 0;
    for (auto _ : state)
    {
        int passed = -1;
        for (uint32_t t = 0; t < kTransitionsPerState; ++t)
        {
            const FlatCondition& c = flat[current * kTransitionsPerState + t];
            // Makes the compiler treat the row as used, so that the repeated reading of the same
            // constants is not optimised away.
            benchmark::DoNotOptimize(c);
            // The float test passes, 1.0 against 0.5, which forces the bool test to run too; the
            // bool then fails and the loop goes on to the next transition.
            if (floats[c.floatIndex] > c.threshold && bools[c.boolIndex])
            {
                passed = int(t);
                break;
            }
        }
        benchmark::DoNotOptimize(passed);
        // With nothing passing, current stays 0 and each iteration reads rows 0 to 3. The update
        // still makes the next iteration depend on this one's result.
        current = passed < 0 ? current : (current + 1) % kStates;
    }
}
BENCHMARK(BM_StateMachineStepConditionLoopPeer);

void BM_StateMachineThousandMachines(benchmark::State& state)
{
    // Declared before the runs and so destroyed after them, as their pointers into it require.
    SharedMachine shared;
    std::vector<std::unique_ptr<MachineRun>> runs;
    for (int i = 0; i < 1000; ++i)
        runs.push_back(std::make_unique<MachineRun>(shared));
    for (auto _ : state)
    {
        for (auto& run : runs)
            run->Step(shared);
        benchmark::DoNotOptimize(runs[0]->mixer.m_LastTime);
    }
    // An iteration steps 1000 machines, so its time has to be divided by 1000 for the time per
    // machine; the item rate counts single machine steps.
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_StateMachineThousandMachines);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
