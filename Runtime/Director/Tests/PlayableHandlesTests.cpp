/*
 * Checks the handles that stand for playables, outputs and graphs. A handle pairs a node with the
 * version the node had when the handle was made; releasing the node clears its target and raises
 * its version, so older handles stop matching. One test follows a playable node through two
 * graphs, another works the node pools directly. The pools outlive a test, so versions and counts
 * are compared with values read beforehand.
 */
#include "Runtime/Director/PlayableHandles.h"

#include <gtest/gtest.h>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"

namespace morix
{
TEST(PlayableHandles, DefaultAndNullHandlesAreInvalid)
{
    EXPECT_FALSE(PlayableHandle{}.IsValid());
    EXPECT_FALSE(PlayableHandle::Null().IsValid());
    // The versions of both null handles are pinned as plain numbers, so changing either constant
    // fails here.
    EXPECT_EQ(PlayableHandle::Null().version, 10u);
    EXPECT_FALSE(PlayableOutputHandle{}.IsValid());
    EXPECT_FALSE(PlayableGraph::IsValidHandle(PlayableGraphHandle{}));
    EXPECT_FALSE(PlayableGraph::IsValidHandle(kNullPlayableGraphHandle));
    EXPECT_EQ(kNullPlayableGraphHandle.version, 69u);
}

// A handle made before its object died stays invalid after the node serves the next object,
// whose handle is valid; two handles of one live object are equal.
TEST(PlayableHandles, HandlesOfADeadObjectStayInvalidWhenItsNodeIsReused)
{
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    Playable* first = MORIX_NEW(Playable, kMemDirector, PlayableType::Script);
    graph->AddPlayable(*first);
    const PlayableHandle firstHandle = first->GetHandle();
    const PlayableHandle again = first->GetHandle();
    // Asking a live object twice yields the same node and version: no second node is taken.
    EXPECT_EQ(firstHandle.node, again.node);
    EXPECT_EQ(firstHandle.version, again.version);
    EXPECT_TRUE(firstHandle.IsValid());
    EXPECT_EQ(Playable::FromHandle(firstHandle), first);

    const PlayableGraphHandle graphHandle = graph->GetHandle();
    EXPECT_TRUE(PlayableGraph::IsValidHandle(graphHandle));
    // From here on graph and first dangle; just the handle copies may be used.
    test::DestroyGraphNow(graph);
    EXPECT_FALSE(firstHandle.IsValid()) << "the graph deletes its playables";
    EXPECT_EQ(Playable::FromHandle(firstHandle), nullptr);
    EXPECT_FALSE(PlayableGraph::IsValidHandle(graphHandle));
    EXPECT_EQ(PlayableGraph::FromHandle(graphHandle), nullptr);

    PlayableGraph* other = GetDirectorManager()->CreateGraph();
    Playable* second = MORIX_NEW(Playable, kMemDirector, PlayableType::Script);
    other->AddPlayable(*second);
    const PlayableHandle secondHandle = second->GetHandle();
    // Holds while no other playable is made or destroyed between the two graphs, as the pool could
    // then hand out another node.
    EXPECT_EQ(secondHandle.node, firstHandle.node) << "the pool hands the released node out again";
    EXPECT_EQ(secondHandle.version, firstHandle.version + 1);
    EXPECT_TRUE(secondHandle.IsValid());
    EXPECT_FALSE(firstHandle.IsValid());
    test::DestroyGraphNow(other);
}

// Each kind keeps its own pool: a released playable node never serves a graph.
TEST(PlayableHandles, NodesCirculateOnlyInTheirKindsPool)
{
    PlayableHandleNode* playableNode = AcquirePlayableHandleNode(PlayableHandleNodeKind::Playable);
    ASSERT_NE(playableNode, nullptr);
    // Copied now because the release raises the version in the node itself.
    const uint32_t version = playableNode->version;
    ReleasePlayableHandleNode(PlayableHandleNodeKind::Playable, playableNode);
    EXPECT_EQ(playableNode->version, version + 1);
    EXPECT_EQ(playableNode->target, nullptr);

    const size_t graphNodes = GetPlayableHandleNodeCount(PlayableHandleNodeKind::Graph);
    PlayableHandleNode* graphNode = AcquirePlayableHandleNode(PlayableHandleNodeKind::Graph);
    EXPECT_NE(graphNode, playableNode);
    // A node at the first version was never released, so it must be newly made and the count one
    // higher. A reused graph node has a later version and skips this check.
    if (graphNode->version == kPlayableHandleNodeFirstVersion)
    {
        EXPECT_EQ(GetPlayableHandleNodeCount(PlayableHandleNodeKind::Graph), graphNodes + 1);
    }
    ReleasePlayableHandleNode(PlayableHandleNodeKind::Graph, graphNode);
    EXPECT_EQ(AcquirePlayableHandleNode(PlayableHandleNodeKind::Playable), playableNode);
    ReleasePlayableHandleNode(PlayableHandleNodeKind::Playable, playableNode);
}
} // namespace morix
