/*
 * Tests the triangle height, segment distance and polygon clipping functions, mostly against a
 * Python model. A test writes one command line per case, sends them together through ModelLines,
 * and matches answer i to case i, so the line count is asserted before anything is indexed.
 * Outputs start at values a correct call would not leave, which exposes a parameter that was not
 * written. The last test needs no model and checks hand-computed results.
 */
#include "Modules/AI/Geometry/Geometry2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

// Runs the script once for the whole input and splits its output into lines; a final newline adds
// no empty entry.
std::vector<std::string> ModelLines(const std::string& input)
{
    const std::string output = test::RunPythonFixture(std::string(MORIX_AI_GEOMETRY_FIXTURES) + "/geometry_model.py", {}, input);
    std::vector<std::string> lines;
    std::istringstream stream(output);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// Starts with a space so that triples can be chained after a command word, and prints nine digits
// so that the script reads back the same floats.
std::string Triple(const Vector3f& v)
{
    char text[96];
    std::snprintf(text, sizeof(text), " %.9g %.9g %.9g", v.x, v.y, v.z);
    return text;
}

struct HeightRow
{
    const char* name;
    Vector3f a, b, c, p;
};

// The rows of the height rule: inside, on a vertex, inside the tolerance, 0.0001 past an edge
// (outside it: the tolerance is 0.0001 in weight, not in distance), far outside, and triangles
// without area in XZ (collinear, a point, a vertical sliver), whose weights would divide by 0.
TEST(TriangleHeightAtPointXZ, AnswersTheBarycentricRuleOfTheModel)
{
    const Vector3f a(0, 1, 0), b(0, 2, 4), c(4, 3, 0);
    // In the triangle abc, b weighs z / 4 and c weighs x / 4: the inside point (1, 1) has weights
    // 0.5, 0.25, 0.25 and height 1.75. At x = -0.0002 c weighs -0.00005, within the tolerance; at
    // x = -0.0008 it weighs -0.0002, beyond it. On the long edge's row x + z = 4.0002 leaves a the
    // weight -0.00005.
    const HeightRow rows[] = {
        {"inside", a, b, c, Vector3f(1, 0, 1)},
        {"at vertex b", a, b, c, Vector3f(0, 0, 4)},
        {"just inside the tolerance", a, b, c, Vector3f(-0.0002f, 0, 2)},
        {"0.0001 outside edge ab", a, b, c, Vector3f(-0.0001f * 4.0f - 0.0004f, 0, 2)},
        {"0.0001 outside the long edge", a, b, c, Vector3f(2.0f + 0.0001f, 0, 2.0f + 0.0001f)},
        {"far outside", a, b, c, Vector3f(9, 0, 9)},
        {"sloped, large coordinates", Vector3f(100, 5, 200), Vector3f(100, -3, 210), Vector3f(112, 7, 200), Vector3f(103, 0, 203)},
        {"collinear triangle", Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(1, 0, 1)},
        {"point triangle", Vector3f(1, 0, 1), Vector3f(1, 1, 1), Vector3f(1, 2, 1), Vector3f(1, 0, 1)},
    };
    std::string input;
    for (const HeightRow& row : rows)
        input += "height" + Triple(row.a) + Triple(row.b) + Triple(row.c) + Triple(row.p) + "\n";
    const std::vector<std::string> expected = ModelLines(input);
    ASSERT_EQ(expected.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const HeightRow& row = rows[i];
        // A height no row produces, so a write on a miss shows up below.
        float height = -12345.0f;
        const bool hit = TriangleHeightAtPointXZ(height, row.p, row.a, row.b, row.c);
        std::istringstream fields(expected[i]);
        int expectedHit = -1;
        float expectedHeight = 0.0f;
        fields >> expectedHit >> expectedHeight;
        EXPECT_EQ(hit, expectedHit == 1) << row.name;
        // The allowed error grows with the height once it passes 1, as float rounding does: 1e-5
        // at height 1, 5e-5 at height 5.
        if (expectedHit == 1)
            EXPECT_NEAR(height, expectedHeight, 1e-5f * std::fmax(1.0f, std::fabs(expectedHeight))) << row.name;
        else
            EXPECT_EQ(height, -12345.0f) << row.name << ": the height is left unwritten";
    }
}

TEST(SegmentPointDistanceSq, AgreesWithTheClosedFormAndClampsItsParameter)
{
    struct Row
    {
        Vector3f p, a, b;
    };
    // By hand, the first four rows give squared distances 1, 10, 17 and 14, with t = 0.5, 0, 1 and
    // 0.
    const Row rows[] = {
        {Vector3f(1, 1, 0), Vector3f(0, 0, 0), Vector3f(2, 0, 0)},  // over the middle
        {Vector3f(-3, 0, 1), Vector3f(0, 0, 0), Vector3f(2, 0, 0)}, // before the start: t 0
        {Vector3f(5, 2, 2), Vector3f(0, 0, 0), Vector3f(2, 0, 0)},  // past the end: t 1
        {Vector3f(1, 2, 3), Vector3f(4, 4, 4), Vector3f(4, 4, 4)},  // degenerate: distance to the start
        {Vector3f(0.3f, 0.7f, -0.2f), Vector3f(-1, 2, 0.5f), Vector3f(3, -1, 0.25f)},
    };
    std::string input;
    for (const Row& row : rows)
        input += "segdist" + Triple(row.p) + Triple(row.a) + Triple(row.b) + "\n";
    const std::vector<std::string> expected = ModelLines(input);
    ASSERT_EQ(expected.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        std::istringstream fields(expected[i]);
        // The model's distance is squared too, since it is compared directly with the function's
        // result.
        double distance = 0, parameter = 0;
        fields >> distance >> parameter;
        float t = -1.0f;
        EXPECT_NEAR(SegmentPointDistanceSq(t, rows[i].p, rows[i].a, rows[i].b), distance, 1e-5) << "row " << i;
        EXPECT_NEAR(t, parameter, 1e-6) << "row " << i;
        // The XZ form is the same rule with the heights flattened.
        const auto flat = [](Vector3f v) { return Vector3f(v.x, 0.0f, v.z); };
        float tXZ = -1.0f, tFlat = -1.0f;
        // Flattening matters: the first row's point stands 1 above the segment, so its squared
        // distance drops from 1 to 0. These calls also fill the two parameters compared next.
        EXPECT_FLOAT_EQ(SegmentPointDistanceSqXZ(tXZ, rows[i].p, rows[i].a, rows[i].b),
                        SegmentPointDistanceSq(tFlat, flat(rows[i].p), flat(rows[i].a), flat(rows[i].b)));
        EXPECT_FLOAT_EQ(tXZ, tFlat);
    }
}

// Random convex polygons (clockwise with x right and z up, as the tiles wind them) and segments
// against Shapely's intersection: the clipped parameters within 1e-5 wherever Shapely finds a
// piece longer than 1e-4, and no crossing wherever it finds none.
TEST(ClipSegmentToPolygonXZ, AgreesWithShapelyOnRandomConvexPolygons)
{
    std::mt19937 random(447);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Case
    {
        Vector3f p0, p1;
        std::vector<Vector3f> polygon;
    };
    std::vector<Case> cases;
    std::string input;
    for (int i = 0; i < 2000; ++i)
    {
        Case c;
        // Three to six corners; the % 4 keeps the count in range even if rounding makes the draw
        // exactly 1.
        const int n = 3 + int(unit(random) * 4.0f) % 4;
        std::vector<float> angles;
        for (int k = 0; k < n; ++k)
            angles.push_back(unit(random) * 6.2831853f);
        // Falling angles with x = cos and z = sin run clockwise, the winding the clip expects, and
        // points taken in order around a circle form a convex polygon.
        std::sort(angles.begin(), angles.end(), std::greater<float>());
        const float cx = unit(random) * 10 - 5, cz = unit(random) * 10 - 5, r = 0.5f + unit(random) * 3;
        for (float angle : angles)
            c.polygon.push_back(Vector3f(cx + r * std::cos(angle), 0.0f, cz + r * std::sin(angle)));
        // The ends get random heights that are not sent to the script, so a clip that let Y in
        // would disagree with it.
        c.p0 = Vector3f(unit(random) * 16 - 8, unit(random), unit(random) * 16 - 8);
        c.p1 = Vector3f(unit(random) * 16 - 8, unit(random), unit(random) * 16 - 8);
        char text[64];
        std::snprintf(text, sizeof(text), "clip %.9g %.9g %.9g %.9g %d", c.p0.x, c.p0.z, c.p1.x, c.p1.z, n);
        input += text;
        for (const Vector3f& v : c.polygon)
        {
            std::snprintf(text, sizeof(text), " %.9g %.9g", v.x, v.z);
            input += text;
        }
        input += "\n";
        cases.push_back(c);
    }
    const std::vector<std::string> expected = ModelLines(input);
    ASSERT_EQ(expected.size(), cases.size());
    int crossings = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        // Edges start at -2 because -1 is a real answer, meaning no edge was met.
        float tmin = -1, tmax = -1;
        int entry = -2, exit = -2;
        const bool hit = ClipSegmentToPolygonXZ(tmin, tmax, entry, exit, c.p0, c.p1, c.polygon.data(), int(c.polygon.size()));
        std::istringstream fields(expected[i]);
        int expectedHit = 0;
        double expectedMin = 0, expectedMax = 0;
        fields >> expectedHit >> expectedMin >> expectedMax;
        if (expectedHit == 1)
        {
            ++crossings;
            // Stops the test on a missed crossing, before its parameters are compared.
            ASSERT_TRUE(hit) << "case " << i;
            EXPECT_NEAR(tmin, expectedMin, 1e-5) << "case " << i;
            EXPECT_NEAR(tmax, expectedMax, 1e-5) << "case " << i;
            EXPECT_EQ(entry == -1, tmin == 0.0f) << "case " << i << ": an entry edge exactly when the segment starts outside";
        }
        else if (hit)
        {
            // The clip may still report a touch or a sliver where the model reports nothing, but
            // its share of the segment must be tiny.
            EXPECT_LT(tmax - tmin, 1e-4f) << "case " << i << ": Shapely finds no piece";
        }
    }
    // Guards against a run in which nearly all segments miss and the comparisons above prove
    // little.
    EXPECT_GT(crossings, 200) << "the random cases exercise crossings";
}

TEST(ClipSegmentToPolygonXZ, ParallelEdgesDecideAtOnceAndTheOutputsAreAlwaysWritten)
{
    // Clockwise, so edge 0 is x = 0, edge 1 is z = 1, edge 2 is x = 1 and edge 3 is z = 0.
    const Vector3f square[] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    // 7 is neither a parameter in 0..1 nor an edge of the square, so the checks after the refused
    // segment prove that all four outputs were written.
    float tmin = 7, tmax = 7;
    int entry = 7, exit = 7;
    // Parallel to the edge x = 0 and outside it: refused before any other edge.
    EXPECT_FALSE(ClipSegmentToPolygonXZ(tmin, tmax, entry, exit, Vector3f(-1, 0, 0.2f), Vector3f(-1, 0, 0.8f), square, 4));
    // The refusal comes before any edge narrows the range, so the starting values 0, 1, -1 and -1
    // come back.
    EXPECT_EQ(tmin, 0.0f);
    EXPECT_EQ(tmax, 1.0f);
    EXPECT_EQ(entry, -1);
    EXPECT_EQ(exit, -1);
    // Inside and parallel to two edges: the whole segment.
    EXPECT_TRUE(ClipSegmentToPolygonXZ(tmin, tmax, entry, exit, Vector3f(0.5f, 0, 0.2f), Vector3f(0.5f, 0, 0.8f), square, 4));
    // The lines z = 0 and z = 1 are met at t = -1/3 and 4/3, outside the segment, so neither
    // shortens it.
    EXPECT_EQ(tmin, 0.0f);
    EXPECT_EQ(tmax, 1.0f);
    // Crossing from x = -1 to x = 3 at z = 0.5: enters through edge 0 (x = 0), leaves through edge 2.
    EXPECT_TRUE(ClipSegmentToPolygonXZ(tmin, tmax, entry, exit, Vector3f(-1, 0, 0.5f), Vector3f(3, 0, 0.5f), square, 4));
    // The segment is 4 long in x: (0 + 1) / 4 = 0.25 at the entry and (1 + 1) / 4 = 0.5 at the
    // exit.
    EXPECT_FLOAT_EQ(tmin, 0.25f);
    EXPECT_FLOAT_EQ(tmax, 0.5f);
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(exit, 2);
}
} // namespace MORIX_TEST_LOCAL
