/*
 * Checks ConvexHull2D on small hand-made sets, then on random sets against a Python script. Both
 * tests go through Hull and compare whole vertex lists, so the starting vertex and the winding
 * count as much as the choice of vertices.
 */
#include "Modules/AI/Geometry/Geometry2D.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

// Copies the set into the engine's array, which ConvexHull2D reorders, and the result into a
// std::vector that gtest can compare and print.
std::vector<Vector2f> Hull(std::vector<Vector2f> input)
{
    dynamic_array<Vector2f> points(kMemTempAlloc), hull(kMemTempAlloc);
    for (const Vector2f& p : input)
        points.push_back(p);
    ConvexHull2D(points, hull);
    return std::vector<Vector2f>(hull.begin(), hull.end());
}

TEST(ConvexHull2D, SmallInputsAndCollinearPoints)
{
    EXPECT_TRUE(Hull({}).empty());
    EXPECT_TRUE(Hull({Vector2f(1, 2)}).empty());
    EXPECT_EQ(Hull({Vector2f(3, 1), Vector2f(1, 2)}), (std::vector<Vector2f>{Vector2f(1, 2), Vector2f(3, 1)}));
    EXPECT_EQ(Hull({Vector2f(2, 2), Vector2f(0, 0), Vector2f(1, 1)}), (std::vector<Vector2f>{Vector2f(0, 0), Vector2f(2, 2)}))
        << "three collinear points keep their ends";
    // A square with a point on each side and a repeated corner: the corners, clockwise (x right,
    // z up) from the smallest x.
    const std::vector<Vector2f> square = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2), Vector2f(1, 0),
                                          Vector2f(2, 1), Vector2f(1, 2), Vector2f(0, 1), Vector2f(2, 2), Vector2f(1, 1)};
    EXPECT_EQ(Hull(square), (std::vector<Vector2f>{Vector2f(0, 0), Vector2f(0, 2), Vector2f(2, 2), Vector2f(2, 0)}));
}

// 2,000 random point sets against SciPy's hull: the same vertices in the same clockwise order.
TEST(ConvexHull2D, AgreesWithSciPyOnRandomPointSets)
{
    std::mt19937 random(456);
    std::uniform_real_distribution<float> unit(-10.0f, 10.0f);
    std::vector<std::vector<Vector2f>> sets;
    std::string input;
    char text[48];
    for (int i = 0; i < 2000; ++i)
    {
        std::vector<Vector2f> set;
        // 3 to 24 points, so every set can have an area.
        const int n = 3 + int(random() % 22);
        input += std::to_string(n);
        for (int k = 0; k < n; ++k)
        {
            set.push_back(Vector2f(unit(random), unit(random)));
            // Nine significant digits carry a float through text unchanged, which the exact
            // comparison below depends on.
            std::snprintf(text, sizeof(text), " %.9g %.9g", set.back().x, set.back().y);
            input += text;
        }
        input += "\n";
        sets.push_back(set);
    }
    // One script run answers all the sets, in input order.
    std::istringstream lines(test::RunPythonFixture(std::string(MORIX_AI_GEOMETRY_FIXTURES) + "/hull_model.py", {}, input));
    for (size_t i = 0; i < sets.size(); ++i)
    {
        size_t count = 0;
        // A missing count stops the test here instead of failing every later set.
        ASSERT_TRUE(lines >> count) << "set " << i;
        std::vector<Vector2f> expected(count);
        for (Vector2f& p : expected)
            lines >> p.x >> p.y;
        EXPECT_EQ(Hull(sets[i]), expected) << "set " << i;
    }
}
} // namespace MORIX_TEST_LOCAL
