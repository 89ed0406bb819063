/*
 * Changes the storage behind dynamic_array without knowing the element type, working from element
 * size, alignment and an optional relocate function. Growth goes through Grow to SetCapacity,
 * which returns the new block, or the old one unchanged on failure; the inline callers tell the
 * two apart by the capacity word and only then update their fields. ChangeLabel works on the
 * fields directly and replaces them last, so a failure leaves the array as it was.
 */
#include "Foundation/Containers/DynamicArray.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Byte size of capacity elements, or false when it cannot be represented (the memory
// system adds its own overflow test for sizes near the top of the address space).
bool StorageBytes(uint64_t capacity, size_t elementSize, size_t& bytes)
{
    // Dividing instead of multiplying keeps the test itself from wrapping: with a 64-bit size_t
    // and 16-byte elements, 2^60 elements would need 2^64 bytes and are refused.
    if (capacity > DynamicArrayBase::kCapacityMask || (elementSize != 0 && capacity > SIZE_MAX / elementSize))
    {
        MORIX_LOG_ERROR("dynamic_array: a capacity of %llu elements of %zu bytes is too large", static_cast<unsigned long long>(capacity),
                        elementSize);
        return false;
    }
    bytes = static_cast<size_t>(capacity) * elementSize;
    return true;
}
} // namespace

DynamicArrayBase::StorageBlock DynamicArrayBase::Grow(StorageBlock block, MemoryLabel label, uint64_t size, size_t elementSize,
                                                      size_t alignment, RelocateFunction relocate)
{
    // The ownership bit is masked off before doubling, so a wrapped array of 3 elements grows to
    // an owned capacity of 6. Doubling 2^62 gives 2^63, which StorageBytes rejects.
    const uint64_t current = block.capacityWord & kCapacityMask;
    const uint64_t grown = current == 0 ? 1 : current * 2;
    return SetCapacity(block, label, size, grown, elementSize, alignment, relocate);
}

DynamicArrayBase::StorageBlock DynamicArrayBase::SetCapacity(StorageBlock block, MemoryLabel label, uint64_t size, uint64_t capacity,
                                                             size_t elementSize, size_t alignment, RelocateFunction relocate)
{
    if (capacity < size || capacity == 0)
    {
        ReportBadCount("SetCapacity", static_cast<size_t>(capacity));
        return block;
    }
    size_t bytes = 0;
    if (!StorageBytes(capacity, elementSize, bytes))
        return block;

    void* moved = nullptr;
    if ((block.capacityWord & kOutsideStorageBit) != 0)
    {
        // The outside block is copied, never touched.
        moved = MORIX_MALLOC_ALIGNED(label, bytes, alignment);
        if (moved == nullptr)
            return block;
        // A bitwise copy is enough whatever relocate says, because only trivially copyable
        // elements can be wrapped.
        if (size != 0)
            std::memcpy(moved, block.data, static_cast<size_t>(size) * elementSize);
    }
    else if (block.data == nullptr || relocate == nullptr)
    {
        // A null block is allocated; a failed reallocation leaves the old block in place.
        moved = MORIX_REALLOC_ALIGNED(label, block.data, bytes, alignment);
        if (moved == nullptr)
            return block;
    }
    else
    {
        // These elements cannot be moved bitwise, as a reallocation might do, so old and new block
        // exist side by side. relocate destroys the sources, leaving only raw memory to free.
        moved = MORIX_MALLOC_ALIGNED(label, bytes, alignment);
        if (moved == nullptr)
            return block;
        relocate(moved, block.data, static_cast<size_t>(size));
        MORIX_FREE(label, block.data);
    }
    // The plain capacity has bit 63 clear, which marks the block as owned from here on.
    return StorageBlock{moved, capacity};
}

void DynamicArrayBase::FreeBlock(void* data, MemoryLabel label) { MORIX_FREE(label, data); }

bool DynamicArrayBase::ChangeLabel(MemoryLabel label, size_t elementSize, size_t alignment, RelocateFunction relocate)
{
    if (label == m_Label)
        return true;
    if (m_Data == nullptr || HasOutsideStorage())
    {
        m_Label = label;
        return true;
    }
    size_t bytes = 0;
    // Outside storage has already returned above, so m_Capacity carries no ownership bit and is a
    // true element count. The whole capacity is kept, not just the size.
    if (!StorageBytes(m_Capacity, elementSize, bytes))
        return false;
    void* block = MORIX_MALLOC_ALIGNED(label, bytes, alignment);
    if (block == nullptr)
        return false;
    if (relocate != nullptr)
        relocate(block, m_Data, static_cast<size_t>(m_Size));
    else if (m_Size != 0)
        std::memcpy(block, m_Data, static_cast<size_t>(m_Size) * elementSize);
    // The old block is freed under the old label, so m_Label may change only afterwards.
    MORIX_FREE(m_Label, m_Data);
    m_Data = block;
    m_Label = label;
    return true;
}

// Only logs; the caller does the refusing. A position before the start arrives as a wrapped
// difference, so one element before it prints as the largest size_t.
void DynamicArrayBase::ReportBadPosition(const char* operation, size_t position, size_t size)
{
    MORIX_LOG_ERROR("dynamic_array::%s: position %zu is outside the array of %zu elements", operation, position, size);
}

void DynamicArrayBase::ReportBadCount(const char* operation, size_t count)
{
    MORIX_LOG_ERROR("dynamic_array::%s: invalid element count %zu", operation, count);
}
} // namespace morix
