// The ambient probe of a skybox projected on the OpenGL device (llvmpipe): a six-pass sky whose
// passes fill their face with one colour each is drawn into the 64 x 64 faces, read back and
// integrated; the result must equal the integration of the faces the table says each pass
// draws, computed on the CPU from the pass colours (so a pass drawn for the wrong face, a
// lost face or a wrong readback shows). Tolerance 3e-3 (byte targets round to 1/255).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Lighting/AmbientProbeProjection.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Vertex
{
    float x, y, z, w;
};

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
        m_Declaration = PositionDeclaration();
        ASSERT_NE(m_Declaration, nullptr);
        const Vertex corners[6] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
        GfxBufferDesc desc;
        desc.size = sizeof(corners);
        desc.target = int32_t(kBufferTargetVertex);
        desc.usage = kBufferModeStatic;
        desc.stride = sizeof(Vertex);
        m_Vertices = m_Device->CreateBuffer(desc, corners);
        m_Context.stateFlag = 1;
        s_Test = this;
        m_Drawing.drawFacePass = [](Material& material, int32_t pass) {
            s_Test->m_FacePasses.push_back(pass);
            s_Test->Fill(material, pass);
        };
        m_Drawing.draw = [](Material& material) {
            ++s_Test->m_RegularDraws;
            if (s_Test->m_CubeVertices != nullptr)
                s_Test->DrawCube(material);
            else
                s_Test->Fill(material, 0);
        };
        SetSkyboxFaceDrawing(&m_Drawing);
    }

    void TearDown() override
    {
        SetSkyboxFaceDrawing(nullptr);
        s_Test = nullptr;
        if (m_Material != nullptr)
            Object::Delete(m_Material);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        if (m_Device != nullptr && m_Vertices != nullptr)
            m_Device->DeleteBuffer(m_Vertices);
        if (m_Device != nullptr && m_CubeVertices != nullptr)
            m_Device->DeleteBuffer(m_CubeVertices);
        if (m_OwnsPool && TempRenderTexturePool::Instance() != nullptr)
            TempRenderTexturePool::Destroy();
        if (m_OwnsGlobalContext)
            DestroyGlobalShaderPassContext();
        GLDeviceTest::TearDown();
    }

    std::string Program(const Vector3f& colour) const
    {
        std::string text = Level().es ? "#version 300 es\n" : "#version 150\n";
        text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main()\n{\n    gl_Position = in_POSITION0;\n}\n#endif\n";
        text += "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(" +
                std::to_string(colour.x) + ", " + std::to_string(colour.y) + ", " + std::to_string(colour.z) + ", 1.0);\n}\n#endif\n";
        return text;
    }

    // One pass drawing a cube of half size 1 around the origin through the view-projection
    // matrix, coloured by the normalised direction d of each fragment: 0.5 + 0.3 d.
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

    void MakeCube()
    {
        // Two triangles per side of the cube [-1, 1]^3.
        std::vector<Vertex> vertices;
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-1.0f, 1.0f})
            {
                auto corner = [&](float u, float v) {
                    float c[3];
                    c[axis] = side;
                    c[(axis + 1) % 3] = u;
                    c[(axis + 2) % 3] = v;
                    return Vertex{c[0], c[1], c[2], 1.0f};
                };
                for (const auto& [u, v] : {std::pair{-1.0f, -1.0f}, std::pair{1.0f, -1.0f}, std::pair{1.0f, 1.0f},
                                           std::pair{-1.0f, -1.0f}, std::pair{1.0f, 1.0f}, std::pair{-1.0f, 1.0f}})
                    vertices.push_back(corner(u, v));
            }
        GfxBufferDesc desc;
        desc.size = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
        desc.target = int32_t(kBufferTargetVertex);
        desc.usage = kBufferModeStatic;
        desc.stride = sizeof(Vertex);
        m_CubeVertices = m_Device->CreateBuffer(desc, vertices.data());
    }

    void DrawCube(Material& material)
    {
        material.SetPassOfSubShader(0, m_Context, 0, true);
        GfxBuffer* streams[1] = {m_CubeVertices};
        const int strides[1] = {int(sizeof(Vertex))};
        DrawBuffersRange range;
        range.vertexCount = 36;
        m_Device->DrawBuffers(nullptr, streams, strides, 1, &range, 1, m_Declaration, 1);
    }

    void Fill(Material& material, int32_t pass)
    {
        material.SetPassOfSubShader(pass, m_Context, 0, true);
        GfxBuffer* streams[1] = {m_Vertices};
        const int strides[1] = {int(sizeof(Vertex))};
        DrawBuffersRange range;
        range.vertexCount = 6;
        m_Device->DrawBuffers(nullptr, streams, strides, 1, &range, 1, m_Declaration, 1);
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

    static inline AmbientProbeProjectionGLTest* s_Test = nullptr;
    ShaderPassContext m_Context{kMemShader};
    SkyboxFaceDrawing m_Drawing;
    std::vector<int32_t> m_FacePasses;
    int m_RegularDraws = 0;
    VertexDeclaration* m_Declaration = nullptr;
    GfxBuffer* m_Vertices = nullptr;
    GfxBuffer* m_CubeVertices = nullptr;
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
    EXPECT_EQ(m_FacePasses, (std::vector<int32_t>{2, 3, 4, 5, 0, 1})) << "+X draws pass 2, +Z pass 0";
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
    EXPECT_EQ(m_RegularDraws, 6);
    EXPECT_TRUE(m_FacePasses.empty());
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
    MakeCube();
    SphericalHarmonicsL2 sh;
    ASSERT_TRUE(ProjectSkyboxAmbientProbe(m_Material, sh));
    EXPECT_EQ(m_RegularDraws, 6);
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
