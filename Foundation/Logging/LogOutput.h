#pragma once
// The outputs behind log dispatch: the console writer that writes the log-file line, the
// log target (a file or the standard output), the log listeners (the cleaned log) and
// the plain printf-style lines. The standard output is never closed: switching to a log
// file leaves it open, and a log path of "", "-" or null selects it. Only a file this
// module opened is ever closed, and only when another log file is opened in its place.
//
// Threads: any thread may write (LogPrintf, the console writers, NotifyLogListeners).
// The log target is swapped under a lock that every console write takes, so a write never
// reaches a closed stream. The listener list is changed and walked under its own
// (recursive) lock, so a listener may log, and once RemoveLogListener returns the removed
// listener is no longer running; a listener must therefore never wait for another thread
// that logs. The path functions and OpenLogFileExternally are for the main
// thread: GetLogFilePath hands out the owned text, which the next path change frees.

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "Foundation/Logging/LogTypes.h"

namespace morix
{
class String;

// The dispatch of one record that already holds its traces: re-entry guard, log
// callbacks, listeners, the log-file line, the record observer.
void WriteLogRecordToOutputs(const LogRecord& record);

// Plain lines straight to the console writer (kind plain): no record, callbacks or listeners.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintLine(const char* text);
void ConsoleErrorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleAssertPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleWarningPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleLogPrintfV(const char* format, va_list arguments);
// The console hook sees every write first and may suppress it; then the text goes to
// the log target, or to the standard output when none is set.
void WriteConsoleV(ConsoleKind kind, const char* format, va_list arguments);
// Long text line by line, each chunk written as "%s\n" with kind plain. maxLine -1 means
// 1023; any other value below 1 is logged and taken as 1023. Empty lines are skipped.
void LogPrintLongText(const char* text, int maxLine = -1);
inline void PrintTextInLines(const char* text, int maxLine = -1) { LogPrintLongText(text, maxLine); }

// The log target. A path opens that file for writing (truncating it, close-on-exec) and
// records the path; when the open fails no target is set and writes go to the standard output.
// A file that cannot be opened, or that fails a write later, is reported once on the standard
// error ("Unable to open|write the log file %s: %s; logging to the standard output instead",
// with the system's reason); after a failed write the file is closed and the standard output
// takes that text and the rest. The recorded path stays the file's.
void SetLogFile(const char* path);
inline void OpenLogFile(const char* path) { SetLogFile(path); }
// The target, or the standard output when none is set.
FILE* GetConsoleFile();
// The file descriptor of that target, for a writer that may take no lock and use no stdio (a
// signal handler): a plain atomic read. The console writers flush after every write, so
// bytes written to it directly follow the lines written before.
int GetLogOutputDescriptor();
// For a fatal signal's report: keeps the console writers of every other thread out of the log
// for the rest of the process, so that no line of theirs lands inside the report. It waits a
// moment (about 100 ms) for a line another thread is writing; answers false when that line did
// not end, and the report goes on regardless. Signal-safe; the calling thread may still write.
bool HoldLogOutputForReport();
// The recorded path, "" when none.
const char* GetLogFilePath();
void SetLogFilePath(const char* path);
void SetLogFilePath(const String& path);
void ClearLogFilePath();
bool HasLogFilePath();

// Listeners receive (log type, format, argument list) with the short form of each
// record; each gets its own copy of the argument list.
using LogListener = void (*)(LogType type, const char* format, va_list arguments);
void AddLogListener(LogListener listener);
// Removes every entry equal to the listener.
void RemoveLogListener(LogListener listener);
void NotifyLogListeners(LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Records an open file as the listener file and adds (once) the listener that writes
// into it. The file stays the caller's to have opened; CloseLogListenerFile closes it,
// after which the listener writes nothing.
void AddLogFileListener(FILE* openFile);
void CloseLogListenerFile();
// Player shutdown: frees the listener list and the recorded path. Neither the log target
// nor the listener file is closed.
void ShutdownLogOutput();
// Frees the recorded path at exit (part of ShutdownLogOutput).
void FreeLogPathState();

// What the log output asks the settings layer (see Foundation/Callbacks/UpCallSlot.h):
// the project settings, once loaded, latch the standard output as the log target when none
// was chosen. The settings layer installs the record at start-up and removes it at clean-up;
// without it (or its member) the answer is no.
struct LogOutputHooks
{
    bool (*playerSettingsPresent)() = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetLogOutputHooks(const LogOutputHooks* hooks);
const LogOutputHooks* GetLogOutputHooks();

// Hands the recorded log path ("" when none) to the desktop's default application
// (OpenWithDefaultApplication, ProcessLauncher.h). Main thread.
void OpenLogFileExternally();

// A saved standard-output descriptor, none by default. Restoring flushes the standard
// output and, when a descriptor is saved, puts it back. Writing goes to the saved
// descriptor when there is one, else to the standard output, flushed.
void RestoreStandardOutput();
void WriteToStandardOutput(const void* bytes, size_t count);
} // namespace morix
