#pragma once
// Domains, threads, the collector and internal calls, as thin forms of the runtime's calls.
//
// RegisterInternalCall binds a native function to a managed method by name (namespace and
// class, "::", method, as in "MorixEngine.Random::InitState"); it runs on the main thread
// during the binding registration, before managed code that uses the name runs. The rest
// may be called from any thread attached to the runtime.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
void RegisterInternalCall(const char* managedName, const void* function);

MonoDomain* GetCurrentManagedDomain();
bool HasCurrentManagedDomain();
MonoDomain* GetRootManagedDomain();
// Non-null exactly when the calling thread is attached.
MonoThread* GetCurrentManagedThread();
MonoThread* AttachManagedThread(MonoDomain* domain);
void DetachManagedThread(MonoThread* thread);
bool IsManagedDebuggerAttached();

void CollectManagedGarbage(int32_t generation);
int32_t GetManagedGCMaxGeneration();
int64_t GetManagedGCUsedSize();
int64_t GetManagedGCHeapSize();

// The walk over the objects of the filter class (its subclasses included) that a root given
// to FromRoot, or the static fields (FromStatics), reach; handles do not count as roots. The
// report callback receives them in batches, on the calling thread with the world running;
// each call reports what it reaches that no earlier call of the state reported, while no
// other collection moved objects in between. End frees the state.
MonoLivenessState* BeginManagedLivenessCalculation(MonoClass* filter, int32_t maxObjectCount, MonoLivenessReportCallback report,
                                                   void* userData, MonoWorldChangedCallback onWorldStop,
                                                   MonoWorldChangedCallback onWorldStart);
void EndManagedLivenessCalculation(MonoLivenessState* state);
void ManagedLivenessFromRoot(MonoObject* root, MonoLivenessState* state);
void ManagedLivenessFromStatics(MonoLivenessState* state);

void InstallManagedProfiler(MonoProfiler* profiler, MonoProfilerShutdownCallback shutdown);
void InstallManagedProfilerGC(MonoProfilerGCCallback gc, MonoProfilerGCResizeCallback resize);
void SetManagedProfilerEvents(int32_t events);
} // namespace morix
