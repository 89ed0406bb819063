/*
 * Keeps one table of the engine's managed classes and methods and runs those methods through typed
 * invokers. The rows come from an include file that is expanded twice: once into the lookup
 * descriptions that fill the table, and once into explicit instantiations of the invoker
 * templates. The table is built on first request, replaced or cleared by the registered domain
 * callbacks, and read through GetEngineClass and GetEngineMethod. An invoker fetches its method
 * from the table at the time of the call, so it follows a rebuild without caching a stale pointer.
 */
#include "Runtime/Mono/Runtime/ManagedClassTable.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedCallArgs.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix
{
const char* const kCoreModuleAssemblyName = "MorixEngine.CoreModule.dll";

namespace
{
// The row macros paste these names together from "kLookup" and the row's lookup column, so
// renaming a constant means changing that column in the include file too.
constexpr bool kLookupRequired = true;
constexpr bool kLookupQuiet = false;

// Describes how one table slot is filled. For a class row methodName is null, and isMethod keeps
// LookUp from using it.
struct EntryLookup
{
    bool isMethod;
    bool required;
    const char* nameSpace;
    const char* className;
    const char* methodName;
};

// Row order matters: the result for row n is stored in entries[n], the slot that a
// ManagedClassTableEntry value selects.
constexpr EntryLookup kEntryLookups[] = {
#define MORIX_MANAGED_CLASS(name, lookup, nameSpace, className) {false, kLookup##lookup, nameSpace, className, nullptr},
#define MORIX_MANAGED_METHOD(name, lookup, nameSpace, className, methodName, call, result, arguments)                                      \
    {true, kLookup##lookup, nameSpace, className, methodName},
#include "Runtime/Mono/Runtime/ManagedClassTable.inc"
#undef MORIX_MANAGED_CLASS
#undef MORIX_MANAGED_METHOD
};
// RebuildManagedClassTable runs one index over both arrays, and equal counts keep it inside each
// of them.
static_assert(sizeof(kEntryLookups) / sizeof(kEntryLookups[0]) == kManagedClassTableEntryCount);

// Owns the table's memory, which is allocated and freed under kMemScriptManager. Null means that
// no table is built, and the next GetManagedClassTable call then tries to build one.
ManagedClassTable* s_CurrentTable = nullptr;

void* LookUp(const EntryLookup& entry)
{
    if (entry.isMethod)
        return entry.required ? FindManagedMethodOrLog(kCoreModuleAssemblyName, entry.nameSpace, entry.className, entry.methodName)
                              : FindManagedMethodQuiet(kCoreModuleAssemblyName, entry.nameSpace, entry.className, entry.methodName);
    return entry.required ? FindManagedClassOrLog(kCoreModuleAssemblyName, entry.nameSpace, entry.className)
                          : FindManagedClassByPath(kCoreModuleAssemblyName, entry.nameSpace, entry.className);
}

// The branch is chosen at compile time and the others are discarded, so a value only has to suit
// the Add method of its own kind. A null string is passed as an empty one, and the kind not named
// in any test goes to AddOutRef.
template<ManagedArgument kKind>
void AddArgument(ManagedCallArgs& arguments, ManagedArgumentType<kKind> value)
{
    if constexpr (kKind == ManagedArgument::String)
        arguments.AddString(value != nullptr ? value : "");
    else if constexpr (kKind == ManagedArgument::Int)
        arguments.AddInt(value);
    else if constexpr (kKind == ManagedArgument::Enum)
        arguments.AddEnum(value);
    else if constexpr (kKind == ManagedArgument::Bool)
        arguments.AddBool(value);
    else if constexpr (kKind == ManagedArgument::Float)
        arguments.AddFloat(value);
    else if constexpr (kKind == ManagedArgument::Int64)
        arguments.AddInt64(value);
    else if constexpr (kKind == ManagedArgument::UInt64)
        arguments.AddUInt64(value);
    else if constexpr (kKind == ManagedArgument::IntPtr)
        arguments.AddIntPtr(value);
    else if constexpr (kKind == ManagedArgument::Object)
        arguments.AddObject(value);
    else if constexpr (kKind == ManagedArgument::Array)
        arguments.AddArray(value);
    else if constexpr (kKind == ManagedArgument::Struct)
        arguments.AddStruct(value);
    else
        arguments.AddOutRef(value);
}

// The last branch may return the call directly because a void function can return a void
// expression. EngineString needs a local, since its invoke method fills a string instead of
// returning one.
template<ManagedResult kResult>
ManagedResultType<kResult> InvokeForResult(ManagedMethodCall& call, MonoException** exception)
{
    if constexpr (kResult == ManagedResult::Bool)
        return call.InvokeForBool(exception);
    else if constexpr (kResult == ManagedResult::Int)
        return call.InvokeForInt(exception);
    else if constexpr (kResult == ManagedResult::Object)
        return call.InvokeForObject(exception);
    else if constexpr (kResult == ManagedResult::EngineString)
    {
        String result;
        call.InvokeForEngineString(result, exception);
        return result;
    }
    else
        return call.InvokeNoResult(exception);
}

// The common body of the invokers. A null entry (or an instance call without a target) calls
// nothing: the runtime must never be asked to run a null method.
template<ManagedClassTableEntry kEntry, ManagedResult kResult, ManagedArgument... kArguments>
ManagedResultType<kResult> RunInvoker(MonoObject* target, bool isInstance, MonoException** exception,
                                      ManagedArgumentType<kArguments>... arguments)
{
    // Cleared before the early return below, so the caller never reads an exception left over from
    // an earlier call.
    if (exception != nullptr)
        *exception = nullptr;
    MonoMethod* method = GetEngineMethod(kEntry);
    // The value-initialised result is false, 0, null or an empty string, depending on the kind. It
    // looks the same as a genuine result of that value, and the exception slot stays null.
    if (method == nullptr || (isInstance && target == nullptr))
        return ManagedResultType<kResult>();
    // The call is bound to its method first and then given its arguments. The comma fold adds them
    // from left to right, which keeps them in the order of the method's parameters.
    ManagedMethodCall call;
    if (isInstance)
        call.InitInstance(target, method);
    else
        call.InitStatic(method);
    (AddArgument<kArguments>(call.Arguments(), arguments), ...);
    // With the caller's slot the exception is theirs to report.
    if (exception != nullptr)
        call.SetLogExceptions(false);
    return InvokeForResult<kResult>(call, exception);
}
} // namespace

ManagedClassTable* GetManagedClassTable()
{
    if (s_CurrentTable == nullptr)
    {
        RebuildManagedClassTable();
        RegisterDomainCallbacks(&RebuildManagedClassTable, &ClearManagedClassTable);
    }
    return s_CurrentTable;
}

void RebuildManagedClassTable()
{
    auto* table = static_cast<ManagedClassTable*>(MORIX_MALLOC_ALIGNED(kMemScriptManager, sizeof(ManagedClassTable), 16));
    // The old table is still in place at this point, so a failed allocation leaves the previous
    // entries usable.
    if (table == nullptr)
        return;
    std::memset(table, 0, sizeof(ManagedClassTable));
    ManagedClassTable* previous = s_CurrentTable;
    // The zeroed table is published before the lookups start. A request for the table made during
    // a lookup would get this one and not begin a second build, and slots not reached yet hold
    // null.
    s_CurrentTable = table;
    MORIX_FREE(kMemScriptManager, previous);
    for (int32_t index = 0; index < kManagedClassTableEntryCount; ++index)
        table->entries[index] = LookUp(kEntryLookups[index]);
}

void ClearManagedClassTable()
{
    ManagedClassTable* table = s_CurrentTable;
    // The pointer is dropped before the memory is freed, so it never refers to a released table.
    s_CurrentTable = nullptr;
    MORIX_FREE(kMemScriptManager, table);
}

// Only looks at the pointer, unlike GetManagedClassTable, which would build the table in order to
// answer.
bool HasManagedClassTable() { return s_CurrentTable != nullptr; }

MonoClass* GetEngineClass(ManagedClassTableEntry entry)
{
    ManagedClassTable* table = GetManagedClassTable();
    return table != nullptr ? table->GetClass(entry) : nullptr;
}

MonoMethod* GetEngineMethod(ManagedClassTableEntry entry)
{
    ManagedClassTable* table = GetManagedClassTable();
    return table != nullptr ? table->GetMethod(entry) : nullptr;
}

MonoMethod* GetEngineMethodIfLoaded(ManagedClassTableEntry entry)
{
    const MonoManager* manager = GetMonoManagerInstance();
    // The assemblies are checked first, because GetEngineMethod may build the table, and building
    // it too early would log an error for required entries that cannot be found yet.
    return manager != nullptr && manager->HasEngineAssemblies() ? GetEngineMethod(entry) : nullptr;
}

template<ManagedClassTableEntry kEntry, ManagedCall kCall, ManagedResult kResult, ManagedArgument... kArguments>
typename ManagedMethodInvoker<kEntry, kCall, kResult, kArguments...>::Result ManagedMethodInvoker<
    kEntry, kCall, kResult, kArguments...>::Invoke(ManagedArgumentType<kArguments>... arguments, MonoException** exception)
{
    // A static method has no target. Passing false for isInstance keeps RunInvoker from treating
    // the null target as a reason to skip the call.
    return RunInvoker<kEntry, kResult, kArguments...>(nullptr, false, exception, arguments...);
}

template<ManagedClassTableEntry kEntry, ManagedResult kResult, ManagedArgument... kArguments>
typename ManagedMethodInvoker<kEntry, ManagedCall::Instance, kResult, kArguments...>::Result ManagedMethodInvoker<
    kEntry, ManagedCall::Instance, kResult, kArguments...>::Invoke(MonoObject* target, ManagedArgumentType<kArguments>... arguments,
                                                                   MonoException** exception)
{
    // Here a null target makes RunInvoker return the default result without calling the method.
    return RunInvoker<kEntry, kResult, kArguments...>(target, true, exception, arguments...);
}

// The Invoke bodies are defined in this source file, so other files can link only against the
// instantiations made here. Class rows expand to nothing, and a method row's call column selects
// the general template or the Instance specialisation.
#define MORIX_MANAGED_CLASS(name, lookup, nameSpace, className)
#define MORIX_MANAGED_METHOD(name, lookup, nameSpace, className, methodName, call, result, arguments)                                      \
    template struct ManagedMethodInvoker<kEngineMethod##name, ManagedCall::call,                                                           \
                                         ManagedResult::result MORIX_MANAGED_ARGUMENT_KINDS arguments>;
#include "Runtime/Mono/Runtime/ManagedClassTable.inc"
#undef MORIX_MANAGED_CLASS
#undef MORIX_MANAGED_METHOD
} // namespace morix
