// A clip's frame-range cut against a NumPy model (Tests/Fixtures/CurveRangeReference.py) of the
// cut, the loop key and the quaternion hemisphere over random curves of every set, reversed
// bounds, empty curves and overlaps of a millisecond or less; and what the copy carries over.
#include "Modules/Animation/Clips/AnimationClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The component k of a key's value or slope: a float, or one of a vector's or quaternion's.
template<class T>
float& Component(T& value, int k)
{
    // The branch has to be `if constexpr`: for a plain float the indexing branch is discarded at
    // compile time, since `value[k]` would not compile there. k is ignored for a float.
    if constexpr (std::is_same_v<T, float>)
        return value;
    else
        return value[k];
}

// Consumes the time, then width numbers each for value, in slope and out slope: 4 numbers for a
// float key, 10 for a three-component one, 13 for a quaternion. Reader and model must agree on
// this count, because nothing in the stream marks where a key ends.
template<class Key>
void ReadKey(std::istream& in, Key& key, int width)
{
    in >> key.time;
    for (auto* part : {&key.value, &key.inSlope, &key.outSlope})
        for (int k = 0; k < width; ++k)
            in >> Component(*part, k);
}

template<class Curve>
void ReadCurve(std::istream& in, Curve& curve, int count, int width)
{
    for (int i = 0; i < count; ++i)
    {
        typename Curve::KeyType key;
        ReadKey(in, key, width);
        // A negative result from AddKey means the key did not go in. The assertion leaves only
        // this function, not the test that called it.
        ASSERT_GE(curve.AddKey(key), 0);
    }
}

// Reads the expected keys from the stream while comparing, so the stream ends up past the curve
// only if the key counts match. On a mismatch it returns with the keys unread, and the caller must
// stop.
template<class Curve>
void ExpectCurve(std::istream& in, const Curve& curve, int count, int width, const std::string& where)
{
    ASSERT_EQ(curve.GetKeyCount(), count) << where;
    for (int i = 0; i < count; ++i)
    {
        typename Curve::KeyType expected;
        ReadKey(in, expected, width);
        // Held as a non-const local because Component hands out a mutable float reference.
        typename Curve::KeyType actual = curve.GetKey(i);
        // The time tolerance is absolute and fifty times smaller than a millisecond, so keys a
        // millisecond apart are still told apart.
        EXPECT_NEAR(actual.time, expected.time, 2e-5) << where << " key " << i;
        for (auto [got, want, what] : {std::tuple{&actual.value, &expected.value, "value"}, std::tuple{&actual.inSlope, &expected.inSlope, "in slope"},
                                       std::tuple{&actual.outSlope, &expected.outSlope, "out slope"}})
            for (int k = 0; k < width; ++k)
                EXPECT_NEAR(Component(*got, k), Component(*want, k), 2e-4 * (1.0f + std::fabs(Component(*want, k))))
                    << where << " key " << i << " " << what << " " << k;
    }
    // The copy is expected to clamp at both ends whatever wrap modes the source curve was given.
    EXPECT_EQ(curve.GetPreInfinity(), kCurveWrapClamp) << where;
    EXPECT_EQ(curve.GetPostInfinity(), kCurveWrapClamp) << where;
}

// Gives each test its own pair of empty clips, made before it and deleted after it, so curves left
// by one test cannot reach the next.
class ClipCurveRangeCopyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        source = test::ProduceForTest<AnimationClip>();
        destination = test::ProduceForTest<AnimationClip>();
    }
    void TearDown() override
    {
        Object::Delete(source);
        Object::Delete(destination);
    }

    AnimationClip* source = nullptr;
    AnimationClip* destination = nullptr;
};

// Each case in the model's output holds the inputs first and the expected curves after them. The
// test builds the source from the inputs, makes the cut, then reads the rest against the
// destination, so the reads must keep the order in which the model writes.
TEST_F(ClipCurveRangeCopyTest, RandomCurvesCutAndLoopAsTheModelDoes)
{
    std::istringstream model(test::RunReference(MORIX_CURVE_RANGE_REFERENCE_SCRIPT, "range", ""));
    std::string word;
    int cases = 0;
    while (model >> word)
    {
        ASSERT_EQ(word, "case");
        float start = 0, end = 0, rate = 0;
        int loop = 0, curveCount = 0;
        model >> start >> end >> loop >> rate >> curveCount;
        // Both clips are reused across cases. The copy appends to the destination, so curves left
        // from the previous case would shift every index checked below.
        source->ClearCurves();
        destination->ClearCurves();
        source->SetSampleRate(rate);
        for (int c = 0; c < curveCount; ++c)
        {
            std::string kind, path;
            int set = 0, pre = 0, post = 0, order = 0, keys = 0;
            model >> word >> kind >> set >> path >> pre >> post >> order >> keys;
            ASSERT_EQ(word, "curve");
            // Generic because the curve sets have different record types; width is the number of
            // floats in one value of that set. The keys follow the header directly in the stream.
            auto setUp = [&](auto& record, int width) {
                record.path = path.c_str();
                ReadCurve(model, record.curve, keys, width);
                record.curve.SetPreInfinity(CurveWrapMode(pre));
                record.curve.SetPostInfinity(CurveWrapMode(post));
                record.curve.SetRotationOrder(order);
            };
            switch (set)
            {
                case 0: setUp(AppendClipCurve(source->GetRotationCurves()), 4); break;
                case 1: setUp(AppendClipCurve(source->GetEulerCurves()), 3); break;
                case 2: setUp(AppendClipCurve(source->GetPositionCurves()), 3); break;
                case 3: setUp(AppendClipCurve(source->GetScaleCurves()), 3); break;
                default: setUp(AppendClipCurve(source->GetFloatCurves()), 1); break;
            }
        }
        source->CopyCurveRange(*destination, loop != 0, start, end);

        int expectations = 0;
        model >> word >> expectations;
        ASSERT_EQ(word, "expectations");
        // The next unread curve of each set. Expectations of different sets may interleave, but
        // within one set they must come in the destination's order. The set number indexes this
        // array, so it must lie in 0 to 4.
        size_t at[5] = {};
        for (int e = 0; e < expectations; ++e)
        {
            std::string path;
            int set = 0, order = 0, keys = 0;
            model >> word >> set >> path >> order >> keys;
            ASSERT_EQ(word, "expected");
            const std::string where = "case " + std::to_string(cases) + " " + path;
            auto expect = [&](auto& list, int width) {
                ASSERT_LT(at[set], list.size()) << where;
                auto& record = list[at[set]++];
                EXPECT_STREQ(record.path.c_str(), path.c_str()) << where;
                EXPECT_EQ(record.curve.GetRotationOrder(), order) << where;
                ExpectCurve(model, record.curve, keys, width, where);
            };
            switch (set)
            {
                case 0: expect(destination->GetRotationCurves(), 4); break;
                case 1: expect(destination->GetEulerCurves(), 3); break;
                case 2: expect(destination->GetPositionCurves(), 3); break;
                case 3: expect(destination->GetScaleCurves(), 3); break;
                default: expect(destination->GetFloatCurves(), 1); break;
            }
            // A failed assertion inside the lambda or ExpectCurve returns only from there. Going
            // on would read leftover key numbers as the next header and bury the first failure
            // under false ones.
            if (HasFatalFailure())
                return;
        }
        const std::string where = "case " + std::to_string(cases);
        // By now each counter equals the number of curves expected in its set, so a surplus curve
        // in the destination fails here.
        EXPECT_EQ(destination->GetRotationCurves().size(), at[0]) << where;
        EXPECT_EQ(destination->GetEulerCurves().size(), at[1]) << where;
        EXPECT_EQ(destination->GetPositionCurves().size(), at[2]) << where;
        EXPECT_EQ(destination->GetScaleCurves().size(), at[3]) << where;
        EXPECT_EQ(destination->GetFloatCurves().size(), at[4]) << where;
        ++cases;
    }
    // Without this count, empty or truncated model output would end the loop early and the test
    // would pass having compared little or nothing.
    EXPECT_EQ(cases, 40);
}

// What names a float curve's target travels with it; object-reference curves stay behind, and
// the copies join what the destination already has.
TEST_F(ClipCurveRangeCopyTest, CopiesCarryTheirTargetAndJoinTheDestinationsCurves)
{
    FloatCurve& weight = AppendClipCurve(source->GetFloatCurves());
    weight.path = "Body/Arm";
    weight.attribute = "m_Weight";
    weight.classType = Transform::GetStaticTypeRecord();
    weight.script = 77;
    weight.curve.AddKey(Keyframe(0.0f, 1.0f));
    weight.curve.AddKey(Keyframe(2.0f, 3.0f));
    PPtrCurve& sprite = source->GetPPtrCurves().emplace_back();
    sprite.path = "Body";
    sprite.curve.push_back(PPtrKeyframe{0.5f, 12});
    // Already in the destination before the copy, so it must stay at index 0 with the copied curve
    // after it.
    FloatCurve& present = AppendClipCurve(destination->GetFloatCurves());
    present.path = "Kept";

    source->CopyCurveRange(*destination, false, 1.0f, 1.5f);
    ASSERT_EQ(destination->GetFloatCurves().size(), 2u);
    EXPECT_STREQ(destination->GetFloatCurves()[0].path.c_str(), "Kept");
    const FloatCurve& copy = destination->GetFloatCurves()[1];
    EXPECT_STREQ(copy.path.c_str(), "Body/Arm");
    EXPECT_STREQ(copy.attribute.c_str(), "m_Weight");
    EXPECT_EQ(copy.classType, Transform::GetStaticTypeRecord());
    EXPECT_EQ(copy.script, 77);
    ASSERT_EQ(copy.curve.GetKeyCount(), 2);
    // The cut begins at 1.0, halfway between the keys at 0 and 2, so the new first key takes the
    // value midway between 1 and 3.
    EXPECT_FLOAT_EQ(copy.curve.GetKey(0).value, 2.0f);
    // Times are rebased to the start of the range: the end at 1.5 becomes 0.5.
    EXPECT_FLOAT_EQ(copy.curve.GetKey(1).time, 0.5f);
    EXPECT_TRUE(destination->GetPPtrCurves().empty());
}

// A clip without a usable sample rate (a NaN one is stored as given) would put its loop key at
// no time at all: the range is cut and the loop left open.
TEST_F(ClipCurveRangeCopyTest, NoLoopKeyWithoutAUsableSampleRate)
{
    FloatCurve& curve = AppendClipCurve(source->GetFloatCurves());
    curve.curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.curve.AddKey(Keyframe(1.0f, 3.0f));
    source->SetSampleRate(std::nanf(""));
    ASSERT_TRUE(std::isnan(source->GetSampleRate()));
    source->CopyCurveRange(*destination, true, 0.0f, 1.0f);
    ASSERT_EQ(destination->GetFloatCurves().size(), 1u);
    const AnimationCurve& copy = destination->GetFloatCurves()[0].curve;
    // The two keys are the ends of the range; a loop key would have made a third.
    ASSERT_EQ(copy.GetKeyCount(), 2);
    EXPECT_EQ(copy.GetKey(1).time, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
