// Shadow maps on the OpenGL device (llvmpipe), through the camera manager's RenderCameras into
// a 64 x 64 back buffer: a camera looks straight down at a large plane at y = 0; a box above it
// casts into the light's shadow map through a material that has only a shadow-caster pass (so
// the box itself is never drawn by the camera); the plane's material does not cast. A
// directional light shades the plane in its forward-base pass, a spot or point light in its
// forward-add pass (the base pass then gives the ambient term only); the plane's programs read
// "_ShadowMapTexture" under "SHADOWS_DEPTH" (a depth map with comparison sampling, through
// "morix_WorldToShadow0") or "SHADOWS_CUBE": as OpenGL has it, a float cube map whose red
// channel the caster wrote with its distance to the light over the range ("_LightPositionRange"),
// compared with the point's own, scaled by "_LightProjectionParams".w; with native shadow cube
// maps, a depth cube map compared with the depth of the major-axis face.
//
// Reference: for each pixel centre the plane point under it (the camera's own matrices, CPU
// side), lit or shadowed as a ray from that point toward the light (directional: against the
// light's forward axis) meets the box or not (a slab test). Lit = ambient 0.2 + 0.6; shadowed
// = 0.2 + 0.6 x (1 - strength). Pixels whose plane point lies within 0.25 world units of a
// shadow edge (about 2 screen pixels, and at least 2 shadow texels for each map here) are left
// out of the comparison (both images get magenta there); the rest must match within 2 / 255.
// A plane half that receives no shadows is lit everywhere, and the seam between the halves is
// left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kSize = test::kDeviceTargetSize;
constexpr float kAmbient = 0.2f;
constexpr float kDirect = 0.6f;
constexpr float kPlaneHalf = 9.0f;
constexpr float kCameraHeight = 10.0f;
constexpr float kEdgeBand = 0.4f;
const GLTestColor kLeftOut{255, 0, 255, 255};


std::string Header(const test::GLTestLevelInfo& level) { return level.es ? "#version 300 es\n" : "#version 150\n"; }

const char* kVertexStage = "#ifdef VERTEX\n"
                           "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
                           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
                           "in vec4 in_POSITION0;\n"
                           "out vec3 vs_WORLD;\n"
                           "void main()\n{\n"
                           "    vec4 p = in_POSITION0;\n"
                           "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * p.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * p.y +\n"
                           "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * p.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * p.w;\n"
                           "    vs_WORLD = world.xyz;\n"
                           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
                           "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
                           "}\n#endif\n";

// The caster's colour: nothing for a depth map; under "SHADOWS_CUBE" the point's distance to the
// light over the light's range, which a cube map of a float format keeps (a depth cube map has
// no colour to keep it in).
std::string CasterProgram(const test::GLTestLevelInfo& level, bool distance)
{
    return Header(level) + kVertexStage + "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _LightPositionRange;\n" +
           "in vec3 vs_WORLD;\nout vec4 SV_Target0;\nvoid main()\n{\n" +
           (distance ? "    SV_Target0 = vec4(length(vs_WORLD - _LightPositionRange.xyz) * _LightPositionRange.w);\n"
                     : "    SV_Target0 = vec4(0.0);\n") +
           "}\n#endif\n";
}

enum class ShadowRead
{
    None,
    Depth,
    // A depth cube map, compared on sampling.
    DepthCube,
    // A cube map whose red channel holds the nearest caster's distance over the range.
    DistanceCube,
};

// The plane's programs: the base pass adds the ambient term; both passes add 0.6 x the light
// colour's red channel x the shadow attenuation.
std::string ReceiverProgram(const test::GLTestLevelInfo& level, bool base, ShadowRead read)
{
    std::string text = Header(level) + kVertexStage + "#ifdef FRAGMENT\nprecision highp float;\n";
    text += "uniform vec4 _LightColor0;\nuniform vec4 _LightShadowData;\nin vec3 vs_WORLD;\nout vec4 SV_Target0;\n";
    if (read == ShadowRead::Depth)
        text += "uniform vec4 hlslcc_mtx4x4morix_WorldToShadow0[4];\nuniform highp sampler2DShadow _ShadowMapTexture;\n";
    if (read == ShadowRead::DepthCube || read == ShadowRead::DistanceCube)
        text += "uniform vec4 _LightPositionRange;\nuniform vec4 _LightProjectionParams;\n";
    if (read == ShadowRead::DepthCube)
        text += "uniform highp samplerCubeShadow _ShadowMapTexture;\n";
    if (read == ShadowRead::DistanceCube)
        text += "uniform highp samplerCube _ShadowMapTexture;\n";
    text += "void main()\n{\n    float visible = 1.0;\n";
    if (read == ShadowRead::Depth)
        text += "    vec4 s = hlslcc_mtx4x4morix_WorldToShadow0[0] * vs_WORLD.x + hlslcc_mtx4x4morix_WorldToShadow0[1] * vs_WORLD.y +\n"
                "             hlslcc_mtx4x4morix_WorldToShadow0[2] * vs_WORLD.z + hlslcc_mtx4x4morix_WorldToShadow0[3];\n"
                "    visible = texture(_ShadowMapTexture, s.xyz / s.w);\n";
    if (read == ShadowRead::DepthCube)
        text += "    vec3 d = vs_WORLD - _LightPositionRange.xyz;\n"
                "    vec3 a = abs(d);\n"
                "    float m = max(a.x, max(a.y, a.z));\n"
                // The window depth the face's projection gave a point m along its axis.
                "    float depth = -_LightProjectionParams.x + _LightProjectionParams.y / m;\n"
                "    visible = texture(_ShadowMapTexture, vec4(d, depth));\n";
    if (read == ShadowRead::DistanceCube)
        text += "    vec3 d = vs_WORLD - _LightPositionRange.xyz;\n"
                // The point's own distance a little nearer (_LightProjectionParams.w), so that
                // a caster's surface does not shadow itself.
                "    float mine = length(d) * _LightPositionRange.w * _LightProjectionParams.w;\n"
                "    visible = mine < texture(_ShadowMapTexture, d).r ? 1.0 : 0.0;\n";
    text += "    float attenuation = mix(_LightShadowData.x, 1.0, visible);\n";
    text += base ? "    SV_Target0 = vec4(vec3(0.2 + 0.6 * _LightColor0.r * attenuation), 1.0);\n"
                 : "    SV_Target0 = vec4(vec3(0.6 * _LightColor0.r * attenuation), 1.0);\n";
    text += "}\n#endif\n";
    return text;
}

// Axis-aligned box the casters are made of.
using Box = test::ReferenceBox;
using test::RayHitsBox;

// The light as the reference sees it.
struct ReferenceLight
{
    bool directional = false;
    // Directional: the light's forward axis; else its position.
    Vector3f vector;
};

bool IsShadowed(const Vector3f& point, const ReferenceLight& light, const std::vector<Box>& boxes)
{
    for (const Box& box : boxes)
    {
        if (light.directional ? RayHitsBox(point, -light.vector, 1e6f, box) : RayHitsBox(point, light.vector - point, 1.0f, box))
            return true;
    }
    return false;
}

// Where the ground takes shadows: the whole plane, or only the half at x < 0, the other half
// being a second plane that receives none.
enum class Receiving
{
    Everywhere,
    LeftHalf,
};

class ShadowMapGLTest : public test::GLSceneTest
{
protected:
    ShadowMapGLTest() : GLSceneTest(kSize, kSize) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();

        QualitySettings* quality = m_Managers.Make<QualitySettings>();
        quality->Reset();
        QualitySetting& level = quality->GetLevelsForWriting()[size_t(quality->GetQualityLevel())];
        level.shadows = 1;
        level.shadowResolution = 3;
        level.shadowProjection = 0;
        level.shadowCascades = 1;
        level.shadowDistance = 40.0f;
        level.shadowNearPlaneOffset = 3.0f;
        level.pixelLightCount = 4;
        // One sample: the camera draws straight into the back buffer.
        level.antiAliasing = 0;
        SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
        InstallFlatAmbient(ColorRGBA(0, 0, 0, 1));

        m_SavedNativeShadowCubeMap = GraphicsCapabilitiesInstance().hasNativeShadowCubeMap;
        MakeShaders();
        m_PlaneShader = m_Receiver;
        MakeMeshes();
    }

    void TearDown() override
    {
        GraphicsCapabilitiesInstance().hasNativeShadowCubeMap = m_SavedNativeShadowCubeMap;
        SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
        GLSceneTest::TearDown();
    }

    ShaderPass* MakePass(const std::vector<std::pair<ShaderKeywordSet, std::string>>& variants, const char* lightMode, bool additive)
    {
        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/Shadowed", variants, {kGfxCompareLessEqual, !additive, kGfxCullOff});
        if (additive)
        {
            pass->GetState().values.rtBlend[0].srcBlend = ShaderFloatValue(1.0f);
            pass->GetState().values.rtBlend[0].destBlend = ShaderFloatValue(1.0f);
        }
        pass->GetTags()[ShaderTagToID("LIGHTMODE")] = ShaderTagToID(lightMode);
        pass->ComputeLightModeAndFlags();
        return pass;
    }

    Shader* MakeShaderOf(const char* name, std::initializer_list<ShaderPass*> passes)
    {
        Shader* shader = test::MakeShaderOfPasses(name, passes);
        shader->UpdateDerivedState();
        shader->GetRuntime()->ChooseSubShaders(shader);
        Keep(shader);
        return shader;
    }

    void MakeShaders()
    {
        const test::GLTestLevelInfo& level = Level();
        ShaderKeywordSet depth;
        depth.Enable(kShaderKeywordShadowsDepth);
        ShaderKeywordSet cube;
        cube.Enable(kShaderKeywordShadowsCube);
        const auto receiver = [&](const char* name, ShadowRead cubeRead) {
            return MakeShaderOf(name, {MakePass({{ShaderKeywordSet(), ReceiverProgram(level, true, ShadowRead::None)},
                                                 {depth, ReceiverProgram(level, true, ShadowRead::Depth)}},
                                                "FORWARDBASE", false),
                                       MakePass({{ShaderKeywordSet(), ReceiverProgram(level, false, ShadowRead::None)},
                                                 {depth, ReceiverProgram(level, false, ShadowRead::Depth)},
                                                 {cube, ReceiverProgram(level, false, cubeRead)}},
                                                "FORWARDADD", true)});
        };
        m_Receiver = receiver("Test/ShadowReceiver", ShadowRead::DistanceCube);
        m_DepthCubeReceiver = receiver("Test/DepthCubeShadowReceiver", ShadowRead::DepthCube);
        m_Caster = MakeShaderOf("Test/ShadowCasterOnly",
                                {MakePass({{ShaderKeywordSet(), CasterProgram(level, false)}, {cube, CasterProgram(level, true)}},
                                          "SHADOWCASTER", false)});
    }

    // Point lights' maps as depth cube maps (the capability of a device with native shadow cube
    // maps, and plane programs that compare with them) or as OpenGL has them, distances in a
    // float cube map; for the scenes made afterwards. Undone at tear-down.
    void UseDepthCubeMaps(bool depthCube)
    {
        GraphicsCapabilitiesInstance().hasNativeShadowCubeMap = depthCube;
        m_PlaneShader = depthCube ? m_DepthCubeReceiver : m_Receiver;
        EXPECT_EQ(ChoosePointShadowMapFormat(GraphicsCapabilitiesInstance()),
                  depthCube ? kShadowFormatShadowmap : kShadowFormatRFloatCube);
    }

    void MakeMeshes()
    {
        m_Plane = &MakeEmptyMesh();
        const Vector3f plane[4] = {
            {-kPlaneHalf, 0, -kPlaneHalf}, {kPlaneHalf, 0, -kPlaneHalf}, {kPlaneHalf, 0, kPlaneHalf}, {-kPlaneHalf, 0, kPlaneHalf}};
        const uint16_t planeIndices[6] = {0, 1, 2, 0, 2, 3};
        m_Plane->ResizeVertices(4, kShaderChannelMaskVertex);
        m_Plane->SetVertices(plane, 4);
        m_Plane->SetSubMeshCount(1, false);
        ASSERT_TRUE(m_Plane->SetIndices(planeIndices, 6, 0, kMeshTopologyTriangles, true, 0));
        m_Plane->RecalculateBounds();

        // A unit cube about the origin; the renderer's transform places and sizes it.
        m_Box = &MakeEmptyMesh();
        Vector3f corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        const uint16_t boxIndices[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                         2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        m_Box->ResizeVertices(8, kShaderChannelMaskVertex);
        m_Box->SetVertices(corners, 8);
        m_Box->SetSubMeshCount(1, false);
        ASSERT_TRUE(m_Box->SetIndices(boxIndices, 36, 0, kMeshTopologyTriangles, true, 0));
        m_Box->RecalculateBounds();
    }

    MeshRenderer& MakeRenderer(const char* name, Mesh& mesh, Shader& shader, const Vector3f& position, const Vector3f& scale)
    {
        GameObject* gameObject = &Keep(CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr));
        gameObject->QueryTransform()->SetPosition(position);
        gameObject->QueryTransform()->SetLocalScale(scale);
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
        Material* material = &Keep(Material::CreateWithShader(&shader, kHideFlagNone));
        MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
        dynamic_array<InstanceID> materials(kMemTempAlloc);
        materials.push_back(material->GetInstanceID());
        renderer.SetMaterialArray(materials);
        return renderer;
    }

    // The plane (receives, does not cast; with Receiving::LeftHalf two half planes, the one at
    // x > 0 taking no shadows), the box casters (cast only) and a camera looking straight down
    // from 10 units above the origin.
    Camera& MakeScene(const std::vector<Box>& boxes, Receiving receiving = Receiving::Everywhere)
    {
        if (receiving == Receiving::Everywhere)
        {
            MeshRenderer& plane = MakeRenderer("Plane", *m_Plane, *m_PlaneShader, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
            plane.SetShadowCastingMode(kShadowCastingOff);
            plane.SetReceiveShadows(true);
        }
        else
        {
            // One material for both, so that nothing but the receive flag keeps them apart.
            dynamic_array<InstanceID> material(kMemTempAlloc);
            for (const bool left : {true, false})
            {
                MeshRenderer& half = MakeRenderer(left ? "Receiving half" : "Unshadowed half", *m_Plane, *m_PlaneShader,
                                                  Vector3f(left ? -kPlaneHalf / 2.0f : kPlaneHalf / 2.0f, 0, 0), Vector3f(0.5f, 1, 1));
                half.SetShadowCastingMode(kShadowCastingOff);
                half.SetReceiveShadows(left);
                if (left)
                    material.push_back(half.GetMaterialID(0));
                else
                    half.SetMaterialArray(material);
            }
        }
        for (const Box& box : boxes)
        {
            MeshRenderer& caster = MakeRenderer("Caster", *m_Box, *m_Caster, (box.min + box.max) * 0.5f, box.max - box.min);
            caster.SetShadowCastingMode(kShadowCastingOn);
            caster.SetReceiveShadows(false);
        }

        GameObject* gameObject = &Keep(CreateGameObject("Camera", "Transform", "Camera", nullptr));
        gameObject->QueryTransform()->SetPosition(Vector3f(0.0f, kCameraHeight, 0.0f));
        gameObject->QueryTransform()->SetRotation(Normalize(Quaternionf(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f))));
        Camera& camera = *gameObject->QueryComponent<Camera>();
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
        camera.SetRenderingPath(kCameraRenderingPathForward);
        camera.SetFieldOfView(60.0f);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(30.0f);
        return camera;
    }

    Light& MakeLight(LightType type, const Vector3f& position, const Quaternionf& rotation, float strength)
    {
        GameObject* gameObject = &Keep(CreateGameObject("Light", "Transform", "Light", nullptr));
        gameObject->QueryTransform()->SetPosition(position);
        gameObject->QueryTransform()->SetRotation(rotation);
        Light& light = *gameObject->QueryComponent<Light>();
        light.SetType(type);
        light.SetColor(ColorRGBA(1, 1, 1, 1));
        light.SetIntensity(1.0f);
        light.SetRange(30.0f);
        light.SetSpotAngle(130.0f);
        light.SetShadowType(1);
        light.SetShadowStrength(strength);
        return light;
    }

    // The plane point under pixel (x, y)'s centre: the ray through it from the camera, met
    // with y = 0.
    static bool PlanePointAt(Camera& camera, int x, int y, Vector3f& out)
    {
        Matrix4x4f clipToWorld;
        if (!camera.GetWorldToClipMatrix().InvertFull(clipToWorld))
            return false;
        const float nx = (float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f;
        const float ny = (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
        Vector3f nearPoint;
        Vector3f farPoint;
        if (!clipToWorld.PerspectiveMultiplyPoint3(Vector3f(nx, ny, -1.0f), nearPoint) ||
            !clipToWorld.PerspectiveMultiplyPoint3(Vector3f(nx, ny, 1.0f), farPoint))
            return false;
        const Vector3f direction = farPoint - nearPoint;
        if (std::fabs(direction.y) < 1e-9f)
            return false;
        const float t = -nearPoint.y / direction.y;
        out = nearPoint + direction * t;
        return true;
    }

    // Renders, builds the reference and compares; shadowed and lit pixel counts must both be
    // substantial so that the comparison cannot pass on an unshadowed or black image, and with
    // a non-receiving half so must the count of its pixels the boxes would shadow.
    void ExpectShadowsMatch(Camera& camera, const ReferenceLight& light, const std::vector<Box>& boxes, float strength, const char* what,
                            Receiving receiving = Receiving::Everywhere)
    {
        GLTestImage actual = RenderAndReadBack();
        GLTestImage expected(kSize, kSize);
        const GLTestColor lit{test::GLTestUnorm8(kAmbient + kDirect), test::GLTestUnorm8(kAmbient + kDirect),
                              test::GLTestUnorm8(kAmbient + kDirect), 255};
        const float dark = kAmbient + kDirect * (1.0f - strength);
        const GLTestColor shadowed{test::GLTestUnorm8(dark), test::GLTestUnorm8(dark), test::GLTestUnorm8(dark), 255};
        int shadowedCount = 0;
        int litCount = 0;
        int sparedCount = 0;
        for (int y = 0; y < kSize; ++y)
        {
            for (int x = 0; x < kSize; ++x)
            {
                Vector3f point;
                ASSERT_TRUE(PlanePointAt(camera, x, y, point));
                const bool receives = receiving == Receiving::Everywhere || point.x < 0.0f;
                const bool blocked = IsShadowed(point, light, boxes);
                // The seam between the two halves, and shadow edges where the plane receives.
                bool leftOut = receiving == Receiving::LeftHalf && std::fabs(point.x) < kEdgeBand;
                for (int ring = 1; ring <= 2 && receives && !leftOut; ++ring)
                    for (int k = 0; k < 16 && !leftOut; ++k)
                    {
                        const float angle = float(k) * 0.39269908f;
                        const float r = kEdgeBand * float(ring) / 2.0f;
                        const Vector3f around = point + Vector3f(std::cos(angle) * r, 0.0f, std::sin(angle) * r);
                        leftOut = IsShadowed(around, light, boxes) != blocked;
                    }
                if (leftOut)
                {
                    expected.Set(x, y, kLeftOut);
                    actual.Set(x, y, kLeftOut);
                    continue;
                }
                const bool inShadow = receives && blocked;
                expected.Set(x, y, inShadow ? shadowed : lit);
                (inShadow ? shadowedCount : litCount)++;
                sparedCount += blocked && !receives;
            }
        }
        EXPECT_GT(shadowedCount, 60) << what;
        EXPECT_GT(litCount, 60) << what;
        if (receiving == Receiving::LeftHalf)
        {
            EXPECT_GT(sparedCount, 60) << what;
        }
        EXPECT_TRUE(test::ImagesMatch(actual, expected, 2,
                                      std::string("ShadowMapGLTest-") + testing::UnitTest::GetInstance()->current_test_info()->name() +
                                          "-" + Level().name))
            << what;
    }

    test::MadeManagers m_Managers;
    Shader* m_Receiver = nullptr;
    Shader* m_DepthCubeReceiver = nullptr;
    // The planes' shader: m_Receiver unless a test uses depth cube maps.
    Shader* m_PlaneShader = nullptr;
    Shader* m_Caster = nullptr;
    bool m_SavedNativeShadowCubeMap = false;
    Mesh* m_Plane = nullptr;
    Mesh* m_Box = nullptr;
};

// A box floating 2 to 2.6 above the plane throws a slanted shadow.
const Box kBox{{-1.2f, 2.0f, -0.9f}, {0.8f, 2.6f, 1.1f}};

TEST_F(ShadowMapGLTest, ADirectionalLightShadowsThePlaneWhereTheBoxBlocksIt)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    Camera& camera = MakeScene({kBox});
    // Pointing down and across: forward = rotation of +z.
    const Quaternionf rotation = Normalize(Quaternionf(0.55f, 0.2f, 0.05f, 0.8f));
    MakeLight(LightType::Directional, Vector3f(0, 5, 0), rotation, 0.75f);
    ReferenceLight light;
    light.directional = true;
    light.vector = Normalize(RotateVectorByQuat(rotation, Vector3f(0, 0, 1)));
    ASSERT_LT(light.vector.y, -0.3f);
    ExpectShadowsMatch(camera, light, {kBox}, 0.75f, "directional");
}

TEST_F(ShadowMapGLTest, ASpotLightShadowsThePlaneWhereTheBoxBlocksIt)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    Camera& camera = MakeScene({kBox});
    // Straight down from above the box's corner: the shadow widens away from the light.
    const Vector3f position(1.1f, 5.0f, 0.7f);
    MakeLight(LightType::Spot, position, Normalize(Quaternionf(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f))), 1.0f);
    ReferenceLight light;
    light.vector = position;
    ExpectShadowsMatch(camera, light, {kBox}, 1.0f, "spot");
}

// Two half planes side by side, each under a box; only the left one receives shadows. The
// shadowed light is the main light of the base pass (directional) or an additional light of the
// additive pass (spot): either way its shadow falls on the receiving half alone, though both are
// drawn while the light's map is there.
TEST_F(ShadowMapGLTest, OnlyTheHalfThatReceivesShadowsIsShadowed)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const std::vector<Box> boxes = {{{-3.2f, 2.0f, -1.4f}, {-1.5f, 2.6f, 1.4f}}, {{1.0f, 2.0f, -1.4f}, {2.7f, 2.6f, 1.4f}}};
    const Quaternionf downAndAcross = Normalize(Quaternionf(0.55f, 0.2f, 0.05f, 0.8f));
    const Quaternionf straightDown = Normalize(Quaternionf(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f)));
    struct Case
    {
        const char* what;
        LightType type;
        Vector3f position;
        Quaternionf rotation;
        float strength;
    };
    const Case cases[] = {
        {"directional main light", LightType::Directional, Vector3f(0, 5, 0), downAndAcross, 0.75f},
        {"spot as an additional light", LightType::Spot, Vector3f(0.0f, 5.0f, 0.7f), straightDown, 1.0f},
    };
    for (const Case& c : cases)
    {
        Camera& camera = MakeScene(boxes, Receiving::LeftHalf);
        MakeLight(c.type, c.position, c.rotation, c.strength);
        ReferenceLight light;
        light.directional = c.type == LightType::Directional;
        light.vector = light.directional ? Normalize(RotateVectorByQuat(c.rotation, Vector3f(0, 0, 1))) : c.position;
        ExpectShadowsMatch(camera, light, boxes, c.strength, c.what, Receiving::LeftHalf);
        DestroyMadeGameObjects();
    }
}

// OpenGL's rules give no native shadow cube maps: the point light's map holds the casters'
// distances in a float cube map, cleared to 1 beyond every caster. With native shadow cube maps
// the same light's map is a depth cube map compared on sampling.
TEST_F(ShadowMapGLTest, APointLightShadowsThePlaneWhereTheBoxBlocksIt)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    ASSERT_FALSE(GraphicsCapabilitiesInstance().hasNativeShadowCubeMap);
    for (const bool depthCube : {false, true})
    {
        UseDepthCubeMaps(depthCube);
        Camera& camera = MakeScene({kBox});
        const Vector3f position(-2.3f, 4.2f, 1.6f);
        MakeLight(LightType::Point, position, Quaternionf(0, 0, 0, 1), 0.6f);
        ReferenceLight light;
        light.vector = position;
        ExpectShadowsMatch(camera, light, {kBox}, 0.6f, depthCube ? "point, depth cube map" : "point, distances");
        DestroyMadeGameObjects();
    }
}

std::vector<std::pair<int32_t, int32_t>>* s_LightEvents = nullptr;
void RecordLightEvent(const LightRenderData&, int32_t event, int32_t passMask, ShaderPassContext&)
{
    if (s_LightEvents != nullptr)
        s_LightEvents->emplace_back(event, passMask);
}

// The light's command-buffer events around its map: 0 once after the clear (the first face of a
// point light), 4 and 5 around every face or the spot pass with that pass's bit, 1 at the end.
TEST_F(ShadowMapGLTest, LightEventsRunAroundEachPassWithItsMask)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    struct Case
    {
        const char* what;
        LightType type;
        std::vector<std::pair<int32_t, int32_t>> events;
    };
    std::vector<std::pair<int32_t, int32_t>> point = {{0, 0x3F}};
    for (int face = 0; face < 6; ++face)
    {
        point.emplace_back(4, 1 << face);
        point.emplace_back(5, 1 << face);
    }
    point.emplace_back(1, 0x3F);
    const Case cases[] = {
        {"spot", LightType::Spot, {{0, 0x400}, {4, 0x400}, {5, 0x400}, {1, 0x400}}},
        {"point", LightType::Point, point},
    };
    std::vector<std::pair<int32_t, int32_t>> seen;
    s_LightEvents = &seen;
    SetShadowLightEventFunction(&RecordLightEvent);
    for (const Case& c : cases)
    {
        MakeScene({kBox});
        MakeLight(c.type, Vector3f(1.1f, 5.0f, 0.7f), Normalize(Quaternionf(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f))), 1.0f);
        seen.clear();
        RenderAndReadBack();
        EXPECT_EQ(seen, c.events) << c.what;
        DestroyMadeGameObjects();
    }
    SetShadowLightEventFunction(nullptr);
    s_LightEvents = nullptr;
}

// A slab casting just under the plane lies farther from the light than every plane point above
// it: the plane stays lit there, and only the box's shadow falls on it, in either kind of map.
// With the shadow near plane at 1 the depth cube map's depths of plane and slab sit 0.004 to
// 0.01 apart, while a receiver constant made with half the far value moves the plane's depth by
// about 0.03: behind the slab.
TEST_F(ShadowMapGLTest, APointLightLeavesThePlaneLitOverACasterJustBeneathIt)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    for (const bool depthCube : {false, true})
    {
        UseDepthCubeMaps(depthCube);
        Camera& camera = MakeScene({kBox});
        MeshRenderer& slab = MakeRenderer("Slab", *m_Box, *m_Caster, Vector3f(0.0f, -0.25f, 0.0f), Vector3f(12.0f, 0.2f, 12.0f));
        slab.SetShadowCastingMode(kShadowCastingOn);
        slab.SetReceiveShadows(false);
        const Vector3f position(-2.3f, 4.2f, 1.6f);
        Light& lamp = MakeLight(LightType::Point, position, Quaternionf(0, 0, 0, 1), 0.6f);
        lamp.GetWritableLightData().shadows.m_NearPlane = 1.0f;
        ReferenceLight light;
        light.vector = position;
        ExpectShadowsMatch(camera, light, {kBox}, 0.6f, depthCube ? "point over a slab, depth cube map" : "point over a slab, distances");
        DestroyMadeGameObjects();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
