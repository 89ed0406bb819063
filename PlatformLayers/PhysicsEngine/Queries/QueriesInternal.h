#pragma once

// The exact tests of one geometry, shared by the geometry queries and the scene's queries over
// its actors. Only this layer's sources include this file.

#include "PlatformLayers/PhysicsEngine/Geometry/GeometryInternal.h"
#include "PlatformLayers/PhysicsEngine/Queries/PhysicsEngineQueries.h"

namespace physx::engine
{

// Exact tests of one geometry, shared by the scene's and the geometry queries.
bool RayGeometry(const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose, const PxVec3& origin,
                 const PxVec3& dir, PxReal maxDist, PxHitFlags flags, PxRaycastHit& hit);
// Every hit of the ray, nearest first: each triangle crossed of a mesh or height field.
void RayGeometryAll(const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose, const PxVec3& origin,
                    const PxVec3& dir, PxReal maxDist, PxHitFlags flags, Vector<PxRaycastHit>& hits);
bool SweepGeometry(const PxVec3& dir, PxReal maxDist, btCollisionShape* swept, const PxTransform& pose0, btCollisionShape* target,
                   const PxTransform& pose1, PxHitFlags flags, PxSweepHit& hit);
bool OverlapBullet(btCollisionShape* a, const PxTransform& pose0, btCollisionShape* b, const PxTransform& pose1);
PxBounds3 GeometryBounds(const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose, float inflation);
PxReal PointDistanceGeometry(const PxVec3& point, const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose,
                             PxVec3* closest);

inline bool IsMeshLike(PxGeometryType::Enum type) { return type == PxGeometryType::eTRIANGLEMESH || type == PxGeometryType::eHEIGHTFIELD; }

} // namespace physx::engine
