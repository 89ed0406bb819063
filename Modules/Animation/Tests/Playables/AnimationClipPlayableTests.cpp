#include "Modules/Animation/Playables/AnimationClipPlayable.h"

#include <gtest/gtest.h>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"

#include "Runtime/Director/PlayableGraph.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(AnimationClipPlayable, IsAnAnimationPlayableOfItsScriptClass)
{
    AnimationClipPlayable clip;
    EXPECT_EQ(clip.GetType(), PlayableType::Animation);
    EXPECT_EQ(clip.GetScriptClass(), PlayableManagedClass::AnimationClipPlayable);
}

// A creation into a dead graph makes nothing; into a live one it adds the clip playable.
TEST(AnimationClipPlayable, CreateNeedsALiveGraph)
{
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    const PlayableGraphHandle handle = graph->GetHandle();
    PlayableHandle created;
    ASSERT_TRUE(AnimationClipPlayable::Create(handle, nullptr, &created));
    EXPECT_TRUE(created.IsValid());
    EXPECT_EQ(graph->GetPlayableCount(), 1u);
    test::DestroyGraphNow(graph);

    PlayableHandle untouched = PlayableHandle::Null();
    EXPECT_FALSE(AnimationClipPlayable::Create(handle, nullptr, &untouched));
    EXPECT_EQ(untouched.version, PlayableHandle::Null().version);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Clips/StreamedKeyList.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/Evaluation/ClipValues.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct SampleRow
{
    bool loop;
    float start, stop, offset, scale, u;
    float expectedPosition, expectedCycles, expectedTime;
};

// Worked by hand from the rules: the fraction of u + offset toward zero, +1 for a looping u
// below 0, clamped when not looping, mirrored for a negative time scale.
TEST(AnimationClipPlayableTime, SampleTimeTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SampleRow rows[] = {
        {true, 0.0f, 2.0f, 0.0f, 1.0f, -0.25f, 0.75f, 0.0f, 1.5f},
        {false, 0.0f, 2.0f, 0.0f, 1.0f, -0.25f, 0.0f, 0.0f, 0.0f},
        {true, 0.0f, 2.0f, 0.0f, 1.0f, 1.25f, 0.25f, 1.0f, 0.5f},
        {false, 0.0f, 2.0f, 0.0f, 1.0f, 1.25f, 1.0f, 0.0f, 2.0f},
        {true, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {true, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {false, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 2.0f},
        {true, 0.0f, 2.0f, 0.5f, 1.0f, 0.25f, 0.75f, 0.0f, 1.5f},
        {true, 0.0f, 2.0f, 0.5f, 1.0f, 0.75f, 0.25f, 1.0f, 0.5f},
        {true, 0.0f, 2.0f, 0.0f, -1.0f, 0.25f, 0.75f, 0.0f, 1.5f},
        {false, 0.0f, 2.0f, 0.0f, -2.0f, 0.1f, 0.9f, 0.0f, 1.8f},
        {true, 0.2f, 0.8f, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f},
        {false, 0.2f, 0.8f, 0.0f, 1.0f, 2.0f, 1.0f, 0.0f, 0.8f},
        {true, 0.2f, 0.8f, 0.0f, 1.0f, -0.25f, 0.75f, 0.0f, 0.65f},
        // No cycle for a time that is not a number or not finite: the cycle's start.
        {true, 0.0f, 2.0f, 0.0f, 1.0f, nan, 0.0f, 0.0f, 0.0f},
        {true, 0.0f, 2.0f, 0.0f, 1.0f, inf, 0.0f, 0.0f, 0.0f},
        {true, 0.0f, 2.0f, 0.0f, 1.0f, -inf, 0.0f, 0.0f, 0.0f},
        {false, 0.0f, 2.0f, 0.0f, 1.0f, nan, 0.0f, 0.0f, 0.0f},
    };
    for (const SampleRow& row : rows)
    {
        float position = -1.0f, cycles = -1.0f;
        const float time = ClipSampleTime(row.loop, row.start, row.stop, row.offset, row.scale, row.u, position, cycles);
        EXPECT_NEAR(position, row.expectedPosition, 1e-6f) << row.loop << " u " << row.u << " offset " << row.offset;
        EXPECT_EQ(cycles, row.expectedCycles) << row.loop << " u " << row.u;
        EXPECT_NEAR(time, row.expectedTime, 1e-6f) << row.loop << " u " << row.u << " scale " << row.scale;
    }
}

// A clip object whose muscle clip streams the given float curves, bound by a constant of one
// float per curve; the clip playable plays it in a real graph.
class ClipPlayableFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager()->CreateGraph();
        m_Clip = test::ProduceForTest<AnimationClip>();
    }
    void TearDown() override
    {
        test::DestroyGraphNow(m_Graph);
        Object::Delete(m_Clip);
    }

    void Build(const std::vector<AnimationCurveTpl<float>>& curves, bool loop, float start, float stop)
    {
        BlockBlobAllocator& blocks = m_Clip->GetBlockAllocator();
        Clip* samples = CreateClip(blocks);
        StreamedKeyList* list = StreamedKeyList::Create(uint32_t(curves.size()), 0);
        for (size_t i = 0; i < curves.size(); ++i)
            list->AddFloatCurve(int32_t(i), curves[i]);
        ASSERT_TRUE(list->Build(samples->m_StreamedClip, blocks));
        StreamedKeyList::Destroy(list);
        m_Muscle = CreateClipMuscleConstant(samples, blocks);
        ASSERT_NE(m_Muscle, nullptr);
        for (int32_t& index : m_Muscle->m_IndexArray)
            index = -1;
        m_Muscle->m_StartTime = start;
        m_Muscle->m_StopTime = stop;
        m_Muscle->m_LoopTime = loop;
        m_Clip->SetLegacy(false);
        m_Clip->SetMuscleClip(m_Muscle, 4096);
        // As the clip's read does after setting its muscle clip: the range comes from it.
        m_Clip->InvalidateRange();

        m_Sets = std::make_unique<test::ValueSets>(test::ValueSetShape{0, 0, 0, uint32_t(curves.size()), 0, 0});
        m_Defaults = &m_Sets->Values();
        m_FloatCurves.resize(curves.size());
        for (size_t i = 0; i < curves.size(); ++i)
            m_FloatCurves[i] = int16_t(i);
        m_CurveIndex.m_FloatCurves = m_FloatCurves.data();
        m_Entry.clip = m_Clip;
        m_Entry.muscleClip = m_Muscle;
        m_Entry.curves = &m_CurveIndex;
        m_Constant.valueConstant = &m_Sets->Constant();
        m_Constant.defaultValues = m_Defaults;
        m_Constant.clipBindings = &m_Entry;
        m_Constant.clipBindingCount = 1;
        ASSERT_TRUE(AnimationEvaluationOutputAlloc(m_Constant, m_Sets->Allocator(), m_Output));
        m_Playable = AddAnimationPlayable<AnimationClipPlayable>(*m_Graph);
        m_Playable->SetClip(m_Clip);
        m_Playable->Bind(m_Constant);
    }

    // The clip as the player gets it from a data file: given a float binding per curve, written
    // by the clip's binary write and read into a new clip, which the playable then plays.
    void ReloadThroughTheWriter()
    {
        const uint32_t curves = m_Muscle->m_Clip.Get()->m_StreamedClip.curveCount;
        AnimationClipBindingConstant& bindings = m_Clip->GetBindingConstant();
        bindings.genericBindings.clear();
        for (uint32_t c = 0; c < curves; ++c)
        {
            GenericBinding binding;
            binding.path = 1000 + c;
            binding.attribute = 7;
            binding.typeID = 114;
            bindings.genericBindings.push_back(binding);
        }
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*m_Clip);
        AnimationClip* read = test::ProduceForTest<AnimationClip>();
        ASSERT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
        ASSERT_NE(read->GetMuscleClip(), nullptr) << "the stored muscle clip was refused";
        ASSERT_NE(read->GetMuscleClip()->m_Clip.Get(), nullptr);
        ASSERT_EQ(read->GetMuscleClip()->m_Clip.Get()->m_StreamedClip.curveCount, curves);
        read->InvalidateRange();
        Object::Delete(m_Clip);
        m_Clip = read;
        m_Muscle = const_cast<ClipMuscleConstant*>(read->GetMuscleClip());
        m_Entry.clip = m_Clip;
        m_Entry.muscleClip = m_Muscle;
        m_Playable->DeallocateBindings();
        m_Playable->SetClip(m_Clip);
        m_Playable->Bind(m_Constant);
        ASSERT_TRUE(m_Playable->IsBound());
    }

    PlayableGraph* m_Graph = nullptr;
    AnimationClip* m_Clip = nullptr;
    ClipMuscleConstant* m_Muscle = nullptr;
    std::unique_ptr<test::ValueSets> m_Sets;
    ValueArray* m_Defaults = nullptr;
    std::vector<int16_t> m_FloatCurves;
    ValueArrayCurveIndex m_CurveIndex;
    AnimationClipBindingEntry m_Entry;
    AnimationEvaluationConstant m_Constant;
    AnimationEvaluationOutput m_Output;
    AnimationClipPlayable* m_Playable = nullptr;
};

// Random keys and slopes (a held step among them) of three curves, played looping and not, with
// a cycle offset and backwards, at 200 local times that wrap the loop: against NumPy's Hermite
// evaluation of the same keys at the clip times the sampling rules give. The clip is played as
// the clip's writer stored it and its reader read it back.
TEST_F(ClipPlayableFixture, PoseValuesFollowTheCurvesAtTheClipTime)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<AnimationCurveTpl<float>> curves(3);
    test::ReferenceBytes bytes;
    bytes.Int(3);
    for (size_t c = 0; c < curves.size(); ++c)
    {
        const int keys = 4 + int(c);
        bytes.Int(keys);
        for (int k = 0; k < keys; ++k)
        {
            Keyframe key(2.0f * float(k) / float(keys - 1), value(random));
            key.inSlope = value(random);
            key.outSlope = c == 1 && k == 1 ? std::numeric_limits<float>::infinity() : value(random);
            curves[c].AddKey(key);
            bytes.Float(key.time).Float(key.value).Float(key.inSlope).Float(key.outSlope);
        }
    }
    struct Play
    {
        bool loop;
        float offset;
        float scale;
    };
    const Play plays[] = {{true, 0.0f, 1.0f}, {false, 0.0f, 1.0f}, {true, 0.3f, 1.0f}, {true, 0.0f, -1.0f}};
    constexpr float kStop = 2.0f;
    std::vector<float> actual;
    std::string cases;
    for (const Play& play : plays)
    {
        TearDown();
        SetUp();
        Build(curves, play.loop, 0.0f, kStop);
        m_Muscle->m_CycleOffset = play.offset;
        ReloadThroughTheWriter();
        EXPECT_EQ(m_Muscle->m_CycleOffset, play.offset);
        EXPECT_EQ(bool(m_Muscle->m_LoopTime), play.loop);
        m_Playable->SetTimeScale(play.scale);
        test::ReferenceBytes one;
        one.Raw(bytes.Bytes().data(), bytes.Bytes().size());
        one.Int(play.loop).Float(0.0f).Float(kStop).Float(play.offset).Float(play.scale).Float(kStop).Int(200);
        for (int i = 0; i < 200; ++i)
        {
            const float time = -1.0f + 6.0f * float(i) / 199.0f;
            one.Float(time);
            m_Playable->SetTime(time);
            m_Playable->ProcessAnimation(m_Constant, AnimationEvaluationInput(), m_Output);
            for (size_t c = 0; c < curves.size(); ++c)
            {
                EXPECT_TRUE(m_Output.mask->m_FloatValues[c]);
                actual.push_back(m_Output.values->m_FloatValues[c]);
            }
        }
        cases += one.Bytes();
        AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
    }
    // One model run per play: the script reads one clip description per case.
    size_t at = 0;
    for (size_t p = 0, offset = 0; p < std::size(plays); ++p)
    {
        const size_t size = cases.size() / std::size(plays);
        test::ReferenceReader model(test::RunReference(MORIX_PLAYABLE_REFERENCE_SCRIPT, "hermite", cases.substr(offset, size)));
        offset += size;
        for (int i = 0; i < 200; ++i)
        {
            float expected[3];
            model.Read(expected, sizeof(expected));
            for (int c = 0; c < 3; ++c, ++at)
                EXPECT_NEAR(actual[at], expected[c], 1e-5f) << "play " << p << " sample " << i << " curve " << c;
        }
        EXPECT_TRUE(model.AtEnd());
    }
}

// Curves of keys at 0, 1 and 2 with random values and slopes in [-2, 2).
std::vector<AnimationCurveTpl<float>> ThreeKeyCurves(size_t count, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<AnimationCurveTpl<float>> curves(count);
    for (AnimationCurveTpl<float>& curve : curves)
        for (int k = 0; k < 3; ++k)
        {
            Keyframe key(float(k), value(random));
            key.inSlope = key.outSlope = value(random);
            curve.AddKey(key);
        }
    return curves;
}

// A pose pass that finds no root pass before it runs one itself: it writes the values and mask
// a root pass followed by the pose pass writes, bit for bit, with a value write mask that leaves
// one value out, for an additive input and for a loop-blended clip.
TEST_F(ClipPlayableFixture, APosePassAloneWritesWhatTheRootPassAndThePosePassWrite)
{
    std::mt19937 random(8);
    const std::vector<AnimationCurveTpl<float>> curves = ThreeKeyCurves(4, random);
    struct Row
    {
        const char* what;
        bool additive;
        bool loopBlend;
        bool writeMask;
    };
    const Row rows[] = {
        {"plain", false, false, false},
        {"value write mask", false, false, true},
        {"additive input", true, false, false},
        {"loop blend", false, true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Build(curves, true, 0.0f, 2.0f);
        m_Muscle->m_LoopBlend = row.loopBlend;
        for (uint32_t c = 0; c < m_Muscle->m_ValueArrayDelta.size(); ++c)
            m_Muscle->m_ValueArrayDelta[c] = ValueDelta{0.25f * float(c), 1.0f - float(c)};
        ValueArrayMask& writeMask = m_Sets->Mask();
        ValueArrayMaskFill(writeMask, true);
        writeMask.m_FloatValues[2] = !row.writeMask;
        AnimationEvaluationInput input;
        input.additive = row.additive;
        input.valueWriteMask = &writeMask;
        ValueArray& alone = m_Sets->Values();
        ValueArray& both = m_Sets->Values();
        ValueArrayMask& aloneMask = m_Sets->Mask();
        ValueArrayMask& bothMask = m_Sets->Mask();
        const auto evaluate = [&](bool rootPassFirst, ValueArray& values, ValueArrayMask& mask) {
            m_Playable->SetTime(0.7);
            test::FillRandom(*m_Output.values, random);
            ValueArrayMaskClear(*m_Output.mask);
            if (rootPassFirst)
                m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
            m_Playable->ProcessAnimation(m_Constant, input, m_Output);
            ValueArrayCopy(*m_Output.values, values);
            ValueArrayMaskCopy(*m_Output.mask, mask);
        };
        evaluate(false, alone, aloneMask);
        evaluate(true, both, bothMask);
        for (uint32_t i = 0; i < alone.m_FloatValues.size(); ++i)
        {
            EXPECT_EQ(aloneMask.m_FloatValues[i], bothMask.m_FloatValues[i]) << "float " << i << " written";
            EXPECT_EQ(aloneMask.m_FloatValues[i], !(row.writeMask && i == 2)) << "float " << i << " written";
            if (aloneMask.m_FloatValues[i])
            {
                EXPECT_EQ(std::memcmp(&alone.m_FloatValues[i], &both.m_FloatValues[i], sizeof(float)), 0) << "float " << i;
            }
        }
        AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
    }
}

// The Animator's pose pass gives no write mask when it would pass every value. A clip's pose
// pass, after a root pass or alone, plain, additive and loop blended, writes the same values and
// the same mask, bit for bit, with no mask as with one that passes everything.
TEST_F(ClipPlayableFixture, NoWriteMaskWritesWhatAMaskPassingEveryValueWrites)
{
    std::mt19937 random(12);
    const std::vector<AnimationCurveTpl<float>> curves = ThreeKeyCurves(3, random);
    struct Row
    {
        const char* what;
        bool additive;
        bool loopBlend;
        bool rootPassFirst;
    };
    const Row rows[] = {
        {"plain", false, false, true},     {"plain, pose pass alone", false, false, false},     {"additive input", true, false, true},
        {"loop blend", false, true, true}, {"loop blend, pose pass alone", false, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Build(curves, true, 0.0f, 2.0f);
        m_Muscle->m_LoopBlend = row.loopBlend;
        for (uint32_t c = 0; c < m_Muscle->m_ValueArrayDelta.size(); ++c)
            m_Muscle->m_ValueArrayDelta[c] = ValueDelta{0.5f * float(c) - 0.3f, 0.75f + float(c)};
        ValueArrayMask& everything = m_Sets->Mask();
        ValueArrayMaskFill(everything, true);
        const auto evaluate = [&](const ValueArrayMask* writeMask, ValueArray& values, ValueArrayMask& mask) {
            AnimationEvaluationInput input;
            input.additive = row.additive;
            input.valueWriteMask = writeMask;
            m_Playable->SetTime(1.3);
            test::FillRandom(*m_Output.values, random);
            ValueArrayMaskClear(*m_Output.mask);
            if (row.rootPassFirst)
                m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
            m_Playable->ProcessAnimation(m_Constant, input, m_Output);
            ValueArrayCopy(*m_Output.values, values);
            ValueArrayMaskCopy(*m_Output.mask, mask);
        };
        ValueArray& masked = m_Sets->Values();
        ValueArray& unmasked = m_Sets->Values();
        ValueArrayMask& maskedWritten = m_Sets->Mask();
        ValueArrayMask& unmaskedWritten = m_Sets->Mask();
        evaluate(&everything, masked, maskedWritten);
        evaluate(nullptr, unmasked, unmaskedWritten);
        for (uint32_t i = 0; i < masked.m_FloatValues.size(); ++i)
        {
            EXPECT_TRUE(maskedWritten.m_FloatValues[i]) << "float " << i << " written";
            EXPECT_EQ(unmaskedWritten.m_FloatValues[i], maskedWritten.m_FloatValues[i]) << "float " << i << " written";
            EXPECT_EQ(std::memcmp(&unmasked.m_FloatValues[i], &masked.m_FloatValues[i], sizeof(float)), 0) << "float " << i;
        }
        AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
    }
}

// Without an entry with a muscle clip the playable is bound and writes the default result.
TEST_F(ClipPlayableFixture, AClipWithoutItsEntryIsBoundAndWritesNothing)
{
    std::vector<AnimationCurveTpl<float>> curves(1);
    curves[0].AddKey(Keyframe(0.0f, 3.0f));
    Build(curves, false, 0.0f, 1.0f);
    AnimationClipPlayable* other = AddAnimationPlayable<AnimationClipPlayable>(*m_Graph);
    AnimationClip* unbound = test::ProduceForTest<AnimationClip>();
    other->SetClip(unbound);
    other->Bind(m_Constant);
    EXPECT_TRUE(other->IsBound());
    ValueArrayMaskFill(*m_Output.mask, true);
    other->ProcessAnimation(m_Constant, AnimationEvaluationInput(), m_Output);
    EXPECT_FALSE(m_Output.mask->m_FloatValues[0]);
    AnimationClipPlayable* empty = AddAnimationPlayable<AnimationClipPlayable>(*m_Graph);
    empty->Bind(m_Constant);
    EXPECT_FALSE(empty->IsBound()) << "no clip, no binding";
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
    test::DestroyGraphNow(m_Graph);
    m_Graph = GetDirectorManager()->CreateGraph();
    Object::Delete(unbound);
}

// The first advance with a non-zero delta marks the first advance; later ones fire normally;
// a set time keeps the previous local time.
TEST_F(ClipPlayableFixture, AdvancesCountAndSetTimesKeepThePreviousTime)
{
    std::vector<AnimationCurveTpl<float>> curves(1);
    curves[0].AddKey(Keyframe(0.0f, 1.0f));
    Build(curves, true, 0.0f, 1.0f);
    AnimationClipPlayable& clip = *m_Playable;
    EXPECT_EQ(clip.GetRestrictions(), 1u);
    clip.AdvanceTime(0.0);
    EXPECT_EQ(clip.GetAdvanceState(), 0);
    EXPECT_EQ(clip.GetEventFiringMode(), kEventFiringNone);
    clip.AdvanceTime(0.25);
    EXPECT_EQ(clip.GetAdvanceState(), 1);
    EXPECT_EQ(clip.GetEventFiringMode(), kEventFiringFirstAdvance);
    clip.AdvanceTime(0.25);
    EXPECT_EQ(clip.GetAdvanceState(), 2);
    EXPECT_EQ(clip.GetEventFiringMode(), kEventFiringNone);
    EXPECT_NEAR(clip.GetPreviousLocalTime(), 0.25f, 1e-6f);
    clip.SetTime(2.0);
    EXPECT_NEAR(clip.GetPreviousLocalTime(), 0.5f, 1e-6f);
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}

// The root pass's gravity weight: the bound gravity float when values are written and it is
// masked in, else 1 for a generic rig without a root-motion node; an additive input keeps it.
// The clip's motion is valid only with root or motion curves, which this clip lacks.
TEST_F(ClipPlayableFixture, RootPassGravityWeightAndAdditiveReset)
{
    std::vector<AnimationCurveTpl<float>> curves(2);
    curves[0].AddKey(Keyframe(0.0f, 0.25f));
    curves[1].AddKey(Keyframe(0.0f, 9.0f));
    m_Constant.rootMotion = true;
    Build(curves, true, 0.0f, 1.0f);
    m_Playable->SetTime(0.5);
    AnimationEvaluationInput input;
    input.writeValues = false;
    m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
    EXPECT_EQ(m_Output.rootMotion->m_GravityWeight, 1.0f);
    EXPECT_EQ(m_Output.rootMotionValid, 0);
    m_Constant.gravityWeightIndex = 0;
    input.writeValues = true;
    m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
    EXPECT_EQ(m_Output.rootMotion->m_GravityWeight, 0.25f) << "the bound float, masked in";
    m_Output.rootMotion->m_GravityWeight = 5.0f;
    input.additive = true;
    m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
    EXPECT_EQ(m_Output.rootMotion->m_GravityWeight, 0.25f) << "kept for an additive layer";

    // Without the bound float: 0 for a rig whose avatar has a root-motion node, unless the clip
    // keeps its height in the pose ("m_LoopBlendPositionY").
    AvatarConstant avatar;
    avatar.m_RootMotionBoneIndex = 0;
    m_Constant.avatar = &avatar;
    input = AnimationEvaluationInput();
    input.writeValues = false;
    m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
    EXPECT_EQ(m_Output.rootMotion->m_GravityWeight, 0.0f) << "a root-motion node";
    m_Muscle->m_LoopBlendPositionY = true;
    m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
    EXPECT_EQ(m_Output.rootMotion->m_GravityWeight, 1.0f) << "the height kept in the pose";
    input.writeValues = true;
    m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
    EXPECT_EQ(m_Output.rootMotion->m_GravityWeight, 0.25f) << "the bound float first";
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}

struct RangeRow
{
    const char* what;
    bool loop;
    float previous, time, scale;
    AnimationEventFiringMode firingMode;
    float expectedStart, expectedEnd;
};

// Event ranges of a clip of length 2 (one event): the range between the two sample times, a
// loop crossed forward carried on by the length, and the first advance widened against the
// direction of play.
TEST_F(ClipPlayableFixture, EventRangesTable)
{
    std::vector<AnimationCurveTpl<float>> curves(1);
    curves[0].AddKey(Keyframe(0.0f, 1.0f));
    const RangeRow rows[] = {
        {"forward", false, 0.5f, 1.0f, 1.0f, kEventFiringNone, 0.5f, 1.0f},
        {"loop crossed", true, 1.5f, 2.5f, 1.0f, kEventFiringNone, 1.5f, 2.5f},
        {"first advance", true, 0.0f, 0.5f, 1.0f, kEventFiringFirstAdvance, -1e-6f, 0.5f},
        {"first advance backwards", true, 0.0f, 0.5f, -1.0f, kEventFiringFirstAdvance, 2.0f + 1e-6f, 1.5f},
        {"clamped", false, 1.5f, 3.0f, 1.0f, kEventFiringNone, 1.5f, 2.0f},
    };
    for (const RangeRow& row : rows)
    {
        TearDown();
        SetUp();
        Build(curves, row.loop, 0.0f, 2.0f);
        AnimationEvent event;
        event.time = 0.0f;
        m_Clip->GetEvents().push_back(event);
        AnimationClipPlayable& clip = *m_Playable;
        clip.SetTimeScale(row.scale);
        clip.SetDuration(1e9);
        // Played to the previous time, then on to the time; then the firing mode of the row.
        clip.AdvanceTime(row.previous);
        clip.AdvanceTime(row.time - row.previous);
        ASSERT_NE(clip.GetAdvanceState(), 0) << row.what;
        clip.SetEventFiringMode(row.firingMode);
        AnimationClipEventRange range;
        ASSERT_TRUE(clip.ComputeEventRange(1.0f, range)) << row.what;
        EXPECT_NEAR(range.startTime, row.expectedStart, 1e-7f) << row.what;
        EXPECT_NEAR(range.endTime, row.expectedEnd, 1e-6f) << row.what;
        EXPECT_TRUE(range.includeEnd) << row.what;
        EXPECT_EQ(range.clipID, m_Clip->GetInstanceID());
        EXPECT_EQ(range.directionFactor, row.scale) << row.what;
        AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
    }
}
// A clip whose motion moves along x at 1 unit a second: the motion transform at the current
// time, and the match target's (at normalised time 0.75) relative to it.
TEST_F(ClipPlayableFixture, TheMatchTargetIsTheMotionAtItsTimeRelativeToTheCurrentMotion)
{
    std::vector<AnimationCurveTpl<float>> curves(7);
    Keyframe first(0.0f, 0.0f), last(2.0f, 2.0f);
    first.inSlope = first.outSlope = last.inSlope = last.outSlope = 1.0f;
    curves[0].AddKey(first);
    curves[0].AddKey(last);
    for (int c = 1; c < 7; ++c)
        curves[size_t(c)].AddKey(Keyframe(0.0f, c == 6 ? 1.0f : 0.0f));
    m_Constant.rootMotion = true;
    Build(curves, false, 0.0f, 2.0f);
    for (int32_t channel = 0; channel < 7; ++channel)
        m_Muscle->m_IndexArray[channel] = channel;
    m_Playable->DeallocateBindings();
    m_Playable->Bind(m_Constant);
    m_Playable->SetTime(0.5);
    AnimationAvatarInput avatar;
    avatar.targetBodyPart = 0;
    avatar.targetNormalizedTime = 0.75f;
    AnimationEvaluationInput input;
    input.avatarInput = &avatar;
    m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
    EXPECT_EQ(m_Output.rootMotionValid, 1);
    EXPECT_NEAR(m_Output.rootMotion->m_MotionX.t.x, 0.5f, 1e-5f);
    const xform& target = m_Output.rootMotion->m_ExtraX;
    EXPECT_NEAR(target.t.x, 1.0f, 1e-5f);
    EXPECT_NEAR(target.t.y, 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(target.q.w), 1.0f, 1e-6f);
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}

// The source state of a running transition stops where the transition ends: the end is cut
// there, and a cut at a whole number of lengths (snapped to the stop) leaves the end out.
TEST_F(ClipPlayableFixture, ATransitionSourceCutsItsRangeWhereTheTransitionEnds)
{
    std::vector<AnimationCurveTpl<float>> curves(1);
    curves[0].AddKey(Keyframe(0.0f, 1.0f));
    struct Row
    {
        float previous, time, transitionStart, duration;
        bool fixed;
        float expectedStart, expectedEnd;
        bool includeEnd;
    };
    const Row rows[] = {
        // Exit at 1.0 + 0.25 s.
        {1.0f, 1.8f, 0.5f, 0.25f, true, 1.0f, 1.25f, true},
        // Exit at 1.5 + 0.25 x 2 = 2.0, the stop: a whole length, the end left out.
        {1.0f, 2.2f, 0.75f, 0.25f, false, 1.0f, 2.0f, false},
        // The end before the exit: no cut.
        {0.2f, 0.6f, 0.5f, 0.25f, true, 0.2f, 0.6f, true},
        // The transition started at the next cycle's start (s = 0 in a later cycle): exit at one
        // length + 0.25 s, the end carried over the loop is cut there.
        {1.0f, 2.6f, 1.0f, 0.25f, true, 1.0f, 2.25f, true},
        // Started at this cycle's start: no length added, exit at 0.25 s.
        {0.1f, 0.5f, 0.0f, 0.25f, true, 0.1f, 0.25f, true},
        // The start beyond the exit (1.0 + 0.25 s) is lowered to it.
        {1.5f, 1.9f, 0.5f, 0.25f, true, 1.25f, 1.25f, true},
    };
    for (const Row& row : rows)
    {
        TearDown();
        SetUp();
        Build(curves, true, 0.0f, 2.0f);
        m_Clip->GetEvents().push_back(AnimationEvent());
        StateMachineMemory memory;
        memory.m_TransitionStartTime = row.transitionStart;
        memory.m_TransitionDuration = row.duration;
        memory.m_FixedTransition = row.fixed;
        uint32_t info[9] = {};
        const float speed = 1.0f;
        std::memcpy(&info[6], &speed, 4);
        AnimationClipPlayable& clip = *m_Playable;
        clip.SetStateContext(&memory, info);
        clip.SetDuration(1e9);
        clip.AdvanceTime(row.previous);
        clip.AdvanceTime(row.time - row.previous);
        clip.SetEventFiringMode(kEventFiringTransitionSource);
        AnimationClipEventRange range;
        ASSERT_TRUE(clip.ComputeEventRange(0.0f, range)) << "the transition bit collects at weight 0";
        EXPECT_NEAR(range.startTime, row.expectedStart, 1e-6f) << row.time;
        EXPECT_NEAR(range.endTime, row.expectedEnd, 1e-6f) << row.time;
        EXPECT_EQ(range.includeEnd, row.includeEnd) << row.time;
        AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
    }
}
// A range is collected only from a bound clip with an event that has advanced, and only with a
// weight above 0 or a widening bit of the firing mode.
TEST_F(ClipPlayableFixture, ARangeNeedsAnEventAnAdvanceAndAWeightOrAWideningBit)
{
    std::vector<AnimationCurveTpl<float>> curves(1);
    curves[0].AddKey(Keyframe(0.0f, 1.0f));
    Build(curves, true, 0.0f, 2.0f);
    AnimationClipPlayable& clip = *m_Playable;
    clip.SetDuration(1e9);
    dynamic_array<AnimationClipEventRange> events(kMemTempAlloc);
    AnimationClipEventRange range;
    clip.AdvanceTime(0.5);
    EXPECT_FALSE(clip.ComputeEventRange(1.0f, range)) << "no event";
    m_Clip->GetEvents().push_back(AnimationEvent());

    AnimationClipPlayable* fresh = AddAnimationPlayable<AnimationClipPlayable>(*m_Graph);
    fresh->SetClip(m_Clip);
    fresh->Bind(m_Constant);
    fresh->SetTime(0.5);
    EXPECT_FALSE(fresh->ComputeEventRange(1.0f, range)) << "never advanced";
    fresh->AdvanceTime(0.0);
    EXPECT_FALSE(fresh->ComputeEventRange(1.0f, range)) << "an advance by 0 does not count";
    // A controller's state sets the times of its clip, which never advances by itself: its
    // context stands for the advance.
    StateMachineMemory memory;
    const uint32_t info[9] = {};
    fresh->SetStateContext(&memory, info);
    EXPECT_TRUE(fresh->ComputeEventRange(1.0f, range)) << "played by a state";

    struct Row
    {
        float weight;
        AnimationEventFiringMode mode;
        bool collected;
    };
    const Row rows[] = {
        {1.0f, kEventFiringNone, true},
        {0.0f, kEventFiringNone, false},
        {-1.0f, kEventFiringNone, false},
        {0.0f, kEventFiringFirstAdvance, true},
        {0.0f, kEventFiringTransitionSource, true},
        {0.0f, kEventFiringStateUpdated, false},
        {0.0f, kEventFiringStateEntered, true},
    };
    for (const Row& row : rows)
    {
        clip.SetEventFiringMode(row.mode);
        events.clear();
        clip.CollectAnimationEvents(events, row.weight);
        EXPECT_EQ(events.size(), row.collected ? 1u : 0u) << "weight " << row.weight << " mode " << int(row.mode);
        if (!events.empty())
        {
            EXPECT_EQ(events[0].weight, row.weight);
        }
    }
    clip.DeallocateBindings();
    EXPECT_FALSE(clip.ComputeEventRange(1.0f, range)) << "not bound";
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}

// Events collected through mixers carry the weight they were asked with times every port
// weight on the way down to the clip: a nested mixer's port and the clip's port both count, and
// a clip on a port of weight 0 gives no range.
TEST_F(ClipPlayableFixture, EventsThroughMixersCarryTheProductOfThePortWeights)
{
    std::vector<AnimationCurveTpl<float>> curves(1);
    curves[0].AddKey(Keyframe(0.0f, 1.0f));
    Build(curves, true, 0.0f, 2.0f);
    m_Clip->GetEvents().push_back(AnimationEvent());
    // Each clip played to a time of its own, which tells their ranges apart.
    AnimationClipPlayable* clips[4] = {m_Playable};
    for (int i = 1; i < 4; ++i)
    {
        clips[i] = AddAnimationPlayable<AnimationClipPlayable>(*m_Graph);
        clips[i]->SetClip(m_Clip);
        clips[i]->Bind(m_Constant);
    }
    for (int i = 0; i < 4; ++i)
    {
        clips[i]->SetDuration(1e9);
        clips[i]->AdvanceTime(0.25 * (i + 1));
        // Ranges by weight alone: no firing mode that collects at weight 0.
        clips[i]->SetEventFiringMode(kEventFiringNone);
    }
    // outer: [inner 0.5, clip 2 0.25, clip 3 0]; inner: [clip 0 0.4, clip 1 0.6].
    AnimationMixerPlayable* outer = AddAnimationPlayable<AnimationMixerPlayable>(*m_Graph);
    AnimationMixerPlayable* inner = AddAnimationPlayable<AnimationMixerPlayable>(*m_Graph);
    for (AnimationPlayable* input :
         {static_cast<AnimationPlayable*>(inner), static_cast<AnimationPlayable*>(clips[2]), static_cast<AnimationPlayable*>(clips[3])})
        ASSERT_TRUE(ConnectAnimationInput(input, outer, -1, -1));
    for (AnimationPlayable* input : {clips[0], clips[1]})
        ASSERT_TRUE(ConnectAnimationInput(input, inner, -1, -1));
    outer->SetInputWeight(0, 0.5f);
    outer->SetInputWeight(1, 0.25f);
    outer->SetInputWeight(2, 0.0f);
    inner->SetInputWeight(0, 0.4f);
    inner->SetInputWeight(1, 0.6f);
    dynamic_array<AnimationClipEventRange> events(kMemTempAlloc);
    outer->CollectAnimationEvents(events, 0.8f);
    const struct
    {
        double endTime;
        double weight;
    } expected[] = {{0.25, 0.8 * 0.5 * 0.4}, {0.5, 0.8 * 0.5 * 0.6}, {0.75, 0.8 * 0.25}};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_NEAR(events[i].endTime, expected[i].endTime, 1e-6) << i;
        EXPECT_NEAR(events[i].weight, expected[i].weight, 1e-6) << i;
    }
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}

// Times that are not numbers or not finite have no cycle: the range ends at the cycle's start
// and the cycle difference is 0 (never an undefined conversion). A clip of length 0 samples its
// start and makes no transition cut, whatever the transition.
TEST_F(ClipPlayableFixture, NonFiniteTimesAndAZeroLengthClipGiveRangesAtTheStart)
{
    std::vector<AnimationCurveTpl<float>> curves(1);
    curves[0].AddKey(Keyframe(0.0f, 1.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* what;
        float stop;
        float previous;
        double time;
        AnimationEventFiringMode mode;
        // NaN: any finite end.
        float expectedStart, expectedEnd;
    };
    const Row rows[] = {
        {"NaN time", 2.0f, 2.5f, nan, kEventFiringNone, 0.5f, 0.0f},
        {"infinite time", 2.0f, 2.5f, inf, kEventFiringNone, 0.5f, 0.0f},
        {"infinite previous time", 2.0f, inf, 0.5, kEventFiringNone, 0.0f, 0.5f},
        {"a huge time: the cycles saturate", 2.0f, 0.5f, 1e30, kEventFiringNone, 0.5f, nan},
        {"zero length, transition source", 0.0f, 0.2f, 0.6, kEventFiringTransitionSource, 0.0f, 0.0f},
        {"zero length, first advance", 0.0f, 0.2f, 0.6, kEventFiringFirstAdvance, -1e-6f, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Build(curves, true, 0.0f, row.stop);
        m_Clip->GetEvents().push_back(AnimationEvent());
        ASSERT_EQ(m_Clip->GetLength(), row.stop);
        StateMachineMemory memory;
        memory.m_TransitionStartTime = 0.5f;
        memory.m_TransitionDuration = 0.25f;
        memory.m_FixedTransition = true;
        uint32_t info[9] = {};
        const float speed = 1.0f;
        std::memcpy(&info[6], &speed, 4);
        AnimationClipPlayable& clip = *m_Playable;
        if (row.mode == kEventFiringTransitionSource)
            clip.SetStateContext(&memory, info);
        clip.SetDuration(std::numeric_limits<double>::infinity());
        clip.AdvanceTime(0.25);
        clip.SetTime(row.previous);
        clip.SetTime(row.time);
        clip.SetEventFiringMode(row.mode);
        AnimationClipEventRange range;
        ASSERT_TRUE(clip.ComputeEventRange(1.0f, range));
        EXPECT_NEAR(range.startTime, row.expectedStart, 1e-7f);
        if (std::isnan(row.expectedEnd))
            EXPECT_TRUE(std::isfinite(range.endTime)) << range.endTime;
        else
            EXPECT_EQ(range.endTime, row.expectedEnd);
        EXPECT_TRUE(range.includeEnd);
        AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
    }
}
// A looping clip with "m_LoopBlend" corrects its values by the place in the cycle toward the
// start: the root values of the root pass with values written or not, and the pose pass's.
// Three curves x = c + t over 2 s, bound as the root position: at 0.5 s (a quarter of the cycle)
// c + 0.5 + 0.25 x (c - (c + 2)) = c.
TEST_F(ClipPlayableFixture, LoopBlendCorrectsTheRootValuesInBothPasses)
{
    std::vector<AnimationCurveTpl<float>> curves(3);
    for (int c = 0; c < 3; ++c)
    {
        Keyframe first(0.0f, float(c)), last(2.0f, float(c) + 2.0f);
        first.inSlope = first.outSlope = last.inSlope = last.outSlope = 1.0f;
        curves[size_t(c)].AddKey(first);
        curves[size_t(c)].AddKey(last);
    }
    Build(curves, true, 0.0f, 2.0f);
    m_Muscle->m_LoopBlend = true;
    // The curves' values at the clip's start and stop, as the muscle clip builder keeps them.
    for (uint32_t c = 0; c < 3; ++c)
        m_Muscle->m_ValueArrayDelta[c] = ValueDelta{float(c), float(c) + 2.0f};
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
    m_Sets = std::make_unique<test::ValueSets>(test::ValueSetShape{1, 0, 0, 0, 0, 0});
    m_Defaults = &m_Sets->Values();
    int16_t positionCurves[1] = {0};
    m_CurveIndex = ValueArrayCurveIndex();
    m_CurveIndex.m_PositionCurves = positionCurves;
    m_Constant.valueConstant = &m_Sets->Constant();
    m_Constant.defaultValues = m_Defaults;
    m_Constant.hasRootValues = true;
    m_Constant.rootPositionIndex = 0;
    ASSERT_TRUE(AnimationEvaluationOutputAlloc(m_Constant, m_Sets->Allocator(), m_Output));
    m_Playable->DeallocateBindings();
    m_Playable->Bind(m_Constant);
    m_Playable->SetTime(0.5);
    const auto expectBlended = [this](const char* pass) {
        ASSERT_TRUE(m_Output.mask->m_PositionValues[0]) << pass;
        const float3& p = m_Output.values->m_PositionValues[0];
        EXPECT_NEAR(p.x, 0.0f, 1e-5f) << pass;
        EXPECT_NEAR(p.y, 1.0f, 1e-5f) << pass;
        EXPECT_NEAR(p.z, 2.0f, 1e-5f) << pass;
    };
    AnimationEvaluationInput input;
    input.writeValues = false;
    m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
    expectBlended("root pass, root values only");
    input.writeValues = true;
    m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
    expectBlended("root pass, values written");
    m_Playable->ProcessAnimation(m_Constant, input, m_Output);
    expectBlended("pose pass");
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}
// A humanoid clip of one muscle curve held at 0.75: the pose pass gives it as the first body
// muscle; an additive input takes it relative to the clip's reference pose, from
// "m_ValueArrayReferencePose" when the clip has one, else from the curves' start values.
TEST_F(ClipPlayableFixture, AnAdditiveHumanPoseIsRelativeToTheReferencePoseOrElseTheStart)
{
    std::vector<AnimationCurveTpl<float>> curves(1);
    curves[0].AddKey(Keyframe(0.0f, 0.75f));
    curves[0].AddKey(Keyframe(2.0f, 0.75f));
    m_Constant.humanoid = true;
    Build(curves, true, 0.0f, 2.0f);
    ASSERT_NE(m_Output.humanPose, nullptr);
    m_Muscle->m_IndexArray[kHumanCurveMuscleFirst] = 0;
    m_Muscle->m_ValueArrayDelta[0] = ValueDelta{0.25f, 0.75f};
    m_Playable->DeallocateBindings();
    m_Playable->Bind(m_Constant);
    m_Playable->SetTime(0.5);
    float reference[1] = {0.125f};
    struct Row
    {
        const char* what;
        bool additive;
        bool referencePose;
        float expected;
    };
    const Row rows[] = {
        {"override", false, false, 0.75f},
        {"additive, start values", true, false, 0.5f},
        {"additive, reference pose", true, true, 0.625f},
        {"override with a reference pose", false, true, 0.75f},
    };
    for (const Row& row : rows)
    {
        m_Muscle->m_ValueArrayReferencePose.Assign(row.referencePose ? reference : nullptr, row.referencePose ? 1u : 0u);
        AnimationEvaluationInput input;
        input.additive = row.additive;
        m_Output.humanPoseValid = 0;
        m_Playable->ProcessAnimation(m_Constant, input, m_Output);
        EXPECT_EQ(m_Output.humanPoseValid, 1) << row.what;
        EXPECT_NEAR(m_Output.humanPose->m_DoFArray[0], row.expected, 1e-6f) << row.what;
        if (m_Output.secondHumanPose != nullptr)
        {
            EXPECT_EQ(m_Output.secondHumanPose->m_DoFArray[0], m_Output.humanPose->m_DoFArray[0]) << row.what << ": the copy";
        }
    }
    m_Muscle->m_ValueArrayReferencePose.Assign(nullptr, 0);
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}
// A clip whose motion moves along x at 1 unit a second, played from 0.25 s to 0.5 s: an
// additive input's record keeps the motion transform (the pose pass places the additive body by
// it) and drops the deltas, so that the layer moves nothing.
TEST_F(ClipPlayableFixture, AnAdditiveInputKeepsTheMotionTransformAndDropsTheDeltas)
{
    std::vector<AnimationCurveTpl<float>> curves(7);
    Keyframe first(0.0f, 0.0f), last(2.0f, 2.0f);
    first.inSlope = first.outSlope = last.inSlope = last.outSlope = 1.0f;
    curves[0].AddKey(first);
    curves[0].AddKey(last);
    for (int c = 1; c < 7; ++c)
        curves[size_t(c)].AddKey(Keyframe(0.0f, c == 6 ? 1.0f : 0.0f));
    m_Constant.rootMotion = true;
    Build(curves, false, 0.0f, 2.0f);
    for (int32_t channel = 0; channel < 7; ++channel)
        m_Muscle->m_IndexArray[channel] = channel;
    m_Playable->DeallocateBindings();
    m_Playable->Bind(m_Constant);
    AnimationAvatarInput avatar;
    avatar.linearVelocityBlending = true;
    for (bool additive : {false, true})
    {
        SCOPED_TRACE(additive);
        m_Playable->SetTime(0.25);
        m_Playable->SetTime(0.5);
        AnimationEvaluationInput input;
        input.avatarInput = &avatar;
        input.additive = additive;
        m_Playable->ProcessRootMotion(m_Constant, input, m_Output);
        const RootMotionRecord& record = *m_Output.rootMotion;
        EXPECT_NEAR(record.m_MotionX.t.x, 0.5f, 1e-5f) << "the motion transform at 0.5 s";
        const float moved = MotionOutputGetDeltaT(record).x;
        EXPECT_NEAR(moved, additive ? 0.0f : 0.25f, 1e-5f) << "the delta over the quarter second";
        EXPECT_EQ(record.m_DeltaTime != 0.0f, !additive);
    }
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}
// A clip of float curves for the floats 0, 1, ... as the player loads one: its stream built, a
// float binding per curve, written by the clip's writer and read back into a new clip.
struct StoredFloatClip
{
    StoredFloatClip(const std::vector<AnimationCurveTpl<float>>& curves, bool loop, float stop, const std::vector<float>& startValues)
    {
        AnimationClip* written = test::ProduceForTest<AnimationClip>();
        BlockBlobAllocator& blocks = written->GetBlockAllocator();
        Clip* samples = CreateClip(blocks);
        StreamedKeyList* list = StreamedKeyList::Create(uint32_t(curves.size()), 0);
        for (size_t i = 0; i < curves.size(); ++i)
            list->AddFloatCurve(int32_t(i), curves[i]);
        EXPECT_TRUE(list->Build(samples->m_StreamedClip, blocks));
        StreamedKeyList::Destroy(list);
        ClipMuscleConstant* muscle = CreateClipMuscleConstant(samples, blocks);
        for (int32_t& index : muscle->m_IndexArray)
            index = -1;
        muscle->m_StopTime = stop;
        muscle->m_LoopTime = loop;
        for (size_t i = 0; i < startValues.size(); ++i)
            muscle->m_ValueArrayDelta[uint32_t(i)] = ValueDelta{startValues[i], startValues[i]};
        written->SetLegacy(false);
        written->SetMuscleClip(muscle, 4096);
        for (size_t c = 0; c < curves.size(); ++c)
        {
            GenericBinding binding;
            binding.path = 2000 + uint32_t(c);
            binding.attribute = 7;
            binding.typeID = 114;
            written->GetBindingConstant().genericBindings.push_back(binding);
        }
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*written);
        Object::Delete(written);
        clip = test::ProduceForTest<AnimationClip>();
        EXPECT_EQ(test::ReadObjectBytes(bytes, *clip), bytes.size());
        clip->InvalidateRange();
    }
    ~StoredFloatClip() { Object::Delete(clip); }
    AnimationClip* clip = nullptr;
};

// A graph as a script builds one: clips A and B under a mixer at 0.3 and 0.7 as layer 0 of a
// layer mixer at weight 1, clip C as its additive layer 1 at 0.5, each clip at a time of its
// own. Per float: 0.3 A + 0.7 B + 0.5 (C - C's start value), A, B and C from NumPy's Hermite
// evaluation of the stored keys at each clip's sample time.
TEST(AnimationClipPlayableGraph, ClipsUnderAMixerAndAnAdditiveLayerGiveTheModelsValues)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    constexpr int kFloats = 2;
    constexpr float kStop = 2.0f;
    const bool loops[] = {true, false, true};
    std::vector<std::vector<AnimationCurveTpl<float>>> curves(3, std::vector<AnimationCurveTpl<float>>(kFloats));
    std::string keys[3];
    for (int c = 0; c < 3; ++c)
    {
        test::ReferenceBytes bytes;
        bytes.Int(kFloats);
        for (AnimationCurveTpl<float>& curve : curves[size_t(c)])
        {
            bytes.Int(5);
            for (int k = 0; k < 5; ++k)
            {
                Keyframe key(kStop * float(k) / 4.0f, value(random));
                key.inSlope = value(random);
                key.outSlope = value(random);
                curve.AddKey(key);
                bytes.Float(key.time).Float(key.value).Float(key.inSlope).Float(key.outSlope);
            }
        }
        keys[c] = bytes.Bytes();
    }
    const std::vector<float> additiveStart = {0.5f, -0.25f};
    StoredFloatClip a(curves[0], loops[0], kStop, {}), b(curves[1], loops[1], kStop, {}), c(curves[2], loops[2], kStop, additiveStart);
    ASSERT_NE(c.clip->GetMuscleClip(), nullptr);

    test::ValueSets sets(test::ValueSetShape{0, 0, 0, uint32_t(kFloats), 0, 0});
    int16_t floatCurves[kFloats] = {0, 1};
    ValueArrayCurveIndex curveIndex;
    curveIndex.m_FloatCurves = floatCurves;
    AnimationClipBindingEntry entries[3];
    AnimationClip* clips[] = {a.clip, b.clip, c.clip};
    for (int i = 0; i < 3; ++i)
        entries[i] = AnimationClipBindingEntry{clips[i], i, clips[i]->GetMuscleClip(), &curveIndex};
    AnimationEvaluationConstant constant;
    constant.valueConstant = &sets.Constant();
    constant.defaultValues = &sets.Values();
    constant.clipBindings = entries;
    constant.clipBindingCount = 3;
    AnimationEvaluationOutput output;
    ASSERT_TRUE(AnimationEvaluationOutputAlloc(constant, sets.Allocator(), output));

    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    AnimationClipPlayable* players[3];
    for (int i = 0; i < 3; ++i)
    {
        players[i] = AddAnimationPlayable<AnimationClipPlayable>(*graph);
        players[i]->SetClip(clips[i]);
    }
    AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*graph);
    AnimationLayerMixerPlayable* layers = AddAnimationPlayable<AnimationLayerMixerPlayable>(*graph);
    ASSERT_TRUE(ConnectAnimationInput(players[0], mixer, -1, -1));
    ASSERT_TRUE(ConnectAnimationInput(players[1], mixer, -1, -1));
    mixer->SetInputWeight(0, 0.3f);
    mixer->SetInputWeight(1, 0.7f);
    ASSERT_TRUE(ConnectAnimationInput(mixer, layers, -1, -1));
    ASSERT_TRUE(ConnectAnimationInput(players[2], layers, -1, -1));
    layers->SetInputWeight(0, 1.0f);
    layers->SetInputWeight(1, 0.5f);
    layers->SetLayerAdditive(1, true);
    for (AnimationPlayable* playable :
         {static_cast<AnimationPlayable*>(players[0]), static_cast<AnimationPlayable*>(players[1]),
          static_cast<AnimationPlayable*>(players[2]), static_cast<AnimationPlayable*>(mixer), static_cast<AnimationPlayable*>(layers)})
        playable->Bind(constant);
    for (AnimationClipPlayable* player : players)
        ASSERT_TRUE(player->IsBound());

    constexpr int kSamples = 60;
    const float rates[] = {1.0f, 0.75f, 1.3f};
    test::ReferenceBytes times[3];
    for (int i = 0; i < 3; ++i)
        times[i]
            .Raw(keys[i].data(), keys[i].size())
            .Int(loops[i])
            .Float(0.0f)
            .Float(kStop)
            .Float(0.0f)
            .Float(1.0f)
            .Float(kStop)
            .Int(kSamples);
    std::vector<float> actual;
    for (int s = 0; s < kSamples; ++s)
    {
        for (int i = 0; i < 3; ++i)
        {
            const float time = -0.5f + rates[i] * 5.0f * float(s) / float(kSamples - 1);
            players[i]->SetTime(time);
            times[i].Float(time);
        }
        layers->ProcessAnimation(constant, AnimationEvaluationInput(), output);
        for (int f = 0; f < kFloats; ++f)
        {
            EXPECT_TRUE(output.mask->m_FloatValues[uint32_t(f)]);
            actual.push_back(output.values->m_FloatValues[uint32_t(f)]);
        }
    }
    std::vector<test::ReferenceReader> models;
    for (test::ReferenceBytes& bytes : times)
        models.emplace_back(test::RunReference(MORIX_PLAYABLE_REFERENCE_SCRIPT, "hermite", bytes.Bytes()));
    for (int s = 0; s < kSamples; ++s)
    {
        float sampled[3][kFloats];
        for (int i = 0; i < 3; ++i)
            models[size_t(i)].Read(sampled[i], sizeof(sampled[i]));
        for (int f = 0; f < kFloats; ++f)
        {
            const float expected = 0.3f * sampled[0][f] + 0.7f * sampled[1][f] + 0.5f * (sampled[2][f] - additiveStart[size_t(f)]);
            EXPECT_NEAR(actual[size_t(s * kFloats + f)], expected, 2e-5f) << "sample " << s << " float " << f;
        }
    }
    for (test::ReferenceReader& model : models)
        EXPECT_TRUE(model.AtEnd());
    AnimationEvaluationOutputFree(output, sets.Allocator());
    test::DestroyGraphNow(graph);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
