#pragma once
// Muscle space: a human animation stores, per bone, up to three muscle values instead of a
// rotation, one per axis of a bone-specific frame, -1 and +1 being the bone's minimum and
// maximum angle. The frame, limits and signs are the node's SkeletonAxes (m_AxesId). X is the
// twist axis along the bone; y and z the swing.
//
// m_Type chooses the decomposition: kAxesTwistFirst and kAxesSwingFirst (twist about X with a
// swing perpendicular to it, in two orders, each the exact inverse of the other direction),
// kAxesEuler (Euler angles, radians, limits and signs not applied when setting), anything else
// the tangent of each half angle. Limits: a negative minimum maps -1 to it, a positive maximum
// maps +1 to it, a positive minimum or negative maximum passes angles through (the new axes'
// default), a zero limit maps its half to 0. A node without axes reads q.xyz / q.w.
//
// SkeletonSetupAxes derives a node's axes from the global default pose and the bone
// description of HumanTraits.h; the avatar builder runs it. All others are pure functions over
// blob data, called from the animator's jobs; indices must be in range (validated skeletons).

#include <cstdint>

#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
// The node's three muscle values (x, y, z; w 0) from its local rotation.
float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
// The node's local rotation from three muscle values; translation and scale are kept.
void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& local, const float4* values, int32_t node);
// The node's axes from the global default pose (nothing when it has none). child is the node
// the bone points at, or -1; lengthFactor scales the length (twice when there is a child).
void SkeletonSetupAxes(Skeleton& skeleton, const SkeletonPose& global, const HumanBoneDescription& description, int32_t node, int32_t child,
                       bool notMirrored, float lengthFactor);
// The rotation whose columns are X, Y and Z, by the branches of the largest diagonal term,
// normalised (the identity for the columns (1, 0, 0), (0, 0, 1), (0, 1, 0)).
float4 QuatFromBasis(const float3& X, const float3& Y, const float3& Z);
// The end of the bone of node i in the pose's space: its frame's X axis at its length, scaled,
// from the node. A node without axes ends where it starts.
float3 SkeletonBoneEndPosition(const Skeleton& skeleton, int32_t node, const SkeletonPose& pose);

// The axes of a human bone, or the pass-through default when the bone is unmapped or its node
// has none.
SkeletonAxes HumanGetBoneAxes(const Human& human, int32_t bone);
// A body muscle's limits in radians; 1 and -1 when it has none.
void HumanGetMuscleLimits(const Human& human, int32_t muscle, float& min, float& max);
// q (x) m_PostQ and q (x) conj(m_PostQ), normalised; q normalised for a node without axes.
float4 HumanBoneToAxesRotation(const Human& human, int32_t node, const float4& q);
float4 HumanAxesToBoneRotation(const Human& human, int32_t node, const float4& q);
// The distance from a foot's joint to its sole (its axes' length); 0 for an unmapped foot.
float HumanGetFootBottomHeight(const Human& human, bool left);
float4 HumanGetFootBottomHeightVector(const Human& human, bool left);

// Bends the limb top - middle - end through the middle and end bones' bend muscles so that it
// spans the distance to the goal, turns the top toward it, and blends the three local
// rotations by weight (nothing at or below 0). local and global describe the same posture;
// both are updated along the limb. Nothing for a limb of zero length.
void SkeletonLimbReach(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& goal, SkeletonPose& local,
                       float weight, SkeletonPose& global);

// The engine's fast r^4 of the limb reach, 2^(4 log2 r) from its polynomial log and exponent.
float LimbReachPow4(float r);
} // namespace morix
