/*
 * Checks the node pool and the open-list heap behind path searches, partly on small hand-traced
 * cases and partly against a Python model. The model tests build one text command per line, run
 * the script once on the whole text and compare its output lines with the C++ results in order.
 * The tests that own a pool or a heap call Setup before use and Teardown at the end.
 */
#include "Modules/AI/NavMesh/Queries/PathNodePool.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

// Splits the script's output at newlines. A final newline adds no empty entry, so callers can
// compare the size with the number of answers they expect.
std::vector<std::string> ModelLines(const std::string& input)
{
    std::istringstream lines(test::RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/node_pool_model.py", {}, input));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(lines, line))
        out.push_back(line);
    return out;
}

TEST(PathNodePool, HashesRefsAsTheSixStepModel)
{
    // The list reaches both ends of the 64-bit range: zero, all bits set and the top bit alone,
    // besides ground and link refs.
    const PolygonRef refs[] = {0,
                               1,
                               MakePolygonRef(1, 0, kPolygonRefGround, 0),
                               MakePolygonRef(3, 17, kPolygonRefGround, 200),
                               MakeOffMeshLinkRef(5, 9),
                               MakeOffMeshLinkRef(0xFFFF, 0xFFFF),
                               ~PolygonRef(0),
                               0x8000000000000000ull};
    std::string input;
    for (PolygonRef ref : refs)
        input += "hash " + std::to_string(ref) + "\n";
    const std::vector<std::string> expected = ModelLines(input);
    // Must hold before the loop, which indexes expected without a bounds check.
    ASSERT_EQ(expected.size(), std::size(refs));
    for (size_t i = 0; i < std::size(refs); ++i)
        EXPECT_EQ(std::to_string(HashPolygonRef(refs[i])), expected[i]) << refs[i];
}

TEST(PathNodePool, AcquiresLooksUpAndResets)
{
    PathNodePool pool;
    // Three refs fill this pool: 11, 12 and 13 get records, 14 gets null.
    ASSERT_TRUE(pool.Setup(3, 2, kMemAI));
    PathNode* a = pool.Acquire(11);
    // Marks the record, so that its reuse after Reset shows which fields Acquire clears and which
    // it leaves.
    a->pos = Vector3f(1, 2, 3);
    a->parentWord = kPathNodeClosed | 5;
    EXPECT_EQ(pool.Acquire(11), a) << "the same ref twice";
    EXPECT_EQ(pool.GetUsed(), 1);
    PathNode* b = pool.Acquire(12);
    PathNode* c = pool.Acquire(13);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pool.Acquire(14), nullptr) << "a full pool";
    EXPECT_EQ(pool.Lookup(12), b) << "lookups still work when full";
    // Starts at a valid index, so the later check proves that a miss writes the null index.
    uint16_t index = 0;
    EXPECT_EQ(pool.Lookup(99, &index), nullptr);
    EXPECT_EQ(index, kPathNodeNullIndex);
    pool.Reset();
    EXPECT_EQ(pool.Lookup(11), nullptr) << "after Reset, though the record still holds the ref";
    EXPECT_EQ(pool.NodeAt(0)->ref, 11u);
    PathNode* again = pool.Acquire(20);
    EXPECT_EQ(again, a) << "index 0 again";
    EXPECT_EQ(again->pos, Vector3f(1, 2, 3)) << "Acquire keeps the old position";
    EXPECT_EQ(again->parentWord, 0u);
    EXPECT_EQ(again->cost, 0.0f);
    pool.Teardown();
}

TEST(PathNodeHeap, KeepsEqualTotalsInPushOrderAndPopsASingleEntry)
{
    PathNode nodes[5] = {};
    nodes[0].total = 5;
    nodes[1].total = 5;
    nodes[2].total = 7;
    nodes[3].total = 7;
    nodes[4].total = 9;
    PathNodeHeap heap;
    ASSERT_TRUE(heap.Setup(4, kMemAI));
    heap.Push(&nodes[0]);
    heap.Push(&nodes[1]);
    EXPECT_EQ(heap.At(0), &nodes[0]) << "equal totals never move";
    heap.Clear();
    heap.Push(&nodes[2]);
    EXPECT_EQ(heap.Pop(), &nodes[2]);
    EXPECT_EQ(heap.GetCount(), 0);
    // A child tie: the left one rises while the last entry sifts down from slot 0.
    heap.Push(&nodes[0]);
    heap.Push(&nodes[2]);
    heap.Push(&nodes[3]);
    heap.Push(&nodes[4]);
    // Before this pop the slots hold totals 5, 7, 7, 9. Afterwards they hold 7, 9, 7, with
    // nodes[2] on top rather than its equal, nodes[3].
    EXPECT_EQ(heap.Pop(), &nodes[0]);
    EXPECT_EQ(heap.At(0), &nodes[2]);
    EXPECT_EQ(heap.At(1), &nodes[4]);
    EXPECT_EQ(heap.At(2), &nodes[3]);
    // Modify of a node that is not in it changes nothing.
    PathNode outside{};
    // Lower than all entries, so it would surface at slot 0 if Modify took it in.
    outside.total = -1;
    heap.Modify(&outside);
    EXPECT_EQ(heap.GetCount(), 3);
    EXPECT_EQ(heap.At(0), &nodes[2]);
    heap.Teardown();
}

// 10,000 random pushes, pops and decreases against Python's heapq on distinct totals.
TEST(PathNodeHeap, PopsInTheOrderOfPythonsHeapq)
{
    std::mt19937 random(108);
    std::vector<PathNode> nodes(10000);
    PathNodeHeap heap;
    ASSERT_TRUE(heap.Setup(int(nodes.size()), kMemAI));
    std::set<float> used;
    // Equal totals could pop in a different order in the two heaps, so a value already used is
    // drawn again.
    auto distinct = [&] {
        float total;
        do
            total = float(random() % 10000000) / 1000.0f;
        while (!used.insert(total).second);
        return total;
    };
    std::vector<int> open;
    std::vector<int> popped;
    std::string input;
    int next = 0;
    char line[64];
    for (int op = 0; op < 10000; ++op)
    {
        // 0 to 4 pushes, 5 to 7 pops, 8 and 9 lower a total; an empty heap forces a push. next
        // never exceeds op, so nodes cannot run out and line is filled on every pass.
        const uint32_t choice = random() % 10;
        if ((choice < 5 || open.empty()) && next < int(nodes.size()))
        {
            nodes[size_t(next)].total = distinct();
            heap.Push(&nodes[size_t(next)]);
            // Nine significant digits carry a float through text unchanged.
            std::snprintf(line, sizeof(line), "push %d %.9g\n", next, nodes[size_t(next)].total);
            open.push_back(next++);
        }
        else if (choice < 8 && !open.empty())
        {
            PathNode* top = heap.Pop();
            // The offset into nodes is the id that the push command gave the model.
            popped.push_back(int(top - nodes.data()));
            open.erase(std::find(open.begin(), open.end(), popped.back()));
            std::snprintf(line, sizeof(line), "pop\n");
        }
        else if (!open.empty())
        {
            const int id = open[random() % open.size()];
            // The old total is still in used, so a result that rounds back to it is refused and
            // lowered again.
            float lowered = nodes[size_t(id)].total - float(random() % 1000) / 10.0f - 0.0005f;
            while (!used.insert(lowered).second)
                lowered -= 0.001f;
            nodes[size_t(id)].total = lowered;
            heap.Modify(&nodes[size_t(id)]);
            std::snprintf(line, sizeof(line), "modify %d %.9g\n", id, lowered);
        }
        input += line;
    }
    const std::vector<std::string> expected = ModelLines(input);
    ASSERT_EQ(expected.size(), popped.size());
    for (size_t i = 0; i < popped.size(); ++i)
        ASSERT_EQ(std::to_string(popped[i]), expected[i]) << "pop " << i;
    heap.Teardown();
}
} // namespace MORIX_TEST_LOCAL
