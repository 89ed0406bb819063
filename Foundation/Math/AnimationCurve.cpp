/*
 * Stores keyframes in ascending time order and evaluates the piecewise cubic through them for
 * float, vector and quaternion values, one component at a time. A lookup finds a pair of keys,
 * trying segments near the one remembered in a cache before bisecting all keys; the pair then
 * becomes either cubic coefficients in the cache or a direct Hermite sum. Times outside the keys
 * are clamped, repeated or mirrored according to the two wrap modes. The editing methods insert,
 * move and remove keys or rebuild slopes. Cached segments hold copies of key data, so they go
 * stale when keys or wrap modes change.
 */
#include "Foundation/Math/AnimationCurve.h"

#include <cmath>

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
constexpr float kCurveInfinity = std::numeric_limits<float>::infinity();
// Below this the cached coefficients treat two keys as this far apart.
constexpr float kMinimumSegmentLength = 1e-4f;
// Time steps at or below this give a zero difference quotient.
constexpr float kSlopeTimeEpsilon = 1e-5f;
// The constant segment before the first key reaches this far back from the time that made it.
constexpr float kPreClampCacheReach = 1000.0f;

template<class T>
using Traits = CurveValueTraits<T>;

// A step on either side is enough: the left key's outgoing slope or the right key's incoming one.
// The other two slopes of these keys belong to the neighbouring segments.
template<class T>
bool IsStepSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, int component)
{
    return IsStepSlope(Traits<T>::Component(left.outSlope, component)) || IsStepSlope(Traits<T>::Component(right.inSlope, component));
}

template<class T>
bool IsStepInAnyComponent(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        if (IsStepSegment(left, right, k))
            return true;
    }
    return false;
}

// Whether component k of the segment holds the left value: per component, or all together
// for the value kinds that step as a whole.
template<class T>
bool HoldsLeftValue(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, int component, bool anyStep)
{
    if constexpr (Traits<T>::kStepsAllComponents)
        return anyStep;
    else
        return IsStepSegment(left, right, component);
}

template<class T>
bool HasFiniteTimeAndValue(const KeyframeTpl<T>& key)
{
    if (!std::isfinite(key.time))
        return false;
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        if (!std::isfinite(Traits<T>::Component(key.value, k)))
            return false;
    }
    return true;
}

// Difference quotient that is 0 over a time step of kSlopeTimeEpsilon or less.
float GuardedQuotient(float valueStep, float timeStep) { return std::fabs(timeStep) > kSlopeTimeEpsilon ? valueStep / timeStep : 0.0f; }

// Weight 0 averages the two slopes, 1 takes only the left and -1 only the right. Left 2, right 4
// and weight 0.5 give 0.75 * 2 + 0.25 * 4 = 2.5.
float WeightedSlope(float left, float right, float weight) { return (1.0f + weight) / 2.0f * left + (1.0f - weight) / 2.0f * right; }

// floor rounds towards minus infinity, so times before first wrap correctly too: with first 1 and
// range 2, time 8 gives 7 - 3 * 2 + 1 = 2, and time 0 gives -1 + 2 + 1 = 2.
float RepeatTime(float time, float first, float range)
{
    const float offset = time - first;
    return offset - std::floor(offset / range) * range + first;
}
} // namespace

// Script numbers without a case of their own, 1 and 8 among them, end as clamp. The reverse
// mapping reports clamp as 8, so 1 does not survive a round trip.
int32_t ScriptWrapModeToInternal(int32_t scriptWrapMode)
{
    switch (scriptWrapMode)
    {
        case 2: return kCurveWrapRepeat;
        case 4: return kCurveWrapPingPong;
        case 0: return kCurveWrapDefault;
        default: return kCurveWrapClamp;
    }
}

int32_t InternalWrapModeToScript(int32_t internalWrapMode)
{
    switch (internalWrapMode)
    {
        case kCurveWrapRepeat: return 2;
        case kCurveWrapPingPong: return 4;
        case kCurveWrapDefault: return 0;
        default: return 8;
    }
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemoryLabel label)
    : m_Curve(label)
    , m_PreInfinity(kCurveWrapClamp)
    , m_PostInfinity(kCurveWrapClamp)
    , m_RotationOrder(kRotationOrderDefault)
{
}

// The keys are copied as given, without sorting or a check for equal times. The searches bisect,
// so the caller has to pass them in ascending time order.
template<class T>
void AnimationCurveTpl<T>::Assign(const KeyType* first, const KeyType* last)
{
    m_Curve.assign(first, last);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::ResizeKeys(int count)
{
    if (count < 0)
    {
        MORIX_LOG_ERROR("AnimationCurve: cannot resize to %d keys", count);
        return;
    }
    m_Curve.resize(static_cast<size_t>(count));
    InvalidateCache();
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return std::pair<float, float>(kCurveInfinity, -kCurveInfinity);
    return std::pair<float, float>(m_Curve.front().time, m_Curve.back().time);
}

// With ascending times, finite ends mean that the times between them are finite too, so testing
// the two end keys is enough.
template<class T>
bool AnimationCurveTpl<T>::HasValidRange() const
{
    return !m_Curve.empty() && std::isfinite(m_Curve.front().time) && std::isfinite(m_Curve.back().time);
}

template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

// Bisects for the first key that is not earlier than the new one and inserts before it, which
// keeps the times ascending and free of duplicates. Returns the new index, or -1 when a key
// already has that exact time. With times 0, 1, 3, a key at 2 gets index 2 and one at 1 is
// refused.
template<class T>
int AnimationCurveTpl<T>::AddKey(const KeyType& key)
{
    InvalidateCache();
    const int count = GetKeyCount();
    int low = 0;
    int high = count;
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (m_Curve[middle].time < key.time)
            low = middle + 1;
        else
            high = middle;
    }
    // Every comparison with NaN fails, so a NaN time lands here whenever keys exist.
    if (low < count && !(m_Curve[low].time > key.time))
        return -1;
    m_Curve.insert(m_Curve.begin() + low, key);
    return GetKeyCount() == count + 1 ? low : -1;
}

// Removes the half-open range [first, last): 1 and 3 remove keys 1 and 2, and equal arguments
// remove nothing.
template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    InvalidateCache();
    if (first < 0 || last < first || last > GetKeyCount())
    {
        MORIX_LOG_ERROR("AnimationCurve: cannot remove keys %d to %d of %d", first, last, GetKeyCount());
        return;
    }
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
}

// Compacts in place: kept is both the number of good keys so far and the slot for the next one, so
// the survivors keep their order. Slopes are not tested, so a key with a step slope stays.
template<class T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        if (!HasFiniteTimeAndValue(m_Curve[i]))
            continue;
        if (kept != i)
            m_Curve[kept] = m_Curve[i];
        ++kept;
    }
    m_Curve.resize(kept);
}

template<class T>
int AnimationCurveTpl<T>::HintIndex(const Cache& cache) const
{
    const int hint = cache.segmentIndex;
    return hint >= 0 && hint < GetKeyCount() ? hint : -1;
}

namespace
{
// The segment [index, index + 1] holding the time, by binary search over the key times, kept
// inside 0..count - 2.
template<class KeyType>
int SearchSegment(const KeyType* keys, int count, float time)
{
    // low ends at the first key whose time is not less than the given one, so a time exactly on a
    // key belongs to the segment that ends there. With times 0, 1, 2, time 1 gives index 0; time 5
    // gives 2, cut back to 1.
    int low = 0;
    int high = count;
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (keys[middle].time < time)
            low = middle + 1;
        else
            high = middle;
    }
    int index = low - 1;
    if (index > count - 2)
        index = count - 2;
    return index < 0 ? 0 : index;
}
} // namespace

template<class T>
int AnimationCurveTpl<T>::FindIndex(float time) const
{
    if (!HasValidRange())
        return -1;
    const int count = GetKeyCount();
    if (time <= m_Curve[0].time || time >= m_Curve[count - 1].time)
        return -1;
    return SearchSegment(m_Curve.data(), count, time);
}

template<class T>
int AnimationCurveTpl<T>::FindIndexCached(const Cache& cache, float time) const
{
    const int count = GetKeyCount();
    const int hint = HintIndex(cache);
    // Tries the hinted segment and the two after it, or the three before it. The tests hint + 3 <
    // count and hint >= 3 keep those key reads inside the array; nearer the ends, or further from
    // the hint, the bisection decides.
    if (hint != -1)
    {
        const KeyType* keys = m_Curve.data();
        if (time > keys[hint].time && hint + 3 < count)
        {
            if (time < keys[hint + 1].time)
                return hint;
            if (time < keys[hint + 2].time)
                return hint + 1;
            if (time < keys[hint + 3].time)
                return hint + 2;
        }
        if (time <= keys[hint].time && hint >= 3)
        {
            if (time > keys[hint - 1].time)
                return hint - 1;
            if (time > keys[hint - 2].time)
                return hint - 2;
            if (time > keys[hint - 3].time)
                return hint - 3;
        }
    }
    return SearchSegment(m_Curve.data(), count, time);
}

// Returns the pair with left.time <= time < right.time, so a time exactly on a key starts the
// segment at that key. On or after the last key both indices are the last key. Before the first
// key the pair is 0 and 1, or 0 and 0 for a single key.
template<class T>
CurveSamplePair AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float time) const
{
    const int count = GetKeyCount();
    if (count == 0)
    {
        MORIX_LOG_ERROR("AnimationCurve: cannot find a segment in a curve without keys");
        return CurveSamplePair{0, 0};
    }
    const KeyType* keys = m_Curve.data();
    const int lastIndex = count - 1;
    const int hint = HintIndex(cache);
    if (hint != -1)
    {
        if (time > keys[hint].time)
        {
            if (hint + 1 < count && time < keys[hint + 1].time)
                return CurveSamplePair{hint, hint + 1};
            if (hint + 2 < count && time < keys[hint + 2].time)
                return CurveSamplePair{hint + 1, hint + 2};
            if (hint + 3 < count && time < keys[hint + 3].time)
                return CurveSamplePair{hint + 2, hint + 3};
        }
        else if (time <= keys[hint].time)
        {
            if (time >= keys[hint].time)
                return CurveSamplePair{hint, hint + 1 < lastIndex ? hint + 1 : lastIndex};
            if (hint - 1 >= 0 && time >= keys[hint - 1].time)
                return CurveSamplePair{hint - 1, hint};
            if (hint - 2 >= 0 && time >= keys[hint - 2].time)
                return CurveSamplePair{hint - 2, hint - 1};
        }
    }
    // Finds the first key later than the time. A NaN time is less than no key, so low runs up to
    // count and the last key is used.
    int low = 0;
    int high = count;
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (time < keys[middle].time)
            high = middle;
        else
            low = middle + 1;
    }
    if (low == 0)
        return CurveSamplePair{0, lastIndex < 1 ? lastIndex : 1};
    return CurveSamplePair{low - 1, low < lastIndex ? low : lastIndex};
}

// Turns a key pair into a cubic in the time since startTime that meets both keys' values and
// slopes. timeOffset shifts only the cached span, so a repeated curve can be evaluated at its
// unwrapped time.
template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int left, int right, float timeOffset) const
{
    const int count = GetKeyCount();
    if (left < 0 || right < 0 || left >= count || right >= count)
    {
        MORIX_LOG_ERROR("AnimationCurve: no segment from key %d to key %d of %d", left, right, count);
        cache.Invalidate();
        return;
    }
    const KeyType& leftKey = m_Curve[left];
    const KeyType& rightKey = m_Curve[right];
    cache.segmentIndex = left;
    cache.startTime = leftKey.time + timeOffset;
    cache.endTime = rightKey.time + timeOffset;

    const float span = rightKey.time - leftKey.time;
    // dx is divided by, so it is kept above zero. The last key paired with itself has span 0 and
    // still gives its own value at its start.
    const float dx = span > kMinimumSegmentLength ? span : kMinimumSegmentLength;
    const float inverseSquare = 1.0f / (dx * dx);
    const bool anyStep = Traits<T>::kStepsAllComponents && IsStepInAnyComponent(leftKey, rightKey);
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        const float leftValue = Traits<T>::Component(leftKey.value, k);
        float& a = Traits<T>::Component(cache.a, k);
        float& b = Traits<T>::Component(cache.b, k);
        float& c = Traits<T>::Component(cache.c, k);
        float& d = Traits<T>::Component(cache.d, k);
        if (HoldsLeftValue(leftKey, rightKey, k, anyStep))
        {
            a = 0.0f;
            b = 0.0f;
            c = 0.0f;
            d = leftValue;
            continue;
        }
        const float dy = Traits<T>::Component(rightKey.value, k) - leftValue;
        const float m1 = Traits<T>::Component(leftKey.outSlope, k);
        const float m2 = Traits<T>::Component(rightKey.inSlope, k);
        // Example with dx = 2, values 0 and 1 and flat slopes: dy = 1, a = -2 * 0.25 / 2 = -0.25
        // and b = 3 * 0.25 = 0.75. One time unit in, the cubic is -0.25 + 0.75 = 0.5; after two it
        // is -2 + 3 = 1, the right value.
        a = (dx * m1 + dx * m2 - dy - dy) * inverseSquare / dx;
        b = (3.0f * dy - 2.0f * dx * m1 - dx * m2) * inverseSquare;
        c = m1;
        d = leftValue;
    }
}

// With the other coefficients at zero the cubic equals the value throughout the span. segmentIndex
// is left alone, so the search hint from the last real segment is kept.
template<class T>
void AnimationCurveTpl<T>::SetConstantSegment(Cache& cache, float startTime, float endTime, const T& value) const
{
    cache.startTime = startTime;
    cache.endTime = endTime;
    cache.a = Traits<T>::Zero();
    cache.b = Traits<T>::Zero();
    cache.c = Traits<T>::Zero();
    cache.d = value;
}

// time - wrappedTime is, up to rounding, a whole number of ranges and moves the cached segment
// into the current repetition. With keys at 1 and 3, time 8 wraps to 2; the offset 6 caches the
// segment as 7 to 9, where the same coefficients serve other times too.
template<class T>
T AnimationCurveTpl<T>::EvaluateRepeat(float time, float wrappedTime, Cache& cache) const
{
    const CurveSamplePair pair = FindIndexForSampling(cache, wrappedTime);
    CalculateCacheData(cache, pair.left, pair.right, time - wrappedTime);
    return cache.EvaluateCubic(time);
}

// Evaluates the curve and refills the cache where one cubic can describe the result. A single key
// gives its value at every time, and a curve without keys or with non-finite ends gives zero; both
// leave the cache untouched.
template<class T>
T AnimationCurveTpl<T>::EvaluateMiss(float time, Cache& cache)
{
    const size_t count = m_Curve.size();
    if (count == 1)
        return m_Curve[0].value;
    if (count == 0 || !HasValidRange())
        return Traits<T>::Zero();

    const KeyType& firstKey = m_Curve.front();
    const KeyType& lastKey = m_Curve.back();
    const float first = firstKey.time;
    const float last = lastKey.time;
    // This includes the last key's own time, so under repeat that time already shows the start of
    // the next round.
    if (time >= last)
    {
        switch (m_PostInfinity)
        {
            case kCurveWrapClamp: SetConstantSegment(cache, last, kCurveInfinity, lastKey.value); return cache.d;
            case kCurveWrapRepeat:
            {
                float wrapped = RepeatTime(time, first, last - first);
                if (wrapped < first)
                    wrapped = first;
                if (wrapped > last)
                    wrapped = last;
                return EvaluateRepeat(time, wrapped, cache);
            }
            // The cache is not filled here. Mirrored rounds run backwards, which a forward segment
            // merely shifted in time cannot express.
            default: return EvaluateWithoutCache(time);
        }
    }
    if (time < first)
    {
        switch (m_PreInfinity)
        {
            // The start has to be finite: an infinite one would make the time since the start
            // infinite, and infinity times a zero coefficient is NaN.
            case kCurveWrapClamp: SetConstantSegment(cache, time - kPreClampCacheReach, first, firstKey.value); return cache.d;
            case kCurveWrapRepeat: return EvaluateRepeat(time, RepeatTime(time, first, last - first), cache);
            default: return EvaluateWithoutCache(time);
        }
    }
    const CurveSamplePair pair = FindIndexForSampling(cache, time);
    CalculateCacheData(cache, pair.left, pair.right, 0.0f);
    return cache.EvaluateCubic(time);
}

// Ignores both wrap modes: outside the keys the end values hold. A time exactly on the last key
// goes through the pair search, which pairs that key with itself and so gives its value.
template<class T>
T AnimationCurveTpl<T>::EvaluateClampMiss(float time, Cache& cache)
{
    const size_t count = m_Curve.size();
    if (count == 1)
        return m_Curve[0].value;
    if (count == 0)
        return Traits<T>::Zero();
    const KeyType& firstKey = m_Curve.front();
    const KeyType& lastKey = m_Curve.back();
    if (time > lastKey.time)
        SetConstantSegment(cache, lastKey.time, kCurveInfinity, lastKey.value);
    else if (time < firstKey.time)
        SetConstantSegment(cache, time - kPreClampCacheReach, firstKey.time, firstKey.value);
    else
    {
        const CurveSamplePair pair = FindIndexForSampling(cache, time);
        CalculateCacheData(cache, pair.left, pair.right, 0.0f);
    }
    return cache.EvaluateCubic(time);
}

// Brings the time into the range of the keys and sums the Hermite form directly, writing to no
// cache. Modes other than clamp and ping-pong repeat.
template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float time) const
{
    const size_t count = m_Curve.size();
    if (count == 1)
        return m_Curve[0].value;
    if (count == 0)
        return Traits<T>::Zero();

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float range = last - first;
    float wrapped = time;
    if (time < first || time > last)
    {
        const bool before = time < first;
        const int32_t mode = before ? m_PreInfinity : m_PostInfinity;
        if (mode == kCurveWrapClamp)
            wrapped = before ? first : last;
        else if (mode == kCurveWrapPingPong)
        {
            // Ping-pong has a period of two ranges. With first 0 and range 2, time 3 gives phase 3
            // - 0 - 2 = 1 and wrapped 2 - 1 = 1 on the way back; time 5 gives phase 5 - 4 - 2 = -1
            // and again 1, on the way forward.
            const float offset = time - first;
            const float phase = offset - std::floor(offset / (2.0f * range)) * 2.0f * range - range;
            wrapped = range - std::fabs(phase) + first;
        }
        else
            wrapped = RepeatTime(time, first, range);
    }

    // The curve's own cache only lends its segment index as a hint.
    const CurveSamplePair pair = FindIndexForSampling(m_Cache, wrapped);
    const KeyType& leftKey = m_Curve[pair.left];
    const KeyType& rightKey = m_Curve[pair.right];
    const float dx = rightKey.time - leftKey.time;
    // dx is 0 when the pair is one key twice, as on the last key's time. With t = 0, h00 is 1 and
    // the other weights are 0, so that key's value comes out.
    const float t = dx != 0.0f ? (wrapped - leftKey.time) / dx : 0.0f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h11 = t3 - t2;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const bool anyStep = Traits<T>::kStepsAllComponents && IsStepInAnyComponent(leftKey, rightKey);

    T result;
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        const float p0 = Traits<T>::Component(leftKey.value, k);
        if (HoldsLeftValue(leftKey, rightKey, k, anyStep))
        {
            Traits<T>::Component(result, k) = p0;
            continue;
        }
        const float p1 = Traits<T>::Component(rightKey.value, k);
        // t runs from 0 to 1 over the segment, so slopes per time unit are multiplied by its
        // length.
        const float m0 = dx != 0.0f ? Traits<T>::Component(leftKey.outSlope, k) * dx : 0.0f;
        const float m1 = dx != 0.0f ? Traits<T>::Component(rightKey.inSlope, k) * dx : 0.0f;
        Traits<T>::Component(result, k) = h00 * p0 + h10 * m0 + h11 * m1 + h01 * p1;
    }
    return result;
}

template<class T>
void AnimationCurveTpl<T>::SetPreWrapMode(int32_t scriptWrapMode)
{
    // The cache goes as well, because it may hold a stretch built under the old mode, such as a
    // clamped one.
    m_PreInfinity = ScriptWrapModeToInternal(scriptWrapMode);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostWrapMode(int32_t scriptWrapMode)
{
    m_PostInfinity = ScriptWrapModeToInternal(scriptWrapMode);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(CurveWrapMode wrapMode)
{
    m_PreInfinity = wrapMode;
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(CurveWrapMode wrapMode)
{
    m_PostInfinity = wrapMode;
    InvalidateCache();
}

template<class T>
bool AnimationCurveTpl<T>::IsValidKeyIndex(int index, const char* operation) const
{
    if (index >= 0 && index < GetKeyCount())
        return true;
    MORIX_LOG_ERROR("AnimationCurve::%s: key index %d is outside the %d keys", operation, index, GetKeyCount());
    return false;
}

// Both sides of the key get the same slope, so the curve passes through it without a kink. An end
// key has one neighbour and takes the plain slope between the two; weight has no effect there.
template<class T>
void AnimationCurveTpl<T>::SmoothTangents(int index, float weight)
{
    const int count = GetKeyCount();
    if (count < 2 || !IsValidKeyIndex(index, "SmoothTangents"))
        return;
    KeyType* keys = m_Curve.data();
    KeyType& key = keys[index];
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        const float value = Traits<T>::Component(key.value, k);
        float slope;
        if (index == 0)
            slope = (Traits<T>::Component(keys[1].value, k) - value) / (keys[1].time - key.time);
        else if (index == count - 1)
            slope = (value - Traits<T>::Component(keys[index - 1].value, k)) / (key.time - keys[index - 1].time);
        else
        {
            const float left = GuardedQuotient(value - Traits<T>::Component(keys[index - 1].value, k), key.time - keys[index - 1].time);
            const float right = GuardedQuotient(Traits<T>::Component(keys[index + 1].value, k) - value, keys[index + 1].time - key.time);
            slope = WeightedSlope(left, right, weight);
        }
        Traits<T>::Component(key.inSlope, k) = slope;
        Traits<T>::Component(key.outSlope, k) = slope;
    }
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::RecalculateAllSplineSlopes()
{
    for (int i = 0; i < GetKeyCount(); ++i)
        RecalculateSplineSlope(i);
}

// Treats the last key as the first one seen a loop later, so both ends share their neighbours: of
// 5 keys, key 0 and key 4 both use keys 3 and 1.
template<class T>
void AnimationCurveTpl<T>::RecalculateSplineSlopeLoop(int index, float weight)
{
    const int count = GetKeyCount();
    if (count < 2 || !IsValidKeyIndex(index, "RecalculateSplineSlopeLoop"))
        return;
    KeyType* keys = m_Curve.data();
    KeyType& key = keys[index];
    const KeyType& previous = keys[index == 0 ? count - 2 : index - 1];
    const KeyType& next = keys[index == count - 1 ? 1 : index + 1];
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        const float value = Traits<T>::Component(key.value, k);
        const float left = GuardedQuotient(value - Traits<T>::Component(previous.value, k), key.time - previous.time);
        const float right = GuardedQuotient(Traits<T>::Component(next.value, k) - value, next.time - key.time);
        const float slope = WeightedSlope(left, right, weight);
        Traits<T>::Component(key.inSlope, k) = slope;
        Traits<T>::Component(key.outSlope, k) = slope;
    }
    InvalidateCache();
}

// The neighbours' slopes depend on the new key as well, so up to three keys are recalculated. A
// key refused because its time is taken changes no slope.
template<class T>
int AnimationCurveTpl<T>::AddKeyAutoSmooth(float time, const T& value)
{
    const int index = AddKey(KeyType(time, value));
    if (index == -1)
        return -1;
    if (index > 0)
        RecalculateSplineSlope(index - 1);
    if (GetKeyCount() >= 2)
        RecalculateSplineSlope(index);
    if (index + 1 < GetKeyCount())
        RecalculateSplineSlope(index + 1);
    return index;
}

// Closes a loop by repeating the first key's value at the given time, then smooths the first and
// last keys across the seam. The new key is built as a local copy before the insertion, which can
// move the stored keys.
template<class T>
void AnimationCurveTpl<T>::AddLoopKey(float time)
{
    if (!HasValidRange())
        return;
    KeyType key(time, m_Curve.front().value);
    key.inSlope = m_Curve.front().outSlope;
    key.outSlope = m_Curve.front().outSlope;
    AddKey(key);
    RecalculateSplineSlopeLoop(0, 0.0f);
    RecalculateSplineSlopeLoop(GetKeyCount() - 1, 0.0f);
}

template<class T>
void AnimationCurveTpl<T>::EnsureLastKeyContinuity() requires std::is_same_v<T, Quaternionf>
{
    // clang 14 instantiates constrained members for every T of an explicit instantiation.
    if constexpr (std::is_same_v<T, Quaternionf>)
    {
        const int count = GetKeyCount();
        if (count <= 1)
            return;
        KeyType& lastKey = m_Curve[count - 1];
        // q and -q are the same rotation, but the components are interpolated one by one. With a
        // negative dot product they would travel the long way round, so the last key is negated
        // before its slopes are computed.
        if (Dot(m_Curve[count - 2].value, lastKey.value) < 0.0f)
            lastKey.value = -lastKey.value;
        RecalculateSplineSlopeLoop(count - 1, 0.0f);
    }
}

// The key is replaced in place while its new time stays strictly between its neighbours; otherwise
// it is removed and added again, and its index can change. With times 0, 1, 2, 3, moving key 1 to
// 2.5 returns index 2, while moving it to 2 returns -1 and puts the old key back.
template<class T>
int AnimationCurveTpl<T>::MoveKey(int index, const KeyType& key)
{
    if (!IsValidKeyIndex(index, "MoveKey"))
        return -1;
    const int count = GetKeyCount();
    const bool afterPrevious = index == 0 || m_Curve[index - 1].time < key.time;
    const bool beforeNext = index + 1 >= count || m_Curve[index + 1].time > key.time;
    if (afterPrevious && beforeNext)
    {
        m_Curve[index] = key;
        InvalidateCache();
        return index;
    }
    const KeyType original = m_Curve[index];
    RemoveKeys(index, index + 1);
    const int newIndex = AddKey(key);
    // A refused move must not cost the key.
    if (newIndex == -1)
        m_Curve.insert(m_Curve.begin() + index, original);
    return newIndex;
}

template<class T>
int AnimationCurveTpl<T>::MoveKeyFromScript(int index, const KeyType& key)
{
    if (!IsValidKeyIndex(index, "MoveKeyFromScript"))
        return -1;
    const KeyType original = m_Curve[index];
    // The key comes out first, so that the search below compares the new time with the other keys
    // only.
    RemoveKeys(index, index + 1);

    KeyType moved = key;
    const int count = GetKeyCount();
    const int segment = FindIndex(key.time);
    if (segment >= 0)
    {
        const int lastIndex = count - 1;
        // The keys around the found segment and the last key are checked; -1 marks a missing
        // neighbour. Within kSlopeTimeEpsilon of one of them the old time is kept, while the new
        // value and slopes still go in: a key at 1 moved to 2.000005 beside a key at 2 stays at 1.
        const int candidates[4] = {segment > 0 ? segment - 1 : -1, segment, segment + 1 < count ? segment + 1 : -1, lastIndex};
        for (int candidate : candidates)
        {
            if (candidate < 0)
                continue;
            if (candidate > lastIndex)
                candidate = lastIndex;
            if (std::fabs(key.time - m_Curve[candidate].time) <= kSlopeTimeEpsilon)
            {
                moved.time = original.time;
                break;
            }
        }
    }
    int newIndex = AddKey(moved);
    // A move onto the exact time of an end key keeps the old time, as inside the range.
    if (newIndex == -1 && moved.time != original.time)
    {
        moved.time = original.time;
        newIndex = AddKey(moved);
    }
    if (newIndex == -1)
        m_Curve.insert(m_Curve.begin() + index, original);
    return newIndex;
}

// Only the two slopes facing this segment are set, so the segments on either side keep theirs.
// Values 1 and 4 at times 0 and 2 give (1 - 4) / (0 - 2) = 1.5.
template<class T>
void AnimationCurveTpl<T>::SetLinearSegment(int index)
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    if (index < 0 || index > count - 2)
    {
        MORIX_LOG_ERROR("AnimationCurve::SetLinearSegment: segment %d is outside the %d keys", index, count);
        return;
    }
    KeyType& left = m_Curve[index];
    KeyType& right = m_Curve[index + 1];
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        const float slope = (Traits<T>::Component(left.value, k) - Traits<T>::Component(right.value, k)) / (left.time - right.time);
        Traits<T>::Component(left.outSlope, k) = slope;
        Traits<T>::Component(right.inSlope, k) = slope;
    }
}

template<class T>
void AnimationCurveTpl<T>::SetLinear()
{
    for (int i = 0; i + 1 < GetKeyCount(); ++i)
        SetLinearSegment(i);
}

// Picks slopes that limit overshoot: flat at the end keys and wherever the two sides do not rise
// or fall together, otherwise the slope between the two neighbours, lowered as the key's value
// nears one of theirs. bias moves the split of the total rise at which the full slope applies.
template<class T>
void AnimationCurveTpl<T>::SetClampedAutoTangent(int index, float bias)
{
    const int count = GetKeyCount();
    if (count < 2 || !IsValidKeyIndex(index, "SetClampedAutoTangent"))
        return;
    KeyType& key = m_Curve[index];
    if (index == 0 || index == count - 1)
    {
        key.inSlope = Traits<T>::Zero();
        key.outSlope = Traits<T>::Zero();
        InvalidateCache();
        return;
    }
    const KeyType& previous = m_Curve[index - 1];
    const KeyType& next = m_Curve[index + 1];
    for (int k = 0; k < Traits<T>::kComponentCount; ++k)
    {
        const float value = Traits<T>::Component(key.value, k);
        const float dy1 = value - Traits<T>::Component(previous.value, k);
        const float dy2 = Traits<T>::Component(next.value, k) - value;
        const float left = GuardedQuotient(dy1, key.time - previous.time);
        const float right = GuardedQuotient(dy2, next.time - key.time);
        const float rise = dy1 + dy2;
        const float average = GuardedQuotient(rise, next.time - previous.time);
        // Values 0, 3, 4 at times 0, 1, 2 with bias 0: rise 4, average 2, both shares 2, excess (3
        // - 2) / 2 = 0.5, slope 1. Values 0, 1, 4 take the next branch and give 2 * 1 / 2 = 1.
        const float leftShare = (1.0f + bias) / 2.0f * rise;
        const float rightShare = (1.0f - bias) / 2.0f * rise;
        float slope;
        if (!((left > 0.0f && right > 0.0f) || (left < 0.0f && right < 0.0f)))
            slope = 0.0f;
        else if (std::fabs(dy1) >= std::fabs(leftShare))
        {
            const float excess = std::fabs(rightShare) > kSlopeTimeEpsilon ? (dy1 - leftShare) / rightShare : 0.0f;
            slope = average * (1.0f - excess);
        }
        else if (std::fabs(rightShare) > std::fabs(dy1))
            slope = std::fabs(rightShare) > kSlopeTimeEpsilon ? average * dy1 / rightShare : 0.0f;
        else
            slope = average;
        Traits<T>::Component(key.inSlope, k) = slope;
        Traits<T>::Component(key.outSlope, k) = slope;
    }
    InvalidateCache();
}

// Slopes are value per time, so they scale with the values; left as they were, they would change
// the shape between the keys.
template<class T>
void AnimationCurveTpl<T>::ScaleValues(float factor)
{
    for (KeyType& key : m_Curve)
    {
        for (int k = 0; k < Traits<T>::kComponentCount; ++k)
        {
            Traits<T>::Component(key.value, k) *= factor;
            Traits<T>::Component(key.inSlope, k) *= factor;
            Traits<T>::Component(key.outSlope, k) *= factor;
        }
    }
    InvalidateCache();
}

// A common shift changes no difference between keys, so the slopes stay as they are.
template<class T>
void AnimationCurveTpl<T>::OffsetValues(const T& offset)
{
    for (KeyType& key : m_Curve)
    {
        for (int k = 0; k < Traits<T>::kComponentCount; ++k)
            Traits<T>::Component(key.value, k) += Traits<T>::Component(offset, k);
    }
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    for (KeyType& key : m_Curve)
    {
        // Stretching time flattens the curve, so the slopes are divided: with factor 2, a slope of
        // 4 becomes 2.
        key.time *= factor;
        for (int k = 0; k < Traits<T>::kComponentCount; ++k)
        {
            Traits<T>::Component(key.inSlope, k) /= factor;
            Traits<T>::Component(key.outSlope, k) /= factor;
        }
    }
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::OffsetTime(float offset)
{
    for (KeyType& key : m_Curve)
        key.time += offset;
    InvalidateCache();
}

// The member templates are defined in this source file, so a curve of another value type needs its
// own instantiation here to link.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
} // namespace morix
