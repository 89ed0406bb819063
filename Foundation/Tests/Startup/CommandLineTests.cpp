/*
 * Installs argument vectors as the process-wide command line and checks how option lookups, value
 * reads, run-mode flags, stack trace types, allocator choice and the abort path respond. A typical
 * case puts a program name at index 0, calls SetupCommandLine and then queries. The installed
 * vector is read in place, so it has to stay alive and in position until the queries are done.
 * Batch mode overrides, stack trace types and stored arguments outlive a test, which is why the
 * fixture resets them afterwards. Console output is gathered by swapping the console hook, and the
 * exit itself happens in a child process.
 */
#include "Foundation/Startup/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::LiveAllocationCount;

// Passing the length keeps bytes after an embedded zero, which a plain c_str() copy would drop.
std::string Text(const String& s) { return std::string(s.c_str(), s.length()); }

// Turns a result into standard strings so that one comparison covers count, order and content.
std::vector<std::string> Texts(const dynamic_array<String>& list)
{
    std::vector<std::string> texts;
    for (const String& s : list)
        texts.push_back(Text(s));
    return texts;
}

// Owns an argument vector for the duration of a test; the command line refers to it.
class Arguments
{
public:
    // Pointers are taken in a second pass, once m_Texts has its final size: growing it could move
    // the strings and leave earlier c_str() results dangling. A copied object would still point
    // into the texts of its source.
    Arguments(std::initializer_list<const char*> arguments) : m_Texts(arguments.begin(), arguments.end())
    {
        for (const std::string& text : m_Texts)
            m_Pointers.push_back(text.c_str());
        // Ends the vector with a null as argv does. Count() is taken from m_Texts and leaves it
        // out, so {"player", "-a"} gives a count of 2 and three pointers.
        m_Pointers.push_back(nullptr);
    }
    int Count() const { return static_cast<int>(m_Texts.size()); }
    const char* const* Vector() const { return m_Pointers.data(); }
    // Hands over bare pointers, so this object must outlive the queries that follow.
    void Setup() const { SetupCommandLine(Count(), Vector()); }

private:
    std::vector<std::string> m_Texts;
    std::vector<const char*> m_Pointers;
};

class CommandLine : public testing::Test
{
protected:
    // Runs after the test body, when its local Arguments are already destroyed. The empty setup
    // replaces the pointers to them before the next test starts, and also drops a SetBatchMode
    // override.
    void TearDown() override
    {
        SetupCommandLine(0, nullptr);
        // Setting up a command line without -stackTraceLogType leaves these types as they are, so
        // they need a reset of their own.
        ResetStackTraceTypesToDefaults();
        SetStoredArguments(dynamic_array<String>());
    }
};

// One dash is taken off and the rest must match in full. "--batchmode" leaves "-batchmode", which
// differs from "batchmode", and neither a shorter nor a longer name matches. A lone "-" leaves
// nothing and so matches the empty name.
TEST_F(CommandLine, OptionsMatchOneDashAndAnyAsciiCase)
{
    struct Case
    {
        const char* argument;
        const char* name;
        bool present;
    };
    // In the two UTF-8 rows, byte 89 against A9 stays different, while T against t between such
    // letters still folds.
    const Case cases[] = {
        {"-batchmode", "batchmode", true},
        {"-BatchMode", "batchmode", true},
        {"-BATCHMODE", "BatchMode", true},
        {"--batchmode", "batchmode", false},
        {"batchmode", "batchmode", false},
        {"-batchmodes", "batchmode", false},
        {"-batch", "batchmode", false},
        {"-", "", true},
        // UTF-8 letters are not folded.
        {"-\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},
        {"-\xC3\xA9T\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.argument) + " as " + c.name);
        // Built inside the loop so that the texts live until the lookup below has read them.
        const Arguments arguments{"/path/to/player", c.argument};
        arguments.Setup();
        EXPECT_EQ(HasCommandLineOptionNamed(c.name), c.present);
    }
}

// Lookups start at index 0, although GetCommandLineArguments leaves that entry out. Here
// "-batchmode" in the program's place switches batch mode on and takes "plain" as its value.
TEST_F(CommandLine, ArgumentZeroIsSearchedToo)
{
    const Arguments arguments{"-batchmode", "plain"};
    arguments.Setup();
    EXPECT_TRUE(HasCommandLineOptionNamed("batchmode"));
    EXPECT_TRUE(IsBatchMode());
    EXPECT_EQ(Texts(GetCommandLineOptionValuesNamed("batchmode")), std::vector<std::string>{"plain"});
}

// Values are gathered from the argument after the first match up to the first one that is not a
// value. An empty argument is not a value, nor is a dash followed by something other than a digit;
// "-5", "-5abc" and a lone "-" are. So "-a 1 2 -b 3" gives "1" and "2" for a, stopping at "-b".
TEST_F(CommandLine, ValuesFollowTheFirstOccurrenceWhileEachIsAValue)
{
    struct Case
    {
        std::vector<const char*> arguments;
        const char* name;
        std::vector<std::string> values;
    };
    // A repeated option is not searched again: in "-a -a 2" the second "-a" ends the list at once,
    // and the "2" behind it is never reached.
    const Case cases[] = {
        {{"-offset", "-5", "-x", "3"}, "offset", {"-5"}},
        {{"-offset", "-5", "-x", "3"}, "x", {"3"}},
        {{"-a", "-", "b"}, "a", {"-", "b"}},
        {{"-a", "1", "", "2"}, "a", {"1"}},
        {{"-a", "", "2"}, "a", {}},
        {{"-a", "1", "2", "-b", "3"}, "a", {"1", "2"}},
        {{"-a", "1", "-a", "2"}, "a", {"1"}},
        {{"-a", "-a", "2"}, "a", {}},
        {{"-a", "-.5"}, "a", {}},
        {{"-a", "-5abc", "x"}, "a", {"-5abc", "x"}},
        {{"-a", "--", "x"}, "a", {}},
        {{"-a"}, "a", {}},
        {{"-A", "v"}, "a", {"v"}},
        {{"x"}, "a", {}},
        {{"-a", "\xC3\xA9t\xC3\xA9", "with space"}, "a", {"\xC3\xA9t\xC3\xA9", "with space"}},
    };
    for (const Case& c : cases)
    {
        std::string trace = c.name;
        for (const char* argument : c.arguments)
            trace += std::string(" [") + argument + "]";
        SCOPED_TRACE(trace);
        // The texts are string literals, so just this array has to outlive the lookups. No null is
        // appended, which leaves the count as the only end mark.
        std::vector<const char*> vector = {"player"};
        vector.insert(vector.end(), c.arguments.begin(), c.arguments.end());
        SetupCommandLine(static_cast<int>(vector.size()), vector.data());

        const dynamic_array<String> values = GetCommandLineOptionValuesNamed(c.name);
        EXPECT_EQ(Texts(values), c.values);
        // Comparing texts would not reveal a string created under the wrong memory label, so the
        // labels are checked separately.
        for (const String& value : values)
            EXPECT_EQ(value.GetLabel(), kMemString);
        // The single read gives the first entry of the list, or empty text when there is none. An
        // absent option and one without a value therefore look alike here.
        EXPECT_EQ(Text(GetCommandLineOptionValueNamed(c.name)), c.values.empty() ? "" : c.values[0]);
    }
}

// Nothing is filtered: the empty argument and the lone "-" are kept, and "b" after the empty one
// is still returned, whereas a value lookup would have stopped there.
TEST_F(CommandLine, ArgumentsExcludeOnlyArgumentZero)
{
    const Arguments arguments{"player", "-a", "", "b", "-"};
    arguments.Setup();
    EXPECT_EQ(Texts(GetCommandLineArguments()), (std::vector<std::string>{"-a", "", "b", "-"}));

    const Arguments onlyProgram{"player"};
    onlyProgram.Setup();
    EXPECT_TRUE(GetCommandLineArguments().empty());
}

// The result is the stored pointer or null. Comparing const char* with EXPECT_EQ compares
// addresses, so an equal text at another address would fail.
TEST_F(CommandLine, IsCommandLineValueAnswersTheArgumentItself)
{
    const Arguments arguments{"player", "-a", "-7", "x", "", "-"};
    arguments.Setup();
    // Index 0 is judged like the others: "player" has no dash and counts as a value. "-7" and "-"
    // count too, "-a" and the empty text do not.
    const bool isValue[] = {true, false, true, true, false, true};
    for (int i = 0; i < arguments.Count(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(IsCommandLineValue(i), isValue[i] ? arguments.Vector()[i] : nullptr);
    }

    // Capturing starts after the valid indexes. The reads at -1 and at 6, one past the end, return
    // null and leave two log records in total.
    test::LogCapture capture;
    EXPECT_EQ(IsCommandLineValue(-1), nullptr);
    EXPECT_EQ(IsCommandLineValue(arguments.Count()), nullptr);
    EXPECT_EQ(capture.Records().size(), 2u);
}

// Changing an entry after setup changes the next lookup without a new setup, so neither the texts
// nor earlier search results may be cached.
TEST_F(CommandLine, TheVectorIsReferencedNotCopied)
{
    std::string first = "-first";
    std::string second = "-second";
    const char* vector[] = {"player", first.c_str(), nullptr};
    SetupCommandLine(2, vector);
    EXPECT_EQ(GetArgc(), 2);
    EXPECT_EQ(GetArgv(), vector);
    EXPECT_TRUE(HasCommandLineOptionNamed("first"));

    vector[1] = second.c_str();
    EXPECT_FALSE(HasCommandLineOptionNamed("first"));
    EXPECT_TRUE(HasCommandLineOptionNamed("second"));
}

// "-stackTraceLogType Full" is included so that the work setup does for that option falls within
// the measured span.
TEST_F(CommandLine, LookupsAndSetupDoNotAllocate)
{
    const Arguments arguments{"player", "-debugallocator", "1", "-BatchMode", "-stackTraceLogType", "Full", "-runTests"};
    // Counted after the Arguments object exists, because building that does allocate.
    const int64_t before = LiveAllocationCount();
    arguments.Setup();
    EXPECT_TRUE(HasCommandLineOptionNamed("batchmode"));
    EXPECT_FALSE(HasCommandLineOptionNamed("systemallocator"));
    EXPECT_EQ(GetCommandLineAllocatorChoice(), CommandLineAllocatorChoice::kDebug);
    EXPECT_EQ(GetCommandLineDebugAllocatorMode(), 1);
    EXPECT_NE(IsCommandLineValue(2), nullptr);
    EXPECT_TRUE(IsBatchMode());
    EXPECT_TRUE(IsTestRun());
    EXPECT_EQ(LiveAllocationCount(), before);
}

// A value read exists for the kinds that have a value, and only for them.
template<class Key>
constexpr bool kHasValueLookup = requires(Key key)
{
    // Since the key type is a template parameter, an unsupported call makes the constant false
    // instead of stopping the build.
    GetCommandLineOptionValue(key);
};
// A flag is either present or absent, so asking for its value is rejected at compile time.
static_assert(!kHasValueLookup<CommandLineFlag>);
static_assert(kHasValueLookup<CommandLineText>);
static_assert(kHasValueLookup<CommandLineInteger>);

// Each row is found by its own name in another letter case, and no other row is.
TEST_F(CommandLine, EveryTableOptionIsFoundByItsNameAlone)
{
    // Tries each row against the whole table. Two rows sharing a name would both be found and fail
    // here.
    for (int row = 0; row < static_cast<int>(CommandLineOption::kCount); ++row)
    {
        const CommandLineOption option = static_cast<CommandLineOption>(row);
        // Stops the test on a missing name, since appending a null pointer to the string below
        // would be undefined.
        ASSERT_NE(GetCommandLineOptionName(option), nullptr) << "row " << row;
        std::string argument = std::string("-") + GetCommandLineOptionName(option);
        // Changes just a to z, the range the lookup folds: "-force-gfx-jobs" becomes
        // "-FORCE-GFX-JOBS".
        for (char& c : argument)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        SCOPED_TRACE(argument);
        const Arguments arguments{"player", argument.c_str()};
        arguments.Setup();
        for (int other = 0; other < static_cast<int>(CommandLineOption::kCount); ++other)
            EXPECT_EQ(HasCommandLineOption(static_cast<CommandLineOption>(other)), other == row)
                << GetCommandLineOptionName(static_cast<CommandLineOption>(other));
    }
    EXPECT_STREQ(GetCommandLineOptionName(command_line::kForceGfxJobs.option), "force-gfx-jobs");
    EXPECT_EQ(GetCommandLineOptionKind(command_line::kForceGfxJobs.option), CommandLineOptionKind::kText);
    EXPECT_EQ(GetCommandLineOptionKind(command_line::kMonitor.option), CommandLineOptionKind::kInteger);
    // kCount is one past the last row and must give null instead of reading beyond the table.
    EXPECT_EQ(GetCommandLineOptionName(CommandLineOption::kCount), nullptr);
}

// The default stands in for a missing value, not for an unreadable one: "none" is a value and
// reads as 0, not -1. Number reading skips leading space and stops at the first character that
// does not fit, so " 12x" gives 12. "--x" is not a value, so the log file keeps its default, and
// of two occurrences the first counts.
TEST_F(CommandLine, TypedValuesFallBackToTheRowDefault)
{
    struct Case
    {
        std::vector<const char*> arguments;
        int32_t fullscreen;
        std::string logFile;
    };
    // "screen-fullscreen" defaults to -1, "logfile" to the empty text.
    const Case cases[] = {
        {{}, -1, ""},
        {{"-screen-fullscreen", "-logfile"}, -1, ""},
        {{"-screen-fullscreen", "", "-logfile", ""}, -1, ""},
        {{"-screen-fullscreen", "0", "-logfile", "out.log"}, 0, "out.log"},
        {{"-Screen-Fullscreen", " 12x", "-LOGFILE", "-"}, 12, "-"},
        {{"-screen-fullscreen", "-5", "-logfile", "-5"}, -5, "-5"},
        {{"-screen-fullscreen", "none", "-logfile", "--x"}, 0, ""},
        {{"-screen-fullscreen", "3", "-screen-fullscreen", "4"}, 3, ""},
    };
    for (const Case& c : cases)
    {
        std::string trace;
        for (const char* argument : c.arguments)
            trace += std::string(" [") + argument + "]";
        SCOPED_TRACE(trace);
        std::vector<const char*> vector = {"player"};
        vector.insert(vector.end(), c.arguments.begin(), c.arguments.end());
        SetupCommandLine(static_cast<int>(vector.size()), vector.data());
        // Measured after the trace and vector are built and checked before the text read, so the
        // no-allocation rule is tested for the integer read alone.
        const int64_t before = LiveAllocationCount();
        EXPECT_EQ(GetCommandLineOptionValue(command_line::kScreenFullscreen), c.fullscreen);
        EXPECT_EQ(LiveAllocationCount(), before);
        EXPECT_EQ(Text(GetCommandLineOptionValue(command_line::kLogFile)), c.logFile);
    }
}

// A human is assumed in control when batch mode, test run and automated are all false. Either test
// option makes a test run, while "-nographics" affects none of the four answers.
TEST_F(CommandLine, FlagsFollowTheirOptions)
{
    struct Case
    {
        std::vector<const char*> arguments;
        bool batch, testRun, automated, human;
    };
    const Case cases[] = {
        {{}, false, false, false, true},
        {{"-batchmode"}, true, false, false, false},
        {{"--batchmode"}, false, false, false, true},
        {{"-automated"}, false, false, true, false},
        {{"-runTests"}, false, true, false, false},
        {{"-runeditortests"}, false, true, false, false},
        {{"-runTests", "-runEditorTests"}, false, true, false, false},
        {{"-batchmode", "-automated", "-runTests"}, true, true, true, false},
        {{"-nographics", "-logfile", "x"}, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        std::string trace;
        for (const char* argument : c.arguments)
            trace += std::string(" ") + argument;
        SCOPED_TRACE(trace);
        std::vector<const char*> vector = {"player"};
        vector.insert(vector.end(), c.arguments.begin(), c.arguments.end());
        SetupCommandLine(static_cast<int>(vector.size()), vector.data());
        EXPECT_EQ(IsBatchMode(), c.batch);
        EXPECT_EQ(IsTestRun(), c.testRun);
        EXPECT_EQ(IsAutomated(), c.automated);
        EXPECT_EQ(IsHumanControllingUs(), c.human);
    }
}

// An override lasts until the next setup, which derives the flag from the arguments again. With
// "-batchmode" given, SetBatchMode(false) wins at first, and setting up the same vector again
// brings true back.
TEST_F(CommandLine, SetBatchModeOverridesTheOptionUntilTheNextSetup)
{
    const Arguments arguments{"player"};
    arguments.Setup();
    SetBatchMode(true);
    EXPECT_TRUE(IsBatchMode());
    EXPECT_FALSE(IsHumanControllingUs());
    SetBatchMode(false);
    EXPECT_TRUE(IsHumanControllingUs());

    const Arguments batch{"player", "-batchmode"};
    batch.Setup();
    SetBatchMode(false);
    EXPECT_FALSE(IsBatchMode());
    batch.Setup();
    EXPECT_TRUE(IsBatchMode());
}

// The option name ignores letter case but its value does not: "full" and "Full " change nothing.
// With "-batchmode" in between, "Full" is no longer the option's value and is ignored as well.
TEST_F(CommandLine, StackTraceOptionSetsEveryTypeOnAnExactValue)
{
    struct Case
    {
        std::vector<const char*> arguments;
        bool changes;
        // Not compared when changes is false; those rows just fill the field.
        StackTraceLogType value;
    };
    const Case cases[] = {
        {{"-stackTraceLogType", "Full"}, true, kStackTraceFull},
        {{"-stackTraceLogType", "None"}, true, kStackTraceNone},
        {{"-stackTraceLogType", "ScriptOnly"}, true, kStackTraceScriptOnly},
        {{"-STACKTRACELOGTYPE", "Full"}, true, kStackTraceFull},
        {{"-stackTraceLogType", "full"}, false, kStackTraceNone},
        {{"-stackTraceLogType", "FULL"}, false, kStackTraceNone},
        {{"-stackTraceLogType", "Full "}, false, kStackTraceNone},
        {{"-stackTraceLogType"}, false, kStackTraceNone},
        {{"-stackTraceLogType", "-batchmode", "Full"}, false, kStackTraceNone},
        {{"Full"}, false, kStackTraceNone},
    };
    for (const Case& c : cases)
    {
        std::string trace;
        for (const char* argument : c.arguments)
            trace += std::string(" ") + argument;
        SCOPED_TRACE(trace);
        // Starts each row from the defaults, so a type left over from the previous row cannot pass
        // for one that this row set.
        ResetStackTraceTypesToDefaults();
        StackTraceLogType before[kStackTraceTypeCount];
        // Taken before setup, because SetupCommandLine itself applies the option.
        for (int i = 0; i < kStackTraceTypeCount; ++i)
            before[i] = GetStackTraceType(i);

        std::vector<const char*> vector = {"player"};
        vector.insert(vector.end(), c.arguments.begin(), c.arguments.end());
        SetupCommandLine(static_cast<int>(vector.size()), vector.data());
        for (int i = 0; i < kStackTraceTypeCount; ++i)
            EXPECT_EQ(GetStackTraceType(i), c.changes ? c.value : before[i]) << "log type " << i;
    }
}

// The debug allocator wins over the system one in either order. The mode is 2 unless the value
// begins with 0 or 1: "10" gives 1, while "yes" and "-1" give 2. It can be read even when the
// debug allocator is not chosen.
TEST_F(CommandLine, AllocatorChoiceAndDebugMode)
{
    struct Case
    {
        std::vector<const char*> arguments;
        CommandLineAllocatorChoice choice;
        int debugMode;
    };
    const Case cases[] = {
        {{}, CommandLineAllocatorChoice::kStandard, 2},
        {{"-systemallocator"}, CommandLineAllocatorChoice::kSystemHeap, 2},
        {{"-SystemAllocator"}, CommandLineAllocatorChoice::kSystemHeap, 2},
        {{"-debugallocator"}, CommandLineAllocatorChoice::kDebug, 2},
        {{"-debugallocator", "0"}, CommandLineAllocatorChoice::kDebug, 0},
        {{"-debugallocator", "1"}, CommandLineAllocatorChoice::kDebug, 1},
        {{"-debugallocator", "10"}, CommandLineAllocatorChoice::kDebug, 1},
        {{"-debugallocator", "2"}, CommandLineAllocatorChoice::kDebug, 2},
        {{"-debugallocator", "yes"}, CommandLineAllocatorChoice::kDebug, 2},
        {{"-debugallocator", "-1"}, CommandLineAllocatorChoice::kDebug, 2},
        {{"-debugallocator", "-systemallocator"}, CommandLineAllocatorChoice::kDebug, 2},
        {{"-systemallocator", "-debugallocator", "0"}, CommandLineAllocatorChoice::kDebug, 0},
        {{"--debugallocator", "0"}, CommandLineAllocatorChoice::kStandard, 2},
    };
    for (const Case& c : cases)
    {
        std::string trace;
        for (const char* argument : c.arguments)
            trace += std::string(" ") + argument;
        SCOPED_TRACE(trace);
        std::vector<const char*> vector = {"player"};
        vector.insert(vector.end(), c.arguments.begin(), c.arguments.end());
        SetupCommandLine(static_cast<int>(vector.size()), vector.data());
        EXPECT_EQ(GetCommandLineAllocatorChoice(), c.choice);
        EXPECT_EQ(GetCommandLineDebugAllocatorMode(), c.debugMode);
    }
}

// Both directions need a deep copy: edits to the list after storing it, and edits to a returned
// list, must not reach the stored one.
TEST_F(CommandLine, StoredArgumentsAreCopiedInAndOut)
{
    // Relies on the fixture's teardown, which stores an empty list after each of its tests.
    EXPECT_TRUE(GetStoredArguments().empty());
    dynamic_array<String> list;
    list.push_back(String("one"));
    list.push_back(String("a second argument longer than inline"));
    SetStoredArguments(list);
    list[0] = "changed";
    list.push_back(String("three"));

    dynamic_array<String> stored = GetStoredArguments();
    EXPECT_EQ(Texts(stored), (std::vector<std::string>{"one", "a second argument longer than inline"}));
    stored[1] = "also changed";
    EXPECT_EQ(Texts(GetStoredArguments()), (std::vector<std::string>{"one", "a second argument longer than inline"}));
}

// Console writes are collected while a test runs.
std::string* g_ConsoleText = nullptr;

// The hook is a plain function without user data, so the collected text is reached through a
// global pointer.
bool CollectConsole(ConsoleKind, const char* format, va_list arguments)
{
    // One write is cut to 1023 characters plus the terminating zero.
    char buffer[1024];
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    if (g_ConsoleText != nullptr)
        *g_ConsoleText += buffer;
    return false;
}

// Swaps the console hook for the object's lifetime. Do not nest two: when the inner one ends it
// clears the shared pointer, and the outer one collects nothing more.
class ConsoleCollector
{
public:
    ConsoleCollector() : m_Previous(GetConsoleHook())
    {
        // The target is set before the hook, so the first write already has a place to go; the
        // destructor undoes the two in reverse.
        g_ConsoleText = &m_Text;
        SetConsoleHook(&CollectConsole);
    }
    ~ConsoleCollector()
    {
        SetConsoleHook(m_Previous);
        g_ConsoleText = nullptr;
    }
    const std::string& Text() const { return m_Text; }

private:
    ConsoleHook m_Previous;
    std::string m_Text;
};

// Index 0 is printed too, and "two words" gets no quotes. The comparison is exact, so other
// console text would fail it.
TEST_F(CommandLine, LogCommandLinePrintsEveryArgumentOnItsOwnLine)
{
    const Arguments arguments{"/opt/game/player", "-screen-width", "640", "two words"};
    arguments.Setup();
    ConsoleCollector console;
    LogCommandLine();
    EXPECT_EQ(console.Text(), "/opt/game/player\n-screen-width\n640\ntwo words\n");
}

// Outside batch mode the call returns. An empty or null message leaves no record, and a real one
// leaves a single error record without the abort text.
TEST_F(CommandLine, AbortBatchModeOnErrorOutsideBatchModeOnlyLogs)
{
    const Arguments arguments{"player"};
    arguments.Setup();
    test::LogCapture capture;
    ConsoleCollector console;
    AbortBatchModeOnError("");
    AbortBatchModeOnError(nullptr);
    EXPECT_TRUE(capture.Records().empty());

    AbortBatchModeOnError("the build failed");
    const std::vector<test::CapturedRecord> records = capture.Records();
    // Stops here on a wrong count, since records[0] is read next.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "the build failed");
    EXPECT_EQ(records[0].mode, kLogModeError);
    EXPECT_EQ(console.Text().find("Aborting batchmode"), std::string::npos);
}

// Runs in the child process of the death test, so neither the command line nor the hook needs
// restoring.
void AbortInBatchMode()
{
    static const char* const vector[] = {"player", "-batchmode", nullptr};
    SetupCommandLine(2, vector);
    // EXPECT_EXIT matches its pattern against the child's stderr, so console text has to be sent
    // there.
    SetConsoleHook(&test::EchoConsoleToStderr);
    AbortBatchModeOnError("the import failed");
    // Reached only if the abort returns. The extra word would then follow the abort text and break
    // the pattern, which is anchored at the end.
    std::fprintf(stderr, "returned");
}

TEST(CommandLineDeathTest, AbortBatchModeOnErrorInBatchModeEndsWithStatus1)
{
    // This style starts the test program afresh for the child instead of carrying on from a bare
    // fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The error record comes first, then the abort text as the last output.
    EXPECT_EXIT(AbortInBatchMode(), testing::ExitedWithCode(1),
                "the import failed[^\n]*\n(.|\n)*\nAborting batchmode due to failure:\nthe import failed\n\n$");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
