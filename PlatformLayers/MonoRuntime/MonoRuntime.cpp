#include "PlatformLayers/MonoRuntime/MonoRuntime.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/threads.h>
#include <mono/utils/mono-dl-fallback.h>
#include <mono/utils/mono-logger.h>

// Exported by Mono 6.8, though no public header declares them.
extern "C" void* mono_method_get_generic_container(MonoMethod* method);
extern "C" uint32_t mono_metadata_get_generic_param_row(MonoImage* image, uint32_t token, uint32_t* owner);

namespace morix::monoruntime
{
namespace
{
constexpr const char kMonoLibrary[] = "libmonosgen-2.0.so.1";

void* g_MonoLibrary = nullptr;

// Runs when the player opens this library, before it calls anything. The player opens it
// with local symbol visibility, so Mono (loaded with it as a needed library) would stay
// local too; Mono's own native helper library (System.Native, behind File and Path) binds
// to Mono's symbols and fails without them ("TypeInitializationException"). Promoting Mono
// to global visibility fixes that without changing how the player opens its runtime.
//
// Threads are suspended preemptively unless the environment chose otherwise: the hybrid
// default makes every managed call pay for its thread-state transitions (an empty invoke
// takes about twice as long).
__attribute__((constructor)) void PrepareMonoRuntime()
{
    g_MonoLibrary = dlopen(kMonoLibrary, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
}

// Class user data, one pointer per class, kept beside Mono's class records. Reads come from
// every binding that maps a managed class to its native type, on any thread, so they take no
// lock: an open-addressed table of atomic slots whose keys, once set, never change (a removed
// value is a null value under its kept key). Writers take the mutex; a table two thirds full
// is copied into one of twice the size and published, and the old tables stay allocated,
// since a reader may still be walking one.
struct ClassUserDataTable
{
    explicit ClassUserDataTable(size_t capacity)
        : mask(capacity - 1)
        , keys(new std::atomic<MonoClass*>[capacity])
        , values(new std::atomic<void*>[capacity])
    {
        for (size_t i = 0; i < capacity; ++i)
        {
            keys[i].store(nullptr, std::memory_order_relaxed);
            values[i].store(nullptr, std::memory_order_relaxed);
        }
    }

    size_t Home(const MonoClass* klass) const { return (reinterpret_cast<uintptr_t>(klass) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask; }

    const size_t mask;
    size_t used = 0;
    std::unique_ptr<std::atomic<MonoClass*>[]> keys;
    std::unique_ptr<std::atomic<void*>[]> values;
};

struct ClassUserData
{
    std::mutex mutex;
    std::atomic<ClassUserDataTable*> current{nullptr};
    std::vector<std::unique_ptr<ClassUserDataTable>> tables;
};

ClassUserData& GetClassUserData()
{
    static ClassUserData* data = [] {
        ClassUserData* made = new ClassUserData();
        made->tables.push_back(std::make_unique<ClassUserDataTable>(1024));
        made->current.store(made->tables.back().get(), std::memory_order_release);
        return made;
    }();
    return *data;
}

// The slot of the class, or of the empty slot that ends its probe.
size_t FindClassSlot(const ClassUserDataTable& table, const MonoClass* klass)
{
    size_t slot = table.Home(klass);
    for (;;)
    {
        const MonoClass* key = table.keys[slot].load(std::memory_order_acquire);
        if (key == klass || key == nullptr)
            return slot;
        slot = (slot + 1) & table.mask;
    }
}

// Under the mutex: a table of twice the size holding the live entries, published.
ClassUserDataTable* GrowClassUserDataTable(ClassUserData& data, const ClassUserDataTable& table)
{
    auto grown = std::make_unique<ClassUserDataTable>((table.mask + 1) * 2);
    for (size_t i = 0; i <= table.mask; ++i)
    {
        MonoClass* key = table.keys[i].load(std::memory_order_relaxed);
        void* value = table.values[i].load(std::memory_order_relaxed);
        if (key == nullptr || value == nullptr)
            continue;
        const size_t to = FindClassSlot(*grown, key);
        grown->values[to].store(value, std::memory_order_relaxed);
        grown->keys[to].store(key, std::memory_order_relaxed);
        ++grown->used;
    }
    ClassUserDataTable* published = grown.get();
    data.tables.push_back(std::move(grown));
    data.current.store(published, std::memory_order_release);
    return published;
}

// Parsed assembly names. Mono 6.8 keeps its assembly-name record private, so the caller's
// record receives a marker and the address of a record Mono made; the record is freed
// when the same caller record is parsed into again.
constexpr uint64_t kParsedAssemblyNameMarker = 0x4D6F726978414E31ull; // "MorixAN1"

struct ParsedAssemblyName
{
    uint64_t marker;
    MonoAssemblyName* parsed;
};

struct ParsedAssemblyNames
{
    std::mutex mutex;
    std::unordered_map<void*, MonoAssemblyName*> byRecord;
};

ParsedAssemblyNames& GetParsedAssemblyNames()
{
    static ParsedAssemblyNames* names = new ParsedAssemblyNames();
    return *names;
}

void FreeParsedName(MonoAssemblyName* name)
{
    mono_assembly_name_free(name);
    mono_free(name);
}

MonoAssemblyName* ParsedNameOf(MonoAssemblyName* record)
{
    ParsedAssemblyName stored;
    memcpy(&stored, record, sizeof(stored));
    if (stored.marker != kParsedAssemblyNameMarker)
        return nullptr;
    ParsedAssemblyNames& names = GetParsedAssemblyNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    auto found = names.byRecord.find(record);
    return found != names.byRecord.end() && found->second == stored.parsed ? stored.parsed : nullptr;
}

// The engine's native plug-in finder, asked by the library fallback below.
using FindPluginCallback = const char* (*)(const char* name);
FindPluginCallback g_FindPlugin = nullptr;
MonoDlFallbackHandler* g_PluginFallback = nullptr;

void* LoadPluginFallback(const char* name, int /*flags*/, char** /*error*/, void* /*userData*/)
{
    const FindPluginCallback find = g_FindPlugin;
    if (find == nullptr || name == nullptr)
        return nullptr;
    const char* path = find(name);
    if (path == nullptr || path[0] == '\0' || strcmp(path, name) == 0)
        return nullptr;
    return dlopen(path, RTLD_NOW);
}

void* LookupPluginSymbol(void* handle, const char* name, char** /*error*/, void* /*userData*/) { return dlsym(handle, name); }

void* ClosePlugin(void* handle, void* /*userData*/)
{
    dlclose(handle);
    return nullptr;
}

using VprintfFunction = void (*)(const char* format, va_list arguments);
VprintfFunction g_Vprintf = nullptr;

void ForwardFormatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (VprintfFunction function = g_Vprintf)
        function(format, arguments);
    va_end(arguments);
}

void PrintThroughVprintf(const char* text, mono_bool /*isStdout*/) { ForwardFormatted("%s", text); }

constexpr uint32_t kTypeAttributeInterface = 0x20;
constexpr uint32_t kTypeAttributeAbstract = 0x80;
constexpr uint32_t kFieldAttributeStatic = 0x10;
constexpr uint32_t kTypeDefTokenTable = 0x02;
constexpr int kBlittableDepthLimit = 16;

bool IsBlittable(MonoClass* klass, int depth)
{
    if (klass == nullptr || !mono_class_is_valuetype(klass) || depth > kBlittableDepthLimit)
        return false;
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        if (mono_field_get_flags(field) & kFieldAttributeStatic)
            continue;
        MonoType* type = mono_field_get_type(field);
        switch (mono_type_get_type(type))
        {
            case MONO_TYPE_BOOLEAN:
            case MONO_TYPE_CHAR:
            case MONO_TYPE_I1:
            case MONO_TYPE_U1:
            case MONO_TYPE_I2:
            case MONO_TYPE_U2:
            case MONO_TYPE_I4:
            case MONO_TYPE_U4:
            case MONO_TYPE_I8:
            case MONO_TYPE_U8:
            case MONO_TYPE_R4:
            case MONO_TYPE_R8:
            case MONO_TYPE_I:
            case MONO_TYPE_U:
            case MONO_TYPE_PTR:
            case MONO_TYPE_FNPTR: break;
            case MONO_TYPE_VALUETYPE:
            case MONO_TYPE_GENERICINST:
                if (!IsBlittable(mono_class_from_mono_type(type), depth + 1))
                    return false;
                break;
            default: return false;
        }
    }
    return true;
}

MonoArray* NewArray(MonoDomain* domain, MonoClass* elementClass, uint32_t rank, const uint64_t* lengths)
{
    uintptr_t sizes[3];
    for (uint32_t i = 0; i < rank; ++i)
        sizes[i] = static_cast<uintptr_t>(lengths[i]);
    return mono_array_new_full(domain, mono_array_class_get(elementClass, rank), sizes, nullptr);
}
} // namespace

void* FindMonoSymbol(const char* name) { return g_MonoLibrary != nullptr ? dlsym(g_MonoLibrary, name) : nullptr; }
} // namespace morix::monoruntime

using namespace morix::monoruntime;

// Shutdown steps the player calls that Mono 6.8 performs inside its own clean-up.
MORIX_RUNTIME_EXPORT void mono_thread_suspend_all_other_threads() {}
#ifndef MORIX_MONO_RUNTIME_WITHOUT_TWO_NAMES
MORIX_RUNTIME_EXPORT void mono_thread_pool_cleanup() {}
#endif
MORIX_RUNTIME_EXPORT void mono_threads_set_shutting_down() {}

// Verification and the security sandbox do not exist in Mono 6.8.
MORIX_RUNTIME_EXPORT void mono_verifier_set_mode(int32_t) {}
MORIX_RUNTIME_EXPORT void mono_security_set_mode(int32_t) {}
MORIX_RUNTIME_EXPORT void mono_morix_socket_security_enabled_set(mono_bool) {}
MORIX_RUNTIME_EXPORT void mono_runtime_unhandled_exception_policy_set(int32_t) {}
MORIX_RUNTIME_EXPORT void mono_morix_set_embeddinghostname(const char*) {}
// Mono finds its data through the folders mono_set_dirs names.
MORIX_RUNTIME_EXPORT void mono_morix_set_data_dir(const char*) {}
MORIX_RUNTIME_EXPORT void mono_thread_push_appdomain_ref(MonoDomain*) {}
MORIX_RUNTIME_EXPORT void mono_thread_pop_appdomain_ref() {}

// The runtime's end, which the engine calls once, when the process is about to exit (nothing
// boots the runtime again). What a script can see of it is kept in every build: the wait for the
// foreground threads, which also aborts the background ones and raises the domain's ProcessExit
// event, and the finalizers of every object of the domain. The rest, freeing the runtime's own
// memory, images and threads, is what the process's exit does anyway (2.5 to 3 ms of a
// batch-mode start); builds that check for leaks or races (MORIX_RUNTIME_FULL_CLEANUP, the
// sanitizer builds) still take the runtime down whole.
MORIX_RUNTIME_EXPORT void mono_morix_jit_cleanup(MonoDomain* domain)
{
#if defined(MORIX_RUNTIME_FULL_CLEANUP)
    mono_jit_cleanup(domain);
#else
    if (domain == nullptr)
        return;
    mono_thread_manage();
    mono_domain_finalize(domain, 2000);
#endif
}
MORIX_RUNTIME_EXPORT int32_t mono_morix_runtime_set_main_args(int argc, char* argv[]) { return mono_runtime_set_main_args(argc, argv); }
MORIX_RUNTIME_EXPORT MonoString* mono_morix_string_empty_wrapper() { return mono_string_empty_wrapper(); }
MORIX_RUNTIME_EXPORT MonoClass* mono_morix_class_get(MonoImage* image, uint32_t token) { return mono_class_get(image, token); }
MORIX_RUNTIME_EXPORT void mono_morix_domain_set_config(MonoDomain* domain, const char* baseFolder, const char* configFile)
{
    mono_domain_set_config(domain, baseFolder, configFile);
}
#ifndef MORIX_MONO_RUNTIME_WITHOUT_TWO_NAMES
MORIX_RUNTIME_EXPORT void mono_morix_g_free(void* block) { mono_free(block); }
#endif

// Mono keeps no slot for embedder data in its class records: the value lives in a table
// here, and the offset of an in-record slot is answered with -1 (there is none to read).
MORIX_RUNTIME_EXPORT int32_t mono_class_get_userdata_offset() { return -1; }
MORIX_RUNTIME_EXPORT void* mono_class_get_userdata(MonoClass* klass)
{
    const ClassUserDataTable* table = GetClassUserData().current.load(std::memory_order_acquire);
    const size_t slot = FindClassSlot(*table, klass);
    return table->keys[slot].load(std::memory_order_relaxed) == klass ? table->values[slot].load(std::memory_order_acquire) : nullptr;
}
MORIX_RUNTIME_EXPORT void mono_class_set_userdata(MonoClass* klass, void* value)
{
    ClassUserData& data = GetClassUserData();
    std::lock_guard<std::mutex> lock(data.mutex);
    ClassUserDataTable* table = data.current.load(std::memory_order_relaxed);
    size_t slot = FindClassSlot(*table, klass);
    if (table->keys[slot].load(std::memory_order_relaxed) == klass)
    {
        table->values[slot].store(value, std::memory_order_release);
        return;
    }
    if (value == nullptr)
        return;
    if ((table->used + 1) * 3 > (table->mask + 1) * 2)
    {
        table = GrowClassUserDataTable(data, *table);
        slot = FindClassSlot(*table, klass);
    }
    // The value goes in before the key, so a reader that finds the key finds its value.
    table->values[slot].store(value, std::memory_order_relaxed);
    table->keys[slot].store(klass, std::memory_order_release);
    ++table->used;
}

MORIX_RUNTIME_EXPORT mono_bool mono_morix_class_is_interface(MonoClass* klass)
{
    return (mono_class_get_flags(klass) & kTypeAttributeInterface) != 0;
}
MORIX_RUNTIME_EXPORT mono_bool mono_morix_class_is_abstract(MonoClass* klass)
{
    return (mono_class_get_flags(klass) & kTypeAttributeAbstract) != 0;
}
MORIX_RUNTIME_EXPORT mono_bool mono_class_is_blittable(MonoClass* klass) { return IsBlittable(klass, 0); }

// A generic type definition owns generic parameters in the metadata; an inflated class is
// a generic instance.
MORIX_RUNTIME_EXPORT mono_bool mono_class_is_generic(MonoClass* klass)
{
    if (mono_type_get_type(mono_class_get_type(klass)) == MONO_TYPE_GENERICINST)
        return 0;
    const uint32_t token = mono_class_get_type_token(klass);
    if ((token >> 24) != kTypeDefTokenTable)
        return 0;
    uint32_t owner = 0;
    return mono_metadata_get_generic_param_row(mono_class_get_image(klass), token, &owner) != 0;
}
MORIX_RUNTIME_EXPORT mono_bool mono_class_is_inflated(MonoClass* klass)
{
    return mono_type_get_type(mono_class_get_type(klass)) == MONO_TYPE_GENERICINST;
}
MORIX_RUNTIME_EXPORT mono_bool morix_mono_method_is_generic(MonoMethod* method)
{
    return mono_method_get_generic_container(method) != nullptr;
}
// Mono keeps one record per method definition; an inflated method is any other record
// for the same token.
MORIX_RUNTIME_EXPORT mono_bool morix_mono_method_is_inflated(MonoMethod* method)
{
    const uint32_t token = mono_method_get_token(method);
    if (token == 0)
        return 0;
    MonoImage* image = mono_class_get_image(mono_method_get_class(method));
    return mono_get_method(image, token, nullptr) != method;
}

MORIX_RUNTIME_EXPORT MonoArray* mono_morix_array_new_2d(MonoDomain* domain, MonoClass* elementClass, uint64_t length0, uint64_t length1)
{
    const uint64_t lengths[] = {length0, length1};
    return NewArray(domain, elementClass, 2, lengths);
}
MORIX_RUNTIME_EXPORT MonoArray* mono_morix_array_new_3d(MonoDomain* domain, MonoClass* elementClass, uint64_t length0, uint64_t length1,
                                                        uint64_t length2)
{
    const uint64_t lengths[] = {length0, length1, length2};
    return NewArray(domain, elementClass, 3, lengths);
}

MORIX_RUNTIME_EXPORT void mono_set_assemblies_path_null_separated(const char* paths)
{
    // Entries end with a NUL each and the list with a second one; Mono takes one text
    // with ':' between the entries.
    std::string joined;
    for (const char* entry = paths; entry != nullptr && *entry != '\0'; entry += strlen(entry) + 1)
    {
        if (!joined.empty())
            joined.push_back(':');
        joined.append(entry);
    }
    mono_set_assemblies_path(joined.c_str());
}

MORIX_RUNTIME_EXPORT mono_bool mono_gchandle_is_in_domain(uint32_t handle, MonoDomain* domain)
{
    MonoObject* target = mono_gchandle_get_target(handle);
    return target != nullptr && mono_object_get_domain(target) == domain;
}

MORIX_RUNTIME_EXPORT MonoException* mono_morix_loader_get_last_error_and_error_prepare_exception()
{
    return mono_exception_from_name_msg(mono_get_corlib(), "System", "TypeLoadException",
                                        "A type named by the method's signature could not be loaded.");
}

MORIX_RUNTIME_EXPORT void mono_morix_set_vprintf_func(VprintfFunction function)
{
    g_Vprintf = function;
    mono_trace_set_print_handler(function != nullptr ? &PrintThroughVprintf : nullptr);
    mono_trace_set_printerr_handler(function != nullptr ? &PrintThroughVprintf : nullptr);
}

MORIX_RUNTIME_EXPORT void mono_set_find_plugin_callback(FindPluginCallback callback)
{
    g_FindPlugin = callback;
    if (callback != nullptr && g_PluginFallback == nullptr)
        g_PluginFallback = mono_dl_fallback_register(&LoadPluginFallback, &LookupPluginSymbol, &ClosePlugin, nullptr);
}

MORIX_RUNTIME_EXPORT mono_bool mono_assembly_name_parse(const char* name, MonoAssemblyName* record)
{
    if (name == nullptr || record == nullptr)
        return 0;
    MonoAssemblyName* parsed = mono_assembly_name_new(name);
    if (parsed == nullptr)
        return 0;
    ParsedAssemblyNames& names = GetParsedAssemblyNames();
    {
        std::lock_guard<std::mutex> lock(names.mutex);
        MonoAssemblyName*& slot = names.byRecord[record];
        if (slot != nullptr)
            FreeParsedName(slot);
        slot = parsed;
    }
    const ParsedAssemblyName stored{kParsedAssemblyNameMarker, parsed};
    memcpy(record, &stored, sizeof(stored));
    return 1;
}

MORIX_RUNTIME_EXPORT MonoAssembly* mono_assembly_loaded(MonoAssemblyName* record)
{
    using LoadedFunction = MonoAssembly* (*)(MonoAssemblyName*);
    static const LoadedFunction monoLoaded = reinterpret_cast<LoadedFunction>(FindMonoSymbol("mono_assembly_loaded"));
    if (monoLoaded == nullptr || record == nullptr)
        return nullptr;
    MonoAssemblyName* parsed = ParsedNameOf(record);
    return monoLoaded(parsed != nullptr ? parsed : record);
}

// The engine asks it to learn whether the calling thread is attached: Mono 6.8 asserts for a
// thread it does not know. Such a thread has no current domain.
MORIX_RUNTIME_EXPORT MonoThread* mono_thread_current()
{
    using CurrentFunction = MonoThread* (*)();
    static const CurrentFunction monoCurrent = reinterpret_cast<CurrentFunction>(FindMonoSymbol("mono_thread_current"));
    if (monoCurrent == nullptr || mono_domain_get() == nullptr)
        return nullptr;
    return monoCurrent();
}

// Native stack traces ask it on threads Mono does not know (the crash report's helper, a
// graphics driver's threads): Mono's lookup reads its code tables under hazard pointers, which
// need the thread's small id, and warns that the thread "may have been prematurely finalized"
// without one. Such a thread gets a small id first (Mono keeps it for the thread's life).
MORIX_RUNTIME_EXPORT char* mono_pmip(void* address)
{
    using DescribeFunction = char* (*)(void*);
    using RegisterFunction = int (*)();
    static const DescribeFunction monoDescribe = reinterpret_cast<DescribeFunction>(FindMonoSymbol("mono_pmip"));
    static const RegisterFunction registerSmallId =
        reinterpret_cast<RegisterFunction>(FindMonoSymbol("mono_thread_info_register_small_id"));
    if (monoDescribe == nullptr)
        return nullptr;
    if (registerSmallId != nullptr)
        registerSmallId();
    return monoDescribe(address);
}

// The method behind a reflection method object: its MethodHandle property, a
// RuntimeMethodHandle whose one field is the runtime's method pointer.
MORIX_RUNTIME_EXPORT MonoMethod* morix_mono_reflection_method_get_method(MonoReflectionMethod* reflectionMethod)
{
    if (reflectionMethod == nullptr)
        return nullptr;
    MonoObject* object = reinterpret_cast<MonoObject*>(reflectionMethod);
    MonoProperty* property = mono_class_get_property_from_name(mono_object_get_class(object), "MethodHandle");
    MonoMethod* getter = property != nullptr ? mono_property_get_get_method(property) : nullptr;
    if (getter == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* boxed = mono_runtime_invoke(getter, object, nullptr, &exception);
    if (exception != nullptr || boxed == nullptr)
        return nullptr;
    return *static_cast<MonoMethod**>(mono_object_unbox(boxed));
}

// Memory snapshots are not offered by Mono 6.8: there is never one to free.
MORIX_RUNTIME_EXPORT void* mono_morix_capture_memory_snapshot() { return nullptr; }
MORIX_RUNTIME_EXPORT void mono_morix_free_captured_memory_snapshot(void*) {}
