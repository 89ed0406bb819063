#pragma once
// The process's command line and the flags derived from it.
//
// Options are "-" followed by a name and match ignoring ASCII case ("-BatchMode" is the
// option "batchmode"; "--batchmode" is not). Argument 0 is searched too. The values of an
// option are the arguments after its first occurrence while each is a value: non-empty,
// and not starting with "-" unless it is exactly "-" or "-" followed by a digit, so
// negative numbers are values.
//
// SetupCommandLine runs first thing on the main thread, before the allocator set-up; the
// argument vector is referenced, not copied, and must outlive every query. The lookups
// themselves never allocate; only the functions returning Strings do, through the memory
// system. After set-up any thread may read; SetBatchMode and SetStoredArguments may be
// called from any thread too.

#include <cstddef>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
// Stores the arguments, then reads "batchmode", "runTests" / "runEditorTests",
// "automated" and applies "stackTraceLogType" ("None", "ScriptOnly" or "Full", matched
// exactly) to every log type. Main thread.
void SetupCommandLine(int argc, const char* const* argv);

bool HasCommandLineOption(const char* name);
dynamic_array<String> GetCommandLineOptionValues(const char* name);
// The first value, or an empty String when the option is absent or has none.
String GetCommandLineOptionValue(const char* name);
// Every argument but argument 0, in order.
dynamic_array<String> GetCommandLineArguments();
// The argument at the index when it is a value, else null (a bad index is logged).
const char* IsCommandLineValue(int index);
int GetArgc();
const char* const* GetArgv();

// The allocator set-up the command line asks for: "debugallocator" wins over
// "systemallocator". Neither call allocates, so the set-up may use them before any
// allocator exists.
enum class CommandLineAllocatorChoice
{
    kStandard,
    kSystemHeap,
    kDebug,
};
CommandLineAllocatorChoice GetCommandLineAllocatorChoice();
// The debug allocator's guard mode from the first character of "debugallocator"'s value:
// '0' gives 0, '1' gives 1, anything else or no value gives 2.
int GetCommandLineDebugAllocatorMode();

// A list other code may keep with the command line; nothing reads it by default.
void SetStoredArguments(const dynamic_array<String>& arguments);
dynamic_array<String> GetStoredArguments();

bool IsBatchMode();
void SetBatchMode(bool enabled);
bool IsTestRun();
bool IsAutomated();
// False in batch mode or an automated run; otherwise true unless this is a test run.
bool IsHumanControllingUs();

// Every argument, argument 0 included, on a line of its own.
void LogCommandLine();

// Nothing for an empty or null message. Otherwise posts it as an error and, in batch
// mode, restores the standard output, prints "\nAborting batchmode due to failure:\n"
// with the message and ends the process with exit status 1.
void AbortBatchModeOnError(const char* message);
} // namespace morix
