// The environment cube realtime GI lights the scene with, made on the OpenGL device (llvmpipe)
// from the ambient settings: a six-pass sky whose pass p paints its face in a colour of its own
// (blue rising with the row) must give, face by face, the CPU conversion of the colour of the
// pass the face is drawn with, rows as the device's texture coordinates say; the flat and the
// trilight colours fill their faces as converted here; an intensity of 0 leaves black.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GI/Enlighten/GIEnvironmentCapture.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kSize = 8;

// Written here from its definition, in single precision.
float Linear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return c == 1.0f ? 1.0f : std::pow(c, 2.2f);
}

// Pass p paints red (p + 1) / 8 and green (6 - p) / 8, blue (row + 0.5) / 8 (halves exactly).
float PassRed(int pass) { return (pass + 1) / 8.0f; }
float PassGreen(int pass) { return (6 - pass) / 8.0f; }

class GIEnvironmentCaptureGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        m_SavedCaps = GraphicsCapabilitiesInstance();
        render = managers.Make<RenderSettings>();
        render->Reset();
        SetGameManagerByIndex(kManagerSlotRenderSettings, render);
        // A gamma project: the faces are converted as gamma values.
        managers.InstallPlayerSettings()->SetColorSpace(kColorSpaceGamma);
    }
    void TearDown() override
    {
        ReleaseSkyboxBuffers();
        GraphicsCapabilitiesInstance() = m_SavedCaps;
        SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
        SetGameManagerByIndex(kManagerSlotPlayerSettings, nullptr);
        if (m_Sky != nullptr)
            Object::Delete(m_Sky);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        GLSceneTest::TearDown();
    }

    std::string PassProgram(int pass) const
    {
        std::string text = Level().es ? "#version 300 es\n" : "#version 150\n";
        text += "#ifdef VERTEX\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\nin vec4 in_POSITION0;\nvoid main()\n{\n"
                "    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
                "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
                "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n}\n#endif\n";
        text += "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(" +
                std::to_string(PassRed(pass)) + ", " + std::to_string(PassGreen(pass)) + ", gl_FragCoord.y / " + std::to_string(kSize) +
                ".0, 1.0);\n}\n#endif\n";
        return text;
    }
    Material& MakeSky(int passCount)
    {
        std::vector<ShaderPass*> passes;
        for (int p = 0; p < passCount; ++p)
            passes.push_back(test::MakeGLSLPass(GLSLProgramType(), "Test/GISky", PassProgram(p), {kGfxCompareAlways, false, kGfxCullOff}));
        m_Shader = test::MakeShaderOfPasses("Test/GISky", passes);
        m_Sky = Material::CreateWithShader(m_Shader, kHideFlagNone);
        return *m_Sky;
    }

    static std::vector<float> Cube() { return std::vector<float>(size_t(6) * kSize * kSize * 4, -1.0f); }
    static const float* Texel(const std::vector<float>& cube, int face, int x, int y)
    {
        return &cube[((size_t(face) * kSize + size_t(y)) * kSize + size_t(x)) * 4];
    }

    test::MadeManagers managers;
    RenderSettings* render = nullptr;
    GraphicsCapabilities m_SavedCaps;
    Shader* m_Shader = nullptr;
    Material* m_Sky = nullptr;
};

TEST_F(GIEnvironmentCaptureGLTest, ASixPassSkyGivesEachFaceItsPassConvertedAndScaled)
{
    Material& sky = MakeSky(6);
    render->SetAmbientMode(kAmbientModeSkybox);
    render->SetSkyboxMaterial(&sky);
    render->SetAmbientIntensity(1.5f);
    const bool wasInsideFrame = m_Device->IsInsideFrame();
    const bool invertCulling = m_Device->GetInvertCulling();
    // The faces +X, -X, +Y, -Y, +Z, -Z are drawn with the passes 2, 3, 4, 5, 0, 1.
    const int passOfFace[6] = {2, 3, 4, 5, 0, 1};
    for (const bool topFirst : {false, true})
    {
        SCOPED_TRACE(topFirst ? "texture coordinates start at the top" : "at the bottom");
        GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = !topFirst;
        std::vector<float> cube = Cube();
        ASSERT_TRUE(RenderGIEnvironment(kSize, cube.data()));
        EXPECT_EQ(m_Device->IsInsideFrame(), wasInsideFrame) << "a frame begun here ends here";
        EXPECT_EQ(m_Device->GetInvertCulling(), invertCulling) << "put back";
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                {
                    // The read-back rows run bottom first on this device; a top-first device's
                    // rows are turned.
                    const int row = topFirst ? kSize - 1 - y : y;
                    const float* texel = Texel(cube, face, x, y);
                    const int pass = passOfFace[face];
                    const float blue = (row + 0.5f) / kSize;
                    ASSERT_NEAR(texel[0], Linear(PassRed(pass) * 1.5f), 2e-6f) << "face " << face << " texel " << x << "," << y;
                    ASSERT_NEAR(texel[1], Linear(PassGreen(pass) * 1.5f), 2e-6f) << "face " << face;
                    ASSERT_NEAR(texel[2], Linear(blue * 1.5f), 2e-6f) << "face " << face << " row " << y;
                    ASSERT_EQ(texel[3], 1.0f);
                }
    }
    // Without a sun the sky sees the light from (0, 0, -1) and no light colour.
    ShaderPassContext* global = GetGlobalShaderPassContext();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(test::VectorOf(global->properties, "_WorldSpaceLightPos0"), Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
    EXPECT_EQ(test::VectorOf(global->properties, "_LightColor0"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    render->SetAmbientIntensity(0.0f);
    std::vector<float> black = Cube();
    ASSERT_TRUE(RenderGIEnvironment(kSize, black.data()));
    for (size_t i = 0; i < black.size(); i += 4)
    {
        ASSERT_EQ(black[i], 0.0f);
        ASSERT_EQ(black[i + 1], 0.0f);
        ASSERT_EQ(black[i + 2], 0.0f);
        ASSERT_EQ(black[i + 3], 1.0f);
    }
}

TEST_F(GIEnvironmentCaptureGLTest, AnotherSkyIsDrawnWholeForEveryFace)
{
    Material& sky = MakeSky(1);
    std::vector<float> cube = Cube();
    ASSERT_TRUE(CaptureSkyboxCube(&sky, kSize, cube.data(), 1.0f));
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_NEAR(Texel(cube, face, 3, 5)[0], Linear(PassRed(0)), 2e-6f) << "face " << face;
        EXPECT_NEAR(Texel(cube, face, 3, 5)[2], Linear(5.5f / kSize), 2e-6f) << "face " << face;
    }
}

TEST_F(GIEnvironmentCaptureGLTest, FlatAndTrilightColoursFillTheirFaces)
{
    // Flat: GammaToLinear(0.5) = 0.214041 in all 384 texels, whatever the intensity.
    render->SetAmbientMode(kAmbientModeFlat);
    render->SetAmbientSkyColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    render->SetAmbientIntensity(3.0f);
    std::vector<float> cube = Cube();
    ASSERT_TRUE(RenderGIEnvironment(kSize, cube.data()));
    for (size_t i = 0; i < cube.size(); i += 4)
    {
        ASSERT_NEAR(cube[i], 0.214041f, 1e-6f);
        ASSERT_NEAR(cube[i + 1], 0.214041f, 1e-6f);
        ASSERT_NEAR(cube[i + 2], 0.214041f, 1e-6f);
        ASSERT_EQ(cube[i + 3], 1.0f);
    }
    // A skybox mode without a sky material is the flat colour too.
    render->SetAmbientMode(kAmbientModeSkybox);
    render->SetSkyboxMaterial(nullptr);
    cube = Cube();
    ASSERT_TRUE(RenderGIEnvironment(kSize, cube.data()));
    EXPECT_NEAR(cube[0], 0.214041f, 1e-6f);

    // Trilight: sky above, ground below, the equator around; 1.2 clamps to 1, each channel to a
    // byte (x 255 + 0.5) before it is linearised.
    render->SetAmbientMode(kAmbientModeTrilight);
    render->SetAmbientSkyColor(ColorRGBA(1.2f, 0.5f, 0.0f, 1.0f));
    render->SetAmbientEquatorColor(ColorRGBA(0.25f, 0.75f, 0.1f, 1.0f));
    render->SetAmbientGroundColor(ColorRGBA(0.0f, 0.2f, 0.9f, 1.0f));
    const float colours[3][3] = {{1.2f, 0.5f, 0.0f}, {0.25f, 0.75f, 0.1f}, {0.0f, 0.2f, 0.9f}};
    const int colourOfFace[6] = {1, 1, 0, 2, 1, 1};
    cube = Cube();
    ASSERT_TRUE(RenderGIEnvironment(kSize, cube.data()));
    for (int face = 0; face < 6; ++face)
        for (int c = 0; c < 3; ++c)
        {
            const float v = colours[colourOfFace[face]][c];
            const int byte = int((v > 1.0f ? 1.0f : v) * 255.0f + 0.5f);
            EXPECT_NEAR(Texel(cube, face, 7, 0)[c], Linear(byte / 255.0f), 1e-6f) << "face " << face << " channel " << c;
            EXPECT_EQ(Texel(cube, face, 2, 6)[c], Texel(cube, face, 7, 0)[c]);
        }
    EXPECT_EQ(Texel(cube, 2, 0, 0)[0], 1.0f) << "the clamped 1.2";
    EXPECT_EQ(Texel(cube, 5, 1, 1)[3], 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
