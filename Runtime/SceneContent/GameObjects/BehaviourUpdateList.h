#pragma once
// The behaviour update lists: three process-wide lists through which the player loop calls
// Update, FixedUpdate and LateUpdate of the behaviours that entered them (each concrete
// behaviour enters the lists it needs from AddToManager and leaves them from
// RemoveFromManager).
//
// A list keeps, per execution order (smaller runs first), an active list that passes call and
// a pending list of entries added since the last pass began. A pass first appends every
// pending list to its active list, then calls the entries of each order in turn. While it runs
// the pass holds the entries still to call in a local list, and puts each entry back into the
// active list before calling it, so behaviours may be added, removed or re-added from inside
// the calls: an added entry waits for the next pass, a removed entry is not called again, and
// an entry removed and re-added in the same pass moves to the end of its order at the next
// pass. A pass allocates nothing.
//
// The nodes belong to the behaviours (one per list a behaviour can enter); a list never frees
// them. A node destroyed while it is still linked unlinks itself, and a list destroyed while
// nodes are still linked unlinks them, so neither side is left pointing at freed memory.
//
// Threads: main thread only; nothing is locked.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct BehaviourListNode : IntrusiveListLinks<BehaviourListNode>
{
    explicit BehaviourListNode(Behaviour* owner = nullptr) : behaviour(owner) {}
    // A node destroyed while linked leaves its list.
    ~BehaviourListNode() { RemoveFromList(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    Behaviour* behaviour;
};

class BehaviourUpdateList
{
public:
    BehaviourUpdateList();
    virtual ~BehaviourUpdateList();
    BehaviourUpdateList(const BehaviourUpdateList&) = delete;
    BehaviourUpdateList& operator=(const BehaviourUpdateList&) = delete;

    // Appends the node to the end of its order's pending list, unlinking it first wherever it
    // is; the map entry of a new order is made here (the only place a list allocates).
    void AddBehaviour(BehaviourListNode& node, int32_t executionOrder);
    void RemoveBehaviour(BehaviourListNode& node);

    // One pass; the argument is not used.
    virtual void ExecuteUpdate(int unusedArgument) = 0;

    // The execution orders that have an entry, ascending (entries stay once made).
    void GetExecutionOrders(dynamic_array<int32_t>& output) const;
    // Counts of one order's active and pending entries; 0 for an order without an entry.
    size_t CountActive(int32_t executionOrder) const;
    size_t CountPending(int32_t executionOrder) const;

protected:
    // The pass, calling the operation on every listed behaviour.
    void RunPass(void (Behaviour::*operation)());

private:
    struct OrderEntry;

    // The index of the first entry whose order is not below the given one.
    size_t LowerBound(int32_t executionOrder) const;
    const OrderEntry* FindEntry(int32_t executionOrder) const;
    OrderEntry* FindOrCreateEntry(int32_t executionOrder);

    // Sorted by order; each entry is allocated alone so its list heads never move.
    dynamic_array<OrderEntry*> m_Entries;
};

// The lists whose passes call Update, FixedUpdate and LateUpdate.
class UpdateList final : public BehaviourUpdateList
{
public:
    void ExecuteUpdate(int unusedArgument) override;
};

class FixedUpdateList final : public BehaviourUpdateList
{
public:
    void ExecuteUpdate(int unusedArgument) override;
};

class LateUpdateList final : public BehaviourUpdateList
{
public:
    void ExecuteUpdate(int unusedArgument) override;
};

// The process's lists; null before the Behaviour class's initialisation and after its
// clean-up.
BehaviourUpdateList* GetUpdateList();
BehaviourUpdateList* GetFixedUpdateList();
BehaviourUpdateList* GetLateUpdateList();

// The Behaviour class's initialisation and clean-up callbacks: create and delete the three
// lists. Main thread, during start-up and shut-down.
void InitializeBehaviourUpdateLists();
void CleanupBehaviourUpdateLists();
} // namespace morix
