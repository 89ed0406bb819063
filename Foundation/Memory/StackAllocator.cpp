/*
 * Serves temporary memory from one mapped block in last-in-first-out order, falling back to the
 * memory system's overflow label. The state is the top pointer plus the chain of headers below it:
 * the next free byte is derived from the top's address and size, so no separate cursor is kept.
 * Freeing and reallocating first test whether a pointer lies in the block, then whether it is a
 * live allocation, and pass pointers outside the block to the overflow label. The block itself is
 * replaced only while the stack is empty, because callers hold raw addresses into it.
 */
#include "Foundation/Memory/StackAllocator.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/MainThread.h"

namespace morix
{
namespace
{
// Alignment must be a power of two, as the mask relies on it: 36 aligned to 16 is (36 + 15) & ~15
// = 48.
uintptr_t AlignAddressUp(uintptr_t value, size_t alignment) { return (value + alignment - 1) & ~uintptr_t(alignment - 1); }

// Raises the alignment to at least 16 and accepts 0: 0 and 8 both give 16, while 32 gives (31 |
// 15) + 1 = 32.
size_t OverflowAlignment(size_t alignment) { return (((alignment == 0 ? 1 : alignment) - 1) | 15) + 1; }

// The thread's block backs an allocator of the memory system itself, so it comes from the
// system rather than through a label: pages mapped for it alone. Taken from the C heap, it
// was the first request of most worker threads, each of which then had the C library set
// up an arena of its own at start-up.
char* TakeBlock(size_t size)
{
    // mmap refuses a length of zero, so an empty block is answered here as null.
    if (size == 0)
        return nullptr;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block != MAP_FAILED ? static_cast<char*>(block) : nullptr;
}

void GiveBackBlock(char* block, size_t size)
{
    if (block != nullptr)
        munmap(block, size);
}
} // namespace

StackAllocator::StackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name, MemorySystem* memorySystem)
    : AllocatorBase(name)
    , m_OverflowLabel(overflowLabel)
    , m_MemorySystem(memorySystem)
{
    m_Block = TakeBlock(blockSize);
    // A failed mapping leaves size 0, and the requested size follows it so that FrameUpdate sees
    // nothing pending. The configured size still keeps what was asked for, as Trim's lower limit.
    m_BlockSize = m_Block ? blockSize : 0;
    m_RequestedSize = m_BlockSize;
    m_ConfiguredSize = blockSize;
    m_ReservedBytes.store(m_BlockSize, std::memory_order_relaxed);
}

StackAllocator::~StackAllocator() { GiveBackBlock(m_Block, m_BlockSize); }

MemoryLabel StackAllocator::OverflowLabelForCurrentThread() { return CurrentThreadIsMainThread() ? kMemTempJobAlloc : kMemTempOverflow; }

MemorySystem& StackAllocator::System() const { return m_MemorySystem ? *m_MemorySystem : GetMemorySystem(); }

bool StackAllocator::InBlock(const void* pointer) const
{
    const char* address = static_cast<const char*>(pointer);
    return m_Block != nullptr && address >= m_Block && address < m_Block + m_BlockSize;
}

bool StackAllocator::IsLive(const void* block) const
{
    // Only an unfreed allocation at or below the top has a header worth trusting.
    const char* address = static_cast<const char*>(block);
    // These range tests come before any header is read, so the walk starts from addresses known to
    // lie in the used part of the block.
    if (m_Top == nullptr || !InBlock(block) || address < m_Block + kHeaderSize || address > m_Top)
        return false;
    // Below the top, only a walk of the chain tells an allocation from a pointer into one.
    for (const char* live = m_Top; live != nullptr && live >= address; live = PreviousTop(const_cast<char*>(live)))
    {
        if (live == address)
            return !IsFreed(live);
    }
    return false;
}

void* StackAllocator::AllocateInBlock(size_t size, size_t alignment)
{
    // The size limit exists because the header stores size times two in 32 bits: 0x7FFFFFFF
    // doubled is 0xFFFFFFFE, which still fits.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || size > kMaxAllocationSize || m_Block == nullptr)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_Block);
    const uintptr_t free = m_Top ? reinterpret_cast<uintptr_t>(m_Top) + SizeOf(m_Top) : start;
    const uintptr_t p0 = AlignAddressUp(free, alignment);
    if (p0 - start >= m_BlockSize)
        return nullptr;
    // The header is padded to the alignment so that the block after it stays aligned. With
    // alignment 16 in an empty stack, 20 bytes take p0 at offset 0 and the block at 16; the next
    // such request starts from 36, rounds up to 48 and gets its block at 64.
    const size_t header = AlignAddressUp(kHeaderSize, alignment);
    const size_t need = AlignAddressUp(size + header, alignment);
    // Compared as a remainder rather than by adding to p0, which the check above has already shown
    // to lie inside the block.
    if (need > m_BlockSize - (p0 - start))
        return nullptr;
    char* block = reinterpret_cast<char*>(p0 + header);
    PreviousTop(block) = m_Top;
    SizeWord(block) = static_cast<uint32_t>(size) << 1;
    m_Top = block;
    RegisterAllocation(size);
    m_OverheadBytes.fetch_add(kHeaderSize, std::memory_order_relaxed);
    return block;
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    if (void* block = AllocateInBlock(size, alignment))
        return block;
    // Reached for a full block, a missing block, an oversized request or an alignment
    // AllocateInBlock rejects.
    return System().AllocateWithLabelEx(size, OverflowAlignment(alignment), m_OverflowLabel, kAllocateOptionNone, __FILE__, __LINE__);
}

bool StackAllocator::TryDeallocate(void* block)
{
    if (block == nullptr)
        return true;
    if (block == m_Top || InBlock(block))
    {
        if (!IsLive(block))
        {
            PostLogMessage("Invalid memory pointer was detected in StackAllocator::Deallocate!", 0, MORIX_SOURCE_FILE, __LINE__,
                           kLogModeError);
            return true;
        }
        const size_t size = SizeOf(block);
        RegisterDeallocation(size);
        m_OverheadBytes.fetch_sub(kHeaderSize, std::memory_order_relaxed);
        // The statistics drop at this point even if the space stays occupied until everything
        // above is freed. With A, B and C stacked, freeing B only flags it; freeing C then pops C
        // and B and leaves A on top.
        SizeWord(block) |= 1u;
        if (block == m_Top)
        {
            // Pop the top and every freed allocation under it.
            m_Top = PreviousTop(m_Top);
            while (m_Top != nullptr && IsFreed(m_Top))
                m_Top = PreviousTop(m_Top);
        }
        return true;
    }
    System().FreeWithLabel(block, m_OverflowLabel);
    return true;
}

void* StackAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    if (!InBlock(block))
        return System().ReallocateWithLabelEx(block, size, OverflowAlignment(alignment), m_OverflowLabel, kAllocateOptionNone, __FILE__,
                                              __LINE__);

    if (!IsLive(block))
    {
        PostLogMessage("Invalid memory pointer was detected in StackAllocator::Reallocate!", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return nullptr;
    }
    const size_t oldSize = SizeOf(block);
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_Block);
    const uintptr_t free = m_Top ? reinterpret_cast<uintptr_t>(m_Top) + SizeOf(m_Top) : start;
    // The room left is measured from the aligned end of the top. In a 4096-byte block with a
    // 100-byte top at offset 16, the end 116 rounds to 128, so 3968 bytes remain and the top may
    // grow in place to 4067 bytes.
    const uintptr_t freeOffset = AlignAddressUp(free, alignment == 0 ? 1 : alignment) - start;
    const size_t rest = freeOffset < m_BlockSize ? m_BlockSize - freeOffset : 0;
    const bool aligned = alignment != 0 && (reinterpret_cast<uintptr_t>(block) & (alignment - 1)) == 0;
    // Growing in place is limited to the top, since any other block has a neighbour above it. A
    // lower block may shrink, but the bytes it gives up are not reused until the stack pops past
    // it.
    if (aligned && size <= kMaxAllocationSize && size < oldSize + rest && (block == m_Top || size <= oldSize))
    {
        SizeWord(block) = static_cast<uint32_t>(size) << 1;
        RegisterDeallocation(oldSize);
        RegisterAllocation(size);
        return block;
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    // The old block is released only after the copy. If the allocation above fails, it stays live
    // and unchanged.
    std::memcpy(moved, block, size < oldSize ? size : oldSize);
    TryDeallocate(block);
    return moved;
}

bool StackAllocator::Contains(const void* pointer) const
{
    // Coarser than IsLive: while the stack holds anything, any address in the block counts,
    // including headers and freed allocations.
    if (pointer != nullptr && (pointer == m_Top || (m_Top != nullptr && InBlock(pointer))))
        return true;
    AllocatorBase* overflow = System().GetAllocator(m_OverflowLabel);
    return overflow != nullptr && overflow->Contains(pointer);
}

// Overflow blocks answer 0 as well, since they never pass IsLive.
size_t StackAllocator::GetBlockSize(const void* block) const { return IsLive(block) ? SizeOf(block) : 0; }

void StackAllocator::ApplyResize(size_t size)
{
    // Callers must ensure the stack is empty. The new block is taken before the old one is
    // returned, so a failed mapping leaves the current block in use, and resetting the requested
    // size stops FrameUpdate from retrying every frame.
    char* block = TakeBlock(size);
    if (block == nullptr && size != 0)
    {
        m_RequestedSize = m_BlockSize;
        return;
    }
    GiveBackBlock(m_Block, m_BlockSize);
    m_Block = block;
    m_BlockSize = size;
    m_RequestedSize = size;
    m_ReservedBytes.store(size, std::memory_order_relaxed);
}

void StackAllocator::RequestResize(size_t size)
{
    m_RequestedSize = size;
    if (m_Top == nullptr)
        ApplyResize(size);
}

void StackAllocator::Trim()
{
    // Acts only on a block larger than the configured size; a smaller one is left as it is.
    if (m_Top == nullptr && m_BlockSize > m_ConfiguredSize)
        ApplyResize(m_ConfiguredSize);
}

void StackAllocator::FrameUpdate(bool cleanup)
{
    (void)cleanup;
    if (m_Top == nullptr && m_RequestedSize != m_BlockSize)
        ApplyResize(m_RequestedSize);
}
} // namespace morix
