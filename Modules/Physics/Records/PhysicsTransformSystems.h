#pragma once
// The handles of the transform systems the physics scene registers with the change
// dispatches (-1 while none is registered): scale, position and rotation, full, animation,
// and the hierarchy system. The scene's set-up stores them; the bodies', the colliders' and
// the step's transform pushes read them.
//
// Main thread.

#include <cstdint>

namespace morix
{
struct PhysicsTransformSystems
{
    int32_t scale = -1;
    int32_t positionRotation = -1;
    int32_t full = -1;
    int32_t animation = -1;
    int32_t hierarchy = -1;
};
const PhysicsTransformSystems& GetPhysicsTransformSystems();
// The scene's set-up and tear-down (all -1 again).
void StorePhysicsTransformSystems(const PhysicsTransformSystems& systems);
} // namespace morix
