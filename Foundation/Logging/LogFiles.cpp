/*
 * Turns the start-up options into open log files in two steps that share one LogFileOptions. The
 * first step fills it from the command line and opens the files named there; the second reads it
 * to decide whether the default file is still wanted, so it must run later.
 */
#include "Foundation/Logging/LogFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/PathUtilities.h"

namespace morix
{
namespace
{
constexpr const char kDefaultLogFileName[] = "Player.log";

// Makes the folder and its missing ancestors; failures are left to the open that follows.
void CreateFolderWithParents(const String& folder)
{
    String partial(kMemTempAlloc);
    partial.Reserve(folder.length());
    for (size_t i = 0; i < folder.length(); ++i)
    {
        // Made before its slash is appended: "/a/b" makes "/a" here and "/a/b" after the loop. A
        // leading slash makes nothing, as partial is still empty.
        if (folder[i] == '/' && !partial.empty())
            mkdir(partial.c_str(), 0777);
        partial.push_back(folder[i]);
    }
    if (!partial.empty())
        mkdir(partial.c_str(), 0777);
}
} // namespace

bool OpenCleanedLogFile()
{
    String path = GetCommandLineOptionValue(command_line::kCleanedLogFile);
    if (path.empty())
    {
        LogPrintf("Unable to open log %s\n", "");
        return false;
    }
    // Must precede the folder creation, which splits only at '/'.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    CreateFolderWithParents(ParentPath(path));
    // Close-on-exec: programs the player starts must not inherit its log.
    FILE* file = std::fopen(path.c_str(), "we");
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
    options.noLog = HasCommandLineOption(command_line::kNoLog);
    options.logFileGiven = HasCommandLineOption(command_line::kLogFile);
    if (options.logFileGiven)
        OpenLogFile(GetCommandLineOptionValue(command_line::kLogFile).c_str());
    // Follows "logfile", so a failure line lands in the log just chosen.
    if (HasCommandLineOption(command_line::kCleanedLogFile))
        return OpenCleanedLogFile();
    return true;
}

void OpenDefaultLogFile(const LogFileOptions& options, const String& preferencesFolder)
{
    // logFileGiven is also true for an empty value or "-", so a chosen standard output is kept.
    if (options.noLog || options.logFileGiven)
        return;
    const String path = JoinPaths(preferencesFolder, String(kDefaultLogFileName));
    LogPrintf("Logging to %s\n", path.c_str());
    OpenLogFile(path.c_str());
}
} // namespace morix
