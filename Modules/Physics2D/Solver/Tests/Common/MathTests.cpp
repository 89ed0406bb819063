/*
 * Checks the solver's matrix, sweep and transform arithmetic, partly against a NumPy script and
 * partly against values worked out by hand. RunModel returns the script's results as named rows of
 * doubles, and the name picks the branch that unpacks the row, runs the float code and compares.
 * The later tests need no model: they cover singular matrices, angle wrapping, very short vectors
 * and poses.
 */
#include "Modules/Physics2D/Solver/Common/Math.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "Modules/Physics2D/Solver/Tests/ModelOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Narrows three consecutive doubles to float. The caller must have checked the size of v first,
// since operator[] does not.
b2Vec3 Column(const std::vector<double>& v, size_t at) { return b2Vec3(float(v[at]), float(v[at + 1]), float(v[at + 2])); }

// The entries column by column: ex, ey, ez.
std::array<float, 9> Entries(const b2Mat33& m) { return {m.ex.x, m.ex.y, m.ex.z, m.ey.x, m.ey.y, m.ey.z, m.ez.x, m.ez.y, m.ez.z}; }

// Euclidean length of a slice of the row, kept in double. It scales the tolerance to the expected
// answer: an expected (3, 4) has length 5 and allows an error of 5e-5 per component.
double Norm(const std::vector<double>& v, size_t at, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += v[at + i] * v[at + i];
    return std::sqrt(sum);
}

TEST(SolverMath, SolvesMatchNumPyOnWellConditionedMatrices)
{
    const std::vector<test::ModelRow> rows = test::RunModel("math_model.py");
    // With no rows the loop below would check nothing and still pass.
    ASSERT_GE(rows.size(), 100u) << "the NumPy model printed nothing";
    int solve22Rows = 0;
    for (const test::ModelRow& row : rows)
    {
        const std::vector<double>& v = row.values;
        if (row.name == "solve33")
        {
            ASSERT_EQ(v.size(), 15u);
            const b2Mat33 m(Column(v, 0), Column(v, 3), Column(v, 6));
            const b2Vec3 x = m.Solve33(Column(v, 9));
            const double tolerance = 1e-5 * Norm(v, 12, 3);
            EXPECT_NEAR(x.x, v[12], tolerance);
            EXPECT_NEAR(x.y, v[13], tolerance);
            EXPECT_NEAR(x.z, v[14], tolerance);
        }
        else if (row.name == "solve22")
        {
            ASSERT_EQ(v.size(), 8u);
            ++solve22Rows;
            b2Mat33 m;
            m.SetZero();
            m.ex.x = float(v[0]);
            m.ex.y = float(v[1]);
            m.ey.x = float(v[2]);
            m.ey.y = float(v[3]);
            // The third row and column must not take part.
            m.ez.Set(7.0f, -3.0f, 11.0f);
            // With ez and this entry nonzero, a 2x2 solve that reached into the third dimension
            // would miss the expected result.
            m.ex.z = 5.0f;
            const b2Vec2 x = m.Solve22(b2Vec2(float(v[4]), float(v[5])));
            const double tolerance = 1e-5 * Norm(v, 6, 2);
            EXPECT_NEAR(x.x, v[6], tolerance);
            EXPECT_NEAR(x.y, v[7], tolerance);

            b2Mat33 inverse;
            // Multiplying by the inverse must reach the same solution as the direct solve, and the
            // inverse must be zero outside its 2x2 block although m is not.
            m.GetInverse22(&inverse);
            const b2Vec2 y = b2Mul22(inverse, b2Vec2(float(v[4]), float(v[5])));
            EXPECT_NEAR(y.x, v[6], tolerance);
            EXPECT_NEAR(y.y, v[7], tolerance);
            EXPECT_EQ(inverse.ez.x, 0.0f);
            EXPECT_EQ(inverse.ez.y, 0.0f);
            EXPECT_EQ(inverse.ez.z, 0.0f);
            EXPECT_EQ(inverse.ex.z, 0.0f);
            EXPECT_EQ(inverse.ey.z, 0.0f);
        }
        else if (row.name == "syminv33")
        {
            // Six values for the upper triangle, row by row, then the nine expected entries of the
            // inverse.
            ASSERT_EQ(v.size(), 15u);
            b2Mat33 m;
            // Only the upper triangle is read: the lower one holds other numbers.
            m.ex.Set(float(v[0]), 100.0f, -100.0f);
            m.ey.Set(float(v[1]), float(v[3]), 50.0f);
            m.ez.Set(float(v[2]), float(v[4]), float(v[5]));
            // The determinant comes from the full matrix, so give it the symmetric one.
            m.ex.y = float(v[1]);
            m.ex.z = float(v[2]);
            m.ey.z = float(v[4]);
            b2Mat33 inverse;
            m.GetSymInverse33(&inverse);
            const double tolerance = 1e-5 * Norm(v, 6, 9);
            const std::array<float, 9> got = Entries(inverse);
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(got[i], v[6 + i], tolerance) << "entry " << i;
        }
    }
    // Rows of the other kinds could meet the total count alone, so this makes sure the 2x2 branch
    // ran.
    EXPECT_GT(solve22Rows, 10);
}

TEST(SolverMath, SingularMatricesGiveZeros)
{
    // Rows of singular matrices (columns given): a zero determinant must give zeros, not a division.
    const b2Mat33 singular[] = {
        b2Mat33(b2Vec3(0, 0, 0), b2Vec3(0, 0, 0), b2Vec3(0, 0, 0)),
        b2Mat33(b2Vec3(1, 2, 3), b2Vec3(2, 4, 6), b2Vec3(0, 1, 5)),
        b2Mat33(b2Vec3(1, 1, 0), b2Vec3(1, 1, 0), b2Vec3(0, 0, 1)),
    };
    // The second matrix has ey = 2 ex and the third has ex = ey, so their upper 2x2 determinants
    // vanish as well (1*4 - 2*2 = 0) and the 2x2 functions must give zeros too.
    for (const b2Mat33& m : singular)
    {
        const b2Vec3 x = m.Solve33(b2Vec3(1, 2, 3));
        EXPECT_EQ(x.x, 0.0f);
        EXPECT_EQ(x.y, 0.0f);
        EXPECT_EQ(x.z, 0.0f);
        const b2Vec2 y = m.Solve22(b2Vec2(1, 2));
        EXPECT_EQ(y.x, 0.0f);
        EXPECT_EQ(y.y, 0.0f);
        b2Mat33 inverse;
        m.GetInverse22(&inverse);
        for (const float entry : {inverse.ex.x, inverse.ex.y, inverse.ey.x, inverse.ey.y})
            EXPECT_EQ(entry, 0.0f);
        m.GetSymInverse33(&inverse);
        const std::array<float, 9> got = Entries(inverse);
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(std::isfinite(got[i]) && got[i] == 0.0f) << "entry " << i;
    }
}

// The number of turns comes from a0 alone and applies to both angles, which keeps a - a0. For a0 =
// -13, floor(-13 / 2 pi) is -3, so both gain three turns. Only a0 is sure to land within one turn:
// in the first row a ends above 2 pi.
TEST(SolverMath, SweepNormalizeShiftsBothAnglesByWholeTurns)
{
    struct Row
    {
        float a0, a;
        float expectedA0, expectedA;
    };
    const float twoPi = 6.2831855f;
    const Row rows[] = {
        {-0.1f, 0.3f, twoPi - 0.1f, twoPi + 0.3f},
        {0.5f, 1.0f, 0.5f, 1.0f},
        {7.0f, 7.5f, 7.0f - twoPi, 7.5f - twoPi},
        {-13.0f, -12.0f, -13.0f + 3.0f * twoPi, -12.0f + 3.0f * twoPi},
    };
    for (const Row& row : rows)
    {
        b2Sweep sweep{};
        sweep.a0 = row.a0;
        sweep.a = row.a;
        sweep.Normalize();
        EXPECT_NEAR(sweep.a0, row.expectedA0, 1e-5f) << row.a0;
        EXPECT_NEAR(sweep.a, row.expectedA, 1e-5f) << row.a0;
    }
}

TEST(SolverMath, VectorNormalizeLeavesShortVectorsAlone)
{
    b2Vec2 v(3.0f, 4.0f);
    EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    // This length is below b2_epsilon, so nothing is divided: the result is 0 and the components
    // stay as they were.
    b2Vec2 tiny(1e-8f, 0.0f);
    EXPECT_EQ(tiny.Normalize(), 0.0f);
    EXPECT_EQ(tiny.x, 1e-8f);
}

// At a quarter turn, a wrong rotation sense or a shift applied before the rotation misses by whole
// units, far beyond the tolerance.
TEST(SolverMath, TransformAndSweepPose)
{
    // A quarter turn about the origin then a shift: (1, 0) goes to (0, 1) + (2, 3).
    b2Transform xf;
    xf.Set(b2Vec2(2.0f, 3.0f), 0.5f * b2_pi);
    const b2Vec2 w = b2Mul(xf, b2Vec2(1.0f, 0.0f));
    EXPECT_NEAR(w.x, 2.0f, 1e-6f);
    EXPECT_NEAR(w.y, 4.0f, 1e-6f);
    const b2Vec2 back = b2MulT(xf, w);
    EXPECT_NEAR(back.x, 1.0f, 1e-6f);
    EXPECT_NEAR(back.y, 0.0f, 1e-6f);

    // Halfway between c0 (0, 0) angle 0 and c (2, 0) angle pi, the body origin sits at the centre
    // minus the rotated local centre (1, 0) turned a quarter: (1, 0) − (0, 1).
    b2Sweep sweep{};
    sweep.localCenter.Set(1.0f, 0.0f);
    sweep.c0.Set(0.0f, 0.0f);
    sweep.c.Set(2.0f, 0.0f);
    sweep.a0 = 0.0f;
    sweep.a = b2_pi;
    b2Transform pose;
    sweep.GetTransform(&pose, 0.5f);
    EXPECT_NEAR(pose.p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(pose.p.y, -1.0f, 1e-6f);
    EXPECT_NEAR(pose.q.GetAngle(), 0.5f * b2_pi, 1e-6f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
