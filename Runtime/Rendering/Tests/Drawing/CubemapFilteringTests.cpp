// The cube convolution's plan of face draws against values worked out by hand: the depths,
// the face mask, the blur's ping-pong and its properties, the copy-back's roughness schedule and
// the results; and what the passes answer without their shaders.
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr CubeFaceMask kAllFaces = kCubeFaceMaskAll;
constexpr CubeFaceMask kResultFlag = kCubeFaceMaskResultBit;

// The "_Level" of the copy-back's draws into each source level (-2 where none).
std::vector<float> CopyBackLevels(const CubemapConvolutionPlan& plan, int32_t levels)
{
    std::vector<float> out(levels + 1, -2.0f);
    for (const CubeFaceDraw& draw : plan.draws)
        if (draw.material == kCubeFilterCopy && draw.sampled == kCubeFilterDestination && draw.target == kCubeFilterSource)
            out[draw.targetLevel] = draw.level;
    return out;
}

TEST(CubemapConvolutionPlan, EveryFaceDrawIsOneDepthStepBelowTheLast)
{
    const CubemapConvolutionPlan plan = PlanCubemapConvolution(16, false, false, kAllFaces, 1, 10, true);
    ASSERT_GT(plan.draws.size(), 12u);
    EXPECT_EQ(plan.draws[0].depth, 0.99998474f);
    EXPECT_EQ(plan.draws[1].depth, 0.99998474f - 1.0f / 65536.0f);
    for (size_t i = 1; i < plan.draws.size(); ++i)
        EXPECT_EQ(plan.draws[i].depth, plan.draws[i - 1].depth - 1.0f / 65536.0f) << "draw " << i;
}

TEST(CubemapConvolutionPlan, TheBlurPingPongsBetweenTheTexturesLevelByLevel)
{
    // 16 pixels: blur levels 1..4 (sizes 8, 4, 2, 1), odd ones from the source into the
    // destination, even ones back, each reading the level above it.
    const CubemapConvolutionPlan plan = PlanCubemapConvolution(16, false, false, CubeFaceMask(0x01), 1, 10, false);
    std::vector<CubeFaceDraw> blurs;
    for (const CubeFaceDraw& draw : plan.draws)
        if (draw.material == kCubeFilterBlur)
            blurs.push_back(draw);
    ASSERT_EQ(blurs.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        const int32_t level = i + 1;
        EXPECT_EQ(blurs[i].targetLevel, level);
        EXPECT_EQ(blurs[i].face, 0);
        EXPECT_EQ(blurs[i].level, float(level - 1));
        EXPECT_EQ(blurs[i].texel, 1.0f / float(16 >> level));
        EXPECT_EQ(blurs[i].sampled, level % 2 == 1 ? kCubeFilterSource : kCubeFilterDestination);
        EXPECT_EQ(blurs[i].target, level % 2 == 1 ? kCubeFilterDestination : kCubeFilterSource);
    }
}

TEST(CubemapConvolutionPlan, AFaceMaskDrawsOnlyItsFacesAtEveryLevel)
{
    for (const CubeFaceMask mask : {CubeFaceMask(0x01), CubeFaceMask(0x24)})
    {
        const CubemapConvolutionPlan plan = PlanCubemapConvolution(32, false, false, mask, 1, 10, true);
        std::set<int32_t> faces, levels;
        for (const CubeFaceDraw& draw : plan.draws)
        {
            faces.insert(draw.face);
            levels.insert(draw.targetLevel);
        }
        std::set<int32_t> expected;
        for (int32_t face = 0; face < 6; ++face)
            if ((mask & (1u << face)) != 0)
                expected.insert(face);
        EXPECT_EQ(faces, expected) << uint32_t(mask);
        EXPECT_EQ(levels, (std::set<int32_t>{0, 1, 2, 3, 4, 5})) << uint32_t(mask);
    }
}

TEST(CubemapConvolutionPlan, TheCopyBackSamplesTheBlurredChainByRoughness)
{
    // 128 pixels: level l has roughness l / 6, o = r^1.9 * 256, sampled at u + fraction of the
    // power-of-two search; level 7 (1 pixel) at 7 whatever o is.
    const CubemapConvolutionPlan plan = PlanCubemapConvolution(128, false, false, kAllFaces | kResultFlag, 0, 20, true);
    const std::vector<float> levels = CopyBackLevels(plan, 7);
    EXPECT_NEAR(std::pow(1.0f / 6.0f, 1.9f) * 256.0f, 8.507f, 1e-3f);
    EXPECT_NEAR(levels[1], 2.0634f, 1e-3f);
    EXPECT_NEAR(levels[2], 3.9844f, 1e-3f);
    EXPECT_NEAR(levels[6], 7.0f, 1e-4f);
    EXPECT_EQ(levels[7], 7.0f);
    EXPECT_EQ(levels[0], -2.0f) << "level 0 of the source is never drawn";
    EXPECT_EQ(plan.result, 1);
    EXPECT_TRUE(plan.destinationTrilinear);

    struct Case
    {
        int32_t size;
        float levelOne;
    };
    // o < 1 at level 1 samples -1; for 2 pixels level 1 is the last and samples 7.
    for (const Case& c : {Case{4, -1.0f}, Case{8, -1.0f}, Case{2, 7.0f}})
        EXPECT_EQ(CopyBackLevels(PlanCubemapConvolution(c.size, false, false, kAllFaces, 0, 20, true), 1)[1], c.levelOne) << c.size;
}

TEST(CubemapConvolutionPlan, TheDestinationGetsTheWholeChainBeforeTheCopyBack)
{
    // Levels below minLevel and the even ones come from the source; the odd ones are there.
    const CubemapConvolutionPlan plan = PlanCubemapConvolution(16, false, false, CubeFaceMask(0x01), 2, 10, true);
    std::vector<int32_t> copied;
    for (const CubeFaceDraw& draw : plan.draws)
        if (draw.material == kCubeFilterCopy && draw.sampled == kCubeFilterSource && draw.target == kCubeFilterDestination)
            copied.push_back(draw.targetLevel);
    // Level 1 is copied across once for the first blur (minLevel 2), then levels 0, 1, 2, 4.
    EXPECT_EQ(copied, (std::vector<int32_t>{1, 0, 1, 2, 4}));
}

TEST(CubemapConvolutionPlan, WithoutCopyBackTheOddLevelsComeHomeAndTheResultSaysWhetherTheLastWasOnePixel)
{
    struct Case
    {
        int32_t size;
        bool same;
        int32_t maxLevel;
        std::vector<int32_t> copiedHome;
        int32_t result;
    };
    const Case cases[] = {
        {8, false, 10, {1, 3}, 1},   // level 3 is 1 pixel
        {16, false, 10, {1, 3}, 0},  // level 3 is 2 pixels
        {16, false, 1, {1}, 0},      // the range stops early
        {8, true, 10, {}, 0},        // one texture: nothing to bring home
        {8, false, -1, {}, 0},       // maxLevel -1 draws nothing
        {1, false, 10, {}, 0},
    };
    for (const Case& c : cases)
    {
        const CubemapConvolutionPlan plan = PlanCubemapConvolution(c.size, c.same, false, CubeFaceMask(0x01) | kResultFlag, 1, c.maxLevel, false);
        // Bit 5 is face 5 as well as the result flag: face 0's draws tell the levels.
        std::vector<int32_t> home;
        for (const CubeFaceDraw& draw : plan.draws)
            if (draw.material == kCubeFilterCopy && draw.target == kCubeFilterSource && draw.face == 0)
                home.push_back(draw.targetLevel);
        EXPECT_EQ(home, c.copiedHome) << c.size << " max " << c.maxLevel;
        EXPECT_EQ(plan.result, c.result) << c.size << " max " << c.maxLevel;
        if (c.maxLevel == -1)
        {
            EXPECT_TRUE(plan.draws.empty());
        }
    }
}

TEST(CubemapFiltering, WithoutTexturesOrShadersNothingIsDrawn)
{
    ReleaseCubeFilterMaterials();
    EXPECT_EQ(ConvolveCubemap(nullptr, nullptr, false, kAllFaces, 0, 10, true), -1);
    RenderTexture* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(ConvolveCubemap(texture, nullptr, false, kAllFaces, 0, 10, true), -1);
    // No shader of these names is loaded here.
    EXPECT_EQ(ConvolveCubemap(texture, texture, false, kAllFaces, 0, 10, true), -1);
    EXPECT_FALSE(BlendCubemaps(texture, texture, texture, 0.5f));
    Object::Delete(texture);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
