#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/SpriteShape/Tests/SpriteShapeTestSupport.h"

namespace morix
{
namespace
{
ShapePoint Linear(float x, float y)
{
    ShapePoint p;
    p.position = ShapeVec{x, y, 0.0f, 0.0f};
    p.corner = 1;
    return p;
}

// An edge sprite of w x h pixels at 1 pixel per unit with the given borders (left, bottom,
// right, top), its texture twice as wide as the rectangle.
SpriteInfo EdgeSprite(float w, float h, float left, float bottom, float right, float top, float pivotY = 0.5f, int32_t id = 1)
{
    const float values[12] = {0.0f, 0.0f, w, h, 2.0f * w, h, left, bottom, right, top, 1.0f, pivotY};
    return test::SpriteInfoFromValues(values, id);
}

// A working set whose one range covers every heading with sprite 0.
test::ModelShape ShapeOf(const std::vector<ShapePoint>& points, bool closed, const SpriteInfo& sprite, bool corners)
{
    test::ModelShape shape;
    GenerationSettings& s = shape.work.settings;
    s.closed = closed;
    s.openEnded = !closed;
    s.splineDetail = 4;
    s.cornerAngleThreshold = 10.0f;
    s.useSpriteBorders = true;
    for (const ShapePoint& p : points)
        shape.work.points.push_back(p);
    AngleRange all;
    all.start = -180.0f;
    all.end = 180.0f;
    all.sprites.push_back(0);
    const InstanceID ids[] = {0};
    AngleRangeRecord record;
    ConvertAngleRange(all, ids, record, shape.work.flatSprites);
    shape.work.ranges.push_back(record);
    shape.spriteInfos.push_back(sprite);
    if (corners)
    {
        for (int k = 0; k < 8; ++k)
        {
            SpriteInfo corner = EdgeSprite(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 100 + k);
            corner.cornerType = k;
            shape.cornerInfos.push_back(corner);
        }
    }
    return shape;
}

std::unique_ptr<ShapeGenerator> Generate(const test::ModelShape& shape) { return RunShapeGenerator(shape.work, shape.spriteInfos, shape.cornerInfos); }

struct CheckRow
{
    size_t points, metaData;
    int32_t detail;
    size_t corners;
    const char* message;
};

TEST(SpriteShapeChecks, MessagesInTheirOrder)
{
    const CheckRow rows[] = {
        {4, 3, 3, 9, "metaData array size must match points array size."},
        {4, 4, -1, 0, "shapeParams.splineDetail must be within 4 - 32."},
        {4, 4, 3, 0, "shapeParams.splineDetail must be within 4 - 32."},
        {4, 4, 33, 0, "shapeParams.splineDetail must be within 4 - 32."},
        {4, 4, 33, 9, "shapeParams.splineDetail must be within 4 - 32."},
        {4, 4, 4, 9, "corners array cannot contain more than 8 elements."},
        {4, 4, 4, 8, ""},
        {4, 4, 32, 5, ""},
    };
    const SplinePoint points[4] = {};
    const PointMetaData meta[4] = {};
    const InstanceID corners[9] = {};
    for (const CheckRow& row : rows)
    {
        SpriteShapeRequest request;
        request.params.splineDetail = row.detail;
        request.points = points;
        request.pointCount = row.points;
        request.metaData = meta;
        request.metaDataCount = row.metaData;
        request.corners = corners;
        request.cornerCount = row.corners;
        String error;
        const bool passed = CheckSpriteShapeRequest(request, error);
        EXPECT_EQ(passed, row.message[0] == 0) << row.detail;
        EXPECT_STREQ(passed ? "" : error.c_str(), row.message) << row.detail;
    }
}

// A range naming a sprite outside the array, or holding more than 64, is refused by name; a
// cleared (0, 0) range is never read.
TEST(SpriteShapeChecks, BadRangesAreRefused)
{
    const InstanceID sprites[2] = {5, 6};
    struct Row
    {
        float start, end;
        std::vector<int32_t> indices;
        const char* contains;
    };
    const std::vector<Row> rows = {
        {0.0f, 90.0f, {0, 2}, "angleRanges[1] names sprite 2"},
        {0.0f, 90.0f, {-1}, "angleRanges[1] names sprite -1"},
        {0.0f, 90.0f, std::vector<int32_t>(65, 0), "angleRanges[1] holds 65 sprites"},
        {0.0f, 0.0f, {7}, nullptr},
        {0.0f, 90.0f, std::vector<int32_t>(64, 1), nullptr},
    };
    for (const Row& row : rows)
    {
        AngleRange ranges[2];
        ranges[0].start = -90.0f;
        ranges[0].sprites.push_back(0);
        ranges[1].start = row.start;
        ranges[1].end = row.end;
        for (int32_t index : row.indices)
            ranges[1].sprites.push_back(index);
        SpriteShapeRequest request;
        request.params.splineDetail = 8;
        request.angleRanges = ranges;
        request.angleRangeCount = 2;
        request.sprites = sprites;
        request.spriteCount = 2;
        String error;
        const bool passed = CheckSpriteShapeRequest(request, error);
        EXPECT_EQ(passed, row.contains == nullptr) << error.c_str();
        if (row.contains != nullptr)
        {
            EXPECT_NE(std::string(error.c_str()).find(row.contains), std::string::npos) << error.c_str();
        }
    }
}

TEST(SpriteShapeGenerator, HeadingsAndCornerTypes)
{
    EXPECT_EQ(ShapeHeading(ShapeVec{0.0f, -1.0f}), -180.0f);
    EXPECT_EQ(ShapeHeading(ShapeVec{0.0f, 1.0f}), 0.0f);
    EXPECT_NEAR(ShapeHeading(ShapeVec{1.0f, 0.0f}), 90.0f, 1e-4f);
    EXPECT_NEAR(ShapeHeading(ShapeVec{-1.0f, 0.0f}), -90.0f, 1e-4f);
    // Clockwise turns 0 to 3, counter-clockwise 4 to 7, as (in, out).
    const ShapeVec up{0, 1}, right{1, 0}, down{0, -1}, left{-1, 0};
    const struct
    {
        ShapeVec in, out;
        int32_t type;
    } rows[] = {{up, right, 0}, {right, down, 1}, {left, up, 2}, {down, left, 3}, {left, down, 4}, {up, left, 5}, {down, right, 6}, {right, up, 7}};
    for (const auto& row : rows)
        EXPECT_EQ(CornerType(row.in, row.out), row.type);
}

// A clockwise square's corners are types 0 to 3; counter-clockwise 4 to 7. One point of another
// height takes the corner off it and its two neighbours.
TEST(SpriteShapeGenerator, SquareCorners)
{
    const SpriteInfo sprite = EdgeSprite(4.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const std::vector<ShapePoint> clockwise = {Linear(0, 0), Linear(0, 4), Linear(4, 4), Linear(4, 0)};
    std::unique_ptr<ShapeGenerator> g = Generate(ShapeOf(clockwise, true, sprite, true));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->points.size(), 5u);
    const int32_t clockwiseTypes[] = {2, 0, 1, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g->points[i].cornerType, clockwiseTypes[i]) << i;

    const std::vector<ShapePoint> counter = {Linear(0, 0), Linear(4, 0), Linear(4, 4), Linear(0, 4)};
    g = Generate(ShapeOf(counter, true, sprite, true));
    ASSERT_NE(g, nullptr);
    const int32_t counterTypes[] = {6, 7, 5, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g->points[i].cornerType, counterTypes[i]) << i;
    // Each built corner is one quad in the builder of its type.
    for (int k = 4; k < 8; ++k)
        EXPECT_EQ(g->builders[g->cornerBuilderBase + k].vertices.size(), 4u) << k;

    std::vector<ShapePoint> uneven = clockwise;
    uneven[2].height = 2.0f;
    g = Generate(ShapeOf(uneven, true, sprite, true));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->points[0].cornerType, 2);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(g->points[i].cornerType, -1) << i;
}

// A 20-degree linear spike with cutoff 30 and size 0.25 becomes three points (positions from
// the bevel rule worked in double precision); with cutoffs 0 it stays one.
TEST(SpriteShapeGenerator, SpikeIsBevelled)
{
    const SpriteInfo sprite = EdgeSprite(4.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    std::vector<ShapePoint> spike = {Linear(0, 0), Linear(10, 0), Linear(0.6030737921f, 3.4202014333f)};
    spike[1].bevelCutoff = 30.0f;
    spike[1].bevelSize = 0.25f;
    test::ModelShape shape = ShapeOf(spike, false, sprite, false);
    dynamic_array<ShapePoint> out(kMemTempAlloc);
    bool bevelled = false;
    BevelShapePoints(shape.work.points, shape.work.settings, 0.0f, out, bevelled);
    ASSERT_TRUE(bevelled);
    ASSERT_EQ(out.size(), 5u);
    const float expected[3][2] = {{5.88300152f, 0.0f}, {7.50446514f, 0.44003013f}, {6.13128691f, 1.40809641f}};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(out[1 + k].position.x, expected[k][0], 1e-4f) << k;
        EXPECT_NEAR(out[1 + k].position.y, expected[k][1], 1e-4f) << k;
        EXPECT_EQ(out[1 + k].mode, 1) << k;
    }
    EXPECT_NEAR(ShapeLength(out[1].leftTangent), 0.28596371f, 1e-5f);
    std::unique_ptr<ShapeGenerator> g = Generate(shape);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->endCaps);

    spike[1].bevelCutoff = 0.0f;
    shape = ShapeOf(spike, false, sprite, false);
    BevelShapePoints(shape.work.points, shape.work.settings, 0.0f, out, bevelled);
    EXPECT_FALSE(bevelled);
    EXPECT_EQ(out.size(), 3u);
}

// Detail 4 gives 4 samples per segment, the first and last on the control points; a closed
// shape appends the first height.
TEST(SpriteShapeGenerator, SamplesOnTheControlPoints)
{
    std::vector<ShapePoint> points = {Linear(0, 0), Linear(3, 1)};
    points[0].mode = points[1].mode = 2;
    points[0].rightTangent = ShapeVec{1, 2, 0, 0};
    points[1].leftTangent = ShapeVec{-1, 1, 0, 0};
    points[1].height = 3.0f;
    std::unique_ptr<ShapeGenerator> g = Generate(ShapeOf(points, false, EdgeSprite(4, 1, 0, 0, 0, 0), false));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->samples.size(), 4u);
    EXPECT_EQ(g->samples[0].x, 0.0f);
    EXPECT_EQ(g->samples[0].y, 0.0f);
    EXPECT_FLOAT_EQ(g->samples[3].x, 3.0f);
    EXPECT_FLOAT_EQ(g->samples[3].y, 1.0f);
    // t = 1/3: (1-t)^3 P0 + 3(1-t)^2 t P1 + 3(1-t) t^2 P2 + t^3 P3 with P1 = (1, 2), P2 = (2, 2).
    EXPECT_NEAR(g->samples[1].x, 4.0f / 9.0f * 1.0f + 2.0f / 9.0f * 2.0f + 1.0f / 27.0f * 3.0f, 1e-5f);
    const float heights[] = {1.0f, 1.5f, 2.0f, 2.5f};
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(g->sampleHeights[k], heights[k]);
}

// Tiles along a straight edge with its sprite's middle of 1 unit: 3.4 units make 3 tiles
// stretched with adaptive tiling and 4 (the last cut short) without; 3.6 units make 4 either
// way. A tile starts where a quad's start u is the middle's start; the samples split tiles into
// more quads.
TEST(SpriteShapeStrips, TilesAlongAStraightEdge)
{
    struct Row
    {
        float length;
        bool adaptive;
        std::vector<float> tileStarts;
        float lastEndU;
    };
    // Borders of 0.5 in a 2-unit wide sprite whose texture is 4 units wide: the middle's u runs
    // from 0.25 to 0.75 of the rectangle, which is the texture's first half.
    const std::vector<Row> rows = {{3.4f, true, {0.0f, 3.4f / 3.0f, 6.8f / 3.0f}, 0.375f},
                                   {3.4f, false, {0.0f, 1.0f, 2.0f, 3.0f}, (0.5f + 0.4f) / 2.0f * 0.5f},
                                   {3.6f, true, {0.0f, 0.9f, 1.8f, 2.7f}, 0.375f},
                                   {3.6f, false, {0.0f, 1.0f, 2.0f, 3.0f}, (0.5f + 0.6f) / 2.0f * 0.5f}};
    for (const Row& row : rows)
    {
        const SpriteInfo sprite = EdgeSprite(2.0f, 1.0f, 0.5f, 0.0f, 0.5f, 0.0f);
        test::ModelShape shape = ShapeOf({Linear(0, 0), Linear(row.length, 0)}, false, sprite, false);
        shape.work.settings.adaptiveTiling = row.adaptive;
        shape.work.settings.useSpriteBorders = false;
        std::unique_ptr<ShapeGenerator> g = Generate(shape);
        ASSERT_NE(g, nullptr);
        const SubMeshBuilder& builder = g->builders[1];
        // No bottom or top border: 4 vertices and 6 indices a quad.
        ASSERT_EQ(builder.vertices.size() % 4, 0u);
        EXPECT_EQ(builder.indices.size(), builder.vertices.size() / 4 * 6);
        std::vector<float> starts;
        for (size_t q = 0; q < builder.vertices.size(); q += 4)
        {
            if (std::fabs(builder.vertices[q].u - 0.125f) < 1e-5f)
                starts.push_back(builder.vertices[q].x);
        }
        ASSERT_EQ(starts.size(), row.tileStarts.size()) << row.length << " " << row.adaptive;
        for (size_t k = 0; k < starts.size(); ++k)
            EXPECT_NEAR(starts[k], row.tileStarts[k], 1e-4f) << row.length << " " << row.adaptive << " " << k;
        EXPECT_NEAR(builder.vertices.back().u, row.lastEndU, 1e-5f) << row.length << " " << row.adaptive;
        EXPECT_NEAR(builder.vertices.back().x, row.length, 1e-5f);
    }
}

// Border rows and the pivot: bottom only gives 6 vertices and 12 indices a quad; pivot 0 puts
// the strip wholly on the left of the direction (here +y for an edge along +x), 0.5 centres it.
TEST(SpriteShapeStrips, BorderRowsAndPivot)
{
    struct Row
    {
        float bottom, top, pivot;
        size_t vertices, indices;
        float minY, maxY;
    };
    const Row rows[] = {
        {0.25f, 0.0f, 0.5f, 6, 12, -0.5f, 0.5f},
        {0.25f, 0.25f, 0.5f, 8, 18, -0.5f, 0.5f},
        {0.0f, 0.25f, 0.0f, 6, 12, 0.0f, 1.0f},
        {0.0f, 0.0f, 0.0f, 4, 6, 0.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        const SpriteInfo sprite = EdgeSprite(1.0f, 1.0f, 0.0f, row.bottom, 0.0f, row.top, row.pivot);
        test::ModelShape shape = ShapeOf({Linear(0, 0), Linear(1, 0)}, false, sprite, false);
        std::unique_ptr<ShapeGenerator> g = Generate(shape);
        ASSERT_NE(g, nullptr);
        const SubMeshBuilder& builder = g->builders[1];
        // Three quads: the samples at 0, 1/3, 2/3 and 1.
        ASSERT_EQ(builder.vertices.size(), row.vertices * 3);
        ASSERT_EQ(builder.indices.size(), row.indices * 3);
        float minY = 1e9f, maxY = -1e9f;
        for (const ShapeVertex& v : builder.vertices)
        {
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
        }
        EXPECT_NEAR(minY, row.minY, 1e-5f) << row.bottom << " " << row.top << " " << row.pivot;
        EXPECT_NEAR(maxY, row.maxY, 1e-5f) << row.bottom << " " << row.top << " " << row.pivot;
        // The pattern starts at the quad's first emitted vertex: the second quad's first
        // triangle is (n, n + 3, n + 1).
        EXPECT_EQ(builder.indices[row.indices], row.vertices);
        EXPECT_EQ(builder.indices[row.indices + 1], row.vertices + 3);
        EXPECT_EQ(builder.indices[row.indices + 2], row.vertices + 1);
    }
}

// Strip points closer than 0.01 are dropped: the end of a 2.005-unit edge lies within 0.01 of
// the tile boundary at 2, so the strip ends there (points 0, 0.668, 1, 1.337, 2: four quads).
TEST(SpriteShapeStrips, NearStripPointsAreDropped)
{
    const SpriteInfo sprite = EdgeSprite(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    test::ModelShape shape = ShapeOf({Linear(0, 0), Linear(2.005f, 0)}, false, sprite, false);
    shape.work.settings.useSpriteBorders = false;
    std::unique_ptr<ShapeGenerator> g = Generate(shape);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->builders[1].vertices.size(), 16u);
    EXPECT_NEAR(g->builders[1].vertices.back().x, 2.0f, 1e-5f);
}

// Only a closed shape with a fill texture is filled.
TEST(SpriteShapeFill, OnlyClosedAndTextured)
{
    const SpriteInfo sprite = EdgeSprite(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const std::vector<ShapePoint> square = {Linear(0, 0), Linear(4, 0), Linear(4, 4), Linear(0, 4)};
    for (int row = 0; row < 3; ++row)
    {
        test::ModelShape shape = ShapeOf(square, row != 0, sprite, false);
        shape.work.settings.hasFillTexture = row != 1;
        shape.work.settings.fillTextureId = row != 1 ? 7 : 0;
        std::unique_ptr<ShapeGenerator> g = Generate(shape);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->builders[0].indices.empty(), row != 2) << row;
    }
}

double TriangleArea(const ShapeVertex& a, const ShapeVertex& b, const ShapeVertex& c)
{
    return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
}

bool InTriangle(double x, double y, const ShapeVertex& a, const ShapeVertex& b, const ShapeVertex& c)
{
    const double d1 = (x - b.x) * (double(a.y) - b.y) - (double(a.x) - b.x) * (y - b.y);
    const double d2 = (x - c.x) * (double(b.y) - c.y) - (double(b.x) - c.x) * (y - c.y);
    const double d3 = (x - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (y - a.y);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// The fill's triangles cover the outline under the non-zero rule: a 512 x 512 grid of points
// (those within a cell of an edge skipped) is inside a triangle exactly when its winding number
// about the outline is non-zero, and the total area is the outline's shoelace area.
TEST(SpriteShapeFill, TrianglesCoverTheOutline)
{
    const SpriteInfo sprite = EdgeSprite(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // A concave arrow, counter-clockwise.
    const std::vector<ShapePoint> arrow = {Linear(0, 0), Linear(8, 0), Linear(8, 8), Linear(4, 3), Linear(0, 8)};
    test::ModelShape shape = ShapeOf(arrow, true, sprite, false);
    shape.work.settings.hasFillTexture = true;
    shape.work.settings.fillTextureId = 3;
    std::unique_ptr<ShapeGenerator> g = Generate(shape);
    ASSERT_NE(g, nullptr);
    const SubMeshBuilder& fill = g->builders[0];
    ASSERT_FALSE(fill.indices.empty());
    ASSERT_EQ(fill.indices.size() % 3, 0u);
    double area = 0.0;
    for (size_t t = 0; t < fill.indices.size(); t += 3)
        area += std::fabs(TriangleArea(fill.vertices[fill.indices[t]], fill.vertices[fill.indices[t + 1]], fill.vertices[fill.indices[t + 2]]));
    // Shoelace of the five points: 64 - the notch (4 wide at the top, 5 deep) = 64 - 20.
    EXPECT_NEAR(area, 44.0, 1e-3);

    const size_t n = arrow.size();
    const double cell = 8.0 / 512.0;
    int mismatches = 0;
    for (int gy = 0; gy < 512; ++gy)
    {
        for (int gx = 0; gx < 512; ++gx)
        {
            const double x = (gx + 0.5) * cell;
            const double y = (gy + 0.5) * cell;
            int winding = 0;
            double nearest = 1e9;
            for (size_t k = 0; k < n; ++k)
            {
                const ShapeVec& a = arrow[k].position;
                const ShapeVec& b = arrow[(k + 1) % n].position;
                if (a.y <= y && b.y > y && (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) > 0)
                    ++winding;
                else if (a.y > y && b.y <= y && (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) < 0)
                    --winding;
                const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
                const double t = std::clamp(((x - a.x) * ex + (y - a.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
                nearest = std::min(nearest, std::hypot(x - (a.x + t * ex), y - (a.y + t * ey)));
            }
            if (nearest < cell)
                continue;
            bool covered = false;
            for (size_t t = 0; t < fill.indices.size() && !covered; t += 3)
                covered = InTriangle(x, y, fill.vertices[fill.indices[t]], fill.vertices[fill.indices[t + 1]], fill.vertices[fill.indices[t + 2]]);
            mismatches += covered != (winding != 0) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The fill's texture coordinates follow only the rotation about Z of the transform (order ZXY:
// the matrix Ry * Rx * Rz) and its translation, over the fill texture's size in units.
TEST(SpriteShapeFill, TextureCoordinatesUseTheZRotationOnly)
{
    const double rx = 30.0 * M_PI / 180.0, ry = 20.0 * M_PI / 180.0, rz = 40.0 * M_PI / 180.0;
    const double cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry), cz = std::cos(rz), sz = std::sin(rz);
    const double Rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double Ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double Rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    double yx[3][3] = {}, m[3][3] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                yx[r][c] += Ry[r][k] * Rx[k][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                m[r][c] += yx[r][k] * Rz[k][c];
    Matrix4x4f transform;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            transform.Get(r, c) = static_cast<float>(m[r][c]);
    transform.Get(0, 3) = 1.5f;
    transform.Get(1, 3) = -2.0f;
    transform.Get(2, 3) = 3.0f;
    transform.Get(3, 3) = 1.0f;

    const SpriteInfo sprite = EdgeSprite(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    test::ModelShape shape = ShapeOf({Linear(0, 0), Linear(8, 0), Linear(8, 8), Linear(0, 8)}, true, sprite, false);
    GenerationSettings& s = shape.work.settings;
    BuildFillTransform(transform, s.fillTransform);
    s.hasFillTexture = true;
    s.fillTextureId = 3;
    s.fillTextureSize[0] = s.fillTextureSize[2] = 200.0f;
    s.fillTextureSize[1] = s.fillTextureSize[3] = 400.0f;
    s.fillPixelsPerUnit = 100;
    std::unique_ptr<ShapeGenerator> g = Generate(shape);
    ASSERT_NE(g, nullptr);
    const SubMeshBuilder& fill = g->builders[0];
    ASSERT_FALSE(fill.vertices.empty());
    for (const ShapeVertex& v : fill.vertices)
    {
        const double wx = v.x * cz - v.y * sz + 1.5;
        const double wy = v.x * sz + v.y * cz - 2.0;
        EXPECT_NEAR(v.u, wx / 2.0, 1e-4) << v.x << "," << v.y;
        EXPECT_NEAR(v.v, wy / 4.0, 1e-4) << v.x << "," << v.y;
    }
}

// An open shape never fills builder 0; fewer than two points give no generator at all.
TEST(SpriteShapeGenerator, OpenShapesAndTooFewPoints)
{
    const SpriteInfo sprite = EdgeSprite(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Generate(ShapeOf({Linear(0, 0)}, false, sprite, false)), nullptr);
    std::unique_ptr<ShapeGenerator> g = Generate(ShapeOf({Linear(0, 0), Linear(3, 0), Linear(3, 3)}, false, sprite, false));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->builders[0].indices.empty());
    EXPECT_FALSE(g->builders[1].indices.empty());
}
} // namespace
} // namespace morix
