// A camera's depth texture on the OpenGL device (llvmpipe): a camera whose depth-texture mode
// asks for depth draws a tilted quad's shadow-caster pass into "Camera DepthTexture"; the
// quad's own pass then reads that texture at its pixel and writes the value, split over two
// 8-bit channels (about 1.5e-5 apart), into the 64 x 64 back buffer. Each covered pixel is
// compared with the depth the camera's matrices give for the quad's plane at that pixel's
// centre: the ray through the centre meets the plane, and the hit's clip-space z / w maps
// to 0..1 (±1e-3).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderBuildTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredDepthTextures.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraBuiltinLoop.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderingPath.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/CombineDepthNormalsShader.h"
#include "Tools/BuiltinShaders/DeferredLightingShaders.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kSize = 64;

// The depth texture's value at the fragment's pixel, as red = floor(255 d) / 255 and green =
// the rest times 255.
std::string ReadDepthProgram()
{
    return std::string("#version 150\n") + test::KitPositionVertexStage() +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _CameraDepthTexture;\nout vec4 SV_Target0;\n"
           "void main()\n{\n"
           "    float d = texelFetch(_CameraDepthTexture, ivec2(gl_FragCoord.xy), 0).r * 255.0;\n"
           "    SV_Target0 = vec4(floor(d) / 255.0, fract(d), 0.0, 1.0);\n"
           "}\n#endif\n";
}

std::string CasterProgram()
{
    return std::string("#version 150\n") + test::KitPositionVertexStage() +
           "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = vec4(0.0);\n}\n#endif\n";
}

// The depth-normals texture's value at the fragment's pixel.
std::string ReadDepthNormalsProgram()
{
    return std::string("#version 150\n") + test::KitPositionVertexStage() +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _CameraDepthNormalsTexture;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = texelFetch(_CameraDepthNormalsTexture, ivec2(gl_FragCoord.xy), 0);\n}\n#endif\n";
}

// What the replacement shader's two passes write: the second one's colour is what stays.
std::string ConstantProgram(const char* colour)
{
    return std::string("#version 150\n") + test::KitPositionVertexStage() +
           "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\n" + "void main()\n{\n    SV_Target0 = vec4(" + colour +
           ");\n}\n#endif\n";
}

const Vector3f kQuadCorners[4] = {{-0.93f, -0.61f, 0.0f}, {0.71f, -0.47f, 0.0f}, {0.57f, 0.52f, 0.0f}, {-0.62f, 0.41f, 0.0f}};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

class CameraDepthTextureGLTest : public test::GLSceneTest
{
protected:
    CameraDepthTextureGLTest() : GLSceneTest(kSize, kSize) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // The depth texture comes from the temporary pool; the passes read the global state.
        UseTemporaryTargets();
        MakeShader();
        MakeQuadMesh();
    }

    void TearDown() override
    {
        if (m_Settings != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotGraphicsSettings, nullptr);
            Object::Delete(m_Settings);
        }
        GLSceneTest::TearDown();
    }

    ShaderPass* MakePass(const std::string& text, const char* lightMode, GfxCompareFunction zTest, bool zWrite)
    {
        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/DepthRead", text, {zTest, zWrite, kGfxCullOff});
        if (lightMode != nullptr)
            pass->GetTags()[kShaderTagLightMode] = ShaderTagToID(lightMode);
        pass->ComputeLightModeAndFlags();
        return pass;
    }

    Shader* MakeShaderOf(const char* name, std::initializer_list<ShaderPass*> passes, const char* renderType)
    {
        Shader* shader = test::MakeShaderOfPasses(name, passes);
        if (renderType != nullptr)
            shader->GetRuntime()->GetSubShader(0).SetTag(ShaderTagToID("RenderType"), ShaderTagToID(renderType));
        shader->UpdateDerivedState();
        Keep(shader);
        return shader;
    }

    void MakeShader()
    {
        m_Shader = MakeShaderOf("Test/DepthRead",
                                {MakePass(ReadDepthProgram(), nullptr, kGfxCompareAlways, false),
                                 MakePass(CasterProgram(), "ShadowCaster", kGfxCompareLessEqual, true)},
                                nullptr);
    }

    void MakeQuadMesh()
    {
        m_Mesh = &MakeEmptyMesh();
        m_Mesh->ResizeVertices(4, kShaderChannelMaskVertex);
        m_Mesh->SetVertices(kQuadCorners, 4);
        m_Mesh->SetSubMeshCount(1, false);
        ASSERT_TRUE(m_Mesh->SetIndices(kQuadIndices, 6, 0, kMeshTopologyTriangles, true, 0));
    }

    Camera& MakeCamera(const Vector3f& position)
    {
        GameObject* gameObject = &Keep(CreateGameObject("Camera", "Transform", "Camera", nullptr));
        gameObject->QueryTransform()->SetPosition(position);
        Camera& camera = *gameObject->QueryComponent<Camera>();
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
        camera.SetNearClipPlane(1.0f);
        camera.SetFarClipPlane(6.0f);
        return camera;
    }

    Transform& MakeQuad(const Vector3f& position, const Quaternionf& rotation, Shader* shader = nullptr)
    {
        GameObject* gameObject = &Keep(CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr));
        Transform& transform = *gameObject->QueryTransform();
        transform.SetPosition(position);
        transform.SetRotation(rotation);
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(m_Mesh->GetInstanceID());
        Material& material = Keep(Material::CreateWithShader(shader != nullptr ? shader : m_Shader, kHideFlagNone));
        dynamic_array<InstanceID> materials(kMemTempAlloc);
        materials.push_back(material.GetInstanceID());
        gameObject->QueryComponent<MeshRenderer>()->SetMaterialArray(materials);
        return transform;
    }

    // A screen-covering quad drawn after the opaque objects (queue 3000) with the shader.
    void MakeCover(Shader* shader)
    {
        Transform& cover = MakeQuad(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), shader);
        cover.SetLocalScale(Vector3f(10.0f, 10.0f, 1.0f));
        const InstanceID material = cover.GetGameObject().QueryComponent<MeshRenderer>()->GetMaterialArray()[0];
        static_cast<Material*>(FindInInstanceIDMap(material, false))->SetCustomRenderQueue(3000);
    }

    Shader* m_Shader = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Mesh* m_Mesh = nullptr;
};

// The depth the camera gives the quad's plane at the centre of pixel (x, y), or -1 when the
// ray through it misses the quad or passes within a tenth of a quad unit of its edges.
float AnalyticDepth(const Matrix4x4f& worldToClip, const Matrix4x4f& quadToWorld, int x, int y)
{
    Matrix4x4f clipToWorld;
    Matrix4x4f worldToQuad;
    if (!worldToClip.InvertFull(clipToWorld) || !quadToWorld.InvertFull(worldToQuad))
        return -1.0f;
    const float ndcX = (float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    const float ndcY = (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    Vector3f nearPoint;
    Vector3f farPoint;
    clipToWorld.PerspectiveMultiplyPoint3(Vector3f(ndcX, ndcY, -1.0f), nearPoint);
    clipToWorld.PerspectiveMultiplyPoint3(Vector3f(ndcX, ndcY, 1.0f), farPoint);
    // In the quad's space the plane is z = 0.
    const Vector3f a = worldToQuad.MultiplyPoint3(nearPoint);
    const Vector3f b = worldToQuad.MultiplyPoint3(farPoint);
    if (a.z == b.z)
        return -1.0f;
    const float t = a.z / (a.z - b.z);
    const Vector3f local = a + (b - a) * t;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& p = kQuadCorners[i];
        const Vector3f& q = kQuadCorners[(i + 1) % 4];
        const Vector3f edge = q - p;
        const float side = (edge.x * (local.y - p.y) - edge.y * (local.x - p.x)) / Magnitude(edge);
        if (side < 0.1f)
            return -1.0f;
    }
    Vector3f hitClip;
    worldToClip.PerspectiveMultiplyPoint3(quadToWorld.MultiplyPoint3(local), hitClip);
    return hitClip.z * 0.5f + 0.5f;
}

// Every pixel the quad covers (away from its edges) reads back the depth the camera's matrices
// give its plane.
void ExpectAnalyticDepth(const GLTestImage& image, Camera& camera, Transform& quad)
{
    const Matrix4x4f worldToClip = camera.GetWorldToClipMatrix();
    const Matrix4x4f quadToWorld = quad.GetLocalToWorldMatrix();
    int compared = 0;
    int wrong = 0;
    float lowest = 1.0f;
    float highest = 0.0f;
    float worst = 0.0f;
    std::string firstWrong;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float expected = AnalyticDepth(worldToClip, quadToWorld, x, y);
            if (expected < 0.0f)
                continue;
            const GLTestColor c = image.At(x, y);
            const float actual = (float(c.r) + float(c.g) / 255.0f) / 255.0f;
            ++compared;
            worst = std::max(worst, std::fabs(actual - expected));
            lowest = std::min(lowest, expected);
            highest = std::max(highest, expected);
            if (!(std::fabs(actual - expected) <= 1e-3f))
            {
                if (wrong++ == 0)
                    firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(actual) + " for " +
                                 std::to_string(expected) + ", colour " + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                                 std::to_string(c.b);
            }
        }
    EXPECT_GT(compared, 400) << "a good part of the target is compared";
    std::printf("[ depth texture ] %d pixels, depth %.4f to %.4f, largest difference %.2e\n", compared, double(lowest), double(highest),
                double(worst));
    EXPECT_GT(highest - lowest, 0.05f) << "the tilt spreads the depth";
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong;
}

// Turned about both side axes, so that depth changes across the quad in x and y.
const Quaternionf kTilt = Normalize(Quaternionf(0.25f, 0.4f, 0.05f, 1.0f));

TEST_F(CameraDepthTextureGLTest, TheDepthTextureOfATiltedQuadHoldsItsAnalyticDepth)
{
    ASSERT_TRUE(GraphicsCapabilitiesInstance().supportsRenderTextureFormat[kRTFormatDepth]) << "the device renders depth textures";
    const test::ScopedColorSpace space(kColorSpaceGamma);
    Camera& camera = MakeCamera(Vector3f(0.05f, -0.03f, -1.7f));
    camera.SetDepthTextureMode(kDepthTextureModeDepth);
    Transform& quad = MakeQuad(Vector3f(0.02f, 0.04f, 0.3f), kTilt);
    const GLTestImage image = RenderAndReadBack();
    ExpectAnalyticDepth(image, camera, quad);
}

// Cascaded shadows resolve through a screen-space mask, which reads the scene points from the
// camera's depth texture: a forward camera whose depth mode is off renders it all the same when
// the tier uses cascades, the collection is enabled, shadows are on and a directional light
// casts them.
TEST_F(CameraDepthTextureGLTest, CascadedDirectionalShadowsMakeTheDepthTextureWithoutTheDepthMode)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    m_Settings = static_cast<GraphicsSettings*>(ProduceObject(
        GraphicsSettings::GetStaticTypeRecord(), GraphicsSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Settings->Reset();
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        m_Settings->GetTierSettings(tier).useCascadedShadowMaps = true;
    SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
    test::MadeManagers managers;
    QualitySettings* quality = managers.Make<QualitySettings>();
    quality->Reset();
    QualitySetting& level = quality->GetLevelsForWriting()[size_t(quality->GetQualityLevel())];
    level.shadows = 1;
    level.shadowDistance = 20.0f;
    level.shadowCascades = 2;
    level.antiAliasing = 0;
    SetGameManagerByIndex(kManagerSlotQualitySettings, quality);

    Camera& camera = MakeCamera(Vector3f(0.05f, -0.03f, -1.7f));
    ASSERT_EQ(camera.GetDepthTextureMode(), 0);
    Transform& quad = MakeQuad(Vector3f(0.02f, 0.04f, 0.3f), kTilt);
    GameObject* sun = &Keep(CreateGameObject("Sun", "Transform", "Light", nullptr));
    sun->QueryTransform()->SetRotation(Normalize(Quaternionf(0.3f, 0.1f, 0.0f, 1.0f)));
    Light& light = *sun->QueryComponent<Light>();
    light.SetType(LightType::Directional);
    light.SetShadowType(1);

    struct Case
    {
        const char* what;
        int32_t collectionMode;
        bool depthTexture;
    };
    bool sawDepthTexture = false;
    camera.AddRenderEventCallback([](Camera& seen, void* flag) { *static_cast<bool*>(flag) = seen.GetDepthTexture() != nullptr; },
                                  &sawDepthTexture, 1);
    for (const Case& c :
         {Case{"collection on", kBuiltinShaderModeBuiltin, true}, Case{"collection off", kBuiltinShaderModeDisabled, false}})
    {
        SCOPED_TRACE(c.what);
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode = c.collectionMode;
        sawDepthTexture = false;
        const GLTestImage image = RenderAndReadBack();
        EXPECT_EQ(sawDepthTexture, c.depthTexture);
        if (c.depthTexture)
            ExpectAnalyticDepth(image, camera, quad);
    }
    SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
}

TEST_F(CameraDepthTextureGLTest, WithoutTheDepthModeTheCameraMakesNoDepthTexture)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -2.2f));
    MakeQuad(Vector3f(0.0f, 0.0f, 0.3f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    bool sawDepthTexture = false;
    camera.AddRenderEventCallback([](Camera& c, void* seen) { *static_cast<bool*>(seen) = c.GetDepthTexture() != nullptr; },
                                  &sawDepthTexture, 1);
    RenderAndReadBack();
    EXPECT_FALSE(sawDepthTexture);
    camera.SetDepthTextureMode(kDepthTextureModeDepth);
    RenderAndReadBack();
    EXPECT_TRUE(sawDepthTexture) << "event 1 follows the depth pass into the texture";
}
// The depth-normals texture is drawn with the settings' depth-normals shader as replacement,
// chosen by the material shader's "RenderType": the quad's pixels read back the replacement's
// colour (its last pass), and a material without that tag is not drawn into the texture.
TEST_F(CameraDepthTextureGLTest, TheDepthNormalsTextureHoldsTheReplacementShadersColour)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    Shader* replacement = MakeShaderOf("Test/DepthNormals",
                                       {MakePass(ConstantProgram("0.0, 0.0, 0.0, 1.0"), nullptr, kGfxCompareLessEqual, true),
                                        MakePass(ConstantProgram("0.2, 0.6, 0.4, 1.0"), nullptr, kGfxCompareLessEqual, false)},
                                       "Opaque");
    m_Settings = static_cast<GraphicsSettings*>(ProduceObject(
        GraphicsSettings::GetStaticTypeRecord(), GraphicsSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Settings->Reset();
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = replacement->GetInstanceID();
    SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
    const GLTestColor expected{51, 153, 102, 255};
    const GLTestColor cleared{128, 128, 255, 255};

    struct Case
    {
        const char* what;
        const char* renderType;
        GLTestColor colour;
    };
    for (const Case& c : {Case{"tagged Opaque", "Opaque", expected}, Case{"without the tag", nullptr, cleared}})
    {
        Shader* reader =
            MakeShaderOf("Test/DepthNormalsRead", {MakePass(ReadDepthNormalsProgram(), nullptr, kGfxCompareAlways, false)}, c.renderType);
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -1.7f));
        camera.SetDepthTextureMode(kDepthTextureModeDepthNormals);
        MakeQuad(Vector3f(0.0f, 0.0f, 0.3f), Normalize(Quaternionf(0.1f, 0.2f, 0.0f, 1.0f)), reader);
        const GLTestImage image = RenderAndReadBack();
        const GLTestColor centre = image.At(kSize / 2, kSize / 2);
        EXPECT_NEAR(centre.r, c.colour.r, 1) << c.what;
        EXPECT_NEAR(centre.g, c.colour.g, 1) << c.what;
        EXPECT_NEAR(centre.b, c.colour.b, 1) << c.what;
        DestroyMadeGameObjects();
    }
}

// The deferred paths copy the camera target's depth buffer instead of drawing a depth pass:
// after the opaque objects (camera event 11) the buffer is resolved into "Deferred Depth" (the
// stack's built-in temporary 5, point-filtered, its own depth), which a screen-covering
// transparent quad then reads back as "_CameraDepthTexture".
struct ResolvedDepth
{
    DeferredDepthOutput output;
    bool resolved = false;
};

// A target of the engine's own for the camera: its depth buffer and the resolved texture's share
// a format.
RenderTexture* MakeDepthTarget(Camera& camera)
{
    RenderTexture* target = static_cast<RenderTexture*>(ProduceObject(
        RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetDepthFormat(kDepthFormat24);
    target->GetSettingsForWrite().filterMode = kTexFilterNearest;
    target->ApplySettings();
    camera.SetTargetTexture(target);
    return target;
}

void ResolveAfterOpaque(Camera& camera, void* userData)
{
    ResolvedDepth& seen = *static_cast<ResolvedDepth*>(userData);
    BuiltinLoopCamera loopCamera;
    FillBuiltinLoopCamera(camera, loopCamera);
    seen.resolved = ResolveDeferredDepth(*CurrentGfxDevice(), loopCamera, 2, seen.output);
    if (seen.resolved)
        GetGlobalShaderPassContext()->properties.SetTextureByNameId(ShaderPropertyNameToID("_CameraDepthTexture"), seen.output.texture);
}

TEST_F(CameraDepthTextureGLTest, TheResolvedDeferredDepthOfATiltedQuadHoldsItsAnalyticDepth)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    ASSERT_TRUE(DeviceResolvesDeferredDepth(*CurrentGfxDevice())) << "the core device copies depth";
    Shader* writer = MakeShaderOf("Test/DepthWrite", {MakePass(CasterProgram(), nullptr, kGfxCompareLessEqual, true)}, nullptr);
    Camera& camera = MakeCamera(Vector3f(0.05f, -0.03f, -1.7f));
    Transform& quad = MakeQuad(Vector3f(0.02f, 0.04f, 0.3f), kTilt, writer);
    MakeCover(m_Shader);
    RenderTexture* target = MakeDepthTarget(camera);
    ResolvedDepth seen;
    camera.AddRenderEventCallback(&ResolveAfterOpaque, &seen, 11);
    RenderOffscreenCameras(GetCameraManager());
    const GLTestImage image = ReadSurface(target->GetColorSurfaceHandle());
    EXPECT_TRUE(seen.resolved);
    if (seen.resolved)
    {
        EXPECT_TRUE(seen.output.separate);
        EXPECT_STREQ(seen.output.texture->GetName(), "Deferred Depth");
        EXPECT_EQ(seen.output.texture->GetSettings().filterMode, kTexFilterNearest);
        EXPECT_EQ(seen.output.textureID, seen.output.texture->GetTextureID());
        ExpectAnalyticDepth(image, camera, quad);
    }
    // The camera goes before its target.
    DestroyMadeGameObjects();
    RenderTexture::SetActive(nullptr);
    Object::Delete(target);
}

// The depth-normals texture of the deferred paths is combined from the resolved depth and the
// normals buffer by the engine's own combine shader: every pixel of the tilted quad holds its
// view-space normal, projected stereographically, and its linear depth over two channels; the
// pixels outside it keep the clear value (0.5, 0.5, 1, 1).
struct CombinedDepthNormals
{
    Texture2D* normals = nullptr;
    RenderTexture* texture = nullptr;
    bool resolved = false;
};

void CombineAfterOpaque(Camera& camera, void* userData)
{
    CombinedDepthNormals& seen = *static_cast<CombinedDepthNormals*>(userData);
    BuiltinLoopCamera loopCamera;
    FillBuiltinLoopCamera(camera, loopCamera);
    DeferredDepthOutput depth;
    seen.resolved = ResolveDeferredDepth(*CurrentGfxDevice(), loopCamera, 2, depth);
    if (!seen.resolved)
        return;
    RenderTexture* target = RenderTexture::GetActive();
    ShaderPassContext& context = *GetGlobalShaderPassContext();
    context.properties.SetTextureByNameId(ShaderPropertyNameToID("_CameraDepthTexture"), depth.texture);
    context.properties.SetTextureByNameId(ShaderPropertyNameToID("_CameraNormalsTexture"), seen.normals);
    seen.texture = CombineDepthNormals(*CurrentGfxDevice(), loopCamera, context);
    RenderTexture::SetActive(target);
}

TEST_F(CameraDepthTextureGLTest, TheCombinedDepthNormalsOfATiltedQuadHoldItsViewNormalAndLinearDepth)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    // The engine's combine shader, as the name map would find it.
    ShaderAssetDesc asset = MakeCombineDepthNormalsShaderAsset();
    Shader& combine = Keep(test::ReadUnwokenShader(asset).release());
    combine.AwakeFromLoad(kAwakeModeLoadedFromFile);
    ASSERT_NE(combine.GetRuntime(), nullptr);
    Object* previousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
    ScriptMapper* mapper = static_cast<ScriptMapper*>(ProduceObject(
        ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    mapper->AddShader(&combine);
    SetGameManagerByIndex(kManagerSlotScriptMapper, mapper);
    ReleaseCombineDepthNormalsMaterial();

    Shader* writer = MakeShaderOf("Test/DepthWrite", {MakePass(CasterProgram(), nullptr, kGfxCompareLessEqual, true)}, nullptr);
    Shader* reader =
        MakeShaderOf("Test/DepthNormalsRead", {MakePass(ReadDepthNormalsProgram(), nullptr, kGfxCompareAlways, false)}, nullptr);
    Camera& camera = MakeCamera(Vector3f(0.05f, -0.03f, -1.7f));
    Transform& quad = MakeQuad(Vector3f(0.02f, 0.04f, 0.3f), kTilt, writer);
    MakeCover(reader);

    // The quad's world normal (its local -z, towards the camera) as a normals buffer stores it.
    const Vector3f worldNormal = Normalize(quad.GetLocalToWorldMatrix().MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f)));
    CombinedDepthNormals seen;
    seen.normals = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_TRUE(seen.normals->InitTexture(2, 2, kTexFormatRGBAFloat, kTexture2DCreateNone, 1, 1, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            seen.normals->SetPixel(0, x, y,
                                   ColorRGBA(worldNormal.x * 0.5f + 0.5f, worldNormal.y * 0.5f + 0.5f, worldNormal.z * 0.5f + 0.5f, 1.0f));
    seen.normals->Apply(false, false);

    RenderTexture* target = MakeDepthTarget(camera);
    camera.AddRenderEventCallback(&CombineAfterOpaque, &seen, 11);
    RenderOffscreenCameras(GetCameraManager());
    const GLTestImage image = ReadSurface(target->GetColorSurfaceHandle());

    EXPECT_TRUE(seen.resolved);
    ASSERT_NE(seen.texture, nullptr) << "the combine shader was found";
    EXPECT_STREQ(seen.texture->GetName(), "Camera DepthNormals");
    // Expected, from the camera's matrices: the view normal's projection, and per pixel the
    // linear depth of the analytic window depth.
    const Vector3f viewNormal = Normalize(camera.GetWorldToCameraMatrix().MultiplyVector3(worldNormal));
    const float expectedX = viewNormal.x / (viewNormal.z + 1.0f) / 1.7777f * 0.5f + 0.5f;
    const float expectedY = viewNormal.y / (viewNormal.z + 1.0f) / 1.7777f * 0.5f + 0.5f;
    const float n = camera.GetNearClipPlane(), f = camera.GetFarClipPlane();
    int compared = 0, wrong = 0;
    std::string firstWrong;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float window = AnalyticDepth(camera.GetWorldToClipMatrix(), quad.GetLocalToWorldMatrix(), x, y);
            if (window < 0.0f)
                continue;
            // Eye depth from the window depth of a perspective camera, then over the far plane.
            const float ndc = window * 2.0f - 1.0f;
            const float eye = 2.0f * n * f / (f + n - ndc * (f - n));
            const float linear = eye / f;
            const GLTestColor c = image.At(x, y);
            const float decoded = float(c.b) / 255.0f + float(c.a) / (255.0f * 255.0f);
            ++compared;
            if (std::fabs(float(c.r) / 255.0f - expectedX) > 1.5f / 255.0f || std::fabs(float(c.g) / 255.0f - expectedY) > 1.5f / 255.0f ||
                std::fabs(decoded - linear) > 1e-3f)
            {
                if (wrong++ == 0)
                    firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(c.r) + " " +
                                 std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a) + " for normal " +
                                 std::to_string(expectedX * 255.0f) + " " + std::to_string(expectedY * 255.0f) + ", depth " +
                                 std::to_string(linear) + " read " + std::to_string(decoded);
            }
        }
    EXPECT_GT(compared, 400);
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong;
    const GLTestColor corner = image.At(0, 0);
    EXPECT_EQ(corner.r, 128);
    EXPECT_EQ(corner.g, 128);
    EXPECT_EQ(corner.b, 255);
    EXPECT_EQ(corner.a, 255);

    DestroyMadeGameObjects();
    RenderTexture::SetActive(nullptr);
    Object::Delete(target);
    Object::Delete(seen.normals);
    ReleaseCombineDepthNormalsMaterial();
    SetGameManagerByIndex(kManagerSlotScriptMapper, previousMapper);
    Object::Delete(mapper);
}
// What a camera on the legacy deferred lighting path needs of the project while a test lives:
// the lighting shader in the graphics settings, the blit copy and combine shaders in the name
// map, and the capability on.
class LegacyDeferredProject
{
public:
    explicit LegacyDeferredProject(test::GLSceneTest& scene)
    {
        m_Settings = static_cast<GraphicsSettings*>(ProduceObject(
            GraphicsSettings::GetStaticTypeRecord(), GraphicsSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Settings->Reset();
        ShaderAssetDesc lighting = MakePrePassLightingShaderAsset();
        m_Shaders.push_back(test::LoadStoredShader(lighting));
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).m_Shader = m_Shaders.back()->GetInstanceID();
        m_PreviousSettings = GetGameManagerByIndexUnchecked(kManagerSlotGraphicsSettings);
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        ShaderAssetDesc copy = MakeBuiltinBlitShaderAsset(kBlitMaterialCopy);
        m_Shaders.push_back(test::LoadStoredShader(copy));
        m_Mapper->AddShader(m_Shaders.back());
        ShaderAssetDesc combine = MakeCombineDepthNormalsShaderAsset();
        m_Shaders.push_back(test::LoadStoredShader(combine));
        m_Mapper->AddShader(m_Shaders.back());
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        ClearBlitMaterials();
        ClearLegacyLightingMaterial();
        ReleaseCombineDepthNormalsMaterial();
        m_SavedCapability = GraphicsCapabilitiesInstance().hasDeferredLighting;
        GraphicsCapabilitiesInstance().hasDeferredLighting = true;
        (void)scene;
    }

    ~LegacyDeferredProject()
    {
        GraphicsCapabilitiesInstance().hasDeferredLighting = m_SavedCapability;
        ClearLegacyLightingMaterial();
        ClearBlitMaterials();
        ReleaseCombineDepthNormalsMaterial();
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        Object::Delete(m_Mapper);
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_PreviousSettings);
        Object::Delete(m_Settings);
        for (Shader* shader : m_Shaders)
            Object::Delete(shader);
    }

private:
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    std::vector<Shader*> m_Shaders;
    bool m_SavedCapability = false;
};

// The base pass of the deferred quad: its world normal (local -z) as n * 0.5 + 0.5.
std::string NormalBaseProgram()
{
    return std::string("#version 150\n") + test::KitPositionVertexStage() +
           "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\nout vec4 SV_Target0;\n"
           "void main()\n{\n    vec3 n = normalize(-hlslcc_mtx4x4morix_ObjectToWorld[2].xyz);\n"
           "    SV_Target0 = vec4(n * 0.5 + 0.5, 0.0);\n}\n#endif\n";
}

// A camera on the legacy deferred lighting path makes its depth texture by copying the target's
// depth buffer after the base pass ("Deferred Depth" on the core device), which the lights and
// then the transparent objects read as "_CameraDepthTexture": the tilted quad, drawn by its
// PREPASSBASE pass alone, reads back its analytic depth through the transparent cover.
TEST_F(CameraDepthTextureGLTest, TheLegacyDeferredPathsDepthTextureOfATiltedQuadHoldsItsAnalyticDepth)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    ASSERT_TRUE(DeviceResolvesDeferredDepth(*CurrentGfxDevice()));
    const LegacyDeferredProject project(*this);
    Shader* prepass = MakeShaderOf("Test/DepthPrepass",
                                   {MakePass(CasterProgram(), "PREPASSBASE", kGfxCompareLessEqual, true),
                                    MakePass(CasterProgram(), "PREPASSFINAL", kGfxCompareLessEqual, false)},
                                   nullptr);
    prepass->GetRuntime()->ChooseSubShaders(prepass);
    Camera& camera = MakeCamera(Vector3f(0.05f, -0.03f, -1.7f));
    camera.SetRenderingPath(kCameraRenderingPathDeferredLighting);
    camera.SetDepthTextureMode(kDepthTextureModeDepth);
    ASSERT_EQ(camera.GetRenderingPath(), kCameraRenderingPathDeferredLighting);
    Transform& quad = MakeQuad(Vector3f(0.02f, 0.04f, 0.3f), kTilt, prepass);
    MakeCover(m_Shader);
    RenderTexture* target = MakeDepthTarget(camera);
    RenderOffscreenCameras(GetCameraManager());
    const GLTestImage image = ReadSurface(target->GetColorSurfaceHandle());
    ExpectAnalyticDepth(image, camera, quad);

    DestroyMadeGameObjects();
    RenderTexture::SetActive(nullptr);
    Object::Delete(target);
}

// After its transparent objects the legacy deferred path adds them to its depth-normals texture
// through the graphics settings' depth-normals shader, chosen by "RenderType": a transparent
// quad (queue 3000) tagged "Transparent" in front of an opaque wall shows the replacement's
// colour where it covers, read by a second camera drawn after the first; the wall keeps what
// the combine pass made of it. (The depth texture's patch runs the depth pass, which leaves out
// every queue above 2500.)
TEST_F(CameraDepthTextureGLTest, TheLegacyDeferredPathAddsItsTransparentObjectsToItsDepthNormals)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const LegacyDeferredProject project(*this);
    Shader* replacement = MakeShaderOf("Test/DepthNormals", {MakePass(ConstantProgram("0.2, 0.6, 0.4, 1.0"), nullptr, kGfxCompareLessEqual, false)},
                                       "Transparent");
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = replacement->GetInstanceID();
    Shader* prepass = MakeShaderOf("Test/NormalPrepass",
                                   {MakePass(NormalBaseProgram(), "PREPASSBASE", kGfxCompareLessEqual, true),
                                    MakePass(CasterProgram(), "PREPASSFINAL", kGfxCompareLessEqual, false)},
                                   nullptr);
    prepass->GetRuntime()->ChooseSubShaders(prepass);
    Shader* transparent = MakeShaderOf("Test/Transparent", {MakePass(CasterProgram(), nullptr, kGfxCompareLessEqual, false)}, "Transparent");
    Shader* reader =
        MakeShaderOf("Test/DepthNormalsRead", {MakePass(ReadDepthNormalsProgram(), nullptr, kGfxCompareAlways, false)}, nullptr);
    constexpr int kReaderLayer = 5;
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -1.7f));
    camera.SetRenderingPath(kCameraRenderingPathDeferredLighting);
    camera.SetDepthTextureMode(kDepthTextureModeDepthNormals);
    camera.SetCullingMask(~(1u << kReaderLayer));
    Transform& wall = MakeQuad(Vector3f(0.0f, 0.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), prepass);
    wall.SetLocalScale(Vector3f(10.0f, 10.0f, 1.0f));
    Transform& quad = MakeQuad(Vector3f(0.0f, 0.0f, 0.3f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), transparent);
    const InstanceID quadMaterial = quad.GetGameObject().QueryComponent<MeshRenderer>()->GetMaterialArray()[0];
    static_cast<Material*>(FindInInstanceIDMap(quadMaterial, false))->SetCustomRenderQueue(3000);
    RenderTexture* target = MakeDepthTarget(camera);

    Camera& second = MakeCamera(Vector3f(0.0f, 0.0f, -1.7f));
    second.SetDepth(1.0f);
    second.SetClearFlags(kCameraClearNothing);
    second.SetCullingMask(1u << kReaderLayer);
    second.SetTargetTexture(target);
    MakeCover(reader);
    GetMadeGameObjects().back()->SetLayer(kReaderLayer);

    RenderOffscreenCameras(GetCameraManager());
    const GLTestImage image = ReadSurface(target->GetColorSurfaceHandle());
    const GLTestColor centre = image.At(kSize / 2, kSize / 2);
    EXPECT_NEAR(centre.r, 51, 1);
    EXPECT_NEAR(centre.g, 153, 1);
    EXPECT_NEAR(centre.b, 102, 1);
    // The quad spans x from -0.93 to 0.71 at z 0.3; the corner pixel sees the wall alone.
    const GLTestColor corner = image.At(1, 1);
    EXPECT_FALSE(std::abs(corner.r - 51) <= 1 && std::abs(corner.g - 153) <= 1) << "the wall is not patched";

    DestroyMadeGameObjects();
    RenderTexture::SetActive(nullptr);
    Object::Delete(target);
}

// With the depth-normals mode the path combines the resolved depth with its normals buffer
// ("Deferred NormalsSpec", 8 bits a channel) into "Camera DepthNormals": the tilted quad's
// pixels hold the view normal of the stored normal and their linear depth; the rest keeps the
// clear value.
TEST_F(CameraDepthTextureGLTest, TheLegacyDeferredPathsDepthNormalsOfATiltedQuadHoldItsViewNormalAndLinearDepth)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const LegacyDeferredProject project(*this);
    Shader* prepass = MakeShaderOf("Test/NormalPrepass",
                                   {MakePass(NormalBaseProgram(), "PREPASSBASE", kGfxCompareLessEqual, true),
                                    MakePass(CasterProgram(), "PREPASSFINAL", kGfxCompareLessEqual, false)},
                                   nullptr);
    prepass->GetRuntime()->ChooseSubShaders(prepass);
    Shader* reader =
        MakeShaderOf("Test/DepthNormalsRead", {MakePass(ReadDepthNormalsProgram(), nullptr, kGfxCompareAlways, false)}, nullptr);
    Camera& camera = MakeCamera(Vector3f(0.05f, -0.03f, -1.7f));
    camera.SetRenderingPath(kCameraRenderingPathDeferredLighting);
    camera.SetDepthTextureMode(kDepthTextureModeDepthNormals);
    Transform& quad = MakeQuad(Vector3f(0.02f, 0.04f, 0.3f), kTilt, prepass);
    MakeCover(reader);
    RenderTexture* target = MakeDepthTarget(camera);
    RenderOffscreenCameras(GetCameraManager());
    const GLTestImage image = ReadSurface(target->GetColorSurfaceHandle());

    // The normal as the 8-bit buffer stores it, then as the combine shader turns it.
    const Vector3f worldNormal = Normalize(quad.GetLocalToWorldMatrix().MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f)));
    Vector3f stored;
    for (int axis = 0; axis < 3; ++axis)
        stored[axis] = std::round((worldNormal[axis] * 0.5f + 0.5f) * 255.0f) / 255.0f * 2.0f - 1.0f;
    const Vector3f viewNormal = Normalize(camera.GetWorldToCameraMatrix().MultiplyVector3(stored));
    const float expectedX = viewNormal.x / (viewNormal.z + 1.0f) / 1.7777f * 0.5f + 0.5f;
    const float expectedY = viewNormal.y / (viewNormal.z + 1.0f) / 1.7777f * 0.5f + 0.5f;
    const float n = camera.GetNearClipPlane(), f = camera.GetFarClipPlane();
    int compared = 0, wrong = 0;
    std::string firstWrong;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float window = AnalyticDepth(camera.GetWorldToClipMatrix(), quad.GetLocalToWorldMatrix(), x, y);
            if (window < 0.0f)
                continue;
            const float ndc = window * 2.0f - 1.0f;
            const float linear = 2.0f * n * f / (f + n - ndc * (f - n)) / f;
            const GLTestColor c = image.At(x, y);
            const float decoded = float(c.b) / 255.0f + float(c.a) / (255.0f * 255.0f);
            ++compared;
            if (std::fabs(float(c.r) / 255.0f - expectedX) > 1.5f / 255.0f || std::fabs(float(c.g) / 255.0f - expectedY) > 1.5f / 255.0f ||
                std::fabs(decoded - linear) > 1e-3f)
            {
                if (wrong++ == 0)
                    firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(c.r) + " " +
                                 std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a) + " for normal " +
                                 std::to_string(expectedX * 255.0f) + " " + std::to_string(expectedY * 255.0f) + ", depth " +
                                 std::to_string(linear) + " read " + std::to_string(decoded);
            }
        }
    EXPECT_GT(compared, 400);
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong;
    const GLTestColor corner = image.At(0, 0);
    EXPECT_EQ(corner.r, 128);
    EXPECT_EQ(corner.g, 128);
    EXPECT_EQ(corner.b, 255);
    EXPECT_EQ(corner.a, 255);

    DestroyMadeGameObjects();
    RenderTexture::SetActive(nullptr);
    Object::Delete(target);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
