#pragma once
// Keyframes and animation curves: a time-sorted list of keys joined by cubic Hermite
// segments, one design for float, Vector3f and Quaternionf values.
//
// Evaluation keeps the coefficients of the last segment it used in a SegmentCache, so that
// steadily advancing times cost one range test and one cubic. Evaluate and EvaluateClamp
// write that cache (the curve's own one unless the caller passes another), so a curve is
// evaluated by one thread at a time unless every thread passes a cache of its own; edits
// and evaluations of one curve are never concurrent. Nothing here locks or allocates while
// evaluating.
//
// Every change of keys or wrap modes invalidates both caches, except RemoveInvalidKeys,
// SetLinearSegment, SetLinear and writes through GetKey: their callers call
// InvalidateCache afterwards. A cache the caller keeps for a curve is the caller's to
// invalidate when that curve changes.
//
// Slopes of +infinity make steps: a segment whose left key leaves with +infinity or whose
// right key arrives with +infinity holds the left key's value (per component for Vector3f,
// all four components together for Quaternionf).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/TransferMetaFlags.h"

namespace morix
{
// Component access shared by the three value kinds.
template<class T>
struct CurveValueTraits;

template<>
struct CurveValueTraits<float>
{
    static constexpr int kComponentCount = 1;
    static constexpr bool kStepsAllComponents = false;
    static float& Component(float& value, int) { return value; }
    static float Component(const float& value, int) { return value; }
    static float Zero() { return 0.0f; }
};

template<>
struct CurveValueTraits<Vector3f>
{
    static constexpr int kComponentCount = 3;
    static constexpr bool kStepsAllComponents = false;
    static float& Component(Vector3f& value, int index) { return value[index]; }
    static float Component(const Vector3f& value, int index) { return value[index]; }
    static Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};

template<>
struct CurveValueTraits<Quaternionf>
{
    static constexpr int kComponentCount = 4;
    // A rotation cannot hold some components and move others.
    static constexpr bool kStepsAllComponents = true;
    static float& Component(Quaternionf& value, int index) { return value[index]; }
    static float Component(const Quaternionf& value, int index) { return value[index]; }
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};

template<class T>
inline constexpr int CurveComponentCount = CurveValueTraits<T>::kComponentCount;

// A slope greater than the largest finite float (that is, +infinity) marks a step.
inline bool IsStepSlope(float slope) { return slope > std::numeric_limits<float>::max(); }

// Internal wrap modes as stored in files.
enum CurveWrapMode : int32_t
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2,
    // What a script stores with its wrap value 0: evaluates like repeat, always uncached.
    kCurveWrapDefault = 3,
};

// Scripts number wrap modes their own way; both conversions map unknown values to clamp.
int32_t ScriptWrapModeToInternal(int32_t scriptWrapMode);
int32_t InternalWrapModeToScript(int32_t internalWrapMode);

template<class T>
struct KeyframeTpl
{
    static constexpr const char* kTypeName = "Keyframe";
    // The stream holds a key's floats in member order: binary reads take a key array whole.
    static constexpr bool kStoredAsFloats = true;
    static constexpr size_t kMinimumStoredBytes = sizeof(float) + 3 * sizeof(T);

    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl()
        : time(0.0f)
        , value(CurveValueTraits<T>::Zero())
        , inSlope(CurveValueTraits<T>::Zero())
        , outSlope(CurveValueTraits<T>::Zero())
    {
    }
    // Both slopes zero.
    KeyframeTpl(float keyTime, const T& keyValue)
        : time(keyTime)
        , value(keyValue)
        , inSlope(CurveValueTraits<T>::Zero())
        , outSlope(CurveValueTraits<T>::Zero())
    {
    }

    static constexpr int kVersion = 2;
    // Vector and rotation values are shown in flow style, like every stored vector.
    static constexpr TransferMetaFlags kValueFlags = std::is_same_v<T, float> ? kMetaFlagNone : kMetaFlagVectorField;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (requires { transfer.SetVersion(kVersion); })
            transfer.SetVersion(kVersion);
        transfer.Transfer(time, "time");
        TransferValue(transfer, value, "value");
        TransferValue(transfer, inSlope, "inSlope");
        TransferValue(transfer, outSlope, "outSlope");
    }

private:
    template<class TransferFunction>
    static void TransferValue(TransferFunction& transfer, T& data, const char* name)
    {
        // Transfers that take no flags (plain visitors) get the value alone.
        if constexpr (requires { transfer.Transfer(data, name, kValueFlags); })
            transfer.Transfer(data, name, kValueFlags);
        else
            transfer.Transfer(data, name);
    }
};

using Keyframe = KeyframeTpl<float>;
static_assert(sizeof(KeyframeTpl<float>) == 16, "a float key is its four floats");
using KeyframeVector3 = KeyframeTpl<Vector3f>;
using KeyframeQuaternion = KeyframeTpl<Quaternionf>;
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40 && sizeof(KeyframeTpl<Quaternionf>) == 52, "vector and rotation keys are their floats");

// Script-side keys share this layout, so key arrays pass between the sides byte for byte.
static_assert(sizeof(Keyframe) == 16 && offsetof(Keyframe, value) == 4 && offsetof(Keyframe, inSlope) == 8 &&
              offsetof(Keyframe, outSlope) == 12);

// One cached segment: for startTime <= time < endTime the value is the cubic
// ((a*u + b)*u + c)*u + d with u = time - startTime, per component.
template<class T>
struct SegmentCache
{
    int32_t segmentIndex;
    float startTime;
    float endTime;
    T a;
    T b;
    T c;
    T d;

    SegmentCache()
        : segmentIndex(0)
        , startTime(std::numeric_limits<float>::infinity())
        , endTime(0.0f)
        , a(CurveValueTraits<T>::Zero())
        , b(CurveValueTraits<T>::Zero())
        , c(CurveValueTraits<T>::Zero())
        , d(CurveValueTraits<T>::Zero())
    {
    }

    // No time hits an invalidated cache: endTime never exceeds +infinity.
    void Invalidate()
    {
        segmentIndex = 0;
        startTime = std::numeric_limits<float>::infinity();
    }
    bool Contains(float time) const { return startTime <= time && time < endTime; }
    T EvaluateCubic(float time) const
    {
        const float u = time - startTime;
        using Traits = CurveValueTraits<T>;
        T result;
        for (int k = 0; k < Traits::kComponentCount; ++k)
        {
            Traits::Component(result, k) =
                ((Traits::Component(a, k) * u + Traits::Component(b, k)) * u + Traits::Component(c, k)) * u + Traits::Component(d, k);
        }
        return result;
    }
};

// Left and right key of the segment that sampling at a time uses.
struct CurveSamplePair
{
    int32_t left;
    int32_t right;
};

// A curve belongs to one thread at a time; see the opening comment for the caches.
template<class T>
class AnimationCurveTpl
{
public:
    static constexpr const char* kTypeName = "AnimationCurve";

    using Value = T;
    using KeyType = KeyframeTpl<T>;
    using Cache = SegmentCache<T>;
    using KeyArray = dynamic_array<KeyType>;

    // The owner names the label of the keys; curves made for scripts use kMemDynamicArray.
    explicit AnimationCurveTpl(MemoryLabel label = kMemDynamicArray);

    // Keys.
    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const KeyType& GetKey(int index) const { return m_Curve[index]; }
    // Writes through this reference leave the caches to the caller (InvalidateCache).
    KeyType& GetKey(int index) { return m_Curve[index]; }
    const KeyArray& GetKeys() const { return m_Curve; }
    // Replaces the keys as they come (no sorting, no removal of invalid keys); invalidates.
    void Assign(const KeyType* first, const KeyType* last);
    // New keys are zero; invalidates.
    void ResizeKeys(int count);
    // Room for that many keys without another allocation; the keys stay as they are.
    void ReserveKeys(int count)
    {
        if (count > 0)
            m_Curve.reserve(static_cast<size_t>(count));
    }

    // (first key time, last key time); an empty curve gives (+infinity, -infinity).
    std::pair<float, float> GetRange() const;
    // False for an empty curve or one whose first or last key time is infinite or NaN.
    bool HasValidRange() const;

    void InvalidateCache();
    // Sorted insertion; -1 (keys unchanged) when a key has the same time. Invalidates.
    int AddKey(const KeyType& key);
    // Removes the keys in [first, last); bad positions are logged and remove nothing.
    // Invalidates.
    void RemoveKeys(int first, int last);
    // Removes keys whose time or value holds an infinity or NaN; keeps the caches.
    void RemoveInvalidKeys();

    // Segment i with key i time < time <= key i+1 time, or -1 at or outside the range.
    int FindIndex(float time) const;
    // The same search with the cache's segment as a hint; never below 0 (check the range
    // first). Reads only the cache's index.
    int FindIndexCached(const Cache& cache, float time) const;
    // The keys that sampling at time uses: a time equal to a key time starts the segment
    // there. Reads only the cache's index. Requires keys.
    CurveSamplePair FindIndexForSampling(const Cache& cache, float time) const;
    // Fills the cache with the segment from key left to key right, shifted by timeOffset.
    void CalculateCacheData(Cache& cache, int left, int right, float timeOffset) const;

    // Wraps by the wrap modes; refills the given cache (or the curve's own) on a miss.
    T Evaluate(float time, Cache* cache = nullptr)
    {
        Cache& used = cache != nullptr ? *cache : m_Cache;
        if (m_Curve.size() != 1 && used.Contains(time)) [[likely]]
            return used.EvaluateCubic(time);
        return EvaluateMiss(time, used);
    }
    // Holds the end values on both sides; uses the clamp cache unless given one.
    T EvaluateClamp(float time, Cache* cache = nullptr)
    {
        Cache& used = cache != nullptr ? *cache : m_ClampCache;
        if (m_Curve.size() != 1 && used.Contains(time)) [[likely]]
            return used.EvaluateCubic(time);
        return EvaluateClampMiss(time, used);
    }
    // Wraps; reads the curve's cache index as a search hint and writes nothing. Needs two
    // or more keys (fewer give the only key's value or zero).
    T EvaluateWithoutCache(float time) const;

    // Wrap modes in script numbering; the setters invalidate.
    void SetPreWrapMode(int32_t scriptWrapMode);
    void SetPostWrapMode(int32_t scriptWrapMode);
    int32_t GetPreWrapMode() const { return InternalWrapModeToScript(m_PreInfinity); }
    int32_t GetPostWrapMode() const { return InternalWrapModeToScript(m_PostInfinity); }
    // Internal values (CurveWrapMode), as files hold them; the setters invalidate.
    int32_t GetPreInfinity() const { return m_PreInfinity; }
    int32_t GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(CurveWrapMode wrapMode);
    void SetPostInfinity(CurveWrapMode wrapMode);

    int32_t GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int32_t rotationOrder) { m_RotationOrder = rotationOrder; }

    // Key editing and tangents, per value component. Operations taking a key index log a
    // bad index and change nothing.
    //
    // One-sided quotients at the ends (unguarded: equal end times give an infinite or NaN
    // slope), inside (1 + weight)/2 of the left quotient plus (1 - weight)/2 of the right
    // one, each 0 over a time step of 1e-5 or less. Sets both slopes; invalidates.
    void SmoothTangents(int index, float weight);
    void RecalculateSplineSlope(int index) { SmoothTangents(index, 0.0f); }
    void RecalculateAllSplineSlopes();
    // As SmoothTangents for curves whose last key repeats the first: the neighbours of the
    // ends are keys 1 and n-2. Invalidates.
    void RecalculateSplineSlopeLoop(int index, float weight);
    // AddKey of (time, value) with spline slopes on the new key and its neighbours.
    int AddKeyAutoSmooth(float time, const T& value);
    // A key with the first key's value at time, then loop slopes on both ends.
    void AddLoopKey(float time);
    // Replaces key index, re-inserting it when the new time leaves its neighbours' span.
    // A move onto another key's time is refused with -1 and leaves the keys as they were.
    int MoveKey(int index, const KeyType& key);
    // As scripts move keys: a move onto (or within 1e-5 of) an occupied time keeps the old
    // time and takes only value and slopes. -1, keys unchanged, when that is impossible.
    int MoveKeyFromScript(int index, const KeyType& key);
    // Slopes of the straight line from key index to the next; no invalidation.
    void SetLinearSegment(int index);
    void SetLinear();
    // Clamped automatic tangent (no overshoot); bias shares the rise between the sides.
    // Invalidates.
    void SetClampedAutoTangent(int index, float bias);
    void ScaleValues(float factor);
    void OffsetValues(const T& offset);
    void ScaleTime(float factor);
    void OffsetTime(float offset);

    // Quaternion curves only: flips the last key's sign when it opposes the one before,
    // then loop slopes on the last key.
    void EnsureLastKeyContinuity() requires std::is_same_v<T, Quaternionf>;

    // The caches are not serialized; after a read both are invalidated. A read neither sorts
    // nor cleans the keys.
    static constexpr int kVersion = 2;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (requires { transfer.SetVersion(kVersion); })
            transfer.SetVersion(kVersion);
        transfer.Transfer(m_Curve, "m_Curve");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(m_RotationOrder, "m_RotationOrder");
        // A transfer that cannot say whether it reads is taken as a read.
        if constexpr (requires { transfer.IsReading(); })
        {
            if (transfer.IsReading())
                InvalidateCache();
        }
        else
            InvalidateCache();
    }

private:
    T EvaluateMiss(float time, Cache& cache);
    T EvaluateClampMiss(float time, Cache& cache);
    // Repeat wrap for the cached path: the cache covers the segment in this repetition.
    T EvaluateRepeat(float time, float wrappedTime, Cache& cache) const;
    void SetConstantSegment(Cache& cache, float startTime, float endTime, const T& value) const;
    bool IsValidKeyIndex(int index, const char* operation) const;
    // The cache's segment index when it names a key of this curve, else -1.
    int HintIndex(const Cache& cache) const;

    Cache m_Cache;
    Cache m_ClampCache;
    KeyArray m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

using AnimationCurve = AnimationCurveTpl<float>;
using AnimationCurveVector3 = AnimationCurveTpl<Vector3f>;
using AnimationCurveQuaternion = AnimationCurveTpl<Quaternionf>;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
} // namespace morix
