#pragma once
// Cuts carving obstacles out of one baked navigation tile: every polygon loses the part an agent
// standing on it would overlap (the obstacle's outline grown by the agent radius, reaching down
// by the agent height), only where the obstacle meets its surface. The new tile keeps the baked
// header, border links and detail heights, and has no box tree.
//
// Threads: any; one call reads only its arguments and writes only its outputs. Working memory is
// the calling thread's temporary allocator; the new blob is "AI" memory, 16-byte aligned.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Carving/CarveShape.h"

namespace morix
{
enum CarveTileStatus : int32_t
{
    kCarveTileCarved = 0,  // cut; the blob is null when nothing of the tile is left
    kCarveTileRestore = 1, // nothing cut: the baked blob stands
    kCarveTileFailed = 2,  // no blob, or not a tile the mesh accepts (its size is checked too)
    kCarveTileRetry = 3,   // cut, but the new blob could not be allocated: keep the loaded tile, cut again later
};

// The shapes come sorted (CompareCarveShapes). quantum is the welding tolerance, cellSize / 64.
// position and rotation place the tile's surface in the world.
CarveTileStatus CarveTile(uint8_t** outBlob, int32_t* outSize, const uint8_t* blob, int32_t blobSize, const CarveShape* shapes,
                          int32_t shapeCount, float agentHeight, float agentRadius, float quantum, const Vector3f& position,
                          const Quaternionf& rotation);

// The 8 box corners or 34 capsule points a shape is cut as, given its centre and axes in the
// tile's space; the count written (0 for another shape value).
int SampleCarveShape(int32_t shape, const Vector3f& centre, const Vector3f axes[3], const Vector3f& extents, Vector3f points[34]);

#if MORIX_TEST_FAULTS
// Tests only: the next carved blob fails to allocate, as when memory runs out.
void FailNextCarvedBlobForTests();
#endif
} // namespace morix
