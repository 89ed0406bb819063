/*
 * Hands out pages by claiming slots of a fixed table with an atomic counter, and frees them in one
 * pass. A cursor only points at its current page: replacing the page or clearing the cursor frees
 * nothing, since the allocator keeps the record. After ReleaseAll a cursor still holds its old
 * page address, so it needs a new page before further use.
 */
#include "Foundation/Memory/PageAllocator.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
// Keeps the name pointer, not a copy. Recorded pages are forgotten without being freed, so
// ReleaseAll has to come before a second Init.
void PageAllocator::Init(const char* name, MemoryLabel label)
{
    m_Name = name ? name : "";
    m_Label = label;
    m_PageCount.store(0, std::memory_order_release);
}

void* PageAllocator::RequestPage(uint32_t size)
{
    // Concurrent callers get different numbers, so they write different table slots without a
    // lock.
    const uint32_t number = m_PageCount.fetch_add(1, std::memory_order_acq_rel);
    if (number >= kMaxPages)
    {
        // The count goes on counting, but never wraps back into the table's range.
        if (number > 0x7FFFFFFFu)
            m_PageCount.store(kMaxPages, std::memory_order_release);
        // 8,192 pages of 32 KB: the limit is fixed, and so is its text.
        PostLogMessageFormat(kLogModeError | kLogModeCoreError, 0, MORIX_SOURCE_FILE, __LINE__,
                             "%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, "256.0 MB");
        return nullptr;
    }
    void* page = GetMemorySystem().AllocateWithLabelEx(size, kPageAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    m_Pages[number] = page;
    return page;
}

void PageAllocator::ReleaseAll()
{
    uint32_t count = m_PageCount.load(std::memory_order_acquire);
    // Refused requests are counted too: after 8,195 requests there are still only 8,192 slots to
    // free.
    if (count > kMaxPages)
        count = kMaxPages;
    for (uint32_t i = 0; i < count; ++i)
    {
        MORIX_FREE(m_Label, m_Pages[i]);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_release);
}

void PageAllocationCursor::Init(PageAllocationCursor& cursor, PageAllocator& allocator)
{
    Clear(cursor);
    cursor.allocator = &allocator;
    AcquirePage(cursor, kDefaultPageSize);
}

void PageAllocationCursor::AcquirePage(PageAllocationCursor& cursor, uint32_t size)
{
    cursor.usedBytes = 0;
    // The size is set even when no page is obtained, so callers must test the page pointer.
    cursor.pageSize = size;
    if (cursor.allocator == nullptr)
    {
        PostLogMessage("Page allocation cursor has no page allocator", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        cursor.page = nullptr;
        return;
    }
    cursor.page = static_cast<char*>(cursor.allocator->RequestPage(size));
}

void PageAllocationCursor::Clear(PageAllocationCursor& cursor)
{
    cursor.page = nullptr;
    cursor.usedBytes = 0;
    cursor.pageSize = 0;
    cursor.allocator = nullptr;
}
} // namespace morix
