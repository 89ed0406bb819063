#pragma once
// Turning a humanoid to look at a point: the target is limited to a cone about the current
// view, then the spine, chest and upper chest (body weight), the neck and head (head weight)
// and the eyes (eyes weight) each take a share of the turn. The body bones and the head look
// along -Y of the head's axes frame, an eye along +X of its own; the view starts between the
// eyes of the reference pose, placed by the head, or at the head when an eye is missing.
//
//   HumanLookAt(human, pose, local, global);   // first phase of the IK pass
//
// The global pose must hold the Spine-to-Head chain and both eyes' chains on entry; it is left
// partly updated. Hips and all other bones are never turned. Pure functions over blob data,
// called from the animator's jobs; nothing is allocated.

#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanPose.h"

namespace morix
{
// The rotation that turns the bone at X so that a view from origin along axis (in the
// reference bone's axes rotation, -axis being the view direction) meets the target, its axis
// part scaled by the weight, normalised. The identity when there is no direction to turn by
// (target on the bone or the view origin, or straight behind).
float4 HumanLookAtRotation(const xform& bone, const float3& origin, const float4& axesRotation, const float3& axis, const float3& target,
                           float weight);
// The look-at of the pose (m_LookAtPosition, m_LookAtWeight: clamp, body, head, eyes, each
// clamped to [0, 1]) applied to the local pose.
void HumanLookAt(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);
} // namespace morix
