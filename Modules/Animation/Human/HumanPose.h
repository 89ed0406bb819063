#pragma once
// A posture of the human body independent of any skeleton: the body root, the look-at target
// and weights, the four IK goals, both hands' finger values, the body muscle values and the
// translation degrees of freedom, in the order of its serialized form. The records embed in
// the muscle clips; nothing initialises them by themselves (HumanPoseReset does). The pose mask
// says which of its parts an operation touches.
//
// The operations reset, copy, mask, blend, accumulate, compose, mirror and fold poses, and turn
// muscle values into local rotations of a human's skeleton and back. A goal's transform is its
// m_X only: weights, hints, look-at fields and the hands' fields other than their muscle values
// are carried only where an operation says so. Output poses may be any of the inputs.
// Accumulating starts from HumanPoseZero, adds each pose with its weight and ends with
// HumanPoseAccumulateEnd:
//
//   HumanPoseZero(acc);
//   for (...) HumanPoseAccumulate(acc, pose[i], weight[i]);
//   HumanPoseAccumulateEnd(acc, &weightSum);
//
// Threads: plain values and pure functions; the human is read-only.

#include <cstddef>
#include <cstdint>

#include "Modules/Animation/Human/HandPose.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
struct Human;
struct Skeleton;
struct SkeletonPose;

// Left foot, right foot, left hand, right hand.
constexpr int kHumanGoalCount = 4;
constexpr int kHumanBodyDoFCount = 55;
constexpr int kHumanTranslationDoFCount = 21;

// The stored forms of goals and poses ("HumanGoal" 1, "HumanPose" 2) are in
// Human/HumanPoseTransfer.cpp.
struct HumanGoal
{
    static const char* GetTypeString() { return "HumanGoal"; }
    static constexpr size_t kMinimumStoredBytes = 64;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The goal transform.
    xform m_X;
    float m_WeightT;
    float m_WeightR;
    float3 m_HintT;
    float m_HintWeightT;
};

// Which parts of a human pose take part: bit n is bit n mod 32 of word n / 32. Bit 0 the root,
// 1..55 the muscles, 56..59 the goals, 60 and 61 the left and right fingers, 62..82 the
// translation degrees of freedom.
struct HumanPoseMask
{
    static const char* GetTypeString() { return "HumanPoseMask"; }

    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;

    // False outside the 96 bits.
    bool Test(int bit) const
    {
        if (bit < 0 || bit >= 96)
            return false;
        const uint32_t word = bit < 32 ? word0 : bit < 64 ? word1 : word2;
        return ((word >> (bit % 32)) & 1u) != 0;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(word0, "word0");
        transfer.Transfer(word1, "word1");
        transfer.Transfer(word2, "word2");
    }
};

struct HumanPose
{
    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The body root: centre of mass and body orientation.
    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kHumanGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kHumanBodyDoFCount];
    float3 m_TDoFArray[kHumanTranslationDoFCount];
};

// Every field at rest: identity transforms, zero values and weights, hands by HandPoseInit.
void HumanPoseReset(HumanPose& pose);
// Root and goal transforms identity; body, finger and translation values 0; nothing else.
void HumanPoseClear(HumanPose& pose);
// The start of an accumulation: values 0, transforms with zero t and q and unit s.
void HumanPoseZero(HumanPose& pose);
// Values always; root and goal transforms unless musclesOnly.
void HumanPoseCopy(HumanPose& dst, const HumanPose& src, bool musclesOnly);
// The selected parts of src; the others 0 or identity.
void HumanPoseCopyMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask);
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
// a composed with b (transforms a (x) b, values a + b); a relative to b; a scaled by weight.
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& out, const HumanPose& a, float weight);
// acc += weight * pose, rotations sign-aligned to the accumulator; scales untouched.
void HumanPoseAccumulate(HumanPose& acc, const HumanPose& pose, float weight);
// Fills a weight sum below 1 with the identity rotation and normalises; a null sum fills
// nothing.
void HumanPoseAccumulateEnd(HumanPose& acc, const float* weightSum);
// dst moves toward src by weight on the selected parts: nothing at or below 0, a copy at or
// above 1.
void HumanPoseBlendMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float weight);
// weight * src added onto dst on the selected parts.
void HumanPoseAddMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float weight);
// Left and right swapped, in place; look-at fields, goal weights and hints stay.
void HumanPoseMirror(HumanPose& pose);
// The values of unmapped neck, chest and shoulder bones moved to the bones that stand in.
void HumanPoseFoldMissingBones(const Human& human, HumanPose& pose);

// Muscle values to local rotations of a local pose of the human's skeleton, and back: one
// body bone, or bones 1..24 (never the hips) and then the fingers of each hand the human has.
void HumanSetBoneRotation(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone);
void HumanSetRotations(const Human& human, const HumanPose& pose, SkeletonPose& local);
void HumanGetBoneDoF(const Human& human, const SkeletonPose& local, HumanPose& pose, int32_t bone);
void HumanGetDoF(const Human& human, const SkeletonPose& local, HumanPose& pose);
} // namespace morix
