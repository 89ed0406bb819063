/*
 * Repacks planes into blocks of four for SIMD tests and measures how far a point lies behind a set
 * of planes. Both functions return 0 quietly for an empty set, and log an error before returning 0
 * when a positive count comes without its arrays.
 */
#include "Foundation/Math/Plane.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
int PlanesToSoA(const Plane* planes, int planeCount, PlanesSoA* out)
{
    if (planeCount <= 0)
        return 0;
    if (planes == nullptr || out == nullptr)
    {
        MORIX_LOG_ERROR("PlanesToSoA: %d planes given without a source or destination array", planeCount);
        return 0;
    }
    const int blockCount = GetPlanesSoABlockCount(planeCount);
    for (int block = 0; block < blockCount; ++block)
    {
        for (int slot = 0; slot < 4; ++slot)
        {
            // Spare slots of the last block repeat the last plane, so a test over all slots agrees
            // with one over the real planes. With 6 planes, slots 6 and 7 hold plane 5 and the
            // result is 8.
            const int index = block * 4 + slot < planeCount ? block * 4 + slot : planeCount - 1;
            const Plane& plane = planes[index];
            out[block].normalX[slot] = plane.normal.x;
            out[block].normalY[slot] = plane.normal.y;
            out[block].normalZ[slot] = plane.normal.z;
            out[block].distance[slot] = plane.distance;
        }
    }
    return ((planeCount - 1) & ~3) + 4;
}

int PlanesToSoA(const Plane* planes, int planeCount, PlanesSoA* out, int /*ignored*/) { return PlanesToSoA(planes, planeCount, out); }

float GetSmallestPlaneViolation(const Vector3f& point, const Plane* planes, int planeCount)
{
    if (planeCount <= 0)
        return 0.0f;
    if (planes == nullptr)
    {
        MORIX_LOG_ERROR("GetSmallestPlaneViolation: %d planes given without an array", planeCount);
        return 0.0f;
    }
    bool behindAny = false;
    float closest = 0.0f;
    for (int i = 0; i < planeCount; ++i)
    {
        const float signedDistance = planes[i].GetDistanceToPoint(point);
        // closest starts at 0, which no negative distance exceeds, so behindAny lets the first one
        // in. Distances -3, -0.5 and 2 give 0.5.
        if (signedDistance < 0.0f && (!behindAny || signedDistance > closest))
        {
            closest = signedDistance;
            behindAny = true;
        }
    }
    return behindAny ? -closest : 0.0f;
}
} // namespace morix
