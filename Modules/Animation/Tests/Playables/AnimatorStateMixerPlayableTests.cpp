/*
 * Drives a state mixer inside a playable graph and checks its port layout, the calls that reach
 * one side's inputs, the reordering of ports on swaps and interruptions, and finally its behaviour
 * under a state machine. The fixture holds the graph and one mixer; tests reach the playables
 * beneath it through the port helpers and compare pointers to see which one sits where. The last
 * test feeds the same inputs to the state machine and to a reference model run as a script, then
 * compares weights and clip times step by step. Clips made by a test are deleted only after the
 * mixer's subgraph is destroyed.
 */
#include "Modules/Animation/Playables/AnimatorStateMixerPlayable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Playables/AnimationPoseSnapshotPlayable.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Tests/StateMachine/StateMachineFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class StateMixerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager()->CreateGraph();
        // The 3 is the number of clip inputs per state. Each state mixer then has clips at inputs
        // 0 to 2 and its own snapshot at input 3, and the literal indices in the tests below
        // depend on that.
        m_Mixer = AnimatorStateMixerPlayable::Create(*m_Graph, 3);
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_Mixer
        // without a null check.
        ASSERT_NE(m_Mixer, nullptr);
    }
    void TearDown() override { test::DestroyGraphNow(m_Graph); }

    // Reads the connection afresh on each call, so the same port gives a different playable after
    // a swap or an interruption. Tests that follow a playable through a move take its pointer
    // beforehand.
    Playable* Port(int32_t port) const { return m_Mixer->GetInput(port).source; }
    Playable* SideInput(Playable* state, int32_t port) const { return state->GetInput(port).source; }

    PlayableGraph* m_Graph = nullptr;
    // Lives in m_Graph and goes with it; the fixture never deletes it directly.
    AnimatorStateMixerPlayable* m_Mixer = nullptr;
};

// Three ports (current, next, snapshot) of weights 1, 0, 0; each state a mixer of the clip
// playables and a snapshot, all of weight 0; every internal playable locked (bits 7).
TEST_F(StateMixerFixture, MakesTheStateInputsWithTheirClipPlayablesAndSnapshots)
{
    // The mixer itself, its own snapshot, two state mixers, and for each state three clip
    // playables and one snapshot: 1 + 1 + 2 + 2 * 4 = 12.
    EXPECT_EQ(m_Graph->GetPlayableCount(), 12u);
    ASSERT_EQ(m_Mixer->GetInputCount(), 3);
    EXPECT_EQ(m_Mixer->GetRestrictions(), 7u);
    const float weights[3] = {1.0f, 0.0f, 0.0f};
    for (int32_t port = 0; port < 3; ++port)
    {
        EXPECT_EQ(m_Mixer->GetInputWeight(port), weights[port]) << port;
        ASSERT_NE(Port(port), nullptr) << port;
        EXPECT_EQ(Port(port)->GetRestrictions(), 7u) << port;
    }
    EXPECT_EQ(m_Mixer->GetSnapshotPort(), 2u);
    EXPECT_EQ(Port(2), m_Mixer->GetSnapshot());
    EXPECT_EQ(Port(2)->GetInputCount(), 0);
    for (StateMixerSide side : {kStateMixerCurrent, kStateMixerNext})
    {
        Playable* state = Port(int32_t(side));
        EXPECT_EQ(state, m_Mixer->GetStateInput(side));
        ASSERT_EQ(m_Mixer->GetInputCount(side), 4u);
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(state->GetInputWeight(i), 0.0f);
            ASSERT_NE(SideInput(state, i), nullptr);
            EXPECT_EQ(SideInput(state, i)->GetRestrictions(), 7u);
        }
        // Clip index and state mixer input index are the same number, which is why index 3, the
        // snapshot's input, has to be refused by GetClipPlayable.
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(m_Mixer->GetClipPlayable(side, i), SideInput(state, int32_t(i)));
        EXPECT_EQ(m_Mixer->GetClipPlayable(side, 3), nullptr) << "the snapshot is no clip input";
        EXPECT_EQ(SideInput(state, 3)->GetInputCount(), 0);
    }
    // Each state has a snapshot of its own, so capturing one side cannot overwrite the pose of the
    // other.
    EXPECT_NE(SideInput(Port(0), 3), SideInput(Port(1), 3));
    // The count is read after both calls. Reaching 0 shows that destroying the mixer takes its
    // states, clip playables and snapshots along, with none left in the graph.
    m_Graph->DestroySubgraph(m_Mixer->GetHandle());
    m_Graph->DestroyPendingPlayables();
    EXPECT_EQ(m_Graph->GetPlayableCount(), 0u);
}

// The side operations reach the state mixers' clip inputs and snapshots.
TEST_F(StateMixerFixture, SideOperationsReachTheClipInputsAndTheirSnapshots)
{
    // The form with a side addresses an input of that side's state mixer, while the form with a
    // port alone addresses the mixer's own inputs. Here only input 1 of the next state may change,
    // hence the check that the current state's input 1 is still 0.
    m_Mixer->SetInputWeight(kStateMixerNext, 1, 0.25f);
    EXPECT_EQ(Port(1)->GetInputWeight(1), 0.25f);
    EXPECT_EQ(m_Mixer->GetInputWeight(kStateMixerNext, 1), 0.25f);
    EXPECT_EQ(Port(0)->GetInputWeight(1), 0.0f);
    // Writes ports 0 and 1 of the mixer itself, in that order; the clip weights inside the states
    // are separate values.
    m_Mixer->SetStateWeights(0.75f, 0.25f);
    EXPECT_EQ(m_Mixer->GetInputWeight(0), 0.75f);
    EXPECT_EQ(m_Mixer->GetInputWeight(1), 0.25f);
    m_Mixer->SetEventFiringMode(kStateMixerCurrent, 2, kEventFiringStateEntered);
    EXPECT_EQ(m_Mixer->GetClipPlayable(kStateMixerCurrent, 2)->GetEventFiringMode(), kEventFiringStateEntered);
    EXPECT_EQ(m_Mixer->GetEventFiringMode(kStateMixerNext, 2), kEventFiringNone);
    // There are three snapshots with separate request flags: one per side and the mixer's own. The
    // side request must raise just the next side's flag, and RequestSnapshotCapture raises the
    // mixer's own.
    m_Mixer->RequestSideSnapshotCapture(kStateMixerNext);
    EXPECT_TRUE(static_cast<AnimationPoseSnapshotPlayable*>(SideInput(Port(1), 3))->GetCaptureRequested());
    EXPECT_FALSE(static_cast<AnimationPoseSnapshotPlayable*>(SideInput(Port(0), 3))->GetCaptureRequested());
    EXPECT_FALSE(m_Mixer->GetSnapshot()->GetCaptureRequested());
    m_Mixer->RequestSnapshotCapture();
    EXPECT_TRUE(m_Mixer->GetSnapshot()->GetCaptureRequested());

    // The values differ from one another, so a swapped pair of fields would show. They are exact
    // in binary, which allows EXPECT_EQ on them.
    StateClipPlayback playback;
    playback.m_Speed = -2.0f;
    playback.m_Time = 1.5f;
    playback.m_PreviousTime = 1.25f;
    playback.m_IKOnFeet = false;
    playback.m_FullPathID = 77;
    m_Mixer->SetClipPlayback(kStateMixerCurrent, 1, playback);
    const AnimationClipPlayable* clip = m_Mixer->GetClipPlayable(kStateMixerCurrent, 1);
    EXPECT_EQ(clip->GetTime(), 1.5);
    EXPECT_EQ(clip->GetPreviousLocalTime(), 1.25f);
    EXPECT_EQ(clip->GetTimeScale(), -2.0f);
    EXPECT_FALSE(clip->GetApplyFootIK());
    // Past the clip inputs nothing is touched.
    m_Mixer->SetInputWeight(kStateMixerCurrent, 9, 1.0f);
    EXPECT_EQ(m_Mixer->GetInputWeight(kStateMixerCurrent, 9), 0.0f);
    // Input 3 exists but holds the snapshot. The weight setter accepts that index, as the swap
    // test relies on, whereas clip playback must leave the snapshot's time at 0.
    m_Mixer->SetClipPlayback(kStateMixerCurrent, 3, playback);
    EXPECT_EQ(SideInput(Port(0), 3)->GetTime(), 0.0);
}

// A plain swap exchanges the two states and empties the one left (clip weights 0, clips
// cleared, its snapshot weight kept); ports 1 and 2 end at weight 0.
TEST_F(StateMixerFixture, SwapStatesExchangesTheStatesAndEmptiesTheOneLeft)
{
    AnimationClip* clip = test::ProduceForTest<AnimationClip>();
    // The pointers taken before the swap identify the playables afterwards, since the ports will
    // have changed hands.
    Playable* current = Port(0);
    Playable* next = Port(1);
    Playable* snapshot = Port(2);
    // The two sides use different inputs, 0 for current and 1 for next, so that after the swap it
    // is clear which state's contents are being read.
    m_Mixer->SetClip(kStateMixerCurrent, 0, clip);
    m_Mixer->SetInputWeight(kStateMixerCurrent, 0, 0.5f);
    m_Mixer->SetInputWeight(kStateMixerCurrent, 3, 1.0f);
    m_Mixer->SetClip(kStateMixerNext, 1, clip);
    m_Mixer->SetInputWeight(kStateMixerNext, 1, 1.0f);
    m_Mixer->SetStateWeights(0.4f, 0.6f);
    // The qualified call picks the Playable version, which takes a port of the mixer itself
    // instead of a side and an input. The 0.3 is there for the swap to clear.
    m_Mixer->Playable::SetInputWeight(2, 0.3f);
    m_Mixer->SwapStates();
    EXPECT_EQ(Port(0), next);
    EXPECT_EQ(Port(1), current);
    EXPECT_EQ(Port(2), snapshot);
    EXPECT_EQ(m_Mixer->GetInputWeight(1), 0.0f);
    EXPECT_EQ(m_Mixer->GetInputWeight(2), 0.0f);
    // Clip weights and clips move with their state mixer: what was set on the next side is now
    // read through the current side.
    EXPECT_EQ(m_Mixer->GetInputWeight(kStateMixerCurrent, 1), 1.0f);
    EXPECT_EQ(m_Mixer->GetClipPlayable(kStateMixerCurrent, 1)->GetClipID(), clip->GetInstanceID());
    // This is the former current state, now at port 1. Its weight of 0.5 and its clip were
    // cleared, and a clip playable without a clip reports the ID 0.
    EXPECT_EQ(m_Mixer->GetInputWeight(kStateMixerNext, 0), 0.0f);
    EXPECT_EQ(m_Mixer->GetClipPlayable(kStateMixerNext, 0)->GetClipID(), 0);
    EXPECT_EQ(m_Mixer->GetInputWeight(kStateMixerNext, 3), 1.0f) << "the snapshot's weight stays";
    // The moved state must also be linked back from its own output, not just listed as an input of
    // the mixer.
    EXPECT_EQ(current->GetOutput(0).destination, m_Mixer);
    m_Graph->DestroySubgraph(m_Mixer->GetHandle());
    m_Graph->DestroyPendingPlayables();
    Object::Delete(clip);
}

// An interruption puts the snapshot in front (port 0) with the interrupted current state at 2;
// a swap from there brings the next state to 0, the interrupted one to 1, the snapshot back to 2.
TEST_F(StateMixerFixture, InterruptionMovesTheSnapshotInFrontAndASwapBringsItBack)
{
    Playable* current = Port(0);
    Playable* next = Port(1);
    Playable* snapshot = Port(2);
    // A weight other than 0 at port 2, so that the check after the interruption shows it being
    // reset.
    m_Mixer->Playable::SetInputWeight(2, 0.5f);
    m_Mixer->BeginInterruption(true, true);
    EXPECT_EQ(Port(0), snapshot);
    EXPECT_EQ(Port(1), next);
    EXPECT_EQ(Port(2), current);
    EXPECT_EQ(m_Mixer->GetSnapshotPort(), 0u);
    EXPECT_EQ(m_Mixer->GetSnapshot(), snapshot);
    EXPECT_TRUE(m_Mixer->GetSnapshot()->GetApplyFootIK());
    EXPECT_TRUE(m_Mixer->GetInterruptionFlag());
    EXPECT_EQ(m_Mixer->GetInputWeight(2), 0.0f);
    // With the snapshot at port 0 the current side has no state mixer, so callers must expect null
    // and an input count of 0 here. The next side stays usable.
    EXPECT_EQ(m_Mixer->GetStateInput(kStateMixerCurrent), nullptr) << "the snapshot is no state";
    EXPECT_EQ(m_Mixer->GetInputCount(kStateMixerCurrent), 0u);
    EXPECT_EQ(m_Mixer->GetInputCount(kStateMixerNext), 4u);

    m_Mixer->SetStateWeights(0.3f, 0.7f);
    // The order goes from snapshot, next, current to next, current, snapshot. That is the same
    // final order as after a plain swap, so later steps need not know whether an interruption took
    // place.
    m_Mixer->SwapStates();
    EXPECT_EQ(Port(0), next);
    EXPECT_EQ(Port(1), current);
    EXPECT_EQ(Port(2), snapshot);
    EXPECT_EQ(m_Mixer->GetSnapshotPort(), 2u);
    EXPECT_FALSE(m_Mixer->GetSnapshot()->GetApplyFootIK());
    EXPECT_EQ(m_Mixer->GetInputWeight(1), 0.0f);
    EXPECT_EQ(m_Mixer->GetInputWeight(2), 0.0f);
}

// SetInterruptionState acts only on a change: begin (flag false) or swap back.
TEST_F(StateMixerFixture, SetInterruptionStateActsOnlyOnAChange)
{
    // One case: the situation before the call, the two arguments, and the expected ports and
    // snapshot foot IK after it.
    struct Row
    {
        bool interruptedBefore;
        bool interrupted;
        bool footIK;
        uint32_t snapshotPort;
        // Which original port (0 current, 1 next, 2 snapshot) each port holds after.
        int ports[3];
        bool footIKAfter;
    };
    // In the first and third rows the interruption state does not change, so the foot IK argument
    // is ignored too: it stays false although true is passed, and stays true although false is
    // passed.
    const Row rows[] = {
        {false, false, true, 2, {0, 1, 2}, false},
        {false, true, true, 0, {2, 1, 0}, true},
        {true, true, false, 0, {2, 1, 0}, true},
        {true, false, false, 2, {1, 0, 2}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.interruptedBefore << " -> " << row.interrupted);
        // Each row gets a fresh mixer, because the expected ports are counted from the order at
        // creation.
        AnimatorStateMixerPlayable* mixer = AnimatorStateMixerPlayable::Create(*m_Graph, 2);
        ASSERT_NE(mixer, nullptr);
        // Taken before BeginInterruption, so that ports {2, 1, 0} means port 0 now holds what was
        // created at port 2.
        Playable* original[3] = {mixer->GetInput(0).source, mixer->GetInput(1).source, mixer->GetInput(2).source};
        if (row.interruptedBefore)
            mixer->BeginInterruption(true, true);
        mixer->SetInterruptionState(row.interrupted, row.footIK);
        EXPECT_EQ(mixer->GetSnapshotPort(), row.snapshotPort);
        for (int32_t port = 0; port < 3; ++port)
            EXPECT_EQ(mixer->GetInput(port).source, original[row.ports[port]]) << port;
        EXPECT_EQ(mixer->GetSnapshot()->GetApplyFootIK(), row.footIKAfter);
        // An interruption begun through SetInterruptionState leaves the flag false, unlike the
        // direct BeginInterruption(true, true) of the previous test.
        if (!row.interruptedBefore && row.interrupted)
        {
            EXPECT_FALSE(mixer->GetInterruptionFlag());
        }
        m_Graph->DestroySubgraph(mixer->GetHandle());
    }
}

// Turns the hexadecimal bit pattern of a float back into that float, so the state machine gets
// exactly the number the model used, with no decimal rounding. For example "3f800000" gives 1.0f.
// The copy through memcpy avoids reading an integer through a float pointer; text that is no
// hexadecimal number makes std::stoul throw.
float FloatFromBits(const std::string& hex)
{
    const uint32_t bits = uint32_t(std::stoul(hex, nullptr, 16));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The state machine step drives a real state mixer: over 300 random steps of the two-state
// controller of the reference model (A blends clips 0 and 1 by "blend", B plays clip 2), the
// clip mixers' weights, the state weights and the playing clip playables' times follow the model.
TEST_F(StateMixerFixture, TheStateMachineStepDrivesItAsTheModelPredicts)
{
    // Parameter 0 is the blend value, 1 the bool that lets A leave for B, 2 the speed of A. The
    // setters below use these indices, while the blend tree and the state refer to parameters by
    // the IDs 100 and 102.
    test::StateMachineFixture fixture({kFloatType, kBoolType, kFloatType});
    BlobAllocator& allocator = fixture.Allocator();
    // Indices into the node array below: node 0 is the blend node, nodes 1 and 2 are the leaves
    // for clips 0 and 1.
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
    // The way back has an exit time and no condition, so B is left without any parameter being
    // set.
    TransitionConstant toA;
    toA.m_HasExitTime = true;
    toA.m_ExitTime = 0.8f;
    toA.m_TransitionDuration = 0.2f;
    toA.m_HasFixedDuration = true;
    TransitionConstant* aTransitions[1] = {fixture.Transition(1, {fixture.Condition(kConditionIf, 1)}, &toB)};
    TransitionConstant* bTransitions[1] = {fixture.Transition(0, {}, &toA)};
    StateConstant settings;
    settings.m_SpeedParamID = 102;
    StateConstant* a = CreateStateConstant(1, aTransitions, 1, &blend, settings, allocator);
    // The settings object serves both states, so the speed parameter is reset before B is made;
    // only A follows parameter 2.
    settings.m_SpeedParamID = 0;
    StateConstant* b = CreateStateConstant(1, bTransitions, 1, &single, settings, allocator);
    fixture.Build({a, b});
    // Clip objects in place of the fixture's addresses: the clip playables hold them.
    AnimatorClipTableEntry entries[test::StateMachineFixture::kClipCount];
    AnimationClip* clips[test::StateMachineFixture::kClipCount];
    for (uint32_t i = 0; i < test::StateMachineFixture::kClipCount; ++i)
    {
        clips[i] = test::ProduceForTest<AnimationClip>();
        entries[i].m_Clip = clips[i];
        // Taken from the fixture's table entry by entry, so this loop must finish before m_Entries
        // is pointed at the new array.
        entries[i].m_MuscleConstant = fixture.Clips().m_Entries[i].m_MuscleConstant;
    }
    // Both this array and the mixer array below are locals referred to by pointer, so they must
    // stay alive for as long as the fixture steps.
    fixture.Clips().m_Entries = entries;
    StateMachineMixer* mixers[1] = {m_Mixer};
    fixture.Output().m_StateMixers = mixers;

    // The slots and clip lengths the states play: A clips 0 and 1, B clip 2 in slot 0.
    const float lengths[2][2] = {{1.0f, 2.0f}, {0.5f, 0.0f}};
    // The -1 and the length 0 mark a slot B does not use. The loop skips a slot of length 0 before
    // it would index clips with -1.
    const int slotClips[2][2] = {{0, 1}, {2, -1}};
    std::istringstream output(test::RunReference(MORIX_STATE_MACHINE_REFERENCE_SCRIPT, "steps", "11 300\n"));
    std::string line;
    int steps = 0;
    int timesChecked = 0;
    while (std::getline(output, line))
    {
        std::istringstream words(line);
        std::string dt, blendValue, speed;
        int go = 0;
        words >> dt >> blendValue >> go >> speed;
        // The parameters are set before the step, because the model's line describes the state
        // after a step taken with these values.
        fixture.SetFloat(0, FloatFromBits(blendValue));
        fixture.SetBool(1, go != 0);
        fixture.SetFloat(2, FloatFromBits(speed));
        fixture.Step(FloatFromBits(dt));
        SCOPED_TRACE(testing::Message() << "step " << steps);
        uint32_t current = 0, next = 0;
        int inTransition = 0;
        double transitionTime = 0, times[2] = {};
        words >> current >> inTransition >> next >> transitionTime >> times[0] >> times[1];
        ASSERT_EQ(fixture.Memory().m_CurrentStateIndex, current);
        // Four weights per side: the three clip inputs and then the state's snapshot.
        double sideWeights[2][4] = {}, currentWeight = 0, nextWeight = 0;
        for (auto& side : sideWeights)
            for (double& weight : side)
                words >> weight;
        words >> currentWeight >> nextWeight;
        // On the step a transition ends the sides swap only at the next step: the state left
        // stays on the current side (its time is not in the model) and the new one plays next.
        const bool finishing = inTransition == 0 && nextWeight == 1.0;
        // There are two states, so 1 - current is the other one. If A to B has just ended, current
        // is 1: the sides hold states {0, 1} and their times are {-1, times[0]}, where -1 means
        // that the model gives no time.
        const uint32_t states[2] = {finishing ? 1 - current : current, finishing ? current : next};
        const double sideTimes[2] = {finishing ? -1.0 : times[0], finishing ? times[0] : times[1]};
        for (StateMixerSide side : {kStateMixerCurrent, kStateMixerNext})
        {
            for (uint32_t i = 0; i < 4; ++i)
            {
                const double weight = sideWeights[side][i];
                EXPECT_NEAR(m_Mixer->GetInputWeight(side, i), weight, 1e-6) << "side " << side << " input " << i;
                // The clip tables have two slots, hence i < 2. The next side counts as playing
                // only in a transition or on the step that ends one; its weights are compared in
                // either case.
                const bool playing = i < 2 && weight > 0.0 && (side == kStateMixerCurrent || inTransition != 0 || finishing);
                if (!playing || lengths[states[side]][i] == 0.0f)
                    continue;
                const AnimationClipPlayable* clip = m_Mixer->GetClipPlayable(side, i);
                EXPECT_EQ(clip->GetClipID(), clips[slotClips[states[side]][i]]->GetInstanceID()) << "side " << side << " clip input " << i;
                // The clip's identity has been checked by now; only the time comparison is left
                // out.
                if (sideTimes[side] < 0.0)
                    continue;
                // The model's time is a fraction of the clip, the playable's is scaled by length:
                // at 0.25, slot 1 of state A with length 2 must stand at 0.5.
                EXPECT_NEAR(clip->GetTime(), lengths[states[side]][i] * sideTimes[side], 1e-5) << "side " << side << " clip input " << i;
                ++timesChecked;
            }
        }
        EXPECT_NEAR(m_Mixer->GetInputWeight(0), currentWeight, 1e-6);
        EXPECT_NEAR(m_Mixer->GetInputWeight(1), nextWeight, 1e-6);
        ++steps;
        // Each step builds on the one before, so one mismatch would repeat in the steps that
        // follow; the first failing step is enough.
        if (HasFailure())
            break;
    }
    EXPECT_EQ(steps, 300);
    // Guards against the skips above leaving the time comparison with next to nothing to do.
    EXPECT_GT(timesChecked, 300);
    m_Graph->DestroySubgraph(m_Mixer->GetHandle());
    m_Graph->DestroyPendingPlayables();
    for (AnimationClip* clip : clips)
        Object::Delete(clip);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
