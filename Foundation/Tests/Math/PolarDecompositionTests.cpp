/*
 * Tests the 3x3 singular value decomposition and the rotation taken from a polar decomposition.
 * The first is checked by multiplying its factors back together and by comparing with Eigen, over
 * degenerate and random matrices; the second against stored NumPy results. Both tests share
 * IsRotation, because the factors must be proper rotations and not merely orthogonal.
 */
#include "Foundation/Math/PolarDecomposition.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/MathTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The transpose times the matrix is the identity for reflections as well; the determinant test
// rejects those, since theirs is -1.
bool IsRotation(const Matrix3x3f& m, float tolerance)
{
    Matrix3x3f transposed = m;
    transposed.Transpose();
    return (transposed * m).IsIdentity(tolerance) && std::fabs(m.GetDeterminant() - 1.0f) <= tolerance;
}

TEST(PolarDecomposition, SingularValueDecompositionReconstructsTheInput)
{
    test::TestRandom random(401);
    // With u and v both held to determinant 1, an input of negative determinant such as diag(-1,
    // 1, 1) needs a negative entry in s. The rank-deficient and zero matrices leave some singular
    // directions undetermined, yet u and v must still come out as rotations.
    std::vector<Matrix3x3f> cases = {
        Matrix3x3f::Identity(),
        Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, 1),
        Matrix3x3f(1, 2, 3, 2, 4, 6, 1, 0, 1), // rank 2
        Matrix3x3f(1, 1, 1, 1, 1, 1, 1, 1, 1), // rank 1
        Matrix3x3f(),                          // zero
        Matrix3x3f(3, 0, 0, 0, 3, 0, 0, 0, 3), // repeated singular values
    };
    for (int i = 0; i < 20; ++i)
    {
        Matrix3x3f m;
        for (float& e : m.m_Data)
            e = random.Range(-3.0f, 3.0f);
        cases.push_back(m);
    }
    for (const Matrix3x3f& a : cases)
    {
        Matrix3x3f u, v;
        Vector3f s;
        SingularValueDecomposition3x3(a, u, s, v);
        EXPECT_TRUE(IsRotation(u, 1e-4f));
        EXPECT_TRUE(IsRotation(v, 1e-4f));
        // Order is judged on magnitudes because an entry may be negative. The slack lets equal
        // values, such as 3, 3, 3, differ by rounding.
        EXPECT_GE(std::fabs(s.x), std::fabs(s.y) - 1e-4f);
        EXPECT_GE(std::fabs(s.y), std::fabs(s.z) - 1e-4f);
        Matrix3x3f vt = v;
        vt.Transpose();
        const Matrix3x3f rebuilt = u * Matrix3x3f::FromScale(s) * vt;
        // The tolerance grows with the largest element but never drops below that for 1: the zero
        // matrix is allowed 2e-4, the rank 2 one with its 6 is allowed 1.2e-3.
        double scale = 1.0;
        for (float e : a.m_Data)
            scale = std::max(scale, double(std::fabs(e)));
        EXPECT_LT(test::MaxDifference(rebuilt, test::ToEigen(a)), 2e-4 * scale);
        // Singular values against Eigen's (magnitudes; the last one carries the sign of det).
        const Eigen::Vector3d expected = Eigen::JacobiSVD<Eigen::Matrix3d>(test::ToEigen(a)).singularValues();
        EXPECT_NEAR(std::fabs(s.x), expected[0], 2e-4 * scale);
        EXPECT_NEAR(std::fabs(s.y), expected[1], 2e-4 * scale);
        EXPECT_NEAR(std::fabs(s.z), expected[2], 2e-4 * scale);
    }
}

TEST(PolarDecomposition, RotationMatchesNumPyReference)
{
    struct Case
    {
        Matrix3x3f input;
        Matrix3x3f rotation; // NumPy: U, S, Vt = svd(A); U @ diag(1, 1, sign(det(U @ Vt))) @ Vt
    };
    // The first input can be checked by hand: its upper 2x2 shear has a rotation of tangent 0.5 /
    // (1 + 1) = 0.25, so the cosine is 0.9701425, and the stretch of 2 along z disappears. The
    // third has determinant 0; its rank of 2 still fixes the rotation, as the last axis follows
    // from the determinant being 1.
    const Case cases[] = {
        {Matrix3x3f(1, 0.5f, 0, 0, 1, 0, 0, 0, 2),
         Matrix3x3f(0.9701425f, 0.24253563f, 0.0f, -0.24253563f, 0.9701425f, 0.0f, 0.0f, 0.0f, 1.0f)},
        {Matrix3x3f(2, 1, 0.3f, 0.1f, -1.5f, 0.2f, 0.4f, 0.2f, 0.05f),
         Matrix3x3f(0.88029276f, 0.32482878f, 0.34579029f, 0.2816034f, -0.94431809f, 0.17018484f, 0.38181696f, -0.05243676f, -0.92274926f)},
        {Matrix3x3f(1, 2, 3, 2, 4, 6, 1, 0, 1),
         Matrix3x3f(0.59570331f, 0.78542442f, -0.16806561f, -0.09958783f, 0.27985439f, 0.95486323f, 0.79700679f, -0.5520779f, 0.2449289f)},
        {Matrix3x3f(0.3f, -0.8f, 0.1f, 0.9f, 0.2f, -0.4f, 0.1f, 0.5f, 0.7f),
         Matrix3x3f(0.37216f, -0.87226891f, 0.31724419f, 0.89553963f, 0.24762179f, -0.36971911f, 0.24393791f, 0.42169941f, 0.87330631f)},
    };
    for (const Case& c : cases)
    {
        const Matrix3x3f r = PolarDecompositionRotation(c.input);
        EXPECT_LT(test::MaxDifference(r, test::ToEigen(c.rotation)), 5e-4);
        EXPECT_TRUE(IsRotation(r, 1e-4f));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
