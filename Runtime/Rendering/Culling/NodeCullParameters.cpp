/*
 * Fills the planes, LOD values and masks of one camera's cull parameters. Init overwrites its
 * masks and layer cull mode, but leaves fields such as the layer distances and node sources
 * unchanged.
 */
#include "Runtime/Rendering/Culling/NodeCullParameters.h"

#include <algorithm>

namespace morix
{
void NodeCullParameters::Init(const LodCameraParameters& lod, uint32_t mask, const Plane* planes, int32_t planeCount)
{
    lodParameters = lod;
    SetPlanes(planes, planeCount);
    cullingMask = mask;
    sceneMask = 0x8000000000000000ull;
    layerCullMode = LayerCullMode::None;
}

void NodeCullParameters::SetPlanes(const Plane* planes, int32_t planeCount)
{
    // A null array gives count 0 and copies nothing; slots past the count keep their old planes.
    const int32_t count = planes == nullptr ? 0 : std::clamp(planeCount, 0, kMaxCullingPlanes);
    std::copy(planes, planes + count, cullingPlanes);
    cullingPlaneCount = count;
}
} // namespace morix
