// The streamed clip builder: small lists against words written by hand, and whole curves read
// back through the clip's stream reader against the curves' own evaluation.
#include "Modules/Animation/Clips/StreamedKeyList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

constexpr float kLowest = -std::numeric_limits<float>::max();
const uint32_t kInfinity = Bits(std::numeric_limits<float>::infinity());

std::vector<uint32_t> Words(const StreamedClip& clip) { return std::vector<uint32_t>(clip.data.begin(), clip.data.end()); }

class StreamedKeyListTest : public testing::Test
{
protected:
    std::vector<uint32_t> Build(StreamedKeyList& list)
    {
        StreamedClip clip;
        EXPECT_TRUE(list.Build(clip, m_Allocator));
        EXPECT_EQ(clip.curveCount, m_CurveCount);
        return Words(clip);
    }
    StreamedKeyList* List()
    {
        m_List = StreamedKeyList::Create(m_CurveCount, 4);
        return m_List;
    }
    void TearDown() override { StreamedKeyList::Destroy(m_List); }

    BlockBlobAllocator m_Allocator{kMemTempAlloc};
    uint32_t m_CurveCount = 5;
    StreamedKeyList* m_List = nullptr;
};

TEST_F(StreamedKeyListTest, AnEmptyListIsTheTerminatorAlone) { EXPECT_EQ(Build(*List()), (std::vector<uint32_t>{kInfinity, 0})); }

// One key: a lead-in at the lowest float and a final entry at the key, both with its value.
TEST_F(StreamedKeyListTest, AOneKeyCurveIsALeadInAndAFinalEntry)
{
    AnimationCurveTpl<float> curve;
    curve.AddKey(Keyframe(0.5f, 2.0f));
    StreamedKeyList& list = *List();
    list.AddFloatCurve(3, curve);
    const std::vector<uint32_t> expected = {Bits(kLowest), 1, 3, 0, 0, 0, Bits(2.0f), Bits(0.5f), 1, 3, 0, 0, 0, Bits(2.0f), kInfinity, 0};
    EXPECT_EQ(Build(list), expected);
}

// A curve that starts at the lowest float needs no lead-in; a step curve's first entry is there.
TEST_F(StreamedKeyListTest, ACurveFromTheLowestFloatAndAStepCurveHaveOneEntryThere)
{
    AnimationCurveTpl<float> curve;
    curve.AddKey(Keyframe(kLowest, 7.0f));
    StreamedKeyList& list = *List();
    list.AddFloatCurve(0, curve);
    const float times[] = {0.0f, 1.5f};
    const float values[] = {4.0f, 6.0f};
    list.AddStepCurve(2, times, values, 2);
    // Its one key is its final entry, already at the lowest float: no lead-in beside it.
    const std::vector<uint32_t> expected = {Bits(kLowest), 2,          0, 0, 0, 0, Bits(7.0f), 2,          0,         0, 0,
                                            Bits(4.0f),    Bits(1.5f), 1, 2, 0, 0, 0,          Bits(6.0f), kInfinity, 0};
    EXPECT_EQ(Build(list), expected);
}

// Keys at the same times share frames, the lower curve index first whatever the order added.
TEST_F(StreamedKeyListTest, CurvesKeyedTogetherShareFramesLowerIndexFirst)
{
    AnimationCurveTpl<float> a, b;
    a.AddKey(Keyframe(0.0f, 1.0f));
    a.AddKey(Keyframe(1.0f, 1.0f));
    b.AddKey(Keyframe(0.0f, 5.0f));
    b.AddKey(Keyframe(1.0f, 5.0f));
    StreamedKeyList& list = *List();
    list.AddFloatCurve(4, a);
    list.AddFloatCurve(1, b);
    const std::vector<uint32_t> words = Build(list);
    // Lead-in, the segment frame and the final frame, two keys each, then the terminator.
    ASSERT_EQ(words.size(), 3u * (2 + 2 * 5) + 2);
    for (int frame = 0; frame < 3; ++frame)
    {
        const uint32_t* f = &words[size_t(frame) * 12];
        EXPECT_EQ(f[1], 2u) << "frame " << frame;
        EXPECT_EQ(f[2], 1u) << "frame " << frame;
        EXPECT_EQ(f[7], 4u) << "frame " << frame;
        EXPECT_EQ(f[6], Bits(5.0f)) << "frame " << frame;
        EXPECT_EQ(f[11], Bits(1.0f)) << "frame " << frame;
    }
    EXPECT_EQ(words[0], Bits(kLowest));
    EXPECT_EQ(words[12], Bits(0.0f));
    EXPECT_EQ(words[24], Bits(1.0f));
}

// Random float, vector and quaternion curves (a held step among them), built and read back by
// the clip's stream reader at 1000 rising times against each curve's own clamped evaluation.
TEST_F(StreamedKeyListTest, TheStreamReadsBackAsTheCurvesEvaluate)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::uniform_real_distribution<float> step(0.05f, 0.4f);
    std::vector<AnimationCurveTpl<float>> floats(6);
    for (AnimationCurveTpl<float>& curve : floats)
    {
        float t = value(random) * 0.1f;
        for (int k = 0; k < 8; ++k, t += step(random))
        {
            Keyframe key(t, value(random));
            key.inSlope = value(random);
            key.outSlope = k == 3 ? std::numeric_limits<float>::infinity() : value(random);
            curve.AddKey(key);
        }
        curve.SetPreInfinity(kCurveWrapClamp);
        curve.SetPostInfinity(kCurveWrapClamp);
    }
    AnimationCurveTpl<Vector3f> vector;
    AnimationCurveTpl<Quaternionf> rotation;
    for (int k = 0; k < 5; ++k)
    {
        KeyframeVector3 v(0.3f * k, Vector3f(value(random), value(random), value(random)));
        v.inSlope = Vector3f(value(random), value(random), value(random));
        v.outSlope = Vector3f(value(random), value(random), value(random));
        vector.AddKey(v);
        KeyframeQuaternion q(0.25f * k, Quaternionf(value(random), value(random), value(random), value(random)));
        q.inSlope = Quaternionf(value(random), value(random), value(random), value(random));
        q.outSlope = q.inSlope;
        rotation.AddKey(q);
    }
    vector.SetPreInfinity(kCurveWrapClamp);
    vector.SetPostInfinity(kCurveWrapClamp);
    rotation.SetPreInfinity(kCurveWrapClamp);
    rotation.SetPostInfinity(kCurveWrapClamp);
    m_CurveCount = 6 + 3 + 4;
    StreamedKeyList& list = *List();
    for (int i = 0; i < 6; ++i)
        list.AddFloatCurve(i, floats[i]);
    list.AddVector3Curve(6, vector);
    list.AddQuaternionCurve(9, rotation);

    Clip* clip = CreateClip(m_Allocator);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(list.Build(clip->m_StreamedClip, m_Allocator));
    ClipMemory* memory = CreateClipMemory(*clip, m_Allocator);
    ClipOutput* output = CreateClipOutput(*clip, m_Allocator);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(output, nullptr);
    float worst = 0.0f;
    for (int i = 0; i < 1000; ++i)
    {
        const float t = -0.5f + 3.5f * static_cast<float>(i) / 999.0f;
        EvaluateClip(*clip, t, *memory, *output);
        float expected[13];
        for (int c = 0; c < 6; ++c)
            expected[c] = floats[c].EvaluateClamp(t);
        const Vector3f v = vector.EvaluateClamp(t);
        const Quaternionf q = rotation.EvaluateClamp(t);
        for (int c = 0; c < 3; ++c)
            expected[6 + c] = v[c];
        for (int c = 0; c < 4; ++c)
            expected[9 + c] = q[c];
        for (int c = 0; c < 13; ++c)
        {
            EXPECT_NEAR(output->m_Values[c], expected[c], 1e-6f) << "curve " << c << " at " << t;
            worst = std::max(worst, std::fabs(output->m_Values[c] - expected[c]));
        }
    }
    RecordProperty("worst", std::to_string(worst));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
