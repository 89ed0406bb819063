// The cube blend on the OpenGL device (llvmpipe): a red and a blue 4 x 4 cube render texture
// (and two mid colours, for the weight's clamp) blended into a third through a blend shader of the test's own (the two cubes sampled along
// the quad's corner directions at "_Level", mixed by "_value"); every texel of every face must
// be the mix worked out by hand, within one step. A cube of six colours blended with itself
// shows each face drawn along its own directions.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"
#include "Runtime/Rendering/Tests/GL/CubeTextureGLFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kQuadVertex = "#ifdef VERTEX\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
                                    "in vec4 in_POSITION0;\nin vec3 in_TEXCOORD0;\nout vec3 v_Direction;\n"
                                    "void main()\n{\n    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
                                    "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
                                    "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
                                    "    v_Direction = in_TEXCOORD0;\n}\n#endif\n";

std::string BlendProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) + kQuadVertex +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform samplerCube _TexA;\nuniform samplerCube _TexB;\n"
           "uniform float _value;\nuniform float _Level;\nin vec3 v_Direction;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = mix(textureLod(_TexA, v_Direction, _Level), textureLod(_TexB, v_Direction, _Level), _value);\n}\n"
           "#endif\n";
}

using CubemapFilteringGLTest = test::CubeTextureGLTest;

TEST_F(CubemapFilteringGLTest, BlendingMixesTheTwoCubesOnEveryTexelWithTheClampedWeight)
{
    MakeHiddenShader("Hidden/CubeBlend", BlendProgram(Level()), {"_TexA", "_TexB"}, kTexDimCube);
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
    MakeHiddenShader("Hidden/CubeBlend", BlendProgram(Level()), {"_TexA", "_TexB"}, kTexDimCube);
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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
