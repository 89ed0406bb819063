/*
 * Checks the functions that build and destroy animation state machine records, from a single
 * condition up to a whole one-clip controller. Records are nested by pointer: conditions go into
 * transitions, transitions and blend trees into states, states into a machine. Parts are therefore
 * built first, and destroying a state or a machine leaves the parts it was given to the caller. A
 * recording allocator counts live allocations and can refuse a chosen request, which exposes leaks
 * and half-built results. Later tests run a built controller through the evaluator and compare a
 * machine's flattened blob with bytes laid out by hand.
 */
#include "Modules/Animation/Constants/StateMachineBuilders.h"

#include <gtest/gtest.h>

#include "Runtime/Serialization/BlobWrite.h"

#include <cstring>
#include <functional>
#include <string>

#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Controllers/SingleMotionController.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Tests/StateMachine/StateMachineFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingBlobAllocator;

// Passes event 7 and threshold 2.5 with each mode and checks which of the two survive. If and
// IfNot drop the threshold, ExitTime drops the event id as well, and the four comparing modes keep
// both. A field the mode does not use holds 0, whatever the caller passed.
TEST(StateMachineBuilders, ConditionKeepsTheFieldsItsModeUses)
{
    RecordingBlobAllocator allocator;
    // The event id and threshold in a case are the values expected in the record, not the
    // arguments of the call.
    struct Case
    {
        ConditionMode mode;
        uint32_t eventID;
        float threshold;
    };
    const Case cases[] = {{kConditionIf, 7, 0},       {kConditionIfNot, 7, 0},     {kConditionGreater, 7, 2.5f}, {kConditionLess, 7, 2.5f},
                          {kConditionExitTime, 0, 0}, {kConditionEquals, 7, 2.5f}, {kConditionNotEqual, 7, 2.5f}};
    for (const Case& c : cases)
    {
        ConditionConstant* condition = CreateConditionConstant(c.mode, 7, 2.5f, allocator);
        ASSERT_NE(condition, nullptr);
        EXPECT_EQ(condition->m_ConditionMode, uint32_t(c.mode));
        EXPECT_EQ(condition->m_EventID, c.eventID) << c.mode;
        EXPECT_EQ(condition->m_EventThreshold, c.threshold) << c.mode;
        // The builder takes no exit time, so this stays 0 even for kConditionExitTime.
        EXPECT_EQ(condition->m_ExitTime, 0.0f);
        DestroyConditionConstant(condition, allocator);
    }
    EXPECT_EQ(allocator.Live(), 0);
}

// A state keeps one index per motion set and a packed array of the trees that exist. Here three
// sets with a tree only for set 1 give the indices -1, 0, -1 and a tree array of one, so a set
// without a tree costs an index but no tree entry.
TEST(StateMachineBuilders, StateIndexArrayNamesTheGivenTreesInOrder)
{
    RecordingBlobAllocator allocator;
    BlendTreeConstant* tree = CreateSingleClipBlendTree(2, allocator);
    BlendTreeConstant* trees[3] = {nullptr, tree, nullptr};
    // The settings act as a template: the builder copies the flat fields from them, while the
    // arrays come from the separate arguments.
    StateConstant settings;
    settings.m_NameID = 11;
    settings.m_Speed = 1.5f;
    settings.m_Loop = true;
    StateConstant* state = CreateStateConstant(0, nullptr, 3, trees, settings, allocator);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->m_BlendTreeConstantIndexArray.size(), 3u);
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[0], -1);
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[1], 0);
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[2], -1);
    ASSERT_EQ(state->m_BlendTreeConstantArray.size(), 1u);
    // The state refers to the caller's tree itself, not to a copy, so the tree has to outlive the
    // state.
    EXPECT_EQ(state->m_BlendTreeConstantArray[0].Get(), tree);
    // The lookup goes through the index array: set 1 holds index 0, which names the first packed
    // tree. Set 0 holds -1 and gives null.
    EXPECT_EQ(GetStateBlendTree(*state, 1), tree);
    EXPECT_EQ(GetStateBlendTree(*state, 0), nullptr);
    EXPECT_EQ(state->m_NameID, 11u);
    EXPECT_EQ(state->m_Speed, 1.5f);
    EXPECT_TRUE(state->m_Loop);
    // The state's destroy leaves its tree alone.
    DestroyStateConstant(state, allocator);
    EXPECT_EQ(allocator.Live(), 3); // the tree record, its node array, the node
    DestroyBlendTreeConstant(tree, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// The default state is 2, not 0, so memory that was merely zeroed would fail the check of the
// current state. The two motion sets give the weight array its size.
TEST(StateMachineBuilders, NewMemoryStartsInTheDefaultStateWithNoTransition)
{
    RecordingBlobAllocator allocator;
    StateConstant* states[3] = {CreateStateConstant(0, nullptr, 0, nullptr, StateConstant(), allocator),
                                CreateStateConstant(0, nullptr, 0, nullptr, StateConstant(), allocator),
                                CreateStateConstant(0, nullptr, 0, nullptr, StateConstant(), allocator)};
    StateMachineConstant* machine = CreateStateMachineConstant(3, states, 0, nullptr, 0, nullptr, 2, 2, allocator);
    StateMachineMemory* memory = CreateStateMachineMemory(*machine, allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_CurrentStateIndex, 2u);
    // With no transition running, both the transition index and its source state are -1, since 0
    // would name a real entry.
    EXPECT_EQ(memory->m_TransitionIndex, -1);
    EXPECT_EQ(memory->m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(memory->m_TransitionType, 1u);
    EXPECT_FALSE(memory->m_InTransition);
    ASSERT_EQ(memory->m_MotionSetAutoWeightArray.size(), 2u);
    EXPECT_EQ(memory->m_MotionSetAutoWeightArray[0] + memory->m_MotionSetAutoWeightArray[1], 0.0f);
    StateMachineOutput* output = CreateStateMachineOutput(*machine, 1, allocator);
    // The three event fields of a new output all start at 128 rather than at zero.
    EXPECT_EQ(output->m_CurrentStateEvent, 128);
    EXPECT_EQ(output->m_NextStateEvent, 128);
    EXPECT_EQ(output->m_InterruptionEvent, 128);
    DestroyStateMachineOutput(output, allocator);
    DestroyStateMachineMemory(memory, allocator);
    // The machine only refers to its states, so they are destroyed separately, after it. If its
    // destroy freed them too, the loop below would free them twice.
    DestroyStateMachineConstant(machine, allocator);
    for (StateConstant* state : states)
        DestroyStateConstant(state, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// Every builder, with every one of its requests refused in turn, gives back all it took; and its
// destroy gives back all a successful create took. Destroys of null do nothing.
TEST(StateMachineBuilders, EveryDestroyFreesWhatItsCreateTook)
{
    // The inputs come from an allocator of their own, so the live and request counts taken later
    // cover only what the builder under test asks for.
    RecordingBlobAllocator scratch;
    // The arrays of conditions, transitions and trees each end in a null entry, so the builders
    // that take them must also cope with a null element, both when they succeed and when they run
    // out of memory.
    ConditionConstant* conditions[2] = {CreateConditionConstant(kConditionIf, 1, 0, scratch), nullptr};
    TransitionConstant* transitions[2] = {CreateTransitionConstant(2, conditions, TransitionConstant(), scratch), nullptr};
    SelectorTransitionConstant* selectorTransitions[1] = {CreateSelectorTransitionConstant(0, 2, conditions, scratch)};
    SelectorStateConstant* selectors[1] = {CreateSelectorStateConstant(1, selectorTransitions, 5, true, scratch)};
    BlendTreeConstant* trees[2] = {CreateSingleClipBlendTree(0, scratch), nullptr};
    StateConstant* states[1] = {CreateStateConstant(2, transitions, 2, trees, StateConstant(), scratch)};
    StateMachineConstant* machine = CreateStateMachineConstant(1, states, 2, transitions, 1, selectors, 0, 2, scratch);
    const char walk[] = "Walk";
    ValueArrayConstant* values = ValueArrayConstantAlloc(kFloatType, 2, scratch);

    // Hides the record type behind void pointers so that one loop can drive all the builders. Each
    // destroy casts back to the type its own create returned, so the two must stay paired.
    struct Builder
    {
        const char* name;
        // The create functions capture the test's locals by reference and are only valid while
        // this test runs.
        std::function<void*(BlobAllocator&)> create;
        std::function<void(void*, BlobAllocator&)> destroy;
    };
    const Builder builders[] = {
        {"condition", [&](BlobAllocator& a) -> void* { return CreateConditionConstant(kConditionLess, 1, 2, a); },
         [](void* p, BlobAllocator& a) { DestroyConditionConstant(static_cast<ConditionConstant*>(p), a); }},
        {"transition", [&](BlobAllocator& a) -> void* { return CreateTransitionConstant(2, conditions, TransitionConstant(), a); },
         [](void* p, BlobAllocator& a) { DestroyTransitionConstant(static_cast<TransitionConstant*>(p), a); }},
        {"selector transition", [&](BlobAllocator& a) -> void* { return CreateSelectorTransitionConstant(3, 2, conditions, a); },
         [](void* p, BlobAllocator& a) { DestroySelectorTransitionConstant(static_cast<SelectorTransitionConstant*>(p), a); }},
        {"selector", [&](BlobAllocator& a) -> void* { return CreateSelectorStateConstant(1, selectorTransitions, 5, false, a); },
         [](void* p, BlobAllocator& a) { DestroySelectorStateConstant(static_cast<SelectorStateConstant*>(p), a); }},
        {"state", [&](BlobAllocator& a) -> void* { return CreateStateConstant(2, transitions, 2, trees, StateConstant(), a); },
         [](void* p, BlobAllocator& a) { DestroyStateConstant(static_cast<StateConstant*>(p), a); }},
        {"machine", [&](BlobAllocator& a) -> void* { return CreateStateMachineConstant(1, states, 2, transitions, 1, selectors, 0, 2, a); },
         [](void* p, BlobAllocator& a) { DestroyStateMachineConstant(static_cast<StateMachineConstant*>(p), a); }},
        {"memory", [&](BlobAllocator& a) -> void* { return CreateStateMachineMemory(*machine, a); },
         [](void* p, BlobAllocator& a) { DestroyStateMachineMemory(static_cast<StateMachineMemory*>(p), a); }},
        {"workspace", [&](BlobAllocator& a) -> void* { return CreateStateMachineWorkspace(*machine, 3, a); },
         [](void* p, BlobAllocator& a) { DestroyStateMachineWorkspace(static_cast<StateMachineWorkspace*>(p), a); }},
        {"output", [&](BlobAllocator& a) -> void* { return CreateStateMachineOutput(*machine, 3, a); },
         [](void* p, BlobAllocator& a) { DestroyStateMachineOutput(static_cast<StateMachineOutput*>(p), a); }},
        {"single motion", [&](BlobAllocator& a) -> void* { return CreateSingleMotionController(walk, 4, *values, nullptr, a); },
         [](void* p, BlobAllocator& a) { DestroySingleMotionController(static_cast<ControllerConstant*>(p), a); }},
    };
    for (const Builder& builder : builders)
    {
        SCOPED_TRACE(builder.name);
        RecordingBlobAllocator allocator;
        void* made = builder.create(allocator);
        ASSERT_NE(made, nullptr);
        // The number of requests in a successful run sets how many refusals are tried below.
        const int requests = int(allocator.Requests().size());
        // Live allocations equal requests only if the builder kept everything it asked for. A
        // temporary taken from this allocator and given back would make the live count smaller.
        EXPECT_EQ(allocator.Live(), requests);
        builder.destroy(made, allocator);
        EXPECT_EQ(allocator.Live(), 0);
        builder.destroy(nullptr, allocator);
        // Runs the builder again with a fresh allocator for each refused request. One that makes
        // three requests is run with request 0, then 1, then 2 refused, so each point of failure
        // is reached once.
        for (int refused = 0; refused < requests; ++refused)
        {
            RecordingBlobAllocator refusing;
            refusing.RefuseRequest(refused);
            // A failed build must return null instead of a partly filled record, and the check
            // after it shows that the requests granted earlier were given back.
            EXPECT_EQ(builder.create(refusing), nullptr) << "request " << refused;
            EXPECT_EQ(refusing.Live(), 0) << "request " << refused;
        }
    }
}

// Builds three controllers from one value set: named with defaults, named without defaults, and
// with a name of length zero. The first is checked field by field, the others only where they
// should differ or agree.
TEST(SingleMotionController, OneLoopingStateNamedAfterTheMotion)
{
    RecordingBlobAllocator allocator;
    const uint32_t types[3] = {kFloatType, kIntType, kPositionType};
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 3, allocator);
    // Marks the first value, so that the controller's copy of the set can be recognised below.
    values->m_ValueArray[0].m_ID = 41;
    ValueArray* defaults = ValueArrayAlloc(*values, allocator);
    // Values are stored by type, and the index counts within the type: the int is the second value
    // of the set but sits in int slot 0.
    defaults->m_FloatValues[0] = 0.25f;
    defaults->m_IntValues[0] = 9;
    // The value set and its defaults are already live here and belong to the test. Destroying the
    // controllers must bring the count back to this number, not to zero.
    const int before = allocator.Live();

    // The hashes from Python's zlib.crc32.
    ControllerConstant* walk = CreateSingleMotionController("Walk", 4, *values, defaults, allocator);
    ControllerConstant* again = CreateSingleMotionController("Walk", 4, *values, nullptr, allocator);
    ControllerConstant* unnamed = CreateSingleMotionController("", 0, *values, nullptr, allocator);
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->m_LayerArray.size(), 1u);
    ASSERT_EQ(walk->m_StateMachineArray.size(), 1u);
    const LayerConstant& layer = *walk->m_LayerArray[0];
    const HumanPoseMask full = HumanPoseMaskFull();
    EXPECT_EQ(layer.m_StateMachineIndex, 0u);
    EXPECT_EQ(layer.m_BodyMask.word0, full.word0);
    EXPECT_EQ(layer.m_BodyMask.word1, full.word1);
    EXPECT_EQ(layer.m_BodyMask.word2, full.word2);
    const StateMachineConstant& machine = *walk->m_StateMachineArray[0];
    EXPECT_EQ(machine.m_DefaultState, 0u);
    EXPECT_EQ(machine.m_MotionSetCount, 1u);
    EXPECT_EQ(machine.m_AnyStateTransitionConstantArray.size(), 0u);
    EXPECT_EQ(machine.m_SelectorStateConstantArray.size(), 0u);
    ASSERT_EQ(machine.m_StateConstantArray.size(), 1u);
    const StateConstant& state = *machine.m_StateConstantArray[0];
    // The name, path and full path ids share one hash, since the motion's name is the only text
    // the builder gets.
    EXPECT_EQ(state.m_NameID, 765711723u);
    EXPECT_EQ(state.m_PathID, 765711723u);
    EXPECT_EQ(state.m_FullPathID, 765711723u);
    EXPECT_EQ(state.m_TagID, 0u);
    EXPECT_EQ(state.m_TransitionConstantArray.size(), 0u);
    // The bitwise or is 0 only if all four parameter ids are 0, so one line checks them all.
    EXPECT_EQ(state.m_SpeedParamID | state.m_MirrorParamID | state.m_CycleOffsetParamID | state.m_TimeParamID, 0u);
    EXPECT_EQ(state.m_Speed, 1.0f);
    EXPECT_EQ(state.m_CycleOffset, 0.0f);
    EXPECT_TRUE(state.m_IKOnFeet && state.m_WriteDefaultValues && state.m_Loop);
    EXPECT_FALSE(state.m_Mirror);
    const BlendTreeConstant* tree = GetStateBlendTree(state, 0);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->m_NodeArray.size(), 1u);
    // The tree is a single leaf that plays clip 0 for a nominal duration of one second.
    EXPECT_EQ(tree->m_NodeArray[0]->m_ClipID, 0u);
    EXPECT_EQ(tree->m_NodeArray[0]->m_Duration, 1.0f);
    EXPECT_FALSE(tree->m_NodeArray[0]->m_Mirror);
    // A copy of the values, with the motion's defaults.
    ASSERT_NE(walk->m_Values.Get(), values);
    ASSERT_EQ(walk->m_Values->m_ValueArray.size(), 3u);
    EXPECT_EQ(walk->m_Values->m_ValueArray[0].m_ID, 41u);
    EXPECT_EQ(walk->m_DefaultValues->m_FloatValues[0], 0.25f);
    EXPECT_EQ(walk->m_DefaultValues->m_IntValues[0], 9);
    // Without defaults the copied values start at zero, although the value set is the same.
    EXPECT_EQ(again->m_DefaultValues->m_FloatValues[0], 0.0f);
    // The id depends on the name alone, so two controllers built for the same motion agree on it.
    EXPECT_EQ(again->m_StateMachineArray[0]->m_StateConstantArray[0]->m_NameID, state.m_NameID);
    EXPECT_EQ(unnamed->m_StateMachineArray[0]->m_StateConstantArray[0]->m_NameID, 0u);

    DestroySingleMotionController(walk, allocator);
    DestroySingleMotionController(again, allocator);
    DestroySingleMotionController(unnamed, allocator);
    // The destroy frees the whole controller, including the nested records and the value copies it
    // made, but not the inputs.
    EXPECT_EQ(allocator.Live(), before);
    ValueArrayFree(defaults, allocator);
    ValueArrayConstantFree(values, allocator);
}

// The single-motion controller plays its clip on loop through the state machine.
TEST(SingleMotionController, StepsThroughItsStateWithTheClipAtFullWeight)
{
    RecordingBlobAllocator allocator;
    // An empty value set is valid input; the controller under test needs no parameters.
    ValueArrayConstant* values = ValueArrayConstantAlloc(kFloatType, 0, allocator);
    ControllerConstant* controller = CreateSingleMotionController("Idle", 4, *values, nullptr, allocator);
    const StateMachineConstant& machine = *controller->m_StateMachineArray[0];
    ControllerMemory* memory = CreateControllerMemory(*controller, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*controller, allocator);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(workspace, nullptr);
    // These references point into the memory and the workspace, so they must not be used after the
    // destroys at the end.
    StateMachineMemory& machineMemory = *memory->m_StateMachineMemory[0];
    StateMachineWorkspace& machineWorkspace = *workspace->m_StateMachineWorkspaces[0];
    // The workspace points at the controller's own value records and does not own them.
    machineWorkspace.m_Values = controller->m_Values.Get();
    // Each side of the mixer gets two slots: slot 0 for the controller's one clip and slot 1 for
    // the snapshot.
    test::RecordingStateMixer mixer(2);
    StateMachineMixer* mixers[1] = {&mixer};
    StateMachineOutput& output = *workspace->m_StateMachineOutputs[0];
    // The output keeps a pointer to the local array of mixers, which must therefore stay alive for
    // all the evaluations.
    output.m_StateMixers = mixers;
    output.m_StateMixerCount = 1;
    test::StateMachineFixture clips;
    GotoStateInfo info;
    const float weights[1] = {1.0f};
    StateMachineInput input;
    input.m_DeltaTime = 0.3f;
    input.m_Values = memory->m_Values.Get();
    input.m_MotionSetWeights = weights;
    input.m_GotoStateInfo = &info;
    input.m_Clips = &clips.Clips();
    input.m_FirstUpdate = 1;
    // The initial evaluation enters the default state and also advances it by one time step, so it
    // counts as the first of the five advances.
    StateMachine::EvaluateInitialState(machine, input, output, machineMemory, machineWorkspace);
    EXPECT_EQ(mixer.GetSide(kStateMixerCurrent).clips[0], clips.ClipObject(0));
    // Cleared so that the following evaluations count as ordinary updates.
    input.m_FirstUpdate = 0;
    for (int i = 0; i < 4; ++i)
        StateMachine::Evaluate(machine, input, output, machineMemory, machineWorkspace);
    // Clip 0 lasts 1 s: five advances of 0.3 s, the clip at weight 1, the snapshot at 0 (the
    // state writes defaults).
    EXPECT_NEAR(machineMemory.m_CurrentStatePreviousTime, 1.5f, 1e-5f);
    EXPECT_EQ(machineMemory.m_CurrentStateDuration, 1.0f);
    EXPECT_EQ(mixer.GetSide(kStateMixerCurrent).weights[0], 1.0f);
    EXPECT_EQ(mixer.GetSide(kStateMixerCurrent).weights[1], 0.0f);
    EXPECT_NEAR(mixer.GetSide(kStateMixerCurrent).playback[0].m_Time, 1.5f, 1e-5f);
    EXPECT_TRUE(mixer.GetSide(kStateMixerCurrent).playback[0].m_Loop);
    // New memory starts with this weight at 0; the evaluation has raised it to 1.
    EXPECT_EQ(machineMemory.m_MotionSetAutoWeightArray[0], 1.0f);
    EXPECT_FALSE(machineMemory.m_InTransition);

    // The workspace and memory go before the controller, because they were built from it and the
    // workspace still points at its values.
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
    DestroySingleMotionController(controller, allocator);
    ValueArrayConstantFree(values, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}
// A built machine is an ordinary blob: its flattened image, written by hand.
TEST(StateMachineBuilders, ABuiltMachineFlattensToTheBytesOfItsFields)
{
    RecordingBlobAllocator allocator;
    StateConstant settings;
    settings.m_NameID = 0x11;
    settings.m_Speed = 1.0f;
    settings.m_IKOnFeet = true;
    settings.m_WriteDefaultValues = true;
    settings.m_Loop = true;
    // One motion set with a null tree array is accepted and gives an index array holding only -1.
    StateConstant* state = CreateStateConstant(0, nullptr, 1, nullptr, settings, allocator);
    StateMachineConstant* machine = CreateStateMachineConstant(1, &state, 0, nullptr, 0, nullptr, 0, 1, allocator);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobWrite writer(blob, kTransferOptionNone, kBlobTargetRunningPlayer);
    writer.TransferRoot(*machine);

    // The total is 56 bytes of machine, 8 of state array, 96 of state and 4 of index array. All
    // bytes start at zero and only the others are filled in, so the comparison also requires zero
    // padding and zero offsets for the empty arrays.
    std::vector<uint8_t> expected(164, 0);
    // Copying with memcpy writes the value in the host's byte order and works at any position in
    // the byte vector.
    const auto put32 = [&](size_t at, uint32_t value) { std::memcpy(&expected[at], &value, 4); };
    const auto put64 = [&](size_t at, int64_t value) { std::memcpy(&expected[at], &value, 8); };
    // The machine (56 bytes): its state array of one, two empty arrays, default state 0, one
    // motion set.
    put32(0, 1);
    // An offset counts from the position of the field that holds it, not from the start of the
    // blob. The field is at 8 and the array at 56, so 48 is stored.
    put64(8, 56 - 8);
    // Each array header takes 16 bytes: a count, padding and an 8-byte offset. Three of them fill
    // 48 bytes, which puts the default state at 48 and the motion set count at 52.
    put32(52, 1);
    // The state array: one offset to the state at 64.
    put64(56, 64 - 56);
    // The state (96 bytes): no transitions, an index array of one entry after the state, no
    // trees, name id 0x11, speed 1, cycle offset 0, IK on feet, write defaults, loop.
    put32(64 + 16, 1);
    // The field lies at 88 in the blob and the index array at 160, so the stored offset is 72.
    put64(64 + 24, 160 - (64 + 24));
    put32(64 + 48, 0x11);
    // The word is the bit pattern of 1.0f. Eight 4-byte ids starting at 48 put the speed at 80
    // within the state.
    put32(64 + 80, 0x3F800000u);
    // The four flags are single bytes at 88 to 91. The last, the mirror flag, stays 0, and padding
    // then rounds the state up from 92 to 96 bytes.
    expected[64 + 88] = 1;
    expected[64 + 89] = 1;
    expected[64 + 90] = 1;
    // The index array: -1 (no tree for the motion set).
    put32(160, 0xFFFFFFFFu);
    EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.end()), expected);
    DestroyStateMachineConstant(machine, allocator);
    DestroyStateConstant(state, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
