#pragma once
// A posture of the human body independent of any skeleton: the body root, the look-at target
// and weights, the four IK goals, both hands' finger values, the body muscle values and the
// translation degrees of freedom, in the order of its serialized form. The records only, as the
// muscle clips embed them; nothing initialises them by themselves.
//
// Threads: plain values.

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
