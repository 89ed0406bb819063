#pragma once
// Power-of-two blocks of an address range, handed out and given back from any thread without
// a lock. The allocator owns no memory of the range itself: its user (the Vulkan back end's
// device-memory pools) maps a block's byte offset onto memory of its own.
//
// Every block size from the minimum (level 0) to the maximum (the top level) has a bitmap of
// free blocks, changed only by atomic read-modify-write operations. An allocation comes back
// as a 32-bit handle: bits 26 to 31 hold level + 1, bits 0 to 25 the block's byte offset, so
// the whole range (maximum size x top-level count) must fit in 2^26 bytes; 0 is no block.
//
// Threads: Allocate, Free and GetBlockSize from any thread at once. Initialize and Release
// run before and after all use; AllFree means something only when no call is under way.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
// One block size: bit k of `bits` is set while block k of this size is free. Each level sits
// on cache lines of its own, so that threads working at one size do not slow those at another.
struct alignas(64) BuddyLevel
{
    dynamic_array<uint64_t> bits;
    std::atomic<int64_t> freeCount{0};
    int32_t wordCount = 0;
    // The word where the last free block was recorded; it only steers the search.
    std::atomic<int32_t> searchHint{0};

    // Built in place before any use and never moved while in use: the atomics move bitwise.
    static constexpr bool kTriviallyRelocatable = true;
};

class BuddyAllocator
{
public:
    static constexpr uint32_t kHandleLevelShift = 26;
    static constexpr uint32_t kHandleOffsetMask = (uint32_t(1) << kHandleLevelShift) - 1;
    // The largest range a handle's offset field can address.
    static constexpr uint64_t kMaxRangeBytes = uint64_t(1) << kHandleLevelShift;

    BuddyAllocator() = default;
    BuddyAllocator(MemoryLabel label, uint32_t minBlockSize, uint32_t maxBlockSize, uint32_t topBlockCount)
    {
        Initialize(label, minBlockSize, maxBlockSize, topBlockCount);
    }
    ~BuddyAllocator() { Release(); }
    BuddyAllocator(const BuddyAllocator&) = delete;
    BuddyAllocator& operator=(const BuddyAllocator&) = delete;

    // Sizes are rounded up to powers of two (a minimum of 0 counts as 1, the maximum is at
    // least the minimum), a count of 0 becomes 1, and every top-level block starts free. A
    // range above kMaxRangeBytes is refused with a logged error, leaving no levels: then every
    // Allocate answers 0. An allocator already set up is released first.
    void Initialize(MemoryLabel label, uint32_t minBlockSize, uint32_t maxBlockSize, uint32_t topBlockCount);
    // Frees every level's bitmap and the level array; afterwards there are no levels.
    void Release();
    // True when every top-level block is free, or when there are no levels.
    bool AllFree() const;

    // A handle of the smallest block that holds size bytes, or 0 when the size exceeds the
    // largest block or no block of that size or above is free.
    uint32_t Allocate(uint32_t size);
    // Gives the block back, merging it with its buddy, level by level, while the buddy is free.
    // 0 does nothing; a handle that is no block of this allocator, or whose block is still
    // marked free, is logged and changes nothing. A second free after the block merged into a
    // larger free one is not seen.
    void Free(uint32_t handle);
    // 2^(level + log2 of the minimum block); 0 for a handle below 2^26 or of no level here.
    uint32_t GetBlockSize(uint32_t handle) const;
    static uint32_t GetOffset(uint32_t handle) { return handle & kHandleOffsetMask; }

    MemoryLabel GetLabel() const { return m_Label; }
    bool HasLevels() const { return m_Levels != nullptr; }
    uint32_t GetLevelCount() const { return m_Levels != nullptr ? uint32_t(m_TopLevelIndex) + 1 : 0; }
    // Level 0 holds the smallest blocks; index below GetLevelCount.
    const BuddyLevel& GetLevel(uint32_t index) const { return m_LevelRecords[index]; }
    uint32_t GetMinBlockSize() const { return m_MinBlockSize; }
    uint32_t GetMaxBlockSize() const { return m_MaxBlockSize; }
    uint32_t GetTopBlockCount() const { return m_TopBlockCount; }
    uint8_t GetMinLevel() const { return m_MinLevel; }
    uint8_t GetMaxLevel() const { return m_MaxLevel; }
    uint8_t GetTopLevelIndex() const { return m_TopLevelIndex; }

private:
    // A free block's index at the level, taken from its bitmap, or -1.
    int64_t TakeFreeBlock(BuddyLevel& level);
    // Records block index of the level as free, a bit known to be clear.
    void RecordFreeBlock(BuddyLevel& level, uint32_t index);
    bool IsBlockOfThisAllocator(uint32_t handle) const;

    MemoryLabel m_Label = kMemDefault;
    // The owner of the level records; m_LevelRecords is its storage, cached for the hot paths.
    dynamic_array<BuddyLevel>* m_Levels = nullptr;
    BuddyLevel* m_LevelRecords = nullptr;
    uint32_t m_MinBlockSize = 0;
    uint32_t m_MaxBlockSize = 0;
    uint32_t m_TopBlockCount = 0;
    uint8_t m_MinLevel = 0;
    uint8_t m_MaxLevel = 0;
    uint8_t m_TopLevelIndex = 0;
};
} // namespace morix
