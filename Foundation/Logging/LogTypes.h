#pragma once
// Log records, log types and mode bits. A record is built on the caller's stack and
// never stored.

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
enum LogType : int32_t
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

enum LogMode : int32_t
{
    kLogModeNone = 0,
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeInfo = 0x4,
    kLogModeCoreError = 0x10, // with 0x1: errors of the core (overflow, full lists and registries)
    kLogModeRareError = 0x40,
    kLogModeRareWarning = 0x80,
    kLogModeScriptError = 0x100, // forces the long console form
    kLogModeWarning = 0x200,     // forces the long console form
    kLogModeScriptLog = 0x400,
    kLogModeScriptClassError = 0x800,
    kLogModeCountedWarning = 0x1000,
    kLogModeCountedError = 0x2000,
    kLogModeFromScript = 0x4000,
    kLogModeReport = 0x8000, // with 0x11: the out-of-memory report
    kLogModeException = 0x20000,
    kLogModeNoStackTrace = 0x40000,
    kLogModeCountedError2 = 0x100000,
    kLogModeScriptAssert = 0x200000,
};
MORIX_ENUM_FLAGS(LogMode);

constexpr LogMode kLogErrorMask = kLogModeError | kLogModeCoreError | kLogModeRareError | kLogModeScriptError | kLogModeScriptClassError |
                                  kLogModeCountedError | kLogModeCountedError2;
constexpr LogMode kLogAssertMask = kLogModeAssert | kLogModeScriptAssert;
constexpr LogMode kLogWarningMask = kLogModeRareWarning | kLogModeWarning | kLogModeCountedWarning;

// The first match wins: exception, error, assert, warning, else plain log.
constexpr LogType LogTypeFromMode(LogMode mode)
{
    if (mode & kLogModeException)
        return kLogTypeException;
    if (mode & kLogErrorMask)
        return kLogTypeError;
    if (mode & kLogAssertMask)
        return kLogTypeAssert;
    if (mode & kLogWarningMask)
        return kLogTypeWarning;
    return kLogTypeLog;
}

enum StackTraceLogType : int32_t
{
    kStackTraceNone = 0,
    kStackTraceScriptOnly = 1,
    kStackTraceFull = 2,
};

// The kind handed to the console writer; there is no kind 4.
enum ConsoleKind : int32_t
{
    kConsoleError = 0,
    kConsoleAssert = 1,
    kConsoleWarning = 2,
    kConsoleLog = 3,
    kConsolePlain = 5,
};

// The console kind of a record, tested in this order: plain-log bits, warning bits, assert
// bits, else error. It differs from the log type: 0x804 is an Error written as a log line.
constexpr ConsoleKind ConsoleKindFromMode(LogMode mode)
{
    if (mode & (kLogModeInfo | kLogModeScriptLog))
        return kConsoleLog;
    if (mode & (kLogModeRareWarning | kLogModeWarning))
        return kConsoleWarning;
    if (mode & kLogAssertMask)
        return kConsoleAssert;
    return kConsoleError;
}

struct LogRecord
{
    const char* message = "";
    const char* strippedStackTrace = nullptr; // null: no trace carried
    const char* stackTrace = nullptr;         // null: no trace carried
    int32_t errorNumber = 0;
    const char* file = "";
    int32_t line = 0;
    LogMode mode = kLogModeNone;
    int32_t instanceID = 0;
    int32_t identifier = 0; // groups messages so they can be withdrawn later
    uint64_t reserved = 0;  // passed through to the record observer
    bool invokeCallbacks = true;
};
} // namespace morix
