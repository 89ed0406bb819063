#include "Runtime/Files/StreamingFileData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint64_t kBlock = StreamingFileData::kDefaultBlockSize;

std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 1)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + (i >> 9) + seed) & 0xFF);
    return bytes;
}

// The pipe with its one reference, released at the end of the test.
class Pipe
{
public:
    Pipe() : m_Data(MORIX_NEW(StreamingFileData, kMemFile, kMemFile)) {}
    ~Pipe() { m_Data->Release(); }
    StreamingFileData* operator->() const { return m_Data; }
    StreamingFileData& operator*() const { return *m_Data; }

private:
    StreamingFileData* m_Data;
};

// Bytes of a block being written are not there for the reader until the block fills or the
// writing ends.
TEST(StreamingFileData, PublishesOnlyFullBlocksUntilWritingFinishes)
{
    Pipe pipe;
    pipe->SetBlocking(false);
    const std::vector<uint8_t> bytes = Pattern(40000);
    EXPECT_EQ(pipe->WriteAt(12345, bytes.size(), bytes.data()), 40000u) << "the position is ignored";
    EXPECT_EQ(pipe->GetSize(), kBlock);

    std::vector<uint8_t> read(40000, 0xEE);
    EXPECT_EQ(pipe->ReadAt(0, read.size(), read.data()), kBlock) << "only the full block is readable";
    EXPECT_EQ(pipe->ReadAt(kBlock, 10, read.data()), 0u);

    pipe->FinishWriting();
    EXPECT_EQ(pipe->GetSize(), 40000u);
    EXPECT_EQ(pipe->ReadAt(0, read.size(), read.data()), 40000u);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(pipe->WriteAt(0, 5, bytes.data()), 0u) << "nothing is stored after the end";
    EXPECT_EQ(pipe->GetSize(), 40000u);
    EXPECT_EQ(pipe->ReadAt(0, 0, read.data()), 0u);

    void* contiguous = &read;
    EXPECT_FALSE(pipe->Lock(&contiguous));
    EXPECT_EQ(contiguous, nullptr);
    EXPECT_EQ(pipe->Clone(), nullptr);
}

// Given-back blocks move the base; reads before it get nothing, reads after it the bytes.
TEST(StreamingFileData, ReleaseBeforeGivesBackWholeBlocksOnly)
{
    Pipe pipe;
    pipe->SetBlocking(false);
    const std::vector<uint8_t> bytes = Pattern(3 * kBlock);
    ASSERT_EQ(pipe->WriteAt(0, bytes.size(), bytes.data()), bytes.size());

    pipe->ReleaseBefore(kBlock - 1);
    EXPECT_EQ(pipe->GetBasePosition(), 0u) << "a block not wholly passed stays";
    pipe->ReleaseBefore(70000);
    EXPECT_EQ(pipe->GetBasePosition(), 65536u);
    EXPECT_EQ(pipe->GetSize(), 3 * kBlock) << "the size counts given-back bytes too";

    uint8_t read[10];
    EXPECT_EQ(pipe->ReadAt(60000, 10, read), 0u);
    ASSERT_EQ(pipe->ReadAt(65536, 10, read), 10u);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 10), std::vector<uint8_t>(bytes.begin() + 65536, bytes.begin() + 65546));
}

// With a bound of 4 blocks and no reader the writer stores 4 blocks and waits; one block
// given back lets it go on, with that block and no new one.
TEST(StreamingFileData, BoundedWriterWaitsForAGivenBackBlock)
{
    Pipe pipe;
    pipe->SetUnboundedAllocation(false);
    const std::vector<uint8_t> bytes = Pattern(5 * kBlock);
    std::atomic<uint64_t> written{0};
    std::thread writer([&] { written = pipe->WriteAt(0, bytes.size(), bytes.data()); });

    ASSERT_TRUE(test::WaitUntil([&] { return pipe->GetSize() == 4 * kBlock; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(written.load(), 0u) << "the writer must wait for room";
    EXPECT_EQ(pipe->GetBlocksAllocated(), 4u);

    pipe->ReleaseBefore(kBlock);
    writer.join();
    EXPECT_EQ(written.load(), bytes.size());
    EXPECT_EQ(pipe->GetBlocksAllocated(), 4u) << "the given-back block is used again";

    std::vector<uint8_t> read(4 * kBlock);
    pipe->SetBlocking(false);
    ASSERT_EQ(pipe->ReadAt(kBlock, read.size(), read.data()), read.size());
    EXPECT_EQ(read, std::vector<uint8_t>(bytes.begin() + kBlock, bytes.end()));
}

// Waits off: the bounded writer stores what fits and answers fewer bytes.
TEST(StreamingFileData, BoundedWriterWithoutWaitsStoresWhatFits)
{
    Pipe pipe;
    pipe->SetUnboundedAllocation(false);
    pipe->SetBlocking(false);
    const std::vector<uint8_t> bytes = Pattern(5 * kBlock);
    EXPECT_EQ(pipe->WriteAt(0, bytes.size(), bytes.data()), 4 * kBlock);
    pipe->RaiseBlockLimit(2);
    EXPECT_EQ(pipe->GetBlockLimit(), 4u) << "the limit only rises";
    pipe->RaiseBlockLimit(6);
    EXPECT_EQ(pipe->WriteAt(0, kBlock, bytes.data()), kBlock);
}

// A blocking read asking for more than there is ends only when blocking is turned off;
// finishing the writing alone does not end it.
TEST(StreamingFileData, BlockingReadEndsWithSetBlockingOff)
{
    Pipe pipe;
    const std::vector<uint8_t> bytes = Pattern(40);
    ASSERT_EQ(pipe->WriteAt(0, bytes.size(), bytes.data()), 40u);
    pipe->FinishWriting();

    std::atomic<bool> returned{false};
    std::atomic<uint64_t> got{0};
    std::vector<uint8_t> read(100, 0);
    std::thread reader([&] {
        got = pipe->ReadAt(0, read.size(), read.data());
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load()) << "the read must still wait";
    pipe->SetBlocking(false);
    reader.join();
    EXPECT_EQ(got.load(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 40), bytes);
}

// Blocking on again after off: the next read waits again and a write wakes it.
TEST(StreamingFileData, BlockingCanBeTurnedOnAgain)
{
    Pipe pipe;
    pipe->SetBlocking(false);
    pipe->SetBlocking(true);
    std::atomic<uint64_t> got{0};
    std::vector<uint8_t> read(kBlock);
    std::thread reader([&] { got = pipe->ReadAt(0, read.size(), read.data()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(got.load(), 0u);
    const std::vector<uint8_t> bytes = Pattern(kBlock);
    pipe->WriteAt(0, bytes.size(), bytes.data());
    reader.join();
    EXPECT_EQ(got.load(), kBlock);
    EXPECT_EQ(read, bytes);
}

TEST(StreamingFileData, BlockSizeChangesOnlyBeforeTheFirstBlock)
{
    Pipe pipe;
    pipe->SetBlocking(false);
    pipe->SetBlockSize(100);
    EXPECT_EQ(pipe->GetBlockSize(), 100u);
    const std::vector<uint8_t> bytes = Pattern(250);
    pipe->WriteAt(0, bytes.size(), bytes.data());
    EXPECT_EQ(pipe->GetSize(), 200u);
    pipe->SetBlockSize(kBlock);
    EXPECT_EQ(pipe->GetBlockSize(), 100u);
}

// A long stream through a bounded pipe: every byte arrives in order while the writer writes
// pieces of random sizes and the reader reads and gives back at its own pace, and no more
// blocks are made than the bound allows.
TEST(StreamingFileData, BoundedStreamCarriesEveryByteBetweenTwoThreads)
{
    Pipe pipe;
    pipe->SetUnboundedAllocation(false);
    const std::vector<uint8_t> bytes = Pattern(40 * kBlock + 1234, 9);
    std::thread writer([&] {
        std::mt19937 random(5);
        size_t position = 0;
        while (position < bytes.size())
        {
            const size_t piece = std::min<size_t>(bytes.size() - position, 1 + random() % 70000);
            ASSERT_EQ(pipe->WriteAt(0, piece, bytes.data() + position), piece);
            position += piece;
        }
        pipe->FinishWriting();
        pipe->SetBlocking(false);
    });

    std::vector<uint8_t> received;
    std::mt19937 random(6);
    std::vector<uint8_t> piece(50000);
    for (;;)
    {
        const uint64_t want = 1 + random() % piece.size();
        const uint64_t got = pipe->ReadAt(received.size(), want, piece.data());
        if (got == 0)
            break;
        received.insert(received.end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(got));
        pipe->ReleaseBefore(received.size());
    }
    writer.join();
    EXPECT_EQ(received, bytes);
    EXPECT_LE(pipe->GetBlocksAllocated(), StreamingFileData::kDefaultBlockLimit);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
