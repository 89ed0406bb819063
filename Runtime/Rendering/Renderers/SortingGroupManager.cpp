/*
 * Keeps registered sorting groups in a dense array where a group's position is its ID, so adding
 * appends and removing swaps the last group into the hole. Groups waiting to be sorted hang on a
 * circular list through nodes they own themselves, with m_DirtyHead as the sentinel. Update first
 * runs the queued groups and then writes one record per root group at the root's own index, which
 * CopyRecords hands out as a snapshot. The array, the records and the IDs stored in groups must
 * agree, so an index changes only together with m_Groups.
 */
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Renderers/SortingGroup.h"

namespace morix
{
namespace
{
constinit SortingGroupManager* s_SortingGroupManager = nullptr;

void CreateSortingGroupManagerAtStartup(void*) { CreateSortingGroupManager(); }
void DestroySortingGroupManagerAtCleanup(void*) { DestroySortingGroupManager(); }
const RegisterRuntimeInitializeAndCleanup s_SortingGroupManagerRegistration(&CreateSortingGroupManagerAtStartup,
                                                                            &DestroySortingGroupManagerAtCleanup, 0);
} // namespace

void SortingGroupDirtyNode::Unlink()
{
    // A null link marks a node that is in no list, so unlinking twice is harmless. The sentinel
    // guarantees both neighbours exist for a linked node.
    if (previous == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

SortingGroupManager::SortingGroupManager() : m_Groups(kMemDynamicArray), m_Records(kMemDynamicArray)
{
    m_DirtyHead.previous = &m_DirtyHead;
    m_DirtyHead.next = &m_DirtyHead;
}

SortingGroupManager::~SortingGroupManager()
{
    // The nodes live in the groups, so each is detached before the sentinel they point to goes
    // away.
    while (m_DirtyHead.next != &m_DirtyHead)
        m_DirtyHead.next->Unlink();
    for (SortingGroup* group : m_Groups)
        group->SetIndex(kSortingGroupNone);
}

void SortingGroupManager::Add(SortingGroup& group)
{
    // Indices are 20 bits and the all-ones value means none: a group past them would alias.
    if (m_Groups.size() >= kSortingGroupNone)
    {
        if (!m_LoggedIndexLimit)
            MORIX_LOG_ERROR("Too many sorting groups (%u): the ones past the limit draw without a group.",
                            static_cast<uint32_t>(m_Groups.size()));
        m_LoggedIndexLimit = true;
        return;
    }
    group.SetIndex(static_cast<uint32_t>(m_Groups.size()));
    m_Groups.push_back(&group);
}

void SortingGroupManager::Remove(SortingGroup& group)
{
    const uint32_t index = group.GetIndex();
    if (index == kSortingGroupNone || index >= m_Groups.size())
        return;
    // With five groups, removing index 1 moves group 4 into slot 1 and shrinks the array to four;
    // no other index changes.
    SortingGroup* last = m_Groups.back();
    m_Groups[index] = last;
    m_Groups.pop_back();
    if (last != &group)
    {
        last->SetIndex(index);
        if (last->IsActiveAndRegistered())
        {
            // Entries below the moved group still carry its old index, so the new one is pushed
            // down and the hierarchy queued again.
            last->PropagateGroupID(index);
            last->SetNeedsSort(true);
        }
    }
    group.SetIndex(kSortingGroupNone);
}

void SortingGroupManager::MoveToFront(SortingGroupDirtyNode& node)
{
    if (m_DirtyHead.next == &node)
        return;
    node.Unlink();
    node.previous = &m_DirtyHead;
    node.next = m_DirtyHead.next;
    m_DirtyHead.next->previous = &node;
    m_DirtyHead.next = &node;
}

void SortingGroupManager::SetNeedsSortByIndex(uint32_t index)
{
    if (index != kSortingGroupNone && index < m_Groups.size())
        m_Groups[index]->SetNeedsSort(true);
}

void SortingGroupManager::Update()
{
    if (m_Groups.empty())
        return;
    for (SortingGroupDirtyNode* node = m_DirtyHead.next; node != &m_DirtyHead;)
    {
        // The successor is read first, because a group leaves the list during its Update and
        // Unlink clears its links.
        SortingGroupDirtyNode* next = node->next;
        node->group->Update();
        node = next;
    }
    // Records of groups that were never roots keep what the array held (new ones are zero).
    const size_t before = m_Records.size();
    m_Records.reserve(m_Groups.size());
    m_Records.resize_uninitialized(m_Groups.size());
    for (size_t i = before; i < m_Records.size(); ++i)
        m_Records[i] = SortingGroupRecord();
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        SortingGroup& group = *m_Groups[i];
        // A group that carries another group's ID is nested and sorts through its root, so it gets
        // no fresh record.
        if (group.GetSortingGroupID() != kSortingGroupNone)
            continue;
        const Transform* transform = group.GetGameObjectPtr() != nullptr ? group.GetGameObject().QueryTransform() : nullptr;
        m_Records[i].centre = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        m_Records[i].extents = Vector3f(1.0f, 1.0f, 1.0f);
        m_Records[i].sortingKey = group.GetSortingKey();
    }
}

void SortingGroupManager::CopyRecords(dynamic_array<SortingGroupRecord>& destination) const
{
    destination.resize_uninitialized(m_Records.size());
    for (size_t i = 0; i < m_Records.size(); ++i)
        destination[i] = m_Records[i];
}

SortingGroupManager* GetSortingGroupManagerPtr() { return s_SortingGroupManager; }

void CreateSortingGroupManager()
{
    if (s_SortingGroupManager == nullptr)
        s_SortingGroupManager = MORIX_NEW(SortingGroupManager, kMemManager);
}

void DestroySortingGroupManager()
{
    if (s_SortingGroupManager == nullptr)
        return;
    MORIX_DELETE(s_SortingGroupManager, kMemManager);
    // Clearing the pointer makes the getter answer null and lets a later create build a new
    // manager.
    s_SortingGroupManager = nullptr;
}
} // namespace morix
