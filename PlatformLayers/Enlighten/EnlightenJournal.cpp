/*
 * Keeps a mutex-guarded list of recorded calls and the name of one call that is to fail.
 */
#include "PlatformLayers/Enlighten/EnlightenJournal.h"

#include <atomic>
#include <mutex>

namespace Enlighten
{
namespace
{
std::atomic<bool> g_Enabled{false};
std::mutex g_Mutex;
std::vector<JournalEntry> g_Entries;
std::string g_Failing;
} // namespace

void EnableJournal(bool enabled)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Enabled.store(enabled);
    g_Entries.clear();
    // Enabling keeps a failure injected beforehand; disabling drops it.
    if (!enabled)
        g_Failing.clear();
}

std::vector<JournalEntry> TakeJournal()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    std::vector<JournalEntry> entries;
    entries.swap(g_Entries);
    return entries;
}

void InjectFailure(const char* callName)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Failing = callName ? callName : "";
}

bool JournalCall(const char* name, const Geo::GeoGuid& guid)
{
    // Checked before locking, so calls made while the journal is off take no mutex and ignore any
    // injected failure.
    if (!g_Enabled.load(std::memory_order_relaxed))
        return false;
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Entries.push_back({name, guid});
    // A failing call has still been recorded.
    return !g_Failing.empty() && g_Failing == name;
}
} // namespace Enlighten
