// A long bar lit through its light probe proxy volume on the OpenGL device: the probes' red
// constant term rises along x and the blue one falls, the volume's grid is filled before
// culling, and the bar's shader reads the red and blue slabs of "morix_ProbeVolumeSH" at each
// fragment's place in the volume. The expected colour is the test's own: both terms are linear
// in x, and the texture's linear filtering between grid points (corner placement puts the outer
// points on the bar's ends) reproduces a linear function exactly. Tolerance 2 of 255.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/ScriptablePipeline/DrawRenderers.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Runtime/Rendering/Tests/GL/ScriptableDrawLoop.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

// The red and blue constant terms at world x.
float RedAt(float x) { return 0.5f + 0.1f * x; }
float BlueAt(float x) { return 0.5f - 0.1f * x; }
// Green's z term, the same everywhere: a face turned to the camera (normal -z) gets its negative.
constexpr float kGreenZ = -0.25f;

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

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

// A bar of 8 x 1 seen face on by the tests' orthographic camera, centred at (0, y), and the colour
// it should show at world x.
struct ExpectedBar
{
    float centreY;
    std::function<test::GLTestColor(float)> colourAt;
};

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
            baked[p].sh[9 + 2] = kGreenZ;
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
        if (m_Texture != nullptr)
            Object::Delete(m_Texture);
        test::GLSceneTest::TearDown();
    }

    static constexpr float kHalfHeight = 5.0f;

    // Orthographic, half height kHalfHeight, looking along +z at the origin from z = -10.
    Camera& MakeBarCamera()
    {
        const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -10.0f), none, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(kHalfHeight);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(20.0f);
        return camera;
    }

    // Black around the bars; pixels at a bar's outline may go either way and are left as drawn.
    GLTestImage ExpectedImage(const GLTestImage& actual, const std::vector<ExpectedBar>& bars, int& compared)
    {
        GLTestImage expected = actual;
        compared = 0;
        const float unitsPerPixel = 2.0f * kHalfHeight / static_cast<float>(Height());
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
            {
                const float worldX = (static_cast<float>(x) + 0.5f) * unitsPerPixel - kHalfHeight * Width() / Height();
                const float worldY = (static_cast<float>(y) + 0.5f) * unitsPerPixel - kHalfHeight;
                bool edge = false;
                const ExpectedBar* inside = nullptr;
                for (const ExpectedBar& bar : bars)
                {
                    const float dy = worldY - bar.centreY;
                    edge = edge || ((std::fabs(std::fabs(worldX) - 4.0f) < unitsPerPixel && std::fabs(dy) < 0.5f + unitsPerPixel) ||
                                    (std::fabs(std::fabs(dy) - 0.5f) < unitsPerPixel && std::fabs(worldX) < 4.0f + unitsPerPixel));
                    if (std::fabs(worldX) < 4.0f && std::fabs(dy) < 0.5f)
                        inside = &bar;
                }
                if (edge)
                    continue;
                if (inside == nullptr)
                {
                    expected.Set(x, y, test::GLTestColor{0, 0, 0, 255});
                    continue;
                }
                expected.Set(x, y, inside->colourAt(worldX));
                ++compared;
            }
        return expected;
    }

    LightmapSettings* m_Settings = nullptr;
    LightProbes* m_Probes = nullptr;
    Texture2D* m_Texture = nullptr;
    Object* m_SavedSettings = nullptr;
    TierGraphicsSettings* m_Tier = nullptr;
    bool m_TierWas = false;
};

TEST_F(LightProbeProxyVolumeGLTest, ALongBarTakesItsVolumesColourRunningFromOneEndToTheOther)
{
    ASSERT_TRUE(IsLightProbeProxyVolumeSupported()) << "the core profile holds float 3D textures";
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    MakeBarCamera();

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

    int compared = 0;
    const GLTestImage expected = ExpectedImage(
        actual, {{0.0f, [](float x) { return test::GLTestColor{ToByte(RedAt(x)), ToByte(0.25f), ToByte(BlueAt(x)), 255}; }}}, compared);
    EXPECT_GT(compared, 100) << "bar pixels compared";
    EXPECT_TRUE(Matches(actual, expected, 2));
}

// The sample game's lit shader, as its builder stores it, on two bars under the same probes and
// no light, with the camera's nodes built without jobs and in jobs: the upper one asks for a proxy volume and has one, so its probe light runs along it
// as the probes' field does at each point; the lower one blends the probes at its centre (x = 0)
// and shows that one colour from end to end. Both turn their faces to the camera, so green's z
// term shows as its negative, through the volume as through the constants.
TEST_F(LightProbeProxyVolumeGLTest, TheLitShaderTakesTheVolumeWhereTheNodeHasOneAndTheProbeConstantsElsewhere)
{
    ASSERT_TRUE(IsLightProbeProxyVolumeSupported());
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    MakeBarCamera();
    ShaderAssetDesc asset = MakeLitTexturedShaderAsset();
    Shader& lit = Keep(test::LoadStoredShader(asset));
    Material& white = MakeMaterial(lit, ColorRGBA(1, 1, 1, 1));
    // One white texel for "_MainTex", so that the light alone shows.
    m_Texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_TRUE(m_Texture->InitTexture(1, 1, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    const ColorRGBA32 texel(255, 255, 255, 255);
    m_Texture->SetPixels32(0, &texel, 1);
    m_Texture->Apply(false, false);
    white.SetTexture(FastPropertyName("_MainTex"), m_Texture);
    Mesh& cube = MakeCubeMesh();
    cube.SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    constexpr float kVolumeBarY = 1.5f;
    constexpr float kProbeBarY = -1.5f;
    MeshRenderer& volumeBar = MakeRenderer("Volume bar", cube, white, Vector3f(0, kVolumeBarY, 0), none, Vector3f(8.0f, 1.0f, 1.0f));
    volumeBar.SetLightProbeUsage(kLightProbeUsageProxyVolume);
    auto* volume =
        static_cast<LightProbeProxyVolume*>(AddComponent(volumeBar.GetGameObject(), LightProbeProxyVolume::GetStaticTypeRecord()));
    ASSERT_NE(volume, nullptr);
    volume->SetBoundingBoxMode(kProxyBoxAutomaticWorld);
    volume->SetProbeDensity(1.0f);
    MeshRenderer& probeBar = MakeRenderer("Probe bar", cube, white, Vector3f(0, kProbeBarY, 0), none, Vector3f(8.0f, 1.0f, 1.0f));
    probeBar.SetLightProbeUsage(1);

    // Render nodes are built by the calling thread without job workers and in jobs with them.
    for (const int workers : {0, 2})
    {
        SCOPED_TRACE(std::to_string(workers) + " job workers");
        const test::ScopedJobWorkers jobs(workers);
        // As the player's frame does before it renders.
        PrepareSceneForCulling();
        ASSERT_NE(volume->GetCombinedTexture(), nullptr);
        const GLTestImage actual = RenderAndReadBack();
        const uint8_t green = ToByte(-kGreenZ);
        int compared = 0;
        const GLTestImage expected = ExpectedImage(
            actual,
            {{kVolumeBarY, [green](float x) { return test::GLTestColor{ToByte(RedAt(x)), green, ToByte(BlueAt(x)), 255}; }},
             {kProbeBarY, [green](float) { return test::GLTestColor{ToByte(RedAt(0.0f)), green, ToByte(BlueAt(0.0f)), 255}; }}},
            compared);
        EXPECT_GT(compared, 200) << "bar pixels compared";
        EXPECT_TRUE(Matches(actual, expected, 2));
    }
}
// A bar's colour read from its light probe proxy volume at each fragment: red from the red slab's
// constant term, blue from the blue one's, green a quarter where the volume is in use.
std::string VolumeReadProgram(const test::GLTestLevelInfo& level)
{
    std::string text = test::KitVersionLine(level) + test::KitVertexStage();
    text += "#ifdef FRAGMENT\nprecision highp float;\nprecision highp sampler3D;\n"
            "uniform sampler3D morix_ProbeVolumeSH;\n"
            "uniform vec4 morix_ProbeVolumeMin;\nuniform vec4 morix_ProbeVolumeSizeInv;\nuniform vec4 morix_ProbeVolumeParams;\n"
            "in vec3 vs_WORLD0;\nout vec4 SV_Target0;\n"
            "void main()\n{\n"
            "    vec3 uvw = (vs_WORLD0 - morix_ProbeVolumeMin.xyz) * morix_ProbeVolumeSizeInv.xyz;\n"
            "    float texel = morix_ProbeVolumeParams.z;\n"
            "    float u = clamp(uvw.x * 0.25, 0.5 * texel, 0.25 - 0.5 * texel);\n"
            "    vec4 red = texture(morix_ProbeVolumeSH, vec3(u, uvw.y, uvw.z));\n"
            "    vec4 blue = texture(morix_ProbeVolumeSH, vec3(u + 0.5, uvw.y, uvw.z));\n"
            "    SV_Target0 = vec4(red.w, morix_ProbeVolumeParams.x * 0.25, blue.w, 1.0);\n"
            "}\n#endif\n";
    return text;
}

// The same probes drawn by a scriptable pipeline's DrawRenderers.
class ScriptableDrawVolumesGLTest : public LightProbeProxyVolumeGLTest
{
protected:
    void SetUp() override
    {
        LightProbeProxyVolumeGLTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        UseRenderLoop(&m_Loop);
    }
    void TearDown() override
    {
        UseRenderLoop(nullptr);
        LightProbeProxyVolumeGLTest::TearDown();
    }
    test::ScriptableDrawLoop m_Loop;
};

// A bar of 8 x 1 with a volume of its own, seen face on: its colour runs along it as the
// probes' field does, whether the probe coefficients are asked for too or not.
TEST_F(ScriptableDrawVolumesGLTest, ABarWithAVolumeShowsTheProbesFieldAlongIt)
{
    if (!IsLightProbeProxyVolumeSupported())
        GTEST_SKIP() << "no float 3D textures on this level";
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const Quaternionf none = Quaternionf::identity();
    MakeBarCamera(); // 6.4 pixels a unit, x = 0 at pixel 32

    test::ScenePassDesc pass;
    pass.program = VolumeReadProgram(Level());
    pass.lightMode = "Lit";
    pass.culling = 0;
    Mesh& cube = MakeCubeMesh();
    cube.SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    MeshRenderer& bar = MakeRenderer("Bar", cube, MakeMaterial(MakeShader("Test/ScriptVolume", {pass}), ColorRGBA(1, 1, 1, 1)),
                                     Vector3f(0, 0, 0), none, Vector3f(8.0f, 1.0f, 1.0f));
    bar.SetLightProbeUsage(kLightProbeUsageProxyVolume);
    auto* volume = static_cast<LightProbeProxyVolume*>(AddComponent(bar.GetGameObject(), LightProbeProxyVolume::GetStaticTypeRecord()));
    ASSERT_NE(volume, nullptr);
    volume->SetBoundingBoxMode(kProxyBoxAutomaticWorld);
    volume->SetProbeDensity(1.0f);
    PrepareSceneForCulling();

    const auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (const int32_t perObject :
         {int32_t(kPerObjectLightProbeProxyVolume), int32_t(kPerObjectLightProbeProxyVolume | kPerObjectLightProbe)})
    {
        SCOPED_TRACE(perObject);
        m_Loop.shape = [&](DrawRenderersRecord& record) {
            record.settings.shaderPassNames[0] = ShaderTagToID("Lit");
            record.settings.perObjectData = perObject;
        };
        const GLTestImage image = RenderAndReadBack();
        // The bar covers x in [-4, 4] (pixels 6.4 to 57.6), y in [-0.5, 0.5] (28.8 to 35.2):
        // its pixels a pixel in from the outline, each at its centre's world x.
        GLTestImage expected = image;
        for (int y = 30; y < 34; ++y)
            for (int x = 8; x < 56; ++x)
            {
                const float worldX = (float(x) + 0.5f) / 6.4f - 5.0f;
                expected.Set(x, y, test::GLTestColor{byte(RedAt(worldX)), byte(0.25f), byte(BlueAt(worldX)), 255});
            }
        EXPECT_TRUE(Matches(image, expected, 2));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
