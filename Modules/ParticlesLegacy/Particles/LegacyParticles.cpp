/*
 * Storage behind the particle array: Resize picks the new capacity and zeroes added records,
 * Reserve does the one reallocation, and a failure in either leaves pointer, size and capacity as
 * they were.
 */
#include "Modules/ParticlesLegacy/Particles/LegacyParticles.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
ParticleArray::~ParticleArray() { MORIX_FREE(kMemParticles, m_Data); }

bool ParticleArray::Reserve(size_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    if (capacity > std::numeric_limits<size_t>::max() / sizeof(Particle))
    {
        MORIX_LOG_ERROR("Particle array of %zu particles cannot be allocated", capacity);
        return false;
    }
    void* grown = MORIX_REALLOC_ALIGNED(kMemParticles, m_Data, capacity * sizeof(Particle), alignof(Particle));
    if (grown == nullptr)
        return false;
    m_Data = static_cast<Particle*>(grown);
    m_Capacity = capacity;
    return true;
}

bool ParticleArray::Resize(size_t count)
{
    if (count > m_Capacity)
    {
        // With size and capacity both 100, Resize(101) asks for 200 slots and Resize(350) for 350;
        // a doubling that would wrap falls back to count.
        const size_t added = count - m_Size;
        const size_t grown =
            m_Size > std::numeric_limits<size_t>::max() - std::max(m_Size, added) ? count : m_Size + std::max(m_Size, added);
        if (!Reserve(std::max(grown, count)))
            return false;
    }
    // Slots kept from before a Clear or Shrink still hold old particles, so reused ones are zeroed
    // too.
    if (count > m_Size)
        std::memset(static_cast<void*>(m_Data + m_Size), 0, (count - m_Size) * sizeof(Particle));
    m_Size = count;
    return true;
}
} // namespace morix
