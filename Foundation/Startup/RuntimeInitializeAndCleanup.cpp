/*
 * Keeps start-up and clean-up callbacks in one fixed array and runs them sorted by order. The
 * public class's constructors and static functions forward to a single file-static
 * RuntimeInitializeRegistry, which does the work. Registering appends, unregistering moves the
 * last entry into the gap, and each run sorts first, so a position in the array means nothing
 * lasting and an entry is named by its ticket. Callbacks may register or unregister during a run,
 * so both loops compare their index with the current count.
 */
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

#include <cstdio>
#include <cstdlib>

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
// Constant-initialised static storage: usable by the earliest static initialiser.
constinit RuntimeInitializeRegistry s_Registry;
} // namespace

uint64_t RuntimeInitializeRegistry::Register(RuntimeInitializeFunction initialize, RuntimeCleanupFunction cleanup, int32_t order,
                                             void* userData, RegistrationSource source)
{
    constexpr int kMaxEntries = RegisterRuntimeInitializeAndCleanup::kMaxEntries;
    // True once 700 entries are held: the 700th is accepted while the count is 699, and the next
    // call ends the process here, before anything is written past the array.
    if (m_Count > kMaxEntries - 1)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "RegisterRuntimeInitializeAndCleanup::Register has reached the limit %d MaxLimit %d",
                      m_Count, kMaxEntries);
        PostLogMessage(message, 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError | kLogModeCoreError);
        std::exit(-1);
    }
    // Tickets count up from 0 and are not reused after a removal, so an old ticket cannot match a
    // newer entry.
    const uint64_t ticket = m_NextTicket++;
    m_Entries[m_Count++] = Entry{order, userData, initialize, cleanup, ticket, source.file, false};
    return ticket;
}

void RuntimeInitializeRegistry::Unregister(uint64_t ticket)
{
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].ticket != ticket)
            continue;
        // The last entry fills the gap, which breaks any sorted order; the next run sorts again.
        // When the removed entry is itself the last, it is copied onto itself and then cleared.
        m_Entries[i] = m_Entries[m_Count - 1];
        m_Entries[m_Count - 1] = Entry{};
        --m_Count;
        return;
    }
}

RuntimeInitializeEntryInfo RuntimeInitializeRegistry::GetEntryInfo(int index) const
{
    if (index < 0 || index >= m_Count)
        return {};
    const Entry& entry = m_Entries[index];
    return RuntimeInitializeEntryInfo{entry.sourceFile, entry.order, entry.initialize != nullptr, entry.initialized};
}

// Not stable on purpose: entries of equal order keep no defined relative order. A heap
// sort needs no allocation and no recursion, so it is usable at any point of start-up.
void RuntimeInitializeRegistry::SortByOrder()
{
    // Moves the entry at root down until neither child below end has a higher order, which
    // restores a heap with the highest order on top. The children of index i sit at 2i+1 and 2i+2.
    auto siftDown = [this](int root, int end) {
        while (2 * root + 1 < end)
        {
            int child = 2 * root + 1;
            if (child + 1 < end && m_Entries[child].order < m_Entries[child + 1].order)
                ++child;
            if (m_Entries[root].order >= m_Entries[child].order)
                return;
            const Entry swap = m_Entries[root];
            m_Entries[root] = m_Entries[child];
            m_Entries[child] = swap;
            root = child;
        }
    };
    // Builds the heap from the last entry that has a child; with 5 entries that is index 1, and
    // indexes 2 to 4 are leaves already.
    for (int start = m_Count / 2 - 1; start >= 0; --start)
        siftDown(start, m_Count);
    // Each step moves the highest remaining order to the end of the shrinking heap, so the array
    // ends up ascending. Orders 0, -2, 1 become the heap 1, -2, 0, then 0, -2, 1 and finally -2,
    // 0, 1.
    for (int end = m_Count - 1; end > 0; --end)
    {
        const Entry swap = m_Entries[0];
        m_Entries[0] = m_Entries[end];
        m_Entries[end] = swap;
        siftDown(0, end);
    }
}

void RuntimeInitializeRegistry::ExecuteInitializations()
{
    SortByOrder();
    // The count is read again before every step: an initialise function may register more.
    for (int i = 0; i < m_Count; ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.initialize == nullptr || entry.initialized)
            continue;
        // Set before the call, so a nested run started by this function does not call it a second
        // time. An entry added during the pass is appended and runs at the end of it, whatever its
        // order.
        entry.initialized = true;
        entry.initialize(entry.userData);
    }
}

void RuntimeInitializeRegistry::ExecuteCleanup()
{
    SortByOrder();
    for (int i = m_Count - 1; i >= 0; --i)
    {
        // A clean-up function may unregister entries and shrink the array; indexes now past its
        // end are skipped until the loop is back inside it.
        if (i >= m_Count)
            continue;
        Entry& entry = m_Entries[i];
        if (entry.cleanup)
            entry.cleanup(entry.userData);
        // Cleared so that a later ExecuteInitializations runs the entry again.
        entry.initialized = false;
    }
}

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(RuntimeInitializeFunction initialize,
                                                                         RuntimeCleanupFunction cleanup, int32_t order, void* userData,
                                                                         RegistrationSource source)
    : m_Ticket(s_Registry.Register(initialize, cleanup, order, userData, source))
{
}

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(RuntimeInitializeFunction initialize,
                                                                         RuntimeCleanupFunction cleanup, int32_t order, void* userData,
                                                                         uint64_t* ticketOut, RegistrationSource source)
    : m_Ticket(s_Registry.Register(initialize, cleanup, order, userData, source))
{
    if (ticketOut)
        *ticketOut = m_Ticket;
}

uint64_t RegisterRuntimeInitializeAndCleanup::Register(RuntimeInitializeFunction initialize, RuntimeCleanupFunction cleanup, int32_t order,
                                                       void* userData, RegistrationSource source)
{
    return s_Registry.Register(initialize, cleanup, order, userData, source);
}

void RegisterRuntimeInitializeAndCleanup::Unregister(uint64_t ticket) { s_Registry.Unregister(ticket); }

void RegisterRuntimeInitializeAndCleanup::ExecuteInitializations() { s_Registry.ExecuteInitializations(); }

void RegisterRuntimeInitializeAndCleanup::ExecuteCleanup() { s_Registry.ExecuteCleanup(); }

int RegisterRuntimeInitializeAndCleanup::GetCount() { return s_Registry.GetCount(); }

RuntimeInitializeEntryInfo RegisterRuntimeInitializeAndCleanup::GetEntryInfo(int index) { return s_Registry.GetEntryInfo(index); }
} // namespace morix
