#pragma once
// A humanoid hand: five fingers of three phalanges, hand bone 3 f + p (finger f thumb to
// little, phalanx p proximal, intermediate, distal), and twenty finger muscles, 4 f + k (k
// "1 Stretched", "Spread", "2 Stretched", "3 Stretched"). The proximal bone carries the
// first stretch and the spread, the other two one stretch each; fingers have no roll.
//
// The conversions move finger rotations between a local skeleton pose and a hand pose; the
// setup runs in the avatar builder. Every table lookup answers an index outside its range
// with "" or -1. Pure functions over blob data.

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Human/HandPose.h"
#include "Modules/Animation/Human/Human.h"

namespace morix
{
constexpr int32_t kHandFingerCount = 5;
constexpr int32_t kHandPhalangeCount = 3;

const char* HandFingerName(int32_t finger);
const char* HandPhalangeName(int32_t phalange);
const char* HandFingerMuscleName(int32_t muscle);
// The hand bone a muscle moves.
int32_t HandDoFToBone(int32_t muscle);
// The muscle of the axis (0 x roll, 1 y, 2 z) of a hand bone, or -1.
int32_t HandBoneAxisToDoF(int32_t bone, int32_t axis);
// Null outside 0..14.
const HumanBoneDescription* GetHandBoneDescription(int32_t bone);

void HandInit(Hand& hand);
// 60 bytes at alignment 4, every bone absent; null when the allocator refuses.
Hand* HandCreate(BlobAllocator& allocator);
void HandFree(Hand* hand, BlobAllocator& allocator);

// Identity grab transform, every value 0.
void HandPoseInit(HandPose& pose);
void HandPoseCopyDoF(const HandPose& src, HandPose& dst);

// The muscles of the fingers present, each plus offset; absent bones keep their muscles.
void HandGetDoF(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& local, HandPose& pose, float offset);
// The local rotations of the fingers present.
void HandSetDoF(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local);
// The axes of the fingers present from the global default pose.
void HandSetupAxes(const Hand& hand, const SkeletonPose& global, Skeleton& skeleton, bool notMirrored);
// The finger axes of the bones present in both hands with axes in both skeletons.
void HandCopyAxes(const Hand& srcHand, const Skeleton& srcSkeleton, const Hand& dstHand, Skeleton& dstSkeleton);
// dst's muscles from src's, with the close-open and in-out controls added under the override.
void HandPoseApplyOverride(const HandPose& src, HandPose& dst);
// The sum of each finger's phalanx lengths.
void HandFingerLengths(const Hand& hand, const Skeleton& skeleton, float* lengths);
} // namespace morix
