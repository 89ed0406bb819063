/*
 * Compares the 3x3 float matrix with hand-worked values and, for products, determinants and
 * inverses, with Eigen's double or float results as a reference. Exact comparison is used where
 * the numbers are small integers or plain copies, and a tolerance where rounding enters. The
 * remaining tests fix the storage order, what a failed inversion leaves behind, the limits of the
 * identity check and the values of the constants.
 */
#include "Runtime/Foundation/Math/Matrix3x3.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Tests/Fixtures/MathTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
Matrix3x3f RandomMatrix(test::TestRandom& random)
{
    Matrix3x3f m;
    for (float& e : m.m_Data)
        e = random.Range(-2.0f, 2.0f);
    return m;
}

TEST(Matrix3x3, ElementsAreColumnMajor)
{
    // The constructor takes the elements row by row but stores them column by column: row r,
    // column c lies at m_Data[r + 3 * c], so Get(2, 1) reads m_Data[5], which is 8.
    const Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m.m_Data[1], 4.0f);
    EXPECT_EQ(m.m_Data[3], 2.0f);
    EXPECT_EQ(m.Get(2, 1), 8.0f);
    EXPECT_EQ(m.GetColumn(2), Vector3f(3, 6, 9));
    EXPECT_EQ(m.GetRow(2), Vector3f(7, 8, 9));
    EXPECT_EQ(Matrix3x3f::FromRows(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)), m);
    EXPECT_EQ(Matrix3x3f::FromColumns(Vector3f(1, 4, 7), Vector3f(2, 5, 8), Vector3f(3, 6, 9)), m);
    EXPECT_EQ(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(1, 4, 7));
    static_assert(sizeof(Matrix3x3f) == 36);
}

TEST(Matrix3x3, ProductsDeterminantAndInverseMatchEigen)
{
    test::TestRandom random(301);
    for (int i = 0; i < 20; ++i)
    {
        const Matrix3x3f a = RandomMatrix(random);
        const Matrix3x3f b = RandomMatrix(random);
        EXPECT_LT(test::MaxDifference(a * b, test::ToEigen(a) * test::ToEigen(b)), 1e-5);
        Matrix3x3f inPlace = a;
        inPlace *= b;
        EXPECT_EQ(inPlace, a * b);

        const double det = test::ToEigen(a).determinant();
        EXPECT_NEAR(a.GetDeterminant(), det, 1e-5);
        // Rounding errors grow as the determinant nears zero, so nearly singular matrices are left
        // out and the tolerance is divided by it: at 0.05 it is 0.02.
        if (std::abs(det) < 0.05)
            continue;
        Matrix3x3f inverse = a;
        ASSERT_TRUE(inverse.Invert());
        EXPECT_LT(test::MaxDifference(inverse, test::ToEigen(a).inverse()), 1e-3 / std::abs(det));
        Matrix3x3f inverseTranspose = a;
        ASSERT_TRUE(inverseTranspose.InvertTranspose());
        EXPECT_LT(test::MaxDifference(inverseTranspose, test::ToEigen(a).inverse().transpose()), 1e-3 / std::abs(det));
    }
}

TEST(Matrix3x3, InvertOfSingularMatrixZeroesAndFails)
{
    // The second row is twice the first, so the determinant is 0. The failed call also overwrites
    // the matrix, so a caller that needs the old values must keep a copy.
    Matrix3x3f m(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(m.Invert());
    EXPECT_EQ(m, Matrix3x3f());
    Matrix3x3f t(0, 0, 0, 1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(t.InvertTranspose());
    EXPECT_EQ(t, Matrix3x3f());
}

TEST(Matrix3x3, ScaleMultipliesColumnsAndFourByFourProductUsesTheUpperBlock)
{
    Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Each column is multiplied by its own component: the last one, 3, 6, 9, becomes 300, 600,
    // 900.
    m.Scale(Vector3f(1, 10, 100));
    EXPECT_EQ(m, Matrix3x3f(1, 20, 300, 4, 50, 600, 7, 80, 900));
    EXPECT_EQ(Matrix3x3f::FromScale(Vector3f(2, 3, 4)), Matrix3x3f(2, 0, 0, 0, 3, 0, 0, 0, 4));

    Matrix4x4f wide;
    // The translation of 9 is there to be ignored; the upper block is the diagonal 2, 3, 4.
    wide.SetTRS(Vector3f(9, 9, 9), Quaternionf::identity(), Vector3f(2, 3, 4));
    wide.Get(3, 0) = 5.0f; // ignored: only the upper 3x3 takes part
    Matrix3x3f product = Matrix3x3f::Identity();
    product *= wide;
    EXPECT_EQ(product, Matrix3x3f::FromScale(Vector3f(2, 3, 4)));
    EXPECT_EQ(Matrix3x3f(wide), Matrix3x3f::FromScale(Vector3f(2, 3, 4)));

    Matrix3x3f doubled = Matrix3x3f::Identity();
    doubled *= 2.0f;
    EXPECT_EQ(doubled, Matrix3x3f::FromScale(Vector3f(2, 2, 2)));
}

TEST(Matrix3x3, IsIdentityIsInclusiveAndTransposeSwaps)
{
    Matrix3x3f m = Matrix3x3f::Identity();
    // An element off by exactly the tolerance still passes, while the slightly smaller 9e-4
    // rejects it.
    m.Get(0, 2) = 1e-3f;
    EXPECT_TRUE(m.IsIdentity(1e-3f));
    EXPECT_FALSE(m.IsIdentity(9e-4f));
    m.Transpose();
    EXPECT_EQ(m.Get(2, 0), 1e-3f);
    EXPECT_EQ(m.Get(0, 2), 0.0f);
    // Comparisons with NaN are false, so a check that only looked for differences above the
    // tolerance would accept this matrix.
    m.Get(1, 1) = std::nanf("");
    EXPECT_FALSE(m.IsIdentity(1e9f));
}
TEST(Matrix3x3, IdentityAndZeroConstantsHoldTheirValuesFromLoad)
{
    for (int i = 0; i < 9; ++i)
    {
        // Indices 0, 4 and 8 are the diagonal.
        EXPECT_EQ(Matrix3x3f::identity.m_Data[i], (i % 4 == 0) ? 1.0f : 0.0f) << i;
        EXPECT_EQ(Matrix3x3f::zero.m_Data[i], 0.0f) << i;
    }
    EXPECT_EQ(Matrix3x3f::Identity(), Matrix3x3f::identity);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
