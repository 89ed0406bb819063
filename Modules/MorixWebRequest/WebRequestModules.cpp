#include "Modules/MorixWebRequest/WebRequestModules.h"

#include "Foundation/Startup/ModuleCallbackLists.h"

namespace morix
{
namespace
{
// Their engine callbacks: nothing to start or stop yet.
void NoEngineWork() {}

// The binding tables of the three (filled as their handlers are built).
void RegisterAudioBindings() {}
void RegisterTextureBindings() {}
void RegisterWWWBindings() {}
} // namespace

void RegisterMorixWebRequestAudioModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &NoEngineWork, &RegisterAudioBindings, &NoEngineWork);
}

void RegisterMorixWebRequestTextureModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &NoEngineWork, &RegisterTextureBindings, &NoEngineWork);
}

void RegisterMorixWebRequestWWWModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &NoEngineWork, &RegisterWWWBindings, &NoEngineWork);
}
} // namespace morix
