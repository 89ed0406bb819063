#pragma once
// One carving obstacle in world space, as the obstacle component fills it on the main thread and
// the carving scheduler copies it into its tile jobs, which never read components. shape: 0 a
// capsule, 1 a box (other values cut nothing); extents are world-scaled half extents; the three
// axes are the obstacle's local axes in world space; the bounds are its world box.

#include <cstdint>

#include "Foundation/Math/Vector3.h"

namespace morix
{
struct CarveShape
{
    int32_t shape = 0;
    Vector3f center = Vector3f::zero;
    Vector3f extents = Vector3f::zero;
    Vector3f axisX = Vector3f::zero;
    Vector3f axisY = Vector3f::zero;
    Vector3f axisZ = Vector3f::zero;
    Vector3f boundsMin = Vector3f::zero;
    Vector3f boundsMax = Vector3f::zero;
};

// The order the tile jobs cut shapes in, so that a tile depends on its set of shapes alone:
// centre x, then z, then y ascending; on equal centres the larger squared extents first.
bool CompareCarveShapes(const CarveShape& a, const CarveShape& b);
} // namespace morix
