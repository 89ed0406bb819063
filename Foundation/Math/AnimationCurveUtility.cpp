/*
 * Reshapes animation curves key by key: evaluates and rebuilds Hermite segments, keeps
 * neighbouring quaternion keys on one sign, splits and merges component curves, cuts out time
 * ranges, converts between Euler and quaternion curves and measures value ranges. Merging and
 * clipping both use the segment helper that builds a key between two others, so an inserted key
 * follows the segment it lands on. The Euler-to-quaternion conversion runs the sign walk last,
 * after its slopes are set. No state is kept between calls. Keys are edited through references, so
 * functions that write a curve also invalidate its caches.
 */
#include "Foundation/Math/AnimationCurveUtility.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Rotations.h"

namespace morix
{
namespace
{
template<class T>
using Traits = CurveValueTraits<T>;

constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kRadiansToDegrees = 57.295776f;
// Below this segment length the interpolated slope is a fixed steep value.
constexpr float kMinimumInterpolationSpan = 1.7453293e-7f;
// Stays finite, since an infinite slope would mark the component as stepped.
constexpr float kDegenerateSegmentSlope = 5729578.0f;
constexpr float kMinimumFitSpan = 1.1920929e-7f;
// Key times this close count as the same key when combining components.
constexpr float kCombineTimeTolerance = 2e-6f;
constexpr float kClipTimeTolerance = 0.001f;

// One infinite slope on either side of the segment is enough. The outer slopes, left.inSlope and
// right.outSlope, belong to the neighbouring segments and play no part.
template<class T>
bool IsStepComponent(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, int component)
{
    return IsStepSlope(Traits<T>::Component(left.outSlope, component)) || IsStepSlope(Traits<T>::Component(right.inSlope, component));
}

template<class T>
bool HasStepComponent(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        if (IsStepComponent(left, right, k))
            return true;
    }
    return false;
}

template<class T>
bool AllComponentsZero(const T& value)
{
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        if (Traits<T>::Component(value, k) != 0.0f)
            return false;
    }
    return true;
}

template<class T>
bool ValuesEqual(const T& a, const T& b)
{
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        if (Traits<T>::Component(a, k) != Traits<T>::Component(b, k))
            return false;
    }
    return true;
}

Quaternionf NegatedQuaternion(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, -q.w); }

// The lower-bound key, or the one before it when that is at least as near.
template<class T>
int NearestKeyIndex(const AnimationCurveTpl<T>& curve, float time)
{
    // Needs keys sorted by time and at least one of them; an empty curve would yield -1. With keys
    // at 0, 1 and 2 and time 1.4 the search ends at index 2, and the step back picks 1 because 0.4
    // is below 0.6. A time past the last key gives the last index.
    const int count = curve.GetKeyCount();
    int low = 0;
    int high = count;
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (curve.GetKey(middle).time < time)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == count)
        return count - 1;
    if (low > 0 && std::fabs(time - curve.GetKey(low - 1).time) <= std::fabs(curve.GetKey(low).time - time))
        return low - 1;
    return low;
}

RotationOrder CurveRotationOrder(int32_t stored)
{
    if (stored >= 0 && stored < kRotationOrderCount)
        return static_cast<RotationOrder>(stored);
    MORIX_LOG_ERROR("AnimationCurve: rotation order %d is not one of the six; using ZXY", stored);
    return kRotationOrderDefault;
}

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length < 1e-5f ? Quaternionf::identity() : q / length;
}

// Brings an angle into [-180, 180), up to float rounding: 190 gives 190 - 360 * 1 = -170, -190
// gives 170, and 180 itself becomes -180.
float WrapDegrees(float degrees) { return degrees - 360.0f * std::floor((degrees + 180.0f) / 360.0f); }

template<class T>
void SplitInto(const AnimationCurveTpl<T>& source, AnimationCurve* const* components)
{
    constexpr int kCount = Traits<T>::kComponentCount;
    // All component pointers are checked before the first write, so a missing curve leaves the
    // others untouched.
    for (int k = 0; k < kCount; ++k)
    {
        if (components[k] == nullptr)
        {
            MORIX_LOG_ERROR("SplitCurveComponents: component curve %d is missing", k);
            return;
        }
    }
    const int keyCount = source.GetKeyCount();
    for (int k = 0; k < kCount; ++k)
    {
        AnimationCurve& curve = *components[k];
        curve.ResizeKeys(keyCount);
        for (int j = 0; j < keyCount; ++j)
        {
            const KeyframeTpl<T>& from = source.GetKey(j);
            Keyframe& to = curve.GetKey(j);
            to.time = from.time;
            to.value = Traits<T>::Component(from.value, k);
            to.inSlope = Traits<T>::Component(from.inSlope, k);
            to.outSlope = Traits<T>::Component(from.outSlope, k);
        }
        curve.SetPreWrapMode(source.GetPreWrapMode());
        curve.SetPostWrapMode(source.GetPostWrapMode());
        curve.InvalidateCache();
        curve.SetRotationOrder(source.GetRotationOrder());
    }
}
} // namespace

HermiteBasisValues HermiteBasis(double t)
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    return HermiteBasisValues{2.0 * t3 - 3.0 * t2 + 1.0, t3 - 2.0 * t2 + t, t3 - t2, -2.0 * t3 + 3.0 * t2};
}

template<class T>
T HermiteInterpolate(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time)
{
    const float dx = right.time - left.time;
    // Coincident keys would divide by zero; t = 0 with zero tangents gives the left value instead.
    // t is not clamped, so a time outside the segment extrapolates the cubic.
    const double t = dx != 0.0f ? double((time - left.time) / dx) : 0.0;
    const HermiteBasisValues basis = HermiteBasis(t);
    T result;
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        const float m0 = dx != 0.0f ? Traits<T>::Component(left.outSlope, k) * dx : 0.0f;
        const float m1 = dx != 0.0f ? Traits<T>::Component(right.inSlope, k) * dx : 0.0f;
        Traits<T>::Component(result, k) = float(basis.h00 * Traits<T>::Component(left.value, k) + basis.h10 * m0 + basis.h11 * m1 +
                                                basis.h01 * Traits<T>::Component(right.value, k));
    }
    return result;
}

template<class T>
KeyframeTpl<T> InterpolateKeyframe(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time)
{
    if (ValuesEqual(left.value, right.value) && AllComponentsZero(left.inSlope) && AllComponentsZero(left.outSlope))
    {
        KeyframeTpl<T> copy = left;
        copy.time = time;
        return copy;
    }
    const float dx = right.time - left.time;
    // When both keys and the requested time coincide, u is NaN (0 / 0). Both range tests then
    // fail, HermiteInterpolate returns the left value and an unstepped component gets the fixed
    // steep slope.
    const float u = (time - left.time) / dx;
    if (u < -1e-5f)
        return KeyframeTpl<T>(time, left.value);
    if (u > 1.00001f)
        return KeyframeTpl<T>(time, right.value);

    const bool anyStep = HasStepComponent(left, right);
    const T value = HermiteInterpolate(left, right, time);
    KeyframeTpl<T> result(time, value);
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        const float p0 = Traits<T>::Component(left.value, k);
        const float p1 = Traits<T>::Component(right.value, k);
        const float m0 = Traits<T>::Component(left.outSlope, k) * dx;
        const float m1 = Traits<T>::Component(right.inSlope, k) * dx;
        float slope;
        // The unstepped case is the derivative of the Hermite cubic in u, divided by dx to become
        // a slope in time. From 0 to 1 over dx = 2 with flat tangents, u = 0.5 gives (-1.5 + 3) *
        // 1 / 2 = 0.75.
        if (IsStepComponent(left, right, k))
            slope = std::numeric_limits<float>::infinity();
        else if (dx > kMinimumInterpolationSpan)
            slope = ((6.0f * u * u - 6.0f * u) * p0 + (3.0f * u * u - 4.0f * u + 1.0f) * m0 + (3.0f * u * u - 2.0f * u) * m1 +
                     (-6.0f * u * u + 6.0f * u) * p1) /
                    dx;
        else
            slope = kDegenerateSegmentSlope;
        Traits<T>::Component(result.inSlope, k) = slope;
        Traits<T>::Component(result.outSlope, k) = slope;
        // An infinite slope makes the Hermite value infinite or NaN, so a held component is
        // overwritten with the left key's value. With kStepsAllComponents one stepped component
        // holds them all, yet slopes stay per component: a held but unstepped one keeps its cubic
        // slope.
        const bool holds = Traits<T>::kStepsAllComponents ? anyStep : IsStepComponent(left, right, k);
        if (holds)
            Traits<T>::Component(result.value, k) = p0;
    }
    return result;
}

template<class T>
void FitTangents(KeyframeTpl<T>& left, KeyframeTpl<T>& right, float a, float b, const T& valueA, const T& valueB)
{
    const float dx = right.time - left.time;
    if (std::fabs(dx) < kMinimumFitSpan)
    {
        left.outSlope = Traits<T>::Zero();
        right.inSlope = Traits<T>::Zero();
        return;
    }
    const HermiteBasisValues atA = HermiteBasis(a);
    const HermiteBasisValues atB = HermiteBasis(b);
    // Each sample gives one equation in the two unknown tangents. Dividing each by its h11 and
    // subtracting removes m1 and leaves k as the factor of m0. As h10 / h11 equals (t - 1) / t, a
    // = 1/3 and b = 2/3 give k = -2 - (-0.5) = -1.5. a and b must differ, or k is 0, and must lie
    // strictly between 0 and 1, where h11 is not 0.
    const double k = atA.h10 / atA.h11 - atB.h10 / atB.h11;
    for (int c = 0; c < Traits<T>::kComponentCount; ++c)
    {
        const double p0 = Traits<T>::Component(left.value, c);
        const double p1 = Traits<T>::Component(right.value, c);
        const double restA = Traits<T>::Component(valueA, c) - atA.h00 * p0 - atA.h01 * p1;
        const double restB = Traits<T>::Component(valueB, c) - atB.h00 * p0 - atB.h01 * p1;
        const double m0 = (restA / atA.h11 - restB / atB.h11) / k;
        const double m1 = (restA - m0 * atA.h10) / atA.h11;
        Traits<T>::Component(left.outSlope, c) = float(m0 / dx);
        Traits<T>::Component(right.inSlope, c) = float(m1 / dx);
    }
}

namespace
{
enum class ContinuitySlopes
{
    NegateWithValue,
    LeaveAsTheyAre,
};

// Walks the keys from the first, comparing each with the previous (possibly negated) value;
// the first key is compared with the last. The curve must have a valid range.
void NegateDiscontinuousKeys(AnimationCurveQuaternion& curve, ContinuitySlopes slopes)
{
    const int count = curve.GetKeyCount();
    Quaternionf previous = curve.GetKey(count - 1).value;
    for (int i = 0; i < count; ++i)
    {
        KeyframeQuaternion& key = curve.GetKey(i);
        // q and -q are the same rotation, but interpolating between opposite signs takes the long
        // way round. After (0, 0, 0, 1), a key (0, 0, 0, -1) gives a dot product of -1 and is
        // negated.
        if (Dot(previous, key.value) < 0.0f)
        {
            key.value = NegatedQuaternion(key.value);
            if (slopes == ContinuitySlopes::NegateWithValue)
            {
                // Negating a value without its slopes would reverse the motion at the key, so
                // slopes that are kept must change sign too.
                key.inSlope = NegatedQuaternion(key.inSlope);
                key.outSlope = NegatedQuaternion(key.outSlope);
            }
        }
        // Takes the value after any negation, so a flip carries on to the following keys.
        previous = key.value;
    }
}
} // namespace

void EnsureQuaternionContinuity(AnimationCurveQuaternion& curve)
{
    if (!curve.HasValidRange())
        return;
    NegateDiscontinuousKeys(curve, ContinuitySlopes::NegateWithValue);
    curve.InvalidateCache();
}

void EnsureQuaternionContinuityAndRecalculateSlope(AnimationCurveQuaternion& curve)
{
    if (!curve.HasValidRange())
        return;
    // The slopes are computed afresh from the continuous values.
    NegateDiscontinuousKeys(curve, ContinuitySlopes::LeaveAsTheyAre);
    // The whole walk is done before the first slope is computed, so no slope is built from a value
    // that is negated afterwards.
    const int count = curve.GetKeyCount();
    for (int i = 0; i < count; ++i)
        curve.RecalculateSplineSlope(i);
    curve.InvalidateCache();
}

void EnsureQuaternionContinuityOfComponentCurves(AnimationCurve* const components[4])
{
    if (components == nullptr)
        return;
    for (int k = 0; k < 4; ++k)
    {
        if (components[k] == nullptr)
            return;
    }
    // Curves are matched by key index alone. Key times are not compared, so the caller has to
    // supply curves whose keys line up.
    const int count = components[0]->GetKeyCount();
    if (count == 0)
        return;
    for (int k = 1; k < 4; ++k)
    {
        if (components[k]->GetKeyCount() != count)
            return;
    }
    auto valueAt = [&](int i) {
        return Quaternionf(components[0]->GetKey(i).value, components[1]->GetKey(i).value, components[2]->GetKey(i).value,
                           components[3]->GetKey(i).value);
    };
    Quaternionf previous = valueAt(count - 1);
    for (int i = 0; i < count; ++i)
    {
        Quaternionf value = valueAt(i);
        if (Dot(previous, value) < 0.0f)
        {
            value = NegatedQuaternion(value);
            for (int k = 0; k < 4; ++k)
                components[k]->GetKey(i).value = value[k];
        }
        previous = value;
    }
    for (int k = 0; k < 4; ++k)
    {
        components[k]->RecalculateAllSplineSlopes();
        components[k]->InvalidateCache();
    }
}

void SplitCurveComponents(const AnimationCurveVector3& source, AnimationCurve* const components[3])
{
    if (components == nullptr)
    {
        MORIX_LOG_ERROR("SplitCurveComponents: no component curves");
        return;
    }
    SplitInto(source, components);
}

void SplitCurveComponents(const AnimationCurveQuaternion& source, AnimationCurve* const components[4])
{
    if (components == nullptr)
    {
        MORIX_LOG_ERROR("SplitCurveComponents: no component curves");
        return;
    }
    SplitInto(source, components);
}

template<class T>
void CombineCurveComponent(const AnimationCurve& componentCurve, int component, AnimationCurveTpl<T>& target, float defaultValue)
{
    if (component < 0 || component >= Traits<T>::kComponentCount)
    {
        MORIX_LOG_ERROR("CombineCurveComponent: component %d of a %d-component curve", component, Traits<T>::kComponentCount);
        return;
    }
    // Component 0 alone sets the wrap modes; a target that never receives it keeps its own.
    if (component == 0)
    {
        target.SetPreWrapMode(componentCurve.GetPreWrapMode());
        target.SetPostWrapMode(componentCurve.GetPostWrapMode());
    }

    const int sourceCount = componentCurve.GetKeyCount();
    // An empty target takes over the component curve's key times and rotation order. defaultValue
    // is used only on this path.
    if (target.GetKeyCount() == 0)
    {
        target.ResizeKeys(sourceCount);
        for (int i = 0; i < sourceCount && i < target.GetKeyCount(); ++i)
        {
            const Keyframe& from = componentCurve.GetKey(i);
            KeyframeTpl<T>& to = target.GetKey(i);
            to.time = from.time;
            for (int k = 0; k < Traits<T>::kComponentCount; ++k)
            {
                Traits<T>::Component(to.value, k) = k == component ? from.value : defaultValue;
                Traits<T>::Component(to.inSlope, k) = k == component ? from.inSlope : 0.0f;
                Traits<T>::Component(to.outSlope, k) = k == component ? from.outSlope : 0.0f;
            }
        }
        target.InvalidateCache();
        target.SetRotationOrder(componentCurve.GetRotationOrder());
        return;
    }

    // Every key time of the component curve becomes a key time of the target.
    typename AnimationCurveTpl<T>::Cache targetHint;
    for (int i = 0; i < sourceCount; ++i)
    {
        // A component key at 1.000001 meets a target key at 1: the gap is within 2e-6, so no key
        // is added and the second loop writes onto the existing one.
        const float time = componentCurve.GetKey(i).time;
        if (target.GetKeyCount() >= 2 && target.HasValidRange())
        {
            const int segment = target.FindIndexCached(targetHint, time);
            const KeyframeTpl<T>& left = target.GetKey(segment);
            const KeyframeTpl<T>& right = target.GetKey(segment + 1);
            if (std::fabs(time - left.time) > kCombineTimeTolerance && std::fabs(time - right.time) > kCombineTimeTolerance)
            {
                // The interpolated key keeps the other components on their segment. left and right
                // refer into the target's keys, so the new key is built before AddKey can move
                // them, and the cached segment is dropped because indices shift.
                target.AddKey(InterpolateKeyframe(left, right, time));
                targetHint.Invalidate();
            }
        }
        else
        {
            // With no usable segment, the target's first key is repeated at the new time, which
            // carries over its other components.
            KeyframeTpl<T> copy = target.GetKey(0);
            copy.time = time;
            target.AddKey(copy);
        }
    }

    AnimationCurve::Cache sourceHint;
    // In this second pass every target key, old or new, gets the component. A component curve with
    // no keys, or with several but no valid range, leaves the value at 0.
    const bool sourceUsable = sourceCount == 1 || (sourceCount > 1 && componentCurve.HasValidRange());
    for (int i = 0; i < target.GetKeyCount(); ++i)
    {
        KeyframeTpl<T>& key = target.GetKey(i);
        Keyframe from(key.time, 0.0f);
        if (sourceCount == 1)
            from.value = componentCurve.GetKey(0).value;
        else if (sourceUsable)
        {
            const int segment = componentCurve.FindIndexCached(sourceHint, key.time);
            const Keyframe& left = componentCurve.GetKey(segment);
            const Keyframe& right = componentCurve.GetKey(segment + 1);
            // A matching key is copied whole, which keeps differing in and out slopes;
            // InterpolateKeyframe would give both sides one slope.
            if (std::fabs(key.time - left.time) <= kCombineTimeTolerance)
                from = left;
            else if (std::fabs(key.time - right.time) <= kCombineTimeTolerance)
                from = right;
            else
                from = InterpolateKeyframe(left, right, key.time);
        }
        Traits<T>::Component(key.value, component) = from.value;
        Traits<T>::Component(key.inSlope, component) = from.inSlope;
        Traits<T>::Component(key.outSlope, component) = from.outSlope;
    }
    target.InvalidateCache();
}

template<class T>
bool ClipCurveRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float start, float end)
{
    // NaN has to be refused here because it would pass through the clamping comparisons unchanged.
    if (!source.HasValidRange() || std::isnan(start) || std::isnan(end))
        return false;
    const int count = source.GetKeyCount();
    const float first = source.GetKey(0).time;
    const float last = source.GetKey(count - 1).time;
    const float clampedStart = start < first ? first : (start > last ? last : start);
    const float clampedEnd = end < first ? first : (end > last ? last : end);
    // begin and finish end up bounding the source keys that are copied unchanged, finish excluded.
    // Keys at 0, 1, 2 and 3 clipped to 0.4..2.6 start with nearest indices 0 and 3. begin moves to
    // 1 and finish stays 3, so keys 1 and 2 go between two interpolated ends, and shifting by 0.4
    // gives times 0, 0.6, 1.6 and 2.2.
    int begin = NearestKeyIndex(source, clampedStart);
    int finish = NearestKeyIndex(source, clampedEnd);
    if (std::fabs(clampedEnd - clampedStart) <= kClipTimeTolerance)
        return false;

    dynamic_array<KeyframeTpl<T>> keys(kMemDynamicArray);
    keys.reserve(static_cast<size_t>(finish - begin > 0 ? finish - begin + 3 : 3));

    const KeyframeTpl<T>& beginKey = source.GetKey(begin);
    if (std::fabs(beginKey.time - clampedStart) <= kClipTimeTolerance)
    {
        keys.push_back(beginKey);
        ++begin;
    }
    else
    {
        const int segment = source.FindIndex(clampedStart);
        const int left = segment < 0 ? 0 : segment;
        keys.push_back(InterpolateKeyframe(source.GetKey(left), source.GetKey(left + 1 < count ? left + 1 : left), clampedStart));
        if (beginKey.time < clampedStart)
            ++begin;
    }

    KeyframeTpl<T> lastKey;
    const KeyframeTpl<T>& finishKey = source.GetKey(finish);
    if (std::fabs(finishKey.time - clampedEnd) <= kClipTimeTolerance)
        lastKey = finishKey;
    else
    {
        const int segment = source.FindIndex(clampedEnd);
        const int left = segment < 0 ? 0 : segment;
        lastKey = InterpolateKeyframe(source.GetKey(left), source.GetKey(left + 1 < count ? left + 1 : left), clampedEnd);
        // A nearest key before the end belongs in the range, so finish moves past it and the loop
        // below copies it. Otherwise the loop stops short of it, since lastKey already covers the
        // end.
        if (finishKey.time < clampedEnd)
            ++finish;
    }

    for (int i = begin; i < finish; ++i)
        keys.push_back(source.GetKey(i));
    keys.push_back(lastKey);

    // The start as given: a range that starts before the first key keeps that offset.
    for (KeyframeTpl<T>& key : keys)
        key.time -= start;

    // source is not read after this point, so destination may be the same curve.
    destination.Assign(keys.begin(), keys.end());
    destination.RemoveInvalidKeys();
    destination.InvalidateCache();
    return destination.GetKeyCount() > 0 && destination.HasValidRange();
}

Quaternionf EvaluateEulerCurves(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, float time)
{
    const Vector3f angles(x.Evaluate(time) * kDegreesToRadians, y.Evaluate(time) * kDegreesToRadians, z.Evaluate(time) * kDegreesToRadians);
    return EulerToQuaternion(angles, CurveRotationOrder(x.GetRotationOrder()));
}

void ConvertEulerCurvesToQuaternionCurve(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, AnimationCurveQuaternion& quaternion)
{
    for (AnimationCurve* curve : {&x, &y, &z})
    {
        for (int i = 0; i < curve->GetKeyCount(); ++i)
        {
            KeyframeQuaternion key;
            key.time = curve->GetKey(i).time;
            // Only the time matters for now: adding keys can shift indices, so values are filled
            // in once every key is present. That pass also overwrites the values of keys
            // quaternion held before the call.
            quaternion.AddKey(key);
        }
    }
    const int count = quaternion.GetKeyCount();
    for (int i = 0; i < count; ++i)
        quaternion.GetKey(i).value = EvaluateEulerCurves(x, y, z, quaternion.GetKey(i).time);
    for (int i = 0; i + 1 < count; ++i)
    {
        KeyframeQuaternion& left = quaternion.GetKey(i);
        KeyframeQuaternion& right = quaternion.GetKey(i + 1);
        const float t0 = left.time;
        const float t1 = right.time;
        // Slopes are one-sided differences over a thousandth of the segment, so each side of a key
        // follows its own segment. From 0 to 2 the samples are at 0.002 and 1.998, and scale is
        // 500, which is 1 / 0.002. Neighbouring keys need distinct times, or the division has no
        // finite result.
        const float scale = 1000.0f / (t1 - t0);
        const Quaternionf afterLeft = EvaluateEulerCurves(x, y, z, 0.999f * t0 + 0.001f * t1);
        const Quaternionf beforeRight = EvaluateEulerCurves(x, y, z, 0.001f * t0 + 0.999f * t1);
        left.outSlope = (afterLeft - left.value) * scale;
        right.inSlope = (right.value - beforeRight) * scale;
    }
    quaternion.SetPreWrapMode(x.GetPreWrapMode());
    quaternion.SetPostWrapMode(x.GetPostWrapMode());
    quaternion.InvalidateCache();
    // Must follow the slope loop, which subtracts freshly evaluated samples from the key values; a
    // key negated earlier would have the opposite sign to its sample.
    EnsureQuaternionContinuity(quaternion);
}

void QuaternionCurveToEulerCurves(const AnimationCurveQuaternion& quaternion, AnimationCurve& x, AnimationCurve& y, AnimationCurve& z)
{
    const int count = quaternion.GetKeyCount();
    const RotationOrder order = CurveRotationOrder(quaternion.GetRotationOrder());
    AnimationCurve* const curves[3] = {&x, &y, &z};
    for (AnimationCurve* curve : curves)
        curve->ResizeKeys(count);
    for (int i = 0; i < count; ++i)
    {
        const KeyframeQuaternion& key = quaternion.GetKey(i);
        const Vector3f angles = QuaternionToEuler(NormalizedOrIdentity(key.value), order) * kRadiansToDegrees;
        Vector3f inAngles = angles;
        Vector3f outAngles = angles;
        float timeIn = 0.0f;
        float timeOut = 0.0f;
        // A single key has no neighbour to measure its slopes over: they stay 0.
        if (count >= 2)
        {
            timeIn = i > 0 ? key.time - quaternion.GetKey(i - 1).time : quaternion.GetKey(1).time - quaternion.GetKey(0).time;
            timeOut = i + 1 < count ? quaternion.GetKey(i + 1).time - key.time : key.time - quaternion.GetKey(i - 1).time;
            // The Euler slope is measured over a third of the segment along the quaternion
            // tangent, the distance of a cubic Bezier control point. The offset quaternion is
            // generally not of unit length, so it is normalized before the conversion.
            inAngles = QuaternionToEuler(NormalizedOrIdentity(key.value + key.inSlope * (timeIn / 3.0f)), order) * kRadiansToDegrees;
            outAngles = QuaternionToEuler(NormalizedOrIdentity(key.value + key.outSlope * (timeOut / 3.0f)), order) * kRadiansToDegrees;
        }
        for (int k = 0; k < 3; ++k)
        {
            Keyframe& to = curves[k]->GetKey(i);
            to.time = key.time;
            to.value = angles[k];
            // Wrapping takes the short way round: from 179 to -179 the difference is -358, which
            // becomes 2. Over a segment of 1.5 that gives 2 * 3 / 1.5 = 4 degrees per unit of
            // time.
            to.inSlope = count >= 2 ? WrapDegrees(inAngles[k] - angles[k]) * 3.0f / timeIn : 0.0f;
            to.outSlope = count >= 2 ? WrapDegrees(outAngles[k] - angles[k]) * 3.0f / timeOut : 0.0f;
        }
    }
    for (AnimationCurve* curve : curves)
    {
        curve->SetPreWrapMode(quaternion.GetPreWrapMode());
        curve->SetPostWrapMode(quaternion.GetPostWrapMode());
        // The angles are in the quaternion curve's order; evaluating them back needs it.
        curve->SetRotationOrder(quaternion.GetRotationOrder());
        curve->InvalidateCache();
    }
}

std::pair<float, float> ExpandValueRange(std::pair<float, float> range, const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    const auto widen = [&range](float value) {
        // The argument order matters for NaN: std::min and std::max return their first argument
        // when the comparison is false, so a NaN value leaves the range as it was.
        range.first = std::min(range.first, value);
        range.second = std::max(range.second, value);
    };
    if (count == 0)
        return range;
    widen(curve.GetKey(0).value);
    for (int i = 0; i + 1 < count; ++i)
    {
        SegmentCache<float> segment;
        // The cubic runs in time since the left key, not in 0..1, so its roots are compared with
        // length.
        curve.CalculateCacheData(segment, i, i + 1, 0.0f);
        const float length = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        const auto cubic = [&segment](float u) { return ((segment.a * u + segment.b) * u + segment.c) * u + segment.d; };
        // Extremes where the derivative 3a u^2 + 2b u + c vanishes; a nearly flat leading term
        // leaves the linear root, and a nearly flat one of both no root at all.
        const float a = 3.0f * segment.a;
        const float b = 2.0f * segment.b;
        const float c = segment.c;
        float roots[2];
        int rootCount = 0;
        // End values of 0 over length 1, with out slope 1 and in slope -1, give the cubic u - u^2:
        // a is 0, b is -2 and c is 1, so the root is 0.5 and the range widens to include 0.25.
        if (std::fabs(a) < 0.00001f)
        {
            if (std::fabs(b) > 0.00001f)
                roots[rootCount++] = -c / b;
        }
        else
        {
            const float discriminant = b * b - 4.0f * a * c;
            if (discriminant >= 0.0f)
            {
                const float root = std::sqrt(discriminant);
                roots[rootCount++] = (-b + root) / (2.0f * a);
                roots[rootCount++] = (-b - root) / (2.0f * a);
            }
        }
        // A root at length itself can be left out because the cubic's end is evaluated below in
        // every case.
        for (int r = 0; r < rootCount; ++r)
            if (roots[r] >= 0.0f && roots[r] < length)
                widen(cubic(roots[r]));
        widen(cubic(length));
        // A stepped segment (an infinite slope) holds its first value up to D, where the curve
        // takes the next key's value; that value is the curve's too.
        widen(curve.GetKey(i + 1).value);
    }
    return range;
}

// The template bodies live in this .cpp, so other files can link only the instances named here; a
// further value type needs its own line.
template float HermiteInterpolate(const Keyframe&, const Keyframe&, float);
template Vector3f HermiteInterpolate(const KeyframeVector3&, const KeyframeVector3&, float);
template Quaternionf HermiteInterpolate(const KeyframeQuaternion&, const KeyframeQuaternion&, float);
template Keyframe InterpolateKeyframe(const Keyframe&, const Keyframe&, float);
template KeyframeVector3 InterpolateKeyframe(const KeyframeVector3&, const KeyframeVector3&, float);
template KeyframeQuaternion InterpolateKeyframe(const KeyframeQuaternion&, const KeyframeQuaternion&, float);
template void FitTangents(Keyframe&, Keyframe&, float, float, const float&, const float&);
template void FitTangents(KeyframeVector3&, KeyframeVector3&, float, float, const Vector3f&, const Vector3f&);
template void FitTangents(KeyframeQuaternion&, KeyframeQuaternion&, float, float, const Quaternionf&, const Quaternionf&);
template void CombineCurveComponent(const AnimationCurve&, int, AnimationCurveVector3&, float);
template void CombineCurveComponent(const AnimationCurve&, int, AnimationCurveQuaternion&, float);
template bool ClipCurveRange(const AnimationCurve&, AnimationCurve&, float, float);
template bool ClipCurveRange(const AnimationCurveVector3&, AnimationCurveVector3&, float, float);
template bool ClipCurveRange(const AnimationCurveQuaternion&, AnimationCurveQuaternion&, float, float);
} // namespace morix
