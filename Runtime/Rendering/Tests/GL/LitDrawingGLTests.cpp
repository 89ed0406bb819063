// Lights and lightmaps drawn on the OpenGL device on llvmpipe into its 64 x 64 back buffer, the
// light values set through the forward light block and the per-object lightmap set-up, then
// read by shaders built in code through the device's built-in values:
// - a sphere (its normal worked out per pixel over the unit disc of radius 0.8) lit by the main
//   directional light ("_WorldSpaceLightPos0", "_LightColor0"), against a CPU Lambert shading of
//   the same sphere, tolerance 2;
// - a plane lit by one point light of the vertex-light set ("morix_4LightPosX0" .., its
//   attenuation and "morix_LightColor0"), against the CPU attenuation 1 / (1 + 25 d² / r²),
//   tolerance 2;
// - a quad with "LIGHTMAP_ON" sampling a 4 x 4 lightmap with point filtering, against the
//   texels themselves, tolerance 1 (the program without the keyword draws magenta).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

// The sphere test's fragment program writes this radius as the literal 0.8, so both must change
// together or the drawn and expected discs differ in size.
constexpr float kSphereRadius = 0.8f;

// Builds both stages in one text, split by the VERTEX and FRAGMENT defines. The uniforms go in at
// global scope and the body inside main, where it can read v_Pos, the clip-space position running
// from -1 to 1 across the target, and must write SV_Target0.
std::string Program(const test::GLTestLevelInfo& level, const std::string& uniforms, const std::string& body)
{
    // GLSL accepts nothing but comments and white space before the version line, so it has to open
    // the text, ahead of the first #ifdef.
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nout vec2 v_Pos;\nvoid main()\n{\n    gl_Position = in_POSITION0;\n"
            "    v_Pos = in_POSITION0.xy;\n}\n#endif\n";
    // An ES fragment shader has no default float precision, so the precision line is required
    // there; desktop GLSL 1.50 accepts it without effect.
    text += "#ifdef FRAGMENT\nprecision highp float;\n" + uniforms + "in vec2 v_Pos;\nout vec4 SV_Target0;\nvoid main()\n{\n" + body +
            "}\n#endif\n";
    return text;
}

// Each test fills m_Context through the lighting set-up, calls MakeMaterial, then DrawFullTarget,
// and compares the read-back with an image computed on the CPU. The context has to be complete
// before the draw, because its keywords choose the shader variant and its values feed the
// uniforms. MakeMaterial overwrites m_Shader and m_Material without deleting them, so it is called
// once in a test.
class LitDrawingGLTest : public test::GLDeviceTest
{
protected:
    LitDrawingGLTest() : GLDeviceTest(true) {}

    void SetUp() override
    {
        GLDeviceTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before the device is used.
        if (HasFatalFailure())
            return;
        ClearDeviceTarget();
        m_Declaration = PositionDeclaration();
        ASSERT_NE(m_Declaration, nullptr);
        m_Context.stateFlag = 1;
    }

    // The material goes before the shader it was made from, and all three before the base
    // fixture's own teardown. The null checks cover a test that made no texture or stopped before
    // making its material.
    void TearDown() override
    {
        if (m_Material != nullptr)
            Object::Delete(m_Material);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        if (m_Texture != nullptr)
            Object::Delete(m_Texture);
        GLDeviceTest::TearDown();
    }

    // One forward-base pass whose program has a variant per keyword set.
    void MakeMaterial(const std::vector<std::pair<ShaderKeywordSet, std::string>>& variants)
    {
        // The always comparison keeps whatever depth the target holds from rejecting the quad.
        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/Lit", variants, {kGfxCompareAlways, false});
        pass->GetTags()[ShaderTagToID("LIGHTMODE")] = ShaderTagToID("FORWARDBASE");
        m_Shader = test::MakeShaderOfPasses("Test/Lit", {pass});
        m_Material = Material::CreateWithShader(m_Shader, kHideFlagNone);
    }

    // The pass is set first, so the draw uses the variant and values taken from m_Context. The
    // rectangle spans all of clip space, so every pixel of the target is covered.
    void DrawFullTarget()
    {
        m_Material->SetPassOfSubShader(0, m_Context, 0, true);
        DrawClipRectangle(m_Declaration, -1, -1, 1, 1);
    }

    // The centre of pixel i along an axis, in clip space.
    static double PixelCentre(int i) { return (i + 0.5) / (kDeviceTargetSize * 0.5) - 1.0; }
    // Clamping comes before the narrowing cast, so a value above 1 gives 255 instead of wrapping;
    // rounding is to nearest, so 0.5 gives 127.5 and then 128.
    static uint8_t Unorm(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

    // Only the world bounds are filled in. Both light tests pass this node to
    // BuildForwardLightsBlock as the object being lit.
    RenderNode Renderer() const
    {
        RenderNode node;
        node.renderData.worldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.1f));
        return node;
    }

    // Shared by the set-up functions, which write light values, lightmaps and keywords into it,
    // and by DrawFullTarget, which hands it to the material.
    ShaderPassContext m_Context{kMemShader};
    VertexDeclaration* m_Declaration = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Texture2D* m_Texture = nullptr;
};

TEST_F(LitDrawingGLTest, SphereLitByTheMainDirectionalLightMatchesLambertShading)
{
    // The expected image uses the light colour exactly as set, which holds only while colours are
    // not converted to linear space.
    const test::ScopedColorSpace space(kColorSpaceGamma);
    // The light shines along (-1, -1, -2) normalised: towards the viewer's lower left.
    const Vector3f forward = Normalize(Vector3f(-1.0f, -1.0f, -2.0f));
    LightRenderData light(kMemDefault);
    light.type = LightType::Directional;
    light.color = ColorRGBA(1.0f, 0.8f, 0.6f, 1.0f);
    light.intensity = 1.0f;
    // Completes an orthonormal basis around forward: up cross forward normalises to about (-0.894,
    // 0, 0.447). The cross product of forward and side is already of unit length. A forward
    // parallel to the y axis would give a zero side vector.
    const Vector3f side = Normalize(Cross(Vector3f(0.0f, 1.0f, 0.0f), forward));
    light.localToWorld.SetPositionAndBasis(Vector3f(0.0f, 0.0f, 0.0f), side, Cross(forward, side), forward);
    // The inverse is taken from the finished localToWorld, so any later change of the transform
    // would need it again.
    light.localToWorld.InvertAffine(light.worldToLocal);
    light.Precalc();

    VisibleLightList lights(kMemDefault);
    VisibleLight& entry = lights.entries.emplace_back();
    // The entry keeps a pointer to the local light, which therefore has to outlive the list and
    // the block built from it.
    entry.lightData = &light;
    entry.lightType = static_cast<int32_t>(LightType::Directional);
    lights.hasMainLight = true;
    const SortedLight sorted[1] = {{0, 1.0f}};
    dynamic_array<uint8_t> blocks(kMemDefault);
    // The block lives inside the blocks buffer, so the reference is good only while that buffer
    // exists and is not reallocated.
    const ForwardLightsBlock& block =
        GetForwardLightsBlock(blocks, BuildForwardLightsBlock(blocks, sorted, 1, lights, Renderer(), false, ForwardLightsSettings(), 0.0f));
    ASSERT_EQ(block.mainLight, &lights.entries[0]);
    SetupForwardBaseLights(block, m_Context, nullptr, nullptr);
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kShaderKeywordDirectional));

    // The only variant has an empty keyword set and is still the one drawn with the directional
    // keyword enabled. The normal's z is positive towards the viewer, and _WorldSpaceLightPos0.xyz
    // is read as the direction to the light, the negated forward.
    MakeMaterial({{ShaderKeywordSet(), Program(Level(), "uniform vec4 _WorldSpaceLightPos0;\nuniform vec4 _LightColor0;\n",
                                               "    vec2 p = v_Pos / 0.8;\n    float r2 = dot(p, p);\n"
                                               "    if (r2 > 1.0) { SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0); return; }\n"
                                               "    vec3 n = vec3(p, sqrt(1.0 - r2));\n"
                                               "    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);\n"
                                               "    SV_Target0 = vec4(_LightColor0.rgb * lambert, 1.0);\n")}});
    DrawFullTarget();
    // Read before the expected image is built, because rim pixels are copied from it.
    const GLTestImage actual = ReadBack();

    // The CPU shading: the light's own colour (gamma space: the colour as set) and direction.
    const double toLight[3] = {-forward.x, -forward.y, -forward.z};
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
    int lit = 0;
    for (int y = 0; y < kDeviceTargetSize; ++y)
        for (int x = 0; x < kDeviceTargetSize; ++x)
        {
            // Dividing by the radius turns the disc into the unit disc, as the fragment program
            // does with v_Pos.
            const double px = PixelCentre(x) / kSphereRadius;
            const double py = PixelCentre(y) / kSphereRadius;
            const double r2 = px * px + py * py;
            // Pixels on the rim could fall either way: the drawn value stands there.
            if (std::abs(r2 - 1.0) < 1e-3)
            {
                expected.Set(x, y, actual.At(x, y));
                continue;
            }
            if (r2 > 1.0)
            {
                expected.Set(x, y, GLTestColor{0, 0, 0, 255});
                continue;
            }
            const double nz = std::sqrt(1.0 - r2);
            // For pixel (32, 32), px and py are 0.0195 and nz is 0.9996; with a light direction of
            // (0.408, 0.408, 0.816) lambert is 0.832, which gives the colour (212, 170, 127).
            const double lambert = std::max(0.0, px * toLight[0] + py * toLight[1] + nz * toLight[2]);
            lit += lambert > 0.1 ? 1 : 0;
            expected.Set(x, y, GLTestColor{Unorm(1.0 * lambert), Unorm(0.8 * lambert), Unorm(0.6 * lambert), 255});
        }
    // Guards against a comparison of two nearly black images. The disc covers about 2059 pixels,
    // pi times 25.6 squared.
    EXPECT_GT(lit, 1000);
    EXPECT_TRUE(test::ImagesMatch(actual, expected, 2, std::string("LitDrawingGLTest-sphere-") + Level().name));
}

TEST_F(LitDrawingGLTest, PointLightOfTheVertexSetLightsThePlaneWithItsAttenuation)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    LightRenderData light(kMemDefault);
    light.type = LightType::Point;
    // The CPU formula below contains this range squared as a literal, so the two go together.
    // Intensity is left at its default, and the expected colours take the light's colour unscaled.
    light.range = 5.0f;
    light.color = ColorRGBA(0.9f, 0.7f, 0.3f, 1.0f);
    light.localToWorld.SetTranslate(Vector3f(1.0f, -1.0f, 1.5f));
    light.localToWorld.InvertAffine(light.worldToLocal);
    light.Precalc();

    VisibleLightList lights(kMemDefault);
    VisibleLight& entry = lights.entries.emplace_back();
    entry.lightData = &light;
    entry.lightType = static_cast<int32_t>(LightType::Point);
    // Together with a pixel light limit of zero, this puts the light in the vertex set, which the
    // count of 1 confirms below.
    entry.renderMode = kLightRenderModeForceVertex;
    const SortedLight sorted[1] = {{0, -990.0f}};
    ForwardLightsSettings settings;
    settings.maxPixelLights = 0;
    dynamic_array<uint8_t> blocks(kMemDefault);
    const ForwardLightsBlock& block =
        GetForwardLightsBlock(blocks, BuildForwardLightsBlock(blocks, sorted, 1, lights, Renderer(), false, settings, 0.0f));
    ASSERT_EQ(block.vertexLightCount, 1);
    // The program reads the x component of each position and attenuation vector, the slot of the
    // first vertex light.
    SetupForwardBaseLights(block, m_Context, nullptr, nullptr);
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kShaderKeywordVertexLightOn));

    // The plane spans -4..4 in x and y at z = 0.
    MakeMaterial(
        {{ShaderKeywordSet(), Program(Level(),
                                      "uniform vec4 morix_4LightPosX0;\nuniform vec4 morix_4LightPosY0;\nuniform vec4 morix_4LightPosZ0;\n"
                                      "uniform vec4 morix_4LightAtten0;\nuniform vec4 morix_LightColor0;\n",
                                      "    vec3 world = vec3(v_Pos * 4.0, 0.0);\n"
                                      "    vec3 d = vec3(morix_4LightPosX0.x, morix_4LightPosY0.x, morix_4LightPosZ0.x) - world;\n"
                                      "    float attenuation = 1.0 / (1.0 + dot(d, d) * morix_4LightAtten0.x);\n"
                                      "    SV_Target0 = vec4(morix_LightColor0.rgb * attenuation, 1.0);\n")}});
    DrawFullTarget();

    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
    for (int y = 0; y < kDeviceTargetSize; ++y)
        for (int x = 0; x < kDeviceTargetSize; ++x)
        {
            // Pixel centres are scaled by 4 to plane coordinates, as in the program. For pixel
            // (32, 32) both are 0.0625, so dx is 0.9375, dy is -1.0625 and d2 is 4.258; the
            // attenuation is 0.190 and the colour (44, 34, 15).
            const double dx = 1.0 - PixelCentre(x) * 4.0;
            const double dy = -1.0 - PixelCentre(y) * 4.0;
            const double d2 = dx * dx + dy * dy + 1.5 * 1.5;
            // The first 25 is the falloff factor and the second the range squared, so at a range
            // of 5 they cancel to 1 / (1 + d2).
            const double attenuation = 1.0 / (1.0 + 25.0 * d2 / 25.0);
            expected.Set(x, y, GLTestColor{Unorm(0.9 * attenuation), Unorm(0.7 * attenuation), Unorm(0.3 * attenuation), 255});
        }
    EXPECT_TRUE(test::ImagesMatch(ReadBack(), expected, 2, std::string("LitDrawingGLTest-point-") + Level().name));
}

TEST_F(LitDrawingGLTest, LightmappedQuadSamplesItsLightmap)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    // Kept in the member at once, so TearDown deletes the texture even when an assertion below
    // ends the test.
    m_Texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    std::vector<ColorRGBA32> texels;
    // Red differs in every texel, so a swapped or flipped texel shows up. Texel 5 is (80, 195, 80)
    // and texel 15 is (240, 75, 240); no channel leaves the byte range.
    for (int i = 0; i < 16; ++i)
        texels.push_back(ColorRGBA32(uint8_t(16 * i), uint8_t(255 - 12 * i), uint8_t((i % 4) * 80), 255));
    m_Texture->SetPixels32(0, texels.data(), 16);
    // Without interpolation each pixel shows exactly one texel; bilinear filtering would blend
    // neighbours and break the comparison.
    m_Texture->GetSettingsForWrite().filterMode = kTexFilterNearest;
    m_Texture->Apply(false, false);
    m_Texture->ApplySettings();
    ASSERT_NE(m_Texture->GetTextureID(), 0u);

    const LightmapTextureEntry entries[1] = {{static_cast<int32_t>(m_Texture->GetTextureID()), 0, 0}};
    const LightmapTable table{0, 0, entries, 1, nullptr, 0};
    SetupObjectLightmaps(table, {0, 0xFFFF}, m_Context);
    // Fatal, because this keyword is what selects the sampling variant in the draw below.
    ASSERT_TRUE(m_Context.keywords.IsEnabled(kShaderKeywordLightmapOn));

    ShaderKeywordSet lightmapOn;
    lightmapOn.Enable(kShaderKeywordLightmapOn);
    // Scaling v_Pos by 0.5 and adding 0.5 maps clip space to texture coordinates: pixel column 20
    // has its centre at -0.359, which becomes 0.320 and falls in texel column 1.
    MakeMaterial({{ShaderKeywordSet(), Program(Level(), "", "    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);\n")},
                  {lightmapOn, Program(Level(), "uniform sampler2D morix_Lightmap;\n",
                                       "    SV_Target0 = texture(morix_Lightmap, v_Pos * 0.5 + 0.5);\n")}});
    DrawFullTarget();

    // Sixteen pixels per texel; texel rows from the bottom as the image's.
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
    for (int y = 0; y < kDeviceTargetSize; ++y)
        for (int x = 0; x < kDeviceTargetSize; ++x)
        {
            // Pixel (20, 40) reads index 2 * 4 + 1 = 9, the texel (144, 147, 80). Pixel centres
            // never fall on a texel boundary, so the nearest texel is unambiguous.
            const ColorRGBA32& texel = texels[size_t((y / 16) * 4 + x / 16)];
            expected.Set(x, y, GLTestColor{texel.r, texel.g, texel.b, texel.a});
        }
    EXPECT_TRUE(test::ImagesMatch(ReadBack(), expected, 1, std::string("LitDrawingGLTest-lightmap-") + Level().name));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
