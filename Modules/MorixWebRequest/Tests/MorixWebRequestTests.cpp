#include "Modules/MorixWebRequest/MorixWebRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Foundation/Utilities/BuildInformation.h"
#include "Modules/MorixWebRequest/UploadHandlerRaw.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingHttpServer.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
bool WaitUntilDone(const MorixWebRequest& request)
{
    return test::WaitUntil([&request] { return request.IsDone(); }, 30.0);
}

TEST(MorixWebRequest, PostsARawUploadWithItsHeadersAndTheUserAgent)
{
    test::RecordingHttpServer server(MORIX_RECORDING_HTTP_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());

    MorixWebRequest* request = MorixWebRequest::Create();
    EXPECT_EQ(request->GetState(), kWebRequestCreated);
    ASSERT_TRUE(request->SetUrl(String((server.Url() + "/v1/reports/project").c_str())));
    ASSERT_TRUE(request->SetMethod(kWebRequestPost));
    ASSERT_TRUE(request->SetRequestHeader(String("Content-Type"), String("application/json")));
    const std::string body = "{\"a\":1}";
    UploadHandlerRaw* upload = UploadHandlerRaw::Create(body.data(), body.size());
    upload->SetContentType(String("application/json"));
    ASSERT_TRUE(request->SetUploadHandler(upload));
    request->Retain(); // the test reads the result after its own release
    request->Send();
    request->Release();

    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(request->GetResult(), kWebRequestResultSucceeded);
    EXPECT_EQ(request->GetResponseCode(), 200);
    request->Release();

    ASSERT_TRUE(server.WaitForRequests(1));
    const test::RecordedRequest recorded = server.Requests()[0];
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.path, "/v1/reports/project");
    EXPECT_EQ(recorded.body, body);
    EXPECT_EQ(recorded.Header("Content-Type"), "application/json");
    EXPECT_EQ(recorded.Header("X-Morix-Version"), GetEngineVersionString());
    EXPECT_EQ(recorded.Header("User-Agent"),
              std::string("MorixPlayer/") + GetEngineVersionString() + " (MorixWebRequest/1.0, libcurl/7.51.0-DEV)");
}

TEST(MorixWebRequest, SettersWorkOnlyWhileTheRequestIsCreated)
{
    test::RecordingHttpServer server(MORIX_RECORDING_HTTP_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String((server.Url() + "/first").c_str()));
    request->Send();
    EXPECT_NE(request->GetState(), kWebRequestCreated);
    EXPECT_FALSE(request->SetUrl(String((server.Url() + "/second").c_str())));
    EXPECT_FALSE(request->SetMethod(kWebRequestPut));
    EXPECT_FALSE(request->SetRequestHeader(String("X-Late"), String("1")));
    EXPECT_FALSE(request->SetUploadHandler(UploadHandlerRaw::Create("x", 1)));
    // A second send does nothing.
    request->Send();
    ASSERT_TRUE(WaitUntilDone(*request));
    request->Release();
    StopWebRequestWorker();
    const std::vector<test::RecordedRequest> recorded = server.Requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].path, "/first");
    EXPECT_EQ(recorded[0].Header("X-Late"), "");
}

TEST(MorixWebRequest, HeadersWithLineBreaksAreRefused)
{
    MorixWebRequest* request = MorixWebRequest::Create();
    test::LogCapture capture;
    EXPECT_FALSE(request->SetRequestHeader(String("X-A"), String("1\r\nX-Injected: 2")));
    EXPECT_FALSE(request->SetRequestHeader(String("X-A\nB"), String("1")));
    EXPECT_FALSE(request->SetRequestHeader(String(""), String("1")));
    EXPECT_FALSE(request->SetRequestHeader(String("X:Y"), String("1")));
    EXPECT_TRUE(request->SetRequestHeader(String("X-A"), String("value with: colon")));
    EXPECT_EQ(request->GetHeaderLines().size(), 1u);
    EXPECT_EQ(capture.Records().size(), 4u);
    request->Release();
}

TEST(MorixWebRequest, RequestsRunInTheOrderTheyWereSentAndStopFinishesTheQueue)
{
    test::RecordingHttpServer server(MORIX_RECORDING_HTTP_SERVER_SCRIPT, 0.05);
    ASSERT_TRUE(server.IsRunning());
    for (int i = 0; i < 4; ++i)
    {
        MorixWebRequest* request = MorixWebRequest::Create();
        request->SetUrl(String((server.Url() + "/" + std::to_string(i)).c_str()));
        request->Send();
        request->Release();
    }
    // Sending returned at once although the server takes its time.
    EXPECT_GT(GetPendingWebRequestCount(), 0);
    StopWebRequestWorker();
    EXPECT_EQ(GetPendingWebRequestCount(), 0);
    const std::vector<test::RecordedRequest> recorded = server.Requests();
    ASSERT_EQ(recorded.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(recorded[i].path, "/" + std::to_string(i));
}

TEST(MorixWebRequest, UnreachableOrForeignSchemesFailWithoutAResponse)
{
    for (const char* url : {"http://127.0.0.1:1/nothing", "file:///etc/hostname", "ftp://127.0.0.1/x"})
    {
        MorixWebRequest* request = MorixWebRequest::Create();
        request->SetUrl(String(url));
        request->Retain();
        request->Send();
        request->Release();
        ASSERT_TRUE(WaitUntilDone(*request)) << url;
        EXPECT_EQ(request->GetResult(), kWebRequestResultFailed) << url;
        EXPECT_EQ(request->GetResponseCode(), 0) << url;
        EXPECT_FALSE(request->GetError().empty()) << url;
        request->Release();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
