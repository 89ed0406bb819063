// The obstacle's prism (side planes of the expanded outline, the caps along its axis, the level
// caps of a leaning obstacle), the outline simplification and the convex clipper, against rows
// worked by hand, a NumPy float32 transcription of the prism rules and Shapely's intersections.
#include "Modules/AI/NavMesh/Carving/ObstaclePlanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Modules/AI/Tests/Support/ModelText.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

using test::Numbers;
using test::V;

// Hands the whole batch to carve_model.py in one call and returns its answer split into lines. The
// callers put one request on each line and pair answer i with case i, so they check the number of
// lines before reading any.
std::vector<std::string> CarveModel(const std::string& input)
{
    return test::ModelLines(std::string(MORIX_AI_FIXTURES) + "/carve_model.py", input);
}

// An obstacle sampled as the carve job samples it: 8 box corners or the 34 capsule points.
struct Obstacle
{
    ObstacleFrame frame;
    std::vector<Vector3f> points;
};

// Builds the frame and the eight corners together. Bit k of the corner number picks the sign along
// axis k, so corner 5 (binary 101) is +x, -y, +z in the box's own axes. The bounds start inverted
// at plus and minus infinity, so the first corner sets both of them.
Obstacle BoxObstacle(const Vector3f& centre, const Vector3f& half, const Quaternionf& rotation)
{
    Obstacle o;
    for (int k = 0; k < 3; ++k)
    {
        Vector3f axis(k == 0, k == 1, k == 2);
        o.frame.axes[k] = RotateVectorByQuat(rotation, axis);
        o.frame.halfSize[k] = half[k];
    }
    o.frame.boundsMin = Vector3f(INFINITY, INFINITY, INFINITY);
    o.frame.boundsMax = -o.frame.boundsMin;
    for (int corner = 0; corner < 8; ++corner)
    {
        Vector3f p = centre;
        for (int k = 0; k < 3; ++k)
            p += o.frame.axes[k] * ((corner >> k & 1) ? half[k] : -half[k]);
        o.points.push_back(p);
        o.frame.boundsMin = Min(o.frame.boundsMin, p);
        o.frame.boundsMax = Max(o.frame.boundsMax, p);
    }
    return o;
}

// Places the samples on four rings of eight and two poles, 34 in all. The frame is that of the
// enclosing box, so its bounds come from the box corners and not from these samples.
Obstacle CapsuleObstacle(const Vector3f& centre, float radius, float halfHeight, const Quaternionf& rotation)
{
    Obstacle o = BoxObstacle(centre, Vector3f(radius, halfHeight + radius, radius), rotation);
    o.points.clear();
    const Vector3f up = o.frame.axes[1], u = o.frame.axes[0], w = o.frame.axes[2];
    // 1.0823922 is 1 / cos(22.5 degrees): an octagon with corners at this radius has sides that
    // just touch the capsule's circle, so the samples enclose the round shape instead of cutting
    // into it. The poles use the same factor, and the inner rings sit 45 degrees up the end caps.
    const float ring = 1.0823922f * radius, inner = 0.70710677f * ring;
    const float heights[4] = {halfHeight, -halfHeight, halfHeight + inner, -(halfHeight + inner)};
    const float radii[4] = {ring, ring, inner, inner};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 8; ++k)
        {
            const float a = float(k) * 0.785398163f;
            o.points.push_back(centre + up * heights[r] + u * (radii[r] * std::cos(a)) + w * (radii[r] * std::sin(a)));
        }
    o.points.push_back(centre + up * (halfHeight + ring));
    o.points.push_back(centre - up * (halfHeight + ring));
    return o;
}

// Passes the points on as they are. `centre` shifts only the frame's bounds, as the level cap
// distances further down show, so a test that wants its samples relative to a centre has to
// subtract it first.
bool Build(dynamic_array<CarvePlane>& planes, const Obstacle& o, const Vector3f& centre, float h, float r)
{
    return BuildObstaclePlanes(planes, o.frame, centre, o.points.data(), int(o.points.size()), h, r);
}

// Normals point outwards, so a point is inside when its signed distance to each plane is at most
// `slack`. A positive slack forgives rounding for points meant to lie on a side. An empty plane
// list accepts any point, so callers first assert that the build succeeded.
bool InsideAll(const dynamic_array<CarvePlane>& planes, const Vector3f& p, float slack = 0.0f)
{
    for (const CarvePlane& plane : planes)
        if (Dot(plane.normal, p) + plane.distance > slack)
            return false;
    return true;
}

TEST(ObstaclePlanes, AnUprightBoxGetsOneSidePerExpandedPointAndTwoCaps)
{
    // The box covers x 0 to 2, y 1.5 to 2.5 and z 1 to 5. With a radius of 0.5 the sides move to x
    // -0.5 and 2.5 and to z 0.5 and 5.5.
    const Obstacle box = BoxObstacle(Vector3f(1, 2, 3), Vector3f(1, 0.5f, 2), Quaternionf::identity());
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    ASSERT_TRUE(Build(planes, box, Vector3f::zero, 2.0f, 0.5f));
    // Four right-angle corners, each mitred into one point: four sides and two caps.
    ASSERT_EQ(planes.size(), 6u);
    // The side planes come first and the caps last, bottom before top. The other tests rely on
    // this order when they index from the end.
    const CarvePlane& bottom = planes[4];
    const CarvePlane& top = planes[5];
    EXPECT_EQ(bottom.normal, Vector3f(0, -1, 0));
    // With normal (0, -1, 0) the inside is -y + distance <= 0, so a distance of -0.5 puts the
    // floor of the prism at y = -0.5, which is 1.5 less the height of 2.
    EXPECT_FLOAT_EQ(bottom.distance, 1.5f - 2.0f) << "the lowest corner lowered by the agent height";
    EXPECT_EQ(top.normal, Vector3f(0, 1, 0));
    EXPECT_FLOAT_EQ(top.distance, -2.5f) << "the highest corner, not raised";
    // The sides stand r outside the box.
    for (const Vector3f& p : {Vector3f(1 + 1.5f, 2, 3), Vector3f(1 - 1.5f, 2, 3), Vector3f(1, 2, 3 + 2.5f), Vector3f(1, 2, 3 - 2.5f)})
    {
        EXPECT_TRUE(InsideAll(planes, p, 1e-5f)) << p.x << " " << p.z;
        // One centimetre further out along the same direction must already fail. Together with the
        // line before, this pins each side to within that centimetre.
        EXPECT_FALSE(InsideAll(planes, p + Normalize(Vector3f(p.x - 1, 0, p.z - 3)) * 0.01f));
    }
    // The mitred corner lies r sqrt(2) from the box corner, on the bisector.
    EXPECT_TRUE(InsideAll(planes, Vector3f(2 + 0.5f, 2, 5 + 0.5f), 1e-5f));
    EXPECT_FALSE(InsideAll(planes, Vector3f(2 + 0.51f, 2, 5 + 0.51f)));
}

TEST(ObstaclePlanes, TheCapAxisFollowsHowUprightAndWideTheObstacleIs)
{
    std::mt19937 random(53114);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    for (int i = 0; i < 20; ++i)
    {
        // The fourth component is at least 0.1 in size, so the quaternion is never close to zero
        // length before it is normalized.
        const Quaternionf q = Normalize(Quaternionf(unit(random), unit(random), unit(random), 0.1f + std::fabs(unit(random))));
        ASSERT_TRUE(Build(planes, BoxObstacle(Vector3f::zero, Vector3f(1, 1, 1), q), Vector3f::zero, 2.0f, 0.5f));
        const CarvePlane& top = planes[planes.size() - 1];
        EXPECT_NEAR(top.normal.x, 0.0f, 1e-5f) << "a cube's cap axis is up at any rotation";
        EXPECT_NEAR(top.normal.y, 1.0f, 1e-5f);
    }
    // A flat box leaning 45 degrees about z: its axis leans about 31 degrees, so level caps join.
    const Quaternionf lean = AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.785398163f);
    const Obstacle flat = BoxObstacle(Vector3f(0, 1, 0), Vector3f(2, 0.1f, 0.5f), lean);
    ASSERT_TRUE(Build(planes, flat, Vector3f(0, 0.25f, 0), 2.0f, 0.5f));
    const size_t n = planes.size();
    // A leaning obstacle carries four caps, two across its axis and two level ones. With at least
    // three sides that makes seven planes or more.
    ASSERT_GE(n, 7u);
    // Third from the end is the upper axis cap. Its lean follows from the ratio of the components:
    // 0.514 / 0.857 is 0.6, the tangent of about 31 degrees, less than the 45 degrees of the box
    // itself.
    EXPECT_NEAR(planes[n - 3].normal.x, -0.514f, 1e-3f);
    EXPECT_NEAR(planes[n - 3].normal.y, 0.857f, 1e-3f);
    EXPECT_EQ(planes[n - 2].normal, Vector3f(0, -1, 0));
    // The lowest corner is at 1 - (2 + 0.1) * 0.7071 = -0.485. Less the centre's 0.25 and the
    // height of 2, the distance is about -2.735. The upper level cap gets the same shift by the
    // centre but no height.
    EXPECT_FLOAT_EQ(planes[n - 2].distance, flat.frame.boundsMin.y - 0.25f - 2.0f);
    EXPECT_EQ(planes[n - 1].normal, Vector3f(0, 1, 0));
    EXPECT_FLOAT_EQ(planes[n - 1].distance, -(flat.frame.boundsMax.y - 0.25f));
}

TEST(ObstaclePlanes, SharpCornersAreBevelledAndASegmentBecomesARectangle)
{
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    ObstacleFrame frame;
    // All samples on one line seen from above: each end is bevelled into two points.
    const Vector3f line[] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 1, 0), Vector3f(2, 1, 0)};
    ASSERT_TRUE(BuildObstaclePlanes(planes, frame, Vector3f::zero, line, 4, 1.0f, 0.5f));
    ASSERT_EQ(planes.size(), 6u);
    // A rectangle reaching r beyond each end along the segment and r to each side.
    for (const Vector3f& p : {Vector3f(-0.5f, 0.5f, 0), Vector3f(2.5f, 0.5f, 0), Vector3f(1, 0.5f, 0.5f), Vector3f(1, 0.5f, -0.5f),
                              Vector3f(-0.5f, 0.5f, 0.5f), Vector3f(2.5f, 0.5f, -0.5f)})
        EXPECT_TRUE(InsideAll(planes, p, 1e-5f)) << p.x << " " << p.z;
    for (const Vector3f& p : {Vector3f(-0.51f, 0.5f, 0), Vector3f(2.51f, 0.5f, 0), Vector3f(1, 0.5f, 0.51f), Vector3f(1, 0.5f, -0.51f)})
        EXPECT_FALSE(InsideAll(planes, p)) << p.x << " " << p.z;
    // A thin triangle: its sharp tip (turning far past 90 degrees) gets two points.
    const Vector3f thin[] = {Vector3f(0, 0, 0), Vector3f(4, 0, 0.2f), Vector3f(4, 0, -0.2f)};
    // The tip has an inner angle of about 5.7 degrees and turns by 174. The two wide corners have
    // about 87.1 degrees and turn by 92.9, just past the limit, so three corners give six outline
    // points and six sides.
    ASSERT_TRUE(BuildObstaclePlanes(planes, frame, Vector3f::zero, thin, 3, 1.0f, 0.1f));
    EXPECT_EQ(planes.size(), 6u + 2u) << "the tip and both wide corners turn by more than 90 degrees: two points each";
    // Nothing left of a point.
    const Vector3f dot[] = {Vector3f(1, 0, 1), Vector3f(1, 2, 1)};
    EXPECT_FALSE(BuildObstaclePlanes(planes, frame, Vector3f::zero, dot, 2, 1.0f, 0.5f));
    // The list still held the thin triangle's eight planes before this call, so a refused build
    // has to clear it and not leave stale planes behind.
    EXPECT_TRUE(planes.empty());
}

TEST(ObstaclePlanes, RandomBoxesAndCapsulesAgreeWithTheModel)
{
    std::mt19937 random(114);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Obstacle> obstacles;
    std::vector<Vector3f> centres;
    std::string input;
    for (int i = 0; i < 200; ++i)
    {
        const Quaternionf q = Normalize(Quaternionf(unit(random), unit(random), unit(random), 0.1f + std::fabs(unit(random))));
        const Vector3f c(unit(random) * 3, unit(random), unit(random) * 3);
        // Even cases are boxes and odd ones capsules. The model is sent the values actually drawn,
        // so the comparison does not depend on the order in which the compiler evaluates these
        // random arguments.
        obstacles.push_back(
            i % 2 == 0 ? BoxObstacle(
                             c, Vector3f(0.2f + std::fabs(unit(random)), 0.2f + std::fabs(unit(random)), 0.2f + std::fabs(unit(random))), q)
                       : CapsuleObstacle(c, 0.2f + std::fabs(unit(random)), std::fabs(unit(random)), q));
        // The samples relative to the tile centre; the bounds stay in the surface's space.
        centres.push_back(Vector3f(unit(random), unit(random), unit(random)));
        for (Vector3f& p : obstacles.back().points)
            p -= centres.back();
        const Obstacle& o = obstacles.back();
        // One request is the point count and points, the half sizes, the three axes, the bounds,
        // the centre, then height and radius. The script reads the fields by position, and the
        // closing 2.0 and 0.4 must equal the values given to Build below.
        input += "planes " + std::to_string(o.points.size());
        for (const Vector3f& p : o.points)
            input += V(p);
        input += Numbers({o.frame.halfSize[0], o.frame.halfSize[1], o.frame.halfSize[2]}) + V(o.frame.axes[0]) + V(o.frame.axes[1]) +
                 V(o.frame.axes[2]) + V(o.frame.boundsMin) + V(o.frame.boundsMax) + V(centres.back()) + Numbers({2.0f, 0.4f}) + "\n";
    }
    const std::vector<std::string> expected = CarveModel(input);
    ASSERT_EQ(expected.size(), obstacles.size());
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    // Counts obstacles whose fourth plane from the end points downwards. Without level caps that
    // place holds a side plane, whose normal is horizontal, so such a case is not counted.
    int leaning = 0;
    for (size_t i = 0; i < obstacles.size(); ++i)
    {
        ASSERT_TRUE(Build(planes, obstacles[i], centres[i], 2.0f, 0.4f)) << i;
        std::istringstream fields(expected[i]);
        size_t count = 0;
        fields >> count;
        // This has to stop the test on a mismatch: with a different number of planes the reads
        // below would run past the fields of the line.
        ASSERT_EQ(planes.size(), count) << i;
        for (const CarvePlane& plane : planes)
        {
            float nx, ny, nz, d;
            fields >> nx >> ny >> nz >> d;
            EXPECT_NEAR(plane.normal.x, nx, 1e-5f) << i;
            EXPECT_NEAR(plane.normal.y, ny, 1e-5f) << i;
            EXPECT_NEAR(plane.normal.z, nz, 1e-5f) << i;
            EXPECT_NEAR(plane.distance, d, 1e-5f) << i;
        }
        // Every sample lies inside its own prism.
        for (const Vector3f& p : obstacles[i].points)
            EXPECT_TRUE(InsideAll(planes, p, 1e-4f)) << i;
        // With level caps the bottom axis cap sits fourth from the end and leans.
        leaning += planes.size() > 4 && planes[planes.size() - 4].normal.y < -1e-3f ? 1 : 0;
    }
    EXPECT_GT(leaning, 20) << "the cases reach the level caps";
}

TEST(SimplifyOutline, RemovesPointsOnTheLineOfTheirNeighboursButNeverBelowTwo)
{
    dynamic_array<Vector2f> square(kMemTempAlloc);
    for (const Vector2f& p : {Vector2f(0, 0), Vector2f(0, 1), Vector2f(0, 2), Vector2f(2, 2), Vector2f(2, 0)})
        square.push_back(p);
    SimplifyOutline(square, 1e-6f);
    ASSERT_EQ(square.size(), 4u);
    // (0, 1) lies exactly between (0, 0) and (0, 2). Once it is gone the next point moves down to
    // index 1.
    EXPECT_EQ(square[1], Vector2f(0, 2)) << "the middle of a side goes for any tolerance";
    // Points close to their neighbours' segment go; the same index is tested again.
    dynamic_array<Vector2f> wobbly(kMemTempAlloc);
    for (const Vector2f& p : {Vector2f(0, 0), Vector2f(0.01f, 1), Vector2f(-0.01f, 2), Vector2f(0, 3), Vector2f(3, 3)})
        wobbly.push_back(p);
    // (0.01, 1) is about 0.015 from the line between (0, 0) and (-0.01, 2) and goes. Index 1 then
    // holds (-0.01, 2), 0.01 from the line to (0, 3), and goes too. (0, 3) is over 2 from its
    // neighbours' line and stays.
    SimplifyOutline(wobbly, 0.05f);
    EXPECT_EQ(wobbly.size(), 3u);
    SimplifyOutline(wobbly, 100.0f);
    EXPECT_EQ(wobbly.size(), 2u) << "never below two points";
}

TEST(ClipPolygonByPlanes, KeepsWhatIsInsideAndAgreesWithShapely)
{
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    planes.push_back({Vector3f(1, 0, 0), -1.0f}); // x <= 1
    dynamic_array<Vector3f> polygon(kMemTempAlloc), scratch(kMemTempAlloc);
    // The clipper writes its result back into `polygon`, so each row has to fill it afresh.
    auto triangle = [&](Vector3f a, Vector3f b, Vector3f c) {
        polygon.clear();
        polygon.push_back(a);
        polygon.push_back(b);
        polygon.push_back(c);
    };
    triangle(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0.5f, 0, 0));
    ClipPolygonByPlanes(polygon, planes, scratch);
    EXPECT_EQ(polygon.size(), 3u) << "inside: unchanged";
    triangle(Vector3f(2, 0, 0), Vector3f(2, 0, 1), Vector3f(3, 0, 0));
    ClipPolygonByPlanes(polygon, planes, scratch);
    EXPECT_TRUE(polygon.empty()) << "outside: empty";
    triangle(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1));
    ClipPolygonByPlanes(polygon, planes, polygon);
    ASSERT_EQ(polygon.size(), 3u) << "a vertex on the plane is kept";
    EXPECT_EQ(polygon[0], Vector3f(1, 0, 0));
    // A crossing is emitted only towards a vertex strictly on the other side: the vertex lying on
    // the plane comes once from the crossing before it and once as itself.
    polygon.clear();
    for (const Vector3f& v : {Vector3f(2, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 0, -1)})
        polygon.push_back(v);
    ClipPolygonByPlanes(polygon, planes, scratch);
    ASSERT_EQ(polygon.size(), 3u);
    // The closing side from (0, 0, -1) to (2, 0, 1) meets x = 1 halfway, at z = 0. The outer
    // vertex (2, 0, 1) is replaced by this crossing, and the side from it to the vertex on the
    // plane adds nothing.
    EXPECT_EQ(polygon[0], Vector3f(1, 0, 0.0f));
    EXPECT_EQ(polygon[1], Vector3f(1, 0, 0));
    EXPECT_EQ(polygon[2], Vector3f(0, 0, -1));

    // Random triangles against random upright convex prisms.
    std::mt19937 random(115);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::string input;
    std::vector<std::vector<Vector3f>> triangles;
    std::vector<std::vector<CarvePlane>> regions;
    for (int i = 0; i < 300; ++i)
    {
        triangles.push_back({Vector3f(unit(random) * 2, unit(random), unit(random) * 2),
                             Vector3f(unit(random) * 2, unit(random), unit(random) * 2),
                             Vector3f(unit(random) * 2, unit(random), unit(random) * 2)});
        std::vector<CarvePlane> region;
        const int m = 3 + int(random() % 5);
        for (int k = 0; k < m; ++k)
        {
            // Directions are spread evenly and shifted by at most 0.3 radians. Even with three
            // planes the gap between neighbours stays below 2.7, less than half a turn, so the
            // region is closed. Each plane lies at least 0.3 from the origin, so the region is
            // never empty.
            const float a = 6.2831853f * float(k) / float(m) + unit(random) * 0.3f;
            // The normals have no y part, so height plays no role in the cut and the result can be
            // compared with a flat intersection in x and z.
            const Vector3f normal(std::cos(a), 0, std::sin(a));
            region.push_back({normal, -(0.3f + std::fabs(unit(random)))});
        }
        regions.push_back(region);
        const std::vector<Vector3f>& t = triangles.back();
        input += "cliparea" + Numbers({t[0].x, t[0].z, t[1].x, t[1].z, t[2].x, t[2].z}) + " " + std::to_string(m);
        for (const CarvePlane& plane : region)
            input += Numbers({plane.normal.x, plane.normal.z, plane.distance});
        input += "\n";
    }
    const std::vector<std::string> expected = CarveModel(input);
    ASSERT_EQ(expected.size(), triangles.size());
    int partial = 0;
    for (size_t i = 0; i < triangles.size(); ++i)
    {
        polygon.assign(triangles[i].data(), triangles[i].data() + 3);
        planes.assign(regions[i].data(), regions[i].data() + regions[i].size());
        ClipPolygonByPlanes(polygon, planes, scratch);
        double area = 0.0;
        // Sums a fan from the first vertex, which is exact for a convex polygon. Writing k + 1 <
        // size keeps the unsigned arithmetic from wrapping on an empty result, which then has area
        // 0. The absolute value is needed because the random triangles have either winding.
        for (size_t k = 1; k + 1 < polygon.size(); ++k)
        {
            const Vector3f &a = polygon[0], &b = polygon[k], &c = polygon[k + 1];
            area += 0.5 * std::fabs(double(b.x - a.x) * (c.z - a.z) - double(b.z - a.z) * (c.x - a.x));
        }
        EXPECT_NEAR(area, std::stod(expected[i]), 1e-5) << i;
        for (const Vector3f& p : polygon)
            EXPECT_TRUE(InsideAll(planes, p, 1e-5f)) << i;
        // A triangle that ends with more than three corners must have been cut. The final count
        // keeps the test from passing on cases that are merely all inside or all outside.
        partial += polygon.size() > 3 ? 1 : 0;
    }
    EXPECT_GT(partial, 30) << "the cases cut through triangles";
}
} // namespace MORIX_TEST_LOCAL
