// The queries and commands of a bound controller playable over a controller built by the
// constant creators: three layers (the base, one synchronized on its machine, one of its own
// machine), named by CRC-32 hashes worked out by Python's zlib.crc32; states and transitions
// with distinct ids; the warnings read back from the log.
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/ControllerWorkspace.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Playables/AnimatorStateMixerPlayable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"
#include "Modules/Animation/Tests/Fixtures/ControllerPlayableObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// zlib.crc32 of the layer names.
constexpr uint32_t kBaseHash = 0x6086515fu;
constexpr uint32_t kUpperHash = 0xaf9ef098u;
constexpr uint32_t kMissingHash = 0x3f1d4245u;

// The float is named "Speed": zlib.crc32 of it.
constexpr uint32_t kFloatID = 0xcee7d1f2u;
constexpr uint32_t kIntID = 0x11;
constexpr uint32_t kBoolID = 0x12;
constexpr uint32_t kTriggerID = 0x13;

// State A (machine 0): name, path, full path, tag; B; C (machine 1).
constexpr uint32_t kA[4] = {0xA1, 0xA2, 0xA3, 0xA4};
constexpr uint32_t kB[4] = {0xB1, 0xB2, 0xB3, 0xB4};
constexpr uint32_t kC[4] = {0xE1, 0xE2, 0xE3, 0xE4};
// Transition A to B and the any-state transition: full path, id, user id.
constexpr uint32_t kToB[3] = {0xC1, 0xC2, 0xC3};
constexpr uint32_t kAny[3] = {0xD1, 0xD2, 0xD3};

class ControllerQueriesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager()->CreateGraph();
        for (AnimationClip*& clip : m_Clips)
            clip = test::ProduceForTest<AnimationClip>();
        m_Controller = MakeController();
        m_Playable = MakePlayable(m_Controller);
    }
    void TearDown() override
    {
        test::DestroyGraphNow(m_Graph);
        Object::Delete(m_Controller);
        for (AnimationClip* clip : m_Clips)
            Object::Delete(clip);
    }

    StateConstant* State(const uint32_t (&ids)[4], uint32_t transitions, TransitionConstant** list, uint32_t motionSets,
                         BlendTreeConstant** trees, float speed, bool loop)
    {
        StateConstant settings;
        settings.m_NameID = ids[0];
        settings.m_PathID = ids[1];
        settings.m_FullPathID = ids[2];
        settings.m_TagID = ids[3];
        settings.m_Speed = speed;
        settings.m_Loop = loop;
        return CreateStateConstant(transitions, list, motionSets, trees, settings, m_Allocator);
    }
    TransitionConstant* Transition(const uint32_t (&ids)[3], uint32_t destination)
    {
        ConditionConstant* condition = CreateConditionConstant(kConditionIf, kTriggerID, 0.0f, m_Allocator);
        TransitionConstant settings;
        settings.m_FullPathID = ids[0];
        settings.m_ID = ids[1];
        settings.m_UserID = ids[2];
        settings.m_TransitionDuration = 0.25f;
        TransitionConstant* transition = CreateTransitionConstant(1, &condition, settings, m_Allocator);
        transition->m_DestinationState = destination;
        return transition;
    }

    // reordered: the synchronized layer first, then the base and upper layers.
    AnimatorController* MakeController(bool reordered = false)
    {
        // A blends clips 0 and 1 on the float in motion set 0, plays clip 2 in motion set 1.
        const uint32_t children[2] = {1, 2};
        const float thresholds[2] = {0.0f, 1.0f};
        BlendTreeNodeConstant* nodes[3] = {CreateBlendTreeNode1D(kFloatID, 2, children, thresholds, m_Allocator),
                                           CreateBlendTreeLeafNode(0, false, 1.0f, 0.0f, m_Allocator),
                                           CreateBlendTreeLeafNode(1, false, 1.0f, 0.0f, m_Allocator)};
        BlendTreeConstant* aTrees[2] = {CreateBlendTreeConstant(nodes, 3, m_Allocator), CreateSingleClipBlendTree(2, m_Allocator)};
        BlendTreeConstant* bTrees[2] = {CreateSingleClipBlendTree(2, m_Allocator), CreateSingleClipBlendTree(2, m_Allocator)};
        BlendTreeConstant* cTrees[1] = {CreateSingleClipBlendTree(0, m_Allocator)};
        TransitionConstant* toB = Transition(kToB, 1);
        TransitionConstant* any = Transition(kAny, 0);
        StateConstant* states[2] = {State(kA, 1, &toB, 2, aTrees, 1.5f, true), State(kB, 0, nullptr, 2, bTrees, 1.0f, false)};
        StateConstant* upper[1] = {State(kC, 0, nullptr, 1, cTrees, 1.0f, false)};
        StateMachineConstant* machines[2] = {CreateStateMachineConstant(2, states, 1, &any, 0, nullptr, 0, 2, m_Allocator),
                                             CreateStateMachineConstant(1, upper, 0, nullptr, 0, nullptr, 0, 1, m_Allocator)};
        LayerConstant* layers[3] = {CreateLayerConstant(0, 0, m_Allocator), CreateLayerConstant(0, 1, m_Allocator),
                                    CreateLayerConstant(1, 0, m_Allocator)};
        // The synchronized layer shares the base layer's name.
        layers[0]->m_Binding = kBaseHash;
        layers[1]->m_Binding = kBaseHash;
        layers[2]->m_Binding = kUpperHash;
        layers[0]->m_DefaultWeight = 1.0f;
        layers[1]->m_DefaultWeight = 0.5f;
        layers[2]->m_DefaultWeight = 0.25f;
        const uint32_t types[4] = {kFloatType, kIntType, kBoolType, kTriggerType};
        ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 4, m_Allocator);
        const uint32_t ids[4] = {kFloatID, kIntID, kBoolID, kTriggerID};
        for (uint32_t i = 0; i < 4; ++i)
            values->m_ValueArray[i].m_ID = ids[i];
        ValueArray* defaults = ValueArrayAlloc(*values, m_Allocator);
        if (reordered)
            std::swap(layers[0], layers[1]);
        ControllerConstant* constant = CreateControllerConstant(3, layers, 2, machines, values, defaults, m_Allocator);
        test::StoredTables tables;
        tables.names = {{kFloatID, "Speed"}, {kBaseHash, "Base"}, {kUpperHash, "Upper"}};
        for (AnimationClip* clip : m_Clips)
            tables.clips.push_back(clip->GetInstanceID());
        return test::ReadControllerObject("Queries", constant, tables);
    }

    AnimatorControllerPlayable* MakePlayable(AnimatorController* controller)
    {
        AnimatorControllerPlayable* playable = AddAnimationPlayable<AnimatorControllerPlayable>(*m_Graph);
        playable->SetAnimatorController(controller);
        return playable;
    }

    StateMachineMemory& Machine(uint32_t index) { return *m_Playable->GetControllerMemory()->m_StateMachineMemory[index]; }
    InstanceID ControllerID() const { return m_Controller->GetInstanceID(); }

    LinearBlobAllocator m_Allocator{kMemTempAlloc};
    AnimationClip* m_Clips[3] = {};
    PlayableGraph* m_Graph = nullptr;
    AnimatorController* m_Controller = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
};

// Layer weights: without controller layer 0 weighs 1 and any other 0, silently; a bad index
// on a controller warns about it and answers the same; a good one reads and writes the weight.
TEST_F(ControllerQueriesTest, LayerWeightsAnswerNeutralValuesForBadIndices)
{
    AnimatorControllerPlayable* empty = MakePlayable(nullptr);
    test::LogCapture log;
    EXPECT_EQ(empty->GetLayerWeight(0), 1.0f);
    EXPECT_EQ(empty->GetLayerWeight(5), 0.0f);
    EXPECT_EQ(empty->GetLayerCount(), 0);
    empty->SetLayerWeight(0, 0.5f);
    EXPECT_TRUE(log.Records().empty());

    const struct
    {
        int32_t layer;
        float weight;
    } bad[] = {{7, 0.0f}, {-1, 0.0f}, {3, 0.0f}};
    for (const auto& c : bad)
    {
        log.Clear();
        EXPECT_EQ(m_Playable->GetLayerWeight(c.layer), c.weight) << c.layer;
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u) << c.layer;
        EXPECT_EQ(records[0].message, "Invalid Layer Index '" + std::to_string(c.layer) + "'");
        EXPECT_EQ(records[0].type, kLogTypeWarning);
        EXPECT_EQ(records[0].instanceID, ControllerID());
    }
    EXPECT_EQ(m_Playable->GetLayerCount(), 3);
    EXPECT_EQ(m_Playable->GetLayerWeight(2), 0.25f);
    m_Playable->SetLayerWeight(2, 0.75f);
    EXPECT_EQ(m_Playable->GetLayerWeight(2), 0.75f);
    EXPECT_EQ(m_Playable->GetControllerMemory()->m_LayerWeights[2], 0.75f);
    log.Clear();
    m_Playable->SetLayerWeight(9, 1.0f);
    EXPECT_TRUE(log.Contains("Invalid Layer Index '9'"));
}

// Names and indices: the controller's name for a layer's hash; the first layer of a name
// shared by two; -1 for an unknown name and on a playable without controller.
TEST_F(ControllerQueriesTest, LayerNamesAndIndicesGoThroughTheNameHashes)
{
    EXPECT_EQ(std::string(m_Playable->GetLayerName(0).c_str()), "Base");
    EXPECT_EQ(std::string(m_Playable->GetLayerName(2).c_str()), "Upper");
    test::LogCapture log;
    EXPECT_TRUE(m_Playable->GetLayerName(3).empty());
    EXPECT_TRUE(log.Contains("Invalid Layer Index '3'"));
    EXPECT_EQ(m_Playable->GetLayerIndex("Base", 4), 0) << "the first of two layers of that name";
    EXPECT_EQ(m_Playable->GetLayerIndex("Upper", 5), 2);
    EXPECT_EQ(m_Playable->GetLayerIndex("Missing", 7), -1);
    EXPECT_EQ(MakePlayable(nullptr)->GetLayerIndex("Base", 4), -1);
    EXPECT_EQ(std::string(m_Playable->ResolveHash(int32_t(kUpperHash)).c_str()), "Upper");
    EXPECT_TRUE(m_Playable->ResolveHash(int32_t(kMissingHash)).empty());
    EXPECT_TRUE(MakePlayable(nullptr)->ResolveHash(int32_t(kBaseHash)).empty());
}

// The warnings by bit in the order 2, 4, 8, 16, about the controller; the ID form names the
// parameter by its hash.
TEST_F(ControllerQueriesTest, ParameterReportsLogOneWarningPerBitInOrder)
{
    test::LogCapture log;
    m_Playable->ReportParameterErrorByID(kAnimatorParameterMissing, 123);
    m_Playable->ReportParameterErrorByName(
        kAnimatorParameterCurveDriven | kAnimatorParameterTypeMismatch | kAnimatorParameterNotInitialized, "Speed");
    m_Playable->ReportParameterErrorByName(kAnimatorParameterDone, "Speed");
    const std::vector<test::CapturedRecord> records = log.Records();
    const std::vector<std::string> expected = {"Parameter 'Hash 123' does not exist.", "Parameter type 'Speed' does not match.",
                                               "Animator has not been initialized.", "Parameter 'Speed' is controlled by a curve."};
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(records[i].message, expected[i]);
        EXPECT_EQ(records[i].type, kLogTypeWarning);
        EXPECT_EQ(records[i].instanceID, ControllerID());
    }
}

// The parameter codes of the setters and getters: a bool set on a trigger and a trigger on a bool
// succeed, a float on an int is a type mismatch; a curve-driven parameter refuses setters with
// 16 before any type test while its getter reads; the curve query without and with a map.
TEST_F(ControllerQueriesTest, ParameterCodesFollowTheirCheckOrder)
{
    bool b = false;
    EXPECT_EQ(m_Playable->SetBool(kTriggerID, true), 1u);
    EXPECT_EQ(m_Playable->SetTrigger(kBoolID), 1u);
    EXPECT_EQ(m_Playable->GetBool(kBoolID, b), 1u);
    EXPECT_TRUE(b);
    EXPECT_EQ(m_Playable->SetFloat(kIntID, 1.0f), 2u);
    EXPECT_EQ(m_Playable->SetFloat(123, 1.0f), 4u);
    EXPECT_EQ(m_Playable->IsParameterControlledByCurve(kFloatID), 1u) << "no map before binding";
    EXPECT_EQ(m_Playable->IsParameterControlledByCurve(0x99), 4u);
    EXPECT_EQ(MakePlayable(nullptr)->IsParameterControlledByCurve(kFloatID), 8u);
    const int32_t curves[4] = {5, -1, -1, -1};
    m_Playable->GetParameterCurveMap().assign(curves, curves + 4);
    EXPECT_EQ(m_Playable->IsParameterControlledByCurve(kFloatID), 16u);
    EXPECT_EQ(m_Playable->IsParameterControlledByCurve(kIntID), 1u);
    EXPECT_EQ(m_Playable->SetInteger(kFloatID, 3), 16u) << "the curve before the type";
    float f = 1.0f;
    EXPECT_EQ(m_Playable->GetFloat(kFloatID, f), 1u);
    EXPECT_EQ(f, 0.0f);
}

// State info: nine fields from the state and the memory; the next state only in a transition;
// a state index outside the machine (-1 included) and an unknown selector leave the record.
TEST_F(ControllerQueriesTest, StateInfoReadsTheSelectedStateOrLeavesTheRecord)
{
    StateMachineMemory& memory = Machine(0);
    memory.m_CurrentStatePreviousTime = 0.4f;
    memory.m_CurrentStateDuration = 2.0f;
    memory.m_CurrentStateSpeedModifier = 0.5f;
    AnimatorStateInfo info;
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, AnimatorStateSelector::kCurrent, info));
    const int32_t expected[9] = {0xA1, 0xA2, 0xA3, 0, 0, 0, 0, 0xA4, 1};
    const float floats[4] = {0.4f, 2.0f, 1.5f, 0.5f};
    int32_t words[9];
    std::memcpy(words, &info, sizeof(words));
    for (int i : {0, 1, 2, 7, 8})
        EXPECT_EQ(words[i], expected[i]) << i;
    float read[4];
    std::memcpy(read, &words[3], sizeof(read));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read[i], floats[i]) << i;

    AnimatorStateInfo untouched;
    untouched.nameHash = 77;
    untouched.normalizedTime = 9.0f;
    AnimatorStateInfo probe = untouched;
    EXPECT_FALSE(m_Playable->GetAnimatorStateInfo(0, AnimatorStateSelector::kNext, probe));
    EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof(probe)), 0);
    EXPECT_FALSE(m_Playable->GetAnimatorStateInfo(0, AnimatorStateSelector(4), probe));
    EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof(probe)), 0);
    memory.m_InTransition = true;
    memory.m_NextStateIndex = 1;
    memory.m_NextStatePreviousTime = 0.1f;
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, AnimatorStateSelector::kNext, probe));
    EXPECT_EQ(probe.fullPathHash, 0xB3);
    EXPECT_EQ(probe.normalizedTime, 0.1f);
    EXPECT_EQ(probe.loop, 0);
    // The synchronized layer reads the shared machine; layer 2 its own.
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(1, AnimatorStateSelector::kCurrent, probe));
    EXPECT_EQ(probe.fullPathHash, 0xA3);
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(2, AnimatorStateSelector::kCurrent, probe));
    EXPECT_EQ(probe.fullPathHash, 0xE3);
    probe = untouched;
    memory.m_ExitStateIndex = 0xFFFFFFFFu;
    EXPECT_FALSE(m_Playable->GetAnimatorStateInfo(0, AnimatorStateSelector::kExit, probe));
    memory.m_InterruptedStateIndex = 2;
    EXPECT_FALSE(m_Playable->GetAnimatorStateInfo(0, AnimatorStateSelector::kInterrupted, probe));
    EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof(probe)), 0);
    EXPECT_TRUE(m_Playable->IsInTransition(0));
    EXPECT_TRUE(m_Playable->IsInTransition(1));
    EXPECT_FALSE(m_Playable->IsInTransition(2));
}

// Transition info: nothing outside a transition; the source state's transition, the any-state
// one for source -1, and without a transition constant (index -1) the ids 0 and any state.
TEST_F(ControllerQueriesTest, TransitionInfoReadsTheRunningTransition)
{
    StateMachineMemory& memory = Machine(0);
    AnimatorTransitionInfo untouched;
    untouched.nameHash = 55;
    AnimatorTransitionInfo info = untouched;
    EXPECT_FALSE(m_Playable->GetAnimatorTransitionInfo(0, info));
    EXPECT_EQ(info.nameHash, 55);
    EXPECT_EQ(info.fullPathHash, 0);
    EXPECT_FALSE(info.anyState);
    memory.m_InTransition = true;
    memory.m_FixedTransition = true;
    memory.m_TransitionDuration = 0.3f;
    memory.m_TransitionTime = 0.6f;
    memory.m_TransitionType = 1;
    const struct
    {
        int32_t source;
        int32_t index;
        int32_t ids[3];
        bool anyState;
        int32_t type;
    } cases[] = {{0, 0, {0xC1, 0xC3, 0xC2}, false, 1}, {-1, 0, {0xD1, 0xD3, 0xD2}, true, 1}, {0, -1, {0, 0, 0}, true, 0}};
    for (const auto& c : cases)
    {
        memory.m_TransitionSourceStateIndex = c.source;
        memory.m_TransitionIndex = c.index;
        info = untouched;
        ASSERT_TRUE(m_Playable->GetAnimatorTransitionInfo(0, info)) << c.source << " " << c.index;
        EXPECT_EQ(info.fullPathHash, c.ids[0]);
        EXPECT_EQ(info.userNameHash, c.ids[1]);
        EXPECT_EQ(info.nameHash, c.ids[2]);
        EXPECT_EQ(info.anyState, c.anyState);
        EXPECT_EQ(info.transitionType, c.type);
        EXPECT_TRUE(info.hasFixedDuration);
        EXPECT_EQ(info.duration, 0.3f);
        EXPECT_EQ(info.normalizedTime, 0.6f);
    }
}

// States by any of their three ids, in the layer's own machine.
TEST_F(ControllerQueriesTest, HasStateSearchesTheLayersMachine)
{
    for (uint32_t id : {kA[0], kA[1], kA[2], kB[2]})
        EXPECT_TRUE(m_Playable->HasState(0, int32_t(id))) << id;
    EXPECT_FALSE(m_Playable->HasState(0, int32_t(kA[3]))) << "a tag is no id";
    EXPECT_FALSE(m_Playable->HasState(0, int32_t(kC[0])));
    EXPECT_TRUE(m_Playable->HasState(2, int32_t(kC[1])));
    test::LogCapture log;
    EXPECT_FALSE(m_Playable->HasState(4, int32_t(kA[0])));
    EXPECT_TRUE(log.Contains("Invalid Layer Index '4'"));
}

// Clip counts after a frame: state A blends two clips at 0.75 and 0.25 on layer 0, the next
// side holds no weight outside a transition; any weight but an exact 0 counts; the
// snapshot standing at input 0 answers 0.
TEST_F(ControllerQueriesTest, ClipCountsCountTheWeightedInputsOfAStateMixer)
{
    ASSERT_EQ(m_Playable->SetFloat(kFloatID, 0.25f), 1u);
    m_Playable->UpdateStateMachines(0.1f);
    EXPECT_EQ(m_Playable->GetAnimatorClipInfoCount(0, true), 2);
    EXPECT_EQ(m_Playable->GetAnimatorClipInfoCount(0, false), 0);
    EXPECT_EQ(m_Playable->GetAnimatorClipInfoCount(1, true), 1);
    AnimatorStateMixerPlayable* mixer = m_Playable->GetStateMixer(0, 0);
    ASSERT_NE(mixer, nullptr);
    // Through the state machine's own operation (scripts may not change these weights); a
    // port refuses a NaN weight, so the smallest denormal stands for "not exactly 0".
    mixer->SetInputWeight(kStateMixerNext, 2, std::numeric_limits<float>::denorm_min());
    mixer->SetInputWeight(kStateMixerNext, 3, 1.0f);
    EXPECT_EQ(m_Playable->GetAnimatorClipInfoCount(0, false), 1) << "any weight but 0 counts; the snapshot input does not";
    // A transition finished in the last evaluation: the current state is read at input 1.
    m_Playable->GetControllerWorkspace()->m_StateMachineOutputs[0]->m_TransitionFinished = true;
    EXPECT_EQ(m_Playable->GetAnimatorClipInfoCount(0, true), 1);
    mixer->SetSnapshotPort(0);
    EXPECT_EQ(m_Playable->GetAnimatorClipInfoCount(0, true), 0);
    EXPECT_EQ(MakePlayable(nullptr)->GetAnimatorClipInfoCount(0, true), 0);
}
// Field by field: the record's padding holds anything.
bool operator==(const GotoStateInfo& a, const GotoStateInfo& b)
{
    return a.m_StateID == b.m_StateID && a.m_NormalizedTimeOffset == b.m_NormalizedTimeOffset && a.m_TimeOffset == b.m_TimeOffset &&
           a.m_TransitionDuration == b.m_TransitionDuration && a.m_TransitionTime == b.m_TransitionTime && a.m_FixedTime == b.m_FixedTime;
}

GotoStateInfo Request(int32_t state, float normalizedTime, float fixedTime, float duration, float transitionTime, bool fixed)
{
    GotoStateInfo info;
    info.m_StateID = state;
    info.m_NormalizedTimeOffset = normalizedTime;
    info.m_TimeOffset = fixedTime;
    info.m_TransitionDuration = duration;
    info.m_TransitionTime = transitionTime;
    info.m_FixedTime = fixed;
    return info;
}

// Go-to-state requests: the layer's request overwritten and the machine's go-to flag set; layer
// -1 finds the first layer that holds the state (state 0: layer 0); the fixed-time form; and
// the next evaluation plays the requested state.
TEST_F(ControllerQueriesTest, GotoStateWritesTheLayersRequest)
{
    const GotoStateInfo* requests = m_Playable->GetControllerInput()->m_GotoStateInfos;
    test::LogCapture log;
    m_Playable->GotoState(-1, int32_t(kC[2]), 0.3f, 0.2f, 0.1f);
    EXPECT_TRUE(requests[2] == Request(int32_t(kC[2]), 0.3f, 0.0f, 0.2f, 0.1f, false));
    EXPECT_TRUE(Machine(1).m_ActiveGotoState);
    EXPECT_FALSE(Machine(0).m_ActiveGotoState);
    m_Playable->GotoStateInFixedTime(0, int32_t(kB[0]), 1.25f, 0.5f, 0.25f);
    EXPECT_TRUE(requests[0] == Request(int32_t(kB[0]), 0.0f, 1.25f, 0.5f, 0.25f, true));
    m_Playable->GotoState(-1, 0, 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE(requests[0] == Request(0, 0.5f, 0.0f, 0.0f, 0.0f, false)) << "state 0 asks layer 0";
    EXPECT_TRUE(log.Records().empty());

    m_Playable->GotoState(0, int32_t(kB[2]), 0.5f, 0.0f, 0.0f);
    m_Playable->UpdateStateMachines(0.0f);
    AnimatorStateInfo info;
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, AnimatorStateSelector::kCurrent, info));
    EXPECT_EQ(info.fullPathHash, int32_t(kB[2])) << "the evaluation took the request";
}

// The refusals, each leaving every request and flag as it was: an unknown state searched for
// warns twice (not found, then the layer -1); an explicit synchronized layer warns without
// context; a bad explicit layer warns about the controller.
TEST_F(ControllerQueriesTest, GotoStateRefusesWithItsWarnings)
{
    const struct
    {
        int32_t layer;
        uint32_t state;
        std::vector<std::string> messages;
        std::vector<int32_t> contexts;
    } cases[] = {
        {-1, 0x5555, {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}, {0, 1}},
        {1, kA[2], {"Calling Animator.GotoState on Synchronize layer"}, {0}},
        {3, kA[2], {"Invalid Layer Index '3'"}, {1}},
    };
    const uint32_t layers = 3;
    for (const auto& c : cases)
    {
        test::LogCapture log;
        m_Playable->GotoState(c.layer, int32_t(c.state), 0.5f, 0.25f, 0.0f);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), c.messages.size()) << c.layer;
        for (size_t i = 0; i < records.size(); ++i)
        {
            EXPECT_EQ(records[i].message, c.messages[i]);
            EXPECT_EQ(records[i].type, kLogTypeWarning);
            EXPECT_EQ(records[i].instanceID, c.contexts[i] != 0 ? ControllerID() : 0) << records[i].message;
        }
        for (uint32_t l = 0; l < layers; ++l)
            EXPECT_TRUE(m_Playable->GetControllerInput()->m_GotoStateInfos[l] == Request(0, 0.0f, 0.0f, 0.0f, 0.0f, false)) << l;
        EXPECT_FALSE(Machine(0).m_ActiveGotoState);
        EXPECT_FALSE(Machine(1).m_ActiveGotoState);
    }
}

// With the synchronized layer first the search passes over it to the base layer. A layer of
// no machine (-1) is silent, one of a machine past the table warns without context (a loaded
// controller holds neither: the constant is changed after loading).
TEST_F(ControllerQueriesTest, GotoStateSearchSkipsSynchronizedLayers)
{
    AnimatorController* controller = MakeController(true);
    AnimatorControllerPlayable* playable = MakePlayable(controller);
    ASSERT_EQ(playable->GetLayerCount(), 3);
    const GotoStateInfo* requests = playable->GetControllerInput()->m_GotoStateInfos;
    test::LogCapture log;
    playable->GotoState(-1, int32_t(kA[1]), 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE(requests[0] == Request(0, 0.0f, 0.0f, 0.0f, 0.0f, false));
    EXPECT_TRUE(requests[1] == Request(int32_t(kA[1]), 0.5f, 0.0f, 0.0f, 0.0f, false));
    EXPECT_TRUE(log.Records().empty());
    LayerConstant& upper = *controller->GetControllerConstant(true)->m_LayerArray[2];
    upper.m_StateMachineIndex = 0xFFFFFFFFu;
    playable->GotoState(2, int32_t(kC[1]), 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE(log.Records().empty()) << "no machine";
    upper.m_StateMachineIndex = 7;
    playable->GotoState(2, int32_t(kC[1]), 0.5f, 0.0f, 0.0f);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Animator.GotoState: Cannot find statemachine");
    EXPECT_EQ(records[0].instanceID, 0);
    EXPECT_TRUE(requests[2] == Request(0, 0.0f, 0.0f, 0.0f, 0.0f, false));
    upper.m_StateMachineIndex = 1;
    m_Graph->DestroyPlayable(playable->GetHandle());
    m_Graph->DestroyPendingPlayables();
    Object::Delete(controller);
}

// A time of negative infinity: on the current state outside a transition nothing changes; on
// another state, or on the current one inside a transition, the request starts at 0. A time of
// 0.5 on the current state restarts it there.
TEST_F(ControllerQueriesTest, NegativeInfinityKeepsTheCurrentStatePlaying)
{
    const float never = -std::numeric_limits<float>::infinity();
    const GotoStateInfo* requests = m_Playable->GetControllerInput()->m_GotoStateInfos;
    const GotoStateInfo untouched = Request(0, 0.0f, 0.0f, 0.0f, 0.0f, false);
    for (uint32_t id : {kA[0], kA[1], kA[2]})
    {
        m_Playable->GotoState(0, int32_t(id), never, 0.0f, 0.0f);
        EXPECT_TRUE(requests[0] == untouched) << id;
        EXPECT_FALSE(Machine(0).m_ActiveGotoState) << id;
    }
    m_Playable->GotoState(0, int32_t(kA[2]), 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE(requests[0] == Request(int32_t(kA[2]), 0.5f, 0.0f, 0.0f, 0.0f, false));
    m_Playable->GotoState(0, int32_t(kB[2]), never, 0.25f, 0.0f);
    EXPECT_TRUE(requests[0] == Request(int32_t(kB[2]), 0.0f, 0.0f, 0.25f, 0.0f, false));
    Machine(0).m_InTransition = true;
    m_Playable->GotoStateInFixedTime(0, int32_t(kA[2]), never, 0.0f, 0.0f);
    EXPECT_TRUE(requests[0] == Request(int32_t(kA[2]), 0.0f, 0.0f, 0.0f, 0.0f, true));
}
// The calls as a script makes them: a playable made for the controller in a live graph, its
// answers, the warnings the calls report (the name as given, or "Hash %d"), and the request a
// cross-fade searching every layer leaves.
TEST_F(ControllerQueriesTest, ScriptCallsReachThePlayableBehindTheirHandle)
{
    test::ScopedScriptingManager scope;
    RegisterAnimationModuleBindings();
    MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "ModuleCalls");
    ASSERT_NE(klass, nullptr);
    MonoMethod* method = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "ControllerPlayableCalls", 5);
    ASSERT_NE(method, nullptr);
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    const PlayableGraphHandle handle = graph->GetHandle();
    int64_t node = static_cast<int64_t>(reinterpret_cast<intptr_t>(handle.node));
    uint32_t version = handle.version;
    int32_t stateA = int32_t(kA[2]);
    int32_t stateB = int32_t(kB[2]);
    void* arguments[] = {&node, &version, GetOrCreateManagedObject(m_Controller), &stateA, &stateB};
    ASSERT_NE(arguments[2], nullptr);
    test::LogCapture log;
    MonoObject* exception = nullptr;
    MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(text)),
              "True|True|3|Upper|2|0|0.5|4|0.5|0|True|False|False|True|False|True True|0 0|False 0|0|Upper");
    const std::vector<test::CapturedRecord> records = log.Records();
    const std::vector<std::string> expected = {"Invalid Layer Index '7'", "Parameter 'Hash 123' does not exist.",
                                               "Parameter type 'Speed' does not match.", "Parameter 'Hash 123' does not exist."};
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(records[i].message, expected[i]);
        EXPECT_EQ(records[i].instanceID, ControllerID());
    }
    ASSERT_NE(graph->GetPlayables().First(), graph->GetPlayables().End());
    Playable* made = graph->GetPlayables().First()->playable;
    ASSERT_EQ(made->GetScriptClass(), PlayableManagedClass::AnimatorControllerPlayable);
    auto* playable = static_cast<AnimatorControllerPlayable*>(made);
    EXPECT_EQ(playable->GetAnimatorController(), m_Controller);
    EXPECT_EQ(playable->GetAssetReferenceID(), ControllerID());
    const GotoStateInfo& request = playable->GetControllerInput()->m_GotoStateInfos[0];
    EXPECT_TRUE(request == Request(stateB, 0.125f, 0.0f, 0.25f, 0.0f, false));

    // The cross-fade taken: A's two clips on the current side, B's clip on the next; the
    // arrays carry what the playable lists (weights to nine digits on both sides).
    playable->UpdateStateMachines(0.1f);
    MonoMethod* infos = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "ControllerClipInfos", 3);
    ASSERT_NE(infos, nullptr);
    const PlayableHandle playableHandle = playable->GetHandle();
    int64_t playableNode = static_cast<int64_t>(reinterpret_cast<intptr_t>(playableHandle.node));
    uint32_t playableVersion = playableHandle.version;
    int32_t layer = 0;
    void* infoArguments[] = {&playableNode, &playableVersion, &layer};
    MonoObject* listed = g_ScriptingRuntime.mono_runtime_invoke(infos, nullptr, infoArguments, &exception);
    ASSERT_EQ(exception, nullptr);
    std::string expectedInfos;
    for (bool current : {true, false})
    {
        dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
        playable->GetAnimatorClipInfo(0, current, clips);
        EXPECT_EQ(clips.size(), current ? 2u : 1u);
        for (const AnimatorClipInfo& clip : clips)
        {
            char weight[32];
            std::snprintf(weight, sizeof(weight), "%.9g", clip.weight);
            expectedInfos += std::to_string(clip.clip.GetInstanceID()) + ":" + weight + " ";
        }
        if (current)
            expectedInfos += "|";
    }
    EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(listed)), expectedInfos);
    test::DestroyGraphNow(graph);
}
// The public members a behaviour script calls on the playable (AnimatorControllerPlayable.Create,
// the by-hash parameter forms, layer and state queries, the fixed-time cross-fade with its
// defaults): the fixture's answers, and only the type mismatch reported, by its hash.
TEST_F(ControllerQueriesTest, PublicPlayableMembersAnswerAsTheControllerHolds)
{
    test::ScopedScriptingManager scope;
    RegisterAnimationModuleBindings();
    MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "ModuleCalls");
    ASSERT_NE(klass, nullptr);
    MonoMethod* method = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "PublicControllerPlayableCalls", 8);
    ASSERT_NE(method, nullptr);
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    const PlayableGraphHandle handle = graph->GetHandle();
    int64_t node = static_cast<int64_t>(reinterpret_cast<intptr_t>(handle.node));
    uint32_t version = handle.version;
    int32_t stateA = int32_t(kA[2]);
    int32_t stateB = int32_t(kB[2]);
    int32_t intID = int32_t(kIntID), boolID = int32_t(kBoolID), triggerID = int32_t(kTriggerID);
    void* arguments[] = {&node, &version, GetOrCreateManagedObject(m_Controller), &stateA, &stateB, &intID, &boolID, &triggerID};
    ASSERT_NE(arguments[2], nullptr);
    test::LogCapture log;
    MonoObject* exception = nullptr;
    MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    // Four parameters; layer 2 is "Upper"; the integer holds 7 and the bool read as an integer
    // is 0; the bool and the trigger follow their setters; no curve drives a parameter; B is a
    // state of layer 0; A plays and loops, nothing is next, no transition runs, no clip is listed
    // before the first update; the controller resolves the hash of "Upper" to its name.
    EXPECT_EQ(
        test::ToStdString(reinterpret_cast<MonoString*>(text)),
        "4 Speed IndexOutOfRangeException|Upper 2 -1|7 0|True False|True False|False False|True False|True True|0|False 0|0 0 0 0|Upper");
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Parameter type 'Hash " + std::to_string(kBoolID) + "' does not match.");
    EXPECT_EQ(records[0].instanceID, ControllerID());
    ASSERT_NE(graph->GetPlayables().First(), graph->GetPlayables().End());
    auto* playable = static_cast<AnimatorControllerPlayable*>(graph->GetPlayables().First()->playable);
    ASSERT_EQ(playable->GetScriptClass(), PlayableManagedClass::AnimatorControllerPlayable);
    const GotoStateInfo& request = playable->GetControllerInput()->m_GotoStateInfos[0];
    EXPECT_TRUE(request == Request(stateB, 0.0f, 0.0f, 0.25f, 0.0f, true)) << "every layer searched, at fixed time 0";

    // The cross-fade taken: the list forms hold exactly what the playable lists, the stale
    // entries gone.
    playable->UpdateStateMachines(0.1f);
    MonoMethod* infos = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "PublicControllerClipInfos", 0);
    ASSERT_NE(infos, nullptr);
    MonoObject* listed = g_ScriptingRuntime.mono_runtime_invoke(infos, nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    std::string expectedInfos;
    for (bool current : {true, false})
    {
        dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
        playable->GetAnimatorClipInfo(0, current, clips);
        EXPECT_FALSE(clips.empty()) << "the cross-fade runs: both sides play";
        for (const AnimatorClipInfo& clip : clips)
        {
            char weight[32];
            std::snprintf(weight, sizeof(weight), "%.9g", clip.weight);
            expectedInfos += std::to_string(clip.clip.GetInstanceID()) + ":" + weight + " ";
        }
        expectedInfos += "|";
    }
    EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(listed)), expectedInfos + "ArgumentNullException");
    test::DestroyGraphNow(graph);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
