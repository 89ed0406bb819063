#include "Runtime/Objects/Events/EventManager.h"

#include <new>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
EventManager* s_EventManager = nullptr;

void CreateEventManager(void*)
{
    if (s_EventManager != nullptr)
        return;
    if (void* memory = MORIX_MALLOC_ALIGNED(kMemManager, sizeof(EventManager), 16))
        s_EventManager = new (memory) EventManager();
}

void DestroyEventManager(void*)
{
    if (s_EventManager == nullptr)
        return;
    s_EventManager->~EventManager();
    MORIX_FREE(kMemManager, s_EventManager);
    s_EventManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_EventManagerEntry(CreateEventManager, DestroyEventManager, 0);
} // namespace

EventManager::EventManager()
{
    m_Pool.Init(kMemManager, "EventManager", kBlockSize, kBubbleSize, kAlignment);
}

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
    new (&entry->referenceCount) std::atomic<int32_t>(1);
    ++m_LiveEntries;
    return entry;
}

void EventManager::ReleaseEntry(EventEntry* entry)
{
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
        EventEntry* next = head->next;
        ReleaseEntry(head);
        head = next;
    }
}

EventManager* GetEventManagerPtr() { return s_EventManager; }
EventManager& GetEventManager() { return *s_EventManager; }

void Object::AddEventCallback(Object* object, ObjectEventCallback callback, void* userData)
{
    if (object == nullptr || callback == nullptr)
    {
        MORIX_LOG_ERROR("AddEventCallback needs an object and a callback");
        return;
    }
    if (s_EventManager == nullptr)
    {
        MORIX_LOG_ERROR("AddEventCallback called before the event manager exists");
        return;
    }
    if (EventEntry* entry = s_EventManager->AllocateEntry(callback, userData, object->m_EventList))
        object->m_EventList = entry;
}

void Object::RemoveEventCallback(Object* object, ObjectEventCallback callback, void* userData)
{
    if (object == nullptr || s_EventManager == nullptr)
        return;
    EventEntry** link = &object->m_EventList;
    while (*link != nullptr)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            // The entry keeps its next, so a walk standing on it can still move on.
            *link = entry->next;
            s_EventManager->ReleaseEntry(entry);
            return;
        }
        link = &entry->next;
    }
}

bool Object::HasEventCallback(const Object* object, ObjectEventCallback callback, void* userData)
{
    if (object == nullptr)
        return false;
    for (const EventEntry* entry = object->m_EventList; entry != nullptr; entry = entry->next)
        if (entry->callback == callback && entry->userData == userData)
            return true;
    return false;
}

void Object::InvokeEvent(Object* object, int eventKind)
{
    if (object == nullptr || object->m_EventList == nullptr || s_EventManager == nullptr)
        return;
    // The walk follows a snapshot of the pinned entries, not the live links: a callback that
    // unlinks an entry rewrites its predecessor's next, and a walk along the links would
    // then never reach (and never unpin) the entry it skipped.
    constexpr size_t kInlineEntries = 16;
    EventEntry* inlineEntries[kInlineEntries];
    dynamic_array<EventEntry*> spilled(kMemTempAlloc);
    size_t count = 0;
    for (EventEntry* entry = object->m_EventList; entry != nullptr; entry = entry->next)
    {
        entry->referenceCount.fetch_add(1, std::memory_order_acq_rel);
        if (count < kInlineEntries)
            inlineEntries[count] = entry;
        else
        {
            if (count == kInlineEntries)
                spilled.assign(inlineEntries, inlineEntries + kInlineEntries);
            spilled.push_back(entry);
        }
        ++count;
    }
    EventEntry** entries = count <= kInlineEntries ? inlineEntries : spilled.data();
    if (count > kInlineEntries && spilled.size() != count)
    {
        // Out of temporary memory: the pins are still released, nothing is called.
        for (EventEntry* entry = object->m_EventList; entry != nullptr;)
        {
            EventEntry* next = entry->next;
            s_EventManager->ReleaseEntry(entry);
            entry = next;
        }
        return;
    }
    for (size_t i = 0; i < count; ++i)
    {
        EventEntry* entry = entries[i];
        if (entry->referenceCount.load(std::memory_order_acquire) > 1)
            entry->callback(entry->userData, object, eventKind);
        s_EventManager->ReleaseEntry(entry);
    }
}
} // namespace morix
