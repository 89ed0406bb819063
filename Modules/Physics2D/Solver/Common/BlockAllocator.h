#pragma once
// The small-block allocator of a world: 14 size classes from 16 to 640 bytes carved from 16 KiB
// chunks, kept on free lists until Clear or destruction. Larger requests go to b2Alloc. The
// caller passes Free the size it allocated with.

#include <cstdint>

namespace morix
{
constexpr int32_t b2_chunkSize = 16 * 1024;
constexpr int32_t b2_maxBlockSize = 640;
constexpr int32_t b2_blockSizes = 14;
constexpr int32_t b2_chunkArrayIncrement = 128;

struct b2Block;
struct b2Chunk;

class b2BlockAllocator
{
public:
    b2BlockAllocator();
    ~b2BlockAllocator();
    b2BlockAllocator(const b2BlockAllocator&) = delete;
    b2BlockAllocator& operator=(const b2BlockAllocator&) = delete;

    void* Allocate(int32_t size);
    void Free(void* p, int32_t size);
    void Clear();

    int32_t GetChunkCount() const { return m_chunkCount; }
    int32_t GetChunkSpace() const { return m_chunkSpace; }

    static const int32_t s_blockSizes[b2_blockSizes];

private:
    b2Chunk* m_chunks;
    int32_t m_chunkCount;
    int32_t m_chunkSpace;
    b2Block* m_freeLists[b2_blockSizes];
};
} // namespace morix
