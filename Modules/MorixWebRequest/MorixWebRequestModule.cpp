#include "Modules/MorixWebRequest/MorixWebRequestModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"

namespace morix
{
namespace
{
void InitializeMorixWebRequestModule() {}
void RegisterMorixWebRequestBindings() {}
void CleanupMorixWebRequestModule() { StopWebRequestWorker(); }
} // namespace

void RegisterMorixWebRequestModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeMorixWebRequestModule, &RegisterMorixWebRequestBindings,
                            &CleanupMorixWebRequestModule);
}
} // namespace morix
