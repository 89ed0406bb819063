#pragma once
// PlayableGraph: the owner of a set of playables and outputs, in two lists in the order they
// were added; the unit that is played, stopped, evaluated and destroyed. Scripts name it
// through its handle. Graphs are made and deleted only by the DirectorManager
// (DirectorManager::CreateGraph, DirectorManager::QueueDestroy), which keeps every graph in its
// playing or stopped list.
//
// Playables are never deleted inside an evaluation: destroying one disconnects it at once, flags
// it and queues it; DestroyPendingPlayables deletes the queued ones at the end of the frame.
//
// Playables made through NewPlayable live in blocks the graph recycles: deleting one runs its
// destructor and keeps the block, with its handle node (version moved on, so the old handles stay
// invalid) and its ports record, on a free list of its size; the next playable of that size takes
// all three. Each list
// keeps a bounded number of blocks; the graph's destruction frees them all.
//
// Threads: main thread; the director may evaluate a native-only graph in a job (one job per
// graph), between phases nothing else touches it.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Director/PlayableOutput.h"

namespace morix
{
class PlayableGraph;

// A graph's membership in one of the director manager's lists.
struct PlayableGraphListNode : IntrusiveListLinks<PlayableGraphListNode>
{
    PlayableGraph* graph = nullptr;
};

enum PlayableGraphFlag : uint8_t
{
    kGraphPlaying = 1u << 0,
    kGraphEvaluationRequested = 1u << 1,
    kGraphNativeOnly = 1u << 2,
    kGraphTopologyDirty = 1u << 3,
};

enum class GraphTimeUpdateMode : int32_t
{
    DSPClock = 0,
    GameTime = 1,
    UnscaledGameTime = 2,
    Manual = 3,
};

constexpr uint64_t kPlayableGraphFirstFrameId = 0xDEADBEEFull;

class PlayableGraph
{
public:
    // Only the director manager makes graphs (DirectorManager::CreateGraph).
    PlayableGraph();
    // Playables and outputs must be gone already (DestroyAllPlayables); gives the handle node
    // back.
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    PlayableGraphHandle GetHandle();
    // The node is set and its version is the handle's.
    static bool IsValidHandle(const PlayableGraphHandle& handle)
    {
        return handle.node != nullptr && handle.node->version == handle.version;
    }
    // The graph a valid handle names, else null.
    static PlayableGraph* FromHandle(const PlayableGraphHandle& handle);
    // After DirectorManager::QueueDestroy: the node is no longer this graph's.
    void ForgetHandleNode() { m_HandleNodeRevoked = true; }

    // Links the playable at the end of the playable list, counts it, marks the topology dirty
    // and sets the playable's graph. The graph owns it from then on.
    void AddPlayable(Playable& playable);
    // A new playable of class T added to the graph (AddPlayable), in a recycled block of its size
    // when the graph keeps one (label "Director", 16-byte aligned); null when memory runs out. A
    // playable with script callbacks takes the graph out of job evaluation.
    template<class T, class... Args>
    T* NewPlayable(Args&&... arguments);
    // Links the output at the end of the output list; the graph owns it from then on.
    void AddOutput(PlayableOutput& output);
    void SetTopologyDirty() { m_Flags = static_cast<uint8_t>(m_Flags | kGraphTopologyDirty); }

    int32_t GetRootPlayableCount();
    PlayableHandle GetRootPlayable(int32_t index);

    void DestroyPlayable(const PlayableHandle& handle);
    void DestroySubgraph(const PlayableHandle& handle);
    void DestroyPendingPlayables();
    void DestroyAllPlayables();
    void DestroyOutput(const PlayableOutputHandle& handle);
    void DestroyAllOutputs();

    int32_t GetOutputCount() const;
    // The index-th output in list order (an index of 0 or below gives the first); null past the end.
    PlayableOutput* GetOutput(int32_t index) const;
    int32_t GetOutputCountByType(int32_t type) const;
    PlayableOutput* GetOutputByType(int32_t type, int32_t index) const;
    void ApplyOutputSourceChanges();

    void Play();
    void Stop();
    bool IsPlaying() const;
    bool IsDone() const;
    void SetTimeUpdateMode(GraphTimeUpdateMode mode);
    GraphTimeUpdateMode GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    void SetUpdatePhase(int32_t phase);
    int32_t GetUpdatePhase() const { return m_UpdatePhase; }
    void SetResolver(void* scriptObject);
    void* GetResolver() const { return ManagedObjectHandle::GetScriptObject(m_Resolver); }

    // The graph stops being evaluated in jobs (a playable with script callbacks joined it).
    void MarkHasScriptPlayables();
    void RecomputeNativeOnly();
    void RequestRecomputeNativeOnly();
    void ClearNativeOnly() { m_Flags = static_cast<uint8_t>(m_Flags & ~kGraphNativeOnly); }
    void NotifyPauseChanged(bool paused);

    // One PrepareFrame pass over every output.
    void EvaluateOutputs(PlayableEvaluationType type, uint64_t dspClock, uint32_t dspSampleRate, bool nativeOnlyRequest, double deltaTime);
    // The manual evaluation: a pass, the outputs' phase callbacks in phase order, pending
    // playables deleted.
    void Evaluate(double deltaTime);
    void RequestEvaluation();
    void ClearEvaluationRequested() { m_Flags = static_cast<uint8_t>(m_Flags & ~kGraphEvaluationRequested); }

    bool IsNativeOnly() const { return (m_Flags & kGraphNativeOnly) != 0; }
    bool IsTopologyDirty() const { return (m_Flags & kGraphTopologyDirty) != 0; }
    uint8_t GetFlags() const { return m_Flags; }
    bool IsEvaluating() const { return m_Evaluating; }
    void SetEvaluating(bool evaluating) { m_Evaluating = evaluating; }
    uint64_t GetFrameId() const { return m_FrameId; }
    void AdvanceFrameId(uint64_t steps = 1) { m_FrameId += steps; }
    double GetLastDelta() const { return m_LastDelta; }
    size_t GetPlayableCount() const { return static_cast<size_t>(m_PlayableCount); }
    size_t GetPendingDestroyCount() const { return m_PendingDestroy.size(); }
    const IntrusiveList<PlayableListNode>& GetPlayables() const { return m_Playables; }
    const IntrusiveList<PlayableOutputListNode>& GetOutputs() const { return m_Outputs; }
    IntrusiveList<PlayableOutputListNode>& GetOutputs() { return m_Outputs; }
    PlayableGraphListNode& GetDirectorListNode() { return m_DirectorListNode; }

private:
    struct StorageBin
    {
        void* head;
        uint16_t units;
        uint16_t count;
    };
    // A block for a playable of the size (units of 16 bytes, 0 when it is too big to recycle).
    void* AcquirePlayableStorage(size_t size, uint16_t& units, PlayableHandleNode*& node, PlayablePorts*& ports);
    // The playable's destructor, then its block recycled or freed.
    void DeletePlayable(Playable* playable);
    void FreeRecycledStorage();
    void RebuildRootPlayables();
    void DestroySubgraphOf(Playable& playable);

    PlayableGraphListNode m_DirectorListNode;
    PlayableHandleNode* m_Node = nullptr;
    GraphTimeUpdateMode m_TimeUpdateMode = GraphTimeUpdateMode::DSPClock;
    uint64_t m_FrameId = kPlayableGraphFirstFrameId;
    int32_t m_UpdatePhase = 2;
    int32_t m_PlayableCount = 0;
    double m_LastDelta = 0.0;
    IntrusiveList<PlayableListNode> m_Playables;
    dynamic_array<PlayableHandle> m_PendingDestroy;
    dynamic_array<PlayableHandle> m_DeletingHandles; // the queue being deleted (DestroyPendingPlayables)
    IntrusiveList<PlayableOutputListNode> m_Outputs;
    dynamic_array<PlayableHandle> m_RootCache;
    dynamic_array<StorageBin> m_StorageBins;
    uint8_t m_Flags = kGraphNativeOnly | kGraphTopologyDirty;
    ManagedObjectHandle m_Resolver;
    bool m_Evaluating = false;
    bool m_HandleNodeRevoked = false;
    bool m_DeletingPending = false;
};

template<class T, class... Args>
T* PlayableGraph::NewPlayable(Args&&... arguments)
{
    uint16_t units = 0;
    static_assert(alignof(T) <= 16, "playable blocks are 16-byte aligned");
    PlayableHandleNode* node = nullptr;
    PlayablePorts* ports = nullptr;
    void* memory = AcquirePlayableStorage(sizeof(T), units, node, ports);
    if (memory == nullptr)
        return nullptr;
    Playable::HandPortsToNextPlayable(ports);
    T* playable = new (memory) T(std::forward<Args>(arguments)...);
    playable->SetStorageUnits(units);
    playable->AdoptHandleNode(node);
    AddPlayable(*playable);
    if (!playable->IsNativeOnly())
        MarkHasScriptPlayables();
    return playable;
}
} // namespace morix
