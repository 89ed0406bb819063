#include "Modules/MorixWebRequest/MorixWebRequestModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"

namespace morix
{
namespace
{
void InitializeMorixWebRequestModule()
{
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->Initialize();
}
void RegisterMorixWebRequestBindings() {}
void CleanupMorixWebRequestModule()
{
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->Shutdown();
    StopWebRequestWorker();
}
} // namespace

void RegisterMorixWebRequestModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeMorixWebRequestModule, &RegisterMorixWebRequestBindings,
                            &CleanupMorixWebRequestModule);
}
} // namespace morix
