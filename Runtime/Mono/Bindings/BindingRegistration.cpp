#include "Runtime/Mono/Bindings/BindingRegistration.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"

namespace morix
{
#define MORIX_CORE_BINDING_REGISTRAR_Empty(name)                                                                                           \
    void Register##name##Bindings() {}
#define MORIX_CORE_BINDING_REGISTRAR_Built(name)
#define MORIX_CORE_BINDING_REGISTRAR(name, classes, state) MORIX_CORE_BINDING_REGISTRAR_##state(name)
#include "Runtime/Mono/Bindings/CoreBindingRegistrars.inc"
#undef MORIX_CORE_BINDING_REGISTRAR
#undef MORIX_CORE_BINDING_REGISTRAR_Built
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
    for (size_t i = 0; names[i] != nullptr; ++i)
        RegisterInternalCall(names[i], functions[i]);
}
} // namespace morix
