/*
 * Runs the director module in whole player frames and checks when graphs are prepared, when queued
 * destruction takes effect and how a pause reaches playables. The fixture registers the module,
 * takes its callbacks back off the global lists and calls initialize and cleanup itself, so the
 * module's slots are filled only while a test runs. MakePlayingGraph builds a graph around a
 * recording playable whose prepare hook writes to the shared frame log. Tests move the clock with
 * RunFrameAt and compare what TakeLog returns. Play and destroy requests wait for a drain of the
 * manager's commands, so their effects show in a later frame and not at the call.
 */
#include "Modules/Director/DirectorModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Tests/Fixtures/RecordingPlayable.h"
#include "Modules/Director/PlayableDirectorBindings.h"
#include "Player/PlayerPause.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::PhaseOutput;
using test::RecordingPlayable;

// Removes the newest entry from a callback list and returns its function, or null if no entry can
// be read. It is only right directly after the registration it is meant to undo, because it takes
// whatever comes last.
CallbackListBase::AnyFunction TakeLast(CallbackList<void()>& list)
{
    CallbackListBase::Entry entry;
    if (!list.ReadEntry(list.GetCount() - 1, entry))
        return nullptr;
    // The entry holds its function without its real type, so it is cast back to the list's own
    // signature to be unregistered. Callers cast the returned value in the same way before calling
    // it.
    list.Unregister(reinterpret_cast<void (*)()>(entry.function));
    return entry.function;
}

// Put into a fixed-step slot by SetUp, it marks each fixed step in the log so that tests can see
// what is prepared after which step.
void RecordFixedStep() { test::LogFrameEvent("step"); }
void RecordPrepare(RecordingPlayable& playable) { test::LogFrameEvent("prepare " + playable.name); }

// Whole frames with the director module's slots and record installed.
class DirectorFrameTest : public test::FrameTestWorld
{
protected:
    void SetUp() override
    {
        FrameTestWorld::SetUp();
        ModuleCallbackLists& lists = GetModuleCallbackLists();
        RegisterDirectorModule();
        cleanup = reinterpret_cast<void (*)()>(TakeLast(lists.moduleCleanup));
        initialize = reinterpret_cast<void (*)()>(TakeLast(lists.moduleInitialize));
        registerBindings = reinterpret_cast<void (*)()>(TakeLast(lists.moduleRegisterBindings));
        ASSERT_NE(initialize, nullptr);
        initialize();
        // Batch mode is the fixture's default. The phase 6 test switches it off, because that
        // phase needs rendered frames.
        SetBatchMode(true);
        GetPlayerLoopTable().positions[kPlayerLoopNativeInputFixedStep] = &RecordFixedStep;
        // The frame times in the tests are chosen around this step of 0.02 seconds.
        time->SetFixedDeltaTime(0.02f);
        // Fetched after initialize() has run.
        manager = GetDirectorManager();
    }
    void TearDown() override
    {
        // Destruction is only queued here. No further frame will drain the queue, so the commands
        // are processed by hand below, before cleanup() takes the module down.
        for (PlayableGraph* graph : graphs)
            DirectorManager::QueueDestroy(graph->GetHandle());
        {
            test::LogCapture quiet;
            manager->ProcessPendingCommands();
        }
        cleanup();
        EXPECT_EQ(GetDirectorFrameServices(), nullptr);
        EXPECT_EQ(GetPlayerLoopTable().positions[kPlayerLoopDirectorEvaluationPhase2], nullptr);
        FrameTestWorld::TearDown();
    }

    // Builds a graph whose one output reads from one recording playable, then requests play. The
    // graph takes over the playable and the output, so the returned pointer must not be used once
    // the graph is destroyed.
    RecordingPlayable* MakePlayingGraph(const char* name, int32_t phase)
    {
        PlayableGraph* graph = manager->CreateGraph();
        graphs.push_back(graph);
        RecordingPlayable* playable = MORIX_NEW(RecordingPlayable, kMemDirector, name);
        playable->onPrepare = &RecordPrepare;
        graph->AddPlayable(*playable);
        PhaseOutput* output = MORIX_NEW(PhaseOutput, kMemDirector, graph, -1, nullptr);
        graph->AddOutput(*output);
        output->SetSourcePlayable(playable);
        graph->SetTimeUpdateMode(GraphTimeUpdateMode::GameTime);
        graph->SetUpdatePhase(phase);
        graph->Play();
        return playable;
    }

    void (*initialize)() = nullptr;
    void (*cleanup)() = nullptr;
    void (*registerBindings)() = nullptr;
    DirectorManager* manager = nullptr;
    // Graphs that TearDown still has to destroy. It calls GetHandle on each, so a test that
    // destroys one itself must take it out first.
    std::vector<PlayableGraph*> graphs;
};

// The play command waits for the first drain of a frame; from then on a phase-0 graph is
// prepared once per fixed step (none, one or two a frame) and an Update graph once a frame.
// The module's binding callback is the director's internal calls, run after the binding registrars.
TEST_F(DirectorFrameTest, TheModuleRegistersThePlayableDirectorsCalls) { EXPECT_EQ(registerBindings, &RegisterPlayableDirectorBindings); }

TEST_F(DirectorFrameTest, PhasesRunFromTheirSlotsAndTheFixedPhaseOncePerStep)
{
    RunFrameAt(0.0);
    RunFrameAt(0.0);
    RecordingPlayable* fixed = MakePlayingGraph("fixed", 0);
    RecordingPlayable* update = MakePlayingGraph("update", 2);
    // Drops what was logged so far, so that the next comparison sees one frame only.
    TakeLog();
    RunFrameAt(0.01);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"limit 1000", "prepare update"})) << "no fixed step is due";
    RunFrameAt(0.03);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"limit 1000", "step", "prepare fixed", "prepare update"}));
    // Steps fall due every 0.02 seconds: the one at 0.02 ran in the frame at 0.03, and those at
    // 0.04 and 0.06 both run in this frame. Each is followed by its own preparation of the fixed
    // graph, while the Update graph is prepared once, after them.
    RunFrameAt(0.07);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"limit 1000", "step", "prepare fixed", "step", "prepare fixed", "prepare update"}));
    EXPECT_NEAR(fixed->GetTime(), 0.06, 1e-6) << "three fixed deltas";
    EXPECT_GT(update->GetTime(), 0.0);
}

// Phase 6 runs only while the device reports itself ready (and frames are rendered).
TEST_F(DirectorFrameTest, RenderPhaseFollowsTheDeviceState)
{
    SetBatchMode(false);
    RunFrameAt(0.0);
    RecordingPlayable* render = MakePlayingGraph("render", 6);
    // TakeLog empties the log, so each call counts only the preparations since the call before and
    // belongs after a single frame.
    auto prepares = [this] {
        std::vector<std::string> log = TakeLog();
        return std::count(log.begin(), log.end(), "prepare render");
    };
    RunFrameAt(0.02);
    EXPECT_EQ(prepares(), 1);
    device.valid = false;
    device.recovers = false;
    RunFrameAt(0.04);
    EXPECT_EQ(prepares(), 0);
    device.valid = true;
    RunFrameAt(0.06);
    EXPECT_EQ(prepares(), 1);
    // The total agrees with the frames at 0.02 and 0.06; the one at 0.04, with the device invalid,
    // added nothing.
    EXPECT_EQ(render->prepared, 2);
}

// A destroyed playable is deleted at the end of its frame (slot 75), a destroyed graph at the
// first drain of the next frame; pausing the player reaches the playing graphs' playables.
TEST_F(DirectorFrameTest, DeferredDestructionAndPauseInRealFrames)
{
    RunFrameAt(0.0);
    RecordingPlayable* playable = MakePlayingGraph("kept", 2);
    PlayableGraph* graph = graphs.back();
    // Connected below to the playable that feeds the output, which is how the frame's preparation
    // reaches it.
    RecordingPlayable* doomed = MORIX_NEW(RecordingPlayable, kMemDirector, "doomed");
    graph->AddPlayable(*doomed);
    ASSERT_TRUE(Playable::Connect(doomed, 0, playable, -1));
    RunFrameAt(0.02);
    EXPECT_EQ(doomed->prepared, 1);
    const PlayableHandle doomedHandle = doomed->GetHandle();
    graph->DestroyPlayable(doomedHandle);
    EXPECT_TRUE(doomedHandle.IsValid()) << "kept until the end of the frame";
    // The frame at 0.04 runs through to its end, where the deletion happens. Only the kept
    // playable is left in the graph.
    RunFrameAt(0.04);
    EXPECT_FALSE(doomedHandle.IsValid());
    EXPECT_EQ(graph->GetPlayableCount(), 1u);

    // No frame runs between the pause calls and the checks, so playables must be told during the
    // call itself.
    engine::SetPlayerPause(kPlayerPaused, false);
    EXPECT_EQ(playable->pauses, std::vector<bool>{true});
    engine::SetPlayerPause(kPlayerRunning, false);
    EXPECT_EQ(playable->pauses, (std::vector<bool>{true, false}));

    const PlayableGraphHandle handle = graph->GetHandle();
    DirectorManager::QueueDestroy(handle);
    // The graph is already queued for destruction and will be gone after the next frame. Leaving
    // its pointer here would make TearDown read a freed graph.
    graphs.clear();
    TakeLog();
    RunFrameAt(0.06);
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "prepare kept"), 0) << "the destroy applied before the phase evaluated it";
    EXPECT_TRUE(manager->GetPlayingGraphs().IsEmpty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
