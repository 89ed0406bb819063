// The internal call of "MorixEngine.Windows.CrashReporting": this platform keeps no crash
// report folder, so scripts read an empty string (never null). Any thread that runs scripts.

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
MonoString* CrashReporting_get_crashReportFolder() { return NewManagedString(""); }

// clang-format off
#define MORIX_CRASH_REPORTING_CALLS(CALL) \
    CALL("Windows.CrashReporting", get_crashReportFolder, CrashReporting_get_crashReportFolder)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCrashReporting, MORIX_CRASH_REPORTING_CALLS)
} // namespace

void RegisterCrashReportingBindings() { RegisterInternalCallTable(kCrashReportingNames, kCrashReportingFunctions); }
} // namespace morix
