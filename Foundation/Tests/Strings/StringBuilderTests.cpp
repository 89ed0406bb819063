/*
 * Checks a builder that collects text in fixed-size chunks and joins them on ToString. The tests
 * append pieces and numbers with very small chunk sizes, so that pieces cross chunk borders, then
 * compare the joined text, the length and the number of chunks. The last test watches two
 * allocation counters to show where the chunks live and that they are gone with the builder.
 */
#include "Foundation/Strings/StringBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Memory/StackAllocator.h"
#include "Foundation/Memory/TLSAllocator.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Text(const StringBuilder& builder)
{
    // ToString joins the chunks in order, so a piece lost or swapped at a chunk border shows in
    // the text.
    const String text = builder.ToString();
    return std::string(text.c_str(), text.length());
}

struct PiecesCase
{
    size_t chunkSize;
    std::vector<std::string> pieces;
    // The total length divided by the chunk size, rounded up, since a piece fills the room left in
    // the last chunk before a new one opens. With size 4, the lengths 2, 8, 0 and 1 make 11
    // characters and so 3 chunks.
    size_t chunks;
};

TEST(StringBuilder, PiecesFillChunksInOrderAndSpanThem)
{
    const PiecesCase cases[] = {
        {8, {}, 0},
        {8, {"abc"}, 1},
        {8, {"abc", "defgh"}, 1},          // exactly full
        {8, {"abc", "defgh", "i"}, 2},     // the next piece opens a chunk
        {8, {"abcdefghijklmnopqrstu"}, 3}, // one piece over three chunks
        {4, {"ab", "cdefghij", "", "k"}, 3},
        {1, {"xyz"}, 3},
    };
    for (const PiecesCase& c : cases)
    {
        StringBuilder builder(c.chunkSize);
        std::string expected;
        for (const std::string& piece : c.pieces)
        {
            builder.Append(piece.c_str());
            expected += piece;
        }
        // Reading the text must not disturb the builder: length and chunk count are checked after
        // it.
        EXPECT_EQ(Text(builder), expected) << c.chunkSize;
        EXPECT_EQ(builder.GetLength(), expected.size());
        EXPECT_EQ(builder.GetChunkCount(), c.chunks) << expected;
    }
}

TEST(StringBuilder, IntegersAppendAsDecimalText)
{
    struct UIntCase
    {
        uint64_t value;
        const char* text;
    };
    const UIntCase unsignedCases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {4294967295u, "4294967295"}, {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
    };
    for (const UIntCase& c : unsignedCases)
    {
        // Four characters per chunk make the longest value, 20 digits, run over five chunks, so
        // digits have to be split like any other piece.
        StringBuilder builder(4);
        builder.AppendUInt(c.value);
        EXPECT_EQ(Text(builder), c.text);
    }
    struct IntCase
    {
        int64_t value;
        const char* text;
    };
    const IntCase signedCases[] = {
        {0, "0"},
        {-1, "-1"},
        {24, "24"},
        {-3072, "-3072"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    // The smallest int64_t has no positive counterpart in its own type, so its digits must come
    // from an unsigned magnitude. Its 20 characters cross several of the 3-character chunks.
    for (const IntCase& c : signedCases)
    {
        StringBuilder builder(3);
        builder.AppendInt(c.value);
        EXPECT_EQ(Text(builder), c.text);
    }
}

TEST(StringBuilder, NumbersAndTextInterleave)
{
    StringBuilder builder;
    builder.Append("layout(location=");
    builder.AppendUInt(3);
    builder.Append(") in vec2 w;\nconst int n = ");
    builder.AppendInt(-24);
    builder.Append(";\n");
    // A null pointer is accepted and adds nothing.
    builder.Append(nullptr);
    EXPECT_EQ(Text(builder), "layout(location=3) in vec2 w;\nconst int n = -24;\n");
    // 512 is the chunk size when none is given; all the text above fits in one such chunk.
    EXPECT_EQ(builder.GetChunkSize(), 512u);
    EXPECT_EQ(builder.GetChunkCount(), 1u);
}

TEST(StringBuilder, ChunksAreTemporaryMemoryFreedWithTheBuilder)
{
    StackAllocator* temporary = TLSAllocator::GetCurrentThreadAllocator();
    // Ends the test here if the thread has no temporary allocator, because the pointer is used
    // below.
    ASSERT_NE(temporary, nullptr);
    const int64_t liveBefore = test::LiveAllocationCount();
    // The counts are compared with these starting values, since other allocations may already be
    // alive.
    const uint32_t temporaryBefore = temporary->GetAllocationCount();
    {
        // The inner scope destroys the builder before the final counts are taken.
        StringBuilder builder;
        const std::string line(100, 'x');
        for (int i = 0; i < 11; ++i)
            builder.Append(line.c_str());
        EXPECT_EQ(builder.GetChunkCount(), 3u); // 1100 bytes in 512-byte chunks
        // Three chunks and the chunk list, all from the thread's temporary memory.
        EXPECT_EQ(temporary->GetAllocationCount(), temporaryBefore + 4u);
        // After Clear the builder must be usable again, with none of the old text in front of the
        // new.
        builder.Clear();
        EXPECT_EQ(builder.GetLength(), 0u);
        builder.Append("again");
        EXPECT_EQ(Text(builder), "again");
    }
    // Both counters are back where they began, so the chunks and the list were returned to
    // temporary memory and no ordinary allocation was left behind.
    EXPECT_EQ(temporary->GetAllocationCount(), temporaryBefore);
    EXPECT_EQ(test::LiveAllocationCount(), liveBefore);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
