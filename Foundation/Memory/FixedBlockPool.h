#pragma once
// Equal-sized blocks on a free list, carved from larger blocks called bubbles. Freeing a
// block only puts it back on the list (last in, first out); ReleaseAll frees every bubble
// at once, after which no block handed out may be used or freed.
//
// A pool belongs to one user at a time and takes no lock. The process-wide list of
// registered pools is meant for the main thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class FixedBlockPool
{
public:
    static constexpr uint32_t kMinBlockSize = 8;
    static constexpr uint32_t kBubbleGranularity = 4096;

    FixedBlockPool() = default;
    ~FixedBlockPool() { ReleaseAll(); }
    FixedBlockPool(const FixedBlockPool&) = delete;
    FixedBlockPool& operator=(const FixedBlockPool&) = delete;

    // The name is not kept. mayGrow false limits the pool to the bubbles Reserve adds.
    void Init(MemoryLabel label, const char* name, uint32_t blockSize, uint32_t bubbleSize, uint32_t alignment, bool mayGrow = true);
    // A block, or null (logged) when the request exceeds the block size or no bubble can be had.
    void* Allocate(size_t requestedSize);
    void* AllocateBlock();
    void Free(void* block);
    void ReleaseAll();
    // Adds bytes / (block size x blocks per bubble) + 1 bubbles and answers that quotient.
    uint32_t Reserve(size_t bytes);

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetBubbleSize() const { return m_BubbleSize; }
    uint32_t GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

private:
    bool AddBubble();

    uint32_t m_BlockSize = kMinBlockSize;
    uint32_t m_BubbleSize = kBubbleGranularity;
    uint32_t m_BlocksPerBubble = 0;
    dynamic_array<void*> m_Bubbles{kMemPoolAlloc};
    void* m_FreeHead = nullptr;
    bool m_MayGrow = true;
    uint32_t m_Alignment = 16;
    MemoryLabel m_Label = kMemPoolAlloc;
};

// Appends the pool to the process-wide list of registered pools.
void RegisterFixedBlockPool(FixedBlockPool* pool);
size_t GetRegisteredFixedBlockPoolCount();
// The pool module's start-up and clean-up: create and free the list.
void InitializeFixedBlockPools();
void CleanupFixedBlockPools();
} // namespace morix
