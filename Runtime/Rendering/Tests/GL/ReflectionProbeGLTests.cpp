// A realtime reflection probe refreshed on the OpenGL device (llvmpipe): six walls of six
// colours around the probe, one on each axis, drawn by an unlit pass with culling off; after the
// refresh each face of the probe's texture must hold its wall's colour at its centre (the ray
// through a face's centre meets only that face's wall), and the registry's data must point at
// that texture. The face copy and the cube passes run the engine's own shaders.
// A sphere between two probes of their own cubes is drawn through RenderCameras by a pass that
// samples the node's two probe cubes and mixes them by the weight it is sent: every pixel of the
// sphere must show the blend the box overlaps give, worked out here from the boxes alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/ReflectionProbeCamera.h"
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Tests/GL/CubeTextureGLFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/CubeFilterShaders.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{

class ReflectionProbeGLTest : public test::CubeTextureGLTest
{
protected:
    void SetUp() override
    {
        CubeTextureGLTest::SetUp();
        if (HasFatalFailure())
            return;
        // The engine's own shaders of the camera's face copy and the probe's cube passes.
        LoadBuiltinShader(MakeBuiltinBlitShaderAsset(kBlitMaterialCopy));
        for (int32_t kind = 0; kind < kCubeFilterMaterialCount; ++kind)
            LoadBuiltinShader(MakeBuiltinCubeFilterShaderAsset(static_cast<CubeFilterMaterialKind>(kind)));
        MakeWallRoom(kProbePosition);
    }

    void TearDown() override
    {
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->ReleaseFreeContexts(true);
        CubeTextureGLTest::TearDown();
    }

    const Vector3f kProbePosition{1.0f, 2.0f, -3.0f};
};

TEST_F(ReflectionProbeGLTest, ARefreshedProbeHoldsEachWallOnItsFace)
{
    GameObject& gameObject = Keep(CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr));
    gameObject.QueryTransform()->SetPosition(kProbePosition);
    // Rotation plays no part in what the probe sees.
    gameObject.QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7f));
    ReflectionProbe& probe = *gameObject.QueryComponent<ReflectionProbe>();
    probe.SetResolution(kCubeSize);
    probe.SetHDR(false);
    probe.SetClearFlags(kCameraClearSolidColor);
    probe.SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    probe.SetRefreshMode(kReflectionProbeRefreshViaScripting);
    probe.SetMode(kReflectionProbeModeRealtime);

    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    const int32_t id = probe.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    registry.Update(&GetReflectionProbeCameraFunctions());
    ASSERT_TRUE(probe.IsFinishedRendering(id));
    RenderTexture* texture = probe.GetRealtimeTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDimension(), kTexDimCube);
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<ColorRGBA32> texels = ReadFace(*texture, face);
        EXPECT_TRUE(Near(texels[(kCubeSize / 2) * kCubeSize + kCubeSize / 2], kWallColors[face])) << "face " << face;
    }
    registry.RebuildProbeData();
    ASSERT_GE(probe.GetDataIndex(), 0);
    EXPECT_EQ(registry.GetProbeData().data[static_cast<size_t>(probe.GetDataIndex())].textureID,
              static_cast<int32_t>(texture->GetTextureID()));
    Camera* camera = static_cast<Camera*>(FindInInstanceIDMap(registry.GetProbeCameraID(), true));
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetName(), "Reflection Probes Camera");
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetCameraType(), 16);
    Keep(&camera->GetGameObject());
}

TEST_F(ReflectionProbeGLTest, ACardProbesPictureIsTheWallBehindItsPlane)
{
    // A card looks back along its -z: unturned it sees the -z wall, turned a quarter about y the
    // -x wall; its orthographic picture of 1 x 1 units lies well inside that wall.
    const struct
    {
        float turn;
        int wall;
    } cases[] = {{0.0f, 5}, {1.57079633f, 1}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.wall);
        GameObject& gameObject = Keep(CreateGameObject("Card", "Transform", "ReflectionProbe", nullptr));
        gameObject.QueryTransform()->SetPosition(kProbePosition);
        gameObject.QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), row.turn));
        ReflectionProbe& probe = *gameObject.QueryComponent<ReflectionProbe>();
        probe.SetType(kReflectionProbeTypeCard);
        probe.SetResolution(kCubeSize);
        probe.SetHDR(false);
        probe.SetClearFlags(kCameraClearSolidColor);
        probe.SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
        probe.SetRefreshMode(kReflectionProbeRefreshViaScripting);
        probe.SetMode(kReflectionProbeModeRealtime);
        const int32_t id = probe.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
        GetReflectionProbeRegistry()->Update(&GetReflectionProbeCameraFunctions());
        ASSERT_TRUE(probe.IsFinishedRendering(id));
        RenderTexture* texture = probe.GetRealtimeTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDimension(), kTexDim2D);
        Texture2D* read = Produce<Texture2D>();
        ASSERT_TRUE(read->InitTexture(kCubeSize, kCubeSize, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        RenderTexture::SetActive(texture);
        read->ReadPixels(0, 0, 0, kCubeSize, kCubeSize, 0, 0, false, false);
        RenderTexture::SetActive(nullptr);
        std::vector<ColorRGBA32> texels(size_t(kCubeSize) * kCubeSize, ColorRGBA32(0, 0, 0, 0));
        EXPECT_TRUE(read->GetPixels32(0, texels.data(), int32_t(texels.size())));
        Object::Delete(read);
        int off = 0;
        for (const ColorRGBA32& texel : texels)
            off += Near(texel, kWallColors[row.wall]) ? 0 : 1;
        EXPECT_EQ(off, 0) << "texels not of the wall, the first " << int(texels[0].r) << " " << int(texels[0].g) << " " << int(texels[0].b);
    }
}

// The node's two probe cubes at the world normal, each decoded, mixed by the first one's weight
// (the w of its box minimum).
std::string ProbeBlendProgram(const test::GLTestLevelInfo& level)
{
    std::string text = test::KitVersionLine(level) + test::KitVertexStage();
    text += "#ifdef FRAGMENT\nprecision highp float;\n"
            "uniform samplerCube morix_SpecCube0;\nuniform samplerCube morix_SpecCube1;\n"
            "uniform vec4 morix_SpecCube0_HDR;\nuniform vec4 morix_SpecCube1_HDR;\nuniform vec4 morix_SpecCube0_BoxMin;\n"
            "in vec3 vs_NORMAL0;\nout vec4 SV_Target0;\n"
            "void main()\n{\n"
            "    vec3 n = normalize(vs_NORMAL0);\n"
            "    vec3 first = textureLod(morix_SpecCube0, n, 0.0).rgb * morix_SpecCube0_HDR.x;\n"
            "    vec3 second = textureLod(morix_SpecCube1, n, 0.0).rgb * morix_SpecCube1_HDR.x;\n"
            "    SV_Target0 = vec4(mix(second, first, morix_SpecCube0_BoxMin.w), 1.0);\n"
            "}\n#endif\n";
    return text;
}

// The overlap volume of two boxes given by centre and half size, 0 when apart.
double Overlap(const Vector3f& centreA, const Vector3f& halfA, const Vector3f& centreB, const Vector3f& halfB)
{
    double volume = 1.0;
    for (int axis = 0; axis < 3; ++axis)
    {
        const double low = std::max(centreA[axis] - halfA[axis], centreB[axis] - halfB[axis]);
        const double high = std::min(centreA[axis] + halfA[axis], centreB[axis] + halfB[axis]);
        volume *= std::max(0.0, high - low);
    }
    return volume;
}

class ReflectionProbeBlendGLTest : public test::CubeTextureGLTest
{
protected:
    void TearDown() override
    {
        DestroyMadeGameObjects();
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->RebuildProbeData();
        CubeTextureGLTest::TearDown();
    }

    // A probe of its own cube (custom mode), its box of the half size about its position.
    ReflectionProbe& MakeProbe(const char* name, const Vector3f& position, const Vector3f& half, RenderTexture& cube, int importance)
    {
        GameObject& gameObject = Keep(CreateGameObject(name, "Transform", "ReflectionProbe", nullptr));
        gameObject.QueryTransform()->SetPosition(position);
        ReflectionProbe& probe = *gameObject.QueryComponent<ReflectionProbe>();
        probe.SetBoxSize(half * 2.0f);
        probe.SetImportance(importance);
        probe.SetMode(kReflectionProbeModeCustom);
        probe.SetCustomBakedTexture(cube.GetInstanceID());
        return probe;
    }
};

TEST_F(ReflectionProbeBlendGLTest, ASphereBetweenTwoProbesShowsTheirBlendByOverlap)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const Quaternionf none = Quaternionf::identity();
    constexpr float kHalfHeight = 2.0f;

    const ColorRGBA32 colorA(240, 40, 20, 255), colorB(20, 90, 230, 255);
    RenderTexture& cubeA = MakeRenderTexture(kTexDimCube);
    RenderTexture& cubeB = MakeRenderTexture(kTexDimCube);
    FillCube(cubeA, ColorRGBA(colorA.r / 255.0f, colorA.g / 255.0f, colorA.b / 255.0f, 1.0f));
    FillCube(cubeB, ColorRGBA(colorB.r / 255.0f, colorB.g / 255.0f, colorB.b / 255.0f, 1.0f));

    // The sphere's box is 3 on a side; A's box takes the part of it below x = 0, B's above 0.5.
    const float radius = 1.5f;
    const Vector3f sphereHalf(radius, radius, radius);
    const Vector3f centreA(-2.0f, 0.0f, 0.0f), centreB(2.5f, 0.0f, 0.0f), probeHalf(2.0f, 5.0f, 5.0f);
    const double overlapA = Overlap(centreA, probeHalf, Vector3f(0, 0, 0), sphereHalf);
    const double overlapB = Overlap(centreB, probeHalf, Vector3f(0, 0, 0), sphereHalf);
    const double sphereBox = 8.0 * radius * radius * radius;
    struct Case
    {
        const char* what;
        int importanceB;
        uint32_t usage;
        // The weight of A in the picture.
        double weightA;
    };
    const Case cases[] = {
        // Equal importance, neither box inside the other: each by its share of the two overlaps.
        {"equal importance", 1, kReflectionProbeUsageBlendProbes, overlapA / (overlapA + overlapB)},
        // B first by importance: its overlap over the sphere's whole box, A the rest.
        {"B more important", 2, kReflectionProbeUsageBlendProbes, 1.0 - overlapB / sphereBox},
        // One probe alone: the better one (the larger overlap) at full weight.
        {"single probe", 1, kReflectionProbeUsageSimple, 1.0},
    };

    test::ScenePassDesc pass;
    pass.program = ProbeBlendProgram(Level());
    pass.lightMode = "FORWARDBASE";
    pass.culling = 0;
    Shader& shader = MakeShader("Test/ProbeBlend", {pass});
    Mesh& sphereMesh = MakeSphereMesh();
    // Render nodes are built on the main thread without a job queue and by jobs with one.
    for (const int workers : {0, 2})
        for (const Case& row : cases)
        {
            SCOPED_TRACE(row.what);
            SCOPED_TRACE(workers);
            const test::ScopedJobWorkers jobs(workers);
            Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -10.0f), none, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
            camera.SetOrthographic(true);
            camera.SetOrthographicSize(kHalfHeight);
            camera.SetNearClipPlane(0.3f);
            camera.SetFarClipPlane(20.0f);
            MeshRenderer& sphere =
                MakeRenderer("Sphere", sphereMesh, MakeMaterial(shader, ColorRGBA(1, 1, 1, 1)), Vector3f(0, 0, 0), none, sphereHalf);
            sphere.SetReflectionProbeUsage(row.usage);
            MakeProbe("Probe A", centreA, probeHalf, cubeA, 1);
            MakeProbe("Probe B", centreB, probeHalf, cubeB, row.importanceB);

            // The registry's own choice for the sphere's box agrees with the overlaps.
            ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
            registry.RebuildProbeData();
            ReflectionProbeBlendData blend;
            registry.GetProbeData().ComputeBlendData(AABB(Vector3f(0, 0, 0), sphereHalf), -1, -1, static_cast<int32_t>(row.usage), blend);
            const bool aFirst = blend.samples[0].textureID == static_cast<int32_t>(cubeA.GetTextureID());
            const double registryWeightA = aFirst ? blend.blendFactor : 1.0 - blend.blendFactor;
            EXPECT_NEAR(registryWeightA, row.weightA, 1e-5);

            // The renderers' bounds brought up to date as the player loop does before it renders.
            PrepareSceneForCulling();
            const test::GLTestImage actual = RenderAndReadBack();
            test::GLTestImage expected = actual;
            const auto mixed = [&](uint8_t a, uint8_t b) {
                return static_cast<uint8_t>(std::lround(row.weightA * a + (1.0 - row.weightA) * b));
            };
            const test::GLTestColor inside{mixed(colorA.r, colorB.r), mixed(colorA.g, colorB.g), mixed(colorA.b, colorB.b), 255};
            const float unitsPerPixel = 2.0f * kHalfHeight / static_cast<float>(Height());
            int compared = 0;
            for (int y = 0; y < Height(); ++y)
                for (int x = 0; x < Width(); ++x)
                {
                    const float worldX = (static_cast<float>(x) + 0.5f) * unitsPerPixel - kHalfHeight * Width() / Height();
                    const float worldY = (static_cast<float>(y) + 0.5f) * unitsPerPixel - kHalfHeight;
                    const float distance = std::sqrt(worldX * worldX + worldY * worldY);
                    // The outline's pixels may go either way, and the facets fall inside the true sphere.
                    if (std::fabs(distance - radius) < 2.0f * unitsPerPixel)
                        continue;
                    expected.Set(x, y, distance < radius ? inside : test::GLTestColor{0, 0, 0, 255});
                    compared += distance < radius ? 1 : 0;
                }
            EXPECT_GT(compared, 1000) << "sphere pixels compared";
            EXPECT_TRUE(Matches(actual, expected, 2));
            DestroyMadeGameObjects();
        }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
