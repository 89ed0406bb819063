#include "Modules/MNET/Registration/MNETModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"

namespace morix
{
namespace
{
void InitializeMNET() {}
void CleanupMNET() {}
void InitializeMNETCallbacks() {}
void RegisterMNETCallbacksBindings() {}
void CleanupMNETCallbacks() {}
} // namespace

void RegisterMNETBindings() {}

void RegisterMNETModule() { RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeMNET, &RegisterMNETBindings, &CleanupMNET); }

void RegisterMNETCallbacksModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeMNETCallbacks, &RegisterMNETCallbacksBindings, &CleanupMNETCallbacks);
}
} // namespace morix
