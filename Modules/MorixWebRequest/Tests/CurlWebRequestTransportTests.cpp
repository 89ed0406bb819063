#include "Modules/MorixWebRequest/CurlWebRequestTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Utilities/BuildInformation.h"
#include "Modules/MorixWebRequest/CurlTransferPump.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Modules/MorixWebRequest/UploadHandler.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedEnvironment.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

struct Result
{
    WebError error = 0;
    WebRequestState state = kWebRequestModifiable;
    int64_t status = 0;
    std::string body;
    size_t responses = 0;
    std::string contentEncoding;
};

struct HopSetup
{
    int32_t method = kWebRequestGet;
    const char* custom = nullptr;
    const char* body = nullptr;
    bool chunked = true;
    bool use100Continue = true;
    int32_t timeoutMs = 0;
    int32_t redirectLimit = 32;
};

Result Fetch(const std::string& url, const HopSetup& setup = HopSetup())
{
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String(url.c_str()));
    request->SetMethod(setup.method);
    if (setup.custom != nullptr)
        request->SetCustomMethod(String(setup.custom));
    request->SetChunked(setup.chunked);
    request->SetUse100Continue(setup.use100Continue);
    request->SetTimeoutMsec(setup.timeoutMs);
    request->SetRedirectLimit(setup.redirectLimit);
    request->SetRequestHeader(String("X-Custom"), String("a: b"));
    if (setup.body != nullptr)
    {
        UploadHandlerRaw* upload = UploadHandlerRaw::CreateFromBytes(setup.body, std::strlen(setup.body));
        request->SetUploadHandler(upload);
        upload->Release();
    }
    DownloadHandlerBuffer* download = DownloadHandlerBuffer::CreateForEngine();
    request->SetDownloadHandler(download);
    EXPECT_EQ(request->Begin(), 0);
    EXPECT_TRUE(test::PumpUntil([request] { return request->IsDone(); }, 120.0)) << url;
    Result result;
    result.error = request->GetError();
    result.state = request->GetState();
    result.status = request->GetResponseCode();
    result.responses = request->GetResponseCount();
    String encoding;
    if (request->GetResponseHeader(String("Content-Encoding"), encoding))
        result.contentEncoding = encoding.c_str();
    if (download->GetData() != nullptr)
        result.body.assign(reinterpret_cast<const char*>(download->GetData()), download->GetDataSize());
    request->Release();
    download->Release();
    return result;
}

class CurlTransportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Server.IsRunning());
        if (!m_Nginx.IsRunning())
            GTEST_SKIP() << "nginx or openssl is not installed (scripts/install-deps)";
    }
    test::WebTestServer m_Server{MORIX_WEB_TEST_SERVER_SCRIPT};
    test::NginxServer m_Nginx;
};

TEST_F(CurlTransportTest, MethodsBodiesAndHeadersReachTheServerAsSet)
{
    const std::string agent = std::string("MorixPlayer/") + GetEngineVersionString() + " (MorixWebRequest/1.0, libcurl/7.51.0-DEV)";
    struct Row
    {
        const char* what;
        HopSetup setup;
        // method|expect|transfer-encoding|content-length as nginx logs them ("-" for none).
        const char* logged;
    };
    const Row rows[] = {
        {"GET", {}, "GET|-|-|-"},
        {"HEAD", {.method = kWebRequestHead}, "HEAD|-|-|-"},
        // libcurl's own 100-continue rule (past 1 MiB) leaves a small body without it.
        {"chunked POST with 100-continue", {.method = kWebRequestPost, .body = "0123456789"}, "POST|-|chunked|-"},
        {"chunked POST without 100-continue",
         {.method = kWebRequestPost, .body = "0123456789", .use100Continue = false},
         "POST|-|chunked|-"},
        {"POST of a known length",
         {.method = kWebRequestPost, .body = "0123456789", .chunked = false, .use100Continue = false},
         "POST|-|-|10"},
        {"POST without a body", {.method = kWebRequestPost}, "POST|-|-|0"},
        {"PUT", {.method = kWebRequestPut, .body = "0123456789", .use100Continue = false}, "PUT|-|-|10"},
        {"custom PATCH", {.method = kWebRequestCustom, .custom = "PATCH", .body = "0123456789", .use100Continue = false}, "PATCH|-|-|10"},
    };
    for (const Row& row : rows)
    {
        const size_t before = Lines(m_Nginx.ProbeLog()).size();
        const Result result = Fetch(m_Nginx.Url("/probe"), row.setup);
        EXPECT_EQ(result.error, 0) << row.what;
        EXPECT_EQ(result.status, 200) << row.what;
        EXPECT_EQ(result.body, row.setup.method == kWebRequestHead ? "" : "probe") << row.what;
        // nginx writes the request's line once the answer is out: it may come a moment after.
        test::WaitUntil([&] { return Lines(m_Nginx.ProbeLog()).size() > before; }, 20.0);
        const std::vector<std::string> logged = Lines(m_Nginx.ProbeLog());
        ASSERT_GT(logged.size(), before) << row.what;
        EXPECT_EQ(logged.back(), std::string(row.logged) + "|" + agent + "|" + GetEngineVersionString() + "|a: b|200") << row.what;
    }
    // The bodies themselves, as the Python server decoded them.
    for (const Row& row : rows)
    {
        if (row.setup.body == nullptr)
            continue;
        Fetch(m_Server.Url("/body"), row.setup);
        const test::RecordedRequest recorded = m_Server.Requests().back();
        EXPECT_EQ(recorded.body, row.setup.body) << row.what;
        EXPECT_EQ(recorded.method, row.setup.custom != nullptr                ? row.setup.custom
                                   : row.what[0] == 'P' && row.what[1] == 'U' ? "PUT"
                                                                              : "POST")
            << row.what;
    }
}

TEST_F(CurlTransportTest, BodiesAreDecodedAndErrorsComeAfterTheBody)
{
    Result result = Fetch(m_Nginx.Url("/text.txt"));
    EXPECT_EQ(result.error, 0);
    // Sent compressed, received as the file.
    EXPECT_EQ(result.contentEncoding, "gzip");
    EXPECT_TRUE(result.body == ReadWhole(m_Nginx.FilePath("text.txt")));
    result = Fetch(m_Nginx.Url("/missing.txt"));
    EXPECT_EQ(result.error, 10);
    EXPECT_EQ(result.state, kWebRequestHttpError);
    EXPECT_EQ(result.status, 404);
    EXPECT_NE(result.body.find("404"), std::string::npos);
    // Trusting the test CA, the TLS server answers; without it, the CA error.
    result = Fetch(m_Nginx.TlsUrl("/index.html"));
    EXPECT_EQ(result.error, 25);
    const std::string authorities = m_Nginx.CertificatePath();
    CurlWebRequestTransport::SetTrustedAuthoritiesFile(authorities.c_str());
    result = Fetch(m_Nginx.TlsUrl("/index.html"));
    CurlWebRequestTransport::SetTrustedAuthoritiesFile(nullptr);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.body, "hello\n");
}

// Notes whether a body's length was announced before its first bytes reached the handler.
class OrderRecordingHandler final : public DownloadHandler
{
public:
    size_t OnReceiveData(const void* bytes, size_t count) override
    {
        (void)bytes;
        if (!m_Announced.load(std::memory_order_acquire))
            m_BytesBeforeLength.store(true, std::memory_order_release);
        m_Received.fetch_add(count, std::memory_order_relaxed);
        return count;
    }
    void OnReceiveContentLength(uint64_t length) override
    {
        m_Length.store(length, std::memory_order_relaxed);
        m_Announced.store(true, std::memory_order_release);
    }
    void OnCompleteContent() override {}
    const uint8_t* GetData() override { return nullptr; }
    size_t GetDataCapacity() override { return 0; }
    size_t GetDataSize() override { return 0; }
    float GetProgress() override { return 0.0f; }

    std::atomic<bool> m_Announced{false};
    std::atomic<bool> m_BytesBeforeLength{false};
    std::atomic<uint64_t> m_Length{0};
    std::atomic<uint64_t> m_Received{0};
};

// A handler hears the body's length before any of its bytes, however soon libcurl reports its
// progress: each of a few fetches of a MiB that nginx on this machine sends whole, with its
// "Content-Length" (not compressed), the first bytes coming with the headers.
TEST_F(CurlTransportTest, TheBodysLengthIsAnnouncedBeforeItsFirstBytes)
{
    test::NginxServer plain("location ~ ^/plain(/.*)$ { gzip off; types { } default_type application/octet-stream; try_files $1 =404; }");
    ASSERT_TRUE(plain.IsRunning());
    const uint64_t size = ReadWhole(plain.FilePath("mb.bin")).size();
    ASSERT_EQ(size, 1048576u);
    for (int fetch = 0; fetch < 4; ++fetch)
    {
        SCOPED_TRACE(fetch);
        MorixWebRequest* request = MorixWebRequest::Create();
        request->SetUrl(String(plain.Url("/plain/mb.bin").c_str()));
        OrderRecordingHandler* handler = new OrderRecordingHandler();
        request->SetDownloadHandler(handler);
        ASSERT_EQ(request->Begin(), 0);
        EXPECT_TRUE(test::PumpUntil([request] { return request->IsDone(); }, 120.0));
        EXPECT_EQ(request->GetError(), 0);
        EXPECT_EQ(handler->m_Received.load(), size);
        EXPECT_EQ(handler->m_Length.load(), size);
        EXPECT_FALSE(handler->m_BytesBeforeLength.load());
        request->Release();
        handler->Release();
    }
}

TEST_F(CurlTransportTest, ATimeoutBoundsTheWholeHop)
{
    const auto start = std::chrono::steady_clock::now();
    const Result result = Fetch(m_Server.Url("/slowbody/6"), {.timeoutMs = 2000});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.error, 14);
    EXPECT_EQ(result.state, kWebRequestNetworkError);
    EXPECT_GE(seconds, 1.9);
    EXPECT_TRUE(result.body.empty());
}

TEST_F(CurlTransportTest, ShutdownAbortsTransfersInProgress)
{
    MorixWebRequest* running = MorixWebRequest::Create();
    running->SetUrl(String(m_Server.Url("/slowbody/6").c_str()));
    DownloadHandlerBuffer* download = DownloadHandlerBuffer::CreateForEngine();
    running->SetDownloadHandler(download);
    MorixWebRequest* waiting = MorixWebRequest::Create();
    ASSERT_EQ(running->Begin(), 0);
    // The server has the request and holds its body back.
    ASSERT_TRUE(test::PumpUntil([&] { return !m_Server.Requests().empty(); }));
    GetWebRequestSystem()->Shutdown();
    ASSERT_TRUE(test::PumpUntil([running] { return running->IsDone(); }));
    // The progress callback stops it (17) or the write callback does (11), whichever libcurl
    // calls first.
    EXPECT_TRUE(running->GetError() == 17 || running->GetError() == 11) << running->GetError();
    EXPECT_EQ(running->GetState(), kWebRequestNetworkError);
    // A request not begun is left alone.
    EXPECT_TRUE(waiting->IsModifiable());
    GetWebRequestSystem()->Initialize();
    running->Release();
    waiting->Release();
    download->Release();
}

TEST_F(CurlTransportTest, RedirectsFollowTheEnginesRules)
{
    Result result = Fetch(m_Server.Url("/redirect/32/302"));
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.responses, 33u);
    result = Fetch(m_Server.Url("/redirect/33/302"));
    EXPECT_EQ(result.error, 18);
    EXPECT_EQ(result.status, 302);
    EXPECT_EQ(result.responses, 33u);
    result = Fetch(m_Server.Url("/redirect/1/301"), {.redirectLimit = 0});
    EXPECT_EQ(result.error, 18);
    // 304 is final.
    result = Fetch(m_Server.Url("/status/304"));
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.responses, 1u);
    // A redirect to a file is not followed into the file.
    result = Fetch(m_Server.Url("/tofile"));
    EXPECT_EQ(result.error, 2);
    EXPECT_EQ(result.responses, 2u) << "status " << result.status << ", body '" << result.body << "'";
    EXPECT_TRUE(result.body.empty());
    // Cookies of the first hop go with the second.
    result = Fetch(m_Server.Url("/setcookie"));
    EXPECT_EQ(result.error, 0);
    const test::RecordedRequest checked = m_Server.Requests().back();
    EXPECT_EQ(checked.path, "/checkcookie");
    EXPECT_EQ(checked.Header("Cookie"), "morix=1");
    // Relative Locations are resolved against the current URL.
    EXPECT_EQ(m_Server.Requests()[m_Server.Requests().size() - 2].path, "/setcookie");
}

// While a slow transfer keeps the multi handle, later requests reuse the connections of earlier
// ones: a bodiless answer must leave its connection clean for the next request.
TEST_F(CurlTransportTest, RequestsAfterBodilessAnswersOnAReusedConnectionArriveWhole)
{
    MorixWebRequest* slow = MorixWebRequest::Create();
    slow->SetUrl(String(m_Server.Url("/slowbody/3").c_str()));
    ASSERT_EQ(slow->Begin(), 0);
    for (const char* bodiless : {"/status/304", "/status/204"})
    {
        Result result = Fetch(m_Server.Url(bodiless));
        EXPECT_EQ(result.error, 0) << bodiless;
        EXPECT_TRUE(result.body.empty()) << bodiless;
        result = Fetch(m_Server.Url("/headers"));
        EXPECT_EQ(result.error, 0) << "after " << bodiless;
        EXPECT_EQ(result.status, 200) << "after " << bodiless;
        EXPECT_EQ(result.body, "headers") << "after " << bodiless;
        result = Fetch(m_Server.Url("/tofile"));
        EXPECT_EQ(result.error, 2) << "after " << bodiless;
        EXPECT_EQ(result.responses, 2u) << "after " << bodiless;
    }
    EXPECT_TRUE(test::PumpUntil([&] { return slow->IsDone(); }));
    slow->Release();
}

TEST_F(CurlTransportTest, TransfersShareOneMultiHandleAndManyArriveWhole)
{
    const uint32_t before = GetCurlTransferPump().GetMultiHandleCount();
    MorixWebRequest* first = MorixWebRequest::Create();
    MorixWebRequest* second = MorixWebRequest::Create();
    first->SetUrl(String(m_Server.Url("/slowbody/1").c_str()));
    second->SetUrl(String(m_Server.Url("/slowbody/1").c_str()));
    ASSERT_EQ(first->Begin(), 0);
    ASSERT_EQ(second->Begin(), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return first->IsDone() && second->IsDone(); }));
    EXPECT_EQ(GetCurlTransferPump().GetMultiHandleCount(), before + 1);
    ASSERT_TRUE(test::PumpUntil([] { return !GetCurlTransferPump().IsRunning(); }));
    first->Release();
    second->Release();

    const std::string expected = ReadWhole(m_Nginx.FilePath("mb.bin"));
    ASSERT_EQ(expected.size(), 1048576u);
    std::vector<MorixWebRequest*> requests;
    std::vector<DownloadHandlerBuffer*> handlers;
    for (int i = 0; i < 200; ++i)
    {
        MorixWebRequest* request = MorixWebRequest::Create();
        request->SetUrl(String(m_Nginx.Url("/mb.bin").c_str()));
        DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
        request->SetDownloadHandler(handler);
        ASSERT_EQ(request->Begin(), 0);
        requests.push_back(request);
        handlers.push_back(handler);
    }
    int whole = 0;
    for (size_t i = 0; i < requests.size(); ++i)
    {
        MorixWebRequest* request = requests[i];
        ASSERT_TRUE(test::PumpUntil([request] { return request->IsDone(); }, 300.0));
        EXPECT_EQ(request->GetError(), 0);
        if (handlers[i]->GetDataSize() == expected.size() && std::memcmp(handlers[i]->GetData(), expected.data(), expected.size()) == 0)
            ++whole;
        EXPECT_FLOAT_EQ(handlers[i]->GetProgress(), 1.0f);
        request->Release();
        handlers[i]->Release();
    }
    EXPECT_EQ(whole, 200);
}

TEST(CurlWebRequestTransport, TheLoggedProxyLeavesOutItsCredentials)
{
    const struct
    {
        const char* proxy;
        const char* shown;
    } rows[] = {{"http://user:secret@127.0.0.1:3128", "http://127.0.0.1:3128"},
                {"user:secret@proxy:8080", "proxy:8080"},
                {"http://proxy:8080/path@x", "http://proxy:8080/path@x"},
                {"http://a@b:c@proxy", "http://proxy"},
                {"proxy:8080", "proxy:8080"}};
    for (const auto& row : rows)
        EXPECT_TRUE(CurlWebRequestTransport::WithoutCredentials(row.proxy) == row.shown) << row.proxy;
}

TEST(CurlWebRequestTransport, RequestsGoThroughTheProxyTheEnvironmentNames)
{
    if (access("/usr/bin/tinyproxy", X_OK) != 0)
        GTEST_SKIP() << "tinyproxy is not installed (scripts/install-deps)";
    test::WebTestServer server(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    test::TempFolder folder;
    const int port = test::FindFreePort();
    const std::string log = folder.Join("tinyproxy.log");
    {
        std::ofstream config(folder.Join("tinyproxy.conf"));
        config << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" << log << "\"\nLogLevel Connect\n"
               << "MaxClients 10\nAllow 127.0.0.1\nBasicAuth user secret\n";
    }
    const pid_t proxy = test::SpawnProgram({"/usr/bin/tinyproxy", "-d", "-c", folder.Join("tinyproxy.conf")});
    ASSERT_GT(proxy, 0);
    const bool answers = test::WaitUntil([port] { return test::PortAnswers(port); }, 20.0);
    if (answers)
    {
        const std::string proxyUrl = "http://user:secret@127.0.0.1:" + std::to_string(port);
        {
            test::ScopedEnvironment environment({{"MORIX_PROXYSERVER", proxyUrl}, {"MORIX_NOPROXY", std::nullopt}});
            test::LogCapture capture;
            const Result result = Fetch(server.Url("/through-proxy"));
            EXPECT_EQ(result.error, 0);
            EXPECT_EQ(result.body, "ok");
            bool announced = false;
            for (const std::string& message : capture.Messages())
            {
                EXPECT_EQ(message.find("secret"), std::string::npos) << message;
                announced =
                    announced ||
                    message.find("Setting up proxyserver from MORIX_PROXYSERVER environment variable. Setting to: http://127.0.0.1:") !=
                        std::string::npos;
            }
            EXPECT_TRUE(announced);
            EXPECT_TRUE(test::WaitUntil([&] { return ReadWhole(log).find("through-proxy") != std::string::npos; }, 20.0));
        }
        {
            test::ScopedEnvironment environment({{"MORIX_PROXYSERVER", proxyUrl}, {"MORIX_NOPROXY", std::string("127.0.0.1")}});
            const Result result = Fetch(server.Url("/around-proxy"));
            EXPECT_EQ(result.error, 0);
            EXPECT_EQ(server.Requests().back().path, "/around-proxy");
            EXPECT_EQ(ReadWhole(log).find("around-proxy"), std::string::npos);
        }
    }
    test::StopProgram(proxy);
    ASSERT_TRUE(answers);
}

TEST(CurlWebRequestTransport, WithoutItsOwnProxyARequestTakesTheEnvironmentsProxyWithItsCredentialsAndExceptions)
{
    if (access("/usr/bin/tinyproxy", X_OK) != 0)
        GTEST_SKIP() << "tinyproxy is not installed (scripts/install-deps)";
    test::WebTestServer server(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    test::TempFolder folder;
    const int port = test::FindFreePort();
    const std::string log = folder.Join("tinyproxy.log");
    {
        std::ofstream config(folder.Join("tinyproxy.conf"));
        config << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" << log << "\"\nLogLevel Connect\n"
               << "MaxClients 10\nAllow 127.0.0.1\nBasicAuth user secret\n";
    }
    const pid_t proxy = test::SpawnProgram({"/usr/bin/tinyproxy", "-d", "-c", folder.Join("tinyproxy.conf")});
    ASSERT_GT(proxy, 0);
    const bool answers = test::WaitUntil([port] { return test::PortAnswers(port); }, 20.0);
    const std::string good = "http://user:secret@127.0.0.1:" + std::to_string(port);
    const std::string wrong = "http://user:wrong@127.0.0.1:" + std::to_string(port);
    const std::string dead = "http://127.0.0.1:" + std::to_string(test::FindFreePort());
    using Value = std::optional<std::string>;
    const struct
    {
        const char* path;
        Value upperHttp, lowerHttp, lowerHttps, noProxy, morixNoProxy, morixProxy;
        WebError error;
        int64_t status;
        bool proxied;
    } rows[] = {
        // The lower-case variable with the credentials tinyproxy asks for.
        {"/env-lower", {}, good, {}, {}, {}, {}, 0, 200, true},
        // The upper-case variable wins: its wrong credentials get tinyproxy's refusal (401).
        {"/env-upper", wrong, good, {}, {}, {}, {}, 10, 401, true},
        // An HTTPS proxy is not an HTTP URL's.
        {"/env-https-only", {}, {}, good, {}, {}, {}, 0, 200, false},
        // The environment's exceptions go with the environment's proxy...
        {"/env-excepted", {}, good, {}, std::string("127.0.0.1"), {}, {}, 0, 200, false},
        // ...unless the engine's own no-proxy list is set.
        {"/env-morix-list", {}, good, {}, std::string("127.0.0.1"), std::string("localhost"), {}, 0, 200, true},
        // The engine's own proxy (nothing listens there) keeps the environment's from being asked.
        {"/env-morix-proxy", {}, good, {}, {}, {}, dead, 8, 0, false},
    };
    for (const auto& row : rows)
    {
        if (!answers)
            break;
        const size_t before = server.Requests().size();
        test::ScopedEnvironment environment({{"HTTP_PROXY", row.upperHttp},
                                             {"http_proxy", row.lowerHttp},
                                             {"HTTPS_PROXY", std::nullopt},
                                             {"https_proxy", row.lowerHttps},
                                             {"no_proxy", row.noProxy},
                                             {"NO_PROXY", std::nullopt},
                                             {"MORIX_NOPROXY", row.morixNoProxy},
                                             {"MORIX_PROXYSERVER", row.morixProxy}});
        test::LogCapture capture;
        const Result result = Fetch(server.Url(row.path));
        EXPECT_EQ(result.error, row.error) << row.path;
        EXPECT_EQ(result.status, row.status) << row.path;
        for (const std::string& message : capture.Messages())
            EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        const std::vector<test::RecordedRequest> requests = server.Requests();
        const bool reached = requests.size() == before + 1 && requests.back().path == row.path;
        EXPECT_EQ(reached, row.error == 0) << row.path;
        if (row.proxied)
            EXPECT_TRUE(test::WaitUntil([&] { return ReadWhole(log).find(row.path) != std::string::npos; }, 20.0)) << row.path;
        else
            EXPECT_EQ(ReadWhole(log).find(row.path), std::string::npos) << row.path;
    }
    test::StopProgram(proxy);
    ASSERT_TRUE(answers);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
