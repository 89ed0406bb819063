#pragma once
// Reading and writing one index of a mesh's index bytes in either format. The bytes of a
// sub-mesh may start at any offset a file gave, so indices are moved with memcpy, never through
// a pointer of the index type.

#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"

namespace morix
{
inline uint32_t ReadMeshIndex(const uint8_t* bytes, MeshIndexFormat format, uint32_t i)
{
    if (format == kMeshIndexFormat32)
    {
        uint32_t value;
        std::memcpy(&value, bytes + size_t(i) * 4, 4);
        return value;
    }
    uint16_t value;
    std::memcpy(&value, bytes + size_t(i) * 2, 2);
    return value;
}

inline void WriteMeshIndex(uint8_t* bytes, MeshIndexFormat format, uint32_t i, uint32_t value)
{
    if (format == kMeshIndexFormat32)
    {
        std::memcpy(bytes + size_t(i) * 4, &value, 4);
        return;
    }
    const uint16_t low = static_cast<uint16_t>(value);
    std::memcpy(bytes + size_t(i) * 2, &low, 2);
}
} // namespace morix
