#pragma once
// DirectorManager: the owner of every PlayableGraph of the player. Graphs are made here
// (CreateGraph) into the stopped list; play, stop and destroy are queued as commands
// (GraphCommandQueue) and applied at the drain points of the frame slots, after which the
// per-phase lists are rebuilt. Ten slots of the frame table reach the manager: the frame start
// (32), the fixed-time sample (39), the seven evaluation phases (42, 47, 62, 64, 66, 75, 92)
// and the queued manual evaluations (67). Each phase evaluates its native-only graphs in
// parallel jobs, then the others on the main thread, then calls the phase callbacks its
// playing outputs asked for, one call per function with all those outputs.
//
// What the manager needs of the layers above (time, the world's play state, rendering, the
// device, the audio clock) comes through DirectorFrameServices, which the player installs.
//
// The three handle-node pools, the ports pool and the command queue are process-wide; the
// manager fills and frees them.
//
// Threads: main thread, except the pushes of commands and node pools (any thread) and the job
// evaluations of native-only graphs inside RunPhase.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Director/PlayableScriptCallbacks.h"

namespace morix
{
enum class DirectorPhase : int32_t
{
    FixedUpdate = 0,
    FixedAfterPhysics = 1,
    Update = 2,
    PreAnimation = 3,
    PostAnimation = 4,
    LateUpdate = 5,
    Render = 6,
};
constexpr int32_t kDirectorPhaseCount = 7;

enum class GraphCommandKind : int32_t
{
    Play = 0,
    Stop = 1,
    Destroy = 2,
    RecomputeNativeOnly = 3,
    ClearNativeOnly = 4,
};

// What the manager reads of the player; any entry may be null (then 0, false).
struct DirectorFrameServices
{
    float (*getDeltaTime)() = nullptr;
    float (*getFixedDeltaTime)() = nullptr;
    float (*getUnscaledDeltaTime)() = nullptr;
    float (*getTimeScale)() = nullptr;
    bool (*wasPlayingAtFrameStart)() = nullptr;
    bool (*isFrameRenderingEnabled)() = nullptr;
    // The current graphics device reports itself ready.
    bool (*isDeviceValid)() = nullptr;
    // The audio output: without getDSPClock there is no audio, and the DSP part stays zero.
    uint64_t (*getDSPClock)() = nullptr;
    uint32_t (*getOutputSampleRate)() = nullptr;
    uint32_t (*getDSPBufferLength)() = nullptr;
    // When set, whether the audio output is there right now (the clock above is read only then).
    bool (*hasAudioClock)() = nullptr;
};
// The record must stay valid until replaced; null removes it.
void SetDirectorFrameServices(const DirectorFrameServices* services);
const DirectorFrameServices* GetDirectorFrameServices();

// The time sample a group of phases evaluates with, and the followed audio clock.
struct DirectorFrameTime
{
    float timeScale = 1.0f;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float dspDeltaTime = 0.0f;
    uint64_t smoothClock = 0;
    double smoothFraction = 0.0;
    double drift = 0.0;
    uint64_t expectedClock = 0;
    double expectedFraction = 0.0;
    uint32_t sampleRate = 0;
    uint32_t dspBufferLength = 0;
    uint64_t lastDspClock = 0;

    // The fixed record stores the times only; the frame record also follows the DSP clock.
    void Sample(bool isFixed, float delta, float unscaledDelta, float scale, const DirectorFrameServices* services);
    // Everything from dspDeltaTime on back to zero.
    void Reset();
};

struct PhaseGraphEntry
{
    DirectorFrameTime time;
    PlayableGraph* graph = nullptr;
};

struct PhaseCallbackEntry
{
    PhaseCallbackFunction function = nullptr;
    dynamic_array<PlayableOutput*>* outputs = nullptr;
};

struct GraphCommand
{
    PlayableGraph* graph;
    GraphCommandKind kind;
};

class DirectorManager
{
public:
    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // Fills the pools (128 playable nodes at version 11), resets the ports pool's counters.
    void Initialize();

    // A new graph in the stopped list.
    PlayableGraph* CreateGraph();
    PlayableGraphHandle CreateGraphHandle();

    // Node pools (Runtime/Director/PlayableHandles.h), usable before and after the manager.
    static PlayableHandleNode* AcquirePlayableNode() { return AcquirePlayableHandleNode(PlayableHandleNodeKind::Playable); }
    static PlayableHandleNode* AcquireGraphNode() { return AcquirePlayableHandleNode(PlayableHandleNodeKind::Graph); }
    static PlayableHandleNode* AcquireOutputNode() { return AcquirePlayableHandleNode(PlayableHandleNodeKind::Output); }
    static void ReleasePlayableNode(PlayableHandleNode* node) { ReleasePlayableHandleNode(PlayableHandleNodeKind::Playable, node); }
    static void ReleaseGraphNode(PlayableHandleNode* node) { ReleasePlayableHandleNode(PlayableHandleNodeKind::Graph, node); }
    static void ReleaseOutputNode(PlayableHandleNode* node) { ReleasePlayableHandleNode(PlayableHandleNodeKind::Output, node); }

    // Commands for valid handles ("TempJobAlloc" records, any thread); invalid ones are dropped.
    static void QueuePlay(const PlayableGraphHandle& graph);
    static void QueueStop(const PlayableGraphHandle& graph);
    static void QueueClearNativeOnly(const PlayableGraphHandle& graph);
    static void QueueRecomputeNativeOnly(const PlayableGraphHandle& graph);
    // Every handle of the graph is invalid at once; the graph is deleted by the next drain.
    static void QueueDestroy(const PlayableGraphHandle& graph);
    // Empties the array and moves the queued commands into it, newest first.
    static void TakeQueuedCommands(dynamic_array<GraphCommand>& commands);

    // The drain: queued commands oldest first, at most 10 passes, one rebuild when anything
    // changed.
    void ProcessPendingCommands();
    void ProcessPendingCommandsIfIdle();
    bool IsDraining() const { return m_Draining; }
    // A slot or a drain is under way: graphs may be walked right now.
    bool IsInPass() const { return m_RunningSlots > 0 || m_Draining; }

    void RebuildPhaseLists();
    void AddGraphToPhaseLists(PlayableGraph& graph);
    void RunPhase(int32_t phase);
    void AddPendingEvaluation(const PlayableGraphHandle& graph);

    // The ten slots.
    void BeginFrame();
    void SampleFixedTime();
    void RunPhaseSlot(int32_t phase);
    void EvaluatePendingGraphs();

    void SetPaused(bool paused);
    bool IsPaused() const { return m_Paused; }
    bool WasPlayingAtFrameStart() const;
    void ResetFrameTimes();

    // The callback cache (Runtime/Director/PlayableScriptCallbacks.h).
    int16_t GetScriptCallbacksIndex(void* managedClass);
    // Never null: the empty record for an index that names nothing current.
    const PlayableScriptCallbacks* GetScriptCallbacks(int16_t index) const;
    // Drains first (unless a drain runs), empties the cache and moves the generation on.
    void ClearScriptCallbacks();
    uint32_t GetScriptCallbackGeneration() const { return m_ScriptCallbackGeneration; }

    const DirectorFrameTime& GetFrameTime() const { return m_FrameTime; }
    const DirectorFrameTime& GetFixedTime() const { return m_FixedTime; }
    const IntrusiveList<PlayableGraphListNode>& GetPlayingGraphs() const { return m_PlayingGraphs; }
    const IntrusiveList<PlayableGraphListNode>& GetStoppedGraphs() const { return m_StoppedGraphs; }
    const dynamic_array<PhaseGraphEntry>& GetJobSafeGraphs(int32_t phase) const { return m_JobSafeGraphs[phase]; }
    const dynamic_array<PhaseGraphEntry>& GetMainThreadGraphs(int32_t phase) const { return m_MainThreadGraphs[phase]; }
    const dynamic_array<PhaseCallbackEntry>& GetPhaseCallbacks(int32_t phase) const { return m_PhaseCallbacks[phase]; }
    // The graphs the manager owns, playing and stopped (a graph queued for destruction counts
    // until the drain deletes it).
    size_t GetGraphCount() const { return m_PlayingGraphs.CountEntries() + m_StoppedGraphs.CountEntries(); }
    // How often the phase lists were rebuilt (the drains' single rebuild shows in it).
    uint64_t GetRebuildCount() const { return m_RebuildCount; }

private:
    void ClearPhaseLists();
    void EvaluateGraph(PlayableGraph& graph, const DirectorFrameTime& time, bool nativeOnlyRequest);
    static void EvaluateGraphJob(void* manager, uint32_t index);
    void ReleaseRetiredOutputArrays();

    DirectorFrameTime m_FrameTime;
    DirectorFrameTime m_FixedTime;
    dynamic_array<PhaseGraphEntry> m_JobSafeGraphs[kDirectorPhaseCount];
    dynamic_array<PhaseGraphEntry> m_MainThreadGraphs[kDirectorPhaseCount];
    dynamic_array<PhaseCallbackEntry> m_PhaseCallbacks[kDirectorPhaseCount];
    // Output arrays of rebuilt callback lists, kept until the running slot returns: a drain
    // inside a phase callback must not free the array the callback is reading.
    dynamic_array<dynamic_array<PlayableOutput*>*> m_RetiredOutputArrays;
    IntrusiveList<PlayableGraphListNode> m_PlayingGraphs;
    IntrusiveList<PlayableGraphListNode> m_StoppedGraphs;
    dynamic_array<PlayableGraphHandle> m_PendingEvaluations;
    struct ClassIndex
    {
        void* managedClass;
        int16_t index;
    };
    // Sorted by class.
    dynamic_array<ClassIndex> m_ScriptCallbackMap;
    dynamic_array<PlayableScriptCallbacks> m_ScriptCallbackRecords;
    PlayableScriptCallbacks m_EmptyCallbacks;
    uint32_t m_ScriptCallbackGeneration = 0;
    uint64_t m_RebuildCount = 0;
    int32_t m_RunningSlots = 0;
    int32_t m_JobPhase = 0;
    bool m_Paused = false;
    bool m_Draining = false;
};

// The one manager (null before start-up and after shutdown).
DirectorManager* GetDirectorManager();
} // namespace morix
