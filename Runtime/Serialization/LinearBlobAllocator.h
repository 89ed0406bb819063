#pragma once
// The two bump allocators of blobs. BlockBlobAllocator carves allocations from a chain of
// blocks, each one memory-system allocation (16-byte aligned, under the allocator's label)
// beginning with a header {next block, data start, data size}; a block the allocator adds by
// itself holds max(request, minimum block size) bytes. Nothing is given back one by one:
// ReleaseAll (or destruction) frees every block. Reserve opens a block of exactly the bytes
// asked for, so that a blob read afterwards lands in one block. LinearBlobAllocator is the same
// class under the name the animation assets use.
//
// BufferBlobAllocator carves allocations from one buffer its owner supplies and sizes in
// advance; it never grows and a request that does not fit gets null.
//
// Both refuse (null, logged) an alignment that is not a power of two. Neither locks: an
// instance is used by one thread at a time.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
class BlockBlobAllocator final : public BlobAllocator
{
public:
    static constexpr size_t kDefaultMinimumBlockSize = 4096;

    struct BlockHeader
    {
        BlockHeader* next;
        uint8_t* dataStart;
        size_t dataSize;
    };

    explicit BlockBlobAllocator(MemoryLabel label, size_t minimumBlockSize = kDefaultMinimumBlockSize);
    ~BlockBlobAllocator();
    BlockBlobAllocator(const BlockBlobAllocator&) = delete;
    BlockBlobAllocator& operator=(const BlockBlobAllocator&) = delete;

    // The cursor rounded up to the alignment, advanced by size; a new block when the current
    // one lacks room. Null when the memory system refuses the block.
    void* Allocate(size_t size, size_t alignment) override;
    // Does nothing: memory returns only through ReleaseAll.
    void Deallocate(void*) override {}

    // Opens a block whose data area holds exactly size bytes (16-byte aligned) and continues
    // there; the rest of the current block is abandoned. 0, or a block that cannot be had,
    // changes nothing.
    void Reserve(size_t size);
    // Frees every block in chain order; the allocator is empty again.
    void ReleaseAll();

    MemoryLabel GetLabel() const { return m_Label; }
    size_t GetBlockCount() const;
    // Null when the chain is empty.
    const BlockHeader* GetFirstBlock() const { return m_FirstBlock; }
    const BlockHeader* GetCurrentBlock() const { return m_CurrentBlock; }

private:
    bool AddBlock(size_t dataSize, size_t alignment);
    // The request from the current block, or null when there is none or it lacks room.
    void* CarveFromCurrent(size_t size, size_t alignment);

    // The cursor and the current block's data end are the base's bump window.
    BlockHeader* m_FirstBlock = nullptr;
    BlockHeader* m_CurrentBlock = nullptr;
    size_t m_MinimumBlockSize;
    MemoryLabel m_Label;
};

using LinearBlobAllocator = BlockBlobAllocator;

class BufferBlobAllocator final : public BlobAllocator
{
public:
    BufferBlobAllocator(void* buffer, size_t size)
        : m_Cursor(static_cast<uint8_t*>(buffer))
        , m_BufferStart(static_cast<uint8_t*>(buffer))
        , m_BufferSize(buffer == nullptr ? 0 : size)
    {
    }

    // Null, the cursor unchanged, when the aligned request runs past the buffer's end.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    size_t GetUsedBytes() const { return static_cast<size_t>(m_Cursor - m_BufferStart); }

private:
    uint8_t* m_Cursor;
    uint8_t* m_BufferStart;
    size_t m_BufferSize;
};

// True for 1, 2, 4, ...; logs the refusal of any other alignment for the named allocator.
bool CheckBlobAlignment(size_t alignment, const char* allocatorName);
} // namespace morix
