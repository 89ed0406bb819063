#include "Runtime/Mono/MonoScriptCache.h"

#include <cstdint>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"

namespace morix
{
int64_t GetScriptCacheKey(MonoClass* klass) { return ~static_cast<int64_t>(reinterpret_cast<intptr_t>(klass)); }

MonoScriptCache* NewScriptCacheRecord(MonoClass* klass, int32_t executionOrder)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemScriptManager, sizeof(MonoScriptCache), 16);
    if (memory == nullptr)
        return nullptr;
    MonoScriptCache* cache = new (memory) MonoScriptCache();
    cache->klass = klass;
    cache->key = GetScriptCacheKey(klass);
    cache->executionOrder = executionOrder;
    return cache;
}

void RetainScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    cache->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    if (MonoManager* manager = GetMonoManagerInstance())
        manager->RegisterScriptCache(cache);
}

void ReleaseScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    // Read first: once this reference is gone another thread may free the cache.
    const int64_t key = cache->key;
    const int32_t remaining = cache->referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
    {
        ReleaseScriptSerializationCache(*cache);
        cache->~MonoScriptCache();
        MORIX_FREE(kMemScriptManager, cache);
        return;
    }
    if (MonoManager* manager = GetMonoManagerInstance())
        manager->ReleaseScriptCacheIfUnused(key);
}

bool IsValidScriptKind(int32_t kind) { return kind == 0 || kind == 1 || kind == 2; }
} // namespace morix
