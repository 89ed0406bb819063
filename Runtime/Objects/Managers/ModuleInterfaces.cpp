#include "Runtime/Objects/Managers/ModuleInterfaces.h"

#include <cmath>

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Foundation/Math/AABB.h"

namespace morix
{
namespace
{
#define MORIX_MODULE_INTERFACE(slot, record) constinit UpCallSlot<const record*> s_##slot;
#include "Runtime/Objects/Managers/ModuleInterfaces.inc"
#undef MORIX_MODULE_INTERFACE
} // namespace

#define MORIX_MODULE_INTERFACE(slot, record)                                                                                               \
    void Set##slot##Interface(const record* moduleInterface) { s_##slot.Set(moduleInterface); }                                            \
    const record* Get##slot##Interface() { return s_##slot.Get(); }
#include "Runtime/Objects/Managers/ModuleInterfaces.inc"
#undef MORIX_MODULE_INTERFACE

bool BoxOverlapsAnyBox(const AABB& box, const AABB* boxes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const AABB& other = boxes[i];
        bool overlaps = true;
        for (int axis = 0; axis < 3 && overlaps; ++axis)
            overlaps = std::fabs(box.m_Center[axis] - other.m_Center[axis]) <= box.m_Extent[axis] + other.m_Extent[axis];
        if (overlaps)
            return true;
    }
    return false;
}
} // namespace morix
