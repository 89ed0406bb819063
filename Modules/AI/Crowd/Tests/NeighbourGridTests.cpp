// The crowd's neighbour grid against a Python model written from its rules (hash, chains, bounds,
// the spiral and its duplicate test): random registrations and queries give the same handles in
// the same order, and the rows of its edge cases; far and fast members stay bounded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/AI/Crowd/NeighbourGrid.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

// The first line picks the loop order; then S starts a fresh grid, A registers, B prints bounds
// and item count, Q prints the handles found. Cells are computed in float32 with the inverse size,
// as doubles could put a coordinate near a cell edge one cell away. Python's // rounds down, so
// trunc divides towards zero: cells -2 and -1 sum to -3 and have centre -1, not -2. The spiral's
// side is made odd so that it covers the whole range from its centre cell.
const char* const kGridModel = R"PY(
import sys
import numpy as np

f32 = np.float32
LO, HI = -32768, 32767


def cell(v, inv):
    c = np.floor(f32(v) * f32(inv))
    if not (c >= LO):
        return LO
    if c > HI:
        return HI
    return int(c)


class Grid:
    def __init__(self, pool, z_inner):
        p = 1
        while p < pool:
            p <<= 1
        self.buckets = max(4, p // 2)
        self.pool = pool
        self.heads = [-1] * self.buckets
        self.items = []
        self.bounds = [65535, 65535, -65535, -65535]
        self.inv = (f32(1), f32(1))
        self.z_inner = z_inner

    def reset(self, cx, cz):
        self.heads = [-1] * self.buckets
        self.items = []
        self.bounds = [65535, 65535, -65535, -65535]
        self.inv = (f32(1) / f32(cx), f32(1) / f32(cz))

    def chain(self, x, z):
        return ((x * 73856093) ^ (z * 19349663)) & (self.buckets - 1)

    def cells(self, r):
        return (cell(r[0], self.inv[0]), cell(r[1], self.inv[1]), cell(r[2], self.inv[0]), cell(r[3], self.inv[1]))

    def add(self, h, r):
        if not all(np.isfinite(r)):
            return
        x0, z0, x1, z1 = self.cells(r)
        b = self.bounds
        b[0], b[1], b[2], b[3] = min(b[0], x0), min(b[1], z0), max(b[2], x1), max(b[3], z1)
        if self.z_inner:
            order = [(x, z) for x in range(x0, x1 + 1) for z in range(z0, z1 + 1)]
        else:
            order = [(x, z) for z in range(z0, z1 + 1) for x in range(x0, x1 + 1)]
        for x, z in order:
            if len(self.items) >= self.pool:
                return
            c = self.chain(x, z)
            self.items.append((h, self.heads[c], x, z))
            self.heads[c] = len(self.items) - 1

    def walk(self, x, z):
        i = self.heads[self.chain(x, z)]
        while i != -1:
            h, nxt, ix, iz = self.items[i]
            if ix == x and iz == z:
                yield h
            i = nxt

    def query(self, r, maxc):
        if not all(np.isfinite(r)) or maxc <= 0:
            return []
        x0, z0, x1, z1 = self.cells(r)
        b = self.bounds
        x0, z0, x1, z1 = max(x0, b[0]), max(z0, b[1]), min(x1, b[2]), min(z1, b[3])
        out = []
        if x0 > x1 or z0 > z1:
            return out
        if x0 == x1 and z0 == z1:
            for h in self.walk(x0, z0):
                out.append(h)
                if len(out) == maxc:
                    break
            return out
        trunc = lambda s: -((-s) // 2) if s < 0 else s // 2
        cx, cz = trunc(x0 + x1), trunc(z0 + z1)
        n = max((x1 - x0 + 1) | 1, (z1 - z0 + 1) | 1)
        dx = dz = 0
        sx, sz = 0, -1
        for _ in range(n * n):
            x, z = cx + dx, cz + dz
            if x0 <= x <= x1 and z0 <= z <= z1:
                for h in self.walk(x, z):
                    if h not in out:
                        out.append(h)
                        if len(out) == maxc:
                            return out
            if dx == dz or (dx < 0 and dx == -dz) or (dx > 0 and dx == 1 - dz):
                sx, sz = -sz, sx
            dx += sx
            dz += sz
        return out


def main():
    lines = open(sys.argv[1]).read().split('\n')
    z_inner = lines[0].strip() == 'zinner'
    grid = None
    out = []
    for line in lines[1:]:
        t = line.split()
        if not t:
            continue
        if t[0] == 'S':
            grid = Grid(int(t[1]), z_inner)
            grid.reset(float(t[2]), float(t[3]))
        elif t[0] == 'A':
            grid.add(int(t[1]), [float(v) for v in t[2:6]])
        elif t[0] == 'B':
            out.append('B %d %d %d %d %d' % (*grid.bounds, len(grid.items)))
        elif t[0] == 'Q':
            hs = grid.query([float(v) for v in t[2:6]], int(t[1]))
            out.append('Q ' + ' '.join(str(h) for h in hs))
    print('\n'.join(out))


main()
)PY";

// Nine significant digits bring any finite float back exactly, so the model computes with the same
// values: 0.1f is written as 0.100000001.
std::string Float(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(v));
    return text;
}

// A script of grid operations, run by the grid itself and written for the model.
struct GridScript
{
    // Operations only; the line with the loop order is put in front when the model is run.
    std::string text;
    std::string ours;
    NeighbourGrid grid;

    // Can be called again for another scene: the text goes on growing, and the S line makes the
    // model drop its old grid just as Init and Reset renew this one. A failed Init leaves only
    // this function, before the S line is written, and the caller goes on.
    void Start(int pool, float cellX, float cellZ)
    {
        ASSERT_TRUE(grid.Init(pool));
        grid.Reset(cellX, cellZ);
        text += "S " + std::to_string(pool) + " " + Float(cellX) + " " + Float(cellZ) + "\n";
    }
    static std::string Rect(const NeighbourRect& r)
    {
        return Float(r.minX) + " " + Float(r.minZ) + " " + Float(r.maxX) + " " + Float(r.maxZ);
    }
    // Written down even when the grid drops the member, because the model has to reach the same
    // decision about full pools and sides that are not finite.
    void Add(CrowdHandle handle, const NeighbourRect& rect)
    {
        grid.AddItem(handle, rect);
        text += "A " + std::to_string(handle) + " " + Rect(rect) + "\n";
    }
    void Bounds()
    {
        int32_t b[4];
        grid.GetBounds(b);
        char line[128];
        std::snprintf(line, sizeof(line), "B %d %d %d %d %d\n", b[0], b[1], b[2], b[3], grid.GetItemCount());
        ours += line;
        text += "B\n";
    }
    std::vector<CrowdHandle> Query(const NeighbourRect& rect, int maxCount)
    {
        // A maximum of 0 or less still gets one element, so the grid is handed a real buffer.
        std::vector<CrowdHandle> out(size_t(maxCount > 0 ? maxCount : 1));
        out.resize(size_t(grid.QueryItems(rect, out.data(), maxCount)));
        ours += "Q";
        for (CrowdHandle h : out)
            ours += " " + std::to_string(h);
        ours += "\n";
        text += "Q " + std::to_string(maxCount) + " " + Rect(rect) + "\n";
        return out;
    }
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        // For an empty answer the model prints Q and a space while Query writes a bare Q; trimming
        // makes them equal.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Lines of ours that differ from the model's run (all of them when the counts differ).
int Mismatches(const std::string& ours, const std::string& model, const std::string& what)
{
    const std::vector<std::string> a = Lines(ours), b = Lines(model);
    if (a.size() != b.size())
    {
        // Recorded as a failure here, since the swapped run expects mismatches and would otherwise
        // accept a model that broke off early.
        ADD_FAILURE() << what << ": " << a.size() << " answers against the model's " << b.size();
        return int(a.size() > b.size() ? a.size() : b.size());
    }
    int mismatches = 0;
    for (size_t i = 0; i < a.size(); ++i)
        mismatches += a[i] != b[i];
    return mismatches;
}

// A half of 0 gives a point, which still covers one cell. With cells of 1, Square(0.5, 0.5, 0.25)
// spans 0.25 to 0.75 and stays in cell (0, 0).
NeighbourRect Square(float x, float z, float half) { return NeighbourRect{x - half, z - half, x + half, z + half}; }

// 20 scenes of 50 registrations and 50 queries (1,000 of each), with cell sizes 0.5 to 3, pools
// that sometimes fill, and maxima of 8 and 64; the model with the cell loops swapped (x outer)
// must differ, since a filling pool keeps other cells then.
TEST(NeighbourGridModel, RandomScenesAnswerAsTheModel)
{
    GridScript script;
    // The seed is fixed, but the order in which function arguments draw from it is up to the
    // compiler. The comparison does not depend on it, as the script records the drawn values.
    std::mt19937 random(461);
    std::uniform_real_distribution<float> centre(-12.0f, 12.0f), half(0.0f, 3.0f), cellSize(0.5f, 3.0f);
    for (int scene = 0; scene < 20; ++scene)
    {
        // Scenes 3, 7, 11, 15 and 19 get 60 items for 50 members, so the pool fills once the
        // members average more than 1.2 cells.
        const int pool = scene % 4 == 3 ? 60 : 800;
        script.Start(pool, cellSize(random), cellSize(random));
        for (int i = 0; i < 50; ++i)
        {
            const float x = centre(random), z = centre(random);
            const CrowdHandle handle = MakeCrowdHandle(i % 5 == 0 ? kCrowdObstacle : kCrowdAgent, uint32_t(i), uint32_t(1 + scene));
            script.Add(handle, NeighbourRect{x - half(random), z - half(random), x + half(random), z + half(random)});
        }
        script.Bounds();
        // Only the maximum of 8 can cut an answer short, as a scene has 50 members; with 64 the
        // full set and its order are compared.
        for (int q = 0; q < 50; ++q)
            script.Query(Square(centre(random), centre(random), half(random) * 2.0f), q % 2 == 0 ? 8 : 64);
    }
    const std::string model = test::RunPythonReference(kGridModel, "xinner\n" + script.text);
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(Mismatches(script.ours, model, "model"), 0);
    // Shows that the comparison can fail. With room in the pool the swap only reorders one
    // member's items within the chains, and a walk picks items by exact cell, so those answers
    // stay the same.
    const std::string swapped = test::RunPythonReference(kGridModel, "zinner\n" + script.text);
    EXPECT_GT(Mismatches(script.ours, swapped, "swapped model"), 0) << "the loop order is visible where the pool fills";
}

// The pool keeps the size asked for and only the bucket count is rounded: 9 goes up to 16 and
// gives 8 buckets, 1000 to 1024 and 512, while 0 and 1 give P = 1 and are raised to 4. A power of
// two lets the hash be masked with the count minus one.
TEST(NeighbourGridRows, InitSizesPoolAndBuckets)
{
    struct Row
    {
        int pool;
        int buckets;
    };
    // P is the power of two at or above the pool; buckets max(4, P / 2).
    for (const Row& row : {Row{0, 4}, Row{1, 4}, Row{8, 4}, Row{9, 8}, Row{16, 8}, Row{17, 16}, Row{64, 32}, Row{1000, 512}})
    {
        NeighbourGrid grid;
        ASSERT_TRUE(grid.Init(row.pool));
        EXPECT_EQ(grid.GetPoolSize(), row.pool);
        EXPECT_EQ(grid.GetBucketCount(), row.buckets) << row.pool;
        int32_t b[4];
        grid.GetBounds(b);
        // Empty bounds are inside out and beyond the cell range of -32768 to 32767: the first
        // member's min and max replace them, and a query clamped to them has min above max and
        // visits nothing.
        EXPECT_EQ(b[0], 65535);
        EXPECT_EQ(b[1], 65535);
        EXPECT_EQ(b[2], -65535);
        EXPECT_EQ(b[3], -65535);
        float cx, cz;
        grid.GetCellSize(cx, cz);
        EXPECT_EQ(cx, 1.0f);
        EXPECT_EQ(cz, 1.0f);
    }
}

TEST(NeighbourGridRows, QueriesAnswerTheirRows)
{
    const CrowdHandle a = MakeCrowdHandle(kCrowdAgent, 1, 1), b = MakeCrowdHandle(kCrowdAgent, 2, 1),
                      c = MakeCrowdHandle(kCrowdObstacle, 3, 1);
    {
        GridScript script;
        script.Start(64, 1.0f, 1.0f);
        EXPECT_TRUE(script.Query(Square(0, 0, 50), 64).empty()) << "bounds cleared: nothing to visit";
        script.Add(a, Square(0.5f, 0.5f, 0.25f));
        script.Add(b, Square(0.5f, 0.5f, 0.25f));
        script.Add(c, Square(0.5f, 0.5f, 0.25f));
        // A new item becomes the head of its chain, so the walk meets c, b, a. A member has at
        // most one item per cell, so the one-cell path needs no duplicate test.
        EXPECT_EQ(script.Query(Square(0.5f, 0.5f, 0.1f), 64), (std::vector<CrowdHandle>{c, b, a})) << "one cell: newest first";
        EXPECT_EQ(script.Query(Square(0.5f, 0.5f, 0.1f), 2), (std::vector<CrowdHandle>{c, b}));
    }
    {
        GridScript script;
        script.Start(64, 1.0f, 1.0f);
        script.Add(a, NeighbourRect{0.5f, 0.5f, 3.5f, 2.5f}); // 4 x 3 cells
        EXPECT_EQ(script.grid.GetItemCount(), 12);
        EXPECT_EQ(script.grid.GetItemCountAt(3, 2), 1);
        // The range of 5 x 4 cells is clamped to the bounds of 4 x 3, and a is met in all 12 of
        // them; the duplicate test keeps one.
        EXPECT_EQ(script.Query(NeighbourRect{0, 0, 4, 3}, 64), (std::vector<CrowdHandle>{a})) << "once over many cells";
    }
    {
        // 100 members in 100 cells; 64 kept: the 8 x 8 block around the centre cell (5, 5) of
        // the spiral's first 64 visits lies within distance 4 of it in both axes.
        GridScript script;
        script.Start(200, 1.0f, 1.0f);
        for (int i = 0; i < 100; ++i)
            script.Add(MakeCrowdHandle(kCrowdAgent, uint32_t(i), 1), Square(float(i % 10) + 0.5f, float(i / 10) + 0.5f, 0.1f));
        // The cells run from 0 to 9, so the centre is 9 / 2 = 4 on each axis.
        const std::vector<CrowdHandle> kept = script.Query(NeighbourRect{0, 0, 9.5f, 9.5f}, 64);
        ASSERT_EQ(kept.size(), 64u);
        for (CrowdHandle h : kept)
        {
            // Member i lies in cell (i % 10, i / 10). The 49 cells within 3 of the centre come
            // first, then 15 of the next ring on its +x and +z sides, so the 64 kept are cells 1
            // to 8 on each axis.
            const int i = int(CrowdHandleIndex(h));
            EXPECT_LE(std::abs(i % 10 - 4), 4) << i;
            EXPECT_LE(std::abs(i / 10 - 4), 4) << i;
        }
        EXPECT_EQ(kept[0], MakeCrowdHandle(kCrowdAgent, 44, 1)) << "the spiral starts at the centre cell (4, 4)";
    }
    {
        // A full pool drops the last registrations silently and still grows the bounds.
        GridScript script;
        script.Start(5, 1.0f, 1.0f);
        script.Add(a, NeighbourRect{0.5f, 0.5f, 1.5f, 1.5f});   // 4 cells
        script.Add(b, NeighbourRect{10.5f, 0.5f, 11.5f, 0.5f}); // 2 cells: one kept
        // Floor, not truncation, puts -5.5 in cell -6 and -7.5 in cell -8. The pool is full by
        // now, so c gets no item.
        script.Add(c, NeighbourRect{-5.5f, -7.5f, -5.5f, -7.5f});
        EXPECT_EQ(script.grid.GetItemCount(), 5);
        int32_t bounds[4];
        script.grid.GetBounds(bounds);
        EXPECT_EQ(bounds[0], -6);
        EXPECT_EQ(bounds[1], -8);
        // Set by b's cell (11, 0), which has no item: the bounds grow from the whole rectangle
        // before its cells are stored.
        EXPECT_EQ(bounds[2], 11);
        EXPECT_EQ(bounds[3], 1);
        EXPECT_EQ(script.grid.GetItemCountAt(10, 0), 1);
        EXPECT_EQ(script.grid.GetItemCountAt(11, 0), 0) << "z outer, x inner: (11, 0) came after the pool filled";
        EXPECT_TRUE(script.Query(Square(-5.5f, -7.5f, 0.1f), 8).empty());
        script.Bounds();
    }
}

// Members far from the origin or very fast share the border cells of the int16 range and are
// found in bounded time; rectangles that are not finite are neither registered nor queried.
TEST(NeighbourGridRows, FarFastAndNonFiniteMembersStayBounded)
{
    GridScript script;
    script.Start(4000, 1.0f, 1.0f);
    const CrowdHandle far = MakeCrowdHandle(kCrowdAgent, 0, 1), fast = MakeCrowdHandle(kCrowdAgent, 1, 1),
                      near = MakeCrowdHandle(kCrowdAgent, 2, 1), bad = MakeCrowdHandle(kCrowdAgent, 3, 1);
    script.Add(near, Square(0.5f, 0.5f, 0.25f));
    script.Add(far, Square(1.0e6f, 1.0e6f, 0.5f));
    // Covers cells -1 to 32767 along x, 32,769 in all. It is added after near and far, which have
    // their items already, and its own 3998 items end at x = 3996.
    script.Add(fast, NeighbourRect{-0.5f, 0.1f, 2.0e7f, 0.9f});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN side rejects the whole rectangle before the bounds grow; clamped instead, it would
    // pull the lower x bound down to -32768.
    script.Add(bad, NeighbourRect{nan, 0.0f, 1.0f, 1.0f});
    int32_t bounds[4];
    script.grid.GetBounds(bounds);
    EXPECT_EQ(bounds[2], 32767);
    EXPECT_EQ(bounds[3], 32767);
    EXPECT_EQ(bounds[0], -1);
    EXPECT_EQ(bounds[1], 0);
    EXPECT_EQ(script.grid.GetItemCountAt(32767, 32767), 1) << "the far member in the border cell";
    EXPECT_EQ(script.grid.GetItemCount(), 1 + 1 + 3998) << "the fast member's row stops at the full pool";
    EXPECT_EQ(script.Query(Square(1.0e6f, 1.0e6f, 3.0f), 8), (std::vector<CrowdHandle>{far}));
    // A query as long as the whole range along x and one cell deep: its spiral is 65,536 wide.
    const std::vector<CrowdHandle> row = script.Query(NeighbourRect{-1.0e9f, 0.2f, 1.0e9f, 0.3f}, 64);
    // Clamped to the bounds, the query runs from -1 to 32767 with its centre at 16383. The fast
    // member's item at 3996 is 12,387 cells away, the near member's at 0 is 16,383.
    EXPECT_EQ(row, (std::vector<CrowdHandle>{fast, near})) << "the fast member's last cell lies nearer the centre";
    EXPECT_TRUE(script.Query(NeighbourRect{0, 0, nan, 1}, 8).empty());
    EXPECT_TRUE(script.Query(NeighbourRect{0, 0, std::numeric_limits<float>::infinity(), 1}, 8).empty());
}
} // namespace MORIX_TEST_LOCAL
