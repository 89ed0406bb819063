/*
 * Hands out and takes back the pool blocks that hold callback registrations. An entry starts with
 * one reference, held by its list, and its block returns to the pool when the last holder releases
 * it.
 */
#include "Runtime/Objects/Events/EventManager.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/StaticObjectHolder.h"

namespace morix
{
namespace
{
StaticObject<EventManager> s_EventManager(kMemManager);
} // namespace

EventManager::EventManager() { m_Pool.Init(kMemManager, "EventManager", kBlockSize, kBubbleSize, kAlignment); }

EventManager::~EventManager() { m_Pool.ReleaseAll(); }

EventEntry* EventManager::AllocateEntry(ObjectEventCallback callback, void* userData, EventEntry* next)
{
    void* block = m_Pool.AllocateBlock();
    if (block == nullptr)
        return nullptr;
    EventEntry* entry = static_cast<EventEntry*>(block);
    entry->userData = userData;
    entry->next = next;
    entry->callback = callback;
    // The block is raw memory, so the atomic must be constructed in place; ReleaseEntry destroys
    // it before freeing the block.
    new (&entry->referenceCount) std::atomic<int32_t>(1);
    ++m_LiveEntries;
    return entry;
}

void EventManager::ReleaseEntry(EventEntry* entry)
{
    // fetch_sub returns the count before the decrement: with one walk holding an entry, removal
    // sees 2 and leaves it, and the walk's release sees 1 and frees it.
    if (entry->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    entry->referenceCount.~atomic();
    m_Pool.Free(entry);
    --m_LiveEntries;
}

void EventManager::FreeList(EventEntry* head)
{
    while (head != nullptr)
    {
        // Read next first, as the release may give the block back.
        EventEntry* next = head->next;
        ReleaseEntry(head);
        head = next;
    }
}

EventManager* GetEventManagerPtr() { return s_EventManager.Get(); }
EventManager& GetEventManager() { return *s_EventManager.Get(); }
} // namespace morix
