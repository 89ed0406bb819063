// The deferred depth routines without a GL device: which device kinds resolve depth, which
// leftovers reach the depth texture (all of them for a camera that asks for depth, else only
// the shadow receivers that have a caster pass) and what a missing combine shader gives.
#include "Runtime/Rendering/BuiltinLoop/DeferredDepthTextures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopPassTestFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(DeferredDepth, OnlyTheCoreES3AndVulkanDevicesResolveDepth)
{
    const std::pair<GfxDeviceRenderer, bool> cases[] = {
        {GfxDeviceRenderer::OpenGLCore, true}, {GfxDeviceRenderer::OpenGLES3x, true}, {GfxDeviceRenderer::OpenGLES20, false},
        {GfxDeviceRenderer::Null, false},      {GfxDeviceRenderer::Vulkan, true},
    };
    for (const auto& [kind, resolves] : cases)
    {
        test::PassTestDevice device(kind);
        EXPECT_EQ(DeviceResolvesDeferredDepth(device), resolves) << static_cast<int>(kind);
        // Without the camera's temporaries nothing is made either way, and the output stays.
        BuiltinLoopCamera camera;
        DeferredDepthOutput output;
        EXPECT_FALSE(ResolveDeferredDepth(device, camera, 2, output));
        EXPECT_EQ(output.texture, nullptr);
        EXPECT_FALSE(output.separate);
    }
}

class DeferredDepthLeftoversTest : public test::LoopPassTest
{
protected:
    void SetUp() override
    {
        test::LoopPassTest::SetUp();
        caster = scene->MakeMaterial(scene->MakeShader({test::LoopTestScene::MakeSubShader({"ShadowCaster", "ForwardBase"})}), 2);
        noCaster = scene->MakeMaterial(scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})}), 4);
    }

    // A leftover item of a new node with one material slot.
    void AddLeftover(SharedMaterialData* material, bool receivesShadows)
    {
        LoopDrawItem& item = leftovers.emplace_back();
        item.nodeIndex = static_cast<uint32_t>(cullData->mainQueue.GetNodeCount());
        item.shader = material->shader;
        item.renderQueue = 2000;
        AddNode({material}, -3.0f).renderData.SetReceiveShadows(receivesShadows);
    }

    SharedMaterialData* caster = nullptr;
    SharedMaterialData* noCaster = nullptr;
    dynamic_array<LoopDrawItem> leftovers{kMemTempAlloc};
    ShaderPassContext context{kMemTempAlloc};
};

TEST_F(DeferredDepthLeftoversTest, WithoutTheDepthModeOnlyShadowReceivingCastersAreDrawn)
{
    AddLeftover(caster, true);   // 0: drawn either way
    AddLeftover(caster, false);  // 1: not a receiver
    AddLeftover(noCaster, true); // 2: no caster pass: never in a depth pass
    AddLeftover(caster, true);   // 3

    dynamic_array<LoopDrawItem> receivers(kMemTempAlloc);
    FilterShadowReceivingCasters(*state, leftovers, receivers);
    std::vector<uint32_t> kept;
    for (const LoopDrawItem& item : receivers)
        kept.push_back(item.nodeIndex);
    EXPECT_EQ(kept, (std::vector<uint32_t>{0, 3}));

    EXPECT_EQ(RenderLeftoversIntoDepthTexture(*state, leftovers, nullptr, nullptr, false, context), 1);
    EXPECT_EQ(draws, (std::vector<std::string>{"0/0", "3/0"}));
    draws.clear();
    EXPECT_EQ(RenderLeftoversIntoDepthTexture(*state, leftovers, nullptr, nullptr, true, context), 1);
    EXPECT_EQ(draws, (std::vector<std::string>{"0/0", "1/0", "3/0"})) << "the depth mode draws every caster";
}

TEST_F(DeferredDepthLeftoversTest, LeftoversThatReceiveNoShadowsCauseNoDepthDraw)
{
    AddLeftover(caster, false);
    AddLeftover(noCaster, true);
    EXPECT_EQ(RenderLeftoversIntoDepthTexture(*state, leftovers, nullptr, nullptr, false, context), 0);
    EXPECT_TRUE(draws.empty());
    dynamic_array<LoopDrawItem> none(kMemTempAlloc);
    EXPECT_EQ(RenderLeftoversIntoDepthTexture(*state, none, nullptr, nullptr, true, context), 0);
}

TEST(DeferredDepth, WithoutTheCombineShaderThereIsNoDepthNormalsTexture)
{
    test::PassTestDevice device;
    BuiltinLoopCamera camera;
    ShaderPassContext context(kMemTempAlloc);
    EXPECT_EQ(GetCombineDepthNormalsMaterial(), nullptr);
    EXPECT_EQ(CombineDepthNormals(device, camera, context), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
