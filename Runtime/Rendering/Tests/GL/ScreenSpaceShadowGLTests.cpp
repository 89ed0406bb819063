// Cascaded directional shadows through the screen-space mask on the OpenGL device (llvmpipe),
// through the camera manager's RenderCameras into a 64 x 64 back buffer. The graphics tiers
// use cascaded shadow maps and name the engine's collection shader (built from its asset, as a
// game ships it). A camera looks along a long plane (x within 22, z from -4 to 75) from 4 units
// above it; four shadow-only casters stand over it at view depths that fall into different
// cascades, the last a long wall whose shadow runs through the last fifth of the shadow distance
// (25), where shadows fade. The plane's forward-base pass reads only the mask (its
// "SHADOWS_SCREEN" variant: the mask's value at the fragment's pixel); its shadow-caster pass
// puts it into the camera's depth texture, from which the collection finds each pixel's point.
//
// Reference, for each pixel centre: the plane point under it (the camera's own matrices, CPU
// side), shadowed when a ray from it against the light's forward axis meets a caster box (slab
// test); attenuation 1 - strength there, else 1; the fade clamp(d x z + w, 0, 1) with z and w of
// the camera's shadow fade worked out here from the quality settings (fade end = the shadow
// distance for close fit, d the view depth; for stable fit the culling sphere's radius (1 - f) x
// 25 with f = 0.4 (1 - 60 / 180), d the distance from its centre 25 f ahead of the camera); the
// pixel is 0.2 + 0.6 x mix(attenuation, 1, fade). Pixels whose plane point lies within 2.5 shadow
// texels (the texel of the slice's bounding sphere over a 128-texel tile) of a shadow edge, or
// whose neighbours 1.5 pixels away see the other side of one (or the horizon), are left out; the
// rest match within 3 / 255. Sky pixels keep the black background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Runtime/Rendering/Tests/Fixtures/CommandBufferEventHooks.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/ScreenSpaceShadowsShader.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kSize = test::kDeviceTargetSize;
constexpr float kShadowDistance = 25.0f;
constexpr float kStrength = 0.75f;
constexpr float kFieldOfView = 60.0f;
constexpr float kTile = 128.0f;
const Vector3f kCameraPosition(0.0f, 4.0f, -3.0f);
constexpr float kPitchDegrees = 25.0f;
constexpr float kPlaneHalfWidth = 22.0f;
constexpr float kPlaneNear = -4.0f;
constexpr float kPlaneFar = 75.0f;
const GLTestColor kLeftOut{255, 0, 255, 255};

using Box = test::ReferenceBox;

// One caster per cascade of the four-way split (view depths about 6, 11, 15, and 15 to 38), the
// last a long wall.
const Box kBoxes[] = {
    {{0.5f, 0.3f, 1.0f}, {2.0f, 1.5f, 2.5f}},
    {{-3.0f, 0.5f, 6.0f}, {-1.0f, 2.5f, 9.0f}},
    {{2.0f, 0.5f, 10.0f}, {5.0f, 3.5f, 13.5f}},
    {{-6.0f, 0.5f, 15.0f}, {-5.0f, 5.5f, 40.0f}},
};
const Vector3f kFourSplit(0.3f, 0.5f, 0.7f);

std::string DepthOnlyProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) + test::KitPositionVertexStage() +
           "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(0.0);\n}\n#endif\n";
}

// The plane's forward base: 0.2 + 0.6 x the light's red x the mask at the pixel (1 without it).
std::string ReceiverProgram(const test::GLTestLevelInfo& level, bool screenSpace)
{
    std::string text =
        test::KitVersionLine(level) + test::KitPositionVertexStage() + "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _LightColor0;\n";
    if (screenSpace)
        text += "uniform highp sampler2D _ShadowMapTexture;\n";
    text += "out vec4 SV_Target0;\nvoid main()\n{\n    float visible = 1.0;\n";
    if (screenSpace)
        text += "    visible = texelFetch(_ShadowMapTexture, ivec2(gl_FragCoord.xy), 0).r;\n";
    text += "    SV_Target0 = vec4(vec3(0.2 + 0.6 * _LightColor0.r * visible), 1.0);\n}\n#endif\n";
    return text;
}

// The rotation that turns +z onto the direction.
Quaternionf RotationTowards(const Vector3f& direction)
{
    const Vector3f z(0.0f, 0.0f, 1.0f);
    const Vector3f d = Normalize(direction);
    const Vector3f axis = Cross(z, d);
    const float angle = std::acos(std::clamp(Dot(z, d), -1.0f, 1.0f));
    const Vector3f a = Normalize(axis) * std::sin(angle * 0.5f);
    return Normalize(Quaternionf(a.x, a.y, a.z, std::cos(angle * 0.5f)));
}

struct CascadeCase
{
    const char* what;
    int32_t cascades;
    int32_t projection;
};

// The mesh renderers the per-type callbacks heard of with a light's world-to-light matrix (the
// shadow path's calls; the camera's own cull passes its cull data's block instead).
struct CasterCallbackRecord
{
    int32_t calls = 0;
    int32_t renderers = 0;
    Matrix4x4f worldToLight;
};
CasterCallbackRecord* s_Casters = nullptr;
void RecordMeshCasters(RendererCore* const*, int32_t count, const CameraCullData* cullData, void* secondary)
{
    if (s_Casters == nullptr || cullData == nullptr || secondary == nullptr || secondary == cullData->secondaryData)
        return;
    ++s_Casters->calls;
    s_Casters->renderers += count;
    s_Casters->worldToLight = *static_cast<const Matrix4x4f*>(secondary);
}

// What the light events recorder saw, as (event, mask).
std::vector<std::pair<int32_t, int32_t>>* s_Events = nullptr;
void RecordLightEvent(const LightRenderData&, int32_t event, int32_t passMask, ShaderPassContext&)
{
    if (s_Events != nullptr)
        s_Events->emplace_back(event, passMask);
}

class ScreenSpaceShadowGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        MakeCollectionShader();
        m_Settings = m_Managers.Make<GraphicsSettings>();
        m_Settings->Reset();
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
            m_Settings->GetTierSettings(tier).useCascadedShadowMaps = true;
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = m_Collection->GetInstanceID();
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
        SetShadowLightEventFunction(&RecordLightEvent);
        s_Events = &m_Events;
    }

    void TearDown() override
    {
        s_Events = nullptr;
        SetShadowLightEventFunction(nullptr);
        SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, nullptr);
        ClearScreenSpaceShadowMaterial();
        if (m_Collection != nullptr)
            Object::Delete(m_Collection);
        GLSceneTest::TearDown();
    }

    // The engine's collection shader, read from its stored bytes for this device and woken as a
    // loaded asset is.
    void MakeCollectionShader()
    {
        ShaderAssetDesc asset = MakeScreenSpaceShadowsShaderAsset();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree;
        ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
        m_Collection = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        test::ReadObjectBytes(bytes, *m_Collection);
        m_Collection->SetName(asset.name.c_str());
        m_Collection->AwakeFromLoad(kAwakeModeLoadedFromFile);
        ASSERT_NE(m_Collection->GetRuntime(), nullptr);
        ASSERT_EQ(m_Collection->GetRuntime()->GetSubShaderCount(), 4);
    }

    void MakeQuality(const CascadeCase& c)
    {
        QualitySettings* quality = m_Managers.Make<QualitySettings>();
        quality->Reset();
        QualitySetting& level = quality->GetLevelsForWriting()[size_t(quality->GetQualityLevel())];
        level.shadows = 1;
        level.shadowResolution = 3;
        level.shadowProjection = c.projection;
        level.shadowCascades = c.cascades;
        level.shadowCascade2Split = 0.33f;
        level.shadowCascade4Split = kFourSplit;
        level.shadowDistance = kShadowDistance;
        level.shadowNearPlaneOffset = 3.0f;
        level.pixelLightCount = 4;
        level.antiAliasing = 0;
        SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
    }

    // The plane (receives, casts nothing, but stands in the depth texture), the shadow-only
    // casters and the camera.
    Camera& MakeScene()
    {
        const test::GLTestLevelInfo& level = Level();
        test::ScenePassDesc base;
        base.program = ReceiverProgram(level, false);
        base.variants.push_back({{kShaderKeywordShadowsScreen}, ReceiverProgram(level, true)});
        base.lightMode = "FORWARDBASE";
        base.culling = int(kGfxCullOff);
        test::ScenePassDesc depth;
        depth.program = DepthOnlyProgram(level);
        depth.lightMode = "SHADOWCASTER";
        depth.culling = int(kGfxCullOff);
        Shader& receiver = MakeShader("Test/ScreenShadowReceiver", {base, depth});
        Shader& caster = MakeShader("Test/ScreenShadowCaster", {depth});
        const std::vector<Vector3f> plane = {{-kPlaneHalfWidth, 0, kPlaneNear},
                                             {kPlaneHalfWidth, 0, kPlaneNear},
                                             {kPlaneHalfWidth, 0, kPlaneFar},
                                             {-kPlaneHalfWidth, 0, kPlaneFar}};
        const std::vector<Vector3f> up(4, Vector3f(0, 1, 0));
        Mesh& planeMesh = MakeMesh(plane, up, {0, 2, 1, 0, 3, 2});
        // The plane's bounds reach the shadow fit as the receivers' bounds.
        planeMesh.RecalculateBounds();
        MeshRenderer& planeRenderer =
            MakeRenderer("Plane", planeMesh, MakeMaterial(receiver, ColorRGBA(1, 1, 1, 1)), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        planeRenderer.SetShadowCastingMode(kShadowCastingOff);
        planeRenderer.SetReceiveShadows(true);
        Mesh& cube = MakeCubeMesh();
        cube.RecalculateBounds();
        for (const Box& box : kBoxes)
        {
            MeshRenderer& renderer = MakeRenderer("Caster", cube, MakeMaterial(caster, ColorRGBA(1, 1, 1, 1)), (box.min + box.max) * 0.5f,
                                                  Quaternionf(0, 0, 0, 1), box.max - box.min);
            renderer.SetShadowCastingMode(kShadowCastingShadowsOnly);
            renderer.SetReceiveShadows(false);
        }
        const float half = kPitchDegrees * 0.5f * 3.14159265f / 180.0f;
        Camera& camera = MakeCamera(kCameraPosition, Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)), ColorRGBA(0, 0, 0, 1));
        camera.SetRenderingPath(kCameraRenderingPathForward);
        camera.SetFieldOfView(kFieldOfView);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(90.0f);
        return camera;
    }

    // The light from the upper right and slightly behind the camera.
    Vector3f MakeLight()
    {
        const Vector3f forward = Normalize(Vector3f(-1.0f, -0.8f, 0.2f));
        Light& light = MakeDirectionalLight(RotationTowards(forward), ColorRGBA(1, 1, 1, 1));
        light.SetShadowType(1);
        light.SetShadowStrength(kStrength);
        return forward;
    }

    static bool IsShadowed(const Vector3f& point, const Vector3f& lightForward)
    {
        for (const Box& box : kBoxes)
            if (test::RayHitsBox(point, -lightForward, 1e6f, box))
                return true;
        return false;
    }

    // The plane point under the pixel centre; false for the sky and past the plane's edges.
    static bool PlanePointAt(const Matrix4x4f& clipToWorld, float px, float py, Vector3f& out)
    {
        const float nx = px / float(kSize) * 2.0f - 1.0f;
        const float ny = py / float(kSize) * 2.0f - 1.0f;
        Vector3f nearPoint;
        Vector3f farPoint;
        if (!clipToWorld.PerspectiveMultiplyPoint3(Vector3f(nx, ny, -1.0f), nearPoint) ||
            !clipToWorld.PerspectiveMultiplyPoint3(Vector3f(nx, ny, 1.0f), farPoint))
            return false;
        const Vector3f direction = farPoint - nearPoint;
        if (direction.y > -1e-6f)
            return false;
        const float t = -nearPoint.y / direction.y;
        if (t > 1.0f)
            return false;
        out = nearPoint + direction * t;
        return std::fabs(out.x) < kPlaneHalfWidth && out.z > kPlaneNear && out.z < kPlaneFar;
    }

    void ExpectCascadesMatchTheRayTest(const CascadeCase& c);

    std::vector<std::pair<int32_t, int32_t>> m_Events;
    test::MadeManagers m_Managers;
    GraphicsSettings* m_Settings = nullptr;
    Shader* m_Collection = nullptr;
};

void ScreenSpaceShadowGLTest::ExpectCascadesMatchTheRayTest(const CascadeCase& c)
{
    {
        SCOPED_TRACE(c.what);
        const test::ScopedColorSpace space(kColorSpaceGamma);
        MakeQuality(c);
        Camera& camera = MakeScene();
        const Vector3f lightForward = MakeLight();
        m_Events.clear();
        CasterCallbackRecord casters;
        s_Casters = &casters;
        GetEngineCallbacks().renderEvents[kRendererMesh].Register(&RecordMeshCasters);
        GLTestImage actual = RenderAndReadBack();
        GetEngineCallbacks().renderEvents[kRendererMesh].Unregister(&RecordMeshCasters);
        s_Casters = nullptr;
        // The four casters before the map, with the light's matrix.
        EXPECT_EQ(casters.calls, 1);
        EXPECT_EQ(casters.renderers, 4);
        Matrix4x4f lightToWorld;
        ASSERT_TRUE(casters.worldToLight.InvertAffine(lightToWorld));
        EXPECT_LT(Magnitude(lightToWorld.GetAxisZ() - lightForward), 1e-4f) << "the light's world-to-light matrix";

        // The cascade split distances and the texel of each slice's bounding sphere.
        const float nearClip = 0.3f;
        std::vector<float> splits = {nearClip};
        const std::vector<float> fractions =
            c.cascades == 4 ? std::vector<float>{kFourSplit.x, kFourSplit.y, kFourSplit.z} : std::vector<float>{0.33f};
        for (float fraction : fractions)
            splits.push_back(nearClip + fraction * (kShadowDistance - nearClip));
        splits.push_back(kShadowDistance);
        const float tangent = std::tan(kFieldOfView * 0.5f * 3.14159265f / 180.0f);
        const auto texelAt = [&](float depth) {
            size_t k = 0;
            while (k + 2 < splits.size() && depth > splits[k + 1])
                ++k;
            const float a = splits[k];
            const float b = splits[k + 1];
            const float diameter = std::sqrt(2.0f * std::pow((a + b) * tangent, 2.0f) + (b - a) * (b - a));
            return diameter / kTile;
        };
        // The camera's shadow fade.
        const Vector3f cameraForward = RotateVectorByQuat(camera.GetGameObject().QueryTransform()->GetRotation(), Vector3f(0, 0, 1));
        const float f = 0.4f * (1.0f - kFieldOfView / 180.0f);
        const bool sphere = c.projection == 1;
        const Vector3f fadeCentre = sphere ? kCameraPosition + cameraForward * (f * kShadowDistance) : kCameraPosition;
        const float fadeEnd = sphere ? (1.0f - f) * kShadowDistance : kShadowDistance;
        const float band = 0.2f * kShadowDistance;
        const auto fadeAt = [&](const Vector3f& p) {
            const float d = sphere ? Magnitude(p - fadeCentre) : Dot(p - kCameraPosition, cameraForward);
            return std::clamp(d / band - (fadeEnd - band) / band, 0.0f, 1.0f);
        };

        Matrix4x4f clipToWorld;
        ASSERT_TRUE(camera.GetWorldToClipMatrix().InvertFull(clipToWorld));
        GLTestImage expected(kSize, kSize);
        int shadowedCount = 0;
        int litCount = 0;
        int fadingCount = 0;
        std::vector<int> shadowedPerCascade(splits.size(), 0);
        for (int y = 0; y < kSize; ++y)
        {
            for (int x = 0; x < kSize; ++x)
            {
                Vector3f point;
                if (!PlanePointAt(clipToWorld, float(x) + 0.5f, float(y) + 0.5f, point))
                {
                    expected.Set(x, y, GLTestColor{0, 0, 0, 255});
                    continue;
                }
                // Left out near a shadow edge: where a plane point 1.5 pixels away on the screen, or
                // 2.5 shadow texels away on the plane, is on the other side.
                const float depth = Dot(point - kCameraPosition, cameraForward);
                const bool inShadow = IsShadowed(point, lightForward);
                bool nearEdge = false;
                for (int dy = -1; dy <= 1 && !nearEdge; ++dy)
                    for (int dx = -1; dx <= 1 && !nearEdge; ++dx)
                    {
                        Vector3f beside;
                        // Beside the horizon or the plane's edge: left out too.
                        nearEdge =
                            !PlanePointAt(clipToWorld, float(x) + 0.5f + 1.5f * float(dx), float(y) + 0.5f + 1.5f * float(dy), beside) ||
                            IsShadowed(beside, lightForward) != inShadow;
                    }
                const float texelRadius = 2.5f * texelAt(depth + 1.0f);
                for (int ring = 1; ring <= 2 && !nearEdge; ++ring)
                    for (int k = 0; k < 16 && !nearEdge; ++k)
                    {
                        const float angle = float(k) * 0.39269908f;
                        const float r = texelRadius * float(ring) / 2.0f;
                        nearEdge = IsShadowed(point + Vector3f(std::cos(angle) * r, 0.0f, std::sin(angle) * r), lightForward) != inShadow;
                    }
                if (nearEdge)
                {
                    expected.Set(x, y, kLeftOut);
                    actual.Set(x, y, kLeftOut);
                    continue;
                }
                const float attenuation = inShadow ? 1.0f - kStrength : 1.0f;
                const float fade = fadeAt(point);
                const float value = 0.2f + 0.6f * (attenuation + (1.0f - attenuation) * fade);
                const uint8_t byte = test::GLTestUnorm8(value);
                expected.Set(x, y, GLTestColor{byte, byte, byte, 255});
                if (inShadow && fade < 1.0f)
                {
                    ++shadowedCount;
                    if (fade > 0.05f)
                        ++fadingCount;
                    size_t k = 0;
                    while (k + 2 < splits.size() && depth > splits[k + 1])
                        ++k;
                    ++shadowedPerCascade[k];
                }
                else
                    ++litCount;
            }
        }
        EXPECT_GT(shadowedCount, 60);
        EXPECT_GT(litCount, 500);
        EXPECT_GT(fadingCount, 4) << "the wall's shadow reaches into the fade";
        for (int k = 0; k < c.cascades; ++k)
            EXPECT_GT(shadowedPerCascade[size_t(k)], 3) << "shadow compared in cascade " << k;
        std::printf("[ screen-space shadows ] %s: %d shadowed (%d fading), %d lit pixels compared\n", c.what, shadowedCount, fadingCount,
                    litCount);
        EXPECT_TRUE(test::ImagesMatch(actual, expected, 3,
                                      std::string("ScreenSpaceShadowGLTest-") + std::to_string(c.cascades) + "-" +
                                          std::to_string(c.projection) + "-" + Level().name));

        // The light's command-buffer events: the map's (every cascade between 4 and 5), then the
        // mask's with mask -1.
        std::vector<std::pair<int32_t, int32_t>> events = {{0, 0x3C0}};
        for (int k = 0; k < c.cascades; ++k)
        {
            events.emplace_back(4, 0x40 << k);
            events.emplace_back(5, 0x40 << k);
        }
        events.emplace_back(1, 0x3C0);
        events.emplace_back(2, -1);
        events.emplace_back(3, -1);
        EXPECT_EQ(m_Events, events);
    }
}

TEST_F(ScreenSpaceShadowGLTest, TwoCascadesThroughTheMaskShadeThePlaneAsTheRayTestSays)
{
    ExpectCascadesMatchTheRayTest({"two cascades, close fit", 2, 0});
}

TEST_F(ScreenSpaceShadowGLTest, FourCascadesThroughTheMaskShadeThePlaneAsTheRayTestSays)
{
    ExpectCascadesMatchTheRayTest({"four cascades, close fit", 4, 0});
}

// Split spheres choose the cascade and the shadows fade with the distance from the culling
// sphere's centre.
TEST_F(ScreenSpaceShadowGLTest, FourStableCascadesThroughTheMaskShadeThePlaneAsTheRayTestSays)
{
    ExpectCascadesMatchTheRayTest({"four cascades, stable fit", 4, 1});
}
int s_BufferRuns[7];
void CountBufferRun(int eventId) { ++s_BufferRuns[eventId]; }

// A directional light's command buffers with the command buffers' records installed, as the
// scripting layer installs them: each runs at its event once per shadow pass its mask names
// (cascade c is bit 6 + c), at the screen-space mask's events whenever its mask is not 0, and a
// spot light's bit never meets a directional light's passes.
TEST_F(ScreenSpaceShadowGLTest, ALightsBuffersRunOncePerShadowPassTheirMasksName)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    test::ScopedCommandBufferEventHooks hooks;
    MakeQuality({"four cascades", 4, 0});
    MakeScene();
    const Vector3f forward = Normalize(Vector3f(-1.0f, -0.8f, 0.2f));
    Light& light = MakeDirectionalLight(RotationTowards(forward), ColorRGBA(1, 1, 1, 1));
    light.SetShadowType(1);
    light.SetShadowStrength(kStrength);
    struct Attachment
    {
        int32_t event;
        int32_t mask;
        int expectedRuns;
    };
    const Attachment attachments[7] = {
        {kLightEventBeforeShadowMapPass, 0x40, 1},  {kLightEventAfterShadowMapPass, 0x40, 1}, {kLightEventBeforeShadowMap, 0x40, 1},
        {kLightEventBeforeShadowMapPass, 0x100, 1}, {kLightEventBeforeScreenspaceMask, 0, 0}, {kLightEventBeforeScreenspaceMask, 0x40, 1},
        {kLightEventAfterShadowMap, 0x400, 0},
    };
    for (int i = 0; i < 7; ++i)
    {
        s_BufferRuns[i] = 0;
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->AddIssuePluginEvent(reinterpret_cast<void*>(&CountBufferRun), i);
        light.AddCommandBuffer(attachments[i].event, buffer, attachments[i].mask);
        buffer->Release();
    }
    RenderAndReadBack();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s_BufferRuns[i], attachments[i].expectedRuns) << "event " << attachments[i].event << ", mask " << attachments[i].mask;
    DestroyMadeGameObjects();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
