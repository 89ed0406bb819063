#pragma once
// The motion of one clip evaluation (how far and how fast the root moved, the motion
// transforms at the clip's start, stop and current time, and for humanoids the foot goals with
// their displacements and speeds), and the operations that mix the records of several clips.
//
// A mix clears an accumulator, adds each input with its weight and finishes with the total:
//
//   MotionOutputClearForBlend(acc);
//   for (...) MotionOutputBlendAdd(acc, input[i], rootFlag, humanoidFlag, mask, weight[i]);
//   MotionOutputBlendEnd(acc, rootFlag, humanoidFlag, mask, weightSum);
//
// Every mixing operation is restricted by the same selectors: the root group (velocities,
// gravity weight, the motion transforms and m_ExtraX) when the root flag is set or the
// humanoid flag and mask bit 0 are; each foot group only with the humanoid flag and its goal
// bit (56 left, 57 right); m_RootXZWeight only with the humanoid flag; both flags clear,
// nothing. m_DeltaTime is never copied or mixed: it is the evaluation's own.
//
// Threads: plain records and pure functions; nothing allocates.

#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
struct alignas(16) MotionOutput
{
    // Clip seconds of this evaluation (already divided by the absolute playback speed).
    float m_DeltaTime;
    float4 m_Velocity;
    // A rotation vector per second.
    float4 m_AngularVelocity;
    // The root in the space of the motion transform at the current time.
    xform m_RootLocalX;
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    xform m_LeftFootGoalX;
    xform m_RightFootGoalX;
    // From the previous to the current time.
    xform m_LeftFootDeltaX;
    xform m_RightFootDeltaX;
    float m_LeftFootSpeedT;
    float m_LeftFootSpeedQ;
    float m_RightFootSpeedT;
    float m_RightFootSpeedQ;
    float m_GravityWeight;
    // 1 when the clip's horizontal root position is not baked into the pose.
    float m_RootXZWeight;
    // Travels with the root group; clip evaluation leaves it at identity.
    xform m_ExtraX;
};

// Zero time, velocities, speeds and weights, identity transforms.
void MotionOutputReset(MotionOutput& output);
// The same, keeping m_RootLocalX, m_MotionX, m_GravityWeight and m_RootXZWeight.
void MotionOutputResetDeltas(MotionOutput& output);
// An empty accumulator: zero translations and velocities, zero quaternions (q + identity share
// is added when the blend ends), unit scales; m_DeltaTime kept.
void MotionOutputClearForBlend(MotionOutput& output);
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool rootFlag, bool humanoidFlag, const HumanPoseMask& mask);
// Adds source x weight; quaternions sign-aligned to the accumulator's, scales untouched, foot
// speeds take the maximum whatever the weight.
void MotionOutputBlendAdd(MotionOutput& accumulator, const MotionOutput& source, bool rootFlag, bool humanoidFlag,
                          const HumanPoseMask& mask, float weight);
// Normalises the summed quaternions with the identity filling 1 - totalWeight; divides the
// gravity and root-XZ weights by a positive total. Translations, velocities and speeds keep the
// weighted sum.
void MotionOutputBlendEnd(MotionOutput& accumulator, bool rootFlag, bool humanoidFlag, const HumanPoseMask& mask, float totalWeight);
// destination toward source by weight (normalised linear interpolation of quaternions); a
// weight that is not below 1 (NaN too) copies.
void MotionOutputLerp(MotionOutput& destination, const MotionOutput& source, bool rootFlag, bool humanoidFlag, const HumanPoseMask& mask,
                      float weight);

float4 MotionOutputGetDeltaT(const MotionOutput& output);
// The rotation of m_DeltaTime x m_AngularVelocity.
float4 MotionOutputGetDeltaQ(const MotionOutput& output);
xform MotionOutputGetDeltaX(const MotionOutput& output);
// Velocities from a delta over m_DeltaTime; zero when m_DeltaTime is 0.
void MotionOutputSetVelocity(MotionOutput& output, const xform& delta);
void MotionOutputSetAngularVelocity(MotionOutput& output, const float4& deltaQ);
void MotionOutputSetDeltaX(MotionOutput& output, const xform& delta);
} // namespace morix
