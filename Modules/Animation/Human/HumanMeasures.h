#pragma once
// Body measures of any global pose of a human's skeleton: the centre of each body part, the
// centre of mass, the moment of inertia about it, the body orientation (relative to the
// default pose's) and the body root they make, and the IK hint positions. The required bones
// must be mapped. A pose without mapped mass puts the centre at the origin; one whose up or
// right direction vanishes (arms on the legs) has the identity orientation.
//
// Pure functions over blob data, called from the animator's jobs.

#include <cstdint>

#include "Modules/Animation/Human/Human.h"

namespace morix
{
float4 HumanBodyPartCenter(const Human& human, const SkeletonPose& global, int32_t bone);
float4 HumanComputeMassCenter(const Human& human, const SkeletonPose& global);
float HumanComputeMomentOfInertia(const Human& human, const SkeletonPose& global);
float4 HumanComputeOrientation(const Human& human, const SkeletonPose& global);
xform HumanComputeRootX(const Human& human, const SkeletonPose& global);
// Goal 0..3: the knee pushed back along the foot's frame for the feet, the elbow for the
// hands.
float4 HumanComputeHintPosition(const Human& human, const SkeletonPose& global, int32_t goal);
} // namespace morix
