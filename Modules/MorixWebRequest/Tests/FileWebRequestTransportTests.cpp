/*
 * Drives whole requests through the request object, mostly on local files, and checks how they
 * end. Fetch starts a request, runs frames until it is done and copies the outcome out, while a
 * BlockRecorder keeps what was delivered for the test to inspect. MainThreadHandler covers the one
 * step that has to wait for a frame. The last test mixes file and HTTP requests with aborts on
 * three threads. PumpUntil runs frames as it waits and WaitUntil does not, and several tests
 * depend on that difference.
 */
#include "Modules/MorixWebRequest/FileWebRequestTransport.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/MainThread.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Records each block; takes only half of the blocks from takeHalfFrom on, and waits a little
// per block when asked, so that an abort can land in the middle.
class BlockRecorder : public DownloadHandler
{
public:
    static BlockRecorder* Create() { return new (MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(BlockRecorder), 16)) BlockRecorder; }
    size_t OnReceiveData(const void* bytes, size_t count) override
    {
        // Held for the whole call, including the delay, so the block list and the body change
        // together.
        std::lock_guard<std::mutex> lock(mutex);
        blocks.push_back(count);
        body.append(static_cast<const char*>(bytes), count);
        // Counted before the delay and in full even when half is refused. The abort test can
        // therefore see the first bytes while the handler is still busy with their block.
        AddReceivedBytes(count);
        if (blockDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(blockDelayMs));
        // The list already contains this block, so takeHalfFrom = 0 halves the first one: 32768
        // arrive and 16384 are reported as taken. A value of N lets the first N blocks through
        // whole.
        return static_cast<int>(blocks.size()) > takeHalfFrom ? count / 2 : count;
    }
    void OnReceiveContentLength(uint64_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lengths.push_back(length);
    }
    void OnCompleteContent() override { m_Done = true; }
    const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>(body.data()); }
    size_t GetDataCapacity() override { return body.capacity(); }
    size_t GetDataSize() override { return body.size(); }
    float GetProgress() override { return 0.0f; }

    // Guards the lists and the body during the callbacks. The tests read them without it, which is
    // sound only once the request is done.
    std::mutex mutex;
    std::vector<size_t> blocks;
    std::vector<uint64_t> lengths;
    std::string body;
    // This and the delay are read without synchronisation by the callback, so set them before the
    // request begins.
    int takeHalfFrom = 1 << 30;
    int blockDelayMs = 0;
};

// Plain copies, because the request they come from is released before the caller sees them.
struct Outcome
{
    WebError error;
    WebRequestState state;
    int64_t status;
};

// Call it on the main thread, as it runs frames. The caller keeps its reference to the handler and
// can inspect it afterwards; nullptr runs the request without one.
Outcome Fetch(const std::string& url, DownloadHandler* handler, int32_t method = kWebRequestGet)
{
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String(url.c_str()));
    request->SetMethod(method);
    if (handler != nullptr)
        request->SetDownloadHandler(handler);
    // EXPECT and not ASSERT, as the fatal form returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(request->Begin(), 0);
    EXPECT_TRUE(test::PumpUntil([request] { return request->IsDone(); }));
    const Outcome outcome{request->GetError(), request->GetState(), request->GetResponseCode()};
    request->Release();
    return outcome;
}

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    // The fixed seed gives the same bytes on each run, so a delivered body can be compared with a
    // fresh pattern. A shorter pattern is the start of a longer one.
    std::mt19937 random(7);
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

TEST(FileWebRequestTransport, FileUrlsAreRecognisedInAnyCaseAndKeepTheirPathAsWritten)
{
    const struct
    {
        const char* url;
        bool file;
        const char* path;
    } rows[] = {{"file:///tmp/a", true, "/tmp/a"}, {"FILE:///tmp/a", true, "/tmp/a"},
                {"FiLe://C:/x", true, "C:/x"},     {"file://../../x", true, "../../x"},
                {"file:///a%20b", true, "/a%20b"}, {"file:/", false, "file:/"},
                {"http://x/", false, "http://x/"}, {"", false, ""}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(IsFileUrl(String(row.url)), row.file) << row.url;
        EXPECT_TRUE(FileUrlToPath(String(row.url)) == row.path) << row.url;
    }
    // The path takes over the memory label of the URL string it was cut from.
    EXPECT_EQ(FileUrlToPath(String("file:///x", kMemWebRequest)).GetLabel(), kMemWebRequest);
}

TEST(FileWebRequestTransport, ServesFilesInBlocksWithTheirBytes)
{
    test::TempFolder folder;
    const std::string body = Pattern(100000);
    const std::string path = folder.WriteFile("body.bin", body);
    BlockRecorder* handler = BlockRecorder::Create();
    const Outcome outcome = Fetch("FILE://" + path, handler);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.state, kWebRequestDone);
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(handler->lengths, (std::vector<uint64_t>{100000}));
    // 100000 = 3 * 32768 + 1696: three full blocks and the rest. Changing the transport's block
    // size changes this list and the one in the short-take test.
    EXPECT_EQ(handler->blocks, (std::vector<size_t>{32768, 32768, 32768, 1696}));
    EXPECT_TRUE(handler->body == body);
    EXPECT_TRUE(handler->IsDone());
    // The local-file transport leaves the received-data flag alone.
    EXPECT_FALSE(handler->HasReceivedData());
    handler->Release();
}

TEST(FileWebRequestTransport, EmptyMissingAndRefusedFiles)
{
    test::TempFolder folder;
    const std::string empty = folder.WriteFile("empty.bin", "");
    BlockRecorder* handler = BlockRecorder::Create();
    Outcome outcome = Fetch("file://" + empty, handler);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.status, 200);
    // An empty file still announces its length, 0, and succeeds, but no block is delivered.
    EXPECT_EQ(handler->lengths, (std::vector<uint64_t>{0}));
    EXPECT_TRUE(handler->blocks.empty());
    handler->Release();

    outcome = Fetch("file://" + folder.Join("missing.bin"), nullptr);
    EXPECT_EQ(outcome.error, 10);
    EXPECT_EQ(outcome.status, 404);
    // A missing file ends as an HTTP error with status 404, not as a network error like the
    // refused methods below.
    EXPECT_EQ(outcome.state, kWebRequestHttpError);

    // A POST is refused before the file is touched: the watch sees no open.
    const std::string watched = folder.WriteFile("watched.bin", "abc");
    // Non-blocking, so that a read with no event pending fails at once. The loop below takes that
    // failure as proof that nothing was opened; a blocking read would hang there.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Added after the file was written, so the test's own open is not among the events.
    ASSERT_GE(inotify_add_watch(watch, watched.c_str(), IN_OPEN), 0);
    char events[4096];
    for (int32_t method : {kWebRequestPost, kWebRequestPut, kWebRequestHead, kWebRequestCustom})
    {
        outcome = Fetch("file://" + watched, nullptr, method);
        EXPECT_EQ(outcome.error, 36) << method;
        EXPECT_EQ(outcome.state, kWebRequestNetworkError) << method;
        EXPECT_LT(read(watch, events, sizeof(events)), 0) << method;
    }
    // The watch does see the GET's open.
    outcome = Fetch("file://" + watched, nullptr);
    // Without this counter-check, a watch that reports nothing would let the loop above pass for
    // the wrong reason.
    EXPECT_EQ(outcome.error, 0);
    EXPECT_GT(read(watch, events, sizeof(events)), 0);
    close(watch);
}

TEST(FileWebRequestTransport, AHandlerTakingLessEndsTheTransferAtTheNextBlock)
{
    test::TempFolder folder;
    const std::string large = folder.WriteFile("large.bin", Pattern(100000));
    const std::string small = folder.WriteFile("small.bin", Pattern(1000));
    BlockRecorder* handler = BlockRecorder::Create();
    // The first block is already taken short. The transport acts on it only when another block is
    // due: the large file ends with error 17 after one block, while the small one has no next
    // block and succeeds.
    handler->takeHalfFrom = 0;
    Outcome outcome = Fetch("file://" + large, handler);
    EXPECT_EQ(outcome.error, 17);
    EXPECT_EQ(outcome.state, kWebRequestNetworkError);
    EXPECT_EQ(handler->blocks, (std::vector<size_t>{32768}));
    handler->Release();
    // The short block was the last: the transfer had ended.
    handler = BlockRecorder::Create();
    handler->takeHalfFrom = 0;
    outcome = Fetch("file://" + small, handler);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(handler->blocks, (std::vector<size_t>{1000}));
    handler->Release();
}

TEST(FileWebRequestTransport, AnAbortFromTheMainThreadStopsALongRead)
{
    test::TempFolder folder;
    const std::string path = folder.Join("long.bin");
    {
        // 200 MiB without writing them: a sparse file.
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length only; the unwritten range reads as zeros.
        ASSERT_EQ(ftruncate(fd, off_t(200) << 20), 0);
        close(fd);
    }
    BlockRecorder* handler = BlockRecorder::Create();
    // 200 MiB are 6400 blocks of 32768 bytes, so 1 ms each makes the transfer last at least 6.4 s.
    // That leaves time for the abort to land before the end.
    handler->blockDelayMs = 1;
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String(("file://" + path).c_str()));
    request->SetDownloadHandler(handler);
    ASSERT_EQ(request->Begin(), 0);
    // Waits for the first bytes, so the abort hits a read in progress and not a request that has
    // yet to start.
    ASSERT_TRUE(test::PumpUntil([handler] { return handler->GetReceivedBytes() > 0; }));
    request->Abort();
    ASSERT_TRUE(test::PumpUntil([request] { return request->IsDone(); }));
    EXPECT_EQ(request->GetError(), 17);
    EXPECT_EQ(request->GetState(), kWebRequestNetworkError);
    EXPECT_LT(handler->GetReceivedBytes(), uint64_t(200) << 20);
    request->Release();
    handler->Release();
}

// Completes on the main thread.
class MainThreadHandler : public DownloadHandlerBuffer
{
public:
    static MainThreadHandler* Create()
    {
        return new (MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(MainThreadHandler), 16)) MainThreadHandler;
    }
    bool NeedsMainThreadCompletion() override { return true; }
    // Runs before the completion and needs no frame, which is why the test can wait for it without
    // pumping. The flag is atomic because another thread polls it.
    void OnPrepareCompleteContent() override { prepared.store(true); }
    void OnCompleteContent() override
    {
        // Noted before the base class completes the content, so the answer is there by the time
        // the handler counts as done.
        completedOnMainThread.store(CurrentThreadIsMainThread());
        DownloadHandlerBuffer::OnCompleteContent();
    }
    std::atomic<bool> prepared{false};
    std::atomic<bool> completedOnMainThread{false};
};

TEST(WebRequestSteps, AHandlerNeedingTheMainThreadCompletesThereInTheNextFrame)
{
    test::TempFolder folder;
    const std::string path = folder.WriteFile("frame.bin", "frame");
    MainThreadHandler* handler = MainThreadHandler::Create();
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String(("file://" + path).c_str()));
    request->SetDownloadHandler(handler);
    ASSERT_EQ(request->Begin(), 0);
    // Without a frame the request waits for the main thread.
    ASSERT_TRUE(test::WaitUntil([handler] { return handler->prepared.load(); }, 60.0));
    // Gives a completion on the wrong thread time to show up before the next two checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(request->IsDone());
    EXPECT_FALSE(handler->IsDone());
    ASSERT_TRUE(test::PumpUntil([request] { return request->IsDone(); }));
    EXPECT_TRUE(handler->completedOnMainThread.load());
    EXPECT_EQ(request->GetError(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(handler->GetData()), handler->GetDataSize()), "frame");
    request->Release();
    handler->Release();
}

TEST(WebRequestSteps, ThreadsRunFileAndHttpRequestsWithAbortsToExactlyOneEnd)
{
    test::WebTestServer server(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    test::TempFolder folder;
    const std::string file = "file://" + folder.WriteFile("shared.bin", Pattern(70000));
    const std::string http = server.Url("/many");
    // Taken before the threads start, so requests still alive from elsewhere do not upset the
    // comparison at the end.
    const int32_t live = MorixWebRequest::GetLiveRequestCount();
    std::atomic<int> badEnds{0};
    // Starts all its requests before waiting for the first, so that many are in flight at once.
    // Each call has its own generator, as one shared between threads would be a data race.
    auto run = [&](int seed, int count) {
        std::mt19937 random(seed);
        std::vector<MorixWebRequest*> requests;
        std::vector<DownloadHandlerBuffer*> handlers;
        for (int i = 0; i < count; ++i)
        {
            MorixWebRequest* request = MorixWebRequest::Create();
            request->SetUrl(String((random() % 2 == 0 ? file : http).c_str()));
            DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
            request->SetDownloadHandler(handler);
            request->Begin();
            // About one request in four is aborted right after its start, wherever it happens to
            // be by then.
            if (random() % 4 == 0)
                request->Abort();
            requests.push_back(request);
            handlers.push_back(handler);
        }
        for (size_t i = 0; i < requests.size(); ++i)
        {
            MorixWebRequest* request = requests[i];
            // Only the main thread runs frames; the others wait for the worker side.
            if (!test::WaitUntil([request] { return request->IsDone(); }, 120.0))
                badEnds.fetch_add(1);
            const WebRequestState state = request->GetState();
            const WebError error = request->GetError();
            // An abort can come too late, so an aborted request may also end as done. What must
            // not occur is a mix, such as a done state with error 17.
            const bool consistent = (state == kWebRequestDone && error < 2) || (state == kWebRequestNetworkError && error == 17);
            if (!consistent)
            {
                badEnds.fetch_add(1);
                ADD_FAILURE() << "request " << i << " of thread " << seed << " ended in state " << int(state) << " with error "
                              << int(error) << " (" << request->GetUrl().c_str() << ")";
            }
            request->Release();
            handlers[i]->Release();
        }
    };
    std::thread first(run, 1, 167);
    std::thread second(run, 2, 167);
    // The third batch runs on the main thread beside the other two, 167 + 167 + 166 = 500 requests
    // in all.
    run(3, 166);
    // The threads use this function's locals by reference, so both must end before the counter is
    // read and the locals go away.
    first.join();
    second.join();
    EXPECT_EQ(badEnds.load(), 0);
    // Waits with frames until the live count is back at its starting value, which shows that no
    // request was left behind.
    ASSERT_TRUE(test::PumpUntil([&] { return MorixWebRequest::GetLiveRequestCount() == live; }, 120.0));
    EXPECT_EQ(GetPendingWebRequestCount(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
