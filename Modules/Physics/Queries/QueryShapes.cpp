/*
 * Builds the geometry and poses that queries use as probes. One function turns two end points into
 * a PhysX capsule, the other places a box, sphere or capsule collider at a pose it does not
 * currently have. Both write plain PhysX values and keep no state.
 */
#include "Modules/Physics/Queries/QueryShapes.h"

#include <cmath>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"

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
    // The unnormalised shortest-arc quaternion is the cross product of +X and d, with w = length +
    // d.x. For d = (0, 2, 0), w is 2 and q is (0, 0, 2, 2), which normalises to a quarter turn
    // about Z, taking +X to +Y.
    const float w = d.x + length;
    // Along -X both w and the cross product vanish, leaving nothing to normalise.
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

physx::PxTransform PrimitiveColliderPoseAt(const Collider& collider, const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f centre(0.0f, 0.0f, 0.0f);
    Quaternionf turn = rotation;
    if (collider.IsDerivedFrom(&BoxCollider::s_TypeRecord))
        centre = static_cast<const BoxCollider&>(collider).GetCenter();
    else if (collider.IsDerivedFrom(&SphereCollider::s_TypeRecord))
        centre = static_cast<const SphereCollider&>(collider).GetCenter();
    else if (collider.IsDerivedFrom(&CapsuleCollider::s_TypeRecord))
    {
        const CapsuleCollider& capsule = static_cast<const CapsuleCollider&>(collider);
        centre = capsule.GetCenter();
        // The axis turn applies first, then the given rotation.
        turn = rotation * capsule.GetDirectionRotation();
    }
    const Transform* transform = collider.GetGameObjectPtr() != nullptr ? collider.GetGameObjectPtr()->QueryTransform() : nullptr;
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    // The centre is turned by rotation, not turn, because it is given in the collider's local
    // space, whatever the capsule's axis.
    const Vector3f placed = position + rotation * Vector3f(centre.x * scale.x, centre.y * scale.y, centre.z * scale.z);
    return physx::PxTransform(physx::PxVec3(placed.x, placed.y, placed.z), physx::PxQuat(turn.x, turn.y, turn.z, turn.w));
}
} // namespace morix
