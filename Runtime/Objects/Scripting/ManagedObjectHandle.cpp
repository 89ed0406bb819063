#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ScriptingRuntimeHooks*> s_ScriptingRuntimeHooks;
// Each thread has its own slot: a loading thread clearing it around its awakes leaves the
// main thread's value alone.
thread_local void* s_ScriptingContext = nullptr;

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

void ManagedObjectHandle::Acquire(ManagedObjectHandle& target, void* scriptObject, Kind kind)
{
    target = ManagedObjectHandle{};
    target.kind = kind;
    if (scriptObject == nullptr)
        return;
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    if (hooks == nullptr || hooks->createHandle == nullptr)
        return;
    target.handle = hooks->createHandle(scriptObject, kind);
    if (target.handle != kNoHandle && kind != kWeak)
        target.cachedScriptObject = scriptObject;
}

void ManagedObjectHandle::AcquireStrong(ManagedObjectHandle& target, void* scriptObject) { Acquire(target, scriptObject, kStrong); }
void ManagedObjectHandle::AcquireWeak(ManagedObjectHandle& target, void* scriptObject) { Acquire(target, scriptObject, kWeak); }

void ManagedObjectHandle::Release(ManagedObjectHandle& target)
{
    if (target.HasHandle())
    {
        const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
        if (hooks != nullptr && hooks->freeHandle != nullptr)
            hooks->freeHandle(target.handle);
    }
    target = ManagedObjectHandle{};
}

void* ManagedObjectHandle::GetScriptObjectFromRuntime(const ManagedObjectHandle& target)
{
    if (!target.HasHandle())
        return nullptr;
    if (target.kind == kStrong && target.cachedScriptObject != nullptr)
        return target.cachedScriptObject;
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    return hooks != nullptr && hooks->getObjectFromHandle != nullptr ? hooks->getObjectFromHandle(target.handle) : nullptr;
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
