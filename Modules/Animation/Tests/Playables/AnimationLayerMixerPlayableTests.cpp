// The layer mixer in a real graph over inputs that write chosen values: its layer records, its
// binding masks and its pose pass against a NumPy model of the layering rules.
#include "Modules/Animation/Playables/AnimationLayerMixerPlayable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Writes its own masked values and root motion into the result it is given, counting passes.
class LayerInput : public AnimationPlayable
{
public:
    LayerInput(ValueArray& values, ValueArrayMask& mask) : m_Values(values), m_Mask(mask) {}
    void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        Write(output);
        if (output.rootMotion != nullptr)
        {
            MotionOutputReset(*output.rootMotion);
            output.rootMotion->m_MotionX.t = float3(motionX, 0.0f, 0.0f);
            output.rootMotionValid = 1;
        }
    }
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput& input,
                          AnimationEvaluationOutput& output) override
    {
        Write(output);
        sawAdditive = input.additive;
    }
    int passes = 0;
    float motionX = 0.0f;
    bool sawAdditive = false;

private:
    void Write(AnimationEvaluationOutput& output)
    {
        ++passes;
        ValueArrayCopyMasked(m_Values, *output.values, m_Mask);
        ValueArrayMaskOr(m_Mask, *output.mask);
    }
    ValueArray& m_Values;
    ValueArrayMask& m_Mask;
};

class LayerMixerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager()->CreateGraph();
        m_Mixer = AddAnimationPlayable<AnimationLayerMixerPlayable>(*m_Graph);
    }
    void TearDown() override { test::DestroyGraphNow(m_Graph); }

    void MakeConstant(const test::ValueSetShape& shape, std::mt19937& random)
    {
        m_Sets = std::make_unique<test::ValueSets>(shape);
        // Path hashes by entry: three transforms, and 0 for some.
        const uint32_t hashes[] = {101, 202, 303, 0};
        for (ValueConstant& value : m_Sets->Constant().m_ValueArray)
            value.m_ID = hashes[random() % 4];
        m_Base = &m_Sets->Values();
        test::FillRandom(*m_Base, random);
        m_Constant.valueConstant = &m_Sets->Constant();
        m_Constant.defaultValues = m_Base;
        ASSERT_TRUE(AnimationEvaluationOutputAlloc(m_Constant, m_Sets->Allocator(), m_Output));
    }
    LayerInput* AddLayer(std::mt19937& random, double probability = 0.7)
    {
        ValueArray& values = m_Sets->Values();
        ValueArrayMask& mask = m_Sets->Mask();
        test::FillRandom(values, random);
        test::FillRandom(mask, random, probability);
        LayerInput* input = AddAnimationPlayable<LayerInput>(*m_Graph, values, mask);
        EXPECT_TRUE(ConnectAnimationInput(input, m_Mixer, -1, -1));
        m_LayerValues.push_back(&values);
        m_LayerMasks.push_back(&mask);
        return input;
    }
    const ValueArray& ValuesOf(size_t layer) const { return *m_LayerValues[layer]; }
    const ValueArrayMask& MaskOf(size_t layer) const { return *m_LayerMasks[layer]; }

    PlayableGraph* m_Graph = nullptr;
    AnimationLayerMixerPlayable* m_Mixer = nullptr;
    std::unique_ptr<test::ValueSets> m_Sets;
    ValueArray* m_Base = nullptr;
    AnimationEvaluationConstant m_Constant;
    AnimationEvaluationOutput m_Output;
    std::vector<ValueArray*> m_LayerValues;
    std::vector<ValueArrayMask*> m_LayerMasks;
    std::vector<std::unique_ptr<test::ValueSets>> m_KeptSets;
};

TEST_F(LayerMixerTest, RecordsFollowTheInputCountAndKeepTheGivenWeight)
{
    m_Mixer->SetInputCount(3);
    ASSERT_EQ(m_Mixer->GetLayerRecordCount(), 3);
    const AnimationLayerRecord& fresh = *m_Mixer->GetLayerRecord(2);
    EXPECT_EQ(fresh.humanMask.word0, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.humanMask.word1, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.humanMask.word2, 0x7FFFFu);
    EXPECT_EQ(fresh.weight, 0.0f);
    EXPECT_FALSE(fresh.additive);
    EXPECT_EQ(fresh.transformMask, nullptr);
    EXPECT_TRUE(m_Mixer->GetNeedsBind()) << "a count change asks for a rebind";
    m_Mixer->SetInputWeight(1, 0.25f);
    m_Mixer->SetInputWeight(1, -0.5f);
    EXPECT_EQ(m_Mixer->GetLayerRecord(1)->weight, -0.5f) << "stored as given";
    EXPECT_EQ(m_Mixer->GetInputWeight(1), 0.25f) << "the port refuses a negative weight";
    EXPECT_FALSE(m_Mixer->IsLayerAdditive(7));
    m_Mixer->SetLayerAdditive(7, true);
    m_Mixer->SetLayerAdditive(1, true);
    EXPECT_TRUE(m_Mixer->IsLayerAdditive(1));
    m_Mixer->SetInputCount(1);
    EXPECT_EQ(m_Mixer->GetLayerRecordCount(), 1);
}

// An Animator whose controller never woke binds a constant without a value table: the layers
// are bound without masks rather than through the null table.
TEST_F(LayerMixerTest, AConstantWithoutValuesBindsLayersWithoutMasks)
{
    m_Mixer->SetInputCount(2);
    m_Mixer->Bind(AnimationEvaluationConstant());
    EXPECT_TRUE(m_Mixer->IsBound());
    EXPECT_EQ(m_Mixer->GetLayerValueMask(0), nullptr);
    EXPECT_EQ(m_Mixer->GetLayerValueMask(1), nullptr);
}

// The passes a case runs, each against the same model output: the pose pass, the root pass
// writing values (all values layered as in the pose pass) and the root pass of the root values
// alone (only the root slots layered, nothing else written).
enum class LayerPass
{
    kPose,
    kRootWritingValues,
    kRootValuesOnly,
};
constexpr LayerPass kLayerPasses[] = {LayerPass::kPose, LayerPass::kRootWritingValues, LayerPass::kRootValuesOnly};
// The root position, rotation and scale slots of the root pass without written values.
constexpr uint32_t kRootSlot = 1;

// Three layers (override at 0.3 and at 1 under transform masks, additive at 0.5 without one)
// over random values and written masks, every other case over a default override: both passes
// against the model, per value.
TEST_F(LayerMixerTest, PosePassMatchesTheModel)
{
    std::mt19937 random(31);
    const test::ValueSetShape shape{6, 6, 4, 6, 4, 0};
    test::ReferenceBytes bytes;
    std::vector<std::pair<ValueArray*, ValueArrayMask*>> results;
    constexpr size_t kPassCount = std::size(kLayerPasses);
    for (int c = 0; c < 12; ++c)
    {
        TearDown();
        SetUp();
        m_LayerValues.clear();
        m_LayerMasks.clear();
        MakeConstant(shape, random);
        const float weights[] = {0.3f, 1.0f, 0.5f};
        // Transform masks: the first two layers by path hash, the third none.
        const SkeletonMaskElement first[] = {{101, 1.0f}, {303, 0.0f}};
        const SkeletonMaskElement second[] = {{202, 0.6f}};
        BlockBlobAllocator scratch{kMemTempAlloc};
        SkeletonMask* masks[] = {SkeletonMaskAlloc(2, first, scratch), SkeletonMaskAlloc(1, second, scratch), nullptr};
        for (int i = 0; i < 3; ++i)
            AddLayer(random);
        for (int i = 0; i < 3; ++i)
        {
            m_Mixer->SetInputWeight(i, weights[i]);
            m_Mixer->SetLayerMask(i, HumanPoseMaskFull(), masks[i]);
        }
        m_Mixer->SetLayerAdditive(2, true);
        m_Constant.hasRootValues = true;
        m_Constant.rootPositionIndex = m_Constant.rootRotationIndex = m_Constant.rootScaleIndex = int32_t(kRootSlot);
        m_Mixer->Bind(m_Constant);
        // Where nothing below wrote, a layer starts from the input's default override when given.
        ValueArray* base = m_Base;
        if (c % 2 == 1)
        {
            base = &m_Sets->Values();
            test::FillRandom(*base, random);
        }
        for (LayerPass pass : kLayerPasses)
        {
            AnimationEvaluationInput input;
            input.defaultValuesOverride = base != m_Base ? base : nullptr;
            input.writeValues = pass != LayerPass::kRootValuesOnly;
            ValueArrayMaskFill(*m_Output.mask, true);
            if (pass == LayerPass::kPose)
                m_Mixer->ProcessAnimation(m_Constant, input, m_Output);
            else
                m_Mixer->ProcessRootMotion(m_Constant, input, m_Output);
            results.emplace_back(&m_Sets->Values(), &m_Sets->Mask());
            ValueArrayCopy(*m_Output.values, *results.back().first);
            ValueArrayMaskCopy(*m_Output.mask, *results.back().second);
        }

        bytes.Shape(*m_Base);
        for (uint32_t kind : {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType})
        {
            // IDs in slot order of each kind.
            std::vector<uint32_t> ids;
            for (const ValueConstant& value : m_Sets->Constant().m_ValueArray)
                if (value.m_Type == kind)
                {
                    if (ids.size() <= value.m_Index)
                        ids.resize(value.m_Index + 1);
                    ids[value.m_Index] = value.m_ID;
                }
            for (uint32_t id : ids)
                bytes.Raw(&id, 4);
        }
        bytes.Values(*base).Int(3);
        for (int i = 0; i < 3; ++i)
        {
            bytes.Float(weights[i]).Int(i == 2);
            if (masks[i] == nullptr)
                bytes.Int(-1);
            else
            {
                bytes.Int(int32_t(masks[i]->m_Data.size()));
                for (const SkeletonMaskElement& element : masks[i]->m_Data)
                    bytes.Raw(&element.m_PathHash, 4).Float(element.m_Weight);
            }
            bytes.Values(ValuesOf(size_t(i))).Mask(MaskOf(size_t(i)));
        }
        AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
        // The results live in the case's value sets, kept to the comparison.
        m_KeptSets.push_back(std::move(m_Sets));
    }
    test::ReferenceReader model(test::RunReference(MORIX_PLAYABLE_REFERENCE_SCRIPT, "layer", bytes.Bytes()));
    for (size_t c = 0; c < m_KeptSets.size(); ++c)
    {
        ValueArray& expected = m_KeptSets[c]->Values();
        ValueArrayMask& expectedMask = m_KeptSets[c]->Mask();
        model.Values(expected);
        model.Mask(expectedMask);
        for (size_t p = 0; p < kPassCount; ++p)
        {
            const LayerPass pass = kLayerPasses[p];
            SCOPED_TRACE(testing::Message() << "case " << c << " pass " << int(pass));
            const ValueArray& actual = *results[c * kPassCount + p].first;
            const ValueArrayMask& actualMask = *results[c * kPassCount + p].second;
            // The root pass without written values layers the root slots and writes nothing else.
            const auto layered = [pass](uint32_t i, bool transform) {
                return pass != LayerPass::kRootValuesOnly || (transform && i == kRootSlot);
            };
            auto near4 = [&](const auto& a, const auto& e, const BlobArray<bool>& m, const BlobArray<bool>& em, const char* kind) {
                using Vector = std::remove_cvref_t<decltype(a[0])>;
                for (uint32_t i = 0; i < a.size(); ++i)
                {
                    const bool written = layered(i, true) && em[i];
                    EXPECT_EQ(m[i], written) << kind << " " << i << " written";
                    if (written)
                    {
                        for (float Vector::*x : {&Vector::x, &Vector::y, &Vector::z, &Vector::w})
                            EXPECT_NEAR(a[i].*x, e[i].*x, 1e-5f) << kind << " " << i;
                    }
                }
            };
            near4(actual.m_PositionValues, expected.m_PositionValues, actualMask.m_PositionValues, expectedMask.m_PositionValues,
                  "position");
            near4(actual.m_QuaternionValues, expected.m_QuaternionValues, actualMask.m_QuaternionValues,
                  expectedMask.m_QuaternionValues, "rotation");
            near4(actual.m_ScaleValues, expected.m_ScaleValues, actualMask.m_ScaleValues, expectedMask.m_ScaleValues, "scale");
            for (uint32_t i = 0; i < actual.m_FloatValues.size(); ++i)
            {
                const bool written = layered(i, false) && expectedMask.m_FloatValues[i];
                EXPECT_EQ(actualMask.m_FloatValues[i], written) << "float " << i;
                if (written)
                {
                    EXPECT_NEAR(actual.m_FloatValues[i], expected.m_FloatValues[i], 1e-5f) << "float " << i;
                }
            }
            for (uint32_t i = 0; i < actual.m_IntValues.size(); ++i)
            {
                const bool written = layered(i, false) && expectedMask.m_IntValues[i];
                EXPECT_EQ(actualMask.m_IntValues[i], written) << "int " << i;
                if (written)
                {
                    EXPECT_EQ(actual.m_IntValues[i], expected.m_IntValues[i]) << "int " << i;
                }
            }
        }
    }
    EXPECT_TRUE(model.AtEnd());
}

// One input whose layer is not additive is evaluated into the destination even at port weight
// 0; an additive layer 0 takes the layered path, where weight 0 evaluates nothing.
TEST_F(LayerMixerTest, OneInputIsEvaluatedStraightUnlessItsLayerIsAdditive)
{
    std::mt19937 random(5);
    MakeConstant(test::ValueSetShape{2, 2, 2, 2, 1, 0}, random);
    LayerInput* input = AddLayer(random, 1.0);
    m_Mixer->SetInputWeight(0, 0.0f);
    m_Mixer->Bind(m_Constant);
    m_Mixer->ProcessAnimation(m_Constant, AnimationEvaluationInput(), m_Output);
    EXPECT_EQ(input->passes, 1);
    EXPECT_EQ(m_Output.values->m_FloatValues[1], ValuesOf(0).m_FloatValues[1]);
    EXPECT_TRUE(m_Output.mask->m_FloatValues[1]);

    m_Mixer->SetLayerAdditive(0, true);
    m_Mixer->ProcessAnimation(m_Constant, AnimationEvaluationInput(), m_Output);
    EXPECT_EQ(input->passes, 1) << "weight 0 on the layered path";
    EXPECT_FALSE(m_Output.mask->m_FloatValues[1]);
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}

// A lone override layer's pose passes go straight into the destination and leave nothing in
// the layer's own result. Turned additive, the layer takes the layered path through that
// result: after straight passes over other values and masks it gives, bit for bit, what a
// fresh mixer of the same additive layer gives, so the layered path reads nothing left there.
TEST_F(LayerMixerTest, TheLayeredPathAfterStraightPassesGivesWhatAFreshMixerGives)
{
    std::mt19937 random(17);
    MakeConstant(test::ValueSetShape{3, 3, 3, 4, 2, 0}, random);
    AddLayer(random, 1.0);
    m_Mixer->SetInputWeight(0, 0.6f);
    m_Mixer->Bind(m_Constant);
    ValueArray& values = *m_LayerValues[0];
    ValueArrayMask& mask = *m_LayerMasks[0];
    for (int pass = 0; pass < 3; ++pass)
    {
        test::FillRandom(values, random);
        test::FillRandom(mask, random, 0.8);
        m_Mixer->ProcessAnimation(m_Constant, AnimationEvaluationInput(), m_Output);
    }
    // The layer's last values over a sparser mask, as the additive layer of both mixers.
    test::FillRandom(values, random);
    test::FillRandom(mask, random, 0.4);
    m_Mixer->SetLayerAdditive(0, true);
    ValueArrayMaskFill(*m_Output.mask, true);
    m_Mixer->ProcessAnimation(m_Constant, AnimationEvaluationInput(), m_Output);

    AnimationLayerMixerPlayable* fresh = AddAnimationPlayable<AnimationLayerMixerPlayable>(*m_Graph);
    LayerInput* input = AddAnimationPlayable<LayerInput>(*m_Graph, values, mask);
    ASSERT_TRUE(ConnectAnimationInput(input, fresh, -1, -1));
    fresh->SetInputWeight(0, 0.6f);
    fresh->SetLayerAdditive(0, true);
    fresh->Bind(m_Constant);
    AnimationEvaluationOutput expected;
    ASSERT_TRUE(AnimationEvaluationOutputAlloc(m_Constant, m_Sets->Allocator(), expected));
    ValueArrayCopy(*m_Output.values, *expected.values);
    ValueArrayMaskFill(*expected.mask, true);
    fresh->ProcessAnimation(m_Constant, AnimationEvaluationInput(), expected);

    const auto same = [](const auto& actual, const auto& wanted, const BlobArray<bool>& actualMask, const BlobArray<bool>& wantedMask,
                         const char* kind) {
        for (uint32_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_EQ(actualMask[i], wantedMask[i]) << kind << " " << i << " written";
            if (wantedMask[i])
            {
                EXPECT_EQ(std::memcmp(&actual[i], &wanted[i], sizeof(actual[i])), 0) << kind << " " << i;
            }
        }
    };
    same(m_Output.values->m_PositionValues, expected.values->m_PositionValues, m_Output.mask->m_PositionValues,
         expected.mask->m_PositionValues, "position");
    same(m_Output.values->m_QuaternionValues, expected.values->m_QuaternionValues, m_Output.mask->m_QuaternionValues,
         expected.mask->m_QuaternionValues, "rotation");
    same(m_Output.values->m_ScaleValues, expected.values->m_ScaleValues, m_Output.mask->m_ScaleValues, expected.mask->m_ScaleValues,
         "scale");
    same(m_Output.values->m_FloatValues, expected.values->m_FloatValues, m_Output.mask->m_FloatValues, expected.mask->m_FloatValues,
         "float");
    same(m_Output.values->m_IntValues, expected.values->m_IntValues, m_Output.mask->m_IntValues, expected.mask->m_IntValues, "int");
    AnimationEvaluationOutputFree(expected, m_Sets->Allocator());
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}

// A lone override layer is evaluated straight into the destination; the same layer at weight 1
// beside a second layer of weight 0 goes through the layered path, which takes a full-weight
// layer's values as they are. Both give the same values, bit for bit, and the same mask, in
// either pass, with or without a transform mask on the layer and a default override.
TEST_F(LayerMixerTest, ALoneLayerGivesWhatTheLayeredPathGivesAtWeightOne)
{
    struct Row
    {
        const char* what;
        bool transformMask;
        bool defaultOverride;
        LayerPass pass;
    };
    const Row rows[] = {
        {"pose pass", false, false, LayerPass::kPose},
        {"pose pass, transform mask", true, false, LayerPass::kPose},
        {"pose pass, transform mask, default override", true, true, LayerPass::kPose},
        {"root pass writing values", false, false, LayerPass::kRootWritingValues},
        {"root pass writing values, transform mask, default override", true, true, LayerPass::kRootWritingValues},
    };
    std::mt19937 random(77);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        m_LayerValues.clear();
        m_LayerMasks.clear();
        MakeConstant(test::ValueSetShape{5, 5, 3, 4, 3, 0}, random);
        m_Constant.hasRootValues = true;
        m_Constant.rootPositionIndex = m_Constant.rootRotationIndex = m_Constant.rootScaleIndex = int32_t(kRootSlot);
        AddLayer(random);
        const SkeletonMaskElement elements[] = {{101, 1.0f}, {202, 0.0f}};
        BlockBlobAllocator scratch{kMemTempAlloc};
        SkeletonMask* transforms = row.transformMask ? SkeletonMaskAlloc(2, elements, scratch) : nullptr;
        m_Mixer->SetInputWeight(0, 1.0f);
        m_Mixer->SetLayerMask(0, HumanPoseMaskFull(), transforms);
        ValueArray* base = nullptr;
        if (row.defaultOverride)
        {
            base = &m_Sets->Values();
            test::FillRandom(*base, random);
        }
        AnimationEvaluationInput input;
        input.defaultValuesOverride = base;
        // Each path from a destination the Animator would hand it: mask clear, values stale.
        const auto evaluate = [&](ValueArray& values, ValueArrayMask& mask) {
            m_Mixer->DeallocateBindings();
            m_Mixer->Bind(m_Constant);
            test::FillRandom(*m_Output.values, random);
            ValueArrayMaskClear(*m_Output.mask);
            if (row.pass == LayerPass::kPose)
                m_Mixer->ProcessAnimation(m_Constant, input, m_Output);
            else
                m_Mixer->ProcessRootMotion(m_Constant, input, m_Output);
            ValueArrayCopy(*m_Output.values, values);
            ValueArrayMaskCopy(*m_Output.mask, mask);
        };
        ValueArray& alone = m_Sets->Values();
        ValueArrayMask& aloneMask = m_Sets->Mask();
        evaluate(alone, aloneMask);
        // A second layer whose weight leaves it out of the blend.
        AddLayer(random);
        m_Mixer->SetInputWeight(1, 0.0f);
        ValueArray& layered = m_Sets->Values();
        ValueArrayMask& layeredMask = m_Sets->Mask();
        evaluate(layered, layeredMask);

        const auto same = [](const auto& a, const auto& b, const BlobArray<bool>& mask, const BlobArray<bool>& otherMask,
                             const char* kind) {
            ASSERT_EQ(a.size(), b.size());
            for (uint32_t i = 0; i < a.size(); ++i)
            {
                EXPECT_EQ(mask[i], otherMask[i]) << kind << " " << i << " written";
                if (mask[i] && otherMask[i])
                {
                    EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(a[i])), 0) << kind << " " << i;
                }
            }
        };
        same(alone.m_PositionValues, layered.m_PositionValues, aloneMask.m_PositionValues, layeredMask.m_PositionValues, "position");
        same(alone.m_QuaternionValues, layered.m_QuaternionValues, aloneMask.m_QuaternionValues, layeredMask.m_QuaternionValues,
             "rotation");
        same(alone.m_ScaleValues, layered.m_ScaleValues, aloneMask.m_ScaleValues, layeredMask.m_ScaleValues, "scale");
        same(alone.m_FloatValues, layered.m_FloatValues, aloneMask.m_FloatValues, layeredMask.m_FloatValues, "float");
        same(alone.m_IntValues, layered.m_IntValues, aloneMask.m_IntValues, layeredMask.m_IntValues, "int");
        // Something was written.
        bool any = false;
        for (uint32_t i = 0; i < aloneMask.m_QuaternionValues.size(); ++i)
            any = any || aloneMask.m_QuaternionValues[i];
        EXPECT_TRUE(any);
        AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
    }
}

// An additive layer gives no root motion; an override layer's motion is lerped in by its weight.
TEST_F(LayerMixerTest, AdditiveLayersGiveNoRootMotion)
{
    std::mt19937 random(9);
    m_Constant.rootMotion = true;
    MakeConstant(test::ValueSetShape{1, 1, 1, 1, 0, 0}, random);
    AddLayer(random)->motionX = 4.0f;
    AddLayer(random)->motionX = 10.0f;
    m_Mixer->SetInputWeight(0, 1.0f);
    m_Mixer->SetInputWeight(1, 0.5f);
    m_Mixer->SetLayerAdditive(1, true);
    m_Mixer->Bind(m_Constant);
    AnimationEvaluationInput input;
    input.writeValues = false;
    m_Mixer->ProcessRootMotion(m_Constant, input, m_Output);
    EXPECT_NEAR(m_Output.rootMotion->m_MotionX.t.x, 4.0f, 1e-6f);
    m_Mixer->SetLayerAdditive(1, false);
    m_Mixer->ProcessRootMotion(m_Constant, input, m_Output);
    EXPECT_NEAR(m_Output.rootMotion->m_MotionX.t.x, 7.0f, 1e-6f);
    EXPECT_EQ(m_Output.rootMotionValid, 1);
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}

// A float passes every transform mask; other values only an entry of weight above 0 with their
// path hash; a later layer's generic root motion needs the root-motion node in its mask.
TEST_F(LayerMixerTest, BindingMasksComeFromTheTransformMasks)
{
    std::mt19937 random(2);
    MakeConstant(test::ValueSetShape{2, 0, 0, 2, 0, 0}, random);
    ValueConstant* entries = m_Sets->Constant().m_ValueArray.data();
    for (uint32_t i = 0; i < m_Sets->Constant().m_ValueArray.size(); ++i)
        entries[i].m_ID = entries[i].m_Type == kPositionType ? (entries[i].m_Index == 0 ? 101u : 202u) : 999u;
    AddLayer(random);
    AddLayer(random);
    const SkeletonMaskElement elements[] = {{101, 1.0f}, {202, 0.0f}};
    BlockBlobAllocator scratch{kMemTempAlloc};
    SkeletonMask* mask = SkeletonMaskAlloc(2, elements, scratch);
    m_Mixer->SetLayerMask(1, HumanPoseMaskFull(), mask);
    m_Mixer->Bind(m_Constant);
    const ValueArrayMask* layer1 = m_Mixer->GetLayerValueMask(1);
    ASSERT_NE(layer1, nullptr);
    EXPECT_TRUE(layer1->m_PositionValues[0]);
    EXPECT_FALSE(layer1->m_PositionValues[1]) << "weight 0";
    EXPECT_TRUE(layer1->m_FloatValues[0]);
    EXPECT_TRUE(layer1->m_FloatValues[1]);
    EXPECT_TRUE(m_Mixer->GetLayerValueMask(0)->m_PositionValues[1]) << "no transform mask";
    EXPECT_TRUE(m_Mixer->GetLayerRootMotion(0));
    EXPECT_FALSE(m_Mixer->GetLayerRootMotion(1)) << "no avatar root-motion node";
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}
// An avatar of two nodes, the second (path hash 555) carrying the root motion.
struct RootMotionAvatar
{
    RootMotionAvatar()
    {
        skeleton.m_Count = 2;
        skeleton.m_ID.Set(ids);
        avatar.m_AvatarSkeleton.Set(&skeleton);
        avatar.m_RootMotionBoneIndex = 1;
    }
    uint32_t ids[2] = {0, 555};
    Skeleton skeleton;
    AvatarConstant avatar;
};

// A later layer gives generic root motion only when its transform mask holds the avatar's
// root-motion node with a weight above 0; without a transform mask it always may. The byte
// decides whether the layer's motion is blended in by the root pass.
TEST_F(LayerMixerTest, ALaterLayersGenericRootMotionNeedsTheRootMotionNodeInItsMask)
{
    std::mt19937 random(13);
    RootMotionAvatar rig;
    m_Constant.avatar = &rig.avatar;
    m_Constant.rootMotion = true;
    MakeConstant(test::ValueSetShape{1, 1, 1, 1, 0, 0}, random);
    AddLayer(random)->motionX = 4.0f;
    AddLayer(random)->motionX = 10.0f;
    m_Mixer->SetInputWeight(0, 1.0f);
    m_Mixer->SetInputWeight(1, 0.5f);
    struct Row
    {
        const char* what;
        std::vector<SkeletonMaskElement> mask;
        bool rootMotion;
        float motionX;
    };
    const Row rows[] = {
        {"no transform mask", {}, true, 7.0f},
        {"the node at weight 1", {{555, 1.0f}}, true, 7.0f},
        {"the node at weight 0", {{555, 0.0f}, {0, 1.0f}}, false, 4.0f},
        {"another node only", {{101, 1.0f}}, false, 4.0f},
    };
    for (const Row& row : rows)
    {
        BlockBlobAllocator scratch{kMemTempAlloc};
        SkeletonMask* mask = row.mask.empty() ? nullptr : SkeletonMaskAlloc(row.mask.size(), row.mask.data(), scratch);
        m_Mixer->SetLayerMask(1, HumanPoseMaskFull(), mask);
        m_Mixer->SetLayerMask(0, HumanPoseMaskFull(), mask);
        m_Mixer->DeallocateBindings();
        m_Mixer->Bind(m_Constant);
        EXPECT_TRUE(m_Mixer->GetLayerRootMotion(0)) << row.what << ": layer 0 always";
        EXPECT_EQ(m_Mixer->GetLayerRootMotion(1), row.rootMotion) << row.what;
        AnimationEvaluationInput input;
        input.writeValues = false;
        m_Mixer->ProcessRootMotion(m_Constant, input, m_Output);
        EXPECT_NEAR(m_Output.rootMotion->m_MotionX.t.x, row.motionX, 1e-6f) << row.what;
    }
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}

// Writes a body muscle and one finger muscle of each hand into its human pose.
class HandInput : public AnimationPlayable
{
public:
    explicit HandInput(float value) : m_Value(value) {}
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        HumanPoseReset(*output.humanPose);
        output.humanPose->m_DoFArray[0] = m_Value;
        output.humanPose->m_LeftHandPose.m_DoFArray[0] = m_Value;
        output.humanPose->m_RightHandPose.m_DoFArray[0] = m_Value;
        output.humanPoseValid = 1;
    }

private:
    float m_Value;
};

// The layered pose pass blends a layer's fingers only for the hands the avatar has: bits 28 and
// 29 of the mask's second word are kept with "m_HasLeftHand" and "m_HasRightHand". Layer 0
// writes 1 at weight 1, layer 1 writes 3 at weight 0.5: 2 where both are blended, the reset
// pose's 0 for a hand the avatar lacks.
TEST_F(LayerMixerTest, TheLayersFingersAreBlendedOnlyForTheHandsTheAvatarHas)
{
    std::mt19937 random(17);
    Human human;
    AvatarConstant avatar;
    avatar.m_Human.Set(&human);
    m_Constant.avatar = &avatar;
    m_Constant.humanoid = true;
    MakeConstant(test::ValueSetShape{1, 1, 1, 1, 0, 0}, random);
    ASSERT_NE(m_Output.humanPose, nullptr);
    ASSERT_TRUE(ConnectAnimationInput(AddAnimationPlayable<HandInput>(*m_Graph, 1.0f), m_Mixer, -1, -1));
    ASSERT_TRUE(ConnectAnimationInput(AddAnimationPlayable<HandInput>(*m_Graph, 3.0f), m_Mixer, -1, -1));
    m_Mixer->SetInputWeight(0, 1.0f);
    m_Mixer->SetInputWeight(1, 0.5f);
    for (const auto& [left, right] : {std::pair{true, true}, std::pair{false, true}, std::pair{true, false}, std::pair{false, false}})
    {
        SCOPED_TRACE(testing::Message() << "left " << left << " right " << right);
        human.m_HasLeftHand = left;
        human.m_HasRightHand = right;
        m_Mixer->DeallocateBindings();
        m_Mixer->Bind(m_Constant);
        m_Mixer->ProcessAnimation(m_Constant, AnimationEvaluationInput(), m_Output);
        EXPECT_EQ(m_Output.humanPoseValid, 1);
        EXPECT_NEAR(m_Output.humanPose->m_DoFArray[0], 2.0f, 1e-6f) << "a body muscle always";
        EXPECT_NEAR(m_Output.humanPose->m_LeftHandPose.m_DoFArray[0], left ? 2.0f : 0.0f, 1e-6f);
        EXPECT_NEAR(m_Output.humanPose->m_RightHandPose.m_DoFArray[0], right ? 2.0f : 0.0f, 1e-6f);
    }
    AnimationEvaluationOutputFree(m_Output, m_Sets->Allocator());
}

// Records the weight its events are collected with.
class EventInput : public AnimationPlayable
{
public:
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>&, float weight) override { weights.push_back(weight); }
    std::vector<float> weights;
};

// Event collection visits the layers whose record weight is above 0, with the given weight times
// the port weight; a layer weight set apart from the port (or stored negative) is what counts.
TEST_F(LayerMixerTest, EventsAreCollectedFromLayersOfRecordWeightAboveZero)
{
    EventInput* inputs[3];
    for (EventInput*& input : inputs)
    {
        input = AddAnimationPlayable<EventInput>(*m_Graph);
        ASSERT_TRUE(ConnectAnimationInput(input, m_Mixer, -1, -1));
    }
    m_Mixer->SetInputWeight(0, 0.5f);
    m_Mixer->SetInputWeight(1, 0.8f);
    m_Mixer->SetInputWeight(2, 0.25f);
    m_Mixer->SetLayerWeight(1, 0.0f);
    dynamic_array<AnimationClipEventRange> events(kMemTempAlloc);
    m_Mixer->CollectAnimationEvents(events, 0.5f);
    EXPECT_EQ(inputs[0]->weights, std::vector<float>{0.25f});
    EXPECT_TRUE(inputs[1]->weights.empty()) << "layer weight 0";
    EXPECT_EQ(inputs[2]->weights, std::vector<float>{0.125f});
    m_Mixer->SetInputWeight(0, -1.0f);
    m_Mixer->SetLayerWeight(1, 1.0f);
    m_Mixer->CollectAnimationEvents(events, 1.0f);
    EXPECT_EQ(inputs[0]->weights.size(), 1u) << "a negative layer weight is kept and skips the layer";
    EXPECT_EQ(inputs[1]->weights, std::vector<float>{0.8f}) << "the port weight was never changed";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
