#pragma once
// The kinds of change a TerrainData tells its users of, which the parts of the asset (its
// heightmap and its splat, detail and tree databases) report.
//
// Main thread.

#include <cstdint>

namespace morix
{
enum TerrainChangedFlags : int32_t
{
    kTerrainChangedHeightmap = 1,
    kTerrainChangedTreeInstances = 2,
    // Heights edited with the level-of-detail update deferred.
    kTerrainChangedDelayedHeightmap = 4,
    // The whole data reloaded or its prototypes rebuilt: users drop what they derived at once.
    kTerrainChangedFlushRenderData = 8,
    kTerrainChangedDetails = 16,
    kTerrainChangedWillBeDestroyed = 256,
};
} // namespace morix
