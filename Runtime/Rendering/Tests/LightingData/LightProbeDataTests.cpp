// The tetrahedron walk over hand-made probe sets: an inner tetrahedron's weights, a step across
// a shared face, outer cells (the moved hull triangle of a quadratic cell, the three kinds of
// cubic), the step from an outer cell back inside, the stop on an oscillation, an empty set and
// sets whose indices lead outside their arrays. Expected weights are worked out here from the
// probe positions (Cramer's rule, or a moved triangle built by hand), not from the cells'
// matrices. Beside them, random sets tetrahedralised by scipy: points inside end in scipy's cell
// with its weights, points outside on their outer cell's moved hull triangle.
#include "Runtime/Rendering/LightingData/LightProbeData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Weights = std::array<double, 4>;

double Determinant(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// p = w0 a + w1 b + w2 c + w3 d with the weights summing to 1.
Weights Barycentric(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d)
{
    const double m[3][3] = {{a.x - d.x, b.x - d.x, c.x - d.x}, {a.y - d.y, b.y - d.y, c.y - d.y}, {a.z - d.z, b.z - d.z, c.z - d.z}};
    const double r[3] = {p.x - d.x, p.y - d.y, p.z - d.z};
    Weights w{};
    for (int column = 0; column < 3; ++column)
    {
        double replaced[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                replaced[row][col] = col == column ? r[row] : m[row][col];
        w[column] = Determinant(replaced) / Determinant(m);
    }
    w[3] = 1.0 - w[0] - w[1] - w[2];
    return w;
}

// The inverse of the columns a - d, b - d, c - d: the matrix a baker stores for the cell.
Tetrahedron InnerCell(const std::vector<Vector3f>& positions, std::array<int32_t, 4> probes, std::array<int32_t, 4> neighbors)
{
    Tetrahedron cell;
    const Vector3f& d = positions[probes[3]];
    const Vector3f columns[3] = {positions[probes[0]] - d, positions[probes[1]] - d, positions[probes[2]] - d};
    const double m[3][3] = {{columns[0].x, columns[1].x, columns[2].x},
                            {columns[0].y, columns[1].y, columns[2].y},
                            {columns[0].z, columns[1].z, columns[2].z}};
    const double det = Determinant(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // Cofactor (c, r) over the determinant.
            double minor[2][2];
            for (int i = 0, mi = 0; i < 3; ++i)
            {
                if (i == c)
                    continue;
                for (int j = 0, mj = 0; j < 3; ++j)
                {
                    if (j == r)
                        continue;
                    minor[mi][mj++] = m[i][j];
                }
                ++mi;
            }
            const double cofactor = ((r + c) % 2 == 0 ? 1.0 : -1.0) * (minor[0][0] * minor[1][1] - minor[0][1] * minor[1][0]);
            cell.matrix[3 * c + r] = static_cast<float>(cofactor / det);
        }
    for (int i = 0; i < 4; ++i)
    {
        cell.indices[i] = probes[i];
        cell.neighbors[i] = neighbors[i];
    }
    return cell;
}

// An outer cell whose polynomial's coefficients are (a, b, c) at every position.
Tetrahedron OuterCell(std::array<int32_t, 3> probes, int32_t kind, int32_t inner, float a, float b, float c)
{
    Tetrahedron cell;
    cell.indices[0] = probes[0], cell.indices[1] = probes[1], cell.indices[2] = probes[2], cell.indices[3] = kind;
    cell.neighbors[0] = cell.neighbors[1] = cell.neighbors[2] = 0;
    cell.neighbors[3] = inner;
    cell.matrix[3 * 3 + 0] = a;
    cell.matrix[3 * 3 + 1] = b;
    cell.matrix[3 * 3 + 2] = c;
    return cell;
}

// Probes 0-3 a tetrahedron at the origin's corner; probe 4 beyond its slanted face. Cell 0 is
// the corner tetrahedron, cell 1 the one over the slanted face to probe 4, cell 2 (when a
// test adds it) an outer cell on that face.
class TetrahedronWalk : public testing::Test
{
protected:
    void SetUp() override
    {
        positions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {1, 1, 1}};
        hullRays.assign(positions.size(), Vector3f(0.57735026f, 0.57735026f, 0.57735026f));
        cells.push_back(InnerCell(positions, {0, 1, 2, 3}, {1, 1, 1, 1}));
        cells.push_back(InnerCell(positions, {0, 1, 2, 4}, {0, 0, 0, 0}));
    }

    LightProbeSetView Data() const
    {
        LightProbeSetView data;
        data.positions = positions.data();
        data.positionCount = static_cast<int32_t>(positions.size());
        data.hullRays = hullRays.data();
        data.hullRayCount = static_cast<int32_t>(hullRays.size());
        data.tetrahedra = cells.data();
        data.tetrahedronCount = static_cast<int32_t>(cells.size());
        data.probeCount = data.positionCount;
        return data;
    }

    // The walk from the hint; the cell it ends in, its weights and ray parameter.
    struct Found
    {
        bool ok;
        int32_t cell;
        float weights[4];
        float ray;
    };
    Found Walk(const Vector3f& p, int32_t hint) const
    {
        Found found{false, hint, {9, 9, 9, 9}, 99.0f};
        const LightProbeSetView data = Data();
        found.ok = FindTetrahedronWeights(data, p, found.cell, found.weights, found.ray);
        return found;
    }

    static void ExpectWeights(const Found& found, const Weights& expected, const char* what)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(found.weights[i], expected[i], 1e-5) << what << " weight " << i;
    }

    std::vector<Vector3f> positions;
    std::vector<Vector3f> hullRays;
    std::vector<Tetrahedron> cells;
};

TEST_F(TetrahedronWalk, APointInsideTheHintedCellTakesItsBarycentricWeights)
{
    const Vector3f p(0.2f, 0.3f, 0.1f);
    const Found found = Walk(p, 0);
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(found.cell, 0);
    ExpectWeights(found, Barycentric(p, positions[0], positions[1], positions[2], positions[3]), "corner cell");
    EXPECT_EQ(found.ray, 99.0f) << "an inner cell writes no ray parameter";
}

TEST_F(TetrahedronWalk, TheWalkStepsAcrossTheFaceOppositeTheSmallestWeight)
{
    // Past the slanted face: in cell 0 the weight of probe 3 is negative, so the walk crosses
    // to cell 1 (its neighbour 3); a hint out of range starts at cell 0.
    const Vector3f p(0.5f, 0.4f, 0.35f);
    for (int32_t hint : {0, 1, -4, 17})
    {
        const Found found = Walk(p, hint);
        ASSERT_TRUE(found.ok) << hint;
        EXPECT_EQ(found.cell, 1) << hint;
        ExpectWeights(found, Barycentric(p, positions[0], positions[1], positions[2], positions[4]), "slanted cell");
    }
}

// The slanted face as a hull triangle (probes 0, 2, 1: its normal points away from probe 3),
// all hull rays along (1, 1, 1): the triangle moves along them without turning, so the moved
// plane meets a point p at t = n.(p - v0) / n.H (a quadratic cell whose t^2 and t^3 terms
// vanish: a = 0, b = -n.H, c = n.(p - v0)).
TEST_F(TetrahedronWalk, AnOuterCellMovesItsHullTriangleOutToThePoint)
{
    cells.resize(1);
    cells[0].neighbors[3] = 1;
    Tetrahedron outer = OuterCell({0, 2, 1}, -2, 0, 0.0f, 0.0f, 0.0f);
    const Vector3f n(1, 1, 1);
    const float nH = Dot(n, hullRays[0]);
    // Rows (a, b, c) as linear functions of (x, y, z, 1).
    outer.matrix[3 * 3 + 1] = -nH;
    outer.matrix[3 * 0 + 2] = n.x, outer.matrix[3 * 1 + 2] = n.y, outer.matrix[3 * 2 + 2] = n.z;
    outer.matrix[3 * 3 + 2] = -Dot(n, positions[0]);
    cells.push_back(outer);
    // The point at weights (0.5, 0.3, 0.2) of the triangle moved to the plane x + y + z = 3.
    const double t = 2.0 / std::sqrt(3.0);
    Vector3f moved[3];
    const int32_t order[3] = {0, 2, 1};
    for (int k = 0; k < 3; ++k)
        moved[k] = positions[order[k]] + hullRays[order[k]] * float(t);
    const Vector3f p = moved[0] * 0.5f + moved[1] * 0.3f + moved[2] * 0.2f;
    const Found found = Walk(p, 0);
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(found.cell, 1);
    ExpectWeights(found, {0.5, 0.3, 0.2, 0.0}, "outer cell");
    EXPECT_NEAR(found.ray, t, 1e-5);

    // From the outer cell a point inside the hull steps back in: the side test is negative.
    const Vector3f inside(0.2f, 0.2f, 0.2f);
    const Found back = Walk(inside, 1);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.cell, 0);
    ExpectWeights(back, Barycentric(inside, positions[0], positions[1], positions[2], positions[3]), "back inside");
}

// A cell of kind -1 takes the smallest non-negative root of t^3 + a t^2 + b t + c, or the
// largest root when all are negative. The point is the centre of the hull triangle moved out
// by that root along the rays (where the walk ends, with a third of each probe); for the
// negative root, one unit beyond the hull (the walk goes on inside, keeping the ray).
TEST_F(TetrahedronWalk, ACubicCellTakesTheSmallestNonNegativeRoot)
{
    const struct
    {
        const char* what;
        float a, b, c;
        double root;
    } cases[] = {
        {"roots 1, 2, 3", -6.0f, 11.0f, -6.0f, 1.0},
        {"roots -1, 2, 3", -4.0f, 1.0f, 6.0f, 2.0},
        {"roots -1, -2, -3", 6.0f, 11.0f, 6.0f, -1.0},
        {"one real root 1", 0.0f, 1.0f, -2.0f, 1.0},
        {"a triple root 0.5", -1.5f, 0.75f, -0.125f, 0.5},
    };
    for (const auto& c : cases)
    {
        cells.resize(1);
        cells.push_back(OuterCell({0, 2, 1}, -1, 0, c.a, c.b, c.c));
        const float along = c.root >= 0.0 ? float(1.0 / 3.0 + c.root / std::sqrt(3.0)) : 1.0f;
        const Found found = Walk(Vector3f(along, along, along), 1);
        ASSERT_TRUE(found.ok) << c.what;
        EXPECT_NEAR(found.ray, c.root, 1e-4) << c.what;
        if (c.root < 0.0)
            continue;
        EXPECT_EQ(found.cell, 1) << c.what;
        ExpectWeights(found, {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 0.0}, c.what);
    }
}

TEST_F(TetrahedronWalk, AWalkBetweenTwoCellsStopsWhereItWasTwoStepsBefore)
{
    // Cells 0 and 1 point at each other across every face; far outside both, the walk goes
    // 0, 1, 0 and stops there (cell 2 only makes the set long enough not to end first).
    cells[0].neighbors[0] = cells[0].neighbors[1] = cells[0].neighbors[2] = cells[0].neighbors[3] = 1;
    cells.push_back(InnerCell(positions, {0, 1, 3, 4}, {0, 0, 0, 0}));
    const Vector3f far(-5.0f, 6.0f, -7.0f);
    const Found found = Walk(far, 0);
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(found.cell, 0);
    ExpectWeights(found, Barycentric(far, positions[0], positions[1], positions[2], positions[3]), "oscillation");
}

TEST_F(TetrahedronWalk, AnEmptySetWritesNothing)
{
    cells.clear();
    const Found found = Walk(Vector3f(0.1f, 0.1f, 0.1f), 5);
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.cell, 0);
    EXPECT_EQ(found.weights[0], 9.0f);
    EXPECT_EQ(found.ray, 99.0f);
}

TEST_F(TetrahedronWalk, IndicesOutsideTheSetEndTheWalkWithNoCell)
{
    const Vector3f past(0.5f, 0.4f, 0.35f);
    cells[0].neighbors[3] = 7;
    EXPECT_FALSE(Walk(past, 0).ok) << "a neighbour past the cells";
    EXPECT_EQ(Walk(past, 0).cell, -1);
    cells[0].neighbors[3] = 1;
    cells[1].indices[3] = 40;
    EXPECT_FALSE(Walk(past, 0).ok) << "a probe past the positions";
    cells[1].indices[3] = 4;
    cells.resize(1);
    cells[0].neighbors[3] = 1;
    cells.push_back(OuterCell({0, 2, 1}, -2, 0, 0.0f, 1.0f, -1.0f));
    hullRays.resize(1);
    EXPECT_FALSE(Walk(Vector3f(2.0f, 2.0f, 2.0f), 1).ok) << "a hull probe without its ray";
}
// A random probe set tetrahedralised by scipy (Tests/Fixtures/ProbeWalkReference.py): its
// Delaunay cells and neighbours, the outer cells over its hull faces with their rays and cubic
// matrices, and points inside (with scipy's cell and barycentric weights) and outside.
struct ScipyProbeSet
{
    LightProbeData data;
    struct Inside
    {
        Vector3f p;
        int32_t cell;
        double weights[4];
    };
    std::vector<Inside> inside;
    std::vector<Vector3f> outside;
};

testing::AssertionResult LoadScipyProbeSet(int seed, int probes, int inside, int outside, ScipyProbeSet& set)
{
    const std::string command = std::string("/usr/bin/python3 " MORIX_RENDERING_TEST_FIXTURES_DIR "/ProbeWalkReference.py ") +
                                std::to_string(seed) + " " + std::to_string(probes) + " " + std::to_string(inside) + " " +
                                std::to_string(outside);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return testing::AssertionFailure() << "cannot run " << command;
    std::string text;
    char buffer[65536];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, got);
    if (pclose(pipe) != 0)
        return testing::AssertionFailure() << command << " failed";
    std::istringstream lines(text);
    std::string kind;
    while (lines >> kind)
    {
        if (kind == "P" || kind == "H" || kind == "O")
        {
            Vector3f v;
            lines >> v.x >> v.y >> v.z;
            if (kind == "P")
                set.data.m_Positions.push_back(v);
            else if (kind == "H")
                set.data.m_Tetrahedralization.m_HullRays.push_back(v);
            else
                set.outside.push_back(v);
        }
        else if (kind == "T")
        {
            Tetrahedron cell;
            for (int32_t& index : cell.indices)
                lines >> index;
            for (int32_t& neighbour : cell.neighbors)
                lines >> neighbour;
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 4; ++column)
                    lines >> cell.matrix[3 * column + row];
            set.data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        }
        else if (kind == "I")
        {
            ScipyProbeSet::Inside point;
            lines >> point.p.x >> point.p.y >> point.p.z >> point.cell;
            for (double& w : point.weights)
                lines >> w;
            set.inside.push_back(point);
        }
        else
            return testing::AssertionFailure() << "unknown record " << kind;
    }
    if (set.data.GetProbeCount() != probes || set.inside.size() != static_cast<size_t>(inside) ||
        set.outside.size() != static_cast<size_t>(outside))
        return testing::AssertionFailure() << "short output from " << command;
    return testing::AssertionSuccess();
}

// Any cell as the hint, from a fixed sequence.
struct HintSequence
{
    uint32_t state = 12345u;
    int32_t Next(int32_t count)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(count));
    }
};

TEST(TetrahedronWalkAgainstScipy, PointsInsideEndInScipysCellWithItsBarycentricWeights)
{
    ScipyProbeSet set;
    ASSERT_TRUE(LoadScipyProbeSet(7, 40, 10000, 0, set));
    const auto& cells = set.data.m_Tetrahedralization.m_Tetrahedra;
    HintSequence hints;
    int sharedFace = 0;
    for (const ScipyProbeSet::Inside& point : set.inside)
    {
        int32_t cell = hints.Next(set.data.GetTetrahedronCount());
        Vector4f w;
        float t = 0.0f;
        ASSERT_TRUE(FindTetrahedronWeights(set.data, point.p, cell, w, t));
        const float weights[4] = {w.x, w.y, w.z, w.w};
        if (cell == point.cell)
        {
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(weights[k], point.weights[k], 1e-5) << "point " << point.p.x << "," << point.p.y << "," << point.p.z;
            continue;
        }
        // On a face the two cells share: the walk may stop on either side with the same blend.
        const Tetrahedron& expected = cells[static_cast<size_t>(point.cell)];
        ASSERT_TRUE(std::find(std::begin(expected.neighbors), std::end(expected.neighbors), cell) != std::end(expected.neighbors))
            << "cell " << cell << " against scipy's " << point.cell;
        const Tetrahedron& found = cells[static_cast<size_t>(cell)];
        ASSERT_GE(found.indices[3], 0);
        for (int k = 0; k < 4; ++k)
        {
            double scipyWeight = 0.0;
            for (int j = 0; j < 4; ++j)
                if (expected.indices[j] == found.indices[k])
                    scipyWeight = point.weights[j];
            ASSERT_NEAR(weights[k], scipyWeight, 1e-5) << "probe " << found.indices[k];
        }
        ++sharedFace;
    }
    EXPECT_LT(sharedFace, 100) << "face ties are rare";
}

TEST(TetrahedronWalkAgainstScipy, PointsOutsideEndInAnOuterCellOnTheirMovedHullTriangle)
{
    ScipyProbeSet set;
    ASSERT_TRUE(LoadScipyProbeSet(11, 40, 0, 2000, set));
    const auto& cells = set.data.m_Tetrahedralization.m_Tetrahedra;
    const auto& rays = set.data.m_Tetrahedralization.m_HullRays;
    HintSequence hints;
    for (const Vector3f& p : set.outside)
    {
        int32_t cell = hints.Next(set.data.GetTetrahedronCount());
        Vector4f w;
        float t = -1.0f;
        ASSERT_TRUE(FindTetrahedronWeights(set.data, p, cell, w, t));
        const Tetrahedron& found = cells[static_cast<size_t>(cell)];
        ASSERT_LT(found.indices[3], 0) << "point " << p.x << "," << p.y << "," << p.z;
        const float weights[3] = {w.x, w.y, w.z};
        EXPECT_EQ(w.w, 0.0f);
        EXPECT_GE(t, 0.0f);
        Vector3f blended(0, 0, 0);
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_GE(weights[k], -1e-4f) << "point " << p.x << "," << p.y << "," << p.z << " in cell " << cell;
            const size_t probe = static_cast<size_t>(found.indices[k]);
            blended = blended + (set.data.m_Positions[probe] + rays[probe] * t) * weights[k];
        }
        for (int axis = 0; axis < 3; ++axis)
            ASSERT_NEAR(blended[axis], p[axis], 2e-3f) << "point " << p.x << "," << p.y << "," << p.z;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
