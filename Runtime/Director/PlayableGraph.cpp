/*
 * Owns the playables and outputs of one graph, runs their evaluation and recycles playable memory.
 * Destroying a playable takes two steps: DestroyPlayable cuts its links, marks it and queues its
 * handle, and DestroyPendingPlayables later deletes what was queued. Evaluate prepares the
 * outputs, runs their phase callbacks in phase order and ends with that deletion. Play, Stop and
 * the native-only changes go to DirectorManager as queued requests that carry the graph's handle.
 * Adding or destroying playables sets a topology-dirty flag, and the cached list of roots is
 * rebuilt at the next query.
 */
#include "Runtime/Director/PlayableGraph.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableTraversal.h"

namespace morix
{
namespace
{
constexpr const char kRecursiveEvaluation[] = "A PlayableGraph is being directly or indirectly evaluated recursively.";
// Phases 0 to 6 are accepted. The bucket initialiser in Evaluate spells out one array per phase,
// so the two must change together.
constexpr int32_t kPhaseCount = 7;
// Playables up to this size are recycled, at most this many blocks of one size per graph.
constexpr size_t kRecycledPlayableMaxSize = 4096;
constexpr uint16_t kRecycledBlocksPerSize = 64;

// What a recycled block holds while it waits on its free list.
struct RecycledPlayableBlock
{
    RecycledPlayableBlock* next;
    // The handle node and the ports record belong to the block while it waits; either the next
    // playable made in it or FreeRecycledStorage takes them over.
    PlayableHandleNode* node;
    PlayablePorts* ports;
};
} // namespace

PlayableGraph::PlayableGraph() : m_PendingDestroy(kMemDirector), m_DeletingHandles(kMemDirector), m_RootCache(kMemDirector), m_StorageBins(kMemDirector)
{
    m_DirectorListNode.graph = this;
}

PlayableGraph::~PlayableGraph()
{
    // Whatever the owner left is deleted here, outputs first: they name playables.
    if (!m_Playables.IsEmpty() || !m_Outputs.IsEmpty())
        DestroyAllPlayables();
    // Must follow the deletions above, because DeletePlayable puts blocks into the bins that this
    // call empties.
    FreeRecycledStorage();
    m_DirectorListNode.RemoveFromList();
    DirectorManager::ReleaseGraphNode(m_Node);
    ManagedObjectHandle::Release(m_Resolver);
}

// The node is acquired on the first call and kept until the destructor, so all handles of the
// graph share it. A null handle comes back when the destroy is queued or no node can be had.
PlayableGraphHandle PlayableGraph::GetHandle()
{
    // A graph whose destroy is queued must not hand out a valid handle again.
    if (m_HandleNodeRevoked)
        return kNullPlayableGraphHandle;
    if (m_Node == nullptr)
    {
        m_Node = DirectorManager::AcquireGraphNode();
        if (m_Node == nullptr)
            return kNullPlayableGraphHandle;
        m_Node->target = this;
    }
    // The handle stores the node's version at this moment; it stops matching once the node's
    // version moves on.
    return PlayableGraphHandle{m_Node, m_Node->version};
}

PlayableGraph* PlayableGraph::FromHandle(const PlayableGraphHandle& handle)
{
    return IsValidHandle(handle) ? static_cast<PlayableGraph*>(handle.node->target) : nullptr;
}

void PlayableGraph::AddPlayable(Playable& playable)
{
    playable.GetGraphListNode().RemoveFromList();
    m_Playables.PushBack(playable.GetGraphListNode());
    ++m_PlayableCount;
    SetTopologyDirty();
    playable.SetGraph(this);
}

// Returns raw 16-byte aligned memory; the caller constructs the playable. For a reused block, node
// and ports carry what the previous playable left and the caller becomes responsible for them; for
// fresh memory both are null. The caller must store units in the playable, since DeletePlayable
// finds the bin by it.
void* PlayableGraph::AcquirePlayableStorage(size_t size, uint16_t& units, PlayableHandleNode*& node, PlayablePorts*& ports)
{
    static_assert(sizeof(RecycledPlayableBlock) <= sizeof(Playable), "a block keeps its links where the playable was");
    node = nullptr;
    ports = nullptr;
    units = 0;
    // Units stay 0 here, which later makes DeletePlayable free the memory instead of keeping it.
    if (size > kRecycledPlayableMaxSize)
        return MORIX_MALLOC_ALIGNED(kMemDirector, size, 16);
    // Rounds up to whole 16-byte units: a size of 200 gives 215 / 16 = 13 units, so 208 bytes. The
    // largest recycled size, 4096, gives 256 units, well within 16 bits.
    units = static_cast<uint16_t>((size + 15) / 16);
    for (StorageBin& bin : m_StorageBins)
        if (bin.units == units)
        {
            if (bin.head == nullptr)
                break;
            RecycledPlayableBlock* block = static_cast<RecycledPlayableBlock*>(bin.head);
            bin.head = block->next;
            --bin.count;
            node = block->node;
            ports = block->ports;
            return block;
        }
    // Allocates the rounded size, not the requested one, so that the block fits every later
    // playable with the same unit count.
    return MORIX_MALLOC_ALIGNED(kMemDirector, size_t{units} * 16, 16);
}

// Expects a playable on which OnDestroy has run and which has left the graph's list; this only
// ends its lifetime. The memory goes to the bin of its size, or is freed when it has no units or
// the bin already holds 64 blocks.
void PlayableGraph::DeletePlayable(Playable* playable)
{
    PlayableOutput::AdvanceChangeEpoch();
    const uint16_t units = playable->GetStorageUnits();
    StorageBin* bin = nullptr;
    if (units != 0)
    {
        for (StorageBin& candidate : m_StorageBins)
            if (candidate.units == units)
                bin = &candidate;
        if (bin == nullptr)
        {
            // The first deletion of a size creates its bin; the pointer is taken after the push
            // because growing the array may move the bins.
            m_StorageBins.push_back(StorageBin{nullptr, units, 0});
            bin = &m_StorageBins.back();
        }
    }
    if (bin == nullptr || bin->count >= kRecycledBlocksPerSize)
    {
        MORIX_DELETE(playable, kMemDirector);
        return;
    }
    // Node and ports must be secured before the destructor runs, since it would otherwise give
    // both back to their pools. Taking the node also moves its version on, so old handles do not
    // match the next playable that adopts it.
    PlayableHandleNode* node = playable->TakeHandleNode();
    PlayablePorts* ports = nullptr;
    playable->KeepPortsOnDestruction(&ports);
    playable->~Playable();
    // The links are written over the dead playable's own memory, so this can only come after the
    // destructor. The new block becomes the head of the list and is the first to be reused.
    RecycledPlayableBlock* block =
        ::new (static_cast<void*>(playable)) RecycledPlayableBlock{static_cast<RecycledPlayableBlock*>(bin->head), node, ports};
    bin->head = block;
    ++bin->count;
}

void PlayableGraph::FreeRecycledStorage()
{
    for (StorageBin& bin : m_StorageBins)
        while (bin.head != nullptr)
        {
            RecycledPlayableBlock* block = static_cast<RecycledPlayableBlock*>(bin.head);
            bin.head = block->next;
            DirectorManager::ReleasePlayableNode(block->node);
            PlayablePortsPool::Release(block->ports);
            MORIX_FREE(kMemDirector, block);
        }
    m_StorageBins.clear();
    m_StorageBins.shrink_to_fit();
}

void PlayableGraph::AddOutput(PlayableOutput& output)
{
    m_Outputs.PushBack(output.GetGraphListNode());
    SetTopologyDirty();
}

// A root is a live playable with no connected output port, including one with no output ports at
// all. With A feeding B and B feeding C, only C is listed. The cache holds handles, so a root
// deleted later resolves to null instead of leaving a stale pointer.
void PlayableGraph::RebuildRootPlayables()
{
    m_RootCache.clear();
    m_RootCache.shrink_to_fit();
    for (PlayableListNode* node = m_Playables.First(); node != m_Playables.End(); node = node->next)
    {
        Playable& playable = *node->playable;
        if (playable.IsDestroyed())
            continue;
        bool root = true;
        for (int32_t port = 0; port < playable.GetOutputCount() && root; ++port)
            root = playable.GetOutput(port).destination == nullptr;
        if (root)
            m_RootCache.push_back(playable.GetHandle());
    }
    m_Flags = static_cast<uint8_t>(m_Flags & ~kGraphTopologyDirty);
}

int32_t PlayableGraph::GetRootPlayableCount()
{
    if (IsTopologyDirty())
        RebuildRootPlayables();
    return static_cast<int32_t>(m_RootCache.size());
}

PlayableHandle PlayableGraph::GetRootPlayable(int32_t index)
{
    if (IsTopologyDirty())
        RebuildRootPlayables();
    return index >= 0 && index < static_cast<int32_t>(m_RootCache.size()) ? m_RootCache[static_cast<size_t>(index)]
                                                                          : PlayableHandle::Null();
}

// The object stays allocated and its handle valid until DestroyPendingPlayables runs, so pointers
// held further up the call stack survive this call. An invalid handle is ignored.
void PlayableGraph::DestroyPlayable(const PlayableHandle& handle)
{
    Playable* playable = Playable::FromHandle(handle);
    if (playable == nullptr)
        return;
    Playable::DisconnectAllInputs(playable);
    Playable::DisconnectAllOutputs(playable);
    // What a one-sided port still names goes too: a destroyed playable has no connections.
    for (int32_t port = 0; port < playable->GetInputCount(); ++port)
        if (playable->GetInput(port).source != nullptr)
            playable->DisconnectInput(port);
    for (int32_t port = 0; port < playable->GetOutputCount(); ++port)
        if (playable->GetOutput(port).destination != nullptr)
            playable->DisconnectOutput(port);
    playable->SetFlag(kPlayableDestroyed, true);
    PlayableOutput::AdvanceChangeEpoch();
    m_PendingDestroy.push_back(handle);
    SetTopologyDirty();
}

// Destroys the inputs first, then the playable itself. When A feeds both B and C, and both feed D,
// the walk through B destroys A and cuts its outputs, so C no longer leads to A.
void PlayableGraph::DestroySubgraphOf(Playable& playable)
{
    for (int32_t port = 0; port < playable.GetInputCount(); ++port)
    {
        Playable* source = playable.GetInput(port).source;
        if (IsPlayablePeer(source) && !source->IsDestroyed())
            DestroySubgraphOf(*source);
    }
    // A source may belong to another graph; it has to be queued in the graph that owns it, whose
    // list and count the deletion changes.
    PlayableGraph* graph = playable.GetGraph() != nullptr ? playable.GetGraph() : this;
    graph->DestroyPlayable(playable.GetHandle());
}

void PlayableGraph::DestroySubgraph(const PlayableHandle& handle)
{
    Playable* playable = Playable::FromHandle(handle);
    if (playable == nullptr || playable->IsDestroyed())
        return;
    // Cuts the top playable from its consumers first; they lie outside the subgraph and stay
    // alive.
    Playable::DisconnectAllOutputs(playable);
    DestroySubgraphOf(*playable);
    SetTopologyDirty();
}

void PlayableGraph::DestroyPendingPlayables()
{
    // Runs before any deletion, and also when nothing is queued.
    for (PlayableOutputListNode* node = m_Outputs.First(); node != m_Outputs.End(); node = node->next)
        node->output->ValidateSource();
    if (m_PendingDestroy.empty())
        return;
    // The queue is taken whole: what the deletions queue goes to the next call. The outermost call
    // trades the queue for the graph's spare array, so that neither allocates once both have room;
    // a call from inside a deletion (a script's OnPlayableDestroy) takes a copy.
    dynamic_array<PlayableHandle> copy(kMemTempAlloc);
    // A nested call must not touch m_DeletingHandles, because the outer call is still iterating
    // over it.
    const bool outermost = !m_DeletingPending;
    dynamic_array<PlayableHandle>& pending = outermost ? m_DeletingHandles : copy;
    if (outermost)
        m_DeletingHandles.swap(m_PendingDestroy);
    else
        copy.assign(m_PendingDestroy.begin(), m_PendingDestroy.end());
    m_PendingDestroy.resize_uninitialized(0);
    m_DeletingPending = true;
    for (const PlayableHandle& handle : pending)
    {
        // A handle queued twice, or one whose playable an inner call has already deleted, resolves
        // to null here and is skipped, so nothing is deleted twice.
        Playable* playable = Playable::FromHandle(handle);
        if (playable == nullptr)
            continue;
        // OnDestroy comes first, while the playable is still linked and whole, because it may run
        // script code. Unlinking must precede DeletePlayable, since the list node is a member of
        // the playable.
        playable->OnDestroy();
        playable->GetGraphListNode().RemoveFromList();
        --m_PlayableCount;
        DeletePlayable(playable);
    }
    if (outermost)
    {
        m_DeletingHandles.resize_uninitialized(0);
        m_DeletingPending = false;
    }
}

void PlayableGraph::DestroyAllPlayables()
{
    // Walking the list while destroying works because DestroyPlayable only queues; nothing is
    // unlinked until the call after the loop.
    for (PlayableListNode* node = m_Playables.First(); node != m_Playables.End(); node = node->next)
    {
        Playable* playable = node->playable;
        if (playable->IsDestroyed())
            continue;
        // The graph's own deletion: a playable that never gave out a handle needs one to be queued.
        DestroyPlayable(playable->GetHandle());
    }
    DestroyPendingPlayables();
    // Playables whose handle node could not be had are deleted directly.
    while (!m_Playables.IsEmpty())
    {
        Playable* playable = m_Playables.First()->playable;
        playable->OnDestroy();
        playable->GetGraphListNode().RemoveFromList();
        --m_PlayableCount;
        DeletePlayable(playable);
    }
    DestroyAllOutputs();
}

// An output of another graph is left alone. Unlike playables, outputs are deleted at once, so the
// caller's pointer is dead on return.
void PlayableGraph::DestroyOutput(const PlayableOutputHandle& handle)
{
    PlayableOutput* output = PlayableOutput::FromHandle(handle);
    if (output == nullptr || output->GetGraph() != this)
        return;
    output->Cleanup();
    output->GetGraphListNode().RemoveFromList();
    MORIX_DELETE(output, kMemDirector);
}

void PlayableGraph::DestroyAllOutputs()
{
    while (!m_Outputs.IsEmpty())
    {
        PlayableOutput* output = m_Outputs.First()->output;
        output->Cleanup();
        output->GetGraphListNode().RemoveFromList();
        MORIX_DELETE(output, kMemDirector);
    }
}

int32_t PlayableGraph::GetOutputCount() const
{
    int32_t count = 0;
    for (const PlayableOutputListNode* node = m_Outputs.First(); node != m_Outputs.End(); node = node->next)
        ++count;
    return count;
}

PlayableOutput* PlayableGraph::GetOutput(int32_t index) const
{
    int32_t at = 0;
    for (const PlayableOutputListNode* node = m_Outputs.First(); node != m_Outputs.End(); node = node->next, ++at)
        if (at >= index)
            return node->output;
    return nullptr;
}

int32_t PlayableGraph::GetOutputCountByType(int32_t type) const
{
    int32_t count = 0;
    for (const PlayableOutputListNode* node = m_Outputs.First(); node != m_Outputs.End(); node = node->next)
        count += node->output->GetOutputType() == type ? 1 : 0;
    return count;
}

PlayableOutput* PlayableGraph::GetOutputByType(int32_t type, int32_t index) const
{
    int32_t at = 0;
    // The counter moves only on outputs of the wanted type. With types 1, 2, 1, asking for type 1
    // and index 1 skips the first, passes over the second and returns the third.
    for (const PlayableOutputListNode* node = m_Outputs.First(); node != m_Outputs.End(); node = node->next)
        if (node->output->GetOutputType() == type && at++ == index)
            return node->output;
    return nullptr;
}

void PlayableGraph::ApplyOutputSourceChanges()
{
    for (PlayableOutputListNode* node = m_Outputs.First(); node != m_Outputs.End(); node = node->next)
        node->output->ApplySourceChange();
}

// Does nothing when the playing bit is already set, even if the manager is paused. In Manual mode
// only the bit is set and nothing is queued.
void PlayableGraph::Play()
{
    if ((m_Flags & kGraphPlaying) != 0)
        return;
    // A playable may have gained script callbacks since the bit was set, so the list is checked
    // again before the graph starts; one such playable is enough.
    if (IsNativeOnly())
        for (PlayableListNode* node = m_Playables.First(); node != m_Playables.End(); node = node->next)
            if (!node->playable->IsNativeOnly())
            {
                ClearNativeOnly();
                break;
            }
    if (m_TimeUpdateMode != GraphTimeUpdateMode::Manual)
        DirectorManager::QueuePlay(GetHandle());
    m_Flags = static_cast<uint8_t>(m_Flags | kGraphPlaying);
}

void PlayableGraph::Stop()
{
    if ((m_Flags & kGraphPlaying) == 0)
        return;
    DirectorManager::QueueStop(GetHandle());
    m_Flags = static_cast<uint8_t>(m_Flags & ~kGraphPlaying);
}

bool PlayableGraph::IsPlaying() const
{
    const DirectorManager* manager = GetDirectorManager();
    // Pausing the manager makes the graph report false without touching its own bit, so the answer
    // returns to true on resume. Having no manager counts as not paused.
    return (m_Flags & kGraphPlaying) != 0 && (manager == nullptr || !manager->IsPaused());
}

bool PlayableGraph::IsDone() const
{
    // Without outputs the loop below would report done; an empty graph counts as not done.
    if (m_Outputs.IsEmpty())
        return false;
    for (const PlayableOutputListNode* node = m_Outputs.First(); node != m_Outputs.End(); node = node->next)
        if (!node->output->IsSourceDone())
            return false;
    return true;
}

void PlayableGraph::SetTimeUpdateMode(GraphTimeUpdateMode mode)
{
    if (mode == GraphTimeUpdateMode::Manual)
        DirectorManager::QueueStop(GetHandle());
    m_TimeUpdateMode = mode;
}

void PlayableGraph::SetUpdatePhase(int32_t phase)
{
    // The phase is fixed while the graph plays; stop it first to change the phase.
    if ((m_Flags & kGraphPlaying) != 0 || phase == m_UpdatePhase)
        return;
    m_UpdatePhase = phase;
}

void PlayableGraph::SetResolver(void* scriptObject)
{
    ManagedObjectHandle::Release(m_Resolver);
    if (scriptObject != nullptr)
        ManagedObjectHandle::AcquireStrong(m_Resolver, scriptObject);
}

void PlayableGraph::MarkHasScriptPlayables()
{
    // The test has to come before ClearNativeOnly, which removes one of the two bits it looks at.
    // The manager is told only when the graph was playing as native-only.
    if ((m_Flags & (kGraphNativeOnly | kGraphPlaying)) == (kGraphNativeOnly | kGraphPlaying))
        DirectorManager::QueueClearNativeOnly(GetHandle());
    ClearNativeOnly();
}

void PlayableGraph::RecomputeNativeOnly()
{
    m_Flags = static_cast<uint8_t>(m_Flags | kGraphNativeOnly);
    for (PlayableListNode* node = m_Playables.First(); node != m_Playables.End(); node = node->next)
        if (!node->playable->IsNativeOnly())
            ClearNativeOnly();
}

void PlayableGraph::RequestRecomputeNativeOnly()
{
    if ((m_Flags & kGraphPlaying) != 0)
        DirectorManager::QueueRecomputeNativeOnly(GetHandle());
}

void PlayableGraph::NotifyPauseChanged(bool paused)
{
    for (PlayableListNode* node = m_Playables.First(); node != m_Playables.End(); node = node->next)
        node->playable->OnPauseChanged(paused);
}

// Runs the prepare walk for each output with one shared FrameData. The frame id is not advanced
// here; that is left to the caller, as Evaluate does.
void PlayableGraph::EvaluateOutputs(PlayableEvaluationType type, uint64_t dspClock, uint32_t dspSampleRate, bool nativeOnlyRequest,
                                    double deltaTime)
{
    // Script code called during the walk can come back here; a second walk would change times and
    // frame state under the first.
    if (m_Evaluating)
    {
        MORIX_LOG_ERROR(kRecursiveEvaluation);
        return;
    }
    m_Evaluating = true;
    FrameData frame;
    frame.frameId = m_FrameId;
    frame.deltaTime = deltaTime;
    frame.dspClock = dspClock;
    frame.dspSampleRate = dspSampleRate;
    // Stop and Destroy passes give the playables an effective state of 0, not playing; other types
    // give 1.
    frame.effectivePlayState = type == PlayableEvaluationType::Stop || type == PlayableEvaluationType::Destroy ? 0 : 1;
    frame.evaluationType = type;
    frame.nativeOnlyRequest = nativeOnlyRequest ? 1 : 0;
    m_LastDelta = deltaTime;
    if (m_Outputs.IsEmpty())
        MORIX_LOG_WARNING("PlayableGraph being evaluated with no outputs. Playables will not be updated");
    else
        for (PlayableOutputListNode* node = m_Outputs.First(); node != m_Outputs.End(); node = node->next)
            PlayableTraversal::PrepareOutput(*node->output, frame);
    m_Evaluating = false;
}

void PlayableGraph::Evaluate(double deltaTime)
{
    // Checked here as well as in EvaluateOutputs, so that a refused call neither advances the
    // frame id nor runs callbacks or deletions in the middle of the outer walk.
    if (m_Evaluating)
    {
        MORIX_LOG_ERROR(kRecursiveEvaluation);
        return;
    }
    ++m_FrameId;
    EvaluateOutputs(PlayableEvaluationType::ManualEvaluate, 0, 0, false, deltaTime);

    struct Entry
    {
        PhaseCallbackFunction function;
        PlayableOutput* output;
    };
    dynamic_array<Entry> buckets[kPhaseCount] = {dynamic_array<Entry>(kMemTempAlloc), dynamic_array<Entry>(kMemTempAlloc),
                                                 dynamic_array<Entry>(kMemTempAlloc), dynamic_array<Entry>(kMemTempAlloc),
                                                 dynamic_array<Entry>(kMemTempAlloc), dynamic_array<Entry>(kMemTempAlloc),
                                                 dynamic_array<Entry>(kMemTempAlloc)};
    dynamic_array<PhaseCallbackRequest> requests(kMemTempAlloc);
    for (PlayableOutputListNode* node = m_Outputs.First(); node != m_Outputs.End(); node = node->next)
    {
        requests.resize_uninitialized(0);
        node->output->CollectPhaseCallbacks(requests);
        for (const PhaseCallbackRequest& request : requests)
            if (request.phase >= 0 && request.phase < kPhaseCount)
                buckets[request.phase].push_back(Entry{request.function, node->output});
    }
    dynamic_array<PlayableOutput*> batch(kMemTempAlloc);
    // Each function is called once per phase with all outputs that asked for it, in order of first
    // request. For f/A, g/B, f/C the calls are f with A and C, then g with B. Entries already
    // batched are set to null, which is how the outer loop skips C's entry.
    for (dynamic_array<Entry>& bucket : buckets)
        for (size_t i = 0; i < bucket.size(); ++i)
        {
            const PhaseCallbackFunction function = bucket[i].function;
            if (function == nullptr)
                continue;
            batch.resize_uninitialized(0);
            for (size_t j = i; j < bucket.size(); ++j)
                if (bucket[j].function == function)
                {
                    batch.push_back(bucket[j].output);
                    bucket[j].function = nullptr;
                }
            function(batch);
        }
    ClearEvaluationRequested();
    // Deletion waits until the last phase has run, so playables destroyed by a callback still
    // exist for the callbacks after it.
    DestroyPendingPlayables();
    // Second step of the id: starting at 10, the walk runs with 11 and 12 is left behind, so a
    // later EvaluateOutputs does not reuse the id of this walk.
    ++m_FrameId;
}

// Queues at most one evaluation until Evaluate clears the bit. A playing graph under a manager
// that was running at frame start and is not paused is not queued.
void PlayableGraph::RequestEvaluation()
{
    if ((m_Flags & kGraphEvaluationRequested) != 0)
        return;
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr)
        return;
    if (manager->WasPlayingAtFrameStart() && (m_Flags & kGraphPlaying) != 0 && !manager->IsPaused())
        return;
    // Set only once a manager is known to exist; otherwise the bit would block later requests
    // although nothing was queued.
    m_Flags = static_cast<uint8_t>(m_Flags | kGraphEvaluationRequested);
    manager->AddPendingEvaluation(GetHandle());
}
} // namespace morix
