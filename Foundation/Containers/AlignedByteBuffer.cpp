/*
 * Grows one aligned block on demand and hands out write positions inside it. Both reserve calls
 * work out a start and an end, call Grow if the end passes the capacity, and move the size only
 * after that succeeds. Growing may move the storage, so a pointer returned earlier holds only
 * until the next growth; keep offsets instead.
 */
#include "Foundation/Containers/AlignedByteBuffer.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// False when value + 3 would wrap.
bool RoundUpTo4(size_t value, size_t& rounded)
{
    // Adding 3 and clearing the low two bits takes 5 to 8 and leaves 8 as it is.
    if (value > SIZE_MAX - 3)
        return false;
    rounded = (value + 3) & ~size_t(3);
    return true;
}
} // namespace

bool AlignedByteBuffer::Init(MemoryLabel label, size_t capacity, size_t growthStep)
{
    // Must come before the label changes, since the old block is freed under the old label.
    Release();
    m_Label = label;
    m_GrowthStep = growthStep;
    m_Size = 0;
    m_Capacity = 0;
    if (capacity == 0)
        return true;
    m_Data = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(label, capacity, kAlignment));
    if (m_Data == nullptr)
    {
        MORIX_LOG_ERROR("AlignedByteBuffer: could not allocate %zu bytes", capacity);
        return false;
    }
    m_Capacity = capacity;
    return true;
}

bool AlignedByteBuffer::CopyFrom(const AlignedByteBuffer& other)
{
    // Without this, Init would free the very bytes about to be copied.
    if (&other == this)
        return true;
    if (!Init(other.m_Label, other.m_Capacity, other.m_GrowthStep))
        return false;
    if (other.m_Size != 0)
        std::memcpy(m_Data, other.m_Data, other.m_Size);
    m_Size = other.m_Size;
    return true;
}

// Label and growth step survive, so a released buffer can grow again from nothing.
void AlignedByteBuffer::Release()
{
    if (m_Data != nullptr)
        MORIX_FREE(m_Label, m_Data);
    m_Data = nullptr;
    m_Capacity = 0;
    m_Size = 0;
}

bool AlignedByteBuffer::Grow(size_t from, size_t to)
{
    if (to <= m_Capacity)
        return true;
    const size_t needed = to > from ? to - from : 0;
    const size_t step = needed > m_GrowthStep ? needed : m_GrowthStep;
    if (step > SIZE_MAX - m_Capacity)
    {
        MORIX_LOG_ERROR("AlignedByteBuffer: growing %zu bytes by %zu overflows", m_Capacity, step);
        return false;
    }
    // A write that starts past the capacity (the size rounded up to 4) must still fit.
    size_t capacity = m_Capacity + step;
    // With capacity 10, step 0 and size 9, a 4-byte write covers [12, 16). The step becomes 4,
    // giving only 14, so the capacity is raised to 16.
    if (capacity < to)
        capacity = to;
    uint8_t* data = m_Data == nullptr ? static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(m_Label, capacity, kAlignment))
                                      : static_cast<uint8_t*>(MORIX_REALLOC_ALIGNED(m_Label, m_Data, capacity, kAlignment));
    if (data == nullptr)
    {
        MORIX_LOG_ERROR("AlignedByteBuffer: could not grow to %zu bytes", capacity);
        return false;
    }
    // Assigned only after the null check, so a failed growth leaves the members as they were.
    m_Data = data;
    m_Capacity = capacity;
    return true;
}

uint8_t* AlignedByteBuffer::ReserveBytes(size_t byteCount)
{
    size_t start = 0;
    size_t length = 0;
    if (!RoundUpTo4(m_Size, start) || !RoundUpTo4(byteCount, length) || length > SIZE_MAX - start)
    {
        MORIX_LOG_ERROR("AlignedByteBuffer: a write of %zu bytes at %zu overflows", byteCount, m_Size);
        return nullptr;
    }
    const size_t end = start + length;
    if (m_Capacity < end && !Grow(start, end))
        return nullptr;
    m_Size = end;
    return m_Data + start;
}

uint8_t* AlignedByteBuffer::ReserveAligned(size_t byteCount, size_t alignment)
{
    const size_t mask = alignment - 1;
    if (alignment == 0 || (alignment & mask) != 0 || m_Size > SIZE_MAX - mask)
    {
        MORIX_LOG_ERROR("AlignedByteBuffer: a write of %zu bytes at %zu aligned to %zu is refused", byteCount, m_Size, alignment);
        return nullptr;
    }
    // Size 70 aligned to 64 gives (70 + 63) & ~63 = 128. The offset is what gets aligned; the
    // address follows it for alignments up to kAlignment. Unlike in ReserveBytes, the end isn't
    // rounded.
    const size_t start = (m_Size + mask) & ~mask;
    if (byteCount > SIZE_MAX - start)
    {
        MORIX_LOG_ERROR("AlignedByteBuffer: a write of %zu bytes at %zu overflows", byteCount, m_Size);
        return nullptr;
    }
    const size_t end = start + byteCount;
    if (m_Capacity < end && !Grow(start, end))
        return nullptr;
    m_Size = end;
    return m_Data + start;
}
} // namespace morix
