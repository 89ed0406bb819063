/*
 * Pins down how scalar, vector and quaternion curves sample, cache, edit and convert their keys.
 * Most tests build a curve through Key and MakeCurve, call one operation and compare with
 * hand-worked numbers, with a double-precision reference, or with a fresh curve that has no cached
 * state. Sampling is checked along three paths: Evaluate, which follows the wrap modes,
 * EvaluateClamp, which ignores them, and EvaluateWithoutCache. Caches are the state that links the
 * tests: edits and reading transfers are made after a sample has filled them, so a stale segment
 * would show as a wrong value. Refused edits are checked by return value or captured log records,
 * together with the keys left behind.
 */
#include "Foundation/Math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Slopes default to zero, so two plain keys give a smooth step between their values, not a
// straight line: from 0 to 1 the curve passes 0.15625 at a quarter of the way and 0.5 at the
// middle.
Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// The wrap modes are plain integers so that tests can loop over 0 to 3; the casts below turn them
// into the enum. Keys must come in the order the test wants.
AnimationCurve MakeCurve(const std::vector<Keyframe>& keys, int32_t preInfinity = kCurveWrapClamp, int32_t postInfinity = kCurveWrapClamp)
{
    AnimationCurve curve;
    // Assign takes the keys as they are, unlike AddKey, which sorts by time and refuses
    // duplicates. Tests below rely on this to build curves with NaN, infinite or equal key times.
    curve.Assign(keys.data(), keys.data() + keys.size());
    curve.SetPreInfinity(static_cast<CurveWrapMode>(preInfinity));
    curve.SetPostInfinity(static_cast<CurveWrapMode>(postInfinity));
    return curve;
}

std::vector<float> Times(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}

// Independent reference: the wrap rules on the time axis, then the Hermite segment that
// starts at the last key not after the time, all in double precision.
double ReferenceWrap(const std::vector<Keyframe>& keys, int32_t pre, int32_t post, double time)
{
    const double first = keys.front().time;
    const double last = keys.back().time;
    const double range = last - first;
    // Both end times count as inside and stay unchanged, so the reference gives the last key's
    // value at the last key even in the repeat modes. The cached repeat path gives the first value
    // there, which is why comparisons at period boundaries need care.
    if (time >= first && time <= last)
        return time;
    const int32_t mode = time < first ? pre : post;
    if (mode == kCurveWrapClamp)
        return time < first ? first : last;
    // Ping-pong has a period of twice the range, one pass forward and one back. For keys from 0.5
    // to 3.5, time 4.5 has phase 4 in both modes' terms: repeat takes it modulo 3 and lands on
    // 1.5, ping-pong keeps 4 and mirrors it below to 2, landing on 2.5. Modes other than clamp and
    // ping-pong are treated as repeat.
    double phase = std::fmod(time - first, mode == kCurveWrapPingPong ? 2.0 * range : range);
    // std::fmod keeps the sign of its first argument, so times before the first key give a
    // negative phase. With a range of 3, time -2.4 gives -2.9, and adding one period makes it 0.1,
    // which is time 0.6.
    if (phase < 0.0)
        phase += mode == kCurveWrapPingPong ? 2.0 * range : range;
    if (mode == kCurveWrapPingPong && phase > range)
        phase = 2.0 * range - phase;
    return first + phase;
}

// Expects a time already wrapped into the key range; a time before the first key would be
// extrapolated from the first segment.
double ReferenceHermite(const std::vector<Keyframe>& keys, double time)
{
    size_t left = 0;
    // The comparison includes equality, so a key whose time equals the sample starts the segment
    // and the result there is that key's own value.
    while (left + 1 < keys.size() && keys[left + 1].time <= time)
        ++left;
    // At the last key, or with a single key, there is no right neighbour to read, so the value is
    // returned directly.
    if (left + 1 == keys.size())
        return keys[left].value;
    const Keyframe& l = keys[left];
    const Keyframe& r = keys[left + 1];
    // Slopes are per unit of time while t runs from 0 to 1 over the segment, so both slope terms
    // below are multiplied by dx. Leaving that out would go unnoticed on segments of length 1.
    const double dx = double(r.time) - double(l.time);
    const double t = (time - l.time) / dx;
    const double h00 = (1.0 + 2.0 * t) * (1.0 - t) * (1.0 - t);
    const double h10 = t * (1.0 - t) * (1.0 - t);
    const double h11 = t * t * (t - 1.0);
    const double h01 = t * t * (3.0 - 2.0 * t);
    return h00 * l.value + h10 * dx * l.outSlope + h11 * dx * r.inSlope + h01 * r.value;
}

// Uneven spacing and different in and out slopes, so a swapped slope or segment shows.
const std::vector<Keyframe> kSmoothKeys = {
    Key(0.5f, 1.0f, 0.3f, -1.5f),
    Key(1.25f, -2.0f, 0.8f, 0.2f),
    Key(2.0f, 0.5f, 2.5f, 1.0f),
    Key(3.5f, 3.0f, -0.7f, 4.0f),
};

// Stands in for a serializer and records the field names in visiting order, a parent before its
// children. With reading set it also overwrites scalar fields called "value", which simulates
// loading new data into an existing curve.
struct RecordingTransfer
{
    std::vector<std::string> names;
    bool reading = false;
    // Written only into float fields named "value", so key times and slopes survive a simulated
    // read and the curve stays ordered.
    float valueOnRead = 0.0f;

    bool IsReading() const { return reading; }
    void Transfer(float& field, const char* name)
    {
        names.push_back(name);
        if (reading && std::string(name) == "value")
            field = valueOnRead;
    }
    // Only the name is recorded; the wrap modes and rotation order keep their values even when
    // reading.
    void Transfer(int32_t&, const char* name) { names.push_back(name); }
    // More specialised than the general template below, so arrays are chosen here. The array name
    // comes first, then "data" once for each element, followed by that element's own fields.
    template<class U>
    void Transfer(dynamic_array<U>& array, const char* name)
    {
        names.push_back(name);
        for (U& element : array)
            Transfer(element, "data");
    }
    // Takes field types without an overload of their own, such as keyframes and vectors, and
    // descends by handing itself to their Transfer. This is how a vector value turns into "value",
    // "x", "y", "z".
    template<class U>
    void Transfer(U& field, const char* name)
    {
        names.push_back(name);
        field.Transfer(*this);
    }
};

TEST(AnimationCurve, NewCurveHasNoKeysClampModesAndZxyOrder)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.GetPreInfinity(), kCurveWrapClamp);
    EXPECT_EQ(curve.GetPostInfinity(), kCurveWrapClamp);
    EXPECT_EQ(curve.GetRotationOrder(), 4);
    // Without keys the range is inverted, +infinity to -infinity, so its start lies after its end.
    EXPECT_EQ(curve.GetRange().first, kInf);
    EXPECT_EQ(curve.GetRange().second, -kInf);
    EXPECT_EQ(curve.FindIndex(0.0f), -1);
    EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(curve.EvaluateClamp(0.5f), 0.0f);
    EXPECT_EQ(curve.GetKeys().GetLabel(), kMemDynamicArray);

    // The label given to the constructor must reach the key array; the default one was checked
    // above.
    AnimationCurveQuaternion rotations(kMemAnimation);
    EXPECT_EQ(rotations.GetKeys().GetLabel(), kMemAnimation);
    // An empty quaternion curve gives all zeros, not the identity rotation, so callers can't use
    // the result as a rotation without checking for keys.
    const Quaternionf zero = rotations.Evaluate(1.0f);
    EXPECT_EQ(zero, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));

    const KeyframeVector3 key(2.0f, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(key.inSlope, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(key.outSlope, Vector3f(0.0f, 0.0f, 0.0f));
    const KeyframeQuaternion rotationKey;
    EXPECT_EQ(rotationKey.inSlope, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
}

// The names and their order are the serialized layout, so renaming or moving a field has to fail
// here. One key per curve is enough to show the nesting.
TEST(AnimationCurve, TransferWritesFieldNamesInOrder)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 1.0f)});
    RecordingTransfer transfer;
    curve.Transfer(transfer);
    const std::vector<std::string> expected = {"m_Curve",  "data",          "time",           "value",          "inSlope",
                                               "outSlope", "m_PreInfinity", "m_PostInfinity", "m_RotationOrder"};
    EXPECT_EQ(transfer.names, expected);

    AnimationCurveVector3 positions;
    positions.AddKey(KeyframeVector3(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
    RecordingTransfer vectorTransfer;
    positions.Transfer(vectorTransfer);
    const std::vector<std::string> vectorExpected = {
        "m_Curve", "data",          "time",           "value",          "x", "y", "z", "inSlope", "x", "y", "z", "outSlope", "x", "y",
        "z",       "m_PreInfinity", "m_PostInfinity", "m_RotationOrder"};
    EXPECT_EQ(vectorTransfer.names, vectorExpected);
    EXPECT_STREQ(AnimationCurve::kTypeName, "AnimationCurve");
    EXPECT_STREQ(Keyframe::kTypeName, "Keyframe");
}

TEST(AnimationCurve, ReadingTransferInvalidatesTheCaches)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f)});
    // These two samples fill the cached state of both paths before the read. Without them the
    // later checks would pass even if a reading transfer left the caches alone.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(curve.EvaluateClamp(0.5f), 0.5f);
    RecordingTransfer transfer;
    transfer.reading = true;
    transfer.valueOnRead = 7.0f;
    curve.Transfer(transfer);
    // Both key values are now 7 and the slopes are zero, so the segment is constant. A surviving
    // cached segment would still give 0.5.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 7.0f);
    EXPECT_FLOAT_EQ(curve.EvaluateClamp(0.5f), 7.0f);
}

// Reads the keyframe as raw memory: four packed floats in the order time, value, inSlope,
// outSlope. An added, reordered or padded field breaks either the size assertion or one of the
// comparisons.
TEST(AnimationCurve, KeyframeHasTheScriptLayout)
{
    const Keyframe key = Key(1.0f, 2.0f, 3.0f, 4.0f);
    float words[4];
    static_assert(sizeof(words) == sizeof(Keyframe));
    // memcpy reads the object's bytes without the aliasing problem a pointer cast to float would
    // bring.
    std::memcpy(words, &key, sizeof(words));
    EXPECT_EQ(words[0], 1.0f);
    EXPECT_EQ(words[1], 2.0f);
    EXPECT_EQ(words[2], 3.0f);
    EXPECT_EQ(words[3], 4.0f);
}

TEST(AnimationCurve, EvaluateMatchesHermiteReferenceInEveryWrapMode)
{
    const float range = kSmoothKeys.back().time - kSmoothKeys.front().time;
    for (int32_t pre = 0; pre <= 3; ++pre)
    {
        for (int32_t post = 0; post <= 3; ++post)
        {
            // Two curves with the same keys keep Evaluate and EvaluateClamp from sharing any
            // state, so each path works from its own sampling history.
            AnimationCurve cached = MakeCurve(kSmoothKeys, pre, post);
            AnimationCurve clamped = MakeCurve(kSmoothKeys, pre, post);
            for (int step = 0; step <= 60; ++step)
            {
                // Samples run from -6 to 10.2 while the keys span 0.5 to 3.5, so more than two
                // periods are covered on each side.
                const float time = -6.0f + 0.27f * float(step);
                // Repeat jumps from the last value to the first at each period boundary.
                const double periods = (double(time) - kSmoothKeys.front().time) / range;
                if (std::fabs(periods - std::round(periods)) < 1e-3)
                    continue;
                const double expected = ReferenceHermite(kSmoothKeys, ReferenceWrap(kSmoothKeys, pre, post, time));
                SCOPED_TRACE(testing::Message() << "pre " << pre << " post " << post << " time " << time);
                EXPECT_NEAR(cached.Evaluate(time), expected, 2e-4);
                EXPECT_NEAR(cached.EvaluateWithoutCache(time), expected, 2e-4);
                // Mode 2 is clamp. EvaluateClamp is held to it on both sides whatever pre and post
                // are, so it must ignore the stored wrap modes.
                const double clampExpected = ReferenceHermite(kSmoothKeys, ReferenceWrap(kSmoothKeys, 2, 2, time));
                EXPECT_NEAR(clamped.EvaluateClamp(time), clampExpected, 2e-4);
            }
        }
    }
}

// Evaluate leaves out the last key inside the loop because its result there depends on the wrap
// mode. The other two paths give the last key's own value in every mode and are checked for it.
TEST(AnimationCurve, EvaluateAtKeysGivesKeyValues)
{
    for (int32_t mode = 0; mode <= 3; ++mode)
    {
        AnimationCurve curve = MakeCurve(kSmoothKeys, mode, mode);
        for (size_t i = 0; i + 1 < kSmoothKeys.size(); ++i)
        {
            EXPECT_NEAR(curve.Evaluate(kSmoothKeys[i].time), kSmoothKeys[i].value, 1e-5) << "mode " << mode << " key " << i;
            EXPECT_NEAR(curve.EvaluateWithoutCache(kSmoothKeys[i].time), kSmoothKeys[i].value, 1e-5);
            EXPECT_NEAR(curve.EvaluateClamp(kSmoothKeys[i].time), kSmoothKeys[i].value, 1e-5);
        }
        EXPECT_NEAR(curve.EvaluateClamp(kSmoothKeys.back().time), kSmoothKeys.back().value, 1e-5);
        EXPECT_NEAR(curve.EvaluateWithoutCache(kSmoothKeys.back().time), kSmoothKeys.back().value, 1e-5);
    }
    // At the last key the cached repeat starts the next period.
    AnimationCurve repeat = MakeCurve(kSmoothKeys, kCurveWrapRepeat, kCurveWrapRepeat);
    EXPECT_NEAR(repeat.Evaluate(kSmoothKeys.back().time), kSmoothKeys.front().value, 1e-5);
    AnimationCurve clamp = MakeCurve(kSmoothKeys);
    EXPECT_NEAR(clamp.Evaluate(kSmoothKeys.back().time), kSmoothKeys.back().value, 1e-5);
}

TEST(AnimationCurve, UnitRampValuesInEachWrapMode)
{
    const std::vector<Keyframe> ramp = {Key(0.0f, 0.0f), Key(1.0f, 1.0f)};
    AnimationCurve clamp = MakeCurve(ramp);
    EXPECT_FLOAT_EQ(clamp.Evaluate(0.5f), 0.5f);
    // With flat slopes the curve is 3t² - 2t³, so t = 0.25 gives 0.1875 - 0.03125 = 0.15625. A
    // linear blend would give 0.25; the sample at 0.5 can't tell the two apart.
    EXPECT_FLOAT_EQ(clamp.Evaluate(0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(clamp.Evaluate(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(clamp.Evaluate(-3.0f), 0.0f);

    AnimationCurve repeat = MakeCurve(ramp, kCurveWrapClamp, kCurveWrapRepeat);
    EXPECT_NEAR(repeat.Evaluate(1.25f), repeat.Evaluate(0.25f), 1e-6);
    // Time 1.25 is a quarter into the backward pass and mirrors to 0.75, while repeat above takes
    // it to 0.25.
    AnimationCurve pingPong = MakeCurve(ramp, kCurveWrapClamp, kCurveWrapPingPong);
    EXPECT_NEAR(pingPong.Evaluate(1.25f), pingPong.Evaluate(0.75f), 1e-6);
    // The default mode wraps like repeat on both sides: 1.25 and -0.75 both land on 0.25.
    AnimationCurve fallback = MakeCurve(ramp, kCurveWrapDefault, kCurveWrapDefault);
    EXPECT_NEAR(fallback.Evaluate(1.25f), fallback.Evaluate(0.25f), 1e-6);
    EXPECT_NEAR(fallback.Evaluate(-0.75f), fallback.Evaluate(0.25f), 1e-6);
}

// With one key the range is zero, and a modulo by zero would give NaN. The value has to come back
// exactly in every wrap mode, and the key's slopes of 1 must not extrapolate it.
TEST(AnimationCurve, SingleKeyGivesItsValueEverywhere)
{
    for (int32_t mode = 0; mode <= 3; ++mode)
    {
        AnimationCurve curve = MakeCurve({Key(2.0f, 4.5f, 1.0f, 1.0f)}, mode, mode);
        for (float time : {-100.0f, 0.0f, 2.0f, 2.5f, 1e6f})
        {
            EXPECT_EQ(curve.Evaluate(time), 4.5f);
            EXPECT_EQ(curve.EvaluateClamp(time), 4.5f);
            EXPECT_EQ(curve.EvaluateWithoutCache(time), 4.5f);
        }
    }
}

TEST(AnimationCurve, InfiniteOrNaNEndTimesEvaluateToZero)
{
    for (float bad : {kInf, -kInf, kNaN})
    {
        // Each key has the value 3, so a result of 0 can only come from the range check and not
        // from interpolation. The bad time sits at the end, where it spoils the range although the
        // first segment looks usable.
        AnimationCurve curve = MakeCurve({Key(0.0f, 3.0f), Key(1.0f, 3.0f), Key(bad, 3.0f)});
        EXPECT_FALSE(curve.HasValidRange());
        EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
        EXPECT_EQ(curve.FindIndex(0.5f), -1);
    }
    AnimationCurve curve = MakeCurve(kSmoothKeys);
    // A NaN sample on a valid curve passes through as NaN instead of being clamped to an end.
    EXPECT_TRUE(std::isnan(curve.Evaluate(kNaN)));
}

// Outside the keys, a clamped sample caches one constant segment that reaches far outwards. The
// start of a cached interval is included and its end is not: time 0 belongs to the first real
// segment, time 1 to the constant part after the last key.
TEST(AnimationCurve, ClampCachesConstantSegmentsOnBothSides)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 1.0f), Key(1.0f, 2.0f)});
    AnimationCurve::Cache cache;
    EXPECT_EQ(curve.Evaluate(-5.0f, &cache), 1.0f);
    EXPECT_TRUE(cache.Contains(-4.0f));
    EXPECT_TRUE(cache.Contains(-1004.0f));
    EXPECT_FALSE(cache.Contains(0.0f));
    // A later evaluation served from the cache does not see an edit made without invalidation.
    curve.GetKey(0).value = 9.0f;
    EXPECT_EQ(curve.Evaluate(-4.0f, &cache), 1.0f);
    // GetKey hands out a writable reference and the caller's cache can't notice the write. Whoever
    // edits a key this way must invalidate the caches that may cover it.
    cache.Invalidate();
    EXPECT_EQ(curve.Evaluate(-4.0f, &cache), 9.0f);

    EXPECT_EQ(curve.Evaluate(3.0f, &cache), 2.0f);
    EXPECT_TRUE(cache.Contains(1.0f));
    EXPECT_TRUE(cache.Contains(1e30f));
    EXPECT_FALSE(cache.Contains(kInf));
}

TEST(AnimationCurve, RepeatCacheCoversOneSegmentOfOneRepetition)
{
    AnimationCurve curve = MakeCurve(kSmoothKeys, kCurveWrapRepeat, kCurveWrapRepeat);
    AnimationCurve::Cache cache;
    // Time 6.6 lies 6.1 after the first key, which is two periods of 3 plus 0.1, so it falls in
    // segment 0. The cached interval is that segment moved by 6, from 6.5 to 7.25, in unwrapped
    // time; later samples can then be tested against it without wrapping.
    const float time = 3.5f + 3.0f + 0.1f;
    curve.Evaluate(time, &cache);
    EXPECT_EQ(cache.segmentIndex, 0);
    EXPECT_NEAR(cache.startTime, 0.5f + 6.0f, 1e-5);
    EXPECT_NEAR(cache.endTime, 1.25f + 6.0f, 1e-5);
    // -2.4 wraps to 0.6, segment 0 again but one period earlier, so the interval starts at -2.5.
    // Equal segment indices alone do not make a cached interval reusable.
    curve.Evaluate(-2.4f, &cache);
    EXPECT_EQ(cache.segmentIndex, 0);
    EXPECT_NEAR(cache.startTime, 0.5f - 3.0f, 1e-5);
}

// Compares one long-lived curve with a new one per sample, so a difference can only come from
// cached state. The shuffled times force jumps between distant segments and repetitions, and the
// steady run afterwards moves through the curve in small steps.
TEST(AnimationCurve, OutOfOrderEvaluationMatchesFreshCurves)
{
    std::vector<Keyframe> keys;
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> spread(-2.0f, 2.0f);
    float time = 0.0f;
    for (int i = 0; i < 24; ++i)
    {
        keys.push_back(Key(time, spread(random), spread(random), spread(random)));
        // Steps of at least 0.3 keep the key times strictly increasing and well apart.
        time += 0.3f + std::fabs(spread(random));
    }
    std::vector<float> samples;
    for (int i = 0; i < 400; ++i)
        samples.push_back(-20.0f + 0.157f * float(i));
    std::shuffle(samples.begin(), samples.end(), random);
    // Steady runs as well as jumps.
    for (int i = 0; i < 100; ++i)
        samples.push_back(5.0f + 0.01f * float(i));

    for (CurveWrapMode mode : {kCurveWrapClamp, kCurveWrapRepeat, kCurveWrapPingPong})
    {
        AnimationCurve reused = MakeCurve(keys, mode, mode);
        for (float sample : samples)
        {
            AnimationCurve fresh = MakeCurve(keys, mode, mode);
            EXPECT_NEAR(reused.Evaluate(sample), fresh.Evaluate(sample), 1e-4) << "mode " << mode << " time " << sample;
            EXPECT_NEAR(reused.EvaluateClamp(sample), fresh.EvaluateClamp(sample), 1e-4) << "time " << sample;
        }
    }
}

// segmentIndex is a search hint as well as a result. It may come from a different curve or be out
// of range, so it has to be bounded before it is used to reach a key.
TEST(AnimationCurve, CallerCacheIsUsedAndStaleIndexIsSafe)
{
    AnimationCurve curve = MakeCurve(kSmoothKeys);
    AnimationCurve::Cache mine;
    const float value = curve.Evaluate(2.5f, &mine);
    // Time 2.5 lies between the keys at 2.0 and 3.5, which is segment 2.
    EXPECT_EQ(mine.segmentIndex, 2);
    EXPECT_TRUE(mine.Contains(2.5f));
    EXPECT_NEAR(value, ReferenceHermite(kSmoothKeys, 2.5), 2e-4);

    // An index from a curve with more keys must not read past these keys.
    AnimationCurve::Cache stale;
    stale.segmentIndex = 1000;
    EXPECT_NEAR(curve.Evaluate(1.0f, &stale), ReferenceHermite(kSmoothKeys, 1.0), 2e-4);
    // The previous call left a cached segment that covers time 1.0. Without this reset that
    // segment could answer the next call and the negative index would never be used.
    stale.Invalidate();
    stale.segmentIndex = -7;
    EXPECT_NEAR(curve.EvaluateClamp(1.0f, &stale), ReferenceHermite(kSmoothKeys, 1.0), 2e-4);
    stale.segmentIndex = 1000;
    EXPECT_EQ(curve.FindIndexCached(stale, 1.0f), 0);
}

// Sharing one curve between threads rests on each thread passing a cache of its own, since
// Evaluate then keeps its changing state in that cache. Nobody edits the keys while the threads
// run.
TEST(AnimationCurve, ThreadsWithTheirOwnCachesShareOneCurve)
{
    AnimationCurve curve = MakeCurve(kSmoothKeys, kCurveWrapRepeat, kCurveWrapPingPong);
    std::vector<float> expected;
    for (int i = 0; i < 2000; ++i)
        expected.push_back(MakeCurve(kSmoothKeys, kCurveWrapRepeat, kCurveWrapPingPong).Evaluate(-4.0f + 0.0061f * float(i)));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop variable changes while the threads run; the
        // other locals are captured by reference and outlive them thanks to the join below.
        threads.emplace_back([&, t] {
            AnimationCurve::Cache cache;
            for (int round = 0; round < 5; ++round)
            {
                for (int j = 0; j < 2000; ++j)
                {
                    // Each thread walks the times in its own order.
                    const int i = (t % 2 == 0) ? j : 1999 - j;
                    // Workers only count mismatches in an atomic, and the main thread asserts once
                    // after joining them.
                    if (std::fabs(curve.Evaluate(-4.0f + 0.0061f * float(i), &cache) - expected[i]) > 1e-4f)
                        ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Uses unevenly spaced keys at 0, 0.5, 2, 4.5 and so on up to 32, and checks the searches against
// plain scans. The hint may change how a segment is found but not which one.
TEST(AnimationCurve, SegmentSearchesAgreeWithLinearScanForEveryHint)
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < 9; ++i)
        keys.push_back(Key(float(i * i) * 0.5f, float(i)));
    AnimationCurve curve = MakeCurve(keys);
    const int count = curve.GetKeyCount();
    std::vector<float> samples;
    for (const Keyframe& key : keys)
    {
        samples.push_back(key.time);
        samples.push_back(key.time + 0.25f);
        // On, just after and just before each key, which also gives one time before the first key
        // and one after the last.
        samples.push_back(key.time - 0.25f);
    }
    for (int hint = -1; hint < count; ++hint)
    {
        AnimationCurve::Cache cache;
        cache.segmentIndex = hint;
        for (float time : samples)
        {
            // Sampling starts a segment at a key equal to the time.
            int upper = 0;
            while (upper < count && !(time < keys[upper].time))
                ++upper;
            // Before the first key the pair is keys 0 and 1. From the last key on, both indices
            // name the last key, so right never runs past the array.
            const CurveSamplePair expectedPair =
                upper == 0 ? CurveSamplePair{0, 1} : CurveSamplePair{upper - 1, std::min(upper, count - 1)};
            const CurveSamplePair pair = curve.FindIndexForSampling(cache, time);
            EXPECT_EQ(pair.left, expectedPair.left) << "hint " << hint << " time " << time;
            EXPECT_EQ(pair.right, expectedPair.right) << "hint " << hint << " time " << time;

            bool onKey = false;
            for (const Keyframe& key : keys)
                onKey = onKey || key.time == time;
            // At exactly a key time the searches differ in which neighbouring segment owns the
            // key, so the comparison below holds only between keys.
            if (onKey)
                continue;
            int lower = 0;
            while (lower < count && keys[lower].time < time)
                ++lower;
            // FindIndexCached gives the nearest real segment for times outside the keys, 0 or
            // count - 2, while FindIndex reports -1 for them.
            const int expectedSegment = std::clamp(lower - 1, 0, count - 2);
            EXPECT_EQ(curve.FindIndexCached(cache, time), expectedSegment) << "hint " << hint << " time " << time;
            const int plain = curve.FindIndex(time);
            EXPECT_EQ(plain, time <= keys.front().time || time >= keys.back().time ? -1 : expectedSegment);
        }
    }
    // FindIndex ends a segment at a key of equal time.
    EXPECT_EQ(curve.FindIndex(keys[3].time), 2);
    EXPECT_EQ(curve.FindIndex(keys.front().time), -1);
    EXPECT_EQ(curve.FindIndex(keys.back().time), -1);
}

// A slope of +infinity on either side of a segment, the left key's outSlope or the right key's
// inSlope, marks a step. Negative infinity, NaN and the largest finite float do not.
TEST(AnimationCurve, PositiveInfiniteSlopeHoldsLeftValue)
{
    struct StepCase
    {
        float outSlope;
        float inSlope;
        bool step;
    };
    const StepCase cases[] = {
        {kInf, 0.0f, true}, {0.0f, kInf, true}, {-kInf, 0.0f, false}, {kNaN, 0.0f, false}, {std::numeric_limits<float>::max(), 0.0f, false},
    };
    for (const StepCase& c : cases)
    {
        // The third key makes time 1.0 the start of another segment, so the jump to 3 is checked
        // inside the curve and not at its clamped end.
        AnimationCurve curve = MakeCurve({Key(0.0f, 1.0f, 0.0f, c.outSlope), Key(1.0f, 3.0f, c.inSlope, 0.0f), Key(2.0f, 5.0f)});
        SCOPED_TRACE(testing::Message() << "out " << c.outSlope << " in " << c.inSlope);
        if (c.step)
        {
            for (float time : {0.0f, 0.3f, 0.999f})
            {
                EXPECT_EQ(curve.Evaluate(time), 1.0f);
                EXPECT_EQ(curve.EvaluateClamp(time), 1.0f);
                EXPECT_EQ(curve.EvaluateWithoutCache(time), 1.0f);
            }
            EXPECT_EQ(curve.Evaluate(1.0f), 3.0f);
            EXPECT_EQ(curve.EvaluateWithoutCache(1.0f), 3.0f);
        }
        else
        {
            // The result may be infinite or NaN here; NaN compares unequal to 1.0, so the check
            // still holds.
            EXPECT_NE(curve.Evaluate(0.5f), 1.0f);
            EXPECT_NE(curve.EvaluateWithoutCache(0.5f), 1.0f);
        }
    }
}

// An infinite slope in one vector component freezes only that component, whereas in a quaternion
// it holds the whole left value. Stepping one quaternion component while blending the others would
// mix two rotations.
TEST(AnimationCurve, VectorStepsPerComponentQuaternionStepsWhole)
{
    KeyframeVector3 left(0.0f, Vector3f(1.0f, 1.0f, 1.0f));
    left.outSlope = Vector3f(0.0f, kInf, 0.0f);
    AnimationCurveVector3 vectors;
    vectors.AddKey(left);
    vectors.AddKey(KeyframeVector3(1.0f, Vector3f(3.0f, 3.0f, 3.0f)));
    for (int evaluation = 0; evaluation < 3; ++evaluation)
    {
        const Vector3f v = evaluation == 0   ? vectors.Evaluate(0.5f)
                           : evaluation == 1 ? vectors.EvaluateClamp(0.5f)
                                             : vectors.EvaluateWithoutCache(0.5f);
        // x and z are halfway between 1 and 3, while y holds the left value.
        EXPECT_FLOAT_EQ(v.x, 2.0f);
        EXPECT_EQ(v.y, 1.0f);
        EXPECT_FLOAT_EQ(v.z, 2.0f);
    }

    KeyframeQuaternion from(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    from.outSlope = Quaternionf(0.0f, 0.0f, kInf, 0.0f);
    AnimationCurveQuaternion rotations;
    rotations.AddKey(from);
    rotations.AddKey(KeyframeQuaternion(1.0f, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f)));
    for (int evaluation = 0; evaluation < 3; ++evaluation)
    {
        const Quaternionf q = evaluation == 0   ? rotations.Evaluate(0.5f)
                              : evaluation == 1 ? rotations.EvaluateClamp(0.5f)
                                                : rotations.EvaluateWithoutCache(0.5f);
        // Blending would give 0.5 in x and w; the infinite z slope alone keeps the left key
        // intact.
        EXPECT_EQ(q, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    }
}

// Feeds the same numbers to a quaternion curve, a vector curve and four scalar curves. The
// comparisons are exact, so each component has to go through the same float arithmetic as a scalar
// curve, not merely come close.
TEST(AnimationCurve, VectorAndQuaternionCurvesEvaluateLikeComponentCurves)
{
    std::vector<KeyframeQuaternion> keys;
    for (int i = 0; i < 5; ++i)
    {
        const float f = float(i);
        // Times grow as 0.4 times i squared, from 0 to 6.4, so segment lengths differ. The values
        // need not be unit quaternions, as evaluation treats them as four numbers.
        KeyframeQuaternion key(0.4f * f * f, Quaternionf(std::sin(f), std::cos(f), 0.5f * f, 1.0f - f));
        key.inSlope = Quaternionf(0.1f * f, -0.2f, 0.3f, f);
        key.outSlope = Quaternionf(-0.1f * f, 0.2f, f, 0.7f);
        keys.push_back(key);
    }
    AnimationCurveQuaternion rotations;
    AnimationCurveVector3 vectors;
    AnimationCurve components[4];
    for (const KeyframeQuaternion& key : keys)
    {
        rotations.AddKey(key);
        KeyframeVector3 vectorKey(key.time, Vector3f(key.value.x, key.value.y, key.value.z));
        vectorKey.inSlope = Vector3f(key.inSlope.x, key.inSlope.y, key.inSlope.z);
        vectorKey.outSlope = Vector3f(key.outSlope.x, key.outSlope.y, key.outSlope.z);
        vectors.AddKey(vectorKey);
        for (int k = 0; k < 4; ++k)
            components[k].AddKey(Key(key.time, key.value[k], key.inSlope[k], key.outSlope[k]));
    }
    for (CurveWrapMode mode : {kCurveWrapClamp, kCurveWrapRepeat, kCurveWrapPingPong})
    {
        rotations.SetPreInfinity(mode);
        rotations.SetPostInfinity(mode);
        vectors.SetPreInfinity(mode);
        vectors.SetPostInfinity(mode);
        for (AnimationCurve& component : components)
        {
            component.SetPreInfinity(mode);
            component.SetPostInfinity(mode);
        }
        for (int step = 0; step < 50; ++step)
        {
            const float time = -3.0f + 0.31f * float(step);
            const Quaternionf q = rotations.Evaluate(time);
            const Vector3f v = vectors.Evaluate(time);
            const Quaternionf qc = rotations.EvaluateClamp(time);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ(q[k], components[k].Evaluate(time)) << "mode " << mode << " time " << time;
                EXPECT_EQ(qc[k], components[k].EvaluateClamp(time));
                EXPECT_EQ(rotations.EvaluateWithoutCache(time)[k], components[k].EvaluateWithoutCache(time));
                if (k < 3)
                {
                    EXPECT_EQ(v[k], components[k].Evaluate(time));
                }
            }
        }
    }
}

// Halfway between two perpendicular unit quaternions each contributes 0.5, so the length is about
// 0.707. Callers that need a unit rotation have to normalise the result themselves.
TEST(AnimationCurve, QuaternionBetweenKeysIsNotNormalised)
{
    AnimationCurveQuaternion rotations;
    rotations.AddKey(KeyframeQuaternion(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    rotations.AddKey(KeyframeQuaternion(1.0f, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f)));
    const Quaternionf q = rotations.Evaluate(0.5f);
    EXPECT_FLOAT_EQ(q.x, 0.5f);
    EXPECT_FLOAT_EQ(q.w, 0.5f);
    EXPECT_NEAR(Magnitude(q), std::sqrt(0.5f), 1e-6);
}

// Segment coefficients are computed as if keys were at least 1e-4 apart, which bounds the division
// by the time difference. For closer keys the curve covers only the first part of its shape and
// then jumps at the right key: at 9e-6 it gives about 0.023, where the true span of 1e-5 would
// give 0.972.
TEST(AnimationCurve, KeysCloserThanMinimumSegmentDoNotReachTheRightValue)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(1e-5f, 1.0f)});
    const float justBefore = curve.Evaluate(9e-6f);
    // Coefficients of keys 1e-4 apart, evaluated at 9 % of that span.
    const double u = 9e-6 / 1e-4;
    EXPECT_NEAR(justBefore, 3.0 * u * u - 2.0 * u * u * u, 1e-3);
    EXPECT_LT(justBefore, 0.1f);
}

// AddKey returns the index at which the key landed, or -1 if it was refused. Insertion indices
// refer to the keys present at that moment, so the expected numbers depend on the order of this
// table.
TEST(AnimationCurve, AddKeyKeepsTimeOrderAndRefusesEqualTimes)
{
    AnimationCurve curve;
    struct Insertion
    {
        float time;
        int index;
    };
    const Insertion insertions[] = {{2.0f, 0}, {0.0f, 0}, {3.0f, 2}, {1.0f, 1}, {2.0f, -1}, {-1.0f, 0}, {2.5f, 4}, {kNaN, -1}};
    for (const Insertion& insertion : insertions)
        EXPECT_EQ(curve.AddKey(Key(insertion.time, insertion.time * 10.0f)), insertion.index) << insertion.time;
    EXPECT_EQ(Times(curve), (std::vector<float>{-1.0f, 0.0f, 1.0f, 2.0f, 2.5f, 3.0f}));
    EXPECT_EQ(curve.GetKey(3).value, 20.0f);

    AnimationCurve empty;
    // With no keys there is nothing to compare the time with, so a NaN time is accepted as the
    // first key. Once there are keys it is refused, as the last insertion above shows.
    EXPECT_EQ(empty.AddKey(Key(kNaN, 1.0f)), 0);
}

TEST(AnimationCurve, AddAndRemoveKeysInvalidateCaches)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(2.0f, 2.0f)});
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(curve.EvaluateClamp(1.0f), 1.0f);
    curve.AddKey(Key(1.0f, 5.0f));
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 5.0f);
    EXPECT_FLOAT_EQ(curve.EvaluateClamp(1.0f), 5.0f);
    // The range is half open, so this removes only the key at index 1.
    curve.RemoveKeys(1, 2);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(curve.EvaluateClamp(1.0f), 1.0f);
    // Script mode 2 is repeat. Time 3 on a curve of length 2 then wraps to 1; a cached clamp
    // segment would still give 2.
    curve.SetPostWrapMode(2);
    EXPECT_FLOAT_EQ(curve.Evaluate(3.0f), 1.0f);
}

TEST(AnimationCurve, RemoveKeysKeepsOrderAndRejectsBadRanges)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f), Key(2.0f, 2.0f), Key(3.0f, 3.0f), Key(4.0f, 4.0f)});
    curve.RemoveKeys(1, 3);
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 3.0f, 4.0f}));
    // An empty range is valid and removes nothing.
    curve.RemoveKeys(2, 2);
    EXPECT_EQ(curve.GetKeyCount(), 3);

    test::LogCapture capture;
    // A negative begin, a begin after the end, and an end beyond the three keys. Each is rejected
    // whole with one log record; nothing is clipped to fit.
    const int badRanges[][2] = {{-1, 1}, {2, 1}, {0, 4}};
    for (const auto& range : badRanges)
        curve.RemoveKeys(range[0], range[1]);
    EXPECT_EQ(capture.Records().size(), 3u);
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 3.0f, 4.0f}));
}

// Only time and value decide whether a key goes. Non-finite slopes stay because +infinity is how a
// step is stored.
TEST(AnimationCurve, RemoveInvalidKeysDropsNonFiniteTimesAndValuesOnly)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 1.0f, kInf, kNaN), Key(kNaN, 2.0f), Key(1.0f, kInf), Key(2.0f, 3.0f), Key(3.0f, -kNaN),
                                      Key(kInf, 4.0f), Key(4.0f, 5.0f)});
    curve.RemoveInvalidKeys();
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 2.0f, 4.0f}));
    EXPECT_EQ(curve.GetKey(0).inSlope, kInf);

    AnimationCurveVector3 vectors;
    // One NaN component is enough to drop a vector key.
    vectors.AddKey(KeyframeVector3(0.0f, Vector3f(0.0f, kNaN, 0.0f)));
    vectors.AddKey(KeyframeVector3(1.0f, Vector3f(0.0f, 1.0f, 0.0f)));
    vectors.RemoveInvalidKeys();
    ASSERT_EQ(vectors.GetKeyCount(), 1);
    EXPECT_EQ(vectors.GetKey(0).time, 1.0f);
}

// Script and stored wrap modes use different numbers, and the conversion does not always
// round-trip: script 1 is stored as clamp and reads back as 8. Unknown numbers fall back to clamp
// in both directions, -3 going in and 7 coming out.
TEST(AnimationCurve, WrapModesConvertBetweenScriptAndStoredValues)
{
    struct WrapCase
    {
        int32_t script;
        int32_t stored;
        int32_t readBack;
    };
    const WrapCase cases[] = {{0, 3, 0}, {1, 2, 8}, {2, 1, 2}, {4, 0, 4}, {8, 2, 8}, {-3, 2, 8}};
    for (const WrapCase& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreWrapMode(c.script);
        curve.SetPostWrapMode(c.script);
        EXPECT_EQ(curve.GetPreInfinity(), c.stored) << c.script;
        EXPECT_EQ(curve.GetPostInfinity(), c.stored) << c.script;
        EXPECT_EQ(curve.GetPreWrapMode(), c.readBack) << c.script;
        EXPECT_EQ(curve.GetPostWrapMode(), c.readBack) << c.script;
        EXPECT_EQ(ScriptWrapModeToInternal(c.script), c.stored);
    }
    EXPECT_EQ(InternalWrapModeToScript(7), 8);
}

// Key editing and tangents.

TEST(AnimationCurve, SmoothTangentsWeightsTheTwoSides)
{
    struct SmoothCase
    {
        int index;
        float weight;
        float slope;
    };
    const SmoothCase cases[] = {{1, 0.0f, 0.0f}, {1, 1.0f, 1.0f}, {1, -1.0f, -1.0f}, {1, 0.5f, 0.5f}, {0, 0.7f, 1.0f}, {2, -0.3f, -1.0f}};
    for (const SmoothCase& c : cases)
    {
        AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f), Key(2.0f, 0.0f)});
        curve.SmoothTangents(c.index, c.weight);
        EXPECT_FLOAT_EQ(curve.GetKey(c.index).inSlope, c.slope) << c.index << " " << c.weight;
        EXPECT_FLOAT_EQ(curve.GetKey(c.index).outSlope, c.slope);
    }
}

TEST(AnimationCurve, SmoothTangentsGuardsInsideButNotAtTheEnds)
{
    AnimationCurve inside = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f), Key(1.000001f, 3.0f), Key(2.0f, 0.0f)});
    // The gap of about 1e-6 to the right is too small to divide by, so that side counts as 0 and
    // the slope is (1 + 0) / 2 = 0.5. Dividing would give a slope around a million.
    inside.SmoothTangents(1, 0.0f);
    EXPECT_FLOAT_EQ(inside.GetKey(1).outSlope, 0.5f);

    // At an end key the quotient is taken as it stands: a rise of 1 over no time gives +infinity,
    // and no rise over no time gives NaN.
    AnimationCurve ends = MakeCurve({Key(0.0f, 0.0f), Key(0.0f, 1.0f)});
    ends.SmoothTangents(0, 0.0f);
    EXPECT_EQ(ends.GetKey(0).outSlope, kInf);
    AnimationCurve flat = MakeCurve({Key(0.0f, 1.0f), Key(0.0f, 1.0f)});
    flat.SmoothTangents(1, 0.0f);
    EXPECT_TRUE(std::isnan(flat.GetKey(1).inSlope));
}

TEST(AnimationCurve, SmoothTangentsInvalidatesAndChecksTheIndex)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f), Key(2.0f, 0.0f)});
    const float before = curve.Evaluate(0.5f);
    // Key 0 gets slope 1, which lifts the value at 0.5 from 0.5 to 0.625. The sample before it had
    // cached the flat version of the segment.
    curve.SmoothTangents(0, 0.0f);
    EXPECT_NE(curve.Evaluate(0.5f), before);

    test::LogCapture capture;
    curve.SmoothTangents(3, 0.0f);
    curve.SmoothTangents(-1, 0.0f);
    curve.SetClampedAutoTangent(5, 0.0f);
    // Segments are named by their left key, so with three keys the last one is 1. This call and
    // the three before it each leave one log record.
    curve.SetLinearSegment(2);
    EXPECT_EQ(capture.Records().size(), 4u);
}

TEST(AnimationCurve, RecalculateAllSplineSlopesPerComponent)
{
    AnimationCurveVector3 vectors;
    vectors.AddKey(KeyframeVector3(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    vectors.AddKey(KeyframeVector3(1.0f, Vector3f(1.0f, 2.0f, -1.0f)));
    vectors.AddKey(KeyframeVector3(3.0f, Vector3f(0.0f, 6.0f, -1.0f)));
    vectors.RecalculateAllSplineSlopes();
    EXPECT_EQ(vectors.GetKey(0).outSlope, Vector3f(1.0f, 2.0f, -1.0f));
    // Inside: the mean of (1, 2, -1) and (-0.5, 2, 0).
    EXPECT_EQ(vectors.GetKey(1).inSlope, Vector3f(0.25f, 2.0f, -0.5f));
    EXPECT_EQ(vectors.GetKey(2).outSlope, Vector3f(-0.5f, 2.0f, 0.0f));
}

// The new key and its neighbours get spline slopes, so the curve also changes outside the two
// segments next to the new key. A duplicate time returns -1 and leaves the existing key's value
// alone.
TEST(AnimationCurve, AddKeyAutoSmoothSetsSplineSlopesAround)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(2.0f, 0.0f)});
    EXPECT_EQ(curve.AddKeyAutoSmooth(1.0f, 1.0f), 1);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -1.0f);
    EXPECT_EQ(curve.AddKeyAutoSmooth(1.0f, 4.0f), -1);
    EXPECT_EQ(curve.GetKey(1).value, 1.0f);

    AnimationCurve single;
    EXPECT_EQ(single.AddKeyAutoSmooth(3.0f, 2.0f), 0);
    // A lone key has no neighbour to take a quotient from, so its slope is 0.
    EXPECT_EQ(single.GetKey(0).outSlope, 0.0f);
}

TEST(AnimationCurve, LoopSlopesUseTheKeysAcrossTheSeam)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f), Key(2.0f, 0.0f)});
    curve.RecalculateSplineSlopeLoop(0, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 1.0f);
    curve.RecalculateSplineSlopeLoop(2, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -1.0f);
    curve.RecalculateSplineSlopeLoop(1, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, 1.0f);

    AnimationCurve ramp = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f)});
    // Appends a key at the given time with the first key's value, so the loop closes without a
    // jump. A time that already holds a key adds nothing, as the second call below shows.
    ramp.AddLoopKey(2.0f);
    ASSERT_EQ(ramp.GetKeyCount(), 3);
    EXPECT_EQ(ramp.GetKey(2).value, 0.0f);
    EXPECT_FLOAT_EQ(ramp.GetKey(0).outSlope, 1.0f);
    EXPECT_FLOAT_EQ(ramp.GetKey(2).inSlope, -1.0f);
    ramp.AddLoopKey(1.0f);
    EXPECT_EQ(ramp.GetKeyCount(), 3);
}

// A quaternion and its negative are the same rotation, but blending towards the opposite sign
// takes the long way round. The last key has a dot product of -0.8 with the key before it, so its
// components are negated.
TEST(AnimationCurve, EnsureLastKeyContinuityFlipsAnOpposedLastKey)
{
    AnimationCurveQuaternion rotations;
    rotations.AddKey(KeyframeQuaternion(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    rotations.AddKey(KeyframeQuaternion(1.0f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)));
    rotations.AddKey(KeyframeQuaternion(2.0f, Quaternionf(0.0f, 0.0f, 0.0f, -1.0f)));
    rotations.EnsureLastKeyContinuity();
    EXPECT_EQ(rotations.GetKey(2).value, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    // Loop slope of the last key: left quotient to key 1, right quotient to key 1 across the seam.
    EXPECT_FLOAT_EQ(rotations.GetKey(2).inSlope.y, -0.6f);
    EXPECT_FLOAT_EQ(rotations.GetKey(2).inSlope.w, 0.2f);
}

TEST(AnimationCurve, MoveKeyReplacesInPlaceOrReinserts)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f), Key(2.0f, 2.0f)});
    // Caches the segment starting at time 1, which the move below changes; the sample after it
    // must give the new key's 7.
    EXPECT_FLOAT_EQ(curve.Evaluate(1.5f), 1.5f);
    EXPECT_EQ(curve.MoveKey(1, Key(1.5f, 7.0f)), 1);
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 1.5f, 2.0f}));
    EXPECT_FLOAT_EQ(curve.Evaluate(1.5f), 7.0f);

    // The key moves past both others, so the returned index is its new place. Indices held from
    // before the move no longer name the same keys.
    EXPECT_EQ(curve.MoveKey(0, Key(3.0f, 9.0f)), 2);
    EXPECT_EQ(Times(curve), (std::vector<float>{1.5f, 2.0f, 3.0f}));

    // Onto another key's time: refused, nothing lost.
    EXPECT_EQ(curve.MoveKey(0, Key(2.0f, 4.0f)), -1);
    EXPECT_EQ(Times(curve), (std::vector<float>{1.5f, 2.0f, 3.0f}));
    EXPECT_EQ(curve.GetKey(0).value, 7.0f);
}

// Unlike MoveKey, which returns -1 on a collision, the script version still takes the new value
// and slopes and only keeps the old time. Nearly equal times count as occupied too: 2.000004 is
// refused next to a key at 2, while 2.5 is free and reinserts the key at index 2.
TEST(AnimationCurve, MoveKeyFromScriptOntoOccupiedTimeKeepsOldTime)
{
    struct MoveCase
    {
        int index;
        float newTime;
        int expectedIndex;
        std::vector<float> times;
    };
    const MoveCase cases[] = {
        {1, 2.000004f, 1, {0.0f, 1.0f, 2.0f, 3.0f}}, {1, 2.5f, 2, {0.0f, 2.0f, 2.5f, 3.0f}}, {2, 0.999995f, 2, {0.0f, 1.0f, 2.0f, 3.0f}},
        {0, 5.0f, 3, {1.0f, 2.0f, 3.0f, 5.0f}},      {1, 3.0f, 1, {0.0f, 1.0f, 2.0f, 3.0f}}, {2, 0.0f, 2, {0.0f, 1.0f, 2.0f, 3.0f}},
    };
    for (const MoveCase& c : cases)
    {
        AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f), Key(2.0f, 2.0f), Key(3.0f, 3.0f)});
        EXPECT_EQ(curve.MoveKeyFromScript(c.index, Key(c.newTime, 8.0f, 0.5f, 0.5f)), c.expectedIndex) << c.newTime;
        EXPECT_EQ(Times(curve), c.times) << c.newTime;
        EXPECT_EQ(curve.GetKey(c.expectedIndex).value, 8.0f);
        EXPECT_EQ(curve.GetKey(c.expectedIndex).outSlope, 0.5f);
    }
}

// Each segment gets its own quotient at both ends, 0.5 and then -3, so the inner key has different
// in and out slopes. The first key's inSlope bounds no segment and keeps its 5.
TEST(AnimationCurve, SetLinearGivesStraightSegments)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f, 5.0f, 5.0f), Key(2.0f, 1.0f, 5.0f, 5.0f), Key(3.0f, -2.0f, 5.0f, 5.0f)});
    curve.SetLinear();
    curve.InvalidateCache();
    EXPECT_FLOAT_EQ(curve.GetKey(0).inSlope, 5.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 0.5f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, 0.5f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, -3.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -3.0f);
    for (float time : {0.3f, 1.1f, 2.4f, 2.9f})
    {
        // With both end slopes equal to the quotient the cubic terms cancel, so samples lie on the
        // straight line; time 2.4 gives 1 - 1.2 = -0.2.
        const float expected = time < 2.0f ? 0.5f * time : 1.0f - 3.0f * (time - 2.0f);
        EXPECT_NEAR(curve.Evaluate(time), expected, 1e-5);
    }
}

// Keeps the middle key from overshooting: an extremum or a flat side gives slope 0. In the rising
// and falling cases with no bias the shallower of the two side quotients wins, so quotients 3 and
// 1 give 1. A bias moves the slope away from that value.
TEST(AnimationCurve, ClampedAutoTangentFollowsTheBiasRule)
{
    struct ClampedCase
    {
        float v0, v1, v2;
        float bias;
        float slope;
    };
    // Keys at times 0, 1, 2; the slope of the middle key.
    const ClampedCase cases[] = {
        {0.0f, 1.0f, 0.0f, 0.0f, 0.0f},  // extremum
        {0.0f, 0.0f, 1.0f, 0.0f, 0.0f},  // flat side
        {0.0f, 1.0f, 2.0f, 0.0f, 1.0f},  // even rise
        {0.0f, 3.0f, 4.0f, 0.0f, 1.0f},  // steeper left side
        {0.0f, 1.0f, 4.0f, 0.0f, 1.0f},  // steeper right side
        {0.0f, 1.0f, 4.0f, 1.0f, 2.0f},  // bias gives the whole rise to the left
        {0.0f, 3.0f, 4.0f, -1.0f, 0.5f}, // and to the right
        {4.0f, 1.0f, 0.0f, 0.0f, -1.0f}, // falling
    };
    for (const ClampedCase& c : cases)
    {
        // Starting slopes of 9 appear nowhere among the expected results, so a slope left
        // unwritten shows.
        AnimationCurve curve = MakeCurve({Key(0.0f, c.v0, 9.0f, 9.0f), Key(1.0f, c.v1, 9.0f, 9.0f), Key(2.0f, c.v2, 9.0f, 9.0f)});
        curve.SetClampedAutoTangent(1, c.bias);
        EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, c.slope) << c.v0 << " " << c.v1 << " " << c.v2 << " bias " << c.bias;
        EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, c.slope);
        // An end key has no second side to weigh, and both its slopes become 0.
        curve.SetClampedAutoTangent(0, c.bias);
        EXPECT_EQ(curve.GetKey(0).inSlope, 0.0f);
        EXPECT_EQ(curve.GetKey(0).outSlope, 0.0f);
    }
}

TEST(AnimationCurve, ScaleAndOffsetTransformTheCurve)
{
    AnimationCurve original = MakeCurve(kSmoothKeys);
    AnimationCurve scaledTime = MakeCurve(kSmoothKeys);
    AnimationCurve shiftedTime = MakeCurve(kSmoothKeys);
    AnimationCurve scaledValues = MakeCurve(kSmoothKeys);
    AnimationCurve shiftedValues = MakeCurve(kSmoothKeys);
    // Fill the caches first: every edit must invalidate them.
    for (AnimationCurve* curve : {&scaledTime, &shiftedTime, &scaledValues, &shiftedValues})
    {
        for (int step = 0; step < 40; ++step)
            curve->Evaluate(0.1f * float(step));
    }
    scaledTime.ScaleTime(2.0f);
    EXPECT_EQ(scaledTime.GetKey(1).time, 2.5f);
    // Stretching time by 2 halves the slopes, 0.2 to 0.1, or the curve would change shape between
    // the keys.
    EXPECT_EQ(scaledTime.GetKey(1).outSlope, 0.1f);
    shiftedTime.OffsetTime(-1.5f);
    scaledValues.ScaleValues(-3.0f);
    shiftedValues.OffsetValues(0.75f);

    for (int step = 0; step < 40; ++step)
    {
        const float time = 0.1f * float(step);
        const float value = original.Evaluate(time);
        // Each edited curve is sampled where the original point went, so times before the first
        // key and after the last one are compared as well.
        EXPECT_NEAR(scaledTime.Evaluate(2.0f * time), value, 1e-4) << time;
        EXPECT_NEAR(shiftedTime.Evaluate(time - 1.5f), value, 1e-4) << time;
        EXPECT_NEAR(scaledValues.Evaluate(time), -3.0f * value, 1e-4) << time;
        EXPECT_NEAR(shiftedValues.Evaluate(time), value + 0.75f, 1e-4) << time;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
