/*
 * Tests the output side of the log: the console writers, the choice of log file or standard
 * output, the recorded path, the listeners and the hooks. A print passes the console hook first
 * and then goes to the current target, while NotifyLogListeners calls the listeners in the order
 * they were added. Target, path, listeners and hooks are process-wide, so the fixture sets them
 * before each test and puts them back afterwards. Listeners and hooks carry no user data here and
 * therefore report through static pointers, which must point at live vectors for as long as the
 * functions can be called.
 */
#include "Foundation/Logging/LogOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Tests/Fixtures/LogTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// getline drops the line break, and a break at the very end adds no extra entry. An empty line in
// the middle does come back as an empty string, so stray blank lines show up in the comparisons.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string>* s_ListenerTexts = nullptr;
// Formats into a local buffer, so a text beyond 4095 characters is cut. The null check lets the
// function stay registered while no test collects.
void CollectListenerText(LogType, const char* format, va_list arguments)
{
    char text[4096];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (s_ListenerTexts != nullptr)
        s_ListenerTexts->push_back(text);
}

// Each test writes into its own log file and puts the standard output target back.
class LogOutputTest : public testing::Test
{
protected:
    // SetLogFile empties the file and records its path, so a test starts from an empty log with
    // GetLogFilePath equal to m_LogPath.
    void SetUp() override
    {
        m_LogPath = m_Folder.File("log.txt");
        SetLogFile(m_LogPath.c_str());
        s_ListenerTexts = &m_ListenerTexts;
        AddLogListener(&CollectListenerText);
    }

    // The listener goes before its pointer is cleared, and the pointer is cleared before the
    // fixture member it refers to is destroyed. Selecting "-" moves the log off the test's file,
    // but leaves that path recorded.
    void TearDown() override
    {
        RemoveLogListener(&CollectListenerText);
        s_ListenerTexts = nullptr;
        SetConsoleHook(nullptr);
        SetLogOutputHooks(nullptr);
        SetLogFile("-");
    }

    // Reads through the path while the log still holds the file open, so the tests rely on each
    // write having reached the file without an explicit flush.
    std::string LogFileText() const { return test::ReadWholeFile(m_LogPath); }

    test::LogTempFolder m_Folder;
    std::string m_LogPath;
    std::vector<std::string> m_ListenerTexts;
};

TEST_F(LogOutputTest, LogPrintfWritesTextUnchangedToTheLogFileOnly)
{
    test::LogCapture capture;
    LogPrintf("a%db", 5);
    LogPrintf("%s", "no line break");
    EXPECT_EQ(LogFileText(), "a5bno line break");
    // LogPrintf is a plain print and not a message: it reaches neither the listeners nor the log
    // callbacks.
    EXPECT_TRUE(m_ListenerTexts.empty());
    EXPECT_TRUE(capture.Records().empty());
}

// Keeps the raw format beside the finished text, so that a test can tell a constant format with an
// argument from text used as the format.
struct HookedWrite
{
    ConsoleKind kind;
    std::string format;
    std::string text;
};
std::vector<HookedWrite>* s_HookedWrites = nullptr;
// Needs s_HookedWrites to be set before it is installed, as it does not check for null. Returning
// true lets the write go on to the log target, which is why the tests can compare the file as
// well.
bool CollectHookedWrite(ConsoleKind kind, const char* format, va_list arguments)
{
    char text[4096];
    std::vsnprintf(text, sizeof text, format, arguments);
    s_HookedWrites->push_back(HookedWrite{kind, format, text});
    return true;
}

// A va_list can only be started inside a variadic function, so the test reaches ConsoleLogPrintfV
// through this wrapper.
void CallConsoleLogPrintfV(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ConsoleLogPrintfV(format, arguments);
    va_end(arguments);
}

TEST_F(LogOutputTest, ConsoleWritersHandTheirKindToTheHook)
{
    struct Case
    {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so each case can hold
        // its own call.
        void (*write)();
        ConsoleKind kind;
        const char* text;
    };
    const Case cases[] = {
        {"LogPrintf", [] { LogPrintf("p%d", 1); }, kConsolePlain, "p1"},
        {"ConsolePrintLine", [] { ConsolePrintLine("line"); }, kConsolePlain, "line\n"},
        {"ConsoleErrorPrintf", [] { ConsoleErrorPrintf("e%d", 2); }, kConsoleError, "e2"},
        {"ConsoleAssertPrintf", [] { ConsoleAssertPrintf("a%d", 3); }, kConsoleAssert, "a3"},
        {"ConsoleWarningPrintf", [] { ConsoleWarningPrintf("w%d", 4); }, kConsoleWarning, "w4"},
        {"ConsoleLogPrintf", [] { ConsoleLogPrintf("l%d", 5); }, kConsoleLog, "l5"},
        {"ConsoleLogPrintfV", [] { CallConsoleLogPrintfV("v%d", 6); }, kConsoleLog, "v6"},
    };
    std::vector<HookedWrite> writes;
    s_HookedWrites = &writes;
    SetConsoleHook(&CollectHookedWrite);
    // The file is not emptied between the cases, so the expected text grows with them: "p1", then
    // "p1line\n", then "p1line\ne2" and so on.
    std::string expectedFile;
    for (const Case& c : cases)
    {
        writes.clear();
        c.write();
        // Stops the test here when the count is wrong, because the next lines index writes[0].
        ASSERT_EQ(writes.size(), 1u) << c.name;
        EXPECT_EQ(writes[0].kind, c.kind) << c.name;
        EXPECT_EQ(writes[0].text, c.text) << c.name;
        expectedFile += c.text;
    }
    EXPECT_EQ(LogFileText(), expectedFile);
    // The hook is removed before its vector pointer is cleared; a write in between would otherwise
    // go through a null pointer.
    SetConsoleHook(nullptr);
    s_HookedWrites = nullptr;
}

TEST_F(LogOutputTest, LongTextComesOutLineByLineWithoutEmptyLines)
{
    struct Case
    {
        const char* name;
        std::string text;
        // -1 asks for the default limit, which the expected lengths show to be 1023 characters
        // without the line break.
        int maxLine;
        std::vector<size_t> lengths;
        std::vector<std::string> lines; // checked when not empty
    };
    const std::string x3000(3000, 'x');
    // Long text is cut at the limit and at line breaks, and empty pieces are dropped. 3000
    // characters give 1023 + 1023 + 954. With a limit of 4, "abcdef\nxy" gives "abcd", then "ef"
    // up to the break, then "xy"; the rest of a cut line is not joined with the next one. A text
    // of exactly 1023 characters and a break gives one line, with no empty line after it.
    const Case cases[] = {
        {"3000 characters, default limit", x3000, -1, {1023, 1023, 954}, {}},
        {"2500 characters, default limit", std::string(2500, 'y'), -1, {1023, 1023, 454}, {}},
        {"exactly the limit", std::string(1023, 'z') + "\n", -1, {1023}, {}},
        {"limit above the default", x3000, 2000, {2000, 1000}, {}},
        {"small limit", "abcdefghij", 4, {4, 4, 2}, {"abcd", "efgh", "ij"}},
        {"line breaks of every kind", "\r\n\r\nfirst\n\n\nsecond\r\rthird\r\n", -1, {5, 6, 5}, {"first", "second", "third"}},
        {"cut at the limit, then the rest of the line", "abcdef\nxy", 4, {4, 2, 2}, {"abcd", "ef", "xy"}},
        {"empty", "", -1, {}, {}},
        {"only line breaks", "\n\r\n\r", -1, {}, {}},
    };
    std::vector<HookedWrite> writes;
    s_HookedWrites = &writes;
    SetConsoleHook(&CollectHookedWrite);
    for (const Case& c : cases)
    {
        writes.clear();
        // Opening the same path again empties the file, so each case is measured on its own.
        SetLogFile(m_LogPath.c_str());
        LogPrintLongText(c.text.c_str(), c.maxLine);
        const std::vector<std::string> lines = SplitLines(LogFileText());
        std::vector<size_t> lengths;
        for (const std::string& line : lines)
            lengths.push_back(line.size());
        EXPECT_EQ(lengths, c.lengths) << c.name;
        if (!c.lines.empty())
        {
            EXPECT_EQ(lines, c.lines) << c.name;
        }
        // Each line is one separate write to the hook, and text without any line makes no write at
        // all.
        ASSERT_EQ(writes.size(), c.lengths.size()) << c.name;
        for (const HookedWrite& write : writes)
        {
            EXPECT_EQ(write.kind, kConsolePlain) << c.name;
            // The text travels as an argument of a fixed format, so a percent sign in it is never
            // read as a conversion.
            EXPECT_EQ(write.format, "%s\n") << c.name;
        }
    }
    SetConsoleHook(nullptr);
    s_HookedWrites = nullptr;
}

TEST_F(LogOutputTest, LongTextWithALimitBelowOneIsLoggedAndUsesTheDefault)
{
    // -1 is missing on purpose: it is the accepted way to ask for the default, while these values
    // are reported as errors.
    const int limits[] = {0, -2, -1000};
    for (int limit : limits)
    {
        // A new capture per round makes the count below the errors of this limit alone.
        test::LogCapture capture;
        SetLogFile(m_LogPath.c_str());
        PrintTextInLines(std::string(1500, 'q').c_str(), limit);
        const std::vector<std::string> lines = SplitLines(LogFileText());
        // Guards the index size() - 2, which would wrap around for fewer than two lines.
        ASSERT_GE(lines.size(), 2u) << limit;
        // The error line comes first; then the text in lines of 1023.
        EXPECT_EQ(lines[lines.size() - 2].size(), 1023u) << limit;
        // 1500 characters at the default limit are 1023 + 477. Counting from the end leaves the
        // form of the error text open.
        EXPECT_EQ(lines.back().size(), 477u) << limit;
        EXPECT_EQ(capture.Records().size(), 1u) << limit;
    }
    // Null text only has to return; nothing is expected of the output.
    LogPrintLongText(nullptr);
}

TEST_F(LogOutputTest, SetLogFileTruncatesTheFileAndRecordsThePath)
{
    LogPrintf("first run\n");
    SetLogFile(m_LogPath.c_str());
    EXPECT_EQ(LogFileText(), "");
    LogPrintf("second run\n");
    EXPECT_EQ(LogFileText(), "second run\n");
    EXPECT_STREQ(GetLogFilePath(), m_LogPath.c_str());
    EXPECT_TRUE(HasLogFilePath());
    EXPECT_NE(GetConsoleFile(), stdout);
}

TEST_F(LogOutputTest, DashEmptyAndNullSelectTheStandardOutputAndKeepThePath)
{
    const char* const paths[] = {"-", "", nullptr};
    for (const char* path : paths)
    {
        // Null gets its own label because a std::string must not be built from a null pointer.
        const std::string label = path == nullptr ? "null" : std::string("'") + path + "'";
        // Each round goes back to the file first, so the path and the target are known before the
        // switch, and an empty file afterwards proves that the print went elsewhere.
        SetLogFile(m_LogPath.c_str());
        test::StandardOutputCapture captured(m_Folder.File("stdout.txt"));
        SetLogFile(path);
        LogPrintf("to stdout\n");
        EXPECT_EQ(GetConsoleFile(), stdout) << label;
        EXPECT_EQ(captured.Finish(), "to stdout\n") << label;
        EXPECT_EQ(LogFileText(), "") << label;
        EXPECT_STREQ(GetLogFilePath(), m_LogPath.c_str()) << label;
    }
}

TEST_F(LogOutputTest, OpeningAnotherLogFileClosesOnlyTheFileOpenedBefore)
{
    const std::string second = m_Folder.File("second.txt");
    const std::string third = m_Folder.File("third.txt");
    // Looks at the files this process holds open, which shows a leaked or wrongly closed log file
    // that the written text alone would not reveal.
    EXPECT_TRUE(test::IsOpenInThisProcess(m_LogPath));

    SetLogFile(second.c_str());
    EXPECT_FALSE(test::IsOpenInThisProcess(m_LogPath));
    EXPECT_TRUE(test::IsOpenInThisProcess(second));

    // Switching to the standard output closes nothing; the next file replaces the last.
    SetLogFile("-");
    EXPECT_TRUE(test::IsOpenInThisProcess(second));
    SetLogFile(third.c_str());
    EXPECT_FALSE(test::IsOpenInThisProcess(second));

    // The standard output stays open and is not taken over by a log file.
    struct stat standardOutput;
    struct stat logFile;
    ASSERT_EQ(fstat(STDOUT_FILENO, &standardOutput), 0);
    ASSERT_EQ(stat(third.c_str(), &logFile), 0);
    // Device and inode together identify a file. Had the standard output been closed, the next
    // open could have received its descriptor number, and both would now name the same file.
    EXPECT_FALSE(standardOutput.st_dev == logFile.st_dev && standardOutput.st_ino == logFile.st_ino);
    SetLogFile("-");
    test::StandardOutputCapture captured(m_Folder.File("stdout.txt"));
    LogPrintf("still open\n");
    EXPECT_EQ(captured.Finish(), "still open\n");
    EXPECT_EQ(test::ReadWholeFile(third), "");
}

// The failed open is said once on the standard error, with the system's reason, and the log
// goes on on the standard output.
TEST_F(LogOutputTest, FailedOpenFallsBackToTheStandardOutputAndKeepsThePath)
{
    // Opening a file for writing does not create missing folders, so this path fails with ENOENT.
    const std::string missing = m_Folder.File("no such folder/log.txt");
    test::LogCapture capture;
    // Must be in place before SetLogFile, since the failure is reported during that call.
    test::StandardOutputCapture errors(m_Folder.File("stderr.txt"), stderr);
    SetLogFile(missing.c_str());
    EXPECT_STREQ(GetLogFilePath(), missing.c_str());
    EXPECT_EQ(GetConsoleFile(), stdout);
    test::StandardOutputCapture captured(m_Folder.File("stdout.txt"));
    LogPrintf("fallback\n");
    LogPrintf("more\n");
    EXPECT_EQ(captured.Finish(), "fallback\nmore\n");
    EXPECT_EQ(errors.Finish(),
              "Unable to open the log file " + missing + ": " + std::strerror(ENOENT) + "; logging to the standard output instead\n");
    // The failure goes to the standard error directly and is not posted as a log record.
    EXPECT_TRUE(capture.Records().empty());
}

// A log file that takes no writes (a full disk) gives way to the standard output at its first
// failed write: that text and the rest reach the standard output, and the standard error says
// so once.
TEST_F(LogOutputTest, AFileThatFailsAWriteGivesWayToTheStandardOutput)
{
    test::StandardOutputCapture errors(m_Folder.File("stderr.txt"), stderr);
    test::StandardOutputCapture captured(m_Folder.File("stdout.txt"));
    // The device /dev/full opens normally but answers writes with ENOSPC, so the failure appears
    // at the first print and not in SetLogFile.
    SetLogFile("/dev/full");
    // The argument matters here: the text has to be formatted properly on the second target after
    // the first one refused it.
    LogPrintf("first %d\n", 1);
    LogPrintf("second\n");
    EXPECT_EQ(GetConsoleFile(), stdout);
    EXPECT_STREQ(GetLogFilePath(), "/dev/full");
    EXPECT_EQ(captured.Finish(), "first 1\nsecond\n");
    EXPECT_EQ(errors.Finish(), std::string("Unable to write the log file /dev/full: ") + std::strerror(ENOSPC) +
                                   "; logging to the standard output instead\n");
}

TEST_F(LogOutputTest, ReopeningTheRecordedPathUsesItsOwnText)
{
    LogPrintf("before\n");
    // The argument comes from the log's own getter and may point into the very storage that
    // SetLogFile replaces, so the text has to survive until it is opened and recorded.
    SetLogFile(GetLogFilePath());
    LogPrintf("after\n");
    EXPECT_STREQ(GetLogFilePath(), m_LogPath.c_str());
    EXPECT_EQ(LogFileText(), "after\n");
}

TEST_F(LogOutputTest, RecordedPathIsSetClearedAndQueried)
{
    ClearLogFilePath();
    EXPECT_STREQ(GetLogFilePath(), "");
    EXPECT_FALSE(HasLogFilePath());

    SetLogFilePath("/var/log/a.log");
    EXPECT_STREQ(GetLogFilePath(), "/var/log/a.log");
    EXPECT_TRUE(HasLogFilePath());

    const String path("/home/user/.config/Player.log");
    SetLogFilePath(path);
    EXPECT_STREQ(GetLogFilePath(), "/home/user/.config/Player.log");
    // Setting the path to itself must keep the text, as in the reopening test above.
    SetLogFilePath(GetLogFilePath());
    EXPECT_STREQ(GetLogFilePath(), "/home/user/.config/Player.log");

    // A null path counts as no path. The cast makes the argument a C string pointer explicitly.
    SetLogFilePath(static_cast<const char*>(nullptr));
    EXPECT_FALSE(HasLogFilePath());
    SetLogFilePath("x");
    ClearLogFilePath();
    EXPECT_STREQ(GetLogFilePath(), "");
    // The log target does not follow the recorded path.
    LogPrintf("target kept\n");
    EXPECT_EQ(LogFileText(), "target kept\n");
}

// FirstListener and SecondListener use this without a null check, so it is set before they are
// added and cleared once they are removed.
std::vector<std::string>* s_Order = nullptr;
void FirstListener(LogType, const char* format, va_list arguments)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    s_Order->push_back(std::string("first:") + text);
}
void SecondListener(LogType, const char* format, va_list arguments)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    s_Order->push_back(std::string("second:") + text);
}

// Formatting uses up a va_list, so each listener needs a fresh one; with a shared one the second
// listener would read past "a", 7 and "b". A function added twice is called twice, at both of its
// places.
TEST_F(LogOutputTest, ListenersRunInOrderEachWithItsOwnArguments)
{
    std::vector<std::string> order;
    s_Order = &order;
    AddLogListener(&FirstListener);
    AddLogListener(&SecondListener);
    AddLogListener(&FirstListener);

    NotifyLogListeners(kLogTypeWarning, "%s-%d-%s", "a", 7, "b");
    EXPECT_EQ(order, (std::vector<std::string>{"first:a-7-b", "second:a-7-b", "first:a-7-b"}));

    order.clear();
    // One removal takes out both entries of FirstListener, and the others keep their order.
    RemoveLogListener(&FirstListener);
    NotifyLogListeners(kLogTypeLog, "%d", 1);
    EXPECT_EQ(order, (std::vector<std::string>{"second:1"}));

    RemoveLogListener(&SecondListener);
    // Removing a listener that is no longer in the list does nothing.
    RemoveLogListener(&SecondListener);
    order.clear();
    NotifyLogListeners(kLogTypeLog, "%d", 2);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(m_ListenerTexts, (std::vector<std::string>{"a-7-b", "1", "2"}));
    s_Order = nullptr;
}

TEST_F(LogOutputTest, ManyListenersAreKeptInOrder)
{
    // Grows the list several times; every entry must survive each move.
    std::vector<std::string> order;
    s_Order = &order;
    for (int i = 0; i < 40; ++i)
        AddLogListener(i % 2 ? &SecondListener : &FirstListener);
    NotifyLogListeners(kLogTypeLog, "x");
    RemoveLogListener(&FirstListener);
    RemoveLogListener(&SecondListener);
    s_Order = nullptr;
    // The fixture's own listener writes to another vector, so exactly the 40 entries added here
    // are counted.
    ASSERT_EQ(order.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(order[i], i % 2 ? "second:x" : "first:x") << i;
}

TEST_F(LogOutputTest, NullListenerOrListenerFileIsLoggedAndIgnored)
{
    test::LogCapture capture;
    AddLogListener(nullptr);
    AddLogFileListener(nullptr);
    EXPECT_EQ(capture.Records().size(), 2u);
    NotifyLogListeners(kLogTypeLog, "after");
    // Just the last text is compared, because the two errors logged before it may have reached
    // this listener too.
    EXPECT_EQ(m_ListenerTexts.back(), "after");
}

TEST_F(LogOutputTest, ListenerFileGetsTheShortFormsUntilItIsClosed)
{
    const std::string cleanedPath = m_Folder.File("cleaned.txt");
    FILE* cleaned = std::fopen(cleanedPath.c_str(), "w");
    ASSERT_NE(cleaned, nullptr);
    AddLogFileListener(cleaned);
    // Adding the same file again must not double its lines; the expected text below holds each
    // message once.
    AddLogFileListener(cleaned);

    PostLogMessage("Hello", 0, "", 0, kLogModeScriptLog);
    PostLogMessage("Boom", 5, "", 0, kLogModeError);
    LogPrintf("raw print\n");
    // The listener file gets "Boom (Error: 5)" even though the log file gets the long form with
    // file and line. The raw print is missing because it bypasses listeners.
    EXPECT_EQ(test::ReadWholeFile(cleanedPath), "Hello\n\nBoom (Error: 5)\n\n");

    // The test hands the FILE over and never calls fclose on it itself.
    CloseLogListenerFile();
    PostLogMessage("after close", 0, "", 0, kLogModeInfo);
    EXPECT_EQ(test::ReadWholeFile(cleanedPath), "Hello\n\nBoom (Error: 5)\n\n");
    EXPECT_EQ(LogFileText(), "Hello\nBoom\n \n(Error: 5 Filename:  Line: 0)\n\nraw print\nafter close\n");
}

TEST_F(LogOutputTest, ShutdownFreesListenersAndPathButKeepsTheTarget)
{
    // Drops the listeners and the recorded path, while the open target goes on taking messages.
    ShutdownLogOutput();
    NotifyLogListeners(kLogTypeLog, "unheard");
    EXPECT_TRUE(m_ListenerTexts.empty());
    EXPECT_STREQ(GetLogFilePath(), "");
    EXPECT_FALSE(HasLogFilePath());
    PostLogMessage("written", 0, "", 0, kLogModeInfo);
    EXPECT_EQ(LogFileText(), "written\n");
    // Listeners may be added again afterwards.
    AddLogListener(&CollectListenerText);
    NotifyLogListeners(kLogTypeLog, "heard");
    EXPECT_EQ(m_ListenerTexts, std::vector<std::string>{"heard"});
}

// Atomic because four threads call the listener at the same time.
std::atomic<int> s_PermanentListenerCalls{0};
void PermanentListener(LogType, const char*, va_list) { s_PermanentListenerCalls.fetch_add(1); }
// Reads its arguments and throws the text away, so that each call really uses the va_list it was
// given.
void ChurnedListener(LogType, const char* format, va_list arguments)
{
    char text[64];
    std::vsnprintf(text, sizeof text, format, arguments);
}

TEST_F(LogOutputTest, ListenersChangeWhileOtherThreadsNotify)
{
    // The fixture's listener appends to a vector without a lock, which the worker threads must not
    // do at the same time.
    RemoveLogListener(&CollectListenerText);
    s_PermanentListenerCalls = 0;
    AddLogListener(&PermanentListener);
    constexpr int kWorkers = 4;
    constexpr int kNotifications = 2000;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&finished] {
            for (int i = 0; i < kNotifications; ++i)
                NotifyLogListeners(kLogTypeLog, "%d", i);
            finished.fetch_add(1);
        });
    // Keeps changing the list for as long as a worker still notifies; the joins come after.
    while (finished.load() < kWorkers)
    {
        // Enough entries to make the list grow and move while it is walked.
        for (int i = 0; i < 20; ++i)
            AddLogListener(&ChurnedListener);
        RemoveLogListener(&ChurnedListener);
    }
    for (std::thread& worker : workers)
        worker.join();
    RemoveLogListener(&PermanentListener);
    // 4 * 2000 = 8000 calls exactly: the entry that stays in the list is neither skipped nor
    // called twice while others come and go.
    EXPECT_EQ(s_PermanentListenerCalls.load(), kWorkers * kNotifications);
}

std::atomic<int> s_SettingsQueries{0};
bool s_SettingsPresent = false;
bool QuerySettings()
{
    s_SettingsQueries.fetch_add(1);
    return s_SettingsPresent;
}

TEST_F(LogOutputTest, StandardOutputIsLatchedOnceTheProjectSettingsExist)
{
    // A failed open leaves no target at all.
    SetLogFile(m_Folder.File("missing/log.txt").c_str());
    s_SettingsQueries = 0;
    s_SettingsPresent = false;
    // The hooks are installed by address and stay until TearDown, which runs after this function's
    // locals are gone. Static storage keeps the struct alive until then.
    static const LogOutputHooks kHooks = {&QuerySettings};
    SetLogOutputHooks(&kHooks);

    test::StandardOutputCapture captured(m_Folder.File("stdout.txt"));
    LogPrintf("one ");
    LogPrintf("two ");
    // While the answer is no, each print still reaches the standard output but asks again: two
    // prints, two queries.
    EXPECT_EQ(s_SettingsQueries.load(), 2);
    s_SettingsPresent = true;
    LogPrintf("three ");
    // The third print gets a yes and fixes the standard output as the target, so the fourth print
    // asks no more and the count stays at 3.
    EXPECT_EQ(s_SettingsQueries.load(), 3);
    LogPrintf("four");
    EXPECT_EQ(GetConsoleFile(), stdout);
    EXPECT_EQ(s_SettingsQueries.load(), 3);
    EXPECT_EQ(captured.Finish(), "one two three four");
}

TEST_F(LogOutputTest, OpenLogFileExternallyHandsTheRecordedPathToTheDesktopOpener)
{
    // Spaces and both kinds of quotes would split or spoil the path in a shell command; it has to
    // arrive as one unchanged argument. An empty recorded path is handed over as well, as one
    // empty argument.
    const char* const paths[] = {"/home/me/My Logs/it's \"Player\".log", ""};
    for (const char* path : paths)
    {
        test::LogTempFolder folder;
        // Declared after the folder it uses, so it is destroyed before the folder.
        test::FakeDesktopOpener opener(folder);
        if (path[0] != '\0')
            SetLogFilePath(path);
        else
            ClearLogFilePath();
        OpenLogFileExternally();
        // The opener may still be at work when the call above returns, so the test waits before it
        // reads what arrived.
        ASSERT_TRUE(opener.WaitUntilOpened()) << path;
        EXPECT_EQ(opener.OpenedArgument(), path);
        EXPECT_EQ(opener.ArgumentCount(), "1");
    }
}

TEST_F(LogOutputTest, WriteToStandardOutputWritesEveryByteAndFlushes)
{
    test::StandardOutputCapture captured(m_Folder.File("stdout.txt"));
    // Holds no terminator but a NUL in the middle, so the right output depends on the byte count
    // and not on string length. The null pointer with length 3 below adds nothing.
    const char bytes[] = {'a', 'b', '\0', 'c'};
    WriteToStandardOutput(bytes, sizeof bytes);
    WriteToStandardOutput(nullptr, 3);
    // Nothing is saved, so restoring only flushes and the standard output stays put.
    RestoreStandardOutput();
    WriteToStandardOutput("d", 1);
    EXPECT_EQ(captured.Finish(), std::string("ab\0cd", 5));
}
// A fatal signal's report holds the log: a line another thread starts after that waits for the
// process to end, while the reporting thread's own lines still pass.
void WriteAReportWhileAnotherThreadWrites()
{
    // The death test matches the child's standard error, so the log is sent there.
    SetLogFile("/dev/stderr");
    // Code 2 tells a failed hold apart from the expected exit with 0.
    if (!HoldLogOutputForReport())
        _exit(2);
    std::thread other([] { LogPrintf("another thread's line\n"); });
    // The thread is meant to block until the process ends, so a join would never return.
    other.detach();
    // 100000000 nanoseconds are a tenth of a second, time for the other thread to reach the held
    // log before the report's line is written.
    const timespec pause{0, 100000000};
    nanosleep(&pause, nullptr);
    LogPrintf("the report's own line\n");
    // Ends the process at once, without running exit handlers or static destructors while the
    // other thread is still blocked.
    _exit(0);
}

TEST_F(LogOutputTest, AHeldLogKeepsOtherThreadsLinesOutOfTheReport)
{
    // This style starts the test program anew for the child, so the child does not inherit the
    // state of a process that already ran threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WriteAReportWhileAnotherThreadWrites(), testing::ExitedWithCode(0),
                testing::AllOf(testing::HasSubstr("the report's own line\n"), testing::Not(testing::HasSubstr("another thread"))));
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
