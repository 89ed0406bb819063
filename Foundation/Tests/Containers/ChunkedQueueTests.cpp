#include "Foundation/Containers/ChunkedQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The upload queue's item: 24 bytes, so a 32,768-byte block holds 1,365 and skips 8.
struct Item
{
    uint64_t sequence;
    uint64_t check;
    uint64_t filler;
};
static_assert(sizeof(Item) == 24);

Item MakeItem(uint64_t sequence) { return Item{sequence, sequence * 0x9E3779B97F4A7C15ull, ~sequence}; }

bool IsItem(const void* bytes, uint64_t sequence)
{
    Item item;
    std::memcpy(&item, bytes, sizeof(item));
    const Item expected = MakeItem(sequence);
    return item.sequence == expected.sequence && item.check == expected.check && item.filler == expected.filler;
}

TEST(ChunkedQueue, FirstBlockIsThePowerOfTwoAtOrAboveTheRequest)
{
    const struct
    {
        uint32_t itemSize;
        uint32_t request;
        size_t capacity;
    } cases[] = {{24, 24576, 32768}, {4, 4096, 4096}, {4, 4097, 8192}, {24, 1, 32}};
    for (const auto& c : cases)
    {
        ChunkedQueue queue(c.itemSize, c.request, kMemTempAlloc);
        EXPECT_EQ(queue.GetCapacity(), c.capacity) << c.request;
        EXPECT_FALSE(queue.HasData());
        EXPECT_EQ(queue.Peek(), nullptr);
    }
}

TEST(ChunkedQueue, ItemsNeverStraddleABlockAndTheShortEndIsSkippedOnBothSides)
{
    ChunkedQueue queue(sizeof(Item), 24576, kMemTempAlloc);
    for (uint64_t i = 0; i < 1365; ++i)
    {
        const Item item = MakeItem(i);
        ASSERT_TRUE(queue.Push(&item));
    }
    // 1,365 items leave 8 bytes, too few for another: still one block.
    EXPECT_EQ(queue.GetCapacity(), 32768u);
    EXPECT_EQ(queue.GetAvailableBytes(), 1365u * 24u);
    const Item next = MakeItem(1365);
    ASSERT_TRUE(queue.Push(&next));
    // The 8 bytes count as written and available; the item went to a second block of the
    // size held so far.
    EXPECT_EQ(queue.GetCapacity(), 65536u);
    EXPECT_EQ(queue.GetAvailableBytes(), 1366u * 24u + 8u);

    for (uint64_t i = 0; i < 1366; ++i)
    {
        const void* item = queue.Peek();
        ASSERT_NE(item, nullptr) << i;
        ASSERT_TRUE(IsItem(item, i)) << i;
        queue.Pop();
    }
    EXPECT_EQ(queue.Peek(), nullptr);
    EXPECT_FALSE(queue.HasData());
    EXPECT_EQ(queue.GetCapacity(), 32768u) << "the emptied first block is freed";
}

TEST(ChunkedQueue, CapacityDoublesWhileNothingIsReadAndShrinksAsBlocksEmpty)
{
    // 4-byte items fill their blocks exactly; a full block is followed by the next at once.
    ChunkedQueue queue(4, 4096, kMemTempAlloc);
    const size_t expected[] = {8192, 16384, 32768, 65536};
    uint32_t pushed = 0;
    for (size_t capacity : expected)
    {
        const size_t target = capacity / 2 / 4;
        while (pushed < target)
        {
            ASSERT_TRUE(queue.Push(&pushed));
            ++pushed;
        }
        EXPECT_EQ(queue.GetCapacity(), capacity) << pushed;
    }
    for (uint32_t i = 0; i < pushed; ++i)
    {
        const void* item = queue.Peek();
        ASSERT_NE(item, nullptr);
        uint32_t value;
        std::memcpy(&value, item, 4);
        ASSERT_EQ(value, i);
        queue.Pop();
    }
    // The next look past the last item leaves the emptied block behind.
    EXPECT_EQ(queue.GetCapacity(), 16384u + 32768u);
    EXPECT_EQ(queue.Peek(), nullptr);
    EXPECT_EQ(queue.GetCapacity(), 32768u) << "only the block being written is left";
}

TEST(ChunkedQueue, AByteLimitRefusesTheBlockThatWouldPassIt)
{
    ChunkedQueue queue(4, 16, kMemTempAlloc, 48);
    uint32_t value = 7;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.Push(&value));
    // The fourth fills the 16-byte block; the next block (16 bytes) stays within 48.
    ASSERT_TRUE(queue.Push(&value));
    EXPECT_EQ(queue.GetCapacity(), 32u);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(queue.Push(&value));
    // A third block of 32 would make 64.
    EXPECT_EQ(queue.GetCapacity(), 32u);
    EXPECT_FALSE(queue.Push(&value));
    EXPECT_EQ(queue.GetAvailableBytes(), 32u);
}

TEST(ChunkedQueue, FreeingAllBlocksEmptiesTheQueueAndAPushStartsAgain)
{
    ChunkedQueue queue(sizeof(Item), 24576, kMemTempAlloc);
    const Item item = MakeItem(3);
    queue.Push(&item);
    queue.FreeAllBlocks();
    EXPECT_EQ(queue.GetCapacity(), 0u);
    EXPECT_FALSE(queue.HasData());
    EXPECT_EQ(queue.Peek(), nullptr);
    ASSERT_TRUE(queue.Push(&item));
    EXPECT_EQ(queue.GetCapacity(), 32768u);
    ASSERT_NE(queue.Peek(), nullptr);
    EXPECT_TRUE(IsItem(queue.Peek(), 3));
}

TEST(ChunkedQueue, OneProducerAndOneConsumerSeeEveryItemInOrder)
{
    constexpr uint64_t kItems = 400000;
    ChunkedQueue queue(sizeof(Item), 24576, kMemDefault);
    std::thread producer([&] {
        for (uint64_t i = 0; i < kItems; ++i)
        {
            const Item item = MakeItem(i);
            while (!queue.Push(&item))
                std::this_thread::yield();
            // Bursts, so the reader both waits and catches up.
            if (i % 5000 == 0)
                std::this_thread::yield();
        }
    });
    uint64_t next = 0;
    bool ordered = true;
    while (next < kItems)
    {
        const void* item = queue.Peek();
        if (item == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        ordered = ordered && IsItem(item, next);
        queue.Pop();
        ++next;
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(queue.Peek(), nullptr);
    EXPECT_FALSE(queue.HasData());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
