/*
 * Hands out power-of-two blocks of an abstract address range by changing bits in one bitmap per
 * block size, with no lock. Initialize marks the top-level blocks free; Allocate takes a set bit
 * at the wanted level or the nearest one above and splits down, leaving each second half free.
 * Free climbs the other way, taking each free buddy's bit, until a buddy is in use or the top is
 * reached. The bits alone decide who owns a block; free counts and search hints follow them and
 * may lag for a moment. Level and offset travel in the handle.
 */
#include "Foundation/Memory/BuddyAllocator.h"

#include <bit>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
using Word = std::atomic_ref<uint64_t>;

uint8_t Log2(uint64_t powerOfTwo) { return static_cast<uint8_t>(std::countr_zero(powerOfTwo)); }

// The level is stored plus one, so a handle is never 0 and a value below 2^26 is known to be no
// block. With 256-byte minimum blocks (minLevel 8), block 3 of level 1 starts at 3 << 9 = 1536 and
// gets the handle (2 << 26) | 1536.
uint32_t MakeHandle(uint32_t level, uint32_t index, uint32_t minLevel)
{
    return ((level + 1) << BuddyAllocator::kHandleLevelShift) | (index << (level + minLevel));
}
} // namespace

void BuddyAllocator::Initialize(MemoryLabel label, uint32_t minBlockSize, uint32_t maxBlockSize, uint32_t topBlockCount)
{
    // Must come before the label changes: Release deletes the level array under the label it was
    // built with.
    Release();
    m_Label = label;
    m_MinBlockSize = m_MaxBlockSize = m_TopBlockCount = 0;
    m_MinLevel = m_MaxLevel = m_TopLevelIndex = 0;

    // In 64 bits: a 32-bit round-up of sizes above 2^31, or of the range, wraps to 0.
    const uint64_t minSize = std::bit_ceil(uint64_t(minBlockSize == 0 ? 1 : minBlockSize));
    const uint64_t maxSize = std::bit_ceil(maxBlockSize > minSize ? uint64_t(maxBlockSize) : minSize);
    const uint64_t count = topBlockCount == 0 ? 1 : topBlockCount;
    // Cannot wrap in 64 bits: maxSize is at most 2^32 and count is below 2^32.
    const uint64_t range = maxSize * count;
    if (range > kMaxRangeBytes)
    {
        PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__,
                             "BuddyAllocator: %llu blocks of %llu bytes exceed the %llu bytes a block handle can address",
                             static_cast<unsigned long long>(count), static_cast<unsigned long long>(maxSize),
                             static_cast<unsigned long long>(kMaxRangeBytes));
        return;
    }

    m_MinBlockSize = static_cast<uint32_t>(minSize);
    m_MaxBlockSize = static_cast<uint32_t>(maxSize);
    m_TopBlockCount = static_cast<uint32_t>(count);
    m_MinLevel = Log2(minSize);
    m_MaxLevel = Log2(maxSize);
    m_TopLevelIndex = static_cast<uint8_t>(m_MaxLevel - m_MinLevel);
    const uint32_t levelCount = uint32_t(m_TopLevelIndex) + 1;
    // One bit per minimum block at level 0, half as many at each level above. Three top blocks of
    // 1024 bytes with a 256-byte minimum span 3072 bytes, rounded up to 4096: 16 bits at level 0,
    // 8 at level 1 and 4 at level 2, where bit 3 stays clear.
    const uint64_t unitCount = std::bit_ceil(range) / minSize;

    m_Levels = MORIX_NEW(dynamic_array<BuddyLevel>, label, label);
    m_Levels->resize(levelCount, true);
    bool complete = m_Levels->size() == levelCount;
    for (uint32_t i = 0; complete && i < levelCount; ++i)
    {
        BuddyLevel& level = (*m_Levels)[i];
        const size_t wordCount = static_cast<size_t>(((unitCount >> i) + 63) >> 6);
        level.bits.SetLabel(label);
        level.bits.resize(wordCount, true);
        level.wordCount = static_cast<int32_t>(level.bits.size());
        complete = level.bits.size() == wordCount;
    }
    if (!complete)
    {
        PostLogMessage("BuddyAllocator: out of memory for the block bitmaps", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        Release();
        return;
    }
    m_LevelRecords = m_Levels->data();

    BuddyLevel& top = m_LevelRecords[m_TopLevelIndex];
    for (uint32_t k = 0; k < m_TopBlockCount; ++k)
    {
        // Adding sets the bit only because it is clear beforehand; on a set bit the sum would
        // carry into the next block's bit.
        Word(top.bits[k >> 6]).fetch_add(uint64_t(1) << (k & 63), std::memory_order_relaxed);
        top.freeCount.fetch_add(1, std::memory_order_relaxed);
    }
    // A fresh range hands out its lowest blocks first: the device-memory pools give a chunk its
    // memory on its first block, so the first requests must share chunk 0, which exists.
    top.searchHint.store(0, std::memory_order_relaxed);
}

void BuddyAllocator::Release()
{
    if (m_Levels == nullptr)
        return;
    // The array's destruction frees each level's bitmap, then its own storage.
    MORIX_DELETE(m_Levels, m_Label);
    m_Levels = nullptr;
    m_LevelRecords = nullptr;
}

bool BuddyAllocator::AllFree() const
{
    if (m_Levels == nullptr)
        return true;
    // A split top block is missing from this count until its halves have merged all the way back,
    // so equality means that no block of any size is out.
    return m_LevelRecords[m_TopLevelIndex].freeCount.load(std::memory_order_acquire) == int64_t(m_TopBlockCount);
}

int64_t BuddyAllocator::TakeFreeBlock(BuddyLevel& level)
{
    // The count is changed after the bit, so this shortcut can pass over a level whose block is
    // just being given back. A taker that overtakes the giver's increment can bring the count to
    // -1 for a moment, which the signed type holds.
    if (level.freeCount.load(std::memory_order_relaxed) == 0)
        return -1;
    uint64_t* words = level.bits.data();
    const int32_t wordCount = level.wordCount;
    const int32_t hint = level.searchHint.load(std::memory_order_relaxed);
    // The hint word first, then every word from the first.
    for (int32_t pass = -1; pass < wordCount; ++pass)
    {
        const int32_t w = pass < 0 ? hint : pass;
        if (w < 0 || w >= wordCount || (pass >= 0 && w == hint))
            continue;
        Word word(words[w]);
        uint64_t bits = word.load(std::memory_order_relaxed);
        while (bits != 0)
        {
            // Clears the lowest set bit: 0b1100 becomes 0b1000 and block 2 is taken. A failed
            // exchange reloads bits, so the loop goes on with the current word; after a success
            // bits still holds the old word, from which the index is read. The acquire pairs with
            // the release of the thread that freed the block.
            if (word.compare_exchange_weak(bits, bits & (bits - 1), std::memory_order_acquire, std::memory_order_relaxed))
            {
                level.freeCount.fetch_sub(1, std::memory_order_relaxed);
                return int64_t(std::countr_zero(bits)) + 64 * int64_t(w);
            }
        }
    }
    return -1;
}

void BuddyAllocator::RecordFreeBlock(BuddyLevel& level, uint32_t index)
{
    Word(level.bits.data()[index >> 6]).fetch_or(uint64_t(1) << (index & 63), std::memory_order_release);
    level.freeCount.fetch_add(1, std::memory_order_relaxed);
    level.searchHint.store(static_cast<int32_t>(index >> 6), std::memory_order_relaxed);
}

uint32_t BuddyAllocator::Allocate(uint32_t size)
{
    if (m_Levels == nullptr)
        return 0;
    // bit_width(size - 1) is the rounded-up log2. With a 256-byte minimum, 512 gives 9 - 8 = level
    // 1 and 513 gives 10 - 8 = level 2. Size 0 takes the first branch, since size - 1 would wrap.
    const uint32_t wanted = size <= m_MinBlockSize ? 0 : uint32_t(std::bit_width(size - 1)) - m_MinLevel;
    if (wanted > m_TopLevelIndex)
        return 0;

    // The first level from the wanted one up that has a free block...
    uint32_t level = wanted;
    int64_t index = -1;
    for (; level <= m_TopLevelIndex; ++level)
    {
        index = TakeFreeBlock(m_LevelRecords[level]);
        if (index >= 0)
            break;
    }
    if (index < 0)
        return 0;
    // ...split down to the wanted size: the first half goes on down, the second is free.
    uint32_t block = static_cast<uint32_t>(index);
    // Block 1 of level 2, split down to level 0, becomes block 2 and then block 4, while blocks 3
    // and 5 are recorded free. The half that goes on down is never marked free, so no other thread
    // can take it.
    while (level > wanted)
    {
        --level;
        block *= 2;
        RecordFreeBlock(m_LevelRecords[level], block + 1);
    }
    return MakeHandle(wanted, block, m_MinLevel);
}

bool BuddyAllocator::IsBlockOfThisAllocator(uint32_t handle) const
{
    if (m_Levels == nullptr)
        return false;
    // A handle below 2^26 has 0 in its level field; the subtraction wraps to the largest value and
    // the next test refuses it.
    const uint32_t level = (handle >> kHandleLevelShift) - 1;
    if (level > m_TopLevelIndex)
        return false;
    const uint32_t offset = handle & kHandleOffsetMask;
    const uint32_t shift = level + m_MinLevel;
    // Aligned to its size and inside the range of the top-level blocks.
    return (offset & ((uint32_t(1) << shift) - 1)) == 0 && uint64_t(offset) < uint64_t(m_MaxBlockSize) * m_TopBlockCount;
}

void BuddyAllocator::Free(uint32_t handle)
{
    if (handle < (uint32_t(1) << kHandleLevelShift))
        return;
    if (!IsBlockOfThisAllocator(handle))
    {
        PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__,
                             "BuddyAllocator: handle 0x%08x is not a block of this allocator", handle);
        return;
    }
    uint32_t level = (handle >> kHandleLevelShift) - 1;
    uint32_t index = (handle & kHandleOffsetMask) >> (level + m_MinLevel);
    for (;;)
    {
        BuddyLevel& record = m_LevelRecords[level];
        const uint32_t wordIndex = index >> 6;
        const uint64_t own = uint64_t(1) << (index & 63);
        Word word(record.bits.data()[wordIndex]);
        if (level == m_TopLevelIndex)
        {
            // Top-level blocks have no buddy to merge with. fetch_or returns the word as it was,
            // so a bit already set there means the block was free before this call.
            if ((word.fetch_or(own, std::memory_order_release) & own) != 0)
                break;
            record.freeCount.fetch_add(1, std::memory_order_relaxed);
            record.searchHint.store(static_cast<int32_t>(wordIndex), std::memory_order_relaxed);
            return;
        }
        // Buddies share a word: one exchange either takes the free buddy (the two merge) or
        // records this block as free.
        const uint64_t buddy = uint64_t(1) << ((index ^ 1) & 63);
        uint64_t bits = word.load(std::memory_order_relaxed);
        bool merged = false;
        bool alreadyFree = false;
        // The choice is made anew on each retry, because a failed exchange reloads bits. Clearing
        // the buddy's bit in the same step that decides the merge keeps other threads from
        // allocating it while the pair climbs.
        do
        {
            alreadyFree = (bits & own) != 0;
            if (alreadyFree)
                break;
            merged = (bits & buddy) != 0;
        } while (
            !word.compare_exchange_weak(bits, merged ? bits & ~buddy : bits | own, std::memory_order_acq_rel, std::memory_order_relaxed));
        if (alreadyFree)
            break;
        record.searchHint.store(static_cast<int32_t>(wordIndex), std::memory_order_relaxed);
        if (!merged)
        {
            record.freeCount.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        // Only the buddy leaves this level's count; the block being freed was not in it. Freeing
        // block 4 of level 0 with block 5 free goes on as block 2 of level 1, and with block 3
        // free there, as block 1 of level 2.
        record.freeCount.fetch_sub(1, std::memory_order_relaxed);
        index >>= 1;
        ++level;
    }
    PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__, "BuddyAllocator: block 0x%08x is freed twice", handle);
}

uint32_t BuddyAllocator::GetBlockSize(uint32_t handle) const
{
    if (handle < (uint32_t(1) << kHandleLevelShift) || m_Levels == nullptr)
        return 0;
    const uint32_t level = (handle >> kHandleLevelShift) - 1;
    // The size follows from the level field alone; the offset is not examined.
    return level <= m_TopLevelIndex ? uint32_t(1) << (level + m_MinLevel) : 0;
}
} // namespace morix
