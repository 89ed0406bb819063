/*
 * Makes, classifies, shares and frees the record the engine keeps for a script class. A request
 * goes through the scripting manager, which is handed CreateScriptCache as its maker; without a
 * manager the caller gets a cache made directly. Creation runs in a fixed order: allocate,
 * classify, stop for an unusable kind, fill the method table, report RPC methods, settle the
 * execution order, then tell the callbacks. The reference count decides when a record dies, and
 * the drop that reaches zero destroys it in place.
 */
#include "Runtime/Mono/Scripts/MonoScriptCache.h"

#include <cstdint>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/ManagedAttributeManager.h"
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"

namespace morix
{
namespace
{
std::atomic<ScriptRPCMethodCallback> s_RPCMethodCallback{nullptr};

// The first match wins, so the order counts: an abstract class derived from MonoBehaviour is
// reported as abstract, not as a behaviour, and an abstract generic class also as abstract.
ScriptCacheKind ClassifyScriptClass(MonoClass* klass)
{
    if (klass == nullptr)
        return kScriptKindMissing;
    if (IsManagedClassAbstract(klass))
        return kScriptKindAbstract;
    if (IsManagedClassGeneric(klass) || IsManagedClassInflated(klass))
        return kScriptKindGeneric;
    // An engine class that is not loaded matches nothing; the class then falls through to the next
    // test and in the end to kScriptKindNotScriptClass.
    MonoClass* behaviour = GetEngineClass(kEngineClassMonoBehaviour);
    if (behaviour != nullptr && IsManagedSubclassOf(klass, behaviour))
        return kScriptKindBehaviour;
    MonoClass* scriptableObject = GetEngineClass(kEngineClassScriptableObject);
    if (scriptableObject != nullptr && IsManagedSubclassOf(klass, scriptableObject))
        return kScriptKindScriptableObject;
    return kScriptKindNotScriptClass;
}

// The instance methods with the "RPC" attribute of the class and its bases, up to the engine's
// Object class, in collection order.
void ReportRPCMethods(MonoClass* klass, ScriptRPCMethodCallback callback)
{
    MonoClass* attribute = GetEngineClass(kEngineClassRPC);
    if (attribute == nullptr)
        return;
    MonoClass* engineObject = GetEngineClass(kEngineClassObject);
    dynamic_array<MonoMethod*> methods(kMemTempAlloc);
    for (MonoClass* current = klass; current != nullptr; current = GetManagedClassParent(current))
    {
        GetManagedClassMethods(current, methods);
        // The test comes after the collection, so the engine Object's own methods are included
        // while the bases above it are not.
        if (current == engineObject)
            break;
    }
    for (MonoMethod* method : methods)
        if (IsManagedInstanceMethod(method) && MethodHasAttribute(method, attribute))
            callback(GetManagedMethodName(method));
}
} // namespace


// The complement is reversible, so different classes get different keys: handle 0x1000 gives
// -4097, and null gives -1.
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
    // fetch_sub returns the count before the drop, so an old value of 1 leaves 0 and this caller
    // alone frees the record.
    const int32_t remaining = cache->referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
    {
        // Runs before the destructor because the function still receives the whole cache.
        if (auto release = cache->releaseSerializationCache.load(std::memory_order_acquire))
            release(*cache);
        // The record was built with placement new, so the destructor is called by hand before the
        // memory goes back under the same label.
        cache->~MonoScriptCache();
        MORIX_FREE(kMemScriptManager, cache);
        return;
    }
    if (MonoManager* manager = GetMonoManagerInstance())
        manager->ReleaseScriptCacheIfUnused(key);
}

bool IsValidScriptKind(ScriptCacheKind kind) { return kind == 0 || kind == 1 || kind == 2; }
} // namespace morix

namespace morix
{
MonoScriptCache* CreateScriptCache(MonoClass* klass, Object* holder, int32_t executionOrder)
{
    MonoScriptCache* cache = NewScriptCacheRecord(klass, executionOrder);
    if (cache == nullptr)
        return nullptr;
    cache->kind = ClassifyScriptClass(klass);
    // An unusable kind still yields a cache, with an empty method table and no callbacks. This
    // also keeps a null class away from the method lookups below.
    if (!IsValidScriptKind(cache->kind))
        return cache;
    BuildScriptMethodCache(*cache, klass, holder);
    // The pointer is loaded once into a local, so switching the callback off on another thread
    // cannot null it between the test and the call.
    if (ScriptRPCMethodCallback callback = s_RPCMethodCallback.load(std::memory_order_acquire))
        ReportRPCMethods(klass, callback);
    // 0 means that no order was given: a caller's 50 stays 50, while 0 is replaced by the class's
    // default.
    if (cache->executionOrder == 0)
    {
        if (const ManagedAttributeManager* attributes = GetManagedAttributeManager())
            cache->executionOrder = attributes->GetDefaultExecutionOrderFor(klass);
    }
    // Comes last so that listeners see the method table and the execution order filled in.
    GetEngineCallbacks().scriptClassCached.Invoke(cache, 0);
    return cache;
}

MonoScriptCache* AcquireScriptCache(MonoClass* klass, Object* holder, int32_t executionOrder)
{
    if (MonoManager* manager = GetMonoManagerInstance())
        return manager->AcquireScriptCache(klass, holder, executionOrder, &CreateScriptCache);
    return CreateScriptCache(klass, holder, executionOrder);
}

String FormatScriptKindMessage(ScriptCacheKind kind, const char* className)
{
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    switch (kind)
    {
        case kScriptKindMissing: return String("The referenced script on this Behaviour is missing!", kMemString);
        case kScriptKindGeneric: return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
        case kScriptKindAbstract: return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
        case kScriptKindNotScriptClass:
            return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
        default: return String(kMemString);
    }
}

void SetScriptRPCMethodCallback(ScriptRPCMethodCallback callback) { s_RPCMethodCallback.store(callback, std::memory_order_release); }
} // namespace morix
