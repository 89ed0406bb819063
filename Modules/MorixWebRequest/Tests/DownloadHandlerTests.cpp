/*
 * Checks the handlers that hold a request's body in memory, mostly by calling them directly with
 * no request running. The download tests play the transport's part: they announce a length,
 * deliver blocks, complete, and compare capacity, progress and bytes with worked numbers.
 * SizedHandler stands in where only a reported size matters, so limits of 2 GiB and more need no
 * such storage. The upload tests move one read position through Read, GetNextBlock, Advance and
 * Rewind, and the last test sends one body through two real requests. Handlers are reference
 * counted, so a test gives up its reference with Release.
 */
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Modules/MorixWebRequest/UploadHandler.h"
#include "Modules/MorixWebRequest/WebRequestHeaders.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The process's peak resident size in bytes (VmHWM).
size_t PeakResidentBytes()
{
    // Relies on Linux's proc file system. A result of 0 means that the status file could not be
    // opened or has no such line.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        // With position 0, rfind tries only the start of the line, so this is a prefix test. The
        // rest looks like "  1234 kB": stoull skips the blanks and stops at the unit, and 1234
        // becomes 1234 * 1024 = 1263616 bytes.
        if (line.rfind("VmHWM:", 0) == 0)
            return static_cast<size_t>(std::stoull(line.substr(6))) * 1024;
    }
    return 0;
}

// A handler that only reports a size, for the byte-array and time estimate rules.
class SizedHandler : public DownloadHandler
{
public:
    // The caller gets the first reference and gives it up with Release(). The data pointer is
    // kept, not copied, so the bytes must outlive the use of the handler.
    static SizedHandler* Create(size_t size, const uint8_t* data)
    {
        SizedHandler* handler = new (MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(SizedHandler), 16)) SizedHandler;
        handler->m_FakeSize = size;
        handler->m_FakeData = data;
        return handler;
    }
    // Only counts the bytes. The pointer is not looked at, so a test can pass nullptr with a
    // non-zero count.
    size_t OnReceiveData(const void*, size_t count) override
    {
        AddReceivedBytes(count);
        return count;
    }
    void OnReceiveContentLength(uint64_t) override {}
    void OnCompleteContent() override {}
    const uint8_t* GetData() override { return m_FakeData; }
    size_t GetDataCapacity() override { return m_FakeSize; }
    size_t GetDataSize() override { return m_FakeSize; }
    float GetProgress() override { return 0.0f; }

    // Size and pointer are independent: a row may claim 2147483647 bytes over a 4-byte array. Use
    // such a handler only where the bytes are not read up to this size.
    size_t m_FakeSize = 0;
    const uint8_t* m_FakeData = nullptr;
};

TEST(DownloadHandler, ProgressOfAHandlerHoldingItsBody)
{
    struct Row
    {
        bool done;
        uint64_t held;
        uint64_t expected;
        float progress;
    };
    // Done wins over the numbers: 1 of 1000 held still gives 1 once done. An expected length of 0
    // gives 0 instead of a division by zero, and 150 held of 100 is capped at 1.
    const Row rows[] = {{true, 0, 0, 1.0f},      {false, 5, 0, 0.0f},        {false, 500, 1000, 0.5f},
                        {false, 150, 100, 1.0f}, {false, 1, 3, 1.0f / 3.0f}, {true, 1, 1000, 1.0f}};
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(ComputeDownloadProgress(row.done, row.held, row.expected), row.progress) << row.held << "/" << row.expected;
}

TEST(DownloadHandler, StartsWithOneReferenceAndTakesTheFirstContentType)
{
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
    EXPECT_EQ(handler->GetRefCount(), 1);
    EXPECT_FALSE(handler->HasReceivedData());
    EXPECT_FALSE(handler->IsDone());
    EXPECT_EQ(handler->GetReceivedBytes(), 0u);
    EXPECT_EQ(handler->GetStartTime(), 0.0);
    EXPECT_TRUE(handler->GetContentType().empty());
    EXPECT_EQ(handler->OnStartTransfer(), 0);
    const double firstStart = handler->GetStartTime();
    // The second start must replace the first start time, not keep it. The sleep is 20 ms and the
    // check asks for more than 10 ms, which leaves room for a coarse clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handler->OnStartTransfer(), 0);
    EXPECT_GT(handler->GetStartTime(), firstStart + 0.01);

    WebRequestHeaders headers;
    // The two lines differ in case but must count as the same header, with their values joined by
    // a comma in the order they arrived.
    headers.ParseText("HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\nContent-Type: charset=utf-8\r\n");
    handler->SetContentTypeFromHeaders(headers);
    EXPECT_TRUE(handler->GetContentType() == "text/plain,charset=utf-8");
    // Without the header the type stays.
    handler->SetContentTypeFromHeaders(WebRequestHeaders());
    EXPECT_TRUE(handler->GetContentType() == "text/plain,charset=utf-8");
    // The reference from creation and this one need two Releases. The handler must not be used
    // after the second.
    handler->AddRef();
    EXPECT_EQ(handler->GetRefCount(), 2);
    handler->Release();
    handler->Release();
}

TEST(DownloadHandlerBuffer, GrowsAndReportsProgressAsTheRowsSay)
{
    // The filler is not zero, so the memcmp below would fail on storage that was only cleared and
    // not written.
    const std::vector<uint8_t> bytes(1000, 0x5a);
    {
        // Announced and delivered: one reservation, no growth.
        DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
        handler->OnReceiveContentLength(1000);
        EXPECT_EQ(handler->GetDataCapacity(), 1000u);
        // Kept to compare after the second block: an equal pointer shows that the body was not
        // moved while it filled the reservation.
        const uint8_t* storage = handler->GetData();
        EXPECT_EQ(handler->OnReceiveData(bytes.data(), 500), 500u);
        EXPECT_FLOAT_EQ(handler->GetProgress(), 0.5f);
        EXPECT_EQ(handler->OnReceiveData(bytes.data(), 500), 500u);
        EXPECT_EQ(handler->GetDataCapacity(), 1000u);
        EXPECT_EQ(handler->GetData(), storage);
        EXPECT_FALSE(handler->IsDone());
        handler->OnCompleteContent();
        EXPECT_TRUE(handler->IsDone());
        EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
        EXPECT_EQ(handler->GetReceivedBytes(), 1000u);
        EXPECT_EQ(std::memcmp(handler->GetData(), bytes.data(), 1000), 0);
        // The buffer's data size equals what it received: nothing is missing.
        EXPECT_EQ(handler->GetEstimatedTimeRemaining(), 0.0);
        handler->Release();
    }
    {
        // Announced 100, delivered 150: the overflowing block doubles the capacity.
        DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
        handler->OnReceiveContentLength(100);
        EXPECT_EQ(handler->OnReceiveData(bytes.data(), 100), 100u);
        EXPECT_EQ(handler->GetDataCapacity(), 100u);
        EXPECT_EQ(handler->OnReceiveData(bytes.data(), 50), 50u);
        // 100 held and 50 more need 150, and twice the old capacity, 200, covers that. The
        // progress below is then 150 / 200 = 0.75, so it follows the grown capacity and not the
        // announced 100, which would give 1.
        EXPECT_EQ(handler->GetDataCapacity(), 200u);
        EXPECT_FLOAT_EQ(handler->GetProgress(), 0.75f);
        // A block past twice the capacity takes what it needs.
        EXPECT_EQ(handler->OnReceiveData(bytes.data(), 1000), 1000u);
        // 150 held and 1000 more need 1150. Doubling 200 gives only 400, so the capacity becomes
        // exactly the need.
        EXPECT_EQ(handler->GetDataCapacity(), 1150u);
        handler->Release();
    }
    {
        // Unannounced: one block of 10 fills a capacity of 10.
        DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
        EXPECT_EQ(handler->OnReceiveData(bytes.data(), 10), 10u);
        EXPECT_EQ(handler->GetDataCapacity(), 10u);
        // A full buffer reports 1 although the body is not complete, so a progress of 1 must not
        // be taken for the end. IsDone() tells that.
        EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
        EXPECT_FALSE(handler->IsDone());
        handler->Release();
    }
    {
        // Empty: no storage, progress 0 until complete.
        DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
        EXPECT_EQ(handler->GetData(), nullptr);
        EXPECT_EQ(handler->GetDataSize(), 0u);
        EXPECT_FLOAT_EQ(handler->GetProgress(), 0.0f);
        DownloadHandlerBytes read;
        // An empty body is a valid result of length 0, not an error, even though there is no
        // storage to point at.
        EXPECT_EQ(GetDownloadHandlerBytes(handler, read), DownloadHandlerBytesResult::kOK);
        EXPECT_EQ(read.length, 0);
        handler->OnCompleteContent();
        EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
        handler->Release();
    }
    {
        // A reservation never lowers the capacity.
        DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateWithCapacity(64);
        EXPECT_EQ(handler->GetDataCapacity(), 64u);
        handler->OnReceiveContentLength(16);
        EXPECT_EQ(handler->GetDataCapacity(), 64u);
        handler->Release();
    }
}

TEST(DownloadHandlerBuffer, AHugeAnnouncedLengthReservesNoMoreThanTheCap)
{
    // The peak does not fall when memory is freed, so the growth across the loop shows the largest
    // reservation even after each handler is released.
    const size_t peakBefore = PeakResidentBytes();
    // Tries 1 TiB, 1 GiB and one byte more than the cap, so both absurd lengths and the exact edge
    // are covered.
    for (uint64_t announced : {uint64_t(1) << 40, uint64_t(1) << 30, uint64_t(DownloadHandlerBuffer::kMaxReservation) + 1})
    {
        DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
        handler->OnReceiveContentLength(announced);
        // Only the reservation is capped. The announced length is kept in full, as the progress
        // needs it: 10 bytes of 1 GiB must not look like 10 bytes of the cap.
        EXPECT_LE(handler->GetDataCapacity(), DownloadHandlerBuffer::kMaxReservation) << announced;
        EXPECT_EQ(handler->GetAnnouncedLength(), announced);
        EXPECT_EQ(handler->OnReceiveData("0123456789", 10), 10u);
        // The progress is still measured against the announced length.
        EXPECT_FLOAT_EQ(handler->GetProgress(), 10.0f / static_cast<float>(announced)) << announced;
        handler->Release();
    }
    // Allows 80 MiB of growth for all three rounds together. A reservation of the full 1 GiB that
    // was also written to would go far past it.
    EXPECT_LT(PeakResidentBytes() - peakBefore, size_t(80) << 20);
}

TEST(DownloadHandlerBuffer, ABlockThatCannotBeStoredIsRefusedAndTheBodyKept)
{
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
    EXPECT_EQ(handler->OnReceiveData("abc", 3), 3u);
    // No allocator gives 64 TiB; the pointer is never read past what it holds, as the
    // allocation is refused first.
    EXPECT_EQ(handler->OnReceiveData("x", size_t(1) << 46), 0u);
    // With 3 bytes held, a plain sum of held and new bytes would wrap round to 2 and seem to fit.
    // The block must be refused all the same, and a return of 0 is how the caller learns of it.
    EXPECT_EQ(handler->OnReceiveData("x", std::numeric_limits<size_t>::max()), 0u);
    EXPECT_EQ(handler->GetDataSize(), 3u);
    EXPECT_EQ(std::memcmp(handler->GetData(), "abc", 3), 0);
    EXPECT_EQ(handler->GetReceivedBytes(), 3u);
    EXPECT_FALSE(handler->IsDone());
    handler->Release();
}

TEST(DownloadHandler, TheTimeEstimateWaitsForTheFirstByte)
{
    SizedHandler* handler = SizedHandler::Create(100, nullptr);
    handler->OnStartTransfer();
    // With nothing received there is no rate to divide by, so the estimate is positive infinity,
    // not 0, which would read as finished.
    EXPECT_TRUE(std::isinf(handler->GetEstimatedTimeRemaining()));
    EXPECT_GT(handler->GetEstimatedTimeRemaining(), 0.0);
    handler->OnReceiveData(nullptr, 50);
    const double remaining = handler->GetEstimatedTimeRemaining();
    EXPECT_TRUE(std::isfinite(remaining));
    // 50 missing at 50 per at least 0.1 s: at most 0.1 s.
    EXPECT_GT(remaining, 0.0);
    handler->OnReceiveData(nullptr, 50);
    EXPECT_EQ(handler->GetEstimatedTimeRemaining(), 0.0);
    // More received than held: nothing missing.
    handler->OnReceiveData(nullptr, 50);
    // 150 received against a size of 100 would wrap to a huge number if subtracted as unsigned
    // values. The missing part must count as 0.
    EXPECT_EQ(handler->GetEstimatedTimeRemaining(), 0.0);
    handler->Release();
}

TEST(DownloadHandler, TheByteArrayReadRefusesGoneHandlersAndBodiesPastTheManagedLimit)
{
    DownloadHandlerBytes read;
    EXPECT_EQ(GetDownloadHandlerBytes(nullptr, read), DownloadHandlerBytesResult::kDestroyed);
    EXPECT_STREQ(kDownloadHandlerDestroyedMessage, "DownloadHandler has already been destroyed");
    static const uint8_t body[4] = {1, 2, 3, 4};
    struct Row
    {
        size_t size;
        const uint8_t* data;
        DownloadHandlerBytesResult result;
        int32_t length;
    };
    // The limit is the largest int32_t, 2147483647, and one byte more is refused. The last row
    // would shrink to 4 if it were narrowed to 32 bits before the check, and would then pass as a
    // small body. A null pointer gives an empty result whatever size is reported.
    const Row rows[] = {
        {4, body, DownloadHandlerBytesResult::kOK, 4},
        {4, nullptr, DownloadHandlerBytesResult::kOK, 0},
        {2147483647u, body, DownloadHandlerBytesResult::kOK, 2147483647},
        {2147483648u, body, DownloadHandlerBytesResult::kTooLarge, 0},
        {(size_t(1) << 32) + 4, body, DownloadHandlerBytesResult::kTooLarge, 0},
    };
    for (const Row& row : rows)
    {
        SizedHandler* handler = SizedHandler::Create(row.size, row.data);
        // The same result object serves all the rows, so a refusal has to reset it: the row before
        // the first refusal leaves a length of 2147483647 behind.
        EXPECT_EQ(GetDownloadHandlerBytes(handler, read), row.result) << row.size;
        EXPECT_EQ(read.length, row.length) << row.size;
        handler->Release();
    }
    EXPECT_TRUE(FormatDownloadHandlerTooLargeMessage(2147483648u) ==
                "DownloadHandler data of 2147483648 bytes is too large for a managed byte array");
}

TEST(UploadHandlerRaw, ReadsItsBodyAsTheRowsSay)
{
    UploadHandlerRaw* empty = UploadHandlerRaw::CreateFromArray(dynamic_array<uint8_t>(kMemWebRequest));
    char destination[16];
    // An empty body answers 4294967295, unlike a body that has been read to its end, which answers
    // 0 in the loop below. Callers have to tell the two apart.
    EXPECT_EQ(empty->Read(destination, 1, 4), 4294967295u);
    EXPECT_EQ(empty->GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(empty->GetProgress(), 1.0f);
    EXPECT_EQ(empty->GetData(), nullptr);
    // Starts at 7 so that the check for 0 proves that the call writes the count even when it
    // returns no block.
    size_t count = 7;
    EXPECT_EQ(empty->GetNextBlock(count), nullptr);
    EXPECT_EQ(count, 0u);
    empty->Release();

    UploadHandlerRaw* zero = UploadHandlerRaw::CreateFromBytes(nullptr, 0);
    // No bytes at all still make a handler, one that behaves like the empty array above.
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->Read(destination, 1, 4), 4294967295u);
    zero->Release();

    const char text[] = "0123456789";
    UploadHandlerRaw* handler = UploadHandlerRaw::CreateFromBytes(text, 10);
    EXPECT_EQ(handler->GetRefCount(), 1);
    // A different address shows that the bytes were copied, so the caller's array may go away
    // after creation.
    EXPECT_NE(static_cast<const void*>(handler->GetData()), static_cast<const void*>(text));
    std::string sent;
    // Ten bytes in reads of up to four give "0123", "4567" and "89". Reading past the end gives 0
    // each time and leaves the position where it is.
    const size_t expected[] = {4, 4, 2, 0, 0};
    for (int i = 0; i < 5; ++i)
    {
        const size_t read = handler->Read(destination, 1, 4);
        EXPECT_EQ(read, expected[i]) << i;
        // Appends only what was read: after the third read, the destination still holds two bytes
        // of the second one behind "89".
        sent.append(destination, read);
        if (i == 1)
        {
            EXPECT_FLOAT_EQ(handler->GetProgress(), 0.8f);
        }
    }
    EXPECT_EQ(sent, "0123456789");
    EXPECT_EQ(handler->GetBytesSent(), 10u);
    EXPECT_EQ(handler->GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    handler->Rewind();
    EXPECT_EQ(handler->GetRemaining(), 10u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.0f);
    // size × count past the rest reads the rest; a huge product does not wrap.
    EXPECT_EQ(handler->Read(destination, 3, 2), 6u);
    // The read before took 6 of the 10 bytes, so 4 are left. They fit the 16-byte destination
    // although the request asks for far more.
    EXPECT_EQ(handler->Read(destination, std::numeric_limits<size_t>::max(), 2), 4u);
    handler->Rewind();
    // Returns the whole rest in place without moving the position. Only Advance moves it, so a
    // sender can take part of a block and ask again.
    const uint8_t* block = handler->GetNextBlock(count);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(std::memcmp(block, text, 10), 0);
    handler->Advance(3);
    block = handler->GetNextBlock(count);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(*block, '3');
    // The progress is not capped.
    handler->Advance(10);
    // The position is now 3 + 10 = 13 of 10, hence 1.3. What remains must still be 0 and not a
    // wrapped 10 - 13.
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.3f);
    EXPECT_EQ(handler->GetRemaining(), 0u);
    handler->Release();
}

TEST(UploadHandlerRaw, OneHandlerServesSeveralRequestsInTurn)
{
    test::WebTestServer server(MORIX_WEB_TEST_SERVER_SCRIPT);
    ASSERT_TRUE(server.IsRunning());
    // The test holds its own reference across both rounds, so releasing a request does not end the
    // body that the next one needs.
    UploadHandlerRaw* body = UploadHandlerRaw::CreateFromBytes("payload", 7);
    for (int i = 0; i < 2; ++i)
    {
        MorixWebRequest* request = MorixWebRequest::Create();
        request->SetUrl(String(server.Url("/upload/" + std::to_string(i)).c_str()));
        request->SetMethod(kWebRequestPut);
        // The loop does not rewind the body itself. The second upload can be 7 bytes again only if
        // the position is set back on the way to sending it.
        request->SetUploadHandler(body);
        DownloadHandlerBuffer* download = DownloadHandlerBuffer::CreateForEngine();
        request->SetDownloadHandler(download);
        ASSERT_EQ(request->Begin(), 0);
        ASSERT_TRUE(test::PumpUntil([request] { return request->IsDone(); }, 60.0));
        EXPECT_EQ(request->GetError(), 0);
        EXPECT_EQ(request->GetUploadedBytes(), 7u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(download->GetData()), download->GetDataSize()), "ok");
        EXPECT_TRUE(download->IsDone());
        request->Release();
        // Released after the last look at its data and after the request, which was given the same
        // handler.
        download->Release();
    }
    body->Release();
    // Asked for only after both requests are done. Checking what the server received proves that
    // the body was sent whole twice, which the client's own byte count could not show.
    const std::vector<test::RecordedRequest> recorded = server.Requests();
    ASSERT_EQ(recorded.size(), 2u);
    for (const test::RecordedRequest& request : recorded)
    {
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.body, "payload");
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
