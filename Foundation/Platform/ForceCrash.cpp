#include "Foundation/Platform/ForceCrash.h"

#include <cstdlib>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"

namespace morix
{
namespace
{
// The write must reach the memory system as a fault: the undefined-behaviour sanitizer would
// otherwise stop the process first with its own report and status.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNullPointer(volatile int* target) { *target = 0; }
} // namespace

void ForceCrash(ForcedCrashMode mode)
{
    switch (mode)
    {
        case kForcedCrashNullDereference:
            LogPrintf("%s\n", "Forcing a crash -- Intentionally Dereferencing NULL pointer");
            WriteThroughNullPointer(nullptr);
            break;
        case kForcedCrashFatalError:
            PostLogMessage("Intentionally caused fatal error", 0, MORIX_SOURCE_FILE, __LINE__,
                           static_cast<LogMode>(kLogModeReport | kLogModeCoreError | kLogModeError));
            break;
        case kForcedCrashAbort: std::abort();
        default: break;
    }
}
} // namespace morix
