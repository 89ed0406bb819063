// The draw-renderers rules that need no device: the draw-job count, the first-of-each-key
// state overrides, and the entry comparison rule by rule (each case two entries that differ
// in what the rule reads and in what later rules would decide the other way).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/ScriptablePipeline/DrawRenderers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The rows fit one job per started 256 nodes, capped by the worker count and by 16, and never
// below 1. 257 nodes with 4 workers need two jobs; 4000 nodes would fill 16, but 4 workers hold
// them to 4; 100000 nodes with 32 workers stop at 16; no workers at all still gives one job.
TEST(DrawRenderersJobCount, FollowsTheNodeCountAndTheWorkers)
{
    struct Case
    {
        int32_t nodes, workers, jobs;
    };
    const Case cases[] = {{1, 4, 1}, {256, 4, 1}, {257, 4, 2}, {4000, 4, 4}, {4000, 16, 16}, {100000, 32, 16}, {3000, 1, 1}, {600, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeDrawRenderersJobCount(c.nodes, c.workers), c.jobs) << c.nodes << " nodes, " << c.workers << " workers";
}

TEST(DrawRenderersStateOverride, TheFirstOfEachKeyWinsAndKeyZeroIsTheDefault)
{
    dynamic_array<DrawRenderersStateOverride> overrides(kMemTempAlloc);
    // Keys 7 and 0 each appear twice, and each entry carries its own position as the stencil
    // reference, so the value found tells which duplicate won: 0 for key 7, 1 for key 0.
    const uint32_t keys[] = {7, 0, 7, 0, 9};
    for (size_t i = 0; i < std::size(keys); ++i)
    {
        DrawRenderersStateOverride entry;
        entry.key = keys[i];
        entry.block.stencilReference = int32_t(i);
        overrides.push_back(entry);
    }
    EXPECT_EQ(FindStateOverride(overrides, 7)->block.stencilReference, 0);
    EXPECT_EQ(FindStateOverride(overrides, 9)->block.stencilReference, 4);
    EXPECT_EQ(FindStateOverride(overrides, 5)->block.stencilReference, 1) << "an unknown type takes the default";
    EXPECT_EQ(FindStateOverride(overrides, 0)->block.stencilReference, 1);
    // Both entries with key 0 have to go. The first erase turns 7, 0, 7, 0, 9 into 7, 7, 0, 9, so
    // the second zero has moved from position 3 to position 2 when the next line removes it.
    overrides.erase(overrides.begin() + 1);
    overrides.erase(overrides.begin() + 2);
    EXPECT_EQ(FindStateOverride(overrides, 5), nullptr) << "no default: none";
}

// Holds a queue of two nodes for the comparison to look into. Entries name their node by index, so
// rules that read node data, such as lightmaps or the secondary sort key, are driven by editing
// these nodes rather than the entries.
class DrawEntryOrderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i)
            m_Queue.GetNodes().push_back(RenderNode());
        // The nodes are pushed straight into the array, so the count is set by hand and has to
        // match the number pushed.
        m_Queue.SetRendererNodeCount(2);
    }
    void TearDown() override { m_Queue.GetNodes().clear(); }
    RenderNode& Node(int i) { return m_Queue.GetNode(i); }

    RenderNodeQueue m_Queue{kMemTempAlloc};
};

TEST_F(DrawEntryOrderTest, EachSortBitDecidesBeforeTheLaterOnes)
{
    // a is node 1 and b node 0, so that the final node-index rule alone would put b first.
    struct Case
    {
        const char* name;
        int32_t flags;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*prepare)(RenderNode& a, RenderNode& b, DrawEntry& ea, DrawEntry& eb);
        // Nearly every row expects true, against the node index, so that a rule which decides
        // nothing shows up as a failure.
        bool aFirst;
    };
    const Case cases[] = {
        {"no flags: node index", 0, [](RenderNode&, RenderNode&, DrawEntry&, DrawEntry&) {}, false},
        {"sorting layer before queue", kDrawSortSortingLayer | kDrawSortRenderQueue,
         [](RenderNode&, RenderNode&, DrawEntry& ea, DrawEntry& eb) {
             // The sorting keys differ by one, and the smaller goes first. The queues, 3000
             // against 2000, would put b first, so a leads only if the layer is compared before
             // the queue.
             ea.sortingKey = 0x80007FFFu;
             eb.sortingKey = 0x80008000u;
             ea.renderQueue = 3000;
             eb.renderQueue = 2000;
         },
         true},
        {"render queue ascending", kDrawSortRenderQueue,
         [](RenderNode&, RenderNode&, DrawEntry& ea, DrawEntry& eb) {
             ea.renderQueue = 1000;
             eb.renderQueue = 2000;
         },
         true},
        {"back to front: farther (smaller) first", kDrawSortBackToFront,
         [](RenderNode&, RenderNode&, DrawEntry& ea, DrawEntry& eb) {
             ea.sortDistance = -9.0f;
             eb.sortDistance = -1.0f;
         },
         true},
        {"back to front ties: sorting group", kDrawSortBackToFront,
         [](RenderNode& a, RenderNode& b, DrawEntry&, DrawEntry&) {
             a.renderData.sortingGroup = 0x00001003u;
             b.renderData.sortingGroup = 0x00001004u;
         },
         true},
        {"back to front ties outside groups: intermediate order", kDrawSortBackToFront,
         [](RenderNode& a, RenderNode& b, DrawEntry&, DrawEntry&) {
             // Under the back-to-front bit the smaller secondary key goes first. The
             // intermediate-order bit in the last row reads the same field the other way round.
             a.secondarySortKey = 1;
             b.secondarySortKey = 2;
         },
         true},
        {"coarse front to back: the distance's top byte", kDrawSortCoarseFrontToBack,
         [](RenderNode&, RenderNode&, DrawEntry& ea, DrawEntry& eb) {
             ea.sortDistance = 2.0f;   // 0x40000000
             eb.sortDistance = 512.0f; // 0x44000000
         },
         true},
        {"coarse: the same top byte falls through", kDrawSortCoarseFrontToBack,
         [](RenderNode&, RenderNode&, DrawEntry& ea, DrawEntry& eb) {
             // 2.5f is 0x40200000 and 2.0f is 0x40000000. Both have the top byte 0x40, so the
             // distances count as equal and the node index puts b first.
             ea.sortDistance = 2.5f;
             eb.sortDistance = 2.0f;
         },
         false},
        {"state changes: lightmaps first", kDrawSortStateChanges,
         [](RenderNode& a, RenderNode& b, DrawEntry& ea, DrawEntry& eb) {
             // The batch keys, 9 against 1, favour b, so a comes first only while the lightmap
             // index is compared ahead of them.
             a.renderData.lightmapIndex[0] = 1;
             b.renderData.lightmapIndex[0] = 2;
             ea.batchKey = 9;
             eb.batchKey = 1;
         },
         true},
        {"state changes: then the batch key", kDrawSortStateChanges,
         [](RenderNode&, RenderNode&, DrawEntry& ea, DrawEntry& eb) {
             ea.batchKey = 1;
             eb.batchKey = 9;
         },
         true},
        {"state changes: then the sub-mesh word descending", kDrawSortStateChanges,
         [](RenderNode&, RenderNode&, DrawEntry& ea, DrawEntry& eb) {
             ea.subMeshAndMesh = 5;
             eb.subMeshAndMesh = 4;
         },
         true},
        {"state changes: a statically batched node first", kDrawSortStateChanges,
         [](RenderNode& a, RenderNode&, DrawEntry&, DrawEntry&) { a.renderData.staticBatchSubMeshCount = 2; }, true},
        {"intermediate order descending", kDrawSortIntermediateOrder,
         [](RenderNode& a, RenderNode& b, DrawEntry&, DrawEntry&) {
             // With this bit the larger key goes first, 5 before 4, unlike the back-to-front tie
             // above.
             a.secondarySortKey = 5;
             b.secondarySortKey = 4;
         },
         true},
    };
    for (const Case& c : cases)
    {
        // The previous case may have edited the nodes, and they outlive the loop body, so both are
        // reset before the next prepare runs. The entries are new in each pass.
        Node(0) = RenderNode();
        Node(1) = RenderNode();
        DrawEntry a;
        a.nodeIndex = 1;
        DrawEntry b;
        b.nodeIndex = 0;
        // The node arguments must agree with the indices set above: a is node 1 and b is node 0.
        // Swapped here, the node-based cases would edit the wrong side.
        c.prepare(Node(1), Node(0), a, b);
        const auto flags = static_cast<DrawRendererSortFlags>(c.flags);
        EXPECT_EQ(DrawEntryLess(a, b, flags, m_Queue), c.aFirst) << c.name;
        // A strict order must reverse when its arguments do. This catches a rule that answers true
        // for both directions, which would break a sort that relies on it.
        EXPECT_EQ(DrawEntryLess(b, a, flags, m_Queue), !c.aFirst) << c.name << " (swapped)";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
