#include "Modules/Physics/Queries/QueryShapes.h"

#include <cmath>

namespace morix
{
void CapsuleFromSegment(const Vector3f& point0, const Vector3f& point1, float radius, physx::PxCapsuleGeometry& capsule,
                        physx::PxTransform& pose)
{
    const Vector3f d = point1 - point0;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    capsule = physx::PxCapsuleGeometry(radius, length * 0.5f);
    const Vector3f middle = (point0 + point1) * 0.5f;
    pose.p = physx::PxVec3(middle.x, middle.y, middle.z);
    const float w = d.x + length;
    if (w < 1e-4f)
    {
        pose.q = physx::PxQuat(0.0f, 0.0f, 1.0f, 0.0f);
        return;
    }
    physx::PxQuat q(0.0f, -d.z, d.y, w);
    const float norm = std::sqrt(q.y * q.y + q.z * q.z + q.w * q.w);
    if (norm > 0.0f)
        q = physx::PxQuat(0.0f, q.y / norm, q.z / norm, q.w / norm);
    pose.q = q;
}
} // namespace morix
