#pragma once
// The object model's view of the scripting runtime: the handle every Object keeps to its
// script-side counterpart, and the hooks through which the scripting runtime, a higher
// layer, later does the real work. Until the runtime installs its hooks no handle is ever
// made, releasing one only resets the record, and the execution order of every object is 0.
//
// Handles are made and released on the main thread, and by deletion or by binding a wrapper
// on whichever thread does it (under the object-registry lock). Any thread may read a handle
// while its owner rewrites it: each field is read and written atomically, and the cached
// object is stored last with release ordering and read first with acquire ordering, so a
// reader that finds it also finds the handle made with it. The hooks and the context slot
// are installed on the main thread at start-up, before other threads run; they are read from
// any thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct ManagedObjectHandle
{
    static constexpr int32_t kNoHandle = -1;
    // The runtime's handle kinds; the number is handed to the runtime as it is.
    enum Kind : int32_t
    {
        kNone = 0,
        kWeak = 1,
        kStrong = 2,
    };

    // The runtime's 32-bit handle, all bits set for none.
    int32_t handle = kNoHandle;
    Kind kind = kNone;
    // The object itself for a strong handle (it is pinned and stays put while the handle
    // lives); null for a weak handle, whose target is asked from the runtime at each use.
    void* cachedScriptObject = nullptr;

    bool HasHandle() const { return LoadHandle(std::memory_order_acquire) != kNoHandle; }

    // Stores the kind asked for, and overwrites the record without freeing a handle it
    // holds (release first). A null script object makes no handle. A weak handle tracks
    // resurrection; any other kind makes a strong, pinned handle and caches the object.
    static void Acquire(ManagedObjectHandle& target, void* scriptObject, Kind kind);
    static void AcquireStrong(ManagedObjectHandle& target, void* scriptObject);
    static void AcquireWeak(ManagedObjectHandle& target, void* scriptObject);
    // Frees the runtime's handle when set and resets the record to {-1, 0, null}.
    static void Release(ManagedObjectHandle& target);
    // The cached pointer of a strong handle, else the handle's target (null once a weak
    // target is gone).
    static void* GetScriptObject(const ManagedObjectHandle& target)
    {
        // A strong handle keeps its object at one address: the common case needs no runtime.
        if (void* cached = target.LoadCachedScriptObject())
            if (target.LoadKind() == kStrong && target.LoadHandle(std::memory_order_relaxed) != kNoHandle)
                return cached;
        return GetScriptObjectFromRuntime(target);
    }
    // The same answer asked the long way: weak handles, and none.
    static void* GetScriptObjectFromRuntime(const ManagedObjectHandle& target);

private:
    template<class T>
    static T LoadField(const T& field, std::memory_order order)
    {
        return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
    }
    template<class T>
    static void StoreField(T& field, T value, std::memory_order order)
    {
        std::atomic_ref<T>(field).store(value, order);
    }
    int32_t LoadHandle(std::memory_order order) const { return LoadField(handle, order); }
    Kind LoadKind() const { return LoadField(kind, std::memory_order_relaxed); }
    void* LoadCachedScriptObject() const { return LoadField(cachedScriptObject, std::memory_order_acquire); }
    // Resets the record to {-1, kind, null}, the cached object first.
    static void Clear(ManagedObjectHandle& target, Kind kind);
};

struct ScriptingRuntimeHooks
{
    // The runtime's handle for a script object, or -1. The kind is handed on as the number the
    // managed runtime takes (1 weak, else strong and pinned).
    int32_t (*createHandle)(void* scriptObject, ManagedObjectHandle::Kind kind) = nullptr;
    void (*freeHandle)(int32_t handle) = nullptr;
    void* (*getObjectFromHandle)(int32_t handle) = nullptr;
    // Clears a script object's pointer back to its native object.
    void (*clearNativeObjectPointer)(void* scriptObject) = nullptr;
    // The script execution order of a behaviour, used by the awake order of loaded objects.
    int32_t (*getScriptExecutionOrder)(const Object* object) = nullptr;
    // Raises the managed exception of the class ("ArgumentException", "MorixException", ...)
    // in the calling script; a real runtime does not return from it.
    void (*raiseException)(const char* exceptionClass, const char* message) = nullptr;
    // Raises the completion event of an asynchronous operation's script object (its managed
    // "InvokeCompletionEvent"); an exception the event throws is logged.
    void (*invokeCompletionEvent)(void* scriptObject) = nullptr;

    // The calling thread's current domain (null before the runtime has one), and a thread's
    // attachment to a domain for the time it runs loads that may call scripts; detaching
    // undoes the thread's own attachment.
    void* (*getCurrentDomain)() = nullptr;
    void (*attachThread)(void* domain) = nullptr;
    void (*detachThread)() = nullptr;
    // A collection of the whole managed heap.
    void (*collectGarbage)() = nullptr;

    // The walk over the script objects of engine objects that scripts can still reach, for
    // the unused-asset collection: begin gives a walk state (null when there is no runtime
    // to walk), each root and the statics add what they reach, and every object found is
    // reported in batches to the callback, which must not call the runtime. End frees the
    // state.
    using LivenessReport = void (*)(void* const* scriptObjects, int32_t count, void* userData);
    void* (*beginLivenessWalk)(int32_t expectedObjectCount, LivenessReport report, void* userData) = nullptr;
    void (*livenessWalkFromRoot)(void* scriptObject, void* state) = nullptr;
    void (*livenessWalkFromStatics)(void* state) = nullptr;
    void (*endLivenessWalk)(void* state) = nullptr;
    // The instance ID of the engine object behind a script object, 0 when it has none.
    InstanceID (*getInstanceIDOfScriptObject)(void* scriptObject) = nullptr;
};

// The table must stay valid until it is replaced; null removes it.
void SetScriptingRuntimeHooks(const ScriptingRuntimeHooks* hooks);
const ScriptingRuntimeHooks* GetScriptingRuntimeHooks();
int32_t GetScriptExecutionOrder(const Object* object);

// The calling thread's own slot for the scripting runtime's context; null until it sets it.
void* GetScriptingContext();
void SetScriptingContext(void* context);

// Per type index: the awake-order bucket (kNoAwakeOrderBucket when the class has none) and
// the execution order used inside the last bucket. Entries are set at start-up by the
// modules that need them, on the main thread.
struct TypeAwakeOrderEntry
{
    int32_t bucket;
    int32_t executionOrder;
};
constexpr int32_t kNoAwakeOrderBucket = 18;
constexpr uint32_t kTypeAwakeOrderTableSize = 1024;
TypeAwakeOrderEntry* GetTypeAwakeOrderTable();
} // namespace morix
