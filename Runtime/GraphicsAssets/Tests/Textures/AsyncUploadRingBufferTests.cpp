// The upload ring: hand-worked sequences with the positions and wrap point the rules give, the
// first wrap that ends exactly at the reader, and random sequences against a model of the live
// blocks (never overlapping, each placed right after the one before it or at the start).
#include "Runtime/GraphicsAssets/Textures/AsyncUploadRingBuffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct RingDeleter
{
    void operator()(AsyncUploadRingBuffer* ring) const { AsyncUploadRingBuffer::Destroy(ring); }
};
using RingPointer = std::unique_ptr<AsyncUploadRingBuffer, RingDeleter>;

RingPointer MakeRing(uint32_t capacity) { return RingPointer(AsyncUploadRingBuffer::Create(capacity, kMemGfxDevice)); }

// One step of a hand-worked sequence: allocate (size > 0) or release (size < 0), then the
// expected offset (-1: refused) and the positions after it.
struct Step
{
    int32_t size;
    int32_t offset;
    uint32_t read;
    uint32_t write;
    int32_t wrapped;
    uint32_t wrapPoint;
};

void RunSteps(uint32_t capacity, const std::vector<Step>& steps)
{
    RingPointer ring = MakeRing(capacity);
    ASSERT_NE(ring, nullptr);
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (step.size > 0)
        {
            uint8_t* block = ring->Allocate(static_cast<uint32_t>(step.size));
            if (step.offset < 0)
                EXPECT_EQ(block, nullptr);
            else
                EXPECT_EQ(block, ring->GetData() + step.offset);
        }
        else
            ring->Release(static_cast<uint32_t>(-step.size));
        EXPECT_EQ(ring->GetReadPosition(), step.read);
        EXPECT_EQ(ring->GetWritePosition(), step.write);
        EXPECT_EQ(ring->GetWrapped(), step.wrapped);
        EXPECT_EQ(ring->GetWrapPoint(), step.wrapPoint);
    }
}

TEST(AsyncUploadRingBuffer, BlocksGoOnAtTheWriterAndWrapToTheStartWhenTheTailIsShort)
{
    RunSteps(16, {
                     {10, 0, 0, 10, 0, 0},
                     {4, 10, 0, 14, 0, 0},
                     // Tail 2, front 0 (the reader at 0): nowhere.
                     {3, -1, 0, 14, 0, 0},
                     {-10, 0, 10, 14, 0, 0},
                     // Tail 2 is short; the front up to the reader holds 8: wrap.
                     {8, 0, 10, 8, 1, 14},
                     // Wrapped: one byte stays between writer and reader, so 1 fits, 2 do not.
                     {2, -1, 10, 8, 1, 14},
                     {1, 8, 10, 9, 1, 14},
                     // The reader releases the block before the wrap point, then wraps itself.
                     {-4, 0, 14, 9, 1, 14},
                     {-8, 0, 8, 9, 0, 14},
                     {-1, 0, 9, 9, 0, 14},
                 });
}

TEST(AsyncUploadRingBuffer, TheFirstWrapMayEndExactlyAtTheReaderAndThenTheRingIsFull)
{
    RunSteps(16, {
                     {12, 0, 0, 12, 0, 0},
                     {-6, 0, 6, 12, 0, 0},
                     // The front is the reader's position: 6 bytes fill it to the reader.
                     {6, 0, 6, 6, 1, 12},
                     // Full: the wrapped flag tells it from an empty ring.
                     {1, -1, 6, 6, 1, 12},
                     {-6, 0, 12, 6, 1, 12},
                     {-6, 0, 6, 6, 0, 12},
                     // Empty with both at 6: the whole capacity is the front.
                     {16, 0, 6, 16, 1, 6},
                 });
}

TEST(AsyncUploadRingBuffer, ReleasesAreClampedToWhatTheOldestRunHolds)
{
    RunSteps(16, {
                     {8, 0, 0, 8, 0, 0},
                     // More than was written: the reader stops at the writer.
                     {-20, 0, 8, 8, 0, 0},
                     {12, 0, 8, 12, 1, 8},
                     // Wrapped with the reader at the wrap point: it moves to the start, and at
                     // most what the writer wrote there is released.
                     {-30, 0, 12, 12, 0, 8},
                 });
}

// Random sizes allocated and released in order, against a model of the live blocks: every
// block lies inside the ring and overlaps no other live block, and it goes right after the
// newest one, or at the start when the tail is short and the front (up to the reader) holds
// it; while wrapped one byte stays free before the reader. The reader moves to the start only
// when it gives back the first block after the wrap.
TEST(AsyncUploadRingBuffer, RandomSequencesKeepLiveBlocksApartAndInOrder)
{
    constexpr uint32_t kCapacity = 1024;
    std::mt19937 random(20240611);
    for (int round = 0; round < 40; ++round)
    {
        RingPointer ring = MakeRing(kCapacity);
        ASSERT_NE(ring, nullptr);
        struct Block
        {
            uint32_t start;
            uint32_t size;
        };
        std::deque<Block> live;
        uint32_t write = 0;
        uint32_t read = 0;
        bool wrapped = false;
        int wraps = 0;
        for (int step = 0; step < 2000; ++step)
        {
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
            if (live.empty() || random() % 3 != 0)
            {
                const uint32_t size = 1 + random() % (random() % 4 == 0 ? kCapacity : 200);
                int64_t expected = -1;
                bool wrapsNow = false;
                if (wrapped)
                {
                    if (write < read && size <= read - 1 - write)
                        expected = write;
                }
                else if (size <= kCapacity - write)
                    expected = write;
                else if (size <= (write == read ? kCapacity : read))
                {
                    expected = 0;
                    wrapsNow = true;
                }
                uint8_t* block = ring->Allocate(size);
                ASSERT_EQ(block == nullptr, expected < 0) << "size " << size;
                if (block != nullptr)
                {
                    const uint32_t start = static_cast<uint32_t>(block - ring->GetData());
                    ASSERT_EQ(start, expected);
                    ASSERT_LE(start + size, kCapacity);
                    for (const Block& other : live)
                        ASSERT_TRUE(start + size <= other.start || other.start + other.size <= start) << "overlaps a live block";
                    live.push_back({start, size});
                    write = start + size;
                    wrapped = wrapped || wrapsNow;
                }
            }
            else
            {
                const Block oldest = live.front();
                live.pop_front();
                if (wrapped && oldest.start < read)
                {
                    ASSERT_EQ(oldest.start, 0u);
                    read = 0;
                    wrapped = false;
                    ++wraps;
                }
                ASSERT_EQ(oldest.start, read) << "blocks go back in the order they were taken";
                ring->Release(oldest.size);
                read = oldest.start + oldest.size;
            }
            ASSERT_EQ(ring->GetReadPosition(), read);
            ASSERT_EQ(ring->GetWritePosition(), write);
            ASSERT_EQ(ring->GetWrapped() != 0, wrapped);
        }
        EXPECT_GT(wraps, 0) << "the sequence wrapped at least once";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
