/*
 * Exercises a polygon held as a list of 2D point paths: setting paths by index or as a whole,
 * copying, building simple shapes, zeroing non-finite points, nearest searches and import from a
 * sprite. Path turns literal points into a path so that a test can state its input inline.
 * FakeSprite replaces the real shape source and records the arguments of its outline call, which
 * lets the import test see both which source was used and what reached it. The tests share no
 * state.
 */
#include "Foundation/Math/Polygon2D.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
Polygon2DPath Path(std::initializer_list<Vector2f> points)
{
    Polygon2DPath path;
    for (const Vector2f& p : points)
        path.push_back(p);
    return path;
}

// A sprite with a stored shape, or one that makes outlines when it has none.
class FakeSprite final : public SpriteShapeSource
{
public:
    const Polygon2DPathList& GetPhysicsShape() const override { return shape; }
    void GenerateOutline(uint8_t alphaTolerance, bool detectHoles, Polygon2DPathList& outPaths, int extrude, float detail) const override
    {
        ++generated;
        lastTolerance = alphaTolerance;
        lastHoles = detectHoles;
        lastExtrude = extrude;
        lastDetail = detail;
        // Two triangles, so that a path count of 2 shows that this output was used and not the
        // stored shape.
        outPaths.push_back(Path({{0, 0}, {2, 0}, {2, 2}}));
        outPaths.push_back(Path({{5, 5}, {6, 5}, {6, 6}}));
    }

    Polygon2DPathList shape;
    // These are mutable because GenerateOutline is const yet has to record its call.
    mutable int generated = 0;
    mutable uint8_t lastTolerance = 0;
    mutable bool lastHoles = false;
    // Starts at a value other than 0, so that an extrude of 0 passed by the caller can be told
    // from a call that was not made.
    mutable int lastExtrude = -5;
    mutable float lastDetail = 0.0f;
};

TEST(Polygon2D, SetPathIndexRules)
{
    test::LogCapture log;
    Polygon2D polygon;
    // Index 0 equals the path count of an empty polygon, and there it is accepted and makes the
    // first path.
    polygon.SetPath(0, Path({{1, 2}}));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(1, 2));
    EXPECT_EQ(polygon.GetPath(0).GetLabel(), polygon.GetLabel());

    // With one path stored, index 1 also equals the count but is refused, as is -1. Both leave
    // path 0 alone and log one message each.
    polygon.SetPath(1, Path({{3, 4}}));
    polygon.SetPath(-1, Path({{3, 4}}));
    EXPECT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(1, 2));
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("Failed setting path. Index is out of bounds."), std::string::npos);
}

TEST(Polygon2D, SetPointsLeavesOnePath)
{
    Polygon2D polygon;
    polygon.SetPathCount(3);
    // Index 2 is in range because the count was raised to 3 first. SetPoints must then drop all
    // three paths, not just overwrite path 0.
    polygon.SetPath(2, Path({{9, 9}}));
    const Vector2f points[2] = {{1, 1}, {2, 2}};
    polygon.SetPoints(points, 2);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    ASSERT_EQ(polygon.GetPath(0).size(), 2u);
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(2, 2));
}

TEST(Polygon2D, CopyFromAndDefaultSquare)
{
    Polygon2D source;
    source.SetPathCount(2);
    source.SetPath(0, Path({{1, 1}, {2, 2}}));
    source.SetPath(1, Path({{3, 3}}));
    Polygon2D copy;
    // Gives the copy a path of its own, which CopyFrom has to replace rather than append to.
    copy.SetDefaultSquare();
    copy.CopyFrom(source);
    ASSERT_EQ(copy.GetPathCount(), 2u);
    EXPECT_EQ(copy.GetPath(1)[0], Vector2f(3, 3));
    copy.CopyFrom(Polygon2D());
    EXPECT_EQ(copy.GetPathCount(), 0u);

    Polygon2D square;
    square.SetDefaultSquare();
    ASSERT_EQ(square.GetPathCount(), 1u);
    ASSERT_EQ(square.GetPath(0).size(), 4u);
    EXPECT_EQ(square.GetPath(0)[0], Vector2f(-1, -1));
    EXPECT_EQ(square.GetPath(0)[2], Vector2f(1, 1));
}

TEST(Polygon2D, PrimitiveStartsAtTheTopAndRunsCounterClockwise)
{
    Polygon2D polygon;
    polygon.CreatePrimitive(4, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    const Polygon2DPath& path = polygon.GetPath(0);
    ASSERT_EQ(path.size(), 4u);
    // Four sides step by 90 degrees from the top, so the second point is at the left. The sine and
    // cosine of rounded angles are not exactly 0, hence the tolerance.
    const Vector2f expected[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(path[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(path[i].y, expected[i].y, 1e-6f) << i;
    }
    polygon.CreatePrimitive(3, Vector2f(2, 3), Vector2f(10, 20));
    // The first point is the centre plus the vertical scale: 20 + 3 = 23.
    EXPECT_NEAR(polygon.GetPath(0)[0].y, 23.0f, 1e-5f);
    // Zero sides still leave one path, but an empty one.
    polygon.CreatePrimitive(0, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPath(0).size(), 0u);
}

TEST(Polygon2D, ClearNonFinitePoints)
{
    Polygon2D polygon;
    // One bad coordinate clears the whole point: (NAN, 2) becomes (0, 0), not (0, 2). The largest
    // finite float must survive.
    polygon.SetPath(0, Path({{NAN, 2}, {1, std::numeric_limits<float>::infinity()}, {3.4028235e38f, 0}}));
    polygon.ClearNonFinitePoints();
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(0, 0));
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(0, 0));
    EXPECT_EQ(polygon.GetPath(0)[2], Vector2f(3.4028235e38f, 0));
}

TEST(Polygon2D, NearestPointAndEdge)
{
    Polygon2D polygon;
    polygon.SetPathCount(2);
    // Both paths hold (0, 0), at distance 1 from the query, so the tie is between paths and path 0
    // must be named.
    polygon.SetPath(0, Path({{0, 0}, {10, 0}}));
    polygon.SetPath(1, Path({{0, 0}, {5, 5}}));
    int path = -1, point = -1, start = -1, end = -1;
    float distance = -1.0f;
    // Equal candidates: the first wins.
    ASSERT_TRUE(polygon.FindNearestPoint(Vector2f(0, 1), path, point, distance));
    EXPECT_EQ(path, 0);
    EXPECT_EQ(point, 0);
    EXPECT_FLOAT_EQ(distance, 1.0f);

    // A two-point path has one edge open, two closed (the second back from 1 to 0).
    Polygon2D line;
    line.SetPath(0, Path({{0, 0}, {10, 0}}));
    ASSERT_TRUE(line.FindNearestEdge(Vector2f(4, 3), path, start, end, distance, false));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1);
    EXPECT_FLOAT_EQ(distance, 3.0f);
    ASSERT_TRUE(line.FindNearestEdge(Vector2f(4, 3), path, start, end, distance, true));
    EXPECT_EQ(start, 0); // the closing edge is as near, but not nearer
    // Beyond an end the distance is to the end point.
    ASSERT_TRUE(line.FindNearestEdge(Vector2f(13, 4), path, start, end, distance, false));
    // (13, 4) lies past the end (10, 0) by (3, 4), which has length 5.
    EXPECT_FLOAT_EQ(distance, 5.0f);

    Polygon2D empty;
    EXPECT_FALSE(empty.FindNearestPoint(Vector2f(0, 0), path, point, distance));
    EXPECT_FALSE(empty.FindNearestEdge(Vector2f(0, 0), path, start, end, distance, true));
}

TEST(Polygon2D, GenerateFromSprite)
{
    FakeSprite sprite;
    Polygon2D polygon;
    polygon.GenerateFromSprite(sprite, Vector2f(0, 0), 200, true, 0.25f);
    EXPECT_EQ(sprite.generated, 1);
    EXPECT_EQ(sprite.lastTolerance, 200);
    EXPECT_TRUE(sprite.lastHoles);
    // The caller gives no extrude; GenerateFromSprite passes 0 itself.
    EXPECT_EQ(sprite.lastExtrude, 0);
    EXPECT_EQ(sprite.lastDetail, 0.25f);
    ASSERT_EQ(polygon.GetPathCount(), 2u);
    EXPECT_EQ(polygon.GetPath(1)[2], Vector2f(6, 6));

    // A stored physics shape is copied instead, and moved by the offset.
    sprite.shape.push_back(Path({{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    polygon.GenerateFromSprite(sprite, Vector2f(0.5f, -1.0f), 200, true, 0.25f);
    // The count still being 1 shows that the stored shape bypassed the generator.
    EXPECT_EQ(sprite.generated, 1);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(1.5f, 0.0f));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
