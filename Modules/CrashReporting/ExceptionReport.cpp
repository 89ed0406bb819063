#include "Modules/CrashReporting/ExceptionReport.h"

#include "Foundation/Strings/UTF8.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"

namespace morix
{
void ExceptionReport::SetMessage(const char* text, size_t length)
{
    message.AssignChars(text, UTF8WholeCharacterPrefix(text, length, kMessageLimit));
}

void ExceptionReport::SetStackTrace(const char* text, size_t length)
{
    stackTrace.AssignChars(text, UTF8WholeCharacterPrefix(text, length, kStackTraceLimit));
}

template<class TransferFunction>
void ExceptionReport::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(projectId, "project_id");
    transfer.Transfer(deviceId, "deviceid");
    transfer.Transfer(cloudUserId, "clouduserid");
    transfer.Transfer(sdkVersion, "sdk_ver");
    transfer.Transfer(platformId, "platformid");
    transfer.Transfer(sessionId, "sessionid");
    transfer.Transfer(message, "message");
    transfer.Transfer(stackTrace, "stack_trace");
    transfer.Transfer(version, "version");
    transfer.Transfer(buildGuid, "build_guid");
    transfer.Transfer(os, "os");
    transfer.Transfer(cpu, "cpu");
    transfer.Transfer(gfx, "gfx");
    transfer.Transfer(counter, "counter");
}

void ExceptionReport::WriteJson(String& out)
{
    JsonWriteTransfer transfer;
    Transfer(transfer);
    transfer.OutputToString(out, false);
}
} // namespace morix
