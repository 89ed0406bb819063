#include "Modules/CrashReporting/CrashReportHandlerBindings.h"

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Modules/CrashReporting/CrashReportManager.h"
#include "Modules/CrashReporting/ExceptionReporter.h"

namespace morix
{
namespace
{
ExceptionReporter* CurrentReporter()
{
    const CrashReportManager* manager = GetCrashReportManager();
    return manager != nullptr ? manager->GetReporter() : nullptr;
}

// clang-format off
const char* const kNames[] = {
    "MorixEngine.CrashReportHandler.CrashReportHandler::get_enableCaptureExceptions",
    "MorixEngine.CrashReportHandler.CrashReportHandler::set_enableCaptureExceptions",
    nullptr,
};
const void* const kFunctions[] = {
    reinterpret_cast<const void*>(&CrashReportHandler_get_enableCaptureExceptions),
    reinterpret_cast<const void*>(&CrashReportHandler_set_enableCaptureExceptions),
    nullptr,
};
// clang-format on
} // namespace

bool CrashReportHandler_get_enableCaptureExceptions()
{
    const ExceptionReporter* reporter = CurrentReporter();
    return reporter != nullptr && reporter->GetCaptureExceptions();
}

void CrashReportHandler_set_enableCaptureExceptions(uint8_t capture)
{
    if (ExceptionReporter* reporter = CurrentReporter())
        reporter->SetCaptureExceptions(capture != 0);
}

void RegisterCrashReportHandlerBindings() { RegisterInternalCallTable(kNames, kFunctions); }
} // namespace morix
