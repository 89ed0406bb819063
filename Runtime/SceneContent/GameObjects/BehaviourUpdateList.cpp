/*
 * Runs Update, FixedUpdate or LateUpdate over intrusive lists of nodes, grouped into entries
 * sorted by execution order. AddBehaviour puts a node in its entry's pending list; RunPass moves
 * pending nodes to the active list and calls them order by order. Lookups share one binary search,
 * LowerBound, so m_Entries must stay sorted after each insertion. The three process-wide lists are
 * created and deleted by the two callbacks that the Behaviour class registers.
 */
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
namespace
{
constexpr MemoryLabel kUpdateListLabel = kMemManager;

BehaviourUpdateList* s_UpdateList = nullptr;
BehaviourUpdateList* s_FixedUpdateList = nullptr;
BehaviourUpdateList* s_LateUpdateList = nullptr;
} // namespace

struct BehaviourUpdateList::OrderEntry
{
    explicit OrderEntry(int32_t order) : executionOrder(order) {}

    int32_t executionOrder;
    // Both leave their nodes unlinked when the entry goes.
    IntrusiveList<BehaviourListNode> active;
    IntrusiveList<BehaviourListNode> pending;
};

BehaviourUpdateList::BehaviourUpdateList() : m_Entries(kUpdateListLabel) {}

BehaviourUpdateList::~BehaviourUpdateList()
{
    for (OrderEntry* entry : m_Entries)
        MORIX_DELETE(entry, kUpdateListLabel);
    m_Entries.clear();
}

size_t BehaviourUpdateList::LowerBound(int32_t executionOrder) const
{
    // The answer stays within low and high throughout, and equals the size when every order is
    // smaller. With orders -100, 0 and 50, asking for 10 tests 0 (low becomes 2), then 50 (high
    // becomes 2) and returns 2, which is also where a new order 10 belongs.
    size_t low = 0;
    size_t high = m_Entries.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (m_Entries[middle]->executionOrder < executionOrder)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const BehaviourUpdateList::OrderEntry* BehaviourUpdateList::FindEntry(int32_t executionOrder) const
{
    const size_t index = LowerBound(executionOrder);
    if (index < m_Entries.size() && m_Entries[index]->executionOrder == executionOrder)
        return m_Entries[index];
    return nullptr;
}

BehaviourUpdateList::OrderEntry* BehaviourUpdateList::FindOrCreateEntry(int32_t executionOrder)
{
    const size_t index = LowerBound(executionOrder);
    if (index < m_Entries.size() && m_Entries[index]->executionOrder == executionOrder)
        return m_Entries[index];
    OrderEntry* entry = MORIX_NEW(OrderEntry, kUpdateListLabel, executionOrder);
    if (entry == nullptr)
        return nullptr;
    // An insertion that did not grow the array counts as failed: the entry is deleted, as nothing
    // else would own it, and AddBehaviour then leaves the node where it was.
    const size_t sizeBefore = m_Entries.size();
    m_Entries.insert(m_Entries.begin() + index, entry);
    if (m_Entries.size() == sizeBefore)
    {
        MORIX_DELETE(entry, kUpdateListLabel);
        return nullptr;
    }
    return entry;
}

void BehaviourUpdateList::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    // RunPass calls through the node's behaviour without a check, so a null one is refused here.
    if (node.behaviour == nullptr)
    {
        MORIX_LOG_ERROR("An update-list node without a behaviour cannot be added.");
        return;
    }
    OrderEntry* entry = FindOrCreateEntry(executionOrder);
    if (entry == nullptr)
        return;
    entry->pending.PushBack(node);
}

void BehaviourUpdateList::RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }

void BehaviourUpdateList::RunPass(void (Behaviour::*operation)())
{
    // All pending lists are taken in before the first call, so a node added during the pass stays
    // pending even if its order has not been reached yet.
    for (OrderEntry* entry : m_Entries)
        entry->active.SpliceToEnd(entry->pending);

    // Orders are visited by value, not by position: a behaviour called here may make a new
    // order, which shifts the positions of the entries after it.
    size_t index = 0;
    while (index < m_Entries.size())
    {
        OrderEntry* entry = m_Entries[index];
        const int32_t executionOrder = entry->executionOrder;

        IntrusiveList<BehaviourListNode> local;
        // Nodes wait in local and go back to active one at a time. Removing a waiting node unlinks
        // it from local, so the loop does not meet it.
        local.SpliceToEnd(entry->active);
        while (!local.IsEmpty())
        {
            BehaviourListNode* node = local.First();
            entry->active.PushBack(*node);
            // The node is not touched after the call: the behaviour may be gone by then.
            (node->behaviour->*operation)();
        }

        // Adding 1 to INT32_MAX would overflow, and no order can follow it. Otherwise, if order 0
        // creates order 5 while 10 exists, LowerBound(1) finds 5, whose active list is still
        // empty, and LowerBound(6) then finds 10.
        if (executionOrder == INT32_MAX)
            break;
        index = LowerBound(executionOrder + 1);
    }
}

void BehaviourUpdateList::GetExecutionOrders(dynamic_array<int32_t>& output) const
{
    output.clear();
    for (const OrderEntry* entry : m_Entries)
        output.push_back(entry->executionOrder);
}

size_t BehaviourUpdateList::CountActive(int32_t executionOrder) const
{
    // Inside a pass, nodes of the current order that still wait in the local list are not counted.
    const OrderEntry* entry = FindEntry(executionOrder);
    return entry != nullptr ? entry->active.CountEntries() : 0;
}

size_t BehaviourUpdateList::CountPending(int32_t executionOrder) const
{
    const OrderEntry* entry = FindEntry(executionOrder);
    return entry != nullptr ? entry->pending.CountEntries() : 0;
}

void UpdateList::ExecuteUpdate(int unusedArgument)
{
    (void)unusedArgument;
    RunPass(&Behaviour::Update);
}

void FixedUpdateList::ExecuteUpdate(int unusedArgument)
{
    (void)unusedArgument;
    RunPass(&Behaviour::FixedUpdate);
}

void LateUpdateList::ExecuteUpdate(int unusedArgument)
{
    (void)unusedArgument;
    RunPass(&Behaviour::LateUpdate);
}

BehaviourUpdateList* GetUpdateList() { return s_UpdateList; }
BehaviourUpdateList* GetFixedUpdateList() { return s_FixedUpdateList; }
BehaviourUpdateList* GetLateUpdateList() { return s_LateUpdateList; }

void InitializeBehaviourUpdateLists()
{
    // A list that already exists is kept, so a repeated call does not lose the nodes linked in it.
    if (s_UpdateList == nullptr)
        s_UpdateList = MORIX_NEW(UpdateList, kUpdateListLabel);
    if (s_FixedUpdateList == nullptr)
        s_FixedUpdateList = MORIX_NEW(FixedUpdateList, kUpdateListLabel);
    if (s_LateUpdateList == nullptr)
        s_LateUpdateList = MORIX_NEW(LateUpdateList, kUpdateListLabel);
}

void CleanupBehaviourUpdateLists()
{
    MORIX_DELETE(s_UpdateList, kUpdateListLabel);
    MORIX_DELETE(s_FixedUpdateList, kUpdateListLabel);
    MORIX_DELETE(s_LateUpdateList, kUpdateListLabel);
    s_UpdateList = nullptr;
    s_FixedUpdateList = nullptr;
    s_LateUpdateList = nullptr;
}
} // namespace morix
