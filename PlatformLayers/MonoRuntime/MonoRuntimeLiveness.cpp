// The liveness walk: every object of the filter class (its subclasses included) that the given
// roots or the static fields reach, reported to the caller's callback in batches. The engine
// holds the managed objects of its own objects through strong handles, so a walk of what a
// collection keeps alive would report every such object; this walk follows references from
// the roots it is given only.
//
// Mono 6.8 offers no walk from chosen roots, but its heap walk lists every object with its
// references. A full collection is made and, just before it restarts the world, with every
// other thread stopped, the heap's object graph is copied into memory mapped for it (no
// allocator is used while the world is stopped). Walks then run over that copy, each object
// of the graph visited once per copy; the copy is made again whenever another collection may
// have moved objects since. The roots a walk starts from are pinned by handles meanwhile.
//
// Static fields are read through the metadata: the classes of every loaded assembly but the
// framework's ("mscorlib", "System", "System.*", "Mono.*", "Microsoft.*", "netstandard"),
// without generic type definitions and their nested types, each static field of a reference
// type. When the graph cannot be copied (no memory) the walk falls back to reporting every
// live object of the class, never fewer than are reachable.
//
// The report callback runs with the world running, on the walking thread.
#include "PlatformLayers/MonoRuntime/MonoRuntime.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <time.h>

#include <cstdint>
#include <vector>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/blob.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/profiler.h>
#include <mono/metadata/tokentype.h>

struct _MonoProfiler
{
    int unused;
};

#if defined(__SANITIZE_THREAD__)
#define MORIX_MONO_RUNTIME_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORIX_MONO_RUNTIME_THREAD_SANITIZER 1
#endif
#endif

namespace morix::monoruntime
{
namespace
{
using ReportObjects = void (*)(MonoObject** objects, int32_t count, void* userData);
using WorldChanged = void (*)();

constexpr int32_t kMinimumBatch = 1024;
constexpr uint32_t kNoNode = 0xFFFFFFFFu;

// The heap's object graph as one collection left it, in one mapping: per object its pointer,
// whether it is of the filter class and where its references begin; the references as object
// indices; a table from pointer to index; and the walks' visited bits and queue.
struct HeapGraph
{
    void* mapping = nullptr;
    size_t mappedBytes = 0;
    uint32_t objectCapacity = 0;
    uint64_t referenceCapacity = 0;
    uint32_t objectCount = 0;
    uint64_t referenceCount = 0;
    bool overflowed = false;
    MonoObject** objects = nullptr;
    uint8_t* matches = nullptr;
    uint64_t* firstReference = nullptr;
    MonoObject** referencedObjects = nullptr;
    uint32_t* references = nullptr;
    uint32_t* table = nullptr;
    uint32_t tableMask = 0;
    uint32_t* visited = nullptr;
    uint32_t* queue = nullptr;
};
} // namespace
} // namespace morix::monoruntime

struct MonoLivenessState
{
    MonoClass* filter;
    morix::monoruntime::ReportObjects report;
    void* userData;
    morix::monoruntime::WorldChanged onWorldStop;
    morix::monoruntime::WorldChanged onWorldStart;
    MonoObject** batch;
    int32_t batchCapacity;
    int32_t batchCount;
    MonoClass* lastClass;
    bool lastClassMatches;
    // The copy of the graph and the collection count it belongs to.
    morix::monoruntime::HeapGraph graph;
    bool hasGraph;
    int64_t graphCollections;
    // Set once the fallback reported every live object of the class.
    bool reportedEverything;
};

namespace morix::monoruntime
{
namespace
{
enum class WalkPass
{
    kCount,
    kFill,
    kEverything,
};

_MonoProfiler g_ProfilerData;
MonoProfilerHandle g_Profiler = nullptr;
MonoLivenessState* g_Walking = nullptr;
WalkPass g_Pass = WalkPass::kCount;

bool MatchesFilter(MonoLivenessState& state, MonoClass* klass)
{
    if (klass != state.lastClass)
    {
        state.lastClass = klass;
        state.lastClassMatches = state.filter == nullptr || mono_class_is_subclass_of(klass, state.filter, 0);
    }
    return state.lastClassMatches;
}

void FlushBatch(MonoLivenessState& state)
{
    if (state.batchCount > 0 && state.report != nullptr)
        state.report(state.batch, state.batchCount, state.userData);
    state.batchCount = 0;
}

void AddToBatch(MonoLivenessState& state, MonoObject* object)
{
    state.batch[state.batchCount++] = object;
    if (state.batchCount == state.batchCapacity)
        FlushBatch(state);
}

int64_t CollectionCount() { return static_cast<int64_t>(mono_gc_collection_count(0)) + mono_gc_collection_count(mono_gc_max_generation()); }

uint32_t PointerHash(const void* pointer)
{
    uint64_t value = reinterpret_cast<uintptr_t>(pointer) >> 3;
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    return static_cast<uint32_t>(value);
}

uint32_t FindNode(const HeapGraph& graph, const MonoObject* object)
{
    if (graph.table == nullptr || object == nullptr)
        return kNoNode;
    for (uint32_t slot = PointerHash(object) & graph.tableMask, step = 1;; slot = (slot + step++) & graph.tableMask)
    {
        const uint32_t entry = graph.table[slot];
        if (entry == 0)
            return kNoNode;
        if (graph.objects[entry - 1] == object)
            return entry - 1;
    }
}

void ReleaseGraph(HeapGraph& graph)
{
    if (graph.mapping != nullptr)
        munmap(graph.mapping, graph.mappedBytes);
    graph = HeapGraph();
}

// Carves the arrays out of one anonymous mapping; false when it cannot be had.
bool MapGraph(HeapGraph& graph, uint32_t objects, uint64_t references)
{
    // Room for what other threads might add between the two passes is not needed: the
    // world stays stopped across both.
    uint32_t tableSize = 64;
    while (tableSize < 2u * objects + 1u)
        tableSize *= 2;
    const size_t objectBytes = static_cast<size_t>(objects) * sizeof(MonoObject*);
    const size_t matchBytes = (static_cast<size_t>(objects) + 7) & ~static_cast<size_t>(7);
    const size_t firstBytes = (static_cast<size_t>(objects) + 1) * sizeof(uint64_t);
    const size_t referencedBytes = static_cast<size_t>(references) * sizeof(MonoObject*);
    const size_t referenceBytes = ((static_cast<size_t>(references) * sizeof(uint32_t)) + 7) & ~static_cast<size_t>(7);
    const size_t tableBytes = static_cast<size_t>(tableSize) * sizeof(uint32_t);
    const size_t visitedBytes = ((static_cast<size_t>(objects) / 32 + 1) * sizeof(uint32_t) + 7) & ~static_cast<size_t>(7);
    const size_t queueBytes = (static_cast<size_t>(objects) * sizeof(uint32_t) + 7) & ~static_cast<size_t>(7);
    const size_t total = objectBytes + matchBytes + firstBytes + referencedBytes + referenceBytes + tableBytes + visitedBytes + queueBytes;
    void* mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    char* cursor = static_cast<char*>(mapping);
    graph.mapping = mapping;
    graph.mappedBytes = total;
    graph.objectCapacity = objects;
    graph.referenceCapacity = references;
    graph.objects = reinterpret_cast<MonoObject**>(cursor);
    cursor += objectBytes;
    graph.matches = reinterpret_cast<uint8_t*>(cursor);
    cursor += matchBytes;
    graph.firstReference = reinterpret_cast<uint64_t*>(cursor);
    cursor += firstBytes;
    graph.referencedObjects = reinterpret_cast<MonoObject**>(cursor);
    cursor += referencedBytes;
    graph.references = reinterpret_cast<uint32_t*>(cursor);
    cursor += referenceBytes;
    graph.table = reinterpret_cast<uint32_t*>(cursor);
    graph.tableMask = tableSize - 1;
    cursor += tableBytes;
    graph.visited = reinterpret_cast<uint32_t*>(cursor);
    cursor += visitedBytes;
    graph.queue = reinterpret_cast<uint32_t*>(cursor);
    return true;
}

// Called once per object, and again for objects with many references (with size 0).
int OnHeapObject(MonoObject* object, MonoClass* klass, uintptr_t size, uintptr_t count, MonoObject** referenced, uintptr_t*, void* data)
{
    MonoLivenessState& state = *static_cast<MonoLivenessState*>(data);
    HeapGraph& graph = state.graph;
    switch (g_Pass)
    {
        case WalkPass::kCount:
            graph.objectCount += size != 0 ? 1 : 0;
            graph.referenceCount += count;
            break;
        case WalkPass::kFill:
            if (size != 0)
            {
                if (graph.objectCount == graph.objectCapacity)
                {
                    graph.overflowed = true;
                    return 0;
                }
                graph.objects[graph.objectCount] = object;
                graph.matches[graph.objectCount] = MatchesFilter(state, klass) ? 1 : 0;
                graph.firstReference[graph.objectCount] = graph.referenceCount;
                ++graph.objectCount;
            }
            for (uintptr_t i = 0; i < count; ++i)
            {
                if (graph.referenceCount == graph.referenceCapacity)
                {
                    graph.overflowed = true;
                    return 0;
                }
                graph.referencedObjects[graph.referenceCount++] = referenced[i];
            }
            break;
        case WalkPass::kEverything:
            if (size != 0 && MatchesFilter(state, klass))
            {
                // Reported after the world restarts, from the batch filled here.
                if (graph.objectCount < graph.objectCapacity)
                    graph.objects[graph.objectCount++] = object;
                else
                    graph.overflowed = true;
            }
            break;
    }
    return 0;
}

// Inside the collection, before the world restarts: the graph, or for the fallback every
// live object of the class.
void CopyHeap(MonoLivenessState& state)
{
    HeapGraph& graph = state.graph;
    if (state.reportedEverything)
    {
        g_Pass = WalkPass::kCount;
        mono_gc_walk_heap(0, &OnHeapObject, &state);
        const uint32_t objects = graph.objectCount;
        graph = HeapGraph();
        if (!MapGraph(graph, objects, 0))
            return;
        g_Pass = WalkPass::kEverything;
        mono_gc_walk_heap(0, &OnHeapObject, &state);
        return;
    }
    g_Pass = WalkPass::kCount;
    graph.objectCount = 0;
    graph.referenceCount = 0;
    mono_gc_walk_heap(0, &OnHeapObject, &state);
    const uint32_t objects = graph.objectCount;
    const uint64_t references = graph.referenceCount;
    graph = HeapGraph();
    if (!MapGraph(graph, objects, references))
        return;
    g_Pass = WalkPass::kFill;
    mono_gc_walk_heap(0, &OnHeapObject, &state);
    graph.firstReference[graph.objectCount] = graph.referenceCount;
    for (uint32_t index = 0; index < graph.objectCount; ++index)
    {
        uint32_t slot = PointerHash(graph.objects[index]) & graph.tableMask;
        for (uint32_t step = 1; graph.table[slot] != 0; ++step)
            slot = (slot + step) & graph.tableMask;
        graph.table[slot] = index + 1;
    }
    for (uint64_t reference = 0; reference < graph.referenceCount; ++reference)
        graph.references[reference] = FindNode(graph, graph.referencedObjects[reference]);
}

void OnGCEvent(MonoProfiler*, MonoProfilerGCEvent event, uint32_t generation, mono_bool)
{
    MonoLivenessState* state = g_Walking;
    if (state == nullptr || event != MONO_GC_EVENT_PRE_START_WORLD || generation != static_cast<uint32_t>(mono_gc_max_generation()))
        return;
    g_Walking = nullptr;
    CopyHeap(*state);
}

#if defined(MORIX_MONO_RUNTIME_THREAD_SANITIZER)
// The thread sanitizer runs a signal that reaches a thread blocked in pthread_mutex_lock only
// once the lock is taken. A walk's collection often comes right after the scene load's, while
// the finalizer thread runs what that one queued; the finalizer thread takes the collector's
// lock as it wakes, for the allocations of the finalizers, and on its way back to sleep, and a
// collection that stops the world meanwhile never has its answer. In that build the queued
// finalizers are let finish first, and the finalizer thread a moment to reach its sleep.
void LetQueuedFinalizersFinish()
{
    MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC");
    MonoMethod* wait = gc != nullptr ? mono_class_get_method_from_name(gc, "WaitForPendingFinalizers", 0) : nullptr;
    MonoObject* exception = nullptr;
    if (wait != nullptr)
        mono_runtime_invoke(wait, nullptr, nullptr, &exception);
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}
#else
void LetQueuedFinalizersFinish() {}
#endif

void Collect(MonoLivenessState& state)
{
    LetQueuedFinalizersFinish();
    if (g_Profiler == nullptr)
    {
        g_Profiler = mono_profiler_create(&g_ProfilerData);
        mono_profiler_set_gc_event_callback(g_Profiler, &OnGCEvent);
    }
    if (state.onWorldStop != nullptr)
        state.onWorldStop();
    g_Walking = &state;
    mono_gc_collect(mono_gc_max_generation());
    g_Walking = nullptr;
    if (state.onWorldStart != nullptr)
        state.onWorldStart();
}

// The fallback: one report of every live object of the class.
void ReportEverything(MonoLivenessState& state)
{
    if (state.reportedEverything)
        return;
    ReleaseGraph(state.graph);
    state.hasGraph = false;
    state.reportedEverything = true;
    Collect(state);
    for (uint32_t i = 0; i < state.graph.objectCount; ++i)
        AddToBatch(state, state.graph.objects[i]);
    FlushBatch(state);
    ReleaseGraph(state.graph);
}

// A graph that belongs to the heap as it is now.
bool EnsureGraph(MonoLivenessState& state)
{
    if (state.reportedEverything)
        return false;
    if (state.hasGraph && state.graphCollections == CollectionCount())
        return true;
    ReleaseGraph(state.graph);
    Collect(state);
    state.graphCollections = CollectionCount();
    state.hasGraph = state.graph.mapping != nullptr && !state.graph.overflowed;
    if (!state.hasGraph)
    {
        ReportEverything(state);
        return false;
    }
    return true;
}

// Walks the graph from each root and reports the objects of the class reached that no walk
// of this graph has reached before. The roots are pinned, so they are found where the graph
// saw them.
void WalkFromRoots(MonoLivenessState& state, const std::vector<uint32_t>& pinned)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (!EnsureGraph(state))
            return;
        HeapGraph& graph = state.graph;
        const int64_t collections = state.graphCollections;
        uint32_t head = 0;
        uint32_t tail = 0;
        for (uint32_t handle : pinned)
        {
            const uint32_t root = FindNode(graph, mono_gchandle_get_target(handle));
            if (root == kNoNode || (graph.visited[root / 32] >> (root % 32) & 1u) != 0)
                continue;
            graph.visited[root / 32] |= 1u << (root % 32);
            graph.queue[tail++] = root;
        }
        // The reached objects of the class are gathered first and reported only while the
        // graph is still the heap's.
        std::vector<MonoObject*> reached;
        while (head < tail)
        {
            const uint32_t node = graph.queue[head++];
            if (graph.matches[node] != 0)
                reached.push_back(graph.objects[node]);
            for (uint64_t reference = graph.firstReference[node]; reference < graph.firstReference[node + 1]; ++reference)
            {
                const uint32_t target = graph.references[reference];
                if (target == kNoNode || (graph.visited[target / 32] >> (target % 32) & 1u) != 0)
                    continue;
                graph.visited[target / 32] |= 1u << (target % 32);
                graph.queue[tail++] = target;
            }
        }
        if (CollectionCount() != collections)
        {
            // Objects may have moved while walking: walk a new copy.
            state.hasGraph = false;
            continue;
        }
        for (MonoObject* object : reached)
            AddToBatch(state, object);
        FlushBatch(state);
        return;
    }
    ReportEverything(state);
}

bool IsFrameworkImage(const char* name)
{
    if (name == nullptr)
        return true;
    return strcmp(name, "mscorlib") == 0 || strcmp(name, "System") == 0 || strncmp(name, "System.", 7) == 0 ||
           strncmp(name, "Mono.", 5) == 0 || strncmp(name, "Microsoft.", 10) == 0 || strcmp(name, "netstandard") == 0;
}

bool IsGenericDefinition(MonoClass* klass)
{
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_nesting_type(current))
    {
        const char* name = mono_class_get_name(current);
        if (name != nullptr && strchr(name, '`') != nullptr)
            return true;
    }
    return false;
}

// Exported by Mono 6.8 but declared in none of its public headers: the class's static data,
// where a static field that is neither thread- nor context-static lies at its offset.
extern "C" void* mono_vtable_get_static_field_data(MonoVTable* vtable);
// The offset Mono gives a thread- or context-static field.
constexpr uint32_t kSpecialStaticOffset = 0xffffffffu;

// A static reference field's value for the calling thread. mono_field_static_get_value makes a
// handle on the thread's handle stack that nothing pops when the caller is not managed code:
// read through it, every walk grew the walking thread's stack by a handle a field (a kilobyte
// every 125). So it reads only the special statics, which have no place in the static data.
MonoObject* StaticReferenceValue(MonoVTable* vtable, MonoClassField* field)
{
    MonoObject* value = nullptr;
    const uint32_t offset = mono_field_get_offset(field);
    if (offset == kSpecialStaticOffset)
    {
        mono_field_static_get_value(vtable, field, &value);
        return value;
    }
    const char* data = static_cast<const char*>(mono_vtable_get_static_field_data(vtable));
    if (data != nullptr)
        memcpy(&value, data + offset, sizeof(value));
    return value;
}

struct StaticsWalk
{
    MonoDomain* domain;
    std::vector<uint32_t> pinned;
};

void PinStaticsOfImage(MonoImage* image, StaticsWalk& walk)
{
    const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    // Row 1 is the module's pseudo-class "<Module>".
    for (int row = 1; row <= rows; ++row)
    {
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | static_cast<uint32_t>(row));
        if (klass == nullptr || IsGenericDefinition(klass))
            continue;
        MonoVTable* vtable = nullptr;
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            const uint32_t flags = mono_field_get_flags(field);
            if ((flags & MONO_FIELD_ATTR_STATIC) == 0 || (flags & MONO_FIELD_ATTR_LITERAL) != 0)
                continue;
            if (!mono_type_is_reference(mono_field_get_type(field)))
                continue;
            if (vtable == nullptr)
                vtable = mono_class_vtable(walk.domain, klass);
            if (vtable == nullptr)
                break;
            MonoObject* value = StaticReferenceValue(vtable, field);
            if (value != nullptr)
                walk.pinned.push_back(mono_gchandle_new(value, 1));
        }
    }
}

void PinStaticsOfAssembly(void* assembly, void* userData)
{
    MonoImage* image = mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
    if (image != nullptr && !IsFrameworkImage(mono_image_get_name(image)))
        PinStaticsOfImage(image, *static_cast<StaticsWalk*>(userData));
}

void Unpin(const std::vector<uint32_t>& pinned)
{
    for (uint32_t handle : pinned)
        mono_gchandle_free(handle);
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
    state->graph = HeapGraph();
    return state;
}

MORIX_RUNTIME_EXPORT void mono_morix_liveness_calculation_from_root(MonoObject* root, MonoLivenessState* state)
{
    if (state == nullptr || root == nullptr)
        return;
    const std::vector<uint32_t> pinned = {mono_gchandle_new(root, 1)};
    WalkFromRoots(*state, pinned);
    Unpin(pinned);
}

MORIX_RUNTIME_EXPORT void mono_morix_liveness_calculation_from_statics(MonoLivenessState* state)
{
    if (state == nullptr)
        return;
    StaticsWalk walk{mono_domain_get(), {}};
    if (walk.domain != nullptr)
        mono_assembly_foreach(&PinStaticsOfAssembly, &walk);
    WalkFromRoots(*state, walk.pinned);
    Unpin(walk.pinned);
}

MORIX_RUNTIME_EXPORT void mono_morix_liveness_free_struct(MonoLivenessState* state)
{
    if (state == nullptr)
        return;
    ReleaseGraph(state->graph);
    free(state->batch);
    free(state);
}

MORIX_RUNTIME_EXPORT void mono_morix_liveness_calculation_end(MonoLivenessState* state) { mono_morix_liveness_free_struct(state); }

// The collection itself stops and restarts the world; there is nothing left to finish.
MORIX_RUNTIME_EXPORT void mono_morix_liveness_stop_gc_world() {}
MORIX_RUNTIME_EXPORT void mono_morix_liveness_start_gc_world() {}
MORIX_RUNTIME_EXPORT void mono_morix_liveness_finalize(MonoLivenessState*) {}
