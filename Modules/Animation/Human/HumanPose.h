#pragma once
// A posture of the human body independent of any skeleton: the body root, the look-at target
// and weights, the four IK goals, both hands' finger values, the body muscle values and the
// translation degrees of freedom, in the order of its serialized form. The records only, as the
// muscle clips embed them; nothing initialises them by themselves. The pose mask says which of
// its parts an operation touches.
//
// Threads: plain values.

#include <cstdint>

#include "Modules/Animation/Evaluation/Math/AnimationMath.h"
#include "Modules/Animation/Human/HandPose.h"

namespace morix
{
// Left foot, right foot, left hand, right hand.
constexpr int kHumanGoalCount = 4;
constexpr int kHumanBodyDoFCount = 55;
constexpr int kHumanTranslationDoFCount = 21;

struct HumanGoal
{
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
} // namespace morix
