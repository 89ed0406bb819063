// The ring buffers of the buffered streams: one contiguous piece per call, growth by doubling
// blocks, the maximum, reads across blocks, freeing of emptied blocks, offsets that wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "Runtime/Networking/Sockets/StreamRingBuffer.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

std::vector<uint8_t> Pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

struct Step
{
    char operation; // 'w' write, 'r' read
    uint32_t length;
    uint32_t moved;
    uint32_t capacity;
    int blocks;
    uint32_t used;
};

struct Row
{
    const char* name;
    uint32_t maxSize;
    std::vector<Step> steps;
};

TEST(StreamRingBuffer, MovesOnePieceAndGrowsAndShrinksAsTheRowsSay)
{
    const Row rows[] = {
        {"3,000 bytes into an empty buffer",
         1u << 20,
         {{'w', 3000, 1024, 2048, 2, 1024}, {'w', 1976, 1024, 4096, 3, 2048}, {'w', 952, 952, 4096, 3, 3000}}},
        {"a maximum of 100",
         100,
         {{'w', 3000, 100, 1024, 1, 100}, {'w', 3000, 0, 1024, 1, 100}, {'r', 40, 40, 1024, 1, 60}, {'w', 3000, 40, 1024, 1, 100}}},
        {"reads across block boundaries free emptied blocks, never the last",
         1u << 20,
         {{'w', 1024, 1024, 2048, 2, 1024},
          {'w', 1024, 1024, 4096, 3, 2048},
          {'w', 500, 500, 4096, 3, 2548},
          {'r', 5000, 1024, 3072, 2, 1524},
          {'r', 5000, 1024, 2048, 1, 500},
          {'r', 5000, 500, 2048, 1, 0},
          {'r', 5000, 0, 2048, 1, 0}}},
        // Below the block size the block never fills: the write offset wraps inside it.
        {"offsets wrap inside one block",
         1000,
         {{'w', 1000, 1000, 1024, 1, 1000},
          {'r', 600, 600, 1024, 1, 400},
          {'w', 600, 24, 1024, 1, 424},
          {'w', 576, 576, 1024, 1, 1000},
          {'r', 1000, 424, 1024, 1, 576},
          {'r', 1000, 576, 1024, 1, 0}}},
    };
    for (const Row& row : rows)
    {
        StreamRingBuffer buffer(row.maxSize);
        EXPECT_EQ(buffer.GetCapacity(), 1024u) << row.name;
        // The bytes come out as they went in, across blocks and wraps.
        const std::vector<uint8_t> source = Pattern(1u << 16, 3);
        size_t written = 0;
        size_t read = 0;
        for (size_t i = 0; i < row.steps.size(); ++i)
        {
            const Step& step = row.steps[i];
            uint32_t moved = 0;
            if (step.operation == 'w')
            {
                moved = buffer.Write(source.data() + written, step.length);
                written += moved;
            }
            else
            {
                std::vector<uint8_t> out(step.length);
                moved = buffer.Read(out.data(), step.length);
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + moved, source.begin() + static_cast<ptrdiff_t>(read)))
                    << row.name << " step " << i;
                read += moved;
            }
            EXPECT_EQ(moved, step.moved) << row.name << " step " << i;
            EXPECT_EQ(buffer.GetCapacity(), step.capacity) << row.name << " step " << i;
            EXPECT_EQ(buffer.GetBlockCount(), step.blocks) << row.name << " step " << i;
            EXPECT_EQ(buffer.GetUsed(), step.used) << row.name << " step " << i;
        }
    }
}

TEST(StreamRingBuffer, BlocksLiveUnderTheNetworkLabelAndAreAllFreed)
{
    const int64_t before = morix::test::LiveAllocationCountOfLabel(kMemNetwork);
    {
        StreamRingBuffer buffer(1u << 20);
        const std::vector<uint8_t> source = Pattern(8192, 1);
        for (uint32_t at = 0; at < source.size();)
            at += buffer.Write(source.data() + at, static_cast<uint32_t>(source.size() - at));
        EXPECT_GT(morix::test::LiveAllocationCountOfLabel(kMemNetwork), before);
    }
    EXPECT_EQ(morix::test::LiveAllocationCountOfLabel(kMemNetwork), before);
}
} // namespace MORIX_TEST_LOCAL
