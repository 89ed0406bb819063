// Scenes drawn by the legacy deferred lighting path (rendering path 2) on the OpenGL device
// (llvmpipe, 64 x 64) through RenderCameras, with the engine's own hidden lighting shader and
// the GL shader kit's PREPASSBASE and PREPASSFINAL programs, against the NumPy ray-cast of
// Tests/Fixtures/ForwardSceneReference.py in its deferred mode (the light summed at the 8-bit
// normal the base pass stores):
// - a floor and cubes under a directional light and point lights, one around the camera (drawn
//   as its far faces), one crossing neither plane (its volume marked in the stencil first):
//   HDR and LDR cameras;
// - a cube on a layer one point light leaves out lacks that light;
// - a spot light lights its cone only, and its shadow darkens the floor where a box blocks it
//   (against the fixture's ray-box coverage);
// - without lights the final pass reads the white fake light buffer (ambient only).
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderingPath.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/DeferredLightingShaders.h"
#include "Tools/BuiltinShaders/LightVolumeMeshGeometry.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

const ColorRGBA kBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 1.0f);

Quaternionf AxisTurn(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265358979f / 360.0f;
    return Quaternionf(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
}

class LegacyDeferredSceneGLTest : public test::GLSceneTest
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
        m_Settings = static_cast<GraphicsSettings*>(ProduceObject(
            GraphicsSettings::GetStaticTypeRecord(), GraphicsSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Settings->Reset();
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
            m_Settings->GetTierSettings(tier).useHDR = true;
        ShaderAssetDesc lighting = MakePrePassLightingShaderAsset();
        ShaderAssetDesc stencil = MakeStencilWriteShaderAsset();
        Shader& lightingShader = Keep(test::LoadStoredShader(lighting));
        Shader& stencilShader = Keep(test::LoadStoredShader(stencil));
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).m_Shader = lightingShader.GetInstanceID();
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        m_Mapper->AddShader(&stencilShader);
        // The camera draws into an intermediate target, copied to the back buffer at the end.
        ShaderAssetDesc copy = MakeBuiltinBlitShaderAsset(kBlitMaterialCopy);
        m_Mapper->AddShader(&Keep(test::LoadStoredShader(copy)));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        ClearBlitMaterials();
        m_SavedCapability = GraphicsCapabilitiesInstance().hasDeferredLighting;
        ClearLegacyLightingMaterial();
        // The built-in resources of the test hold no light volume meshes: the ones the player's
        // resources are built from stand in.
        LightVolumeMeshes& meshes = GetLightVolumeMeshes();
        m_SavedMeshes = meshes;
        meshes.icosahedron = Keep(MakeLightVolumeMesh(LightVolumeMeshKind::Icosahedron)).GetInstanceID();
        meshes.icosphere = Keep(MakeLightVolumeMesh(LightVolumeMeshKind::Icosphere)).GetInstanceID();
        meshes.pyramid = Keep(MakeLightVolumeMesh(LightVolumeMeshKind::Pyramid)).GetInstanceID();
        m_Description << std::setprecision(9);
    }

    void TearDown() override
    {
        DestroyMadeGameObjects();
        ClearLegacyLightingMaterial();
        ClearBlitMaterials();
        GraphicsCapabilitiesInstance().hasDeferredLighting = m_SavedCapability;
        GetLightVolumeMeshes() = m_SavedMeshes;
        if (m_Settings != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotGraphicsSettings, nullptr);
            Object::Delete(m_Settings);
        }
        if (m_Mapper != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
            Object::Delete(m_Mapper);
        }
        GLSceneTest::TearDown();
    }

    void Line(const char* kind, std::initializer_list<float> values)
    {
        m_Description << kind;
        for (float v : values)
            m_Description << ' ' << v;
        m_Description << '\n';
    }

    Camera& MakeDeferredCamera(const Vector3f& position, const Quaternionf& rotation, bool hdr)
    {
        Camera& camera = MakeCamera(position, rotation, kBackground);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(20.0f);
        camera.SetRenderingPath(kCameraRenderingPathDeferredLighting);
        camera.SetAllowHDR(hdr);
        Line("size", {float(Width()), float(Height())});
        Line("camera", {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, camera.GetFieldOfView()});
        Line("background", {49, 77, 121, 255});
        m_Description << "deferred " << (hdr ? "hdr" : "ldr") << '\n';
        return camera;
    }

    void AddAmbient(const ColorRGBA& ambient)
    {
        InstallFlatAmbient(ambient);
        Line("ambient", {ambient.r, ambient.g, ambient.b});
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

    Shader& PrepassShader()
    {
        if (m_Prepass == nullptr)
        {
            test::ScenePassDesc base;
            base.program = test::KitPrepassBaseProgram(Level());
            base.lightMode = "PREPASSBASE";
            test::ScenePassDesc final;
            // Like a game's shader, the final pass decodes the light buffer by the keyword the
            // camera sets for the target it really renders into.
            final.program = test::KitPrepassFinalProgram(Level(), false);
            final.variants = {{{kShaderKeywordHdrOn}, test::KitPrepassFinalProgram(Level(), true)}};
            final.lightMode = "PREPASSFINAL";
            final.zWrite = false;
            m_Prepass = &MakeShader("Test/PrepassLit", {base, final});
        }
        return *m_Prepass;
    }

    MeshRenderer& AddCube(const char* name, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
                          const ColorRGBA& albedo, int layer = 0)
    {
        if (m_Cube == nullptr)
            m_Cube = &MakeCubeMesh();
        MeshRenderer& renderer = MakeRenderer(name, *m_Cube, MakeMaterial(PrepassShader(), albedo), position, rotation, scale);
        renderer.GetGameObject().SetLayer(layer);
        m_Description << "box " << position.x << ' ' << position.y << ' ' << position.z << ' ' << rotation.x << ' ' << rotation.y << ' '
                      << rotation.z << ' ' << rotation.w << ' ' << scale.x << ' ' << scale.y << ' ' << scale.z << ' ' << albedo.r << ' '
                      << albedo.g << ' ' << albedo.b << ' ' << layer << '\n';
        return renderer;
    }

    GLTestImage Reference()
    {
        GLTestImage image;
        EXPECT_TRUE(RunSceneReference("ForwardSceneReference.py", m_Description.str(), image));
        return image;
    }

    // The floor, two cubes, a directional light and two point lights: one the camera sits in,
    // one in front of it crossing neither clip plane.
    Camera& BuildLitScene(bool hdr)
    {
        Camera& camera = MakeDeferredCamera(Vector3f(0.05f, 2.3f, -4.1f), AxisTurn(Vector3f(1, 0, 0), 26.0f), hdr);
        AddAmbient(ColorRGBA(0.22f, 0.2f, 0.26f, 1.0f));
        AddDirectional(AxisTurn(Vector3f(0, 1, 0), 35.0f) * AxisTurn(Vector3f(1, 0, 0), 50.0f), ColorRGBA(0.5f, 0.46f, 0.4f, 1.0f));
        AddPoint(Vector3f(-0.35f, 1.1f, -0.4f), 3.3f, ColorRGBA(0.75f, 0.5f, 0.2f, 1.0f));
        AddPoint(Vector3f(0.3f, 2.0f, -3.9f), 4.5f, ColorRGBA(0.2f, 0.45f, 0.8f, 1.0f));
        const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
        AddCube("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(6.0f, 0.1f, 6.0f), ColorRGBA(0.8f, 0.8f, 0.78f, 1.0f));
        AddCube("Left", Vector3f(-1.25f, 0.5f, 0.65f), AxisTurn(Vector3f(0, 1, 0), 31.0f), Vector3f(1.0f, 1.0f, 1.0f),
                ColorRGBA(0.9f, 0.3f, 0.2f, 1.0f));
        AddCube("Right", Vector3f(1.35f, 0.36f, 0.5f), AxisTurn(Vector3f(0, 1, 0), 41.0f) * AxisTurn(Vector3f(1, 0, 0), 13.0f),
                Vector3f(0.7f, 0.7f, 0.7f), ColorRGBA(0.3f, 0.4f, 0.9f, 1.0f));
        return camera;
    }

    void BuildOverlappingVolumesScene()
    {
        MakeDeferredCamera(Vector3f(0.0f, 2.6f, -3.6f), AxisTurn(Vector3f(1, 0, 0), 35.0f), true);
        AddAmbient(ColorRGBA(0.1f, 0.1f, 0.1f, 1.0f));
        AddPoint(Vector3f(-0.5f, 0.6f, 0.6f), 1.6f, ColorRGBA(0.9f, 0.3f, 0.2f, 1.0f));
        AddPoint(Vector3f(0.4f, 0.5f, 0.9f), 1.4f, ColorRGBA(0.2f, 0.8f, 0.3f, 1.0f));
        AddPoint(Vector3f(0.0f, 0.7f, 1.6f), 1.8f, ColorRGBA(0.2f, 0.3f, 0.9f, 1.0f));
        const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
        AddCube("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(5.0f, 0.1f, 5.0f), ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f));
    }

    void ExpectShadowedFloor(LightType type)
    {
        const test::ScopedColorSpace space(kColorSpaceGamma);
        GraphicsCapabilitiesInstance().hasDeferredLighting = true;
        test::MadeManagers managers;
        Object* previousQuality = GetGameManagerByIndexUnchecked(kManagerSlotQualitySettings);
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

        const Vector3f eye(0.0f, 3.0f, -3.2f);
        const Quaternionf look = AxisTurn(Vector3f(1, 0, 0), 40.0f);
        Camera& camera = MakeDeferredCamera(eye, look, true);
        const ColorRGBA ambient(0.15f, 0.15f, 0.15f, 1.0f);
        AddAmbient(ambient);
        const std::string unlit = m_Description.str();
        const Vector3f lamp(0.2f, 3.0f, 0.9f);
        const Quaternionf down = AxisTurn(Vector3f(1, 0, 0), 90.0f);
        if (type == LightType::Spot)
            AddSpot(lamp, down, 6.0f, 80.0f, ColorRGBA(0.9f, 0.9f, 0.9f, 1.0f));
        else
            AddPoint(lamp, 6.0f, ColorRGBA(0.9f, 0.9f, 0.9f, 1.0f));
        Light& spot = *GetMadeGameObjects().back()->QueryComponent<Light>();
        spot.SetShadowType(1);
        spot.SetShadowStrength(1.0f);
        const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
        MeshRenderer& floor =
            AddCube("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(5.0f, 0.1f, 5.0f), ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f));
        floor.SetShadowCastingMode(kShadowCastingOff);
        floor.SetReceiveShadows(true);
        test::ScenePassDesc caster;
        caster.program =
            test::KitVersionLine(Level()) + test::KitPositionVertexStage() +
            "#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(0.0);\n}\n#endif\n";
        caster.lightMode = "SHADOWCASTER";
        Shader& casterShader = MakeShader("Test/CasterOnly", {caster});
        const Vector3f boxCentre(0.1f, 1.4f, 0.8f);
        const Vector3f boxSize(1.0f, 0.3f, 0.9f);
        MeshRenderer& box = MakeRenderer("Caster", *m_Cube, MakeMaterial(casterShader, ColorRGBA(1, 1, 1, 1)), boxCentre, none, boxSize);
        box.SetReceiveShadows(false);

        GLTestImage lit;
        GLTestImage dark;
        ASSERT_TRUE(RunSceneReference("ForwardSceneReference.py", m_Description.str(), lit));
        ASSERT_TRUE(RunSceneReference("ForwardSceneReference.py", unlit + "box 0 -0.05 1 0 0 0 1 5 0.1 5 0.8 0.8 0.8 0\n", dark));
        GLTestImage actual = RenderAndReadBack();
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
                Vector3f nearPoint, farPoint;
                clipToWorld.PerspectiveMultiplyPoint3(
                    Vector3f((x + 0.5f) / Width() * 2.0f - 1.0f, (y + 0.5f) / Height() * 2.0f - 1.0f, -1.0f), nearPoint);
                clipToWorld.PerspectiveMultiplyPoint3(
                    Vector3f((x + 0.5f) / Width() * 2.0f - 1.0f, (y + 0.5f) / Height() * 2.0f - 1.0f, 1.0f), farPoint);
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
        EXPECT_TRUE(Matches(actual, expected, 2));
        SetGameManagerByIndex(kManagerSlotQualitySettings, previousQuality);
    }

    bool m_ThroughRenderThread = false;
    GraphicsSettings* m_Settings = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    bool m_SavedCapability = false;
    LightVolumeMeshes m_SavedMeshes;
    std::ostringstream m_Description;
    Shader* m_Prepass = nullptr;
    Mesh* m_Cube = nullptr;
};

// OpenGL ES 2 gives a deferred camera no HDR target, though it renders and blends half floats:
// there the HDR camera draws the LDR picture (its light buffer multiplied in 8 bits).
TEST_F(LegacyDeferredSceneGLTest, AnHDRCameraSumsEveryLightAsTheReferenceDoes)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    GraphicsCapabilitiesInstance().hasDeferredLighting = true;
    Camera& camera = BuildLitScene(true);
    const bool es2 = Level().level == test::GLTestLevel::kES20;
    std::string description = m_Description.str();
    if (es2)
        description.replace(description.find("deferred hdr"), 12, "deferred ldr");
    GLTestImage expected;
    ASSERT_TRUE(RunSceneReference("ForwardSceneReference.py", description, expected));
    ASSERT_EQ(expected.GetWidth(), Width());
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, es2 ? 4 : 2));
    EXPECT_EQ(camera.IsRenderingHDR(), !es2);
}

TEST_F(LegacyDeferredSceneGLTest, AnLDRCameraMultipliesEachLightIntoTheWhiteBuffer)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    GraphicsCapabilitiesInstance().hasDeferredLighting = true;
    BuildLitScene(false);
    const GLTestImage expected = Reference();
    ASSERT_EQ(expected.GetWidth(), Width());
    // One step of the 8-bit buffer is albedo / (stored x ln 2) bytes of the picture: about 3.5
    // where the lights sum to 1.3, and the blend rounds its product by a step either way.
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 4));
}

// The final pass lights its nodes by the ambient probe through "LIGHTPROBE_SH" in the global
// keywords; a camera without a sky (which would turn it off) leaves the keyword as it found it
// for whatever draws next.
TEST_F(LegacyDeferredSceneGLTest, TheFinalPassLeavesTheGlobalProbeKeywordAsTheCameraFoundIt)
{
    GraphicsCapabilitiesInstance().hasDeferredLighting = true;
    BuildLitScene(false);
    ShaderKeywordSet& global = GetGlobalShaderPassContext()->keywords;
    for (const bool before : {false, true})
    {
        if (before)
            global.Enable(kShaderKeywordLightprobeSH);
        else
            global.Disable(kShaderKeywordLightprobeSH);
        RenderAndReadBack();
        EXPECT_EQ(global.IsEnabled(kShaderKeywordLightprobeSH), before) << "on before the camera: " << before;
    }
    global.Disable(kShaderKeywordLightprobeSH);
}

// Layer 9 is left out by the near point light: the stencil bit of that layer keeps its light
// off the cube (and only off the cube).
TEST_F(LegacyDeferredSceneGLTest, ACubeOnALayerALightLeavesOutLacksThatLight)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    GraphicsCapabilitiesInstance().hasDeferredLighting = true;
    MakeDeferredCamera(Vector3f(0.0f, 1.2f, -3.0f), AxisTurn(Vector3f(1, 0, 0), 15.0f), true);
    AddAmbient(ColorRGBA(0.1f, 0.1f, 0.12f, 1.0f));
    AddPoint(Vector3f(0.0f, 1.3f, -0.6f), 3.5f, ColorRGBA(0.9f, 0.8f, 0.6f, 1.0f), ~(1 << 9));
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    AddCube("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(5.0f, 0.1f, 5.0f), ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f));
    AddCube("Excluded", Vector3f(-0.6f, 0.4f, 0.4f), AxisTurn(Vector3f(0, 1, 0), 25.0f), Vector3f(0.8f, 0.8f, 0.8f),
            ColorRGBA(0.9f, 0.5f, 0.3f, 1.0f), 9);
    AddCube("Lit", Vector3f(0.81f, 0.4f, 0.5f), AxisTurn(Vector3f(0, 1, 0), -20.0f), Vector3f(0.8f, 0.8f, 0.8f),
            ColorRGBA(0.3f, 0.6f, 0.9f, 1.0f));
    const GLTestImage expected = Reference();
    ASSERT_EQ(expected.GetWidth(), Width());
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 2));
}

// A mixed subtractive point light (bake kind 1) lights only pixels whose stencil has bits 7 and
// 6: the floor, which has no static lightmap, and not the lightmapped cube standing on it (the
// reference leaves the cube out of the light's mask through a layer of its own).
TEST_F(LegacyDeferredSceneGLTest, ASubtractiveLightSkipsTheLightmappedObject)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    GraphicsCapabilitiesInstance().hasDeferredLighting = true;
    MakeDeferredCamera(Vector3f(0.0f, 2.2f, -3.0f), AxisTurn(Vector3f(1, 0, 0), 32.0f), true);
    AddAmbient(ColorRGBA(0.1f, 0.1f, 0.12f, 1.0f));
    constexpr int kReferenceLayer = 7;
    Light& lamp = AddPoint(Vector3f(0.2f, 1.8f, 0.4f), 4.0f, ColorRGBA(0.8f, 0.7f, 0.5f, 1.0f), ~(1 << kReferenceLayer));
    lamp.SetCullingMask(-1);
    LightBakingOutput baked;
    baked.isBaked = true;
    baked.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    baked.lightmapBakeMode.mixedLightingMode = kMixedLightingSubtractive;
    lamp.SetBakingOutput(baked);
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    AddCube("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(5.0f, 0.1f, 5.0f), ColorRGBA(0.8f, 0.8f, 0.78f, 1.0f));
    // Drawn on layer 0; described on the reference's layer, which the light's mask leaves out.
    MeshRenderer& cube = AddCube("Lightmapped", Vector3f(0.3f, 0.4f, 1.0f), AxisTurn(Vector3f(0, 1, 0), 25.0f), Vector3f(0.8f, 0.8f, 0.8f),
                                 ColorRGBA(0.9f, 0.3f, 0.2f, 1.0f), kReferenceLayer);
    cube.GetGameObject().SetLayer(0);
    cube.SetLightmapIndex(0, 0);
    const GLTestImage expected = Reference();
    ASSERT_EQ(expected.GetWidth(), Width());
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 2)) << m_Description.str();
}

// A spot light above the floor, crossing neither clip plane: its pyramid marks the stencil, and
// only the cone it shines into is lit, the cube inside it included.
TEST_F(LegacyDeferredSceneGLTest, ASpotLightLightsItsConeOnly)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    GraphicsCapabilitiesInstance().hasDeferredLighting = true;
    MakeDeferredCamera(Vector3f(0.0f, 2.2f, -3.4f), AxisTurn(Vector3f(1, 0, 0), 30.0f), true);
    AddAmbient(ColorRGBA(0.12f, 0.12f, 0.14f, 1.0f));
    AddSpot(Vector3f(0.3f, 2.4f, 0.9f), AxisTurn(Vector3f(1, 0, 0), 80.0f), 4.5f, 50.0f, ColorRGBA(0.9f, 0.85f, 0.6f, 1.0f));
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    AddCube("Floor", Vector3f(0.0f, -0.05f, 1.0f), none, Vector3f(5.0f, 0.1f, 5.0f), ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f));
    AddCube("Cube", Vector3f(0.1f, 0.3f, 1.0f), AxisTurn(Vector3f(0, 1, 0), 20.0f), Vector3f(0.6f, 0.6f, 0.6f),
            ColorRGBA(0.4f, 0.8f, 0.5f, 1.0f));
    const GLTestImage expected = Reference();
    ASSERT_EQ(expected.GetWidth(), Width());
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 2));
}

// Three point lights whose volumes overlap on screen, each crossing neither clip plane: every
// light's stencil test starts from bit 4 clear, so each lights exactly its own sphere (a bit left
// set by one volume would let the next light into pixels outside its own, or keep it out of its
// own).
TEST_F(LegacyDeferredSceneGLTest, OverlappingLightVolumesEachLightTheirOwnSphere)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    GraphicsCapabilitiesInstance().hasDeferredLighting = true;
    BuildOverlappingVolumesScene();
    const GLTestImage expected = Reference();
    ASSERT_EQ(expected.GetWidth(), Width());
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 2));
}

// A light with hard shadows above the floor and a box that only casts (it has no pass of the
// path, so it is left to the forward path, which draws nothing of it): the floor is lit as the
// reference draws it with the light where the ray to the light misses the box, as without it
// where the box blocks it; a band around the shadow's edge is left out. A spot light's map is
// compared through its matrix, a point light's distance cube along the way from the light.
TEST_F(LegacyDeferredSceneGLTest, ASpotLightsShadowDarkensTheFloorWhereTheBoxBlocksIt) { ExpectShadowedFloor(LightType::Spot); }

TEST_F(LegacyDeferredSceneGLTest, APointLightsShadowDarkensTheFloorWhereTheBoxBlocksIt) { ExpectShadowedFloor(LightType::Point); }

// Without lights nothing makes the light buffer: the final pass reads the 16 x 16 fake one,
// cleared white for an LDR camera, and draws the ambient alone.
TEST_F(LegacyDeferredSceneGLTest, WithoutLightsTheFinalPassReadsTheWhiteFakeBuffer)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    GraphicsCapabilitiesInstance().hasDeferredLighting = true;
    MakeDeferredCamera(Vector3f(0.0f, 1.2f, -3.0f), AxisTurn(Vector3f(1, 0, 0), 15.0f), false);
    AddAmbient(ColorRGBA(0.6f, 0.55f, 0.5f, 1.0f));
    AddCube("Cube", Vector3f(0.0f, 0.4f, 0.5f), AxisTurn(Vector3f(0, 1, 0), 30.0f), Vector3f(1.0f, 1.0f, 1.0f),
            ColorRGBA(0.9f, 0.7f, 0.4f, 1.0f));
    const GLTestImage expected = Reference();
    ASSERT_EQ(expected.GetWidth(), Width());
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 2));
}
// The stencil of the camera target before the final pass (camera event 8), after every light:
// the base pass marked the drawn pixels (bit 7) and no light left its volume's scratch bit 4
// set, though each of the overlapping scene's three lights marks its volume first. Read back on
// the core device (ES reads no stencil).
TEST_F(LegacyDeferredSceneGLTest, NoLightLeavesTheVolumeBitSetInTheStencil)
{
    if (Level().es)
        GTEST_SKIP() << "ES devices read no stencil";
    const test::ScopedColorSpace space(kColorSpaceGamma);
    GraphicsCapabilitiesInstance().hasDeferredLighting = true;
    BuildOverlappingVolumesScene();
    Camera& camera = *GetMadeGameObjects().front()->QueryComponent<Camera>();
    test::StencilSeen seen;
    seen.device = m_Device;
    camera.AddRenderEventCallback(&test::ReadDrawnStencil, &seen, 8);
    RenderAndReadBack();
    ASSERT_EQ(seen.values.size(), size_t(test::kDeviceTargetSize * test::kDeviceTargetSize)) << "the event ran";
    int drawn = 0;
    int scratch = 0;
    for (const uint8_t value : seen.values)
    {
        drawn += (value & 128) != 0 ? 1 : 0;
        scratch += (value & 16) != 0 ? 1 : 0;
    }
    EXPECT_GT(drawn, 1000) << "the floor and cubes are marked drawn";
    EXPECT_EQ(scratch, 0);
}

// A whole frame of the lit scene recorded through the recording client of the render thread
// into one display list that keeps its values as recorded (the lists of the passes it applies
// called inside it, its viewport quads released into transient geometry) is kept, and each
// call of it in a later frame draws the same picture again on the GL device.
class LegacyDeferredRecordedFrameGLTest : public LegacyDeferredSceneGLTest
{
protected:
    LegacyDeferredRecordedFrameGLTest() { m_ThroughRenderThread = true; }
};

TEST_F(LegacyDeferredRecordedFrameGLTest, AFrameRecordedWholeIsKeptAndDrawsThePictureAgain)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    GraphicsCapabilitiesInstance().hasDeferredLighting = true;
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(CurrentGfxDevice());
    {
        BuildLitScene(true);
        const GLTestImage expected = Reference();
        ASSERT_EQ(expected.GetWidth(), Width());
        // The first frame makes the targets and the passes' lists.
        ExpectRecordedFrameDrawsAgain(client, expected, 2, [&] {
            if (DynamicGeometryBuffer* chunks = client.GetDynamicGeometryBuffer())
                chunks->AdvanceFrame(AdvanceDynamicGeometryFrame());
        });
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
