/*
 * Grows a listing one block at a time; the item count decides which block Append fills and when a
 * new one is needed.
 */
#include "Runtime/Files/VfsDirectoryList.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
VfsDirectoryList::VfsDirectoryList(MemoryLabel label) : m_Count(0), m_Label(label), m_Blocks(label) {}

VfsDirectoryItem* VfsDirectoryList::Append()
{
    // With 32 items and one block, 32 / 32 equals the block count, so the next item opens a second
    // block.
    if (m_Count % kItemsPerBlock == 0 && m_Count / kItemsPerBlock == m_Blocks.size())
    {
        Block* block = MORIX_NEW(Block, m_Label, m_Label);
        if (block == nullptr)
        {
            MORIX_LOG_ERROR("VfsDirectoryList: could not allocate a block of items");
            return nullptr;
        }
        // Reserving all 32 places now keeps the block from reallocating, so item pointers returned
        // earlier stay valid until Clear.
        block->reserve(kItemsPerBlock);
        m_Blocks.push_back(block);
    }
    Block& block = *m_Blocks[m_Count / kItemsPerBlock];
    block.push_back(VfsDirectoryItem{});
    ++m_Count;
    return &block.back();
}

const VfsDirectoryItem& VfsDirectoryList::operator[](uint64_t index) const
{
    return (*m_Blocks[index / kItemsPerBlock])[index % kItemsPerBlock];
}

void VfsDirectoryList::Clear()
{
    for (Block* block : m_Blocks)
        MORIX_DELETE(block, m_Label);
    m_Blocks.ReleaseStorage();
    m_Count = 0;
}
} // namespace morix
