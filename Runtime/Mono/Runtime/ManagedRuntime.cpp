#include "Runtime/Mono/Runtime/ManagedRuntime.h"

#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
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

void CollectManagedGarbage(int32_t generation) { g_ScriptingRuntime.mono_gc_collect(generation); }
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
