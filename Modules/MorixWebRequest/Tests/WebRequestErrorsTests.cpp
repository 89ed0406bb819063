/*
 * Checks the two lookups from codes to results, GetWebErrorString and CurlResultToWebError,
 * against tables read from text fixtures. The first two tests sweep ranges of codes, including
 * values that have no row. The last one provokes real failures on local servers and runs each URL
 * twice, through plain libcurl and through the engine's request. The peer's result, translated by
 * the fixture, is what the engine has to report, so the expected value does not come from the code
 * under test.
 */
#include "Modules/MorixWebRequest/WebRequestErrors.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Foundation/Strings/String.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// "code<TAB>text" lines copied by hand from the table of texts.
std::map<int, std::string> ReadErrorTexts()
{
    // A missing file gives an empty map and no error here; the size check in the test catches
    // that.
    std::map<int, std::string> texts;
    std::ifstream file(std::string(MORIX_WEBREQUEST_FIXTURES) + "/error_texts.txt");
    std::string line;
    while (std::getline(file, line))
    {
        // Splits at the first tab, so a text may contain blanks and further tabs. Lines without a
        // tab are skipped.
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            texts[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
    }
    return texts;
}

// "CURLcode value<TAB>web error<TAB>name" for every value whose translation is not 2.
std::map<int, int> ReadCurlTranslation()
{
    std::map<int, int> rows;
    std::ifstream file(std::string(MORIX_WEBREQUEST_FIXTURES) + "/curl_result_map.txt");
    int value = 0;
    int code = 0;
    std::string name;
    // The name is read just to step over it, and it must be a single word. Reading stops at the
    // first row that does not fit, which the row count in the test would reveal.
    while (file >> value >> code >> name)
        rows[value] = code;
    return rows;
}

// Values without a row translate to 2, the same default the sweep below expects from
// CurlResultToWebError.
int TranslateByTable(int curlCode)
{
    const std::map<int, int> rows = ReadCurlTranslation();
    auto found = rows.find(curlCode);
    return found != rows.end() ? found->second : 2;
}

TEST(WebRequestErrors, EveryCodeHasTheTextOfTheTableAndOthersHaveNone)
{
    const std::map<int, std::string> texts = ReadErrorTexts();
    ASSERT_EQ(texts.size(), 37u);
    // Probes 42 codes against 37 texts, so at least five of them have to give null.
    for (int code = -1; code <= 40; ++code)
    {
        const char* text = GetWebErrorString(code);
        auto expected = texts.find(code);
        if (expected == texts.end())
        {
            EXPECT_EQ(text, nullptr) << code;
        }
        else
        {
            ASSERT_NE(text, nullptr) << code;
            EXPECT_EQ(std::string(text), expected->second) << code;
        }
    }
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(GetWebErrorString(-2147483647 - 1), nullptr);
    EXPECT_EQ(GetWebErrorString(2147483647), nullptr);
}

TEST(WebRequestErrors, CurlResultsTranslateByValueAsTheTableSays)
{
    const std::map<int, int> rows = ReadCurlTranslation();
    ASSERT_EQ(rows.size(), 29u);
    // 92 values against 29 rows, so at least 63 of them have to fall to the default 2.
    for (int value = -1; value <= 90; ++value)
    {
        auto found = rows.find(value);
        EXPECT_EQ(CurlResultToWebError(value), found != rows.end() ? found->second : 2) << value;
    }
    // By value, not by name: libcurl 7.88 names 60 the failed peer verification.
    EXPECT_EQ(CurlResultToWebError(CURLE_PEER_FAILED_VERIFICATION), 25);
    EXPECT_EQ(CurlResultToWebError(CURLE_UNSUPPORTED_PROTOCOL), 2);
    EXPECT_EQ(CurlResultToWebError(CURLE_PARTIAL_FILE), 2);
    EXPECT_EQ(CurlResultToWebError(CURLE_UPLOAD_FAILED), 2);
}

// Returning the full size tells libcurl that the data was taken; any other number would end the
// transfer with a write error.
size_t DropBody(char*, size_t size, size_t count, void*) { return size * count; }

// The independent peer: libcurl driven directly, as a plain client would.
int PeerCurlResult(const std::string& url, long timeoutMs, long maxRedirects)
{
    // A timeout of 0 sets no limit and a negative maxRedirects leaves redirects unfollowed. Both
    // parameters are long because curl_easy_setopt is variadic and reads these options as long.
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DropBody);
    if (timeoutMs > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeoutMs);
    if (maxRedirects >= 0)
    {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
    }
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    return result;
}

// The engine's own request on the same URL.
WebError EngineError(const std::string& url, int32_t timeoutMs, WebRequestState& state)
{
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String(url.c_str()));
    request->SetTimeoutMsec(timeoutMs);
    EXPECT_EQ(request->Begin(), kWebErrorOK);
    EXPECT_TRUE(test::PumpUntil([request] { return request->IsDone(); }, 60.0)) << url;
    // Error and state are read before Release, after which the request may no longer be touched.
    const WebError error = request->GetError();
    state = request->GetState();
    request->Release();
    return error;
}

TEST(WebRequestErrors, RealFailuresOnThisMachineTranslateFromLibcurlsResult)
{
    test::WebTestServer server(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    test::NginxServer nginx;
    if (!nginx.IsRunning())
        GTEST_SKIP() << "nginx or openssl is not installed (scripts/install-deps)";
    const int closedPort = test::FindFreePort();
    struct Case
    {
        // The timeout applies to both clients, peerMaxRedirects to the peer alone.
        const char* what;
        std::string url;
        long timeoutMs;
        long peerMaxRedirects;
        int expectedCurl;
    };
    // The silent server is the one row with a time limit, 1000 ms, because nothing else would end
    // that transfer.
    const Case cases[] = {
        {"unresolvable host", "http://no-such-host.invalid/", 0, -1, CURLE_COULDNT_RESOLVE_HOST},
        {"closed port", "http://127.0.0.1:" + std::to_string(closedPort) + "/", 0, -1, CURLE_COULDNT_CONNECT},
        {"server that never answers", "http://127.0.0.1:" + std::to_string(server.SilentPort()) + "/", 1000, -1, CURLE_OPERATION_TIMEDOUT},
        {"server that closes at once", "http://127.0.0.1:" + std::to_string(server.CloserPort()) + "/", 0, -1, CURLE_GOT_NOTHING},
        {"self-signed certificate", nginx.TlsUrl("/index.html"), 0, -1, 60},
        {"redirect loop", nginx.Url("/loop"), 0, 5, CURLE_TOO_MANY_REDIRECTS},
        {"unsupported scheme", "nosuch://127.0.0.1/", 0, -1, CURLE_UNSUPPORTED_PROTOCOL},
    };
    for (const Case& row : cases)
    {
        // The peer runs first and has to fail with the expected code, which proves that the row
        // provokes the failure it names before the engine is judged by it.
        const int peer = PeerCurlResult(row.url, row.timeoutMs, row.peerMaxRedirects);
        EXPECT_EQ(peer, row.expectedCurl) << row.what;
        EXPECT_EQ(CurlResultToWebError(peer), TranslateByTable(peer)) << row.what;
        // The engine's request on the same URL ends with the same translation (the loop with
        // its own limit of redirects, which gives the same code).
        WebRequestState state = kWebRequestModifiable;
        // The state starts as kWebRequestModifiable, which the next check rejects, so a pass means
        // that EngineError filled it in.
        EXPECT_EQ(EngineError(row.url, static_cast<int32_t>(row.timeoutMs), state), TranslateByTable(peer)) << row.what;
        EXPECT_EQ(state, kWebRequestNetworkError) << row.what;
    }
    // The two the scripting surface depends on.
    EXPECT_EQ(TranslateByTable(CURLE_UNSUPPORTED_PROTOCOL), 2);
    // Pins the fixture itself: the row for 60 has to be there, or the lookup would give the
    // default 2.
    EXPECT_EQ(TranslateByTable(60), 25);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
