#include "Modules/CrashReporting/ExceptionReporter.h"

#include <cstring>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Hashing/CityHash.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Modules/MorixConnect/CloudIdentity.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/UploadHandler.h"

namespace morix
{
namespace
{
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }
} // namespace

ExceptionReporter::ExceptionReporter(const String& eventUrl, const String& projectId, uint64_t sessionId)
    : m_Endpoint(FormatString("%s/%s", eventUrl.c_str(), projectId.c_str()))
    , m_ProjectId(projectId)
    , m_SessionId(sessionId)
    , m_OperatingSystem(GetOperatingSystemDescription())
    , m_Processor(GetProcessorModelName())
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.playerShutdown.Register(&OnPlayerShutdown, this);
    callbacks.log.Register(&OnLogRecord, this);
    callbacks.assemblyReloadCompleted.Register(&OnAssemblyReloaded, this);
}

ExceptionReporter::~ExceptionReporter()
{
    Stop();
    MutexLock lock(m_Lock);
    m_Reports.clear();
}

ExceptionReporter::ReportKey ExceptionReporter::MakeKey(const char* message, size_t messageLength, const char* stackTrace,
                                                        size_t stackTraceLength)
{
    return ReportKey{CityHash64(message, messageLength < kKeyMessageBytes ? messageLength : kKeyMessageBytes),
                     CityHash64(stackTrace, stackTraceLength < kKeyStackTraceBytes ? stackTraceLength : kKeyStackTraceBytes)};
}

void ExceptionReporter::OnLogRecord(void* reporter, const LogRecord& record, LogType type, bool)
{
    static_cast<ExceptionReporter*>(reporter)->ReportException(OrEmpty(record.message), OrEmpty(record.strippedStackTrace), type);
}

void ExceptionReporter::OnPlayerShutdown(void* reporter) { static_cast<ExceptionReporter*>(reporter)->FlushPendingCounts(); }

// A reload rebuilds the log callbacks the scripting runtime keeps: the reporter joins again,
// once.
void ExceptionReporter::OnAssemblyReloaded(void* reporter) { GetEngineCallbacks().log.RegisterUnique(&OnLogRecord, reporter); }

void ExceptionReporter::ReportException(const char* message, const char* stackTrace, LogType type)
{
    if (type != kLogTypeException || !IsEnabled() || !GetCaptureExceptions())
        return;
    // Bounded reads: a repeat looks at no more than the key's bytes.
    const ReportKey key = MakeKey(message, strnlen(message, kKeyMessageBytes), stackTrace, strnlen(stackTrace, kKeyStackTraceBytes));

    MutexLock lock(m_Lock);
    // Stopped by another thread meanwhile.
    if (!IsEnabled())
        return;
    auto found = m_Reports.find(key);
    if (found != m_Reports.end())
    {
        ++found->second.counter;
        if (found->second.counter > kMaxRepeats || m_Reports.size() > kMaxReports)
            Stop();
        return;
    }
    ExceptionReport report;
    BuildReport(report, message, stackTrace);
    if (PostReport(report))
        report.counter = 0;
    m_Reports.emplace(key, std::move(report));
    if (m_Reports.size() > kMaxReports)
        Stop();
}

void ExceptionReporter::BuildReport(ExceptionReport& report, const char* message, const char* stackTrace)
{
    report.projectId = m_ProjectId;
    report.deviceId = GetCloudDeviceIdentifier();
    report.cloudUserId = GetCloudUserId();
    report.sdkVersion = FormatString("m%s", GetEngineVersionString());
    report.platformId = ExceptionReport::kPlatformId;
    report.sessionId = static_cast<int64_t>(m_SessionId);
    // One byte past each limit tells a cut from a text that fits.
    report.SetMessage(message, strnlen(message, ExceptionReport::kMessageLimit + 1));
    report.SetStackTrace(stackTrace, strnlen(stackTrace, ExceptionReport::kStackTraceLimit + 1));
    if (const PlayerSettings* settings = GetPlayerSettingsIfPresent())
        report.version = settings->GetBundleVersion();
    if (const BuildSettings* build = GetBuildSettingsIfPresent())
        report.buildGuid = FormatGUIDHex(build->buildGUID);
    report.os = m_OperatingSystem;
    report.cpu = m_Processor;
    report.gfx = GraphicsCapabilitiesInstance().rendererString;
    report.counter = 1;
}

bool ExceptionReporter::PostReport(ExceptionReport& report)
{
    String json(kMemCloudService);
    report.WriteJson(json);
    UploadHandlerRaw* upload = UploadHandlerRaw::CreateFromBytes(json.c_str(), json.length());
    MorixWebRequest* request = MorixWebRequest::Create();
    if (request == nullptr)
    {
        if (upload != nullptr)
            upload->Release();
        return true;
    }
    const String contentType("application/json");
    if (upload != nullptr)
        upload->SetContentType(contentType);
    request->SetUrl(m_Endpoint);
    request->SetMethod(kWebRequestPost);
    request->SetRequestHeader(String("Content-Type"), contentType);
    request->SetUploadHandler(upload);
    if (upload != nullptr)
        upload->Release();
    request->Begin();
    request->Release();
    return true;
}

void ExceptionReporter::FlushPendingCounts()
{
    MutexLock lock(m_Lock);
    for (auto& [key, report] : m_Reports)
    {
        if (report.counter == 0)
            continue;
        PostReport(report);
        report.counter = 0;
    }
    m_Reports.clear();
}

void ExceptionReporter::RemoveHooks()
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.playerShutdown.Unregister(&OnPlayerShutdown, this);
    callbacks.assemblyReloadCompleted.Unregister(&OnAssemblyReloaded, this);
    callbacks.log.Unregister(&OnLogRecord, this);
}

void ExceptionReporter::Stop()
{
    MutexLock lock(m_Lock);
    if (!IsEnabled())
        return;
    m_Enabled.store(false, std::memory_order_release);
    RemoveHooks();
    FlushPendingCounts();
}

size_t ExceptionReporter::GetReportCount()
{
    MutexLock lock(m_Lock);
    return m_Reports.size();
}
} // namespace morix
