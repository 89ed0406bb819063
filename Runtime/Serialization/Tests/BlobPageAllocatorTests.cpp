/*
 * Checks an allocator that hands out zeroed blocks from a chain of pages while giving each block
 * an offset in one continuous image. Allocations are made first and their offsets and totals
 * checked as they grow; CopyTo then flattens the pages, and the bytes must lie at the offsets
 * reported before.
 */
#include "Runtime/Serialization/BlobPageAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The first two fields are the call's arguments, the rest the allocator's state after it. The
// numbers are cumulative, so the order of the requests matters.
struct Request
{
    size_t size;
    size_t alignment;
    uint64_t globalOffset;
    size_t pageCount;
    uint64_t totalSize;
};

TEST(BlobPageAllocator, AllocationsFollowEachOtherAndSpillIntoNewPages)
{
    BlobPageAllocator allocator(kMemTempAlloc, 64);
    // The second request skips bytes 3 to 7 to reach its alignment. The last one still fits the
    // 256-byte page, since 200 + 4 is 204.
    const Request requests[] = {
        {3, 1, 0, 1, 3},
        {8, 8, 8, 1, 16},
        // 16 + 60 does not fit: the first page closes at 16, a page of 64 opens there.
        {60, 4, 16, 2, 76},
        // Larger than a page: a page of 256 opens at the aligned offset 80.
        {200, 16, 80, 3, 280},
        {4, 4, 280, 3, 284},
    };
    std::vector<uint8_t*> blocks;
    for (const Request& r : requests)
    {
        SCOPED_TRACE(r.globalOffset);
        uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(r.size, r.alignment));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < r.size; ++i)
            ASSERT_EQ(block[i], 0) << "pages are zero-filled";
        EXPECT_EQ(allocator.GetGlobalOffset(block), r.globalOffset);
        EXPECT_EQ(allocator.GetPageCount(), r.pageCount);
        EXPECT_EQ(allocator.GetTotalSize(), r.totalSize);
        // Stamps the block with its request number, after the zero check. The stamp identifies the
        // block in the copied image, and an overlap with a later block would break that block's
        // zero check.
        std::memset(block, static_cast<int>(blocks.size() + 1), r.size);
        blocks.push_back(block);
    }
    EXPECT_EQ(allocator.GetPage(0).used, 16u);
    EXPECT_EQ(allocator.GetPage(1).size, 64u);
    EXPECT_EQ(allocator.GetPage(2).size, 256u);
    // An address outside the pages yields 0, which is also the offset of the first block, so the
    // result alone cannot tell the two apart.
    int foreign = 0;
    EXPECT_EQ(allocator.GetGlobalOffset(&foreign), 0u);

    dynamic_array<uint8_t> image(kMemTempAlloc);
    ASSERT_TRUE(allocator.CopyTo(image));
    ASSERT_EQ(image.size(), 284u);
    for (size_t i = 0; i < image.size(); ++i)
    {
        // Bytes that belong to no request, 3 to 7 and 76 to 79, are alignment gaps and must be
        // copied as zero.
        uint8_t expected = 0;
        for (size_t k = 0; k < std::size(requests); ++k)
        {
            if (i >= requests[k].globalOffset && i < requests[k].globalOffset + requests[k].size)
                expected = static_cast<uint8_t>(k + 1);
        }
        ASSERT_EQ(image[i], expected) << i;
    }
}

TEST(BlobPageAllocator, RefusesBadAlignmentsAndSmallBuffers)
{
    test::ExpectedLogRecords expected({"BlobPageAllocator: alignment 3 is not a power of two",
                                       "BlobPageAllocator: alignment 0 is not a power of two",
                                       "BlobPageAllocator: a buffer of 9 bytes cannot hold the 10 bytes of the pages"});
    BlobPageAllocator allocator(kMemTempAlloc, 32);
    test::LogCapture log;
    EXPECT_EQ(allocator.Allocate(4, 3), nullptr);
    EXPECT_EQ(allocator.Allocate(4, 0), nullptr);
    EXPECT_EQ(log.Messages().size(), 2u);
    // The later message speaks of 10 bytes in total, which shows that the two refused calls took
    // no space.
    ASSERT_NE(allocator.Allocate(10, 4), nullptr);
    uint8_t buffer[9] = {};
    EXPECT_FALSE(allocator.CopyTo(buffer, sizeof(buffer)));
    EXPECT_TRUE(log.Contains("cannot hold"));
    uint8_t enough[10];
    EXPECT_TRUE(allocator.CopyTo(enough, sizeof(enough)));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
