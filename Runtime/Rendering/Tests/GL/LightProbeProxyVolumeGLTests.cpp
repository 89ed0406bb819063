// A long bar lit through its light probe proxy volume on the OpenGL device: the probes' red
// constant term rises along x and the blue one falls, the volume's grid is filled before
// culling, and the bar's shader reads the red and blue slabs of "morix_ProbeVolumeSH" at each
// fragment's place in the volume. The expected colour is the test's own: both terms are linear
// in x, and the texture's linear filtering between grid points (corner placement puts the outer
// points on the bar's ends) reproduces a linear function exactly. Tolerance 2 of 255.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

// The red and blue constant terms at world x.
float RedAt(float x) { return 0.5f + 0.1f * x; }
float BlueAt(float x) { return 0.5f - 0.1f * x; }

// Slab 0's fourth component is red's c0 - c6, slab 2's blue's; u is clamped to the slab's
// first and last texel centres.
std::string VolumeLitProgram(const test::GLTestLevelInfo& level)
{
    std::string text = test::KitVersionLine(level) + test::KitVertexStage();
    text += "#ifdef FRAGMENT\nprecision highp float;\nprecision highp sampler3D;\n"
            "uniform vec4 _Color;\n"
            "uniform sampler3D morix_ProbeVolumeSH;\n"
            "uniform vec4 hlslcc_mtx4x4morix_ProbeVolumeWorldToObject[4];\n"
            "uniform vec4 morix_ProbeVolumeMin;\nuniform vec4 morix_ProbeVolumeSizeInv;\nuniform vec4 morix_ProbeVolumeParams;\n"
            "in vec3 vs_WORLD0;\nin vec3 vs_NORMAL0;\nout vec4 SV_Target0;\n"
            "void main()\n{\n"
            "    vec3 p = vs_WORLD0;\n"
            "    if (morix_ProbeVolumeParams.y == 1.0)\n"
            "        p = (hlslcc_mtx4x4morix_ProbeVolumeWorldToObject[0] * p.x + hlslcc_mtx4x4morix_ProbeVolumeWorldToObject[1] * p.y +\n"
            "             hlslcc_mtx4x4morix_ProbeVolumeWorldToObject[2] * p.z + hlslcc_mtx4x4morix_ProbeVolumeWorldToObject[3]).xyz;\n"
            "    vec3 uvw = (p - morix_ProbeVolumeMin.xyz) * morix_ProbeVolumeSizeInv.xyz;\n"
            "    float texel = morix_ProbeVolumeParams.z;\n"
            "    float u = clamp(uvw.x * 0.25, 0.5 * texel, 0.25 - 0.5 * texel);\n"
            "    vec4 red = texture(morix_ProbeVolumeSH, vec3(u, uvw.y, uvw.z));\n"
            "    vec4 blue = texture(morix_ProbeVolumeSH, vec3(u + 0.5, uvw.y, uvw.z));\n"
            "    SV_Target0 = vec4(red.w, morix_ProbeVolumeParams.x * 0.25, blue.w, 1.0);\n"
            "}\n#endif\n";
    return text;
}

class LightProbeProxyVolumeGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        test::GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Probes = static_cast<LightProbes*>(
            ProduceObject(&LightProbes::s_TypeRecord, &LightProbes::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_SavedSettings = GetManagerFromContext(kManagerSlotLightmapSettings);
        // One cell far around the scene: the blend of its four probes is linear in position.
        LightProbeData data;
        const Vector3f d(-50, -50, -50);
        const Vector3f corners[4] = {d + Vector3f(200, 0, 0), d + Vector3f(0, 200, 0), d + Vector3f(0, 0, 200), d};
        data.m_Positions.assign(corners, corners + 4);
        Tetrahedron cell;
        for (int i = 0; i < 4; ++i)
            cell.indices[i] = i;
        cell.matrix[0] = cell.matrix[4] = cell.matrix[8] = 1.0f / 200.0f;
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        m_Probes->SetData(data);
        SphericalHarmonicsL2 baked[4];
        for (int p = 0; p < 4; ++p)
        {
            baked[p].sh[0] = RedAt(corners[p].x);
            baked[p].sh[18] = BlueAt(corners[p].x);
        }
        m_Probes->SetBakedCoefficients(baked, 4);
        m_Settings->SetLightProbes(m_Probes);
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_Settings);
        m_Tier = &GetGraphicsSettings().GetTierSettings(GraphicsCapabilitiesInstance().activeTier);
        m_TierWas = m_Tier->enableLPPV;
        m_Tier->enableLPPV = true;
    }

    void TearDown() override
    {
        DestroyMadeGameObjects();
        if (m_Tier != nullptr)
            m_Tier->enableLPPV = m_TierWas;
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_SavedSettings);
        if (m_Settings != nullptr)
            Object::Delete(m_Settings);
        if (m_Probes != nullptr)
            Object::Delete(m_Probes);
        test::GLSceneTest::TearDown();
    }

    LightmapSettings* m_Settings = nullptr;
    LightProbes* m_Probes = nullptr;
    Object* m_SavedSettings = nullptr;
    TierGraphicsSettings* m_Tier = nullptr;
    bool m_TierWas = false;
};

TEST_F(LightProbeProxyVolumeGLTest, ALongBarTakesItsVolumesColourRunningFromOneEndToTheOther)
{
    ASSERT_TRUE(IsLightProbeProxyVolumeSupported()) << "the core profile holds float 3D textures";
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -10.0f), none, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    constexpr float kHalfHeight = 5.0f;
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(kHalfHeight);
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(20.0f);

    test::ScenePassDesc pass;
    pass.program = VolumeLitProgram(Level());
    pass.lightMode = "FORWARDBASE";
    pass.culling = 0;
    Shader& shader = MakeShader("Test/VolumeLit", {pass});
    Mesh& cube = MakeCubeMesh();
    // The volume's box comes from the renderer's bounds.
    cube.SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    MeshRenderer& bar = MakeRenderer("Bar", cube, MakeMaterial(shader, ColorRGBA(1, 1, 1, 1)), Vector3f(0, 0, 0), none,
                                     Vector3f(8.0f, 1.0f, 1.0f));
    bar.SetLightProbeUsage(kLightProbeUsageProxyVolume);
    auto* volume = static_cast<LightProbeProxyVolume*>(AddComponent(bar.GetGameObject(), LightProbeProxyVolume::GetStaticTypeRecord()));
    ASSERT_NE(volume, nullptr);
    volume->SetBoundingBoxMode(kProxyBoxAutomaticWorld);
    volume->SetProbeDensity(1.0f);

    PrepareSceneForCulling();
    EXPECT_EQ(volume->GetWorldBox().GetExtent(), Vector3f(4.0f, 0.5f, 0.5f)) << "the bar's world bounds";
    ASSERT_NE(volume->GetCombinedTexture(), nullptr) << "filled before culling";
    EXPECT_EQ(volume->GetResolution()[0], 8u);
    const GLTestImage actual = RenderAndReadBack();

    GLTestImage expected = actual;
    int compared = 0;
    const float unitsPerPixel = 2.0f * kHalfHeight / static_cast<float>(Height());
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            const float worldX = (static_cast<float>(x) + 0.5f) * unitsPerPixel - kHalfHeight * Width() / Height();
            const float worldY = (static_cast<float>(y) + 0.5f) * unitsPerPixel - kHalfHeight;
            // Pixels at the bar's outline may go either way.
            if (std::fabs(std::fabs(worldX) - 4.0f) < unitsPerPixel || std::fabs(std::fabs(worldY) - 0.5f) < unitsPerPixel)
                continue;
            if (std::fabs(worldX) > 4.0f || std::fabs(worldY) > 0.5f)
            {
                expected.Set(x, y, test::GLTestColor{0, 0, 0, 255});
                continue;
            }
            auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
            expected.Set(x, y, test::GLTestColor{byte(RedAt(worldX)), byte(0.25f), byte(BlueAt(worldX)), 255});
            ++compared;
        }
    EXPECT_GT(compared, 100) << "bar pixels compared";
    EXPECT_TRUE(Matches(actual, expected, 2));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
