#include "Modules/CrashReporting/CrashReportingModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/CrashReporting/CrashReportHandlerBindings.h"

namespace morix
{
namespace
{
void InitializeCrashReportingModule() {}
void CleanupCrashReportingModule() {}
} // namespace

void RegisterCrashReportingModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeCrashReportingModule, &RegisterCrashReportHandlerBindings,
                            &CleanupCrashReportingModule);
}
} // namespace morix
