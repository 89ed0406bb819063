/*
 * Hands the module's three lifecycle functions to the shared callback lists; the first of them
 * creates the cloud session and the last destroys it, so the session lives as long as the module.
 */
#include "Modules/MorixConnect/MorixConnectModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/MorixConnect/PlayerSession.h"

namespace morix
{
namespace
{
void InitializeMorixConnectModule() { CreatePlayerSession(); }
void RegisterMorixConnectBindings() {}
void CleanupMorixConnectModule() { DestroyPlayerSession(); }
} // namespace

void RegisterMorixConnectModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeMorixConnectModule, &RegisterMorixConnectBindings,
                            &CleanupMorixConnectModule);
}
} // namespace morix
