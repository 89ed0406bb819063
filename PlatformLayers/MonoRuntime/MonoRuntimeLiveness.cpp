// The liveness walk: every live object of the filter class (its subclasses included) is
// reported to the caller's callback in batches.
//
// Mono 6.8 offers no walk from chosen roots. The objects a full collection keeps are exactly
// the live ones: just before that collection restarts the world, a walk of the heap lists
// them, with every other thread still stopped, so no object moves or dies while the batches
// are reported. The answer is conservative: an object that only the statics or only another
// root keep alive is reported whichever walk the caller asked for, and the walk is never
// empty when live objects of the class exist. The report callback runs while the world is
// stopped: it may read the objects but must not allocate managed memory or call the runtime.
#include "PlatformLayers/MonoRuntime/MonoRuntime.h"

#include <stdlib.h>

#include <cstdint>

#include <mono/metadata/class.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/profiler.h>

struct _MonoProfiler
{
    int unused;
};

namespace morix::monoruntime
{
namespace
{
using ReportObjects = void (*)(MonoObject** objects, int32_t count, void* userData);
using WorldChanged = void (*)();

constexpr int32_t kMinimumBatch = 1024;
} // namespace
} // namespace morix::monoruntime

struct MonoLivenessState
{
    MonoClass* filter;
    morix::monoruntime::ReportObjects report;
    void* userData;
    morix::monoruntime::WorldChanged onWorldStop;
    morix::monoruntime::WorldChanged onWorldStart;
    // Filled during the walk, reported whenever full and once at its end. Allocated
    // before the collection: nothing may be allocated while the world is stopped.
    MonoObject** batch;
    int32_t batchCapacity;
    int32_t batchCount;
    // The last class tested against the filter, and the answer.
    MonoClass* lastClass;
    bool lastClassMatches;
    bool walked;
};

namespace morix::monoruntime
{
namespace
{
_MonoProfiler g_ProfilerData;
MonoProfilerHandle g_Profiler = nullptr;
MonoLivenessState* g_Walking = nullptr;

void FlushBatch(MonoLivenessState& state)
{
    if (state.batchCount > 0 && state.report != nullptr)
        state.report(state.batch, state.batchCount, state.userData);
    state.batchCount = 0;
}

bool MatchesFilter(MonoLivenessState& state, MonoClass* klass)
{
    if (klass != state.lastClass)
    {
        state.lastClass = klass;
        state.lastClassMatches = state.filter == nullptr || mono_class_is_subclass_of(klass, state.filter, 0);
    }
    return state.lastClassMatches;
}

// Called once per object, and again for objects with many references (with size 0).
int OnHeapObject(MonoObject* object, MonoClass* klass, uintptr_t size, uintptr_t, MonoObject**, uintptr_t*, void* data)
{
    MonoLivenessState& state = *static_cast<MonoLivenessState*>(data);
    if (size == 0 || !MatchesFilter(state, klass))
        return 0;
    state.batch[state.batchCount++] = object;
    if (state.batchCount == state.batchCapacity)
        FlushBatch(state);
    return 0;
}

void OnGCEvent(MonoProfiler*, MonoProfilerGCEvent event, uint32_t generation, mono_bool)
{
    MonoLivenessState* state = g_Walking;
    if (state == nullptr || event != MONO_GC_EVENT_PRE_START_WORLD || generation != static_cast<uint32_t>(mono_gc_max_generation()))
        return;
    g_Walking = nullptr;
    mono_gc_walk_heap(0, &OnHeapObject, state);
    FlushBatch(*state);
}

void WalkOnce(MonoLivenessState* state)
{
    if (state == nullptr || state->walked)
        return;
    state->walked = true;
    if (g_Profiler == nullptr)
    {
        g_Profiler = mono_profiler_create(&g_ProfilerData);
        mono_profiler_set_gc_event_callback(g_Profiler, &OnGCEvent);
    }
    if (state->onWorldStop != nullptr)
        state->onWorldStop();
    g_Walking = state;
    mono_gc_collect(mono_gc_max_generation());
    g_Walking = nullptr;
    if (state->onWorldStart != nullptr)
        state->onWorldStart();
}
} // namespace
} // namespace morix::monoruntime

using namespace morix::monoruntime;

MORIX_RUNTIME_EXPORT MonoLivenessState* mono_morix_liveness_calculation_begin(MonoClass* filter, int32_t maxObjectCount,
                                                                              ReportObjects report, void* userData,
                                                                              WorldChanged onWorldStop, WorldChanged onWorldStart)
{
    MonoLivenessState* state = static_cast<MonoLivenessState*>(calloc(1, sizeof(MonoLivenessState)));
    if (state == nullptr)
        return nullptr;
    state->batchCapacity = maxObjectCount > kMinimumBatch ? maxObjectCount : kMinimumBatch;
    state->batch = static_cast<MonoObject**>(malloc(sizeof(MonoObject*) * static_cast<size_t>(state->batchCapacity)));
    if (state->batch == nullptr)
    {
        free(state);
        return nullptr;
    }
    state->filter = filter;
    state->report = report;
    state->userData = userData;
    state->onWorldStop = onWorldStop;
    state->onWorldStart = onWorldStart;
    return state;
}

MORIX_RUNTIME_EXPORT void mono_morix_liveness_calculation_from_root(MonoObject*, MonoLivenessState* state) { WalkOnce(state); }
MORIX_RUNTIME_EXPORT void mono_morix_liveness_calculation_from_statics(MonoLivenessState* state) { WalkOnce(state); }

MORIX_RUNTIME_EXPORT void mono_morix_liveness_free_struct(MonoLivenessState* state)
{
    if (state == nullptr)
        return;
    free(state->batch);
    free(state);
}

MORIX_RUNTIME_EXPORT void mono_morix_liveness_calculation_end(MonoLivenessState* state) { mono_morix_liveness_free_struct(state); }

// The collection itself stops and restarts the world; there is nothing left to finish.
MORIX_RUNTIME_EXPORT void mono_morix_liveness_stop_gc_world() {}
MORIX_RUNTIME_EXPORT void mono_morix_liveness_start_gc_world() {}
MORIX_RUNTIME_EXPORT void mono_morix_liveness_finalize(MonoLivenessState*) {}
