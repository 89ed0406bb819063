// Collider paths and boxes following a sliced or tiled sprite: the split into the nine cells,
// the whole and partial tiles, the boxes as one box or a grid, against closed forms, rows
// worked by hand from the layout and a float32 Python port of the rules
// (sprite_collider_tiling_reference.py) on random layouts, with the jobs on workers;
// non-finite and unbounded layouts produce nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteColliderTiling.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/ScopedStoppedJobQueue.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Points = std::vector<Vector2f>;

SpriteTilingProperty MakeProperty(const Vector4f& border, const Vector2f& pivot, const Vector2f& oldSize, const Vector2f& newSize,
                                  SpriteDrawMode drawMode, bool adaptive = false, float threshold = 0.5f)
{
    SpriteTilingProperty property;
    property.border = border;
    property.pivot = pivot;
    property.oldSize = oldSize;
    property.newSize = newSize;
    property.drawMode = drawMode;
    property.adaptiveTiling = adaptive;
    property.adaptiveTilingThreshold = threshold;
    return property;
}

Polygon2D MakePolygon(const std::vector<Points>& paths)
{
    Polygon2D polygon;
    polygon.SetPathCount(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        Polygon2DPath path;
        for (const Vector2f& p : paths[i])
            path.push_back(p);
        polygon.SetPath(int(i), path);
    }
    return polygon;
}

std::vector<Points> PathsOf(const Polygon2D& polygon)
{
    std::vector<Points> paths;
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
        paths.emplace_back(polygon.GetPath(i).begin(), polygon.GetPath(i).end());
    return paths;
}

void ExpectNear(const std::vector<Points>& got, const std::vector<Points>& expected, const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
    {
        ASSERT_EQ(got[i].size(), expected[i].size()) << what << ", path " << i;
        for (size_t j = 0; j < got[i].size(); ++j)
        {
            EXPECT_NEAR(got[i][j].x, expected[i][j].x, 1e-5f) << what << ", path " << i << " point " << j;
            EXPECT_NEAR(got[i][j].y, expected[i][j].y, 1e-5f) << what << ", path " << i << " point " << j;
        }
    }
}

std::vector<Points> TilePolygon(const SpriteTilingProperty& property, const std::vector<Points>& paths)
{
    const Polygon2D input = MakePolygon(paths);
    Polygon2D output;
    JobGroupHandle handle;
    ScheduleTiledPolygonPaths(handle, property, 3, input, output, 0.0025f);
    SyncJobGroup(handle);
    return PathsOf(output);
}

std::vector<Points> TileBox(const SpriteTilingProperty& property, const Vector2f& boxMin, const Vector2f& boxMax)
{
    Polygon2D output;
    JobGroupHandle handle;
    ScheduleTiledBoxShapes(handle, property, boxMin, boxMax, output, 0.0025f);
    SyncJobGroup(handle);
    return PathsOf(output);
}

Points Box(float left, float bottom, float right, float top) { return {{left, bottom}, {left, top}, {right, top}, {right, bottom}}; }

class SpriteColliderTiling : public ::testing::Test
{
protected:
    test::ScopedJobWorkers workers{4};
};

// Without a job system, and on a queue that has stopped (quitting), the tiling runs on the
// calling thread: the outlines the workers make, and the job's record given back.
TEST_F(SpriteColliderTiling, WhereNoJobIsScheduledTheTilingRunsHereAndFreesItsRecord)
{
    const SpriteTilingProperty property =
        MakeProperty(Vector4f(0.25f, 0.25f, 0.25f, 0.25f), Vector2f(0.5f, 0.5f), Vector2f(1, 1), Vector2f(3, 2), kSpriteDrawModeTiled);
    const std::vector<Points> paths = {Box(-0.4f, -0.4f, 0.4f, 0.4f)};
    const std::vector<Points> onWorkers = TilePolygon(property, paths);
    const std::vector<Points> boxesOnWorkers = TileBox(property, Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f));
    ASSERT_FALSE(onWorkers.empty());
    ASSERT_FALSE(boxesOnWorkers.empty());
    auto* tempJob = static_cast<ThreadsafeLinearAllocator*>(GetMemorySystem().GetAllocator(kMemTempJobAlloc));
    ASSERT_STREQ(tempJob->GetName(), "ALLOC_TEMP_JOB");
    for (test::JobQueueState queueState : {test::JobQueueState::kNone, test::JobQueueState::kStopped})
    {
        test::ScopedJobQueueState queue(queueState);
        const char* state = test::JobQueueStateName(queueState);
        const uint32_t liveBefore = tempJob->GetLiveAllocationCount();
        test::LogCapture log;
        ExpectNear(TilePolygon(property, paths), onWorkers, state);
        ExpectNear(TileBox(property, Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f)), boxesOnWorkers, state);
        EXPECT_EQ(tempJob->GetLiveAllocationCount(), liveBefore) << state << ": the jobs' records were freed";
    }
}

// Without borders in sliced mode the output is the input scaled by newSize / oldSize about the
// pivot, for random paths inside the sprite and random sizes.
TEST_F(SpriteColliderTiling, WithoutBordersASlicedPathIsScaledAboutThePivot)
{
    std::mt19937 random(378);
    std::uniform_real_distribution<float> unit(0.02f, 0.98f);
    std::uniform_real_distribution<float> scale(0.3f, 3.0f);
    for (int round = 0; round < 50; ++round)
    {
        const Vector2f oldSize(1.0f + 3.0f * unit(random), 1.0f + 3.0f * unit(random));
        const Vector2f newSize(oldSize.x * scale(random), oldSize.y * scale(random));
        const Vector2f pivot(unit(random), unit(random));
        const SpriteTilingProperty property = MakeProperty(Vector4f(0, 0, 0, 0), pivot, oldSize, newSize, kSpriteDrawModeSliced);
        Points path;
        for (int i = 0; i < 6; ++i)
        {
            // A star about the rectangle's centre stays strictly inside it.
            const float angle = float(i) * 1.0471976f;
            const float radius = (i % 2 == 0 ? 0.45f : 0.2f) * unit(random);
            path.emplace_back((0.5f + radius * std::cos(angle) - pivot.x) * oldSize.x, (0.5f + radius * std::sin(angle) - pivot.y) * oldSize.y);
        }
        // The cell path starts at the closing edge's start: the last point comes first.
        Points expected;
        for (size_t i = 0; i < path.size(); ++i)
        {
            const Vector2f& p = path[(i + path.size() - 1) % path.size()];
            expected.emplace_back(p.x * newSize.x / oldSize.x, p.y * newSize.y / oldSize.y);
        }
        ExpectNear(TilePolygon(property, {path}), {expected}, "scaled");
    }
}

// A square across x = xL splits into cells 3 and 4, each with the crossings of the two edges
// that cross; the cells above and below get one clamped point each and are cleared.
TEST_F(SpriteColliderTiling, ASquareAcrossTheLeftBorderSplitsIntoTwoCells)
{
    const SpriteTilingProperty property = MakeProperty(Vector4f(1, 1, 1, 1), Vector2f(0, 0), Vector2f(4, 4), Vector2f(4, 4), kSpriteDrawModeSliced);
    const Polygon2D input = MakePolygon({{{0.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 2.5f}, {0.5f, 2.5f}}});
    Polygon2DPathList cells[kMaxSpriteTilingSections];
    SplitPathsIntoNineSliceCells(property, input, cells);
    for (int32_t cell = 0; cell < kMaxSpriteTilingSections; ++cell)
    {
        if (cell == 3 || cell == 4)
            continue;
        EXPECT_TRUE(cells[cell].empty()) << "cell " << cell;
    }
    ASSERT_EQ(cells[3].size(), 1u);
    ASSERT_EQ(cells[4].size(), 1u);
    EXPECT_EQ(Points(cells[3][0].begin(), cells[3][0].end()), (Points{{0.5f, 1.5f}, {0.5f, 0.5f}, {1, 0.5f}, {1, 1.5f}}));
    EXPECT_EQ(Points(cells[4][0].begin(), cells[4][0].end()), (Points{{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1.5f}, {0, 1.5f}}));
}

TEST_F(SpriteColliderTiling, PathsFollowTheirCellsStretchAndTiles)
{
    struct Case
    {
        const char* what;
        SpriteTilingProperty property;
        std::vector<Points> input;
        std::vector<Points> expected;
    };
    const Case cases[] = {
        // The bottom-centre cell halved (sliced, K.y = 0.5): a point 0.2 below the sprite stays
        // 0.2 below the halved cell's bottom.
        {"an overhang below a halved cell",
         MakeProperty(Vector4f(1, 2, 1, 2), Vector2f(0.5f, 0), Vector2f(4, 4), Vector2f(4, 2), kSpriteDrawModeSliced),
         {{{-0.5f, -0.2f}, {0.5f, -0.2f}, {0.5f, 1}, {-0.5f, 1}}},
         {{{-0.5f, 0.5f}, {-0.5f, -0.2f}, {0.5f, -0.2f}, {0.5f, 0.5f}}}},
        // Continuous tiles of the centre cell: a whole one, then half a tile clipped at its
        // visible width by the crossings on x = Lim.x. Every path starts at its closing edge.
        {"a partial tile clipped at its width",
         MakeProperty(Vector4f(1, 1, 1, 1), Vector2f(0, 0), Vector2f(4, 4), Vector2f(5, 4), kSpriteDrawModeTiled),
         {{{1.2f, 1.2f}, {2.8f, 1.2f}, {2.8f, 2.8f}, {1.2f, 2.8f}}},
         {{{1.2f, 2.8f}, {1.2f, 1.2f}, {2.8f, 1.2f}, {2.8f, 2.8f}}, {{4, 2.8f}, {3.2f, 2.8f}, {3.2f, 1.2f}, {4, 1.2f}}}},
        // Adaptive: the centre stretched over two whole tiles of 1.5 each (ratio 1.5 above the
        // threshold rounds up).
        {"adaptive tiles stretch",
         MakeProperty(Vector4f(1, 1, 1, 1), Vector2f(0, 0), Vector2f(4, 4), Vector2f(5, 4), kSpriteDrawModeTiled, true, 0.2f),
         {{{1.5f, 1.5f}, {2.5f, 1.5f}, {2.5f, 2.5f}, {1.5f, 2.5f}}},
         {{{1.375f, 2.5f}, {1.375f, 1.5f}, {2.125f, 1.5f}, {2.125f, 2.5f}}, {{2.875f, 2.5f}, {2.875f, 1.5f}, {3.625f, 1.5f}, {3.625f, 2.5f}}}},
        {"fewer than three points are dropped",
         MakeProperty(Vector4f(1, 1, 1, 1), Vector2f(0, 0), Vector2f(4, 4), Vector2f(8, 8), kSpriteDrawModeSliced),
         {{{1.5f, 1.5f}, {2.5f, 2.5f}}},
         {}},
        {"a path wholly outside every cell's sprite part keeps its corner cell",
         MakeProperty(Vector4f(1, 1, 1, 1), Vector2f(0, 0), Vector2f(4, 4), Vector2f(6, 6), kSpriteDrawModeSliced),
         {{{4.5f, 4.5f}, {5, 4.5f}, {5, 5}}},
         {{{7, 7}, {6.5f, 6.5f}, {7, 6.5f}}}},
    };
    for (const Case& c : cases)
        ExpectNear(TilePolygon(c.property, c.input), c.expected, c.what);
}

TEST_F(SpriteColliderTiling, BoxesBecomeOneBoxOrAGridOfBoxes)
{
    struct Case
    {
        const char* what;
        SpriteTilingProperty property;
        Vector2f boxMin, boxMax;
        std::vector<Points> expected;
    };
    std::vector<Points> grid;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            grid.push_back(Box(-3 + 2.0f * float(c) + 0.5f, -3 + 2.0f * float(r) + 0.5f, -3 + 2.0f * float(c) + 1.5f, -3 + 2.0f * float(r) + 1.5f));
    }
    const Case cases[] = {
        {"the whole sprite, tiled: one box over the drawn area",
         MakeProperty(Vector4f(1, 1, 1, 1), Vector2f(0.5f, 0.5f), Vector2f(4, 4), Vector2f(9, 7), kSpriteDrawModeTiled),
         Vector2f(-2, -2), Vector2f(2, 2), {Box(-4.5f, -3.5f, 4.5f, 3.5f)}},
        {"a box with margins in the centre, tiled: one per centre tile",
         MakeProperty(Vector4f(1, 1, 1, 1), Vector2f(0.5f, 0.5f), Vector2f(4, 4), Vector2f(8, 8), kSpriteDrawModeTiled),
         Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f), grid},
        {"both corners in one cell, sliced: one box stretched",
         MakeProperty(Vector4f(1, 1, 1, 1), Vector2f(0.5f, 0.5f), Vector2f(4, 4), Vector2f(8, 4), kSpriteDrawModeSliced),
         Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f), {Box(-1.5f, -0.5f, 1.5f, 0.5f)}},
        {"a box wholly below a sprite without a bottom border",
         MakeProperty(Vector4f(1, 0, 1, 1), Vector2f(0.5f, 0.5f), Vector2f(4, 4), Vector2f(8, 8), kSpriteDrawModeSliced),
         Vector2f(-1, -4), Vector2f(1, -3), {}},
        {"sliced, the whole sprite: one box from corner to corner",
         MakeProperty(Vector4f(1, 1, 1, 1), Vector2f(0, 0), Vector2f(4, 4), Vector2f(10, 6), kSpriteDrawModeSliced),
         Vector2f(0, 0), Vector2f(4, 4), {Box(0, 0, 10, 6)}},
    };
    for (const Case& c : cases)
        ExpectNear(TileBox(c.property, c.boxMin, c.boxMax), c.expected, c.what);
}

// Layouts with a field that is not finite, or with more tiles than a sprite mesh can hold,
// produce nothing instead of looping without end.
TEST_F(SpriteColliderTiling, UnboundedOrNonFiniteLayoutsProduceNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const SpriteTilingProperty layouts[] = {
        MakeProperty(Vector4f(0, 0, 0, 0), Vector2f(0.5f, 0.5f), Vector2f(1, 1), Vector2f(nan, 1), kSpriteDrawModeTiled),
        MakeProperty(Vector4f(0, 0, 0, 0), Vector2f(0.5f, 0.5f), Vector2f(1, 1), Vector2f(inf, 1), kSpriteDrawModeTiled),
        MakeProperty(Vector4f(0, 0, 0, 0), Vector2f(0.5f, 0.5f), Vector2f(1, 1), Vector2f(2, 2), kSpriteDrawModeTiled, true, nan),
        MakeProperty(Vector4f(0, 0, 0, 0), Vector2f(0.5f, 0.5f), Vector2f(1, 1), Vector2f(1e6f, 1), kSpriteDrawModeTiled),
    };
    for (const SpriteTilingProperty& property : layouts)
    {
        EXPECT_TRUE(TilePolygon(property, {{{-0.2f, -0.2f}, {0.2f, -0.2f}, {0, 0.2f}}}).empty());
        EXPECT_TRUE(TileBox(property, Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f)).empty());
    }
}

TEST_F(SpriteColliderTiling, CellsAreClassifiedWithoutEmptyCells)
{
    struct Case
    {
        Vector2f point;
        Vector2f lower, upper;
        int32_t cell;
    };
    const Vector2f spriteMin(-2, -2), spriteMax(2, 2);
    const Case cases[] = {
        {{0, 0}, {-1, -1}, {1, 1}, 4},
        {{-1.5f, -1.5f}, {-1, -1}, {1, 1}, 0},
        {{1.5f, 1.5f}, {-1, -1}, {1, 1}, 8},
        // A bottom border of 0 puts its line on the bottom edge: the bottom row is not used.
        {{0, -3}, {-1, -2}, {1, 1}, 4},
        // A top border of 0 puts its line on the top edge: above it is the middle row.
        {{0, 3}, {-1, -1}, {1, 2}, 4},
        {{-3, 0}, {-2.0000005f, -1}, {1, 1}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyNineSliceCell(c.point, c.lower, c.upper, spriteMin, spriteMax), c.cell) << c.point.x << ", " << c.point.y;
}

// Two hundred colliders' jobs at once, nine sections each in parallel: every result equals the
// one worked out alone.
TEST_F(SpriteColliderTiling, ManyJobsInParallelGiveTheSameOutlines)
{
    const SpriteTilingProperty property =
        MakeProperty(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), Vector2f(0.5f, 0.5f), Vector2f(2, 2), Vector2f(7.3f, 5.1f), kSpriteDrawModeTiled);
    const Polygon2D input = MakePolygon({{{-0.9f, -0.9f}, {0.9f, -0.9f}, {0.9f, 0.9f}, {-0.9f, 0.9f}}, {{-0.3f, -0.3f}, {0.3f, -0.3f}, {0, 0.6f}}});
    const std::vector<Points> alone = TilePolygon(property, PathsOf(input));
    ASSERT_GT(alone.size(), 9u);
    constexpr int kColliders = 200;
    std::vector<Polygon2D> outputs(kColliders);
    std::vector<JobGroupHandle> handles(kColliders);
    for (int i = 0; i < kColliders; ++i)
        ScheduleTiledPolygonPaths(handles[size_t(i)], property, 3, input, outputs[size_t(i)], 0.0025f);
    for (int i = 0; i < kColliders; ++i)
        SyncJobGroup(handles[size_t(i)]);
    for (int i = 0; i < kColliders; ++i)
        ASSERT_EQ(PathsOf(outputs[size_t(i)]), alone) << "collider " << i;
}

const std::string kColliderTilingReference = std::string("timeout 300 /usr/bin/python3 ") + MORIX_SPRITE_COLLIDER_TILING_REFERENCE;

std::string Float9(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

std::string PropertyFields(const SpriteTilingProperty& p)
{
    std::ostringstream line;
    const float values[10] = {p.border.x, p.border.y, p.border.z, p.border.w, p.pivot.x, p.pivot.y, p.oldSize.x, p.oldSize.y, p.newSize.x, p.newSize.y};
    for (float v : values)
        line << Float9(v) << ' ';
    line << p.drawMode << ' ' << (p.adaptiveTiling ? 1 : 0) << ' ' << Float9(p.adaptiveTilingThreshold);
    return line.str();
}

std::vector<Points> ParsePaths(std::istringstream& fields)
{
    std::vector<Points> paths;
    size_t count = 0;
    if (!(fields >> count))
        return paths;
    for (size_t i = 0; i < count; ++i)
    {
        size_t n = 0;
        fields >> n;
        Points path;
        for (size_t j = 0; j < n; ++j)
        {
            float x = 0, y = 0;
            fields >> x >> y;
            path.emplace_back(x, y);
        }
        paths.push_back(path);
    }
    return paths;
}

bool SamePaths(const std::vector<Points>& a, const std::vector<Points>& b)
{
    if (a.size() != b.size())
        return false;
    const auto near = [](const Vector2f& p, const Vector2f& q) { return std::fabs(p.x - q.x) <= 1e-5f && std::fabs(p.y - q.y) <= 1e-5f; };
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].size() != b[i].size())
            return false;
        bool same = true;
        for (size_t j = 0; same && j < a[i].size(); ++j)
            same = near(a[i][j], b[i][j]);
        if (same)
            continue;
        // Points whose distances tie may come in either order: compared as sets.
        Points x = a[i], y = b[i];
        const auto less = [](const Vector2f& p, const Vector2f& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); };
        std::sort(x.begin(), x.end(), less);
        std::sort(y.begin(), y.end(), less);
        for (size_t j = 0; j < x.size(); ++j)
        {
            if (!near(x[j], y[j]))
                return false;
        }
    }
    return true;
}

struct PortCase
{
    std::string line;
    std::vector<Points> engine;
};

// Random layouts (borders with and without a centre, sliced, continuous with partial tiles,
// adaptive, negative drawn sizes) with paths inside, across and outside the sprite and boxes in
// every pair of cells, against the port.
TEST_F(SpriteColliderTiling, RandomLayoutsMatchThePort)
{
    std::mt19937 random(381);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<PortCase> cases;
    for (int i = 0; i < 1000; ++i)
    {
        const Vector2f oldSize(0.5f + 3.0f * unit(random), 0.5f + 3.0f * unit(random));
        Vector4f border(0, 0, 0, 0);
        if (i % 5 != 0)
        {
            // Every fifth without borders; some without a centre (borders meeting).
            const bool noCentre = i % 7 == 0;
            const float l = oldSize.x * (noCentre ? 0.5f : 0.4f * unit(random)), r = noCentre ? oldSize.x - l : oldSize.x * 0.4f * unit(random);
            const float b = oldSize.y * 0.4f * unit(random), t = oldSize.y * 0.4f * unit(random);
            border = Vector4f(l, b, r, t);
        }
        const Vector2f pivot(unit(random), unit(random));
        Vector2f newSize(oldSize.x * (0.3f + 4.0f * unit(random)), oldSize.y * (0.3f + 4.0f * unit(random)));
        if (i % 11 == 0)
            newSize.x = -newSize.x;
        const SpriteDrawMode mode = i % 3 == 0 ? kSpriteDrawModeSliced : kSpriteDrawModeTiled;
        const bool adaptive = mode == kSpriteDrawModeTiled && i % 2 == 0;
        const SpriteTilingProperty property = MakeProperty(border, pivot, oldSize, newSize, mode, adaptive, unit(random));
        const Vector2f low(-pivot.x * oldSize.x, -pivot.y * oldSize.y);
        // Points from a quarter of the size outside the sprite to a quarter past it.
        const auto point = [&]() {
            return Vector2f(low.x + oldSize.x * (1.5f * unit(random) - 0.25f), low.y + oldSize.y * (1.5f * unit(random) - 0.25f));
        };
        PortCase c;
        if (i % 4 == 3)
        {
            Vector2f a = point(), b = point();
            const Vector2f boxMin(std::min(a.x, b.x), std::min(a.y, b.y)), boxMax(std::max(a.x, b.x), std::max(a.y, b.y));
            c.line = "box " + PropertyFields(property) + " " + Float9(boxMin.x) + " " + Float9(boxMin.y) + " " + Float9(boxMax.x) + " " +
                     Float9(boxMax.y);
            c.engine = TileBox(property, boxMin, boxMax);
        }
        else
        {
            std::vector<Points> paths(1 + i % 2);
            std::ostringstream line;
            line << "poly " << PropertyFields(property) << ' ' << paths.size();
            for (Points& path : paths)
            {
                // A convex polygon about a random centre, so that paths lie inside, across and outside.
                const Vector2f centre = point();
                const int n = 3 + int(unit(random) * 6.0f);
                const float radius = 0.05f + 0.5f * unit(random) * std::min(oldSize.x, oldSize.y);
                for (int k = 0; k < n; ++k)
                {
                    const float angle = 6.2831853f * float(k) / float(n);
                    path.emplace_back(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
                }
                line << ' ' << path.size();
                for (const Vector2f& p : path)
                    line << ' ' << Float9(p.x) << ' ' << Float9(p.y);
            }
            c.line = line.str();
            c.engine = TilePolygon(property, paths);
        }
        cases.push_back(c);
    }
    std::string input;
    for (const PortCase& c : cases)
        input += c.line + "\n";
    test::TempFolder folder;
    const std::string path = folder.WriteFile("cases.txt", input);
    std::istringstream model(test::CommandOutput(kColliderTilingReference + " < " + path + " 2>&1"));
    int differing = 0, nonEmpty = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        std::string line;
        ASSERT_TRUE(std::getline(model, line)) << "the port stopped at case " << i;
        std::istringstream fields(line);
        const std::vector<Points> expected = ParsePaths(fields);
        nonEmpty += expected.empty() ? 0 : 1;
        if (!SamePaths(cases[i].engine, expected))
        {
            if (++differing <= 3)
                ADD_FAILURE() << "case " << i << ": " << cases[i].line << "\nport: " << line;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(nonEmpty, 500) << "most cases should produce shapes";
}

// Negative control: the port without the overhang shift D0 disagrees on a partial tile of an
// outer cell shrunk below its source (borders wider than the drawn size).
TEST_F(SpriteColliderTiling, ThePortWithoutTheOverhangShiftFailsAPartialTile)
{
    const SpriteTilingProperty property = MakeProperty(Vector4f(1, 1, 1, 1), Vector2f(0, 0), Vector2f(4, 4), Vector2f(1.5f, 4), kSpriteDrawModeTiled);
    const std::vector<Points> input = {{{3.2f, 1.5f}, {4.5f, 1.5f}, {4.5f, 2.5f}, {3.2f, 2.5f}}};
    const std::vector<Points> engine = TilePolygon(property, input);
    ASSERT_FALSE(engine.empty());
    std::string line = "poly " + PropertyFields(property) + " 1 4";
    for (const Vector2f& p : input[0])
        line += " " + Float9(p.x) + " " + Float9(p.y);
    test::TempFolder folder;
    const std::string path = folder.WriteFile("case.txt", line + "\n");
    for (const char* option : {"", "--no-d0"})
    {
        std::istringstream fields(test::CommandOutput(kColliderTilingReference + " " + option + " < " + path + " 2>&1"));
        EXPECT_EQ(SamePaths(engine, ParsePaths(fields)), std::string(option).empty()) << option;
    }
}

TEST(SpriteColliderTilingPoints, TheToleranceAndDistanceHelpers)
{
    const Vector2f points[3] = {{0, 0}, {1, 0}, {1.001f, 0}};
    EXPECT_EQ(FindPointWithinTolerance(points, points + 3, Vector2f(1.0015f, 0), 0.0025f * 0.0025f), points + 1);
    EXPECT_EQ(FindPointWithinTolerance(points, points + 3, Vector2f(5, 5), 0.0025f * 0.0025f), points + 3);
    Vector2f sorted[4] = {{3, 0}, {1, 0}, {0, 2}, {0, 0.5f}};
    SortPointsByDistance(sorted, sorted + 4, Vector2f(0, 0));
    EXPECT_EQ(sorted[0], Vector2f(0, 0.5f));
    EXPECT_EQ(sorted[1], Vector2f(1, 0));
    EXPECT_EQ(sorted[2], Vector2f(0, 2));
    EXPECT_EQ(sorted[3], Vector2f(3, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
