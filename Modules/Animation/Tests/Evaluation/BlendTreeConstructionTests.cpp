/*
 * Builds blend tree nodes and whole trees through the construction functions and checks what is
 * derived from them: neighbour lists, pair vectors and factors, the largest leaf count and the
 * collected parameter ids. Node2D makes single 2D nodes with placeholder children, while
 * BuildShapedTree turns a table of NodeShape rows into a linked tree. The tests create their own
 * RecordingBlobAllocator, and what is built from it is destroyed with the same one. Where a test
 * ends on Live(), the expected 0 shows that no block was left behind.
 */
#include "Modules/Animation/Evaluation/BlendTreeConstruction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingBlobAllocator;

// Copies the lists out of the blob into plain vectors, so that they compare with == and stay
// readable once the node is destroyed. List i belongs to child i. The node must be a 2D one, as
// m_Blend2dData is dereferenced.
std::vector<std::vector<uint32_t>> NeighbourLists(const BlendTreeNodeConstant& node)
{
    std::vector<std::vector<uint32_t>> lists;
    for (const MotionNeighborList& list : node.m_Blend2dData->m_ChildNeighborListArray)
        lists.emplace_back(list.m_NeighborArray.begin(), list.m_NeighborArray.end());
    return lists;
}

// The children are just the numbers 1 to n and lead to no real nodes, which is enough because
// these nodes are never put into a tree. The parameter ids are fixed at 3 for x and 4 for y; a
// test below reads the 4 back. The result is null when the allocator refuses a request, otherwise
// the caller destroys it.
BlendTreeNodeConstant* Node2D(BlendTreeType type, const std::vector<Vector2f>& positions, BlobAllocator& allocator)
{
    std::vector<uint32_t> children(positions.size());
    for (size_t i = 0; i < children.size(); ++i)
        children[i] = static_cast<uint32_t>(i + 1);
    return CreateBlendTreeNode2D(3, 4, type, static_cast<uint32_t>(positions.size()), children.data(), positions.data(), allocator);
}

TEST(BlendTreeConstruction, NeighbourListsLinkTheChildrenThatLimitEachOther)
{
    RecordingBlobAllocator allocator;
    BlendTreeNodeConstant* pair = Node2D(kBlendTreeFreeformCartesian2D, {{-1, 0}, {1, 0}}, allocator);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(NeighbourLists(*pair), (std::vector<std::vector<uint32_t>>{{1}, {0}}));
    for (BlendTreeType type : {kBlendTreeFreeformCartesian2D, kBlendTreeFreeformDirectional2D})
    {
        // The positions run round the circle in index order, so neighbours by angle are also
        // neighbours by index.
        BlendTreeNodeConstant* ring = Node2D(type, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, allocator);
        ASSERT_NE(ring, nullptr);
        const std::vector<std::vector<uint32_t>> lists = NeighbourLists(*ring);
        ASSERT_EQ(lists.size(), 4u);
        for (uint32_t i = 0; i < 4; ++i)
        {
            const std::vector<uint32_t>& list = lists[i];
            // Adding 3 modulo 4 steps back by one: child 0 must list 1 and 3. Whether the opposite
            // child, here 2, is listed as well is left open.
            for (uint32_t adjacent : {(i + 1) % 4, (i + 3) % 4})
                EXPECT_NE(std::find(list.begin(), list.end(), adjacent), list.end()) << type << " child " << i << " lacks " << adjacent;
        }
        DestroyBlendTreeNodeConstant(ring, allocator);
    }
    DestroyBlendTreeNodeConstant(pair, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(BlendTreeConstruction, ListsOfManyChildrenAreAscendingAndNeverNameTheChildItself)
{
    // 45 children: the pair flags no longer fit the stack scratch.
    std::vector<Vector2f> positions;
    // A spiral whose radius grows from 1 to 3.2, so no two children share a position.
    for (int i = 0; i < 45; ++i)
        positions.emplace_back(std::cos(0.7f * i) * (1.0f + 0.05f * i), std::sin(0.7f * i) * (1.0f + 0.05f * i));
    RecordingBlobAllocator allocator;
    BlendTreeNodeConstant* node = Node2D(kBlendTreeFreeformCartesian2D, positions, allocator);
    ASSERT_NE(node, nullptr);
    const std::vector<std::vector<uint32_t>> lists = NeighbourLists(*node);
    size_t linked = 0;
    for (uint32_t i = 0; i < lists.size(); ++i)
    {
        for (size_t k = 0; k < lists[i].size(); ++k)
        {
            EXPECT_NE(lists[i][k], i);
            EXPECT_LT(lists[i][k], 45u);
            // The comparison is strict, so a repeated neighbour fails just like a misplaced one.
            if (k > 0)
            {
                EXPECT_LT(lists[i][k - 1], lists[i][k]);
            }
        }
        // Counts the children that have at least one neighbour; the check after the loop wants
        // that to be all of them.
        linked += lists[i].empty() ? 0 : 1;
    }
    EXPECT_EQ(linked, lists.size());
    DestroyBlendTreeNodeConstant(node, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(BlendTreeConstruction, PairDataFollowTheChildPositions)
{
    RecordingBlobAllocator allocator;
    BlendTreeNodeConstant* directional = Node2D(kBlendTreeFreeformDirectional2D, {{0, 0}, {2, 0}, {0, -1}}, allocator);
    ASSERT_NE(directional, nullptr);
    const Blend2dDataConstant& data = *directional->m_Blend2dData;
    EXPECT_EQ(std::vector<float>(data.m_ChildMagnitudeArray.begin(), data.m_ChildMagnitudeArray.end()), std::vector<float>({0, 2, 1}));
    // The child at the origin: angle 0 to everyone, factor 2 / M[j].
    for (uint32_t j = 0; j < 3; ++j)
    {
        // The entry from child i to child j sits at i + count * j, here with i = 0 and a count of
        // 3.
        EXPECT_EQ(data.m_ChildPairVectorArray[0 + 3 * j].x, 0.0f);
        // The origin child paired with itself is left out, as 2 / M[0] would divide by 0.
        if (j != 0)
        {
            EXPECT_FLOAT_EQ(data.m_ChildPairAvgMagInvArray[0 + 3 * j], 2.0f / data.m_ChildMagnitudeArray[j]);
        }
    }
    // From (2, 0) to (0, -1): a quarter turn clockwise, magnitude step (1 - 2) * 2 / 3.
    EXPECT_FLOAT_EQ(data.m_ChildPairVectorArray[1 + 3 * 2].x, -1.5707964f);
    EXPECT_FLOAT_EQ(data.m_ChildPairVectorArray[1 + 3 * 2].y, -2.0f / 3.0f);
    BlendTreeNodeConstant* cartesian = Node2D(kBlendTreeFreeformCartesian2D, {{1, 1}, {4, 5}}, allocator);
    const Blend2dDataConstant& flat = *cartesian->m_Blend2dData;
    // The Cartesian kind stores no magnitudes. Its pair vector is the plain difference, here (4,
    // 5) - (1, 1) = (3, 4).
    EXPECT_EQ(flat.m_ChildMagnitudeArray.size(), 0u);
    EXPECT_EQ(flat.m_ChildPairVectorArray[0 + 2 * 1].x, 3.0f);
    EXPECT_EQ(flat.m_ChildPairVectorArray[0 + 2 * 1].y, 4.0f);
    // For this kind the factor is the inverse of the squared distance: 3 * 3 + 4 * 4 = 25.
    EXPECT_FLOAT_EQ(flat.m_ChildPairAvgMagInvArray[0 + 2 * 1], 1.0f / 25.0f);
    // Child 0 paired with itself has distance 0, and the inverse is kept as infinity.
    EXPECT_TRUE(std::isinf(flat.m_ChildPairAvgMagInvArray[0]));
    // Simple directional keeps its positions only.
    BlendTreeNodeConstant* simple = Node2D(kBlendTreeSimpleDirectional2D, {{1, 0}, {0, 1}}, allocator);
    const Blend2dDataConstant& positionsOnly = *simple->m_Blend2dData;
    EXPECT_EQ(positionsOnly.m_ChildPositionArray.size(), 2u);
    // Sizes cannot be negative, so a sum of 0 means that each of the four arrays is empty.
    EXPECT_EQ(positionsOnly.m_ChildMagnitudeArray.size() + positionsOnly.m_ChildPairVectorArray.size() +
                  positionsOnly.m_ChildPairAvgMagInvArray.size() + positionsOnly.m_ChildNeighborListArray.size(),
              0u);
    EXPECT_TRUE(simple->m_Blend1dData.IsNull() && simple->m_BlendDirectData.IsNull());
    EXPECT_EQ(simple->m_ClipID, BlendTreeNodeConstant::kNoClip);
    EXPECT_EQ(simple->m_BlendEventYID, 4u);
    for (BlendTreeNodeConstant* node : {directional, cartesian, simple})
        DestroyBlendTreeNodeConstant(node, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(BlendTreeConstruction, ARefusedAllocationAtAnyStepGivesNullAndLeavesNothing)
{
    const std::vector<Vector2f> positions = {{1, 0}, {0, 1}, {-1, 0}};
    for (BlendTreeType type : {kBlendTreeSimpleDirectional2D, kBlendTreeFreeformDirectional2D, kBlendTreeFreeformCartesian2D})
    {
        // A first build without refusals finds the number of requests. It is measured for each
        // type because the kinds store different arrays.
        RecordingBlobAllocator counting;
        DestroyBlendTreeNodeConstant(Node2D(type, positions, counting), counting);
        const int requests = static_cast<int>(counting.Requests().size());
        // Refusing request 0, then 1 and so on makes the build fail at each step in turn. Live()
        // at 0 then shows that blocks granted before the refusal were given back.
        for (int refused = 0; refused < requests; ++refused)
        {
            RecordingBlobAllocator allocator;
            allocator.RefuseRequest(refused);
            EXPECT_EQ(Node2D(type, positions, allocator), nullptr) << type << " " << refused;
            EXPECT_EQ(allocator.Live(), 0) << type << " " << refused;
        }
    }
}

// A tree from a list of nodes: {type, children, leaf clip (-1 none), x id, y id, direct ids}.
struct NodeShape
{
    // Ignored when clip names a leaf. It is a plain integer, so a shape can hold any number.
    uint32_t type;
    // Indices into the list of shapes, whose entry 0 is the root.
    std::vector<uint32_t> children;
    int clip;
    uint32_t x = 0xFFFFFFFFu;
    uint32_t y = 0xFFFFFFFFu;
    std::vector<uint32_t> ids = {};
};

// Shape i becomes node i, so child indices carry over unchanged. The tree takes the nodes over:
// callers destroy the tree and nothing else.
BlendTreeConstant* BuildShapedTree(const std::vector<NodeShape>& shapes, BlobAllocator& allocator)
{
    std::vector<BlendTreeNodeConstant*> nodes;
    for (const NodeShape& shape : shapes)
    {
        const uint32_t count = static_cast<uint32_t>(shape.children.size());
        BlendTreeNodeConstant* node = nullptr;
        if (shape.clip >= 0)
            node = CreateBlendTreeLeafNode(static_cast<uint32_t>(shape.clip), false, 1, 0, allocator);
        else if (shape.type == kBlendTreeDirect)
            node = CreateBlendTreeNodeDirect(count, shape.children.data(), shape.ids.data(), false, allocator);
        else if (shape.type == kBlendTreeSimple1D)
        {
            std::vector<float> thresholds(count);
            for (uint32_t i = 0; i < count; ++i)
                thresholds[i] = static_cast<float>(i);
            node = CreateBlendTreeNode1D(shape.x, count, shape.children.data(), thresholds.data(), allocator);
        }
        else
        {
            std::vector<Vector2f> positions(count, Vector2f(1, 0));
            node = CreateBlendTreeNode2D(shape.x, shape.y, kBlendTreeSimpleDirectional2D, count, shape.children.data(), positions.data(),
                                         allocator);
            // The node is created as simple directional whichever 2D type is asked for and
            // relabelled afterwards. The results expected from these trees rest on types, ids and
            // children, so the identical positions above do not matter.
            node->m_BlendType = shape.type;
        }
        nodes.push_back(node);
    }
    return CreateBlendTreeConstant(nodes.data(), static_cast<uint32_t>(nodes.size()), allocator);
}

TEST(BlendTreeConstruction, TheLargestLeafCountTakesTwoNeighboursOfA1DNodeAndAllChildrenOfOthers)
{
    struct Row
    {
        const char* name;
        std::vector<NodeShape> nodes;
        uint32_t count;
    };
    // A 1D node blends at most two adjacent children, so it counts the largest sum of two
    // neighbours. Over a leaf, a 2D node of three and a leaf, the counts are 1, 3, 1 and both
    // pairs give 4. Other kinds may play all their children at once and add up everything.
    const Row rows[] = {
        {"empty", {}, 0},
        {"one leaf", {{0, {}, 3}}, 1},
        {"1D of three leaves", {{0, {1, 2, 3}, -1}, {0, {}, 0}, {0, {}, 1}, {0, {}, 2}}, 2},
        {"2D of three leaves", {{1, {1, 2, 3}, -1}, {0, {}, 0}, {0, {}, 1}, {0, {}, 2}}, 3},
        {"1D over a 2D of three", {{0, {1, 2, 3}, -1}, {0, {}, 0}, {1, {4, 5, 6}, -1}, {0, {}, 1}, {0, {}, 2}, {0, {}, 3}, {0, {}, 4}}, 4},
        {"1D over a direct node of three and a leaf",
         {{0, {1, 2}, -1}, {4, {3, 4, 5}, -1, 0xFFFFFFFFu, 0xFFFFFFFFu, {1, 2, 3}}, {0, {}, 0}, {0, {}, 1}, {0, {}, 2}, {0, {}, 3}},
         4},
    };
    for (const Row& row : rows)
    {
        RecordingBlobAllocator allocator;
        BlendTreeConstant* tree = BuildShapedTree(row.nodes, allocator);
        EXPECT_EQ(BlendTreeMaxLeafCount(*tree), row.count) << row.name;
        DestroyBlendTreeConstant(tree, allocator);
        EXPECT_EQ(allocator.Live(), 0) << row.name;
    }
}

TEST(BlendTreeConstruction, CollectedParameterIDsAppearOnceInFirstSeenOrderAndStopAtDirectNodes)
{
    struct Row
    {
        const char* name;
        std::vector<NodeShape> nodes;
        std::vector<int32_t> ids;
    };
    const uint32_t none = 0xFFFFFFFFu;
    // In the depth first row the root gives 5. Its first child offers 9 and 5, of which only 9 is
    // new, the second child gives 6, and the 2D node below that offers 4 and 9, adding 4. In the
    // direct row the empty id is passed over and the 12 of the child is not reached. A 1D node is
    // built from its x id alone, so 7 and 8 give 7.
    const Row rows[] = {
        {"a 1D root without an id", {{0, {1}, -1, none}, {0, {}, 0}}, {}},
        {"a 1D root reads x only", {{0, {1}, -1, 7, 8}, {0, {}, 0}}, {7}},
        {"a 2D node reads both", {{2, {1, 2}, -1, 7, 8}, {0, {}, 0}, {0, {}, 1}}, {7, 8}},
        {"depth first, each once",
         {{0, {1, 2}, -1, 5}, {1, {3}, -1, 9, 5}, {0, {4}, -1, 6}, {0, {}, 0}, {3, {5}, -1, 4, 9}, {0, {}, 1}},
         {5, 9, 6, 4}},
        // A direct node lists its ids and the walk stops there.
        {"direct", {{4, {1, 2}, -1, none, none, {3, none, 3}}, {0, {2}, -1, 12}, {0, {}, 0}}, {3}},
    };
    for (const Row& row : rows)
    {
        RecordingBlobAllocator allocator;
        BlendTreeConstant* tree = BuildShapedTree(row.nodes, allocator);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        CollectBlendTreeParameterIDs(*tree, ids);
        EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), row.ids) << row.name;
        DestroyBlendTreeConstant(tree, allocator);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
