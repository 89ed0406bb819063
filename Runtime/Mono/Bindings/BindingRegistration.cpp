/*
 * Turns the registrar list in the .inc file into function definitions and a table, then runs that
 * table at boot. The list is expanded twice here: first to define the registrars whose state calls
 * for it, then to collect the address of each one in list order. Registrars implemented in higher
 * layers reach their bodies through a linked list filled by static constructors, so lower code
 * needs no link-time reference to them.
 */
#include "Runtime/Mono/Bindings/BindingRegistration.h"

#include <cstring>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"

namespace morix
{
namespace
{
// Constant-initialised to null, so it is ready before any static constructor in another source
// file links an entry.
const CoreBindingBody* s_FirstBody = nullptr;
} // namespace

// Pushes at the front: entries A then B give the list B, A. The node is the entry itself, so it
// must live as long as the list is read.
CoreBindingBody::CoreBindingBody(const char* registrar, BindingRegistrar body) : m_Registrar(registrar), m_Body(body), m_Next(s_FirstBody)
{
    s_FirstBody = this;
}

const CoreBindingBody* CoreBindingBody::Find(const char* registrar)
{
    for (const CoreBindingBody* entry = s_FirstBody; entry != nullptr; entry = entry->m_Next)
        if (std::strcmp(entry->m_Registrar, registrar) == 0)
            return entry;
    return nullptr;
}

#define MORIX_CORE_BINDING_REGISTRAR_Empty(name)                                                                                           \
    void Register##name##Bindings() {}
// Expands to nothing: the registrar must be defined in another source file, since the table below
// takes its address.
#define MORIX_CORE_BINDING_REGISTRAR_Built(name)
// The body is looked up when the registrar runs, not earlier; with no entry of that name it
// registers nothing.
#define MORIX_CORE_BINDING_REGISTRAR_BuiltAbove(name)                                                                                      \
    void Register##name##Bindings()                                                                                                        \
    {                                                                                                                                      \
        if (const CoreBindingBody* body = CoreBindingBody::Find(#name))                                                                    \
            body->GetBody()();                                                                                                             \
    }
#define MORIX_CORE_BINDING_REGISTRAR(name, classes, state) MORIX_CORE_BINDING_REGISTRAR_##state(name)
#include "Runtime/Mono/Bindings/CoreBindingRegistrars.inc"
#undef MORIX_CORE_BINDING_REGISTRAR
#undef MORIX_CORE_BINDING_REGISTRAR_Built
#undef MORIX_CORE_BINDING_REGISTRAR_BuiltAbove
#undef MORIX_CORE_BINDING_REGISTRAR_Empty

namespace
{
constexpr CoreBindingRegistrar kCoreBindingRegistrars[] = {
#define MORIX_CORE_BINDING_REGISTRAR(name, classes, state) {&Register##name##Bindings, classes},
#include "Runtime/Mono/Bindings/CoreBindingRegistrars.inc"
#undef MORIX_CORE_BINDING_REGISTRAR
};
} // namespace

const CoreBindingRegistrar* GetCoreBindingRegistrars() { return kCoreBindingRegistrars; }
size_t GetCoreBindingRegistrarCount() { return sizeof(kCoreBindingRegistrars) / sizeof(kCoreBindingRegistrars[0]); }

void RegisterBindings(const CoreBindingRegistrar* registrars, size_t count, ModuleCallbackLists& lists)
{
    for (size_t i = 0; i < count; ++i)
        registrars[i].function();
    RunModuleInitializers(lists);
    lists.moduleRegisterBindings.Invoke();
}

void RegisterAllBindings() { RegisterBindings(kCoreBindingRegistrars, GetCoreBindingRegistrarCount(), GetModuleCallbackLists()); }

void RegisterInternalCallTable(const char* const* names, const void* const* functions)
{
    // Only the names are tested for the end, so the functions table must be at least as long.
    for (size_t i = 0; names[i] != nullptr; ++i)
        RegisterInternalCall(names[i], functions[i]);
}
} // namespace morix
