#pragma once
// What the parts of a terrain asset (its heightmap and its splat, detail and tree databases)
// reach of the TerrainData that holds them: its instance ID for their log lines, the
// notification of its users, its heightmap and its patch-bounds multiplier. TerrainData is the
// one implementation; the parts know no more of it.
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Heightmap;

// The kinds of change a TerrainData tells its users of.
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

class TerrainDataOwner
{
public:
    virtual InstanceID GetOwnerInstanceID() const = 0;
    // "OnTerrainChanged" to every user (TerrainData::NotifyUsers).
    virtual void NotifyUsers(TerrainChangedFlags flags) = 0;
    virtual void NotifyUsersTreeChanged(int32_t treeIndex) = 0;
    virtual Heightmap& GetHeightmap() = 0;
    virtual const Heightmap& GetHeightmap() const = 0;
    virtual const Vector3f& GetPatchBoundsMultiplier() const = 0;

protected:
    TerrainDataOwner() = default;
    ~TerrainDataOwner() = default;
};
} // namespace morix
