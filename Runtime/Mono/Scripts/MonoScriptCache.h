#pragma once
// MonoScriptCache: what the engine keeps per managed script class, shared by every script and
// script component of that class through a reference count. The scripting manager's registry
// (MonoManager's script-cache registry) holds one reference on each cache it stores, so a
// cache lives exactly as long as some holder besides the registry keeps it.
//
// Taking the cache of a class is one step under the registry's lock:
//     MonoScriptCache* cache = AcquireScriptCache(klass, holder, order);
// finds the registered cache (setting its execution order when order is not 0) or makes,
// classifies and resolves a new one (CreateScriptCache, count 1: the reference the registry
// keeps); either way the caller holds one more reference and gives it back with
// ReleaseScriptCache. RetainScriptCache adds a reference to a cache already held and enters
// it in the registry when the registry has none for its key. Every missing class (a null
// handle) shares one cache of kind -7 while it is held.
//
// The count changes only by atomic read-modify-write, so holders on different threads may
// take and drop references concurrently; a cache's other fields are written while it is made
// and read afterwards.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct ScriptSerializationCache;

// The kinds a cache is classified as.
enum ScriptCacheKind : int32_t
{
    kScriptKindBehaviour = 0,
    kScriptKindScriptableObject = 1,
    kScriptKindNotClassified = -1,
    kScriptKindNotScriptClass = -2,
    kScriptKindAbstract = -4,
    kScriptKindGeneric = -6,
    kScriptKindMissing = -7,
};

struct MonoScriptCache
{
    std::atomic<int32_t> referenceCount{1};
    MonoClass* klass = nullptr;
    // The resolved message methods; null where a class has no usable method.
    dynamic_array<MonoMethod*> methods{kMemDynamicArray};
    ScriptCacheKind kind = kScriptKindNotClassified;
    // The registry key: the complement of the class handle (all bits set for no class).
    int64_t key = -1;
    // Set by the animation module's cache callback: the class is a state-machine behaviour, and
    // it carries the attribute that shares one instance between animators.
    bool isStateMachineBehaviour = false;
    bool sharedBetweenAnimators = false;
    int32_t executionOrder = 0;
    // The class's script field command lists, made on the first serialization request and
    // installed by compare-and-swap (Serialization/ScriptSerializationCache.h), and the function
    // that frees them, which the serialization stores before it installs them; the last
    // release calls it. Without lists there is nothing to free.
    std::atomic<ScriptSerializationCache*> serializationCache{nullptr};
    std::atomic<void (*)(MonoScriptCache& cache)> releaseSerializationCache{nullptr};

    static int32_t GetRefCount(const MonoScriptCache& cache) { return cache.referenceCount.load(std::memory_order_acquire); }
};

int64_t GetScriptCacheKey(MonoClass* klass);
// A new record for the class under "ScriptManager" (alignment 16): count 1, not classified.
MonoScriptCache* NewScriptCacheRecord(MonoClass* klass, int32_t executionOrder);
// Adds a reference, then enters the cache in the scripting manager's registry (which keeps a
// cache it already holds under the key).
void RetainScriptCache(MonoScriptCache* cache);
// Drops a reference: the last one frees the cache; otherwise the registry lets the cache go
// when it has become its only holder.
void ReleaseScriptCache(MonoScriptCache* cache);
bool IsValidScriptKind(ScriptCacheKind kind);

// A new cache of the class, classified and, for kinds 0 and 1, resolved (its method table, the
// class's default execution order when executionOrder is 0, the cache-created callbacks);
// count 1 and not entered in the registry. holder is the object the resolution's messages
// name (or null). Null only when the record cannot be allocated.
MonoScriptCache* CreateScriptCache(MonoClass* klass, Object* holder, int32_t executionOrder);
// The class's registered cache or a new one, with one reference for the caller (see above).
// Without a scripting manager there is no registry: the caller gets a new cache of its own.
MonoScriptCache* AcquireScriptCache(MonoClass* klass, Object* holder, int32_t executionOrder);

// Why a kind cannot serve as a script ("Unknown" stands for an empty class name); empty for
// the usable kinds.
String FormatScriptKindMessage(ScriptCacheKind kind, const char* className);

// Told the name of every instance method that carries the "RPC" attribute when a cache of a
// script class is made; null switches it off.
using ScriptRPCMethodCallback = void (*)(const char* methodName);
void SetScriptRPCMethodCallback(ScriptRPCMethodCallback callback);
} // namespace morix
