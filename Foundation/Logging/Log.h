#pragma once
// The one log entry point. Any thread may log. A record goes, in this order, to the log
// callbacks of EngineCallbacks, the log listeners (the cleaned log), the console line of
// the log file or standard output, and the optional record observer. A per-thread guard
// lets one nested record through (a callback that logs) and drops a third level.
//
// Hooks and stack-trace settings may be changed from any thread while others log: each is
// one atomic word, so a record sees either the old or the new value.

#include <cstdarg>
#include <cstdint>

#include "Foundation/Logging/LogTypes.h"
#include "Foundation/Logging/SourceFile.h"

namespace morix
{
class String;

// Any thread. A null message or file is taken as "".
void PostLogMessage(const char* message, int32_t errorNumber, const char* file, int32_t line, LogMode mode, int32_t instanceID = 0,
                    int32_t identifier = 0, uint64_t reserved = 0);
void PostAssertMessage(const char* message, const char* file, int32_t line);
// Attaches the stack traces the record's log type asks for, then dispatches.
void PostLogRecord(const LogRecord& record);
// Dispatches a record that already holds its traces (null trace pointers mean none).
void DispatchLogRecord(const LogRecord& record);

// printf-style message posted with the given file (null is taken as "") and line. Up to 1023
// characters are formatted on the stack; a longer text is formatted whole into a block
// under kMemTempAlloc, and only when that block cannot be had is it cut at 1023.
void PostLogMessageFormat(LogMode mode, int32_t instanceID, const char* file, int32_t line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The calling thread's dispatch nesting: 0 outside any dispatch, 1 inside one, 2 inside a
// nested one (records posted there are dropped).
int GetLogReentryDepth();

// Stack-trace settings, one per log type (entry 5 is stored only). Any thread. A bad index
// or value is logged and changes nothing; reading a bad index answers kStackTraceNone.
constexpr int kStackTraceTypeCount = 6;
void SetStackTraceType(int index, StackTraceLogType value);
StackTraceLogType GetStackTraceType(int index);
void SetAllStackTraceTypes(StackTraceLogType value);
// Error, Assert, Warning, Exception and entry 5 ScriptOnly; Log None.
void ResetStackTraceTypesToDefaults();

// Hooks; none is installed by default. Any thread; a hook must stay callable until it has
// been replaced and the records already dispatching have finished.
using ConsoleHook = bool (*)(ConsoleKind kind, const char* format, va_list arguments);
using LogRecordObserver = void (*)(const char* strippedText, int32_t errorNumber, const char* file, int32_t line, LogMode mode,
                                   int32_t instanceID, int32_t identifier, uint64_t reserved);
using ScriptStackTraceProvider = void (*)(const char* message, String& strippedTrace, String& fullTrace, int32_t errorNumber, String& file,
                                          int32_t& line, LogMode mode, int32_t instanceID);
using RemoveMessagesHook = void (*)(int32_t identifier);
// Sees each dispatched record's message and traces first and may rewrite them in place;
// what it leaves is what every receiver gets.
using LogMessageHook = void (*)(String& message, String& strippedStackTrace, String& stackTrace);

void SetConsoleHook(ConsoleHook hook);
ConsoleHook GetConsoleHook();
void SetLogRecordObserver(LogRecordObserver observer);
// Clears the observer only when the installed one is this function.
void ClearLogRecordObserver(LogRecordObserver observer);
void SetScriptStackTraceProvider(ScriptStackTraceProvider provider);
void SetRemoveMessagesHook(RemoveMessagesHook hook);
// Null removes the hook.
void SetLogMessageHook(LogMessageHook hook);
LogMessageHook GetLogMessageHook();
// Forwards to the removal hook; without one it does nothing.
void RemoveMessagesWithIdentifier(int32_t identifier);

void ReportDeveloperError(const char* title, const char* detail, int32_t line);
bool ShouldBreakIntoDebugger();
} // namespace morix

// Engine messages carry the calling source file's path in the tree and the calling line.
#define MORIX_LOG_ERROR(...) ::morix::PostLogMessageFormat(::morix::kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__, __VA_ARGS__)
#define MORIX_LOG_WARNING(...) ::morix::PostLogMessageFormat(::morix::kLogModeWarning, 0, MORIX_SOURCE_FILE, __LINE__, __VA_ARGS__)
#define MORIX_LOG_INFO(...) ::morix::PostLogMessageFormat(::morix::kLogModeInfo, 0, MORIX_SOURCE_FILE, __LINE__, __VA_ARGS__)
#define MORIX_LOG_CORE_ERROR(...)                                                                                                          \
    ::morix::PostLogMessageFormat(::morix::kLogModeError | ::morix::kLogModeCoreError, 0, MORIX_SOURCE_FILE, __LINE__, __VA_ARGS__)
#define MORIX_LOG_ERROR_OBJECT(instanceID, ...)                                                                                            \
    ::morix::PostLogMessageFormat(::morix::kLogModeError, (instanceID), MORIX_SOURCE_FILE, __LINE__, __VA_ARGS__)
#define MORIX_LOG_WARNING_OBJECT(instanceID, ...)                                                                                          \
    ::morix::PostLogMessageFormat(::morix::kLogModeWarning, (instanceID), MORIX_SOURCE_FILE, __LINE__, __VA_ARGS__)
#define MORIX_ASSERT(condition)                                                                                                            \
    do                                                                                                                                     \
    {                                                                                                                                      \
        if (!(condition))                                                                                                                  \
            ::morix::PostAssertMessage(#condition, MORIX_SOURCE_FILE, __LINE__);                                                           \
    } while (0)
