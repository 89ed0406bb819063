/*
 * Checks SymmetricEigen3 by rebuilding each input from its result. The call works in place on a
 * copy: the diagonal of a ends up with the eigenvalues and the columns of v with the eigenvectors,
 * while the untouched input is kept for the comparison.
 */
#include "Foundation/Math/SymmetricEigen.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// V diag(a) V^T gives the input back and V is orthonormal, for random, repeated-eigenvalue,
// singular and already diagonal matrices.
TEST(SymmetricEigen, TheRotationsAndTheDiagonalRebuildTheInput)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-50.0, 50.0);
    const double fixed[4][3][3] = {
        {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}},
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        {{4, 0, 0}, {0, -3, 0}, {0, 0, 0}},
        {{1e-8, 1e-9, 0}, {1e-9, 1e-8, 0}, {0, 0, 1e4}},
    };
    for (int c = 0; c < 104; ++c)
    {
        double input[3][3];
        // Only the upper triangle is chosen and each value is mirrored, since the decomposition
        // needs a symmetric matrix.
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j)
                input[i][j] = input[j][i] = c < 4 ? fixed[c][i][j] : value(random);
        double a[3][3], v[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] = input[i][j];
        SymmetricEigen3(a, v);
        double scale = 0.0;
        for (int i = 0; i < 3; ++i)
            scale = std::fmax(scale, std::fabs(a[i][i]));
        // The allowed error follows the largest eigenvalue, floored at 1: an eigenvalue of 1e4
        // gives 1e-8, the first fixed matrix 2e-12.
        const double tolerance = 1e-12 * std::fmax(scale, 1.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                double rebuilt = 0.0, dot = 0.0;
                for (int k = 0; k < 3; ++k)
                {
                    rebuilt += v[i][k] * a[k][k] * v[j][k];
                    // Compares columns i and j of v, while the product above reads its rows.
                    dot += v[k][i] * v[k][j];
                }
                EXPECT_NEAR(rebuilt, input[i][j], tolerance) << "case " << c << " at " << i << j;
                EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12) << "case " << c;
                if (i != j)
                {
                    EXPECT_NEAR(a[i][j], 0.0, tolerance) << "case " << c;
                }
            }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
