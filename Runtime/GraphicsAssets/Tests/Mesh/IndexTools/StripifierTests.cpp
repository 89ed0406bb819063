/*
 * Round trips triangle lists through strips, and checks the adjacency, sorting and block storage
 * helpers beside them. The strip tests take a list, turn it into a strip, expand the strip again
 * and compare both sides in a form that ignores triangle order and starting corner but not
 * winding. Small hand-made inputs pin exact sizes and indices, while seeded random patches cover
 * shapes nobody would write by hand. The sorter tests use the standard stable sort as their
 * reference.
 */
#include "Runtime/GraphicsAssets/Mesh/IndexTools/Stripifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/IndexTools/GrowableBlockArray.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/RadixSorter.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/StripToTriangleList.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Triangle = std::array<uint32_t, 3>;

// A triangle rotated to start at its smallest index: the same triangle with the same winding
// compares equal whatever corner it started at.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // Only rotations are used, so (2, 0, 1) becomes (0, 1, 2) while the mirrored (0, 2, 1) stays
    // as it is and compares different. A swap here would hide flipped triangles.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::vector<Triangle> CanonicalList(const std::vector<uint32_t>& list)
{
    std::vector<Triangle> triangles;
    // Triangle order carries no meaning after stripping, so the result is sorted. Duplicates are
    // kept, which makes a triangle emitted twice or lost show up as a difference.
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        triangles.push_back(Canonical(list[i], list[i + 1], list[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<uint32_t> StripAsList(const dynamic_array<uint32_t>& strip)
{
    // The expansion writes through a raw pointer and cannot grow the vector, so the triangles are
    // counted first and three indices reserved for each.
    std::vector<uint32_t> list(static_cast<size_t>(CountStripTriangles(strip.data(), static_cast<uint32_t>(strip.size()))) * 3);
    StripToTriangleList(strip.data(), static_cast<uint32_t>(strip.size()), list.data());
    return list;
}

void ExpectSameTriangles(const std::vector<uint32_t>& list, const char* what)
{
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    // A fatal assertion leaves only this helper, not the test that called it. Callers that loop
    // have to check for failure themselves.
    ASSERT_TRUE(Stripify(list.data(), static_cast<uint32_t>(list.size()), strip)) << what;
    EXPECT_EQ(CanonicalList(StripAsList(strip)), CanonicalList(list)) << what;
}

// A grid of (width + 1) x (height + 1) vertices, each cell split along a diagonal.
std::vector<uint32_t> Grid(uint32_t width, uint32_t height, std::mt19937* random = nullptr)
{
    std::vector<uint32_t> list;
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            // In a grid 10 wide, cell (0, 0) has corners 0, 1, 11 and 12, because each row holds
            // width + 1 vertices.
            const uint32_t v00 = y * (width + 1) + x;
            const uint32_t v10 = v00 + 1;
            const uint32_t v01 = v00 + width + 1;
            const uint32_t v11 = v01 + 1;
            // Both splits wind the same way and use the same four outer edges, so neighbouring
            // cells fit together whichever diagonal each one got.
            if (random != nullptr && ((*random)() & 1) != 0)
                list.insert(list.end(), {v00, v10, v01, v10, v11, v01});
            else
                list.insert(list.end(), {v00, v10, v11, v00, v11, v01});
        }
    }
    return list;
}

TEST(StripToTriangleList, OddPositionsSwapAndDegeneratesAreSkipped)
{
    // Windows of three give (0, 1, 2), then (1, 2, 2) and (2, 2, 3), which repeat an index and are
    // dropped, then (2, 3, 4) at position 3. That position is odd, so its first two indices swap
    // to (3, 2, 4).
    const uint32_t strip32[] = {0, 1, 2, 2, 3, 4};
    const uint16_t strip16[] = {0, 1, 2, 2, 3, 4};
    EXPECT_EQ(CountStripTriangles(strip32, 6), 2u);
    EXPECT_EQ(CountStripTriangles(strip16, 6), 2u);
    const std::vector<uint32_t> expected = {0, 1, 2, 3, 2, 4};
    std::vector<uint32_t> list32(6);
    StripToTriangleList(strip32, 6, list32.data());
    EXPECT_EQ(list32, expected);
    std::vector<uint32_t> widened(6);
    StripToTriangleList(strip16, 6, widened.data());
    EXPECT_EQ(widened, expected);
    std::vector<uint16_t> list16(6);
    StripToTriangleList(strip16, 6, list16.data());
    EXPECT_EQ(std::vector<uint32_t>(list16.begin(), list16.end()), expected);

    // Two indices make nothing.
    EXPECT_EQ(CountStripTriangles(strip32, 2), 0u);
    // The sevens are sentinels: a strip too short for a triangle must not write to the output.
    uint32_t untouched[3] = {7, 7, 7};
    StripToTriangleList(strip32, 2, untouched);
    EXPECT_EQ(untouched[0], 7u);

    dynamic_array<uint32_t> appended(kMemTempAlloc);
    // The 9 already in the array must survive, since appending adds after the existing contents.
    appended.push_back(9);
    AppendStripAsTriangleList(strip32, 6, appended);
    EXPECT_EQ(std::vector<uint32_t>(appended.begin(), appended.end()), (std::vector<uint32_t>{9, 0, 1, 2, 3, 2, 4}));
    dynamic_array<uint16_t> appended16(kMemTempAlloc);
    AppendStripAsTriangleList(strip16, 6, appended16);
    EXPECT_EQ(appended16.size(), 6u);
    EXPECT_EQ(appended16[3], 3);
}

TEST(Stripify, TwoTrianglesOnAnEdgeMakeOneStripOfFour)
{
    const std::vector<uint32_t> list = {0, 1, 2, 2, 1, 3};
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    ASSERT_TRUE(Stripify(list.data(), 6, strip));
    // A strip such as 0 1 2 3 does it: position 0 gives (0, 1, 2) and odd position 1 gives (2, 1,
    // 3).
    EXPECT_EQ(strip.size(), 4u);
    EXPECT_EQ(CanonicalList(StripAsList(strip)), CanonicalList(list));
}

TEST(Stripify, SeparateTrianglesJoinKeepingTheirWinding)
{
    const std::vector<uint32_t> two = {0, 1, 2, 3, 4, 5};
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    ASSERT_TRUE(Stripify(two.data(), 6, strip));
    // Three indices, the connectors (last of the first, first of the second), one more repeat
    // for the odd count, then the second's three.
    EXPECT_EQ(strip.size(), 9u);
    // The extra repeat matters for winding. In 0 1 2 2 3 3 3 4 5 the second triangle starts at
    // even position 6; with one 3 fewer it would start at 5 and come out flipped.
    EXPECT_EQ(CanonicalList(StripAsList(strip)), CanonicalList(two));
    ExpectSameTriangles({0, 1, 2, 3, 4, 5, 6, 7, 8}, "three apart");
    ExpectSameTriangles({0, 1, 2, 2, 1, 3, 10, 11, 12}, "a pair and one apart");
}

TEST(Stripify, RefusesEmptyInputAndEdgesOfThreeTriangles)
{
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    // The leftover value shows that a refused call still empties the output.
    strip.push_back(5);
    EXPECT_FALSE(Stripify(nullptr, 0, strip));
    EXPECT_TRUE(strip.empty());
    // Edge 0-1 belongs to all three triangles here, so the input is not manifold and must be
    // refused.
    const std::vector<uint32_t> fan = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    strip.push_back(5);
    EXPECT_FALSE(Stripify(fan.data(), 9, strip));
    EXPECT_TRUE(strip.empty());
}

TEST(Stripify, GridsAndRandomPatchesComeBackAsTheSameTriangles)
{
    ExpectSameTriangles(Grid(10, 10), "10 x 10 grid");
    std::mt19937 random(7);
    for (int patch = 0; patch < 1000; ++patch)
    {
        const uint32_t width = 1 + random() % 6;
        const uint32_t height = 1 + random() % 6;
        const std::vector<uint32_t> grid = Grid(width, height, &random);
        // A random part of the grid, vertices renumbered, corners rotated: still manifold.
        std::vector<uint32_t> renumber((width + 1) * (height + 1));
        std::iota(renumber.begin(), renumber.end(), 0u);
        // Shuffling a list of distinct numbers gives a one-to-one renumbering, so no two vertices
        // merge and shared edges stay shared.
        std::shuffle(renumber.begin(), renumber.end(), random);
        std::vector<uint32_t> list;
        for (size_t i = 0; i < grid.size(); i += 3)
        {
            // Dropping about three triangles in ten leaves holes and loose pieces, which forces
            // strips to be joined.
            if (random() % 10 < 3)
                continue;
            const uint32_t rotation = random() % 3;
            for (uint32_t corner = 0; corner < 3; ++corner)
                list.push_back(renumber[grid[i + (corner + rotation) % 3]]);
        }
        // A 1 x 1 patch can lose both of its triangles, and empty input is refused by design, so
        // it would fail the helper's assertion.
        if (list.empty())
            continue;
        ExpectSameTriangles(list, "random patch");
        // Stops at the first bad patch instead of reporting up to a thousand of them.
        if (HasFailure())
            return;
    }
}

TEST(TriangleAdjacency, LinksNameTheNeighbourAndItsEdge)
{
    const uint32_t list[] = {0, 1, 2, 2, 1, 3};
    TriangleAdjacency adjacency;
    ASSERT_TRUE(adjacency.Build(list, 2));
    // Triangle 0's edge 2 (1, 2) meets triangle 1's edge 0 (2, 1).
    EXPECT_EQ(adjacency.GetTriangle(0).links[2], 1u | (0u << 30));
    // A link packs the neighbour's index in the low 30 bits and the neighbour's edge number in the
    // top two. Here triangle 1 points back to edge 2 of triangle 0.
    EXPECT_EQ(adjacency.GetTriangle(1).links[0], 0u | (2u << 30));
    // Edges (0, 1) and (1, 3) belong to one triangle each, so their links hold the no-neighbour
    // value.
    EXPECT_EQ(adjacency.GetTriangle(0).links[0], kNoAdjacentTriangle);
    EXPECT_EQ(adjacency.GetTriangle(1).links[2], kNoAdjacentTriangle);
    const uint16_t list16[] = {0, 1, 2, 2, 1, 3};
    // Building again on the same object replaces the earlier result, and 16-bit indices must give
    // the same links.
    ASSERT_TRUE(adjacency.Build(list16, 2));
    EXPECT_EQ(adjacency.GetTriangle(1).links[0], 0u | (2u << 30));
}

TEST(RadixSorter, SortsLikeAStableSortAndKeepsRanksBetweenKeys)
{
    std::mt19937 random(3);
    std::vector<uint32_t> unsignedKeys(5000);
    std::vector<int32_t> signedKeys(5000);
    std::vector<float> floatKeys(5000);
    for (size_t i = 0; i < unsignedKeys.size(); ++i)
    {
        // Two keys in three fall in 0 to 49, so there are many ties to test stability, while the
        // rest use the whole 32-bit range.
        unsignedKeys[i] = random() % 3 == 0 ? random() : random() % 50;
        signedKeys[i] = static_cast<int32_t>(random() % 200) - 100 + (random() % 7 == 0 ? INT32_MIN / 2 : 0);
        floatKeys[i] = (static_cast<float>(random() % 2000) - 1000.0f) * 0.37f;
    }
    // Gives the indices of the keys in ascending order, with equal keys in input order, which is
    // the layout the sorter's ranks are compared with.
    auto expectedOrder = [](auto keys) {
        std::vector<uint32_t> order(keys.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        return order;
    };
    {
        RadixSorter sorter;
        const uint32_t* ranks = sorter.Sort(unsignedKeys.data(), 5000, false);
        EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 5000), expectedOrder(unsignedKeys));
    }
    {
        RadixSorter sorter;
        const uint32_t* ranks = sorter.Sort(signedKeys.data(), 5000);
        EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 5000), expectedOrder(signedKeys));
    }
    {
        RadixSorter sorter;
        const uint32_t* ranks = sorter.Sort(floatKeys.data(), 5000);
        std::vector<float> sorted;
        // Only the sorted values are checked for this set, so the order among equal floats is left
        // open.
        for (uint32_t i = 0; i < 5000; ++i)
            sorted.push_back(floatKeys[ranks[i]]);
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
        const std::vector<float> allNegative = {-1.0f, -3.0f, -2.0f, -1.5f};
        // The ranks still describe 5000 keys at this point, so the smaller count must start them
        // afresh. Ascending order is -3, -2, -1.5, -1, at indices 1, 2, 3 and 0.
        ranks = sorter.Sort(allNegative.data(), 4);
        EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 4), (std::vector<uint32_t>{1, 2, 3, 0}));
    }
    {
        // By a first key, then a second: ties of the second keep the first key's order.
        RadixSorter sorter;
        std::vector<uint32_t> first(5000);
        std::vector<uint32_t> second(5000);
        for (size_t i = 0; i < first.size(); ++i)
        {
            first[i] = random() % 1000;
            second[i] = random() % 10;
        }
        // The returned ranks are ignored on purpose: the sorter keeps them, and the next sort with
        // the same count starts from that order.
        sorter.Sort(first.data(), 5000, false);
        const uint32_t* ranks = sorter.Sort(second.data(), 5000, false);
        std::vector<uint32_t> order(5000);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return first[a] < first[b]; });
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return second[a] < second[b]; });
        EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 5000), order);
    }
    {
        // Sorted keys do no pass and keep the ranks.
        RadixSorter sorter;
        const std::vector<uint32_t> sortedKeys = {1, 2, 2, 9, 300, 70000};
        const uint32_t* ranks = sorter.Sort(sortedKeys.data(), 6, false);
        EXPECT_EQ(sorter.GetLastPassCount(), 0);
        EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 6), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
        // These keys differ only in their lowest byte, so a single pass is enough.
        const std::vector<uint32_t> reversed = {6, 5, 4, 3, 2, 1};
        sorter.Sort(reversed.data(), 6, false);
        EXPECT_EQ(sorter.GetLastPassCount(), 1);
    }
}

TEST(GrowableBlockArray, ChainsDoublingBlocksAndCollapsesInOrder)
{
    // The first four blocks hold 16 + 32 + 64 + 128 = 240 bytes, too few for 100 four-byte values.
    // The fifth brings room for 496.
    GrowableBlockArray store(16);
    for (uint32_t i = 0; i < 100; ++i)
        store.AppendUInt32(i * 3);
    // 16 + 32 + 64 + 128 + 256 bytes hold the 400.
    EXPECT_EQ(store.GetBlockCount(), 5u);
    EXPECT_EQ(store.GetSize(), 400u);
    const std::vector<uint32_t> values = store.CollapseUInt32();
    ASSERT_EQ(values.size(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(values[i], i * 3);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
