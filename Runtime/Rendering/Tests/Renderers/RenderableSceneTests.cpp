// The renderable scene's arrays under the renderers' adds and removals: changes while the scene
// is iterated are queued (one pending entry per renderer, one deferred removal per node, the
// node flagged), pending entries are forgotten by name, and previous matrices are reset only
// for renderers whose sync frame matches.
#include "Runtime/Rendering/Renderers/RenderableScene.h"

#include <gtest/gtest.h>

#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using RenderableSceneTest = test::RendererTestWorld;

TEST_F(RenderableSceneTest, ChangesWhileIteratingAreQueued)
{
    MeshRenderer& kept = MakeRenderer("kept");
    MeshRenderer& late = MakeRenderer("late");
    late.SetEnabled(false);
    Scene().SetIterating(true);
    // Two adds of one renderer share one pending entry.
    late.SetEnabled(true);
    late.SetEnabled(false);
    late.SetEnabled(true);
    ASSERT_EQ(Scene().GetPendingRenderers().size(), 1u);
    EXPECT_EQ(Scene().GetPendingRenderers()[0].add, 1);
    EXPECT_EQ(late.GetSceneHandle(), -1);
    // A removal only flags the node and queues its index, once.
    const int32_t handle = kept.GetSceneHandle();
    EXPECT_EQ(Scene().RemoveNode(handle), static_cast<RendererCore*>(&kept));
    EXPECT_EQ(Scene().RemoveNode(handle), static_cast<RendererCore*>(&kept));
    EXPECT_TRUE(Scene().GetNode(handle).IsRemovalPending());
    ASSERT_EQ(Scene().GetDeferredRemovals().size(), 1u);
    EXPECT_EQ(Scene().GetDeferredRemovals()[0], handle);
    EXPECT_EQ(Scene().GetNodeCount(), 1);
    Scene().SetIterating(false);
    // Forgetting names the renderer: its entry is cleared, the queue keeps its place.
    Scene().ForgetPendingRenderer(&late);
    EXPECT_EQ(Scene().GetPendingRenderers()[0].renderer, nullptr);
    Scene().GetNode(handle).SetFlagBits(kSceneNodeRemovalPending, false);
    Scene().GetDeferredRemovals().clear();
}

TEST_F(RenderableSceneTest, AnAddForARendererWhoseNodeAwaitsDeletionIsNotFlagged)
{
    MeshRenderer& renderer = MakeRenderer();
    Scene().SetIterating(true);
    renderer.SetEnabled(false);
    ASSERT_TRUE(Scene().GetNode(0).IsRemovalPending());
    renderer.SetEnabled(true);
    ASSERT_EQ(Scene().GetPendingRenderers().size(), 1u);
    EXPECT_EQ(Scene().GetPendingRenderers()[0].add, 0);
    Scene().SetIterating(false);
    // The test removes the queued node itself; applying pending changes is not its subject.
    Scene().GetNode(0).SetFlagBits(kSceneNodeRemovalPending, false);
    Scene().GetDeferredRemovals().clear();
    Scene().GetPendingRenderers().clear();
    Scene().RemoveNode(0);
}

TEST_F(RenderableSceneTest, PreviousMatricesResetOnlyForTheGivenSyncFrame)
{
    MeshRenderer& still = MakeRenderer("still");
    MeshRenderer& moved = MakeRenderer("moved");
    for (MeshRenderer* renderer : {&still, &moved})
    {
        renderer->GetRenderData().worldMatrix.SetIdentity();
        renderer->GetRenderData().previousWorldMatrix.SetIdentity();
        renderer->GetRenderData().previousWorldMatrix.Get(0, 3) = 5.0f;
    }
    still.SetSyncFrame(3);
    moved.SetSyncFrame(4);
    Scene().UpdatePreviousTransforms(3);
    EXPECT_EQ(still.GetRenderData().previousWorldMatrix.Get(0, 3), 0.0f);
    EXPECT_EQ(moved.GetRenderData().previousWorldMatrix.Get(0, 3), 5.0f);
}

TEST_F(RenderableSceneTest, NewNodesTakeTheirDefaults)
{
    const int32_t index = Scene().AddNode(nullptr, 4);
    const RenderableSceneNode& node = Scene().GetNode(index);
    EXPECT_EQ(node.sceneCullingMask, 0x8000000000000000ull);
    EXPECT_EQ(node.renderer, nullptr);
    EXPECT_EQ(node.layer, 4);
    EXPECT_EQ(node.occlusionIndex, -1);
    EXPECT_EQ(node.dynamicOccludee, 1);
    EXPECT_EQ(node.lodWord, 0u);
    EXPECT_EQ(Scene().GetVisibility()[static_cast<size_t>(index)], 0);
    EXPECT_EQ(Scene().RemoveNode(index), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
