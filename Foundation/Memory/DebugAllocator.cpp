/*
 * Gives each block an mmap mapping of its own, with a 16-byte header in front and a guard page
 * behind, and unmaps it on free. Allocate asks for addresses that keep moving upward through a
 * shared atomic hint, then writes the header and updates the counters. Deallocate and the size
 * queries recover what they need from that header, so no list of blocks is kept. Contains asks the
 * kernel whether the bytes before a pointer are mapped, then looks for the header's tag in them.
 */
#include "Foundation/Memory/DebugAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace morix
{
namespace
{
// The tag comes last so that it occupies the four bytes right before the block, where Contains
// looks. The size plus mappedMinusSize is the mapping's length; the block's address less
// distanceFromMapping is its start.
struct DebugHeader
{
    uint64_t size;
    uint16_t distanceFromMapping;
    uint16_t mappedMinusSize;
    uint32_t tag;
};
static_assert(sizeof(DebugHeader) == 16, "the header is the 16 bytes before a block");

size_t RoundUp(size_t value, size_t granularity) { return (value + granularity - 1) / granularity * granularity; }

DebugHeader ReadHeader(const void* block)
{
    DebugHeader header;
    std::memcpy(&header, static_cast<const char*>(block) - sizeof(DebugHeader), sizeof(header));
    return header;
}

// Whether the page holding the address is mapped, asked of the kernel so that testing a
// foreign pointer never faults.
bool IsMapped(uintptr_t address, size_t pageSize)
{
    unsigned char residency;
    // mincore fails on an unmapped page, and only that outcome is used. It writes one byte per
    // page, so a single byte is enough here.
    return mincore(reinterpret_cast<void*>(address & ~(uintptr_t(pageSize) - 1)), 1, &residency) == 0;
}
} // namespace

DebugAllocator::DebugAllocator(const char* name) : AllocatorBase(name)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    m_PageSize = pageSize > 0 ? static_cast<size_t>(pageSize) : 4096;
    m_MappingGranularity = m_PageSize;
    // A throwaway mapping shows where the kernel currently places memory; the hints start one page
    // above it.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe != MAP_FAILED)
    {
        m_NextAddressHint.store(reinterpret_cast<uintptr_t>(probe) + m_PageSize);
        munmap(probe, m_PageSize);
    }
}

DebugAllocator::~DebugAllocator() = default;

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    // With 4096-byte pages, 100 bytes aligned to 16 need 8323, rounded to 12288. The guard page is
    // then at offset 8192, the block at (8192 - 100) & ~15 = 8080 and its header at 8064, with 12
    // unused bytes between block and guard.
    const size_t mapped = RoundUp(size + 2 * m_PageSize + alignment + 15, m_MappingGranularity);
    // The header keeps the slack in 16 bits: an alignment too large for it cannot be served.
    if (mapped - size > 0xFFFF || size > (SIZE_MAX >> 2))
        return nullptr;
    uintptr_t start = 0;
    for (int attempt = 0; attempt < kMappingTries && start == 0; ++attempt)
    {
        // The first try moves the hint on by the mapping's size; later tries add 1, 3, 7 and more
        // pages, to get past occupied addresses.
        const uint64_t advance = RoundUp(mapped + (m_PageSize << attempt) - m_PageSize, m_PageSize);
        const uint64_t hint = m_NextAddressHint.fetch_add(advance);
        void* mapping = mmap(reinterpret_cast<void*>(hint), mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            continue;
        // The address is only a request to mmap. A mapping placed more than a page below it is
        // given up, so blocks keep moving upward rather than landing on ranges freed shortly
        // before.
        if (reinterpret_cast<uintptr_t>(mapping) >= hint - m_PageSize)
            start = reinterpret_cast<uintptr_t>(mapping);
        else
            munmap(mapping, mapped);
    }
    if (start == 0)
        return nullptr;

    const uintptr_t guardPage = (start + mapped) / m_PageSize * m_PageSize - m_PageSize;
    if (m_GuardMode == kGuardReadOnly)
        mprotect(reinterpret_cast<void*>(guardPage), m_PageSize, PROT_READ);
    else if (m_GuardMode == kGuardInaccessible)
    {
        mprotect(reinterpret_cast<void*>(guardPage), m_PageSize, PROT_NONE);
        madvise(reinterpret_cast<void*>(guardPage), m_PageSize, MADV_DONTNEED);
    }

    // The mask needs a power-of-two alignment. The room added to the mapping leaves more than a
    // page before the block, so the header always fits.
    const uintptr_t block = (guardPage - size) & ~(uintptr_t(alignment) - 1);
    const DebugHeader header{size, static_cast<uint16_t>(block - start), static_cast<uint16_t>(mapped - size), kTag};
    std::memcpy(reinterpret_cast<void*>(block - sizeof(DebugHeader)), &header, sizeof(header));

    MutexLock lock(m_Mutex);
    m_OverheadBytes.fetch_add(mapped - size, std::memory_order_relaxed);
    m_ReservedBytes.fetch_add(mapped, std::memory_order_relaxed);
    RegisterAllocation(size);
    return reinterpret_cast<void*>(block);
}

void* DebugAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    // A resize always moves the block. If no new mapping can be had, the old block stays valid and
    // the caller gets null.
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    const size_t oldSize = GetBlockSize(block);
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    Deallocate(block);
    return moved;
}

void DebugAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // The header lies inside the mapping, so it is copied out before munmap takes it away.
    const DebugHeader header = ReadHeader(block);
    const size_t mapped = header.size + header.mappedMinusSize;
    {
        MutexLock lock(m_Mutex);
        m_OverheadBytes.fetch_sub(mapped - header.size, std::memory_order_relaxed);
        m_ReservedBytes.fetch_sub(mapped, std::memory_order_relaxed);
        RegisterDeallocation(header.size);
    }
    munmap(static_cast<char*>(block) - header.distanceFromMapping, mapped);
}

// The tag is read from memory this allocator may not own (any pointer can be asked
// about), so the read is kept out of the address sanitizer's view.
__attribute__((no_sanitize("address"))) static uint32_t ReadTagUnchecked(uintptr_t address)
{
    const volatile unsigned char* bytes = reinterpret_cast<const volatile unsigned char*>(address);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool DebugAllocator::Contains(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    const uintptr_t tagAddress = reinterpret_cast<uintptr_t>(pointer) - sizeof(uint32_t);
    // An unaligned pointer can have its four tag bytes spread over two pages, so the first and the
    // last byte are both checked.
    if (!IsMapped(tagAddress, m_PageSize) || !IsMapped(tagAddress + sizeof(uint32_t) - 1, m_PageSize))
        return false;
    return ReadTagUnchecked(tagAddress) == kTag;
}

size_t DebugAllocator::GetBlockSize(const void* block) const { return static_cast<size_t>(ReadHeader(block).size); }

size_t DebugAllocator::GetMappedSize(const void* block) const
{
    const DebugHeader header = ReadHeader(block);
    return header.size + header.mappedMinusSize;
}
} // namespace morix
