#include "Foundation/Math/SpriteOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// An RGBA image whose pixels are opaque where the mask says so.
struct TestImage
{
    int width;
    int height;
    std::vector<uint8_t> pixels;

    TestImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h * 4), 0) {}
    void SetOpaque(int x, int y) { pixels[static_cast<size_t>((y * width + x) * 4 + 3)] = 255; }
    bool IsOpaque(int x, int y) const { return pixels[static_cast<size_t>((y * width + x) * 4 + 3)] != 0; }
};

// A square ring of opaque pixels of the given thickness around a transparent hole.
TestImage Ring(int hole, int thickness)
{
    const int size = hole + 2 * thickness;
    TestImage image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (x < thickness || y < thickness || x >= thickness + hole || y >= thickness + hole)
                image.SetOpaque(x, y);
    return image;
}

double SignedArea(const OutlineVertexList& vertices)
{
    double area = 0.0;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const OutlineVertex& a = vertices[i];
        const OutlineVertex& b = vertices[(i + 1) % vertices.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return area * 0.5;
}

// Non-zero winding number of the outline around the point.
int Winding(const OutlineVertexList& vertices, float px, float py)
{
    int winding = 0;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const OutlineVertex& a = vertices[i];
        const OutlineVertex& b = vertices[(i + 1) % vertices.size()];
        const float side = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
        if (a.y <= py && b.y > py && side > 0)
            ++winding;
        else if (a.y > py && b.y <= py && side < 0)
            --winding;
    }
    return winding;
}

OutlineVertexList Vertices(std::initializer_list<Vector2f> points)
{
    OutlineVertexList list;
    for (const Vector2f& p : points)
    {
        OutlineVertex vertex;
        vertex.x = p.x;
        vertex.y = p.y;
        list.push_back(vertex);
    }
    return list;
}

Outline MakeOutline(std::initializer_list<Vector2f> points, int width, int height, Outline::Kind kind = Outline::kOuter)
{
    Outline outline;
    outline.vertices = Vertices(points);
    outline.kind = kind;
    outline.SetImageSize(width, height);
    outline.saved.assign(outline.vertices.begin(), outline.vertices.end());
    return outline;
}

TEST(BitGrid, OutsideReadsAreClearAndWritesSkipped)
{
    BitGrid grid;
    grid.Reset(5, 3);
    grid.Set(4, 2);
    grid.Set(-1, 0);
    grid.Set(5, 0);
    grid.Toggle(0, 3);
    EXPECT_TRUE(grid.Get(4, 2));
    EXPECT_FALSE(grid.Get(-1, 0));
    EXPECT_FALSE(grid.Get(0, 3));
    int x = -1, y = -1;
    ASSERT_TRUE(grid.FindFirstSet(x, y));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 2);
    grid.Toggle(4, 2);
    EXPECT_FALSE(grid.FindFirstSet(x, y));
}

TEST(SpriteOutline, OnePixelGrownByOneIsAPlus)
{
    TestImage image(3, 3);
    image.SetOpaque(1, 1);
    BitGrid reference, working;
    BuildCornerGrid(image.pixels.data(), 3, 3, 0, 1, reference);
    BuildCornerGrid(image.pixels.data(), 3, 3, 0, 1, working);
    // The plus covers pixels (1,1) and its four edge neighbours, not the diagonal ones.
    EXPECT_TRUE(reference.Get(1, 0) && reference.Get(2, 3) && reference.Get(0, 1) && reference.Get(3, 2));
    EXPECT_FALSE(reference.Get(0, 0));
    EXPECT_FALSE(reference.Get(3, 3));

    OutlineVertexList traced;
    float area = 0.0f;
    Outline::Kind kind = static_cast<Outline::Kind>(0);
    ASSERT_TRUE(TraceNextContour(working, reference, traced, area, kind));
    EXPECT_EQ(kind, Outline::kOuter);
    // The octagon through the plus's outer corners: a 3x3 square less four half-unit corners.
    EXPECT_EQ(area, 7.0f);
    EXPECT_EQ(traced.size(), 8u);
    EXPECT_GT(SignedArea(traced), 0.0);
    EXPECT_FALSE(TraceNextContour(working, reference, traced, area, kind));
}

TEST(SpriteOutline, RingGivesAnOuterOutlineAndAHole)
{
    const TestImage image = Ring(4, 2);
    OutlineGenerator generator;
    // No outward offset, so that the 2x2 hole does not shrink to a point.
    generator.GenerateOutlines(image.pixels.data(), image.width, image.height, 0, true, 0.0f, 0.0f, 0, Outline::kSimplifyRemoveCheapest);
    ASSERT_EQ(generator.GetOutlineCount(), 2);
    const Outline& outer = generator.GetOutline(0);
    const Outline& hole = generator.GetOutline(1);
    EXPECT_EQ(outer.kind, Outline::kOuter);
    EXPECT_EQ(hole.kind, Outline::kHole);
    EXPECT_EQ(hole.area, 4.0f);
    EXPECT_GT(SignedArea(outer.vertices), 0.0);
    EXPECT_LT(SignedArea(hole.vertices), 0.0);

    // Without hole detection only the outer outline; a hole of 3x3 pixels leaves none.
    generator.GenerateOutlines(image.pixels.data(), image.width, image.height, 0, false, 0.0f, 1.0f, 0, Outline::kSimplifyRemoveCheapest);
    EXPECT_EQ(generator.GetOutlineCount(), 1);
    const TestImage small = Ring(3, 2);
    generator.GenerateOutlines(small.pixels.data(), small.width, small.height, 0, true, 0.0f, 1.0f, 0, Outline::kSimplifyRemoveCheapest);
    EXPECT_EQ(generator.GetOutlineCount(), 1);
    // With automatic reduction a hole below a quarter of the image is not kept.
    generator.GenerateOutlines(image.pixels.data(), image.width, image.height, 0, true, -1.0f, 1.0f, 0, Outline::kSimplifyRemoveCheapest);
    EXPECT_EQ(generator.GetOutlineCount(), 1);
}

TEST(SpriteOutline, ReducedOutlinesStillCoverEveryOpaquePixel)
{
    // A disc with a notch: the reduction may add area but never uncover a pixel.
    TestImage image(40, 30);
    for (int y = 0; y < 30; ++y)
    {
        for (int x = 0; x < 40; ++x)
        {
            const float dx = x + 0.5f - 20.0f, dy = y + 0.5f - 15.0f;
            if (dx * dx + dy * dy < 12.0f * 12.0f && !(x > 18 && x < 22 && y > 15))
                image.SetOpaque(x, y);
        }
    }
    size_t keptWithoutReduction = 0, keptWithFullReduction = 0;
    for (float reduction : {0.0f, 0.5f, 1.0f, -1.0f})
    {
        SCOPED_TRACE(reduction);
        OutlineGenerator generator;
        generator.GenerateOutlines(image.pixels.data(), image.width, image.height, 0, true, reduction, 1.0f, 1,
                                   Outline::kSimplifyRemoveCheapest);
        ASSERT_EQ(generator.GetOutlineCount(), 1);
        const Outline& outline = generator.GetOutline(0);
        if (reduction == 0.0f)
            keptWithoutReduction = outline.vertices.size();
        if (reduction == 1.0f)
            keptWithFullReduction = outline.vertices.size();
        for (const OutlineVertex& vertex : outline.vertices)
        {
            EXPECT_EQ(vertex.x, std::floor(vertex.x));
            EXPECT_GE(vertex.x, 0.0f);
            EXPECT_LE(vertex.x, 40.0f);
        }
        for (int y = 0; y < 30; ++y)
        {
            for (int x = 0; x < 40; ++x)
            {
                if (image.IsOpaque(x, y))
                {
                    EXPECT_NE(Winding(outline.vertices, x + 0.5f, y + 0.5f), 0) << x << "," << y;
                }
            }
        }
        Rectf bounds;
        ASSERT_TRUE(generator.GetOutlinesBounds(bounds));
        EXPECT_LE(bounds.x, 8.0f);
        EXPECT_GE(bounds.x + bounds.width, 32.0f);
    }
    EXPECT_LT(keptWithFullReduction, keptWithoutReduction);
}

TEST(SpriteOutline, NothingOpaqueGivesNoOutlines)
{
    TestImage image(4, 4);
    OutlineGenerator generator;
    generator.GenerateOutlines(image.pixels.data(), 4, 4, 0, true, 0.5f, 1.0f, 1, Outline::kSimplifyRemoveCheapest);
    EXPECT_EQ(generator.GetOutlineCount(), 0);
    Rectf bounds(1, 2, 3, 4);
    EXPECT_FALSE(generator.GetOutlinesBounds(bounds));
    EXPECT_EQ(bounds.x, 1.0f);
}

TEST(SpriteOutline, RemoveCollinearPoints)
{
    OutlineVertexList square = Vertices({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}});
    RemoveCollinearPoints(square);
    ASSERT_EQ(square.size(), 4u);
    EXPECT_EQ(square[1].x, 2.0f);
    // A first vertex between the last and the second goes too.
    OutlineVertexList wrapped = Vertices({{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
    RemoveCollinearPoints(wrapped);
    ASSERT_EQ(wrapped.size(), 4u);
    EXPECT_EQ(wrapped[0].x, 2.0f);
    // A last vertex between its predecessor and the first.
    OutlineVertexList tail = Vertices({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}});
    RemoveCollinearPoints(tail);
    EXPECT_EQ(tail.size(), 4u);
}

TEST(SpriteOutline, TessellatingASquareSharesTheDiagonal)
{
    OutlineGenerator generator;
    generator.GetOutlines().push_back(MakeOutline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 4, 4));
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    ASSERT_TRUE(generator.TessellateOutlines(vertices, indices, true));
    EXPECT_EQ(vertices.size(), 4u);
    EXPECT_EQ(indices.size(), 6u);
    for (uint16_t index : indices)
        EXPECT_LT(index, 4u);

    // A square with a square hole (non-zero winding: the hole runs the other way).
    generator.GetOutlines().push_back(MakeOutline({{1, 1}, {1, 3}, {3, 3}, {3, 1}}, 4, 4, Outline::kHole));
    ASSERT_TRUE(generator.TessellateOutlines(vertices, indices, false));
    EXPECT_EQ(vertices.size(), 8u);
    EXPECT_EQ(indices.size(), 24u); // eight triangles around the hole
}

// A bar whose top edge zigzags between heights 2 and 3 from x = width down to 0: it
// tessellates into a fan of slim triangles that use every one of its width + 3 corners,
// and nothing in it is collinear, so the corner count is the vertex count.
Outline ZigzagBar(int width)
{
    Outline outline;
    OutlineVertex vertex;
    vertex.x = 0.0f;
    vertex.y = 0.0f;
    outline.vertices.push_back(vertex);
    vertex.x = static_cast<float>(width);
    outline.vertices.push_back(vertex);
    for (int x = width; x >= 0; --x)
    {
        vertex.x = static_cast<float>(x);
        vertex.y = static_cast<float>(2 + x % 2);
        outline.vertices.push_back(vertex);
    }
    outline.kind = Outline::kOuter;
    outline.SetImageSize(width, 3);
    return outline;
}

TEST(SpriteOutline, TessellationNeedingMoreThan65536VerticesIsRefused)
{
    struct Case
    {
        int width;
        bool fits;
    };
    for (const Case c : {Case{65533, true}, Case{65534, false}})
    {
        SCOPED_TRACE(c.width);
        OutlineGenerator generator;
        generator.GetOutlines().push_back(ZigzagBar(c.width));
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        test::LogCapture capture;
        EXPECT_EQ(generator.TessellateOutlines(vertices, indices, false), c.fits);
        const bool refusalLogged = capture.Contains("Outline tessellation needs more than 65536 vertices");
        if (c.fits)
        {
            EXPECT_FALSE(refusalLogged);
            EXPECT_EQ(vertices.size(), 65536u);
            EXPECT_EQ(indices.size(), 3u * 65534u);
            uint16_t highest = 0;
            for (uint16_t index : indices)
                highest = std::max(highest, index);
            EXPECT_EQ(highest, 65535u);
        }
        else
        {
            EXPECT_TRUE(refusalLogged);
            EXPECT_TRUE(vertices.empty());
            EXPECT_TRUE(indices.empty());
        }
    }
}

TEST(SpriteOutline, TessellationWeldsPointsWithinTheToleranceToTheFirstVertex)
{
    // Outlines whose corners meet up to a few millionths, on both sides of x = 1/16: no two
    // output vertices may lie within the tolerance of each other.
    OutlineGenerator generator;
    generator.GetOutlines().push_back(MakeOutline({{0, 0}, {0.0625f, 0}, {0.0625f, 1}, {0, 1}}, 4, 4));
    generator.GetOutlines().push_back(MakeOutline({{0.0625f, 0.000004f}, {1, 0}, {1, 1}, {0.062496f, 1}}, 4, 4));
    generator.GetOutlines().push_back(MakeOutline({{1.0001f, 0}, {2, 0}, {2, 1}, {1.0001f, 1}}, 4, 4));
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    ASSERT_TRUE(generator.TessellateOutlines(vertices, indices, false));
    ASSERT_GE(vertices.size(), 8u);
    for (size_t i = 0; i < vertices.size(); ++i)
        for (size_t j = i + 1; j < vertices.size(); ++j)
            EXPECT_FALSE(std::fabs(vertices[i].x - vertices[j].x) <= 0.00001f && std::fabs(vertices[i].y - vertices[j].y) <= 0.00001f)
                << i << " and " << j;
}

TEST(SpriteOutline, ClipRectIsHeldToTheImage)
{
    Outline outline = MakeOutline({{-1.5f, -2}, {9, -1}, {12, 7}, {3, 11}}, 10, 8);
    EXPECT_EQ(outline.clipXMin, 0.0f);
    EXPECT_EQ(outline.clipYMin, 0.0f);
    EXPECT_EQ(outline.clipXMax, 10.0f);
    EXPECT_EQ(outline.clipYMax, 8.0f);
    Outline empty;
    empty.SetImageSize(10, 8);
    EXPECT_EQ(empty.clipXMin, 10.0f);
    EXPECT_EQ(empty.clipYMin, 8.0f);
    EXPECT_EQ(empty.clipXMax, 1.1754944e-38f);
}

TEST(OutlineReduction, SmallOutlinesAreOnlyClipped)
{
    Outline outline = MakeOutline({{-1, 0}, {4, 0}, {4, 4}, {-1, 4}}, 4, 4);
    outline.clipXMin = 0.0f;
    outline.Simplify(Outline::kSimplifyRemoveCheapest, 1.0f);
    ASSERT_EQ(outline.vertices.size(), 4u);
    for (const OutlineVertex& vertex : outline.vertices)
        EXPECT_GE(vertex.x, 0.0f);
    // A hole is never clipped.
    Outline hole = MakeOutline({{-1, 0}, {-1, 4}, {4, 4}, {4, 0}}, 4, 4, Outline::kHole);
    hole.clipXMin = 0.0f;
    hole.Simplify(Outline::kSimplifyRemoveCheapest, 1.0f);
    EXPECT_EQ(hole.vertices[0].x, -1.0f);
}

TEST(OutlineReduction, FiveVerticesLoseOneAndSixEndWithFour)
{
    // A square with one extra vertex on an edge: that vertex costs nothing.
    Outline five = MakeOutline({{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}, 10, 10);
    five.Simplify(Outline::kSimplifyRemoveCheapest, 1.0f);
    EXPECT_EQ(five.vertices.size(), 4u);
    for (const OutlineVertex& vertex : five.vertices)
        EXPECT_FALSE(vertex.x == 10.0f && vertex.y == 5.0f);

    // Two such vertices: one on the right edge (chord in +y), one on the top edge (chord in
    // -x). A vertex on the bottom edge (chord in +x) would count as a corner and stay.
    Outline six = MakeOutline({{0, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}}, 10, 10);
    six.Simplify(Outline::kSimplifyRemoveCheapest, 1.0f);
    EXPECT_EQ(six.vertices.size(), 4u);
    // Nothing of the square is uncovered.
    for (float y = 0.5f; y < 10.0f; y += 1.0f)
    {
        for (float x = 0.5f; x < 10.0f; x += 1.0f)
            EXPECT_NE(Winding(six.vertices, x, y), 0);
    }
}

TEST(OutlineReduction, RemovalCostsOfChordAndCorners)
{
    // Vertex 1 lies on the chord of its neighbours, which runs in +y: sign +1, cost 0.
    Outline outline = MakeOutline({{0, 0}, {0, 5}, {0, 10}, {-10, 10}, {-10, 0}}, 20, 20);
    for (int i = 0; i < 5; ++i)
    {
        outline.ComputeNormal(i);
        outline.ComputeConvexity(i);
    }
    EXPECT_EQ(outline.vertices[1].convexity, 1.0f);
    outline.ComputeRemovalCost(1);
    EXPECT_EQ(outline.vertices[1].removalCost, 0.0f);

    // The same vertex taken as a convex corner: its neighbours' normals are parallel.
    outline.vertices[1].convexity = -1.0f;
    outline.ComputePushCost(1);
    EXPECT_EQ(outline.vertices[1].removalCost, -1.0f);

    // A corner of a regular 12-gon: its neighbours' normals are 60 degrees apart, so pushing
    // them out until their edge passes through the corner works.
    Outline polygon;
    for (int i = 0; i < 12; ++i)
    {
        OutlineVertex vertex;
        vertex.x = 10.0f * std::cos(i * 3.14159265f / 6.0f);
        vertex.y = 10.0f * std::sin(i * 3.14159265f / 6.0f);
        polygon.vertices.push_back(vertex);
    }
    for (int i = 0; i < 12; ++i)
    {
        polygon.ComputeNormal(i);
        polygon.ComputeConvexity(i);
    }
    EXPECT_EQ(polygon.vertices[3].convexity, -1.0f);
    polygon.ComputePushCost(3);
    const OutlineVertex& corner = polygon.vertices[3];
    ASSERT_GT(corner.pushDistance, 0.0f);
    EXPECT_GT(corner.removalCost, 0.0f);
    // The pushed neighbours' edge passes through the corner.
    const OutlineVertex& p = polygon.vertices[2];
    const OutlineVertex& q = polygon.vertices[4];
    const Vector2f pushedP(p.x + p.normalX * corner.pushDistance, p.y + p.normalY * corner.pushDistance);
    const Vector2f pushedQ(q.x + q.normalX * corner.pushDistance, q.y + q.normalY * corner.pushDistance);
    const float side = (pushedQ.x - pushedP.x) * (corner.y - pushedP.y) - (pushedQ.y - pushedP.y) * (corner.x - pushedP.x);
    EXPECT_NEAR(side, 0.0f, 1e-3f);
}

TEST(OutlineReduction, SegmentCrossing)
{
    const Outline outline = MakeOutline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 10, 10);
    EXPECT_TRUE(outline.SegmentCrossesOutline(Vector2f(5, 5), Vector2f(15, 5)));
    EXPECT_FALSE(outline.SegmentCrossesOutline(Vector2f(2, 2), Vector2f(8, 8)));
    // Edges sharing an end point with the segment are ignored.
    EXPECT_FALSE(outline.SegmentCrossesOutline(Vector2f(0, 0), Vector2f(10, 10)));
}

TEST(OutlineReduction, FarthestPointRefinementKeepsTheExtremes)
{
    Outline outline = MakeOutline({{0, 0}, {5, 1}, {10, 0}, {11, 5}, {10, 10}, {5, 9}, {0, 10}, {1, 5}}, 20, 20);
    outline.Simplify(Outline::kSimplifyFarthestPoint, 0.5f);
    ASSERT_EQ(outline.vertices.size(), 4u);
    // The corners of the square are the vertices that the split keeps.
    for (const OutlineVertex& vertex : outline.vertices)
        EXPECT_TRUE((vertex.x == 0 || vertex.x == 10) && (vertex.y == 0 || vertex.y == 10)) << vertex.x << "," << vertex.y;
}

TEST(SpriteOutline, SpriteParametersFollowTheDetail)
{
    // A block with one pixel of margin: extrude 0 grows it by one pixel, which reaches the
    // border; full detail keeps more vertices than none.
    TestImage image(12, 12);
    for (int y = 1; y < 11; ++y)
        for (int x = 1; x < 11; ++x)
            if ((x + y) % 5 != 0 || x < 3)
                image.SetOpaque(x, y);
    OutlineGenerator detailed, coarse, grown;
    GenerateSpriteOutlines(detailed, image.pixels.data(), 12, 12, 0, true, 1, 1.0f);
    GenerateSpriteOutlines(coarse, image.pixels.data(), 12, 12, 0, true, 1, 0.0f);
    GenerateSpriteOutlines(grown, image.pixels.data(), 12, 12, 0, true, 0, 1.0f);
    ASSERT_GE(detailed.GetOutlineCount(), 1);
    ASSERT_GE(coarse.GetOutlineCount(), 1);
    EXPECT_GE(detailed.GetOutline(0).vertices.size(), coarse.GetOutline(0).vertices.size());
    Rectf bounds;
    ASSERT_TRUE(grown.GetOutlinesBounds(bounds));
    EXPECT_EQ(bounds.x, 0.0f);
    EXPECT_EQ(bounds.width, 12.0f);
}

// A NaN detail (a script's 0 / 0) traces as full detail: no vertex is removed.
TEST(SpriteOutline, ANaNDetailKeepsEveryVertexAsFullDetailDoes)
{
    // A disc of radius 10: its traced edge has many vertices, which a low detail removes.
    TestImage image(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if ((x - 16) * (x - 16) + (y - 16) * (y - 16) <= 100)
                image.SetOpaque(x, y);
    OutlineGenerator full, nan, coarse;
    GenerateSpriteOutlines(full, image.pixels.data(), 32, 32, 0, true, 1, 1.0f);
    GenerateSpriteOutlines(nan, image.pixels.data(), 32, 32, 0, true, 1, std::numeric_limits<float>::quiet_NaN());
    GenerateSpriteOutlines(coarse, image.pixels.data(), 32, 32, 0, true, 1, 0.0f);
    ASSERT_EQ(nan.GetOutlineCount(), full.GetOutlineCount());
    ASSERT_GE(full.GetOutlineCount(), 1);
    for (int i = 0; i < full.GetOutlineCount(); ++i)
    {
        const Outline& a = full.GetOutline(i);
        const Outline& b = nan.GetOutline(i);
        ASSERT_EQ(a.vertices.size(), b.vertices.size()) << i;
        for (size_t v = 0; v < a.vertices.size(); ++v)
            EXPECT_TRUE(a.vertices[v].x == b.vertices[v].x && a.vertices[v].y == b.vertices[v].y) << i << " " << v;
    }
    EXPECT_GT(full.GetOutline(0).vertices.size(), coarse.GetOutline(0).vertices.size()) << "the shape is one detail changes";

    // The reduction itself: NaN removes nothing, as 0 does.
    Outline none = MakeOutline({{0, 0}, {5, 1}, {10, 0}, {11, 5}, {10, 10}, {5, 9}, {0, 10}, {1, 5}}, 20, 20);
    Outline nanReduced = MakeOutline({{0, 0}, {5, 1}, {10, 0}, {11, 5}, {10, 10}, {5, 9}, {0, 10}, {1, 5}}, 20, 20);
    none.Simplify(Outline::kSimplifyFarthestPoint, 0.0f);
    nanReduced.Simplify(Outline::kSimplifyFarthestPoint, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nanReduced.vertices.size(), none.vertices.size());
    EXPECT_EQ(nanReduced.vertices.size(), 8u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
