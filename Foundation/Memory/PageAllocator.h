#pragma once
// Whole pages under one label for data built and dropped together. A PageAllocator
// remembers every page it handed out and frees them all at once; a PageAllocationCursor
// cuts objects from its current page and takes a new one when the caller finds it full.
//
// Several threads may take pages from one PageAllocator at once; ReleaseAll must not run
// concurrently with page requests. A cursor belongs to one user at a time.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class PageAllocator
{
public:
    static constexpr uint32_t kMaxPages = 8192;
    static constexpr uint32_t kPageAlignment = 64;
    static constexpr uint64_t kMaxAllowedBytes = 268435456;

    PageAllocator() = default;
    PageAllocator(const char* name, MemoryLabel label) { Init(name, label); }
    ~PageAllocator() = default;
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    void Init(const char* name, MemoryLabel label);
    // A page of the given size, or null (logged) once the page table is full.
    void* RequestPage(uint32_t size);
    void ReleaseAll();

    uint32_t GetPageRequestCount() const { return m_PageCount.load(std::memory_order_acquire); }
    MemoryLabel GetLabel() const { return m_Label; }
    const char* GetName() const { return m_Name; }

private:
    MemoryLabel m_Label = kMemDefault;
    const char* m_Name = "";
    // Entries from the count on are never read: the table is left unset, as clearing its 64 KiB
    // on every construction (a render-node queue per camera per frame) cost more than the
    // queue's own work.
    void* m_Pages[kMaxPages];
    std::atomic<uint32_t> m_PageCount{0};
};

struct PageAllocationCursor
{
    static constexpr uint32_t kDefaultPageSize = 32768;

    char* page = nullptr;
    uint32_t usedBytes = 0;
    uint32_t pageSize = 0;
    PageAllocator* allocator = nullptr;

    // Clears the cursor, binds it and takes a first page of the default size.
    static void Init(PageAllocationCursor& cursor, PageAllocator& allocator);
    static void AcquirePage(PageAllocationCursor& cursor, uint32_t size);
    static void Clear(PageAllocationCursor& cursor);
};
} // namespace morix
