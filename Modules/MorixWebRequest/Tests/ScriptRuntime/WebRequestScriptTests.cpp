// Web requests driven from C# scripts through the module's managed classes: the operation a
// sent request gives back, completed on the main thread when the request finishes; the upload
// and download handlers made, bound and released by scripts; the refusals scripts see as
// exceptions. A local Python server records what arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Modules/MorixWebRequest/WebRequestBindings.h"
#include "Modules/MorixWebRequest/WebRequestModules.h"

namespace morix
{
namespace web_request_script_tests
{
// The C# class keeps the sent request between calls, so the order of the calls in a test matters:
// Send first, then the questions about it, then DisposeSent.
std::string Script(const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(
        test::CallScriptMethod(test::kMorixWebRequestTestScriptsSlot, "", "WebRequestScripts", method, std::move(arguments)));
}

// A null body or type reaches C# as null. Without a body the tests below get a GET, with one a
// POST, as the last word of the returned text shows.
std::string Send(const std::string& url, const char* body, const char* contentType)
{
    MonoString* managedUrl = NewManagedString(url.c_str());
    MonoString* managedBody = body != nullptr ? NewManagedString(body) : nullptr;
    MonoString* managedType = contentType != nullptr ? NewManagedString(contentType) : nullptr;
    return Script("Send", {managedUrl, managedBody, managedType});
}

// Asks the request itself and runs no callbacks, so it can turn true while the operation's
// completion is still waiting. A null result counts as not done.
bool SentIsDone()
{
    MonoObject* done = test::CallScriptMethod(test::kMorixWebRequestTestScriptsSlot, "", "WebRequestScripts", "IsSentDone", {});
    return done != nullptr && *static_cast<bool*>(UnboxManagedValue(done));
}

// One pass over the queued main-thread callbacks, or nothing when there is no queue. It lets a
// test choose the exact moment at which a completion may run, which a pumping wait would not.
void RunMainThreadCallbacks()
{
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->ProcessCallbacks();
}

TEST(WebRequestScripts, ASentGetGivesItsOperationWhichCompletesOnTheMainThreadAfterTheRequestIsDone)
{
    test::ScopedScriptingManager manager;
    test::WebTestServer server(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    // Taken before the request is sent; the count has to rise by one now and come back to this
    // value at the end.
    const int32_t live = MorixWebRequest::GetLiveRequestCount();
    // Two redirects, then "done" with the header X-Final.
    EXPECT_EQ(Send(server.Url("/redirect/2/302"), nullptr, nullptr), "MorixEngine.Networking.MorixWebRequestAsyncOperation True False GET");
    EXPECT_EQ(MorixWebRequest::GetLiveRequestCount(), live + 1);
    // Sent from a script, the request knows the script's domain: its redirects go on on the
    // workers without the main thread, but its completion waits for the main thread's callbacks.
    ASSERT_TRUE(test::WaitUntil([] { return SentIsDone(); }, 60.0));
    EXPECT_EQ(Script("Completions"), "0|") << "completed before a main-thread pass";
    RunMainThreadCallbacks();
    // The leading 1 counts the completions. Near the end come the body, the X-Final header and the
    // body's length: "done", "yes", 4.
    EXPECT_EQ(Script("Completions"), "1|200 - False False done yes 4 True 1");
    // A second pass with nothing new to complete; just the first character is compared, since the
    // count is what matters here.
    RunMainThreadCallbacks();
    EXPECT_EQ(Script("Completions")[0], '1') << "the completion runs once";
    // /redirect/2/302 leads through /redirect/1/302 to /redirect/0/302, which makes three requests
    // at the server.
    EXPECT_EQ(server.Requests().size(), 3u);

    // Each refused change gives one line, and the last line is the URL, which by now is the end of
    // the redirect chain and not the one that was sent.
    EXPECT_EQ(Script("AfterSending"), "System.InvalidOperationException|MorixWebRequest has already been sent; cannot begin sending the "
                                      "request again\n"
                                      "System.InvalidOperationException|Cannot modify request at this time\n"
                                      "System.InvalidOperationException|MorixWebRequest has already been sent and its redirect limit "
                                      "cannot be altered\n"
                                      "System.InvalidOperationException|Cannot modify request at this time\n" +
                                          server.Url("/redirect/0/302") + "\n");
    // The script's reference goes with Dispose; the operation's script object still holds its
    // own until the collector takes it, so the request is only gone once that happened.
    Script("DisposeSent");
    // A collection may need several tries before the count drops, so it is repeated inside the
    // wait and not asserted once.
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            Script("Completions");
            test::CallTestMethod("Finalizers", "CollectAndWait");
            return MorixWebRequest::GetLiveRequestCount() == live;
        },
        20.0));
}

TEST(WebRequestScripts, APostCarriesTheScriptsBodyWithItsUploadTypeOrTheDefaultType)
{
    test::ScopedScriptingManager manager;
    test::WebTestServer server(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    // The expected texts follow the layout of the GET test. No X-Final header is sent here, so two
    // blanks stand before the length: 2 for "ok", 6 for "status". The 404 still completes once and
    // still delivers its body.
    const struct
    {
        const char* path;
        const char* type;
        const char* expectedType;
        const char* status;
        const char* expected;
    } rows[] = {
        {"/post-typed", "text/x-mine", "text/x-mine", "200", "1|200 - False False ok  2 True 1"},
        {"/post-default", nullptr, "application/octet-stream", "200", "1|200 - False False ok  2 True 1"},
        {"/status/404", nullptr, "application/octet-stream", "404", "1|404 Generic/unknown HTTP error False True status  6 True 1"},
    };
    for (const auto& row : rows)
    {
        // The server keeps the requests of earlier rows, so the check below is for exactly one
        // more: a body posted twice would fail it.
        const size_t before = server.Requests().size();
        EXPECT_EQ(Send(server.Url(row.path), "{\"n\":1}", row.type),
                  "MorixEngine.Networking.MorixWebRequestAsyncOperation True False POST");
        // This wait runs the main-thread callbacks, without which the count of completions would
        // stay at 0.
        ASSERT_TRUE(test::PumpUntil([] { return Script("Completions")[0] == '1'; }, 60.0)) << row.path;
        EXPECT_EQ(Script("Completions"), row.expected) << row.path;
        const std::vector<test::RecordedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, "POST");
        EXPECT_EQ(requests.back().path, row.path);
        EXPECT_EQ(requests.back().body, "{\"n\":1}");
        // Without a type from the script the request still carries one, application/octet-stream.
        // A missing header makes at() throw, which fails the test.
        EXPECT_EQ(requests.back().headers.at("Content-Type"), row.expectedType);
        EXPECT_EQ(requests.back().headers.count("X-Morix-Version"), 1u);
        Script("DisposeSent");
    }
}

TEST(WebRequestScripts, ScriptsSeeRefusalsReleasedWrappersAndErrorTextsAsTheyAreMeant)
{
    test::ScopedScriptingManager manager;
    // All refusals are compared as one text, so their order and number count as well. The last
    // line shows the values the request holds after them.
    EXPECT_EQ(Script("Refusals"), "System.ArgumentException|Cannot set a redirect limit higher than 128 redirects\n"
                                  "System.ArgumentException|Cannot override system-specified headers\n"
                                  "System.ArgumentException|Header name contains invalid characters\n"
                                  "-1 PATCH 7 a: b null -1 True True 0\n");
    // The third call is refused in C# with a message of its own; the other four report the null
    // native pointer by the argument's name.
    EXPECT_EQ(Script("Released"), "System.ArgumentNullException|_morix_self\n"
                                  "System.ArgumentNullException|_morix_self\n"
                                  "System.NullReferenceException|DownloadHandler has already been destroyed\n"
                                  "System.ArgumentNullException|_morix_self\n"
                                  "System.ArgumentNullException|_morix_self\n");
    // Codes without a text come back as null, not as an empty string.
    EXPECT_EQ(Script("ErrorTexts"), "null|null|Request aborted|No Internet Connection|null");
    EXPECT_EQ(Script("Uploads"), "0 0 hi text/x-mine empty 0");
}
// The recorder below has to be a plain function pointer, so its lambda cannot capture the list and
// reaches it through this global. It is set just while the bindings are being recorded.
std::vector<std::string>* g_Recorded = nullptr;

// Both ways: every InternalCall the module's assembly declares has a native entry, and every
// entry the module's bindings callback registers is declared.
TEST(WebRequestScripts, EveryInternalCallOfTheAssemblyIsRegisteredAndViceVersa)
{
    test::ScopedScriptingManager manager;
    // This list is not sorted here, so the script has to return the names in the order std::sort
    // gives the registered ones.
    std::vector<std::string> declared;
    std::istringstream lines(Script("InternalCallNames"));
    for (std::string line; std::getline(lines, line);)
        declared.push_back(line);
    std::vector<std::string> registered;
    g_Recorded = &registered;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    // The bindings register through this table, so swapping the entry collects their names and
    // leaves the runtime's own registrations alone.
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void*) { g_Recorded->emplace_back(name); };
    RegisterWebRequestModuleBindings();
    RegisterWebRequestAudioBindings();
    RegisterWebRequestTextureBindings();
    RegisterWebRequestWWWBindings();
    // Restored before the list pointer is cleared, so the recorder is out of the table by the time
    // g_Recorded is null. No ASSERT stands between the swap and this line, since an early return
    // would leave the recorder in place.
    g_ScriptingRuntime.mono_add_internal_call = original;
    g_Recorded = nullptr;
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(declared, registered);
    // Works because the list is sorted, which puts duplicates side by side. It also catches a name
    // that is doubled in both lists, which the comparison above would accept.
    EXPECT_EQ(std::adjacent_find(registered.begin(), registered.end()), registered.end()) << "each once";
    // Two empty lists would be equal too; these names prove that the lists hold real entries.
    for (const char* name :
         {"MorixEngine.Networking.DownloadHandlerFile::Create", "MorixEngine.Networking.DownloadHandlerScript::SetPreallocatedBuffer",
          "MorixEngine.Networking.DownloadHandlerAssetBundle::CreateCached_Injected",
          "MorixEngine.Networking.DownloadHandlerAssetBundle::get_assetBundle"})
        EXPECT_NE(std::find(registered.begin(), registered.end(), name), registered.end()) << name;
}
} // namespace web_request_script_tests
} // namespace morix
