/*
 * Keeps one shared copy of the transform system handles; storing replaces all five at once.
 */
#include "Modules/Physics/Records/PhysicsTransformSystems.h"

namespace morix
{
namespace
{
PhysicsTransformSystems s_Systems;
} // namespace

const PhysicsTransformSystems& GetPhysicsTransformSystems() { return s_Systems; }

void StorePhysicsTransformSystems(const PhysicsTransformSystems& systems) { s_Systems = systems; }
} // namespace morix
