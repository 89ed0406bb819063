/*
 * Tests four boxes at once against a list, one list box at a time, by spreading that box over all
 * four lanes.
 */
#include "Foundation/Math/Simd/AABBx4.h"

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Simd/Float4.h"

namespace morix
{
bool IntersectAABBx4AABBList(const Float3x4& centres, const Float3x4& extents, const AABB* boxes, size_t count)
{
    const Float4 cx = Load4(centres.x), cy = Load4(centres.y), cz = Load4(centres.z);
    const Float4 ex = Load4(extents.x), ey = Load4(extents.y), ez = Load4(extents.z);
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f& centre = boxes[i].GetCenter();
        const Vector3f& extent = boxes[i].GetExtent();
        // A lane stays set only if all three axes overlap. Extents 1 and 2 with centres 3 apart
        // still pass.
        const Int4 overlaps = (Abs4(cx - Splat4(centre.x)) <= ex + Splat4(extent.x)) &
                              (Abs4(cy - Splat4(centre.y)) <= ey + Splat4(extent.y)) &
                              (Abs4(cz - Splat4(centre.z)) <= ez + Splat4(extent.z));
        // One overlapping lane settles the answer, so the rest of the list is skipped.
        if (AnyLane4(overlaps))
            return true;
    }
    return false;
}
} // namespace morix
