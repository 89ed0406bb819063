// The cube passes on the OpenGL device (llvmpipe) with the engine's built-in cube shaders. The
// blend: a red and a blue 4 x 4 cube render texture (and two mid colours, for the weight's clamp)
// blended into a third; every texel of every face must be the mix worked out by hand, within one
// step. A cube of six colours blended with itself shows each face drawn along its own
// directions. The blur and the copy: one level of a convolution of a cube of six flat faces,
// against the texels a Python reference (Tests/Fixtures/CubeBlurReference.py) works out from the
// blur's definition, within one step.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"
#include "Runtime/Rendering/Tests/GL/CubeTextureGLFixture.h"
#include "Tools/BuiltinShaders/CubeFilterShaders.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using CubemapFilteringGLTest = test::CubeTextureGLTest;

TEST_F(CubemapFilteringGLTest, BlendingMixesTheTwoCubesOnEveryTexelWithTheClampedWeight)
{
    LoadBuiltinShader(MakeBuiltinCubeFilterShaderAsset(kCubeFilterBlend));
    RenderTexture& a = MakeRenderTexture(kTexDimCube, 4);
    RenderTexture& b = MakeRenderTexture(kTexDimCube, 4);
    RenderTexture& blended = MakeRenderTexture(kTexDimCube, 4);
    struct Case
    {
        ColorRGBA a, b;
        float t;
        ColorRGBA32 expected;
    };
    const ColorRGBA red(1, 0, 0, 1), blue(0, 0, 1, 1);
    // Colours inside the range, where a weight past 0..1 would show: (0.8, 0.2, 0.4), (0.2, 0.6, 0.4).
    const ColorRGBA rose(204 / 255.0f, 51 / 255.0f, 102 / 255.0f, 1), leaf(51 / 255.0f, 153 / 255.0f, 102 / 255.0f, 1);
    // 0.75 * 255 = 191.25 and 0.25 * 255 = 63.75.
    const Case cases[] = {
        {red, blue, 0.25f, ColorRGBA32(191, 0, 64, 255)},
        {rose, leaf, 1.5f, ColorRGBA32(51, 153, 102, 255)},
        {rose, leaf, -0.2f, ColorRGBA32(204, 51, 102, 255)},
    };
    for (const Case& c : cases)
    {
        FillCube(a, c.a);
        FillCube(b, c.b);
        FillCube(blended, ColorRGBA(0, 1, 0, 0));
        ASSERT_TRUE(BlendCubemaps(&a, &b, &blended, c.t));
        for (int32_t face = 0; face < 6; ++face)
        {
            const std::vector<ColorRGBA32> texels = ReadFace(blended, face);
            for (size_t i = 0; i < texels.size(); ++i)
                ASSERT_TRUE(Near(texels[i], c.expected)) << "t " << c.t << " face " << face << " texel " << i;
        }
    }
}

TEST_F(CubemapFilteringGLTest, FacesAreDrawnAlongTheirOwnCornerDirections)
{
    // A cube whose faces differ, "blended" with itself: each face must come back as it was,
    // which holds only when each face's quad carries that face's directions.
    LoadBuiltinShader(MakeBuiltinCubeFilterShaderAsset(kCubeFilterBlend));
    RenderTexture& source = MakeRenderTexture(kTexDimCube, 4);
    RenderTexture& copy = MakeRenderTexture(kTexDimCube, 4);
    const ColorRGBA32 colors[6] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                   ColorRGBA32(255, 255, 0, 255), ColorRGBA32(0, 255, 255, 255), ColorRGBA32(255, 0, 255, 255)};
    for (int32_t face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(&source, 0, face);
        CurrentGfxDevice()->Clear(kGfxClearAll, ColorRGBA(colors[face].r / 255.0f, colors[face].g / 255.0f, colors[face].b / 255.0f, 1.0f),
                                  1.0f, 0);
    }
    RenderTexture::SetActive(nullptr);
    ASSERT_TRUE(BlendCubemaps(&source, &source, &copy, 0.5f));
    for (int32_t face = 0; face < 6; ++face)
    {
        const std::vector<ColorRGBA32> texels = ReadFace(copy, face);
        for (size_t i = 0; i < texels.size(); ++i)
            ASSERT_TRUE(Near(texels[i], colors[face])) << "face " << face << " texel " << i;
    }
}
TEST_F(CubemapFilteringGLTest, ConvolutionBlursALevelAcrossFaceEdgesAndCopiesItBackIntoTheSource)
{
    LoadBuiltinShader(MakeBuiltinCubeFilterShaderAsset(kCubeFilterCopy));
    LoadBuiltinShader(MakeBuiltinCubeFilterShaderAsset(kCubeFilterBlur));
    constexpr int32_t kSize = 8;
    RenderTexture& source = MakeRenderTexture(kTexDimCube, kSize, true);
    RenderTexture& partner = MakeRenderTexture(kTexDimCube, kSize, true);
    const ColorRGBA32 colors[6] = {ColorRGBA32(255, 0, 0, 255),  ColorRGBA32(0, 255, 0, 255),   ColorRGBA32(0, 0, 255, 255),
                                   ColorRGBA32(255, 255, 0, 255), ColorRGBA32(0, 255, 255, 255), ColorRGBA32(255, 0, 255, 255)};
    std::string line = std::to_string(kSize) + " 1 3 1";
    for (int32_t face = 0; face < 6; ++face)
    {
        const ColorRGBA32& c = colors[face];
        for (int32_t mip = 0; mip < 2; ++mip)
        {
            // Level 1 starts grey, so a level left undrawn shows.
            RenderTexture::SetActive(&source, mip, face);
            const ColorRGBA fill = mip == 0 ? ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f) : ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
            CurrentGfxDevice()->Clear(kGfxClearAll, fill, 1.0f, 0);
        }
        line += " " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a);
    }
    RenderTexture::SetActive(nullptr);
    // Level 1 only: blurred from the source's level 0 into the partner, then copied back.
    EXPECT_EQ(ConvolveCubemap(&source, &partner, false, kCubeFaceMaskAll, 1, 1, false), 0);

    const std::vector<uint8_t> expected = test::BytesFromHex(
        test::CommandOutput("echo '" + line + "' | /usr/bin/python3 " MORIX_RENDERING_TEST_FIXTURES_DIR "/CubeBlurReference.py"));
    constexpr int32_t n = kSize / 2;
    ASSERT_EQ(expected.size(), size_t(6 * n * n * 4));
    for (RenderTexture* cube : {&partner, &source})
        for (int32_t face = 0; face < 6; ++face)
        {
            const std::vector<ColorRGBA32> texels = ReadFace(*cube, face, 1);
            ASSERT_EQ(texels.size(), size_t(n * n));
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i)
                {
                    // A corner texel's diagonal taps sit where two neighbouring faces meet, which
                    // a driver may read either way.
                    if ((i == 0 || i == n - 1) && (j == 0 || j == n - 1))
                        continue;
                    const uint8_t* e = &expected[size_t(((face * n + j) * n + i) * 4)];
                    EXPECT_TRUE(Near(texels[size_t(j * n + i)], ColorRGBA32(e[0], e[1], e[2], e[3])))
                        << (cube == &source ? "source" : "partner") << " face " << face << " texel " << i << ", " << j;
                }
        }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
