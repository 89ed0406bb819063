#pragma once
// Tells up to 64 engine systems which transforms changed since they last asked, without
// per-transform callbacks. Each system owns one bit. Transform writes set the bit of every
// interested system on the changed elements (only where the element's interest has it)
// and queue the hierarchy; a system later asks for its changes and the dispatcher walks the
// queued hierarchies in parallel jobs, hands the changed elements over in batches, clears
// the system's bits and drops hierarchies that have nothing left for anybody.
//
// Systems in unqueuedSystems (the polled hasChanged flag) are marked like any other but
// never put or keep a hierarchy in the queue.
//
// Threads: registration, interest changes, queueing, removal and the queries belong to the
// main thread. Batch callbacks run concurrently on job workers and must share output only
// through atomic reservation; the main thread makes no transform writes during a pass.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

namespace morix
{
// Bits of the kinds argument; bit number k indexes the interest masks.
enum TransformChangeKind : uint32_t
{
    kTransformChangeNone = 0,
    kTransformChangePosition = 1,
    kTransformChangeRotation = 2,
    kTransformChangeScale = 4,
    kTransformChangeBounds = 8,
    kTransformChangeParent = 16,
    kTransformChangeSiblingOrder = 32,
    kTransformChangeAnimation = 64,
};
MORIX_ENUM_FLAGS(TransformChangeKind);
constexpr int kTransformChangeKindCount = 7;

class TransformChangeDispatch
{
public:
    static constexpr int kMaxSystems = 64;
    static constexpr int kMaxJobs = 16;
    static constexpr uint32_t kBatchSize = 32;

    // (user data, job index, handles, each handle's cleared bits among the asked systems,
    // count); runs on job workers (or the calling thread when there are none).
    using BatchCallback = void (*)(void* userData, uint32_t jobIndex, const TransformHierarchyHandle* handles, const uint64_t* bits,
                                   uint32_t count);
    // Runs on the calling thread after every job finished.
    using CompletionCallback = void (*)(void* userData);

    TransformChangeDispatch();
    ~TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    // The process's dispatcher, made and freed by its start-up registry entry; a program that
    // does not run the registry may call these itself (a second create does nothing).
    static void CreateInstance();
    static void DestroyInstance();

    // The lowest free system index 0..63, interested in the given kinds; -1 (logged) when
    // all 64 are taken.
    int32_t RegisterSystem(TransformChangeKind kinds);
    // Frees the system's bit and sets the index to -1; -1 is a no-op. Bits already set on
    // elements stay.
    void UnregisterSystem(int32_t& systemIndex);
    uint64_t GetCombinedInterestMask(TransformChangeKind kinds) const;
    void CopyInterestMasks(TransformHierarchy& hierarchy) const;

    bool IsSystemInterested(const TransformHierarchy& hierarchy, int32_t element, int32_t system) const;
    // Refreshes the hierarchy's interest copies; on sets the interest bit (no change bit),
    // off clears it from interest and pending changes.
    void SetSystemInterested(TransformHierarchy& hierarchy, int32_t element, int32_t system, bool on);

    // Notes the hierarchy's changed systems as pending and appends it to the queue when it
    // is not queued and holds a bit outside unqueuedSystems.
    void QueueHierarchy(TransformHierarchy& hierarchy);
    // Takes the hierarchy out of the queue (the last entry fills its place); nothing when it
    // is not queued.
    void RemoveHierarchy(TransformHierarchy& hierarchy);

    // Consumes the given systems' change bits of all queued hierarchies in parallel jobs.
    // Either callback may be null. When none of the systems is pending or the queue is
    // empty, only the completion callback runs.
    void ForEachChangedHierarchy(uint64_t systems, BatchCallback batchCallback, void* userData, CompletionCallback completionCallback);
    // Whether any element had a bit of the systems; consumes those bits.
    bool AnyTransformChanged(uint64_t systems);
    // The changed elements of one system (the array is resized to their count, returned).
    uint32_t GetChangedTransforms(int32_t system, dynamic_array<TransformHierarchyHandle>& handles);
    // The same for a mask of systems, with each element's changed bits among them.
    uint32_t GetChangedTransformsWithBits(uint64_t systems, dynamic_array<TransformHierarchyHandle>& handles,
                                          dynamic_array<uint64_t>& bits);

    // The hasChanged system's bit is set here by the Transform class initialisation.
    void SetUnqueuedSystems(uint64_t systems) { m_UnqueuedSystems = systems; }
    uint64_t GetUnqueuedSystems() const { return m_UnqueuedSystems; }
    uint64_t GetUsedSystems() const { return m_UsedSystems; }
    uint64_t GetPendingSystems() const { return m_PendingSystems; }
    uint32_t GetQueueSize() const { return static_cast<uint32_t>(m_Queue.size()); }
    TransformHierarchy* GetQueuedHierarchy(uint32_t position) const { return m_Queue[position]; }

private:
    // The elements of the queued hierarchies changed for any of the systems; bits, when given,
    // receives each element's changed-system bits.
    uint32_t CollectChanged(uint64_t systems, dynamic_array<TransformHierarchyHandle>& handles, dynamic_array<uint64_t>* bits);
    uint64_t m_PendingSystems = 0;
    dynamic_array<TransformHierarchy*> m_Queue;
    uint64_t m_InterestMasks[kTransformChangeKindCount] = {};
    uint64_t m_UsedSystems = 0;
    uint64_t m_UnqueuedSystems = 0;
};

// Null before start-up and after clean-up.
TransformChangeDispatch* GetTransformChangeDispatchPtr();
TransformChangeDispatch& GetTransformChangeDispatch();
} // namespace morix
