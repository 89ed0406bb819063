#pragma once
// The registry of interfaces native plug-ins and the engine share, keyed by 128-bit
// identifiers {high, low} (ordered by high, then low, both unsigned). A plug-in's
// "MorixPluginLoad" receives GetPluginInterfaceTable(): four functions that find and add
// interfaces, the identifier given either by the address of its two words or as the words.
// The first registration of an identifier stays (a later Add leaves it); a null pointer is
// stored like any other and reads back null, so it also keeps the identifier from being
// taken later. A null identifier address finds nothing and adds nothing.
//
// The registry exists from its start-up entry to its clean-up; outside that Find answers null
// and Add does nothing. The graphics interface (GraphicsPluginInterface.h) is added as soon as
// it exists.
//
// Threads: any thread (plug-ins load on any attached thread). The registry and the two
// extension lists share one lock (PluginRegistryMutex), never held while a plug-in runs.

#include <cstdint>

namespace morix
{
class Mutex;

// What "MorixPluginLoad" receives, in this order.
struct MorixPluginInterfaces
{
    void* (*GetInterface)(const uint64_t* identifier);
    void (*RegisterInterface)(const uint64_t* identifier, void* pluginInterface);
    void* (*GetInterfaceSplit)(uint64_t high, uint64_t low);
    void (*RegisterInterfaceSplit)(uint64_t high, uint64_t low, void* pluginInterface);
};

class PluginInterfaceRegistry
{
public:
    // identifier points at {high, low}.
    static void* Find(const uint64_t* identifier);
    static void Add(const uint64_t* identifier, void* pluginInterface);
    static void* FindByHalves(uint64_t high, uint64_t low);
    static void AddByHalves(uint64_t high, uint64_t low, void* pluginInterface);
    // Whether the identifier has an entry (null pointers included).
    static bool Contains(uint64_t high, uint64_t low);
};

MorixPluginInterfaces* GetPluginInterfaceTable();

// The lock over the registry and the rendering- and shader-compiler-extension lists.
Mutex& PluginRegistryMutex();
} // namespace morix
