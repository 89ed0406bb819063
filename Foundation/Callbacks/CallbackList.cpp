/*
 * Keeps callbacks in a fixed array packed from index 0, with a spin lock around the work on
 * entries. Registration appends under a growing stamp and removal closes the gap, so stamps ascend
 * along the array, and ReadNextEntry relies on that order to resume a pass by stamp after entries
 * have shifted.
 */
#include "Foundation/Callbacks/CallbackList.h"

#include <sched.h>

#include "Foundation/Logging/Log.h"

namespace morix
{
void CallbackListBase::LockList() const
{
    // Held only to copy or shift a few entries, never across a call.
    while (m_Locked.exchange(true, std::memory_order_acquire))
    {
        // Waits on a plain load, so the exchange is retried only once the lock looks free. The
        // lock isn't recursive: a thread taking it twice would spin forever.
        while (m_Locked.load(std::memory_order_relaxed))
            sched_yield();
    }
}

void CallbackListBase::UnlockList() const { m_Locked.store(false, std::memory_order_release); }

bool CallbackListBase::ReadEntry(uint32_t index, Entry& out) const
{
    LockList();
    const bool live = index < m_Count.load(std::memory_order_relaxed);
    if (live)
        out = m_Entries[index];
    UnlockList();
    return live;
}

// For stamps 1, 2, 3 with 2 just called, position is 2. If that call removed 1, the count is now 2
// and the search steps back to index 1, finding stamp 3.
bool CallbackListBase::ReadNextEntry(uint64_t afterStamp, uint32_t& position, Entry& out) const
{
    LockList();
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    uint32_t index = position < count ? position : count;
    // Removals since the last read moved the entry sought down by as many places.
    while (index > 0 && m_Entries[index - 1].stamp > afterStamp)
        --index;
    const bool found = index < count;
    if (found)
    {
        out = m_Entries[index];
        position = index;
    }
    UnlockList();
    return found;
}

bool CallbackListBase::RegisterEntry(AnyFunction function, void* userData, bool hasUserData, bool unique)
{
    LockList();
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    if (unique)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (m_Entries[i].function == function && m_Entries[i].userData == userData)
            {
                UnlockList();
                return false;
            }
        }
    }
    if (count >= kSlotCount)
    {
        UnlockList();
        // Logged outside the lock: the log list may be this very list.
        PostLogMessage("Callback registration failed. Increase kMaxCallback.", 0, MORIX_SOURCE_FILE, __LINE__,
                       kLogModeError | kLogModeCoreError);
        return false;
    }
    // The first stamp is 1, so a pass starting from 0 finds it.
    m_Entries[count] = Entry{function, hasUserData ? userData : nullptr, hasUserData, ++m_LastStamp};
    m_Count.store(count + 1, std::memory_order_release);
    UnlockList();
    return true;
}

// Removes the first match only, so an entry registered twice needs two calls.
bool CallbackListBase::UnregisterEntry(AnyFunction function, void* userData)
{
    LockList();
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (m_Entries[i].function != function || m_Entries[i].userData != userData)
            continue;
        // Shifting, rather than moving the last entry into the gap, keeps the stamps ascending.
        for (uint32_t j = i + 1; j < count; ++j)
            m_Entries[j - 1] = m_Entries[j];
        m_Entries[count - 1] = Entry{};
        m_Count.store(count - 1, std::memory_order_release);
        UnlockList();
        return true;
    }
    UnlockList();
    return false;
}

bool CallbackListBase::ContainsEntry(AnyFunction function, void* userData) const
{
    LockList();
    bool found = false;
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count && !found; ++i)
        found = m_Entries[i].function == function && m_Entries[i].userData == userData;
    UnlockList();
    return found;
}

// m_LastStamp is kept: a pass that has reached stamp 5 still finds an entry registered after the
// clear, as its stamp is larger.
void CallbackListBase::Clear()
{
    LockList();
    for (Entry& entry : m_Entries)
        entry = Entry{};
    m_Count.store(0, std::memory_order_release);
    UnlockList();
}
} // namespace morix
