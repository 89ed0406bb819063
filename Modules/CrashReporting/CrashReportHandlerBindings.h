#pragma once
// The internal calls of "MorixEngine.CrashReportHandler.CrashReportHandler": the capture switch
// of the current exception reporter (false, and nothing set, while the crash report manager
// holds none). Registered by the crash-reporting module's bindings hook. Main thread.

#include <cstdint>

namespace morix
{
void RegisterCrashReportHandlerBindings();

bool CrashReportHandler_get_enableCaptureExceptions();
// Any non-zero byte is true.
void CrashReportHandler_set_enableCaptureExceptions(uint8_t capture);
} // namespace morix
