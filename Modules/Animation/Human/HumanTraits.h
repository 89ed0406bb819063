#pragma once
// The fixed humanoid body every human avatar maps onto: 25 body bones (with the 30 finger
// bones after them, 55 in all), 55 body muscles, 21 translation degrees of freedom and 4 IK
// goals. Their order is part of the stored avatars, clips and masks, so every index here is
// binding.
//
// A bone's muscle frame has the twist axis X along the bone; the bone -> muscle table is kept
// per bone in the order Z, Y, X (the muscle of axis a of bone b is entry 3b + 2 - a), and the
// muscle -> (bone, axis) table is its inverse.
//
// Every lookup answers an index outside its table with a neutral value (empty name, -1, false,
// null), since scripts reach them with any number. Constant tables: safe on any thread.

#include <cstdint>

#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
enum HumanBone : int32_t
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kUpperChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
    kHumanBodyBoneCount,
};

// The finger bones follow the body: 25 + 15 h + 3 f + p (h 0 left, 1 right; f thumb to little;
// p proximal, intermediate, distal).
constexpr int32_t kHumanFingerBoneCount = 30;
constexpr int32_t kHumanBoneCount = kHumanBodyBoneCount + kHumanFingerBoneCount;
constexpr int32_t kHumanRequiredBoneCount = 15;
constexpr float kHumanTotalMass = 82.5f;

enum HumanMuscleAxis : int32_t
{
    kMuscleAxisX = 0,
    kMuscleAxisY = 1,
    kMuscleAxisZ = 2,
};

// What the avatar builder sets a bone's muscle frame up from (MuscleSpace.h).
struct HumanBoneDescription
{
    // Not normalised.
    float4 m_PreQHint;
    float3 m_AxisHint;
    // Degrees; the fourth component is not read.
    float4 m_Min;
    float4 m_Max;
    // The fourth component is 1.
    float4 m_Sign;
    int32_t m_AxesType;
    // 0 along the child bone; 1, 2, 3 the fixed +X, +Y, +Z; -1, -2, -3 their negatives.
    int32_t m_AxisChoice;
};

// The name of body bone 0..24, muscle 0..54; "" outside.
const char* HumanBoneName(int32_t bone);
const char* HumanMuscleName(int32_t muscle);
// Whether an avatar must map the body bone; false outside 0..24.
bool HumanBoneRequired(int32_t bone);
// The muscle driving the axis (0 X, 1 Y, 2 Z) of the body bone; -1 when the axis has none or
// either index is outside its range.
int32_t HumanMuscleFromBone(int32_t bone, int32_t axis);
// The bone and the axis a muscle drives; -1 outside 0..54.
int32_t HumanBoneFromMuscle(int32_t muscle);
int32_t HumanAxisFromMuscle(int32_t muscle);
// The bone of a translation degree of freedom (-1 outside 0..20), and the translation degree of
// freedom of a body bone (-1 for none).
int32_t HumanBoneFromTDoF(int32_t tdof);
int32_t HumanTDoFFromBone(int32_t bone);
// The parent of bone 0..54; -1 for the hips and outside.
int32_t HumanBoneParent(int32_t bone);
// The children of a body bone for tree walks (count 0..3); 0 outside.
int32_t HumanBoneChildCount(int32_t bone);
// Child k of the bone; -1 past its count.
int32_t HumanBoneChild(int32_t bone, int32_t k);
// The default mass (the table's, not divided by the total); 0 outside.
float HumanBoneDefaultMass(int32_t bone);
// Null outside 0..24.
const HumanBoneDescription* GetHumanBoneDescription(int32_t bone);

// The goal bone and its chain (k 0 top, 1 middle, 2 end); -1 outside.
int32_t HumanGoalBone(int32_t goal);
int32_t HumanGoalChainBone(int32_t goal, int32_t k);
// The rotation between the goal bone's rotation and the goal rotation scripts see; the
// identity outside 0..3.
float4 HumanGoalRotationOffset(int32_t goal);

// All 83 bits.
HumanPoseMask HumanPoseMaskFull();
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);
} // namespace morix
