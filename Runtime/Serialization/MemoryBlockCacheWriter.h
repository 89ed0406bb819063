#pragma once
// A block cache that writes into separately allocated 256-byte blocks, named "MemoryStream"
// in messages: the stream through which cloning moves each object's state. The table of block
// pointers starts with room for 256 blocks and grows by doubling; blocks are allocated when
// first locked and survive CompleteWriting up to the written size, so one writer can be
// rewritten from position 0 for object after object without allocating again. A
// MemoryBlockCacheReader over GetBlocks() and GetWrittenSize() reads the bytes back.
//
// Threads: one writer, on the thread that made it.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Serialization/CacheReaderBase.h"

namespace morix
{
class MemoryBlockCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;
    static constexpr size_t kInitialTableSize = 256;

    // The table comes from tableLabel, the blocks from blockLabel.
    MemoryBlockCacheWriter(MemoryLabel tableLabel, MemoryLabel blockLabel);
    ~MemoryBlockCacheWriter() override;
    MemoryBlockCacheWriter(const MemoryBlockCacheWriter&) = delete;
    MemoryBlockCacheWriter& operator=(const MemoryBlockCacheWriter&) = delete;

    // Records the size and frees the blocks beyond the size / 256 + 1 it keeps.
    bool CompleteWriting(size_t size) override;
    // Allocates the blocks up to block; a block that cannot be had gives an empty range.
    void LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheBlockSize() const override { return kBlockSize; }
    String GetPathName() const override;

    uint8_t* const* GetBlocks() const { return m_Blocks; }
    uint64_t GetWrittenSize() const { return m_Size; }
    size_t GetAllocatedBlockCount() const { return m_BlockCount; }
    int GetLockedBlockCount() const { return m_LockedBlocks; }

private:
    bool GrowTable(size_t needed);
    void FreeBlocksFrom(size_t first);

    MemoryLabel m_TableLabel;
    MemoryLabel m_BlockLabel;
    uint8_t** m_Blocks = nullptr;
    size_t m_TableSize = 0;
    size_t m_BlockCount = 0;
    uint64_t m_Size = 0;
    int m_LockedBlocks = 0;
};
} // namespace morix
