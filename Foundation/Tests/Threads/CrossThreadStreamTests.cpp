/*
 * Exercises a byte stream between one writing and one reading thread: items are allocated in the
 * buffer, become visible on submit and give their room back on release. The tests cover a fixed
 * ring, a growable recording that is replayed, and a chain of blocks. Both sides compute item
 * positions from size and alignment, so they must ask for the same sequence. Sleeping is observed
 * through hooks with process-wide counters, which are reset before the threads of a test start.
 * The random exchanges run under a watchdog, because a deadlocked pair of threads could not be
 * joined.
 */
#include "Foundation/Threads/CrossThreadStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Turns an item pointer into its distance from the buffer start. The pointer must come from the
// current buffer: a null from a refused allocation would give a meaningless number, and so would a
// pointer from before a growth that moved the buffer.
size_t OffsetIn(const CrossThreadStream& stream, const void* pointer)
{
    return static_cast<size_t>(static_cast<const uint8_t*>(pointer) - stream.GetReadBuffer());
}

// Fills a vector with repeatable xorshift bytes, so a misplaced or repeated block is very likely
// to differ from what is expected. The same seed gives the same bytes.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // Xorshift can never leave a state of zero; the added 1 makes seed 0 start from 1.
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return bytes;
}

// Wait hooks take no user data: each test that needs them uses these process-wide records.
std::atomic<int> s_ReaderSleeps{0};
std::atomic<int> s_WriterSleeps{0};
std::atomic<bool> s_ReaderAsleep{false};
std::atomic<bool> s_WriterAsleep{false};

// Called with true when the reader goes to sleep and with false when it wakes. The sleep is
// counted before the flag is set, so a thread that sees the flag raised also sees the sleep in the
// counter.
void ReaderHook(bool sleeping)
{
    if (sleeping)
        s_ReaderSleeps.fetch_add(1);
    s_ReaderAsleep.store(sleeping);
}

void WriterHook(bool sleeping)
{
    if (sleeping)
        s_WriterSleeps.fetch_add(1);
    s_WriterAsleep.store(sleeping);
}

// Call this before starting any thread that can trigger the hooks; a flag left raised by an
// earlier test would let WaitUntil return at once.
void ResetHookRecords()
{
    s_ReaderSleeps = 0;
    s_WriterSleeps = 0;
    s_ReaderAsleep = false;
    s_WriterAsleep = false;
}

// Polls without a time limit, so it returns only if the other side really goes to sleep.
void WaitUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// Derives from the stream to reach its members and exposes just their addresses.
class LayoutProbe : public CrossThreadStream
{
public:
    LayoutProbe() : CrossThreadStream(kModeRing, 256, kMemDefault) {}
    uintptr_t ReaderLine() const { return reinterpret_cast<uintptr_t>(&m_Reader); }
    uintptr_t WriterLine() const { return reinterpret_cast<uintptr_t>(&m_Writer); }
    uintptr_t ReadTotalLine() const { return reinterpret_cast<uintptr_t>(&m_PublishedReadTotal); }
    uintptr_t WriteTotalLine() const { return reinterpret_cast<uintptr_t>(&m_PublishedWriteTotal); }
};

TEST(CrossThreadStream, SidesAndTotalsSitOnSeparateCacheLines)
{
    LayoutProbe stream;
    // Sharing a 64-byte line would make each side's writes evict the line the other side is using,
    // so all four addresses must be multiples of 64 and at least 64 apart.
    const uintptr_t lines[] = {stream.ReaderLine(), stream.WriterLine(), stream.ReadTotalLine(), stream.WriteTotalLine()};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(lines[i] % 64, 0u) << i;
        // The addresses are unsigned, so the smaller is subtracted from the larger; the other way
        // round the difference would wrap to a huge value and pass by mistake.
        for (int j = i + 1; j < 4; ++j)
            EXPECT_GE(lines[i] > lines[j] ? lines[i] - lines[j] : lines[j] - lines[i], 64u) << i << " and " << j;
    }
}

TEST(CrossThreadStream, ItemsArePaddedToFourBytesOrTheirAlignment)
{
    CrossThreadStream stream(CrossThreadStream::kModeRing, 256, kMemDefault);
    // The 1-byte item takes 4 bytes, so the next starts at 4. Its 6 bytes take 8 and end at 12,
    // which alignment 16 raises to 16. That item ends at 32, and the 8-byte one at 40.
    EXPECT_EQ(OffsetIn(stream, stream.WriteAllocate(1, 1)), 0u);
    EXPECT_EQ(OffsetIn(stream, stream.WriteAllocate(6, 2)), 4u);
    EXPECT_EQ(OffsetIn(stream, stream.WriteAllocate(16, 16)), 16u);
    EXPECT_EQ(OffsetIn(stream, stream.WriteAllocate(8, 8)), 32u);
    EXPECT_EQ(OffsetIn(stream, stream.WriteAllocate(4, 4)), 40u);
    stream.WriteSubmitData();
    EXPECT_TRUE(stream.HasDataToRead());
    // The reader places the same items at the same offsets.
    EXPECT_EQ(OffsetIn(stream, stream.ReadBytes(1, 1)), 0u);
    EXPECT_EQ(OffsetIn(stream, stream.ReadBytes(6, 2)), 4u);
    EXPECT_EQ(OffsetIn(stream, stream.ReadBytes(16, 16)), 16u);
    EXPECT_EQ(OffsetIn(stream, stream.ReadBytes(8, 8)), 32u);
    EXPECT_EQ(OffsetIn(stream, stream.ReadBytes(4, 4)), 40u);
    uint32_t consumed = 0;
    EXPECT_FALSE(stream.HasDataToRead(&consumed));
    // The total includes padding: the last item starts at 40 and takes 4 bytes, although the items
    // themselves add up to only 35.
    EXPECT_EQ(consumed, 44u);
}

TEST(CrossThreadStream, ItemEndingAtTheBufferEndFitsAndOneByteMoreRestartsAtZero)
{
    CrossThreadStream stream(CrossThreadStream::kModeRing, 64, kMemDefault);
    // The chunk size is half the buffer size.
    ASSERT_EQ(stream.GetChunkSize(), 32u);
    EXPECT_EQ(OffsetIn(stream, stream.WriteAllocate(48, 4)), 0u);
    stream.WriteSubmitData();
    EXPECT_EQ(OffsetIn(stream, stream.ReadBytes(48, 4)), 0u);
    stream.ReadReleaseData();

    EXPECT_EQ(OffsetIn(stream, stream.WriteAllocate(16, 4)), 48u) << "ends exactly at the buffer size";
    stream.WriteSubmitData();
    EXPECT_EQ(OffsetIn(stream, stream.ReadBytes(16, 4)), 48u);
    stream.ReadReleaseData();

    // Now at 64 == the end: any item restarts at 0 on both sides.
    EXPECT_EQ(OffsetIn(stream, stream.WriteAllocate(40, 4)), 0u);
    stream.WriteSubmitData();
    EXPECT_EQ(OffsetIn(stream, stream.ReadBytes(40, 4)), 0u);
    stream.ReadReleaseData();
    // 40 + 28 = 68 > 64: one block too many restarts at 0 and skips the rest.
    void* wrapped = stream.WriteAllocate(25, 4);
    EXPECT_EQ(OffsetIn(stream, wrapped), 0u);
    std::memset(wrapped, 0x5A, 25);
    stream.WriteSubmitData();
    const uint8_t* read = static_cast<const uint8_t*>(stream.ReadBytes(25, 4));
    EXPECT_EQ(OffsetIn(stream, read), 0u);
    EXPECT_EQ(read[24], 0x5A);
    stream.ReadReleaseData();
    uint32_t consumed = 0;
    EXPECT_FALSE(stream.HasDataToRead(&consumed));
    // Skipped bytes count as consumed. The first lap is 48 + 16, the second is 40 plus the 24
    // skipped, and the wrapped item adds 28, which makes 156.
    EXPECT_EQ(consumed, 128u + 28u) << "two laps of 64 plus the wrapped item";
}

TEST(CrossThreadStream, ItemLargerThanTheRingIsRefusedWithoutWaiting)
{
    CrossThreadStream stream(CrossThreadStream::kModeRing, 64, kMemDefault);
    test::LogCapture capture;
    EXPECT_EQ(stream.WriteAllocate(65, 4), nullptr);
    // This size is 16 below two to the thirty-second, so adding it to an offset of 16 or more in
    // 32 bits would wrap to a small number that seems to fit.
    EXPECT_EQ(stream.WriteAllocate(0xFFFFFFF0u, 4), nullptr);
    // No submit could ever satisfy a read of 100 bytes from a ring of 64, so it must be refused at
    // once and not put the reader to sleep. Each of the three refusals logs one record.
    EXPECT_EQ(stream.ReadBytes(100, 4), nullptr);
    EXPECT_EQ(capture.Records().size(), 3u);
    // The stream still works afterwards.
    stream.WriteValue<uint32_t>(7);
    stream.WriteSubmitData();
    EXPECT_EQ(stream.ReadValue<uint32_t>(), 7u);
}

TEST(CrossThreadStream, GrowableStreamGrowsTo4096ThenDoublesOrJumpsToTheItem)
{
    CrossThreadStream stream(CrossThreadStream::kModeGrowable, 0, kMemDefault);
    EXPECT_EQ(stream.GetCurrentSize(), 0u);
    stream.WriteValue<uint32_t>(0xA1);
    // Capacity is read back through the chunk size, which is half of it.
    EXPECT_EQ(stream.GetChunkSize(), 4096u / 2);
    EXPECT_EQ(stream.GetCurrentSize(), 4u);
    const std::vector<uint8_t> block = Pattern(4096, 1);
    // The item starts at 4 and ends at 4100, just past 4096, so the buffer doubles to 8192. The
    // data is copied in right away, because a later allocation may move the buffer.
    std::memcpy(stream.WriteAllocate(4096, 4), block.data(), block.size());
    EXPECT_EQ(stream.GetChunkSize(), 8192u / 2);
    const std::vector<uint8_t> big = Pattern(30000, 2);
    std::memcpy(stream.WriteAllocate(30000, 16), big.data(), big.size());
    // 4100 aligned to 16 is 4112; the item ends at 34112, beyond twice 8192.
    EXPECT_EQ(stream.GetChunkSize(), 34112u / 2);
    stream.WriteValue<uint64_t>(0x1122334455667788ULL);
    EXPECT_EQ(stream.GetCurrentSize(), 34120u);

    // Replay through a read-only stream over the recording.
    CrossThreadStream replay(stream.GetReadBuffer(), stream.GetCurrentSize());
    EXPECT_EQ(replay.ReadValue<uint32_t>(), 0xA1u);
    EXPECT_EQ(std::memcmp(replay.ReadBytes(4096, 4), block.data(), block.size()), 0);
    EXPECT_EQ(std::memcmp(replay.ReadBytes(30000, 16), big.data(), big.size()), 0);
    EXPECT_EQ(replay.ReadValue<uint64_t>(), 0x1122334455667788ULL);
    EXPECT_FALSE(replay.HasDataToRead());
    {
        // No writer will ever come: reading on is an error, not a wait.
        test::LogCapture capture;
        // The failed read yields zero and logs an error. Waiting here would hang the test, since a
        // read-only stream has no one to wake it.
        EXPECT_EQ(replay.ReadValue<uint32_t>(), 0u);
        EXPECT_TRUE(capture.Contains("read-only"));
    }

    stream.ResetGrowable();
    EXPECT_EQ(stream.GetCurrentSize(), 0u);
    stream.WriteValue<uint32_t>(0xB2);
    // A reset recording starts again at offset 0, so a replay of its 4 bytes sees the new value
    // first.
    CrossThreadStream second(stream.GetReadBuffer(), stream.GetCurrentSize());
    EXPECT_EQ(second.ReadValue<uint32_t>(), 0xB2u);
}

TEST(CrossThreadStream, StreamingDataLargerThanTheRingArrivesIntactWhileTheWriterWaits)
{
    ResetHookRecords();
    CrossThreadStream stream(CrossThreadStream::kModeRing, 4096, kMemDefault);
    stream.SetWriterWaitHook(&WriterHook);
    const std::vector<uint8_t> block = Pattern(100 * 1024, 3);
    std::vector<uint8_t> received(block.size(), 0);

    std::thread reader([&] {
        // Let the writer fill the ring and go to sleep before reading starts.
        WaitUntil(s_WriterAsleep);
        stream.ReadStreamingData(received.data(), static_cast<uint32_t>(received.size()), 4, 2048);
        // The marker follows directly after the streamed data, so reading it correctly shows that
        // both sides ended at the same position.
        EXPECT_EQ(stream.ReadValue<uint32_t>(), 0xE0Du);
        stream.ReadReleaseData();
    });
    // The chunk size is 4096 / 2 = 2048, the same piece size the reader passes; with different
    // pieces the two sides would place their items differently.
    stream.WriteStreamingData(block.data(), static_cast<uint32_t>(block.size()), 4, stream.GetChunkSize());
    stream.WriteValue<uint32_t>(0xE0D);
    stream.WriteSubmitData();
    reader.join();
    EXPECT_EQ(received, block);
    EXPECT_GE(s_WriterSleeps.load(), 1);
}

TEST(CrossThreadStream, SleepingReaderIsWokenByTheNextSubmit)
{
    ResetHookRecords();
    CrossThreadStream stream(CrossThreadStream::kModeRing, 1024, kMemDefault);
    stream.SetReaderWaitHook(&ReaderHook);
    // A plain variable is enough, because the test reads it only after joining the thread that
    // sets it.
    uint64_t value = 0;
    std::thread reader([&] {
        value = stream.ReadValue<uint64_t>();
        stream.ReadReleaseData();
    });
    // Writing earlier could let the reader find the value while still spinning, and then no sleep
    // and no wake-up would be tested.
    WaitUntil(s_ReaderAsleep);
    stream.WriteValue<uint64_t>(0xFEEDFACECAFEBEEFULL);
    stream.WriteSubmitData();
    reader.join();
    EXPECT_EQ(value, 0xFEEDFACECAFEBEEFULL);
    EXPECT_EQ(s_ReaderSleeps.load(), 1);
    EXPECT_FALSE(s_ReaderAsleep.load());
}

TEST(CrossThreadStream, SleepingWriterIsWokenByTheNextRelease)
{
    ResetHookRecords();
    CrossThreadStream stream(CrossThreadStream::kModeRing, 64, kMemDefault);
    stream.SetWriterWaitHook(&WriterHook);
    // Sixteen values of 4 bytes fill the 64-byte ring exactly, so the seventeenth has to wait for
    // a release.
    for (uint32_t i = 0; i < 16; ++i)
        stream.WriteValue<uint32_t>(i);
    stream.WriteSubmitData();
    std::atomic<bool> written{false};
    std::thread writer([&] {
        stream.WriteValue<uint32_t>(16);
        stream.WriteSubmitData();
        written = true;
    });
    WaitUntil(s_WriterAsleep);
    // The flag is set only after the blocked write returns, so it must still be false while
    // nothing has been released.
    EXPECT_FALSE(written.load());
    EXPECT_EQ(stream.ReadValue<uint32_t>(), 0u);
    // Reading alone frees nothing. This release gives back the 4 bytes of the first value, just
    // enough for the waiting one.
    stream.ReadReleaseData();
    writer.join();
    EXPECT_TRUE(written.load());
    for (uint32_t i = 1; i <= 16; ++i)
        EXPECT_EQ(stream.ReadValue<uint32_t>(), i);
    EXPECT_EQ(s_WriterSleeps.load(), 1);
    EXPECT_EQ(stream.GetWriterSpinLimit(), CrossThreadStream::kSpinsBeforeSleeping / 2) << "a wait that slept spins half as long next time";
}

TEST(CrossThreadStream, PumpHookKeepsTheReaderSpinningWhileItWorks)
{
    // Static, because the hook is a plain function pointer and its lambda can capture nothing.
    static std::atomic<int> s_Pumps{0};
    s_Pumps = 0;
    ResetHookRecords();
    CrossThreadStream stream(CrossThreadStream::kModeRing, 256, kMemDefault);
    stream.SetReaderWaitHook(&ReaderHook);
    stream.SetReaderPumpHook([]() -> bool { return s_Pumps.fetch_add(1) < 50000; });
    uint32_t value = 0;
    std::thread reader([&] { value = stream.ReadValue<uint32_t>(); });
    // Once the pump stops reporting work, the reader spins out and sleeps.
    WaitUntil(s_ReaderAsleep);
    // A pump that returns true reports work done, which keeps the reader from sleeping. The first
    // 50000 calls return true, so the reader cannot have slept before that many calls.
    EXPECT_GE(s_Pumps.load(), 50000);
    stream.WriteValue<uint32_t>(99);
    stream.WriteSubmitData();
    reader.join();
    EXPECT_EQ(value, 99u);
}

// The pump runs once per check, so it counts how long each wait spins; on a chosen check it
// writes the awaited value itself, ending the wait while the reader still spins.
CrossThreadStream* s_PumpedStream = nullptr;
std::atomic<uint32_t> s_Checks{0};
std::atomic<uint32_t> s_WriteOnCheck{0};

// Runs on the reader's own thread, inside its wait. It may write to the stream only while no other
// thread is writing, since the stream allows one writer. Returning false reports no work, so the
// check counts towards the spin limit.
bool CountingPump()
{
    // Checks are numbered from 1, so a chosen check of 0 never matches and turns the writing off.
    const uint32_t check = s_Checks.fetch_add(1) + 1;
    if (check == s_WriteOnCheck.load())
    {
        s_PumpedStream->WriteValue<uint32_t>(check);
        s_PumpedStream->WriteSubmitData();
    }
    return false;
}

TEST(CrossThreadStream, WaitsSpinHalfAsLongAfterEachSleepAndTwiceAsLongWhenTheWriterCaughtUp)
{
    ResetHookRecords();
    CrossThreadStream stream(CrossThreadStream::kModeRing, 1024, kMemDefault);
    s_PumpedStream = &stream;
    stream.SetReaderWaitHook(&ReaderHook);
    stream.SetReaderPumpHook(&CountingPump);

    // Idle waits, each ended by a write after the reader fell asleep: the spin halves down to
    // the floor.
    const uint32_t sleepingLimits[] = {10000, 5000, 2500, 1250, 625, 312, 156, 78, 64, 64};
    int sleeps = 0;
    for (uint32_t limit : sleepingLimits)
    {
        ASSERT_EQ(stream.GetReaderSpinLimit(), limit);
        // Both counters are set before the reader starts, so the count covers this wait alone.
        s_Checks = 0;
        s_WriteOnCheck = 0;
        uint32_t value = 0;
        std::thread reader([&] {
            value = stream.ReadValue<uint32_t>();
            stream.ReadReleaseData();
        });
        WaitUntil(s_ReaderAsleep);
        // Sampled while the reader sleeps and before the write wakes it, so checks made after
        // waking are not included.
        const uint32_t checks = s_Checks.load();
        stream.WriteValue<uint32_t>(limit);
        stream.WriteSubmitData();
        reader.join();
        EXPECT_EQ(value, limit);
        // A wait that ends in sleep makes one check more than its limit, so the first round counts
        // 10001.
        EXPECT_EQ(checks, limit + 1) << "the checks of the wait that started at " << limit;
        EXPECT_EQ(s_ReaderSleeps.load(), ++sleeps);
    }

    // Waits the writer ends on the tenth check: no sleep, and the spin doubles up to the cap.
    const uint32_t spinningLimits[] = {128, 256, 512, 1024, 2048, 4096, 8192, 10000, 10000};
    for (uint32_t limit : spinningLimits)
    {
        s_Checks = 0;
        s_WriteOnCheck = 10;
        // No second thread is needed: the pump writes the value from within this read. Its tenth
        // check comes well before even the lowest limit of 64, and the value read is the check
        // number.
        EXPECT_EQ(stream.ReadValue<uint32_t>(), 10u);
        stream.ReadReleaseData();
        EXPECT_EQ(stream.GetReaderSpinLimit(), limit);
    }
    EXPECT_EQ(s_ReaderSleeps.load(), sleeps) << "a wait the writer ends while the reader spins never sleeps";

    // Data already there: no wait, the spin stays.
    stream.WriteValue<uint32_t>(1);
    stream.WriteSubmitData();
    EXPECT_EQ(stream.ReadValue<uint32_t>(), 1u);
    EXPECT_EQ(stream.GetReaderSpinLimit(), CrossThreadStream::kSpinsBeforeSleeping);
    // The stream is destroyed when the test returns, and the global pointer must not outlive it.
    s_PumpedStream = nullptr;
}

TEST(CrossThreadStream, ReaderSetToStartIdleSpinsOnlyWhatItWasGivenBeforeItSleeps)
{
    struct Case
    {
        uint32_t requested;
        uint32_t limit;
    };
    // Kept between the floor and the cap.
    for (const Case& c : {Case{0, CrossThreadStream::kMinimumSpinsBeforeSleeping}, Case{64, 64}, Case{500, 500},
                          Case{20000, CrossThreadStream::kSpinsBeforeSleeping}})
    {
        ResetHookRecords();
        CrossThreadStream stream(CrossThreadStream::kModeRing, 1024, kMemDefault);
        s_PumpedStream = &stream;
        stream.SetReaderWaitHook(&ReaderHook);
        stream.SetReaderPumpHook(&CountingPump);
        stream.SetReaderSpinLimit(c.requested);
        EXPECT_EQ(stream.GetReaderSpinLimit(), c.limit) << "asked for " << c.requested;
        s_Checks = 0;
        s_WriteOnCheck = 0;
        uint32_t value = 0;
        std::thread reader([&] {
            value = stream.ReadValue<uint32_t>();
            stream.ReadReleaseData();
        });
        WaitUntil(s_ReaderAsleep);
        const uint32_t checks = s_Checks.load();
        stream.WriteValue<uint32_t>(7);
        stream.WriteSubmitData();
        reader.join();
        EXPECT_EQ(value, 7u);
        // Counting the checks shows that the very first wait already uses the requested limit; for
        // 500 it makes 501 checks before sleeping.
        EXPECT_EQ(checks, c.limit + 1) << "asked for " << c.requested;
        s_PumpedStream = nullptr;
    }
}

TEST(CrossThreadStream, StreamingWithCallbacksCarriesEveryPiece)
{
    CrossThreadStream stream(CrossThreadStream::kModeRing, 512, kMemDefault);
    const std::vector<uint8_t> source = Pattern(5000, 4);
    // The write callback is a plain function pointer, so its progress through the source travels
    // in this struct via the user pointer.
    struct WriteState
    {
        const std::vector<uint8_t>* source;
        size_t done;
    } writeState{&source, 0};
    std::vector<uint8_t> received;

    std::thread reader([&] {
        // The callback appends each piece in the order it arrives, so the final comparison also
        // catches lost, repeated or swapped pieces.
        const uint32_t total = stream.ReadStreamingDataWithCallback(
            [](const void* data, uint32_t count, void* user) {
                auto* out = static_cast<std::vector<uint8_t>*>(user);
                out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
            },
            &received, 4, 100);
        EXPECT_EQ(total, 5000u);
    });
    stream.WriteStreamingDataWithCallback(
        [](void* destination, uint32_t capacity, uint32_t* used, void* user) -> bool {
            auto* state = static_cast<WriteState*>(user);
            // Uneven pieces: never the whole capacity.
            size_t piece = std::min<size_t>(capacity - 3, state->source->size() - state->done);
            std::memcpy(destination, state->source->data() + state->done, piece);
            state->done += piece;
            *used = static_cast<uint32_t>(piece);
            // True asks for another call. It turns false with the piece that completes the source,
            // so the stream knows the end without being told the total beforehand.
            return state->done < state->source->size();
        },
        &writeState, 4, 100);
    reader.join();
    EXPECT_EQ(received, source);
}

// One writer and one reader move items of mixed sizes and alignments through a small ring
// that wraps constantly; every item must arrive once, in order, intact. (Unsubmitted and
// unreleased batches together stay well below the ring size, as callers must keep them.)
TEST(CrossThreadStream, WriterAndReaderThreadsMoveMixedItemsWithoutLossOrReordering)
{
    constexpr uint32_t kItems = 200000;
    CrossThreadStream stream(CrossThreadStream::kModeRing, 4096, kMemDefault);
    // The members fill all 16 bytes without padding, and the alignment forces gaps after the
    // 4-byte index that both sides must skip alike.
    struct alignas(16) Wide
    {
        uint32_t index;
        uint32_t check;
        uint64_t pad;
    };
    std::atomic<uint32_t> failures{0};
    std::thread reader([&] {
        for (uint32_t i = 0; i < kItems; ++i)
        {
            const uint32_t index = stream.ReadValue<uint32_t>();
            // Mismatches are counted and reading goes on, because a reader that stopped would
            // leave the writer waiting for room forever.
            if (index != i)
                failures.fetch_add(1);
            switch (i % 3)
            {
                case 0:
                {
                    const Wide wide = stream.ReadValue<Wide>();
                    if (wide.index != i || wide.check != ~i || wide.pad != 0xABCDEFull * i)
                        failures.fetch_add(1);
                    break;
                }
                case 1:
                {
                    // Both sides derive the length from the index, so it is never sent. It can be
                    // zero, for example at 400, and an empty item must keep the two sides in step
                    // as well.
                    const uint32_t length = i % 200;
                    const uint8_t* bytes = static_cast<const uint8_t*>(stream.ReadBytes(length, 1));
                    for (uint32_t k = 0; k < length; ++k)
                        if (bytes[k] != static_cast<uint8_t>(i + k))
                            failures.fetch_add(1);
                    break;
                }
                default:
                    if (stream.ReadValue<uint64_t>() != (static_cast<uint64_t>(i) << 32 | 0x5555u))
                        failures.fetch_add(1);
                    break;
            }
            if (i % 7 == 0)
                stream.ReadReleaseData();
        }
        stream.ReadReleaseData();
    });
    for (uint32_t i = 0; i < kItems; ++i)
    {
        stream.WriteValue<uint32_t>(i);
        switch (i % 3)
        {
            case 0: stream.WriteValue(Wide{i, ~i, 0xABCDEFull * i}); break;
            case 1:
            {
                const uint32_t length = i % 200;
                uint8_t* bytes = static_cast<uint8_t*>(stream.WriteAllocate(length, 1));
                for (uint32_t k = 0; k < length; ++k)
                    bytes[k] = static_cast<uint8_t>(i + k);
                break;
            }
            default: stream.WriteValue<uint64_t>(static_cast<uint64_t>(i) << 32 | 0x5555u); break;
        }
        // Submitting every 5 items and releasing every 7 keeps the batches out of step, so the
        // ring is seen in many different states of fill.
        if (i % 5 == 0)
            stream.WriteSubmitData();
    }
    // The last submit in the loop happens at item 199995; without this one the reader would wait
    // forever for the four items after it.
    stream.WriteSubmitData();
    reader.join();
    EXPECT_EQ(failures.load(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The allocation functions get no user data, so they record sizes in these vectors. The lock is
// needed because the functions may run on whichever thread uses the stream.
std::mutex s_BlockMutex;
std::vector<uint32_t> s_AllocatedBlocks;
std::vector<uint32_t> s_FreedBlocks;

void* AllocateTestBlock(uint32_t size)
{
    std::lock_guard<std::mutex> lock(s_BlockMutex);
    s_AllocatedBlocks.push_back(size);
    return std::malloc(size);
}

void FreeTestBlock(void* block, uint32_t size)
{
    std::lock_guard<std::mutex> lock(s_BlockMutex);
    s_FreedBlocks.push_back(size);
    std::free(block);
}

// Clears both lists so that the comparisons cover the blocks of a single test.
void ResetBlockRecords()
{
    std::lock_guard<std::mutex> lock(s_BlockMutex);
    s_AllocatedBlocks.clear();
    s_FreedBlocks.clear();
}

TEST(ChainedCrossThreadStream, ItemLargerThanTheMinimumGetsABlockOfItsOwnSize)
{
    ResetBlockRecords();
    {
        // The inner scope destroys the stream before the free records are examined.
        ChainedCrossThreadStream stream;
        EXPECT_EQ(stream.GetMode(), CrossThreadStream::kModeChained);
        stream.InitChained(64 * 1024, &AllocateTestBlock, &FreeTestBlock);
        stream.WriteValue<uint32_t>(1);
        const std::vector<uint8_t> big = Pattern(100 * 1024, 9);
        std::memcpy(stream.WriteAllocate(100 * 1024, 4), big.data(), big.size());
        stream.WriteValue<uint32_t>(2);
        stream.WriteSubmitData();
        // The first block holds the 4-byte value and has too little left for 100 KiB, so the large
        // item gets its own block and fills it. The last value then needs a third block, of the
        // minimum size again.
        ASSERT_EQ(stream.GetBlockCount(), 3u);
        EXPECT_EQ(stream.GetBlockSize(0), 64u * 1024);
        EXPECT_EQ(stream.GetBlockSize(1), 100u * 1024);
        EXPECT_EQ(stream.GetBlockSize(2), 64u * 1024);

        EXPECT_EQ(stream.ReadValue<uint32_t>(), 1u);
        EXPECT_EQ(std::memcmp(stream.ReadBytes(100 * 1024, 4), big.data(), big.size()), 0);
        EXPECT_EQ(stream.ReadValue<uint32_t>(), 2u);
        stream.ReadReleaseData();
        EXPECT_FALSE(stream.HasDataToRead());
    }
    // Taken only after the stream is gone: its destructor calls FreeTestBlock, which locks the
    // same non-recursive mutex and would deadlock.
    std::lock_guard<std::mutex> lock(s_BlockMutex);
    EXPECT_EQ(s_AllocatedBlocks, (std::vector<uint32_t>{64 * 1024, 100 * 1024, 64 * 1024}));
    EXPECT_EQ(s_FreedBlocks, s_AllocatedBlocks) << "destruction frees every block through the free function";
}

TEST(ChainedCrossThreadStream, ResetBlocksStartsOverWithTheSameParameters)
{
    ResetBlockRecords();
    ChainedCrossThreadStream stream;
    stream.InitChained(256, &AllocateTestBlock, &FreeTestBlock);
    for (uint32_t i = 0; i < 200; ++i)
        stream.WriteValue<uint32_t>(i);
    stream.WriteSubmitData();
    // The reader took only the first block before the reset.
    EXPECT_EQ(stream.ReadValue<uint32_t>(), 0u);
    // 200 values of 4 bytes are 800 bytes, more than three blocks of 256 can hold.
    EXPECT_GT(stream.GetBlockCount(), 2u);
    stream.ResetBlocks();
    EXPECT_EQ(stream.GetBlockCount(), 0u);
    // Writing works without another InitChained, and one value needs a single block. The values
    // left unread before the reset are gone.
    stream.WriteValue<uint32_t>(77);
    stream.WriteSubmitData();
    EXPECT_EQ(stream.ReadValue<uint32_t>(), 77u);
    EXPECT_EQ(stream.GetBlockCount(), 1u);
}

TEST(ChainedCrossThreadStream, WriterNeverWaitsWhileTheReaderFollowsOnAnotherThread)
{
    ResetHookRecords();
    ChainedCrossThreadStream stream;
    stream.InitChained(512, &AllocateTestBlock, &FreeTestBlock);
    stream.SetWriterWaitHook(&WriterHook);
    constexpr uint32_t kItems = 50000;
    std::atomic<uint32_t> failures{0};
    std::thread reader([&] {
        for (uint32_t i = 0; i < kItems; ++i)
        {
            // Lengths run from 0 to 95 and are computed alike on both sides, so each item fits a
            // 512-byte block but many do not fit what is left of the current one.
            const uint32_t length = (i * 13) % 96;
            if (stream.ReadValue<uint32_t>() != i)
                failures.fetch_add(1);
            const uint8_t* bytes = static_cast<const uint8_t*>(stream.ReadBytes(length, 1));
            for (uint32_t k = 0; k < length; ++k)
                if (bytes[k] != static_cast<uint8_t>(i ^ k))
                    failures.fetch_add(1);
            if (i % 9 == 0)
                stream.ReadReleaseData();
        }
    });
    for (uint32_t i = 0; i < kItems; ++i)
    {
        const uint32_t length = (i * 13) % 96;
        stream.WriteValue<uint32_t>(i);
        uint8_t* bytes = static_cast<uint8_t*>(stream.WriteAllocate(length, 1));
        for (uint32_t k = 0; k < length; ++k)
            bytes[k] = static_cast<uint8_t>(i ^ k);
        if (i % 4 == 0)
            stream.WriteSubmitData();
    }
    // The last submit in the loop is at item 49996, so this one hands over the final three items
    // the reader still expects.
    stream.WriteSubmitData();
    reader.join();
    EXPECT_EQ(failures.load(), 0u);
    // The writer can add a block whenever the current one is full, so its wait hook must never
    // have reported a sleep, however far the reader lags.
    EXPECT_EQ(s_WriterSleeps.load(), 0);
}

// Runs the body on a thread of its own and fails the process when it has not finished within
// the limit: a deadlocked pair of threads cannot be joined.
void RunWithWatchdog(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(10))
{
    std::atomic<bool> finished{false};
    std::thread runner([&] {
        body();
        finished = true;
    });
    // The steady clock does not jump when the system time is changed, so the limit measures real
    // waiting.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!finished.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "the writer and the reader are waiting for each other\n");
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runner.join();
}

// One writer and one reader exchange records of random sizes (a length word, then that many
// bytes and a checksum word); the writer submits and the reader releases at random record
// counts, the reader marking the start of each record.
uint32_t ExchangeRandomRecords(CrossThreadStream& stream, uint32_t ringSize, uint32_t records, uint32_t seed)
{
    std::atomic<uint32_t> failures{0};
    // Lengths stay below a quarter of the ring. With 256 bytes that is at most 63, and a whole
    // record with its length word and checksum takes at most 72 bytes, so it fits.
    const uint32_t largest = ringSize / 4;
    std::thread reader([&] {
        uint32_t state = seed;
        for (uint32_t i = 0; i < records; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // Marks the record before its first word is read. If the reader runs dry in the
            // middle, the stream can give back everything before the mark while the current record
            // stays in place.
            stream.ReadMarkGroupStart();
            const uint32_t length = stream.ReadValue<uint32_t>();
            if (length != (state >> 8) % largest)
                failures.fetch_add(1);
            const auto* bytes = static_cast<const uint8_t*>(stream.ReadBytes(length, 4));
            uint32_t sum = 0;
            for (uint32_t k = 0; k < length; ++k)
                sum = sum * 31 + bytes[k];
            if (stream.ReadValue<uint32_t>() != sum)
                failures.fetch_add(1);
            // Releases after about one record in seven, chosen from other bits than the length, so
            // release points do not follow a fixed pattern.
            if ((state >> 4) % 7 == 0)
                stream.ReadReleaseData();
        }
        stream.ReadReleaseData();
    });
    uint32_t state = seed;
    for (uint32_t i = 0; i < records; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const uint32_t length = (state >> 8) % largest;
        stream.WriteValue<uint32_t>(length);
        auto* bytes = static_cast<uint8_t*>(stream.WriteAllocate(length, 4));
        uint32_t sum = 0;
        for (uint32_t k = 0; k < length; ++k)
        {
            bytes[k] = static_cast<uint8_t>(i * 7 + k);
            sum = sum * 31 + bytes[k];
        }
        stream.WriteValue<uint32_t>(sum);
        if ((state >> 12) % 5 == 0)
            stream.WriteSubmitData();
    }
    // Hands over whatever the random submits left behind; otherwise the reader would wait without
    // end and the join below would never return.
    stream.WriteSubmitData();
    reader.join();
    return failures.load();
}

TEST(CrossThreadStream, RandomRecordsArriveIntactThroughRingsOfEverySize)
{
    // The sizes are 256, 1024, 4096, 16384 and 65536, and each also serves as the seed, so every
    // ring sees a different sequence.
    for (uint32_t ringSize = 256; ringSize <= 64 * 1024; ringSize *= 4)
    {
        SCOPED_TRACE(ringSize);
        CrossThreadStream stream(CrossThreadStream::kModeRing, ringSize, kMemDefault);
        // Small rings hold fewer unreleased records than the reader keeps, so their sides sleep
        // often (after 10,000 checks each time): fewer records there, and a generous limit for
        // the sanitizer builds; a deadlock never finishes at all.
        const uint32_t records = ringSize < 4096 ? 3000 : 4000;
        RunWithWatchdog([&] { EXPECT_EQ(ExchangeRandomRecords(stream, ringSize, records, ringSize), 0u); }, std::chrono::seconds(60));
    }
}

TEST(CrossThreadStream, TotalsRunAcrossTwoToTheThirtySecond)
{
    CrossThreadStream stream(CrossThreadStream::kModeRing, 1024, kMemDefault);
    // Starts the running totals 4096 below two to the thirty-second. Each record takes at least 8
    // bytes, so 3000 records move at least 24000 and are sure to carry the totals past the wrap.
    // Must be set before anything is written.
    stream.SetBasesForTesting(0xFFFFF000u);
    RunWithWatchdog([&] { EXPECT_EQ(ExchangeRandomRecords(stream, 1024, 3000, 7), 0u); }, std::chrono::seconds(60));
}

TEST(CrossThreadStream, WriterThatNeverSubmitsStillGetsRoom)
{
    // The writer fills the ring many times over and submits only at the end; the reader
    // releases everything it reads. Before sleeping for room the writer publishes what it
    // wrote, or the reader would never see it and never release.
    CrossThreadStream stream(CrossThreadStream::kModeRing, 256, kMemDefault);
    // 5000 values of 4 bytes are 20000 bytes, about 78 times the size of the ring.
    constexpr uint32_t kItems = 5000;
    std::atomic<uint32_t> failures{0};
    RunWithWatchdog([&] {
        std::thread reader([&] {
            for (uint32_t i = 0; i < kItems; ++i)
            {
                if (stream.ReadValue<uint32_t>() != i)
                    failures.fetch_add(1);
                stream.ReadReleaseData();
            }
        });
        for (uint32_t i = 0; i < kItems; ++i)
            stream.WriteValue<uint32_t>(i);
        stream.WriteSubmitData();
        reader.join();
    });
    EXPECT_EQ(failures.load(), 0u);
}

TEST(CrossThreadStream, ReaderThatReleasesRarelyStillLetsTheWriterOn)
{
    // The reader keeps its items for 1000 records before it releases; when it runs out of data
    // it gives back everything before the record it marked, so the writer waiting for room
    // can write what the reader waits for.
    CrossThreadStream stream(CrossThreadStream::kModeRing, 256, kMemDefault);
    // Each record takes 8 bytes, so the ring holds 32 of them, while the reader's own releases are
    // 1000 records apart. Without the mark both sides would soon be waiting for each other.
    constexpr uint32_t kItems = 5000;
    std::atomic<uint32_t> failures{0};
    RunWithWatchdog([&] {
        std::thread reader([&] {
            for (uint32_t i = 0; i < kItems; ++i)
            {
                // The mark sits before both words of a record, so a wait between them does not
                // give up the first one.
                stream.ReadMarkGroupStart();
                if (stream.ReadValue<uint32_t>() != i || stream.ReadValue<uint32_t>() != ~i)
                    failures.fetch_add(1);
                // The last release falls on record 4999, the final one, so nothing stays
                // unreleased at the end.
                if (i % 1000 == 999)
                    stream.ReadReleaseData();
            }
        });
        for (uint32_t i = 0; i < kItems; ++i)
        {
            stream.WriteValue<uint32_t>(i);
            stream.WriteValue<uint32_t>(~i);
            stream.WriteSubmitData();
        }
        reader.join();
    });
    EXPECT_EQ(failures.load(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
