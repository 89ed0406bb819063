// The muscle clip builder: the store each curve goes to for the cases worked out by hand from
// the byte costs and tolerances, the totals, the human-curve index table, object-reference
// mappings, the Transform float-curve warning; and random clips built and evaluated through the
// clip sampling against the curves' own evaluation, the dense ones within NumPy's bound of
// linear interpolation between frames (Fixtures/MuscleClipReference.py).
#include "Modules/Animation/Clips/MuscleClipBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"
#include "Modules/Animation/Records/BoundClassIDs.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Key3
{
    float time;
    Vector3f value;
    Vector3f slope;
};

// Adds the keys in the order given, with the one slope on both sides of a key. The list may be
// empty and its times may be infinite or NaN, which gives the curves that the builder has to leave
// out.
std::unique_ptr<Vector3Curve> Vector3Keys(const std::vector<Key3>& keys, const char* path = "Hips")
{
    auto curve = std::make_unique<Vector3Curve>();
    curve->path = String(path);
    for (const Key3& k : keys)
    {
        KeyframeTpl<Vector3f> key(k.time, k.value);
        key.inSlope = key.outSlope = k.slope;
        curve->curve.AddKey(key);
    }
    return curve;
}

// x rises by one a key and y alternates between 0 and 1, so two or more keys do not pass for a
// constant. SpacedKeys(5, 0.25f) has keys at 0, 0.25, 0.5, 0.75 and 1 with x from 0 to 4.
std::unique_ptr<Vector3Curve> SpacedKeys(int count, float spacing)
{
    std::vector<Key3> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(Key3{spacing * float(i), Vector3f(float(i), float(i % 2), 0.0f), Vector3f(1.0f, 0.0f, 0.0f)});
    return Vector3Keys(keys);
}

std::unique_ptr<FloatCurve> FloatKeys(const std::vector<std::pair<float, float>>& keys, float slope = 0.0f)
{
    auto curve = std::make_unique<FloatCurve>();
    for (const auto& [time, value] : keys)
    {
        Keyframe key(time, value);
        key.inSlope = key.outSlope = slope;
        curve->curve.AddKey(key);
    }
    return curve;
}

GenericBinding FloatBinding(int32_t typeID, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = 77;
    binding.typeID = typeID;
    binding.attribute = attribute;
    binding.customType = customType;
    return binding;
}

// The group of the one curve the builder holds; -1 for none.
int32_t GroupOf(const MuscleClipBuilder& builder)
{
    // Becomes -2 once a second group has bindings and stays there. No test expects -2, so a curve
    // that lands in two groups fails its check.
    int32_t found = -1;
    for (int32_t g = 0; g < kMuscleClipGroupCount; ++g)
        if (!builder.groups[g].bindings.empty())
            found = found == -1 ? g : -2;
    return found;
}

// The costs work out as 20 bytes a key and component when streamed, and 4 bytes a frame and
// component at 30 frames a second when dense. Two position keys 1 s apart cost 2 * 3 * 20 = 120
// against 30 * 3 * 4 = 360 and are streamed. Constant curves, infinite slopes and keys clearly
// less than a frame apart get their store whatever the cost.
TEST(MuscleClipBuilder, CurvesGoToTheStoreTheirCostsAndTolerancesChoose)
{
    const Vector3f zero(0, 0, 0);
    struct Case
    {
        const char* what;
        std::vector<Key3> keys;
        // Rules the dense store out but not the constant one, as the second case shows.
        bool streamOnly;
        int32_t group;
    };
    // 1.0000005f is stored about 4.8e-7 above 1, and the square of that, 2.3e-13, is under 1e-12.
    // One moving key spans no time, so it costs nothing dense. 0.02 s is shorter than a frame of
    // 1/30 s and is streamed, while 0.0004 s less than a frame still passes. The curve with the
    // infinite slope is streamed although 0.2 s would cost 72 bytes dense against 180. Group -1
    // means that the builder drops the curve.
    const Case cases[] = {
        {"two equal flat keys", {{0, {1, 2, 3}, zero}, {1, {1, 2, 3}, zero}}, false, kMuscleClipConstant},
        {"stream-only constant", {{0, {1, 2, 3}, zero}, {1, {1, 2, 3}, zero}}, true, kMuscleClipConstant},
        {"within 1e-12 squared", {{0, {1, 2, 3}, zero}, {1, {1.0000005f, 2, 3}, zero}}, false, kMuscleClipConstant},
        {"0.001 off: 360 dense bytes against 120", {{0, {1, 2, 3}, zero}, {1, {1.001f, 2, 3}, zero}}, false, kMuscleClipStreamed},
        {"a slope", {{0, {1, 2, 3}, {0, 0.01f, 0}}, {1, {1, 2, 3}, zero}}, true, kMuscleClipStreamed},
        {"one moving key", {{0.5f, {1, 2, 3}, {1, 0, 0}}}, false, kMuscleClipDense},
        {"0.02 s apart", {{0, {0, 0, 0}, zero}, {0.02f, {1, 0, 0}, zero}}, false, kMuscleClipStreamed},
        {"a frame less 0.0004 apart", {{0, {0, 0, 0}, zero}, {1.0f / 30.0f - 0.0004f, {1, 0, 0}, zero}}, false, kMuscleClipDense},
        {"infinite slope", {{0, {0, 0, 0}, zero}, {0.1f, {1, 0, 0}, {kInf, 0, 0}}, {0.2f, {2, 0, 0}, zero}}, false, kMuscleClipStreamed},
        {"no keys", {}, false, -1},
        {"infinite end", {{0, {0, 0, 0}, zero}, {kInf, {1, 0, 0}, zero}}, false, -1},
        {"NaN start", {{std::nanf(""), {0, 0, 0}, zero}}, false, -1},
    };
    for (const Case& c : cases)
    {
        MuscleClipBuilder builder;
        auto curve = Vector3Keys(c.keys);
        builder.AddPositionCurve(*curve, curve->path, c.streamOnly);
        EXPECT_EQ(GroupOf(builder), c.group) << c.what;
    }
    // Both curves last 1 s and cost 360 bytes dense. Eleven keys cost 11 * 3 * 20 = 660 streamed,
    // so dense wins; five cost 300, so streaming wins.
    for (const auto& [count, spacing, group] : {std::tuple{11, 0.1f, kMuscleClipDense}, std::tuple{5, 0.25f, kMuscleClipStreamed}})
    {
        MuscleClipBuilder builder;
        auto curve = SpacedKeys(count, spacing);
        builder.AddPositionCurve(*curve, curve->path, false);
        EXPECT_EQ(GroupOf(builder), group) << count << " keys " << spacing << " apart";
        // Init empties the builder. Without it GroupOf would also find the first curve, and the
        // eleven keys would give -2.
        builder.Init();
        builder.AddPositionCurve(*curve, curve->path, true);
        EXPECT_EQ(GroupOf(builder), kMuscleClipStreamed) << "stream-only";
    }

    // Rotations: q and -q are one; floats: 1e-6 in magnitude.
    QuaternionCurve rotation;
    // The components change sign at the middle key although the rotation stays the same, so
    // comparing them one by one would take this for a moving curve.
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0.6f, 0, 0.8f)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf(0, -0.6f, 0, -0.8f)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0.6f, 0, 0.8f)));
    MuscleClipBuilder builder;
    builder.AddRotationCurve(rotation, String("Hips"), false);
    EXPECT_EQ(GroupOf(builder), kMuscleClipConstant) << "q, -q, q";
    // Floats just above 4 are about 4.77e-7 apart, so the sums hold 4 + 9.54e-7 and 4 + 1.91e-6,
    // one on each side of the 1e-6 limit. The second then costs 40 bytes streamed against 120
    // dense.
    for (const auto& [offset, group] : {std::pair{9e-7f, kMuscleClipConstant}, std::pair{2e-6f, kMuscleClipStreamed}})
    {
        builder.Init();
        auto curve = FloatKeys({{0.0f, 4.0f}, {1.0f, 4.0f + offset}});
        builder.AddFloatCurve(*curve, FloatBinding(23, 5), false);
        EXPECT_EQ(GroupOf(builder), group) << "float off by " << offset;
    }
}

// Bindings: Transform bindings of the path (Euler angles with the rotation order), copies of the
// given ones; a float curve on Transform warns, without context, once per curve, keys or not.
TEST(MuscleClipBuilder, BindingsAndTheTransformFloatCurveWarning)
{
    MuscleClipBuilder builder;
    auto position = SpacedKeys(2, 1.0f);
    auto euler = SpacedKeys(2, 1.0f);
    euler->curve.SetRotationOrder(3);
    builder.AddPositionCurve(*position, String("A/B"), true);
    builder.AddEulerCurve(*euler, String("A"), true);
    test::LogCapture log;
    auto keyed = FloatKeys({{0.0f, 1.0f}, {1.0f, 2.0f}});
    FloatCurve keyless;
    builder.AddFloatCurve(*keyed, FloatBinding(kTransformClassID, 1), false);
    // This curve has nothing to store, so the second record shows that the warning does not depend
    // on keys.
    builder.AddFloatCurve(keyless, FloatBinding(kTransformClassID, 1), false);
    const GenericBinding given = FloatBinding(23, 99);
    builder.AddFloatCurve(*keyed, given, true);
    PPtrCurve references;
    references.curve.push_back(PPtrKeyframe{0.0f, 5});
    // Neither object-reference curve warns, though the first is bound to Transform, nor do they
    // add to the streamed bindings, which stay at three below.
    builder.AddPPtrCurve(references, FloatBinding(kTransformClassID, 0));
    PPtrCurve empty;
    builder.AddPPtrCurve(empty, given);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 2u);
    for (const test::CapturedRecord& record : records)
    {
        EXPECT_EQ(record.message,
                  "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.");
        EXPECT_EQ(record.type, kLogTypeWarning);
        EXPECT_EQ(record.instanceID, 0);
    }
    const dynamic_array<GenericBinding>& bindings = builder.groups[kMuscleClipStreamed].bindings;
    // Bindings keep the order of the Add calls. The keyed float curve on Transform is not among
    // them: two keys 1 s apart are cheaper streamed, so it would be here if the builder took it
    // after warning.
    ASSERT_EQ(bindings.size(), 3u);
    // Transform bindings hold the CRC-32 of the path. Attribute 1 stands for position and 4 for
    // Euler angles, whose customType carries the rotation order 3 set above.
    EXPECT_EQ(bindings[0].path, Crc32OfString(String("A/B")));
    EXPECT_EQ(bindings[0].attribute, 1u);
    EXPECT_EQ(bindings[0].typeID, kTransformClassID);
    EXPECT_EQ(bindings[1].path, Crc32OfString(String("A")));
    EXPECT_EQ(bindings[1].attribute, 4u);
    EXPECT_EQ(bindings[1].customType, 3);
    EXPECT_EQ(bindings[2].attribute, 99u);
    EXPECT_EQ(bindings[2].typeID, 23);
}

// Holds the constant a test builds, and through it the clip, until TearDown destroys both, so a
// failed ASSERT may leave a test early. There is room for one constant: a second Build without a
// TearDown between them would lose the first.
class MuscleClipBuildTest : public testing::Test
{
protected:
    void TearDown() override
    {
        if (m_Constant != nullptr)
        {
            // Fetched first, since the pointer is stored in the constant that the next line
            // destroys. The clip is not destroyed along with it and needs its own call.
            Clip* clip = m_Constant->m_Clip.Get();
            DestroyClipMuscleConstant(m_Constant, m_Allocator);
            DestroyClip(clip, m_Allocator);
        }
    }
    // Runs ComputeTotals before Build and keeps the result for Evaluate and TearDown; the bindings
    // go to m_Bindings. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value, so callers test the pointer themselves.
    ClipMuscleConstant* Build(MuscleClipBuilder& builder)
    {
        EXPECT_TRUE(builder.ComputeTotals());
        m_Constant = builder.Build(m_Bindings, m_Allocator);
        EXPECT_NE(m_Constant, nullptr);
        return m_Constant;
    }
    // The clip's values at increasing times.
    std::vector<std::vector<float>> Evaluate(const std::vector<float>& times)
    {
        const Clip& clip = *m_Constant->m_Clip;
        // One memory serves the whole pass, whose times have to rise. The next call makes a new
        // one and may start at an earlier time again.
        ClipMemory* memory = CreateClipMemory(clip, m_Allocator);
        ClipOutput* output = CreateClipOutput(clip, m_Allocator);
        std::vector<std::vector<float>> values;
        for (float time : times)
        {
            EvaluateClip(clip, time, *memory, *output);
            // Copied, because the next EvaluateClip writes into the same output.
            values.emplace_back(output->m_Values, output->m_Values + GetClipCurveCount(clip));
        }
        DestroyClipOutput(output, m_Allocator);
        DestroyClipMemory(memory, m_Allocator);
        return values;
    }

    HeapBlobAllocator m_Allocator{kMemTempAlloc};
    AnimationClipBindingConstant m_Bindings;
    ClipMuscleConstant* m_Constant = nullptr;
};

// Totals, value space and the index table: a streamed position and float, a dense position and
// muscle float (attribute 5), a constant position and rotation, a muscle float of attribute
// 200 (no entry) and object references A, B, A mapped 0, 1, 2.
TEST_F(MuscleClipBuildTest, TotalsValueSpaceIndexTableAndObjectReferences)
{
    MuscleClipBuilder builder;
    builder.startTime = 0.0f;
    builder.stopTime = 1.0f;
    // By the byte costs, five position keys over 1 s are cheaper streamed (300 against 360) and
    // eleven are cheaper dense (660 against 360). The muscle float's four keys in 0.3 s cost 80
    // streamed against 36 dense.
    auto streamedPosition = SpacedKeys(5, 0.25f);
    auto densePosition = SpacedKeys(11, 0.1f);
    auto constantPosition = Vector3Keys({{0, {1, 2, 3}, {0, 0, 0}}, {1, {1, 2, 3}, {0, 0, 0}}});
    QuaternionCurve constantRotation;
    constantRotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0.6f, 0, 0.8f)));
    auto streamedFloat = FloatKeys({{0.0f, 1.0f}, {0.5f, 3.0f}}, 0.0f);
    auto denseMuscle = FloatKeys({{0.0f, 0.0f}, {0.1f, 1.0f}, {0.2f, 0.5f}, {0.3f, 0.0f}}, 0.0f);
    auto farMuscle = FloatKeys({{0.0f, 7.0f}});
    PPtrCurve references;
    references.curve.push_back(PPtrKeyframe{0.0f, 1001});
    references.curve.push_back(PPtrKeyframe{0.4f, 1002});
    references.curve.push_back(PPtrKeyframe{0.7f, 1001});

    for (const Vector3Curve* curve : {streamedPosition.get(), densePosition.get(), constantPosition.get()})
        builder.AddPositionCurve(*curve, curve->path, false);
    builder.AddRotationCurve(constantRotation, String("Hips"), false);
    builder.AddFloatCurve(*streamedFloat, FloatBinding(23, 1), true);
    builder.AddFloatCurve(*denseMuscle, FloatBinding(kAnimatorClassID, 5, 8), false);
    builder.AddFloatCurve(*farMuscle, FloatBinding(kAnimatorClassID, 200, 8), false);
    GenericBinding reference = FloatBinding(212, 3);
    reference.isPPtrCurve = 1;
    builder.AddPPtrCurve(references, reference);

    ASSERT_TRUE(Build(builder));
    const MuscleClipCurveGroup* g = builder.groups;
    // valueCount adds up components: 3 for a position, 4 for a rotation, 1 for a float or an
    // object reference. keyCount counts a key once for each component, so the constant position's
    // two keys give 6 and the rotation's one key gives 4.
    EXPECT_EQ(g[kMuscleClipStreamed].valueCount, 5u);
    EXPECT_EQ(g[kMuscleClipStreamed].keyCount, 15u + 2u + 3u);
    EXPECT_EQ(g[kMuscleClipDense].valueCount, 4u);
    EXPECT_EQ(g[kMuscleClipDense].keyCount, 33u + 4u);
    EXPECT_EQ(g[kMuscleClipConstant].valueCount, 8u);
    EXPECT_EQ(g[kMuscleClipConstant].keyCount, 6u + 4u + 1u);
    EXPECT_EQ(builder.totalBindingCount, 8u);
    EXPECT_EQ(builder.totalValueCount, 17u);
    // Streamed: position 0-2, float 3, reference 4; dense: position 5-7, muscle 8; constant:
    // position 9-11, rotation 12-15, far muscle 16.
    EXPECT_EQ(m_Constant->m_IndexArray[5], 8);
    // Attribute 5 is the one muscle with an entry, and the entry is its place in the value space:
    // 5 streamed values and 3 of the dense position come before it. Attribute 200 must leave no
    // trace in the table.
    for (int i = 0; i < kClipMuscleChannelCount; ++i)
        if (i != 5)
        {
            EXPECT_EQ(m_Constant->m_IndexArray[i], -1) << i;
        }

    const Clip& clip = *m_Constant->m_Clip;
    EXPECT_EQ(clip.m_StreamedClip.curveCount, 5u);
    EXPECT_EQ(clip.m_DenseClip.m_CurveCount, 4u);
    EXPECT_EQ(clip.m_DenseClip.m_FrameCount, 32);
    ASSERT_EQ(clip.m_ConstantClip.data.size(), 8u);
    const float constants[8] = {1, 2, 3, 0, 0.6f, 0, 0.8f, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(clip.m_ConstantClip.data[i], constants[i]) << i;

    ASSERT_EQ(m_Bindings.genericBindings.size(), 8u);
    // In value order, which goes by group, and not in the order of adding: the object reference
    // was added last but comes third, after the streamed position and float.
    const uint32_t attributes[8] = {1, 1, 3, 1, 5, 1, 2, 200};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m_Bindings.genericBindings[i].attribute, attributes[i]) << i;
    // One entry a key, with the repeated 1001 kept, so the streamed value is simply the key's
    // number.
    EXPECT_EQ(std::vector<InstanceID>(m_Bindings.pptrCurveMapping.begin(), m_Bindings.pptrCurveMapping.end()),
              (std::vector<InstanceID>{1001, 1002, 1001}));
    const std::vector<std::vector<float>> values = Evaluate({0.0f, 0.2f, 0.4f, 0.5f, 0.7f, 0.9f});
    // The value holds until the next key: with keys at 0, 0.4 and 0.7 it is 0 at 0.2, already 1 at
    // 0.4, and 2 from 0.7 on.
    const float references_[6] = {0, 0, 1, 1, 2, 2};
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i][4], references_[i]) << "reference at step " << i;
    EXPECT_EQ(values[3][3], 3.0f);
    EXPECT_EQ(values[0][8], 0.0f);
}

TEST_F(MuscleClipBuildTest, AnEmptyBuilderAnswersItsFlagAndBuildsAnEmptyClip)
{
    MuscleClipBuilder builder;
    EXPECT_FALSE(builder.ComputeTotals());
    // Without curves the totals report that there is nothing to build, unless this flag asks for a
    // clip all the same.
    builder.emptyResult = true;
    EXPECT_TRUE(builder.ComputeTotals());
    m_Constant = builder.Build(m_Bindings, m_Allocator);
    ASSERT_NE(m_Constant, nullptr);
    EXPECT_EQ(GetClipCurveCount(*m_Constant->m_Clip), 0u);
    EXPECT_TRUE(m_Bindings.genericBindings.empty());
}

// Without a usable range (left at +infinity to -infinity) there is no dense table: the reported
// table's curves are streamed at their places and still evaluate as their keys.
TEST_F(MuscleClipBuildTest, DenseCurvesWithoutATableAreStreamedInPlace)
{
    // startTime and stopTime keep their defaults, whose difference is -infinity, so no row count
    // follows from them. The dense group still receives its curve when it is added, as the check
    // before Build shows; the curve changes store during the build.
    MuscleClipBuilder builder;
    auto streamed = SpacedKeys(5, 0.25f);
    auto dense = SpacedKeys(11, 0.1f);
    auto constant = FloatKeys({{0.0f, 6.0f}});
    builder.AddPositionCurve(*streamed, streamed->path, false);
    builder.AddPositionCurve(*dense, dense->path, false);
    builder.AddFloatCurve(*constant, FloatBinding(23, 1), false);
    ASSERT_EQ(builder.groups[kMuscleClipDense].positionCurves.size(), 1u);
    test::LogCapture log;
    ASSERT_TRUE(Build(builder));
    EXPECT_EQ(log.Records().size(), 1u);
    const Clip& clip = *m_Constant->m_Clip;
    // Three values of the streamed curve and three of the one meant for the dense table. The
    // latter keeps places 3 to 5, so the constant stays at 6.
    EXPECT_EQ(clip.m_StreamedClip.curveCount, 6u);
    EXPECT_EQ(clip.m_DenseClip.m_FrameCount, 0);
    const std::vector<float> times = {0.0f, 0.3f, 0.5f, 0.7f, 1.0f};
    const std::vector<std::vector<float>> values = Evaluate(times);
    for (size_t i = 0; i < times.size(); ++i)
    {
        const Vector3f expected = dense->curve.Evaluate(times[i]);
        EXPECT_NEAR(values[i][3], expected.x, 1e-5f) << times[i];
        EXPECT_NEAR(values[i][4], expected.y, 1e-5f) << times[i];
        EXPECT_EQ(values[i][6], 6.0f);
    }
}

// Random clips: dense curves (C1 keys a frame or more apart) within NumPy's bound everywhere in
// their range, streamed curves exactly at their key times, constant curves exactly.
TEST_F(MuscleClipBuildTest, RandomClipsEvaluateLikeTheirCurves)
{
    std::mt19937 random(203);
    // The gaps steer the store. At most 0.15 s costs up to 0.15 * 30 * 4 = 18 bytes a component in
    // frames, less than the 20 of a streamed key, and at least 0.05 s is longer than a frame.
    // Widening them could send curves elsewhere and break the value places used below.
    std::uniform_real_distribution<float> value(-2.0f, 2.0f), gap(0.05f, 0.15f), slope(-3.0f, 3.0f);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        // Position curves: three dense, two stream-only, one constant; then two dense floats.
        std::vector<std::unique_ptr<Vector3Curve>> positions;
        std::vector<std::unique_ptr<FloatCurve>> floats;
        std::vector<float> keyTimes;
        auto keys = [&](int count) {
            std::vector<float> times{0.0f};
            for (int i = 1; i < count; ++i)
                times.push_back(times.back() + gap(random));
            return times;
        };
        for (int i = 0; i < 5; ++i)
        {
            std::vector<Key3> list;
            for (float time : keys(4 + i))
                list.push_back(Key3{time, Vector3f(value(random), value(random), value(random)),
                                    Vector3f(slope(random), slope(random), slope(random))});
            positions.push_back(Vector3Keys(list));
        }
        positions.push_back(Vector3Keys({{0.0f, {4, 5, 6}, {0, 0, 0}}, {0.3f, {4, 5, 6}, {0, 0, 0}}}));
        for (int i = 0; i < 2; ++i)
        {
            floats.push_back(std::make_unique<FloatCurve>());
            for (float time : keys(6))
            {
                Keyframe key(time, value(random));
                key.inSlope = key.outSlope = slope(random);
                floats.back()->curve.AddKey(key);
            }
        }
        MuscleClipBuilder builder;
        // The range has to reach the last key of the longest curve, so stopTime grows over both
        // lists.
        builder.startTime = 0.0f;
        builder.stopTime = 0.0f;
        for (const auto& curve : positions)
            builder.stopTime = std::max(builder.stopTime, curve->curve.GetRange().second);
        for (const auto& curve : floats)
            builder.stopTime = std::max(builder.stopTime, curve->curve.GetRange().second);
        for (size_t i = 0; i < positions.size(); ++i)
            builder.AddPositionCurve(*positions[i], positions[i]->path, i == 3 || i == 4);
        for (const auto& curve : floats)
            builder.AddFloatCurve(*curve, FloatBinding(23, 1), false);
        // The value places below depend on these counts, so a curve in another store ends the test
        // here.
        ASSERT_EQ(builder.groups[kMuscleClipDense].positionCurves.size(), 3u);
        ASSERT_EQ(builder.groups[kMuscleClipDense].floatCurves.size(), 2u);
        ASSERT_EQ(builder.groups[kMuscleClipStreamed].positionCurves.size(), 2u);
        ClipMuscleConstant* constant = Build(builder);
        ASSERT_NE(constant, nullptr);

        // Value space: streamed 0-5 (curves 3, 4), dense 6-14 (curves 0-2), 15-16 (floats),
        // constant 17-19.
        struct Column
        {
            // Not owned: it points to a curve held by components, which stores unique_ptrs so that
            // these pointers stay good while the vector grows.
            AnimationCurve* curve;
            uint32_t index;
        };
        // One float curve per dense column, for the bound; the column's value from its curve.
        std::vector<std::unique_ptr<AnimationCurve>> components;
        std::vector<Column> dense;
        std::string input;
        // Writes one input line for the model: the rate 30, the number of keys, then time, value
        // and slope of each key. The out slope is enough, since these curves have equal slopes on
        // both sides, and nine digits carry a float32 unchanged.
        auto addColumn = [&](const AnimationCurve& curve, uint32_t index) {
            components.push_back(std::make_unique<AnimationCurve>(curve));
            dense.push_back(Column{components.back().get(), index});
            std::ostringstream line;
            line.precision(9);
            line << 30 << " " << curve.GetKeyCount();
            for (int k = 0; k < curve.GetKeyCount(); ++k)
                line << " " << curve.GetKey(k).time << " " << curve.GetKey(k).value << " " << curve.GetKey(k).outSlope;
            input += line.str() + "\n";
        };
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c)
            {
                AnimationCurve component;
                for (int k = 0; k < positions[size_t(i)]->curve.GetKeyCount(); ++k)
                {
                    const KeyframeTpl<Vector3f>& key = positions[size_t(i)]->curve.GetKey(k);
                    Keyframe single(key.time, key.value[c]);
                    single.inSlope = key.inSlope[c];
                    single.outSlope = key.outSlope[c];
                    component.AddKey(single);
                }
                // Dense values start at 6, after the two streamed positions: z of curve 2 is at 6
                // + 3 * 2 + 2 = 14, and the floats follow at 15 and 16.
                addColumn(component, uint32_t(6 + 3 * i + c));
            }
        addColumn(floats[0]->curve, 15);
        addColumn(floats[1]->curve, 16);
        std::istringstream bounds(test::RunReference(MORIX_MUSCLE_CLIP_REFERENCE_SCRIPT, "bound", input));

        std::vector<float> times;
        for (int i = 0; i <= 200; ++i)
            times.push_back(builder.stopTime * float(i) / 200.0f);
        const std::vector<std::vector<float>> values = Evaluate(times);
        for (const Column& column : dense)
        {
            double bound = 0.0;
            // The bounds come in the order of the addColumn calls, which is also the order of
            // dense, so one is read for each column.
            ASSERT_TRUE(bounds >> bound);
            // Up to the last row at or before the last key: the cell past it interpolates toward
            // the held end value, which the curve's bound does not cover.
            const float last = std::floor(column.curve->GetRange().second * 30.0f) / 30.0f;
            // A curve that ends at 0.41, for example, is compared up to floor(12.3) / 30 = 0.4,
            // and later times are passed over.
            for (size_t i = 0; i < times.size(); ++i)
                if (times[i] <= last)
                {
                    EXPECT_NEAR(values[i][column.index], column.curve->Evaluate(times[i]), bound)
                        << "column " << column.index << " at " << times[i];
                }
        }
        for (size_t i = 0; i < times.size(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(values[i][size_t(17 + c)], float(4 + c));

        // Streamed curves at their own key times, each in a pass of its own.
        for (int s = 0; s < 2; ++s)
        {
            AnimationCurveVector3& curve = positions[size_t(3 + s)]->curve;
            // The times of the curve's own keys, where the streamed value has to equal the curve
            // exactly. The second curve can start at 0 again because Evaluate makes a new memory.
            std::vector<float> at;
            for (int k = 0; k < curve.GetKeyCount(); ++k)
                at.push_back(curve.GetKey(k).time);
            const std::vector<std::vector<float>> keyed = Evaluate(at);
            for (size_t k = 0; k < at.size(); ++k)
            {
                const Vector3f expected = curve.Evaluate(at[k]);
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(keyed[k][size_t(3 * s + c)], expected[c]) << "streamed " << s << " key " << k;
            }
        }
        // Called by hand to destroy this round's clip before the next Build replaces the pointer.
        // gtest calls it once more after the test, so m_Constant must be null by then, or the clip
        // would be destroyed twice.
        TearDown();
        m_Constant = nullptr;
        m_Bindings = AnimationClipBindingConstant();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
