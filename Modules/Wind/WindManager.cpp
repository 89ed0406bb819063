#include "Modules/Wind/WindManager.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
WindManager s_WindManager;

void InitializeWindManager(void*) { s_WindManager.Initialize(); }
void CleanupWindManager(void*) { s_WindManager.Cleanup(); }

RegisterRuntimeInitializeAndCleanup s_WindManagerStartup(&InitializeWindManager, &CleanupWindManager, 0);
} // namespace

WindManager& WindManager::GetInstance() { return s_WindManager; }

void WindManager::Initialize()
{
    if (m_Head != nullptr)
        return;
    void* memory = MORIX_MALLOC_ALIGNED(kMemWind, sizeof(WindListNode), 16);
    if (memory == nullptr)
        return;
    m_Head = new (memory) WindListNode();
    m_Head->previous = m_Head->next = m_Head;
}

void WindManager::Cleanup()
{
    if (m_Head == nullptr)
        return;
    while (m_Head->next != m_Head)
        Remove(*m_Head->next);
    m_Head->~WindListNode();
    MORIX_FREE(kMemWind, m_Head);
    m_Head = nullptr;
}

void WindManager::Add(WindListNode& node)
{
    Remove(node);
    if (m_Head == nullptr)
        return;
    node.previous = m_Head->previous;
    node.next = m_Head;
    m_Head->previous->next = &node;
    m_Head->previous = &node;
}

void WindManager::Remove(WindListNode& node)
{
    if (!node.IsLinked())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = node.next = nullptr;
}

size_t WindManager::Count() const
{
    size_t count = 0;
    ForEach([&count](const WindZone&) { ++count; });
    return count;
}
} // namespace morix
