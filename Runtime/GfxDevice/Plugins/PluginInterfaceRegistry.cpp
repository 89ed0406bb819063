/*
 * Keeps one process-wide map from 128-bit identifiers to interface pointers and exposes it to
 * plug-ins through a table of function pointers. A start-up entry creates the map and then
 * registers the graphics interface; its clean-up counterpart deletes the map. The address forms
 * unpack their two words and forward to the halves forms, which take PluginRegistryMutex and test
 * the map for null before touching it.
 */
#include "Runtime/GfxDevice/Plugins/PluginInterfaceRegistry.h"

#include <map>
#include <utility>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Plugins/GraphicsPluginInterface.h"

namespace morix
{
namespace
{
using InterfaceKey = std::pair<uint64_t, uint64_t>;
// std::pair compares high first, then low, both as unsigned 64-bit values.
using InterfaceMap = std::map<InterfaceKey, void*, std::less<InterfaceKey>, LabelledAllocator<std::pair<const InterfaceKey, void*>, kMemPermanent>>;

InterfaceMap* s_Interfaces = nullptr;

void CreateRegistry(void*)
{
    {
        // The inner block releases the mutex before the graphics interface is registered, because
        // adding an interface takes the same mutex. Creation has to come first: an add made while
        // the map is null is dropped, not queued.
        MutexLock lock(PluginRegistryMutex());
        if (s_Interfaces == nullptr)
            s_Interfaces = MORIX_NEW(InterfaceMap, kMemPermanent);
    }
    RegisterGraphicsPluginInterface();
}

void DestroyRegistry(void*)
{
    MutexLock lock(PluginRegistryMutex());
    // Frees the map alone. Its values are untyped pointers, so the interfaces they point at stay
    // with whoever added them.
    MORIX_DELETE(s_Interfaces, kMemPermanent);
    s_Interfaces = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RegistryEntry(&CreateRegistry, &DestroyRegistry, kRuntimeInitializeOrderRegistries);

// Filled by position, so the order must follow MorixPluginInterfaces: the address forms, then the
// halves forms.
MorixPluginInterfaces s_InterfaceTable = {&PluginInterfaceRegistry::Find, &PluginInterfaceRegistry::Add, &PluginInterfaceRegistry::FindByHalves,
                                 &PluginInterfaceRegistry::AddByHalves};
} // namespace

Mutex& PluginRegistryMutex()
{
    // Built on first use, so static initialisers in other source files can lock it whatever their
    // order.
    static Mutex mutex;
    return mutex;
}

void* PluginInterfaceRegistry::FindByHalves(uint64_t high, uint64_t low)
{
    MutexLock lock(PluginRegistryMutex());
    if (s_Interfaces == nullptr)
        return nullptr;
    const InterfaceMap::const_iterator found = s_Interfaces->find(InterfaceKey(high, low));
    return found != s_Interfaces->end() ? found->second : nullptr;
}

void PluginInterfaceRegistry::AddByHalves(uint64_t high, uint64_t low, void* pluginInterface)
{
    MutexLock lock(PluginRegistryMutex());
    // emplace leaves an existing key alone, where operator[] assignment would replace it: adding p
    // and then q under {1, 2} still finds p.
    if (s_Interfaces != nullptr)
        s_Interfaces->emplace(InterfaceKey(high, low), pluginInterface);
}

bool PluginInterfaceRegistry::Contains(uint64_t high, uint64_t low)
{
    // Tells a stored null from a missing entry, which FindByHalves both reports as null.
    MutexLock lock(PluginRegistryMutex());
    return s_Interfaces != nullptr && s_Interfaces->count(InterfaceKey(high, low)) != 0;
}

void* PluginInterfaceRegistry::Find(const uint64_t* identifier) { return identifier != nullptr ? FindByHalves(identifier[0], identifier[1]) : nullptr; }

void PluginInterfaceRegistry::Add(const uint64_t* identifier, void* pluginInterface)
{
    if (identifier != nullptr)
        AddByHalves(identifier[0], identifier[1], pluginInterface);
}

MorixPluginInterfaces* GetPluginInterfaceTable() { return &s_InterfaceTable; }
} // namespace morix
