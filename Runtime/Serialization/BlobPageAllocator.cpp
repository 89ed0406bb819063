/*
 * Hands out zeroed memory from a list of pages while giving each byte a position in one continuous
 * block. OpenPage adds a page at a base offset, Allocate carves from the last page and opens
 * another when a request does not fit, and CopyTo puts each page's used bytes at its base offset.
 * Only the last page grows, so the total size is read from it alone.
 */
#include "Runtime/Serialization/BlobPageAllocator.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Page memory is 16-byte aligned, as the final block of a blob is.
constexpr size_t kPageAlignment = 16;
} // namespace

BlobPageAllocator::BlobPageAllocator(MemoryLabel label, size_t pageSize)
    : m_Label(label)
    , m_PageSize(pageSize == 0 ? kPageAlignment : pageSize)
    , m_Pages(label)
{
    OpenPage(0, m_PageSize);
}

BlobPageAllocator::~BlobPageAllocator()
{
    for (const Page& page : m_Pages)
        MORIX_FREE(m_Label, page.memory);
}

bool BlobPageAllocator::OpenPage(uint64_t baseOffset, uint64_t size)
{
    uint8_t* memory = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(m_Label, static_cast<size_t>(size), kPageAlignment));
    if (memory == nullptr)
        return false;
    // Allocate returns these bytes as they are, and alignment gaps inside a page are copied out
    // with it, so both rely on this fill.
    std::memset(memory, 0, static_cast<size_t>(size));
    const size_t count = m_Pages.size();
    m_Pages.push_back(Page{memory, baseOffset, 0, size});
    // An unchanged count means the array could not grow; the page is freed here because the
    // destructor frees only listed pages.
    if (m_Pages.size() == count)
    {
        MORIX_FREE(m_Label, memory);
        return false;
    }
    return true;
}

void* BlobPageAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    {
        MORIX_LOG_ERROR("BlobPageAllocator: alignment %zu is not a power of two", alignment);
        return nullptr;
    }
    // The list is empty when the constructor's page could not be had, so the first page is tried
    // again here.
    if (m_Pages.empty() && !OpenPage(0, m_PageSize))
        return nullptr;
    Page& last = m_Pages.back();
    const uint64_t global = last.baseOffset + last.used;
    // Rounds the global offset, not the address: offset 20 at alignment 8 becomes 24.
    const uint64_t aligned = (global + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
    if (aligned + size <= last.baseOffset + last.size)
    {
        last.used = aligned - last.baseOffset + size;
        return last.memory + (aligned - last.baseOffset);
    }
    // The page ends at the aligned position (never past its own bytes); the new page starts there.
    last.used = std::min(aligned - last.baseOffset, last.size);
    const uint64_t wanted = std::max<uint64_t>(size, m_PageSize);
    // Rounds up to whole multiples of the page size: with 64-byte pages, a 100-byte request opens
    // 128 bytes.
    const uint64_t pageSize = (wanted + m_PageSize - 1) / m_PageSize * m_PageSize;
    if (!OpenPage(aligned, pageSize))
        return nullptr;
    // Fetched anew, because adding a page may have moved the array that the earlier reference
    // points into.
    Page& opened = m_Pages.back();
    opened.used = size;
    return opened.memory;
}

uint64_t BlobPageAllocator::GetTotalSize() const
{
    if (m_Pages.empty())
        return 0;
    return m_Pages.back().baseOffset + m_Pages.back().used;
}

bool BlobPageAllocator::CopyTo(void* buffer, size_t bufferSize) const
{
    const uint64_t total = GetTotalSize();
    if (bufferSize < total)
    {
        MORIX_LOG_ERROR("BlobPageAllocator: a buffer of %zu bytes cannot hold the %llu bytes of the pages", bufferSize,
                        static_cast<unsigned long long>(total));
        return false;
    }
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if (total != 0)
        std::memset(bytes, 0, static_cast<size_t>(total));
    for (const Page& page : m_Pages)
    {
        if (page.used != 0)
            std::memcpy(bytes + page.baseOffset, page.memory, static_cast<size_t>(page.used));
    }
    return true;
}

bool BlobPageAllocator::CopyTo(dynamic_array<uint8_t>& output) const
{
    const size_t total = static_cast<size_t>(GetTotalSize());
    output.resize_uninitialized(total);
    if (output.size() != total)
        return false;
    return CopyTo(output.data(), output.size());
}

uint64_t BlobPageAllocator::GetGlobalOffset(const void* address) const
{
    const uint8_t* byte = static_cast<const uint8_t*>(address);
    for (const Page& page : m_Pages)
    {
        if (byte >= page.memory && byte < page.memory + page.size)
            return static_cast<uint64_t>(byte - page.memory) + page.baseOffset;
    }
    // The first byte of the first page also has offset 0, so this result alone does not tell an
    // unknown address from that one.
    return 0;
}
} // namespace morix
