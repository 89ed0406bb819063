/*
 * Expands ModuleInterfaces.inc twice, first into one pointer slot per row and then into the setter
 * and getter over it, and adds a box overlap test.
 */
#include "Runtime/Objects/Managers/ModuleInterfaces.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Simd/AABBx4.h"

namespace morix
{
namespace
{
// constinit rules out run-time construction, so no late static constructor can wipe a record
// installed earlier.
#define MORIX_MODULE_INTERFACE(slot, record) constinit UpCallSlot<const record*> s_##slot;
#include "Runtime/Objects/Managers/ModuleInterfaces.inc"
#undef MORIX_MODULE_INTERFACE
} // namespace

// A row (FrameSlots, ModuleFrameSlots) yields SetFrameSlotsInterface and GetFrameSlotsInterface,
// both over s_FrameSlots.
#define MORIX_MODULE_INTERFACE(slot, record)                                                                                               \
    void Set##slot##Interface(const record* moduleInterface) { s_##slot.Set(moduleInterface); }                                            \
    const record* Get##slot##Interface() { return s_##slot.Get(); }
#include "Runtime/Objects/Managers/ModuleInterfaces.inc"
#undef MORIX_MODULE_INTERFACE

// Extents are half sizes: on one axis, centres 3 apart with extents 1 and 2 still overlap, as 3
// equals 1 + 2.
bool BoxOverlapsAnyBox(const AABB& box, const AABB* boxes, size_t count)
{
    // The one box in every lane of the four-box test.
    Float3x4 centres, extents;
    for (int lane = 0; lane < 4; ++lane)
    {
        centres.x[lane] = box.m_Center.x;
        centres.y[lane] = box.m_Center.y;
        centres.z[lane] = box.m_Center.z;
        extents.x[lane] = box.m_Extent.x;
        extents.y[lane] = box.m_Extent.y;
        extents.z[lane] = box.m_Extent.z;
    }
    return IntersectAABBx4AABBList(centres, extents, boxes, count);
}
} // namespace morix
