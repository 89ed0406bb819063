#pragma once
// An append-only byte store in a chain of blocks: the first of the size given, each further one
// twice the last when the last cannot take 4 more bytes. Nothing is copied until Collapse puts
// every block in order into one array.
//
// Belongs to one user at a time; blocks come from the global allocator.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace morix
{
class GrowableBlockArray
{
public:
    explicit GrowableBlockArray(size_t firstBlockSize);
    GrowableBlockArray(const GrowableBlockArray&) = delete;
    GrowableBlockArray& operator=(const GrowableBlockArray&) = delete;

    void AppendUInt32(uint32_t value);
    size_t GetSize() const { return m_TotalSize; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    // Every block's bytes in order into the buffer (GetSize bytes).
    void CollapseInto(void* buffer) const;
    std::vector<uint32_t> CollapseUInt32() const;

private:
    struct Block
    {
        std::unique_ptr<uint8_t[]> data;
        size_t used = 0;
        size_t capacity = 0;
    };
    std::vector<Block> m_Blocks;
    size_t m_TotalSize = 0;
};
} // namespace morix
