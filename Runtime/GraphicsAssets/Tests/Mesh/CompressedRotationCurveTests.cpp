/*
 * Packs rotation curves into compressed records, unpacks them again and checks both the stored
 * bits and the error of the decoded keys. The tests go from the parts to the whole: key times,
 * quaternions and slopes alone, then complete records through Compress and Decompress. Two tests
 * run an external Python model and compare code words with it exactly, so they need that
 * interpreter and script; the others carry their expected values or error bounds in the code.
 * Curves used as unpacking targets mostly start out holding other keys, so that leftovers of an
 * earlier state show up.
 */
#include "Runtime/GraphicsAssets/Mesh/CompressedRotationCurve.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The space at the end matters: the script path is joined on here, and each caller appends a mode
// and, for quaternions, an input file.
const std::string kReference = std::string("/usr/bin/python3 ") + MORIX_COMPRESSED_ROTATION_CURVE_REFERENCE;

// Only the times are set, which is enough for PackKeyTimes. The caches are not invalidated, so do
// not evaluate a curve made here without doing that first.
AnimationCurveQuaternion CurveWithTimes(const std::vector<float>& times)
{
    AnimationCurveQuaternion curve;
    curve.ResizeKeys(int(times.size()));
    for (size_t i = 0; i < times.size(); ++i)
        curve.GetKey(int(i)).time = times[i];
    return curve;
}

std::vector<float> TimesOf(const AnimationCurveQuaternion& curve)
{
    std::vector<float> times;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        times.push_back(curve.GetKey(i).time);
    return times;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
// void. After a failed unpack the test goes on with whatever the vector holds, zeros at first.
std::vector<uint32_t> Unpacked(const PackedBitVectorInt& vector)
{
    std::vector<uint32_t> values(vector.m_NumItems);
    EXPECT_TRUE(PackedBitVector::UnpackInts(vector, values.data()));
    return values;
}

// Reads one 32-bit code, lowest byte first, whatever the byte order of the host. Bits 0-1 hold the
// index of the dropped component and bit 2 its sign; a 9-bit code starts at bit 3 and 10-bit codes
// at bits 12 and 22. The kept components follow the dropped one cyclically, so with y dropped the
// order is z, w, x. The caller must keep 4 * index + 4 within m_Data.
uint32_t Word(const PackedBitVectorQuaternion& vector, uint32_t index)
{
    uint8_t bytes[4];
    std::memcpy(bytes, vector.m_Data.data() + 4 * index, 4);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Times are float32 k / 100; the model truncates k / 100 * 100 in float32 as well, which for
// some keys lands one hundredth low: those stay low, as stored files have them.
TEST(CompressedRotationCurve, EveryHundredthUpToTwoThousandSecondsPacksAsTheFloatModel)
{
    // Both ends are included: k runs from 0 to 200000, which is 2000.00 seconds.
    constexpr int kKeys = 200001;
    std::vector<float> times(kKeys);
    for (int k = 0; k < kKeys; ++k)
        times[k] = static_cast<float>(double(k) / 100.0);
    const AnimationCurveQuaternion curve = CurveWithTimes(times);
    PackedBitVectorInt packed;
    PackKeyTimes(packed, curve);
    AnimationCurveQuaternion back;
    ASSERT_TRUE(UnpackKeyTimes(packed, back));
    ASSERT_EQ(back.GetKeyCount(), kKeys);

    // The model prints the word low and a count, then for each key its hundredths and the bit
    // pattern of the decoded float.
    std::istringstream model(test::CommandOutput(kReference + " times"));
    std::string tag;
    int modelLow = -1;
    ASSERT_TRUE(model >> tag >> modelLow) << "the reference did not run";
    ASSERT_EQ(tag, "low");
    // Pins the model itself, so a changed script cannot move the expectation along with the
    // packer.
    EXPECT_EQ(modelLow, 9173);
    const std::vector<uint32_t> deltas = Unpacked(packed);
    uint32_t hundredths = 0;
    int low = 0;
    for (int k = 0; k < kKeys; ++k)
    {
        uint32_t q = 0, bits = 0;
        ASSERT_TRUE(model >> q >> bits) << "the reference ended at key " << k;
        // The stored values are differences, so the running sum gives back the absolute hundredths
        // of key k. Times rise here, so no difference wraps.
        hundredths += deltas[k];
        ASSERT_EQ(hundredths, q) << "key " << k;
        // Compares bit patterns, since two floats one rounding apart would already mean a
        // different decode formula.
        ASSERT_EQ(std::bit_cast<uint32_t>(back.GetKey(k).time), bits) << "key " << k;
        low += q < uint32_t(k) ? 1 : 0;
    }
    EXPECT_EQ(low, modelLow);
}

TEST(CompressedRotationCurve, KeyTimeRows)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::vector<float> times;
        std::vector<uint32_t> deltas;
        // Just wide enough for the largest delta: 75 lies between 64 and 127 and takes 7 bits, 200
        // takes 8, and a wrapped negative delta takes all 32.
        uint8_t bits;
        std::vector<float> back;
    };
    // In the wrapped row the second delta is 50 - 100 = -50, which is 0xFFFFFFCE in 32 bits; 100
    // plus that is 50 again. In the row with a NaN, going from 0xFFFFFFFF down to 0 gives a delta
    // of 1, because the sum overflows to 0. A positive first time is not shifted: 2.0 is stored as
    // 200.
    const Case cases[] = {
        {{0.0f, 0.5f, 1.25f}, {0, 50, 75}, 7, {0.0f, 0.5f, 1.25f}},
        // Shifted so that the first key is at 0; the shift stays.
        {{-0.5f, 0.0f, 1.0f}, {0, 50, 100}, 7, {0.0f, 0.5f, 1.5f}},
        // Keys out of order wrap in 32 bits and sum back.
        {{1.0f, 0.5f}, {100, 0xFFFFFFCEu}, 32, {1.0f, 0.5f}},
        // Past 2^32 hundredths the time holds at the end of the range; a NaN counts as 0.
        {{0.0f, 5e7f, kNaN}, {0, 0xFFFFFFFFu, 1}, 32, {0.0f, float(4294967295.0 * 0.01), 0.0f}},
        {{}, {}, 0, {}},
        {{2.0f}, {200}, 8, {2.0f}},
    };
    for (const Case& c : cases)
    {
        PackedBitVectorInt packed;
        PackKeyTimes(packed, CurveWithTimes(c.times));
        EXPECT_EQ(packed.m_BitSize, c.bits) << c.times.size();
        EXPECT_EQ(Unpacked(packed), c.deltas) << c.times.size();
        // Four keys are more than any row has, so unpacking must shrink the curve, down to nothing
        // for the empty row, as well as replace the times.
        AnimationCurveQuaternion back = CurveWithTimes({7.0f, 8.0f, 9.0f, 10.0f});
        ASSERT_TRUE(UnpackKeyTimes(packed, back));
        EXPECT_EQ(TimesOf(back), c.back);
    }
}

// 10^5 random rotations and the rows below, against the model's code words; decoded components
// within one code step below the input, the rebuilt one within what that error allows.
TEST(CompressedRotationCurve, QuaternionCodesMatchTheModelAndDecodeWithinOneStep)
{
    // One row for each case of the tag bits: positive and negative dropped components at different
    // indices, and ties where all four magnitudes are equal.
    std::vector<Quaternionf> quaternions = {
        {0, 0, 0, 1}, {-0.8f, 0.6f, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f, 0.5f}, {0, -1, 0, 0}, {0.6f, 0, 0, -0.8f},
    };
    // The seed fixes the generator, but normal_distribution may give different numbers with
    // another standard library. That does no harm, since the model is fed the very values produced
    // here.
    std::mt19937 random(247u);
    std::normal_distribution<float> normal;
    while (quaternions.size() < 100006)
    {
        Quaternionf q(normal(random), normal(random), normal(random), normal(random));
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // Rejects vectors too short to normalise well. The loop counts accepted quaternions, so a
        // rejected one is simply drawn again.
        if (length < 1e-3f)
            continue;
        quaternions.push_back(Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length));
    }
    PackedBitVectorQuaternion packed;
    PackedBitVector::PackQuaternions(packed, quaternions.data(), int(quaternions.size()));
    ASSERT_EQ(packed.m_NumItems, quaternions.size());
    ASSERT_EQ(packed.m_Data.size(), 4 * quaternions.size());
    // The low three bits are the dropped index plus 4 if that component is negative. Identity
    // drops a positive w, giving 3; the last row drops w = -0.8, giving 3 + 4 = 7.
    EXPECT_EQ(Word(packed, 0) & 7u, 3u);
    EXPECT_EQ(Word(packed, 1) & 7u, 4u);
    EXPECT_EQ(Word(packed, 2) & 7u, 0u); // ties keep the first index
    EXPECT_EQ(Word(packed, 3) & 7u, 4u);
    EXPECT_EQ(Word(packed, 4) & 7u, 5u);
    EXPECT_EQ(Word(packed, 5) & 7u, 7u);

    // Floats travel as the decimal value of their bit patterns, so no digits are lost in the text
    // and the model starts from identical inputs.
    std::string input;
    for (const Quaternionf& q : quaternions)
        input += std::to_string(std::bit_cast<uint32_t>(q.x)) + " " + std::to_string(std::bit_cast<uint32_t>(q.y)) + " " +
                 std::to_string(std::bit_cast<uint32_t>(q.z)) + " " + std::to_string(std::bit_cast<uint32_t>(q.w)) + "\n";
    test::TempFolder folder;
    std::istringstream model(test::CommandOutput(kReference + " quaternions " + folder.WriteFile("quaternions.txt", input)));
    std::vector<Quaternionf> decoded(quaternions.size());
    ASSERT_TRUE(PackedBitVector::UnpackQuaternions(packed, decoded.data()));
    for (uint32_t i = 0; i < quaternions.size(); ++i)
    {
        uint32_t word = 0;
        ASSERT_TRUE(model >> word) << "the reference ended at quaternion " << i;
        ASSERT_EQ(Word(packed, i), word) << "quaternion " << i;

        const Quaternionf& in = quaternions[i];
        const Quaternionf& out = decoded[i];
        const int dropped = int(word & 3u);
        // Collects a bound on how far the sum of the three kept squares can move. For an error e
        // below step, the square changes by at most e * (2|in| + e), hence the term added for each
        // component.
        double squaresError = 0.0;
        for (int c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            // The component right after the dropped one has only 9 bits and a step of 2/511, about
            // 0.0039; the other two have 10 bits and 2/1023, about 0.0020.
            const double step = 2.0 / ((c == (dropped + 1) % 4 ? 512.0 : 1024.0) - 1.0);
            // Truncation: never above the input, less than one step below.
            ASSERT_LE(out[c], in[c] + 1e-6f) << "quaternion " << i << " component " << c;
            // The extra 1e-6 here and above covers float rounding in the decoder, not
            // quantisation.
            ASSERT_GT(out[c], in[c] - step - 1e-6) << "quaternion " << i << " component " << c;
            squaresError += step * (2.0 * std::fabs(in[c]) + step);
        }
        // |d' - d| = |s' - s| / (d' + d), the dropped magnitude d being at least 1/2.
        const double bound = squaresError / std::fabs(in[dropped]) + 1e-5;
        // Dividing by the input magnitude alone, without adding the decoded one, can only enlarge
        // the bound. The largest of four components of a unit quaternion is at least 1/2, so the
        // divisor stays well away from zero.
        ASSERT_NEAR(out[dropped], in[dropped], bound) << "quaternion " << i;
        ASSERT_EQ(std::signbit(out[dropped]), std::signbit(in[dropped])) << "quaternion " << i;
    }
}

TEST(CompressedRotationCurve, TheDroppedComponentIsRebuiltFromTheDecodedOnes)
{
    // Zero cannot be represented exactly: it maps to 255.5 in 9 bits and 511.5 in 10, and
    // truncation takes the lower code. Identity therefore comes back with x near -0.00196, y and z
    // near -0.00098 and w slightly below 1.
    const Quaternionf rows[2] = {{0, 0, 0, 1}, {-0.8f, 0.6f, 0, 0}};
    PackedBitVectorQuaternion packed;
    PackedBitVector::PackQuaternions(packed, rows, 2);
    Quaternionf decoded[2];
    ASSERT_TRUE(PackedBitVector::UnpackQuaternions(packed, decoded));
    // Identity: x in 9 bits (code 255), y and z in 10 (code 511), all just below 0.
    const float x = float(255.0 / 255.5 - 1.0), yz = float(511.0 / 511.5 - 1.0);
    EXPECT_EQ(decoded[0].x, x);
    EXPECT_EQ(decoded[0].y, yz);
    EXPECT_EQ(decoded[0].z, yz);
    // The comparison is exact, so the expected value repeats the float arithmetic, with the
    // squares added in stored order.
    EXPECT_EQ(decoded[0].w, std::sqrt(1.0f - (x * x + yz * yz + yz * yz)));
    // x dropped and negative: y is in 9 bits, trunc(511 * 0.8) = 408.
    const float y = float(408.0 / 255.5 - 1.0);
    EXPECT_EQ(decoded[1].y, y);
    EXPECT_EQ(decoded[1].z, yz);
    EXPECT_EQ(decoded[1].w, yz);
    EXPECT_EQ(decoded[1].x, -std::sqrt(1.0f - (y * y + yz * yz + yz * yz)));
}

// Codes no packer writes (every component at +1) sum above 1: the rebuilt one is 0, not NaN.
TEST(CompressedRotationCurve, CodesSummingAboveOneRebuildZero)
{
    PackedBitVectorQuaternion hostile;
    hostile.m_NumItems = 1;
    // Tag 4 drops a negative x, and the three full codes decode to 1, for example 511 / 255.5 - 1.
    // Their squares sum to 3, so a plain root would be taken of 1 - 3 = -2.
    const uint32_t word = 4u | 511u << 3 | 1023u << 12 | 1023u << 22;
    hostile.m_Data.resize(4);
    for (int b = 0; b < 4; ++b)
        hostile.m_Data[b] = uint8_t(word >> (8 * b));
    Quaternionf decoded;
    ASSERT_TRUE(PackedBitVector::UnpackQuaternions(hostile, &decoded));
    EXPECT_EQ(decoded.y, 1.0f);
    EXPECT_EQ(decoded.w, 1.0f);
    EXPECT_EQ(decoded.x, -0.0f);
    EXPECT_FALSE(std::isnan(decoded.x));

    // Two items need 8 bytes and there are 4. The output holds a single quaternion, so the size
    // has to be rejected before a second one is written.
    hostile.m_NumItems = 2; // one word for two
    EXPECT_FALSE(PackedBitVector::UnpackQuaternions(hostile, &decoded));
}

TEST(CompressedRotationCurve, SixBitSlopes)
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    PackedBitVectorFloat packed;
    const float same[5] = {2.5f, 2.5f, 2.5f, 2.5f, 2.5f};
    // Equal values have a range of zero, so no codes are stored: m_Start carries the value and
    // m_NumItems says how often to repeat it.
    PackedBitVector::PackFloatsSixBit(packed, same, 5);
    EXPECT_EQ(packed.m_BitSize, 0);
    EXPECT_TRUE(packed.m_Data.empty());
    EXPECT_EQ(packed.m_NumItems, 5u);
    EXPECT_EQ(packed.m_Start, 2.5f);
    float back[5] = {};
    ASSERT_TRUE(PackedBitVector::UnpackFloats(packed, back, 1, sizeof(float), 0, -1));
    for (float value : back)
        EXPECT_EQ(value, 2.5f);

    // An empty input is not treated as a constant one: the bit size stays 6, and start and range
    // are what a minimum and maximum search leaves when it meets no value. Reusing the vector also
    // shows that the five earlier items are gone.
    PackedBitVector::PackFloatsSixBit(packed, nullptr, 0);
    EXPECT_EQ(packed.m_Range, -kInfinity);
    EXPECT_EQ(packed.m_Start, kInfinity);
    EXPECT_EQ(packed.m_BitSize, 6);
    EXPECT_EQ(packed.m_NumItems, 0u);
    EXPECT_TRUE(packed.m_Data.empty());

    std::mt19937 random(6u);
    std::uniform_real_distribution<float> spread(-40.0f, 25.0f);
    // With 301 values the codes take 1806 bits, which is 225 full bytes and 6 bits, so the last
    // byte is only partly used and the size must round up to 226.
    std::vector<float> values(301);
    for (float& value : values)
        value = spread(random);
    PackedBitVector::PackFloatsSixBit(packed, values.data(), int(values.size()));
    EXPECT_EQ(packed.m_BitSize, 6);
    EXPECT_EQ(packed.m_Data.size(), (6u * 301u + 7u) / 8u);
    std::vector<float> unpacked(values.size());
    ASSERT_TRUE(PackedBitVector::UnpackFloats(packed, unpacked.data(), 1, sizeof(float), 0, -1));
    // Six bits give 63 steps over the range. Slopes round to the nearest code, unlike quaternion
    // components, so the error is half a step; the factor below allows for float rounding.
    const double halfStep = 0.5 * double(packed.m_Range) / 63.0;
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(unpacked[i], values[i], halfStep * (1.0 + 1e-5)) << i;
}

// A random curve of the given keys: unit rotations, times increasing from 0, slopes in
// [-3, 3], out-slopes equal to the in-slopes unless asked otherwise.
QuaternionCurve RandomCurve(uint32_t seed, int keys, bool splitSlopes)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> slope(-3.0f, 3.0f);
    std::uniform_real_distribution<float> step(0.01f, 0.5f);
    QuaternionCurve curve;
    curve.path = "Root/Hips/Spine";
    curve.curve.ResizeKeys(keys);
    float time = 0.0f;
    for (int i = 0; i < keys; ++i)
    {
        KeyframeQuaternion& key = curve.curve.GetKey(i);
        key.time = time;
        time += step(random);
        Quaternionf q(normal(random), normal(random), normal(random), normal(random));
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        key.value = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
        for (int c = 0; c < 4; ++c)
        {
            key.inSlope[c] = slope(random);
            key.outSlope[c] = splitSlopes ? slope(random) : key.inSlope[c];
        }
    }
    // The keys were written through references from GetKey, so anything cached about the curve has
    // to be dropped by hand.
    curve.curve.InvalidateCache();
    // The two wrap modes differ from each other, so swapping them in a record would be noticed.
    curve.curve.SetPreInfinity(kCurveWrapPingPong);
    curve.curve.SetPostInfinity(kCurveWrapRepeat);
    return curve;
}

TEST(CompressedRotationCurve, RandomCurvesComeBackWithinTheirSteps)
{
    struct Case
    {
        uint32_t seed;
        int keys;
        bool splitSlopes;
    };
    const Case cases[] = {{1, 40, false}, {2, 40, true}, {3, 1, true}, {4, 250, true}};
    for (const Case& c : cases)
    {
        const QuaternionCurve source = RandomCurve(c.seed, c.keys, c.splitSlopes);
        CompressedAnimationCurve record;
        CompressedAnimationCurve::Compress(record, source);
        // Slopes are stored once, 4 per key, when every out-slope equals its in-slope, otherwise
        // as two halves of 4 per key: 160 values for the first case and 320 for the second.
        EXPECT_EQ(record.m_Slopes.m_NumItems, uint32_t((c.splitSlopes ? 8 : 4) * c.keys));
        EXPECT_EQ(record.m_Path, source.path);

        // A curve whose caches hold a segment of other keys, which must not survive.
        QuaternionCurve target = RandomCurve(c.seed + 100, 5, false);
        // Clamp differs from both modes of the source, so the checks below pass only if Decompress
        // overwrites them.
        target.curve.SetPreInfinity(kCurveWrapClamp);
        target.curve.SetPostInfinity(kCurveWrapClamp);
        target.path = "Other";
        // Target and source both start at time 0 and their steps are at least 0.01, so the probe
        // lies in the target's first segment, and a stale cached segment would answer for it
        // later. Evaluate and EvaluateClamp are both called beforehand so that each has had a
        // chance to fill its cache.
        const float probe = source.curve.GetKey(0).time + 0.005f;
        target.curve.Evaluate(probe);
        target.curve.EvaluateClamp(probe);
        ASSERT_TRUE(CompressedAnimationCurve::Decompress(record, target));

        ASSERT_EQ(target.curve.GetKeyCount(), c.keys);
        EXPECT_EQ(target.path, source.path);
        EXPECT_EQ(target.curve.GetPreInfinity(), kCurveWrapPingPong);
        EXPECT_EQ(target.curve.GetPostInfinity(), kCurveWrapRepeat);
        // In- and out-slopes share one vector with one start and range, so one bound serves both.
        // Slopes span at most 6, which makes it about 0.048 at worst.
        const double slopeHalfStep = 0.5 * double(record.m_Slopes.m_Range) / 63.0 * (1.0 + 1e-5);
        for (int i = 0; i < c.keys; ++i)
        {
            const KeyframeQuaternion& in = source.curve.GetKey(i);
            const KeyframeQuaternion& out = target.curve.GetKey(i);
            EXPECT_LE(out.time, in.time + 1e-6f * in.time);
            // Times are cut down to hundredths, so a key may come back up to 0.01 early but not
            // late. The relative term covers float rounding.
            EXPECT_GT(out.time, in.time - 0.01f - 1e-6f * in.time);
            for (int k = 0; k < 4; ++k)
            {
                // A component loses at most a 9-bit step; the rebuilt one more, bounded loosely.
                EXPECT_NEAR(out.value[k], in.value[k], 0.03f) << "key " << i;
                EXPECT_NEAR(out.inSlope[k], in.inSlope[k], slopeHalfStep) << "key " << i;
                EXPECT_NEAR(out.outSlope[k], in.outSlope[k], slopeHalfStep) << "key " << i;
            }
            if (!c.splitSlopes)
            {
                // The single stored half is decoded into both slopes, so they must agree bit for
                // bit and not just within the step.
                EXPECT_EQ(std::memcmp(&out.inSlope, &out.outSlope, sizeof(Quaternionf)), 0);
            }
        }

        // The rebuilt curve evaluates as a fresh curve holding the same keys.
        AnimationCurveQuaternion fresh;
        // Takes the decoded keys rather than the source's, so quantisation plays no part and the
        // results can be compared exactly.
        fresh.Assign(target.curve.GetKeys().begin(), target.curve.GetKeys().end());
        fresh.SetPreInfinity(kCurveWrapPingPong);
        fresh.SetPostInfinity(kCurveWrapRepeat);
        const Quaternionf expected = fresh.Evaluate(probe), expectedClamp = fresh.EvaluateClamp(probe);
        const Quaternionf value = target.curve.Evaluate(probe), clamped = target.curve.EvaluateClamp(probe);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(value[k], expected[k]) << "seed " << c.seed;
            EXPECT_EQ(clamped[k], expectedClamp[k]) << "seed " << c.seed;
        }
    }
}

TEST(CompressedRotationCurve, OneDifferingKeyStoresBothSlopeHalves)
{
    QuaternionCurve source = RandomCurve(9, 6, false);
    source.curve.GetKey(3).outSlope.z += 1.0f;
    CompressedAnimationCurve record;
    CompressedAnimationCurve::Compress(record, source);
    // One differing component is enough to store both halves for all keys: 6 * 8 = 48.
    ASSERT_EQ(record.m_Slopes.m_NumItems, 48u);
    QuaternionCurve back;
    ASSERT_TRUE(CompressedAnimationCurve::Decompress(record, back));
    // The slopes span at most 7 after the change, so each is off by at most 0.5 * 7 / 63, about
    // 0.056, and the difference of 1 stays near 0.89 or more.
    EXPECT_GT(back.curve.GetKey(3).outSlope.z - back.curve.GetKey(3).inSlope.z, 0.5f);
}

TEST(CompressedRotationCurve, EqualSlopesStoreNoSlopeBits)
{
    QuaternionCurve source = RandomCurve(10, 8, false);
    for (int i = 0; i < 8; ++i)
        source.curve.GetKey(i).inSlope = source.curve.GetKey(i).outSlope = Quaternionf(0.75f, 0.75f, 0.75f, 0.75f);
    CompressedAnimationCurve record;
    CompressedAnimationCurve::Compress(record, source);
    EXPECT_EQ(record.m_Slopes.m_BitSize, 0);
    EXPECT_TRUE(record.m_Slopes.m_Data.empty());
    // The count is kept even without data, since Decompress tells one stored half from two by
    // comparing it with the number of keys; here 8 * 4 = 32.
    EXPECT_EQ(record.m_Slopes.m_NumItems, 32u);
    QuaternionCurve back;
    ASSERT_TRUE(CompressedAnimationCurve::Decompress(record, back));
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(back.curve.GetKey(i).inSlope[k], 0.75f);
            EXPECT_EQ(back.curve.GetKey(i).outSlope[k], 0.75f);
        }
}

TEST(CompressedRotationCurve, EmptyCurveRoundTrips)
{
    QuaternionCurve source;
    source.path = "Empty";
    CompressedAnimationCurve record;
    CompressedAnimationCurve::Compress(record, source);
    EXPECT_EQ(record.m_Slopes.m_BitSize, 6);
    EXPECT_EQ(record.m_Slopes.m_Start, std::numeric_limits<float>::infinity());
    // Starts with keys and another path, so an empty record has to clear the curve rather than
    // leave it alone.
    QuaternionCurve back = RandomCurve(11, 3, false);
    ASSERT_TRUE(CompressedAnimationCurve::Decompress(record, back));
    EXPECT_EQ(back.curve.GetKeyCount(), 0);
    EXPECT_EQ(back.path, source.path);
}

// Non-finite slopes quantise to code 0 rather than converting out of range.
TEST(CompressedRotationCurve, NonFiniteSlopesPackAsCodeZero)
{
    QuaternionCurve source = RandomCurve(12, 3, true);
    source.curve.GetKey(1).outSlope.x = std::numeric_limits<float>::infinity();
    source.curve.GetKey(2).inSlope.y = std::numeric_limits<float>::quiet_NaN();
    CompressedAnimationCurve record;
    CompressedAnimationCurve::Compress(record, source);
    ASSERT_EQ(record.m_Slopes.m_BitSize, 6);
    // All 24 slopes become 0, not only the two non-finite ones: an infinite slope makes the range
    // infinite, and any finite distance divided by that is 0.
    for (uint8_t byte : record.m_Slopes.m_Data)
        EXPECT_EQ(byte, 0);
}

TEST(CompressedRotationCurve, InconsistentRecordsAreRefusedAndLeaveNoKeys)
{
    CompressedAnimationCurve good;
    CompressedAnimationCurve::Compress(good, RandomCurve(13, 5, true));
    // The damage below removes a byte from the times and the slopes, so both must have stored bits
    // to begin with.
    ASSERT_EQ(good.m_Slopes.m_BitSize, 6);
    ASSERT_GT(good.m_Times.m_BitSize, 0);
    struct Case
    {
        const char* name;
        std::function<void(CompressedAnimationCurve&)> damage;
    };
    // Five split keys give 5 times, 5 values in 20 bytes and 40 slopes. That is why 21 slopes
    // match neither 20 nor 40, and 19 bytes are one short for the values.
    const Case cases[] = {
        {"more values than times", [](CompressedAnimationCurve& r) { r.m_Values.m_NumItems += 1; }},
        {"fewer values than times", [](CompressedAnimationCurve& r) { r.m_Values.m_NumItems -= 1; }},
        {"slopes neither 4n nor 8n", [](CompressedAnimationCurve& r) { r.m_Slopes.m_NumItems = 21; }},
        {"times bit size above 32", [](CompressedAnimationCurve& r) { r.m_Times.m_BitSize = 33; }},
        {"slope bit size above 24", [](CompressedAnimationCurve& r) { r.m_Slopes.m_BitSize = 25; }},
        {"short times", [](CompressedAnimationCurve& r) { r.m_Times.m_Data.resize(r.m_Times.m_Data.size() - 1); }},
        {"short values", [](CompressedAnimationCurve& r) { r.m_Values.m_Data.resize(19); }},
        {"short slopes", [](CompressedAnimationCurve& r) { r.m_Slopes.m_Data.resize(r.m_Slopes.m_Data.size() - 1); }},
        {"counts past 32 bits of slopes",
         [](CompressedAnimationCurve& r) {
             // Four times 0x40000001 is 0x100000004, which wraps to 4 in 32 bits and would then
             // agree with the slope count set below. The record is refused only if the counts are
             // compared without that wrap, or the data sizes are.
             r.m_Times.m_NumItems = r.m_Values.m_NumItems = 0x40000001u;
             r.m_Slopes.m_NumItems = 4;
         }},
    };
    for (const Case& c : cases)
    {
        // Each case damages its own copy, so a refusal comes from that one change.
        CompressedAnimationCurve record = good;
        c.damage(record);
        QuaternionCurve curve = RandomCurve(14, 4, false);
        // Created before the call and anew for each case, so every refusal has to log its own
        // message.
        test::LogCapture capture;
        EXPECT_FALSE(CompressedAnimationCurve::Decompress(record, curve)) << c.name;
        EXPECT_EQ(curve.curve.GetKeyCount(), 0) << c.name;
        EXPECT_TRUE(capture.Contains("Corrupt compressed rotation curve")) << c.name;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
