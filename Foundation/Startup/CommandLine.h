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
//
// The engine reads its own options through the typed constants of CommandLineOptions.inc
// (`HasCommandLineOption(command_line::kNoGraphics)`,
// `GetCommandLineOptionValue(command_line::kScreenWidth)`), so an option is named in one
// place and a misspelt one, or a value read of the wrong kind, does not compile. The lookups
// by name are for options only the game's scripts know.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
// The engine's options, one per row of CommandLineOptions.inc, in its order.
enum class CommandLineOption : uint8_t
{
#define MORIX_COMMAND_LINE_OPTION(identifier, name, kind, defaultValue) k##identifier,
#include "Foundation/Startup/CommandLineOptions.inc"
#undef MORIX_COMMAND_LINE_OPTION
    kCount
};

enum class CommandLineOptionKind : uint8_t
{
    kFlag,
    kText,
    kInteger,
};

// A row of the table as its kind's type; the lookups take these.
struct CommandLineFlag
{
    CommandLineOption option;
};
struct CommandLineText
{
    CommandLineOption option;
    const char* defaultValue;
};
struct CommandLineInteger
{
    CommandLineOption option;
    int32_t defaultValue;
};

namespace command_line
{
#define MORIX_COMMAND_LINE_KEY_Flag(identifier, defaultValue)                                                                              \
    static_assert(!(defaultValue), "a flag is off unless given");                                                                          \
    inline constexpr CommandLineFlag k##identifier{CommandLineOption::k##identifier};
#define MORIX_COMMAND_LINE_KEY_Text(identifier, defaultValue)                                                                              \
    inline constexpr CommandLineText k##identifier{CommandLineOption::k##identifier, defaultValue};
#define MORIX_COMMAND_LINE_KEY_Integer(identifier, defaultValue)                                                                           \
    inline constexpr CommandLineInteger k##identifier{CommandLineOption::k##identifier, defaultValue};
#define MORIX_COMMAND_LINE_OPTION(identifier, name, kind, defaultValue) MORIX_COMMAND_LINE_KEY_##kind(identifier, defaultValue)
#include "Foundation/Startup/CommandLineOptions.inc"
#undef MORIX_COMMAND_LINE_OPTION
#undef MORIX_COMMAND_LINE_KEY_Flag
#undef MORIX_COMMAND_LINE_KEY_Text
#undef MORIX_COMMAND_LINE_KEY_Integer
} // namespace command_line

// The row's name as the table spells it, and its kind; null and kFlag for kCount.
const char* GetCommandLineOptionName(CommandLineOption option);
CommandLineOptionKind GetCommandLineOptionKind(CommandLineOption option);

// Whether the option is given, with or without a value.
bool HasCommandLineOption(CommandLineOption option);
inline bool HasCommandLineOption(CommandLineFlag flag) { return HasCommandLineOption(flag.option); }
inline bool HasCommandLineOption(CommandLineText text) { return HasCommandLineOption(text.option); }
inline bool HasCommandLineOption(CommandLineInteger integer) { return HasCommandLineOption(integer.option); }
// The first value, or the row's default when the option is absent or has none. The integer
// form does not allocate.
String GetCommandLineOptionValue(CommandLineText text);
int32_t GetCommandLineOptionValue(CommandLineInteger integer);

// Stores the arguments, then reads "batchmode", "runTests" / "runEditorTests",
// "automated" and applies "stackTraceLogType" ("None", "ScriptOnly" or "Full", matched
// exactly) to every log type. Main thread.
void SetupCommandLine(int argc, const char* const* argv);

// Lookups by a name the table does not hold: the options the game's scripts read
// (Application.HasARGV, Application.GetValueForARGV). A null name is logged and absent.
bool HasCommandLineOptionNamed(const char* name);
dynamic_array<String> GetCommandLineOptionValuesNamed(const char* name);
// The first value, or an empty String when the option is absent or has none.
String GetCommandLineOptionValueNamed(const char* name);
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
