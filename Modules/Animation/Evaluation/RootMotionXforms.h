#pragma once
// The building blocks of clip root motion: xforms read out of a clip's sampled curve values (or
// its start and stop values) through the clip's channel map, the yaw part of a rotation, loop
// arithmetic over xforms and the root offset with the bake-into-pose switches.
//
// An xform is read from seven consecutive human curve channels c..c+6 (T.x, T.y, T.z, Q.x, Q.y,
// Q.z, Q.w): a channel without a curve reads 0, Q.w reads 1; q is normalised and s is 1, so a
// clip without those curves reads the identity. A channel whose curve lies outside the clip's
// curves (beyond m_ValueArrayDelta, one pair per curve) reads as unbound.
//
// Threads: pure functions on the caller's data.

#include <cstdint>

#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
enum class ClipDeltaValue : uint8_t
{
    kStart,
    kStop,
};

// values: one float per clip curve.
xform GetChannelXFromValues(const ClipMuscleConstant& clip, const float* values, int32_t channel);
xform GetMotionXFromValues(const ClipMuscleConstant& clip, const float* values);
xform GetRootXFromValues(const ClipMuscleConstant& clip, const float* values);
// Goal 0 left foot, 1 right foot, 2 left hand, 3 right hand.
xform GetGoalXFromValues(const ClipMuscleConstant& clip, const float* values, int32_t goal);
// The same from each curve's m_Start or m_Stop.
xform GetChannelXFromDelta(const ClipMuscleConstant& clip, int32_t channel, ClipDeltaValue which);
xform GetMotionXFromDelta(const ClipMuscleConstant& clip, ClipDeltaValue which);
xform GetRootXFromDelta(const ClipMuscleConstant& clip, ClipDeltaValue which);

inline xform XformSelect(bool flag, const xform& a, const xform& b) { return flag ? a : b; }
// The identity composed n times with delta (t += rotate(q, delta.t), q = q (x) delta.q), unit
// scale; identity for n <= 0. By repeated squaring, so any n costs about 2 log2 n steps.
xform XformPower(const xform& delta, int32_t n);
// x carried over n whole loops of the clip from start to stop: backwards (stop to start) when
// exactly one of speed and n is negative.
xform AccumulateCycles(const xform& x, const xform& start, const xform& stop, int32_t n, float speed);
// t += offset (not rotated), q = normalize(rotation (x) q); then the switches copy the
// reference's rotation, height (t.y) or horizontal position (t.x, t.z). The reference is read
// after the offset, so x itself as the reference keeps the offset values.
void ApplyRootOffset(xform& x, const float4& offsetT, const float4& offsetQ, const xform& reference, bool keepRotation, bool keepHeight,
                     bool keepHorizontal);
// The rotation about the vertical axis left when q's tilt is taken away; identity when that is
// degenerate.
float4 QuatProjectYaw(const float4& q);
// The clip's orientation offset in degrees as a rotation about the vertical axis: the angle is
// wrapped to [-pi, pi] and its sine and cosine come from the Euler conversion's polynomial.
float4 ClipOrientationOffset(float degrees);
// A float count of loops as an int: truncated, saturated to the int range, 0 for NaN.
int32_t SaturatingCycleCount(float cycles);
} // namespace morix
