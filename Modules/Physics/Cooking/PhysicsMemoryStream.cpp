/*
 * A byte buffer that cooking writes into and mesh loading reads from. Writes append at
 * m_WrittenLength and reads advance m_ReadPosition, so the two do not disturb each other. A buffer
 * passed in is borrowed and not freed here; a write that needs more room moves the contents to a
 * buffer the stream owns.
 */
#include "Modules/Physics/Cooking/PhysicsMemoryStream.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr uint32_t kGrowthStep = 4096;
constexpr size_t kAlignment = 16;
} // namespace

PhysicsMemoryStream::PhysicsMemoryStream(MemoryLabel label, uint8_t* data, uint32_t capacity)
    : m_Label(label)
    , m_Capacity(capacity)
    , m_Data(data)
{
    if (m_Data == nullptr && capacity != 0)
    {
        m_Data = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(m_Label, capacity, kAlignment));
        m_OwnsBuffer = true;
    }
    else if (m_Data == nullptr)
        m_Capacity = 0;
}

PhysicsMemoryStream::~PhysicsMemoryStream()
{
    if (m_OwnsBuffer)
        MORIX_FREE(m_Label, m_Data);
}

physx::PxU32 PhysicsMemoryStream::write(const void* source, physx::PxU32 count)
{
    // The sum is taken in 64 bits so that it cannot wrap. An exact fit also grows the buffer.
    if (uint64_t(m_WrittenLength) + count >= m_Capacity)
    {
        // From capacity 4096 with 100 bytes written, a write of 5000 grows it by 10000 to 14096.
        const uint64_t growth = count <= kGrowthStep ? kGrowthStep : 2ull * count;
        const uint64_t capacity = uint64_t(m_Capacity) + growth;
        // Cooked data never comes near 4 GiB: past that the write is refused, not wrapped.
        if (capacity > UINT32_MAX)
        {
            MORIX_LOG_ERROR("PhysicsMemoryStream: a write of %u bytes would pass the stream's size limit", count);
            return 0;
        }
        uint8_t* grown = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(m_Label, size_t(capacity), kAlignment));
        if (m_WrittenLength != 0)
            std::memcpy(grown, m_Data, m_WrittenLength);
        // The old bytes are already copied, and a borrowed buffer stays with its owner.
        if (m_OwnsBuffer)
            MORIX_FREE(m_Label, m_Data);
        m_Data = grown;
        m_OwnsBuffer = true;
        m_Capacity = uint32_t(capacity);
    }
    if (count != 0)
        std::memcpy(m_Data + m_WrittenLength, source, count);
    m_WrittenLength += count;
    return count;
}

physx::PxU32 PhysicsMemoryStream::read(void* destination, physx::PxU32 count)
{
    // For a borrowed buffer the capacity is its byte length. With capacity 10 and position 8, a
    // read of 4 copies 2 and returns 2.
    const uint32_t available = m_ReadPosition < m_Capacity ? m_Capacity - m_ReadPosition : 0;
    const uint32_t copied = count < available ? count : available;
    if (copied != 0)
        std::memcpy(destination, m_Data + m_ReadPosition, copied);
    m_ReadPosition += copied;
    return copied;
}
} // namespace morix
