#pragma once
// How the plug-in hook lists hand out an entry: a copy taken under PluginRegistryMutex, so a
// walk calls the plug-in with the lock released and an append from inside the call (a plug-in
// loading another) is safe. count is the list's published entry count, read without the lock.
//
// Threads: any thread.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Plugins/PluginInterfaceRegistry.h"

namespace morix
{
// False past the end.
template<class Entry>
bool CopyPluginListEntry(const dynamic_array<Entry>& entries, size_t count, size_t index, Entry& out)
{
    if (index >= count)
        return false;
    MutexLock lock(PluginRegistryMutex());
    if (index >= entries.size())
        return false;
    out = entries[index];
    return true;
}
} // namespace morix
