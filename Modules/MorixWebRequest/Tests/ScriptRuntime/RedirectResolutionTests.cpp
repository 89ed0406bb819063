// Redirect targets resolved by the module's managed code: the resolution itself against values
// Python's urllib.parse.urljoin gave, and a chain of relative, scheme-relative and dot-segment
// redirects from Debian's nginx followed on the background workers.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Redirects.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace redirect_resolution_tests
{
TEST(RedirectResolution, LocationsResolveAgainstTheCurrentUrl)
{
    test::ScopedScriptingManager manager;
    struct Row
    {
        const char* current;
        const char* location;
        const char* expected;
    };
    // Expected values: urllib.parse.urljoin(current, location).
    const Row rows[] = {
        {"http://127.0.0.1:8080/a/b/start", "../c/./d?x=1", "http://127.0.0.1:8080/a/c/d?x=1"},
        {"http://127.0.0.1:8080/a/b/start", "/root", "http://127.0.0.1:8080/root"},
        {"http://127.0.0.1:8080/a/b/start", "//other.test:81/p", "http://other.test:81/p"},
        {"https://a.test/x/y", "http://b.test/z", "http://b.test/z"},
        {"http://a.test/x/y/z", "../../../../w", "http://a.test/w"},
        {"http://a.test/x/y", "?q=2", "http://a.test/x/y?q=2"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(ResolveRedirectUrl(String(row.current), String(row.location)).c_str(), row.expected) << row.location;
}

TEST(RedirectResolution, ARequestBegunWithADomainFollowsItsChainOnTheWorkers)
{
    test::ScopedScriptingManager manager;
    // nginx sends these Location values as written (no absolute redirects).
    test::NginxServer server("    absolute_redirect off;\n"
                             "    location = /chain/a/start { return 302 ../b/./next; }\n"
                             "    location = /chain/b/next { return 301 //$http_host/chain/c/hop?x=1; }\n"
                             "    location = /chain/c/hop { return 303 /chain/d/../e/final; }\n"
                             "    location = /chain/e/final { return 200 \"end\"; }\n");
    if (!server.IsRunning())
        GTEST_SKIP() << "Debian's nginx and openssl are needed";
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String(server.Url("/chain/a/start").c_str()));
    DownloadHandlerBuffer* download = DownloadHandlerBuffer::CreateForEngine();
    request->SetDownloadHandler(download);
    ASSERT_EQ(request->Begin(), 0);
    // The main thread's callbacks are never run here: the chain goes on only through workers
    // attached to the request's domain.
    EXPECT_TRUE(test::WaitUntil([&] { return request->GetState() >= kWebRequestDone; }, 20.0));
    EXPECT_EQ(request->GetError(), 0);
    EXPECT_EQ(request->GetResponseCount(), 4u);
    EXPECT_EQ(request->GetResponseCode(), 200);
    ASSERT_EQ(download->GetDataSize(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(download->GetData()), 3), "end");
    // urljoin over the chain: ../b/./next, then //host/chain/c/hop?x=1, then /chain/d/../e/final.
    EXPECT_STREQ(request->GetUrl().c_str(), server.Url("/chain/e/final").c_str());
    // The workers left no attachment open.
    EXPECT_EQ(GetAttachedScriptingThreadCount(), 0);
    request->Release();
    download->Release();
}
} // namespace redirect_resolution_tests
} // namespace morix
