#pragma once
// The store of object event callbacks. Each registration is one entry taken from a pool of
// 32-byte blocks and linked into its object's list (the head is the object's event-list
// field). An entry's reference count is 1 while it is in a list and is raised by each
// invocation walking over it, so callbacks may remove entries (themselves included) during
// an invocation without breaking the walk.
//
// Main thread only; the reference counts are atomic so that an invocation and the removals
// made by its callbacks agree.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/FixedBlockPool.h"
#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
struct EventEntry
{
    void* userData;
    EventEntry* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> referenceCount;
};
static_assert(sizeof(EventEntry) <= 32, "an event entry fits one pool block");

class EventManager
{
public:
    static constexpr uint32_t kBlockSize = 32;
    static constexpr uint32_t kBubbleSize = 4096;
    static constexpr uint32_t kAlignment = 16;

    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // An entry with reference count 1 and the given next; null (logged) when the pool is out of memory.
    EventEntry* AllocateEntry(ObjectEventCallback callback, void* userData, EventEntry* next);
    // Lowers the count and returns the entry to the pool when it reaches 0.
    void ReleaseEntry(EventEntry* entry);
    // Releases every entry of a list once.
    void FreeList(EventEntry* head);

    uint32_t GetLiveEntryCount() const { return m_LiveEntries; }

private:
    FixedBlockPool m_Pool;
    uint32_t m_LiveEntries = 0;
};

// Created by a start-up entry of order 0; null before it and after its clean-up.
EventManager* GetEventManagerPtr();
EventManager& GetEventManager();
} // namespace morix
