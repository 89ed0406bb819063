#pragma once
// The probe shapes of the queries. A capsule from two points lies along the engine's capsule
// axis (local X), centred between them and turned by the shortest arc from +X onto the
// segment; a segment along -X, or of zero length, takes the half turn about Z.
//
// Any thread.

#include "Runtime/Foundation/Math/Vector3.h"
#include "PlatformLayers/PhysicsEngine/PhysicsEngine.h"

namespace morix
{
void CapsuleFromSegment(const Vector3f& point0, const Vector3f& point1, float radius, physx::PxCapsuleGeometry& capsule,
                        physx::PxTransform& pose);
} // namespace morix
