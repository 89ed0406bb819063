// Sky drawing on a device that records its draws: the matrices (scale, reduced near clip,
// depth rows) against values computed here, the lighting the sky sees, six faces against the
// sphere by the material's passes, the passes the sphere skips, and the matrices put back.
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxGeometry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SkyRecordingDevice : public NullGfxDevice
{
public:
    struct Draw
    {
        GfxBuffer* buffer;
        uint32_t firstVertex;
        uint32_t vertexCount;
        float worldScale;
        // The view-projection product the shaders see, and the device projection it should be made of.
        Matrix4x4f viewProjection;
        Matrix4x4f projection;
    };

    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount) override
    {
        for (int i = 0; i < rangeCount; ++i)
            draws.push_back({vertexBuffers[0], ranges[i].firstVertex, ranges[i].vertexCount, GetWorldMatrix().Get(0, 0),
                             GetBuiltinParamValues().GetMatrix(kShaderMatViewProj), GetBuiltinParamValues().GetMatrix(kShaderMatProj)});
        NullGfxDevice::DrawBuffers(indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration, instanceCount);
    }

    std::vector<Draw> draws;
};

TEST(SkyboxMatrices, ScaleReducedNearAndDepthRows)
{
    struct Case
    {
        bool orthographic;
        float near, far, fov, aspect;
    };
    for (const Case& c :
         {Case{false, 0.3f, 1000.0f, 60.0f, 1.5f}, Case{false, 1.0f, 50.0f, 90.0f, 1.0f}, Case{true, 0.3f, 1000.0f, 60.0f, 1.0f}})
    {
        const Vector3f position(1.0f, 2.0f, 3.0f);
        const SkyboxMatrices m = ComputeSkyboxMatrices(position, c.orthographic, c.fov, c.aspect, c.near, c.far);
        SCOPED_TRACE(testing::Message() << "far " << c.far << (c.orthographic ? " orthographic" : " perspective"));
        EXPECT_FLOAT_EQ(m.scale, 10.0f * c.far);
        EXPECT_FLOAT_EQ(m.reducedNear, 0.01f * c.near);
        EXPECT_FLOAT_EQ(m.world.Get(0, 0), 10.0f * c.far);
        EXPECT_FLOAT_EQ(m.world.Get(2, 2), 10.0f * c.far);
        EXPECT_EQ(m.world.Get(0, 3), 1.0f);
        EXPECT_EQ(m.world.Get(2, 3), 3.0f);
        const float epsilon = 0.000001f;
        EXPECT_FLOAT_EQ(m.projection.Get(2, 2), epsilon - 1.0f);
        EXPECT_FLOAT_EQ(m.projection.Get(2, 3), (epsilon - 2.0f) * 0.01f * c.near);
        EXPECT_EQ(m.projection.Get(3, 2), -1.0f);
        if (c.orthographic)
        {
            EXPECT_EQ(m.projection.Get(0, 0), 1.0f);
            EXPECT_EQ(m.projection.Get(1, 1), 1.0f);
            EXPECT_EQ(m.projection.Get(3, 3), 1.0f);
        }
        else
        {
            const double cotangent = 1.0 / std::tan(c.fov * M_PI / 360.0);
            EXPECT_NEAR(m.projection.Get(1, 1), cotangent, 1e-5);
            EXPECT_NEAR(m.projection.Get(0, 0), cotangent / c.aspect, 1e-5);
            EXPECT_EQ(m.projection.Get(3, 3), 0.0f);
        }
        // A far corner of the scaled cube, seen straight ahead, lands inside the depth range.
        const float z = 10.0f * c.far;
        const float clipZ = m.projection.Get(2, 2) * z * -1.0f + m.projection.Get(2, 3);
        const float clipW = m.projection.Get(3, 2) * z * -1.0f + m.projection.Get(3, 3);
        EXPECT_LT(clipZ / clipW, 1.0f);
    }
}

// On a device with depth 1 at the near plane and 0 at the far one, which clears to 1 − 1 and
// turns the sky's less-or-equal test into greater-or-equal: the sky lands just in front of the
// cleared far depth, so it draws there, and it meets the scene as on OpenGL (depth 0 .. 1 from
// -1 .. 1, test less-or-equal against a clear of 1).
TEST(SkyboxMatrices, OnAReversedDepthDeviceTheSkyDrawsAtTheFarPlaneBehindTheScene)
{
    const GraphicsCapabilities saved = GraphicsCapabilitiesInstance();
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = false;
    GraphicsCapabilitiesInstance().usesReverseZ = true;
    NullGfxDevice device;
    const float nearPlane = 0.3f;
    const float farPlane = 1000.0f;
    const SkyboxMatrices m = ComputeSkyboxMatrices(Vector3f(0, 0, 0), false, 60.0f, 1.5f, nearPlane, farPlane);
    Matrix4x4f reversed = m.projection;
    device.CalculateDeviceProjectionMatrix(reversed, false, false);
    const auto depthOf = [](const Matrix4x4f& p, float distance) {
        return (p.Get(2, 2) * -distance + p.Get(2, 3)) / (p.Get(3, 2) * -distance + p.Get(3, 3));
    };
    // The sphere's vertices lie at ten times the far distance.
    const float skyDistance = 10.0f * farPlane;
    const float skyReversed = depthOf(reversed, skyDistance);
    const float skyOpenGL = 0.5f * depthOf(m.projection, skyDistance) + 0.5f;
    // 1 − (eps / 2 + (1 − eps / 2) rn / d), eps = 1e-6, rn = 0.01 near.
    const float expected = 0.5e-6f + (1.0f - 0.5e-6f) * 0.01f * nearPlane / skyDistance;
    EXPECT_NEAR(skyReversed, expected, 0.1f * expected);
    EXPECT_GT(skyReversed, 1.0f - 1.0f) << "passes greater-or-equal against the cleared depth";
    EXPECT_LE(skyOpenGL, 1.0f) << "passes less-or-equal against the cleared depth";
    for (float eyeDepth : {nearPlane, 1.0f, 0.5f * farPlane, 0.99f * farPlane})
    {
        const float sceneReversed = nearPlane * (farPlane - eyeDepth) / (eyeDepth * (farPlane - nearPlane));
        const float sceneOpenGL = 1.0f - sceneReversed;
        EXPECT_LT(skyReversed, sceneReversed) << "the scene at " << eyeDepth << " hides the sky";
        EXPECT_GT(skyOpenGL, sceneOpenGL) << "the scene at " << eyeDepth << " hides the sky on OpenGL";
    }
    GraphicsCapabilitiesInstance() = saved;
}

class SkyboxDrawingTest : public test::CameraTestWorld
{
protected:
    void SetUp() override
    {
        test::CameraTestWorld::SetUp();
        SetMainGfxDevice(&device);
        m_MadeGlobalState = GetGlobalShaderPassContext() == nullptr;
        CreateGlobalShaderPassContext();
    }
    void TearDown() override
    {
        ReleaseSkyboxBuffers();
        for (Object* object : m_Objects)
            Object::Delete(object);
        if (GetManagerFromContext(kManagerSlotRenderSettings) != nullptr)
            SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
        if (m_MadeGlobalState)
            DestroyGlobalShaderPassContext();
        SetMainGfxDevice(nullptr);
        test::CameraTestWorld::TearDown();
    }

    // A material of passes of the given light modes.
    Material* MakeSky(std::initializer_list<const char*> lightModes)
    {
        SubShader* subShader = test::MakeTestSubShader(0, {});
        for (const char* mode : lightModes)
        {
            test::TestPassDesc passDesc;
            passDesc.lightMode = mode;
            subShader->AddPass(test::MakeTestPass(passDesc));
        }
        Shader* shader = test::MakeTestShader("Sky", test::MakeTestRuntime("Sky", {subShader}));
        Material* material = Material::CreateWithShader(shader, kHideFlagNone);
        m_Objects.push_back(material);
        m_Objects.push_back(shader);
        return material;
    }

    Vector4f Builtin(const char* name) const
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(index));
    }

    SkyRecordingDevice device;
    std::vector<Object*> m_Objects;
    bool m_MadeGlobalState = false;
};

TEST_F(SkyboxDrawingTest, SixPassesDrawTheFacesAndOthersTheSphere)
{
    Camera& camera = MakeCamera("Sky camera");
    camera.SetFarClipPlane(1000.0f);
    // The camera's own view and projection are on the device, as the camera draw leaves them.
    Matrix4x4f view;
    view.SetTRS(Vector3f(1, -2, 3), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f), Vector3f(1, 1, 1));
    Matrix4x4f cameraProjection;
    cameraProjection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    device.SetProjectionMatrix(cameraProjection);
    device.SetViewMatrix(view);
    const Matrix4x4f cameraViewProjection = device.GetBuiltinParamValues().GetMatrix(kShaderMatViewProj);
    const Matrix4x4f world = Matrix4x4f().SetTranslate(Vector3f(5, 6, 7));
    device.SetWorldMatrix(world);

    RenderSkybox(nullptr, camera.GetView());
    EXPECT_TRUE(device.draws.empty()) << "no material, no sky";

    RenderSkybox(MakeSky({"ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS"}), camera.GetView());
    ASSERT_EQ(device.draws.size(), 6u);
    for (uint32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(device.draws[face].firstVertex, face * 6);
        EXPECT_EQ(device.draws[face].vertexCount, 6u);
        EXPECT_EQ(device.draws[face].worldScale, 10000.0f);
    }
    EXPECT_EQ(device.GetWorldMatrix().Get(0, 3), 5.0f) << "the world matrix is put back";
    // The shaders saw the sky's projection times the camera's view, not the camera's product.
    for (const SkyRecordingDevice::Draw& draw : device.draws)
    {
        Matrix4x4f expected;
        MultiplyMatrices4x4(draw.projection, view, expected);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(draw.viewProjection.GetPtr()[k], expected.GetPtr()[k], 1e-4f * (1.0f + std::fabs(expected.GetPtr()[k]))) << k;
        EXPECT_NEAR(draw.projection.Get(3, 2), -1.0f, 1e-6f);
        EXPECT_GT(std::fabs(draw.viewProjection.Get(2, 2) - cameraViewProjection.Get(2, 2)), 1e-4f);
    }
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(device.GetBuiltinParamValues().GetMatrix(kShaderMatViewProj).GetPtr()[k], cameraViewProjection.GetPtr()[k])
            << "the camera's view-projection is put back, element " << k;

    // Five and seven passes, and six with a lit pass, draw the sphere once per drawable pass:
    // ALWAYS, VERTEX and FORWARDBASE draw, SHADOWCASTER and FORWARDADD do not.
    struct Case
    {
        std::initializer_list<const char*> modes;
        size_t sphereDraws;
    };
    const Case cases[] = {
        {{"ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS"}, 5},
        {{"ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS"}, 7},
        {{"ALWAYS", "VERTEX", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS"}, 6},
        {{"SHADOWCASTER", "FORWARDBASE", "FORWARDADD"}, 1},
    };
    for (const Case& c : cases)
    {
        device.draws.clear();
        RenderSkybox(MakeSky(c.modes), camera.GetView());
        ASSERT_EQ(device.draws.size(), c.sphereDraws) << c.modes.size() << " passes";
        for (const SkyRecordingDevice::Draw& draw : device.draws)
        {
            EXPECT_EQ(draw.firstVertex, 0u);
            EXPECT_EQ(draw.vertexCount, 5040u);
        }
    }
}

TEST_F(SkyboxDrawingTest, TheSkySeesTheSunOrNothing)
{
    SetupSkyboxLighting(device);
    EXPECT_EQ(Builtin("_WorldSpaceLightPos0"), Vector4f(0.0f, 0.0f, -1.0f, 0.0f)) << "no render settings";
    EXPECT_EQ(Builtin("_LightColor0"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    test::MadeManagers managers;
    RenderSettings* settings = managers.Make<RenderSettings>();
    SetGameManagerByIndex(kManagerSlotRenderSettings, settings);
    // The only directional light is the default sun; facing straight up (a quarter turn about
    // -x), its light reaches the sky from (0, -1, 0).
    GameObject* sunObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
    sunObject->QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), -1.5707964f));
    Light& sun = *sunObject->QueryComponent<Light>();
    sun.SetType(LightType::Directional);
    sun.SetColor(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));
    sun.SetIntensity(1.0f);
    // The registry brings moved lights up to date before the cameras draw.
    GetLightRegistry()->UpdateChangedLights();
    const ColorRGBA final = sun.GetLightData().finalColor;

    GetGlobalShaderPassContext()->keywords.Enable(kShaderKeywordLightprobeSH);
    SetupSkyboxLighting(device);
    const Vector4f direction = Builtin("_WorldSpaceLightPos0");
    EXPECT_NEAR(direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(direction.y, -1.0f, 1e-6f);
    EXPECT_NEAR(direction.z, 0.0f, 1e-6f);
    EXPECT_EQ(direction.w, 0.0f);
    EXPECT_EQ(Builtin("_LightColor0"), Vector4f(final.r, final.g, final.b, final.a));
    EXPECT_GT(final.r, 0.0f);
    EXPECT_FALSE(GetGlobalShaderPassContext()->keywords.IsEnabled(kShaderKeywordLightprobeSH));
    EXPECT_EQ(Builtin("morix_SHAr"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    // Turned to face +x, inside a reflection probe's render.
    sunObject->QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.5707964f));
    GetLightRegistry()->UpdateChangedLights();
    ++ReflectionProbeRenderDepth;
    SetupSkyboxLighting(device);
    --ReflectionProbeRenderDepth;
    EXPECT_NEAR(Builtin("_WorldSpaceLightPos0").x, -1.0f, 1e-6f) << "a probe render keeps the direction";
    EXPECT_EQ(Builtin("_LightColor0"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)) << "and leaves the sun's colour out";
    DestroyObjectImmediate(sunObject);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
