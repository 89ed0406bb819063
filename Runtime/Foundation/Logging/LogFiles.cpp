/*
 * Opens the log files at start-up. OpenLogFilesFromCommandLine must run first, since it fills the
 * LogFileOptions that OpenDefaultLogFile reads to decide whether the default file is still wanted.
 */
#include "Runtime/Foundation/Logging/LogFiles.h"

#include <cstdio>

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"

namespace morix
{
bool OpenCleanedLogFile()
{
    const String path = GetCommandLineOptionValue("cleanedLogFile");
    // An empty value skips fopen and fails like an unopenable file; "e" sets close-on-exec, so
    // programs started later do not inherit the descriptor.
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "we");
    if (file == nullptr)
    {
        LogPrintf("Unable to open log %s\n", path.c_str());
        return false;
    }
    AddLogFileListener(file);
    return true;
}

bool OpenLogFilesFromCommandLine(LogFileOptions& options)
{
    options.noLog = HasCommandLineOption("nolog");
    options.logFileGiven = HasCommandLineOption("logfile");
    if (options.logFileGiven)
        OpenLogFile(GetCommandLineOptionValue("logfile").c_str());
    // Only this option can make the result false.
    if (HasCommandLineOption("cleanedLogFile"))
        return OpenCleanedLogFile();
    return true;
}

void OpenDefaultLogFile(const LogFileOptions& options, const String& preferencesFolder)
{
    if (options.noLog || options.logFileGiven)
        return;
    const String path = JoinPaths(preferencesFolder, String("Player.log"));
    LogPrintf("Logging to %s\n", path.c_str());
    OpenLogFile(path.c_str());
}
} // namespace morix
