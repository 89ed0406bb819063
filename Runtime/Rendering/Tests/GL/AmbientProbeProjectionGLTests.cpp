// The ambient probe of a skybox projected on the OpenGL device (llvmpipe): the sky's own drawing
// (its cube faces, or its sphere) is drawn into the 64 x 64 faces, read back and integrated. A
// six-pass sky whose passes draw one colour each must give the integration of the faces the
// table says each pass draws, computed on the CPU from the pass colours (so a pass drawn for the
// wrong face, a lost face or a wrong readback shows). Tolerance 3e-3 (byte targets round to
// 1/255).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/BuiltinLoop/AmbientProbeProjection.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Pass p fills its face with (p^2 mod 7 + 1) / 8, (6 - p) / 8, (p mod 3) / 4: values a
// half-float target holds exactly, red not linear in p (so swapped faces change the probe).
Vector3f PassColour(int pass) { return Vector3f((pass * pass % 7 + 1) / 8.0f, (6 - pass) / 8.0f, (pass % 3) / 4.0f); }

class AmbientProbeProjectionGLTest : public test::GLDeviceTest
{
protected:
    AmbientProbeProjectionGLTest() : GLDeviceTest(true) {}

    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_OwnsGlobalContext = GetGlobalShaderPassContext() == nullptr;
        CreateGlobalShaderPassContext();
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
    }

    void TearDown() override
    {
        // The sky meshes were made on this test's device.
        ReleaseSkyboxBuffers();
        if (m_Material != nullptr)
            Object::Delete(m_Material);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        if (m_OwnsPool && TempRenderTexturePool::Instance() != nullptr)
            TempRenderTexturePool::Destroy();
        if (m_OwnsGlobalContext)
            DestroyGlobalShaderPassContext();
        GLDeviceTest::TearDown();
    }

    // The sky's vertices through the view-projection matrix, in one colour.
    std::string Program(const Vector3f& colour) const
    {
        std::string text = Level().es ? "#version 300 es\n" : "#version 150\n";
        text += "#ifdef VERTEX\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\nin vec4 in_POSITION0;\nvoid main()\n{\n"
                "    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
                "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
                "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n}\n#endif\n";
        text += "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(" +
                std::to_string(colour.x) + ", " + std::to_string(colour.y) + ", " + std::to_string(colour.z) + ", 1.0);\n}\n#endif\n";
        return text;
    }

    // One pass drawing the sky through the view-projection matrix, coloured by the normalised
    // direction d of each fragment: 0.5 + 0.3 d.
    std::string DirectionProgram() const
    {
        std::string text = Level().es ? "#version 300 es\n" : "#version 150\n";
        text += "#ifdef VERTEX\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\nin vec4 in_POSITION0;\nout vec3 v_Dir;\nvoid main()\n{\n"
                "    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
                "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
                "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
                "    v_Dir = p.xyz;\n}\n#endif\n";
        text += "#ifdef FRAGMENT\nprecision highp float;\nin vec3 v_Dir;\nout vec4 SV_Target0;\nvoid main()\n{\n"
                "    SV_Target0 = vec4(vec3(0.5) + 0.3 * normalize(v_Dir), 1.0);\n}\n#endif\n";
        return text;
    }

    void MakeMaterial(int passCount, bool directional = false)
    {
        std::vector<ShaderPass*> passes;
        for (int p = 0; p < passCount; ++p)
            passes.push_back(test::MakeGLSLPass(GLSLProgramType(), "Test/Sky", directional ? DirectionProgram() : Program(PassColour(p)),
                                                {kGfxCompareAlways, false, kGfxCullOff}));
        m_Shader = test::MakeShaderOfPasses("Test/Sky", passes);
        m_Material = Material::CreateWithShader(m_Shader, kHideFlagNone);
    }

    // The CPU integration of uniform faces, face i in the colour of pass passOfFace(i).
    template<class PassOfFace>
    static SphericalHarmonicsL2 Expected(PassOfFace passOfFace)
    {
        SphericalHarmonicsL2 sh;
        std::vector<float> texels(static_cast<size_t>(kAmbientProjectionSize) * kAmbientProjectionSize * 4);
        for (int face = 0; face < 6; ++face)
        {
            const Vector3f colour = PassColour(passOfFace(face));
            for (size_t i = 0; i < texels.size(); i += 4)
                texels[i] = 1.0f, texels[i + 1] = colour.x, texels[i + 2] = colour.y, texels[i + 3] = colour.z;
            AccumulateSkyFace(kAmbientProjectionFaces[face], texels.data(), kAmbientProjectionSize, kAmbientReadbackFloats, false, sh);
        }
        return sh;
    }

    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    bool m_OwnsPool = false;
    bool m_OwnsGlobalContext = false;
};

TEST_F(AmbientProbeProjectionGLTest, ASixPassSkyDrawsEachFaceWithItsPass)
{
    MakeMaterial(6);
    ASSERT_EQ(m_Material->GetPassCount(), 6);
    const bool wasInsideFrame = m_Device->IsInsideFrame();
    SphericalHarmonicsL2 sh;
    ASSERT_TRUE(ProjectSkyboxToAmbientProbe(*m_Material, sh));
    EXPECT_EQ(m_Device->IsInsideFrame(), wasInsideFrame) << "a frame begun here ends here";
    // +X is drawn with pass 2, +Z with pass 0, and so on down the table.
    const SphericalHarmonicsL2 expected = Expected([](int face) { return kAmbientProjectionFaces[face].skyboxPass; });
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        EXPECT_NEAR(sh.sh[k], expected.sh[k], 3e-3) << "coefficient " << k;
    // The same colours on other faces give another probe: the comparison sees the face order.
    const SphericalHarmonicsL2 shuffled = Expected([](int face) { return face; });
    EXPECT_GT(std::abs(shuffled.sh[3] - expected.sh[3]), 0.01f);

    // Without a sun the sky sees the light straight down -Z and no light colour.
    ShaderPassContext* global = GetGlobalShaderPassContext();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(test::VectorOf(global->properties, "_WorldSpaceLightPos0"), Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
    EXPECT_EQ(test::VectorOf(global->properties, "_LightColor0"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(AmbientProbeProjectionGLTest, AnotherSkyIsDrawnWholeForEveryFace)
{
    MakeMaterial(1);
    SphericalHarmonicsL2 sh;
    ASSERT_TRUE(ProjectSkyboxAmbientProbe(m_Material, sh));
    // Every face sees the whole sphere's colour: a face left out would stay black.
    const Vector3f colour = PassColour(0);
    EXPECT_NEAR(sh.sh[0], colour.x, 3e-3) << "a uniform sky gives its colour";
    EXPECT_NEAR(sh.sh[9], colour.y, 3e-3);
    EXPECT_NEAR(sh.sh[18], colour.z, 3e-3);
    for (int k = 1; k < 9; ++k)
        EXPECT_NEAR(sh.sh[k], 0.0f, 1e-3) << k;
}
// The sky along every view direction d is 0.5 + 0.3 d: the probe must be the integration of
// exactly that sky over the faces, so a face drawn mirrored or turned shows in the linear band.
TEST_F(AmbientProbeProjectionGLTest, ASkyVaryingWithTheDirectionIsSeenTheRightWayRound)
{
    MakeMaterial(1, true);
    SphericalHarmonicsL2 sh;
    ASSERT_TRUE(ProjectSkyboxAmbientProbe(m_Material, sh));
    SphericalHarmonicsL2 expected;
    std::vector<float> texels(static_cast<size_t>(kAmbientProjectionSize) * kAmbientProjectionSize * 4);
    for (const AmbientProjectionFace& face : kAmbientProjectionFaces)
    {
        for (int j = 0; j < kAmbientProjectionSize; ++j)
            for (int i = 0; i < kAmbientProjectionSize; ++i)
            {
                const float s = (2.0f * i + 1.0f) / kAmbientProjectionSize - 1.0f, t = (2.0f * j + 1.0f) / kAmbientProjectionSize - 1.0f;
                Vector3f d = face.right * s + face.up * t - face.forward;
                d = d / Magnitude(d);
                float* texel = &texels[(static_cast<size_t>(j) * kAmbientProjectionSize + i) * 4];
                texel[0] = 1.0f, texel[1] = 0.5f + 0.3f * d.x, texel[2] = 0.5f + 0.3f * d.y, texel[3] = 0.5f + 0.3f * d.z;
            }
        AccumulateSkyFace(face, texels.data(), kAmbientProjectionSize, kAmbientReadbackFloats, false, expected);
    }
    // Red follows x, green y, blue z: c3, c1 and c2 of their channels carry the slope.
    EXPECT_GT(std::abs(expected.sh[3]), 0.1f);
    EXPECT_GT(std::abs(expected.sh[9 + 1]), 0.1f);
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        EXPECT_NEAR(sh.sh[k], expected.sh[k], 3e-3) << "coefficient " << k;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
