#pragma once
// The probe shapes of the queries. A capsule from two points lies along the engine's capsule
// axis (local X), centred between them and turned by the shortest arc from +X onto the
// segment; a segment along -X, or of zero length, takes the half turn about Z. A primitive
// collider's pose at a given position and rotation is the pose its shape would have if its
// transform stood there with its current lossy world scale.
//
// CapsuleFromSegment any thread; PrimitiveColliderPoseAt main thread.

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "PlatformLayers/PhysicsEngine/Geometry/PhysicsEngineGeometry.h"

namespace morix
{
class Collider;

void CapsuleFromSegment(const Vector3f& point0, const Vector3f& point1, float radius, physx::PxCapsuleGeometry& capsule,
                        physx::PxTransform& pose);
// The centre (box, sphere and capsule; scaled by the lossy scale) turned by the rotation and
// added to the position; a capsule's rotation also turns X onto its axis.
physx::PxTransform PrimitiveColliderPoseAt(const Collider& collider, const Vector3f& position, const Quaternionf& rotation);
} // namespace morix
