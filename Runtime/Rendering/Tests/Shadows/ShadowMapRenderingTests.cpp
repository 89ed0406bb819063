// Drawing a directional light's shadow map on the pass-test device, without casters: the
// "morix_LightShadowBias" each cascade is drawn with, read by a light-event function at the
// cascade's before-pass event. The depth bias is minus the shadow bias times element (2, 2)
// of the device's projection, so that it pushes casters away from the light whatever the
// device's depth conventions; the normal bias is scaled by the larger texel side. Expected
// values are worked out here from an orthographic projection written by hand.
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct BiasAtPass
{
    int32_t passMask;
    Vector4f bias;
};
std::vector<BiasAtPass>* s_BiasAtPass = nullptr;

void RecordBiasAtPass(const LightRenderData&, int32_t event, int32_t passMask, ShaderPassContext&)
{
    if (event != kLightEventBeforeShadowMapPass)
        return;
    int32_t index = -1;
    FindBuiltinVectorParam("morix_LightShadowBias", &index);
    s_BiasAtPass->push_back({passMask, CurrentGfxDevice()->GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(index))});
}

// An orthographic projection from near 0.5 to far 20.5 in OpenGL form: its depth row maps
// -0.5 to -1 and -20.5 to 1, so element (2, 2) is -2 / 20 = -0.1.
Matrix4x4f Orthographic()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 0.1f;
    m.Get(1, 1) = 0.1f;
    m.Get(2, 2) = -0.1f;
    m.Get(2, 3) = -1.05f;
    return m;
}

TEST(DirectionalShadowBias, PushesAwayFromTheLightUnderEveryDepthConvention)
{
    const struct
    {
        const char* what;
        bool openGLConventions;
        bool reversedZ;
        int32_t shadowType;
        bool softSampling;
        int32_t qualityShadows;
        // -0.05 x the device's element (2, 2), and 0.4 (x 3.65 when soft) x 0.03.
        Vector4f expected;
    } cases[] = {
        // Device element (2, 2): -0.1 as given.
        {"OpenGL depth", true, false, 1, false, 2, Vector4f(0.005f, 1.0f, 0.012f, 0.0f)},
        // The depth row negated: 0.1.
        {"OpenGL depth, reversed", true, true, 1, false, 2, Vector4f(-0.005f, 1.0f, 0.012f, 0.0f)},
        // Remapped to 0 .. 1: 0.5 x -0.1 + 0.5 x 0 = -0.05.
        {"depth 0 to 1", false, false, 1, false, 2, Vector4f(0.0025f, 1.0f, 0.012f, 0.0f)},
        // Reversed: -0.5 x -0.1 = 0.05.
        {"depth 1 to 0", false, true, 1, false, 2, Vector4f(-0.0025f, 1.0f, 0.012f, 0.0f)},
        {"soft, with soft sampling and all shadows", true, false, 2, true, 2, Vector4f(0.005f, 1.0f, 0.0438f, 0.0f)},
        {"soft, hard shadows only", true, false, 2, true, 1, Vector4f(0.005f, 1.0f, 0.012f, 0.0f)},
        {"soft, without soft sampling", true, false, 2, false, 2, Vector4f(0.005f, 1.0f, 0.012f, 0.0f)},
    };

    const bool ownsPool = TempRenderTexturePool::Instance() == nullptr;
    if (ownsPool)
        TempRenderTexturePool::CreateInstance();
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const GraphicsCapabilities savedCaps = caps;
    caps.supportsRenderTextureFormat[kShadowFormatDepth] = true;
    test::PassTestDevice device;
    SetMainGfxDevice(&device);
    SetBackendGfxDevice(&device);
    std::vector<BiasAtPass> recorded;
    s_BiasAtPass = &recorded;
    SetShadowLightEventFunction(&RecordBiasAtPass);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        caps.usesOpenGLTextureCoords = c.openGLConventions;
        caps.usesReverseZ = c.reversedZ;
        caps.shaderCaps = c.softSampling ? (savedCaps.shaderCaps | kShaderRequireSoftShadowSampling)
                                         : (savedCaps.shaderCaps & ~uint32_t(kShaderRequireSoftShadowSampling));
        LightRenderData* light = LightRenderData::Create(kMemTempAlloc);
        light->type = LightType::Directional;
        auto job = std::make_unique<ShadowMapJob>(*light);
        light->Release();
        job->lightType = LightType::Directional;
        job->width = job->height = job->tileWidth = job->tileHeight = 64;
        job->renderTextureFormat = kShadowFormatDepth;
        job->shadowType = c.shadowType;
        job->shadowBias = 0.05f;
        job->shadowNormalBias = 0.4f;
        job->tierCascades = true;
        job->qualityShadows = c.qualityShadows;
        job->qualityShadowDistance = 40.0f;
        job->producedCascades = 1;
        job->cascadeCount = 1;
        job->cascades[0].valid = true;
        job->cascades[0].projection = Orthographic();
        job->cascades[0].view.SetIdentity();
        job->cascades[0].texelWidth = 0.02f;
        job->cascades[0].texelHeight = 0.03f;

        recorded.clear();
        ShaderPassContext context(kMemTempAlloc);
        RenderTexture* map = RenderShadowMap(*job, context, kActivateNone);
        ASSERT_NE(map, nullptr);
        ReleaseShadowMapTexture(map);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].passMask, 0x40);
        const Vector4f& bias = recorded[0].bias;
        EXPECT_FLOAT_EQ(bias.x, c.expected.x);
        EXPECT_EQ(bias.y, c.expected.y);
        EXPECT_FLOAT_EQ(bias.z, c.expected.z);
        EXPECT_EQ(bias.w, c.expected.w);
    }

    SetShadowLightEventFunction(nullptr);
    s_BiasAtPass = nullptr;
    SetBackendGfxDevice(nullptr);
    SetMainGfxDevice(nullptr);
    caps = savedCaps;
    if (ownsPool)
        TempRenderTexturePool::Destroy();
}

// What a local light's caster pass is drawn with: its mask, bias, view and device projection.
struct LocalPass
{
    int32_t passMask;
    Vector4f bias;
    Matrix4x4f view;
    Matrix4x4f deviceProjection;
};
std::vector<LocalPass>* s_LocalPasses = nullptr;

void RecordLocalPass(const LightRenderData&, int32_t event, int32_t passMask, ShaderPassContext&)
{
    if (event != kLightEventBeforeShadowMapPass)
        return;
    GfxDevice& device = *CurrentGfxDevice();
    int32_t index = -1;
    FindBuiltinVectorParam("morix_LightShadowBias", &index);
    s_LocalPasses->push_back({passMask, device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(index)),
                              device.GetViewMatrix(), device.GetDeviceProjectionMatrix()});
}

// Point and spot lights' caster passes on the pass-test device under each depth convention: a
// caster point two units from the light, moved as the caster program moves it (clip z gains
// "morix_LightShadowBias".x over clip w, held to -1 .. 1), lands farther from the light in the
// device's depth (a greater depth, or a smaller one where depth is reversed), so that lit
// surfaces do not shadow themselves. A bias of the wrong sign pulls the caster toward the light.
TEST(LocalShadowBias, PushesCastersAwayFromTheLightUnderEveryDepthConvention)
{
    const struct
    {
        const char* what;
        GfxDeviceRenderer renderer;
        bool openGLConventions;
        bool reversedZ;
    } conventions[] = {
        {"OpenGL: depth -1 to 1", GfxDeviceRenderer::OpenGLCore, true, false},
        {"Vulkan: depth 1 to 0, rows from the top", GfxDeviceRenderer::Vulkan, false, true},
        {"depth 0 to 1", GfxDeviceRenderer::Vulkan, false, false},
    };
    const Vector3f lightPosition(1.0f, 2.0f, 3.0f);

    const bool ownsPool = TempRenderTexturePool::Instance() == nullptr;
    if (ownsPool)
        TempRenderTexturePool::CreateInstance();
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const GraphicsCapabilities savedCaps = caps;
    caps.supportsRenderTextureFormat[kShadowFormatDepth] = true;
    caps.supportsRenderTextureFormat[kShadowFormatRFloatCube] = true;
    caps.hasRenderToCubemap = true;
    std::vector<LocalPass> recorded;
    s_LocalPasses = &recorded;
    SetShadowLightEventFunction(&RecordLocalPass);

    for (const auto& c : conventions)
        for (LightType type : {LightType::Point, LightType::Spot})
        {
            SCOPED_TRACE(std::string(c.what) + (type == LightType::Point ? ", point" : ", spot"));
            caps.usesOpenGLTextureCoords = c.openGLConventions;
            caps.usesReverseZ = c.reversedZ;
            test::PassTestDevice device(c.renderer);
            SetMainGfxDevice(&device);
            SetBackendGfxDevice(&device);

            LightRenderData* light = LightRenderData::Create(kMemTempAlloc);
            light->type = type;
            auto job = std::make_unique<ShadowMapJob>(*light);
            light->Release();
            job->lightType = type;
            job->reversedDepth = c.reversedZ;
            job->width = job->height = 64;
            job->position = lightPosition;
            job->range = 10.0f;
            job->shadowNearPlane = 0.1f;
            job->shadowBias = 0.05f;
            // Where the light looks: the cube's six faces, or the spot's -z (its view flips z).
            std::vector<Vector3f> directions;
            if (type == LightType::Point)
            {
                job->cube = true;
                job->renderTextureFormat = kShadowFormatRFloatCube;
                for (int32_t face = 0; face < kShadowCubeFaceCount; ++face)
                {
                    CalculatePointShadowFace(face, lightPosition, 0.1f, 10.1f, job->faceViews[face], job->faceProjections[face],
                                             job->faceDirections[face]);
                    directions.push_back(job->faceDirections[face]);
                }
            }
            else
            {
                job->renderTextureFormat = kShadowFormatDepth;
                Matrix4x4f translate;
                translate.SetTranslate(-lightPosition);
                Matrix4x4f flip;
                flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
                job->spotWorldToLight = flip * translate;
                job->spotProjection.SetPerspectiveCotan(2.0f, 0.1f, 10.0f);
                directions.push_back(Vector3f(0.0f, 0.0f, 1.0f));
            }

            recorded.clear();
            ShaderPassContext context(kMemTempAlloc);
            RenderTexture* map = RenderShadowMap(*job, context, kActivateNone);
            ASSERT_NE(map, nullptr);
            ReleaseShadowMapTexture(map);
            ASSERT_EQ(recorded.size(), directions.size());
            for (size_t i = 0; i < recorded.size(); ++i)
            {
                const LocalPass& pass = recorded[i];
                const Vector3f caster = lightPosition + directions[i] * 2.0f;
                const Vector4f clip = pass.deviceProjection * (pass.view * Vector4f(caster.x, caster.y, caster.z, 1.0f));
                ASSERT_GT(clip.w, 0.0f) << "pass " << i;
                const float depth = clip.z / clip.w;
                const float moved = (clip.z + std::clamp(pass.bias.x / clip.w, -1.0f, 1.0f)) / clip.w;
                if (c.reversedZ)
                    EXPECT_LT(moved, depth) << "pass " << i;
                else
                    EXPECT_GT(moved, depth) << "pass " << i;
                EXPECT_EQ(pass.bias.y, 0.0f);
                EXPECT_EQ(pass.bias.z, 0.0f);
            }
            SetBackendGfxDevice(nullptr);
            SetMainGfxDevice(nullptr);
        }

    SetShadowLightEventFunction(nullptr);
    s_LocalPasses = nullptr;
    caps = savedCaps;
    if (ownsPool)
        TempRenderTexturePool::Destroy();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
