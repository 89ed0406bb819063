// Drawing one batch of shadow casters on the pass-test device: the normal bias each caster is
// drawn with, read from "morix_LightShadowBias" as its draw callback runs. Legacy particle,
// trail, line and particle-system casters (renderer types 5 to 8) draw without it; every
// other type draws with the bias as set, also right after one of those, and the value as set
// is back once the batch is done.
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct DrawnCaster
{
    uint32_t rendererType;
    Vector4f bias;
};
std::vector<DrawnCaster>* s_Drawn = nullptr;

BuiltinShaderVector LightShadowBias()
{
    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam("morix_LightShadowBias", &index));
    return static_cast<BuiltinShaderVector>(index);
}

void RecordCaster(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t)
{
    s_Drawn->push_back(
        {queue.GetNode(nodeIndex).renderData.GetRendererType(), CurrentGfxDevice()->GetBuiltinParamValues().GetVector(LightShadowBias())});
}

class ShadowCasterDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.vertexInputMask = 0x7;
        SetMainGfxDevice(&device);
        s_Drawn = &drawn;
        light = LightRenderData::Create(kMemTempAlloc);
        light->type = LightType::Spot;
        job = std::make_unique<ShadowMapJob>(*light);
        job->lightType = LightType::Spot;
        Shader* shader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ShadowCaster"})});
        material = scene.MakeMaterial(shader, 1);
        casterShader = shader;
    }
    void TearDown() override
    {
        job.reset();
        light->Release();
        s_Drawn = nullptr;
        SetMainGfxDevice(nullptr);
    }

    // One caster of the type and one pass; the pass's sub-mesh index orders the draws.
    void AddCaster(uint32_t rendererType)
    {
        RenderNode node;
        node.renderData.flags[0] = static_cast<uint8_t>(rendererType);
        node.renderData.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        node.drawCallback = RecordCaster;
        job->queue.GetNodes().push_back(node);
        ShadowCasterPass& pass = job->passes.emplace_back();
        pass.subMeshIndex = static_cast<int32_t>(job->passes.size()) - 1;
        pass.shader = casterShader;
        pass.material = material;
        ShadowCaster& caster = job->casters.emplace_back();
        caster.bounds = &job->queue.GetNodes().back().renderData.worldAABB;
        caster.nodeIndex = static_cast<uint32_t>(job->queue.GetNodeCount() - 1);
        caster.firstPass = job->passes.size() - 1;
        caster.endPass = job->passes.size();
    }

    test::PassTestDevice device;
    test::LoopTestScene scene;
    SharedMaterialData* material = nullptr;
    Shader* casterShader = nullptr;
    LightRenderData* light = nullptr;
    std::unique_ptr<ShadowMapJob> job;
    std::vector<DrawnCaster> drawn;
};

TEST_F(ShadowCasterDrawingTest, ParticleTrailAndLineCastersDrawWithoutTheNormalBias)
{
    const Vector4f asSet(0.01f, 1.0f, 0.4f, 0.0f);
    device.GetBuiltinParamValues().GetWritableVector(LightShadowBias()) = asSet;
    // Every type, and a mesh right after each of the four without the normal bias.
    const uint32_t order[] = {1, 5, 1, 6, 1, 7, 1, 8, 1, 0, 2, 3, 4, 7, 8, 9, 10, 11};
    for (uint32_t type : order)
        AddCaster(type);
    ShaderPassContext context(kMemTempAlloc);
    DrawShadowCasters(0, *job, context, job->casters.data(), static_cast<int32_t>(job->casters.size()), false, nullptr);

    ASSERT_EQ(drawn.size(), std::size(order));
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "draw " << i << ", renderer type " << order[i]);
        EXPECT_EQ(drawn[i].rendererType, order[i]);
        const bool withoutNormalBias = order[i] >= 5 && order[i] <= 8;
        EXPECT_EQ(drawn[i].bias.x, asSet.x);
        EXPECT_EQ(drawn[i].bias.y, asSet.y);
        EXPECT_EQ(drawn[i].bias.z, withoutNormalBias ? 0.0f : asSet.z);
        EXPECT_EQ(drawn[i].bias.w, asSet.w);
    }
    const Vector4f after = device.GetBuiltinParamValues().GetVector(LightShadowBias());
    EXPECT_EQ(after.z, asSet.z) << "the bias as set after the batch";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
