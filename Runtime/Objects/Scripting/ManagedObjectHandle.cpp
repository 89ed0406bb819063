/*
 * Links native objects to script objects through handles that an installed table of runtime hooks
 * creates, resolves and frees. Acquire and Release write the fields of a ManagedObjectHandle in an
 * order chosen for concurrent readers, and GetScriptObjectFromRuntime is the reading side. When a
 * needed hook is absent, no handle is made or freed, a lookup gives null and the execution order
 * is 0. The per-thread scripting context and the awake order table are separate state kept here.
 */
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ScriptingRuntimeHooks*> s_ScriptingRuntimeHooks;
// Each thread has its own slot: a loading thread clearing it around its awakes leaves the
// main thread's value alone.
thread_local void* s_ScriptingContext = nullptr;

// The constexpr constructor together with constinit fills the entries before any dynamic
// initialiser runs, so early readers already find kNoAwakeOrderBucket.
struct AwakeOrderTable
{
    TypeAwakeOrderEntry entries[kTypeAwakeOrderTableSize];
    constexpr AwakeOrderTable() : entries()
    {
        for (TypeAwakeOrderEntry& entry : entries)
            entry = TypeAwakeOrderEntry{kNoAwakeOrderBucket, 0};
    }
};
constinit AwakeOrderTable s_AwakeOrderTable;
} // namespace

// Forgets the handle without freeing it, which is left to Release. The handle is stored last with
// release order, so a reader that acquires this kNoHandle also sees the emptied cache.
void ManagedObjectHandle::Clear(ManagedObjectHandle& target, Kind kind)
{
    StoreField(target.cachedScriptObject, static_cast<void*>(nullptr), std::memory_order_relaxed);
    StoreField(target.kind, kind, std::memory_order_relaxed);
    StoreField(target.handle, kNoHandle, std::memory_order_release);
}

// A handle already held would be forgotten, not freed, so it has to be released first. If the
// object is null or no handle can be made, the record keeps the kind with kNoHandle.
void ManagedObjectHandle::Acquire(ManagedObjectHandle& target, void* scriptObject, Kind kind)
{
    Clear(target, kind);
    if (scriptObject == nullptr)
        return;
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    if (hooks == nullptr || hooks->createHandle == nullptr)
        return;
    const int32_t made = hooks->createHandle(scriptObject, kind);
    // The handle before the cached object: a reader that finds the object finds its handle.
    StoreField(target.handle, made, std::memory_order_release);
    // A weak record caches no pointer, so its lookups ask the runtime.
    if (made != kNoHandle && kind != kWeak)
        StoreField(target.cachedScriptObject, scriptObject, std::memory_order_release);
}

void ManagedObjectHandle::AcquireStrong(ManagedObjectHandle& target, void* scriptObject) { Acquire(target, scriptObject, kStrong); }
void ManagedObjectHandle::AcquireWeak(ManagedObjectHandle& target, void* scriptObject) { Acquire(target, scriptObject, kWeak); }

void ManagedObjectHandle::Release(ManagedObjectHandle& target)
{
    // The record forgets the handle before the runtime frees it, so that a reader coming
    // later does not hand a freed handle to the runtime.
    const int32_t held = target.LoadHandle(std::memory_order_relaxed);
    Clear(target, kNone);
    if (held != kNoHandle)
    {
        const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
        if (hooks != nullptr && hooks->freeHandle != nullptr)
            hooks->freeHandle(held);
    }
}

void* ManagedObjectHandle::GetScriptObjectFromRuntime(const ManagedObjectHandle& target)
{
    const int32_t held = target.LoadHandle(std::memory_order_acquire);
    if (held == kNoHandle)
        return nullptr;
    if (target.LoadKind() == kStrong)
        if (void* cached = target.LoadCachedScriptObject())
            return cached;
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    return hooks != nullptr && hooks->getObjectFromHandle != nullptr ? hooks->getObjectFromHandle(held) : nullptr;
}

void SetScriptingRuntimeHooks(const ScriptingRuntimeHooks* hooks) { s_ScriptingRuntimeHooks.Set(hooks); }
const ScriptingRuntimeHooks* GetScriptingRuntimeHooks() { return s_ScriptingRuntimeHooks.Get(); }

int32_t GetScriptExecutionOrder(const Object* object)
{
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    return hooks != nullptr && hooks->getScriptExecutionOrder != nullptr ? hooks->getScriptExecutionOrder(object) : 0;
}

void* GetScriptingContext() { return s_ScriptingContext; }
void SetScriptingContext(void* context) { s_ScriptingContext = context; }

TypeAwakeOrderEntry* GetTypeAwakeOrderTable() { return s_AwakeOrderTable.entries; }
} // namespace morix
