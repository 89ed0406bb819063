// LOD selection against single-precision reference values made by
// Tests/Fixtures/LODSelectionReference.py (NumPy float32, written apart from this code): the
// thresholds of a record, the camera metric with bias, metrics exactly on a threshold,
// orthographic cameras and maximum levels, distance bands and percentages, the animated
// cross-fade frame by frame, and the per-renderer fade of a group's active mask and fade.
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// With a world size of 1 these give thresholds of 1 / 0.6 = 1.667, 1 / 0.3 = 3.333 and 1 / 0.1 =
// 10, which the distances in the tests below are chosen around.
const std::vector<float> kHeights = {0.6f, 0.3f, 0.1f};

class LODSelectionTest : public testing::Test
{
protected:
    void SetUp() override { m_Registry.Init(kMemRenderer); }
    void TearDown() override
    {
        // The registry goes first, while the groups added to it still exist.
        m_Registry.Destroy();
        for (LODGroup* group : m_Groups)
            Object::Delete(group);
    }

    // A group outside any game object with the given LODs (heights and widths).
    LODGroup& MakeGroup(const std::vector<float>& heights, const std::vector<float>& widths, LODFadeMode mode, bool animate)
    {
        // Made directly from its type record, without a game object to own it, so the fixture has
        // to delete it in TearDown.
        auto* group = static_cast<LODGroup*>(
            ProduceObject(&LODGroup::s_TypeRecord, &LODGroup::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Groups.push_back(group);
        dynamic_array<LOD> lods(kMemDynamicArray);
        for (size_t i = 0; i < heights.size(); ++i)
        {
            LOD& lod = lods.emplace_back(kMemDynamicArray);
            lod.screenRelativeHeight = heights[i];
            // A missing width counts as 0, so an empty list means no fade band on any LOD.
            lod.fadeTransitionWidth = i < widths.size() ? widths[i] : 0.0f;
        }
        group->SetLODs(lods);
        group->SetFadeMode(mode);
        group->SetAnimateCrossFading(animate);
        return *group;
    }

    // Returns the record's index, which is also its position in the mask and fade arrays of
    // ComputeLODs.
    uint32_t Add(LODGroup& group, float worldSize = 1.0f)
    {
        return m_Registry.AddLODGroup(group, Vector3f(0.0f, 0.0f, 0.0f), false, worldSize);
    }

    // One ComputeLODs pass of the camera at (0, 0, -distance); mask and fade of record index
    // carry the previous decision in and the new one out.
    void Compute(const LodCameraParameters& parameters, uint32_t index, uint8_t& mask, float& fade, float deltaTime = 0.0f)
    {
        // ComputeLODs works on one mask and one fade per record, so both arrays need the full
        // record count even though a single entry is of interest.
        std::vector<uint8_t> masks(m_Registry.GetRecordCount(), 0);
        std::vector<float> fades(m_Registry.GetRecordCount(), 0.0f);
        masks[index] = mask;
        fades[index] = fade;
        m_Registry.ComputeLODs(parameters, masks.data(), fades.data(), deltaTime);
        mask = masks[index];
        fade = fades[index];
    }

    // The tables' numbers follow from a metric of distance * 2 * tan(fov / 2) for perspective,
    // about 1.1547 * distance at 60 degrees, and of 2 * orthographicSize for orthographic cameras,
    // where distance plays no part. The bias divides it.
    static LodCameraParameters Camera(float distance, float fov = 60.0f, bool orthographic = false, float orthographicSize = 5.0f)
    {
        LodCameraParameters parameters;
        parameters.isOrthographic = orthographic ? 1 : 0;
        parameters.cameraPosition = Vector3f(0.0f, 0.0f, -distance);
        parameters.fieldOfView = fov;
        parameters.orthographicSize = orthographicSize;
        return parameters;
    }

    LODGroupRegistry m_Registry{kMemRenderer};
    std::vector<LODGroup*> m_Groups;
};

TEST_F(LODSelectionTest, ThresholdsAreTheWorldSizeOverEachHeight)
{
    const uint32_t index = Add(MakeGroup(kHeights, {}, kLODFadeModeNone, false));
    const LODGroupRecord& record = m_Registry.GetRecord(index);
    EXPECT_EQ(record.lodCount, 3u);
    EXPECT_FLOAT_EQ(record.thresholds[0], 1.66666663f);
    EXPECT_FLOAT_EQ(record.thresholds[1], 3.33333325f);
    EXPECT_FLOAT_EQ(record.thresholds[2], 10.0f);
    // The cull distance is the last LOD's threshold.
    EXPECT_FLOAT_EQ(record.cullDistance, 10.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetLODFadeBits(record.fades[i]), 0u) << "mode None never fades";
}

struct SelectionCase
{
    const char* name;
    float distance;
    float fov;
    float bias;
    bool orthographic;
    float orthographicSize;
    int32_t maximumLevel;
    LODFadeMode mode;
    float widths[3];
    // Bit n stands for LOD n. Two neighbouring bits are a pair being blended, and 0 means the
    // group is culled.
    uint8_t mask;
    float fade;
};

TEST_F(LODSelectionTest, SelectsTheReferenceLODAndFade)
{
    // The band is measured in heights: width 0.5 moves LOD 0's start from 0.6 to 0.6 + 0.5 * (1 -
    // 0.6) = 0.8, or metric 1.25. At distance 1.3 the metric is 1.501 and the fade (1.667 - 1.501)
    // / (1.667 - 1.25) = 0.397. Percentage is the position inside the LOD's own range: at distance
    // 2, (2.309 - 1.667) / (3.333 - 1.667) = 0.386. For LOD 0 that range starts at 1, so distance
    // 1 gives 0.155 / 0.667 = 0.232.
    const SelectionCase cases[] = {
        {"near: LOD 0", 1.0f, 60.0f, 1.0f, false, 5.0f, 0, kLODFadeModeNone, {0, 0, 0}, 0x01, 0.0f},
        {"distance 2: LOD 1", 2.0f, 60.0f, 1.0f, false, 5.0f, 0, kLODFadeModeNone, {0, 0, 0}, 0x02, 0.0f},
        {"distance 9: culled", 9.0f, 60.0f, 1.0f, false, 5.0f, 0, kLODFadeModeNone, {0, 0, 0}, 0x00, 0.0f},
        {"bias 2 at distance 4: LOD 1", 4.0f, 60.0f, 2.0f, false, 5.0f, 0, kLODFadeModeNone, {0, 0, 0}, 0x02, 0.0f},
        {"bias 2 at distance 9: LOD 2", 9.0f, 60.0f, 2.0f, false, 5.0f, 0, kLODFadeModeNone, {0, 0, 0}, 0x04, 0.0f},
        {"orthographic size 0.5: LOD 0", 100.0f, 60.0f, 1.0f, true, 0.5f, 0, kLODFadeModeNone, {0, 0, 0}, 0x01, 0.0f},
        {"orthographic size 1: LOD 1", 0.0f, 60.0f, 1.0f, true, 1.0f, 0, kLODFadeModeNone, {0, 0, 0}, 0x02, 0.0f},
        {"maximum level 1 near: LOD 1", 0.5f, 60.0f, 1.0f, false, 5.0f, 1, kLODFadeModeNone, {0, 0, 0}, 0x02, 0.0f},
        {"maximum level 3 culls", 0.5f, 60.0f, 1.0f, false, 5.0f, 3, kLODFadeModeNone, {0, 0, 0}, 0x00, 0.0f},
        {"band of LOD 0 (width 0.5)", 1.3f, 60.0f, 1.0f, false, 5.0f, 0, kLODFadeModeCrossFade, {0.5f, 0, 0}, 0x03, 0.397334039f},
        {"outside the band", 1.0f, 60.0f, 1.0f, false, 5.0f, 0, kLODFadeModeCrossFade, {0.5f, 0, 0}, 0x01, 0.0f},
        {"percentage inside LOD 1", 2.0f, 60.0f, 1.0f, false, 5.0f, 0, kLODFadeModePercentage, {0, 0, 0}, 0x02, 0.3856408f},
        {"percentage inside LOD 0", 1.0f, 60.0f, 1.0f, false, 5.0f, 0, kLODFadeModePercentage, {0, 0, 0}, 0x01, 0.23205097f},
    };
    for (const SelectionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t index = Add(MakeGroup(kHeights, {c.widths[0], c.widths[1], c.widths[2]}, c.mode, false));
        // Bias and maximum level belong to the registry, not to a record, so each row sets both or
        // it would inherit those of the row before.
        m_Registry.SetLODBias(c.bias);
        m_Registry.SetMaximumLODLevel(c.maximumLevel);
        // Starts from a mask and a fade that no row expects, which shows that both are overwritten
        // and not merely left alone.
        uint8_t mask = 0xFF;
        float fade = 0.5f;
        Compute(Camera(c.distance, c.fov, c.orthographic, c.orthographicSize), index, mask, fade);
        EXPECT_EQ(mask, c.mask);
        EXPECT_NEAR(fade, c.fade, 2e-6f);
        m_Registry.RemoveLODGroup(index);
    }
}

// A metric equal to a threshold has left that LOD, and one equal to the cull distance is beyond
// the last LOD (an animated group starts fading to culled there). Heights 0.5, 0.25 and 0.125
// make the thresholds 2, 4 and 8 times the world size, exact in float; the perspective rows
// take the world size from the reference's metric. Animated rows step 0.1 of a 0.5 duration.
TEST_F(LODSelectionTest, AMetricOnAThresholdSelectsTheNextLOD)
{
    // An orthographic size of 1 gives metric 2, exactly threshold 0, and 0.99999994 is the float
    // just below 1. In the perspective rows the world size moves instead: 1.15470064 puts
    // threshold 0 at 2.3094, equal to the metric at distance 2, and the next float up puts it just
    // beyond.
    const struct
    {
        const char* name;
        float distance;
        bool orthographic;
        float orthographicSize;
        float worldSize;
        bool animated;
        uint8_t maskBefore;
        uint8_t mask;
        float fade;
    } cases[] = {
        {"orthographic metric 2, threshold 0: LOD 1", 0.0f, true, 1.0f, 1.0f, false, 0xFF, 0x02, 0.0f},
        {"orthographic metric just below threshold 0: LOD 0", 0.0f, true, 0.99999994f, 1.0f, false, 0xFF, 0x01, 0.0f},
        {"orthographic metric 4, threshold 1: LOD 2", 0.0f, true, 2.0f, 1.0f, false, 0xFF, 0x04, 0.0f},
        {"orthographic metric 8, the cull distance: culled", 0.0f, true, 4.0f, 1.0f, false, 0xFF, 0x00, 0.0f},
        {"distance 2 on threshold 0: LOD 1", 2.0f, false, 5.0f, 1.15470064f, false, 0xFF, 0x02, 0.0f},
        {"distance 2, world size one step above: LOD 0", 2.0f, false, 5.0f, 1.15470076f, false, 0xFF, 0x01, 0.0f},
        {"animated, on the cull distance from LOD 2: fading to culled", 0.0f, true, 4.0f, 1.0f, true, 0x04, 0x0C, 1.0f},
        {"animated, just inside the cull distance from LOD 2: LOD 2", 0.0f, true, 3.99999976f, 1.0f, true, 0x04, 0x04, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t index =
            Add(MakeGroup({0.5f, 0.25f, 0.125f}, {}, c.animated ? kLODFadeModeCrossFade : kLODFadeModeNone, c.animated), c.worldSize);
        uint8_t mask = c.maskBefore;
        float fade = 0.0f;
        // The step is zero for rows without animation. For the animated ones the first frame of a
        // fade to culled shows bit 3, one past the last LOD, together with bit 2 and a full fade
        // of 1.
        Compute(Camera(c.distance, 60.0f, c.orthographic, c.orthographicSize), index, mask, fade, c.animated ? 0.1f : 0.0f);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(fade, c.fade);
        m_Registry.RemoveLODGroup(index);
    }
}

TEST_F(LODSelectionTest, MaximumLevelsOnATwoLODGroup)
{
    // Distance 0.5 alone would select LOD 0. The maximum level raises that to LOD 1, and a level
    // equal to the LOD count leaves nothing to draw.
    const uint32_t index = Add(MakeGroup({0.6f, 0.3f}, {}, kLODFadeModeNone, false));
    const struct
    {
        int32_t level;
        uint8_t mask;
    } cases[] = {{0, 0x01}, {1, 0x02}, {2, 0x00}};
    for (const auto& c : cases)
    {
        m_Registry.SetMaximumLODLevel(c.level);
        uint8_t mask = 0;
        float fade = 0.0f;
        Compute(Camera(0.5f), index, mask, fade);
        EXPECT_EQ(mask, c.mask) << "level " << c.level;
    }
}

TEST_F(LODSelectionTest, AForcedMaskIsUsedUnchangedAtAnyDistance)
{
    // The widths give LOD 0 a band starting at metric 1.25, so the three distances fall in plain
    // LOD 0, inside that band and past the cull distance. The forced mask has to win in all three,
    // and the fade passed in as 0.7 must return to 0.
    const uint32_t index = Add(MakeGroup(kHeights, {0.5f, 0.5f, 0.5f}, kLODFadeModeCrossFade, false));
    m_Registry.SetForcedLODMask(index, 0x04);
    for (float distance : {0.1f, 1.3f, 50.0f})
    {
        uint8_t mask = 0;
        float fade = 0.7f;
        Compute(Camera(distance), index, mask, fade);
        EXPECT_EQ(mask, 0x04);
        EXPECT_EQ(fade, 0.0f);
    }
    m_Registry.SetForcedLODMask(index, 0);
    uint8_t mask = 0;
    float fade = 0.0f;
    Compute(Camera(0.1f), index, mask, fade);
    EXPECT_EQ(mask, 0x01) << "a cleared forced mask selects automatically again";
}

struct FadeStep
{
    uint8_t mask;
    float fade;
};

TEST_F(LODSelectionTest, AnimatedCrossFadesMoveByTheStepEachFrame)
{
    // Duration 0.5 and a frame delta of 0.1, camera first at distance 2 (LOD 1), then at 1
    // (LOD 0), then at 20 (beyond the last LOD).
    const uint32_t index = Add(MakeGroup(kHeights, {}, kLODFadeModeCrossFade, true));
    // The fade is the weight of the lower LOD of the pair and falls by 0.1 / 0.5 = 0.2 a frame.
    // Repeated subtraction leaves 2.98e-08 instead of 0 on the sixth frame, so the pair lasts one
    // frame longer than exact arithmetic would give.
    const FadeStep away[] = {{0x03, 1.0f},         {0x03, 0.800000012f},    {0x03, 0.600000024f}, {0x03, 0.400000036f},
                             {0x03, 0.200000033f}, {0x03, 2.98023224e-08f}, {0x02, 0.0f}};
    // The way back uses the same pair with the fade rising from 0. It ends on the sixth frame,
    // when 0.8 + 0.2 reaches 1 and LOD 0 stands alone with fade 0.
    const FadeStep closer[] = {{0x03, 0.0f},         {0x03, 0.200000003f}, {0x03, 0.400000006f}, {0x03, 0.600000024f},
                               {0x03, 0.800000012f}, {0x01, 0.0f},         {0x01, 0.0f}};
    // Fading out ends with only bit 3 set, which matches no LOD of a group of three, unlike the
    // mask of 0 that a cull without animation gives.
    const FadeStep culled[] = {{0x0C, 1.0f},         {0x0C, 0.800000012f},    {0x0C, 0.600000024f}, {0x0C, 0.400000036f},
                               {0x0C, 0.200000033f}, {0x0C, 2.98023224e-08f}, {0x08, 0.0f}};
    // Mask and fade run on from frame to frame and from the first sequence into the second, so the
    // order of the loops matters.
    uint8_t mask = 0x01;
    float fade = 0.0f;
    for (const FadeStep& step : away)
    {
        Compute(Camera(2.0f), index, mask, fade, 0.1f);
        EXPECT_EQ(mask, step.mask);
        EXPECT_EQ(fade, step.fade);
    }
    for (const FadeStep& step : closer)
    {
        Compute(Camera(1.0f), index, mask, fade, 0.1f);
        EXPECT_EQ(mask, step.mask);
        EXPECT_EQ(fade, step.fade);
    }
    // Starts afresh from LOD 2, because only the last LOD is a neighbour of the culled state.
    mask = 0x04;
    fade = 0.0f;
    for (const FadeStep& step : culled)
    {
        Compute(Camera(20.0f), index, mask, fade, 0.1f);
        EXPECT_EQ(mask, step.mask);
        EXPECT_EQ(fade, step.fade);
    }
}

TEST_F(LODSelectionTest, AJumpOfTwoLODsOrNoTimeSelectsWithoutFading)
{
    const uint32_t index = Add(MakeGroup(kHeights, {}, kLODFadeModeCrossFade, true));
    uint8_t mask = 0x01;
    float fade = 0.0f;
    // Distance 5 gives metric 5.77, which lies in LOD 2. A fade needs two neighbouring levels, so
    // the change from LOD 0 is immediate.
    Compute(Camera(5.0f), index, mask, fade, 0.1f);
    EXPECT_EQ(mask, 0x04) << "LOD 0 to LOD 2 matches no pair";
    EXPECT_EQ(fade, 0.0f);
    mask = 0x01;
    Compute(Camera(2.0f), index, mask, fade, 0.0f);
    EXPECT_EQ(mask, 0x02) << "a zero step does not animate";
    EXPECT_EQ(fade, 0.0f);
}

TEST(LODRecord, FadeSlotsFollowTheModeTailAndSize)
{
    const float heights[] = {0.6f, 0.3f, 0.1f, 0.05f};
    const float widths[] = {0.25f, 0.25f, 0.25f, 0.25f};
    LODGroupRecordSource source;
    source.lodCount = 4;
    source.screenRelativeHeights = heights;
    source.fadeTransitionWidths = widths;
    source.fadeMode = kLODFadeModePercentage;
    source.billboardTail = true;
    LODGroupRecord record{};
    // The result tells whether a fade from the last LOD to culled had to be given up, which isn't
    // the case with four LODs.
    EXPECT_FALSE(FillLODGroupRecord(record, source, Vector3f(1.0f, 2.0f, 3.0f), 1.0f));
    EXPECT_EQ(GetLODFadeBits(record.fades[0]), kLODFadePercentageBits);
    EXPECT_EQ(GetLODFadeBits(record.fades[1]), kLODFadePercentageBits);
    // A distance band, worked out in heights: 0.1 + 0.25 * (0.3 - 0.1) = 0.15 begins at 6.667, and
    // the LOD ends at 10, so the band is 3.333 long.
    EXPECT_FLOAT_EQ(record.fades[2], 3.33333349f) << "the billboard pair cross-fades by distance";
    // In the same way 0.05 + 0.25 * (0.1 - 0.05) = 0.0625 begins at 16 and the LOD ends at 20.
    EXPECT_FLOAT_EQ(record.fades[3], 4.0f);

    source.billboardTail = false;
    FillLODGroupRecord(record, source, Vector3f(), 1.0f);
    EXPECT_EQ(GetLODFadeBits(record.fades[2]), kLODFadePercentageBits) << "without a tail only the last LOD cross-fades";
    EXPECT_GT(record.fades[3], 0.0f);

    source.animateCrossFading = true;
    source.fadeMode = kLODFadeModeCrossFade;
    FillLODGroupRecord(record, source, Vector3f(), 1.0f);
    EXPECT_EQ(GetLODFadeBits(record.fades[0]), kLODFadeAnimatedBits);
    // The last LOD has no following LOD to fade to, so its slot carries a mark of its own.
    EXPECT_EQ(GetLODFadeBits(record.fades[3]), kLODFadeAnimatedFromPreviousBits);

    // World size 0: no fades; a height of 0 never ends.
    FillLODGroupRecord(record, source, Vector3f(), 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetLODFadeBits(record.fades[i]), 0u);
    // A height of 0 puts the second threshold at infinity, so even a metric of 1e30, far beyond
    // the first threshold of 2, still lands in LOD 1.
    const float openEnded[] = {0.5f, 0.0f};
    source.lodCount = 2;
    source.screenRelativeHeights = openEnded;
    source.fadeMode = kLODFadeModeNone;
    FillLODGroupRecord(record, source, Vector3f(), 1.0f);
    EXPECT_TRUE(std::isinf(record.cullDistance));
    uint8_t mask = 0;
    float fade = 0.0f;
    SelectLOD(record, 0, 1, mask, fade, 1.0e30f, 0.0f);
    EXPECT_EQ(mask, 0x02) << "a group with an endless LOD is never culled";
}

TEST(LODRecord, EightFadingLODsCannotFadeToCulled)
{
    float heights[8];
    float widths[8];
    for (int i = 0; i < 8; ++i)
    {
        // Each height is half the one before, from 0.8 down to 0.00625, so the thresholds keep
        // rising and the last is 160.
        heights[i] = 0.8f / static_cast<float>(1 << i);
        widths[i] = 0.5f;
    }
    LODGroupRecordSource source;
    source.lodCount = 8;
    source.screenRelativeHeights = heights;
    source.fadeTransitionWidths = widths;
    source.fadeMode = kLODFadeModeCrossFade;
    source.lastLODHasRenderers = true;
    LODGroupRecord record{};
    // The culled state takes the bit after the last LOD. With eight LODs that would be a ninth
    // bit, which the 8-bit mask can't hold, so the fade is dropped and the call reports it.
    EXPECT_TRUE(FillLODGroupRecord(record, source, Vector3f(), 1.0f));
    EXPECT_EQ(GetLODFadeBits(record.fades[7]), 0u) << "the eighth LOD has no band";
    EXPECT_FLOAT_EQ(record.cullDistance, 1.0f / heights[7]);
    // If the last LOD draws nothing, fading it out would not be visible, so there is no loss to
    // report.
    source.lastLODHasRenderers = false;
    EXPECT_FALSE(FillLODGroupRecord(record, source, Vector3f(), 1.0f));
    source.fadeMode = kLODFadeModeNone;
    source.lastLODHasRenderers = true;
    EXPECT_FALSE(FillLODGroupRecord(record, source, Vector3f(), 1.0f)) << "without fading nothing is lost";
}

TEST_F(LODSelectionTest, TheWarningNamesLODSevenAndTheGroup)
{
    std::vector<float> heights;
    for (int i = 0; i < 8; ++i)
        heights.push_back(0.8f / static_cast<float>(1 << i));
    LODGroup& group = MakeGroup(heights, {}, kLODFadeModeCrossFade, true);
    dynamic_array<LOD> lods = group.GetLODs();
    // The renderer in LOD 7 is what makes the lost fade worth a warning. Its ID only has to be
    // non-zero here; no such renderer is created.
    lods[7].renderers.push_back(LODRenderer{12345});
    group.SetLODs(lods);
    // Capturing begins after the group is built, so the single record expected below can only come
    // from adding it to the registry.
    test::LogCapture log;
    Add(group);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Cross-fading from LOD7 to Culled is disabled.");
    EXPECT_EQ(records[0].type, kLogTypeWarning);
    EXPECT_EQ(records[0].instanceID, group.GetInstanceID());
}

TEST(LODRecord, SelectionNeverReadsPastEightLevels)
{
    // A count that skipped the consistency check: thresholds past the eighth are not read.
    LODGroupRecord record{};
    record.lodCount = 200;
    for (int i = 0; i < kMaximumLODLevels; ++i)
        record.thresholds[i] = static_cast<float>(i + 1);
    // Placed far beyond both metrics, so that it isn't the cull distance that ends the search at
    // 20 but the limit of eight levels.
    record.cullDistance = 1000.0f;
    uint8_t mask = 0xFF;
    float fade = 0.0f;
    SelectLOD(record, 0, 1, mask, fade, 20.0f, 0.0f);
    EXPECT_EQ(mask, 0);
    // 7.5 lies between the seventh threshold, 7, and the eighth, 8, which is LOD 7 and so bit 7.
    SelectLOD(record, 0, 1, mask, fade, 7.5f, 0.0f);
    EXPECT_EQ(mask, 0x80);
}

TEST(LODFade, PerRendererFadesOfThePair)
{
    // In a pair the lower LOD gets the group's fade and the upper one 1 minus it, held within
    // 0.001 and 0.999 so that a blending renderer never gets the 0 that means no fade. An upper
    // value of exactly 0.5 becomes 0.501. A renderer in both LODs, or a mask with three bits,
    // gives 0, and a single active LOD gives the negated fade.
    const struct
    {
        uint8_t rendererMask;
        uint8_t activeMask;
        float groupFade;
        float expected;
    } cases[] = {
        {0x01, 0x03, 0.7f, 0.699999988f}, {0x02, 0x03, 0.7f, 0.300000012f},      {0x02, 0x03, 0.5f, 0.500999987f},
        {0x03, 0x03, 0.2f, 0.0f},         {0x01, 0x01, 0.25f, -0.25f},           {0x01, 0x03, 0.0005f, 0.00100000005f},
        {0x01, 0x07, 0.3f, 0.0f},         {0x04, 0x0C, 0.999999f, 0.999000013f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CalculateLODFade(c.rendererMask, c.activeMask, c.groupFade), c.expected)
            << int(c.rendererMask) << " " << int(c.activeMask) << " " << c.groupFade;
    }
    const float zero = CalculateLODFade(0x01, 0x01, 0.0f);
    // Compared by bits, because -0 and 0 are equal as floats and an ordinary comparison would miss
    // the sign.
    EXPECT_EQ(GetLODFadeBits(zero), 0x80000000u) << "one active LOD with fade 0 gives -0";
    EXPECT_EQ(CalculateLODFade(0x01, 0x00, 0.4f), 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
