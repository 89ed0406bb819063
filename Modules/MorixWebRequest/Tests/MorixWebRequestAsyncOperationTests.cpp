/*
 * Drives the operation object that scripting receives for a web request, once through a whole
 * transfer from a test server and once by feeding the attached handlers by hand. The operation and
 * the request refer to each other: the request drops its side when the completion runs on the main
 * thread, the operation when its last reference goes. The tests therefore pump the main thread and
 * follow reference counts and the live request count to see who keeps whom alive.
 */
#include "Modules/MorixWebRequest/MorixWebRequestAsyncOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Modules/MorixWebRequest/UploadHandler.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::atomic<int> s_Completions{0};
void CountCompletion(void*) { s_Completions.fetch_add(1); }
// Without a target the callback itself is never called; its clean-up runs at completion.
void NoTarget(Object*, void*) {}

TEST(MorixWebRequestAsyncOperation, AnOperationWithoutHandlersReadsZeroThenOneAndCompletesOnTheMainThread)
{
    test::WebTestServer server(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    // The lifetime checks at the end are relative to this count, so requests alive before the test
    // do not disturb them.
    const int32_t live = MorixWebRequest::GetLiveRequestCount();
    MorixWebRequest* request = MorixWebRequest::Create();
    // The checks for not done and for progress 0 need a transfer that is still running, hence a
    // slow path.
    request->SetUrl(String(server.Url("/slowbody/1").c_str()));
    String message;
    MorixWebRequestAsyncOperation* operation = BeginWebRequestFromScripting(request, message);
    ASSERT_NE(operation, nullptr);
    EXPECT_TRUE(message.empty());
    // The caller's reference and the request's.
    EXPECT_EQ(operation->GetReferenceCount(), 2);
    s_Completions = 0;
    operation->SetCompletionCallback(&NoTarget, nullptr, nullptr, &CountCompletion);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 0.0f);
    // Done, and its completion waits for the main thread's callbacks.
    ASSERT_TRUE(test::WaitUntil([request] { return request->IsDone(); }, 60.0));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    // Pumping runs the queued completion; the request then gives up its reference, 2 to 1.
    ASSERT_TRUE(test::PumpUntil([operation] { return operation->GetReferenceCount() == 1; }));
    EXPECT_EQ(s_Completions.load(), 1);

    // Once sent, the scripting begin refuses with the text scripts see.
    MorixWebRequestAsyncOperation* second = BeginWebRequestFromScripting(request, message);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(message == "MorixWebRequest has already been sent; cannot begin sending the request again");
    request->Release();
    // The operation keeps the request until it goes.
    EXPECT_EQ(MorixWebRequest::GetLiveRequestCount(), live + 1);
    // The creator's reference to the request is already gone, so this release ends both objects.
    operation->Release();
    EXPECT_EQ(MorixWebRequest::GetLiveRequestCount(), live);
}

TEST(MorixWebRequestAsyncOperation, ProgressIsTheMeanOfTheAttachedHandlersWithinZeroAndOne)
{
    MorixWebRequest* request = MorixWebRequest::Create();
    // Creating the operation directly takes a reference to the request, 1 to 2, but sends nothing,
    // so handlers can still be attached.
    MorixWebRequestAsyncOperation* operation = MorixWebRequestAsyncOperation::Create(request);
    EXPECT_EQ(request->GetRefCount(), 2);
    EXPECT_EQ(operation->GetProgress(), 0.0f);
    UploadHandlerRaw* upload = UploadHandlerRaw::CreateFromBytes("0123456789", 10);
    request->SetUploadHandler(upload);
    // Upload 0 of 10 alone: 0.
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.0f);
    char buffer[10];
    // Takes 5 of the 10 bytes; with the upload as the sole handler the mean is 5 / 10.
    upload->Read(buffer, 1, 5);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.5f);
    DownloadHandlerBuffer* download = DownloadHandlerBuffer::CreateForEngine();
    request->SetDownloadHandler(download);
    download->OnReceiveContentLength(4);
    download->OnReceiveData("ab", 2);
    // (0.5 + 0.5) / 2.
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.5f);
    // The remaining halves bring both handlers to 1, and (1 + 1) / 2 is 1. The request was never
    // begun, so a full progress does not make the operation done.
    upload->Read(buffer, 1, 5);
    download->OnReceiveData("cd", 2);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_FALSE(operation->IsDone());
    operation->Release();
    EXPECT_EQ(request->GetRefCount(), 1);
    request->Release();
    upload->Release();
    download->Release();
}

TEST(MorixWebRequestAsyncOperation, AFailedBeginDropsTheOperation)
{
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String("http://127.0.0.1:1/"));
    // Begun directly, so the scripting begin below is the second one and must return null with a
    // message.
    ASSERT_EQ(request->Begin(), 0);
    String message;
    EXPECT_EQ(BeginWebRequestFromScripting(request, message), nullptr);
    EXPECT_TRUE(message == "MorixWebRequest has already been sent; cannot begin sending the request again");
    ASSERT_TRUE(test::PumpUntil([request] { return request->IsDone(); }));
    EXPECT_EQ(request->GetError(), 8);
    request->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
