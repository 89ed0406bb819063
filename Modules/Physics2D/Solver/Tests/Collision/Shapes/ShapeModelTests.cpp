// The shapes against geometric models in double precision (Tests/Fixtures/shapes_model.py).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Tests/ModelOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Float arithmetic against double: rays of a few units, so a few ulps of 1 times the condition.
constexpr double kRayTolerance = 2e-4;

// Rows grouped by their name, keeping the model's order within each kind, so a case number counts
// rows of one kind and not lines of the whole output.
const std::map<std::string, std::vector<test::ModelRow>>& ModelRows()
{
    // A function-local static is initialised on the first call and kept, so the tests here share
    // one run of the model, and the references handed out stay valid until the program ends.
    static const std::map<std::string, std::vector<test::ModelRow>> rows = [] {
        std::map<std::string, std::vector<test::ModelRow>> byKind;
        // Moving the row while its name is the key is fine: std::move is only a cast, and
        // push_back, which takes the contents, runs after the map has looked up or copied the key.
        for (test::ModelRow& row : test::RunModel("shapes_model.py"))
            byKind[row.name].push_back(std::move(row));
        return byKind;
    }();
    return rows;
}

// Hands a test its rows and checks their width, since the tests read values by fixed index. A kind
// with no rows fails the calling test here; otherwise its loop would run zero times and pass.
const std::vector<test::ModelRow>& Rows(const char* kind, size_t values)
{
    // Static because a reference to it is returned; a local vector would be gone by then.
    static const std::vector<test::ModelRow> none;
    const auto found = ModelRows().find(kind);
    if (found == ModelRows().end())
    {
        ADD_FAILURE() << "the model printed no " << kind << " rows";
        return none;
    }
    for (const test::ModelRow& row : found->second)
        EXPECT_EQ(row.values.size(), values) << kind;
    return found->second;
}

b2Vec2 Vec(const std::vector<double>& v, size_t at) { return b2Vec2(float(v[at]), float(v[at + 1])); }

// Takes three values, x, y and angle, so the next field of a row starts at at + 3.
b2Transform Transform(const std::vector<double>& v, size_t at)
{
    b2Transform xf;
    xf.Set(Vec(v, at), float(v[at + 2]));
    return xf;
}

// Takes five values: both end points, then the largest fraction. In a circle row the ray starts at
// 6, so the model's answer starts at 11 and ends with the ambiguous flag at 15, which makes the
// width 16.
b2RayCastInput Ray(const std::vector<double>& v, size_t at) { return b2RayCastInput{Vec(v, at), Vec(v, at + 2), float(v[at + 4])}; }

// Checks one ray answer against the model's five values (hit, fraction, normal, ambiguous).
struct RayTally
{
    // Counts rows compared with the model; ambiguous ones are left out.
    int checked = 0;
    // Counts rows where shape and model both report a hit, that is, those whose fraction and
    // normal were compared too.
    int hits = 0;
};

void ExpectRay(const b2Shape& shape, const b2Transform& xf, const b2RayCastInput& input, const std::vector<double>& v, size_t at,
               RayTally* tally, int line)
{
    // Skipped before the tally, so that ambiguous rows can't help reach the floors in
    // ExpectEnoughCases.
    if (v[at + 4] != 0.0)
        return;
    ++tally->checked;
    b2RayCastOutput output{};
    const bool hit = shape.RayCast(&output, input, xf, 0);
    const bool expected = v[at] != 0.0;
    // A fatal failure returns from this function only; the caller's loop goes on with the next
    // row.
    ASSERT_EQ(hit, expected) << "case at line " << line << " p1 (" << input.p1.x << ", " << input.p1.y << ") p2 (" << input.p2.x << ", "
                             << input.p2.y << ") max " << input.maxFraction;
    // On an agreed miss there is no fraction or normal to compare.
    if (!hit)
        return;
    ++tally->hits;
    EXPECT_NEAR(output.fraction, v[at + 1], kRayTolerance) << "case at line " << line;
    EXPECT_NEAR(output.normal.x, v[at + 2], kRayTolerance) << "case at line " << line;
    EXPECT_NEAR(output.normal.y, v[at + 3], kRayTolerance) << "case at line " << line;
}

// Guards against a test that passes because nearly every row was skipped or missed.
void ExpectEnoughCases(const RayTally& tally, const char* kind)
{
    // The ambiguous cases are few; most cases are checked and a fair share of them hit.
    EXPECT_GT(tally.checked, 2000) << kind;
    EXPECT_GT(tally.hits, 300) << kind;
}

// A row has room for eight points and eight hull vertices whatever the counts are, so the offsets
// are fixed: points from 1, density at 17, hull count at 18, vertices from 19, mass values from
// 35.
TEST(SolverShapeModels, PolygonHullsAndMass)
{
    int line = 0;
    for (const test::ModelRow& row : Rows("hull", 40))
    {
        ++line;
        const std::vector<double>& v = row.values;
        const int32_t count = int32_t(v[0]);
        b2Vec2 points[8];
        for (int32_t i = 0; i < count; ++i)
            points[i] = Vec(v, 1 + 2 * i);
        const float density = float(v[17]);
        const int32_t hullCount = int32_t(v[18]);

        b2PolygonShape polygon;
        polygon.Set(points, count);
        // Fatal, because the loop below indexes the polygon's vertices up to the model's count.
        ASSERT_EQ(polygon.m_count, hullCount) << "case " << line;
        for (int32_t i = 0; i < hullCount; ++i)
        {
            // Compared exactly: a hull vertex is one of the input points, not a computed value.
            // This also pins the order and the starting vertex.
            EXPECT_EQ(polygon.m_vertices[i].x, float(v[19 + 2 * i])) << "case " << line << " vertex " << i;
            EXPECT_EQ(polygon.m_vertices[i].y, float(v[20 + 2 * i])) << "case " << line << " vertex " << i;
            // Unit outward normals.
            const b2Vec2 edge = polygon.m_vertices[(i + 1) % hullCount] - polygon.m_vertices[i];
            EXPECT_NEAR(polygon.m_normals[i].Length(), 1.0f, 1e-6f);
            EXPECT_NEAR(b2Dot(polygon.m_normals[i], edge), 0.0f, 1e-5f);
            // For counter-clockwise vertices outward is to the right of the edge: edge (1, 0) with
            // normal (0, -1) gives a cross product of -1.
            EXPECT_LT(b2Cross(edge, polygon.m_normals[i]), 0.0f);
        }
        const double area = v[35], mass = v[36], cx = v[37], cy = v[38], inertia = v[39];
        // The 1 + keeps the tolerance from shrinking to nothing for a centroid near zero: 1e-5 at
        // 0, 1e-4 at 9. Area, mass and inertia below use a purely relative one.
        EXPECT_NEAR(polygon.m_centroid.x, cx, 1e-5 * (1 + std::fabs(cx))) << "case " << line;
        EXPECT_NEAR(polygon.m_centroid.y, cy, 1e-5 * (1 + std::fabs(cy))) << "case " << line;

        b2MassData massData;
        polygon.ComputeMass(&massData, density);
        EXPECT_NEAR(massData.area, area, 1e-5 * area) << "case " << line;
        EXPECT_NEAR(massData.mass, mass, 1e-5 * mass) << "case " << line;
        EXPECT_NEAR(massData.center.x, cx, 1e-5 * (1 + std::fabs(cx))) << "case " << line;
        EXPECT_NEAR(massData.center.y, cy, 1e-5 * (1 + std::fabs(cy))) << "case " << line;
        EXPECT_NEAR(massData.I, inertia, 2e-5 * inertia) << "case " << line;
    }
}

TEST(SolverShapeModels, CircleMassAndRays)
{
    for (const test::ModelRow& row : Rows("circlemass", 7))
    {
        const std::vector<double>& v = row.values;
        b2CircleShape circle;
        circle.m_p = Vec(v, 0);
        circle.m_radius = float(v[2]);
        b2MassData massData;
        circle.ComputeMass(&massData, float(v[3]));
        EXPECT_NEAR(massData.area, v[4], 1e-5 * v[4]);
        EXPECT_NEAR(massData.mass, v[5], 1e-5 * v[5]);
        // Exact, since the centre of mass is the circle's own centre with no arithmetic in
        // between.
        EXPECT_EQ(massData.center, circle.m_p);
        EXPECT_NEAR(massData.I, v[6], 1e-5 * v[6]);
    }
    RayTally tally;
    int line = 0;
    for (const test::ModelRow& row : Rows("circleray", 16))
    {
        ++line;
        const std::vector<double>& v = row.values;
        b2CircleShape circle;
        circle.m_p = Vec(v, 0);
        circle.m_radius = float(v[2]);
        ExpectRay(circle, Transform(v, 3), Ray(v, 6), v, 11, &tally, line);
    }
    ExpectEnoughCases(tally, "circle");
}

TEST(SolverShapeModels, ThinBoxRays)
{
    RayTally tally;
    int line = 0;
    for (const test::ModelRow& row : Rows("boxray", 15))
    {
        ++line;
        const std::vector<double>& v = row.values;
        b2PolygonShape box;
        box.SetAsBox(float(v[0]), float(v[1]));
        ExpectRay(box, Transform(v, 2), Ray(v, 5), v, 10, &tally, line);
    }
    ExpectEnoughCases(tally, "box");
}

// The normal is compared with its sign, so an answer facing the wrong side of the edge fails: (0,
// 1) against (0, -1) is off by 2.
TEST(SolverShapeModels, ThinEdgeRaysAreTwoSided)
{
    RayTally tally;
    int line = 0;
    for (const test::ModelRow& row : Rows("edgeray", 17))
    {
        ++line;
        const std::vector<double>& v = row.values;
        b2EdgeShape edge;
        edge.Set(Vec(v, 0), Vec(v, 2));
        ExpectRay(edge, Transform(v, 4), Ray(v, 7), v, 12, &tally, line);
    }
    ExpectEnoughCases(tally, "edge");
}

TEST(SolverShapeModels, CapsulePointsRaysAndMass)
{
    for (const test::ModelRow& row : Rows("capsulepoint", 12))
    {
        const std::vector<double>& v = row.values;
        // The model marks this point as ambiguous, so neither answer is held against the shape.
        if (v[11] != 0.0)
            continue;
        b2CapsuleShape capsule;
        capsule.Set(Vec(v, 0), Vec(v, 2), float(v[4]));
        EXPECT_EQ(capsule.TestPoint(Transform(v, 5), Vec(v, 8)), v[10] != 0.0);
    }
    RayTally tally;
    int line = 0;
    for (const test::ModelRow& row : Rows("capsuleray", 18))
    {
        ++line;
        const std::vector<double>& v = row.values;
        b2CapsuleShape capsule;
        capsule.Set(Vec(v, 0), Vec(v, 2), float(v[4]));
        ExpectRay(capsule, Transform(v, 5), Ray(v, 8), v, 13, &tally, line);
    }
    EXPECT_GT(tally.checked, 2000);
    EXPECT_GT(tally.hits, 300);
    for (const test::ModelRow& row : Rows("capsulemass", 11))
    {
        const std::vector<double>& v = row.values;
        b2CapsuleShape capsule;
        capsule.Set(Vec(v, 0), Vec(v, 2), float(v[4]));
        b2MassData massData;
        capsule.ComputeMass(&massData, float(v[5]));
        EXPECT_NEAR(massData.area, v[6], 1e-5 * v[6]);
        EXPECT_NEAR(massData.mass, v[7], 1e-5 * v[7]);
        EXPECT_NEAR(massData.center.x, v[8], 1e-6);
        EXPECT_NEAR(massData.center.y, v[9], 1e-6);
        EXPECT_NEAR(massData.I, v[10], 1e-5 * v[10]);
    }
}

TEST(SolverShapeModels, RoundedPolygonsAreGrownByTheExcessRadius)
{
    // Reads the 18 values that open both row kinds below. The count check is EXPECT because ASSERT
    // expands to a plain return, which won't compile in a lambda that returns a polygon.
    auto polygonOf = [](const std::vector<double>& v) {
        b2PolygonShape polygon;
        b2Vec2 points[8];
        const int32_t count = int32_t(v[0]);
        for (int32_t i = 0; i < count; ++i)
            points[i] = Vec(v, 1 + 2 * i);
        polygon.Set(points, count);
        // Every point must survive as a hull vertex, or the polygon would differ from the model's.
        EXPECT_EQ(polygon.m_count, count);
        polygon.m_radius = float(v[17]);
        return polygon;
    };
    int nearCorners = 0;
    for (const test::ModelRow& row : Rows("roundpoint", 26))
    {
        const std::vector<double>& v = row.values;
        if (v[25] != 0.0)
            continue;
        const b2PolygonShape polygon = polygonOf(v);
        const bool inside = polygon.TestPoint(Transform(v, 18), Vec(v, 21));
        const bool expected = v[23] != 0.0;
        // Outside one face at most, the nearest point of the polygon lies on that face's edge and
        // the answer is exact. Outside two faces the test measures to the first of them only,
        // which is never nearer than the polygon: it may miss a point of the grown corner but
        // never accepts one outside it.
        if (v[24] <= 1.0)
        {
            EXPECT_EQ(inside, expected);
        }
        else
        {
            ++nearCorners;
            // One-sided: a miss passes whatever the model says, while a point reported inside must
            // be inside for the model too.
            EXPECT_TRUE(!inside || expected);
        }
    }
    // Makes sure the one-sided branch was really exercised.
    EXPECT_GT(nearCorners, 100);
    RayTally tally;
    int line = 0;
    for (const test::ModelRow& row : Rows("roundray", 31))
    {
        ++line;
        const std::vector<double>& v = row.values;
        const b2PolygonShape polygon = polygonOf(v);
        // Unlike the point test, rays are held to the model in both directions, hit and miss,
        // wherever they strike the outline.
        ExpectRay(polygon, Transform(v, 18), Ray(v, 21), v, 26, &tally, line);
    }
    EXPECT_GT(tally.checked, 2000);
    EXPECT_GT(tally.hits, 300);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
