// Cameras drawing through the built-in forward loop on the OpenGL device (llvmpipe) into a
// 64 x 48 back buffer, through the camera manager's RenderCameras: a camera, one directional
// light, flat ambient from the render settings and a tilted quad whose one forward-base pass
// shades albedo x (ambient harmonics + main light colour x Lambert) from the mesh normal
// transformed by the world-to-object matrix. The expected image is the quad's pixel-centre
// coverage (the camera's own matrices applied on the CPU) filled with the same shading worked
// out on the CPU from the scene's values, tolerance 2; every other pixel is the clear colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Foundation/Math/ColorSpace.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Culling/RenderableScene.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
const GLTestColor kBackground{49, 77, 121, 255};

class ScreenOfTheTarget : public ScreenManager
{
public:
    int GetWidth() const override { return kWidth; }
    int GetHeight() const override { return kHeight; }
};

// The constant and linear ambient terms are what flat ambient gives (the quadratic terms are
// zero); the program reads them as the forward base pass receives them.
std::string LitProgram(const test::GLTestLevelInfo& level)
{
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\n"
            "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
            "uniform vec4 hlslcc_mtx4x4morix_WorldToObject[4];\n"
            "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
            "in vec4 in_POSITION0;\n"
            "in vec3 in_NORMAL0;\n"
            "out vec3 vs_NORMAL0;\n"
            "void main()\n{\n"
            "    vec4 p = in_POSITION0;\n"
            "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * p.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * p.y +\n"
            "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * p.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * p.w;\n"
            "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
            "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
            // The normal times the world-to-object matrix from the left: its transpose applied.
            "    vs_NORMAL0 = vec3(dot(in_NORMAL0, hlslcc_mtx4x4morix_WorldToObject[0].xyz),\n"
            "                      dot(in_NORMAL0, hlslcc_mtx4x4morix_WorldToObject[1].xyz),\n"
            "                      dot(in_NORMAL0, hlslcc_mtx4x4morix_WorldToObject[2].xyz));\n"
            "}\n#endif\n"
            "#ifdef FRAGMENT\nprecision highp float;\n"
            "uniform vec4 _Color;\nuniform vec4 _WorldSpaceLightPos0;\nuniform vec4 _LightColor0;\n"
            "uniform vec4 morix_SHAr;\nuniform vec4 morix_SHAg;\nuniform vec4 morix_SHAb;\n"
            "in vec3 vs_NORMAL0;\nout vec4 SV_Target0;\n"
            "void main()\n{\n"
            "    vec4 n = vec4(normalize(vs_NORMAL0), 1.0);\n"
            "    vec3 ambient = vec3(dot(morix_SHAr, n), dot(morix_SHAg, n), dot(morix_SHAb, n));\n"
            "    float lambert = max(dot(n.xyz, _WorldSpaceLightPos0.xyz), 0.0);\n"
            "    SV_Target0 = vec4(_Color.rgb * (max(ambient, vec3(0.0)) + _LightColor0.rgb * lambert), 1.0);\n"
            "}\n#endif\n";
    return text;
}

const Vector3f kQuadCorners[4] = {{-0.93f, -0.61f, 0.0f}, {0.71f, -0.47f, 0.0f}, {0.57f, 0.52f, 0.0f}, {-0.62f, 0.41f, 0.0f}};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
// The quad faces the camera (which looks along +z) before its rotation.
const Vector3f kQuadNormal(0.0f, 0.0f, -1.0f);

class ForwardLoopGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
        CreateTextureIdMap();
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(GetCameraManagerPtr(), nullptr);
        m_SavedScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&m_Screen);
        m_Device->SetBackBufferSize(kWidth, kHeight);
        m_Device->SetViewport(RectInt(0, 0, test::kDeviceTargetSize, test::kDeviceTargetSize));
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
        MakeShader();
        MakeQuadMesh();
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        if (RenderableScene* scene = GetRenderableScenePtr())
            scene->ApplyPendingChanges();
        if (GetManagerFromContext(kManagerSlotRenderSettings) != nullptr)
            SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
        for (Material* material : m_Materials)
            Object::Delete(material);
        m_Materials.clear();
        if (m_Mesh != nullptr)
            Object::Delete(m_Mesh);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
            manager->ClearDeclarations();
        ProcessDeferredReleases();
        ProcessDeferredReleases();
        if (m_SavedScreen != nullptr || ScreenManagerInstance() == &m_Screen)
            SetScreenManagerInstance(m_SavedScreen);
        GLDeviceTest::TearDown();
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
    }

    void MakeShader(GfxCullMode culling = kGfxCullOff)
    {
        const std::string text = LitProgram(Level());
        ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
        SubProgramSet* set = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, 1, 1);
        set->AddSubProgram(MORIX_NEW(RuntimeSubProgram, kMemShader, "Test/ForwardLit", GpuProgramType(GLCaps().programKinds[0]),
                                     reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1, nullptr, ShaderKeywordSet()));
        pass->GetState().SetStageProgramSet(1, set, nullptr);
        set->Release();
        pass->GetState().values.zTest = ShaderFloatValue(float(kGfxCompareAlways));
        pass->GetState().values.zWrite = ShaderFloatValue(0.0f);
        pass->GetState().values.culling = ShaderFloatValue(float(culling));
        pass->GetTags()[ShaderTagToID("LIGHTMODE")] = ShaderTagToID("FORWARDBASE");
        pass->ComputeLightModeAndFlags();
        SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
        subShader->AddPass(pass);
        ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
        runtime->AddSubShader(subShader);
        m_Shader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Shader->SetName("Test/ForwardLit");
        m_Shader->SetRuntime(runtime, true);
        // The render paths the sub-shader serves follow from its passes' light modes.
        runtime->ChooseSubShaders(m_Shader);
    }

    void MakeQuadMesh(const uint16_t (&indices)[6] = kQuadIndices)
    {
        m_Mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Mesh->ResizeVertices(4, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
        m_Mesh->SetVertices(kQuadCorners, 4);
        const Vector3f normals[4] = {kQuadNormal, kQuadNormal, kQuadNormal, kQuadNormal};
        m_Mesh->SetNormals(normals, 4);
        m_Mesh->SetSubMeshCount(1, false);
        ASSERT_TRUE(m_Mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
    }

    Camera& MakeCamera(const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        m_Made.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        Camera& camera = *gameObject->QueryComponent<Camera>();
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBA(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 1.0f));
        camera.SetRenderingPath(kCameraRenderingPathForward);
        return camera;
    }

    Light& MakeDirectionalLight(const Quaternionf& rotation, const ColorRGBA& color)
    {
        GameObject* gameObject = CreateGameObject("Light", "Transform", "Light", nullptr);
        m_Made.push_back(gameObject);
        gameObject->QueryTransform()->SetRotation(rotation);
        Light& light = *gameObject->QueryComponent<Light>();
        light.SetType(LightType::Directional);
        light.SetColor(color);
        light.SetIntensity(1.0f);
        return light;
    }

    MeshRenderer& MakeQuad(const ColorRGBA& albedo, const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject* gameObject = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Made.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        gameObject->QueryTransform()->SetRotation(rotation);
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(m_Mesh->GetInstanceID());
        Material* material = Material::CreateWithShader(m_Shader, kHideFlagNone);
        m_Materials.push_back(material);
        material->GetSavedProperties().m_Colors[ShaderPropertyNameToID("_Color")] = albedo;
        material->SetColor(FastPropertyName("_Color"), albedo);
        MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
        dynamic_array<InstanceID> materials(kMemTempAlloc);
        materials.push_back(material->GetInstanceID());
        renderer.SetMaterialArray(materials);
        return renderer;
    }

    RenderSettings& InstallFlatAmbient(const ColorRGBA& sky)
    {
        RenderSettings* settings = m_Managers.Make<RenderSettings>();
        settings->Reset();
        SetGameManagerByIndex(kManagerSlotRenderSettings, settings);
        settings->SetAmbientMode(kAmbientModeFlat);
        settings->SetAmbientSkyColor(sky);
        return *settings;
    }

    GLTestImage RenderAndReadBack()
    {
        GetCameraManager().RenderCameras(0, nullptr);
        if (m_Device->IsInsideFrame())
            m_Device->EndFrame();
        GLTestImage image(kWidth, kHeight);
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, kWidth, kHeight, image.Bytes().data()));
        return image;
    }

    static void DrawExpectedQuad(GLTestImage& image, Camera& camera, const Transform& transform, GLTestColor color)
    {
        const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
        const Matrix4x4f localToWorld = transform.GetLocalToWorldMatrix();
        float x[4];
        float y[4];
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f world = localToWorld.MultiplyPoint3(kQuadCorners[i]);
            float clip[4];
            for (int row = 0; row < 4; ++row)
                clip[row] = worldToClip.Get(row, 0) * world.x + worldToClip.Get(row, 1) * world.y + worldToClip.Get(row, 2) * world.z +
                            worldToClip.Get(row, 3);
            x[i] = (clip[0] / clip[3] + 1.0f) * 0.5f * float(kWidth);
            y[i] = (clip[1] / clip[3] + 1.0f) * 0.5f * float(kHeight);
        }
        test::RasteriseTriangle(image, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, color);
        test::RasteriseTriangle(image, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, color);
    }

    static uint8_t Unorm(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

    testing::AssertionResult Matches(const GLTestImage& actual, const GLTestImage& expected, int tolerance)
    {
        return test::ImagesMatch(actual, expected, tolerance,
                                 std::string("ForwardLoopGLTest-") + testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                                     Level().name);
    }

    ScreenOfTheTarget m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    test::MadeManagers m_Managers;
    std::vector<GameObject*> m_Made;
    std::vector<Material*> m_Materials;
    Shader* m_Shader = nullptr;
    Mesh* m_Mesh = nullptr;
    bool m_OwnsTextureIdMap = false;
};

TEST_F(ForwardLoopGLTest, ACameraWithNothingToDrawClearsToItsBackground)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeCamera(Vector3f(0.0f, 0.0f, -3.0f));
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(kWidth, kHeight, kBackground), 0));
}

// Each case turns the quad and the light differently; the shading on the CPU takes the quad's
// world normal from its rotation, the light direction from the light's rotation (it shines
// along its forward axis), the light colour times intensity and the flat ambient colour made
// linear.
struct LitQuadCase
{
    const char* what;
    Quaternionf quadRotation;
    Quaternionf lightRotation;
    ColorRGBA lightColor;
    ColorRGBA ambient;
};

TEST_F(ForwardLoopGLTest, ALitQuadMatchesLambertShadingWithFlatAmbient)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    const LitQuadCase cases[] = {
        {"facing the camera, light from the upper left behind the camera", none, Normalize(Quaternionf(0.25f, 0.2f, 0.0f, 1.0f)),
         ColorRGBA(1.0f, 0.8f, 0.6f, 1.0f), ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f)},
        {"turned about y and x", Normalize(Quaternionf(0.15f, 0.3f, 0.0f, 1.0f)), Normalize(Quaternionf(0.3f, -0.25f, 0.05f, 1.0f)),
         ColorRGBA(0.9f, 0.9f, 1.0f, 1.0f), ColorRGBA(0.3f, 0.25f, 0.2f, 1.0f)},
        {"light from behind the quad: ambient only", none, Normalize(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f)), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f),
         ColorRGBA(0.4f, 0.3f, 0.2f, 1.0f)},
    };
    const ColorRGBA albedo(0.9f, 0.7f, 0.5f, 1.0f);
    for (const LitQuadCase& c : cases)
    {
        InstallFlatAmbient(c.ambient);
        Camera& camera = MakeCamera(Vector3f(0.05f, -0.03f, -2.0f));
        MakeDirectionalLight(c.lightRotation, c.lightColor);
        MeshRenderer& quad = MakeQuad(albedo, Vector3f(0.02f, 0.01f, 0.4f), c.quadRotation);
        const GLTestImage actual = RenderAndReadBack();

        const Vector3f normal = Normalize(RotateVectorByQuat(c.quadRotation, kQuadNormal));
        const Vector3f towardsLight = -RotateVectorByQuat(c.lightRotation, Vector3f(0.0f, 0.0f, 1.0f));
        const double lambert = std::max(0.0, double(Dot(normal, towardsLight)));
        const double light[3] = {GammaToLinearSpace(c.ambient.r) + c.lightColor.r * lambert,
                                 GammaToLinearSpace(c.ambient.g) + c.lightColor.g * lambert,
                                 GammaToLinearSpace(c.ambient.b) + c.lightColor.b * lambert};
        const GLTestColor shaded{Unorm(albedo.r * light[0]), Unorm(albedo.g * light[1]), Unorm(albedo.b * light[2]), 255};
        GLTestImage expected(kWidth, kHeight, kBackground);
        DrawExpectedQuad(expected, camera, *quad.GetGameObject().QueryTransform(), shaded);
        EXPECT_TRUE(Matches(actual, expected, 2)) << c.what << ": expected quad colour " << int(shaded.r) << " " << int(shaded.g) << " "
                                                  << int(shaded.b);

        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        GetRenderableScene().ApplyPendingChanges();
        SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
    }
}
// With back faces culled, a triangle is a front face when it winds clockwise as the camera sees
// it (the quad's own indices run counter-clockwise on the screen; reversed, clockwise).
TEST_F(ForwardLoopGLTest, BackFaceCullingKeepsTrianglesWindingClockwiseOnTheScreen)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const uint16_t clockwise[6] = {0, 2, 1, 0, 3, 2};
    struct Case
    {
        const char* what;
        const uint16_t* indices;
        bool drawn;
    };
    const Case cases[] = {{"clockwise on the screen", clockwise, true}, {"counter-clockwise on the screen", kQuadIndices, false}};
    const ColorRGBA albedo(0.9f, 0.7f, 0.5f, 1.0f);
    const ColorRGBA ambient(0.4f, 0.3f, 0.2f, 1.0f);
    for (const Case& c : cases)
    {
        Object::Delete(m_Shader);
        Object::Delete(m_Mesh);
        MakeShader(kGfxCullBack);
        uint16_t indices[6];
        std::copy(c.indices, c.indices + 6, indices);
        MakeQuadMesh(indices);
        InstallFlatAmbient(ambient);
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -2.0f));
        MeshRenderer& quad = MakeQuad(albedo, Vector3f(0.0f, 0.0f, 0.4f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        const GLTestImage actual = RenderAndReadBack();
        // No light: the ambient colour made linear, times the albedo.
        const GLTestColor shaded{Unorm(albedo.r * GammaToLinearSpace(ambient.r)), Unorm(albedo.g * GammaToLinearSpace(ambient.g)),
                                 Unorm(albedo.b * GammaToLinearSpace(ambient.b)), 255};
        GLTestImage expected(kWidth, kHeight, kBackground);
        if (c.drawn)
            DrawExpectedQuad(expected, camera, *quad.GetGameObject().QueryTransform(), shaded);
        EXPECT_TRUE(Matches(actual, expected, 2)) << c.what;

        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        GetRenderableScene().ApplyPendingChanges();
        SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
        for (Material* material : m_Materials)
            Object::Delete(material);
        m_Materials.clear();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
