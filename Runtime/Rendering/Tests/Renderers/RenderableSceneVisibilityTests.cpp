// The renderable scene's node arrays (removal at the end, by swap, of static nodes under
// occlusion data), the changes it queues while iterated, and the visibility passes over
// cameras, shadow-caster lists and frames.
#include "Runtime/Rendering/Renderers/RenderableScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "Runtime/Rendering/Tests/Fixtures/CullingTestScene.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::CountingRendererCore;
using test::FakeOcclusionRuntime;

// A scene of its own, beside the process's one.
struct SceneWithRenderers
{
    // The vector of cores gets its full size before any node is added and is not resized
    // afterwards, so the addresses handed to AddNode stay valid. Adding them in order puts
    // cores[i] at node i, which the index checks below rely on.
    explicit SceneWithRenderers(int count) : cores(static_cast<size_t>(count))
    {
        for (CountingRendererCore& core : cores)
            scene.AddNode(&core, 0);
    }
    // Lists the renderers in node order, so that comparing with addresses in cores shows which
    // node a removal moved and where to.
    std::vector<RendererCore*> Renderers() const
    {
        std::vector<RendererCore*> renderers;
        for (const RenderableSceneNode& node : scene.GetNodes())
            renderers.push_back(node.renderer);
        return renderers;
    }
    // Declared before the scene, so the cores are destroyed after it and the nodes' renderer
    // pointers outlast the scene.
    std::vector<CountingRendererCore> cores;
    RenderableScene scene;
};

// One camera's output: static and dynamic indices.
struct CameraOutput
{
    // The lists in output point into the two vectors of this object, so it has to live until
    // MarkVisible returns. A temporary in the call's argument does, as it lasts to the end of the
    // full expression.
    CameraOutput(std::vector<int32_t> staticIndices, std::vector<int32_t> dynamicIndices)
        : staticList(std::move(staticIndices)), dynamicList(std::move(dynamicIndices))
    {
        output.lists[0] = VisibleIndexList{staticList.data(), static_cast<int32_t>(staticList.size()), static_cast<int32_t>(staticList.size())};
        output.lists[1] =
            VisibleIndexList{dynamicList.data(), static_cast<int32_t>(dynamicList.size()), static_cast<int32_t>(dynamicList.size())};
    }
    std::vector<int32_t> staticList;
    std::vector<int32_t> dynamicList;
    SceneCullOutput output;
};

TEST(RenderableScene, NewNodesTakeTheirDefaults)
{
    SceneWithRenderers world(1);
    // One core is already at index 0, so the node without a renderer gets handle 1: a handle is
    // the node's index in the arrays.
    const int32_t placeholder = world.scene.AddNode(nullptr, 7);
    EXPECT_EQ(placeholder, 1);
    const RenderableSceneNode& node = world.scene.GetNode(placeholder);
    EXPECT_EQ(node.sceneCullingMask, 0x8000000000000000ull);
    EXPECT_EQ(node.renderer, nullptr);
    EXPECT_EQ(node.layer, 7);
    EXPECT_EQ(node.occlusionIndex, -1);
    EXPECT_EQ(node.lodDataSetIndex, 0);
    EXPECT_EQ(node.dynamicOccludee, 1);
    EXPECT_EQ(node.lodMask, 0);
    EXPECT_EQ(node.lodWord, 0u);
    EXPECT_EQ(world.scene.GetVisibility()[1], 0);
    EXPECT_EQ(world.scene.GetBounds().size(), 2u);
}

TEST(RenderableScene, RemovingTheLastNodeMovesNothing)
{
    SceneWithRenderers world(3);
    world.scene.GetVisibility()[1] = kSceneNodeVisibleLastFrame;
    EXPECT_EQ(world.scene.RemoveNode(2), &world.cores[2]);
    EXPECT_EQ(world.Renderers(), (std::vector<RendererCore*>{&world.cores[0], &world.cores[1]}));
    EXPECT_EQ(world.scene.GetVisibility()[1], kSceneNodeVisibleLastFrame);
}

TEST(RenderableScene, RemovingADynamicNodeMovesTheLastIntoItsSlot)
{
    SceneWithRenderers world(4);
    // Marks the last node's bounds and visibility byte, so the checks at slot 1 show that the
    // parallel arrays move together with the node array.
    world.scene.GetBounds()[3] = AABB(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    world.scene.GetVisibility()[3] = kSceneNodeVisibleLastFrame;
    EXPECT_EQ(world.scene.RemoveNode(1), &world.cores[1]);
    EXPECT_EQ(world.Renderers(), (std::vector<RendererCore*>{&world.cores[0], &world.cores[3], &world.cores[2]}));
    EXPECT_EQ(world.scene.GetBounds()[1].m_Center.x, 3.0f);
    EXPECT_EQ(world.scene.GetVisibility()[1], kSceneNodeVisibleLastFrame);
}

TEST(RenderableScene, StaticNodesUnderOcclusionDataLeavePlaceholders)
{
    FakeOcclusionRuntime runtime;
    // The static count splits the array: nodes 0 and 1 become static, nodes 2 and 3 dynamic.
    runtime.staticCount = 2;
    SceneWithRenderers world(4);
    world.scene.SetOcclusionData(runtime.Data());
    ASSERT_EQ(world.scene.GetStaticCount(), 2);
    EXPECT_EQ(world.scene.GetDynamicCount(), 2);
    world.scene.GetVisibility()[0] = kSceneNodeVisibleLastFrame;

    // A static node is emptied in place instead of being replaced by the last one: the count stays
    // 4, the renderer becomes null and the visibility mark is cleared. Node 1 therefore keeps its
    // index.
    EXPECT_EQ(world.scene.RemoveNode(0), &world.cores[0]);
    EXPECT_EQ(world.scene.GetNodeCount(), 4);
    EXPECT_EQ(world.scene.GetNode(0).renderer, nullptr);
    EXPECT_EQ(world.scene.GetVisibility()[0], 0);

    NodeSource sources[kNodeSourceCount];
    world.scene.GetNodeSources(sources);
    // The placeholder still counts as static, so the static source holds 2 nodes and the dynamic
    // one starts at index 2.
    EXPECT_EQ(sources[0].count, 2);
    EXPECT_EQ(sources[1].count, 2);
    EXPECT_EQ(sources[1].nodes, world.scene.GetNodes().data() + 2);

    // Without the data the placeholders go and every node is dynamic.
    world.scene.DetachOcclusionData();
    EXPECT_EQ(world.scene.GetStaticCount(), 0);
    // Four nodes less the one placeholder leave three, and all of them have lost their occlusion
    // index.
    EXPECT_EQ(world.scene.GetNodeCount(), 3);
    for (const RenderableSceneNode& node : world.scene.GetNodes())
    {
        EXPECT_NE(node.renderer, nullptr);
        EXPECT_EQ(node.occlusionIndex, -1);
    }
}

TEST(RenderableScene, InvalidHandlesAreRefusedAndChangeNothing)
{
    SceneWithRenderers world(2);
    test::LogCapture log;
    // With two nodes the valid handles are 0 and 1; -1 and 2 are the nearest values outside on
    // either side.
    EXPECT_EQ(world.scene.RemoveNode(-1), nullptr);
    EXPECT_EQ(world.scene.RemoveNode(2), nullptr);
    int invalid = 0;
    for (const std::string& message : log.Messages())
        invalid += message.find("Invalid SceneHandle") != std::string::npos ? 1 : 0;
    EXPECT_EQ(invalid, 2);
    EXPECT_EQ(world.scene.GetNodeCount(), 2);
}

TEST(RenderableScene, RemovalsWhileIteratingAreDeferredAndAppliedHighestFirst)
{
    SceneWithRenderers world(6);
    world.scene.SetIterating(true);
    // While the iterating flag is set, RemoveNode only marks the node and lists its index. The
    // second request for node 1 adds no entry, so three calls leave two.
    world.scene.RemoveNode(1);
    world.scene.RemoveNode(4);
    world.scene.RemoveNode(1);
    EXPECT_EQ(world.scene.GetNodeCount(), 6);
    EXPECT_TRUE(world.scene.GetNode(1).IsRemovalPending());
    EXPECT_EQ(world.scene.GetDeferredRemovals().size(), 2u);
    // Nothing is applied while iterating.
    world.scene.ApplyPendingChanges();
    EXPECT_EQ(world.scene.GetNodeCount(), 6);
    world.scene.SetIterating(false);

    // Going from the highest index down, the node taken from the end is either the one being
    // removed or one that is not listed. With 1 and 5 listed, taking 1 first would move node 5
    // into slot 1 and leave the listed 5 beyond the end.
    world.scene.ApplyPendingChanges();
    // 4 goes first (5 moves into it), then 1 (5, the last again, moves into it).
    EXPECT_EQ(world.Renderers(),
              (std::vector<RendererCore*>{&world.cores[0], &world.cores[5], &world.cores[2], &world.cores[3]}));
    EXPECT_TRUE(world.scene.GetDeferredRemovals().empty());
    for (const RenderableSceneNode& node : world.scene.GetNodes())
        EXPECT_FALSE(node.IsRemovalPending());
}

// A removal after the iteration ended but before its removals were applied (a camera's
// rendering) must not move the listed last node into another slot.
TEST(RenderableScene, ARemovalBeforeTheDeferredOnesAreAppliedWaitsForThem)
{
    SceneWithRenderers world(4);
    world.scene.SetIterating(true);
    world.scene.RemoveNode(3);
    world.scene.SetIterating(false);
    test::LogCapture log;
    // Done at once, this would move node 3 into slot 0 and leave a listed handle 3 in an array of
    // three. Instead it joins the list: 3 goes first, then 0, whose slot takes node 2. The empty
    // log shows that no handle had become invalid.
    world.scene.RemoveNode(0);
    EXPECT_EQ(world.scene.GetNodeCount(), 4);
    world.scene.ApplyPendingChanges();
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(world.Renderers(), (std::vector<RendererCore*>{&world.cores[2], &world.cores[1]}));
    // With nothing listed, removal is at once again.
    world.scene.RemoveNode(0);
    EXPECT_EQ(world.Renderers(), (std::vector<RendererCore*>{&world.cores[1]}));

    // Detaching occlusion data applies a listed removal before it removes the placeholders.
    FakeOcclusionRuntime runtime;
    runtime.staticCount = 2;
    // Removing static node 0 leaves a placeholder, and node 3 is then listed. Detaching first
    // drops node 3, leaving the placeholder, 1 and 2; then node 2 moves into the placeholder's
    // slot, which gives 2, 1.
    SceneWithRenderers occluded(4);
    occluded.scene.SetOcclusionData(runtime.Data());
    occluded.scene.RemoveNode(0);
    occluded.scene.SetIterating(true);
    occluded.scene.RemoveNode(3);
    occluded.scene.SetIterating(false);
    occluded.scene.DetachOcclusionData();
    EXPECT_EQ(occluded.Renderers(), (std::vector<RendererCore*>{&occluded.cores[2], &occluded.cores[1]}));
}

TEST(RenderableScene, VisibilityIsReportedOncePerChangeOverCamerasShadowsAndFrames)
{
    SceneWithRenderers world(5);
    CountingRendererCore* c = world.cores.data();
    // Frame 1: camera A sees 0 and 1, camera B sees 1 and 2, a shadow list holds 3.
    world.scene.MarkVisible(CameraOutput({}, {0, 1}).output);
    world.scene.MarkVisible(CameraOutput({}, {1, 2}).output);
    world.scene.MarkVisible(CameraOutput({}, {3}).output);
    world.scene.EndOfFrameVisibility();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c[i].becameVisible, 1) << i;
    EXPECT_EQ(c[4].becameVisible, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c[i].becameInvisible, 0) << i;

    // Frame 2: 0 and 4 seen; 1, 2 and 3 no longer.
    world.scene.MarkVisible(CameraOutput({}, {0, 4}).output);
    // Visibility is compared with the frame before: node 0 was seen in both frames and hears
    // nothing new, node 4 is reported visible, and nodes 1 to 3 are reported invisible.
    world.scene.EndOfFrameVisibility();
    EXPECT_EQ(c[0].becameVisible, 1);
    EXPECT_EQ(c[4].becameVisible, 1);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(c[i].becameInvisible, 1) << i;
    EXPECT_EQ(c[0].becameInvisible, 0);

    // Frame 3: nothing seen.
    world.scene.EndOfFrameVisibility();
    // Nodes 0 and 4 drop out now. Nodes 1 to 3 were reported a frame earlier and their counts stay
    // at 1.
    EXPECT_EQ(c[0].becameInvisible, 1);
    EXPECT_EQ(c[4].becameInvisible, 1);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(c[i].becameInvisible, 1) << i;
    for (uint8_t byte : world.scene.GetVisibility())
        EXPECT_EQ(byte, 0);
}

TEST(RenderableScene, DynamicIndicesAreOffsetByTheStaticCountAndRemovedNodesAreSkipped)
{
    FakeOcclusionRuntime runtime;
    runtime.staticCount = 2;
    SceneWithRenderers world(5);
    world.scene.SetOcclusionData(runtime.Data());
    // The flag is set directly, without RemoveNode, so node 4 stays in place as a node awaiting
    // removal while the visibility passes run.
    world.scene.GetNode(4).SetFlagBits(kSceneNodeRemovalPending, true);
    CameraOutput seen({1}, {0, 2});
    seen.output.lists[2] = seen.output.lists[1]; // other sources are not tracked
    world.scene.MarkVisible(seen.output);
    // Static index 1 is node 1; dynamic indices 0 and 2 plus the static count of 2 are nodes 2 and
    // 4. Node 4 gets its visibility mark but no call, because its removal is pending.
    const int expected[5] = {0, 1, 1, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(world.cores[static_cast<size_t>(i)].becameVisible, expected[i]) << i;
    EXPECT_EQ(world.scene.GetVisibility()[4], kSceneNodeVisibleNow);
    // A removed node gets no became-invisible call either.
    world.scene.EndOfFrameVisibility();
    world.scene.GetNode(4).SetFlagBits(kSceneNodeRemovalPending, true);
    // The first end of frame closes the frame in which the nodes were seen. This second one
    // follows a frame without any MarkVisible, so core 2 is told it became invisible and core 4 is
    // passed over.
    world.scene.EndOfFrameVisibility();
    EXPECT_EQ(world.cores[4].becameInvisible, 0);
    EXPECT_EQ(world.cores[2].becameInvisible, 1);
}

TEST(RenderableScene, TheSceneListensToTheCullOutputAndStopsWhenDestroyed)
{
    CountingRendererCore core;
    auto scene = std::make_unique<RenderableScene>();
    // Contains is given the function alone, without a scene, so the entry of the process's own
    // scene satisfies it too. After the reset the expected answer therefore depends on whether
    // that scene exists.
    EXPECT_TRUE(GetEngineCallbacks().sceneCulling.Contains(&RenderableScene::OnSceneCullOutputReady));
    scene.reset();
    // The process's own scene stays registered.
    EXPECT_EQ(GetRenderableScenePtr() != nullptr, GetEngineCallbacks().sceneCulling.Contains(&RenderableScene::OnSceneCullOutputReady));
}

void Filler(void*, const SceneCullOutput&, const NodeSource*) {}

TEST(RenderableScene, AFullCullOutputListRefusesTheSceneWithTheLimitMessage)
{
    CallbackList<void(const SceneCullOutput&, const NodeSource*)>& list = GetEngineCallbacks().sceneCulling;
    // Sized once for the largest possible number of fillers, so each registration gets its own
    // user data address and the addresses hold until they are unregistered.
    std::vector<int> userData(CallbackListBase::kSlotCount);
    uint32_t added = 0;
    // The list belongs to the process and may already hold entries, so the loop fills up to the
    // limit and counts just its own additions.
    while (list.GetCount() < CallbackListBase::kSlotCount)
    {
        list.Register(&Filler, &userData[added]);
        ++added;
    }
    {
        // The inner block ends the scene's life while the list is still full, before the fillers
        // are taken out.
        test::LogCapture log;
        RenderableScene scene;
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    // Removes exactly the entries added above, with the same function and user data pairs, so that
    // later tests find free slots again.
    for (uint32_t i = 0; i < added; ++i)
        list.Unregister(&Filler, &userData[i]);
    EXPECT_LT(list.GetCount(), CallbackListBase::kSlotCount);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
