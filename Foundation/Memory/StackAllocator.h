#pragma once
// A thread's own last-in-first-out temporary allocator over one block. Each allocation
// carries a 16-byte header just before it: the previous top and its size times two with
// a freed flag in bit 0. Freeing the top pops it and every freed allocation under it;
// freeing another allocation only flags it. Requests that do not fit go to the overflow
// label through the memory system.
//
// Freeing an allocation below the top walks the chain of live allocations, so that a
// pointer into the middle of one, or one freed before, is refused instead of trusted.
//
// Used only by the thread that owns it (no locks, no atomics), except for the statistics,
// which any thread may read.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class MemorySystem;

class StackAllocator final : public AllocatorBase
{
public:
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kMaxAllocationSize = 0x7FFFFFFF;

    // A null memory system means the process-wide one. Without a block every request
    // overflows.
    StackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name = "ALLOC_TEMP_THREAD",
                   MemorySystem* memorySystem = nullptr);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override { TryDeallocate(block); }
    bool TryDeallocate(void* block) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* block) const override;
    void FrameUpdate(bool cleanup) override;

    // Changes the block size at once when the stack is empty, else at the first frame
    // update that finds it empty.
    void RequestResize(size_t size);
    // Gives a block grown beyond the size the stack was made with back to that size, when
    // the stack holds nothing.
    void Trim();

    // "TempJobAlloc" for the main thread, "TempOverflow" for every other thread.
    static MemoryLabel OverflowLabelForCurrentThread();

    size_t GetStackBlockSize() const { return m_BlockSize; }
    size_t GetRequestedSize() const { return m_RequestedSize; }
    MemoryLabel GetOverflowLabel() const { return m_OverflowLabel; }
    bool IsEmpty() const { return m_Top == nullptr; }
    // True when the pointer lies inside the stack's own block.
    bool InBlock(const void* pointer) const;

private:
    static uint32_t& SizeWord(void* block) { return *reinterpret_cast<uint32_t*>(static_cast<char*>(block) - 8); }
    static char*& PreviousTop(void* block) { return *reinterpret_cast<char**>(static_cast<char*>(block) - 16); }
    static size_t SizeOf(const void* block) { return *reinterpret_cast<const uint32_t*>(static_cast<const char*>(block) - 8) >> 1; }
    static bool IsFreed(const void* block) { return (*reinterpret_cast<const uint32_t*>(static_cast<const char*>(block) - 8) & 1u) != 0; }

    bool IsLive(const void* block) const;
    void* AllocateInBlock(size_t size, size_t alignment);
    void ApplyResize(size_t size);
    MemorySystem& System() const;

    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    size_t m_RequestedSize = 0;
    size_t m_ConfiguredSize = 0;
    MemoryLabel m_OverflowLabel;
    char* m_Top = nullptr;
    MemorySystem* m_MemorySystem;
};
} // namespace morix
