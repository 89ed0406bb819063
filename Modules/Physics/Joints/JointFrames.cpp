/*
 * Turns a joint's anchor and axis into the two local poses PhysX expects, one per actor. The
 * anchor, axis and a derived normal are first taken to world space, then brought back into the
 * space of each bound actor, so both frames describe the same world directions. The connected
 * anchor is resolved on the way and, when auto-configured, overwritten in the component. Frames
 * come from the current transforms, so actor poses should be in step with them before a write.
 */
#include "Modules/Physics/Joints/JointFrames.h"

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Math/VectorOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Joints/Joint.h"
#include "Modules/Physics/Joints/JointRecords.h"

namespace morix
{
namespace
{
physx::PxVec3 FramePosition(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }
physx::PxQuat FrameRotation(const Quaternionf& q) { return physx::PxQuat(q.x, q.y, q.z, q.w); }
} // namespace

// The third column has to be axis x normal in this order: the reverse would make a mirrored
// matrix, which no quaternion can express.
Quaternionf JointFrameRotation(const Vector3f& axis, const Vector3f& normal)
{
    return Normalize(MatrixToQuaternion(Matrix3x3f::FromColumns(axis, normal, Cross(axis, normal))));
}

void Joint::ComputeWorldFrameVectors(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal)
{
    Vector3f axis = m_Axis;
    // The stored axis stays as it is; only the computation falls back to X. A length of 0.003
    // (squared 9e-6) falls back, 0.004 (1.6e-5) is kept.
    if (SqrMagnitude(axis) < kJointMinAxisSquaredLength)
        axis = Vector3f(1.0f, 0.0f, 0.0f);
    const Transform& own = *GetGameObject().QueryTransform();
    worldAnchor = own.TransformPoint(m_Anchor);
    // Makes the frame's third axis point from the anchor back towards the body's origin. Anchor
    // (0, 1, 0) and axis (1, 0, 0) give normal (0, 0, 1) and third axis (0, -1, 0). An anchor at
    // the origin or along the axis gives a zero normal here.
    Vector3f normal = Cross(-m_Anchor, axis);
    OrthonormalizeVectors(axis, normal);
    worldAxis = own.TransformDirection(axis);
    worldNormal = own.TransformDirection(normal);
}

Vector3f Joint::ResolveConnectedAnchor(bool autoConfigure)
{
    Rigidbody* connected = GetConnectedRigidbody();
    const Transform* other = connected != nullptr && connected->GetGameObjectPtr() != nullptr ? connected->GetGameObject().QueryTransform() : nullptr;
    if (autoConfigure)
    {
        const Vector3f worldAnchor = GetGameObject().QueryTransform()->TransformPoint(m_Anchor);
        // Stored relative to the connected transform, or as a world point without one. An
        // unrotated, unscaled body at (3, 0, 0) and a world anchor of (5, 0, 0) store (2, 0, 0).
        m_ConnectedAnchor = other != nullptr ? other->InverseTransformPoint(worldAnchor) : worldAnchor;
    }
    return other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::WriteLocalFrames(JointFrameParts parts, bool swapBodies)
{
    if (m_Joint == nullptr || GetGameObjectPtr() == nullptr)
        return;
    Vector3f worldAnchor, worldAxis, worldNormal;
    ComputeWorldFrameVectors(worldAnchor, worldAxis, worldNormal);
    const Vector3f worldConnectedAnchor = ResolveConnectedAnchor(m_AutoConfigureConnectedAnchor);
    const Transform& own = *GetGameObject().QueryTransform();
    const physx::PxJointActorIndex::Enum ownIndex = swapBodies ? physx::PxJointActorIndex::eACTOR1 : physx::PxJointActorIndex::eACTOR0;
    const physx::PxJointActorIndex::Enum otherIndex = swapBodies ? physx::PxJointActorIndex::eACTOR0 : physx::PxJointActorIndex::eACTOR1;

    // Starts from the current pose so that the part not asked for survives the write.
    physx::PxTransform ownFrame = m_Joint->getLocalPose(ownIndex);
    // The offset is rotated into body space but not unscaled, because a PhysX pose has no scale:
    // anchor x 1 under scale 2 must land at 2.
    if ((parts & kJointFramePositions) != 0)
        ownFrame.p = FramePosition(own.InverseTransformDirection(worldAnchor - own.GetPosition()));
    if ((parts & kJointFrameRotations) != 0)
        ownFrame.q = FrameRotation(JointFrameRotation(own.InverseTransformDirection(worldAxis), own.InverseTransformDirection(worldNormal)));
    m_Joint->setLocalPose(ownIndex, ownFrame);

    // The connected frame lives in the connected body's space only while the joint is bound to
    // that body: bound to the world (no body, or an inactive one), it is a world frame.
    physx::PxRigidActor* actors[2] = {nullptr, nullptr};
    m_Joint->getActors(actors[0], actors[1]);
    Rigidbody* connected = GetConnectedRigidbody();
    const Transform* other = connected != nullptr && connected->GetActor() != nullptr && actors[otherIndex] == connected->GetActor()
                                 ? connected->GetGameObject().QueryTransform()
                                 : nullptr;
    physx::PxTransform otherFrame = m_Joint->getLocalPose(otherIndex);
    if (other != nullptr)
    {
        if ((parts & kJointFramePositions) != 0)
            otherFrame.p = FramePosition(other->InverseTransformDirection(worldConnectedAnchor - other->GetPosition()));
        if ((parts & kJointFrameRotations) != 0)
            otherFrame.q =
                FrameRotation(JointFrameRotation(other->InverseTransformDirection(worldAxis), other->InverseTransformDirection(worldNormal)));
    }
    else
    {
        if ((parts & kJointFramePositions) != 0)
            otherFrame.p = FramePosition(worldConnectedAnchor);
        if ((parts & kJointFrameRotations) != 0)
            otherFrame.q = FrameRotation(JointFrameRotation(worldAxis, worldNormal));
    }
    m_Joint->setLocalPose(otherIndex, otherFrame);
}
} // namespace morix
