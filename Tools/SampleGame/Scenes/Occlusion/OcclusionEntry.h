#pragma once
// A listed scene's baked occlusion data ("occlusion").
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// Baked occlusion data of a scene, written with the occlusion baker: its cubes are the baked
// static objects in their order; view cells, the cubes baked as solid occluders, one portal
// (a door quad between two cells) that a script closes at a frame of the scene, and the cubes
// whose visibility changes are logged.
struct ListedOcclusionCell
{
    Vector3f min;
    Vector3f max;
};

struct ListedOcclusion final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kOcclusion;

    std::vector<ListedOcclusionCell> cells;
    std::vector<int32_t> occluders;
    Vector3f portalCorners[4];
    int32_t portalCells[2] = {0, 0};
    int32_t closeAtFrame = 1;
    std::vector<int32_t> watched;
};
} // namespace morix
