/*
 * Serves short-lived allocations by atomically bumping an offset in the current block, and reuses
 * a block as a whole once its live count is back to 0. Requests too large for a block, or made
 * while no block is available, go to the memory system under kMemTempOverflow. A 16-byte header
 * before each returned pointer records the size, the origin and a tag, and Deallocate and
 * Reallocate find their way back through it. The mutex is needed only to change the current block.
 * Live allocations are also counted per frame slot, so FrameUpdate can report those that outlast
 * the ring of slots.
 */
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The tag word keeps its tag in the low 28 bits and the frame slot in the top 4.
constexpr uint32_t kTagMask = 0x0FFFFFFF;
// The place word holds the block index in bits 0 to 7, this flag in bit 8 and the distance back to
// the raw memory from bit 9 up. Block 3 at distance 64 gives 3 + 64 * 512 = 32771.
constexpr uint32_t kOverflowFlag = 1u << 8;
constexpr uint32_t kLinearBlockHeaderSize = 16;

// Works for powers of two only: 40 aligned to 32 becomes 71 & ~31 = 64.
uintptr_t AlignBlockAddressUp(uintptr_t value, size_t alignment) { return (value + alignment - 1) & ~uintptr_t(alignment - 1); }

// These three accessors read the header without any check, so a pointer from a caller must pass
// HeaderIsReadable first.
uint64_t& RequestedSize(void* block) { return *reinterpret_cast<uint64_t*>(static_cast<char*>(block) - 16); }
uint32_t& PlaceWord(void* block) { return *reinterpret_cast<uint32_t*>(static_cast<char*>(block) - 8); }
uint32_t& TagWord(void* block) { return *reinterpret_cast<uint32_t*>(static_cast<char*>(block) - 4); }

// The blocks back an allocator of the memory system, so they come from the system heap.
void* TakeBlockTableFromSystemHeap(size_t size)
{
    void* block = nullptr;
    return posix_memalign(&block, 16, size) == 0 ? block : nullptr;
}
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(uint32_t blockSize, uint32_t maxBlocks, const char* name, MemorySystem* memorySystem)
    : AllocatorBase(name)
    , m_BlockSize(blockSize)
    , m_MaxBlocks(maxBlocks > kMaxBlockCount ? kMaxBlockCount : maxBlocks)
    , m_MemorySystem(memorySystem)
{
    if (m_MaxBlocks > 0)
    {
        void* memory = TakeBlockTableFromSystemHeap(sizeof(Block) * m_MaxBlocks);
        if (memory != nullptr)
        {
            m_Blocks = static_cast<Block*>(memory);
            // The table is raw memory, so each entry with its atomics has to be constructed in
            // place.
            for (uint32_t i = 0; i < m_MaxBlocks; ++i)
                new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
        }
    }
    // Without the table every request overflows.
    if (m_Blocks == nullptr)
        m_MaxBlocks = 0;
    // Requests bump the current block only: start with one.
    MutexLock lock(m_Mutex);
    AddBlockLocked();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    // Blocks go back whole, live allocations or not, so pointers into them end here. Memory exists
    // for the first m_BlockCount entries only, while Block objects were constructed for the whole
    // table.
    const uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
        std::free(m_Blocks[i].address);
    if (m_Blocks != nullptr)
    {
        for (uint32_t i = 0; i < m_MaxBlocks; ++i)
            m_Blocks[i].~Block();
        std::free(m_Blocks);
    }
}

MemorySystem& ThreadsafeLinearAllocator::System() const { return m_MemorySystem ? *m_MemorySystem : GetMemorySystem(); }

// Makes an empty block current: an existing one without live allocations if there is one,
// otherwise a new one. The caller must hold m_Mutex. When it returns false, m_CurrentBlock is
// unchanged.
bool ThreadsafeLinearAllocator::AddBlockLocked()
{
    const int32_t current = m_CurrentBlock.load(std::memory_order_acquire);
    const uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (static_cast<int32_t>(i) != current && m_Blocks[i].liveAllocations.load(std::memory_order_acquire) == 0)
        {
            // The offset is reset before the index is published, so a thread that picks up the new
            // index starts from an empty block.
            m_Blocks[i].usedBytes.store(0, std::memory_order_release);
            m_CurrentBlock.store(static_cast<int32_t>(i), std::memory_order_release);
            return true;
        }
    }
    if (count >= m_MaxBlocks)
        return false;
    char* address = static_cast<char*>(TakeBlockTableFromSystemHeap(m_BlockSize));
    if (address == nullptr)
        return false;
    m_Blocks[count].address = address;
    m_Blocks[count].usedBytes.store(0, std::memory_order_relaxed);
    m_Blocks[count].liveAllocations.store(0, std::memory_order_relaxed);
    // Raised only after the entry is filled: FindBlock reads this count without the mutex and
    // trusts each entry below it to have an address.
    m_BlockCount.store(count + 1, std::memory_order_release);
    m_ReservedBytes.store(uint64_t(count + 1) * m_BlockSize, std::memory_order_relaxed);
    m_CurrentBlock.store(static_cast<int32_t>(count), std::memory_order_release);
    return true;
}

// Places the header and the aligned pointer inside the raw memory. With raw at 0x1000 and
// alignment 64, 0x1010 rounds up to 0x1040, a distance of 64. The distance is at most alignment +
// 15, which is the slack the caller added to the size.
void* ThreadsafeLinearAllocator::Finish(char* raw, size_t size, size_t alignment, uint32_t blockIndex, bool overflow)
{
    char* block = reinterpret_cast<char*>(AlignBlockAddressUp(reinterpret_cast<uintptr_t>(raw) + kLinearBlockHeaderSize, alignment));
    const uint32_t distance = static_cast<uint32_t>(block - raw);
    const uint32_t slot = m_CurrentFrameSlot.load(std::memory_order_acquire) & (kFrameSlots - 1);
    RequestedSize(block) = size;
    PlaceWord(block) = (overflow ? kOverflowFlag : (blockIndex & 0xFF)) | (distance << 9);
    TagWord(block) = kLiveTag | (slot << 28);
    m_FrameSlotLive[slot].fetch_add(1, std::memory_order_acq_rel);
    return block;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t need, size_t size, size_t alignment)
{
    // Counted before the memory is requested, because a count of 0 makes Contains and
    // IsOverflowCandidate answer without looking at the overflow allocator. A failed request takes
    // it back.
    m_OverflowAllocations.fetch_add(1, std::memory_order_acq_rel);
    // Aligned to the request, the header sits at a fixed distance that a free can verify
    // without touching memory it does not own.
    char* raw =
        static_cast<char*>(System().AllocateWithLabelEx(need, alignment, kMemTempOverflow, kAllocateOptionNone, __FILE__, __LINE__));
    if (raw == nullptr)
    {
        m_OverflowAllocations.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    return Finish(raw, size, alignment, 0, true);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    // The header words need this alignment, and HeaderIsReadable rejects pointers that lack it.
    if (alignment < 16)
        alignment = 16;
    // The header keeps the distance to the raw block in 23 bits.
    if ((alignment & (alignment - 1)) != 0 || alignment > (size_t(1) << 22) || size > SIZE_MAX - alignment - 15)
    {
        PostLogMessage("ThreadsafeLinearAllocator: unsupported size or alignment", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return nullptr;
    }
    // Covers the worst placement of raw: 100 bytes aligned to 16 need 131. The check above keeps
    // this sum from wrapping.
    const size_t need = size + alignment + 15;
    // This also keeps need within 32 bits for the bump below, since m_BlockSize is a uint32_t.
    if (need >= m_BlockSize)
        return AllocateOverflow(need, size, alignment);

    for (;;)
    {
        const int32_t index = m_CurrentBlock.load(std::memory_order_acquire);
        if (index < 0)
            return AllocateOverflow(need, size, alignment);
        Block& block = m_Blocks[index];
        // The claim comes before the check: AddBlockLocked passes over a block whose live count is
        // not 0.
        block.liveAllocations.fetch_add(1);
        // A block that stopped being current may be recycled by another thread as soon as
        // its live count reads 0: only bump it while it is still current.
        if (m_CurrentBlock.load() != index)
        {
            block.liveAllocations.fetch_sub(1);
            continue;
        }
        // fetch_add returns the old offset, so end is the new one and the bytes from end - need to
        // end belong to this thread. From offset 1000, a need of 131 gives end 1131 and raw memory
        // at 1000.
        const uint32_t end =
            block.usedBytes.fetch_add(static_cast<uint32_t>(need), std::memory_order_acq_rel) + static_cast<uint32_t>(need);
        // Failed requests advance the offset too, so it can run past the block; the second test
        // rejects a sum that wrapped around 32 bits.
        if (end <= m_BlockSize && end >= need)
            return Finish(block.address + end - need, size, alignment, static_cast<uint32_t>(index), false);
        block.liveAllocations.fetch_sub(1, std::memory_order_acq_rel);

        MutexLock lock(m_Mutex);
        // Several threads can find the same block full. The first one through the mutex replaces
        // it; the others see a changed index and simply retry.
        if (m_CurrentBlock.load(std::memory_order_acquire) == index && !AddBlockLocked())
        {
            int32_t expected = index;
            // -1 means that no block is available: later requests overflow at once until
            // Deallocate empties a block and makes it current again.
            if (m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel))
                return AllocateOverflow(need, size, alignment);
        }
    }
}

int32_t ThreadsafeLinearAllocator::FindBlock(const void* pointer) const
{
    const char* address = static_cast<const char*>(pointer);
    const uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (address >= m_Blocks[i].address && address < m_Blocks[i].address + m_BlockSize)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Decides whether a pointer can be an overflow allocation by asking the overflow allocator,
// without reading the header, which might not be ours to read.
bool ThreadsafeLinearAllocator::IsOverflowCandidate(const void* pointer) const
{
    if (m_OverflowAllocations.load(std::memory_order_acquire) == 0)
        return false;
    AllocatorBase* overflow = System().GetAllocator(kMemTempOverflow);
    if (overflow == nullptr)
        return false;
    // An overflow allocation lies max(16, alignment) bytes after its raw block, and the
    // pointer is aligned to at least that: try each possible distance.
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if (address == 0 || (address & 15) != 0)
        return false;
    // The lowest set bit is the largest power of two that divides the address. For 0x1040 it is
    // 0x40, so the distances 16, 32 and 64 are tried.
    const uintptr_t lowestBit = address & (~address + 1);
    for (uintptr_t distance = kLinearBlockHeaderSize; distance <= lowestBit && distance <= address; distance <<= 1)
    {
        const void* raw = reinterpret_cast<const void*>(address - distance);
        if (overflow->Contains(raw))
        {
            const size_t rawSize = overflow->GetBlockSize(raw);
            // Allocators that cannot tell a block's size answer 0; the raw block still
            // holds the pointer then by their own range test.
            return rawSize == 0 ? overflow->Contains(pointer) : rawSize >= distance;
        }
        if (distance > (uintptr_t(1) << 22))
            break;
    }
    return false;
}

bool ThreadsafeLinearAllocator::HeaderIsReadable(const void* pointer) const
{
    // Every allocation is aligned to at least 16.
    if ((reinterpret_cast<uintptr_t>(pointer) & 15) != 0)
        return false;
    const int32_t index = FindBlock(pointer);
    // A pointer in the first 16 bytes of a block would have its header before the block's start.
    if (index >= 0)
        return static_cast<const char*>(pointer) >= m_Blocks[index].address + kLinearBlockHeaderSize;
    return IsOverflowCandidate(pointer);
}

void ThreadsafeLinearAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    // The tag is swapped atomically so that of two racing frees of one block, one is caught.
    uint32_t tag = HeaderIsReadable(pointer) ? __atomic_load_n(&TagWord(pointer), __ATOMIC_ACQUIRE) : 0;
    // The swap keeps the slot bits and replaces just the tag, so a second free of the same block
    // fails here.
    if ((tag & kTagMask) != kLiveTag ||
        !__atomic_compare_exchange_n(&TagWord(pointer), &tag, (tag & ~kTagMask) | kFreedTag, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    {
        PostLogMessage("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, MORIX_SOURCE_FILE, __LINE__,
                       kLogModeError);
        return;
    }
    m_FrameSlotLive[(tag >> 28) & (kFrameSlots - 1)].fetch_sub(1, std::memory_order_acq_rel);

    // Read before the live count drops: after that the block may be recycled and this header
    // overwritten.
    const uint32_t place = PlaceWord(pointer);
    if (place & kOverflowFlag)
    {
        System().FreeWithLabel(static_cast<char*>(pointer) - (place >> 9), kMemTempOverflow);
        m_OverflowAllocations.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    const uint32_t index = place & 0xFF;
    if (index >= m_BlockCount.load(std::memory_order_acquire))
        return;
    // Normally an emptied block just waits for AddBlockLocked to find it. Only when no block is
    // current does the free that emptied it take the mutex and put it back into service.
    if (m_Blocks[index].liveAllocations.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_CurrentBlock.load(std::memory_order_acquire) < 0)
    {
        MutexLock lock(m_Mutex);
        // Both conditions are tested again under the mutex, as another thread may have installed a
        // block in the meantime.
        if (m_CurrentBlock.load(std::memory_order_acquire) < 0 && m_Blocks[index].liveAllocations.load(std::memory_order_acquire) == 0)
        {
            m_Blocks[index].usedBytes.store(0, std::memory_order_release);
            m_CurrentBlock.store(static_cast<int32_t>(index), std::memory_order_release);
        }
    }
}

void* ThreadsafeLinearAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    if (!HeaderIsReadable(block) || (TagWord(block) & kTagMask) != kLiveTag)
    {
        PostLogMessage("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Reallocate!", 0, MORIX_SOURCE_FILE, __LINE__,
                       kLogModeError);
        return nullptr;
    }
    const uint64_t oldSize = RequestedSize(block);
    if (alignment < 16)
        alignment = 16;
    // The block is kept as it is when it is large enough and suitably aligned. The header is not
    // updated: after shrinking from 100 to 40, GetBlockSize still answers 100. A size of 0 is not
    // treated as a free.
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(block) & (alignment - 1)) == 0)
        return block;
    // If this fails, the old block is left untouched and still belongs to the caller.
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, size < oldSize ? size : oldSize);
    Deallocate(block);
    return moved;
}

// A range test, not proof of a live allocation: an address anywhere inside a block answers true,
// even if it was freed.
bool ThreadsafeLinearAllocator::Contains(const void* pointer) const
{
    if (FindBlock(pointer) >= 0)
        return true;
    if (m_OverflowAllocations.load(std::memory_order_acquire) == 0)
        return false;
    AllocatorBase* overflow = System().GetAllocator(kMemTempOverflow);
    return overflow != nullptr && (overflow->Contains(pointer) || IsOverflowCandidate(pointer));
}

// Answers the size that was requested, without header and padding, and 0 for a pointer whose
// header cannot be read. The tag is not checked.
size_t ThreadsafeLinearAllocator::GetBlockSize(const void* block) const
{
    if (block == nullptr || !HeaderIsReadable(block))
        return 0;
    return static_cast<size_t>(*reinterpret_cast<const uint64_t*>(static_cast<const char*>(block) - 16));
}

void ThreadsafeLinearAllocator::FrameUpdate(bool cleanup)
{
    // The slots form a ring whose length must be a power of two for this mask; with 4 slots, 3 + 1
    // wraps to 0.
    const uint32_t next = (m_CurrentFrameSlot.load(std::memory_order_acquire) + 1) & (kFrameSlots - 1);
    // The slot about to be reused was last filled one full turn of the ring ago, so what remains
    // in it is too old. Its count starts again from 0, but the allocations themselves are not
    // freed.
    if (m_FrameSlotLive[next].exchange(0, std::memory_order_acq_rel) > 0)
        PostLogMessage("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak", 0,
                       MORIX_SOURCE_FILE, __LINE__, kLogModeWarning);
    m_CurrentFrameSlot.store(next, std::memory_order_release);

    // Cleanup only reports: nothing is released, and one warning is enough however many blocks are
    // in use.
    if (cleanup)
    {
        const uint32_t count = m_BlockCount.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (m_Blocks[i].liveAllocations.load(std::memory_order_acquire) > 0)
            {
                PostLogMessage("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance",
                               0, MORIX_SOURCE_FILE, __LINE__, kLogModeWarning);
                break;
            }
        }
    }
}

// The counters are read one after another, so the sum is a snapshot that may be off while other
// threads allocate or free.
uint32_t ThreadsafeLinearAllocator::GetLiveAllocationCount() const
{
    uint32_t live = m_OverflowAllocations.load(std::memory_order_acquire);
    const uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
        live += m_Blocks[i].liveAllocations.load(std::memory_order_acquire);
    return live;
}

uint64_t ThreadsafeLinearAllocator::GetUsedBytes() const
{
    uint64_t total = 0;
    const uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
    {
        // A block without live allocations counts as unused although its offset is still set,
        // because it is reset only when it becomes current again.
        if (m_Blocks[i].liveAllocations.load(std::memory_order_relaxed) > 0)
        {
            const uint32_t used = m_Blocks[i].usedBytes.load(std::memory_order_relaxed);
            // Failed bumps push the offset past the end, hence the cap at the block size.
            total += used < m_BlockSize ? used : m_BlockSize;
        }
    }
    return total;
}

uint64_t ThreadsafeLinearAllocator::GetReservedBytes() const
{
    // Blocks stay reserved until destruction, so the count alone gives the answer; overflow memory
    // is not part of it.
    return uint64_t(m_BlockCount.load(std::memory_order_relaxed)) * m_BlockSize;
}
} // namespace morix
