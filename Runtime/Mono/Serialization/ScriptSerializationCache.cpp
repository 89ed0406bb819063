/*
 * Keeps the command lists of one script class, one entry per transfer kind, in a cache that hangs
 * off its MonoScriptCache and is made on the first request. Creation adds the built-in kinds and
 * then runs the registered builders, which can add more through AddTransferKind. The finished
 * cache is published by one atomic exchange and searched without a lock; the mutex guards only the
 * list of builders. A builder registered later does not change caches already made, so it has to
 * be registered before a class's first transfer.
 */
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"

#include <algorithm>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

namespace morix
{
namespace
{
// Added in this order before any builder runs, so these kinds take the first slots of the fixed
// capacity and are met first by the linear searches.
constexpr ScriptTransferKind kBuiltInKinds[] = {
    {kScriptTransferBinaryRead, 0},     {kScriptTransferBinaryWrite, 0}, {kScriptTransferTypeTreeBuild, 0},
    {kScriptTransferReferenceRemap, 1}, {kScriptTransferTypeTreeRead, 0},
};

Mutex& BuilderMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}
// Makes the mutex during static initialisation. A registration from an earlier static initialiser
// still works, since the function makes the mutex on first use.
Mutex& s_BuilderMutexBeforeMain = BuilderMutex();

dynamic_array<ScriptSerializationCommandBuilder>* s_Builders = nullptr;

// The caller must hold BuilderMutex, as the test and the creation are not atomic. Making the array
// on demand lets a builder register before CreateBuilders has run.
dynamic_array<ScriptSerializationCommandBuilder>& Builders()
{
    if (s_Builders == nullptr)
        s_Builders = MORIX_NEW(dynamic_array<ScriptSerializationCommandBuilder>, kMemSerialization, kMemSerialization);
    return *s_Builders;
}

void CreateBuilders(void*)
{
    MutexLock lock(BuilderMutex());
    Builders();
}

void DestroyBuilders(void*)
{
    MutexLock lock(BuilderMutex());
    // Pointer and array go under one lock, so later calls that test the pointer see null and treat
    // it as an empty list.
    MORIX_DELETE(s_Builders, kMemSerialization);
    s_Builders = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_BuilderRegistration(&CreateBuilders, &DestroyBuilders, kRuntimeInitializeOrderDefault);

} // namespace

// Writes the entries and the count without synchronisation, so the cache must not yet be visible
// to other threads.
void AddTransferKind(ScriptTransferKind key, MonoClass* klass, ScriptSerializationCache& cache, uint8_t& depthReported)
{
    const ScriptFieldHandlerTable* table = GetScriptFieldHandlerTable(key.kind);
    if (table == nullptr)
        return;
    // A kind that finds the cache full is dropped, and its lookups then return null, which makes
    // RunScriptObjectCommands build a temporary list for each transfer.
    if (cache.count >= kScriptSerializationCacheCapacity)
    {
        MORIX_LOG_ERROR("A script class's serialization cache holds at most %d transfer kinds; kind %d is not cached",
                        kScriptSerializationCacheCapacity, key.kind);
        return;
    }
    ScriptSerializationCache::Entry& entry = cache.entries[cache.count];
    entry.key = key;
    // The flag travels in both directions. If it enters as 0 and the second list's build sets it,
    // the third list starts with 1, so the builds of one class share a single depth report.
    entry.list.depthReported = depthReported;
    BuildScriptFieldCommandListForClass(klass, key, *table, entry.list);
    if (entry.list.depthReported)
        depthReported = 1;
    // Raised only once the list is complete. Keys are not compared with earlier entries: a
    // repeated key takes another slot, but lookups return the first.
    ++cache.count;
}

ScriptSerializationCache* CreateScriptSerializationCache(MonoClass* klass, uint8_t& depthReported)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemMono, sizeof(ScriptSerializationCache), 16);
    if (memory == nullptr)
        return nullptr;
    ScriptSerializationCache* cache = new (memory) ScriptSerializationCache();
    for (const ScriptTransferKind& kind : kBuiltInKinds)
        AddTransferKind(kind, klass, *cache, depthReported);

    // A copy, so that a builder runs without the lock (it may build lists for long).
    dynamic_array<ScriptSerializationCommandBuilder> builders(kMemTempAlloc);
    {
        MutexLock lock(BuilderMutex());
        if (s_Builders != nullptr)
            builders.assign(s_Builders->begin(), s_Builders->end());
    }
    // The loop works on the copy, so a builder unregistered meanwhile can still be called here.
    for (ScriptSerializationCommandBuilder builder : builders)
        builder(klass, *cache, depthReported);
    return cache;
}

void DestroyScriptSerializationCache(ScriptSerializationCache* cache)
{
    if (cache == nullptr)
        return;
    // The object was made by placement new in an aligned block, so its destructor is run by hand
    // before the block goes back under the same memory label.
    cache->~ScriptSerializationCache();
    MORIX_FREE(kMemMono, cache);
}

const ScriptFieldCommandList* GetSerializationCommands(MonoScriptCache* scriptCache, ScriptTransferKind key, uint8_t& depthReported)
{
    if (scriptCache == nullptr)
        return nullptr;
    ScriptSerializationCache* cache = scriptCache->serializationCache.load(std::memory_order_acquire);
    if (cache == nullptr)
    {
        ScriptSerializationCache* made = CreateScriptSerializationCache(scriptCache->klass, depthReported);
        if (made == nullptr)
            return nullptr;
        // The script cache's last release frees the lists through this; every builder stores
        // the same function, and the reference it holds orders the store before that release.
        scriptCache->releaseSerializationCache.store(&ReleaseScriptSerializationCache, std::memory_order_relaxed);
        // Two threads may both find no cache and each build one. The first exchange wins; the
        // other fails, receives the winner's pointer in expected, destroys its own copy and uses
        // the winner's, so list pointers already handed out stay valid.
        ScriptSerializationCache* expected = nullptr;
        if (scriptCache->serializationCache.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
            cache = made;
        else
        {
            DestroyScriptSerializationCache(made);
            cache = expected;
        }
    }
    for (int32_t i = 0; i < cache->count; ++i)
    {
        if (cache->entries[i].key == key)
            return &cache->entries[i].list;
    }
    // An existing cache is not extended for a kind it lacks; the caller has to manage without a
    // cached list.
    return nullptr;
}

void RegisterSerializationCommandBuilder(ScriptSerializationCommandBuilder builder)
{
    if (builder == nullptr)
        return;
    MutexLock lock(BuilderMutex());
    dynamic_array<ScriptSerializationCommandBuilder>& builders = Builders();
    // A builder is held once however often it is registered, so a single unregistration removes
    // it.
    if (std::find(builders.begin(), builders.end(), builder) == builders.end())
        builders.push_back(builder);
}

void UnregisterSerializationCommandBuilder(ScriptSerializationCommandBuilder builder)
{
    MutexLock lock(BuilderMutex());
    if (s_Builders == nullptr)
        return;
    auto found = std::find(s_Builders->begin(), s_Builders->end(), builder);
    if (found != s_Builders->end())
        s_Builders->erase(found);
}

size_t GetSerializationCommandBuilderCount()
{
    MutexLock lock(BuilderMutex());
    return s_Builders != nullptr ? s_Builders->size() : 0;
}

// Returns null until a transfer has made the cache, and does not make one itself.
ScriptSerializationCache* PeekScriptSerializationCache(const MonoScriptCache& scriptCache)
{
    return scriptCache.serializationCache.load(std::memory_order_acquire);
}

void ReleaseScriptSerializationCache(MonoScriptCache& scriptCache)
{
    // The exchange hands the pointer to one caller only; a second release gets null, which the
    // destroy function ignores. List pointers taken from the cache are invalid afterwards.
    DestroyScriptSerializationCache(scriptCache.serializationCache.exchange(nullptr, std::memory_order_acq_rel));
}
} // namespace morix
