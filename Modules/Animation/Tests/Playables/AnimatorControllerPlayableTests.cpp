#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableTraversal.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Playables/AnimatorStateMixerPlayable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/ControllerDump.h"
#include "Modules/Animation/Tests/Fixtures/ControllerObjects.h"
#include "Modules/Animation/Tests/Fixtures/ControllerPlayableObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Parameters by id.
constexpr uint32_t kFloatID = 0x10;
constexpr uint32_t kIntID = 0x11;
constexpr uint32_t kBoolID = 0x12;
constexpr uint32_t kTriggerID = 0x13;

// A controller object read from the binary form of a constant built here: one state machine of
// two motion sets; state A blends clips 0 and 1 on the float in motion set 0 and plays clip 2 in
// motion set 1, and goes to B on the trigger over 0.25 of its length; B plays clip 2. Layer 0
// owns the machine, layer 1 (default weight 0.5) is synchronized on motion set 1.
class ControllerPlayableFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager()->CreateGraph();
        for (AnimationClip*& clip : m_ClipObjects)
            clip = test::ProduceForTest<AnimationClip>();
    }
    void TearDown() override
    {
        test::DestroyGraphNow(m_Graph);
        for (AnimatorController* controller : m_Controllers)
            Object::Delete(controller);
        for (AnimationClip* clip : m_ClipObjects)
            Object::Delete(clip);
    }

    // clipIDs: the controller's clip list when given, else the fixture's three clips.
    AnimatorController* MakeController(bool multiThreaded, float layer0Weight = 1.0f, const std::vector<int32_t>* clipIDs = nullptr)
    {
        const uint32_t children[2] = {1, 2};
        const float thresholds[2] = {0.0f, 1.0f};
        BlendTreeNodeConstant* nodes[3] = {CreateBlendTreeNode1D(kFloatID, 2, children, thresholds, m_Allocator),
                                           CreateBlendTreeLeafNode(0, false, 1.0f, 0.0f, m_Allocator),
                                           CreateBlendTreeLeafNode(1, false, 1.0f, 0.0f, m_Allocator)};
        BlendTreeConstant* aTrees[2] = {CreateBlendTreeConstant(nodes, 3, m_Allocator), CreateSingleClipBlendTree(2, m_Allocator)};
        BlendTreeConstant* bTrees[2] = {CreateSingleClipBlendTree(2, m_Allocator), CreateSingleClipBlendTree(2, m_Allocator)};
        ConditionConstant* condition = CreateConditionConstant(kConditionIf, kTriggerID, 0.0f, m_Allocator);
        TransitionConstant settings;
        settings.m_TransitionDuration = 0.25f;
        TransitionConstant* toB = CreateTransitionConstant(1, &condition, settings, m_Allocator);
        toB->m_DestinationState = 1;
        StateConstant state;
        StateConstant* states[2] = {CreateStateConstant(1, &toB, 2, aTrees, state, m_Allocator),
                                    CreateStateConstant(0, nullptr, 2, bTrees, state, m_Allocator)};
        StateMachineConstant* machine = CreateStateMachineConstant(2, states, 0, nullptr, 0, nullptr, 0, 2, m_Allocator);
        LayerConstant* layers[2] = {CreateLayerConstant(0, 0, m_Allocator), CreateLayerConstant(0, 1, m_Allocator)};
        layers[0]->m_DefaultWeight = layer0Weight;
        layers[1]->m_DefaultWeight = 0.5f;
        layers[1]->m_SyncedLayerAffectsTiming = true;
        const uint32_t types[4] = {kFloatType, kIntType, kBoolType, kTriggerType};
        ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 4, m_Allocator);
        for (uint32_t i = 0; i < 4; ++i)
            values->m_ValueArray[i].m_ID = kFloatID + i;
        ValueArray* defaults = ValueArrayAlloc(*values, m_Allocator);
        defaults->m_FloatValues[0] = 0.5f;
        defaults->m_IntValues[0] = 7;
        defaults->m_BoolValues[values->m_ValueArray[2].m_Index] = true;
        ControllerConstant* constant = CreateControllerConstant(2, layers, 1, &machine, values, defaults, m_Allocator);
        test::StoredTables tables;
        tables.multiThreaded = multiThreaded;
        tables.names = {{kFloatID, "Blend"}, {kIntID, "Count"}, {kBoolID, "Grounded"}, {kTriggerID, "Jump"}};
        for (AnimationClip* clip : m_ClipObjects)
            tables.clips.push_back(clip->GetInstanceID());
        if (clipIDs != nullptr)
            tables.clips = *clipIDs;
        AnimatorController* controller = test::ReadControllerObject("Locomotion", constant, tables);
        m_Controllers.push_back(controller);
        return controller;
    }

    AnimatorControllerPlayable* MakePlayable(AnimatorController* controller)
    {
        AnimatorControllerPlayable* playable = AddAnimationPlayable<AnimatorControllerPlayable>(*m_Graph);
        playable->SetAnimatorController(controller);
        return playable;
    }

    BlockBlobAllocator m_Allocator{kMemTempAlloc};
    HeapBlobAllocator m_Heap{kMemTempAlloc};
    AnimationClip* m_ClipObjects[3] = {};
    PlayableGraph* m_Graph = nullptr;
    std::vector<AnimatorController*> m_Controllers;
};

TEST_F(ControllerPlayableFixture, ParameterOperationsAnswerTheirResultCodes)
{
    AnimatorControllerPlayable* empty = MakePlayable(nullptr);
    float f = 7.0f;
    int32_t i = 7;
    bool b = true;
    EXPECT_EQ(empty->GetFloat(kFloatID, f), 8u);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(empty->GetInteger(kIntID, i), 8u);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(empty->GetBool(kBoolID, b), 8u);
    EXPECT_FALSE(b);
    EXPECT_EQ(empty->SetTrigger(kTriggerID), 8u);
    EXPECT_FALSE(empty->IsNativeOnly()) << "no controller";

    AnimatorControllerPlayable* playable = MakePlayable(MakeController(true));
    ASSERT_TRUE(playable->IsInitialized());
    EXPECT_TRUE(playable->IsNativeOnly());
    struct Row
    {
        const char* what;
        uint32_t (*call)(AnimatorControllerPlayable&);
        uint32_t result;
    };
    const Row rows[] = {
        {"SetFloat on the float", [](AnimatorControllerPlayable& p) { return p.SetFloat(kFloatID, 0.75f); }, 1},
        {"SetFloat on the int", [](AnimatorControllerPlayable& p) { return p.SetFloat(kIntID, 1.0f); }, 2},
        {"SetInteger on the int", [](AnimatorControllerPlayable& p) { return p.SetInteger(kIntID, -3); }, 1},
        {"SetInteger on the bool", [](AnimatorControllerPlayable& p) { return p.SetInteger(kBoolID, 1); }, 2},
        {"SetBool on the trigger", [](AnimatorControllerPlayable& p) { return p.SetBool(kTriggerID, true); }, 1},
        {"SetBool on the float", [](AnimatorControllerPlayable& p) { return p.SetBool(kFloatID, true); }, 2},
        {"SetTrigger on the bool", [](AnimatorControllerPlayable& p) { return p.SetTrigger(kBoolID); }, 1},
        {"ResetTrigger on the int", [](AnimatorControllerPlayable& p) { return p.ResetTrigger(kIntID); }, 2},
        {"SetFloat of a missing id", [](AnimatorControllerPlayable& p) { return p.SetFloat(0x99, 1.0f); }, 4},
        {"GetBool of a missing id",
         [](AnimatorControllerPlayable& p) {
             bool value = true;
             const uint32_t result = p.GetBool(0x99, value);
             return value ? 99u : result;
         },
         4},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.call(*playable), row.result) << row.what;
    EXPECT_EQ(playable->GetFloat(kFloatID, f), 1u);
    EXPECT_EQ(f, 0.75f);
    EXPECT_EQ(playable->GetInteger(kIntID, i), 1u);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(playable->GetBool(kTriggerID, b), 1u);
    EXPECT_TRUE(b);
    EXPECT_EQ(playable->GetBool(kBoolID, b), 1u);
    EXPECT_TRUE(b);
    EXPECT_EQ(playable->GetFloat(kBoolID, f), 2u);
    EXPECT_EQ(f, 0.0f);

    // A curve drives the float: setters answer 16, getters still read it.
    const int32_t curves[4] = {3, -1, -1, -1};
    playable->GetParameterCurveMap().assign(curves, curves + 4);
    EXPECT_EQ(playable->SetFloat(kFloatID, 0.25f), 16u);
    EXPECT_EQ(playable->GetFloat(kFloatID, f), 1u);
    EXPECT_EQ(f, 0.75f);
    EXPECT_EQ(playable->SetInteger(kIntID, 4), 1u);
}

// One state machine with two motion sets: two state mixers, each the input of its layer; the
// base layer at weight 1, the synchronized one at its motion set's automatic weight (0 before
// any update) x its default weight; locked playables. Each state mixer holds two clip mixers
// of one clip playable per node of the largest blend tree (3) and a snapshot, then its own
// snapshot; every weight inside is 0 but the current state's.
TEST_F(ControllerPlayableFixture, BuildsOneStateMixerPerLayerOnTheSharedMachine)
{
    AnimatorControllerPlayable* playable = MakePlayable(MakeController(false, 0.2f));
    EXPECT_FALSE(playable->IsNativeOnly());
    EXPECT_EQ(playable->GetRestrictions(), 3u);
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(playable->GetInputCount(), 1);
    EXPECT_EQ(playable->GetInput(0).source, layers);
    EXPECT_EQ(layers->GetRestrictions(), 7u);
    ASSERT_EQ(layers->GetInputCount(), 2);
    AnimatorStateMixerPlayable* base = playable->GetStateMixer(0, 0);
    AnimatorStateMixerPlayable* synced = playable->GetStateMixer(0, 1);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(synced, nullptr);
    EXPECT_NE(base, synced);
    EXPECT_EQ(playable->GetStateMixer(0, 2), nullptr);
    EXPECT_EQ(layers->GetInput(0).source, base);
    EXPECT_EQ(layers->GetInput(1).source, synced);
    EXPECT_EQ(layers->GetInputWeight(0), 1.0f) << "the base layer mixes fully whatever its weight";
    EXPECT_EQ(layers->GetInputWeight(1), 0.0f) << "no automatic weight before the first update";
    EXPECT_FLOAT_EQ(playable->GetControllerMemory()->m_LayerWeights[1], 0.5f);
    for (AnimatorStateMixerPlayable* mixer : {base, synced})
    {
        EXPECT_EQ(mixer->GetRestrictions(), 7u);
        EXPECT_EQ(mixer->GetSnapshotPort(), 2u);
        ASSERT_EQ(mixer->Playable::GetInputCount(), 3);
        const float stateWeights[3] = {1.0f, 0.0f, 0.0f};
        for (int32_t port = 0; port < 3; ++port)
        {
            EXPECT_EQ(mixer->Playable::GetInputWeight(port), stateWeights[port]) << port;
            ASSERT_NE(mixer->GetInput(port).source, nullptr) << port;
            EXPECT_EQ(mixer->GetInput(port).source->GetRestrictions(), 7u) << port;
        }
        for (StateMixerSide side : {kStateMixerCurrent, kStateMixerNext})
        {
            AnimationMixerPlayable* state = mixer->GetStateInput(side);
            ASSERT_NE(state, nullptr);
            ASSERT_EQ(state->GetInputCount(), 4) << "three clip playables and the snapshot";
            for (int32_t j = 0; j < 4; ++j)
            {
                EXPECT_EQ(state->GetInputWeight(j), 0.0f) << j;
                EXPECT_EQ(state->GetInput(j).source->GetRestrictions(), 7u) << j;
            }
            for (uint32_t j = 0; j < 3; ++j)
                EXPECT_NE(mixer->GetClipPlayable(side, j), nullptr) << j;
        }
    }
    // Controller, layer mixer and twice 1 + 2 x (1 + 3 + 1) + 1.
    EXPECT_EQ(m_Graph->GetPlayableCount(), 26u);

    // The tree leaves with the playable: queued by its destruction, deleted at the next pass.
    m_Graph->DestroyPlayable(playable->GetHandle());
    m_Graph->DestroyPendingPlayables();
    EXPECT_TRUE(layers->IsDestroyed());
    m_Graph->DestroyPendingPlayables();
    EXPECT_EQ(m_Graph->GetPlayableCount(), 0u);
}

// A controller without constant: the warning with its name and no context object, nothing
// made, nothing instantiated; binding it again changes nothing and logs nothing.
TEST_F(ControllerPlayableFixture, AControllerWithoutConstantLeavesThePlayableUninitialized)
{
    // Never loaded: no constant.
    AnimatorController* controller = test::ProduceForTest<AnimatorController>();
    controller->SetName("Broken");
    m_Controllers.push_back(controller);
    ASSERT_EQ(controller->GetControllerConstant(true), nullptr);
    test::LogCapture log;
    AnimatorControllerPlayable* playable = MakePlayable(controller);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "The Animator Controller (Broken) you have used is not valid. Animations will not play");
    EXPECT_EQ(records[0].type, kLogTypeWarning);
    EXPECT_EQ(records[0].instanceID, 0);
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_EQ(playable->GetLayerMixer(), nullptr);
    EXPECT_EQ(playable->GetInputCount(), 0);
    EXPECT_TRUE(playable->InstantiateStateMachineBehaviours());
    EXPECT_TRUE(playable->GetBehaviourInstances().empty());
    EXPECT_EQ(m_Graph->GetPlayableCount(), 1u);
    playable->SetAnimatorController(controller);
    EXPECT_EQ(log.Records().size(), 1u);
}

// A frame advances the machine: the trigger starts the transition and is spent, the state
// mixers follow, layer 0 mixes at 1 whatever its stored weight, layer 1 at its auto weight x 0.5.
TEST_F(ControllerPlayableFixture, AFrameRunsTheStateMachineAndSpendsTheTrigger)
{
    AnimatorControllerPlayable* playable = MakePlayable(MakeController(true, 0.2f));
    ControllerMemory& memory = *playable->GetControllerMemory();
    PlayableTraversalContext context;
    context.delta = 0.0;
    playable->PrepareFrame(context);
    EXPECT_EQ(memory.m_FirstEval, kControllerFirstEvalPending) << "a frame without time";
    ASSERT_EQ(playable->SetFloat(kFloatID, 0.25f), 1u);
    ASSERT_EQ(playable->SetTrigger(kTriggerID), 1u);
    context.delta = 0.1;
    playable->PrepareFrame(context);
    EXPECT_EQ(memory.m_FirstEval, kControllerFirstEvalThisFrame);
    playable->AdvanceFirstEval();
    EXPECT_EQ(memory.m_FirstEval, kControllerFirstEvalDone);
    const StateMachineMemory& machine = *memory.m_StateMachineMemory[0];
    EXPECT_TRUE(machine.m_InTransition);
    EXPECT_EQ(machine.m_NextStateIndex, 1u);
    bool trigger = true;
    EXPECT_EQ(playable->GetBool(kTriggerID, trigger), 1u);
    EXPECT_FALSE(trigger) << "spent by the transition";
    AnimatorStateMixerPlayable* base = playable->GetStateMixer(0, 0);
    // A at blend 0.25: clips 0 and 1 at 0.75 and 0.25; B's clip 2 in slot 0 of the next state.
    EXPECT_FLOAT_EQ(base->GetInputWeight(kStateMixerCurrent, 0), 0.75f);
    EXPECT_FLOAT_EQ(base->GetInputWeight(kStateMixerCurrent, 1), 0.25f);
    EXPECT_FLOAT_EQ(base->GetInputWeight(kStateMixerNext, 0), 1.0f);
    EXPECT_FLOAT_EQ(playable->GetStateMixer(0, 1)->GetInputWeight(kStateMixerCurrent, 0), 1.0f);
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    EXPECT_EQ(layers->GetInputWeight(0), 1.0f);
    EXPECT_FLOAT_EQ(layers->GetInputWeight(1), 0.5f);
    EXPECT_FLOAT_EQ(memory.m_LayerWeights[1], 0.5f);

    // Played back: frames no longer move it.
    memory.m_InPlayback = true;
    const float transitionTime = machine.m_TransitionTime;
    playable->PrepareFrame(context);
    EXPECT_EQ(machine.m_TransitionTime, transitionTime);
}
// Clip info: the current state's clips by clip weight x state weight, the next state's only
// where a clip has weight (none outside a transition), bad layers refused.
TEST_F(ControllerPlayableFixture, ClipInfoListsTheWeightedClipsOfAState)
{
    AnimatorControllerPlayable* playable = MakePlayable(MakeController(true));
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    EXPECT_FALSE(playable->GetAnimatorClipInfo(2, true, clips));
    EXPECT_FALSE(playable->GetAnimatorClipInfo(-1, false, clips));
    ASSERT_EQ(playable->SetFloat(kFloatID, 0.25f), 1u);
    playable->UpdateStateMachines(0.1f);
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, true, clips));
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].clip.GetInstanceID(), m_ClipObjects[0]->GetInstanceID());
    EXPECT_FLOAT_EQ(clips[0].weight, 0.75f);
    EXPECT_EQ(clips[1].clip.GetInstanceID(), m_ClipObjects[1]->GetInstanceID());
    EXPECT_FLOAT_EQ(clips[1].weight, 0.25f);
    EXPECT_TRUE(playable->GetAnimatorClipInfo(0, false, clips));
    EXPECT_TRUE(clips.empty()) << "no clip of the next state has weight outside a transition";
    ASSERT_TRUE(playable->GetAnimatorClipInfo(1, true, clips));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].clip.GetInstanceID(), m_ClipObjects[2]->GetInstanceID());

    // In the transition (0.25 of A's length of 1 s, unscaled clips): after 0.1 s the next state
    // holds 0.4 of the mix.
    ASSERT_EQ(playable->SetTrigger(kTriggerID), 1u);
    playable->UpdateStateMachines(0.0f);
    playable->UpdateStateMachines(0.1f);
    const StateMachineMemory& machine = *playable->GetControllerMemory()->m_StateMachineMemory[0];
    ASSERT_TRUE(machine.m_InTransition);
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, clips));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].clip.GetInstanceID(), m_ClipObjects[2]->GetInstanceID());
    EXPECT_NEAR(clips[0].weight, 0.4f, 1e-5f);
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, true, clips));
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_NEAR(clips[0].weight, 0.75f * 0.6f, 1e-5f);
}

TEST_F(ControllerPlayableFixture, ParametersCarryTheControllerNamesAndDefaults)
{
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    MakePlayable(nullptr)->GetParameters(parameters);
    EXPECT_TRUE(parameters.empty());
    MakePlayable(MakeController(true))->GetParameters(parameters);
    ASSERT_EQ(parameters.size(), 4u);
    const char* names[4] = {"Blend", "Count", "Grounded", "Jump"};
    const AnimatorControllerParameterType types[4] = {kAnimatorParameterFloat, kAnimatorParameterInt, kAnimatorParameterBool,
                                                      kAnimatorParameterTrigger};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(parameters[i].GetName().c_str(), names[i]);
        EXPECT_EQ(parameters[i].GetType(), types[i]);
        EXPECT_EQ(parameters[i].GetController(), 0);
    }
    EXPECT_EQ(parameters[0].GetDefaultFloat(), 0.5f);
    EXPECT_EQ(parameters[1].GetDefaultInt(), 7);
    EXPECT_TRUE(parameters[2].GetDefaultBool());
}
// Refuses every block.
class RefusingAllocator final : public BlobAllocator
{
public:
    void* Allocate(size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
};

// Compacting keeps the state in one aligned block; a refused block keeps the memory as it was;
// a restore writes the recording back byte for byte, stops the frames from moving it and puts
// the state mixers in the recording's interruption state.
TEST_F(ControllerPlayableFixture, CompactedMemoryIsRestoredFromARecording)
{
    AnimatorControllerPlayable* playable = MakePlayable(MakeController(true));
    ASSERT_EQ(playable->SetFloat(kFloatID, 0.25f), 1u);
    playable->UpdateStateMachines(0.1f);
    ControllerMemory* separate = playable->GetControllerMemory();
    RefusingAllocator refusing;
    EXPECT_FALSE(playable->CompactControllerMemory(refusing));
    EXPECT_EQ(playable->GetControllerMemory(), separate);
    EXPECT_EQ(playable->GetCompactMemorySize(), 0u);
    float f = 0.0f;
    EXPECT_EQ(playable->GetFloat(kFloatID, f), 1u);
    EXPECT_EQ(f, 0.25f);

    // The compact block's allocator outlives the playable (the fixture's).
    HeapBlobAllocator& heap = m_Heap;
    ASSERT_TRUE(playable->CompactControllerMemory(heap));
    ControllerMemory* compact = playable->GetControllerMemory();
    const size_t size = playable->GetCompactMemorySize();
    ASSERT_GT(size, sizeof(ControllerMemory));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(compact) % 16, 0u);
    EXPECT_EQ(playable->GetFloat(kFloatID, f), 1u);
    EXPECT_EQ(f, 0.25f);
    const float time = compact->m_StateMachineMemory[0]->m_CurrentStatePreviousTime;
    EXPECT_NEAR(time, 0.1f, 1e-6f);

    // The recording: the compact bytes as they are now, marked interrupted.
    void* recordedBlock = heap.Allocate(size, 16);
    std::memcpy(recordedBlock, compact, size);
    ControllerMemory* recorded = static_cast<ControllerMemory*>(recordedBlock);
    recorded->m_StateMachineMemory[0]->m_InInterruptedTransition = true;
    ASSERT_EQ(playable->SetTrigger(kTriggerID), 1u);
    playable->UpdateStateMachines(0.1f);
    ASSERT_TRUE(compact->m_StateMachineMemory[0]->m_InTransition);

    ASSERT_TRUE(playable->RestoreControllerMemory(*recorded, heap));
    EXPECT_EQ(playable->GetControllerMemory(), compact) << "the block is reused";
    EXPECT_TRUE(compact->m_InPlayback);
    recorded->m_InPlayback = true;
    EXPECT_EQ(std::memcmp(compact, recorded, size), 0);
    EXPECT_EQ(playable->GetStateMixer(0, 0)->GetSnapshotPort(), 0u);
    EXPECT_EQ(playable->GetStateMixer(0, 1)->GetSnapshotPort(), 0u);
    PlayableTraversalContext context;
    context.delta = 0.1;
    playable->PrepareFrame(context);
    EXPECT_EQ(compact->m_StateMachineMemory[0]->m_CurrentStatePreviousTime, time);

    // A memory that does not fit the controller is refused.
    recorded->m_StateMachineMemory[0]->m_CurrentStateIndex = 5;
    EXPECT_FALSE(playable->RestoreControllerMemory(*recorded, heap));
    heap.Deallocate(recordedBlock);
}
// The map rule over a binding list: only the Animator's class (95) counts, a later binding of
// a parameter overwrites an earlier one, entries no binding names keep what they held.
TEST(ParameterCurveMap, MapsEachParameterToTheLastAnimatorBindingOfItsID)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    const uint32_t types[4] = {kFloatType, kIntType, kBoolType, kTriggerType};
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 4, allocator);
    for (uint32_t i = 0; i < 4; ++i)
        values->m_ValueArray[i].m_ID = kFloatID + i;
    const GenericBinding bindings[5] = {test::Bind(0, kFloatID, 95), test::Bind(0, kBoolID, 95), test::Bind(0, kFloatID, 95),
                                        test::Bind(0, kTriggerID, 114), test::Bind(0, 0x77, 95)};
    int32_t map[4] = {-1, 7, -1, -1};
    AnimatorControllerPlayable::BuildParameterCurveMap(*values, 5, bindings, map);
    EXPECT_EQ(map[0], 2);
    EXPECT_EQ(map[1], 7);
    EXPECT_EQ(map[2], 1);
    EXPECT_EQ(map[3], -1) << "a script's field of the same hash";
}

// The clips of the controller's list in its order, repeats kept; 0 and a clip that no longer
// exists left out; nothing from a playable without controller.
TEST_F(ControllerPlayableFixture, CollectsTheControllersLoadableClipsInListOrder)
{
    AnimationClip* gone = test::ProduceForTest<AnimationClip>();
    const InstanceID goneID = gone->GetInstanceID();
    Object::Delete(gone);
    const std::vector<int32_t> list = {m_ClipObjects[1]->GetInstanceID(), 0, m_ClipObjects[0]->GetInstanceID(), goneID,
                                       m_ClipObjects[1]->GetInstanceID()};
    AnimatorControllerPlayable* playable = MakePlayable(MakeController(true, 1.0f, &list));
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    playable->CollectAnimationClips(clips);
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0], m_ClipObjects[1]);
    EXPECT_EQ(clips[1], m_ClipObjects[0]);
    EXPECT_EQ(clips[2], m_ClipObjects[1]);
    clips.clear();
    MakePlayable(nullptr)->CollectAnimationClips(clips);
    EXPECT_TRUE(clips.empty());
}

// Binding the playable maps the float parameter to its curve in the controller's binding
// table: the renderer float (class 23) sorts before the Animator's (95), so the parameter's
// curve is float binding 1. Setters of that parameter answer 16, its getter still reads.
TEST_F(ControllerPlayableFixture, BindingMapsParametersToTheControllersCurves)
{
    test::ClipRecipe recipe;
    recipe.constants = {0.5f, 0.25f};
    recipe.bindings = {test::Bind(0, kFloatID, 95), test::Bind(0, 0x1234, 23)};
    AnimationClip* curves = test::MakeBindingClip(recipe);
    const std::vector<int32_t> list = {curves->GetInstanceID()};
    AnimatorController* controller = MakeController(true, 1.0f, &list);
    controller->AwakeFromLoad(kAwakeModeDefault);
    ASSERT_NE(controller->GetAnimationSetBindings(), nullptr);
    ASSERT_EQ(controller->GetAnimationSetBindings()->floatCount, 2u);
    AnimatorControllerPlayable* playable = MakePlayable(controller);
    EXPECT_TRUE(playable->GetParameterCurveMap().empty()) << "no map before binding";
    float f = 0.0f;
    EXPECT_EQ(playable->SetFloat(kFloatID, 0.75f), 1u);
    playable->Bind(AnimationEvaluationConstant());
    const std::vector<int32_t> map(playable->GetParameterCurveMap().begin(), playable->GetParameterCurveMap().end());
    EXPECT_EQ(map, (std::vector<int32_t>{1, -1, -1, -1}));
    EXPECT_EQ(playable->SetFloat(kFloatID, 0.25f), 16u);
    EXPECT_EQ(playable->GetFloat(kFloatID, f), 1u);
    EXPECT_EQ(f, 0.75f);
    m_Graph->DestroyPlayable(playable->GetHandle());
    m_Graph->DestroyPendingPlayables();
    Object::Delete(controller);
    m_Controllers.erase(std::find(m_Controllers.begin(), m_Controllers.end(), controller));
    Object::Delete(curves);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
