#pragma once
// The log files chosen at start-up. Until a file is chosen every write goes to the standard
// output. The start-up sequence calls OpenLogFilesFromCommandLine before the engine starts and
// OpenDefaultLogFile after its initialisation without graphics:
//   "nolog"           no default log file later ("logfile" still opens its file);
//   "logfile" <path>  that file; no value, or "-", keeps the standard output;
//   "cleanedLogFile" <path>  a second file with the message texts alone (no trailers, traces
//                     or LogPrintf text); backslashes become '/', missing folders are made;
//   neither "nolog" nor "logfile": "Player.log" in the per-user preferences folder, announced
//                     as "Logging to %s\n" on the previous output first.
// No environment variable names a log path. Main thread, during start-up.

#include "Foundation/Strings/String.h"

namespace morix
{
// The process ends with this status when the cleaned log cannot be opened.
constexpr int kCleanedLogFailureExitStatus = 127;

struct LogFileOptions
{
    bool noLog = false;
    bool logFileGiven = false;
};

// The options "nolog", "logfile" and "cleanedLogFile", in this order. False only when the
// cleaned log was asked for and could not be opened: the caller then ends the process with
// kCleanedLogFailureExitStatus.
bool OpenLogFilesFromCommandLine(LogFileOptions& options);
// The cleaned log named by "cleanedLogFile"; an empty value or a failed open writes "Unable to
// open log %s\n" (LogPrintf) and answers false.
bool OpenCleanedLogFile();
// Unless "nolog" or "logfile" was given: the folder joined with "Player.log" (a failed open
// leaves the standard output, said on the standard error; see SetLogFile).
void OpenDefaultLogFile(const LogFileOptions& options, const String& preferencesFolder);
} // namespace morix
