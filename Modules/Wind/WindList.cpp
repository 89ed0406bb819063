/*
 * Keeps the active wind zones in a ring around a head node, so linking and unlinking need no
 * special case for the ends and no allocation: the nodes live inside the zones. The start-up
 * callback makes the head and the clean-up callback frees it; while there is no head, adding,
 * walking and counting do nothing.
 */
#include "Modules/Wind/WindList.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
WindList s_WindList;

void InitializeWindList(void*) { s_WindList.Initialize(); }
void CleanupWindList(void*) { s_WindList.Cleanup(); }

RegisterRuntimeInitializeAndCleanup s_WindListStartup(&InitializeWindList, &CleanupWindList, 0);
} // namespace

WindList& WindList::GetInstance() { return s_WindList; }

void WindList::Initialize()
{
    if (m_Head != nullptr)
        return;
    void* memory = MORIX_MALLOC_ALIGNED(kMemWind, sizeof(WindListNode), 16);
    if (memory == nullptr)
        return;
    m_Head = new (memory) WindListNode();
    m_Head->previous = m_Head->next = m_Head;
}

void WindList::Cleanup()
{
    if (m_Head == nullptr)
        return;
    // Only unlinks; the nodes belong to their zones. A zone destroyed later finds its links null
    // and Remove returns at once.
    while (m_Head->next != m_Head)
        Remove(*m_Head->next);
    m_Head->~WindListNode();
    MORIX_FREE(kMemWind, m_Head);
    m_Head = nullptr;
}

void WindList::Add(WindListNode& node)
{
    Remove(node);
    if (m_Head == nullptr)
        return;
    // The head's previous is the newest node, or the head itself in an empty list.
    node.previous = m_Head->previous;
    node.next = m_Head;
    m_Head->previous->next = &node;
    m_Head->previous = &node;
}

void WindList::Remove(WindListNode& node)
{
    if (!node.IsLinked())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = node.next = nullptr;
}

size_t WindList::Count() const
{
    size_t count = 0;
    if (m_Head != nullptr)
        for (const WindListNode* node = m_Head->next; node != m_Head; node = node->next)
            ++count;
    return count;
}
} // namespace morix
