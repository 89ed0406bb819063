#include "Runtime/Director/DirectorManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Director/Tests/Fixtures/RecordingPlayable.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::PhaseOutput;
using test::RecordingPlayable;

constexpr const char kNoOutputs[] = "PlayableGraph being evaluated with no outputs. Playables will not be updated";

// Services the tests steer: the world's play state, rendering and the device.
struct World
{
    bool playing = true;
    bool rendering = true;
    bool deviceValid = true;
    float delta = 0.1f;
    float fixedDelta = 0.02f;
    float unscaledDelta = 0.1f;
};
World s_World;
const DirectorFrameServices kServices = {
    [] { return s_World.delta; },   [] { return s_World.fixedDelta; }, [] { return s_World.unscaledDelta; }, [] { return 1.0f; },
    [] { return s_World.playing; }, [] { return s_World.rendering; },  [] { return s_World.deviceValid; },
};

std::vector<std::string> s_Calls;
void RecordOutputs(const dynamic_array<PlayableOutput*>& outputs) { s_Calls.push_back("outputs " + std::to_string(outputs.size())); }

class DirectorManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        manager = GetDirectorManager();
        ASSERT_NE(manager, nullptr);
        s_World = World();
        s_Calls.clear();
        SetDirectorFrameServices(&kServices);
    }
    void TearDown() override
    {
        for (PlayableGraph* graph : graphs)
            DirectorManager::QueueDestroy(graph->GetHandle());
        test::LogCapture quiet;
        manager->ProcessPendingCommands();
        SetDirectorFrameServices(nullptr);
    }

    // A graph with one script output whose source is a recording playable.
    PlayableGraph* MakeGraph(RecordingPlayable** source = nullptr, int32_t callbackPhase = -1)
    {
        PlayableGraph* graph = manager->CreateGraph();
        graphs.push_back(graph);
        RecordingPlayable* playable = MORIX_NEW(RecordingPlayable, kMemDirector);
        graph->AddPlayable(*playable);
        PhaseOutput* output = MORIX_NEW(PhaseOutput, kMemDirector, graph, callbackPhase, callbackPhase >= 0 ? &RecordOutputs : nullptr);
        graph->AddOutput(*output);
        output->SetSourcePlayable(playable);
        if (source != nullptr)
            *source = playable;
        return graph;
    }
    void Forget(PlayableGraph* graph) { std::erase(graphs, graph); }

    bool InList(const IntrusiveList<PlayableGraphListNode>& list, PlayableGraph* graph)
    {
        for (const PlayableGraphListNode* node = list.First(); node != list.End(); node = node->next)
            if (node->graph == graph)
                return true;
        return false;
    }
    PlayableGraph* LastPlaying() { return manager->GetPlayingGraphs().End()->previous->graph; }

    DirectorManager* manager = nullptr;
    std::vector<PlayableGraph*> graphs;
};

// The start-up warms 128 playable nodes at version 11; the node after them is new, at 10.
TEST_F(DirectorManagerTest, WarmPoolHandsOut128ReleasedNodesThenNewOnes)
{
    std::vector<PlayableHandleNode*> taken;
    const size_t made = GetPlayableHandleNodeCount(PlayableHandleNodeKind::Playable);
    EXPECT_GE(made, 128u);
    for (;;)
    {
        PlayableHandleNode* node = DirectorManager::AcquirePlayableNode();
        taken.push_back(node);
        if (GetPlayableHandleNodeCount(PlayableHandleNodeKind::Playable) != made)
            break;
        EXPECT_GE(node->version, 11u) << "a pooled node was released at least once";
    }
    EXPECT_EQ(taken.back()->version, 10u) << "the node past the warm pool is new";
    for (PlayableHandleNode* node : taken)
        DirectorManager::ReleasePlayableNode(node);
}

// QueueDestroy invalidates every handle at once; the graph lives until the drain, and asking it
// for a handle meanwhile gives the null graph handle.
TEST_F(DirectorManagerTest, QueuedDestroyInvalidatesAtOnceAndDeletesAtTheDrain)
{
    RecordingPlayable* playable = nullptr;
    PlayableGraph* graph = MakeGraph(&playable);
    const PlayableGraphHandle handle = graph->GetHandle();
    const PlayableHandle playableHandle = playable->GetHandle();
    DirectorManager::QueueDestroy(handle);
    Forget(graph);
    EXPECT_FALSE(PlayableGraph::IsValidHandle(handle));
    EXPECT_EQ(handle.node->version, handle.version + 1);
    EXPECT_EQ(graph->GetHandle().node, nullptr);
    EXPECT_EQ(graph->GetHandle().version, 69u);
    EXPECT_TRUE(playableHandle.IsValid()) << "the playables live until the drain";
    EXPECT_TRUE(InList(manager->GetStoppedGraphs(), graph));
    manager->ProcessPendingCommands();
    EXPECT_FALSE(playableHandle.IsValid());
    EXPECT_FALSE(InList(manager->GetStoppedGraphs(), graph));
    EXPECT_EQ(handle.node->version, handle.version + 2) << "the destructor releases the node again";
}

// Play then Stop in one drain: both passes, the stopped list, one rebuild; commands apply
// oldest first and each advances the frame id.
TEST_F(DirectorManagerTest, PlayThenStopInOneDrainEndsStoppedWithOneRebuild)
{
    RecordingPlayable* playable = nullptr;
    PlayableGraph* graph = MakeGraph(&playable);
    const uint64_t frameId = graph->GetFrameId();
    graph->Play();
    graph->Play();
    graph->Stop();
    graph->Stop();
    const uint64_t rebuilds = manager->GetRebuildCount();
    manager->ProcessPendingCommands();
    EXPECT_EQ(manager->GetRebuildCount(), rebuilds + 1);
    EXPECT_TRUE(InList(manager->GetStoppedGraphs(), graph));
    EXPECT_EQ(graph->GetFrameId(), frameId + 2) << "one Play and one Stop were queued";
    EXPECT_EQ(playable->states, (std::vector<int32_t>{1, 0})) << "the Play pass, then the Stop pass";
}

TEST_F(DirectorManagerTest, TwoPlaysPutTheGraphLastInThePlayingList)
{
    PlayableGraph* first = MakeGraph();
    PlayableGraph* second = MakeGraph();
    second->Play();
    first->Play();
    manager->ProcessPendingCommands();
    EXPECT_EQ(LastPlaying(), first);
    DirectorManager::QueuePlay(second->GetHandle());
    DirectorManager::QueuePlay(second->GetHandle());
    manager->ProcessPendingCommands();
    EXPECT_EQ(LastPlaying(), second);
    EXPECT_EQ(manager->GetPlayingGraphs().First()->graph, first);
}

// A Play queued by a notification of a Play pass runs in the next pass of the same drain; a
// chain that keeps queuing is cut after ten passes and goes on at the next drain.
RecordingPlayable* s_Other = nullptr;
TEST_F(DirectorManagerTest, CommandsQueuedInAPassRunInTheNextAndAChainIsCutAtTen)
{
    RecordingPlayable* starter = nullptr;
    PlayableGraph* graph = MakeGraph(&starter);
    PlayableGraph* other = MakeGraph(&s_Other);
    starter->userData = other;
    starter->onStateChange = [](RecordingPlayable& playable, int32_t) { static_cast<PlayableGraph*>(playable.userData)->Play(); };
    graph->Play();
    manager->ProcessPendingCommands();
    EXPECT_TRUE(InList(manager->GetPlayingGraphs(), other));
    EXPECT_EQ(s_Other->states, std::vector<int32_t>{1});

    // Every Stop pass of the chained graph queues another stop: 10 passes, then the rest waits.
    PlayableGraph* chained = MakeGraph(&s_Other);
    s_Other->onStateChange = nullptr;
    static int s_Passes = 0;
    s_Passes = 0;
    s_Other->userData = chained;
    s_Other->onPrepare = nullptr;
    struct Chain
    {
        static void Requeue(RecordingPlayable& playable, int32_t)
        {
            ++s_Passes;
            DirectorManager::QueueStop(static_cast<PlayableGraph*>(playable.userData)->GetHandle());
            playable.SetLastNotifiedPlayState(-1);
        }
    };
    s_Other->onStateChange = &Chain::Requeue;
    DirectorManager::QueueStop(chained->GetHandle());
    manager->ProcessPendingCommands();
    EXPECT_EQ(s_Passes, 10);
    s_Other->onStateChange = nullptr;
    manager->ProcessPendingCommands();
    EXPECT_EQ(s_Passes, 10) << "the left-over command ran at the next drain without requeuing";
}

// Native-only graphs go to the job-safe list and are evaluated in jobs; a script playable met
// there moves its graph to the main-thread list.
TEST_F(DirectorManagerTest, NativeGraphsRunInJobsAndAScriptPlayableMovesItsGraphToTheMainList)
{
    const bool startJobs = !JobQueueExists();
    if (startJobs)
        InitializeJobSystem();
    RecordingPlayable* native = nullptr;
    PlayableGraph* graph = MakeGraph(&native);
    native->nativeOnly = true;
    std::vector<RecordingPlayable*> many;
    for (int i = 0; i < 1000; ++i)
    {
        RecordingPlayable* playable = nullptr;
        MakeGraph(&playable)->Play();
        playable->nativeOnly = true;
        many.push_back(playable);
    }
    // The flags were computed at Play: recompute now the playables say they are native.
    for (PlayableGraph* each : graphs)
        each->RecomputeNativeOnly();
    graph->SetTimeUpdateMode(GraphTimeUpdateMode::GameTime);
    graph->Play();
    manager->ProcessPendingCommands();
    EXPECT_EQ(manager->GetJobSafeGraphs(2).size(), 1001u);
    manager->BeginFrame();
    manager->RunPhaseSlot(2);
    for (RecordingPlayable* playable : many)
        EXPECT_EQ(playable->prepared, 1);
    EXPECT_EQ(native->preparedDeltas, std::vector<double>{double(0.1f)}) << "game time; the others follow the absent DSP clock";
    EXPECT_EQ(many[0]->preparedDeltas, std::vector<double>{0.0});

    native->nativeOnly = false; // it now has script callbacks
    manager->BeginFrame();
    manager->RunPhaseSlot(2);
    EXPECT_EQ(native->prepared, 1) << "the job pass stops before a script playable";
    EXPECT_FALSE(graph->IsNativeOnly());
    manager->BeginFrame();
    manager->RunPhaseSlot(2);
    EXPECT_EQ(manager->GetJobSafeGraphs(2).size(), 1000u);
    ASSERT_EQ(manager->GetMainThreadGraphs(2).size(), 1u);
    EXPECT_EQ(manager->GetMainThreadGraphs(2)[0].graph, graph);
    EXPECT_EQ(native->prepared, 2) << "the main thread evaluates it";
    if (startJobs)
    {
        StopJobWorkers();
        ShutdownJobSystem();
    }
}

// Phases 0 to 5 need the world playing; slot 75 still deletes destroyed playables; phase 6
// follows rendering and the device; outputs sharing a function are handed over in one call.
TEST_F(DirectorManagerTest, SlotConditionsAndBatchedPhaseCallbacks)
{
    RecordingPlayable* first = nullptr;
    RecordingPlayable* second = nullptr;
    PlayableGraph* a = MakeGraph(&first, 6);
    PlayableGraph* b = MakeGraph(&second, 6);
    a->SetUpdatePhase(6);
    b->SetUpdatePhase(5);
    a->Play();
    b->Play();
    manager->ProcessPendingCommands();
    ASSERT_EQ(manager->GetPhaseCallbacks(6).size(), 1u);

    s_World.playing = false;
    const PlayableHandle doomed = second->GetHandle();
    b->DestroyPlayable(doomed);
    manager->BeginFrame();
    manager->RunPhaseSlot(5);
    EXPECT_FALSE(doomed.IsValid()) << "slot 75 deletes pending playables of a stopped world";
    manager->RunPhaseSlot(6);
    EXPECT_EQ(first->prepared, 1) << "rendering does not need the world playing";
    EXPECT_EQ(s_Calls, std::vector<std::string>{"outputs 2"});

    s_World.deviceValid = false;
    manager->BeginFrame();
    manager->RunPhaseSlot(6);
    EXPECT_EQ(first->prepared, 1);
    s_World.deviceValid = true;
    s_World.rendering = false;
    manager->RunPhaseSlot(6);
    EXPECT_EQ(first->prepared, 1);
}

// A phase callback whose drain rebuilds the lists goes on reading the array it was handed; the
// slot then goes on by index over the rebuilt list.
PlayableGraph* s_Late = nullptr;
std::vector<size_t> s_Seen;
void DrainingCallback(const dynamic_array<PlayableOutput*>& outputs)
{
    if (s_Late != nullptr)
    {
        s_Late->Play();
        s_Late = nullptr;
        GetDirectorManager()->ProcessPendingCommands();
    }
    s_Seen.push_back(outputs.size());
}
void SecondCallback(const dynamic_array<PlayableOutput*>& outputs) { s_Seen.push_back(100 + outputs.size()); }

TEST_F(DirectorManagerTest, ADrainInsideAPhaseCallbackKeepsTheArrayItReads)
{
    PlayableGraph* first = MakeGraph(nullptr, 2);
    static_cast<PhaseOutput*>(first->GetOutput(0))->function = &DrainingCallback;
    PlayableGraph* late = MakeGraph(nullptr, 2);
    static_cast<PhaseOutput*>(late->GetOutput(0))->function = &SecondCallback;
    first->Play();
    manager->ProcessPendingCommands();
    s_Seen.clear();
    s_Late = late;
    manager->RunPhaseSlot(2);
    EXPECT_EQ(s_Seen, (std::vector<size_t>{1, 101})) << "the rebuilt list's second entry ran in the same slot";
}

// Phase 0 graphs advance their frame id per fixed step and use the fixed delta.
TEST_F(DirectorManagerTest, FixedPhaseEvaluatesOncePerFixedStepWithTheFixedDelta)
{
    RecordingPlayable* playable = nullptr;
    PlayableGraph* graph = MakeGraph(&playable);
    graph->SetTimeUpdateMode(GraphTimeUpdateMode::GameTime);
    graph->SetUpdatePhase(0);
    graph->Play();
    manager->ProcessPendingCommands();
    manager->BeginFrame();
    for (int step = 0; step < 3; ++step)
    {
        manager->SampleFixedTime();
        manager->RunPhaseSlot(0);
    }
    EXPECT_EQ(playable->preparedDeltas, (std::vector<double>{double(0.02f), double(0.02f), double(0.02f)}));
}

// Each phase evaluates with its record: the two phases inside the fixed-step loop (0 and 1) with
// the fixed record, phases 2 to 6 with the frame record. Game time takes the record's delta;
// unscaled game time the frame's unscaled delta, which both records carry.
TEST_F(DirectorManagerTest, EachPhaseTakesTheDeltaOfItsRecord)
{
    s_World.unscaledDelta = 0.25f;
    struct Row
    {
        int32_t phase;
        GraphTimeUpdateMode mode;
        float delta;
    };
    const Row rows[] = {
        {0, GraphTimeUpdateMode::GameTime, 0.02f},         {1, GraphTimeUpdateMode::GameTime, 0.02f},
        {2, GraphTimeUpdateMode::GameTime, 0.1f},          {3, GraphTimeUpdateMode::GameTime, 0.1f},
        {4, GraphTimeUpdateMode::GameTime, 0.1f},          {5, GraphTimeUpdateMode::GameTime, 0.1f},
        {6, GraphTimeUpdateMode::GameTime, 0.1f},          {0, GraphTimeUpdateMode::UnscaledGameTime, 0.25f},
        {1, GraphTimeUpdateMode::UnscaledGameTime, 0.25f}, {2, GraphTimeUpdateMode::UnscaledGameTime, 0.25f},
        {6, GraphTimeUpdateMode::UnscaledGameTime, 0.25f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "phase " << row.phase << " mode " << static_cast<int32_t>(row.mode));
        RecordingPlayable* playable = nullptr;
        PlayableGraph* graph = MakeGraph(&playable);
        graph->SetTimeUpdateMode(row.mode);
        graph->SetUpdatePhase(row.phase);
        graph->Play();
        manager->ProcessPendingCommands();
        manager->BeginFrame();
        manager->SampleFixedTime();
        manager->RunPhaseSlot(row.phase);
        EXPECT_EQ(playable->preparedDeltas, std::vector<double>{double(row.delta)});
    }
}

// The walk's examples: a delayed child under a parent of speed 2, a paused parent, a playable
// fed to two outputs, and ProcessFrame per path from the source port.
TEST_F(DirectorManagerTest, WalkCountsDelaysDownAndPreparesOncePerFrame)
{
    RecordingPlayable* root = nullptr;
    PlayableGraph* graph = MakeGraph(&root);
    RecordingPlayable* child = MORIX_NEW(RecordingPlayable, kMemDirector);
    graph->AddPlayable(*child);
    ASSERT_TRUE(Playable::Connect(child, 0, root, -1));
    root->SetSpeed(2.0);
    child->SetDelay(0.5);
    graph->EvaluateOutputs(PlayableEvaluationType::Evaluate, 0, 0, false, 0.3);
    EXPECT_EQ(child->GetDelay(), 0.0);
    EXPECT_NEAR(child->GetTime(), 0.1, 1e-12) << "2 x (0.1 / 2) of the step was left after the delay";
    EXPECT_EQ(child->GetPlayState(), 1);

    // A second output on the same root: the root is prepared once per frame id.
    PhaseOutput* second = MORIX_NEW(PhaseOutput, kMemDirector, graph, -1, nullptr);
    graph->AddOutput(*second);
    second->SetSourcePlayable(root);
    graph->AdvanceFrameId();
    graph->EvaluateOutputs(PlayableEvaluationType::Evaluate, 0, 0, false, 0.1);
    EXPECT_EQ(root->prepared, 2);
    EXPECT_EQ(child->prepared, 2);

    // A paused parent: the child evaluates paused, one with a delay as delayed without counting down.
    root->Pause();
    child->SetDelay(1.0);
    graph->AdvanceFrameId();
    graph->EvaluateOutputs(PlayableEvaluationType::Evaluate, 0, 0, false, 0.1);
    EXPECT_EQ(child->GetDelay(), 1.0);
    EXPECT_EQ(child->states.back(), 2);
    EXPECT_EQ(root->prepared, 2) << "a paused root is not prepared";

    // ProcessFrame: the source input port picks the subtree; the same playable under two paths
    // is processed twice.
    root->Play();
    child->Play();
    RecordingPlayable* shared = MORIX_NEW(RecordingPlayable, kMemDirector);
    graph->AddPlayable(*shared);
    shared->SetOutputCount(2);
    RecordingPlayable* left = MORIX_NEW(RecordingPlayable, kMemDirector);
    graph->AddPlayable(*left);
    ASSERT_TRUE(Playable::Connect(left, 0, root, -1));
    ASSERT_TRUE(Playable::Connect(shared, 0, child, -1));
    ASSERT_TRUE(Playable::Connect(shared, 1, left, -1));
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(graph->GetOutput(0));
    ScriptPlayableOutput::ProcessOutputs(outputs);
    EXPECT_EQ(shared->processed, 2) << "once per path";
    static_cast<PlayableOutput*>(graph->GetOutput(0))->SetSourceInputPort(1);
    ScriptPlayableOutput::ProcessOutputs(outputs);
    EXPECT_EQ(left->processed, 2);
    EXPECT_EQ(child->processed, 1) << "port 1 leaves input 0's subtree out";
    EXPECT_EQ(shared->processed, 3);
}

// Effective weights multiply down the path: root -> mixer over a port of weight a -> leaf over a
// port of weight b gives the mixer a and the leaf a x b in the ProcessFrame pass.
TEST_F(DirectorManagerTest, EffectiveWeightsAreTheProductOfThePortWeightsFromTheRoot)
{
    struct Row
    {
        float rootToMixer;
        float mixerToLeaf;
        float leaf;
    };
    const Row rows[] = {{0.5f, 0.5f, 0.25f}, {0.2f, 1.0f, 0.2f}, {1.0f, 0.3f, 0.3f}, {0.0f, 0.7f, 0.0f}, {0.8f, 0.25f, 0.2f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.rootToMixer << " x " << row.mixerToLeaf);
        RecordingPlayable* root = nullptr;
        PlayableGraph* graph = MakeGraph(&root);
        RecordingPlayable* mixer = MORIX_NEW(RecordingPlayable, kMemDirector);
        graph->AddPlayable(*mixer);
        RecordingPlayable* leaf = MORIX_NEW(RecordingPlayable, kMemDirector);
        graph->AddPlayable(*leaf);
        ASSERT_TRUE(Playable::Connect(mixer, 0, root, -1));
        root->SetInputWeight(0, row.rootToMixer);
        ASSERT_TRUE(Playable::Connect(leaf, 0, mixer, -1));
        mixer->SetInputWeight(0, row.mixerToLeaf);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(graph->GetOutput(0));
        ScriptPlayableOutput::ProcessOutputs(outputs);
        EXPECT_EQ(root->processedWeights, std::vector<float>{1.0f});
        ASSERT_EQ(mixer->processedWeights.size(), 1u);
        EXPECT_FLOAT_EQ(mixer->processedWeights[0], row.rootToMixer);
        ASSERT_EQ(leaf->processedWeights.size(), 1u);
        EXPECT_FLOAT_EQ(leaf->processedWeights[0], row.leaf);
    }
}

// Recursion is refused with its error; a graph without outputs warns on every pass; a manual
// evaluation advances the frame id by two and calls the phase callbacks.
TEST_F(DirectorManagerTest, ManualEvaluationRecursionAndNoOutputs)
{
    PlayableGraph* empty = manager->CreateGraph();
    graphs.push_back(empty);
    {
        test::LogCapture log;
        empty->Evaluate(0.0);
        empty->Evaluate(0.0);
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{kNoOutputs, kNoOutputs}));
    }
    EXPECT_EQ(empty->GetFrameId(), kPlayableGraphFirstFrameId + 4);

    RecordingPlayable* root = nullptr;
    static PlayableGraph* s_Graph = nullptr;
    s_Graph = MakeGraph(&root, 2);
    root->onPrepare = [](RecordingPlayable&) { s_Graph->Evaluate(0.0); };
    test::LogCapture log;
    s_Graph->Evaluate(0.5);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"A PlayableGraph is being directly or indirectly evaluated recursively."});
    EXPECT_EQ(s_Calls, std::vector<std::string>{"outputs 1"});
    EXPECT_EQ(root->GetTime(), 0.5);
}

// The DSP model against a transcription of its steps in Python (rate 48,000, buffer 1,024):
// the first sample seeds both clocks, a jump past two buffers resynchronises the expected
// clock at once, the smoothed clock follows through the drift only past half a buffer.
uint64_t s_Dsp = 0;
TEST(DirectorFrameTime, DspModelFollowsTheClockAsTranscribed)
{
    const DirectorFrameServices audio = {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, [] { return s_Dsp; }, [] { return 48000u; }, [] { return 1024u; }};
    struct Row
    {
        uint64_t dsp;
        float unscaled;
        uint64_t smooth, expected;
        float dspDelta;
        double drift;
    };
    const Row rows[] = {
        {10000, 0.02f, 10000, 10000, 0.0f, 0.0},
        {10000, 0.02f, 10959, 10959, 0.019999999552965164f, 0.0},
        {11024, 0.02f, 11919, 11919, 0.019999999552965164f, 32.5},
        {12048, 0.02f, 12879, 12879, 0.019999999552965164f, 80.75},
        {12048, 0.02f, 13839, 13839, 0.019999999552965164f, 80.75},
        {20000, 0.02f, 14831, 20000, 0.02065018191933632f, 3120.875},
        {21024, 0.021f, 15888, 21007, 0.022018704563379288f, 4656.9375},
    };
    DirectorFrameTime time;
    for (const Row& row : rows)
    {
        s_Dsp = row.dsp;
        time.Sample(false, row.unscaled, row.unscaled, 1.0f, &audio);
        EXPECT_EQ(time.smoothClock, row.smooth) << row.dsp;
        EXPECT_EQ(time.expectedClock, row.expected) << row.dsp;
        EXPECT_FLOAT_EQ(time.dspDeltaTime, row.dspDelta) << row.dsp;
        EXPECT_DOUBLE_EQ(time.drift, row.drift) << row.dsp;
    }
    time.Sample(true, 0.5f, 0.25f, 2.0f, &audio);
    EXPECT_EQ(time.smoothClock, 15888u) << "the fixed sample stores the times only";
    EXPECT_EQ(time.deltaTime, 0.5f);
    time.Sample(false, 0.1f, 0.1f, 1.0f, nullptr);
    EXPECT_EQ(time.smoothClock, 0u) << "without audio the DSP part is zero";
    EXPECT_EQ(time.dspDeltaTime, 0.0f);
}

// Resuming resets the DSP model; the paused state reaches every playing graph's playables.
TEST_F(DirectorManagerTest, PauseReachesPlayablesAndResumeResetsTheDspModel)
{
    RecordingPlayable* playable = nullptr;
    MakeGraph(&playable)->Play();
    manager->ProcessPendingCommands();
    manager->SetPaused(true);
    EXPECT_TRUE(manager->IsPaused());
    EXPECT_FALSE(graphs.back()->IsPlaying());
    manager->SetPaused(false);
    EXPECT_EQ(playable->pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(manager->GetFrameTime().smoothClock, 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A fake class tree: Behaviour (the PlayableBehaviour stand-in) <- Base <- Generic<T> (closed)
// <- Leaf; Plain derives from Behaviour and overrides nothing; Loner has no Behaviour above it.
struct FakeClass
{
    const char* name;
    FakeClass* parent;
    bool generic;
    std::vector<std::string> methods;
};
FakeClass s_Behaviour{"Behaviour", nullptr, false, {"PrepareFrame", "OnGraphStart"}};
FakeClass s_Base{"Base", &s_Behaviour, false, {"OnGraphStop"}};
FakeClass s_Generic{"Generic", &s_Base, true, {"ProcessFrame"}};
FakeClass s_Leaf{"Leaf", &s_Generic, true, {}};
FakeClass s_Plain{"Plain", &s_Behaviour, false, {}};
FakeClass s_Third{"Other", &s_Behaviour, false, {"PrepareData", "OnPlayableCreate", "OnPlayableDestroy"}};
int s_Searches = 0;

const PlayableScriptServices kScriptServices = {
    [] { return static_cast<void*>(&s_Behaviour); },
    [](void* klass) { return static_cast<void*>(static_cast<FakeClass*>(klass)->parent); },
    [](void* klass, void* stop) {
        for (FakeClass* walk = static_cast<FakeClass*>(klass); walk != nullptr; walk = walk->parent)
            if (walk == stop || !walk->generic)
                return static_cast<void*>(walk);
        return stop;
    },
    [](const char* name, void* klass, void* stop) -> void* {
        ++s_Searches;
        for (FakeClass* walk = static_cast<FakeClass*>(klass); walk != nullptr && walk != stop; walk = walk->parent)
            for (const std::string& method : walk->methods)
                if (method == name)
                    return const_cast<std::string*>(&method);
        return nullptr;
    },
};

class ScriptCallbackCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetPlayableScriptServices(&kScriptServices);
        manager = GetDirectorManager();
        manager->ClearScriptCallbacks();
        generation = manager->GetScriptCallbackGeneration();
    }
    void TearDown() override
    {
        manager->ClearScriptCallbacks();
        SetPlayableScriptServices(nullptr);
    }
    DirectorManager* manager = nullptr;
    uint32_t generation = 0;
};

// A generic class maps to its closed, non-generic base (Base): methods of the generic classes
// below it are not searched, nor is anything of the behaviour class itself.
TEST_F(ScriptCallbackCacheTest, IndicesRecordsAndTheLookupRules)
{
    const int16_t leaf = manager->GetScriptCallbacksIndex(&s_Leaf);
    EXPECT_EQ(leaf, int16_t(generation | (1 << 2)));
    const PlayableScriptCallbacks* record = manager->GetScriptCallbacks(leaf);
    for (int slot = 0; slot < kPlayableCallbackCount; ++slot)
        EXPECT_EQ(record->methods[slot] != nullptr, slot == kPlayableCallbackOnGraphStop) << slot;

    const int searches = s_Searches;
    EXPECT_EQ(manager->GetScriptCallbacksIndex(&s_Base), leaf) << "the key class was mapped";
    EXPECT_EQ(manager->GetScriptCallbacksIndex(&s_Leaf), leaf) << "the generic class resolves to it again";
    EXPECT_EQ(s_Searches, searches) << "no new method search";

    EXPECT_EQ(manager->GetScriptCallbacksIndex(&s_Plain), kNoScriptCallbacks) << "PlayableBehaviour's own methods do not count";
    const int16_t other = manager->GetScriptCallbacksIndex(&s_Third);
    EXPECT_EQ(other, int16_t(generation | (2 << 2))) << "the class without callbacks took no record";
    const PlayableScriptCallbacks* otherRecord = manager->GetScriptCallbacks(other);
    EXPECT_NE(otherRecord->methods[kPlayableCallbackPrepareData], nullptr);
    EXPECT_NE(otherRecord->methods[kPlayableCallbackOnPlayableCreate], nullptr);
    EXPECT_NE(otherRecord->methods[kPlayableCallbackOnPlayableDestroy], nullptr);
    EXPECT_EQ(otherRecord->methods[kPlayableCallbackPrepareFrame], nullptr);

    // Indices that name nothing current give the empty record.
    for (int16_t index :
         {int16_t(0), int16_t(-5), kNoScriptCallbacks, int16_t(generation | (9 << 2)), int16_t(((generation + 1) & 3) | (1 << 2))})
        for (void* method : manager->GetScriptCallbacks(index)->methods)
            EXPECT_EQ(method, nullptr) << index;
}

// After a clear an old index is stale even when a new record sits in its slot, until four
// clears bring its generation back.
TEST_F(ScriptCallbackCacheTest, ClearsMakeOldIndicesStaleForFourGenerations)
{
    const int16_t old = manager->GetScriptCallbacksIndex(&s_Base);
    for (int clear = 1; clear <= 4; ++clear)
    {
        manager->ClearScriptCallbacks();
        const int16_t fresh = manager->GetScriptCallbacksIndex(&s_Third);
        EXPECT_EQ(fresh >> 2, old >> 2) << "the same slot";
        const bool current = clear == 4;
        EXPECT_EQ(manager->GetScriptCallbacks(old) == manager->GetScriptCallbacks(fresh), current) << clear;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
