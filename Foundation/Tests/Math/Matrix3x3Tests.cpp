/*
 * Checks 3x3 matrix storage, products, determinants and inverses against literal values, Eigen and
 * NumPy. Seeded random matrices cover the ordinary arithmetic, with error bounds that widen as a
 * matrix nears singularity. The robust inverse is tested by writing the matrices as text, running
 * a Python script over them and reading its numbers back in the same order. The plain inverses
 * must report failure on singular input, whereas the robust one must still give a finite result.
 */
#include "Foundation/Math/Matrix3x3.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Tests/Fixtures/MathTestSupport.h"
#include "Tools/TestSupport/PythonReference.h"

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
    // The constructor takes its numbers row by row, but storage runs down the columns: an element
    // sits at column * 3 + row. So m_Data[1] is row 1, column 0, which is 4, and Get(2, 1) reads
    // m_Data[5], which is 8.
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
        // Rounding error in an inverse grows as the determinant shrinks, so nearly singular
        // matrices are skipped and the bounds below are divided by the determinant. At 0.05 the
        // allowed difference is 0.02.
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
    // The second row is twice the first, so the determinant is 0. On failure the matrix does not
    // keep its old contents: callers that need them must copy first.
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
    // Scaling acts as a product with a diagonal matrix on the right. Column 1 is multiplied by 10,
    // so 2, 5 and 8 become 20, 50 and 80.
    m.Scale(Vector3f(1, 10, 100));
    EXPECT_EQ(m, Matrix3x3f(1, 20, 300, 4, 50, 600, 7, 80, 900));
    EXPECT_EQ(Matrix3x3f::FromScale(Vector3f(2, 3, 4)), Matrix3x3f(2, 0, 0, 0, 3, 0, 0, 0, 4));

    Matrix4x4f wide;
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
    m.Get(0, 2) = 1e-3f;
    EXPECT_TRUE(m.IsIdentity(1e-3f));
    EXPECT_FALSE(m.IsIdentity(9e-4f));
    m.Transpose();
    EXPECT_EQ(m.Get(2, 0), 1e-3f);
    EXPECT_EQ(m.Get(0, 2), 0.0f);
    // A NaN must fail however large the tolerance is, so the check cannot rely on finding a
    // difference greater than the threshold.
    m.Get(1, 1) = std::nanf("");
    EXPECT_FALSE(m.IsIdentity(1e9f));
}
TEST(Matrix3x3, IdentityAndZeroConstantsHoldTheirValuesFromLoad)
{
    for (int i = 0; i < 9; ++i)
    {
        // The diagonal elements are at indices 0, 4 and 8.
        EXPECT_EQ(Matrix3x3f::identity.m_Data[i], (i % 4 == 0) ? 1.0f : 0.0f) << i;
        EXPECT_EQ(Matrix3x3f::zero.m_Data[i], 0.0f) << i;
    }
    EXPECT_EQ(Matrix3x3f::Identity(), Matrix3x3f::identity);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// NumPy's inverse of each matrix (nine numbers, row by row) when it is regular, else the
// pseudo-inverse from its singular value decomposition with the values below 1e-6 of the matrix
// scaled to a mean squared column length of 1 left out.
constexpr const char* kRobustInverseReference = R"(
import sys
import numpy as np
for line in open(sys.argv[1]):
    m = np.array([float(v) for v in line.split()], dtype=np.float64).reshape(3, 3)
    k = 1.0 / np.sqrt(np.sum(m * m) / 3.0)
    u, s, vt = np.linalg.svd(m * k)
    inverse = np.zeros((3, 3))
    for i in range(3):
        if s[i] >= 1e-6:
            inverse += np.outer(vt[i], u[:, i]) / s[i]
    print(" ".join(repr(float(v)) for v in (inverse * k).reshape(9)))
)";

// Writes one matrix as one line of text, in the row order the script reshapes to. Nine significant
// digits are enough to restore a float exactly, so the reference works on the same values as the
// code under test.
std::string Rows(const Matrix3x3f& m)
{
    std::string text;
    char number[32];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            std::snprintf(number, sizeof(number), "%.9g ", double(m.Get(row, column)));
            text += number;
        }
    return text + "\n";
}

TEST(Matrix3x3, TheRobustInverseIsTheInverseOrThePseudoInverseOfNumPy)
{
    test::TestRandom random(116);
    std::vector<Matrix3x3f> cases;
    // Regular frames: rotations with scales.
    for (int i = 0; i < 20; ++i)
    {
        Matrix3x3f rotation;
        // The z component is at least 0.1, so the axis cannot have zero length when it is
        // normalised.
        rotation.SetAxisAngle(Normalize(Vector3f(random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(0.1f, 1.0f))),
                              random.Range(-3.0f, 3.0f));
        rotation.Scale(Vector3f(random.Range(0.2f, 3.0f), random.Range(0.2f, 3.0f), random.Range(0.2f, 3.0f)));
        cases.push_back(rotation);
    }
    // Singular ones: a zero column, two equal columns, rank one, all zero but one element, and
    // a rotation squashed flat along one axis (a transform of scale 0 on z), large and small.
    cases.push_back(Matrix3x3f(1, 0, 0, 0, 2, 0, 0, 0, 0));
    cases.push_back(Matrix3x3f(1, 1, 3, 2, 2, -1, 0.5f, 0.5f, 4));
    cases.push_back(Matrix3x3f(1, 2, 3, 2, 4, 6, -1, -2, -3));
    cases.push_back(Matrix3x3f(0, 0, 0, 0, 0, 0, 0, 0, 5));
    for (float size : {1e-3f, 1.0f, 1e3f})
    {
        Matrix3x3f flat;
        flat.SetAxisAngle(Normalize(Vector3f(0.3f, -0.5f, 0.8f)), 1.1f);
        flat.Scale(Vector3f(size, 2.0f * size, 0.0f));
        cases.push_back(flat);
        // Nearly flat: far below what single precision tells from zero at that size.
        Matrix3x3f nearly;
        nearly.SetAxisAngle(Normalize(Vector3f(-0.7f, 0.2f, 0.4f)), 2.0f);
        // After the reference's scaling the smallest singular value is about 1.5e-9 at each of the
        // three sizes. That is under its cutoff of 1e-6, so this direction is left out as if the
        // scale were 0.
        nearly.Scale(Vector3f(size, 0.5f * size, 1e-9f * size));
        cases.push_back(nearly);
    }
    std::string input;
    for (const Matrix3x3f& m : cases)
        input += Rows(m);
    std::istringstream expected(test::RunPythonReference(kRobustInverseReference, input));
    for (size_t c = 0; c < cases.size(); ++c)
    {
        Matrix3x3f inverse = cases[c];
        inverse.InvertRobust();
        double reference[9];
        double largest = 0.0;
        for (double& value : reference)
        {
            // Fails here if the script printed too few numbers, instead of comparing against stale
            // values.
            ASSERT_TRUE(static_cast<bool>(expected >> value)) << "case " << c;
            largest = std::fmax(largest, std::fabs(value));
        }
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const float value = inverse.Get(row, column);
                ASSERT_TRUE(std::isfinite(value)) << "case " << c;
                // The bound follows the largest element of the reference, since inverses here
                // range from about 1e-3 to 1e3 in size. The floor of 1e-3 keeps it from vanishing
                // for small inverses.
                EXPECT_NEAR(value, reference[row * 3 + column], 2e-4 * std::fmax(largest, 1e-3))
                    << "case " << c << " (" << row << ", " << column << ")";
            }
    }
    // Tested apart from the other cases because the reference divides by the matrix's own size,
    // which is 0 here.
    Matrix3x3f zero;
    zero.SetZero();
    zero.InvertRobust();
    for (float value : zero.m_Data)
        EXPECT_EQ(value, 0.0f) << "a matrix of nothing inverts to nothing";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
