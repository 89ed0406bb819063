/*
 * Keeps a per-thread count of attachments to the managed runtime and wraps its GC handles. An
 * attach by a thread new to the list adds an entry, later ones raise its count, and the detach
 * that brings the count to zero removes the entry. Entries live in one heap-made list that the
 * startup and cleanup callbacks create and destroy; attach, detach and both queries take the same
 * mutex and treat a missing list as nothing to do. ScopedScriptingThreadAttachment pairs the two
 * calls. Only the latest runtime uses the list; the legacy path leaves it untouched.
 */
#include "Runtime/Mono/Runtime/ScriptingThreads.h"

#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"

namespace morix
{
namespace
{
struct AttachedThread
{
    ThreadId thread;
    // What mono_thread_attach returned, or null when the thread already had a domain; a null here
    // makes the last detach skip the runtime call.
    MonoThread* runtimeThread;
    int32_t count;
};
static_assert(sizeof(AttachedThread) == 24);

using AttachedThreads = dynamic_array<AttachedThread>;

// Made before main, never destroyed: a thread may detach while static destructors run.
Mutex& AttachedThreadsMutex()
{
    // Placement new into raw static storage registers no destructor, which is what keeps the mutex
    // usable during exit.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}
// Calling the function from a static initializer forces the construction before main.
Mutex& s_MutexBeforeMain = AttachedThreadsMutex();

// Null until the startup callback runs and again after cleanup.
AttachedThreads* s_AttachedThreads = nullptr;

void CreateAttachedThreads(void*)
{
    void* block = MORIX_MALLOC_ALIGNED(kMemMono, 32, 16);
    if (block != nullptr)
        s_AttachedThreads = new (block) AttachedThreads(kMemDynamicArray);
}

void DestroyAttachedThreads(void*)
{
    MutexLock lock(AttachedThreadsMutex());
    if (s_AttachedThreads == nullptr)
        return;
    s_AttachedThreads->~AttachedThreads();
    MORIX_FREE(kMemMono, s_AttachedThreads);
    s_AttachedThreads = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_AttachedThreadsRegistration(&CreateAttachedThreads, &DestroyAttachedThreads,
                                                                  kRuntimeInitializeOrderDefault);

// The result points into the list, so it holds only under the lock and until the next push_back or
// erase.
AttachedThread* FindCurrentThread(AttachedThreads& threads)
{
    const ThreadId self = Thread::CurrentId();
    for (AttachedThread& entry : threads)
        if (Thread::EqualIds(entry.thread, self))
            return &entry;
    return nullptr;
}
} // namespace

void AttachThreadToScripting(MonoDomain* domain)
{
    if (CurrentThreadIsMainThread())
        return;
    if (GetScriptingRuntimeVersion() != kScriptingRuntimeLatest)
    {
        // No entry is made on this path, so the count queries report 0 for such a thread.
        if (g_ScriptingRuntime.mono_domain_get() == nullptr)
            g_ScriptingRuntime.mono_thread_attach(domain);
        return;
    }
    MutexLock lock(AttachedThreadsMutex());
    if (s_AttachedThreads == nullptr)
        return;
    if (AttachedThread* entry = FindCurrentThread(*s_AttachedThreads))
    {
        // A nested attach ignores its domain argument: the thread keeps the domain of its first
        // one.
        ++entry->count;
        return;
    }
    if (s_AttachedThreads->size() == s_AttachedThreads->capacity())
        s_AttachedThreads->reserve(s_AttachedThreads->capacity() == 0 ? 1 : s_AttachedThreads->capacity() * 2);
    // A thread the runtime runs itself (its finalizer thread, which destroys operations whose
    // script objects were collected) is attached already and must never be detached: its
    // entry holds no runtime thread of ours.
    MonoThread* runtimeThread = g_ScriptingRuntime.mono_domain_get() == nullptr ? g_ScriptingRuntime.mono_thread_attach(domain) : nullptr;
    s_AttachedThreads->push_back(AttachedThread{Thread::CurrentId(), runtimeThread, 1});
}

void DetachThreadFromScripting()
{
    if (CurrentThreadIsMainThread() || GetScriptingRuntimeVersion() != kScriptingRuntimeLatest)
        return;
    MutexLock lock(AttachedThreadsMutex());
    if (s_AttachedThreads == nullptr)
        return;
    AttachedThread* entry = FindCurrentThread(*s_AttachedThreads);
    if (entry == nullptr)
        return;
    // After two attaches the first detach leaves 1 and returns; the second reaches 0 and goes on
    // to detach and erase.
    if (--entry->count > 0)
        return;
    if (entry->runtimeThread != nullptr)
        g_ScriptingRuntime.mono_thread_detach(entry->runtimeThread);
    s_AttachedThreads->erase(s_AttachedThreads->begin() + (entry - s_AttachedThreads->begin()));
}

// The decision is stored so that the destructor undoes exactly what was done here, even if the
// runtime's state changes in between.
ScopedScriptingThreadAttachment::ScopedScriptingThreadAttachment()
    : m_Attached(!CurrentThreadIsMainThread() && IsScriptingRuntimeInitialized())
{
    if (m_Attached)
        AttachThreadToScripting(g_ScriptingRuntime.mono_get_root_domain());
}

ScopedScriptingThreadAttachment::~ScopedScriptingThreadAttachment()
{
    if (m_Attached)
        DetachThreadFromScripting();
}

int32_t GetAttachedScriptingThreadCount()
{
    MutexLock lock(AttachedThreadsMutex());
    return s_AttachedThreads != nullptr ? static_cast<int32_t>(s_AttachedThreads->size()) : 0;
}

int32_t GetScriptingAttachmentCountOfCurrentThread()
{
    MutexLock lock(AttachedThreadsMutex());
    const AttachedThread* entry = s_AttachedThreads != nullptr ? FindCurrentThread(*s_AttachedThreads) : nullptr;
    return entry != nullptr ? entry->count : 0;
}

int32_t NewManagedObjectHandle(void* managedObject, ManagedObjectHandle::Kind kind)
{
    MonoObject* object = static_cast<MonoObject*>(managedObject);
    const uint32_t handle =
        kind == 1 ? g_ScriptingRuntime.mono_gchandle_new_weakref(object, 1) : g_ScriptingRuntime.mono_gchandle_new(object, 1);
    // The cast only reinterprets the bits; free and lookup cast back to uint32_t, so a handle that
    // turns negative here survives the round trip.
    return static_cast<int32_t>(handle);
}

void FreeManagedObjectHandle(int32_t handle) { g_ScriptingRuntime.mono_gchandle_free(static_cast<uint32_t>(handle)); }
MonoObject* GetManagedObjectFromHandle(int32_t handle)
{
    return g_ScriptingRuntime.mono_gchandle_get_target(static_cast<uint32_t>(handle));
}
} // namespace morix
