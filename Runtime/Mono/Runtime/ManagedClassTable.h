#pragma once
// The engine managed class table: one process-wide block of the core module's classes and
// methods that engine code names (ManagedClassTable.inc lists them), resolved by name in one
// pass. The table is built on first use, freed by the domain-unloading callbacks and built
// again by the domain-created ones (CorlibClassTable.h); a lookup that finds nothing leaves
// its entry null. Users read one entry and use it at once: the table may be replaced by the
// next assembly load.
//
// Each method entry has a typed invoker, Invoke<name> (generated from the same list):
//     InvokeApplicationCallLogCallback::Invoke(message, stackTrace, logType, false);
//     InvokeDictationRecognizerDictationRecognizer_InvokeErrorEvent::Invoke(target, text, code);
// An instance method takes its target first. An invoker whose entry is null calls nothing and
// answers its neutral result. Given an exception out-slot, a thrown exception comes back
// through it unlogged; without one it is logged as an exception record.
//
// Built, cleared and rebuilt on the main thread (the thread that loads the assemblies);
// entries are read from any thread attached to the runtime while no load runs.

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
enum ManagedClassTableEntry : int32_t
{
#define MORIX_MANAGED_CLASS(name, lookup, nameSpace, className) kEngineClass##name,
#define MORIX_MANAGED_METHOD(name, lookup, nameSpace, className, methodName, call, result, arguments) kEngineMethod##name,
#include "Runtime/Mono/Runtime/ManagedClassTable.inc"
#undef MORIX_MANAGED_CLASS
#undef MORIX_MANAGED_METHOD
    kManagedClassTableEntryCount
};
static_assert(kManagedClassTableEntryCount == 173, "the engine managed class table has 173 entries");
static_assert(kEngineClassObject == 101 && kEngineClassMorixException == 153, "entries keep their table positions");

// The assembly every entry is looked up in.
extern const char* const kCoreModuleAssemblyName; // "MorixEngine.CoreModule.dll"

struct ManagedClassTable
{
    void* entries[kManagedClassTableEntryCount];

    MonoClass* GetClass(ManagedClassTableEntry entry) const { return static_cast<MonoClass*>(entries[entry]); }
    MonoMethod* GetMethod(ManagedClassTableEntry entry) const { return static_cast<MonoMethod*>(entries[entry]); }
};

// The current table; when there is none it is built and the pair below is registered with
// the domain callbacks (once for the run).
ManagedClassTable* GetManagedClassTable();
// The domain-created callback: a new table, current before its first lookup, filled in table
// order; the table it replaces is freed.
void RebuildManagedClassTable();
// The domain-unloading callback: frees the current table.
void ClearManagedClassTable();
// Whether a table is current (none before the first use and after a clear).
bool HasManagedClassTable();

// One entry of the current table (built when needed).
MonoClass* GetEngineClass(ManagedClassTableEntry entry);
MonoMethod* GetEngineMethod(ManagedClassTableEntry entry);
// The same, but null without building anything while no scripting manager has the engine
// assemblies loaded: for code that runs before the manager exists (exception logging, stack
// traces), which must not build a table of nothing.
MonoMethod* GetEngineMethodIfLoaded(ManagedClassTableEntry entry);

// The typed invokers.
enum class ManagedCall : int32_t
{
    Static,
    Instance,
};
enum class ManagedArgument : int32_t
{
    String, // engine UTF-8 text, passed as a new managed string
    Int,
    Enum,
    Bool,
    Float,
    Int64,
    UInt64,
    IntPtr,
    Object,
    Array,
    Struct, // a value type the method reads through the address
    OutRef, // the address of a managed-object variable the method fills
};
enum class ManagedResult : int32_t
{
    RawResult, // the managed return object as it comes (null after an exception)
    Bool,
    Int,
    Object,
    EngineString,
};

// The C++ type each argument and result kind is passed as, in the order of its enum.
using ManagedArgumentTypes =
    std::tuple<const char*, int32_t, int32_t, bool, float, int64_t, uint64_t, intptr_t, MonoObject*, MonoArray*, void*, MonoObject**>;
using ManagedResultTypes = std::tuple<MonoObject*, bool, int32_t, MonoObject*, String>;
template<ManagedArgument kKind>
using ManagedArgumentType = std::tuple_element_t<static_cast<size_t>(kKind), ManagedArgumentTypes>;
template<ManagedResult kKind>
using ManagedResultType = std::tuple_element_t<static_cast<size_t>(kKind), ManagedResultTypes>;

// Defined and instantiated for every method entry in ManagedClassTable.cpp.
template<ManagedClassTableEntry kEntry, ManagedCall kCall, ManagedResult kResult, ManagedArgument... kArguments>
struct ManagedMethodInvoker
{
    using Result = ManagedResultType<kResult>;
    static Result Invoke(ManagedArgumentType<kArguments>... arguments, MonoException** exception = nullptr);
};
template<ManagedClassTableEntry kEntry, ManagedResult kResult, ManagedArgument... kArguments>
struct ManagedMethodInvoker<kEntry, ManagedCall::Instance, kResult, kArguments...>
{
    using Result = ManagedResultType<kResult>;
    static Result Invoke(MonoObject* target, ManagedArgumentType<kArguments>... arguments, MonoException** exception = nullptr);
};

// The argument kinds of a list entry, each with a leading comma.
#define MORIX_MANAGED_ARGUMENT_KIND(kind) , ::morix::ManagedArgument::kind
#define MORIX_MANAGED_ARGUMENT_KINDS_0()
#define MORIX_MANAGED_ARGUMENT_KINDS_1(a) MORIX_MANAGED_ARGUMENT_KIND(a)
#define MORIX_MANAGED_ARGUMENT_KINDS_2(a, ...) MORIX_MANAGED_ARGUMENT_KIND(a) MORIX_MANAGED_ARGUMENT_KINDS_1(__VA_ARGS__)
#define MORIX_MANAGED_ARGUMENT_KINDS_3(a, ...) MORIX_MANAGED_ARGUMENT_KIND(a) MORIX_MANAGED_ARGUMENT_KINDS_2(__VA_ARGS__)
#define MORIX_MANAGED_ARGUMENT_KINDS_4(a, ...) MORIX_MANAGED_ARGUMENT_KIND(a) MORIX_MANAGED_ARGUMENT_KINDS_3(__VA_ARGS__)
#define MORIX_MANAGED_ARGUMENT_KINDS_5(a, ...) MORIX_MANAGED_ARGUMENT_KIND(a) MORIX_MANAGED_ARGUMENT_KINDS_4(__VA_ARGS__)
#define MORIX_MANAGED_ARGUMENT_KINDS_6(a, ...) MORIX_MANAGED_ARGUMENT_KIND(a) MORIX_MANAGED_ARGUMENT_KINDS_5(__VA_ARGS__)
#define MORIX_MANAGED_ARGUMENT_KINDS_7(a, ...) MORIX_MANAGED_ARGUMENT_KIND(a) MORIX_MANAGED_ARGUMENT_KINDS_6(__VA_ARGS__)
#define MORIX_MANAGED_ARGUMENT_KINDS_8(a, ...) MORIX_MANAGED_ARGUMENT_KIND(a) MORIX_MANAGED_ARGUMENT_KINDS_7(__VA_ARGS__)
#define MORIX_MANAGED_ARGUMENT_KINDS_9(a, ...) MORIX_MANAGED_ARGUMENT_KIND(a) MORIX_MANAGED_ARGUMENT_KINDS_8(__VA_ARGS__)
#define MORIX_MANAGED_ARGUMENT_COUNT_OF(_1, _2, _3, _4, _5, _6, _7, _8, _9, count, ...) count
#define MORIX_MANAGED_ARGUMENT_COUNT(...) MORIX_MANAGED_ARGUMENT_COUNT_OF(__VA_ARGS__ __VA_OPT__(, ) 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define MORIX_MANAGED_ARGUMENT_JOIN(a, b) a##b
#define MORIX_MANAGED_ARGUMENT_SELECT(count) MORIX_MANAGED_ARGUMENT_JOIN(MORIX_MANAGED_ARGUMENT_KINDS_, count)
#define MORIX_MANAGED_ARGUMENT_KINDS(...) MORIX_MANAGED_ARGUMENT_SELECT(MORIX_MANAGED_ARGUMENT_COUNT(__VA_ARGS__))(__VA_ARGS__)

#define MORIX_MANAGED_CLASS(name, lookup, nameSpace, className)
#define MORIX_MANAGED_METHOD(name, lookup, nameSpace, className, methodName, call, result, arguments)                                      \
    using Invoke##name =                                                                                                                   \
        ManagedMethodInvoker<kEngineMethod##name, ManagedCall::call, ManagedResult::result MORIX_MANAGED_ARGUMENT_KINDS arguments>;
#include "Runtime/Mono/Runtime/ManagedClassTable.inc"
#undef MORIX_MANAGED_CLASS
#undef MORIX_MANAGED_METHOD
} // namespace morix
