#include "Runtime/Mono/Runtime/ManagedRuntime.h"

#include "Foundation/LockFree/AtomicPair.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
#if defined(MORIX_THREAD_SANITIZER)
// The thread sanitizer runs a signal that reaches a thread blocked in pthread_mutex_lock only
// once the lock is taken. The runtime's finalizer thread takes the collector's lock when it
// wakes to run what a collection queued and again on its way back to sleep: a collection that
// stops the world meanwhile waits for good for its answer. In that build the queued
// finalizers are let finish first, and the finalizer thread a moment to reach its sleep.
void LetQueuedFinalizersFinish()
{
    if (g_ScriptingRuntime.mono_runtime_is_shutting_down())
        return;
    static MonoMethod* const s_Wait = [] {
        MonoClass* gc = g_ScriptingRuntime.mono_class_from_name(g_ScriptingRuntime.mono_get_corlib(), "System", "GC");
        return gc != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(gc, "WaitForPendingFinalizers", 0) : nullptr;
    }();
    if (s_Wait == nullptr)
        return;
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(s_Wait, nullptr, nullptr, &exception);
    Thread::SleepSeconds(0.02);
}
#else
void LetQueuedFinalizersFinish() {}
#endif
} // namespace

void RegisterInternalCall(const char* managedName, const void* function)
{
    g_ScriptingRuntime.mono_add_internal_call(managedName, function);
}

MonoDomain* GetCurrentManagedDomain() { return g_ScriptingRuntime.mono_domain_get(); }
bool HasCurrentManagedDomain() { return g_ScriptingRuntime.mono_domain_get() != nullptr; }
MonoDomain* GetRootManagedDomain() { return g_ScriptingRuntime.mono_get_root_domain(); }
MonoThread* GetCurrentManagedThread() { return g_ScriptingRuntime.mono_thread_current(); }
MonoThread* AttachManagedThread(MonoDomain* domain) { return g_ScriptingRuntime.mono_thread_attach(domain); }
void DetachManagedThread(MonoThread* thread) { g_ScriptingRuntime.mono_thread_detach(thread); }
bool IsManagedDebuggerAttached() { return g_ScriptingRuntime.mono_is_debugger_attached() != 0; }

void CollectManagedGarbage(int32_t generation)
{
    LetQueuedFinalizersFinish();
    g_ScriptingRuntime.mono_gc_collect(generation);
}
int32_t GetManagedGCMaxGeneration() { return g_ScriptingRuntime.mono_gc_max_generation(); }
int64_t GetManagedGCUsedSize() { return g_ScriptingRuntime.mono_gc_get_used_size(); }
int64_t GetManagedGCHeapSize() { return g_ScriptingRuntime.mono_gc_get_heap_size(); }

MonoLivenessState* BeginManagedLivenessCalculation(MonoClass* filter, int32_t maxObjectCount, MonoLivenessReportCallback report,
                                                   void* userData, MonoWorldChangedCallback onWorldStop,
                                                   MonoWorldChangedCallback onWorldStart)
{
    return g_ScriptingRuntime.mono_morix_liveness_calculation_begin(filter, maxObjectCount, report, userData, onWorldStop, onWorldStart);
}
void EndManagedLivenessCalculation(MonoLivenessState* state) { g_ScriptingRuntime.mono_morix_liveness_calculation_end(state); }
void ManagedLivenessFromRoot(MonoObject* root, MonoLivenessState* state)
{
    g_ScriptingRuntime.mono_morix_liveness_calculation_from_root(root, state);
}
void ManagedLivenessFromStatics(MonoLivenessState* state) { g_ScriptingRuntime.mono_morix_liveness_calculation_from_statics(state); }

void InstallManagedProfiler(MonoProfiler* profiler, MonoProfilerShutdownCallback shutdown)
{
    g_ScriptingRuntime.mono_profiler_install(profiler, shutdown);
}
void InstallManagedProfilerGC(MonoProfilerGCCallback gc, MonoProfilerGCResizeCallback resize)
{
    g_ScriptingRuntime.mono_profiler_install_gc(gc, resize);
}
void SetManagedProfilerEvents(int32_t events) { g_ScriptingRuntime.mono_profiler_set_events(events); }
} // namespace morix
