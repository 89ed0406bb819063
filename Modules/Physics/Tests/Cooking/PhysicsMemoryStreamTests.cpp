// The cooking stream's growth and bounded reads, over its own buffer and over a caller's.
#include "Modules/Physics/Cooking/PhysicsMemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each row: the capacity made with, the writes in order, the capacity after them.
TEST(PhysicsMemoryStream, GrowsWhenAWriteReachesTheCapacity)
{
    const struct
    {
        const char* name;
        uint32_t initial;
        std::vector<uint32_t> writes;
        uint32_t capacity;
    } rows[] = {
        {"5000 bytes into an empty stream", 0, {5000}, 10000},      {"4096 bytes into an empty stream", 0, {4096}, 4096},
        {"exactly the remaining space", 100, {60, 40}, 100 + 4096}, {"one byte short of the capacity", 100, {99}, 100},
        {"small writes past one step", 0, {3000, 1000, 96}, 8192},
    };
    std::vector<uint8_t> source(20000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        PhysicsMemoryStream stream(kMemTempAlloc, nullptr, row.initial);
        uint32_t written = 0;
        for (uint32_t count : row.writes)
        {
            EXPECT_EQ(stream.write(source.data() + written, count), count);
            written += count;
        }
        EXPECT_EQ(stream.GetCapacity(), row.capacity);
        EXPECT_EQ(stream.GetWrittenLength(), written);
        ASSERT_TRUE(written == 0 || stream.GetData() != nullptr);
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + written, stream.GetData()));
    }
}

// Reading a caller's buffer stops at its end, and the stream leaves the buffer to its owner;
// the first write past it moves the stream onto a buffer of its own.
TEST(PhysicsMemoryStream, ReadsStopAtTheCapacityOfACallersBuffer)
{
    uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    PhysicsMemoryStream stream(kMemTempAlloc, bytes, sizeof(bytes));
    EXPECT_FALSE(stream.OwnsBuffer());
    uint8_t out[16] = {};
    EXPECT_EQ(stream.read(out, 4), 4u);
    EXPECT_EQ(stream.read(out + 4, 16), 6u);
    EXPECT_EQ(stream.read(out, 1), 0u);
    EXPECT_TRUE(std::equal(bytes, bytes + 10, out));
    const uint8_t more[10] = {};
    stream.write(more, 10);
    EXPECT_TRUE(stream.OwnsBuffer());
    EXPECT_EQ(bytes[0], 1) << "the caller's bytes stay as they were";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
