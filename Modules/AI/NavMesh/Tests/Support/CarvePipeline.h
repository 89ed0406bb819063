#pragma once
// The per-tile carve job (Modules/AI/NavMesh/Carving/CarveTile.h) as the carving tests and the
// benchmarks call it: obstacles given in the tile's surface space, without bounds or order, made
// into the scheduler's sorted shapes for a tile placed at the world's origin.

#include <cstdint>

#include "Foundation/Math/Vector3.h"

namespace morix::test
{
// An obstacle in the tile's surface space: shape 1 a box, 0 a capsule (radius the larger of the
// x and z half extents, its straight part the rest of the y half extent); other shapes are skipped.
struct CarveObstacleRecord
{
    int32_t shape;
    Vector3f centre;
    Vector3f axes[3];
    Vector3f halfExtents;
};

enum CarveResult : int32_t
{
    kCarveChanged = 0,     // the result is the new tile (null when no polygon is left)
    kCarveUnchanged = 1,   // no obstacle, nothing met, or the mesh outgrew its 16-bit indices
    kCarveWrongFormat = 2, // not a tile the mesh would accept
};

// The blob is read, never changed. The result blob is "AI" memory for the caller to free.
CarveResult CarveTile(const uint8_t* blob, int blobSize, const CarveObstacleRecord* obstacles, int obstacleCount, float agentHeight,
                      float agentRadius, float weldTolerance, uint8_t** result, uint32_t* resultSize);

// The 8 or 34 points an obstacle is sampled into, in surface space; the count written.
int SampleCarveObstacle(const CarveObstacleRecord& obstacle, Vector3f points[34]);
} // namespace morix::test
