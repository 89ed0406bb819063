/*
 * Tests how a log message travels from a post to its receivers. PostLogMessage completes a record
 * with its stack traces and hands it on for dispatch; DispatchLogRecord takes a finished record,
 * so tests use it to choose the traces themselves. The receivers run in a fixed order: log
 * callbacks, listeners, the console hook with the log file, then the record observer. A per-thread
 * depth counter lets a receiver log one level deeper and drops what lies beyond. Hooks, listeners
 * and the stack-trace table are process-wide, so the fixture restores them, and the tests with
 * threads change them while other threads log.
 */
#include "Foundation/Logging/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Tests/Fixtures/LogTestSupport.h"
#include "Foundation/Threads/MainThread.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Everything a log callback was handed, copied out of the record.
struct SeenRecord
{
    std::string message;
    // No value means the record carried a null trace, which is different from an attached but
    // empty one.
    std::optional<std::string> strippedStackTrace;
    std::optional<std::string> stackTrace;
    int32_t errorNumber;
    std::string file;
    int32_t line;
    int32_t mode;
    int32_t instanceID;
    int32_t identifier;
    uint64_t reserved;
    bool invokeCallbacks;
    LogType type;
    bool isMainThread;
    // The reentry depth read inside the callback: 1 for a record posted from outside, 2 for one
    // posted by a receiver.
    int depth;
};

struct SeenListenerLine
{
    LogType type;
    std::string text;
};

// Keeps null apart from "", because the two lead to different output: without a trace the trailer
// follows on the message's line, with an empty one it gets its own.
std::optional<std::string> CopyTrace(const char* trace) { return trace != nullptr ? std::optional<std::string>(trace) : std::nullopt; }

// One capture at a time, shared by the callback and the listener (which has no user data).
struct Capture
{
    // Guards the two vectors, which several logging threads may append to. The function pointers
    // below are not covered; tests set them before they post.
    std::mutex mutex;
    std::vector<SeenRecord> records;
    std::vector<SeenListenerLine> listenerLines;
    // Called inside the log callback after recording, on the logging thread.
    void (*onRecord)(const LogRecord& record, LogType type) = nullptr;
    // Called after the line is stored and with the lock released, so it may log again.
    void (*onListener)(const std::string& text) = nullptr;
};
// Lets CaptureListener find the running test's capture; null between tests.
Capture* s_Capture = nullptr;

// Copies the record, since its pointers need not outlive the call. The lock ends before onRecord
// runs: that function may post again and enter this callback a second time on the same thread,
// which a std::mutex held further up would not survive.
void CaptureRecord(void* userData, const LogRecord& record, LogType type, bool isMainThread)
{
    Capture* capture = static_cast<Capture*>(userData);
    {
        std::lock_guard<std::mutex> lock(capture->mutex);
        capture->records.push_back(SeenRecord{record.message, CopyTrace(record.strippedStackTrace), CopyTrace(record.stackTrace),
                                              record.errorNumber, record.file, record.line, record.mode, record.instanceID,
                                              record.identifier, record.reserved, record.invokeCallbacks, type, isMainThread,
                                              GetLogReentryDepth()});
    }
    if (capture->onRecord != nullptr)
        capture->onRecord(record, type);
}

// Formats before taking the lock and releases it before onListener, for the same reason as
// CaptureRecord. Texts beyond 8191 characters are cut, so tests of long messages look at the
// records instead.
void CaptureListener(LogType type, const char* format, va_list arguments)
{
    char text[8192];
    std::vsnprintf(text, sizeof text, format, arguments);
    Capture* capture = s_Capture;
    if (capture == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(capture->mutex);
        capture->listenerLines.push_back(SeenListenerLine{type, text});
    }
    if (capture->onListener != nullptr)
        capture->onListener(text);
}

// Each test logs into its own file and reads the lines back through a log callback and
// a listener; the log target, hooks and stack-trace table are put back afterwards.
class LogDispatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The table is process-wide and decides between the short and the long form in the log
        // file, so each test starts from the defaults.
        ResetStackTraceTypesToDefaults();
        m_LogPath = m_Folder.File("log.txt");
        SetLogFile(m_LogPath.c_str());
        s_Capture = &m_Capture;
        // The function and its user data form the registration, and TearDown has to name the same
        // pair to remove it.
        GetEngineCallbacks().log.Register(&CaptureRecord, &m_Capture);
        AddLogListener(&CaptureListener);
    }

    // The receivers are removed before s_Capture is cleared and before m_Capture is destroyed with
    // the fixture, so no later message can reach a dead capture.
    void TearDown() override
    {
        RemoveLogListener(&CaptureListener);
        GetEngineCallbacks().log.Unregister(&CaptureRecord, &m_Capture);
        s_Capture = nullptr;
        SetConsoleHook(nullptr);
        SetLogRecordObserver(nullptr);
        SetScriptStackTraceProvider(nullptr);
        SetRemoveMessagesHook(nullptr);
        SetLogMessageHook(nullptr);
        ResetStackTraceTypesToDefaults();
        SetLogFile("-");
    }

    std::string LogFileText() const { return test::ReadWholeFile(m_LogPath); }

    // Returns a copy made under the lock, so a test can walk the result without holding the mutex.
    std::vector<SeenRecord> Records()
    {
        std::lock_guard<std::mutex> lock(m_Capture.mutex);
        return m_Capture.records;
    }

    // Just the texts, in the order of arrival; tests that need the log type read listenerLines
    // directly.
    std::vector<std::string> ListenerTexts()
    {
        std::lock_guard<std::mutex> lock(m_Capture.mutex);
        std::vector<std::string> texts;
        for (const SeenListenerLine& line : m_Capture.listenerLines)
            texts.push_back(line.text);
        return texts;
    }

    test::LogTempFolder m_Folder;
    std::string m_LogPath;
    Capture m_Capture;
};

TEST_F(LogDispatchTest, PostLogMessageHandsEveryArgumentToLogCallbacks)
{
    // Every argument has a value of its own, so two swapped fields cannot go unnoticed. The 64-bit
    // constant would lose its upper half if it passed through a 32-bit field.
    PostLogMessage("Hello", 17, "Source.cpp", 42, kLogModeError | kLogModeCoreError, 1234, 99, 0x1122334455667788ull);

    const std::vector<SeenRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    const SeenRecord& record = records[0];
    EXPECT_EQ(record.message, "Hello");
    EXPECT_EQ(record.errorNumber, 17);
    EXPECT_EQ(record.file, "Source.cpp");
    EXPECT_EQ(record.line, 42);
    EXPECT_EQ(record.mode, 0x11);
    EXPECT_EQ(record.instanceID, 1234);
    EXPECT_EQ(record.identifier, 99);
    EXPECT_EQ(record.reserved, 0x1122334455667788ull);
    EXPECT_TRUE(record.invokeCallbacks);
    EXPECT_EQ(record.type, kLogTypeError);
    EXPECT_TRUE(record.isMainThread);
    // The callback runs inside the dispatch, which has already raised this thread's depth from 0
    // to 1.
    EXPECT_EQ(record.depth, 1);
    // Without a trace provider the traces are attached but empty.
    EXPECT_EQ(record.strippedStackTrace, std::optional<std::string>(""));
    EXPECT_EQ(record.stackTrace, std::optional<std::string>(""));
}

TEST_F(LogDispatchTest, MainThreadFlagIsFalseForRecordsOfOtherThreads)
{
    std::thread worker([] { PostLogMessage("from worker", 0, "", 1, kLogModeInfo); });
    // Joining before the second post fixes the order of the two records.
    worker.join();
    PostLogMessage("from main", 0, "", 2, kLogModeInfo);

    const std::vector<SeenRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "from worker");
    EXPECT_FALSE(records[0].isMainThread);
    EXPECT_EQ(records[1].message, "from main");
    EXPECT_TRUE(records[1].isMainThread);
}

ConsoleKind s_LastConsoleKind = kConsolePlain;
int s_ConsoleHookCalls = 0;
// Takes note of the kind and lets the write go on; the text itself is of no interest here.
bool RecordConsoleKind(ConsoleKind kind, const char*, va_list)
{
    s_LastConsoleKind = kind;
    ++s_ConsoleHookCalls;
    return true;
}

// The log type and the console kind come from the same bits by separate rules, so they can differ.
// Mode 0x804 is an error by type but is printed as a log line, and 0x200200 is an assert printed
// as a warning. Where several bits are set, one wins: 0x20001 is an exception and not an error,
// 0x204 a warning, 0x402 an assert. Mode 0 is a log by type yet goes out as a console error.
TEST_F(LogDispatchTest, ModeBitsGiveTheLogTypeAndTheConsoleKind)
{
    struct Case
    {
        int32_t mode;
        LogType type;
        ConsoleKind kind;
    };
    const Case cases[] = {
        {0x0, kLogTypeLog, kConsoleError},           {0x1, kLogTypeError, kConsoleError},
        {0x2, kLogTypeAssert, kConsoleAssert},       {0x4, kLogTypeLog, kConsoleLog},
        {0x11, kLogTypeError, kConsoleError},        {0x40, kLogTypeError, kConsoleError},
        {0x80, kLogTypeWarning, kConsoleWarning},    {0x100, kLogTypeError, kConsoleError},
        {0x200, kLogTypeWarning, kConsoleWarning},   {0x400, kLogTypeLog, kConsoleLog},
        {0x804, kLogTypeError, kConsoleLog},         {0x1000, kLogTypeWarning, kConsoleError},
        {0x2000, kLogTypeError, kConsoleError},      {0x4000, kLogTypeLog, kConsoleError},
        {0x4400, kLogTypeLog, kConsoleLog},          {0x8011, kLogTypeError, kConsoleError},
        {0x20000, kLogTypeException, kConsoleError}, {0x20001, kLogTypeException, kConsoleError},
        {0x20100, kLogTypeException, kConsoleError}, {0x40000, kLogTypeLog, kConsoleError},
        {0x100000, kLogTypeError, kConsoleError},    {0x200000, kLogTypeAssert, kConsoleAssert},
        {0x200200, kLogTypeAssert, kConsoleWarning}, {0x204, kLogTypeWarning, kConsoleLog},
        {0x402, kLogTypeAssert, kConsoleLog},        {0x280, kLogTypeWarning, kConsoleWarning},
    };
    SetConsoleHook(&RecordConsoleKind);
    for (const Case& c : cases)
    {
        // Cleared without the lock, as no other thread logs in this test.
        m_Capture.records.clear();
        s_ConsoleHookCalls = 0;
        // The cast allows combinations of bits that have no name of their own.
        PostLogMessage("m", 0, "", 0, static_cast<LogMode>(c.mode));
        ASSERT_EQ(Records().size(), 1u) << std::hex << c.mode;
        EXPECT_EQ(Records()[0].type, c.type) << "mode 0x" << std::hex << c.mode;
        EXPECT_EQ(s_ConsoleHookCalls, 1) << std::hex << c.mode;
        EXPECT_EQ(s_LastConsoleKind, c.kind) << "mode 0x" << std::hex << c.mode;
    }
}

TEST_F(LogDispatchTest, LogFileLineTakesTheShortOrTheLongForm)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        int32_t errorNumber;
        const char* file;
        int32_t line;
        // The entry of the stack-trace table to change before posting; it need not belong to the
        // type of the message.
        int traceIndex; // -1 keeps the defaults
        StackTraceLogType traceValue;
        const char* expected;
    };
    const Case cases[] = {
        {"plain log is short", 0x4, 0, "", 0, -1, kStackTraceNone, "Hello\n"},
        {"script log is short", 0x400, 0, "f.cs", 3, -1, kStackTraceNone, "Hello\n"},
        {"error is long", 0x1, 0, "", 0, -1, kStackTraceNone, "Hello\n \n(Filename:  Line: 0)\n\n"},
        {"error number and file", 0x1, 5, "a.cpp", 12, -1, kStackTraceNone, "Hello\n \n(Error: 5 Filename: a.cpp Line: 12)\n\n"},
        {"error with None entry is short", 0x1, 5, "a.cpp", 12, kLogTypeError, kStackTraceNone, "Hello\n"},
        {"script error forces long", 0x100, 0, "", 7, kLogTypeError, kStackTraceNone, "Hello\n \n(Filename:  Line: 7)\n\n"},
        {"warning forces long", 0x200, 0, "", 0, kLogTypeWarning, kStackTraceNone, "Hello\n \n(Filename:  Line: 0)\n\n"},
        {"rare warning with None is short", 0x80, 0, "", 0, kLogTypeWarning, kStackTraceNone, "Hello\n"},
        {"log with ScriptOnly entry is long", 0x4, 0, "", 0, kLogTypeLog, kStackTraceScriptOnly, "Hello\n \n(Filename:  Line: 0)\n\n"},
        {"exception reads its own entry", 0x20001, 0, "", 0, kLogTypeException, kStackTraceNone, "Hello\n"},
        {"no-trace bit keeps the long form", 0x40001, 0, "", 0, -1, kStackTraceNone, "Hello\n \n(Filename:  Line: 0)\n\n"},
        {"entry 5 is read by no type", 0x4, 0, "", 0, 5, kStackTraceScriptOnly, "Hello\n"},
    };
    for (const Case& c : cases)
    {
        // Undoes the entry changed by the case before, so the cases do not depend on their order.
        ResetStackTraceTypesToDefaults();
        if (c.traceIndex >= 0)
            SetStackTraceType(c.traceIndex, c.traceValue);
        SetLogFile(m_LogPath.c_str());
        PostLogMessage("Hello", c.errorNumber, c.file, c.line, static_cast<LogMode>(c.mode));
        EXPECT_EQ(LogFileText(), c.expected) << c.name;
    }
}

TEST_F(LogDispatchTest, ErrorNumbersReachListenersAndTheLogFileTrailer)
{
    struct Case
    {
        int32_t errorNumber;
        // The listener text carries the number behind the message, whereas the log file carries it
        // in the trailer.
        const char* listener;
        const char* logFile;
    };
    // Covers both ends of the 32-bit range and a negative number; any value but 0 is printed, with
    // its sign.
    const Case cases[] = {
        {7, "Boom (Error: 7)\n\n", "Boom\n \n(Error: 7 Filename:  Line: 0)\n\n"},
        {-1, "Boom (Error: -1)\n\n", "Boom\n \n(Error: -1 Filename:  Line: 0)\n\n"},
        {INT_MAX, "Boom (Error: 2147483647)\n\n", "Boom\n \n(Error: 2147483647 Filename:  Line: 0)\n\n"},
        {INT_MIN, "Boom (Error: -2147483648)\n\n", "Boom\n \n(Error: -2147483648 Filename:  Line: 0)\n\n"},
    };
    for (const Case& c : cases)
    {
        m_Capture.listenerLines.clear();
        SetLogFile(m_LogPath.c_str());
        PostLogMessage("Boom", c.errorNumber, "", 0, kLogModeError);
        EXPECT_EQ(ListenerTexts(), std::vector<std::string>{c.listener}) << c.errorNumber;
        EXPECT_EQ(LogFileText(), c.logFile) << c.errorNumber;
    }
}

// The prefix appears for asserts with error number 0; with number 3 the line is "Hello (Error: 3)"
// and has no prefix. An assert also carries its stripped trace, so an empty trace leaves one line
// break more: one after the message and two at the end.
TEST_F(LogDispatchTest, ListenersGetTheShortFormWithTheAssertPrefix)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        int32_t errorNumber;
        const char* expected;
        LogType type;
    };
    const Case cases[] = {
        {"log", 0x4, 0, "Hello\n\n", kLogTypeLog},
        {"error", 0x1, 0, "Hello\n\n", kLogTypeError},
        {"warning", 0x200, 0, "Hello\n\n", kLogTypeWarning},
        {"exception", 0x20100, 0, "Hello\n\n", kLogTypeException},
        {"assert, empty trace", 0x2, 0, "Assertion failed: Hello\n\n\n", kLogTypeAssert},
        {"script assert", 0x200000, 0, "Assertion failed: Hello\n\n\n", kLogTypeAssert},
        {"assert with error number", 0x2, 3, "Hello (Error: 3)\n\n", kLogTypeAssert},
    };
    for (const Case& c : cases)
    {
        m_Capture.listenerLines.clear();
        PostLogMessage("Hello", c.errorNumber, "", 0, static_cast<LogMode>(c.mode));
        // Stops before listenerLines[0] is read when nothing or too much arrived.
        ASSERT_EQ(m_Capture.listenerLines.size(), 1u) << c.name;
        EXPECT_EQ(m_Capture.listenerLines[0].text, c.expected) << c.name;
        EXPECT_EQ(m_Capture.listenerLines[0].type, c.type) << c.name;
    }
}

TEST_F(LogDispatchTest, PostAssertMessagePrefixesOnlyTheListenerLine)
{
    // Needs just the text, file and line; the checks below show that the other numbers of the
    // record are 0.
    PostAssertMessage("x > 0", "Check.cpp", 9);

    const std::vector<SeenRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mode, kLogModeAssert);
    EXPECT_EQ(records[0].errorNumber, 0);
    EXPECT_EQ(records[0].instanceID, 0);
    EXPECT_EQ(records[0].identifier, 0);
    EXPECT_EQ(records[0].type, kLogTypeAssert);
    EXPECT_EQ(ListenerTexts(), std::vector<std::string>{"Assertion failed: x > 0\n\n\n"});
    // The log file holds the bare message. "Assertion failed: " belongs to the listener line.
    EXPECT_EQ(LogFileText(), "x > 0\n \n(Filename: Check.cpp Line: 9)\n\n");
}

TEST_F(LogDispatchTest, TracesGoFullToTheLogFileAndStrippedToAssertListenersOnly)
{
    // Filled by hand with two different traces, so it is visible which receiver gets which one.
    LogRecord record;
    record.message = "Boom";
    record.strippedStackTrace = "at Short()";
    record.stackTrace = "at Full()\nat Caller()";
    record.file = "f.cpp";
    record.line = 3;

    record.mode = kLogModeError;
    // The traces set above are used as they are.
    DispatchLogRecord(record);
    EXPECT_EQ(LogFileText(), "Boom\nat Full()\nat Caller() \n(Filename: f.cpp Line: 3)\n\n");
    EXPECT_EQ(ListenerTexts(), std::vector<std::string>{"Boom\n\n"});

    SetLogFile(m_LogPath.c_str());
    m_Capture.listenerLines.clear();
    record.mode = kLogModeAssert;
    DispatchLogRecord(record);
    // The same text as for the error: the mode changes what listeners see, not the long form in
    // the file.
    EXPECT_EQ(LogFileText(), "Boom\nat Full()\nat Caller() \n(Filename: f.cpp Line: 3)\n\n");
    EXPECT_EQ(ListenerTexts(), std::vector<std::string>{"Assertion failed: Boom\nat Short()\n\n"});
}

// Here both traces keep the record's defaults and count as missing rather than empty. The trailer
// then follows the message on the same line and ends with one break, in contrast to "Boom\n
// \n(Filename: ...)\n\n" for an empty trace.
TEST_F(LogDispatchTest, RecordWithoutTracesWritesASingleLineTrailer)
{
    LogRecord record;
    record.message = "Boom";
    record.file = "f.cpp";
    record.line = 3;
    record.mode = kLogModeError;
    DispatchLogRecord(record);
    EXPECT_EQ(LogFileText(), "Boom (Filename: f.cpp Line: 3)\n");

    record.mode = kLogModeAssert;
    DispatchLogRecord(record);
    const std::vector<std::string> listenerTexts = ListenerTexts();
    ASSERT_EQ(listenerTexts.size(), 2u);
    // Two line breaks and not three, because no trace was attached. The entry at index 0 is the
    // error dispatched before.
    EXPECT_EQ(listenerTexts[1], "Assertion failed: Boom\n\n");
}

TEST_F(LogDispatchTest, NullMessageAndFileAreTakenAsEmpty)
{
    PostLogMessage(nullptr, 0, nullptr, 5, kLogModeError);
    LogRecord record;
    record.message = nullptr;
    record.file = nullptr;
    record.mode = kLogModeInfo;
    DispatchLogRecord(record);

    const std::vector<SeenRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "");
    EXPECT_EQ(LogFileText(), "\n \n(Filename:  Line: 5)\n\n\n");
}

TEST_F(LogDispatchTest, ClearedCallbackFlagSkipsOnlyTheLogCallbacks)
{
    LogRecord record;
    record.message = "quiet";
    record.strippedStackTrace = "";
    record.stackTrace = "";
    record.mode = kLogModeInfo;
    // Callbacks are left out while listeners and the log file still get the text, so a record can
    // be printed without reaching registered code.
    record.invokeCallbacks = false;
    DispatchLogRecord(record);

    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(ListenerTexts(), std::vector<std::string>{"quiet\n\n"});
    EXPECT_EQ(LogFileText(), "quiet\n");
}

// The four functions below append to this without a null check, so it is set before they are
// installed.
std::vector<std::string>* s_Order = nullptr;
void OrderCallback(const LogRecord&, LogType, bool) { s_Order->push_back("callback"); }
void OrderListener(LogType, const char*, va_list) { s_Order->push_back("listener"); }
bool OrderConsoleHook(ConsoleKind, const char*, va_list)
{
    s_Order->push_back("console");
    return true;
}
void OrderObserver(const char*, int32_t, const char*, int32_t, LogMode, int32_t, int32_t, uint64_t) { s_Order->push_back("observer"); }

TEST_F(LogDispatchTest, ReceiversRunInOrderCallbacksListenersConsoleObserver)
{
    std::vector<std::string> order;
    s_Order = &order;
    // Registered without user data, so the callback takes the record, the type and the thread flag
    // alone.
    GetEngineCallbacks().log.Register(&OrderCallback);
    AddLogListener(&OrderListener);
    SetConsoleHook(&OrderConsoleHook);
    SetLogRecordObserver(&OrderObserver);

    PostLogMessage("m", 0, "", 0, kLogModeError);

    RemoveLogListener(&OrderListener);
    GetEngineCallbacks().log.Unregister(&OrderCallback);
    s_Order = nullptr;
    // One entry each also proves that no receiver ran twice for one message.
    EXPECT_EQ(order, (std::vector<std::string>{"callback", "listener", "console", "observer"}));
}

// The number of the last level PostNextLevel tries to post; 0 means that the callback stays
// silent.
int s_NestedPosts = 0;

// Reads N from "level N" and posts "level N+1" until s_NestedPosts is reached. Messages from other
// threads are ignored, so they cannot start a chain of their own.
void PostNextLevel(const LogRecord& record, LogType)
{
    if (!CurrentThreadIsMainThread())
        return;
    int level = 0;
    if (std::sscanf(record.message, "level %d", &level) == 1 && level < s_NestedPosts)
    {
        const std::string next = "level " + std::to_string(level + 1);
        PostLogMessage(next.c_str(), 0, "", 0, kLogModeInfo);
    }
}

// With five nested posts, "level 0" is dispatched, and its callback posts "level 1" from depth 1.
// The callback for that one posts "level 2" from depth 2, which is dropped before any receiver
// sees it, so levels 3 to 5 are never even tried.
TEST_F(LogDispatchTest, CallbackThatLogsIsProcessedOnceMoreAndAThirdLevelIsDropped)
{
    struct Case
    {
        int nestedPosts;
        std::vector<std::string> processed;
    };
    const Case cases[] = {
        {0, {"level 0"}},
        {1, {"level 0", "level 1"}},
        {2, {"level 0", "level 1"}},
        {5, {"level 0", "level 1"}},
    };
    m_Capture.onRecord = &PostNextLevel;
    for (const Case& c : cases)
    {
        m_Capture.records.clear();
        m_Capture.listenerLines.clear();
        // Empties the file, because the expected text below holds this case alone.
        SetLogFile(m_LogPath.c_str());
        s_NestedPosts = c.nestedPosts;

        PostLogMessage("level 0", 0, "", 0, kLogModeInfo);

        std::vector<std::string> seen;
        std::vector<int> depths;
        for (const SeenRecord& record : Records())
        {
            seen.push_back(record.message);
            depths.push_back(record.depth);
        }
        EXPECT_EQ(seen, c.processed) << c.nestedPosts;
        // A callback runs one level below the dispatch that called it.
        const std::vector<int> expectedDepths = c.processed.size() == 1 ? std::vector<int>{1} : std::vector<int>{1, 2};
        EXPECT_EQ(depths, expectedDepths) << c.nestedPosts;
        // The nested record is written before the outer one; a dropped one nowhere.
        std::string expectedFile;
        std::vector<std::string> expectedListeners;
        // Walks backwards because callbacks run first: the inner message passes through all its
        // receivers while the outer one still waits in its callback.
        for (auto it = c.processed.rbegin(); it != c.processed.rend(); ++it)
        {
            expectedFile += *it + "\n";
            expectedListeners.push_back(*it + "\n\n");
        }
        EXPECT_EQ(LogFileText(), expectedFile) << c.nestedPosts;
        EXPECT_EQ(ListenerTexts(), expectedListeners) << c.nestedPosts;
        // Each dispatch has to take back its own step, the dropped one included; a counter left
        // above 0 would make later messages disappear.
        EXPECT_EQ(GetLogReentryDepth(), 0);
    }
    m_Capture.onRecord = nullptr;
}

// The listener's counterpart of PostNextLevel. The limit of 5 ends the chain even if no depth
// guard stepped in.
void PostFromListener(const std::string& text)
{
    if (!CurrentThreadIsMainThread())
        return;
    int level = 0;
    if (std::sscanf(text.c_str(), "level %d", &level) == 1 && level < 5)
    {
        const std::string next = "level " + std::to_string(level + 1);
        PostLogMessage(next.c_str(), 0, "", 0, kLogModeInfo);
    }
}

// The listener stores its line before it posts, so here "level 0" comes first. The file still has
// the inner message first, because listeners run before the file is written.
TEST_F(LogDispatchTest, ListenerThatLogsIsHeldToTheSameDepth)
{
    m_Capture.onListener = &PostFromListener;
    PostLogMessage("level 0", 0, "", 0, kLogModeInfo);
    m_Capture.onListener = nullptr;

    EXPECT_EQ(ListenerTexts(), (std::vector<std::string>{"level 0\n\n", "level 1\n\n"}));
    EXPECT_EQ(LogFileText(), "level 1\nlevel 0\n");
    EXPECT_EQ(GetLogReentryDepth(), 0);
}

// Reacts to "outer" by posting "inner", and to "inner" by posting once from this thread and once
// from a new one. The worker's own callback returns at the first check.
void PostFromWorkerAtDepthTwo(const LogRecord& record, LogType)
{
    if (!CurrentThreadIsMainThread())
        return;
    if (std::strcmp(record.message, "outer") == 0)
        PostLogMessage("inner", 0, "", 0, kLogModeInfo);
    else if (std::strcmp(record.message, "inner") == 0)
    {
        // This thread is now two dispatches deep; its own records would be dropped.
        PostLogMessage("dropped", 0, "", 0, kLogModeInfo);
        std::thread worker([] { PostLogMessage("worker", 0, "", 0, kLogModeInfo); });
        // The worker has to finish its whole dispatch while this thread is inside two, so logging
        // must not hold a lock that other threads need while callbacks run.
        worker.join();
    }
}

TEST_F(LogDispatchTest, ReentryGuardCountsPerThread)
{
    m_Capture.onRecord = &PostFromWorkerAtDepthTwo;
    PostLogMessage("outer", 0, "", 0, kLogModeInfo);
    m_Capture.onRecord = nullptr;

    std::vector<std::string> seen;
    // Builds one tag out of message, thread and depth, for example "inner@main2".
    for (const SeenRecord& record : Records())
        seen.push_back(record.message + (record.isMainThread ? "@main" : "@worker") + std::to_string(record.depth));
    // The worker starts at depth 1 although the main thread stands at 2, and the message posted at
    // depth 2 left no record.
    EXPECT_EQ(seen, (std::vector<std::string>{"outer@main1", "inner@main2", "worker@worker1"}));
}

TEST_F(LogDispatchTest, StackTraceTableHasItsDefaultsAndStoresEveryEntry)
{
    // Indexed by log type. Entry 3, the one for plain logs, is None, which is why those lines are
    // short by default.
    const StackTraceLogType defaults[kStackTraceTypeCount] = {kStackTraceScriptOnly, kStackTraceScriptOnly, kStackTraceScriptOnly,
                                                              kStackTraceNone,       kStackTraceScriptOnly, kStackTraceScriptOnly};
    for (int i = 0; i < kStackTraceTypeCount; ++i)
        EXPECT_EQ(GetStackTraceType(i), defaults[i]) << i;

    SetStackTraceType(5, kStackTraceFull);
    EXPECT_EQ(GetStackTraceType(5), kStackTraceFull);
    // Checks the neighbour as well, to see that a change stays within its own entry.
    EXPECT_EQ(GetStackTraceType(4), kStackTraceScriptOnly);
    SetAllStackTraceTypes(kStackTraceNone);
    for (int i = 0; i < kStackTraceTypeCount; ++i)
        EXPECT_EQ(GetStackTraceType(i), kStackTraceNone) << i;
}

// An index is valid from 0 to kStackTraceTypeCount - 1, and the values 3 and -1 lie outside the
// enumeration. Each bad call logs one error and leaves the table as it was; a bad read also
// answers None.
TEST_F(LogDispatchTest, BadStackTraceIndexOrValueIsLoggedAndChangesNothing)
{
    struct Case
    {
        const char* name;
        void (*call)();
    };
    const Case cases[] = {
        {"set index -1", [] { SetStackTraceType(-1, kStackTraceFull); }},
        {"set index 6", [] { SetStackTraceType(kStackTraceTypeCount, kStackTraceFull); }},
        {"set value 3", [] { SetStackTraceType(0, static_cast<StackTraceLogType>(3)); }},
        {"set all value -1", [] { SetAllStackTraceTypes(static_cast<StackTraceLogType>(-1)); }},
        {"get index 6", [] { EXPECT_EQ(GetStackTraceType(kStackTraceTypeCount), kStackTraceNone); }},
        {"get index -1", [] { EXPECT_EQ(GetStackTraceType(-1), kStackTraceNone); }},
    };
    for (const Case& c : cases)
    {
        m_Capture.records.clear();
        c.call();
        const std::vector<SeenRecord> records = Records();
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].type, kLogTypeError) << c.name;
        // The table is not reset between the cases, so a change made by an earlier bad call would
        // show up here too.
        for (int i = 0; i < kStackTraceTypeCount; ++i)
            EXPECT_EQ(GetStackTraceType(i), i == kLogTypeLog ? kStackTraceNone : kStackTraceScriptOnly) << c.name << " entry " << i;
    }
}

TEST_F(LogDispatchTest, FullStackTraceTypeAttachesTheNativeTraceToBothFields)
{
    SetAllStackTraceTypes(kStackTraceFull);
    PostLogMessage("traced", 0, "", 0, kLogModeInfo);
    // The bit overrides the Full entry: the traces are attached but stay empty.
    PostLogMessage("untraced", 0, "", 0, kLogModeInfo | kLogModeNoStackTrace);

    const std::vector<SeenRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[0].stackTrace.has_value());
    const std::string trace = *records[0].stackTrace;
    EXPECT_EQ(records[0].strippedStackTrace, records[0].stackTrace);
    // Three line breaks mean a trace of several frames without tying the test to an exact call
    // depth.
    EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;
    // The trace names the functions it passed (the programs export their symbols).
    EXPECT_NE(trace.find("(_ZN5morix14PostLogMessage"), std::string::npos) << trace;
    EXPECT_EQ(records[1].stackTrace, std::optional<std::string>(""));
    EXPECT_EQ(records[1].strippedStackTrace, std::optional<std::string>(""));
    // Both records use the long form because the entry is Full; for the second one merely the
    // trace between message and trailer is missing.
    EXPECT_EQ(LogFileText(), "traced\n" + trace + " \n(Filename:  Line: 0)\n\nuntraced\n \n(Filename:  Line: 0)\n\n");
}

// What the provider was given on entry, before it wrote its own values.
struct ProviderCall
{
    std::string message;
    int32_t errorNumber;
    std::string file;
    int32_t line;
    int32_t mode;
    int32_t instanceID;
};
std::vector<ProviderCall>* s_ProviderCalls = nullptr;

// File and line are references that carry values in both directions, so the call is recorded first
// and they are overwritten afterwards.
void ProvideScriptTrace(const char* message, String& strippedTrace, String& fullTrace, int32_t errorNumber, String& file, int32_t& line,
                        LogMode mode, int32_t instanceID)
{
    s_ProviderCalls->push_back(ProviderCall{message, errorNumber, file.c_str(), line, mode, instanceID});
    strippedTrace = "Player.Update ()";
    fullTrace = "Player.Update () (at Assets/Player.cs:42)\nEngine.Tick ()";
    file = "Assets/Player.cs";
    line = 42;
}

TEST_F(LogDispatchTest, ScriptOnlyAsksTheProviderWhichMayReplaceFileAndLine)
{
    std::vector<ProviderCall> calls;
    s_ProviderCalls = &calls;
    SetScriptStackTraceProvider(&ProvideScriptTrace);

    PostLogMessage("Boom", 3, "native.cpp", 7, kLogModeError, 55);

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].message, "Boom");
    EXPECT_EQ(calls[0].errorNumber, 3);
    EXPECT_EQ(calls[0].file, "native.cpp");
    EXPECT_EQ(calls[0].line, 7);
    EXPECT_EQ(calls[0].mode, kLogModeError);
    EXPECT_EQ(calls[0].instanceID, 55);
    const std::vector<SeenRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].file, "Assets/Player.cs");
    EXPECT_EQ(records[0].line, 42);
    EXPECT_EQ(records[0].strippedStackTrace, std::optional<std::string>("Player.Update ()"));
    EXPECT_EQ(LogFileText(),
              "Boom\nPlayer.Update () (at Assets/Player.cs:42)\nEngine.Tick () \n(Error: 3 Filename: Assets/Player.cs Line: 42)\n\n");

    // None (the Log entry) and the no-trace bit never ask the provider.
    PostLogMessage("note", 0, "", 0, kLogModeInfo);
    PostLogMessage("bare", 0, "", 0, kLogModeError | kLogModeNoStackTrace);
    // The count is unchanged after both posts, which shows that no trace was requested for them.
    EXPECT_EQ(calls.size(), 1u);
    s_ProviderCalls = nullptr;
}

// The answer FormatIntoConsoleHook gives: true lets the line through, false holds it back from the
// target.
bool s_ConsoleHookAnswer = true;
std::vector<std::string>* s_ConsoleHookTexts = nullptr;
bool FormatIntoConsoleHook(ConsoleKind, const char* format, va_list arguments)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    s_ConsoleHookTexts->push_back(text);
    return s_ConsoleHookAnswer;
}

TEST_F(LogDispatchTest, ConsoleHookSeesEveryWriteAndMaySuppressIt)
{
    std::vector<std::string> texts;
    s_ConsoleHookTexts = &texts;
    SetConsoleHook(&FormatIntoConsoleHook);
    EXPECT_EQ(GetConsoleHook(), &FormatIntoConsoleHook);

    s_ConsoleHookAnswer = false;
    PostLogMessage("hidden", 0, "", 0, kLogModeInfo);
    // Set back to true before the second post; being static, it would also carry over into later
    // tests.
    s_ConsoleHookAnswer = true;
    PostLogMessage("shown", 0, "", 0, kLogModeInfo);

    // The hook is handed both lines, even the one it then refuses.
    EXPECT_EQ(texts, (std::vector<std::string>{"hidden\n", "shown\n"}));
    EXPECT_EQ(LogFileText(), "shown\n");
    // Suppressing the console line leaves the other receivers alone.
    EXPECT_EQ(Records().size(), 2u);
    EXPECT_EQ(ListenerTexts().size(), 2u);
    s_ConsoleHookTexts = nullptr;
}

// Copies of the observer's arguments, since its text pointers need not stay valid after the call.
struct ObservedRecord
{
    std::string strippedText;
    int32_t errorNumber;
    std::string file;
    int32_t line;
    int32_t mode;
    int32_t instanceID;
    int32_t identifier;
    uint64_t reserved;
};
// ObserveRecord uses this without a null check, so it is set before the observer is installed.
std::vector<ObservedRecord>* s_Observed = nullptr;
void ObserveRecord(const char* strippedText, int32_t errorNumber, const char* file, int32_t line, LogMode mode, int32_t instanceID,
                   int32_t identifier, uint64_t reserved)
{
    s_Observed->push_back(ObservedRecord{strippedText, errorNumber, file, line, mode, instanceID, identifier, reserved});
}
// Never installed; it serves as a wrong argument for ClearLogRecordObserver.
void OtherObserver(const char*, int32_t, const char*, int32_t, LogMode, int32_t, int32_t, uint64_t) {}

TEST_F(LogDispatchTest, RecordObserverGetsTheStrippedTextAndTheRecordFields)
{
    std::vector<ObservedRecord> observed;
    s_Observed = &observed;
    SetLogRecordObserver(&ObserveRecord);

    // Different numbers in every place reveal arguments passed in the wrong order.
    PostLogMessage("Boom", 4, "f.cpp", 8, kLogModeError, 12, 34, 56);
    PostAssertMessage("x > 0", "", 1);
    // Carries no traces, unlike the two posts above, which is the reason its observed text "bare"
    // has no line break.
    LogRecord record;
    record.message = "bare";
    record.mode = kLogModeInfo;
    DispatchLogRecord(record);

    ASSERT_EQ(observed.size(), 3u);
    // Message, line break and the empty stripped trace. The error number 4 arrives as an argument
    // of its own and is not part of the text.
    EXPECT_EQ(observed[0].strippedText, "Boom\n");
    EXPECT_EQ(observed[0].errorNumber, 4);
    EXPECT_EQ(observed[0].file, "f.cpp");
    EXPECT_EQ(observed[0].line, 8);
    EXPECT_EQ(observed[0].mode, kLogModeError);
    EXPECT_EQ(observed[0].instanceID, 12);
    EXPECT_EQ(observed[0].identifier, 34);
    EXPECT_EQ(observed[0].reserved, 56u);
    EXPECT_EQ(observed[1].strippedText, "Assertion failed: x > 0\n");
    EXPECT_EQ(observed[2].strippedText, "bare");

    // Clearing takes effect only when the given function is the installed one, so one owner cannot
    // remove the observer of another.
    ClearLogRecordObserver(&OtherObserver);
    PostLogMessage("still observed", 0, "", 0, kLogModeInfo);
    EXPECT_EQ(observed.size(), 4u);
    ClearLogRecordObserver(&ObserveRecord);
    PostLogMessage("not observed", 0, "", 0, kLogModeInfo);
    EXPECT_EQ(observed.size(), 4u);
    s_Observed = nullptr;
}

std::vector<int32_t>* s_RemovedIdentifiers = nullptr;
void RecordRemoval(int32_t identifier) { s_RemovedIdentifiers->push_back(identifier); }

TEST_F(LogDispatchTest, RemoveMessagesWithIdentifierForwardsToTheHookWhenInstalled)
{
    std::vector<int32_t> removed;
    s_RemovedIdentifiers = &removed;
    // Without a hook the call does nothing, both here and after the hook is taken out again below.
    RemoveMessagesWithIdentifier(1);
    SetRemoveMessagesHook(&RecordRemoval);
    RemoveMessagesWithIdentifier(2);
    RemoveMessagesWithIdentifier(-3);
    SetRemoveMessagesHook(nullptr);
    RemoveMessagesWithIdentifier(4);
    // The identifier is passed on unchanged, even a negative one; 1 and 4 fell outside the time
    // the hook was set.
    EXPECT_EQ(removed, (std::vector<int32_t>{2, -3}));
    s_RemovedIdentifiers = nullptr;
}

// Changes the message in place and makes both traces longer, to show that the hook may edit all
// three strings and that receivers get the edited ones.
void ShoutAndMarkTraces(String& message, String& strippedStackTrace, String& stackTrace)
{
    // toupper is undefined for negative values other than EOF, and a plain char can be negative,
    // hence the cast to unsigned char.
    for (size_t i = 0; i < message.length(); ++i)
        message[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[i])));
    strippedStackTrace.AppendCString("[stripped]");
    stackTrace.AppendCString("[full]");
}

// The message hook rewrites the texts before every receiver sees them; without it they pass
// as they are.
TEST_F(LogDispatchTest, MessageHookRewritesTextsBeforeEveryReceiver)
{
    SetLogMessageHook(&ShoutAndMarkTraces);
    EXPECT_EQ(GetLogMessageHook(), &ShoutAndMarkTraces);
    LogRecord record;
    record.message = "quiet words";
    record.strippedStackTrace = "at A";
    record.stackTrace = "at A\nat B";
    record.file = "";
    record.mode = kLogModeError;
    record.invokeCallbacks = true;
    DispatchLogRecord(record);
    SetLogMessageHook(nullptr);
    // Posted after the hook was removed; it has to arrive in its original spelling.
    PostLogMessage("as it is", 0, "", 1, kLogModeError);

    const std::vector<SeenRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "QUIET WORDS");
    EXPECT_EQ(records[0].strippedStackTrace, std::optional<std::string>("at A[stripped]"));
    EXPECT_EQ(records[0].stackTrace, std::optional<std::string>("at A\nat B[full]"));
    EXPECT_EQ(records[1].message, "as it is");
    EXPECT_NE(LogFileText().find("QUIET WORDS"), std::string::npos) << LogFileText();
    EXPECT_EQ(ListenerTexts()[0], "QUIET WORDS\n\n");
}

// The report leaves neither a record nor a line in the log file, so a caller that wants the text
// logged has to post it itself.
TEST_F(LogDispatchTest, DeveloperErrorReportIsSilentAndNoDebuggerBreakIsAsked)
{
    ReportDeveloperError("Vulkan error", "vkQueueSubmit failed", 10);
    EXPECT_FALSE(ShouldBreakIntoDebugger());
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(LogFileText(), "");
}

TEST_F(LogDispatchTest, FormattedMessagesArriveWholeAtAnyLength)
{
    // The finished message is four characters longer than the body, one for "<" and three for
    // "|5>". The lengths lie on both sides of 1024 and go far beyond it, which would reveal a
    // formatting buffer of fixed size.
    const size_t lengths[] = {0, 10, 1023, 1024, 1025, 5000, 100000};
    for (size_t length : lengths)
    {
        m_Capture.records.clear();
        const std::string body(length, 'x');
        PostLogMessageFormat(kLogModeWarning, 77, "f.cpp", 31, "<%s|%d>", body.c_str(), 5);
        const std::vector<SeenRecord> records = Records();
        ASSERT_EQ(records.size(), 1u) << length;
        EXPECT_EQ(records[0].message, "<" + body + "|5>") << length;
        EXPECT_EQ(records[0].mode, kLogModeWarning);
        EXPECT_EQ(records[0].instanceID, 77);
        EXPECT_EQ(records[0].line, 31);
        EXPECT_EQ(records[0].file, "f.cpp");
    }
}

// The log file's long form of an engine message names the file in the tree and the line.
TEST_F(LogDispatchTest, EngineMessagesNameTheirSourceFileInTheLogFile)
{
    // Counts from its own line, so the macro has to stay directly below.
    const int32_t line = __LINE__ + 1;
    MORIX_LOG_ERROR("named %d", 1);
    EXPECT_NE(LogFileText().find("named 1\n \n(Filename: Foundation/Tests/Logging/LogTests.cpp Line: " + std::to_string(line) + ")"),
              std::string::npos)
        << LogFileText();
}

TEST(SourceFileInTree, TheRootIsCutHoweverTheCompilerSpeltIt)
{
    struct Case
    {
        const char* file;
        // The path of a header whose place in the tree is known. What precedes
        // Foundation/Logging/SourceFile.h is the root, and the same prefix is cut from the file.
        const char* header;
        const char* expected;
    };
    // In the first case the header gives the root "/work/tree/", which leaves
    // "Runtime/Assets/X.cpp". Folder names have to match whole: "RuntimeX" is not "Runtime", so
    // that path stays as it is.
    static constexpr Case cases[] = {
        {"/work/tree/Runtime/Assets/X.cpp", "/work/tree/Foundation/Logging/SourceFile.h", "Runtime/Assets/X.cpp"},
        {"../../Modules/Audio/A.cpp", "../../Foundation/Logging/SourceFile.h", "Modules/Audio/A.cpp"},
        // A root whose own path holds a folder of the tree's names is still cut whole.
        {"/home/Tools/morix/Tools/SampleGame/B.cpp", "/home/Tools/morix/Foundation/Logging/SourceFile.h", "Tools/SampleGame/B.cpp"},
        // Spelt differently from the header: cut at the first folder of the tree.
        {"/elsewhere/PlatformLayers/P.cpp", "/work/tree/Foundation/Logging/SourceFile.h", "PlatformLayers/P.cpp"},
        {"generated/RuntimeX/G.cpp", "/work/tree/Foundation/Logging/SourceFile.h", "generated/RuntimeX/G.cpp"},
        {"Runtime/Z.cpp", "Foundation/Logging/SourceFile.h", "Runtime/Z.cpp"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(source_file::InTree(c.file, c.header), c.expected) << c.file;
}

TEST_F(LogDispatchTest, LogMacrosPostWithTheirModeAndTheCallingLine)
{
    struct Case
    {
        // Holds the expected message text.
        const char* name;
        int32_t mode;
        int32_t instanceID;
    };
    MORIX_LOG_ERROR("e %d", 1);
    // Refers to the macro directly above, so nothing may be put between the two lines.
    const int32_t errorLine = __LINE__ - 1;
    MORIX_LOG_WARNING("w");
    MORIX_LOG_INFO("i");
    MORIX_LOG_CORE_ERROR("c");
    MORIX_LOG_ERROR_OBJECT(9, "o");
    // A failed assertion posts its own source text as the message and lets the program go on.
    MORIX_ASSERT(1 + 1 == 3);
    // A condition that holds posts nothing, so the seven macros leave six records.
    MORIX_ASSERT(1 + 1 == 2);
    const Case expected[] = {
        // clang-format off
        {"e 1", kLogModeError, 0},  {"w", kLogModeWarning, 0}, {"i", kLogModeInfo, 0}, {"c", kLogModeError | kLogModeCoreError, 0},
        // clang-format on
        {"o", kLogModeError, 9},
        {"1 + 1 == 3", kLogModeAssert, 0},
    };
    const std::vector<SeenRecord> records = Records();
    // Checked first because the loop indexes records by the length of the expected table.
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(records[i].message, expected[i].name);
        EXPECT_EQ(records[i].mode, expected[i].mode) << expected[i].name;
        EXPECT_EQ(records[i].instanceID, expected[i].instanceID) << expected[i].name;
        // The calling file by its path in the tree, whatever the build folder.
        EXPECT_EQ(records[i].file, "Foundation/Tests/Logging/LogTests.cpp") << expected[i].name;
    }
    EXPECT_EQ(records[0].line, errorLine);
}

// Atomic counters, as the workers raise them at the same time and outside any lock of the test.
std::atomic<int> s_CountedRecords{0};
std::atomic<int> s_CountedListenerLines{0};
void CountRecord(const LogRecord&, LogType, bool) { s_CountedRecords.fetch_add(1); }
void CountListenerLine(LogType, const char*, va_list) { s_CountedListenerLines.fetch_add(1); }
// Formats and drops the text, so the arguments are really read while the list around it changes.
void ChurnListener(LogType, const char* format, va_list arguments)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
}
// Checks on whichever thread is logging that the record still has its message while this callback
// is being added and removed.
void ChurnCallback(const LogRecord& record, LogType, bool) { EXPECT_NE(record.message, nullptr); }
bool ChurnConsoleHook(ConsoleKind, const char*, va_list) { return true; }
void ChurnObserver(const char* text, int32_t, const char*, int32_t, LogMode, int32_t, int32_t, uint64_t) { EXPECT_NE(text, nullptr); }

TEST_F(LogDispatchTest, WorkersLogWhileHooksListenersCallbacksAndTargetChange)
{
    // The capture of the fixture would grow without bound here.
    RemoveLogListener(&CaptureListener);
    GetEngineCallbacks().log.Unregister(&CaptureRecord, &m_Capture);
    s_CountedRecords = 0;
    s_CountedListenerLines = 0;
    GetEngineCallbacks().log.Register(&CountRecord);
    AddLogListener(&CountListenerLine);

    constexpr int kWorkers = 4;
    constexpr int kRecordsPerWorker = 500;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
    {
        // w is captured by value because the loop variable changes while the thread runs; finished
        // is shared by reference and outlives the joins.
        workers.emplace_back([w, &finished] {
            for (int i = 0; i < kRecordsPerWorker; ++i)
                PostLogMessageFormat(kLogModeError, w, "", i, "worker %d record %d", w, i);
            finished.fetch_add(1);
        });
    }
    const std::string otherLog = m_Folder.File("other.txt");
    // Goes on until all workers are done, so the changes overlap with the logging however long it
    // takes.
    for (int round = 0; finished.load() < kWorkers; ++round)
    {
        AddLogListener(&ChurnListener);
        GetEngineCallbacks().log.Register(&ChurnCallback);
        // Alternates between a hook and none, so a writer may find either at any time.
        SetConsoleHook(round % 2 ? &ChurnConsoleHook : nullptr);
        SetLogRecordObserver(&ChurnObserver);
        // Switches the workers' errors between the short and the long form while they are being
        // written.
        SetStackTraceType(kLogTypeError, round % 3 ? kStackTraceScriptOnly : kStackTraceNone);
        // Closes one log file and opens the other during writes. Reopening also empties the file,
        // so this test counts receivers and not lines.
        SetLogFile(round % 2 ? otherLog.c_str() : m_LogPath.c_str());
        // What a round added is removed in the same round, so the lists do not grow with the
        // number of rounds.
        RemoveLogListener(&ChurnListener);
        GetEngineCallbacks().log.Unregister(&ChurnCallback);
        ClearLogRecordObserver(&ChurnObserver);
    }
    for (std::thread& worker : workers)
        worker.join();

    RemoveLogListener(&CountListenerLine);
    GetEngineCallbacks().log.Unregister(&CountRecord);
    // 4 * 500 = 2000: the receivers that stay registered see each record exactly once, whatever is
    // added or removed beside them.
    EXPECT_EQ(s_CountedRecords.load(), kWorkers * kRecordsPerWorker);
    EXPECT_EQ(s_CountedListenerLines.load(), kWorkers * kRecordsPerWorker);
}

TEST_F(LogDispatchTest, LinesOfDifferentThreadsStayWhole)
{
    constexpr int kWorkers = 4;
    constexpr int kRecordsPerWorker = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([w] {
            // "w%d-%03d" always gives six characters here, such as "w3-007", since worker numbers
            // have one digit and indexes stay below 200.
            for (int i = 0; i < kRecordsPerWorker; ++i)
                PostLogMessageFormat(kLogModeInfo, 0, "", 0, "w%d-%03d", w, i);
        });
    for (std::thread& worker : workers)
        worker.join();

    std::istringstream lines(LogFileText());
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
    {
        ++count;
        int worker = -1;
        int index = -1;
        // Two messages mixed into one line would fail to parse or miss the length of six.
        EXPECT_EQ(std::sscanf(line.c_str(), "w%d-%d", &worker, &index), 2) << line;
        EXPECT_EQ(line.size(), 6u) << line;
    }
    // 4 * 200 = 800 lines; a lost line or a stray empty one would change the count.
    EXPECT_EQ(count, kWorkers * kRecordsPerWorker);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
