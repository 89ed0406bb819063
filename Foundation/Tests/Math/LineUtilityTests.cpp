/*
 * Checks 2D and 3D polyline simplification by comparing the indices of the points it keeps.
 * Wrappers turn each result into a plain vector, and 2D input is lifted into a plane of 3D space
 * so that one expected list can serve both versions. Fixed cases pin down ties, tolerances and
 * degenerate input, while pseudo-random curves are compared with a recursive search in double
 * precision.
 */
#include "Foundation/Math/LineUtility.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Math/Random.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<int32_t> Kept2D(const std::vector<Vector2f>& points, float tolerance)
{
    dynamic_array<int32_t> kept;
    SimplifyLine2D(points.data(), static_cast<int32_t>(points.size()), tolerance, kept);
    return std::vector<int32_t>(kept.begin(), kept.end());
}

std::vector<int32_t> Kept3D(const std::vector<Vector3f>& points, float tolerance)
{
    dynamic_array<int32_t> kept;
    SimplifyLine3D(points.data(), static_cast<int32_t>(points.size()), tolerance, kept);
    return std::vector<int32_t>(kept.begin(), kept.end());
}

// Maps (x, y) to (x, 0, y). Distances between points and chords stay as in 2D, so the 3D search
// should keep the same indices.
std::vector<Vector3f> Lift(const std::vector<Vector2f>& points)
{
    std::vector<Vector3f> lifted;
    for (const Vector2f& p : points)
        lifted.emplace_back(p.x, 0.0f, p.y);
    return lifted;
}

// Ramer-Douglas-Peucker written plainly, with exact distances, as the reference.
void ReferenceSimplify(const std::vector<Vector2f>& p, int first, int last, double tolerance, std::vector<int32_t>& kept)
{
    // Neighbouring end points have nothing between them, which ends the recursion. The end points
    // are never pushed here, so the caller adds them.
    if (last <= first + 1)
        return;
    const double dx = p[last].x - p[first].x, dy = p[last].y - p[first].y;
    const double length = std::sqrt(dx * dx + dy * dy);
    double best = 0.0;
    int bestIndex = -1;
    for (int k = first + 1; k < last; ++k)
    {
        const double ax = p[first].x - p[k].x, ay = p[first].y - p[k].y;
        // The cross product over the chord length is the distance to the infinite line. If both
        // ends coincide this is 0 / 0, and the NaN fails the comparison below.
        const double distance = std::fabs(dx * ay - ax * dy) / length;
        // The strict comparison keeps the first of several equal maxima and leaves the index at -1
        // when the range is collinear.
        if (distance > best)
        {
            best = distance;
            bestIndex = k;
        }
    }
    if (bestIndex < 0 || !(best > tolerance))
        return;
    kept.push_back(bestIndex);
    ReferenceSimplify(p, first, bestIndex, tolerance, kept);
    ReferenceSimplify(p, bestIndex, last, tolerance, kept);
}

TEST(LineUtility, EdgeCasesOfTheSearch)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        float tolerance;
        std::vector<int32_t> expected;
    };
    // The closed square starts and ends at the same point, so its first chord has no direction.
    // Its corners must still be found: point 1 is about 0.71 from the diagonal through points 0
    // and 2, above 0.5.
    const Case cases[] = {
        {"no points", {}, 1.0f, {}},
        {"one point", {{1, 1}}, 1.0f, {}},
        {"two points", {{0, 0}, {5, 5}}, 100.0f, {0, 1}},
        {"collinear, tolerance 0", {{0, 0}, {1, 0}, {2, 0}}, 0.0f, {0, 2}},
        {"distance equal to the tolerance", {{0, 0}, {1, 1}, {2, 0}}, 1.0f, {0, 2}},
        {"distance above the tolerance", {{0, 0}, {1, 1}, {2, 0}}, 0.99f, {0, 1, 2}},
        {"all at the first point", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, 0.1f, {0, 3}},
        {"closed square keeps its last corner", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 0.5f, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Kept2D(c.points, c.tolerance), c.expected);
        EXPECT_EQ(Kept3D(Lift(c.points), c.tolerance), c.expected);
    }
}

TEST(LineUtility, EqualDistancesChooseTheLowerIndexAsTheSplit)
{
    // Points 1 and 2 are both 1 from the chord. Choosing 1 leaves point 2 0.63 from the line
    // through points 1 and 3, dropped at tolerance 0.9; choosing 2 would have kept 2 and
    // dropped 1 the same way.
    const std::vector<Vector2f> points = {{0, 0}, {1, 1}, {3, 1}, {4, 0}};
    EXPECT_EQ(Kept2D(points, 0.9f), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(Kept3D(Lift(points), 0.9f), (std::vector<int32_t>{0, 1, 3}));
}

TEST(LineUtility, NegativeTolerance)
{
    // In 2D, point 1 is 0.5 from the first chord and becomes the split. Point 2 is then about 0.33
    // from the line through points 1 and 4 and splits again. Point 3 lies on the line through
    // points 2 and 4 and is dropped.
    const std::vector<Vector2f> points = {{0, 0}, {1, 0.5f}, {2, 0}, {3, 0}, {4, 0}};
    // 3D squares the tolerance: -1 acts as 1.
    EXPECT_EQ(Kept3D(Lift(points), -1.0f), Kept3D(Lift(points), 1.0f));
    // 2D keeps every point off its range's line and still drops the collinear ones.
    EXPECT_EQ(Kept2D(points, -1.0f), (std::vector<int32_t>{0, 1, 2, 4}));
}

TEST(LineUtility, MatchesAPlainRecursiveSearchAwayFromTheTolerance)
{
    XorshiftRandom random(99);
    for (int trial = 0; trial < 20; ++trial)
    {
        std::vector<Vector2f> points;
        float x = 0.0f;
        for (int i = 0; i < 200; ++i)
        {
            x += 0.5f + random.GetFloat();
            points.emplace_back(x, std::sin(x * 0.3f) * 4.0f + random.GetFloat() * 0.5f);
        }
        const float tolerance = 0.4f;
        std::vector<int32_t> expected = {0, static_cast<int32_t>(points.size()) - 1};
        ReferenceSimplify(points, 0, static_cast<int>(points.size()) - 1, tolerance, expected);
        std::sort(expected.begin(), expected.end());
        const std::vector<int32_t> kept = Kept2D(points, tolerance);
        // The estimate can only decide differently for a distance within a hair of the
        // tolerance; such trials are skipped rather than compared.
        bool nearThreshold = false;
        // Measures each dropped point against the line through its kept neighbours. Comparing i +
        // 1 with the size avoids unsigned wrap-around on an empty result.
        for (size_t i = 0; i + 1 < kept.size() && !nearThreshold; ++i)
        {
            for (int32_t k = kept[i] + 1; k < kept[i + 1]; ++k)
            {
                const Vector2f a = points[kept[i]], b = points[kept[i + 1]], p = points[k];
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double distance = std::fabs(dx * (a.y - p.y) - (a.x - p.x) * dy) / std::sqrt(dx * dx + dy * dy);
                nearThreshold |= std::fabs(distance - tolerance) < 1e-4;
            }
        }
        if (nearThreshold)
            continue;
        EXPECT_EQ(kept, expected) << trial;
        EXPECT_EQ(Kept3D(Lift(points), tolerance), expected) << trial;
    }
}

TEST(LineUtility, AppendsToWhatTheArrayHeldAndSortsTheWhole)
{
    // Three points cannot produce index 7, so its survival shows that the array is not cleared
    // before the new indices are added.
    const std::vector<Vector2f> points = {{0, 0}, {1, 3}, {2, 0}};
    dynamic_array<int32_t> kept;
    kept.push_back(7);
    SimplifyLine2D(points.data(), 3, 0.5f, kept);
    EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.end()), (std::vector<int32_t>{0, 1, 2, 7}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
