/*
 * Drives playable graphs through the phases of a frame. Requests to play, stop or destroy a graph
 * go onto a shared lock-free stack, and a drain later applies them, moves graphs between the
 * playing and stopped lists and rebuilds the per-phase lists from the playing one. Each phase slot
 * drains first, then evaluates its graphs (native-only ones through jobs, the rest on the calling
 * thread) and runs the outputs' phase callbacks. BeginFrame and SampleFixedTime have to sample the
 * clocks before the phases that read them. A separate cache maps script classes to their callback
 * methods.
 */
#include "Runtime/Director/DirectorManager.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Director/PlayablePorts.h"

namespace morix
{
namespace
{
constexpr size_t kWarmPlayableNodes = 128;
// Evaluating a graph during a drain can queue further commands, so the number of passes is capped
// to keep a graph that requeues itself from holding up the frame.
constexpr int kMaxDrainPasses = 10;

constinit UpCallSlot<const DirectorFrameServices*> s_FrameServices;
constinit UpCallSlot<const PlayableScriptServices*> s_ScriptServices;

// The names in the order they are looked up (not the slot order).
struct CallbackName
{
    const char* name;
    PlayableScriptCallbackSlot slot;
};
constexpr CallbackName kCallbackLookups[] = {
    {"PrepareData", kPlayableCallbackPrepareData},
    {"PrepareFrame", kPlayableCallbackPrepareFrame},
    {"ProcessFrame", kPlayableCallbackProcessFrame},
    {"OnPlayableCreate", kPlayableCallbackOnPlayableCreate},
    {"OnPlayableDestroy", kPlayableCallbackOnPlayableDestroy},
    {"OnBehaviourDelay", kPlayableCallbackOnBehaviourDelay},
    {"OnBehaviourPlay", kPlayableCallbackOnBehaviourPlay},
    {"OnBehaviourPause", kPlayableCallbackOnBehaviourPause},
    {"OnGraphStart", kPlayableCallbackOnGraphStart},
    {"OnGraphStop", kPlayableCallbackOnGraphStop},
};
// Catches a slot added without a lookup name, which GetScriptCallbacksIndex would otherwise leave
// unsearched.
static_assert(sizeof(kCallbackLookups) / sizeof(kCallbackLookups[0]) == kPlayableCallbackCount);

void ClearScriptCallbacksOfManager()
{
    // The engine callbacks are plain functions without a context argument, so they go through the
    // global, which is null before creation and during destruction.
    if (DirectorManager* manager = GetDirectorManager())
        manager->ClearScriptCallbacks();
}
void ResetFrameTimesOfManager()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->ResetFrameTimes();
}
DirectorManager* s_Manager = nullptr;

struct alignas(16) QueuedCommand
{
    // Must stay the first member: TakeQueuedCommands casts the popped node's address straight back
    // to the command.
    LockFreeNode link;
    PlayableGraph* graph;
    uint64_t kind;
};
LockFreeStack s_CommandQueue;

// Resolves the handle when the command is queued, so a handle without a graph queues nothing. The
// command carries the raw graph pointer, which is why QueueDestroy can cut the handle off and
// still have the graph destroyed by a later drain.
void PushCommand(const PlayableGraphHandle& handle, GraphCommandKind kind)
{
    PlayableGraph* graph = PlayableGraph::FromHandle(handle);
    if (graph == nullptr)
        return;
    // Ownership passes to the queue; TakeQueuedCommands frees the block and must use the same
    // memory label.
    void* memory = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(QueuedCommand), 16);
    if (memory == nullptr)
        return;
    QueuedCommand* command = static_cast<QueuedCommand*>(memory);
    command->link.next = nullptr;
    command->graph = graph;
    command->kind = static_cast<uint64_t>(kind);
    s_CommandQueue.Push(&command->link);
}

void CreateDirectorManager(void*)
{
    if (s_Manager == nullptr)
        s_Manager = MORIX_NEW(DirectorManager, kMemDirector);
}

void DestroyDirectorManager(void*)
{
    if (s_Manager == nullptr)
        return;
    DirectorManager* manager = s_Manager;
    // Cleared before the delete, so anything that asks for the manager while it is being torn down
    // gets null instead of a half-destroyed object.
    s_Manager = nullptr;
    MORIX_DELETE(manager, kMemDirector);
}

RegisterRuntimeInitializeAndCleanup s_ManagerRegistration(CreateDirectorManager, DestroyDirectorManager, kRuntimeInitializeOrderDefault);

template<class F>
float Read(F function)
{
    return function != nullptr ? function() : 0.0f;
}

// Adds whole samples and a fraction to a clock, carrying a fraction above 1.
void AddToClock(uint64_t& clock, double& fraction, double amount)
{
    // Splits the amount so the clock stays a whole sample count. With clock 100, fraction 0.7 and
    // amount 2.5, the clock goes to 102 and the fraction to 1.2, which carries: 103 and 0.2. The
    // amount must not be negative, since the whole part is converted to an unsigned type.
    const double whole = std::floor(amount);
    clock += static_cast<uint64_t>(whole);
    fraction += amount - whole;
    if (fraction > 1.0)
    {
        clock += 1;
        fraction -= std::floor(fraction);
    }
}
} // namespace

void SetDirectorFrameServices(const DirectorFrameServices* services) { s_FrameServices.Set(services); }
void SetPlayableScriptServices(const PlayableScriptServices* services) { s_ScriptServices.Set(services); }
const PlayableScriptServices* GetPlayableScriptServices() { return s_ScriptServices.Get(); }
const DirectorFrameServices* GetDirectorFrameServices() { return s_FrameServices.Get(); }
DirectorManager* GetDirectorManager() { return s_Manager; }

// Takes the game times as given and, for the frame time only, derives two clocks from the audio
// clock. The expected clock advances by frame time and jumps when it strays too far; the smooth
// clock advances by frame time and is steered gently towards the audio clock.
void DirectorFrameTime::Sample(bool isFixed, float delta, float unscaledDelta, float scale, const DirectorFrameServices* services)
{
    timeScale = scale;
    deltaTime = delta;
    unscaledDeltaTime = unscaledDelta;
    // Fixed steps use only the game times, so their audio clock fields are left as they were.
    if (isFixed)
        return;
    if (services == nullptr || services->getDSPClock == nullptr || (services->hasAudioClock != nullptr && !services->hasAudioClock()))
    {
        // Without an audio clock nothing may remain from an earlier one; Reset also drops the
        // cached rate and buffer length, so both are queried again when audio returns.
        Reset();
        return;
    }
    // The rate and the buffer length are each asked for only while zero, and then kept until the
    // next Reset.
    if (sampleRate == 0 && services->getOutputSampleRate != nullptr)
        sampleRate = services->getOutputSampleRate();
    if (dspBufferLength == 0 && services->getDSPBufferLength != nullptr)
        dspBufferLength = services->getDSPBufferLength();
    const uint64_t dsp = services->getDSPClock();
    // Makes the first sample look like an unmoved clock, so no drift is computed from it.
    if (lastDspClock == 0)
        lastDspClock = dsp;
    // Unscaled time is used because audio does not follow the time scale. At 48000 samples per
    // second, a delta of 0.03125 s advances 1500 samples.
    double advance = static_cast<double>(sampleRate) * static_cast<double>(unscaledDelta);
    AddToClock(expectedClock, expectedFraction, advance);
    // Subtracting the smaller from the larger avoids unsigned wrap-around. With a buffer of 1024
    // samples the expected clock may be up to 2048 away before it is set to the audio clock, which
    // also happens on a first sample where the audio clock is already far from zero.
    const uint64_t distance = dsp > expectedClock ? dsp - expectedClock : expectedClock - dsp;
    if (distance > 2 * static_cast<uint64_t>(dspBufferLength))
    {
        expectedClock = dsp;
        expectedFraction = 0.0;
    }
    // Zero means not started. The smooth clock then begins at the audio clock with no advance, so
    // the first sample reports a dspDeltaTime of 0.
    if (smoothClock == 0)
    {
        smoothFraction = 0.0;
        drift = 0.0;
        advance = 0.0;
        smoothClock = dsp;
    }
    // Updated only when the audio clock has moved, as a repeated reading would look like lag. The
    // casts turn the unsigned difference into a signed one, so an audio clock behind the smooth
    // one gives a negative gap. Half the new gap joins half the old drift: a gap of 100 and a
    // drift of 40 give 70.
    if (dsp != lastDspClock)
        drift = 0.5 * static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(dsp - smoothClock))) + 0.5 * drift;
    double step = advance;
    // Drift within half a buffer is ignored. Beyond it, a part proportional to the frame time is
    // corrected: with a 1024-sample buffer, a drift of 800 and a delta of 0.03125 s, 12.5 samples
    // are added, turning a step of 1500 into 1512.5.
    if (std::fabs(drift) > static_cast<double>(dspBufferLength / 2))
        step += drift * static_cast<double>(unscaledDelta) * 0.5;
    // A strong negative drift could make the step negative; the clamp keeps the smooth clock from
    // running backwards and meets AddToClock's precondition.
    step = step > 0.0 ? step : 0.0;
    AddToClock(smoothClock, smoothFraction, step);
    lastDspClock = dsp;
    dspDeltaTime = sampleRate != 0 ? static_cast<float>(step / static_cast<double>(sampleRate)) : 0.0f;
}

// Clears only what comes from the audio clock; the game times and the time scale keep their last
// sampled values.
void DirectorFrameTime::Reset()
{
    dspDeltaTime = 0.0f;
    smoothClock = 0;
    smoothFraction = 0.0;
    drift = 0.0;
    expectedClock = 0;
    expectedFraction = 0.0;
    sampleRate = 0;
    dspBufferLength = 0;
    lastDspClock = 0;
}

// Each list of arrays has one entry per phase, so adding a phase means adding an entry to all
// three initialisers to give its array the director's memory label.
DirectorManager::DirectorManager()
    : m_JobSafeGraphs{dynamic_array<PhaseGraphEntry>(kMemDirector), dynamic_array<PhaseGraphEntry>(kMemDirector),
                      dynamic_array<PhaseGraphEntry>(kMemDirector), dynamic_array<PhaseGraphEntry>(kMemDirector),
                      dynamic_array<PhaseGraphEntry>(kMemDirector), dynamic_array<PhaseGraphEntry>(kMemDirector),
                      dynamic_array<PhaseGraphEntry>(kMemDirector)},
      m_MainThreadGraphs{dynamic_array<PhaseGraphEntry>(kMemDirector), dynamic_array<PhaseGraphEntry>(kMemDirector),
                         dynamic_array<PhaseGraphEntry>(kMemDirector), dynamic_array<PhaseGraphEntry>(kMemDirector),
                         dynamic_array<PhaseGraphEntry>(kMemDirector), dynamic_array<PhaseGraphEntry>(kMemDirector),
                         dynamic_array<PhaseGraphEntry>(kMemDirector)},
      m_PhaseCallbacks{dynamic_array<PhaseCallbackEntry>(kMemDirector), dynamic_array<PhaseCallbackEntry>(kMemDirector),
                       dynamic_array<PhaseCallbackEntry>(kMemDirector), dynamic_array<PhaseCallbackEntry>(kMemDirector),
                       dynamic_array<PhaseCallbackEntry>(kMemDirector), dynamic_array<PhaseCallbackEntry>(kMemDirector),
                       dynamic_array<PhaseCallbackEntry>(kMemDirector)},
      m_RetiredOutputArrays(kMemDirector), m_PendingEvaluations(kMemDirector), m_ScriptCallbackMap(kMemDirector),
      m_ScriptCallbackRecords(kMemDirector)
{
    Initialize();
}

// Prepares the shared port and handle node pools before graphs can be made, then hooks the manager
// into the engine callbacks. Each registration here needs its counterpart in the destructor.
void DirectorManager::Initialize()
{
    PlayablePortsPool::Reset();
    m_PendingEvaluations.reserve(10);
    FillPlayableHandleNodePool(PlayableHandleNodeKind::Playable, kWarmPlayableNodes);
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.cleanupBeforeObjects.RegisterUnique(&ClearScriptCallbacksOfManager);
    callbacks.cleanupAfterObjects.RegisterUnique(&ClearScriptCallbacksOfManager);
    callbacks.directorEventB.RegisterUnique(&ClearScriptCallbacksOfManager);
    callbacks.directorEventA.RegisterUnique(&ResetFrameTimesOfManager);
    m_EmptyCallbacks = PlayableScriptCallbacks{};
    m_ScriptCallbackGeneration = 0;
    m_Paused = false;
    m_Draining = false;
}

// Unhooks the engine callbacks first, then deletes the graphs, and frees the port and node pools
// last, since graphs may still return ports and nodes to them while they are deleted.
DirectorManager::~DirectorManager()
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.cleanupBeforeObjects.Unregister(&ClearScriptCallbacksOfManager);
    callbacks.cleanupAfterObjects.Unregister(&ClearScriptCallbacksOfManager);
    callbacks.directorEventB.Unregister(&ClearScriptCallbacksOfManager);
    callbacks.directorEventA.Unregister(&ResetFrameTimesOfManager);
    // Graphs still alive at shutdown go with the manager (their commands first).
    dynamic_array<GraphCommand> commands(kMemTempAlloc);
    // Taking the commands also frees their memory. Only Destroy is honoured here: the graph leaves
    // its list before deletion so the loop over both lists does not meet it again. Other commands
    // no longer matter.
    TakeQueuedCommands(commands);
    for (const GraphCommand& command : commands)
        if (command.kind == GraphCommandKind::Destroy)
            command.graph->GetDirectorListNode().RemoveFromList(), MORIX_DELETE(command.graph, kMemDirector);
    ClearPhaseLists();
    ReleaseRetiredOutputArrays();
    // The inner loop relies on a graph's destruction unlinking its node; otherwise the list would
    // never become empty.
    for (IntrusiveList<PlayableGraphListNode>* list : {&m_PlayingGraphs, &m_StoppedGraphs})
        while (!list->IsEmpty())
            MORIX_DELETE(list->First()->graph, kMemDirector);
    PlayablePortsPool::FreeAll();
    FreePooledPlayableHandleNodes();
}

// A new graph starts in the stopped list and takes no part in any phase until a Play command has
// been drained. Returns null when the allocation fails.
PlayableGraph* DirectorManager::CreateGraph()
{
    PlayableGraph* graph = MORIX_NEW(PlayableGraph, kMemDirector);
    if (graph != nullptr)
        m_StoppedGraphs.PushBack(graph->GetDirectorListNode());
    return graph;
}

PlayableGraphHandle DirectorManager::CreateGraphHandle()
{
    PlayableGraph* graph = CreateGraph();
    return graph != nullptr ? graph->GetHandle() : kNullPlayableGraphHandle;
}

// These only record a request; list membership and outputs change at the next drain.
void DirectorManager::QueuePlay(const PlayableGraphHandle& graph) { PushCommand(graph, GraphCommandKind::Play); }
void DirectorManager::QueueStop(const PlayableGraphHandle& graph) { PushCommand(graph, GraphCommandKind::Stop); }
void DirectorManager::QueueClearNativeOnly(const PlayableGraphHandle& graph) { PushCommand(graph, GraphCommandKind::ClearNativeOnly); }
void DirectorManager::QueueRecomputeNativeOnly(const PlayableGraphHandle& graph)
{
    PushCommand(graph, GraphCommandKind::RecomputeNativeOnly);
}

// Makes the graph unreachable through its handle at once, while the object itself lives on until a
// drain deletes it. A second call with the same handle finds no graph and does nothing.
void DirectorManager::QueueDestroy(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = PlayableGraph::FromHandle(handle);
    if (graph == nullptr)
        return;
    graph->SetResolver(nullptr);
    // Has to come before the handle is invalidated, because PushCommand resolves the same handle
    // again.
    PushCommand(handle, GraphCommandKind::Destroy);
    ++handle.node->version;
    handle.node->target = nullptr;
    graph->ForgetHandleNode();
}

// Empties the shared stack in one step and frees each command after copying it out. The stack
// hands back the newest command first, so the array is in reverse order of queuing and callers
// that care about order must walk it from the end.
void DirectorManager::TakeQueuedCommands(dynamic_array<GraphCommand>& commands)
{
    commands.resize_uninitialized(0);
    LockFreeNode* node = s_CommandQueue.PopAll();
    while (node != nullptr)
    {
        // Read before the command is freed, as the link lives inside that same block.
        LockFreeNode* next = node->GetNext();
        QueuedCommand* command = reinterpret_cast<QueuedCommand*>(node);
        commands.push_back(GraphCommand{command->graph, static_cast<GraphCommandKind>(command->kind)});
        MORIX_FREE(kMemTempJobAlloc, command);
        node = next;
    }
}

// Applies queued commands in passes, since evaluating outputs can queue more. m_Draining stays set
// throughout, so calls made from inside do not start a nested drain.
void DirectorManager::ProcessPendingCommands()
{
    m_Draining = true;
    bool changed = false;
    dynamic_array<GraphCommand> commands(kMemTempAlloc);
    TakeQueuedCommands(commands);
    for (int pass = 0; pass < kMaxDrainPasses && !commands.empty(); ++pass)
    {
        // Runs from the end to restore queuing order: Play followed by Stop arrives as Stop, Play
        // and is applied as Play, then Stop, leaving the graph stopped.
        for (size_t i = commands.size(); i-- > 0;)
        {
            PlayableGraph& graph = *commands[i].graph;
            graph.AdvanceFrameId();
            switch (commands[i].kind)
            {
                case GraphCommandKind::Play:
                    // The graph is in neither list while its outputs are evaluated. Playing a
                    // graph that already plays moves it to the back, and so to the end of its
                    // phase's evaluation order.
                    graph.GetDirectorListNode().RemoveFromList();
                    graph.EvaluateOutputs(PlayableEvaluationType::Play, 0, 0, false, 0.0);
                    m_PlayingGraphs.PushBack(graph.GetDirectorListNode());
                    changed = true;
                    break;
                case GraphCommandKind::Stop:
                    graph.GetDirectorListNode().RemoveFromList();
                    graph.EvaluateOutputs(PlayableEvaluationType::Stop, 0, 0, false, 0.0);
                    m_StoppedGraphs.PushBack(graph.GetDirectorListNode());
                    changed = true;
                    break;
                case GraphCommandKind::Destroy:
                    graph.GetDirectorListNode().RemoveFromList();
                    // The outputs get their last evaluation while the playables still exist; only
                    // then are the playables and finally the graph destroyed.
                    graph.EvaluateOutputs(PlayableEvaluationType::Destroy, 0, 0, false, 0.0);
                    graph.DestroyAllPlayables();
                    MORIX_DELETE(&graph, kMemDirector);
                    // Later commands of this pass for the deleted graph are dropped.
                    for (size_t j = 0; j < i; ++j)
                        if (commands[j].graph == &graph)
                            commands[j].kind = static_cast<GraphCommandKind>(-1);
                    changed = true;
                    break;
                case GraphCommandKind::RecomputeNativeOnly:
                {
                    const bool before = graph.IsNativeOnly();
                    graph.RecomputeNativeOnly();
                    // A rebuild is needed only when the flag really flipped, as that decides
                    // between the job-safe and the main-thread list.
                    changed = changed || before != graph.IsNativeOnly();
                    break;
                }
                case GraphCommandKind::ClearNativeOnly:
                    graph.ClearNativeOnly();
                    changed = true;
                    break;
                default:
                    break;
            }
        }
        // Stops before another take on the last pass: commands taken now would be lost, while
        // those left on the stack wait for the next drain.
        if (pass + 1 == kMaxDrainPasses)
            break;
        TakeQueuedCommands(commands);
    }
    // One rebuild covers all passes. The phase lists hold raw graph pointers, so it must happen
    // before they are walked again, or they would still name graphs deleted above.
    if (changed)
        RebuildPhaseLists();
    m_Draining = false;
}

// Does nothing when called from within a drain; the running one picks up new commands in its next
// pass or leaves them for a later drain.
void DirectorManager::ProcessPendingCommandsIfIdle()
{
    if (!m_Draining)
        ProcessPendingCommands();
}

void DirectorManager::ClearPhaseLists()
{
    for (int32_t phase = 0; phase < kDirectorPhaseCount; ++phase)
    {
        m_JobSafeGraphs[phase].clear();
        m_JobSafeGraphs[phase].shrink_to_fit();
        m_MainThreadGraphs[phase].clear();
        m_MainThreadGraphs[phase].shrink_to_fit();
        for (PhaseCallbackEntry& entry : m_PhaseCallbacks[phase])
        {
            // While a phase slot runs, a callback may be reading one of these arrays, so the
            // arrays are set aside and freed when the outermost slot ends.
            if (m_RunningSlots > 0)
                m_RetiredOutputArrays.push_back(entry.outputs);
            else
                MORIX_DELETE(entry.outputs, kMemDirector);
        }
        m_PhaseCallbacks[phase].clear();
        m_PhaseCallbacks[phase].shrink_to_fit();
    }
}

void DirectorManager::ReleaseRetiredOutputArrays()
{
    for (dynamic_array<PlayableOutput*>* outputs : m_RetiredOutputArrays)
        MORIX_DELETE(outputs, kMemDirector);
    m_RetiredOutputArrays.clear();
}

// Builds the lists anew from the playing graphs, in playing order. Anything iterating them across
// a call that may drain must index and re-read the length.
void DirectorManager::RebuildPhaseLists()
{
    ++m_RebuildCount;
    ClearPhaseLists();
    for (PlayableGraphListNode* node = m_PlayingGraphs.First(); node != m_PlayingGraphs.End(); node = node->next)
        AddGraphToPhaseLists(*node->graph);
}

void DirectorManager::AddGraphToPhaseLists(PlayableGraph& graph)
{
    const int32_t phase = graph.GetUpdatePhase();
    // A graph whose phase is out of range is not evaluated by any phase, yet its outputs'
    // callbacks are still collected below.
    if (phase >= 0 && phase < kDirectorPhaseCount)
        (graph.IsNativeOnly() ? m_JobSafeGraphs : m_MainThreadGraphs)[phase].push_back(PhaseGraphEntry{DirectorFrameTime{}, &graph});
    dynamic_array<PhaseCallbackRequest> requests(kMemTempAlloc);
    for (PlayableOutputListNode* node = graph.GetOutputs().First(); node != graph.GetOutputs().End(); node = node->next)
    {
        requests.resize_uninitialized(0);
        node->output->CollectPhaseCallbacks(requests);
        for (const PhaseCallbackRequest& request : requests)
        {
            if (request.phase < 0 || request.phase >= kDirectorPhaseCount)
                continue;
            dynamic_array<PhaseCallbackEntry>& entries = m_PhaseCallbacks[request.phase];
            PhaseCallbackEntry* found = nullptr;
            // Outputs that share a function are grouped into one entry, so the function is called
            // once per phase with all of them. Two outputs asking for f and one for g in the same
            // phase give two entries, holding two outputs and one.
            for (PhaseCallbackEntry& entry : entries)
                if (entry.function == request.function)
                {
                    found = &entry;
                    break;
                }
            if (found == nullptr)
            {
                dynamic_array<PlayableOutput*>* outputs = MORIX_NEW(dynamic_array<PlayableOutput*>, kMemDirector, kMemDynamicArray);
                if (outputs == nullptr)
                    continue;
                entries.push_back(PhaseCallbackEntry{request.function, outputs});
                // Taken after the push, which may have moved the entries.
                found = &entries.back();
            }
            found->outputs->push_back(node->output);
        }
    }
}

// Picks the step by the graph's time mode; a mode not listed gets a step of 0. Graphs on the DSP
// clock receive the smooth clock, which matches dspDeltaTime, and the others receive the expected
// clock.
void DirectorManager::EvaluateGraph(PlayableGraph& graph, const DirectorFrameTime& time, bool nativeOnlyRequest)
{
    double delta = 0.0;
    switch (graph.GetTimeUpdateMode())
    {
        case GraphTimeUpdateMode::GameTime: delta = time.deltaTime; break;
        case GraphTimeUpdateMode::UnscaledGameTime: delta = time.unscaledDeltaTime; break;
        case GraphTimeUpdateMode::DSPClock: delta = time.dspDeltaTime; break;
        default: break;
    }
    const uint64_t clock = graph.GetTimeUpdateMode() == GraphTimeUpdateMode::DSPClock ? time.smoothClock : time.expectedClock;
    graph.EvaluateOutputs(PlayableEvaluationType::Evaluate, clock, time.sampleRate, nativeOnlyRequest, delta);
}

void DirectorManager::EvaluateGraphJob(void* userData, uint32_t index)
{
    DirectorManager& manager = *static_cast<DirectorManager*>(userData);
    // Jobs receive only the manager and an index, so m_JobPhase and each entry's time must be set
    // before submission and the list must not change until the group is synced.
    PhaseGraphEntry& entry = manager.m_JobSafeGraphs[manager.m_JobPhase][index];
    manager.EvaluateGraph(*entry.graph, entry.time, true);
}

void DirectorManager::RunPhase(int32_t phase)
{
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    // Phases 0 and 1 belong to the fixed step, the later ones to the frame.
    const DirectorFrameTime& time = phase < 2 ? m_FixedTime : m_FrameTime;
    dynamic_array<PhaseGraphEntry>& jobSafe = m_JobSafeGraphs[phase];
    if (!jobSafe.empty())
    {
        for (PhaseGraphEntry& entry : jobSafe)
            entry.time = time;
        m_JobPhase = phase;
        // Without job workers (tools, early start-up, a queue shutting down) the same passes
        // run here.
        JobGroupHandle group;
        group.SubmitIterationsOrRunHere(&EvaluateGraphJob, this, static_cast<uint32_t>(jobSafe.size()));
        // The jobs must be finished before script graphs run, since their callbacks may drain and
        // rebuild the list the jobs read from.
        SyncJobGroup(group);
    }
    // By index, the length re-read: a script callback that drains rebuilds these lists.
    for (size_t i = 0; i < m_MainThreadGraphs[phase].size(); ++i)
        EvaluateGraph(*m_MainThreadGraphs[phase][i].graph, time, false);
    // Source changes wait until every graph of the phase has been evaluated, and are then applied
    // on this thread, for job-evaluated graphs too.
    for (size_t i = 0; i < m_JobSafeGraphs[phase].size(); ++i)
        m_JobSafeGraphs[phase][i].graph->ApplyOutputSourceChanges();
    for (size_t i = 0; i < m_MainThreadGraphs[phase].size(); ++i)
        m_MainThreadGraphs[phase][i].graph->ApplyOutputSourceChanges();
}

// Keeps the handle rather than the pointer, so a graph destroyed before EvaluatePendingGraphs runs
// no longer resolves and is skipped.
void DirectorManager::AddPendingEvaluation(const PlayableGraphHandle& graph)
{
    if (PlayableGraph::IsValidHandle(graph))
        m_PendingEvaluations.push_back(graph);
}

bool DirectorManager::WasPlayingAtFrameStart() const
{
    const DirectorFrameServices* services = s_FrameServices.Get();
    // A missing service counts as not playing, which keeps every phase but Render from running.
    return services != nullptr && services->wasPlayingAtFrameStart != nullptr && services->wasPlayingAtFrameStart();
}

// Samples the frame clock and gives graphs of the frame phases a new frame ID. Missing time
// functions read as 0, but a missing time scale reads as 1.
void DirectorManager::BeginFrame()
{
    PlayablePortsPool::TopUp();
    const DirectorFrameServices* services = s_FrameServices.Get();
    if (services != nullptr)
        m_FrameTime.Sample(false, Read(services->getDeltaTime), Read(services->getUnscaledDeltaTime),
                           services->getTimeScale != nullptr ? services->getTimeScale() : 1.0f, services);
    else
        m_FrameTime.Sample(false, 0.0f, 0.0f, 1.0f, nullptr);
    for (int32_t phase = 2; phase < kDirectorPhaseCount; ++phase)
    {
        for (PhaseGraphEntry& entry : m_JobSafeGraphs[phase])
            entry.graph->AdvanceFrameId();
        for (PhaseGraphEntry& entry : m_MainThreadGraphs[phase])
            entry.graph->AdvanceFrameId();
    }
}

// The counterpart for phases 0 and 1, kept apart so that each fixed step gives its graphs a new
// frame ID, however many steps a frame has. Without services the last fixed times stay in place.
void DirectorManager::SampleFixedTime()
{
    const DirectorFrameServices* services = s_FrameServices.Get();
    if (services != nullptr)
        m_FixedTime.Sample(true, Read(services->getFixedDeltaTime), Read(services->getUnscaledDeltaTime),
                           services->getTimeScale != nullptr ? services->getTimeScale() : 1.0f, services);
    for (int32_t phase = 0; phase < 2; ++phase)
    {
        for (PhaseGraphEntry& entry : m_JobSafeGraphs[phase])
            entry.graph->AdvanceFrameId();
        for (PhaseGraphEntry& entry : m_MainThreadGraphs[phase])
            entry.graph->AdvanceFrameId();
    }
}

void DirectorManager::RunPhaseSlot(int32_t phase)
{
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    const DirectorFrameServices* services = s_FrameServices.Get();
    bool runs;
    // Rendering depends on the frame being rendered and the device being valid, not on whether the
    // game was playing.
    if (phase == static_cast<int32_t>(DirectorPhase::Render))
        runs = services != nullptr && services->isFrameRenderingEnabled != nullptr && services->isFrameRenderingEnabled() &&
               services->isDeviceValid != nullptr && services->isDeviceValid();
    else
        runs = WasPlayingAtFrameStart();
    // Counts nested slots, so that output arrays retired by an inner one survive until the
    // outermost has finished.
    ++m_RunningSlots;
    if (runs)
    {
        // Draining first lets a graph whose Play was queued before this slot be evaluated in this
        // very phase.
        if (!m_Draining)
            ProcessPendingCommands();
        RunPhase(phase);
        // By index, the length re-read: a callback may drain and rebuild this very list.
        for (size_t i = 0; i < m_PhaseCallbacks[phase].size(); ++i)
        {
            // Copied because a rebuild inside the callback can free the entry's storage; the
            // outputs array it points to is kept alive by m_RunningSlots.
            const PhaseCallbackEntry entry = m_PhaseCallbacks[phase][i];
            if (entry.function != nullptr)
                entry.function(*entry.outputs);
        }
    }
    // Happens even when the phase itself did not run, so playables awaiting destruction and queued
    // commands do not pile up.
    if (phase == static_cast<int32_t>(DirectorPhase::LateUpdate))
    {
        for (PlayableGraphListNode* node = m_PlayingGraphs.First(); node != m_PlayingGraphs.End(); node = node->next)
            node->graph->DestroyPendingPlayables();
        if (!m_Draining)
            ProcessPendingCommands();
    }
    if (--m_RunningSlots == 0)
        ReleaseRetiredOutputArrays();
}

void DirectorManager::EvaluatePendingGraphs()
{
    // Evaluation may append to this array, so it is walked by index with the handle copied out;
    // graphs added meanwhile are handled in the same loop.
    for (size_t i = 0; i < m_PendingEvaluations.size(); ++i)
    {
        const PlayableGraphHandle handle = m_PendingEvaluations[i];
        PlayableGraph* graph = PlayableGraph::FromHandle(handle);
        // Evaluates with a step of 0, and only if the request flag is still set by now.
        if (graph != nullptr && (graph->GetFlags() & kGraphEvaluationRequested) != 0)
            graph->Evaluate(0.0);
    }
    m_PendingEvaluations.resize_uninitialized(0);
    if (!m_Draining)
        ProcessPendingCommands();
}

void DirectorManager::SetPaused(bool paused)
{
    m_Paused = paused;
    for (PlayableGraphListNode* node = m_PlayingGraphs.First(); node != m_PlayingGraphs.End(); node = node->next)
        node->graph->NotifyPauseChanged(paused);
    // The audio clocks start afresh after a pause, so the time spent paused is not taken for
    // drift.
    if (!paused)
        ResetFrameTimes();
}

// Finds or builds the callback record for a script class and returns a compact index to it.
// Missing services give kNoScriptCallbacks without caching it, so a later call can still succeed.
int16_t DirectorManager::GetScriptCallbacksIndex(void* managedClass)
{
    const PlayableScriptServices* services = s_ScriptServices.Get();
    if (managedClass == nullptr || services == nullptr || services->getParentClass == nullptr ||
        services->findConcreteBaseClass == nullptr || services->findMethodInClassHierarchy == nullptr)
        return kNoScriptCallbacks;
    // The map is sorted by class address, which this binary search depends on.
    auto find = [this](void* key) -> ClassIndex* {
        ClassIndex* first = m_ScriptCallbackMap.begin();
        ClassIndex* last = m_ScriptCallbackMap.end();
        ClassIndex* at = std::lower_bound(first, last, key, [](const ClassIndex& entry, void* k) {
            return reinterpret_cast<uintptr_t>(entry.managedClass) < reinterpret_cast<uintptr_t>(k);
        });
        return at != last && at->managedClass == key ? at : nullptr;
    };
    if (const ClassIndex* known = find(managedClass))
        return known->index;

    // The stop class: PlayableBehaviour when the hierarchy has it, else its topmost class.
    void* behaviour = services->getPlayableBehaviourClass != nullptr ? services->getPlayableBehaviourClass() : nullptr;
    void* stop = managedClass;
    // When no PlayableBehaviour class is known, the comparison never matches and the walk ends at
    // the topmost class.
    for (void* walk = managedClass; walk != nullptr; walk = services->getParentClass(walk))
    {
        stop = walk;
        if (walk == behaviour)
            break;
    }
    void* key = services->findConcreteBaseClass(managedClass, stop);
    if (key == nullptr)
        key = stop;
    // Classes that reduce to the same concrete base share one record, so the second lookup can hit
    // where the first missed.
    if (const ClassIndex* known = find(key))
        return known->index;

    PlayableScriptCallbacks record;
    bool any = false;
    for (const CallbackName& lookup : kCallbackLookups)
    {
        record.methods[lookup.slot] = services->findMethodInClassHierarchy(lookup.name, key, stop);
        any = any || record.methods[lookup.slot] != nullptr;
    }
    int16_t index = kNoScriptCallbacks;
    if (any)
    {
        m_ScriptCallbackRecords.push_back(record);
        // The low two bits hold the generation, the rest the record's position counted from 1. The
        // third record in generation 1 gives 3 << 2 | 1 = 13. Counting from 1 keeps a real index
        // from being 0.
        index = static_cast<int16_t>(m_ScriptCallbackGeneration | (m_ScriptCallbackRecords.size() << 2));
    }
    ClassIndex* at = std::lower_bound(m_ScriptCallbackMap.begin(), m_ScriptCallbackMap.end(), key, [](const ClassIndex& entry, void* k) {
        return reinterpret_cast<uintptr_t>(entry.managedClass) < reinterpret_cast<uintptr_t>(k);
    });
    // Also stores a class without callbacks, so its methods are not searched again. Inserting at
    // the lower bound keeps the map sorted.
    m_ScriptCallbackMap.insert(at, ClassIndex{key, index});
    return index;
}

// Never returns null: an index that is absent, from another generation or out of range yields the
// empty record. For 13, the low bits give generation 1 and (13 >> 2) - 1 gives slot 2. The pointer
// goes stale once records are added or cleared, so it should not be kept.
const PlayableScriptCallbacks* DirectorManager::GetScriptCallbacks(int16_t index) const
{
    if (index == kNoScriptCallbacks || index <= 0)
        return &m_EmptyCallbacks;
    if (static_cast<uint32_t>(index & 3) != m_ScriptCallbackGeneration)
        return &m_EmptyCallbacks;
    const int32_t slot = (index >> 2) - 1;
    if (slot < 0 || static_cast<size_t>(slot) >= m_ScriptCallbackRecords.size())
        return &m_EmptyCallbacks;
    return &m_ScriptCallbackRecords[static_cast<size_t>(slot)];
}

void DirectorManager::ClearScriptCallbacks()
{
    // Commands already queued run first, so the graphs they stop or destroy can still find their
    // script callbacks.
    if (!m_Draining)
        ProcessPendingCommands();
    m_ScriptCallbackMap.clear();
    m_ScriptCallbackMap.shrink_to_fit();
    m_ScriptCallbackRecords.clear();
    m_ScriptCallbackRecords.shrink_to_fit();
    // Moves on to the next of four generations, 3 wrapping to 0, so indices handed out just before
    // the clear resolve to the empty record rather than to a new class's methods.
    m_ScriptCallbackGeneration = (m_ScriptCallbackGeneration + 1) & 3;
}

void DirectorManager::ResetFrameTimes()
{
    m_FrameTime.Reset();
    m_FixedTime.Reset();
}
} // namespace morix
