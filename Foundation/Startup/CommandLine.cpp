/*
 * Answers questions about the process's argument vector by scanning it afresh for each lookup.
 * SetupCommandLine stores the vector and then derives the cached mode flags from it; before that
 * call the command line reads as empty. Known options are found through a table indexed by the
 * option's enumerator, others by name, and both end in the same search, where the first match
 * counts. A separate list of stored arguments, guarded by a mutex, is independent of the vector.
 */
#include "Foundation/Startup/CommandLine.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
namespace
{
// Plain words set once at start-up, before other threads run; the flags the frame loop
// changes are atomic.
int g_Argc = 0;
// Borrowed, not copied: the vector and its strings must stay valid for as long as any function
// here may be called.
const char* const* g_Argv = nullptr;
// Relaxed access is enough because the flag stands alone and no other data is published through
// it.
std::atomic<bool> g_BatchMode{false};
bool g_TestRun = false;
bool g_Automated = false;

struct OptionRow
{
    const char* name;
    CommandLineOptionKind kind;
};

// The row position is the enumerator's value, so the order of rows in the include file matters:
// RowName and GetCommandLineOptionKind index this table directly.
constexpr OptionRow kOptionRows[] = {
#define MORIX_COMMAND_LINE_OPTION(identifier, name, kind, defaultValue) {name, CommandLineOptionKind::k##kind},
#include "Foundation/Startup/CommandLineOptions.inc"
#undef MORIX_COMMAND_LINE_OPTION
};
// Catches a table whose length differs from the enumeration, which would make some enumerators
// index past the end or leave rows unreachable.
static_assert(std::size(kOptionRows) == static_cast<size_t>(CommandLineOption::kCount));

// constexpr so that the name check below can run during compilation.
constexpr char FoldAsciiCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool IsSameNameIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && FoldAsciiCase(*a) == FoldAsciiCase(*b); ++a, ++b)
    {
    }
    // The loop ends at the first difference or at the end of a, so this compares the two
    // characters it stopped on. They match only when both are terminators: "abc" against "ab"
    // stops at 'c' and the terminator and gives false.
    return FoldAsciiCase(*a) == FoldAsciiCase(*b);
}

// Names match ignoring case, so two rows differing only in case would read one option.
constexpr bool AreRowNamesUsable()
{
    for (size_t i = 0; i < std::size(kOptionRows); ++i)
    {
        // IsOption skips one dash before comparing, so a row written "-x" would match only "--x",
        // and an empty name would match a lone "-".
        if (kOptionRows[i].name[0] == '\0' || kOptionRows[i].name[0] == '-')
            return false;
        for (size_t j = i + 1; j < std::size(kOptionRows); ++j)
        {
            if (IsSameNameIgnoringCase(kOptionRows[i].name, kOptionRows[j].name))
                return false;
        }
    }
    return true;
}
static_assert(AreRowNamesUsable(), "every row of CommandLineOptions.inc names its own option, without the dash");

// Built on first use, so that the stored list works from any static initialiser.
struct StoredArguments
{
    Mutex mutex;
    dynamic_array<String> arguments{kMemString};
};

StoredArguments& GetStoredArgumentsState()
{
    // Initialised by the first caller, and the language makes that initialisation happen once even
    // when threads race for it.
    static StoredArguments stored;
    return stored;
}

// Gives null for an index outside the vector, so callers can ask for the argument after the last
// one without a check of their own.
const char* ArgumentAt(int index) { return (g_Argv != nullptr && index >= 0 && index < g_Argc) ? g_Argv[index] : nullptr; }

bool IsValueText(const char* argument)
{
    if (argument == nullptr || argument[0] == '\0')
        return false;
    // A dash followed by a digit is a negative number and a lone dash is plain text, so both are
    // values: "-5" and "-" pass, "-x" and "-.5" do not.
    return argument[0] != '-' || argument[1] == '\0' || IsDecimalDigit(argument[1]);
}

bool IsOption(const char* argument, const char* name)
{
    return argument != nullptr && argument[0] == '-' && CompareIgnoreCase(argument + 1, name) == 0;
}

// Index of the first argument naming the option, -1 when none does.
int FindOption(const char* name)
{
    // RowName gives null for an enumerator outside the table, so such an option ends up here and
    // counts as not given.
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

const char* RowName(CommandLineOption option)
{
    const size_t row = static_cast<size_t>(option);
    return row < std::size(kOptionRows) ? kOptionRows[row].name : nullptr;
}

// The option's first value as it stands in the vector, or null; allocates nothing.
const char* FirstValue(const char* name)
{
    const int option = FindOption(name);
    if (option < 0)
        return nullptr;
    // Looks only behind the first occurrence: in "-x -x 5" the argument after the first "-x" is an
    // option, so there is no value.
    const char* value = ArgumentAt(option + 1);
    return IsValueText(value) ? value : nullptr;
}

void ApplyStackTraceOption()
{
    const char* value = FirstValue(RowName(command_line::kStackTraceLogType.option));
    if (value == nullptr)
        return;
    // Unlike option names, these words must match in case. Any other text leaves the stack trace
    // types unchanged.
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
    // An unusable vector is replaced by an empty one, so the lookups below and later ones find
    // nothing instead of reading through a bad pointer.
    if (argc < 0 || (argv == nullptr && argc != 0))
    {
        MORIX_LOG_ERROR("SetupCommandLine: bad argument vector (count %d); the command line is taken as empty", argc);
        argc = 0;
        argv = nullptr;
    }
    // Both must be set before the flags below, whose lookups scan this vector.
    g_Argc = argc;
    g_Argv = argv;
    g_BatchMode.store(HasCommandLineOption(command_line::kBatchMode), std::memory_order_relaxed);
    g_TestRun = HasCommandLineOption(command_line::kRunTests) || HasCommandLineOption(command_line::kRunEditorTests);
    g_Automated = HasCommandLineOption(command_line::kAutomated);
    ApplyStackTraceOption();
}

const char* GetCommandLineOptionName(CommandLineOption option) { return RowName(option); }

CommandLineOptionKind GetCommandLineOptionKind(CommandLineOption option)
{
    const size_t row = static_cast<size_t>(option);
    // An enumerator outside the table reports as a plain flag, with no error logged.
    return row < std::size(kOptionRows) ? kOptionRows[row].kind : CommandLineOptionKind::kFlag;
}

bool HasCommandLineOption(CommandLineOption option) { return FindOption(RowName(option)) >= 0; }

String GetCommandLineOptionValue(CommandLineText text)
{
    const char* value = FirstValue(RowName(text.option));
    return String(value != nullptr ? value : text.defaultValue);
}

int32_t GetCommandLineOptionValue(CommandLineInteger integer)
{
    const char* value = FirstValue(RowName(integer.option));
    // The default covers only a missing option or value. Text that is present goes to ParseInt32
    // whatever it holds.
    return value != nullptr ? ParseInt32(value) : integer.defaultValue;
}

bool HasCommandLineOptionNamed(const char* name) { return FindOption(name) >= 0; }

dynamic_array<String> GetCommandLineOptionValuesNamed(const char* name)
{
    dynamic_array<String> values(kMemString);
    const int option = FindOption(name);
    if (option < 0)
        return values;
    // Collects up to the first argument that is not a value, so "-x a -2 -y b" gives "a" and "-2"
    // for "x". An empty argument ends the list too, and later uses of the option are not read.
    for (int i = option + 1; i < g_Argc && IsValueText(ArgumentAt(i)); ++i)
        values.push_back(String(ArgumentAt(i)));
    return values;
}

// An option that is absent and one without a value both give an empty string;
// HasCommandLineOptionNamed tells them apart.
String GetCommandLineOptionValueNamed(const char* name)
{
    const char* value = FirstValue(name);
    return value != nullptr ? String(value) : String();
}

dynamic_array<String> GetCommandLineArguments()
{
    dynamic_array<String> arguments(kMemString);
    // Starts after argument 0, so element n of the result is argument n + 1. A null entry becomes
    // an empty string to keep those positions.
    for (int i = 1; i < g_Argc; ++i)
    {
        const char* argument = ArgumentAt(i);
        arguments.push_back(String(argument != nullptr ? argument : ""));
    }
    return arguments;
}

// Returns the argument's text, not a bool. Null means either an option or empty argument, or an
// index out of range, and only the latter is logged.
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
    // Tested first, so the debug allocator wins when both options are given.
    if (HasCommandLineOption(command_line::kDebugAllocator))
        return CommandLineAllocatorChoice::kDebug;
    if (HasCommandLineOption(command_line::kSystemAllocator))
        return CommandLineAllocatorChoice::kSystemHeap;
    return CommandLineAllocatorChoice::kStandard;
}

int GetCommandLineDebugAllocatorMode()
{
    const char* value = FirstValue(RowName(command_line::kDebugAllocator.option));
    if (value == nullptr)
        return 2;
    // Only the first character counts: "0" gives 0, "1" and also "10" give 1, and anything else
    // gives 2, the same as no value.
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
    // The returned copy is made before the lock is released, so the caller's list is unaffected by
    // a later SetStoredArguments.
    return stored.arguments;
}

bool IsBatchMode() { return g_BatchMode.load(std::memory_order_relaxed); }
// Overrides what the command line said, until the next call here or to SetupCommandLine.
void SetBatchMode(bool enabled) { g_BatchMode.store(enabled, std::memory_order_relaxed); }
bool IsTestRun() { return g_TestRun; }
bool IsAutomated() { return g_Automated; }

// True only when none of batch mode, automation and a test run is on. Batch mode is read live, so
// the answer can change while the process runs.
bool IsHumanControllingUs()
{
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

// Logs the message as an error in either mode, but returns to the caller only outside batch mode.
// In batch mode the process ends with exit code 1. A null or empty message does nothing, even in
// batch mode.
void AbortBatchModeOnError(const char* message)
{
    if (message == nullptr || message[0] == '\0')
        return;
    PostLogMessage(message, 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
    if (!IsBatchMode())
        return;
    RestoreStandardOutput();
    LogPrintf("\nAborting batchmode due to failure:\n%s\n\n", message);
    // std::exit runs the destructors of static objects and the atexit handlers, so this must be
    // called where those may run.
    std::exit(1);
}
} // namespace morix
