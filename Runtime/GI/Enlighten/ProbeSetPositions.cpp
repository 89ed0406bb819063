/*
 * Creates and frees the record in the kit's aligned memory with a matching pair of calls, and
 * fills it from a stream whose count is checked against the bytes left before the array grows.
 */
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"

#include <new>

#include "PlatformLayers/Enlighten/GeoCore.h"

namespace morix
{
ProbeSetPositions* ProbeSetPositions::Create()
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(ProbeSetPositions), 16, "ProbeSetPositions");
    return memory != nullptr ? new (memory) ProbeSetPositions : nullptr;
}

void ProbeSetPositions::Destroy(ProbeSetPositions* positions)
{
    if (positions == nullptr)
        return;
    positions->~ProbeSetPositions();
    GEO_ALIGNED_FREE(positions, "ProbeSetPositions");
}

bool ProbeSetPositions::Read(Geo::IGeoInputStream& stream, uint64_t bytesLeft)
{
    uint32_t count = 0;
    if (stream.Read(&count, 4, 1) != 1)
        return false;
    static_assert(sizeof(Vector4f) == 16, "a stored position is 16 bytes");
    // The sum is in 64 bits, so a huge count cannot wrap past the check. With 36 bytes left, 2
    // positions fit (4 + 32) and 3 do not.
    if (static_cast<uint64_t>(count) * 16u + 4u > bytesLeft)
        return false;
    positions.resize_uninitialized(count);
    return count == 0 || stream.Read(positions.data(), 16, count) == count;
}
} // namespace morix
