/*
 * Keeps a pointer to the process's argument vector and answers option queries by scanning it
 * afresh. SetupCommandLine stores the vector first and then derives the cached flags through the
 * same lookups, so a query made before it sees an empty command line. FindOption locates an
 * option, and IsValueText decides whether what follows belongs to it. The stored-argument list is
 * separate state under its own mutex and does not affect the lookups.
 */
#include "Runtime/Foundation/Startup/CommandLine.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Strings/StringUtilities.h"
#include "Runtime/Foundation/Threads/Mutex.h"

namespace morix
{
namespace
{
// Plain words set once at start-up, before other threads run; the flags the frame loop
// changes are atomic.
int g_Argc = 0;
const char* const* g_Argv = nullptr;
std::atomic<bool> g_BatchMode{false};
bool g_TestRun = false;
bool g_Automated = false;

// Built on first use, so that the stored list works from any static initialiser.
struct StoredArguments
{
    Mutex mutex;
    dynamic_array<String> arguments{kMemString};
};

StoredArguments& GetStoredArgumentsState()
{
    static StoredArguments stored;
    return stored;
}

// Null for an index outside the vector, so callers may ask for option + 1 without checking whether
// the option came last.
const char* ArgumentAt(int index) { return (g_Argv != nullptr && index >= 0 && index < g_Argc) ? g_Argv[index] : nullptr; }

// "-", "-5" and "scene" are values; "-quit" and "-.5" are not, since only the character right
// after the dash is looked at.
bool IsValueText(const char* argument)
{
    if (argument == nullptr || argument[0] == '\0')
        return false;
    return argument[0] != '-' || argument[1] == '\0' || IsDecimalDigit(argument[1]);
}

bool IsOption(const char* argument, const char* name)
{
    // Only one dash is skipped: "--automated" leaves "-automated" to compare, which does not
    // match.
    return argument != nullptr && argument[0] == '-' && CompareIgnoreCase(argument + 1, name) == 0;
}

// Index of the first argument naming the option, -1 when none does.
int FindOption(const char* name)
{
    if (name == nullptr)
    {
        MORIX_LOG_ERROR("Command line: null option name");
        return -1;
    }
    for (int i = 0; i < g_Argc; ++i)
        if (IsOption(ArgumentAt(i), name))
            return i;
    return -1;
}

// The option's name ignores case but its value does not: "-stacktracelogtype Full" takes effect,
// "full" changes nothing. A missing or unknown value leaves the types as they were.
void ApplyStackTraceOption()
{
    const int option = FindOption("stackTraceLogType");
    if (option < 0)
        return;
    const char* value = ArgumentAt(option + 1);
    if (!IsValueText(value))
        return;
    if (std::strcmp(value, "None") == 0)
        SetAllStackTraceTypes(kStackTraceNone);
    else if (std::strcmp(value, "ScriptOnly") == 0)
        SetAllStackTraceTypes(kStackTraceScriptOnly);
    else if (std::strcmp(value, "Full") == 0)
        SetAllStackTraceTypes(kStackTraceFull);
}
} // namespace

void SetupCommandLine(int argc, const char* const* argv)
{
    if (argc < 0 || (argv == nullptr && argc != 0))
    {
        MORIX_LOG_ERROR("SetupCommandLine: bad argument vector (count %d); the command line is taken as empty", argc);
        argc = 0;
        argv = nullptr;
    }
    // Stored before the lookups below, which read these globals.
    g_Argc = argc;
    g_Argv = argv;
    g_BatchMode.store(HasCommandLineOption("batchmode"), std::memory_order_relaxed);
    g_TestRun = HasCommandLineOption("runTests") || HasCommandLineOption("runEditorTests");
    g_Automated = HasCommandLineOption("automated");
    ApplyStackTraceOption();
}

bool HasCommandLineOption(const char* name) { return FindOption(name) >= 0; }

dynamic_array<String> GetCommandLineOptionValues(const char* name)
{
    dynamic_array<String> values(kMemString);
    const int option = FindOption(name);
    if (option < 0)
        return values;
    // For "-load a -3 b -quit c", the option "load" gives a, -3 and b: the scan ends at -quit.
    for (int i = option + 1; i < g_Argc && IsValueText(ArgumentAt(i)); ++i)
        values.push_back(String(ArgumentAt(i)));
    return values;
}

String GetCommandLineOptionValue(const char* name)
{
    const int option = FindOption(name);
    if (option < 0)
        return String();
    const char* value = ArgumentAt(option + 1);
    return IsValueText(value) ? String(value) : String();
}

dynamic_array<String> GetCommandLineArguments()
{
    dynamic_array<String> arguments(kMemString);
    for (int i = 1; i < g_Argc; ++i)
    {
        const char* argument = ArgumentAt(i);
        // A null entry becomes an empty String, so element k stays argument k + 1.
        arguments.push_back(String(argument != nullptr ? argument : ""));
    }
    return arguments;
}

const char* IsCommandLineValue(int index)
{
    if (index < 0 || index >= g_Argc)
    {
        MORIX_LOG_ERROR("IsCommandLineValue: index %d is outside the %d arguments", index, g_Argc);
        return nullptr;
    }
    const char* argument = ArgumentAt(index);
    return IsValueText(argument) ? argument : nullptr;
}

int GetArgc() { return g_Argc; }
const char* const* GetArgv() { return g_Argv; }

CommandLineAllocatorChoice GetCommandLineAllocatorChoice()
{
    if (HasCommandLineOption("debugallocator"))
        return CommandLineAllocatorChoice::kDebug;
    if (HasCommandLineOption("systemallocator"))
        return CommandLineAllocatorChoice::kSystemHeap;
    return CommandLineAllocatorChoice::kStandard;
}

int GetCommandLineDebugAllocatorMode()
{
    const int option = FindOption("debugallocator");
    const char* value = option >= 0 ? ArgumentAt(option + 1) : nullptr;
    if (!IsValueText(value))
        return 2;
    // Only the first character counts: "10" gives 1, and "-1", though a value, gives 2.
    return value[0] == '0' ? 0 : value[0] == '1' ? 1 : 2;
}

void SetStoredArguments(const dynamic_array<String>& arguments)
{
    StoredArguments& stored = GetStoredArgumentsState();
    MutexLock lock(stored.mutex);
    stored.arguments = arguments;
}

dynamic_array<String> GetStoredArguments()
{
    StoredArguments& stored = GetStoredArgumentsState();
    MutexLock lock(stored.mutex);
    // The returned copy is made while the lock is still held, so a concurrent SetStoredArguments
    // cannot change the list halfway through.
    return stored.arguments;
}

bool IsBatchMode() { return g_BatchMode.load(std::memory_order_relaxed); }
void SetBatchMode(bool enabled) { g_BatchMode.store(enabled, std::memory_order_relaxed); }
bool IsTestRun() { return g_TestRun; }
bool IsAutomated() { return g_Automated; }

bool IsHumanControllingUs()
{
    // Batch mode is read anew, so SetBatchMode changes this answer later on; the other two flags
    // stay as set-up left them.
    if (IsBatchMode() || g_Automated)
        return false;
    return !g_TestRun;
}

void LogCommandLine()
{
    for (int i = 0; i < g_Argc; ++i)
    {
        const char* argument = ArgumentAt(i);
        LogPrintf("%s\n", argument != nullptr ? argument : "");
    }
}

void AbortBatchModeOnError(const char* message)
{
    if (message == nullptr || message[0] == '\0')
        return;
    // Posted whatever the mode; only batch mode goes on to end the process.
    PostLogMessage(message, 0, "", __LINE__, kLogModeError);
    if (!IsBatchMode())
        return;
    RestoreStandardOutput();
    LogPrintf("\nAborting batchmode due to failure:\n%s\n\n", message);
    // std::exit runs atexit handlers and static destructors, and does not return to the caller.
    std::exit(1);
}
} // namespace morix
