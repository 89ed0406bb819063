/*
 * Maps joystick names to joystick indices through a list that lives as long as the registry
 * object. GetOrAdd and Find both look a name up with IndexOf and pass the position to
 * ToJoystickIndex, which adds the size of a cached copy of the window layer's list. No method
 * erases an entry, so positions stay fixed, while the index moves whenever the window layer's
 * count changes. SetConnected only flips a flag that GetNames reads.
 */
#include "Runtime/UserInput/NamedJoystickRegistry.h"

#include <cstring>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Time/Clocks.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const WindowJoystickNamesHooks*> s_JoystickNamesHooks;
NamedJoystickRegistry* s_Registry = nullptr;

// The first query refreshes.
constexpr double kNeverRefreshed = -2.0;
constexpr double kRefreshInterval = 1.0;

void CreateNamedJoystickRegistry(void*)
{
    // A repeated call keeps the existing registry and the entries in it.
    if (s_Registry == nullptr)
        s_Registry = MORIX_NEW(NamedJoystickRegistry, kMemInput);
}

void DestroyNamedJoystickRegistry(void*)
{
    MORIX_DELETE(s_Registry, kMemInput);
    s_Registry = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RegistryEntry(CreateNamedJoystickRegistry, DestroyNamedJoystickRegistry,
                                                    kRuntimeInitializeOrderDefault);
} // namespace

void SetWindowJoystickNamesHooks(const WindowJoystickNamesHooks* hooks) { s_JoystickNamesHooks.Set(hooks); }
const WindowJoystickNamesHooks* GetWindowJoystickNamesHooks() { return s_JoystickNamesHooks.Get(); }

NamedJoystickRegistry* GetNamedJoystickRegistry() { return s_Registry; }

NamedJoystickRegistry::NamedJoystickRegistry() : m_LastRefreshTime(kNeverRefreshed), m_WindowLayerNames(kMemInput), m_Entries(kMemInput) {}

// Compares lengths first, so memcmp never reads past the shorter name; the match is exact and
// case-sensitive.
int NamedJoystickRegistry::IndexOf(const char* name) const
{
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const String& entryName = m_Entries[i].name;
        if (entryName.length() == length && std::memcmp(entryName.c_str(), name, length) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// With two window layer joysticks, entry 1 becomes index 3; once a third is listed, the same entry
// becomes 4. An index kept by a caller can therefore go stale.
int NamedJoystickRegistry::ToJoystickIndex(int entry)
{
    const double now = SecondsSinceLaunch();
    if (now - m_LastRefreshTime > kRefreshInterval)
    {
        // Cleared before the hooks are asked, so removed hooks bring the count to 0 at the next
        // refresh.
        m_WindowLayerNames.clear();
        const WindowJoystickNamesHooks* hooks = GetWindowJoystickNamesHooks();
        if (hooks != nullptr && hooks->GetWindowLayerJoystickNames != nullptr)
            hooks->GetWindowLayerJoystickNames(m_WindowLayerNames);
        m_LastRefreshTime = now;
    }
    return entry + static_cast<int>(m_WindowLayerNames.size());
}

int NamedJoystickRegistry::GetOrAdd(const char* name)
{
    if (name == nullptr)
        return -1;
    int entry = IndexOf(name);
    if (entry < 0)
    {
        // Only a new name starts as connected; a known name that was marked disconnected keeps its
        // flag.
        m_Entries.push_back(Entry{String(name, std::strlen(name), kMemInput), true});
        entry = static_cast<int>(m_Entries.size()) - 1;
    }
    return ToJoystickIndex(entry);
}

int NamedJoystickRegistry::Find(const char* name)
{
    if (name == nullptr)
        return -1;
    const int entry = IndexOf(name);
    if (entry < 0)
        return -1;
    return ToJoystickIndex(entry);
}

void NamedJoystickRegistry::GetNames(dynamic_array<String>& names) const
{
    names.clear();
    // A disconnected entry still takes its place as an empty string, so list positions keep
    // matching entry positions.
    for (const Entry& entry : m_Entries)
        names.push_back(entry.connected ? entry.name : String(kMemString));
}

void NamedJoystickRegistry::SetConnected(const char* name, bool connected)
{
    if (name == nullptr)
        return;
    const size_t length = std::strlen(name);
    for (Entry& entry : m_Entries)
    {
        if (entry.name.length() == length && std::memcmp(entry.name.c_str(), name, length) == 0)
            entry.connected = connected;
    }
}
} // namespace morix
