#include "Modules/Wind/WindModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"

namespace morix
{
namespace
{
void InitializeWind() {}
void RegisterWindBindings() {}
void ShutdownWind() {}
} // namespace

void RegisterWindModule() { RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeWind, &RegisterWindBindings, &ShutdownWind); }
} // namespace morix
