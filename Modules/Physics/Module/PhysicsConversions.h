#pragma once
// The engine's vectors and rotations to and from the physics layer's.

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "PlatformLayers/PhysicsEngine/Foundation/PhysicsEngineFoundation.h"

namespace morix
{
inline physx::PxVec3 ToPxVec3(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }
inline Vector3f FromPxVec3(const physx::PxVec3& v) { return Vector3f(v.x, v.y, v.z); }
inline physx::PxQuat ToPxQuat(const Quaternionf& q) { return physx::PxQuat(q.x, q.y, q.z, q.w); }
inline Quaternionf FromPxQuat(const physx::PxQuat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
} // namespace morix
