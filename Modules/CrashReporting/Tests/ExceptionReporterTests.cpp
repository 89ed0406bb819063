#include "Modules/CrashReporting/ExceptionReporter.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <fstream>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Modules/CrashReporting/CrashReportManager.h"
#include "Modules/MorixConnect/CloudIdentity.h"
#include "Modules/MorixConnect/MorixConnectSettings.h"
#include "Modules/MorixConnect/PlayerSession.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/RecordingHttpServer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordedRequest;

// One exception record, as the scripting runtime logs a managed exception.
void LogException(const std::string& message, const std::string& strippedTrace)
{
    LogRecord record;
    record.message = message.c_str();
    record.strippedStackTrace = strippedTrace.c_str();
    record.stackTrace = strippedTrace.c_str();
    record.mode = kLogModeException | kLogModeScriptError;
    record.file = "";
    DispatchLogRecord(record);
}

void LogWithMode(const char* message, LogMode mode)
{
    LogRecord record;
    record.message = message;
    record.strippedStackTrace = "at Script.Update ()";
    record.stackTrace = "at Script.Update ()";
    record.mode = mode;
    DispatchLogRecord(record);
}

int Counter(const RecordedRequest& request)
{
    rapidjson::Document document;
    document.Parse(request.body.c_str());
    return document.HasParseError() || !document.HasMember("counter") ? -1 : document["counter"].GetInt();
}

std::vector<int> Counters(const std::vector<RecordedRequest>& requests)
{
    std::vector<int> counters;
    for (const RecordedRequest& request : requests)
        counters.push_back(Counter(request));
    return counters;
}

// A project linked to the cloud services with crash reporting on, the crash report manager in
// its slot, the cloud session made (stopped), and a local server in place of the service.
class ExceptionReportsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Server.IsRunning());
        m_PlayerSettings = m_Managers.InstallPlayerSettings();
        m_PlayerSettings->cloudProjectId = "proj-1";
        m_PlayerSettings->bundleVersion = "2.5";
        m_Connect = m_Managers.Make<MorixConnectSettings>();
        m_Connect->crashReporting.m_Enabled = true;
        m_Connect->crashReporting.m_EventUrl = (m_Server.Url() + "/events").c_str();
        SetGameManagerByIndex(kManagerSlotMorixConnectSettings, m_Connect);
        m_Manager = m_Managers.Make<CrashReportManager>();
        SetGameManagerByIndex(kManagerSlotCrashReportManager, m_Manager);
        GraphicsCapabilitiesInstance().rendererString = "Test Renderer 1.0";
        CreatePlayerSession();
        // The console lines of the records logged are not this test's concern.
        m_Console = std::make_unique<test::ConsoleCapture>();
    }
    void TearDown() override
    {
        m_Console.reset();
        DestroyPlayerSession();
        StopWebRequestWorker();
        GraphicsCapabilitiesInstance().rendererString.clear();
    }

    // The engine's initialisation ends: the cloud session starts.
    ExceptionReporter* StartSession()
    {
        GetEngineCallbacks().engineInitializedNoGraphics.Invoke();
        return m_Manager->GetReporter();
    }

    // Every request posted so far, once the worker has run them.
    std::vector<RecordedRequest> Posted()
    {
        StopWebRequestWorker();
        return m_Server.Requests();
    }

    test::RecordingHttpServer m_Server{MORIX_RECORDING_HTTP_SERVER_SCRIPT};
    test::MadeManagers m_Managers;
    PlayerSettings* m_PlayerSettings = nullptr;
    MorixConnectSettings* m_Connect = nullptr;
    CrashReportManager* m_Manager = nullptr;
    std::unique_ptr<test::ConsoleCapture> m_Console;
};

TEST_F(ExceptionReportsTest, ThreeEqualExceptionsPostOnceAtOnceAndTheirRepeatsAtThePause)
{
    ExceptionReporter* reporter = StartSession();
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(reporter->GetEndpoint(), String((m_Server.Url() + "/events/proj-1").c_str()));
    for (int i = 0; i < 3; ++i)
        LogException("NullReferenceException: Object reference not set", "Player.Update () (at Assets/Player.cs:10)");
    ASSERT_TRUE(m_Server.WaitForRequests(1));
    EXPECT_EQ(Counters(m_Server.Requests()), std::vector<int>{1});

    GetEngineCallbacks().playerPauseChanged.Invoke(true);
    const std::vector<RecordedRequest> posted = Posted();
    EXPECT_EQ(Counters(posted), (std::vector<int>{1, 2}));
    for (const RecordedRequest& request : posted)
    {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/events/proj-1");
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
    }
    // After the flush a repeat is new again.
    GetEngineCallbacks().playerPauseChanged.Invoke(false);
    LogException("NullReferenceException: Object reference not set", "Player.Update () (at Assets/Player.cs:10)");
    EXPECT_EQ(Counters(Posted()), (std::vector<int>{1, 2, 1}));
}

TEST_F(ExceptionReportsTest, PendingRepeatsArePostedAtPlayerShutdown)
{
    ASSERT_NE(StartSession(), nullptr);
    LogException("E", "T");
    LogException("E", "T");
    GetEngineCallbacks().playerShutdown.Invoke();
    EXPECT_EQ(Counters(Posted()), (std::vector<int>{1, 1}));
}

TEST_F(ExceptionReportsTest, ReportHasTheFourteenMembersInOrderWithNumbersUnquoted)
{
    ExceptionReporter* reporter = StartSession();
    ASSERT_NE(reporter, nullptr);
    LogException("InvalidOperationException: \"quoted\"\tand tabbed", "Game.Run ()\nGame.Main ()");
    const std::vector<RecordedRequest> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    const std::string& body = posted[0].body;
    EXPECT_EQ(body.rfind("{\"project_id\":\"proj-1\",", 0), 0u) << body;
    EXPECT_EQ(body.substr(body.size() - 12), "\"counter\":1}") << body;
    EXPECT_EQ(body.find('\n'), std::string::npos);
    const std::string session = std::to_string(reporter->GetSessionId());
    EXPECT_NE(body.find(",\"platformid\":13,\"sessionid\":" + session + ",\"message\":"), std::string::npos) << body;

    rapidjson::Document document;
    ASSERT_FALSE(document.Parse(body.c_str()).HasParseError()) << body;
    const char* const order[] = {"project_id",  "deviceid", "clouduserid", "sdk_ver", "platformid", "sessionid", "message",
                                 "stack_trace", "version",  "build_guid",  "os",      "cpu",        "gfx",       "counter"};
    ASSERT_EQ(document.MemberCount(), 14u);
    size_t index = 0;
    for (auto member = document.MemberBegin(); member < document.MemberEnd(); ++member)
        EXPECT_STREQ(member->name.GetString(), order[index++]);
    EXPECT_EQ(std::string(document["deviceid"].GetString()), GetCloudDeviceIdentifier().c_str());
    EXPECT_STREQ(document["clouduserid"].GetString(), "");
    EXPECT_EQ(std::string(document["sdk_ver"].GetString()), std::string("m") + GetEngineVersionString());
    EXPECT_TRUE(document["platformid"].IsInt());
    EXPECT_TRUE(document["sessionid"].IsInt64());
    EXPECT_EQ(document["sessionid"].GetInt64(), static_cast<int64_t>(reporter->GetSessionId()));
    EXPECT_STREQ(document["message"].GetString(), "InvalidOperationException: \"quoted\"\tand tabbed");
    EXPECT_STREQ(document["stack_trace"].GetString(), "Game.Run ()\nGame.Main ()");
    EXPECT_STREQ(document["version"].GetString(), "2.5");
    // No build settings are loaded.
    EXPECT_STREQ(document["build_guid"].GetString(), "");
    EXPECT_EQ(std::string(document["os"].GetString()), GetOperatingSystemDescription().c_str());
    EXPECT_EQ(std::string(document["cpu"].GetString()), GetProcessorModelName().c_str());
    EXPECT_STREQ(document["gfx"].GetString(), "Test Renderer 1.0");

    // The device identifier is the keyed digest, never the machine ID itself.
    std::ifstream machineIdFile("/etc/machine-id");
    std::string machineId;
    if (machineIdFile >> machineId)
    {
        EXPECT_EQ(body.find(machineId), std::string::npos);
    }
}

TEST_F(ExceptionReportsTest, CutsKeepWholeCharactersAndTheKeyUsesTheFirst255Bytes)
{
    ASSERT_NE(StartSession(), nullptr);
    // A two-byte character across byte 255 of the message, a three-byte one across byte 65,535
    // of the trace.
    const std::string message = std::string(254, 'm') + "\xC3\xA9" + "tail";
    const std::string trace = std::string(65534, 't') + "\xE2\x82\xAC" + "more";
    LogException(message, trace);
    // The same first 255 bytes, another ending: the same exception.
    LogException(std::string(254, 'm') + "\xC3\xA9" + "other ending", trace);
    // The same message, another trace: another exception.
    LogException(message, "elsewhere");
    GetEngineCallbacks().playerPauseChanged.Invoke(true);

    const std::vector<RecordedRequest> posted = Posted();
    ASSERT_EQ(Counters(posted), (std::vector<int>{1, 1, 1}));
    for (const RecordedRequest& request : posted)
    {
        EXPECT_TRUE(request.utf8);
        EXPECT_TRUE(request.json);
    }
    // Posts travel side by side, so they may arrive in any order: every post of the first
    // exception (the one at once and its repeat at the pause) holds the cut texts.
    int cutPosts = 0;
    for (const RecordedRequest& request : posted)
    {
        rapidjson::Document first;
        first.Parse(request.body.c_str());
        if (std::string(first["stack_trace"].GetString()) == "elsewhere")
            continue;
        ++cutPosts;
        EXPECT_EQ(std::string(first["message"].GetString()), std::string(254, 'm'));
        EXPECT_EQ(std::string(first["stack_trace"].GetString()), std::string(65534, 't'));
    }
    EXPECT_EQ(cutPosts, 2);

    // Plain text is cut at the limits themselves.
    ExceptionReport report;
    const std::string longMessage(300, 'x');
    report.SetMessage(longMessage.data(), longMessage.size());
    EXPECT_EQ(report.message.length(), 255u);
    const std::string longTrace(70000, 'y');
    report.SetStackTrace(longTrace.data(), longTrace.size());
    EXPECT_EQ(report.stackTrace.length(), 65535u);
}

TEST_F(ExceptionReportsTest, OnlyExceptionRecordsAreReported)
{
    ASSERT_NE(StartSession(), nullptr);
    LogWithMode("an error", kLogModeScriptError);
    LogWithMode("a warning", kLogModeWarning);
    LogWithMode("an assert", kLogModeScriptAssert);
    LogWithMode("a log", kLogModeScriptLog);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(m_Manager->GetReporter()->GetReportCount(), 0u);
}

TEST_F(ExceptionReportsTest, WithCaptureOffExceptionsAreNeitherPostedNorCounted)
{
    ExceptionReporter* reporter = StartSession();
    reporter->SetCaptureExceptions(false);
    LogException("E", "T");
    LogException("E", "T");
    EXPECT_EQ(reporter->GetReportCount(), 0u);
    reporter->FlushPendingCounts();
    EXPECT_TRUE(Posted().empty());
}

TEST_F(ExceptionReportsTest, The101stDistinctExceptionIsPostedThenAFinalFlushAndSilence)
{
    ExceptionReporter* reporter = StartSession();
    for (int i = 0; i < 100; ++i)
        reporter->ReportException(("Exception " + std::to_string(i)).c_str(), "trace", kLogTypeException);
    // A repeat pending at the end.
    reporter->ReportException("Exception 7", "trace", kLogTypeException);
    EXPECT_TRUE(reporter->IsEnabled());

    // Logged, so the log callback that stops the reporter runs while the list is being walked:
    // the capture registered after it still sees the record.
    test::LogCapture capture;
    LogException("Exception 100", "trace");
    EXPECT_FALSE(reporter->IsEnabled());
    EXPECT_TRUE(capture.Contains("Exception 100"));
    EXPECT_FALSE(GetEngineCallbacks().log.Contains(&ExceptionReporter::OnLogRecord, reporter));
    EXPECT_EQ(reporter->GetReportCount(), 0u);

    LogException("Exception 101", "trace");
    LogException("Exception 7", "trace");
    reporter->FlushPendingCounts();
    // The session's next pause and a new start do not bring it back.
    GetEngineCallbacks().playerPauseChanged.Invoke(true);
    GetEngineCallbacks().playerPauseChanged.Invoke(false);
    GetSessionStateHooks().Invoke(kSessionStarted, reporter->GetSessionId());
    EXPECT_EQ(m_Manager->GetReporter(), reporter);
    EXPECT_FALSE(reporter->IsEnabled());

    const std::vector<RecordedRequest> posted = Posted();
    ASSERT_EQ(posted.size(), 102u);
    // Posts travel side by side and may arrive in any order: the 101st exception once, the
    // pending repeat of the eighth in the final flush beside its first post, and 101 never.
    int hundredth = 0;
    int seventh = 0;
    for (const RecordedRequest& request : posted)
    {
        rapidjson::Document last;
        last.Parse(request.body.c_str());
        const std::string message = last["message"].GetString();
        EXPECT_NE(message, "Exception 101");
        if (message == "Exception 100")
        {
            ++hundredth;
            EXPECT_EQ(Counter(request), 1);
        }
        if (message == "Exception 7")
        {
            ++seventh;
            EXPECT_EQ(last["counter"].GetInt(), 1);
        }
    }
    EXPECT_EQ(hundredth, 1);
    EXPECT_EQ(seventh, 2);
}

TEST_F(ExceptionReportsTest, MoreThanTenThousandRepeatsStopReportingAfterAFinalFlush)
{
    ExceptionReporter* reporter = StartSession();
    reporter->ReportException("Again", "trace", kLogTypeException);
    for (int i = 0; i < 10000; ++i)
        reporter->ReportException("Again", "trace", kLogTypeException);
    EXPECT_TRUE(reporter->IsEnabled());
    reporter->ReportException("Again", "trace", kLogTypeException);
    EXPECT_FALSE(reporter->IsEnabled());
    reporter->ReportException("Other", "trace", kLogTypeException);
    EXPECT_EQ(Counters(Posted()), (std::vector<int>{1, 10001}));
}

TEST_F(ExceptionReportsTest, TwoAssemblyReloadsDoNotCountAnExceptionTwice)
{
    ExceptionReporter* reporter = StartSession();
    GetEngineCallbacks().assemblyReloadCompleted.Invoke();
    GetEngineCallbacks().assemblyReloadCompleted.Invoke();
    LogException("E", "T");
    LogException("E", "T");
    reporter->FlushPendingCounts();
    EXPECT_EQ(Counters(Posted()), (std::vector<int>{1, 1}));
}

TEST_F(ExceptionReportsTest, PostingOnlyQueuesTheRequest)
{
    test::RecordingHttpServer slow(MORIX_RECORDING_HTTP_SERVER_SCRIPT, 1.0);
    ASSERT_TRUE(slow.IsRunning());
    m_Connect->crashReporting.m_EventUrl = (slow.Url() + "/events").c_str();
    ExceptionReporter* reporter = StartSession();
    reporter->ReportException("First", "trace", kLogTypeException);
    reporter->ReportException("Second", "trace", kLogTypeException);
    // Both are still waiting for the server, which answers each a second late.
    EXPECT_GE(GetPendingWebRequestCount(), 1);
    StopWebRequestWorker();
    EXPECT_EQ(slow.Requests().size(), 2u);
}

TEST_F(ExceptionReportsTest, SessionStatesMakeFlushAndDestroyTheReporter)
{
    EXPECT_EQ(m_Manager->GetReporter(), nullptr);
    ExceptionReporter* reporter = StartSession();
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(reporter->GetSessionId(), GetPlayerSession()->GetSessionId());
    // A second start keeps the reporter; a resume does nothing.
    GetSessionStateHooks().Invoke(kSessionStarted, 5);
    EXPECT_EQ(m_Manager->GetReporter(), reporter);
    GetSessionStateHooks().Invoke(kSessionResumed, 5);
    EXPECT_EQ(m_Manager->GetReporter(), reporter);
    // The quit stops the session: the reporter flushes and goes.
    LogException("E", "T");
    LogException("E", "T");
    GetEngineCallbacks().playerQuit.Invoke();
    EXPECT_EQ(GetPlayerSession()->GetState(), kSessionStopped);
    EXPECT_EQ(m_Manager->GetReporter(), nullptr);
    EXPECT_EQ(Counters(Posted()), (std::vector<int>{1, 1}));
}

TEST_F(ExceptionReportsTest, NoReporterWithoutAProjectIdOrWithReportingSwitchedOff)
{
    struct Case
    {
        const char* name;
        const char* projectId;
        bool enabled;
        bool connectLoaded;
        bool playerSettingsLoaded;
    };
    const Case cases[] = {
        {"no project id", "", true, true, true},
        {"crash reporting off", "proj-1", false, true, true},
        {"no connect settings", "proj-1", true, false, true},
        {"no player settings", "proj-1", true, true, false},
    };
    for (const Case& c : cases)
    {
        m_PlayerSettings->cloudProjectId = c.projectId;
        m_Connect->crashReporting.m_Enabled = c.enabled;
        SetGameManagerByIndex(kManagerSlotMorixConnectSettings, c.connectLoaded ? m_Connect : nullptr);
        SetGameManagerByIndex(kManagerSlotPlayerSettings, c.playerSettingsLoaded ? m_PlayerSettings : nullptr);
        GetSessionStateHooks().Invoke(kSessionStarted, 1);
        EXPECT_EQ(m_Manager->GetReporter(), nullptr) << c.name;
        LogException("E", "T");
        GetSessionStateHooks().Invoke(kSessionStopped, 1);
    }
    SetGameManagerByIndex(kManagerSlotMorixConnectSettings, m_Connect);
    SetGameManagerByIndex(kManagerSlotPlayerSettings, m_PlayerSettings);
    EXPECT_TRUE(Posted().empty());
}

TEST(ExceptionReporterKey, HashesTheFirst255MessageBytesAndTheFirst4096TraceBytes)
{
    const std::string message(400, 'a');
    const std::string trace(5000, 'b');
    const ExceptionReporter::ReportKey key = ExceptionReporter::MakeKey(message.data(), message.size(), trace.data(), trace.size());
    const std::string otherMessage = std::string(255, 'a') + "zzz";
    const std::string otherTrace = std::string(4096, 'b') + "zzz";
    const ExceptionReporter::ReportKey same =
        ExceptionReporter::MakeKey(otherMessage.data(), otherMessage.size(), otherTrace.data(), otherTrace.size());
    EXPECT_EQ(key.messageHash, same.messageHash);
    EXPECT_EQ(key.stackTraceHash, same.stackTraceHash);
    const ExceptionReporter::ReportKey shorter = ExceptionReporter::MakeKey(message.data(), 254, trace.data(), 4095);
    EXPECT_NE(key.messageHash, shorter.messageHash);
    EXPECT_NE(key.stackTraceHash, shorter.stackTraceHash);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
