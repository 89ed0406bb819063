// The screen-space shadow collection without drawing: its sub-shader choice by filter tag, the
// soft-filter rule, the inverse-projection rule, the corner rays against the camera's frustum
// worked out by hand, the refusal without a shader (warned once, the map given back), and the
// per-renderer-type callbacks that hear of a light's casters before its map is built.
#include "Runtime/Rendering/Shadows/ScreenSpaceShadows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Runtime/Rendering/Tests/Fixtures/CullingTestScene.h"
#include "Runtime/Rendering/Tests/Fixtures/WithoutEngineTypeCallbacks.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A shader of one sub-shader per tag value (null: no tag).
Shader* MakeTaggedShader(std::initializer_list<const char*> tags)
{
    // Sub-shaders are added in the order of the tags, so a tag's position in the list is the index
    // the choice test expects.
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    for (const char* tag : tags)
    {
        SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
        // A null entry leaves the tag unset, which is different from a tag with an unmatched value
        // such as "Other".
        if (tag != nullptr)
            subShader->GetTags()[ShaderTagToID("ShadowmapFilter")] = ShaderTagToID(tag);
        runtime->AddSubShader(subShader);
    }
    // Created registered, since the collection test names its shader by instance ID in the
    // settings.
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // From here on callers delete only the shader; the runtime is not freed separately.
    shader->SetRuntime(runtime, true);
    return shader;
}

TEST(ScreenSpaceShadowSubShader, FollowsTheFilterTagAndFallsBackToTheFirst)
{
    Shader* full = MakeTaggedShader({nullptr, "PCF_SOFT", "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", "HardShadow_FORCE_INV_PROJECTION_IN_PS"});
    Shader* softOnly = MakeTaggedShader({"Other", "PCF_SOFT"});
    Shader* untagged = MakeTaggedShader({nullptr, nullptr});
    struct Case
    {
        const char* what;
        Shader* shader;
        bool soft;
        bool force;
        int32_t expected;
    };
    // With softOnly, soft and forced finds no forced sub-shader and settles for PCF_SOFT at 1.
    // Hard and forced goes to 0 even though that sub-shader is tagged "Other", so the last
    // fallback is by position and does not look at the tag.
    const Case cases[] = {
        {"hard", full, false, false, 0},
        {"soft", full, true, false, 1},
        {"soft and forced", full, true, true, 2},
        {"hard and forced", full, false, true, 3},
        {"soft and forced without its own sub-shader: the soft one", softOnly, true, true, 1},
        {"hard and forced without its sub-shader: the first", softOnly, false, true, 0},
        {"a shader without the tag: the first", untagged, true, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseScreenSpaceShadowSubShader(*c.shader, c.soft, c.force), c.expected) << c.what;
    for (Shader* shader : {full, softOnly, untagged})
        Object::Delete(shader);
}

TEST(ScreenSpaceShadowSoftFilter, NeedsAllShadowsADistanceASoftLightAndCapabilityBit7)
{
    constexpr uint32_t kBit7 = 1u << 7;
    // The one accepted combination; the lines below each spoil one condition. The first argument
    // is the light's shadow type, the second the quality setting's. The extra low bit shows that
    // other capability bits do not matter.
    EXPECT_TRUE(UseSoftScreenSpaceShadows(2, 2, 40.0f, kBit7 | 1u));
    EXPECT_FALSE(UseSoftScreenSpaceShadows(2, 1, 40.0f, kBit7)) << "quality shadows hard only";
    EXPECT_FALSE(UseSoftScreenSpaceShadows(1, 2, 40.0f, kBit7)) << "a hard light";
    EXPECT_FALSE(UseSoftScreenSpaceShadows(2, 2, 0.0f, kBit7)) << "no shadow distance";
    EXPECT_FALSE(UseSoftScreenSpaceShadows(2, 2, 40.0f, 1u << 6)) << "without bit 7";
}

class ScreenSpaceShadowCameraTest : public test::CameraTestWorld
{
};

TEST_F(ScreenSpaceShadowCameraTest, OnlyAScriptSetProjectionWithAPerspectiveRowForcesTheInverse)
{
    Camera& camera = MakeCamera("Camera");
    // A perspective camera alone is not enough: the matrix must also have been set explicitly.
    EXPECT_FALSE(ScreenSpaceShadowsForceInverseProjection(camera.GetView())) << "the camera's own perspective";
    Matrix4x4f perspective;
    perspective.SetPerspective(50.0f, 1.5f, 0.5f, 40.0f);
    camera.SetProjectionMatrix(perspective);
    EXPECT_TRUE(ScreenSpaceShadowsForceInverseProjection(camera.GetView()));
    // Resetting drops the explicit matrix, so the answer returns to false although the projection
    // is still perspective.
    camera.ResetProjectionMatrix();
    EXPECT_FALSE(ScreenSpaceShadowsForceInverseProjection(camera.GetView())) << "reset by script";
    Matrix4x4f ortho;
    ortho.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.1f, 20.0f);
    camera.SetProjectionMatrix(ortho);
    // The other half of the rule: the matrix is set explicitly, but its last row is not a
    // perspective one.
    EXPECT_FALSE(ScreenSpaceShadowsForceInverseProjection(camera.GetView())) << "an orthographic matrix keeps (0, 0, 0, 1)";
}

// The far-plane corners of a 60-degree camera of aspect 2 (the screen's 100 x 50), and of a
// 3-unit orthographic one: x = +-tan(30) x 2 x far, y = +-tan(30) x far, z = far.
TEST_F(ScreenSpaceShadowCameraTest, RaysReachTheFarPlaneThroughTheViewportCorners)
{
    Camera& camera = MakeCamera("Camera");
    camera.SetFieldOfView(60.0f);
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(30.0f);
    // The expected rays below contain nothing of this position, so rays measured from the world
    // origin would fail.
    camera.GetGameObject().QueryTransform()->SetPosition(Vector3f(4.0f, -2.0f, 7.0f));
    // Half the height of the far plane: tan(30) x 30 is about 17.32, so the perspective corners
    // lie at x = +-34.64 and y = +-17.32.
    const float t = std::tan(30.0f * 3.14159265f / 180.0f) * 30.0f;
    // The order of the rays is part of what is checked: (-x, -y), (+x, -y), (+x, +y), (-x, +y),
    // going round the rectangle and not row by row.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    Vector3f rays[4];
    GetScreenSpaceShadowRays(camera.GetView(), rays);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(rays[i].x, signs[i][0] * t * 2.0f, 1e-3f) << i;
        EXPECT_NEAR(rays[i].y, signs[i][1] * t, 1e-3f) << i;
        EXPECT_NEAR(rays[i].z, 30.0f, 1e-3f) << i;
    }
    camera.SetOrthographic(true);
    // The size is half the height, so y is +-3 and the aspect of 2 gives x = +-6. The far plane is
    // unchanged, which keeps z at 30.
    camera.SetOrthographicSize(3.0f);
    GetScreenSpaceShadowRays(camera.GetView(), rays);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(rays[i].x, signs[i][0] * 6.0f, 1e-3f) << i;
        EXPECT_NEAR(rays[i].y, signs[i][1] * 3.0f, 1e-3f) << i;
        EXPECT_NEAR(rays[i].z, 30.0f, 1e-3f) << i;
    }
}

// Settings that name no shader, or switch the collection off: no mask, the map back in the pool,
// the warning once however often it happens.
TEST(ScreenSpaceShadowCollection, WithoutItsShaderWarnsOnceAndGivesTheMapBack)
{
    // The pool is shared, so the test creates and destroys one only if none exists.
    const bool ownsPool = TempRenderTexturePool::Instance() == nullptr;
    if (ownsPool)
        TempRenderTexturePool::CreateInstance();
    TempRenderTexturePool& pool = *TempRenderTexturePool::Instance();
    // Messages logged once are remembered for the process; without clearing them, an earlier
    // warning would leave the count below at zero.
    ClearLogMessageOnceSet();
    LightRenderData* light = LightRenderData::Create(kMemTempAlloc);
    light->type = LightType::Directional;
    ShaderPassContext context(kMemTempAlloc);
    GraphicsSettings& settings = GetGraphicsSettings();
    BuiltinShaderSettings& entry = settings.GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    // A copy, because the entry belongs to the global settings and is overwritten in the loop; it
    // is put back after the checks.
    const BuiltinShaderSettings saved = entry;
    Shader* shader = MakeTaggedShader({nullptr});
    test::LogCapture log;
    for (int round = 0; round < 3; ++round)
    {
        // Rounds 0 and 1 name no shader; round 2 names one but switches the entry off.
        entry.m_Shader = round == 2 ? shader->GetInstanceID() : 0;
        entry.m_Mode = round == 2 ? kBuiltinShaderModeDisabled : kBuiltinShaderModeBuiltin;
        RenderTexture* map = pool.GetWithParameters(32, 32, 1, 3, kTempRequestNone, 1, 1, kRTMemorylessNone);
        ASSERT_NE(map, nullptr);
        // Counted after the map has been taken out, so exactly one more free texture afterwards
        // means this map was returned.
        const int32_t freeBefore = pool.GetFreeCount();
        EXPECT_EQ(CollectScreenSpaceShadows(nullptr, *light, map, 1, 0, context, kActivateNone), nullptr) << round;
        EXPECT_EQ(pool.GetFreeCount(), freeBefore + 1) << "the map went back, round " << round;
    }
    int warnings = 0;
    for (const test::CapturedRecord& record : log.Records())
        if (record.message == "Screenspace cascaded shadow map support is disabled in graphics settings")
        {
            ++warnings;
            // Masked because the mode is a set of bits and may hold others besides the warning.
            EXPECT_EQ(record.mode & kLogModeWarning, kLogModeWarning);
        }
    // Three refusals, one warning: the round with the disabled entry shares the message with the
    // two that name no shader.
    EXPECT_EQ(warnings, 1);
    entry = saved;
    Object::Delete(shader);
    light->Release();
    if (ownsPool)
        TempRenderTexturePool::Destroy();
}

struct CasterCallbackCalls
{
    std::vector<std::string> log;
    std::vector<RendererCore*> trails;
    // Starts at -1 so that the 0 expected without a camera proves that cull data was passed and
    // read.
    InstanceID cameraID = -1;
    // The first bytes of the culling parameters the cull data's secondary block points to.
    std::vector<uint8_t> parameters;
    Matrix4x4f worldToLight;
};
// Where both callbacks record. It must point to a live record before the callbacks are invoked,
// and is cleared afterwards because the records are locals of the test.
CasterCallbackCalls* s_CasterCalls = nullptr;

void OnTrailCasters(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondary)
{
    s_CasterCalls->log.push_back("trails " + std::to_string(count));
    // The list is copied so the test can compare it after the callback has returned.
    s_CasterCalls->trails.assign(renderers, renderers + count);
    if (cullData != nullptr)
    {
        s_CasterCalls->cameraID = cullData->cameraInstanceID;
        // Copies a fixed 64 bytes, so the block must be at least that long, and a member examined
        // later must lie within them.
        if (const uint8_t* bytes = static_cast<const uint8_t*>(cullData->secondaryData))
            s_CasterCalls->parameters.assign(bytes, bytes + 64);
    }
    // The secondary argument is read as the light's matrix without a null check, so the caller has
    // to supply one even when there is no camera.
    s_CasterCalls->worldToLight = *static_cast<const Matrix4x4f*>(secondary);
}
// Registered with user data, which arrives as the first argument and becomes the label in the log.
// The log is shared with the trail callback, so it records the order between the types.
void OnLineCasters(void* userData, RendererCore* const*, int32_t count, const CameraCullData*, void*)
{
    s_CasterCalls->log.push_back(std::string(static_cast<const char*>(userData)) + " " + std::to_string(count));
}

// Casters of three types over two lists; trails and lines have callbacks, sprites none. Each
// type's casters arrive once, in list order, with the light's world-to-light matrix; the
// culling parameters are zeroed without a camera, and a copy of the camera's with one.
TEST(ShadowCasterTypeCallbacks, EachTypeHearsOfItsCastersInListOrderWithTheLightsMatrix)
{
    // Bare cores stand in for trails and lines: the engine's own callbacks of those types are out.
    test::WithoutEngineTypeCallbacks withoutEngineCallbacks;
    // A deque keeps its elements in place as it grows at the end. The nodes store pointers to the
    // cores, and a vector could move them on a later emplace_back.
    std::deque<test::TestRendererCore> cores;
    std::vector<RenderableSceneNode> nodes[kNodeSourceCount];
    const RendererType types[3] = {kRendererSprite, kRendererTrail, kRendererLine};
    // The types repeat every three nodes: in both lists 0 and 3 are sprites, 1 and 4 trails, 2 and
    // 5 lines.
    for (int source : {1, 3})
        for (int i = 0; i < 6; ++i)
        {
            cores.emplace_back(types[i % 3]);
            RenderableSceneNode node;
            node.renderer = &cores.back();
            nodes[source].push_back(node);
        }
    NodeSource sources[kNodeSourceCount];
    // Each source points into its vector's storage, so the node vectors must not grow after this.
    for (int i = 0; i < kNodeSourceCount; ++i)
        sources[i] = NodeSource{nullptr, nodes[i].data(), static_cast<int32_t>(nodes[i].size())};
    // List 1 keeps nodes 5, 1, 4 (line, trail, trail); list 3 keeps 2 and 1 (line, trail) and
    // an index past its nodes, which is skipped.
    int32_t kept1[] = {5, 1, 4};
    int32_t kept3[] = {2, 1, 99};
    SceneCullOutput output;
    // Holds a pointer to the index array, not a copy made here, so the arrays stay in scope for
    // both invocations.
    output.lists[1] = VisibleIndexList{kept1, 3, 3};
    output.lists[3] = VisibleIndexList{kept3, 3, 3};
    LightRenderData* light = LightRenderData::Create(kMemTempAlloc);
    // The three different values, one negative, come back from column 3 of the matrix, which shows
    // that the light's own matrix was handed over and not an identity.
    light->worldToLocal.SetTranslate(Vector3f(1.0f, -2.0f, 3.0f));

    CasterCallbackCalls calls;
    s_CasterCalls = &calls;
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.renderEvents[kRendererTrail].Register(&OnTrailCasters);
    callbacks.renderEvents[kRendererLine].Register(&OnLineCasters, const_cast<char*>("lines"));
    InvokeShadowCasterTypeCallbacks(output, sources, *light, nullptr);
    // Unregistered before the checks, since the callback list is global and the record is a local;
    // the line callback is removed with the user data it was registered with.
    callbacks.renderEvents[kRendererTrail].Unregister(&OnTrailCasters);
    callbacks.renderEvents[kRendererLine].Unregister(&OnLineCasters, const_cast<char*>("lines"));
    s_CasterCalls = nullptr;

    // Six indices are kept and 99 is dropped. Trails are nodes 1 and 4 of list 1 and node 1 of
    // list 3; lines are node 5 of list 1 and node 2 of list 3. Line node 5 is kept first, yet the
    // trails are reported first, so the order follows the type.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"trails 3", "lines 2"})) << "types in order 0 to 11, sprites unheard";
    // List 1 comes before list 3, and within a list the order of the kept indices holds.
    const std::vector<RendererCore*> trails = {nodes[1][1].renderer, nodes[1][4].renderer, nodes[3][1].renderer};
    EXPECT_EQ(calls.trails, trails);
    EXPECT_EQ(calls.cameraID, 0) << "no camera";
    EXPECT_EQ(calls.parameters, std::vector<uint8_t>(64, 0)) << "the culling record is zeroed";
    EXPECT_EQ(calls.worldToLight.Get(0, 3), 1.0f);
    EXPECT_EQ(calls.worldToLight.Get(1, 3), -2.0f);
    EXPECT_EQ(calls.worldToLight.Get(2, 3), 3.0f);

    // The second pass reuses the same casters and changes only the camera, with values that differ
    // from the zeroed record.
    ScriptableCullingParameters camera;
    camera.cameraInstanceID = 77;
    camera.fieldOfView = 42.0f;
    CasterCallbackCalls withCamera;
    s_CasterCalls = &withCamera;
    callbacks.renderEvents[kRendererTrail].Register(&OnTrailCasters);
    InvokeShadowCasterTypeCallbacks(output, sources, *light, &camera);
    callbacks.renderEvents[kRendererTrail].Unregister(&OnTrailCasters);
    s_CasterCalls = nullptr;
    EXPECT_EQ(withCamera.cameraID, 77);
    // Fatal, because an empty record would make the copy below read out of bounds.
    ASSERT_EQ(withCamera.parameters.size(), 64u);
    float fieldOfView = 0.0f;
    // Copied out by offset because the bytes sit in a plain byte vector, which is not an object of
    // the parameter type.
    std::memcpy(&fieldOfView, withCamera.parameters.data() + offsetof(ScriptableCullingParameters, fieldOfView), sizeof(float));
    EXPECT_EQ(fieldOfView, 42.0f) << "the camera's record is handed on";
    light->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
