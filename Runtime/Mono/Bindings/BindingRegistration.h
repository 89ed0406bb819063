#pragma once
// The registration of every internal call, once per run, during the root-domain boot and
// before any managed code runs: the core module's registrars from one table in a fixed order
// (CoreBindingRegistrars.inc), then the module registration (RunModuleInitializers, which
// does its work only the first time), then every module's registrar in the order the
// modules registered them (ModuleCallbackLists::moduleRegisterBindings).
//
// A registrar is a function without arguments that registers its classes' calls by name
// (RegisterInternalCall), one call per name or from a table of names with a parallel table
// of functions. Main thread only; nothing is locked or ever unregistered.

#include <cstddef>

namespace morix
{
struct ModuleCallbackLists;

using BindingRegistrar = void (*)();

#define MORIX_CORE_BINDING_REGISTRAR(name, classes, state) void Register##name##Bindings();
#include "Runtime/Mono/Bindings/CoreBindingRegistrars.inc"
#undef MORIX_CORE_BINDING_REGISTRAR

// The body of a core registrar whose calls live in a layer above the scripting runtime (state
// BuiltAbove in CoreBindingRegistrars.inc). The layer's source defines one entry beside its
// body, which links itself into a list during static initialisation (every engine library is
// linked whole), and the registrar of that name runs it:
//     MORIX_CORE_BINDING_BODY(Ping, RegisterPingInternalCalls);
// Entries are made before main; the list is read on the main thread at the boot.
class CoreBindingBody
{
public:
    CoreBindingBody(const char* registrar, BindingRegistrar body);
    CoreBindingBody(const CoreBindingBody&) = delete;
    CoreBindingBody& operator=(const CoreBindingBody&) = delete;

    BindingRegistrar GetBody() const { return m_Body; }
    // The entry for the registrar of that name (without "Register" and "Bindings"), or null.
    static const CoreBindingBody* Find(const char* registrar);

private:
    const char* m_Registrar;
    BindingRegistrar m_Body;
    const CoreBindingBody* m_Next;
};
#define MORIX_CORE_BINDING_BODY(name, body) static ::morix::CoreBindingBody s_CoreBindingBody_##name(#name, &body)

struct CoreBindingRegistrar
{
    BindingRegistrar function;
    const char* classes;
};
// The table, in order, and its length.
const CoreBindingRegistrar* GetCoreBindingRegistrars();
size_t GetCoreBindingRegistrarCount();

void RegisterAllBindings();
// The same steps over a given table and module lists.
void RegisterBindings(const CoreBindingRegistrar* registrars, size_t count, ModuleCallbackLists& lists);

// The table shape of a registrar: registers name i with function i until the next name is
// null.
void RegisterInternalCallTable(const char* const* names, const void* const* functions);

// A registrar's calls written once, as an X-macro list of CALL(class, method, function) with
// the class a string literal relative to "MorixEngine", from which both tables are made:
//     #define MORIX_RANDOM_CALLS(CALL) CALL("Random", get_seed, Random_get_seed) ...
//     MORIX_DEFINE_BINDING_TABLES(kRandom, MORIX_RANDOM_CALLS) // kRandomNames, kRandomFunctions
#define MORIX_BINDING_NAME_ENTRY(klass, method, function) "MorixEngine." klass "::" #method,
#define MORIX_BINDING_FUNCTION_ENTRY(klass, method, function) reinterpret_cast<const void*>(&function),
#define MORIX_DEFINE_BINDING_TABLES(table, list)                                                                                           \
    const char* const table##Names[] = {list(MORIX_BINDING_NAME_ENTRY) nullptr};                                                           \
    const void* const table##Functions[] = {list(MORIX_BINDING_FUNCTION_ENTRY) nullptr};
} // namespace morix
