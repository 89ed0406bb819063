/*
 * Hands the module list two sets of function pointers, each in the order initialise, register
 * bindings, clean up. Empty functions fill the places with no work; RegisterMNETBindings alone
 * leads further, into RegisterTransportBindings.
 */
#include "Modules/MNET/Registration/MNETModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/MNET/Bindings/TransportBindings.h"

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

void RegisterMNETBindings() { RegisterTransportBindings(); }

void RegisterMNETModule() { RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeMNET, &RegisterMNETBindings, &CleanupMNET); }

void RegisterMNETCallbacksModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeMNETCallbacks, &RegisterMNETCallbacksBindings, &CleanupMNETCallbacks);
}
} // namespace morix
