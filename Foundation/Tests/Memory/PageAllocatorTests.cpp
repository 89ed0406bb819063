/*
 * Checks how a cursor takes pages from a shared page allocator and how all pages go back at once.
 * A cursor holds only its current page; the allocator keeps track of the rest, so moving on to a
 * new page frees nothing until ReleaseAll. Live allocation counts taken around each step show that
 * pages are neither lost nor freed early. The other tests cover the limit on the number of pages
 * and several threads drawing from one allocator.
 */
#include "Foundation/Memory/PageAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(PageAllocator, CursorInitTakesAFirstAlignedPageOfTheDefaultSize)
{
    auto pages = std::make_unique<PageAllocator>("RenderNodeQueue", kMemDefault);
    const int64_t liveBefore = test::LiveAllocationCount();
    PageAllocationCursor cursor;
    // A leftover value, to show that Init resets the cursor and does not rely on it being fresh.
    cursor.usedBytes = 99;
    PageAllocationCursor::Init(cursor, *pages);
    ASSERT_NE(cursor.page, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cursor.page) % 64, 0u);
    EXPECT_EQ(cursor.pageSize, 32768u);
    EXPECT_EQ(cursor.usedBytes, 0u);
    EXPECT_EQ(cursor.allocator, pages.get());
    // Writes the last byte of the 32,768, so that a page shorter than the cursor claims can show
    // up in a checked build.
    cursor.page[32767] = 1;

    cursor.usedBytes = 500;
    PageAllocationCursor::AcquirePage(cursor, 1000);
    // The page has the size asked for, not the default, and the 500 used bytes of the old page do
    // not carry over.
    EXPECT_EQ(cursor.pageSize, 1000u);
    EXPECT_EQ(cursor.usedBytes, 0u);
    EXPECT_EQ(pages->GetPageRequestCount(), 2u);
    // The first page is still live, although the cursor no longer points at it.
    EXPECT_EQ(test::LiveAllocationCount() - liveBefore, 2);

    pages->ReleaseAll();
    EXPECT_EQ(pages->GetPageRequestCount(), 0u);
    EXPECT_EQ(test::LiveAllocationCount(), liveBefore);
    // ReleaseAll does not know the cursors, so this one still points at freed memory until it is
    // cleared.
    PageAllocationCursor::Clear(cursor);
    EXPECT_EQ(cursor.page, nullptr);
    EXPECT_EQ(cursor.allocator, nullptr);
    EXPECT_EQ(cursor.pageSize, 0u);
}

TEST(PageAllocator, The8193rdPageRequestIsRefusedWithTheLimitMessage)
{
    auto pages = std::make_unique<PageAllocator>("ScriptableRenderContext", kMemDefault);
    PageAllocationCursor cursor;
    // Set by hand because Init would take a page itself and shift the count by one.
    cursor.allocator = pages.get();
    test::LogCapture capture;
    // The limit counts pages, not bytes, so small pages reach it as well. The 256.0 MB in the
    // message is 8,192 pages of the default 32 KB.
    for (uint32_t i = 0; i < PageAllocator::kMaxPages; ++i)
    {
        PageAllocationCursor::AcquirePage(cursor, 64);
        ASSERT_NE(cursor.page, nullptr) << "page " << i;
    }
    EXPECT_TRUE(capture.Records().empty());
    PageAllocationCursor::AcquirePage(cursor, 64);
    EXPECT_EQ(cursor.page, nullptr);
    // The size is set even though the request was refused, so only a null page tells the caller
    // that there is nothing to write to.
    EXPECT_EQ(cursor.pageSize, 64u);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "ScriptableRenderContext Page Allocator out of memory. Maximum allowed memory: 256.0 MB");
    EXPECT_EQ(capture.Records()[0].mode, 0x11);
    // Refused requests are counted too, so this number can exceed the pages really held, and the
    // release below must free only kMaxPages.
    EXPECT_GT(pages->GetPageRequestCount(), PageAllocator::kMaxPages);

    const int64_t liveWithPages = test::LiveAllocationCount();
    pages->ReleaseAll();
    EXPECT_EQ(liveWithPages - test::LiveAllocationCount(), int64_t(PageAllocator::kMaxPages));
    EXPECT_EQ(pages->GetPageRequestCount(), 0u);
    // The release resets the count, so the allocator can be used again after hitting the limit.
    PageAllocationCursor::AcquirePage(cursor, 64);
    EXPECT_NE(cursor.page, nullptr);
    pages->ReleaseAll();
}

TEST(PageAllocator, ThreadsTakeDistinctPagesConcurrently)
{
    auto pages = std::make_unique<PageAllocator>("RenderNodeQueue", kMemDefault);
    constexpr int kThreads = 4;
    constexpr int kPagesPerThread = 500;
    // Sized before the threads start, so each one appends to its own list and the outer vector
    // never moves.
    std::vector<std::vector<char*>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            PageAllocationCursor cursor;
            PageAllocationCursor::Init(cursor, *pages);
            taken[t].push_back(cursor.page);
            for (int i = 1; i < kPagesPerThread; ++i)
            {
                PageAllocationCursor::AcquirePage(cursor, 128);
                taken[t].push_back(cursor.page);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<char*> all;
    for (const auto& list : taken)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    // Sorting puts equal pointers side by side, so one pass finds a page that was given to two
    // threads.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
    // 4 threads with 500 pages each make 2,000 requests, well below the limit, so none is refused
    // and a lost update would show in the count.
    EXPECT_EQ(pages->GetPageRequestCount(), uint32_t(kThreads * kPagesPerThread));
    const int64_t liveWithPages = test::LiveAllocationCount();
    pages->ReleaseAll();
    EXPECT_EQ(liveWithPages - test::LiveAllocationCount(), int64_t(kThreads * kPagesPerThread));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
