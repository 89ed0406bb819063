// Script download handlers driven from C# against Debian's nginx: the body reaches the
// script in order (SHA-256 against sha256sum of the served file) with the transfer thread held
// at 1 MiB queued until a frame drains it, a pre-allocated buffer is the same array every call,
// a refusal or an abort ends the transfer, and the announced length comes first.
#include "Modules/MorixWebRequest/DownloadHandlerScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Modules/MorixWebRequest/WebRequestScriptingCache.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace script_handler_tests
{
MonoObject* CallScript(const char* method, std::vector<void*> arguments = {})
{
    return test::CallScriptMethod(test::kMorixWebRequestTestScriptsSlot, "", "WebRequestScripts", method, std::move(arguments));
}

// One frame of the module: the script handlers' pump, then the main-thread callbacks.
void Frame()
{
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->UpdateMainThreadHandlers();
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->ProcessCallbacks();
}

bool Done()
{
    MonoObject* done = CallScript("IsScriptDownloadDone");
    return done != nullptr && *static_cast<bool*>(UnboxManagedValue(done));
}

// What the script's handler saw (WebRequestScripts.ScriptDownloadReport).
struct Report
{
    int calls = -1, maxPiece = -1, lengthCalls = -1, announced = -2, completes = -1, bytes = -1;
    std::string same, before, digest, error, text;
};

Report ReadReport()
{
    Report report;
    report.text = test::ResultText(CallScript("ScriptDownloadReport"));
    std::istringstream fields(report.text);
    fields >> report.calls >> report.maxPiece >> report.same >> report.lengthCalls >> report.announced >> report.before >>
        report.completes >> report.digest;
    // The error text may hold spaces; the byte count ends the line.
    std::string rest;
    std::getline(fields, rest);
    const size_t last = rest.find_last_of(' ');
    report.error = rest.substr(1, last - 1);
    report.bytes = std::stoi(rest.substr(last + 1));
    return report;
}

class ScriptHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Live = MorixWebRequest::GetLiveRequestCount();
        ASSERT_TRUE(m_Server.IsRunning()) << "Debian's nginx and openssl are needed";
        std::mt19937 random(11);
        for (const auto& [name, size] : {std::pair<const char*, size_t>{"big.bin", 3u << 20}, {"small.bin", 100000}})
        {
            std::vector<char> bytes(size);
            for (char& byte : bytes)
                byte = static_cast<char>(random());
            std::ofstream(m_Server.FilePath(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        }
    }

    // The operations' script objects hold their requests until the collector takes them.
    void TearDown() override
    {
        EXPECT_TRUE(test::WaitUntil(
            [&] {
                test::CallTestMethod("Finalizers", "CollectAndWait");
                return MorixWebRequest::GetLiveRequestCount() <= m_Live;
            },
            20.0));
    }

    // The native handler of the started download.
    DownloadHandlerScript* Start(const std::string& url, int32_t bufferSize, bool refuseFirst = false)
    {
        MonoObject* handler = CallScript("StartScriptDownload", {NewManagedString(url.c_str()), &bufferSize, &refuseFirst});
        return handler != nullptr ? static_cast<DownloadHandlerScript*>(GetManagedObjectNativePointer(handler)) : nullptr;
    }

    static std::string Sha256(const std::string& path) { return test::CommandOutput("/usr/bin/sha256sum < '" + path + "'").substr(0, 64); }

    static bool RunFramesUntilDone()
    {
        return test::WaitUntil(
            [] {
                Frame();
                return Done();
            },
            120.0);
    }

    test::ScopedScriptingManager m_Manager;
    test::NginxServer m_Server;
    test::TempFolder m_Folder;
    int32_t m_Live = 0;
};

TEST_F(ScriptHandlerTest, ABodyReachesTheScriptInOrderWithTheWriterHeldAtOneMebibyte)
{
    DownloadHandlerScript* handler = Start(m_Server.Url("/big.bin"), -1);
    ASSERT_NE(handler, nullptr);
    // No frame runs: the transfer thread fills the queue to the cap and waits there.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return handler->GetQueuedBytes() == DownloadHandlerScript::kMaxQueuedBytes && handler->GetWriterWaits() > 0; }, 60.0));
    const uint32_t waits = handler->GetWriterWaits();
    Thread::SleepSeconds(0.2);
    EXPECT_EQ(handler->GetQueuedBytes(), DownloadHandlerScript::kMaxQueuedBytes) << "held while no frame drains";
    EXPECT_LE(handler->GetWriterWaits(), waits + 1u);
    Frame();
    ASSERT_TRUE(test::WaitUntil([&] { return handler->GetQueuedBytes() == DownloadHandlerScript::kMaxQueuedBytes; }, 60.0))
        << "the writer went on after the frame and filled the queue again";
    ASSERT_TRUE(RunFramesUntilDone());
    Frame();
    const Report report = ReadReport();
    EXPECT_EQ(report.digest, Sha256(m_Server.FilePath("big.bin"))) << report.text;
    EXPECT_LE(report.maxPiece, 1 << 19) << "no piece crosses a chunk: the largest chunk under the cap holds 512 KiB";
    EXPECT_GE(report.calls, 6) << "3 MiB in pieces of at most 512 KiB";
    EXPECT_EQ(report.completes, 1);
    EXPECT_EQ(report.error, "-");
    EXPECT_EQ(report.bytes, 0) << "the body is never kept";
}

TEST_F(ScriptHandlerTest, APreallocatedBufferIsTheSameArrayEveryCall)
{
    ASSERT_NE(Start(m_Server.Url("/small.bin"), 1000), nullptr);
    ASSERT_TRUE(RunFramesUntilDone());
    Frame();
    const Report report = ReadReport();
    EXPECT_EQ(report.same, "True") << report.text;
    EXPECT_EQ(report.maxPiece, 1000);
    EXPECT_GE(report.calls, 100) << "100,000 bytes in pieces of at most 1,000 (fewer at chunk ends)";
    EXPECT_EQ(report.digest, Sha256(m_Server.FilePath("small.bin")));
    EXPECT_EQ(report.completes, 1);
}

// An empty buffer counts as none: a new array per piece, and the body still arrives whole.
TEST_F(ScriptHandlerTest, AnEmptyPreallocatedBufferCountsAsNone)
{
    ASSERT_NE(Start(m_Server.Url("/small.bin"), 0), nullptr);
    ASSERT_TRUE(RunFramesUntilDone());
    Frame();
    const Report report = ReadReport();
    EXPECT_EQ(report.digest, Sha256(m_Server.FilePath("small.bin"))) << report.text;
    EXPECT_EQ(report.same, "False") << "a new array each time";
    EXPECT_EQ(report.completes, 1);
}

// A body with its length (the Python server's, nginx compresses its files): the length reaches
// the script once, before the first piece.
TEST_F(ScriptHandlerTest, TheAnnouncedLengthComesOnceBeforeTheFirstPiece)
{
    test::WebTestServer python(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(python.IsRunning());
    const std::string expected = m_Folder.Join("pattern.bin");
    {
        std::ofstream file(expected, std::ios::binary);
        for (int i = 0; i < 300000; ++i)
            file.put(static_cast<char>(i % 251));
    }
    ASSERT_NE(Start(python.Url("/cut/300000/300000"), -1), nullptr);
    ASSERT_TRUE(RunFramesUntilDone());
    Frame();
    const Report report = ReadReport();
    EXPECT_EQ(report.lengthCalls, 1) << report.text;
    EXPECT_EQ(report.announced, 300000);
    EXPECT_EQ(report.before, "True");
    EXPECT_EQ(report.digest, Sha256(expected));
}

TEST_F(ScriptHandlerTest, ARefusedFirstPieceEndsTheTransferWithoutCompletion)
{
    DownloadHandlerScript* handler = Start(m_Server.Url("/big.bin"), -1, true);
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(RunFramesUntilDone());
    EXPECT_TRUE(handler->IsClosed());
    const Report report = ReadReport();
    EXPECT_EQ(report.calls, 1) << "one piece, then nothing: " << report.text;
    EXPECT_EQ(report.completes, 0);
    EXPECT_NE(report.error, "-") << "the request failed";
}

TEST_F(ScriptHandlerTest, AnAbortWakesTheWaitingWriterAndFailsTheTransfer)
{
    DownloadHandlerScript* handler = Start(m_Server.Url("/big.bin"), -1);
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(test::WaitUntil(
        [&] { return handler->GetQueuedBytes() == DownloadHandlerScript::kMaxQueuedBytes && handler->GetWriterWaits() > 0; }, 60.0));
    CallScript("AbortScriptDownload");
    ASSERT_TRUE(RunFramesUntilDone());
    EXPECT_TRUE(handler->IsClosed());
    const Report report = ReadReport();
    EXPECT_EQ(report.calls, 0) << "nothing delivered after the abort: " << report.text;
    EXPECT_EQ(report.completes, 0);
    EXPECT_NE(report.error, "-") << "the transfer failed";
}
// 100 script handlers downloading at once while the main thread aborts some of them each frame
// and the scripting cache is dropped and rebuilt halfway (as a domain reload does): every body
// arrives whole or its request fails after its abort. Run under ThreadSanitizer as well.
TEST_F(ScriptHandlerTest, AHundredDownloadsWithRandomAbortsAndACacheReload)
{
    constexpr int32_t kDownloads = 100;
    // Each body pauses halfway, so the aborts of the first frames meet running transfers.
    test::WebTestServer python(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(python.IsRunning());
    const std::string url = python.Url("/unsized/50000/0.3");
    int32_t count = kDownloads;
    CallScript("StartMany", {NewManagedString(url.c_str()), &count});
    int32_t frame = 0;
    bool reloaded = false;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            Frame();
            int32_t seed = ++frame;
            if (frame <= 10)
            {
                EXPECT_NE(CallScript("AbortSome", {&seed}), nullptr);
            }
            if (!reloaded && frame == 5)
            {
                GetDomainUnloadingCallbacks().Invoke();
                GetDomainCreatedCallbacks().Invoke();
                reloaded = true;
            }
            MonoObject* done = CallScript("AllManyDone");
            return done != nullptr && *static_cast<bool*>(UnboxManagedValue(done));
        },
        300.0));
    Frame();
    int32_t length = 100000;
    const std::string report = test::ResultText(CallScript("ManyReport", {&length}));
    std::istringstream fields(report);
    int whole = -1, failedAborts = -1, wrong = -1;
    fields >> whole >> failedAborts >> wrong;
    EXPECT_EQ(wrong, 0) << report;
    EXPECT_EQ(whole + failedAborts, kDownloads) << report;
    EXPECT_GT(whole, 0) << report;
    EXPECT_GT(failedAborts, 0) << report;
}

DownloadHandlerScript* ProgressHandler(float value, bool derived, MonoObject*& managed)
{
    managed = CallScript("MakeProgressHandler", {&value, &derived});
    return managed != nullptr ? static_cast<DownloadHandlerScript*>(GetManagedObjectNativePointer(managed)) : nullptr;
}

// The script's progress is capped at 1 and 0 at or below 0; a class without an override of
// its own takes its base's; after the scripting domain went and came back the callbacks are
// looked up again for the next handler.
TEST(ScriptHandlerCallbacks, ProgressIsResolvedOnTheObjectsClassAndAgainAfterADomainReload)
{
    test::ScopedScriptingManager manager;
    const struct
    {
        float value;
        bool derived;
        float expected;
    } rows[] = {{0.25f, false, 0.25f}, {2.5f, false, 1.0f}, {-1.0f, false, 0.0f}, {0.0f, false, 0.0f}, {0.5f, true, 0.5f}};
    for (const auto& row : rows)
    {
        MonoObject* managed = nullptr;
        DownloadHandlerScript* handler = ProgressHandler(row.value, row.derived, managed);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->GetProgress(), row.expected) << row.value << " " << row.derived;
        CallScript("DisposeHandler", {managed});
    }
    ASSERT_TRUE(WebRequestScriptingCache::Exists());
    GetDomainUnloadingCallbacks().Invoke();
    EXPECT_FALSE(WebRequestScriptingCache::Exists()) << "dropped with the domain";
    GetDomainCreatedCallbacks().Invoke();
    MonoObject* managed = nullptr;
    DownloadHandlerScript* handler = ProgressHandler(0.75f, true, managed);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(WebRequestScriptingCache::Exists());
    EXPECT_EQ(handler->GetProgress(), 0.75f);
    CallScript("DisposeHandler", {managed});
}
} // namespace script_handler_tests
} // namespace morix
