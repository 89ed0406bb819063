#include "Modules/AI/Geometry/ObstacleShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>

#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/Tests/Support/ModelText.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

using test::Numbers;
using test::V;

std::vector<std::string> Model(const std::string& input)
{
    return test::ModelLines(std::string(MORIX_AI_GEOMETRY_FIXTURES) + "/obstacle_model.py", input);
}

const Vector3f kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

TEST(ObstacleShapes, WorldExtentsFollowTheModel)
{
    struct Row
    {
        const char* kind;
        Vector3f e, x, y, z;
    };
    const float s = std::sqrt(0.5f);
    const Row rows[] = {
        {"capsule", Vector3f(0.5f, 1.0f, 0.5f), kX, kY, kZ}, // upright
        {"capsule", Vector3f(0.5f, 1.0f, 0.5f), kY, kX, kZ}, // along x: (1, 0.5, 0.5)
        {"capsule", Vector3f(0.3f, 0.2f, 0.6f), kX, kY, kZ}, // a sphere of radius E.z
        {"box", Vector3f(1, 2, 3), kX, kY, kZ},
        {"box", Vector3f(1, 2, 3), Vector3f(s, 0, -s), kY, Vector3f(s, 0, s)},
    };
    std::string input;
    for (const Row& row : rows)
        input += std::string("extents ") + row.kind + V(row.e) + V(row.x) + V(row.y) + V(row.z) + "\n";
    const std::vector<std::string> expected = Model(input);
    ASSERT_EQ(expected.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        const Vector3f got = std::string(row.kind) == "capsule" ? CapsuleWorldExtents(row.e, row.x, row.y, row.z)
                                                                : BoxWorldExtents(row.e, row.x, row.y, row.z);
        std::istringstream fields(expected[i]);
        Vector3f want;
        fields >> want.x >> want.y >> want.z;
        EXPECT_NEAR(got.x, want.x, 1e-6f) << i;
        EXPECT_NEAR(got.y, want.y, 1e-6f) << i;
        EXPECT_NEAR(got.z, want.z, 1e-6f) << i;
    }
    EXPECT_EQ(CapsuleWorldExtents(Vector3f(0.5f, 1, 0.5f), kY, kX, kZ), Vector3f(1.0f, 0.5f, 0.5f));
}

// The slice rows: an upright capsule cut through its middle (a disc), a bottom sphere reaching the
// band from above (d = R: radius 0), a tilted capsule cut by its lower end, a sphere, a band
// below, a level capsule across the band; each against the float32 transcription.
TEST(ObstacleShapes, CapsuleSlicesFollowTheModel)
{
    struct Row
    {
        Vector3f c, e, a;
        float ymin, ymax;
    };
    const Vector3f tilted = Normalize(Vector3f(0.6f, 0.8f, 0.0f));
    const Row rows[] = {
        {Vector3f(1, 1, 2), Vector3f(0.5f, 1.0f, 0.5f), kY, 0.8f, 1.2f},
        {Vector3f(0, 3.0f, 0), Vector3f(0.5f, 1.0f, 0.5f), kY, 0.0f, 2.0f},     // yBottom 2.5, d = 0.5 = R
        {Vector3f(0, 3.0f, 0), Vector3f(0.5f, 1.5f, 0.5f), tilted, 0.0f, 2.0f}, // lower end only
        {Vector3f(2, 1, 2), Vector3f(0.6f, 0.2f, 0.3f), kY, 0.9f, 1.0f},        // sphere
        {Vector3f(0, 9, 0), Vector3f(0.5f, 1.0f, 0.5f), kY, 0.0f, 2.0f},        // far above the band
        {Vector3f(0, 1, 0), Vector3f(0.5f, 1.5f, 0.5f), Vector3f(1, 0, 0), 0.5f, 1.5f},
        {Vector3f(0, 1, 0), Vector3f(0.5f, 1.5f, 0.5f), Vector3f(0, -1, 0), 0.5f, 3.5f}, // axis flipped up
    };
    std::string input;
    for (const Row& row : rows)
        input += "slicecapsule" + V(row.c) + V(row.e) + V(row.a) + Numbers({row.ymin, row.ymax}) + "\n";
    const std::vector<std::string> expected = Model(input);
    ASSERT_EQ(expected.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        Vector2f points[2];
        float radius = -1;
        const int n = SliceCapsule(points, radius, row.c, row.e, row.a, row.ymin, row.ymax);
        std::istringstream fields(expected[i]);
        int count = -1;
        float want = 0;
        fields >> count >> want;
        ASSERT_EQ(n, count) << i;
        EXPECT_NEAR(radius, want, 1e-6f) << i;
        for (int k = 0; k < n; ++k)
        {
            Vector2f p;
            fields >> p.x >> p.y;
            EXPECT_NEAR(points[k].x, p.x, 1e-6f) << i;
            EXPECT_NEAR(points[k].y, p.y, 1e-6f) << i;
        }
    }
    Vector2f points[2];
    float radius;
    ASSERT_EQ(SliceCapsule(points, radius, rows[1].c, rows[1].e, rows[1].a, rows[1].ymin, rows[1].ymax), 1);
    EXPECT_EQ(radius, 0.0f) << "d = R";
    ASSERT_EQ(SliceCapsule(points, radius, rows[0].c, rows[0].e, rows[0].a, rows[0].ymin, rows[0].ymax), 2);
    EXPECT_EQ(points[0], points[1]) << "an upright capsule's middle is a disc";
    EXPECT_EQ(radius, 0.5f);
}

TEST(ObstacleShapes, PenetrationsFollowTheModelAndAreBoundedByShapely)
{
    // A point exactly at the radius outside an edge: no hit; a point inside: distance plus r.
    const Vector2f square[] = {Vector2f(0, 0), Vector2f(0, 2), Vector2f(2, 2), Vector2f(2, 0)};
    float depth = -1;
    EXPECT_FALSE(ConvexPolygonPenetration(depth, square, 4, Vector2f(2.5f, 1), 0.5f));
    EXPECT_EQ(depth, 0.0f);
    EXPECT_TRUE(ConvexPolygonPenetration(depth, square, 4, Vector2f(1.5f, 1), 0.25f));
    EXPECT_FLOAT_EQ(depth, 0.75f);
    std::mt19937 random(233);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::string model, peer;
    struct Case
    {
        std::vector<Vector2f> hull;
        Vector2f p;
        float r;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 2000; ++i)
    {
        dynamic_array<Vector2f> points(kMemTempAlloc), hull(kMemTempAlloc);
        const float cx = unit(random) * 10 - 5, cz = unit(random) * 10 - 5;
        for (int k = 0; k < 8; ++k)
            points.push_back(Vector2f(cx + unit(random) * 4 - 2, cz + unit(random) * 4 - 2));
        ConvexHull2D(points, hull);
        Case c{std::vector<Vector2f>(hull.begin(), hull.end()), Vector2f(cx + unit(random) * 6 - 3, cz + unit(random) * 6 - 3),
               0.1f + unit(random)};
        std::string line = std::to_string(c.hull.size());
        for (const Vector2f& v : c.hull)
            line += Numbers({v.x, v.y});
        line += Numbers({c.p.x, c.p.y, c.r}) + "\n";
        model += "polypen " + line;
        peer += "polydist " + line;
        cases.push_back(c);
    }
    const std::vector<std::string> expected = Model(model), shapely = Model(peer);
    ASSERT_EQ(expected.size(), cases.size());
    ASSERT_EQ(shapely.size(), cases.size());
    int hits = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        float got = -1;
        const bool hit = ConvexPolygonPenetration(got, cases[i].hull.data(), int(cases[i].hull.size()), cases[i].p, cases[i].r);
        std::istringstream a(expected[i]), b(shapely[i]);
        int modelHit, peerHit;
        float modelDepth, peerDepth;
        a >> modelHit >> modelDepth;
        b >> peerHit >> peerDepth;
        EXPECT_EQ(hit, modelHit == 1) << i;
        EXPECT_NEAR(got, modelDepth, 1e-5f) << i;
        // Shapely measures to the nearest point of the outline; the rule measures to the edge
        // facing the point from the hull's mean, never nearer: inside, the depth is at least
        // Shapely's; outside, at most, and a hit is one for Shapely too.
        const bool inside = peerHit == 1 && peerDepth > cases[i].r;
        if (inside)
            EXPECT_GE(got, peerDepth - 1e-5f) << i;
        else if (hit)
        {
            EXPECT_EQ(peerHit, 1) << i;
            EXPECT_LE(got, peerDepth + 1e-5f) << i;
        }
        hits += hit ? 1 : 0;
    }
    EXPECT_GT(hits, 500);
}

// Random boxes, turned and cut by a band: the slice hull's area against Shapely's hull of the
// section's points; boxes the band misses or touches in a line give no polygon.
TEST(ObstacleShapes, BoxSlicesFollowShapely)
{
    std::mt19937 random(2330);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::string input;
    std::vector<std::array<Vector3f, 8>> boxes;
    std::vector<std::pair<float, float>> bands;
    for (int i = 0; i < 2000; ++i)
    {
        const Vector3f axis = Normalize(Vector3f(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f));
        const float angle = unit(random) * 3.0f, c = std::cos(angle), s = std::sin(angle), t = 1 - c;
        const Vector3f x(t * axis.x * axis.x + c, t * axis.x * axis.y + s * axis.z, t * axis.x * axis.z - s * axis.y);
        const Vector3f y(t * axis.x * axis.y - s * axis.z, t * axis.y * axis.y + c, t * axis.y * axis.z + s * axis.x);
        const Vector3f z(t * axis.x * axis.z + s * axis.y, t * axis.y * axis.z - s * axis.x, t * axis.z * axis.z + c);
        std::array<Vector3f, 8> corners;
        GetBoxCorners(Vector3f(unit(random) * 4, unit(random) * 2, unit(random) * 4),
                      Vector3f(0.2f + unit(random), 0.2f + unit(random), 0.2f + unit(random)), x, y, z, corners.data());
        const float ymin = unit(random) * 2 - 0.5f, ymax = ymin + unit(random) * 2;
        input += "boxslice";
        for (const Vector3f& corner : corners)
            input += V(corner);
        input += Numbers({ymin, ymax}) + "\n";
        boxes.push_back(corners);
        bands.emplace_back(ymin, ymax);
    }
    const std::vector<std::string> expected = Model(input);
    ASSERT_EQ(expected.size(), boxes.size());
    int polygons = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        Vector3f hull[24];
        const int n = SliceBoxHull(boxes[i].data(), bands[i].first, bands[i].second, hull);
        double area = 0;
        for (int k = 0; k < n; ++k)
        {
            const Vector3f& a = hull[k];
            const Vector3f& b = hull[(k + 1) % n];
            area += double(a.x) * b.z - double(b.x) * a.z;
        }
        area = -area / 2; // clockwise with x right and z up: the shoelace sum is negative
        EXPECT_NEAR(area, std::stod(expected[i]), 1e-4) << i;
        polygons += n >= 3 ? 1 : 0;
        float edges[96];
        Vector2f ring[24];
        EXPECT_EQ(SliceBoxHullOffsetEdges(boxes[i].data(), bands[i].first, bands[i].second, 0.25f, edges, ring), n >= 3 ? n : 0);
    }
    EXPECT_GT(polygons, 1000);
    // A band that does not reach the box: nothing at all.
    Vector3f corners[8];
    GetBoxCorners(Vector3f(0, 5, 0), Vector3f(1, 1, 1), kX, kY, kZ, corners);
    Vector3f hull[24];
    float depth = -1;
    EXPECT_EQ(SliceBoxHull(corners, 0, 2, hull), 0);
    EXPECT_FALSE(BoxPenetration(depth, corners, Vector3f(0, 1, 0), 0.5f, 0, 2));
    EXPECT_EQ(depth, 0.0f);
    // A box turned 45° about z stands on an edge: a band from below up to its middle corners
    // (y = 0 exactly, not strictly inside) holds the two lowest corners and no crossing.
    const float s = std::sqrt(0.5f);
    GetBoxCorners(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(s, s, 0), Vector3f(-s, s, 0), kZ, corners);
    dynamic_array<Vector2f> points(kMemTempAlloc);
    SliceBoxCorners(corners, -5.0f, 0.0f, points);
    float edges[96];
    Vector2f ring[24];
    EXPECT_EQ(SliceBoxHullOffsetEdges(corners, -5.0f, 0.0f, 0.1f, edges, ring), 0);
    EXPECT_EQ(points.size(), 2u);
}

// Shapes with a non-finite centre, extent or axis have no geometry.
TEST(ObstacleShapes, NonFiniteShapesGiveNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const Vector3f& bad : {Vector3f(nan, 0, 0), Vector3f(0, inf, 0)})
    {
        EXPECT_EQ(CapsuleWorldExtents(bad, kX, kY, kZ), Vector3f(0, 0, 0));
        EXPECT_EQ(BoxWorldExtents(Vector3f(1, 1, 1), bad, kY, kZ), Vector3f(0, 0, 0));
        Vector2f points[2];
        float radius = -1, depth = -1;
        EXPECT_EQ(SliceCapsule(points, radius, bad, Vector3f(0.5f, 1, 0.5f), kY, 0, 2), 0);
        EXPECT_EQ(SliceCapsule(points, radius, Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f), bad, 0, 2), 0);
        EXPECT_FALSE(CapsulePenetration(depth, Vector3f(0, 1, 0), bad, kY, Vector3f(0, 1, 0), 0.5f, 0, 2));
        EXPECT_EQ(depth, 0.0f);
        Vector3f corners[8];
        GetBoxCorners(bad, Vector3f(1, 1, 1), kX, kY, kZ, corners);
        EXPECT_FALSE(BoxPenetration(depth, corners, Vector3f(0, 1, 0), 0.5f, 0, 2));
        EXPECT_EQ(depth, 0.0f);
        dynamic_array<Vector2f> slice(kMemTempAlloc);
        SliceBoxCorners(corners, 0, 2, slice);
        EXPECT_TRUE(slice.empty());
    }
}

TEST(ObstacleShapes, CapsulePenetrationFollowsTheModel)
{
    std::mt19937 random(2331);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::string input;
    struct Case
    {
        Vector3f c, e, a, p;
        float r, ymin, ymax;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 500; ++i)
    {
        Case k{Vector3f(unit(random) * 2, unit(random) * 3, unit(random) * 2),
               Vector3f(0.3f + unit(random) * 0.5f, 0.5f + unit(random) * 1.5f, 0.3f + unit(random) * 0.5f),
               Normalize(Vector3f(unit(random) - 0.5f, unit(random), unit(random) - 0.5f)),
               Vector3f(unit(random) * 3 - 0.5f, 0, unit(random) * 3 - 0.5f),
               0.2f + unit(random) * 0.5f,
               0.0f,
               2.0f};
        input += "capsulepen" + V(k.c) + V(k.e) + V(k.a) + V(k.p) + Numbers({k.r, k.ymin, k.ymax}) + "\n";
        cases.push_back(k);
    }
    const std::vector<std::string> expected = Model(input);
    ASSERT_EQ(expected.size(), cases.size());
    int hits = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& k = cases[i];
        float depth = -1;
        const bool hit = CapsulePenetration(depth, k.c, k.e, k.a, k.p, k.r, k.ymin, k.ymax);
        std::istringstream fields(expected[i]);
        int want;
        float wantDepth;
        fields >> want >> wantDepth;
        EXPECT_EQ(hit, want == 1) << i;
        EXPECT_NEAR(depth, wantDepth, 1e-5f) << i;
        hits += hit ? 1 : 0;
    }
    EXPECT_GT(hits, 50);
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
float SegmentDistance2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const double dx = b.x - a.x, dz = b.y - a.y, px = p.x - a.x, pz = p.y - a.y, d = dx * dx + dz * dz;
    const double t = d > 0 ? std::clamp((dx * px + dz * pz) / d, 0.0, 1.0) : 0.0;
    return float(std::hypot(a.x + t * dx - p.x, a.y + t * dz - p.y));
}

// Samples the capsule's surface straight from its shape (two half spheres and the straight part between
// them) and holds every sample inside the band to the slice: within the radius of the segment p0-p1,
// widened for a tilted capsule by how far its straight side reaches past the cut along the axis:
// R (sqrt(1 - A.y^2) - (1 - A.y)) in height, |A.xz| / A.y sideways per unit of height.
TEST(ObstacleShapes, CapsuleSlicesHoldEverySurfacePointInTheBand)
{
    std::mt19937 random(53233);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int sliced = 0, tight = 0;
    for (int i = 0; i < 400; ++i)
    {
        const Vector3f c(unit(random) * 4 - 2, unit(random) * 4 - 1, unit(random) * 4 - 2);
        const Vector3f e(0.2f + unit(random) * 0.6f, 0.2f + unit(random) * 2.0f, 0.2f + unit(random) * 0.6f);
        Vector3f a = i % 4 == 0 ? kY : Normalize(Vector3f(unit(random) - 0.5f, 0.3f + unit(random), unit(random) - 0.5f));
        if (i % 7 == 0)
            a = -a;
        const float ymin = unit(random) * 2 - 0.5f, ymax = ymin + 0.05f + unit(random) * 2;
        Vector2f points[2];
        float radius = -1;
        const int n = SliceCapsule(points, radius, c, e, a, ymin, ymax);

        // The shape as the capsule defines it, computed here in double.
        const double R = e.z > e.x ? e.z : e.x, H = std::max(0.0, double(e.y) - R);
        const Vector3f up = a.y < 0 ? -a : a;
        const double bot[3] = {c.x - up.x * H, c.y - up.y * H, c.z - up.z * H};
        const double top[3] = {c.x + up.x * H, c.y + up.y * H, c.z + up.z * H};
        const double side = std::hypot(up.x, up.z);
        const double reach = std::max(0.0, R * (std::sqrt(std::max(0.0, 1.0 - double(up.y) * up.y)) - (1.0 - up.y)));
        const double widening = up.y > 0 ? reach * side / up.y : 0.0;
        // Two unit vectors across the axis.
        const Vector3f u = Normalize(std::fabs(up.y) < 0.9f ? Cross(up, kY) : Cross(up, kX)), v = Cross(up, u);

        const Vector2f axisA{float(bot[0]), float(bot[2])}, axisB{float(top[0]), float(top[2])};
        for (int k = 0; k < n; ++k)
            EXPECT_LT(SegmentDistance2D(points[k], axisA, axisB), 1e-4f) << "point " << k << " off the axis, case " << i;

        bool anyInBand = false, beyondShrunk = false;
        auto check = [&](double x, double y, double z) {
            if (y < ymin || y > ymax)
                return;
            anyInBand = true;
            ASSERT_GT(n, 0) << "case " << i << ": a surface point at height " << y << " lies in the band";
            const Vector2f p{float(x), float(z)};
            const float d = n == 1 ? SegmentDistance2D(p, points[0], points[0]) : SegmentDistance2D(p, points[0], points[1]);
            EXPECT_LE(d, radius + widening + 1e-4) << "case " << i;
            beyondShrunk |= d > 0.9f * radius + widening + 1e-4;
        };
        for (int s = 0; s <= 24; ++s)
            for (int t = 0; t < 48; ++t)
            {
                const double theta = 2 * M_PI * t / 48, cs = std::cos(theta), sn = std::sin(theta);
                const double across[3] = {cs * u.x + sn * v.x, cs * u.y + sn * v.y, cs * u.z + sn * v.z};
                // The straight part at s / 24 of the way up.
                const double f = s / 24.0;
                check(bot[0] + (top[0] - bot[0]) * f + R * across[0], bot[1] + (top[1] - bot[1]) * f + R * across[1],
                      bot[2] + (top[2] - bot[2]) * f + R * across[2]);
                // The half spheres: latitude phi from the equator towards each pole.
                const double phi = 0.5 * M_PI * s / 24, ce = std::cos(phi), se = std::sin(phi);
                for (int end = 0; end < 2; ++end)
                {
                    const double* o = end == 0 ? bot : top;
                    const double sign = end == 0 ? -1.0 : 1.0;
                    check(o[0] + R * (ce * across[0] + sign * se * up.x), o[1] + R * (ce * across[1] + sign * se * up.y),
                          o[2] + R * (ce * across[2] + sign * se * up.z));
                }
            }
        sliced += anyInBand ? 1 : 0;
        tight += beyondShrunk ? 1 : 0;
    }
    // The random cases reach every branch, and the radius is no looser than it must be: shrunk by a
    // tenth, many sliced capsules would leave surface points outside.
    EXPECT_GT(sliced, 150);
    EXPECT_GT(tight, sliced / 3);
}
} // namespace MORIX_TEST_LOCAL
