/*
 * Turns loose obstacle records into bounded, sorted carve shapes and runs the tile carve job on
 * them. Each record is sampled into points, the points give the shape's bounds, and the job's
 * status is folded into the three results callers test for.
 */
#include "Modules/AI/NavMesh/Tests/Support/CarvePipeline.h"

#include <algorithm>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Modules/AI/NavMesh/Carving/CarveShape.h"
#include "Modules/AI/NavMesh/Carving/CarveTile.h"

namespace morix::test
{
int SampleCarveObstacle(const CarveObstacleRecord& o, Vector3f points[34])
{
    return SampleCarveShape(o.shape, o.centre, o.axes, o.halfExtents, points);
}

CarveResult CarveTile(const uint8_t* blob, int blobSize, const CarveObstacleRecord* obstacles, int obstacleCount, float agentHeight,
                      float agentRadius, float weldTolerance, uint8_t** result, uint32_t* resultSize)
{
    *result = nullptr;
    *resultSize = 0;
    // The records as the carving scheduler hands shapes to the job: with their bounds, in the
    // job's order, the tile's surface placed at the world's origin.
    std::vector<CarveShape> shapes;
    for (int i = 0; i < obstacleCount; ++i)
    {
        const CarveObstacleRecord& o = obstacles[i];
        Vector3f points[34];
        const int count = SampleCarveObstacle(o, points);
        // An obstacle without sample points has no bounds, and points[0] below would be read
        // unwritten.
        if (count == 0)
            continue;
        CarveShape& shape = shapes.emplace_back();
        shape.shape = o.shape;
        shape.center = o.centre;
        shape.extents = o.halfExtents;
        shape.axisX = o.axes[0];
        shape.axisY = o.axes[1];
        shape.axisZ = o.axes[2];
        // Seeding from a sampled point keeps the origin out of the bounds: points at x 4 and 6
        // give 4..6, not 0..6.
        shape.boundsMin = shape.boundsMax = points[0];
        for (int k = 1; k < count; ++k)
        {
            shape.boundsMin = Min(shape.boundsMin, points[k]);
            shape.boundsMax = Max(shape.boundsMax, points[k]);
        }
    }
    // Sorted only once every shape is complete, so the caller's obstacle order is not what the job
    // sees.
    std::sort(shapes.begin(), shapes.end(), CompareCarveShapes);
    uint8_t* carved = nullptr;
    int32_t size = 0;
    const CarveTileStatus status = morix::CarveTile(&carved, &size, blob, blobSize, shapes.data(), int32_t(shapes.size()), agentHeight,
                                                    agentRadius, weldTolerance, Vector3f::zero, Quaternionf::identity());
    // Tested before the general case below, which would otherwise report a failure as unchanged.
    if (status == kCarveTileFailed)
        return kCarveWrongFormat;
    if (status != kCarveTileCarved)
        return kCarveUnchanged;
    *result = carved;
    *resultSize = uint32_t(size);
    return kCarveChanged;
}
} // namespace morix::test
