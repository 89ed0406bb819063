#pragma once
// SortingGroupManager: the one list of registered sorting groups (a group's index in it is its
// ID), the dirty list of groups whose hierarchy waits to be sorted, and the records rendering
// reads for every root group (its world position and sorting key). Once a frame (player-loop
// position 89) it sorts the queued hierarchies and refreshes the records.
//
// The manager is made by its start-up entry and freed by its clean-up; every function here
// answers "nothing" while it does not exist.
//
// Threads: main thread only. Cameras copy the records into their cull data before jobs read them.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class SortingGroup;

struct SortingGroupRecord
{
    Vector3f centre;
    Vector3f extents;
    uint32_t sortingKey = 0;
};

// One node of the dirty list (circular, doubly linked; both links null while unlinked).
struct SortingGroupDirtyNode
{
    SortingGroupDirtyNode* previous = nullptr;
    SortingGroupDirtyNode* next = nullptr;
    SortingGroup* group = nullptr;

    bool IsLinked() const { return previous != nullptr; }
    void Unlink();
};

class SortingGroupManager
{
public:
    SortingGroupManager();
    ~SortingGroupManager();
    SortingGroupManager(const SortingGroupManager&) = delete;
    SortingGroupManager& operator=(const SortingGroupManager&) = delete;

    // The group takes the next index; a group that would take 0xFFFFF or more stays unregistered
    // (logged once).
    void Add(SortingGroup& group);
    // The last group moves into the freed index (re-propagated and queued); the removed one is
    // left unregistered. Indices out of range or none are ignored.
    void Remove(SortingGroup& group);
    // The frame pass: the dirty list from the front, then the root groups' records.
    void Update();
    void CopyRecords(dynamic_array<SortingGroupRecord>& destination) const;
    void SetNeedsSortByIndex(uint32_t index);
    // Moves the node to the front of the dirty list (unlinked first; nothing when already first).
    void MoveToFront(SortingGroupDirtyNode& node);

    uint32_t GetGroupCount() const { return static_cast<uint32_t>(m_Groups.size()); }
    SortingGroup* GetGroup(uint32_t index) const { return index < m_Groups.size() ? m_Groups[index] : nullptr; }
    const dynamic_array<SortingGroupRecord>& GetRecords() const { return m_Records; }
    bool IsDirtyListEmpty() const { return m_DirtyHead.next == &m_DirtyHead || m_DirtyHead.next == nullptr; }

private:
    dynamic_array<SortingGroup*> m_Groups;
    dynamic_array<SortingGroupRecord> m_Records;
    SortingGroupDirtyNode m_DirtyHead;
    bool m_LoggedIndexLimit = false;
};

// The process's manager, null outside its start-up and clean-up.
SortingGroupManager* GetSortingGroupManagerPtr();
// For programs that do not run the start-up registry (a second create does nothing).
void CreateSortingGroupManager();
void DestroySortingGroupManager();
} // namespace morix
