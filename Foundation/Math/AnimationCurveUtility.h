#pragma once
// Operations that move keys between curve shapes: Hermite segment helpers, quaternion sign
// continuity, splitting a Vector3 or quaternion curve into float component curves and
// combining them back, clipping to a time range and conversion between Euler-angle float
// curves (degrees) and quaternion curves.
//
// Each call works on the curves it is given and nothing else; the caller owns them for the
// call (one thread per curve, as for evaluation). Curves that are written get both caches
// invalidated.

#include <utility>

#include "Foundation/Math/AnimationCurve.h"

namespace morix
{
struct HermiteBasisValues
{
    double h00;
    double h10;
    double h11;
    double h01;
};

HermiteBasisValues HermiteBasis(double t);

// The value of the segment from left to right at time; infinite slopes are not treated as
// steps here.
template<class T>
T HermiteInterpolate(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time);

// A key at time on the segment, with both slopes the segment's slope there (+infinity in a
// stepped component). Times more than 1e-5 segments outside give the end value, slopes 0.
template<class T>
KeyframeTpl<T> InterpolateKeyframe(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time);

// Writes left.outSlope and right.inSlope so that the segment passes through (a, valueA) and
// (b, valueB), a and b being positions in the segment (0..1).
template<class T>
void FitTangents(KeyframeTpl<T>& left, KeyframeTpl<T>& right, float a, float b, const T& valueA, const T& valueB);

// The curve's value range (the particle settings' bounds come from it): the range widened by the
// first key's value and, per key segment of duration D, by the segment's cubic at D and at the
// roots u in [0, D) of its derivative 3a u^2 + 2b u + c (|3a| below 0.00001 leaves the root of
// the linear term when |2b| exceeds 0.00001, else none), and by the value of the key that ends
// the segment (which a stepped segment's cubic never reaches). An empty curve leaves the range as it
// is, a one-key curve widens it by the key's value. Start from (+inf, -inf) for the range of the
// curve alone. (min, max) in, (min, max) out.
std::pair<float, float> ExpandValueRange(std::pair<float, float> range, const AnimationCurve& curve);

// Negates keys whose value opposes the previous one (the first key is compared with the
// last), values and slopes together.
void EnsureQuaternionContinuity(AnimationCurveQuaternion& curve);
// The same walk on values only, then spline slopes for every key.
void EnsureQuaternionContinuityAndRecalculateSlope(AnimationCurveQuaternion& curve);
// The walk over four component curves (x, y, z, w); nothing unless all four exist and have
// the same non-zero key count.
void EnsureQuaternionContinuityOfComponentCurves(AnimationCurve* const components[4]);

// Writes one float curve per component (three for Vector3, four for quaternions), with the
// source's wrap modes and rotation order. A null component curve is an error.
void SplitCurveComponents(const AnimationCurveVector3& source, AnimationCurve* const components[3]);
void SplitCurveComponents(const AnimationCurveQuaternion& source, AnimationCurve* const components[4]);

// Sets component `component` of target from the float curve, adding keys to target at the
// float curve's key times. Into an empty target every other component is defaultValue.
template<class T>
void CombineCurveComponent(const AnimationCurve& componentCurve, int component, AnimationCurveTpl<T>& target, float defaultValue);

// The stretch of source between start and end, shifted so that it begins at start, into
// destination. False (destination unchanged) for a source without a valid range or a span
// of 0.001 or less; else whether destination ends up with a valid range.
template<class T>
bool ClipCurveRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float start, float end);

// Euler angles in degrees from three float curves, in the x curve's rotation order. Uses and
// refills the curves' own caches.
Quaternionf EvaluateEulerCurves(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, float time);
// Adds keys to quaternion at every key time of the three curves and sets their values and
// slopes from the Euler curves.
void ConvertEulerCurvesToQuaternionCurve(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, AnimationCurveQuaternion& quaternion);
// Writes three Euler-angle float curves (degrees) in the quaternion curve's rotation order.
void QuaternionCurveToEulerCurves(const AnimationCurveQuaternion& quaternion, AnimationCurve& x, AnimationCurve& y, AnimationCurve& z);
} // namespace morix
