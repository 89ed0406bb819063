// The dynamic tree and the broad phase: the margin and stretch rules, growth, pair reports and
// the ray-cast callback's answers on small cases, and random create, move and destroy sequences
// against a brute force over the fat boxes (Tests/Fixtures/tree_model.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Modules/Physics2D/Solver/Collision/BroadPhase.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Tests/ModelOutput.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
b2AABB Box(float lx, float ly, float ux, float uy)
{
    b2AABB box;
    box.lowerBound.Set(lx, ly);
    box.upperBound.Set(ux, uy);
    return box;
}

void ExpectBox(const b2AABB& box, float lx, float ly, float ux, float uy)
{
    EXPECT_FLOAT_EQ(box.lowerBound.x, lx);
    EXPECT_FLOAT_EQ(box.lowerBound.y, ly);
    EXPECT_FLOAT_EQ(box.upperBound.x, ux);
    EXPECT_FLOAT_EQ(box.upperBound.y, uy);
}

// The pairs an UpdatePairs reported, as proxy ids (the user data are the ids).
struct PairRecorder
{
    void AddPair(void* a, void* b) { pairs.emplace_back(int32_t(reinterpret_cast<intptr_t>(a)), int32_t(reinterpret_cast<intptr_t>(b))); }
    std::vector<std::pair<int32_t, int32_t>> pairs;
};

void* Data(int32_t id) { return reinterpret_cast<void*>(intptr_t(id)); }

TEST(SolverDynamicTree, FatBoxesAndTheirStretch)
{
    b2DynamicTree tree;
    EXPECT_EQ(tree.GetHeight(), 0);
    EXPECT_EQ(tree.GetAreaRatio(), 0.0f);
    const int32_t id = tree.CreateProxy(Box(0.0f, 0.0f, 1.0f, 1.0f), Data(7));
    ExpectBox(tree.GetFatAABB(id), -0.1f, -0.1f, 1.1f, 1.1f);
    EXPECT_EQ(tree.GetUserData(id), Data(7));

    // Inside the fat box: nothing changes.
    EXPECT_FALSE(tree.MoveProxy(id, Box(0.05f, 0.05f, 1.05f, 1.05f), b2Vec2(0.05f, 0.05f)));
    ExpectBox(tree.GetFatAABB(id), -0.1f, -0.1f, 1.1f, 1.1f);
    // Out of it with displacement (0.5, -0.5): grown by 0.1, stretched 1.0 right and 1.0 down.
    EXPECT_TRUE(tree.MoveProxy(id, Box(2.0f, 2.0f, 3.0f, 3.0f), b2Vec2(0.5f, -0.5f)));
    ExpectBox(tree.GetFatAABB(id), 1.9f, 0.9f, 4.1f, 3.1f);
    EXPECT_EQ(tree.GetHeight(), 0);
}

TEST(SolverDynamicTree, GrowsByDoublingAndKeepsIds)
{
    b2DynamicTree tree;
    EXPECT_EQ(tree.GetNodeCapacity(), 16);
    // The free list in index order.
    const b2TreeNode* nodes = tree.GetNodes();
    for (int32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(nodes[i].height, -1);
        EXPECT_EQ(nodes[i].next, i < 15 ? i + 1 : b2_nullNode);
    }
    std::vector<int32_t> ids;
    // 8 leaves take 15 nodes; the 9th leaf's two nodes pass 16.
    for (int32_t i = 0; i < 9; ++i)
    {
        ids.push_back(tree.CreateProxy(Box(float(i), 0.0f, float(i) + 0.5f, 0.5f), Data(i)));
        EXPECT_EQ(tree.GetNodeCapacity(), i < 8 ? 16 : 32) << "leaf " << i;
    }
    EXPECT_EQ(tree.GetNodeCount(), 17);
    for (int32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(tree.GetUserData(ids[size_t(i)]), Data(i));
        ExpectBox(tree.GetFatAABB(ids[size_t(i)]), float(i) - 0.1f, -0.1f, float(i) + 0.6f, 0.6f);
    }
    // Growing on to 64; destroying leaves never shrinks the array, and freed ids are reused.
    for (int32_t i = 9; i < 17; ++i)
        ids.push_back(tree.CreateProxy(Box(float(i), 0.0f, float(i) + 0.5f, 0.5f), Data(i)));
    EXPECT_EQ(tree.GetNodeCapacity(), 64);
    for (int32_t i = 0; i < 17; ++i)
        EXPECT_EQ(tree.GetUserData(ids[size_t(i)]), Data(i));
    for (int32_t i = 0; i < 17; ++i)
        tree.DestroyProxy(ids[size_t(i)]);
    EXPECT_EQ(tree.GetNodeCapacity(), 64);
    EXPECT_EQ(tree.GetNodeCount(), 0);
    EXPECT_EQ(tree.GetRoot(), b2_nullNode);
    const int32_t reused = tree.CreateProxy(Box(0.0f, 0.0f, 1.0f, 1.0f), nullptr);
    EXPECT_LT(reused, 64);
}

struct RayRecorder
{
    float RayCastCallback(const b2RayCastInput& input, int32_t id)
    {
        seen.push_back(id);
        fractions.push_back(input.maxFraction);
        const auto answer = answers.find(id);
        return answer == answers.end() ? input.maxFraction : answer->second;
    }
    std::map<int32_t, float> answers;
    std::vector<int32_t> seen;
    std::vector<float> fractions;
};

// A row of boxes along x, cast from the left.
TEST(SolverDynamicTree, RayCastCallbackSteersTheWalk)
{
    b2DynamicTree tree;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 6; ++i)
        ids.push_back(tree.CreateProxy(Box(2.0f * float(i), -0.5f, 2.0f * float(i) + 1.0f, 0.5f), Data(i)));
    const b2RayCastInput input{b2Vec2(-1.0f, 0.0f), b2Vec2(13.0f, 0.0f), 1.0f};

    RayRecorder all;
    tree.RayCast(&all, input);
    EXPECT_EQ(all.seen.size(), 6u);

    // -1 ignores a leaf: every leaf is still visited.
    RayRecorder ignoring;
    for (int32_t id : ids)
        ignoring.answers[id] = -1.0f;
    tree.RayCast(&ignoring, input);
    EXPECT_EQ(ignoring.seen.size(), 6u);
    for (float fraction : ignoring.fractions)
        EXPECT_EQ(fraction, 1.0f);

    // 0 stops at the first leaf visited.
    RayRecorder stopping;
    for (int32_t id : ids)
        stopping.answers[id] = 0.0f;
    tree.RayCast(&stopping, input);
    EXPECT_EQ(stopping.seen.size(), 1u);

    // Each leaf answers its own entry fraction: every later leaf sees the ray shortened to the
    // nearest entry so far, and none whose fat box starts beyond it is visited.
    RayRecorder shortening;
    auto entry = [](int32_t i) { return (2.0f * float(i) + 1.0f) / 14.0f; };
    for (int32_t i = 0; i < 6; ++i)
        shortening.answers[ids[size_t(i)]] = entry(i);
    tree.RayCast(&shortening, input);
    float nearest = 1.0f;
    for (size_t k = 0; k < shortening.seen.size(); ++k)
    {
        EXPECT_EQ(shortening.fractions[k], nearest) << "visit " << k;
        const int32_t i = int32_t(std::find(ids.begin(), ids.end(), shortening.seen[k]) - ids.begin());
        EXPECT_LE((2.0f * float(i) + 0.9f) / 14.0f, nearest + 1e-6f) << "a leaf beyond the hit";
        nearest = std::min(nearest, entry(i));
    }
    EXPECT_EQ(nearest, entry(0));
}

TEST(SolverBroadPhase, PairRows)
{
    // The user data are the ids, so that the reports can be read.
    b2BroadPhase withIds;
    const int32_t a2 = withIds.CreateProxy(Box(0.0f, 0.0f, 1.0f, 1.0f), Data(0));
    const int32_t b2 = withIds.CreateProxy(Box(0.5f, 0.5f, 1.5f, 1.5f), Data(1));
    withIds.CreateProxy(Box(10.0f, 10.0f, 11.0f, 11.0f), Data(2));
    EXPECT_EQ(withIds.GetProxyCount(), 3);
    EXPECT_TRUE(withIds.TestOverlap(a2, b2));

    // Two moved proxies that overlap: one report, the lower id first.
    PairRecorder first;
    withIds.UpdatePairs(&first);
    ASSERT_EQ(first.pairs.size(), 1u);
    EXPECT_EQ(first.pairs[0], std::make_pair(0, 1));

    // Nothing moved: nothing reported; a move inside the fat box buffers nothing either.
    PairRecorder none;
    withIds.MoveProxy(a2, Box(0.05f, 0.0f, 1.05f, 1.0f), b2Vec2(0.05f, 0.0f));
    withIds.UpdatePairs(&none);
    EXPECT_TRUE(none.pairs.empty());

    // A touched proxy is queried again.
    PairRecorder touched;
    withIds.TouchProxy(b2);
    withIds.UpdatePairs(&touched);
    ASSERT_EQ(touched.pairs.size(), 1u);
    EXPECT_EQ(touched.pairs[0], std::make_pair(0, 1));

    // Moved, then destroyed before the update: no pair from it.
    PairRecorder afterDestroy;
    withIds.MoveProxy(b2, Box(3.0f, 0.0f, 4.0f, 1.0f), b2Vec2(2.0f, 0.0f));
    withIds.MoveProxy(b2, Box(0.2f, 0.2f, 1.2f, 1.2f), b2Vec2(-2.0f, 0.0f));
    withIds.DestroyProxy(b2);
    withIds.UpdatePairs(&afterDestroy);
    EXPECT_TRUE(afterDestroy.pairs.empty());
    EXPECT_EQ(withIds.GetProxyCount(), 2);
}

// The tree's structure: parents and children agree, boxes contain their children's, heights
// are 1 + the larger child's, the leaves are exactly the live proxies and the free nodes the rest.
void ExpectSound(const b2DynamicTree& tree, const std::set<int32_t>& live)
{
    const b2TreeNode* nodes = tree.GetNodes();
    std::set<int32_t> leaves;
    int32_t used = 0;
    for (int32_t i = 0; i < tree.GetNodeCapacity(); ++i)
    {
        const b2TreeNode& node = nodes[i];
        if (node.height < 0)
            continue;
        ++used;
        if (node.IsLeaf())
        {
            leaves.insert(i);
            EXPECT_EQ(node.height, 0);
        }
        else
        {
            const b2TreeNode& c1 = nodes[node.child1];
            const b2TreeNode& c2 = nodes[node.child2];
            ASSERT_EQ(c1.parent, i);
            ASSERT_EQ(c2.parent, i);
            EXPECT_EQ(node.height, 1 + std::max(c1.height, c2.height));
            EXPECT_TRUE(node.aabb.Contains(c1.aabb));
            EXPECT_TRUE(node.aabb.Contains(c2.aabb));
            EXPECT_LE(std::abs(c2.height - c1.height), 1) << "node " << i;
        }
        if (i == tree.GetRoot())
            EXPECT_EQ(node.parent, b2_nullNode);
        else
            ASSERT_NE(node.parent, b2_nullNode) << "node " << i;
    }
    EXPECT_EQ(used, tree.GetNodeCount());
    EXPECT_EQ(leaves, live);
    EXPECT_LE(tree.GetMaxBalance(), 1);
}

struct QueryRecorder
{
    bool QueryCallback(int32_t id)
    {
        ids.push_back(id);
        return true;
    }
    std::vector<int32_t> ids;
};

std::vector<int32_t> Sorted(std::vector<int32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int32_t> Ids(const test::ModelRow& row)
{
    std::vector<int32_t> ids;
    for (double v : row.values)
        ids.push_back(int32_t(v));
    return ids;
}

TEST(SolverBroadPhase, RandomSequencesMatchTheBruteForce)
{
    {
        std::mt19937 random(2956);
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        std::uniform_real_distribution<float> size(0.1f, 3.0f);
        std::uniform_real_distribution<float> step(-0.4f, 0.4f);
        std::uniform_int_distribution<int32_t> choice(0, 99);

        b2BroadPhase broadPhase;
        // Each live proxy's own box and the fat box the rules give it.
        std::map<int32_t, b2AABB> boxes, fatBoxes;
        std::set<int32_t> moved;
        std::map<int32_t, int32_t> idOfToken;
        int32_t nextToken = 0;
        auto randomBox = [&](const b2Vec2& at) {
            const float w = size(random), h = size(random);
            return Box(at.x, at.y, at.x + w, at.y + h);
        };
        auto grown = [](const b2AABB& box) {
            return Box(box.lowerBound.x - 0.1f, box.lowerBound.y - 0.1f, box.upperBound.x + 0.1f, box.upperBound.y + 0.1f);
        };
        // One file per process: test programs of other build folders may run at the same time.
        const std::string path = std::string(::testing::TempDir()) + "solver_tree_model_input_" + std::to_string(getpid()) + ".txt";
        for (int32_t round = 0; round < 6; ++round)
        {
            // Grow to 1,000 proxies, then churn: moves large and small, destroys and creates.
            for (int32_t operation = 0; operation < 1500; ++operation)
            {
                const int32_t what = choice(random);
                if (boxes.size() < 1000 && (what < 40 || boxes.empty()))
                {
                    const b2AABB box = randomBox(b2Vec2(coordinate(random), coordinate(random)));
                    const int32_t id = broadPhase.CreateProxy(box, Data(nextToken));
                    idOfToken[nextToken++] = id;
                    ASSERT_EQ(boxes.count(id), 0u);
                    boxes[id] = box;
                    fatBoxes[id] = grown(box);
                    moved.insert(id);
                    continue;
                }
                auto it = boxes.begin();
                std::advance(it, std::uniform_int_distribution<size_t>(0, boxes.size() - 1)(random));
                const int32_t id = it->first;
                if (what < 50)
                {
                    broadPhase.DestroyProxy(id);
                    boxes.erase(id);
                    fatBoxes.erase(id);
                    moved.erase(id);
                    continue;
                }
                const b2Vec2 displacement = what < 60 ? b2Vec2(coordinate(random), coordinate(random)) : b2Vec2(step(random), step(random));
                b2AABB box = it->second;
                box.lowerBound += displacement;
                box.upperBound += displacement;
                broadPhase.MoveProxy(id, box, displacement);
                if (!fatBoxes[id].Contains(box))
                {
                    b2AABB fat = grown(box);
                    const b2Vec2 d = 2.0f * displacement;
                    (d.x < 0.0f ? fat.lowerBound.x : fat.upperBound.x) += d.x;
                    (d.y < 0.0f ? fat.lowerBound.y : fat.upperBound.y) += d.y;
                    fatBoxes[id] = fat;
                    moved.insert(id);
                }
                it->second = box;
            }
            SCOPED_TRACE("round " + std::to_string(round));
            std::set<int32_t> live;
            for (const auto& entry : boxes)
            {
                live.insert(entry.first);
                const b2AABB& fat = broadPhase.GetFatAABB(entry.first);
                const b2AABB& expected = fatBoxes[entry.first];
                ASSERT_TRUE(fat.Contains(entry.second));
                ASSERT_FLOAT_EQ(fat.lowerBound.x, expected.lowerBound.x) << "proxy " << entry.first;
                ASSERT_FLOAT_EQ(fat.lowerBound.y, expected.lowerBound.y) << "proxy " << entry.first;
                ASSERT_FLOAT_EQ(fat.upperBound.x, expected.upperBound.x) << "proxy " << entry.first;
                ASSERT_FLOAT_EQ(fat.upperBound.y, expected.upperBound.y) << "proxy " << entry.first;
            }
            ExpectSound(broadPhase.GetTree(), live);
            const int32_t n = int32_t(live.size());
            EXPECT_LE(broadPhase.GetTreeHeight(), int32_t(2.0 * std::log2(double(n)) + 2.0)) << n << " proxies";

            // The pairs: every overlapping pair of fat boxes with a moved proxy, once, sorted.
            std::vector<std::pair<int32_t, int32_t>> expectedPairs;
            for (int32_t id : moved)
            {
                for (const auto& other : fatBoxes)
                {
                    if (other.first != id && b2TestOverlap(fatBoxes[id], other.second))
                        expectedPairs.emplace_back(std::min(id, other.first), std::max(id, other.first));
                }
            }
            std::sort(expectedPairs.begin(), expectedPairs.end());
            expectedPairs.erase(std::unique(expectedPairs.begin(), expectedPairs.end()), expectedPairs.end());
            // The user data are creation tokens; reported pairs are read back as proxy ids.
            PairRecorder recorder;
            broadPhase.UpdatePairs(&recorder);
            std::vector<std::pair<int32_t, int32_t>> reported;
            for (const auto& pair : recorder.pairs)
                reported.emplace_back(idOfToken[pair.first], idOfToken[pair.second]);
            EXPECT_EQ(reported, expectedPairs);
            EXPECT_GT(expectedPairs.size(), 0u);
            moved.clear();

            // Queries and rays against the brute force.
            std::FILE* file = std::fopen(path.c_str(), "w");
            ASSERT_NE(file, nullptr);
            for (const auto& entry : fatBoxes)
                std::fprintf(file, "box %d %.9g %.9g %.9g %.9g\n", entry.first, entry.second.lowerBound.x, entry.second.lowerBound.y,
                             entry.second.upperBound.x, entry.second.upperBound.y);
            std::vector<b2AABB> queries;
            std::vector<b2RayCastInput> rays;
            for (int32_t i = 0; i < 100; ++i)
            {
                queries.push_back(randomBox(b2Vec2(coordinate(random), coordinate(random))));
                queries.back().upperBound += b2Vec2(float(i % 10), float(i % 7));
                std::fprintf(file, "query %.9g %.9g %.9g %.9g\n", queries.back().lowerBound.x, queries.back().lowerBound.y,
                             queries.back().upperBound.x, queries.back().upperBound.y);
            }
            for (int32_t i = 0; i < 100; ++i)
            {
                b2RayCastInput ray{b2Vec2(coordinate(random), coordinate(random)), b2Vec2(coordinate(random), coordinate(random)),
                                   i % 2 == 0 ? 1.0f : 0.3f};
                rays.push_back(ray);
                std::fprintf(file, "ray %.9g %.9g %.9g %.9g %.9g\n", ray.p1.x, ray.p1.y, ray.p2.x, ray.p2.y, ray.maxFraction);
            }
            std::fclose(file);
            const std::vector<test::ModelRow> rows = test::RunModel("tree_model.py", path);
            ASSERT_EQ(rows.size(), 200u);
            size_t hits = 0;
            for (size_t i = 0; i < 100; ++i)
            {
                QueryRecorder recorder;
                broadPhase.Query(&recorder, queries[i]);
                EXPECT_EQ(rows[i].name, "query");
                EXPECT_EQ(Sorted(recorder.ids), Ids(rows[i])) << "query " << i;
                hits += recorder.ids.size();
            }
            for (size_t i = 0; i < 100; ++i)
            {
                RayRecorder recorder;
                broadPhase.RayCast(&recorder, rays[i]);
                EXPECT_EQ(rows[100 + i].name, "ray");
                EXPECT_EQ(Sorted(recorder.seen), Ids(rows[100 + i])) << "ray " << i;
                hits += recorder.seen.size();
            }
            EXPECT_GT(hits, 200u);
            std::remove(path.c_str());
        }
    }
}

// The tree's nodes, the move and pair buffers and a grown walk stack all go back when the broad
// phase goes away.
TEST(SolverBroadPhase, LeavesNoBlockBehind)
{
    const int64_t before = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D);
    int32_t pairs = 0;
    {
        b2BroadPhase broadPhase;
        // 600 proxies in one heap, so the move and pair buffers grow many times.
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < 600; ++i)
            ids.push_back(broadPhase.CreateProxy(Box(0.001f * float(i), 0.0f, 1.0f, 1.0f), nullptr));
        struct Counter
        {
            void AddPair(void*, void*) { ++*pairs; }
            int32_t* pairs;
        } counter{&pairs};
        broadPhase.UpdatePairs(&counter);
        for (size_t i = 0; i < ids.size(); i += 2)
            broadPhase.DestroyProxy(ids[i]);
    }
    EXPECT_EQ(pairs, 600 * 599 / 2);
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), before);
}

TEST(SolverDynamicTree, RebuildBottomUpKeepsTheLeaves)
{
    std::mt19937 random(2957);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    b2DynamicTree tree;
    std::set<int32_t> live;
    std::vector<b2AABB> boxes;
    for (int32_t i = 0; i < 200; ++i)
    {
        const b2Vec2 at(coordinate(random), coordinate(random));
        live.insert(tree.CreateProxy(Box(at.x, at.y, at.x + 1.0f, at.y + 1.0f), nullptr));
    }
    const b2AABB query = Box(-5.0f, -5.0f, 5.0f, 5.0f);
    QueryRecorder before;
    tree.Query(&before, query);
    tree.RebuildBottomUp();
    QueryRecorder after;
    tree.Query(&after, query);
    EXPECT_EQ(Sorted(before.ids), Sorted(after.ids));
    // Rebuilt trees are sound but need not be balanced.
    const b2TreeNode* nodes = tree.GetNodes();
    std::set<int32_t> leaves;
    for (int32_t i = 0; i < tree.GetNodeCapacity(); ++i)
    {
        if (nodes[i].height < 0)
            continue;
        if (nodes[i].IsLeaf())
            leaves.insert(i);
        else
            EXPECT_TRUE(nodes[i].aabb.Contains(nodes[nodes[i].child1].aabb));
    }
    EXPECT_EQ(leaves, live);
    EXPECT_EQ(tree.GetNodeCount(), 2 * 200 - 1);
    EXPECT_GE(tree.GetAreaRatio(), 1.0f);

    // Shifting the origin moves every box.
    const b2AABB fat = tree.GetFatAABB(*live.begin());
    tree.ShiftOrigin(b2Vec2(1.0f, -2.0f));
    ExpectBox(tree.GetFatAABB(*live.begin()), fat.lowerBound.x - 1.0f, fat.lowerBound.y + 2.0f, fat.upperBound.x - 1.0f,
              fat.upperBound.y + 2.0f);
}

// Past its in-place entries the walk stack moves to b2Alloc, doubling, in the same LIFO order,
// and gives the block back when it goes away (no tree walk gets that deep).
TEST(SolverGrowableStack, GrowsPastItsInPlaceEntries)
{
    const int64_t before = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D);
    {
        b2GrowableStack<int32_t, 4> stack;
        for (int32_t i = 0; i < 1000; ++i)
            ASSERT_TRUE(stack.Push(i));
        EXPECT_EQ(stack.GetCount(), 1000);
        EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), before + 1);
        for (int32_t i = 999; i >= 0; --i)
            ASSERT_EQ(stack.Pop(), i);
        EXPECT_EQ(stack.GetCount(), 0);
    }
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
