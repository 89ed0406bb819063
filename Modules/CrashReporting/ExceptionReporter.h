#pragma once
// The exception reporter of one cloud session. It hears every log record, and of those only
// exceptions (log type Exception) while it is enabled and capturing: the first occurrence of a
// distinct exception is posted at once as a JSON report with "counter" 1, later repeats are
// counted, and FlushPendingCounts (at the session's pause, at player shutdown) posts the
// counts and forgets the exceptions, so a repeat after a flush is reported anew.
//
// An exception is told apart by the CityHash64 of the first 255 bytes of its message and the
// CityHash64 of the first 4,096 bytes of its stripped trace. Reporting stops for the rest of
// the session, after a final flush, once more than 100 distinct exceptions are held between
// flushes or one repeats more than 10,000 times.
//
// Reports go to "<event URL>/<project id>" as POST requests with "Content-Type"
// "application/json", queued on the web-request worker: the logging thread never waits for
// the network. Responses are not looked at and nothing is retried.
//
// Threads: the log callback runs on whichever thread logs; the map, the counters and posting
// are under the reporter's recursive lock. Creation, the flushes at pause and shutdown, the
// capture switch and destruction belong to the main thread; the destructor must not run while
// another thread may still be logging through the reporter.

#include <atomic>
#include <cstdint>
#include <map>

#include "Foundation/Logging/LogTypes.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Modules/CrashReporting/ExceptionReport.h"

namespace morix
{
class ExceptionReporter
{
public:
    static constexpr size_t kMaxReports = 100;
    static constexpr int32_t kMaxRepeats = 10000;
    static constexpr size_t kKeyMessageBytes = 255;
    static constexpr size_t kKeyStackTraceBytes = 4096;

    struct ReportKey
    {
        uint64_t messageHash;
        uint64_t stackTraceHash;
        bool operator<(const ReportKey& other) const
        {
            return messageHash != other.messageHash ? messageHash < other.messageHash : stackTraceHash < other.stackTraceHash;
        }
    };

    // Registers the shutdown flush, the log callback and the re-registration after assembly
    // reloads.
    ExceptionReporter(const String& eventUrl, const String& projectId, uint64_t sessionId);
    // Stops (when still enabled), then frees the reports.
    ~ExceptionReporter();
    ExceptionReporter(const ExceptionReporter&) = delete;
    ExceptionReporter& operator=(const ExceptionReporter&) = delete;

    static ReportKey MakeKey(const char* message, size_t messageLength, const char* stackTrace, size_t stackTraceLength);

    void ReportException(const char* message, const char* stackTrace, LogType type);
    // Queues the report's JSON; always true.
    bool PostReport(ExceptionReport& report);
    void FlushPendingCounts();
    // Ends reporting for good: the hooks come off their lists, then a final flush.
    void Stop();

    bool IsEnabled() const { return m_Enabled.load(std::memory_order_acquire); }
    bool GetCaptureExceptions() const { return m_CaptureExceptions.load(std::memory_order_acquire); }
    void SetCaptureExceptions(bool capture) { m_CaptureExceptions.store(capture, std::memory_order_release); }
    const String& GetEndpoint() const { return m_Endpoint; }
    const String& GetProjectId() const { return m_ProjectId; }
    uint64_t GetSessionId() const { return m_SessionId; }
    size_t GetReportCount();

    static void OnLogRecord(void* reporter, const LogRecord& record, LogType type, bool isMainThread);

private:
    static void OnPlayerShutdown(void* reporter);
    static void OnAssemblyReloaded(void* reporter);
    void BuildReport(ExceptionReport& report, const char* message, const char* stackTrace);
    void RemoveHooks();

    using ReportMap = std::map<ReportKey, ExceptionReport, std::less<ReportKey>,
                               LabelledAllocator<std::pair<const ReportKey, ExceptionReport>, kMemCloudService>>;

    // Read by the logging threads before they take the lock.
    std::atomic<bool> m_Enabled{true};
    std::atomic<bool> m_CaptureExceptions{true};
    String m_Endpoint;
    String m_ProjectId;
    uint64_t m_SessionId;
    Mutex m_Lock;
    ReportMap m_Reports;
    // The machine's descriptions, taken once: reading them may wait on a child process.
    String m_OperatingSystem;
    String m_Processor;
};
} // namespace morix
