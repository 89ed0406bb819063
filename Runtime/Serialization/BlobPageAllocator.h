#pragma once
// Paged building memory for blobs: allocations are taken one after another from zero-filled
// pages and never move, so a blob can be built directly in memory; each allocation also has a
// global offset as if all pages were one block, and CopyTo lays the pages out as that block.
// Deallocate does nothing; the pages are freed with the allocator.
//
// Threads: one thread at a time.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
class BlobPageAllocator final : public BlobAllocator
{
public:
    struct Page
    {
        uint8_t* memory;
        uint64_t baseOffset;
        uint64_t used;
        uint64_t size;
    };

    BlobPageAllocator(MemoryLabel label, size_t pageSize);
    ~BlobPageAllocator();
    BlobPageAllocator(const BlobPageAllocator&) = delete;
    BlobPageAllocator& operator=(const BlobPageAllocator&) = delete;

    // Null (logged) for an alignment that is not a power of two or storage that cannot be had.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    // The base offset plus the used bytes of the last page.
    uint64_t GetTotalSize() const;
    // Copies the pages in order, each at its base offset, gaps zero-filled; the array becomes
    // GetTotalSize() bytes long. False when it could not grow.
    bool CopyTo(dynamic_array<uint8_t>& output) const;
    // The same into a buffer of at least GetTotalSize() bytes; false (logged) when it is smaller.
    bool CopyTo(void* buffer, size_t bufferSize) const;
    // The global offset of an address inside a page; 0 when no page holds it.
    uint64_t GetGlobalOffset(const void* address) const;
    size_t GetPageCount() const { return m_Pages.size(); }
    const Page& GetPage(size_t index) const { return m_Pages[index]; }

private:
    bool OpenPage(uint64_t baseOffset, uint64_t size);

    MemoryLabel m_Label;
    uint64_t m_PageSize;
    dynamic_array<Page> m_Pages;
};
} // namespace morix
