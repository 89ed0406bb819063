/*
 * Checks the web request object alone and through whole transfers: its defaults, states, error
 * numbers, redirect counting, handler references and what reaches the server. Transfer tests
 * mostly build a request with Make, begin it and pump the main thread until it is done with Run,
 * then compare its answers with what the recording handler kept and what the server logged.
 * Requests and handlers are reference counted, so a handler attached to a request is shared with
 * it, and the tests release their own references separately.
 */
#include "Modules/MorixWebRequest/MorixWebRequest.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Modules/MorixWebRequest/UploadHandler.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"
#include "Modules/MorixWebRequest/WebResponse.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Keeps the body; counts the calls the transfer makes.
class RecordingDownloadHandler : public DownloadHandler
{
public:
    // Built in place in memory from the labelled engine allocator, because the handler ends
    // through Release and not through a delete here. The caller starts with one reference.
    static RecordingDownloadHandler* Create()
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(RecordingDownloadHandler), 16);
        return new (memory) RecordingDownloadHandler;
    }
    // Reports the bytes to the base class, which does not know the body kept here, and returns the
    // full count to say that nothing was refused.
    size_t OnReceiveData(const void* bytes, size_t count) override
    {
        body.append(static_cast<const char*>(bytes), count);
        AddReceivedBytes(count);
        return count;
    }
    void OnReceiveContentLength(uint64_t) override {}
    // This override takes the place of the base class's completion, so it has to set the done flag
    // itself.
    void OnCompleteContent() override
    {
        completed.fetch_add(1);
        m_Done = true;
    }
    void OnAbort() override { aborted.fetch_add(1); }
    // The base class still prepares itself, but its result is dropped: startResult decides, which
    // lets a test claim that the content is already at hand.
    WebError OnStartTransfer() override
    {
        DownloadHandler::OnStartTransfer();
        return startResult;
    }
    const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>(body.data()); }
    size_t GetDataCapacity() override { return body.capacity(); }
    size_t GetDataSize() override { return body.size(); }
    float GetProgress() override { return 0.5f; }

    // Has no lock of its own; the tests read it after the transfer has ended.
    std::string body;
    // Atomic, as is the abort count, because a transfer runs on a worker while the test thread
    // reads.
    std::atomic<int> completed{0};
    std::atomic<int> aborted{0};
    WebError startResult = kWebErrorOK;
};

// The server keeps the names as they were sent.
std::string HeaderIgnoringCase(const test::RecordedRequest& request, const std::string& name)
{
    for (const auto& [key, value] : request.headers)
    {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    // A missing header and one sent with an empty value look the same to the caller.
    return std::string();
}

// Pumps instead of merely sleeping, so callbacks queued for the main thread run during the wait.
// Gives false when the time limit passes first.
bool WaitUntilDone(MorixWebRequest* request)
{
    return test::PumpUntil([request] { return request->IsDone(); }, 60.0);
}

// gtest builds a new fixture for each test, so the server is new too and its list of recorded
// requests starts empty. That is why tests can compare that list with absolute counts.
class MorixWebRequestTest : public testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so nothing runs against a server that
    // did not start.
    void SetUp() override { ASSERT_TRUE(m_Server.IsRunning()); }
    // The request, begun, after it ended; the caller releases it.
    MorixWebRequest* Run(MorixWebRequest* request)
    {
        EXPECT_EQ(request->Begin(), kWebErrorOK);
        EXPECT_TRUE(WaitUntilDone(request));
        return request;
    }
    // Returns a request that is not begun yet, with one reference for the caller. The method is
    // passed on unchecked, so a test can hand in numbers such as 7 or -1.
    MorixWebRequest* Make(const std::string& path, int32_t method = kWebRequestGet)
    {
        MorixWebRequest* request = MorixWebRequest::Create();
        request->SetUrl(String(m_Server.Url(path).c_str()));
        request->SetMethod(method);
        return request;
    }

    test::WebTestServer m_Server{MORIX_WEB_TEST_SERVER_SCRIPT};
};

TEST(MorixWebRequestObject, ANewRequestHasItsDefaults)
{
    // Registration is compared with this starting count: creating a request adds one at once, and
    // its last release takes it away again.
    const int32_t registered = static_cast<int32_t>(GetWebRequestSystem()->GetRegisteredRequestCount());
    MorixWebRequest* request = MorixWebRequest::Create();
    EXPECT_EQ(GetWebRequestSystem()->GetRegisteredRequestCount(), static_cast<size_t>(registered + 1));
    EXPECT_TRUE(request->GetUrl().empty());
    EXPECT_EQ(request->GetMethod(), kWebRequestGet);
    EXPECT_TRUE(request->GetCustomMethod().empty());
    EXPECT_EQ(request->GetError(), 0);
    EXPECT_EQ(request->GetRedirectLimit(), 32);
    EXPECT_TRUE(request->GetChunked());
    EXPECT_TRUE(request->GetUse100Continue());
    EXPECT_EQ(request->GetTimeoutMsec(), 0);
    EXPECT_EQ(request->GetResponseCode(), 0);
    EXPECT_EQ(request->GetState(), kWebRequestModifiable);
    EXPECT_EQ(static_cast<int>(request->GetState()), 1);
    EXPECT_TRUE(request->IsModifiable());
    EXPECT_FALSE(request->IsExecuting());
    EXPECT_FALSE(request->IsDone());
    EXPECT_FALSE(request->IsNetworkError());
    EXPECT_FALSE(request->IsHttpError());
    EXPECT_EQ(request->GetRefCount(), 1);
    EXPECT_EQ(request->GetDownloadProgress(), 0.0f);
    EXPECT_EQ(request->GetUploadProgress(), 0.0f);
    request->Release();
    EXPECT_EQ(GetWebRequestSystem()->GetRegisteredRequestCount(), static_cast<size_t>(registered));
}

TEST(MorixWebRequestObject, StatesAndFinalStatesHaveTheirNumbers)
{
    // Compared as plain numbers, so an enumerator added or moved in a way that shifts these values
    // fails here.
    EXPECT_EQ(static_cast<int>(kWebRequestModifiable), 1);
    EXPECT_EQ(static_cast<int>(kWebRequestInProgress), 2);
    EXPECT_EQ(static_cast<int>(kWebRequestDone), 3);
    EXPECT_EQ(static_cast<int>(kWebRequestNetworkError), 4);
    EXPECT_EQ(static_cast<int>(kWebRequestHttpError), 5);
    const struct
    {
        WebError error;
        WebRequestState state;
    } rows[] = {{0, kWebRequestDone},       {1, kWebRequestDone},          {2, kWebRequestNetworkError},  {9, kWebRequestNetworkError},
                {10, kWebRequestHttpError}, {11, kWebRequestNetworkError}, {17, kWebRequestNetworkError}, {38, kWebRequestNetworkError}};
    // Errors 0 and 1 both end as done. Of the rows, 10 alone is an HTTP error; its neighbours 9
    // and 11 give a network error, which shows that 10 is a single case and not the start of a
    // range.
    for (const auto& row : rows)
        EXPECT_EQ(GetFinalStateForError(row.error), row.state) << row.error;
}

TEST(MorixWebRequestObject, ResponsesKnowRedirectsFinalStatusesAndHttpErrors)
{
    // An independent reading of the rules, status by status.
    for (int64_t status = 0; status <= 600; ++status)
    {
        WebResponse response;
        EXPECT_EQ(response.SetStatusCode(status), 0);
        // 304 and 306 are not in the list, so they count as final answers although they lie among
        // the redirects. 100 and 101 are neither redirects nor final.
        const bool redirect =
            status == 300 || status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
        EXPECT_EQ(response.IsRedirect(), redirect) << status;
        EXPECT_EQ(response.IsFinal(), !redirect && status != 100 && status != 101) << status;
        EXPECT_EQ(response.IsHttpError(), status >= 400) << status;
    }
}

TEST(MorixWebRequestObject, TheRedirectLimitRefusesValuesAboveTheMaximumOrBelowTheCount)
{
    RedirectLimit limit;
    EXPECT_EQ(limit.GetLimit(), 32);
    // One above the maximum of 128 is refused with 29, and the earlier limit of 32 stays in place.
    EXPECT_EQ(limit.SetLimit(129), 29);
    EXPECT_EQ(limit.GetLimit(), 32);
    EXPECT_EQ(limit.SetLimit(128), 0);
    // Negative values are accepted and stored as -1, which stands for no limit.
    EXPECT_EQ(limit.SetLimit(-5), 0);
    EXPECT_EQ(limit.GetLimit(), -1);
    EXPECT_EQ(limit.SetLimit(2), 0);
    // With a limit of 2, the 200 and the 304 are not counted, 301 and 307 are the first and second
    // redirect, and the 302 is the third and gives 18. The refused redirect is counted as well, so
    // GetFollowed is 3 and not 2.
    EXPECT_EQ(limit.CountResponse(200), 0);
    EXPECT_EQ(limit.CountResponse(304), 0);
    EXPECT_EQ(limit.CountResponse(301), 0);
    EXPECT_EQ(limit.CountResponse(307), 0);
    EXPECT_EQ(limit.CountResponse(302), 18);
    EXPECT_EQ(limit.GetFollowed(), 3u);
    // The same 2 that was accepted before is now below the count of 3 and is refused; no limit at
    // all is still allowed.
    EXPECT_EQ(limit.SetLimit(2), 29);
    EXPECT_EQ(limit.SetLimit(-1), 0);
    // A limit of 0 follows nothing, so the first redirect already gives 18.
    RedirectLimit none;
    EXPECT_EQ(none.SetLimit(0), 0);
    EXPECT_EQ(none.CountResponse(308), 18);
}

TEST_F(MorixWebRequestTest, SettersAreRefusedOnceBegunAndChangeNothingButUse100Continue)
{
    MorixWebRequest* request = Make("/status/200");
    // Neither handler is ever attached successfully, so both must end the test with the one
    // reference they start with.
    UploadHandlerRaw* upload = UploadHandlerRaw::CreateFromBytes("abc", 3);
    RecordingDownloadHandler* download = RecordingDownloadHandler::Create();
    ASSERT_EQ(request->Begin(), 0);
    const String url = request->GetUrl();
    // The transfer may be running or already over at this point. Both cases answer 31 for a setter
    // and 35 for a second Begin, so the checks do not depend on timing.
    EXPECT_EQ(request->SetUrl(String("http://127.0.0.1:1/other")), 31);
    EXPECT_EQ(request->SetMethod(kWebRequestPut), 31);
    EXPECT_EQ(request->SetCustomMethod(String("PATCH")), 31);
    EXPECT_EQ(request->SetRequestHeader(String("X-Late"), String("1")), 31);
    EXPECT_EQ(request->SetUploadHandler(upload), 31);
    EXPECT_EQ(request->SetDownloadHandler(download), 31);
    EXPECT_EQ(request->SetChunked(false), 31);
    EXPECT_EQ(request->SetTimeoutMsec(5), 31);
    EXPECT_EQ(request->Begin(), 35);
    // The exception among the setters: it is accepted after Begin, and the new value reads back in
    // both directions.
    EXPECT_EQ(request->SetUse100Continue(false), 0);
    EXPECT_FALSE(request->GetUse100Continue());
    EXPECT_EQ(request->SetUse100Continue(true), 0);
    EXPECT_TRUE(request->GetUse100Continue());
    ASSERT_TRUE(WaitUntilDone(request));
    EXPECT_EQ(request->SetUrl(String("http://127.0.0.1:1/other")), 31);
    EXPECT_EQ(request->Begin(), 35);
    // From here on the getters show that the refused calls left no trace, not just that they
    // returned an error.
    EXPECT_TRUE(request->GetUrl() == url);
    EXPECT_EQ(request->GetMethod(), kWebRequestGet);
    EXPECT_TRUE(request->GetCustomMethod().empty());
    EXPECT_EQ(request->GetRequestHeader(String("X-Late")), nullptr);
    EXPECT_EQ(request->GetUploadHandler(), nullptr);
    EXPECT_EQ(request->GetDownloadHandler(), nullptr);
    EXPECT_TRUE(request->GetChunked());
    EXPECT_EQ(request->GetTimeoutMsec(), 0);
    // A refused attach must not take a reference; a count of 2 here would leak the handler.
    EXPECT_EQ(upload->GetRefCount(), 1);
    EXPECT_EQ(download->GetRefCount(), 1);
    EXPECT_EQ(request->GetState(), kWebRequestDone);
    EXPECT_EQ(request->GetResponseCode(), 200);
    request->Release();
    upload->Release();
    download->Release();
    // One record shows that neither the refused address nor the second Begin started another
    // transfer.
    ASSERT_EQ(m_Server.Requests().size(), 1u);
}

TEST_F(MorixWebRequestTest, MethodsAreKeptAsGivenAndRefusedWhenSent)
{
    MorixWebRequest* request = MorixWebRequest::Create();
    // The two setters affect each other: a custom text switches the method to custom, and a
    // numbered method clears the text.
    EXPECT_EQ(request->SetCustomMethod(String("PATCH")), 0);
    EXPECT_EQ(request->GetMethod(), kWebRequestCustom);
    EXPECT_TRUE(request->GetCustomMethod() == "PATCH");
    EXPECT_EQ(request->SetMethod(kWebRequestPost), 0);
    EXPECT_EQ(request->GetMethod(), kWebRequestPost);
    EXPECT_TRUE(request->GetCustomMethod().empty());
    request->Release();

    // Refused only when the hop would go out: nothing reaches the server.
    const struct
    {
        int32_t method;
        const char* custom;
    } refused[] = {{kWebRequestCustom, nullptr}, {kWebRequestCustom, ""}, {7, nullptr}, {-1, nullptr}};
    for (const auto& row : refused)
    {
        MorixWebRequest* bad = Make("/refused", row.method);
        if (row.custom != nullptr)
        {
            // An empty text is accepted here and leaves the method custom; the error 36 comes
            // later, from the transfer.
            EXPECT_EQ(bad->SetCustomMethod(String(row.custom)), 0);
        }
        EXPECT_EQ(bad->GetMethod(), row.method);
        Run(bad);
        EXPECT_EQ(bad->GetError(), 36) << row.method;
        EXPECT_EQ(bad->GetState(), kWebRequestNetworkError) << row.method;
        bad->Release();
    }
    MorixWebRequest* patch = Make("/patched");
    patch->SetCustomMethod(String("PATCH"));
    Run(patch);
    EXPECT_EQ(patch->GetError(), 0);
    patch->Release();
    const std::vector<test::RecordedRequest> recorded = m_Server.Requests();
    // Five requests were begun on this server, four of them refused. A single record, the PATCH,
    // proves that the others failed before anything was sent.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "PATCH");
}

TEST(MorixWebRequestObject, TheSameHandlerSetTwiceTakesOneReference)
{
    MorixWebRequest* request = MorixWebRequest::Create();
    UploadHandlerRaw* upload = UploadHandlerRaw::CreateFromBytes("abc", 3);
    RecordingDownloadHandler* download = RecordingDownloadHandler::Create();
    // The second pass attaches the same pointers again. The counts must stay at 2, the creator's
    // reference and the request's, or the handlers would outlive their owners.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(request->SetUploadHandler(upload), 0);
        EXPECT_EQ(request->SetDownloadHandler(download), 0);
    }
    EXPECT_EQ(upload->GetRefCount(), 2);
    EXPECT_EQ(download->GetRefCount(), 2);
    // Replacing drops the old one's reference.
    EXPECT_EQ(request->SetUploadHandler(nullptr), 0);
    EXPECT_EQ(upload->GetRefCount(), 1);
    // Attached again so that destroying the request has an upload reference to give back too.
    EXPECT_EQ(request->SetUploadHandler(upload), 0);
    request->Release();
    EXPECT_EQ(upload->GetRefCount(), 1);
    EXPECT_EQ(download->GetRefCount(), 1);
    // The last release aborted the attached handler.
    EXPECT_EQ(download->aborted.load(), 1);
    upload->Release();
    download->Release();
}

TEST_F(MorixWebRequestTest, EveryHopHasItsResponseAndTheLastOneAnswers)
{
    struct Row
    {
        int code;
        int32_t method;
        const char* secondMethod;
        bool secondHasBody;
    };
    // 302 turns a POST into a GET without its body; 307 and 308 repeat it with the body.
    const Row rows[] = {{302, kWebRequestPost, "GET", false},
                        {307, kWebRequestPost, "POST", true},
                        {308, kWebRequestPost, "POST", true},
                        {301, kWebRequestGet, "GET", false}};
    for (const Row& row : rows)
    {
        // The server is shared by all rows, so a row looks at the records from this index on.
        const size_t before = m_Server.Requests().size();
        MorixWebRequest* request = Make("/redirect/2/" + std::to_string(row.code), row.method);
        UploadHandlerRaw* upload = UploadHandlerRaw::CreateFromBytes("0123456789", 10);
        request->SetUploadHandler(upload);
        // The request holds its own reference now. The download handler is kept longer because its
        // body is read after the transfer.
        upload->Release();
        RecordingDownloadHandler* download = RecordingDownloadHandler::Create();
        request->SetDownloadHandler(download);
        Run(request);
        EXPECT_EQ(request->GetError(), 0) << row.code;
        // Two redirects and the final answer make three responses, and for the same reason three
        // records on the server.
        EXPECT_EQ(request->GetResponseCount(), 3u) << row.code;
        EXPECT_EQ(request->GetResponseCode(), 200) << row.code;
        String value;
        EXPECT_TRUE(request->GetResponseHeader(String("x-final"), value)) << row.code;
        EXPECT_TRUE(value == "yes");
        // Redirect bodies never reach the handler.
        EXPECT_EQ(download->body, "done") << row.code;
        // GetUrl follows the redirects: it gives the address of the last hop, not the one that was
        // set.
        EXPECT_TRUE(request->GetUrl() == m_Server.Url("/redirect/0/" + std::to_string(row.code)).c_str());
        request->Release();
        download->Release();
        const std::vector<test::RecordedRequest> recorded = m_Server.Requests();
        ASSERT_EQ(recorded.size(), before + 3) << row.code;
        // The record after the first shows how the request was repeated once redirected, which is
        // where the status codes differ.
        EXPECT_EQ(recorded[before + 1].method, row.secondMethod) << row.code;
        // The 301 row has an upload attached as well, but as a GET it sends no body on the second
        // hop.
        EXPECT_EQ(recorded[before + 1].body, row.secondHasBody ? "0123456789" : "") << row.code;
    }
}

TEST_F(MorixWebRequestTest, RedirectsEndAtTheLimitOrWithoutALocation)
{
    struct Row
    {
        const char* path;
        int32_t limit;
        WebError error;
        size_t responses;
        int64_t status;
    };
    const Row rows[] = {
        {"/redirect/3/302", 0, 18, 1, 302}, {"/redirect/3/302", 2, 18, 3, 302}, {"/redirect/3/302", 3, 0, 4, 200},
        {"/redirect/3/302", -1, 0, 4, 200}, {"/nolocation", 32, 30, 1, 302},
    };
    // The path with 3 redirects needs 4 responses to reach its 200. A limit of 0 stops at the
    // first response and a limit of 2 at the third, both with 18, while 3 and -1 get through. A
    // redirect that names no target ends with 30 whatever room the limit leaves.
    for (const Row& row : rows)
    {
        MorixWebRequest* request = Make(row.path);
        EXPECT_EQ(request->SetRedirectLimit(row.limit), 0);
        Run(request);
        EXPECT_EQ(request->GetError(), row.error) << row.path << " " << row.limit;
        EXPECT_EQ(request->GetResponseCount(), row.responses) << row.path << " " << row.limit;
        // After a failed redirect the status of the last response stays readable, here 302.
        EXPECT_EQ(request->GetResponseCode(), row.status) << row.path << " " << row.limit;
        request->Release();
    }
}

TEST_F(MorixWebRequestTest, StatusesOfFourHundredAndAboveEndAsHttpErrors)
{
    // 399 and 400 lie on either side of the border. 304 ends as done without being followed, as it
    // is not a redirect to this code.
    for (int status : {200, 204, 304, 399, 400, 404, 500})
    {
        MorixWebRequest* request = Make("/status/" + std::to_string(status));
        Run(request);
        EXPECT_EQ(request->GetResponseCode(), status);
        // An HTTP error is still a completed exchange: the status stays readable beside error 10.
        EXPECT_EQ(request->GetError(), status >= 400 ? 10 : 0) << status;
        EXPECT_EQ(request->GetState(), status >= 400 ? kWebRequestHttpError : kWebRequestDone) << status;
        request->Release();
    }
}

TEST_F(MorixWebRequestTest, EveryRequestCarriesTheVersionAndABodyItsType)
{
    const struct
    {
        const char* uploadType;
        const char* ownHeader;
        const char* expected;
    } rows[] = {{"", nullptr, "application/octet-stream"},
                {"text/x-own", nullptr, "text/x-own"},
                {"text/x-own", "application/json", "application/json"}};
    // The rows go up in precedence: the default type when the upload names none, then the upload's
    // own type, then a header set on the request, which wins over both.
    for (const auto& row : rows)
    {
        MorixWebRequest* request = Make("/posted", kWebRequestPost);
        UploadHandlerRaw* upload = UploadHandlerRaw::CreateFromBytes("{}", 2);
        upload->SetContentType(String(row.uploadType));
        request->SetUploadHandler(upload);
        upload->Release();
        if (row.ownHeader != nullptr)
        {
            // The lower-case name must still be taken as the content type, or the upload's
            // text/x-own could be sent instead.
            EXPECT_EQ(request->SetRequestHeader(String("content-type"), String(row.ownHeader)), 0);
        }
        Run(request);
        request->Release();
        // Rows run one after another, so the newest record belongs to this row.
        const test::RecordedRequest recorded = m_Server.Requests().back();
        EXPECT_EQ(HeaderIgnoringCase(recorded, "Content-Type"), row.expected);
        EXPECT_EQ(recorded.body, "{}");
    }
    MorixWebRequest* get = Make("/plain");
    Run(get);
    get->Release();
    const test::RecordedRequest plain = m_Server.Requests().back();
    EXPECT_EQ(plain.Header("X-Morix-Version"), GetEngineVersionString());
    // Compared as a whole string, so a change in any part of it fails here, not just one in the
    // engine version.
    EXPECT_EQ(plain.Header("User-Agent"),
              std::string("MorixPlayer/") + GetEngineVersionString() + " (MorixWebRequest/1.0, libcurl/7.51.0-DEV)");
    // Without an upload there is no body to describe, so no type is expected.
    EXPECT_EQ(plain.Header("Content-Type"), "");
}

TEST_F(MorixWebRequestTest, AHandlerHoldingTheContentCompletesWithoutAConnection)
{
    MorixWebRequest* request = Make("/never");
    RecordingDownloadHandler* download = RecordingDownloadHandler::Create();
    // This start result tells the transfer that the handler already holds the content. The request
    // then ends as done with error 0 and no response.
    download->startResult = kWebErrorOKCached;
    request->SetDownloadHandler(download);
    Run(request);
    EXPECT_EQ(request->GetState(), kWebRequestDone);
    EXPECT_EQ(request->GetError(), 0);
    EXPECT_EQ(request->GetResponseCount(), 0u);
    // Completion is still signalled once, so the handler can finish here as it would after a
    // download.
    EXPECT_EQ(download->completed.load(), 1);
    request->Release();
    download->Release();
    EXPECT_TRUE(m_Server.Requests().empty());
}

TEST_F(MorixWebRequestTest, ResponseHeadersAnswerOnlyOnceTheBodyStarted)
{
    MorixWebRequest* request = Make("/slowbody/1.5");
    RecordingDownloadHandler* download = RecordingDownloadHandler::Create();
    request->SetDownloadHandler(download);
    ASSERT_EQ(request->Begin(), 0);
    // Once the server has logged the request, the loop below polls while the body is still being
    // held back.
    ASSERT_TRUE(test::PumpUntil([&] { return m_Server.Requests().size() == 1; }, 30.0));
    // The headers may have arrived; no body byte has.
    while (!request->IsDone() && !download->HasReceivedData())
    {
        String value;
        // The body can start between any two of these calls. The state is therefore read before
        // and after the queries, and a sample counts when no data had arrived at either point;
        // otherwise the headers may rightly be visible.
        const bool before = !download->HasReceivedData();
        const bool found = request->GetResponseHeader(String("X-Slow"), value);
        const size_t keys = request->GetResponseHeaderKeys().size();
        if (before && !download->HasReceivedData() && !request->IsDone())
        {
            EXPECT_FALSE(found);
            EXPECT_EQ(keys, 0u);
        }
        // The loop sleeps without pumping the main thread, so it relies on the transfer moving
        // forward by itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WaitUntilDone(request));
    const dynamic_array<String> keys = request->GetResponseHeaderKeys();
    // The counterpart to the loop: without it, a request that never showed its headers would pass.
    bool sawSlow = false;
    for (const String& key : keys)
        sawSlow = sawSlow || key == "X-Slow";
    EXPECT_TRUE(sawSlow);
    EXPECT_TRUE(download->GetContentType() == "text/plain");
    EXPECT_EQ(download->body, "ab");
    request->Release();
    download->Release();
}

TEST_F(MorixWebRequestTest, TheCreatorsReleaseDuringTheTransferLeavesItToTheTransfer)
{
    const int32_t live = MorixWebRequest::GetLiveRequestCount();
    MorixWebRequest* request = Make("/slowbody/0.5");
    RecordingDownloadHandler* download = RecordingDownloadHandler::Create();
    request->SetDownloadHandler(download);
    ASSERT_EQ(request->Begin(), 0);
    // One reference is the creator's, the other was taken by Begin for the transfer.
    EXPECT_EQ(request->GetRefCount(), 2);
    // The request must not be touched after this line, since the transfer may destroy it at any
    // time. The checks below go through the live count and the handler.
    request->Release();
    EXPECT_EQ(MorixWebRequest::GetLiveRequestCount(), live + 1);
    // The transfer ran to its end and destroyed the request on its worker.
    ASSERT_TRUE(test::PumpUntil([&] { return MorixWebRequest::GetLiveRequestCount() == live; }, 60.0));
    EXPECT_EQ(download->body, "ab");
    EXPECT_EQ(download->completed.load(), 1);
    // The destroyed request gave its reference back. The test's own one is what kept the handler
    // readable until here.
    EXPECT_EQ(download->GetRefCount(), 1);
    download->Release();
}

TEST_F(MorixWebRequestTest, ThreadsCreateBeginAndReleaseWithoutRaces)
{
    const int32_t live = MorixWebRequest::GetLiveRequestCount();
    const std::string url = m_Server.Url("/many");
    std::atomic<int> begun{0};
    auto make = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            MorixWebRequest* request = MorixWebRequest::Create();
            request->SetUrl(String(url.c_str()));
            // Begin gives the transfer its own reference, so the release at the end of the pass
            // does not cut the transfer short.
            if (request->Begin() == 0)
                begun.fetch_add(1);
            // Read what the transfer writes while it runs.
            (void)request->GetState();
            (void)request->GetError();
            (void)request->GetResponseCode();
            request->Release();
        }
    };
    std::thread first(make, 333);
    std::thread second(make, 333);
    // The main thread does its share too: 333 + 333 + 334 is 1000. Neither this call nor the joins
    // pump it, so Begin on the other threads must not wait for the main thread.
    make(334);
    first.join();
    second.join();
    EXPECT_EQ(begun.load(), 1000);
    // The live count is back at its start when the transfers have let go of their requests. The
    // pending count and the server's total are compared after that, not while transfers still run.
    ASSERT_TRUE(test::PumpUntil([&] { return MorixWebRequest::GetLiveRequestCount() == live; }, 300.0));
    EXPECT_EQ(GetPendingWebRequestCount(), 0);
    EXPECT_EQ(m_Server.Requests().size(), 1000u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
