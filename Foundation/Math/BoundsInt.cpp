/*
 * Lists the corners of integer boxes held as position and size, and tests whether a point or
 * another box lies within one.
 */
#include "Foundation/Math/BoundsInt.h"

namespace morix
{
namespace
{
// Position plus size without signed overflow: corners wrap as the 32-bit sum would, and the
// containment tests compare the exact sums.
int32_t WrappingAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

int64_t FarFace(const BoundsInt& bounds, int axis) { return int64_t(bounds.m_Position[axis]) + bounds.m_Size[axis]; }
} // namespace

// Bits 0, 1 and 2 of the corner index choose the far x, y and z face: corner 5 is far in x and z,
// near in y.
void GetBoundsIntCorners(const BoundsInt& bounds, int32_t outCorners[8][4])
{
    for (int corner = 0; corner < 8; ++corner)
    {
        outCorners[corner][0] = WrappingAdd(bounds.m_Position.x, (corner & 1) ? bounds.m_Size.x : 0);
        outCorners[corner][1] = WrappingAdd(bounds.m_Position.y, (corner & 2) ? bounds.m_Size.y : 0);
        outCorners[corner][2] = WrappingAdd(bounds.m_Position.z, (corner & 4) ? bounds.m_Size.z : 0);
        outCorners[corner][3] = 0;
    }
}

// Both faces count as inside: position 0 and size 2 accept 0, 1 and 2. A negative size accepts
// nothing.
bool BoundsIntContainsPoint(const BoundsInt& bounds, const Vector3Int& point)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (point[axis] < bounds.m_Position[axis] || point[axis] > FarFace(bounds, axis))
            return false;
    }
    return true;
}

// True when a lies within b, shared faces included.
bool BoundsIntContainsBoundsInt(const BoundsInt& a, const BoundsInt& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (b.m_Position[axis] > a.m_Position[axis] || FarFace(a, axis) > FarFace(b, axis))
            return false;
    }
    return true;
}
} // namespace morix
