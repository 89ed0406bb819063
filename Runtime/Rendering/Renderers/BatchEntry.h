#pragma once
// BatchEntry: one element of a run of render nodes drawn as one batch: the node's index in its
// RenderNodeQueue and the sub-mesh it draws. A run is a contiguous array of entries in drawing
// order; every use of the sub-mesh index clamps it to the mesh's last sub-mesh.

#include <cstdint>

namespace morix
{
struct BatchEntry
{
    uint32_t nodeIndex = 0;
    int32_t subMeshIndex = 0;
};
static_assert(sizeof(BatchEntry) == 8, "a batch entry is two 32-bit words");
} // namespace morix
