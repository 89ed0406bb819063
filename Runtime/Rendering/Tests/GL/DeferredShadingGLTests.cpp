// The deferred shading path on the OpenGL device (llvmpipe, 64 x 64): a perspective camera on
// path 3 at the origin looking along +z sees two squares at z = 4, one whose shader has a G-buffer
// pass (the kit's: albedo _Color, specular _SpecColor, normal n * 0.5 + 0.5, light buffer
// _EmissionColor) and one with only a forward pass, which the path hands back to the forward
// path. The deferred shading shader of the graphics settings is the kit's final pass (the light
// buffer blended by its alpha over the cleared target). A command buffer at camera event 5 (after
// the G-buffer) copies the albedo and normals targets into textures of the test. References come
// from the scene's inputs: each square covers the pixels whose centres its projected corners
// enclose; pixels within one of an edge are not compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedProperty.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredReflections.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"
#include "Runtime/Rendering/BuiltinLoop/GBufferPass.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderingPath.h"
#include "Runtime/Rendering/Tests/Fixtures/CommandBufferEventHooks.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/DeferredLightingShaders.h"
#include "Tools/BuiltinShaders/DeferredReflectionsShader.h"
#include "Tools/BuiltinShaders/DeferredShadingShaders.h"
#include "Tools/BuiltinShaders/LightVolumeMeshGeometry.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const GLTestColor kBackground{30, 40, 50, 255};
const GLTestColor kAlbedo{200, 100, 50, 255};
const GLTestColor kSpecular{10, 20, 30, 40};
const GLTestColor kEmission{60, 120, 180, 255};
const GLTestColor kForwardMarker{240, 240, 24, 255};
constexpr int32_t kBeforeGBuffer = 4;
constexpr int32_t kAfterGBuffer = 5;
constexpr float kDepth = 4.0f;
constexpr float kHalf = 0.4f;
const Vector3f kDeferredCentre(0.6f, 0.0f, kDepth);
const Vector3f kForwardCentre(-0.6f, 0.0f, kDepth);

ColorRGBA ToColor(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// The pixel range [low, high] whose centres lie inside the projected square along one axis, for
// the default 60-degree camera at the origin (square aspect).
struct PixelSpan
{
    int low;
    int high;
};
PixelSpan Project(float centre, int size)
{
    const float scale = 1.0f / (kDepth * std::tan(30.0f * 3.14159265f / 180.0f));
    const float low = ((centre - kHalf) * scale + 1.0f) * 0.5f * float(size);
    const float high = ((centre + kHalf) * scale + 1.0f) * 0.5f * float(size);
    return {int(std::ceil(low - 0.5f)), int(std::floor(high - 0.5f))};
}

// Each pixel: inside (2), on an edge within one pixel (1, not compared) or outside (0).
int Coverage(const Vector3f& centre, int x, int y, int size)
{
    const PixelSpan sx = Project(centre.x, size);
    const PixelSpan sy = Project(centre.y, size);
    if (x > sx.low && x < sx.high && y > sy.low && y < sy.high)
        return 2;
    if (x >= sx.low - 1 && x <= sx.high + 1 && y >= sy.low - 1 && y <= sy.high + 1)
        return 1;
    return 0;
}

// The messages of the frame, without the built-in resource table's note that this test program
// has no error shader among its resources (loading the stored copy shader asks for it).
std::vector<std::string> FrameMessages(const test::LogCapture& log)
{
    std::vector<std::string> messages;
    for (const auto& message : log.Messages())
        if (message.find("Internal-ErrorShader") == std::string::npos)
            messages.emplace_back(message);
    return messages;
}

class DeferredShadingGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // Before any shader, mesh or state object is made, so that all of them are the client's.
        if (m_ThroughRenderThread)
            StartRenderThreadClient();
        UseTemporaryTargets();
        ClearLogMessageOnceSet();
        // What device creation derives once the capabilities are read: the OpenGL device reports
        // the deferred shading bit and a renderable depth format.
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        m_SavedDeferredShading = caps.hasDeferredShading;
        caps.OnCapsReady();
        ASSERT_TRUE(caps.hasDeferredShading) << "shader bit " << ((caps.shaderCaps & kShaderRequireDeferredShading) != 0)
                                             << ", depth format " << caps.supportsRenderTextureFormat[kRTFormatDepth];
        test::ScopedCommandBufferEventHooks::Install();
        // The camera draws into an intermediate target, copied to the screen by the engine's
        // copy shader.
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        ClearBlitMaterials();
        ShaderAssetDesc asset = MakeBuiltinBlitShaderAsset(kBlitMaterialCopy);
        m_Copy = test::LoadStoredShader(asset);
        m_Mapper->AddShader(m_Copy);
        // The built-in resources of the test hold no light volume meshes: the ones the player's
        // resources are built from stand in.
        LightVolumeMeshes& meshes = GetLightVolumeMeshes();
        m_SavedMeshes = meshes;
        meshes.icosahedron = Keep(MakeLightVolumeMesh(LightVolumeMeshKind::Icosahedron)).GetInstanceID();
        meshes.icosphere = Keep(MakeLightVolumeMesh(LightVolumeMeshKind::Icosphere)).GetInstanceID();
        meshes.pyramid = Keep(MakeLightVolumeMesh(LightVolumeMeshKind::Pyramid)).GetInstanceID();
        m_Settings = m_OwnManagers.Make<GraphicsSettings>();
        m_Settings->Reset();
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
    }
    void TearDown() override
    {
        DestroyMadeGameObjects();
        ReleaseDeferredShadingMaterials();
        ClearLegacyLightingMaterial();
        SetCameraCommandBufferHooks(nullptr);
        SetLightCommandBufferHooks(nullptr);
        RenderTexture::SetActive(nullptr);
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->SetDefaultReflection(0, 1.0f);
        for (RenderTexture* texture : {m_Albedo, m_Normals})
            if (texture != nullptr)
                Object::Delete(texture);
        for (RenderTexture* cube : m_Cubes)
            Object::Delete(cube);
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->DestroyAll();
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, nullptr);
        ClearBlitMaterials();
        GetLightVolumeMeshes() = m_SavedMeshes;
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        if (m_Copy != nullptr)
            Object::Delete(m_Copy);
        GraphicsCapabilitiesInstance().hasDeferredShading = m_SavedDeferredShading;
        GLSceneTest::TearDown();
    }

    // The kit's final pass as the deferred shading shader (pass 0 a placeholder for the lights).
    void InstallDeferredShadingShader()
    {
        test::ScenePassDesc lights;
        lights.program = test::KitDeferredDirectionalLightProgram(Level());
        lights.srcBlend = 2;  // destination colour
        lights.destBlend = 0; // zero: the LDR light buffer multiplies
        lights.zWrite = false;
        test::ScenePassDesc final;
        final.program = test::KitDeferredFinalProgram(Level());
        final.srcBlend = 5;   // source alpha
        final.destBlend = 10; // one minus source alpha
        final.zTest = kGfxCompareAlways;
        final.zWrite = false;
        final.culling = kGfxCullOff;
        Shader& shader = MakeShader("DeferredShadingTest", {lights, final});
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = shader.GetInstanceID();
    }

    // The kit's reflection pass and its composite (source times destination colour: the LDR
    // light buffer multiplies) as the deferred reflections shader. probesBlend: the pass's own
    // blend (source alpha, one minus source alpha) stands in for the one the path sets through
    // "_SrcBlend" and "_DstBlend" for the probes, so the default reflection is mixed half and
    // half over the cleared texture too.
    void InstallDeferredReflectionsShader(bool probesBlend)
    {
        test::ScenePassDesc reflection;
        reflection.program = test::KitDeferredReflectionProgram(Level());
        reflection.zWrite = false;
        if (probesBlend)
        {
            reflection.srcBlend = 5;
            reflection.destBlend = 10;
        }
        test::ScenePassDesc composite;
        composite.program = test::KitDeferredReflectionCompositeProgram(Level());
        composite.srcBlend = 2;
        composite.destBlend = 0;
        composite.zWrite = false;
        Shader& reflections = MakeShader("DeferredReflectionsTest", {reflection, composite});
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Shader = reflections.GetInstanceID();
    }

    // An 8 x 8 cube render texture with every face cleared to the colour, deleted at tear-down;
    // a cube that cannot be created is a failure of the test.
    RenderTexture& MakeClearedCube(const GLTestColor& color)
    {
        auto* cube = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(),
                                                               0, kMemBaseObject, CreationMode::kRegister));
        m_Cubes.push_back(cube);
        cube->SetDimension(kTexDimCube);
        cube->SetWidth(8);
        cube->SetHeight(8);
        EXPECT_TRUE(cube->Create());
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(cube, 0, face);
            m_Device->Clear(kGfxClearColor, ToColor(color), 1.0f, 0);
        }
        RenderTexture::SetActive(nullptr);
        return *cube;
    }

    Camera& MakeDeferredCamera()
    {
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), ToColor(kBackground));
        camera.SetRenderingPath(kCameraRenderingPathDeferredShading);
        return camera;
    }

    Material& MakeDeferredMaterial()
    {
        test::ScenePassDesc gbuffer;
        gbuffer.program = test::KitGBufferProgram(Level());
        gbuffer.lightMode = "DEFERRED";
        Material& deferred = MakeMaterial(MakeShader("DeferredShadingGBufferTest", {gbuffer}), ToColor(kAlbedo));
        deferred.SetColor(FastPropertyName("_SpecColor"), ToColor(kSpecular));
        deferred.SetColor(FastPropertyName("_EmissionColor"), ToColor(kEmission));
        return deferred;
    }

    Mesh& MakeSquare()
    {
        const Vector3f corners[4] = {{-kHalf, -kHalf, 0.0f}, {kHalf, -kHalf, 0.0f}, {kHalf, kHalf, 0.0f}, {-kHalf, kHalf, 0.0f}};
        return MakePolygonMesh({corners[0], corners[1], corners[2], corners[3]});
    }

    void MakeSquares()
    {
        Mesh& square = MakeSquare();
        MakeRenderer("Deferred", square, MakeDeferredMaterial(), kDeferredCentre, Quaternionf::identity());
        test::ScenePassDesc forward;
        forward.program = test::KitUnlitColorProgram(Level());
        forward.lightMode = "FORWARDBASE";
        Material& marker = MakeMaterial(MakeShader("DeferredShadingForwardTest", {forward}), ToColor(kForwardMarker));
        MakeRenderer("Forward", square, marker, kForwardCentre, Quaternionf::identity());
    }

    // A copy material of "_MainTex" over the whole destination.
    Material& MakeCopyMaterial()
    {
        test::ScenePassDesc copy;
        copy.program = test::KitVersionLine(Level()) +
                       "#ifdef VERTEX\nuniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\nin vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\n"
                       "out vec2 v_UV;\nvoid main()\n{\n    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
                       "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
                       "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
                       "    v_UV = in_TEXCOORD0;\n}\n#endif\n"
                       "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\nin vec2 v_UV;\nout vec4 SV_Target0;\n"
                       "void main()\n{\n    SV_Target0 = texture(_MainTex, v_UV);\n}\n#endif\n";
        copy.zTest = kGfxCompareAlways;
        copy.zWrite = false;
        copy.culling = kGfxCullOff;
        Material& material = MakeMaterial(MakeShader("DeferredShadingCopyTest", {copy}), ToColor(GLTestColor{255, 255, 255, 255}));
        material.SetTexture(FastPropertyName("_MainTex"), nullptr);
        return material;
    }

    // At the camera event, the built-in textures of the kinds copied into the targets.
    void CopyBuiltinsAt(Camera& camera, int32_t event, std::initializer_list<std::pair<int32_t, RenderTexture*>> copies)
    {
        Material& material = MakeCopyMaterial();
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->SetName("BuiltinCopy");
        for (const auto& [kind, target] : copies)
            buffer->AddBlitWithMaterial(RenderTargetIdentifier{kind, -1, 0},
                                        RenderTargetIdentifier{kBuiltinTargetBindableTexture, -1, target->GetInstanceID()},
                                        material.GetInstanceID(), 0);
        camera.AddCommandBuffer(event, buffer);
        buffer->Release();
    }

    // Event 5 copies the albedo (kind 10) and normals (kind 12) targets into the test's textures.
    void CopyGBufferAfterItIsDrawn(Camera& camera)
    {
        m_Albedo = MakeTarget();
        m_Normals = MakeTarget();
        CopyBuiltinsAt(camera, kAfterGBuffer, {{10, m_Albedo}, {12, m_Normals}});
    }

    RenderTexture* MakeTarget()
    {
        auto* texture = static_cast<RenderTexture*>(ProduceObject(
            RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        texture->SetWidth(Width());
        texture->SetHeight(Height());
        texture->SetFilterMode(kTexFilterNearest);
        texture->Create();
        return texture;
    }

    // The expected image: inside pixels of each square their colour, the rest the outside colour,
    // edge pixels copied from the actual image.
    GLTestImage Expected(const GLTestImage& actual, const GLTestColor& deferred, const GLTestColor* forward, const GLTestColor& outside)
    {
        GLTestImage expected = actual;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
            {
                const int inDeferred = Coverage(kDeferredCentre, x, y, Width());
                const int inForward = Coverage(kForwardCentre, x, y, Width());
                if (inDeferred == 1 || (forward != nullptr && inForward == 1))
                    continue;
                if (inDeferred == 2)
                    expected.Set(x, y, deferred);
                else if (forward != nullptr && inForward == 2)
                    expected.Set(x, y, *forward);
                else if (forward == nullptr && inForward != 0)
                    continue;
                else
                    expected.Set(x, y, outside);
            }
        return expected;
    }

    bool m_ThroughRenderThread = false;
    test::MadeManagers m_OwnManagers;
    bool m_SavedDeferredShading = false;
    LightVolumeMeshes m_SavedMeshes;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Copy = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    RenderTexture* m_Albedo = nullptr;
    RenderTexture* m_Normals = nullptr;
    std::vector<RenderTexture*> m_Cubes;
};

TEST_F(DeferredShadingGLTest, GBufferTargetsHoldTheMaterialAndNormalAndTheForwardItemIsDrawnForward)
{
    InstallDeferredShadingShader();
    Camera& camera = MakeDeferredCamera();
    ASSERT_EQ(camera.GetRenderingPath(), kCameraRenderingPathDeferredShading) << "the device reports deferred shading";
    MakeSquares();
    CopyGBufferAfterItIsDrawn(camera);
    test::LogCapture log;
    const GLTestImage frame = RenderAndReadBack();
    const std::vector<std::string> messages = FrameMessages(log);
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The light buffer (the kit's emission) where the deferred square is, the forward square's
    // marker, the cleared background elsewhere.
    EXPECT_TRUE(Matches(frame, Expected(frame, kEmission, &kForwardMarker, kBackground), 1));
    // The G-buffer as event 5 saw it: only the deferred square is in it; the rest is cleared to 0.
    const GLTestImage albedo = ReadSurface(m_Albedo->GetColorSurfaceHandle());
    EXPECT_TRUE(Matches(albedo, Expected(albedo, kAlbedo, nullptr, GLTestColor{0, 0, 0, 0}), 0));
    const GLTestImage normals = ReadSurface(m_Normals->GetColorSurfaceHandle());
    // The square faces -z: (0, 0, -1) * 0.5 + 0.5 = (0.5, 0.5, 0); 10-bit normals copied to 8 bits.
    EXPECT_TRUE(Matches(normals, Expected(normals, GLTestColor{128, 128, 0, 255}, nullptr, GLTestColor{0, 0, 0, 0}), 1));
}

// All four G-buffer targets as event 5 sees them, for an LDR and an HDR camera: the albedo and
// specular colours exact, the normal within the 8-bit copy of its 10 bits, and the light
// target holding the material's emission as the G-buffer pass wrote it: exp2(-e) in the LDR
// light buffer (target 3), e itself in the HDR camera's own target, which is target 3 there.
TEST_F(DeferredShadingGLTest, EveryGBufferTargetHoldsWhatTheGBufferPassWroteInLdrAndHdr)
{
    InstallDeferredShadingShader();
    for (const bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
            m_Settings->GetTierSettings(tier).useHDR = hdr;
        Camera& camera = MakeDeferredCamera();
        camera.SetAllowHDR(hdr);
        test::ScenePassDesc gbuffer;
        gbuffer.program = test::KitGBufferProgram(Level(), hdr);
        gbuffer.lightMode = "DEFERRED";
        Material& deferred = MakeMaterial(MakeShader("DeferredShadingTargetsTest", {gbuffer}), ToColor(kAlbedo));
        deferred.SetColor(FastPropertyName("_SpecColor"), ToColor(kSpecular));
        deferred.SetColor(FastPropertyName("_EmissionColor"), ToColor(kEmission));
        MakeRenderer("Deferred", MakeSquare(), deferred, kDeferredCentre, Quaternionf::identity());
        RenderTexture* targets[4] = {MakeTarget(), MakeTarget(), MakeTarget(), MakeTarget()};
        CopyBuiltinsAt(camera, kAfterGBuffer,
                       {{10, targets[0]}, {11, targets[1]}, {12, targets[2]}, {hdr ? kBuiltinTargetCameraTarget : 13, targets[3]}});
        RenderAndReadBack();

        const auto encoded = [hdr](uint8_t emission) {
            return hdr ? emission : uint8_t(std::lround(std::exp2(-double(emission) / 255.0) * 255.0));
        };
        const GLTestColor light{encoded(kEmission.r), encoded(kEmission.g), encoded(kEmission.b), 255};
        const GLTestColor expected[4] = {kAlbedo, kSpecular, GLTestColor{128, 128, 0, 255}, light};
        const int tolerance[4] = {0, 0, 1, 1};
        for (int target = 0; target < 4; ++target)
        {
            const GLTestImage image = ReadSurface(targets[target]->GetColorSurfaceHandle());
            int inside = 0, wrong = 0;
            for (int y = 0; y < Height(); ++y)
                for (int x = 0; x < Width(); ++x)
                {
                    if (Coverage(kDeferredCentre, x, y, Width()) != 2)
                        continue;
                    ++inside;
                    const GLTestColor c = image.At(x, y);
                    const GLTestColor& e = expected[target];
                    if (std::abs(c.r - e.r) > tolerance[target] || std::abs(c.g - e.g) > tolerance[target] ||
                        std::abs(c.b - e.b) > tolerance[target] || (target < 3 && std::abs(c.a - e.a) > tolerance[target]))
                    {
                        if (wrong++ == 0)
                            ADD_FAILURE() << "target " << target << " at (" << x << ", " << y << "): " << int(c.r) << " " << int(c.g) << " "
                                          << int(c.b) << " " << int(c.a) << " for " << int(e.r) << " " << int(e.g) << " " << int(e.b) << " "
                                          << int(e.a);
                    }
                }
            EXPECT_GT(inside, 50) << "target " << target;
            EXPECT_EQ(wrong, 0) << "target " << target;
        }
        DestroyMadeGameObjects();
        for (RenderTexture* texture : targets)
            Object::Delete(texture);
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->DestroyAll();
    }
}

// The G-buffer order as the albedo target shows it: two squares whose G-buffer pass tests no depth,
// a near one (1.5 away) whose picture covers a far one (4 away), the far one's material of the
// lower key. With distance buckets the near square draws first and the far one last; without them
// the material key decides and the near one draws last. Opaque sort mode 0 buckets by distance
// unless the device removes hidden surfaces itself; mode 1 always does, mode 2 never.
TEST_F(DeferredShadingGLTest, TheGBufferOrderFollowsTheSortModeAndTheDevicesHiddenSurfaceRemoval)
{
    InstallDeferredShadingShader();
    test::ScenePassDesc gbuffer;
    gbuffer.program = test::KitGBufferProgram(Level());
    gbuffer.lightMode = "DEFERRED";
    gbuffer.zTest = kGfxCompareAlways;
    Shader& shader = MakeShader("DeferredShadingOrderTest", {gbuffer});
    const GLTestColor kNearAlbedo{40, 210, 90, 255};
    Material* materials[2] = {&MakeMaterial(shader, ToColor(kAlbedo)), &MakeMaterial(shader, ToColor(kNearAlbedo))};
    // The sort's material key: the low 12 bits of the instance ID, shifted up by 20.
    const auto key = [](const Material* material) { return (uint32_t(material->GetInstanceID()) & 0xFFFu) << 20; };
    if (key(materials[1]) < key(materials[0]))
        std::swap(materials[0], materials[1]);
    materials[0]->SetColor(FastPropertyName("_Color"), ToColor(kAlbedo));
    materials[1]->SetColor(FastPropertyName("_Color"), ToColor(kNearAlbedo));
    Camera& camera = MakeDeferredCamera();
    Mesh& square = MakeSquare();
    MakeRenderer("Far", square, *materials[0], kDeferredCentre, Quaternionf::identity());
    const float nearDepth = 1.5f;
    MakeRenderer("Near", square, *materials[1], kDeferredCentre * (nearDepth / kDepth), Quaternionf::identity());
    CopyGBufferAfterItIsDrawn(camera);

    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const bool savedRemoval = caps.hasHiddenSurfaceRemovalGPU;
    struct Row
    {
        int32_t sortMode;
        bool hiddenSurfaceRemoval;
        const GLTestColor* lastDrawn;
    };
    const Row rows[] = {
        {0, false, &kAlbedo},
        {0, true, &kNearAlbedo},
        {1, true, &kAlbedo},
        {2, false, &kNearAlbedo},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "sort mode " << row.sortMode << (row.hiddenSurfaceRemoval ? ", hidden-surface removal" : ""));
        camera.SetOpaqueSortMode(row.sortMode);
        caps.hasHiddenSurfaceRemovalGPU = row.hiddenSurfaceRemoval;
        RenderAndReadBack();
        // Inside the far square's picture, which the near square's covers whole.
        const GLTestImage albedo = ReadSurface(m_Albedo->GetColorSurfaceHandle());
        GLTestImage expected = albedo;
        int inside = 0;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (Coverage(kDeferredCentre, x, y, Width()) == 2)
                {
                    expected.Set(x, y, *row.lastDrawn);
                    ++inside;
                }
        EXPECT_GT(inside, 20);
        EXPECT_TRUE(Matches(albedo, expected, 0));
    }
    caps.hasHiddenSurfaceRemovalGPU = savedRemoval;
}

TEST_F(DeferredShadingGLTest, WithoutADeferredShadingShaderEverythingIsDrawnForwardAfterOneError)
{
    Camera& camera = MakeDeferredCamera();
    MakeSquares();
    (void)camera;
    test::LogCapture log;
    const GLTestImage frame = RenderAndReadBack();
    // Neither square has a forward pass the forward path would skip: the deferred one has none,
    // so only the marker shows; the background is the camera's clear.
    EXPECT_TRUE(Matches(frame, Expected(frame, kBackground, &kForwardMarker, kBackground), 1));
    const std::vector<std::string> messages = FrameMessages(log);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.front().find("drawn forward"), std::string::npos) << messages.front();
    RenderAndReadBack();
    EXPECT_EQ(FrameMessages(log).size(), 1u) << "logged once";
}
// A mixed shadowmask light (black, so it adds nothing) makes the lightmapped square's shadowmask
// data needed: on a device that binds at most four targets that square is drawn by the forward
// path (its marker pass), on one that binds more it stays in the G-buffer (its emission), beside
// a square without a lightmap that stays in the G-buffer either way.
TEST_F(DeferredShadingGLTest, ALightmappedItemUnderShadowmaskGoesForwardOnlyWithoutAFifthTarget)
{
    InstallDeferredShadingShader();
    test::ScenePassDesc gbuffer;
    gbuffer.program = test::KitGBufferProgram(Level());
    gbuffer.lightMode = "DEFERRED";
    test::ScenePassDesc forward;
    forward.program = test::KitUnlitColorProgram(Level());
    forward.lightMode = "FORWARDBASE";
    Shader& shader = MakeShader("DeferredShadingWithForwardMarker", {gbuffer, forward});
    auto material = [&](const GLTestColor& marker) -> Material& {
        Material& made = MakeMaterial(shader, ToColor(marker));
        made.SetColor(FastPropertyName("_SpecColor"), ToColor(kSpecular));
        made.SetColor(FastPropertyName("_EmissionColor"), ToColor(kEmission));
        return made;
    };
    MakeDeferredCamera();
    Mesh& square = MakeSquare();
    MakeRenderer("Unlightmapped", square, material(kAlbedo), kDeferredCentre, Quaternionf::identity());
    MeshRenderer& lightmapped = MakeRenderer("Lightmapped", square, material(kForwardMarker), kForwardCentre, Quaternionf::identity());
    lightmapped.SetLightmapIndex(0, 0);
    Light& light = MakeDirectionalLight(Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    LightBakingOutput baked;
    baked.isBaked = true;
    baked.occlusionMaskChannel = 0;
    baked.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    baked.lightmapBakeMode.mixedLightingMode = kMixedLightingShadowmask;
    light.SetBakingOutput(baked);

    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const int32_t savedTargets = caps.maxMRTs;
    struct Row
    {
        int32_t maxTargets;
        GLTestColor lightmappedShows;
    };
    for (const Row& row : {Row{4, kForwardMarker}, Row{8, kEmission}})
    {
        caps.maxMRTs = row.maxTargets;
        const GLTestImage frame = RenderAndReadBack();
        EXPECT_TRUE(Matches(frame, Expected(frame, kEmission, &row.lightmappedShows, kBackground), 1)) << row.maxTargets << " targets";
    }
    caps.maxMRTs = savedTargets;
}

// The stencil the G-buffer leaves (read back at camera event 5, after it): 0x80 for every drawn
// object, + 0x40 without a static lightmap, + bit 3 for the first layer a light leaves out; 0
// where nothing was drawn. Read back on the core device (ES reads no stencil).
TEST_F(DeferredShadingGLTest, TheGBufferMarksEachObjectsStencilByLightmapAndExcludedLayer)
{
    if (Level().es)
        GTEST_SKIP() << "ES devices read no stencil";
    InstallDeferredShadingShader();
    Camera& camera = MakeDeferredCamera();
    Mesh& square = MakeSquare();
    Material& material = MakeDeferredMaterial();
    struct Row
    {
        Vector3f centre;
        int layer;
        bool lightmapped;
        uint8_t stencil;
    };
    const Row rows[] = {
        {Vector3f(-0.6f, 0.5f, kDepth), 0, false, 0xC0},
        {Vector3f(0.6f, 0.5f, kDepth), 5, false, 0xC8},
        {Vector3f(0.0f, -0.5f, kDepth), 0, true, 0x80},
    };
    for (const Row& row : rows)
    {
        MeshRenderer& renderer = MakeRenderer("Marked", square, material, row.centre, Quaternionf::identity());
        renderer.GetGameObject().SetLayer(row.layer);
        if (row.lightmapped)
            renderer.SetLightmapIndex(0, 0);
    }
    Light& light = MakeDirectionalLight(Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    light.SetCullingMask(~(1 << 5));
    test::StencilSeen seen;
    seen.device = m_Device;
    camera.AddRenderEventCallback(&test::ReadDrawnStencil, &seen, kAfterGBuffer);
    RenderAndReadBack();
    ASSERT_EQ(seen.values.size(), size_t(Width() * Height())) << "the event ran";
    int mismatches = 0;
    int compared = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            int expected = 0;
            bool edge = false;
            for (const Row& row : rows)
            {
                const int coverage = Coverage(row.centre, x, y, Width());
                edge = edge || coverage == 1;
                if (coverage == 2)
                    expected = row.stencil;
            }
            if (edge)
                continue;
            ++compared;
            const int actual = seen.values[size_t(y * Width() + x)];
            if (actual != expected && mismatches++ < 5)
                ADD_FAILURE() << "stencil at (" << x << ", " << y << ") is " << actual << ", expected " << expected;
        }
    EXPECT_EQ(mismatches, 0) << "of " << compared << " pixels";
}

// A directional light 60 degrees off the squares' normal lights the square on layer 0 and, by its
// culling mask, not the one on layer 5: the G-buffer gave that layer a stencil bit the light's
// read mask tests. Lit: emission + albedo * colour * cos 60; excluded: the emission alone.
TEST_F(DeferredShadingGLTest, ADirectionalLightAddsItsTermAndLeavesAnExcludedLayerUnlit)
{
    InstallDeferredShadingShader();
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeDeferredCamera();
    Mesh& square = MakeSquare();
    Material& material = MakeDeferredMaterial();
    MakeRenderer("Lit", square, material, kDeferredCentre, Quaternionf::identity());
    MeshRenderer& excluded = MakeRenderer("Excluded", square, material, kForwardCentre, Quaternionf::identity());
    excluded.GetGameObject().SetLayer(5);
    const ColorRGBA lightColor(0.8f, 0.6f, 0.4f, 1.0f);
    Light& light = MakeDirectionalLight(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 60.0f * 3.14159265f / 180.0f), lightColor);
    light.SetCullingMask(~(1 << 5));
    test::LogCapture log;
    const GLTestImage frame = RenderAndReadBack();
    const std::vector<std::string> messages = FrameMessages(log);
    EXPECT_TRUE(messages.empty()) << messages.front();
    // n = (0, 0, -1), the light's forward (sin 60, 0, cos 60): n . -forward = cos 60 = 0.5.
    // In the gamma colour space the light's colour reaches the shader as given.
    auto lit = [&](uint8_t albedo, uint8_t emission, float colour) {
        const float value = emission / 255.0f + albedo / 255.0f * colour * 0.5f;
        return static_cast<uint8_t>(std::lround(value * 255.0f));
    };
    const GLTestColor expectedLit{lit(kAlbedo.r, kEmission.r, lightColor.r), lit(kAlbedo.g, kEmission.g, lightColor.g),
                                  lit(kAlbedo.b, kEmission.b, lightColor.b), 255};
    EXPECT_TRUE(Matches(frame, Expected(frame, expectedLit, &kEmission, kBackground), 3));
}
// The scene's default reflection, a cube of one colour, drawn over the deferred pixels (stencil
// bit 7) into the reflections texture and composited into the light buffer: the square shows
// emission + the cube's colour, the background stays the camera's clear.
TEST_F(DeferredShadingGLTest, TheDefaultReflectionIsAddedToDeferredPixelsOnly)
{
    InstallDeferredShadingShader();
    InstallDeferredReflectionsShader(false);

    const GLTestColor kReflection{40, 60, 20, 255};
    RenderTexture* cube = &MakeClearedCube(kReflection);
    ASSERT_TRUE(cube->IsCreated());
    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    ASSERT_NE(registry, nullptr);
    registry->SetDefaultReflection(cube->GetInstanceID(), 1.0f);

    Camera& camera = MakeDeferredCamera();
    MakeRenderer("Deferred", MakeSquare(), MakeDeferredMaterial(), kDeferredCentre, Quaternionf::identity());
    // After the reflections (event 22) their texture (kind 14) holds the cube's colour on the
    // square's pixels only.
    m_Albedo = MakeTarget();
    CopyBuiltinsAt(camera, 22, {{kDeferredReflectionsBuiltinType, m_Albedo}});
    test::LogCapture log;
    const GLTestImage frame = RenderAndReadBack();
    const std::vector<std::string> messages = FrameMessages(log);
    EXPECT_TRUE(messages.empty()) << messages.front();
    const GLTestImage reflected = ReadSurface(m_Albedo->GetColorSurfaceHandle());
    // The kit's reflection pass writes alpha 0.5.
    EXPECT_TRUE(
        Matches(reflected,
                Expected(reflected, GLTestColor{kReflection.r, kReflection.g, kReflection.b, 128}, nullptr, GLTestColor{0, 0, 0, 0}), 0));
    const GLTestColor expected{uint8_t(kEmission.r + kReflection.r), uint8_t(kEmission.g + kReflection.g),
                               uint8_t(kEmission.b + kReflection.b), 255};
    EXPECT_TRUE(Matches(frame, Expected(frame, expected, nullptr, kBackground), 3));
}

// The engine's own reflections shader: the default reflection, a cube of one colour, times the
// G-buffer's specular colour (8 bits a channel) with full weight into the reflections texture,
// then added to the LDR light buffer by its composite pass.
TEST_F(DeferredShadingGLTest, TheBuiltinReflectionsShaderAddsTheDefaultReflectionTimesTheSpecularColour)
{
    InstallDeferredShadingShader();
    ShaderAssetDesc asset = MakeDeferredReflectionsShaderAsset();
    Shader& reflections = Keep(test::LoadStoredShader(asset));
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Shader = reflections.GetInstanceID();

    const GLTestColor kReflection{200, 120, 160, 255};
    RenderTexture* cube = &MakeClearedCube(kReflection);
    ASSERT_TRUE(cube->IsCreated());
    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    ASSERT_NE(registry, nullptr);
    registry->SetDefaultReflection(cube->GetInstanceID(), 1.0f);

    Camera& camera = MakeDeferredCamera();
    Material& material = MakeDeferredMaterial();
    material.SetColor(FastPropertyName("_SpecColor"), ColorRGBA(0.5f, 1.0f, 0.25f, 0.0f));
    MakeRenderer("Deferred", MakeSquare(), material, kDeferredCentre, Quaternionf::identity());
    m_Albedo = MakeTarget();
    CopyBuiltinsAt(camera, 22, {{kDeferredReflectionsBuiltinType, m_Albedo}});
    test::LogCapture log;
    const GLTestImage frame = RenderAndReadBack();
    const std::vector<std::string> messages = FrameMessages(log);
    EXPECT_TRUE(messages.empty()) << messages.front();
    const auto times = [](uint8_t colour, uint8_t specular) { return uint8_t(std::lround(colour * (specular / 255.0f))); };
    const GLTestColor reflected{times(kReflection.r, 128), times(kReflection.g, 255), times(kReflection.b, 64), 255};
    const GLTestImage stored = ReadSurface(m_Albedo->GetColorSurfaceHandle());
    EXPECT_TRUE(Matches(stored, Expected(stored, reflected, nullptr, GLTestColor{0, 0, 0, 0}), 1));
    const GLTestColor expected{uint8_t(kEmission.r + reflected.r), uint8_t(kEmission.g + reflected.g), uint8_t(kEmission.b + reflected.b),
                               255};
    EXPECT_TRUE(Matches(frame, Expected(frame, expected, nullptr, kBackground), 3));
}

// Two nested probes whose boxes hold the camera and reach past its far plane (each drawn as a
// full-screen quad over the deferred pixels) blend half and half over the default reflection (itself
// mixed half and half over the cleared texture) in the probe order: less important first, then the larger box first. The reflections texture after
// event 22 against that blend computed here, for equal importance (the outer box first) and for a
// more important outer box (the inner one first).
TEST_F(DeferredShadingGLTest, NestedProbesBlendOverTheDefaultReflectionInTheirOrder)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    InstallDeferredShadingShader();
    InstallDeferredReflectionsShader(true);

    const GLTestColor kDefault{40, 60, 20, 255};
    const GLTestColor kOuter{200, 20, 100, 255};
    const GLTestColor kInner{20, 180, 240, 255};
    const GLTestColor kCleared{0, 0, 0, 0};
    GetReflectionProbeRegistry()->SetDefaultReflection(MakeClearedCube(kDefault).GetInstanceID(), 1.0f);
    auto makeProbe = [&](const char* name, float half, RenderTexture& cube) -> ReflectionProbe& {
        GameObject& gameObject = Keep(CreateGameObject(name, "Transform", "ReflectionProbe", nullptr));
        ReflectionProbe& probe = *gameObject.QueryComponent<ReflectionProbe>();
        probe.SetBoxSize(Vector3f(half, half, half) * 2.0f);
        probe.SetMode(kReflectionProbeModeCustom);
        probe.SetCustomBakedTexture(cube.GetInstanceID());
        return probe;
    };
    ReflectionProbe& outer = makeProbe("Outer", 40.0f, MakeClearedCube(kOuter));
    ReflectionProbe& inner = makeProbe("Inner", 30.0f, MakeClearedCube(kInner));
    (void)inner;

    Camera& camera = MakeDeferredCamera();
    camera.SetFarClipPlane(20.0f);
    MakeRenderer("Deferred", MakeSquare(), MakeDeferredMaterial(), kDeferredCentre, Quaternionf::identity());
    m_Albedo = MakeTarget();
    CopyBuiltinsAt(camera, 22, {{kDeferredReflectionsBuiltinType, m_Albedo}});
    auto blend = [](const GLTestColor& over, const GLTestColor& under) {
        auto mix = [](uint8_t a, uint8_t b) { return uint8_t(std::lround(a * 0.5f + b * 0.5f)); };
        return GLTestColor{mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b), 255};
    };
    struct Row
    {
        const char* what;
        int outerImportance;
        GLTestColor expected;
    };
    const Row rows[] = {
        {"equal importance: the larger box first", 1, blend(kInner, blend(kOuter, blend(kDefault, kCleared)))},
        {"the outer box more important: drawn last", 2, blend(kOuter, blend(kInner, blend(kDefault, kCleared)))},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        outer.SetImportance(row.outerImportance);
        GetReflectionProbeRegistry()->RebuildProbeData();
        test::LogCapture log;
        RenderAndReadBack();
        const std::vector<std::string> messages = FrameMessages(log);
        EXPECT_TRUE(messages.empty()) << messages.front();
        const GLTestImage reflected = ReadSurface(m_Albedo->GetColorSurfaceHandle());
        GLTestImage expected = reflected;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (Coverage(kDeferredCentre, x, y, Width()) == 2)
                    expected.Set(x, y, GLTestColor{row.expected.r, row.expected.g, row.expected.b, reflected.At(x, y).a});
        EXPECT_TRUE(Matches(reflected, expected, 2));
    }
    DestroyMadeGameObjects();
    GetReflectionProbeRegistry()->RebuildProbeData();
}

// A probe box that crosses neither clip plane is drawn as the built-in cube after a stencil
// pre-pass that marks (bit 4) the deferred pixels whose surface lies inside the box: the probe
// then reaches only pixels with bits 7 and 4. A box around the square reflects the probe over it;
// a box between the camera and the square, which covers the square on screen but holds none of
// its surface, leaves the default reflection alone there.
TEST_F(DeferredShadingGLTest, ABoxProbeReachesOnlyTheDeferredPixelsInsideItsBox)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    InstallDeferredShadingShader();
    ShaderAssetDesc stencilWrite = MakeStencilWriteShaderAsset();
    m_Mapper->AddShader(&Keep(test::LoadStoredShader(stencilWrite)));
    ASSERT_NE(MakeBuiltinCubeMesh(), nullptr);
    InstallDeferredReflectionsShader(true);

    const GLTestColor kDefault{40, 60, 20, 255};
    const GLTestColor kProbe{200, 20, 100, 255};
    const GLTestColor kCleared{0, 0, 0, 0};
    GetReflectionProbeRegistry()->SetDefaultReflection(MakeClearedCube(kDefault).GetInstanceID(), 1.0f);
    RenderTexture& probeCube = MakeClearedCube(kProbe);

    Camera& camera = MakeDeferredCamera();
    MakeRenderer("Deferred", MakeSquare(), MakeDeferredMaterial(), kDeferredCentre, Quaternionf::identity());
    m_Albedo = MakeTarget();
    CopyBuiltinsAt(camera, 22, {{kDeferredReflectionsBuiltinType, m_Albedo}});
    auto blend = [](const GLTestColor& over, const GLTestColor& under) {
        auto mix = [](uint8_t a, uint8_t b) { return uint8_t(std::lround(a * 0.5f + b * 0.5f)); };
        return GLTestColor{mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b), 255};
    };
    struct Row
    {
        const char* what;
        Vector3f centre;
        float half;
        GLTestColor expected;
    };
    const Row rows[] = {
        {"a box around the square", kDeferredCentre, 0.6f, blend(kProbe, blend(kDefault, kCleared))},
        {"a box in front of the square", Vector3f(0.3f, 0.0f, 2.0f), 0.25f, blend(kDefault, kCleared)},
    };
    GameObject& gameObject = Keep(CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr));
    ReflectionProbe& probe = *gameObject.QueryComponent<ReflectionProbe>();
    // Without a blend distance the box is what the rows describe; it crosses neither plane.
    probe.SetBlendDistance(0.0f);
    probe.SetMode(kReflectionProbeModeCustom);
    probe.SetCustomBakedTexture(probeCube.GetInstanceID());
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        gameObject.QueryComponent<Transform>()->SetPosition(row.centre);
        probe.SetBoxSize(Vector3f(row.half, row.half, row.half) * 2.0f);
        GetReflectionProbeRegistry()->RebuildProbeData();
        test::LogCapture log;
        RenderAndReadBack();
        const std::vector<std::string> messages = FrameMessages(log);
        EXPECT_TRUE(messages.empty()) << messages.front();
        const GLTestImage reflected = ReadSurface(m_Albedo->GetColorSurfaceHandle());
        GLTestImage expected = reflected;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (Coverage(kDeferredCentre, x, y, Width()) == 2)
                    expected.Set(x, y, GLTestColor{row.expected.r, row.expected.g, row.expected.b, reflected.At(x, y).a});
        EXPECT_TRUE(Matches(reflected, expected, 2));
    }
    DestroyMadeGameObjects();
    GetReflectionProbeRegistry()->RebuildProbeData();
}

// Scenes lit by the engine's hidden deferred shading shader over the kit's G-buffer pass, against
// the NumPy ray-cast of Tests/Fixtures/DeferredShadingReference.py: each box's emission is its
// albedo times the flat ambient, so the picture is albedo * (ambient + the light terms).
class DeferredShadingSceneGLTest : public DeferredShadingGLTest
{
protected:
    void SetUp() override
    {
        DeferredShadingGLTest::SetUp();
        if (HasFatalFailure())
            return;
        ShaderAssetDesc shading = MakeDeferredShadingShaderAsset();
        Shader& shadingShader = Keep(test::LoadStoredShader(shading));
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = shadingShader.GetInstanceID();
        ShaderAssetDesc stencil = MakeStencilWriteShaderAsset();
        m_Mapper->AddShader(&Keep(test::LoadStoredShader(stencil)));
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
            m_Settings->GetTierSettings(tier).useHDR = true;
        m_Description << std::setprecision(9);
    }

    void Line(const char* kind, std::initializer_list<float> values)
    {
        m_Description << kind;
        for (float v : values)
            m_Description << ' ' << v;
        m_Description << '\n';
    }

    Camera& MakeSceneCamera(const Vector3f& position, const Quaternionf& rotation, bool hdr)
    {
        Camera& camera = MakeCamera(position, rotation, ToColor(kBackground));
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(20.0f);
        camera.SetRenderingPath(kCameraRenderingPathDeferredShading);
        camera.SetAllowHDR(hdr);
        m_Hdr = hdr;
        const int normalBits = GraphicsCapabilitiesInstance().supportsRenderTextureFormat[kRenderTextureFormatNormals] ? 10 : 8;
        Line("size", {float(Width()), float(Height())});
        Line("camera", {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, camera.GetFieldOfView()});
        Line("background", {float(kBackground.r), float(kBackground.g), float(kBackground.b), float(kBackground.a)});
        m_Description << "buffers " << (hdr ? "hdr" : "ldr") << ' ' << normalBits << ' ' << normalBits << '\n';
        return camera;
    }

    MeshRenderer& AddBox(const char* name, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
                         const ColorRGBA& albedo, int layer = 0)
    {
        if (m_CubeMesh == nullptr)
            m_CubeMesh = &MakeCubeMesh();
        if (m_GBuffer == nullptr)
        {
            test::ScenePassDesc gbuffer;
            gbuffer.program = test::KitGBufferProgram(Level(), m_Hdr);
            gbuffer.lightMode = "DEFERRED";
            m_GBuffer = &MakeShader("DeferredShadingSceneGBuffer", {gbuffer});
        }
        const ColorRGBA emission(albedo.r * m_Ambient.r, albedo.g * m_Ambient.g, albedo.b * m_Ambient.b, 1.0f);
        Material& material = MakeMaterial(*m_GBuffer, albedo);
        material.SetColor(FastPropertyName("_SpecColor"), ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
        material.SetColor(FastPropertyName("_EmissionColor"), emission);
        MeshRenderer& renderer = MakeRenderer(name, *m_CubeMesh, material, position, rotation, scale);
        renderer.GetGameObject().SetLayer(layer);
        Line("box", {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, scale.x, scale.y, scale.z,
                     albedo.r, albedo.g, albedo.b, emission.r, emission.g, emission.b, float(layer)});
        return renderer;
    }

    void AddDirectional(const Quaternionf& rotation, const ColorRGBA& color)
    {
        MakeDirectionalLight(rotation, color);
        Line("directional", {rotation.x, rotation.y, rotation.z, rotation.w, color.r, color.g, color.b});
    }

    Light& AddPoint(const Vector3f& position, float range, const ColorRGBA& color, int mask = -1)
    {
        Light& light = MakePointLight(position, range, color);
        light.SetCullingMask(mask);
        Line("point", {position.x, position.y, position.z, range, color.r, color.g, color.b, float(mask)});
        return light;
    }

    void AddSpot(const Vector3f& position, const Quaternionf& rotation, float range, float angle, const ColorRGBA& color)
    {
        Light& light = MakePointLight(position, range, color);
        light.SetType(LightType::Spot);
        light.SetSpotAngle(angle);
        light.GetGameObject().QueryTransform()->SetRotation(rotation);
        Line("spot",
             {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, range, angle, color.r, color.g, color.b});
    }

    // The lit scene's lights and boxes (see ExpectLitScene).
    void AddLitSceneObjects()
    {
        AddDirectional(AxisAngleToQuaternion(Vector3f(0, 1, 0), 35.0f * kDegrees) *
                           AxisAngleToQuaternion(Vector3f(1, 0, 0), 50.0f * kDegrees),
                       ColorRGBA(0.45f, 0.42f, 0.36f, 1.0f));
        AddPoint(Vector3f(0.3f, 2.0f, -3.9f), 4.5f, ColorRGBA(0.2f, 0.45f, 0.8f, 1.0f));
        AddPoint(Vector3f(-0.35f, 1.1f, -0.4f), 3.3f, ColorRGBA(0.75f, 0.5f, 0.2f, 1.0f));
        AddPoint(Vector3f(1.2f, 1.6f, 0.2f), 3.0f, ColorRGBA(0.6f, 0.2f, 0.5f, 1.0f), ~(1 << 5));
        AddSpot(Vector3f(-1.2f, 2.6f, 0.6f), AxisAngleToQuaternion(Vector3f(1, 0, 0), 90.0f * kDegrees), 5.0f, 50.0f,
                ColorRGBA(0.3f, 0.5f, 0.3f, 1.0f));
        const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
        AddBox("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(6.0f, 0.1f, 6.0f), ColorRGBA(0.8f, 0.8f, 0.78f, 1.0f));
        AddBox("Left", Vector3f(-1.25f, 0.5f, 0.65f), AxisAngleToQuaternion(Vector3f(0, 1, 0), 31.0f * kDegrees),
               Vector3f(1.0f, 1.0f, 1.0f), ColorRGBA(0.9f, 0.3f, 0.2f, 1.0f));
        AddBox("Right", Vector3f(1.35f, 0.36f, 0.5f), AxisAngleToQuaternion(Vector3f(0, 1, 0), 41.0f * kDegrees),
               Vector3f(0.7f, 0.7f, 0.7f), ColorRGBA(0.3f, 0.4f, 0.9f, 1.0f), 5);
    }

    // A floor and three boxes under a directional light, a point light around the camera (its
    // volume crosses the near plane only: far faces, depth test greater), one in front crossing
    // neither plane (stencil pre-pass), a spot light, and a point light whose culling mask leaves
    // out layer 5, on which the right box stands. With a copy before the G-buffer, a command buffer
    // at that event blits the freshly cleared albedo target into a texture of the test: the blit
    // binds another target, and the G-buffer must be drawn into its own targets all the same.
    void ExpectLitScene(bool hdr, bool copyBeforeGBuffer = false)
    {
        const test::ScopedColorSpace space(kColorSpaceGamma);
        InstallFlatAmbient(m_Ambient);
        Camera& camera = MakeSceneCamera(Vector3f(0.05f, 2.3f, -4.1f), AxisAngleToQuaternion(Vector3f(1, 0, 0), 26.0f * kDegrees), hdr);
        if (copyBeforeGBuffer)
        {
            m_Albedo = MakeTarget();
            // What the copy must overwrite: the target's first contents.
            RenderTexture::SetActive(m_Albedo);
            CurrentGfxDevice()->Clear(kGfxClearAll, ColorRGBA(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
            RenderTexture::SetActive(nullptr);
            CopyBuiltinsAt(camera, kBeforeGBuffer, {{10, m_Albedo}});
        }
        AddLitSceneObjects();
        test::LogCapture log;
        const GLTestImage actual = RenderAndReadBack();
        const std::vector<std::string> messages = FrameMessages(log);
        EXPECT_TRUE(messages.empty()) << messages.front();
        GLTestImage expected;
        ASSERT_TRUE(RunSceneReference("DeferredShadingReference.py", m_Description.str(), expected));
        EXPECT_TRUE(Matches(actual, expected, 3)) << m_Description.str();
        if (copyBeforeGBuffer)
        {
            // The buffer ran: the albedo target as it stood before any object was drawn.
            const GLTestImage copied = ReadSurface(m_Albedo->GetColorSurfaceHandle());
            GLTestImage cleared = copied;
            for (int y = 0; y < Height(); ++y)
                for (int x = 0; x < Width(); ++x)
                    cleared.Set(x, y, GLTestColor{0, 0, 0, 0});
            EXPECT_TRUE(Matches(copied, cleared, 0));
        }
    }

    // Hard shadows out to 40 units at the top resolution, one cascade, no anti-aliasing: the
    // quality level the shadow tests draw with. Returns the manager it replaced, to be put back.
    Object* InstallShadowQuality(test::MadeManagers& managers)
    {
        Object* previous = GetGameManagerByIndexUnchecked(kManagerSlotQualitySettings);
        QualitySettings* quality = managers.Make<QualitySettings>();
        quality->Reset();
        QualitySetting& level = quality->GetLevelsForWriting()[size_t(quality->GetQualityLevel())];
        level.shadows = 1;
        level.shadowResolution = 3;
        level.shadowProjection = 0;
        level.shadowCascades = 1;
        level.shadowDistance = 40.0f;
        level.antiAliasing = 0;
        SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
        return previous;
    }

    // A box above the floor casts the light's hard shadow (strength 1): floor pixels whose ray to
    // the lamp the box blocks (the fixture's ray-box test) show the floor without the light,
    // the rest the lit floor; pixels within a band of the shadow's edge are not compared.
    void ExpectShadowedFloor(LightType type)
    {
        const test::ScopedColorSpace space(kColorSpaceGamma);
        test::MadeManagers managers;
        Object* previousQuality = InstallShadowQuality(managers);

        InstallFlatAmbient(m_Ambient);
        const Vector3f eye(0.0f, 3.0f, -3.2f);
        Camera& camera = MakeSceneCamera(eye, AxisAngleToQuaternion(Vector3f(1, 0, 0), 40.0f * kDegrees), true);
        const std::string unlit = m_Description.str();
        const Vector3f lamp(0.2f, 3.0f, 0.9f);
        if (type == LightType::Spot)
            AddSpot(lamp, AxisAngleToQuaternion(Vector3f(1, 0, 0), 90.0f * kDegrees), 6.0f, 80.0f, ColorRGBA(0.9f, 0.9f, 0.9f, 1.0f));
        else
            AddPoint(lamp, 6.0f, ColorRGBA(0.9f, 0.9f, 0.9f, 1.0f));
        Light& light = *GetMadeGameObjects().back()->QueryComponent<Light>();
        light.SetShadowType(1);
        light.SetShadowStrength(1.0f);
        const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
        const std::string beforeFloor = m_Description.str();
        MeshRenderer& floor =
            AddBox("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(5.0f, 0.1f, 5.0f), ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f));
        const std::string floorLine = m_Description.str().substr(beforeFloor.size());
        floor.SetShadowCastingMode(kShadowCastingOff);
        floor.SetReceiveShadows(true);
        test::ScenePassDesc caster;
        caster.program =
            test::KitVersionLine(Level()) + test::KitPositionVertexStage() +
            "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(0.0);\n}\n#endif\n";
        caster.lightMode = "SHADOWCASTER";
        Shader& casterShader = MakeShader("DeferredShadingCasterOnly", {caster});
        const Vector3f boxCentre(0.1f, 1.4f, 0.8f);
        const Vector3f boxSize(1.0f, 0.3f, 0.9f);
        MeshRenderer& box =
            MakeRenderer("Caster", *m_CubeMesh, MakeMaterial(casterShader, ColorRGBA(1, 1, 1, 1)), boxCentre, none, boxSize);
        box.SetReceiveShadows(false);

        GLTestImage lit;
        GLTestImage dark;
        ASSERT_TRUE(RunSceneReference("DeferredShadingReference.py", m_Description.str(), lit));
        ASSERT_TRUE(RunSceneReference("DeferredShadingReference.py", unlit + floorLine, dark));
        test::LogCapture log;
        GLTestImage actual = RenderAndReadBack();
        const std::vector<std::string> messages = FrameMessages(log);
        EXPECT_TRUE(messages.empty()) << messages.front();
        const test::ReferenceBox blocker{boxCentre - boxSize * 0.5f, boxCentre + boxSize * 0.5f};
        Matrix4x4f clipToWorld;
        ASSERT_TRUE(camera.GetWorldToClipMatrix().InvertFull(clipToWorld));
        GLTestImage expected = lit;
        const test::GLTestColor leftOut{255, 0, 255, 255};
        constexpr float kEdgeBand = 0.08f;
        int shadowed = 0;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
            {
                const Vector3f clip((x + 0.5f) / Width() * 2.0f - 1.0f, (y + 0.5f) / Height() * 2.0f - 1.0f, -1.0f);
                Vector3f nearPoint, farPoint;
                clipToWorld.PerspectiveMultiplyPoint3(clip, nearPoint);
                clipToWorld.PerspectiveMultiplyPoint3(Vector3f(clip.x, clip.y, 1.0f), farPoint);
                const Vector3f direction = farPoint - nearPoint;
                const Vector3f point = nearPoint + direction * (-nearPoint.y / direction.y);
                const auto blocked = [&](const Vector3f& p) { return test::RayHitsBox(p, lamp - p, 1.0f, blocker); };
                const bool inShadow = blocked(point);
                bool edge = false;
                for (int k = 0; k < 16 && !edge; ++k)
                {
                    const float angle = float(k) * 0.39269908f;
                    edge = blocked(point + Vector3f(std::cos(angle), 0.0f, std::sin(angle)) * kEdgeBand) != inShadow;
                }
                if (edge)
                {
                    expected.Set(x, y, leftOut);
                    actual.Set(x, y, leftOut);
                }
                else if (inShadow)
                {
                    expected.Set(x, y, dark.At(x, y));
                    ++shadowed;
                }
            }
        EXPECT_GT(shadowed, 60);
        EXPECT_TRUE(Matches(actual, expected, 3));
        SetGameManagerByIndex(kManagerSlotQualitySettings, previousQuality);
    }

    static constexpr float kDegrees = 3.14159265f / 180.0f;
    const ColorRGBA m_Ambient{0.2f, 0.19f, 0.24f, 1.0f};
    std::ostringstream m_Description;
    bool m_Hdr = false;
    Shader* m_GBuffer = nullptr;
    Mesh* m_CubeMesh = nullptr;
};

TEST_F(DeferredShadingSceneGLTest, LdrLightsMatchTheRayCastReference) { ExpectLitScene(false); }

TEST_F(DeferredShadingSceneGLTest, HdrLightsMatchTheRayCastReference) { ExpectLitScene(true); }

// A command buffer that binds a target of its own before the G-buffer is drawn leaves the picture
// as it is without one: the G-buffer's targets and depth are bound again when the buffer ends.
TEST_F(DeferredShadingSceneGLTest, ACopyBeforeTheGBufferLeavesTheLdrPictureAsItIs) { ExpectLitScene(false, true); }

TEST_F(DeferredShadingSceneGLTest, ACopyBeforeTheGBufferLeavesTheHdrPictureAsItIs) { ExpectLitScene(true, true); }

// A shading shader that declares "_LightBuffer" among its properties (default "white"), as shaders
// written for the path do: the material's empty property must not hide the light buffer that the
// LDR final pass sets globally, or every pixel would read white, that is no light at all.
TEST_F(DeferredShadingSceneGLTest, ALightBufferPropertyOfTheShadingShaderLeavesTheLdrPictureAsItIs)
{
    ShaderAssetDesc shading = MakeDeferredShadingShaderAsset();
    SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = kSerializedTextureDimension2D;
    AddTextureProperty(shading.parsedForm.m_PropInfo.m_Props, "_LightBuffer", "Light buffer", dynamic_array<String>(kMemTempAlloc), white);
    Shader& shader = Keep(test::LoadStoredShader(shading));
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = shader.GetInstanceID();
    // The player's built-in textures, "white" among them, bound on the device as at start-up.
    struct ScopedBuiltinTextures
    {
        ScopedBuiltinTextures() { InitializeBuiltinTextures(); }
        ~ScopedBuiltinTextures() { test::DestroyBuiltinTextures(); }
    } builtins;
    ASSERT_NE(BuiltinWhiteTexture(), nullptr);
    ExpectLitScene(false);
}

// A mixed subtractive point light (bake kind 1) lights only pixels whose stencil has bits 7 and 6:
// the floor without a static lightmap, not the lightmapped cube standing on it (the reference
// leaves that cube out of the light's mask through a layer of its own).
TEST_F(DeferredShadingSceneGLTest, AMixedSubtractiveLightLeavesLightmappedObjectsOut)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    InstallFlatAmbient(m_Ambient);
    MakeSceneCamera(Vector3f(0.0f, 2.2f, -3.0f), AxisAngleToQuaternion(Vector3f(1, 0, 0), 32.0f * kDegrees), false);
    constexpr int kReferenceLayer = 7;
    Light& lamp = AddPoint(Vector3f(0.2f, 1.8f, 0.4f), 4.0f, ColorRGBA(0.8f, 0.7f, 0.5f, 1.0f), ~(1 << kReferenceLayer));
    lamp.SetCullingMask(-1);
    LightBakingOutput baked;
    baked.isBaked = true;
    baked.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    baked.lightmapBakeMode.mixedLightingMode = kMixedLightingSubtractive;
    lamp.SetBakingOutput(baked);
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    AddBox("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(5.0f, 0.1f, 5.0f), ColorRGBA(0.8f, 0.8f, 0.78f, 1.0f));
    // Drawn on layer 0; described on the reference's layer, which the light's mask leaves out.
    MeshRenderer& cube = AddBox("Lightmapped", Vector3f(0.3f, 0.4f, 1.0f), AxisAngleToQuaternion(Vector3f(0, 1, 0), 25.0f * kDegrees),
                                Vector3f(0.8f, 0.8f, 0.8f), ColorRGBA(0.9f, 0.3f, 0.2f, 1.0f), kReferenceLayer);
    cube.GetGameObject().SetLayer(0);
    cube.SetLightmapIndex(0, 0);

    test::LogCapture log;
    const GLTestImage actual = RenderAndReadBack();
    const std::vector<std::string> messages = FrameMessages(log);
    EXPECT_TRUE(messages.empty()) << messages.front();
    GLTestImage expected;
    ASSERT_TRUE(RunSceneReference("DeferredShadingReference.py", m_Description.str(), expected));
    EXPECT_TRUE(Matches(actual, expected, 3)) << m_Description.str();
}

// A shadowed light's map job is prepared (its casters culled) once the G-buffer is drawn and
// before the depth, the G-buffer globals and the reflections are made, so that the casters' setup
// runs meanwhile: between camera events 5 (after the G-buffer) and 21 (before the reflections),
// long before the lights (event 6).
std::vector<std::string> s_Timeline;
void MarkEvent(Camera&, void* name) { s_Timeline.emplace_back(static_cast<const char*>(name)); }
void MarkCull(const SceneCullOutput&, const NodeSource*) { s_Timeline.emplace_back("casters culled"); }

TEST_F(DeferredShadingSceneGLTest, AShadowedLightsMapJobIsPreparedBetweenTheGBufferAndTheReflections)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    test::MadeManagers managers;
    Object* previousQuality = InstallShadowQuality(managers);
    test::ScenePassDesc reflection;
    reflection.program = test::KitDeferredReflectionProgram(Level());
    reflection.zWrite = false;
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Shader =
        MakeShader("DeferredReflectionsTest", {reflection}).GetInstanceID();
    InstallFlatAmbient(m_Ambient);
    Camera& camera = MakeSceneCamera(Vector3f(0.0f, 3.0f, -3.2f), AxisAngleToQuaternion(Vector3f(1, 0, 0), 40.0f * kDegrees), true);
    AddSpot(Vector3f(0.2f, 3.0f, 0.9f), AxisAngleToQuaternion(Vector3f(1, 0, 0), 90.0f * kDegrees), 6.0f, 80.0f,
            ColorRGBA(0.9f, 0.9f, 0.9f, 1.0f));
    GetMadeGameObjects().back()->QueryComponent<Light>()->SetShadowType(1);
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    AddBox("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(5.0f, 0.1f, 5.0f), ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f))
        .SetReceiveShadows(true);
    AddBox("Caster", Vector3f(0.1f, 1.4f, 0.8f), none, Vector3f(1.0f, 0.3f, 0.9f), ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    static const char* const kEvents[][2] = {
        {"5", "after G-buffer"}, {"21", "before reflections"}, {"22", "after reflections"}, {"6", "before lighting"}};
    for (const auto& event : kEvents)
        camera.AddRenderEventCallback(&MarkEvent, const_cast<char*>(event[1]), std::atoi(event[0]));
    s_Timeline.clear();
    ASSERT_TRUE(GetEngineCallbacks().sceneCulling.Register(&MarkCull));
    RenderAndReadBack();
    GetEngineCallbacks().sceneCulling.Unregister(&MarkCull);
    SetGameManagerByIndex(kManagerSlotQualitySettings, previousQuality);
    // The camera's own cull comes first of all.
    const auto gbuffer = std::find(s_Timeline.begin(), s_Timeline.end(), "after G-buffer");
    ASSERT_NE(gbuffer, s_Timeline.end());
    EXPECT_EQ(std::vector<std::string>(gbuffer, s_Timeline.end()),
              (std::vector<std::string>{"after G-buffer", "casters culled", "before reflections", "after reflections", "before lighting"}));
}

TEST_F(DeferredShadingSceneGLTest, ASpotLightsShadowDarkensTheFloorWhereTheBoxBlocksIt) { ExpectShadowedFloor(LightType::Spot); }

TEST_F(DeferredShadingSceneGLTest, APointLightsShadowDarkensTheFloorWhereTheBoxBlocksIt) { ExpectShadowedFloor(LightType::Point); }
// The lit HDR scene's frame recorded whole through the render thread into one display list that
// keeps its values as recorded is kept, and each call of it in a later frame draws the picture
// of the ray-cast reference again.
class DeferredShadingRecordedFrameGLTest : public DeferredShadingSceneGLTest
{
protected:
    DeferredShadingRecordedFrameGLTest() { m_ThroughRenderThread = true; }
};

TEST_F(DeferredShadingRecordedFrameGLTest, AFrameRecordedWholeIsKeptAndDrawsThePictureAgain)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(CurrentGfxDevice());
    InstallFlatAmbient(m_Ambient);
    MakeSceneCamera(Vector3f(0.05f, 2.3f, -4.1f), AxisAngleToQuaternion(Vector3f(1, 0, 0), 26.0f * kDegrees), true);
    AddLitSceneObjects();
    GLTestImage expected;
    ASSERT_TRUE(RunSceneReference("DeferredShadingReference.py", m_Description.str(), expected));
    ExpectRecordedFrameDrawsAgain(client, expected, 3, [&] { client.SetDynamicGeometryFrame(AdvanceDynamicGeometryFrame()); });
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
