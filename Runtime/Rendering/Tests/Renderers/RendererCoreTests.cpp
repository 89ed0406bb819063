// Which renderer cores are the render-side part of a Renderer component: the types of the
// component classes only. A core left at the constructor's type 0 is drawn like any
// intermediate one and never taken for a Renderer, whose fields lie outside it.
#include "Runtime/Rendering/Renderers/RendererCore.h"

#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(RendererCore, OnlyTheComponentTypesAreEnclosedByARenderer)
{
    const struct
    {
        RendererType type;
        bool enclosed;
    } cases[] = {
        {kRendererTypeNone, false}, {kRendererMesh, true},       {kRendererSkinnedMesh, true},
        {kRendererSprite, true},    {kRendererTilemap, true},    {kRendererLegacyParticles, true},
        {kRendererTrail, true},     {kRendererLine, true},       {kRendererParticleSystem, true},
        {kRendererBillboard, true}, {kRendererSpriteMask, true}, {kRendererIntermediate, false},
    };
    for (const auto& c : cases)
    {
        const RendererCore core(c.type);
        EXPECT_EQ(core.IsEnclosedByRenderer(), c.enclosed) << "type " << int(c.type);
        if (!c.enclosed)
        {
            EXPECT_EQ(Renderer::FromCore(&core), nullptr) << "type " << int(c.type);
        }
    }
    EXPECT_FALSE(RendererCore().IsEnclosedByRenderer()) << "the constructor's default type";
}

using RendererCoreNodeTest = test::RendererTestWorld;

// A node built from a bare core at type 0 names no renderer object and no LOD group; read
// through a Renderer, the core's neighbours in memory would be taken for the component's fields.
TEST_F(RendererCoreNodeTest, ANodeOfACoreAtTypeZeroNamesNoRenderer)
{
    auto core = std::make_unique<RendererCore>();
    RenderNode node;
    node.lodMask = 0x5A;
    RenderNode::InitFromRenderer(*core, node, 0.0f);
    EXPECT_EQ(node.rendererInstanceID, 0);
    EXPECT_EQ(node.lodMask, 0u);
    EXPECT_EQ(node.renderer, core.get());

    MeshRenderer& renderer = MakeRenderer();
    RendererCore& enclosed = renderer;
    EXPECT_EQ(Renderer::FromCore(&enclosed), &renderer);
    RenderNode::InitFromRenderer(enclosed, node, 0.0f);
    EXPECT_EQ(node.rendererInstanceID, renderer.GetInstanceID());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
