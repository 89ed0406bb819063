// Compressed rotation curves, 100 curves of 1,000 keys with split slopes.
//
// - Decompress: CompressedAnimationCurve::Decompress of every curve into its key array, against
//   a plain loop that unpacks the same bit vectors with the generic readers (the 32-bit words
//   of the values as integers, the slopes as floats) into the same keys, summing the times but
//   rebuilding no quaternion.
// - Compress: CompressedAnimationCurve::Compress of every curve, against a plain loop that
//   quantises the same times, components and slopes with the float rule into code arrays,
//   with no bit packing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/CompressedRotationCurve.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Measures packing and unpacking of rotation curves on one generated data set, each direction
// paired with a simpler loop as its yardstick. The curves come from a fixed seed, so the rows of a
// pair work on equal input, and the decompress rows first compress those curves outside the
// timing. One iteration handles all the curves. The peers use flat scratch arrays in which a key's
// four in slopes lie in the first half and its out slopes in the second.
constexpr int kCurves = 100;
constexpr int kKeys = 1000;

std::vector<QuaternionCurve> MakeCurves()
{
    std::mt19937 random(3u);
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> slope(-2.0f, 2.0f);
    std::vector<QuaternionCurve> curves(kCurves);
    for (QuaternionCurve& curve : curves)
    {
        curve.path = "Root/Spine/Chest";
        curve.curve.ResizeKeys(kKeys);
        for (int i = 0; i < kKeys; ++i)
        {
            KeyframeQuaternion& key = curve.curve.GetKey(i);
            // Keys are 1/30 second apart, so key 999 is at 33.3 seconds.
            key.time = float(i) / 30.0f;
            // Four normal draws scaled to length 1 give rotations with no preferred direction, and
            // components that stay within -1 to 1.
            Quaternionf q(normal(random), normal(random), normal(random), normal(random));
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            key.value = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
            for (int c = 0; c < 4; ++c)
            {
                key.inSlope[c] = slope(random);
                key.outSlope[c] = slope(random);
            }
        }
        // The keys were written through references, which the curve cannot notice, so anything it
        // has cached must be dropped by hand.
        curve.curve.InvalidateCache();
    }
    return curves;
}

std::vector<CompressedAnimationCurve> MakeRecords(const std::vector<QuaternionCurve>& curves)
{
    std::vector<CompressedAnimationCurve> records(curves.size());
    for (size_t i = 0; i < curves.size(); ++i)
        CompressedAnimationCurve::Compress(records[i], curves[i]);
    return records;
}

void RotationCurveDecompressMorix(benchmark::State& state)
{
    const std::vector<CompressedAnimationCurve> records = MakeRecords(MakeCurves());
    // These start without keys, unlike the peer's, which are sized ahead. Reading the last key
    // below relies on Decompress having made kKeys of them.
    std::vector<QuaternionCurve> curves(kCurves);
    for (auto _ : state)
    {
        for (int i = 0; i < kCurves; ++i)
            CompressedAnimationCurve::Decompress(records[i], curves[i]);
        benchmark::DoNotOptimize(curves[kCurves - 1].curve.GetKey(kKeys - 1).time);
        benchmark::ClobberMemory();
    }
}

void RotationCurveDecompressPeer(benchmark::State& state)
{
    const std::vector<CompressedAnimationCurve> records = MakeRecords(MakeCurves());
    // The values' words as a 32-bit integer vector for the generic reader.
    std::vector<PackedBitVectorInt> words(kCurves);
    for (int i = 0; i < kCurves; ++i)
    {
        // Same item count and same bytes, relabelled as 32 bits an item. The copy is made before
        // timing, so it costs the peer nothing.
        words[i].m_NumItems = records[i].m_Values.m_NumItems;
        words[i].m_Data = records[i].m_Values.m_Data;
        words[i].m_BitSize = 32;
    }
    std::vector<QuaternionCurve> curves(kCurves);
    for (QuaternionCurve& curve : curves)
        curve.curve.ResizeKeys(kKeys);
    std::vector<uint32_t> deltas(kKeys), values(kKeys);
    // Eight floats a key. For key 2 the in slopes are at 8 to 11 and the out slopes at 4008 to
    // 4011.
    std::vector<float> slopes(8 * kKeys);
    for (auto _ : state)
    {
        for (int i = 0; i < kCurves; ++i)
        {
            const CompressedAnimationCurve& record = records[i];
            PackedBitVector::UnpackInts(record.m_Times, deltas.data());
            PackedBitVector::UnpackInts(words[i], values.data());
            PackedBitVector::UnpackFloats(record.m_Slopes, slopes.data(), 1, sizeof(float), 0, -1);
            AnimationCurveQuaternion& curve = curves[i].curve;
            // Times are stored as steps in hundredths of a second, so the sum must restart for
            // each curve and take in the step before it is used. Steps 0, 3, 3, 4 give 0, 0.03,
            // 0.06 and 0.10 seconds.
            uint32_t sum = 0;
            for (int k = 0; k < kKeys; ++k)
            {
                KeyframeQuaternion& key = curve.GetKey(k);
                sum += deltas[k];
                key.time = static_cast<float>(double(sum) * 0.01);
                // Copies the packed word's bits into x unchanged, so the unpacked value has a use.
                // The result is not a usable rotation, and y, z and w are left alone.
                std::memcpy(&key.value.x, &values[k], 4);
                std::memcpy(static_cast<void*>(&key.inSlope), &slopes[4 * k], 16);
                std::memcpy(static_cast<void*>(&key.outSlope), &slopes[4 * kKeys + 4 * k], 16);
            }
        }
        benchmark::DoNotOptimize(curves[kCurves - 1].curve.GetKey(kKeys - 1).time);
        benchmark::ClobberMemory();
    }
}

void RotationCurveCompressMorix(benchmark::State& state)
{
    const std::vector<QuaternionCurve> curves = MakeCurves();
    std::vector<CompressedAnimationCurve> records(kCurves);
    for (auto _ : state)
    {
        for (int i = 0; i < kCurves; ++i)
            CompressedAnimationCurve::Compress(records[i], curves[i]);
        // Exposes the last record's packed bytes, and the clobber after it makes pending writes to
        // reachable memory count as observed.
        benchmark::DoNotOptimize(records[kCurves - 1].m_Slopes.m_Data.data());
        benchmark::ClobberMemory();
    }
}

// Maps a value to a code from 0 to maxCode, rounding halves up. With start -1, inverse 0.5 and
// maxCode 1023, the value 0 gives t = 0.5, then 511.5 + 0.5 = 512.
uint32_t Quantise(float value, float start, float inverse, float maxCode)
{
    float t = (value - start) * inverse;
    // Out-of-range values stick to the end codes. A NaN fails the first test and becomes 0, which
    // keeps the cast to an integer defined.
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    return static_cast<uint32_t>(std::trunc(t * maxCode + 0.5f));
}

void RotationCurveCompressPeer(benchmark::State& state)
{
    const std::vector<QuaternionCurve> curves = MakeCurves();
    std::vector<uint32_t> times(kKeys), components(4 * kKeys), slopes(8 * kKeys);
    for (auto _ : state)
    {
        for (const QuaternionCurve& curve : curves)
        {
            // One range covers the in and out slopes of the whole curve, so it needs a full pass
            // before any slope can be coded. The infinities let the first key set both ends.
            float low = INFINITY, high = -INFINITY;
            for (int k = 0; k < kKeys; ++k)
            {
                const KeyframeQuaternion& key = curve.curve.GetKey(k);
                for (int c = 0; c < 4; ++c)
                {
                    low = std::fmin(low, std::fmin(key.inSlope[c], key.outSlope[c]));
                    high = std::fmax(high, std::fmax(key.inSlope[c], key.outSlope[c]));
                }
            }
            // When all slopes are equal the range is empty; an inverse of 0 avoids the division
            // and gives them all code 0.
            const float inverse = high > low ? 1.0f / (high - low) : 0.0f;
            for (int k = 0; k < kKeys; ++k)
            {
                const KeyframeQuaternion& key = curve.curve.GetKey(k);
                // Whole hundredths, cut off rather than rounded: key 2 at 0.0667 seconds becomes
                // 6. These are absolute times, not steps from the key before.
                times[k] = static_cast<uint32_t>(std::trunc(key.time * 100.0f));
                for (int c = 0; c < 4; ++c)
                {
                    // Unit quaternion components lie in -1 to 1, so the range is fixed and 0.5 is
                    // one over its width. Codes up to 1023 fit 10 bits, and the slopes' codes up
                    // to 63 fit 6.
                    components[4 * k + c] = Quantise(key.value[c], -1.0f, 0.5f, 1023.0f);
                    slopes[4 * k + c] = Quantise(key.inSlope[c], low, inverse, 63.0f);
                    slopes[4 * kKeys + 4 * k + c] = Quantise(key.outSlope[c], low, inverse, 63.0f);
                }
            }
            // Done for each curve because the next one overwrites the same arrays; without it the
            // compiler could drop the earlier curves' work.
            benchmark::DoNotOptimize(times.data());
            benchmark::DoNotOptimize(components.data());
            benchmark::DoNotOptimize(slopes.data());
            benchmark::ClobberMemory();
        }
    }
}
} // namespace

// No item count is set, so a reported time is for a whole pass of 100 curves, or 100,000 keys.
BENCHMARK(RotationCurveDecompressMorix)->Name("RotationCurveDecompress/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(RotationCurveDecompressPeer)->Name("RotationCurveDecompress/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(RotationCurveCompressMorix)->Name("RotationCurveCompress/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(RotationCurveCompressPeer)->Name("RotationCurveCompress/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
