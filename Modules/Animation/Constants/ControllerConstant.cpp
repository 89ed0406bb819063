/*
 * Reserves blob storage first, then constructs the controller root in it.
 */
#include "Modules/Animation/Constants/ControllerConstant.h"

#include <algorithm>

namespace morix
{
ControllerConstant* CreateControllerConstantRoot(LinearBlobAllocator& allocator, uint32_t size, size_t reservationLimit)
{
    // A stored size of 5000 under a limit of 4096 reserves 4096.
    allocator.Reserve(std::min<size_t>(size, reservationLimit));
    return allocator.Construct<ControllerConstant>(alignof(ControllerConstant));
}
} // namespace morix
