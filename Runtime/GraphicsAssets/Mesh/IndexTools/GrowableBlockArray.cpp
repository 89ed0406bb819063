/*
 * Gathers 32-bit values without moving those already written: AppendUInt32 fills the last block or
 * chains a new one, and the collapse methods join the used parts.
 */
#include "Runtime/GraphicsAssets/Mesh/IndexTools/GrowableBlockArray.h"

#include <cstring>

namespace morix
{
GrowableBlockArray::GrowableBlockArray(size_t firstBlockSize)
{
    Block first;
    first.capacity = firstBlockSize < 4 ? 4 : firstBlockSize;
    first.data.reset(new uint8_t[first.capacity]);
    m_Blocks.push_back(std::move(first));
}

void GrowableBlockArray::AppendUInt32(uint32_t value)
{
    // Capacities start at 4 or more, so a new block fits the value. A first block of 10 bytes
    // takes two values, leaves 2 bytes unused, and the third value opens a block of 20.
    if (m_Blocks.back().capacity - m_Blocks.back().used < 4)
    {
        Block next;
        next.capacity = m_Blocks.back().capacity * 2;
        next.data.reset(new uint8_t[next.capacity]);
        m_Blocks.push_back(std::move(next));
    }
    Block& last = m_Blocks.back();
    std::memcpy(last.data.get() + last.used, &value, 4);
    last.used += 4;
    m_TotalSize += 4;
}

void GrowableBlockArray::CollapseInto(void* buffer) const
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (const Block& block : m_Blocks)
    {
        if (block.used != 0)
            std::memcpy(out, block.data.get(), block.used);
        out += block.used;
    }
}

std::vector<uint32_t> GrowableBlockArray::CollapseUInt32() const
{
    std::vector<uint32_t> values(m_TotalSize / 4);
    if (!values.empty())
        CollapseInto(values.data());
    return values;
}
} // namespace morix
