// Drawing a directional light's shadow map on the pass-test device, without casters: the
// "morix_LightShadowBias" each cascade is drawn with, read by a light-event function at the
// cascade's before-pass event. The depth bias is minus the shadow bias times element (2, 2)
// of the device's projection, so that it pushes casters away from the light whatever the
// device's depth conventions; the normal bias is scaled by the larger texel side. Expected
// values are worked out here from an orthographic projection written by hand.
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/BuiltinShaderParamValues.h"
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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
