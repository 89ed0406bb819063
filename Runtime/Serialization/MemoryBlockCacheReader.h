#pragma once
// A block cache over a list of separately allocated blocks of equal size, as a cloning
// stream writes them. It owns neither the list nor the blocks. Named "none" in messages.
//
// Threads: one reader at a time.

#include "Runtime/Serialization/CacheReaderBase.h"

namespace morix
{
class MemoryBlockCacheReader : public CacheReaderBase
{
public:
    // blocks holds (totalSize + blockSize - 1) / blockSize pointers.
    MemoryBlockCacheReader(uint8_t* const* blocks, uint64_t totalSize, uint64_t blockSize)
        : m_Blocks(blocks)
        , m_TotalSize(totalSize)
        , m_BlockSize(blockSize)
    {
    }

    void DirectRead(void* destination, uint64_t position, size_t size) override;
    void LockCacheBlock(int32_t block, const uint8_t** begin, const uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheBlockSize() const override { return m_BlockSize; }
    String GetPathName() const override;
    uint64_t GetFileSize() const override { return m_TotalSize; }
    const uint8_t* GetAddressOfMemory() override;

private:
    uint8_t* const* m_Blocks;
    uint64_t m_TotalSize;
    uint64_t m_BlockSize;
};
} // namespace morix
