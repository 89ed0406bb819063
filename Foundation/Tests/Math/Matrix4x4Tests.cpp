/*
 * Checks 4x4 matrix storage, serialisation, products, inverses, projections, decomposition and
 * point transforms. Results are compared with glm or Eigen where these offer the same operation,
 * and with literal values elsewhere. Most random input comes from generators with fixed seeds, so
 * a failure can be repeated. Several tests also write a result over its own input or prefill the
 * output, to catch code that reads a value after overwriting it or leaves old contents behind.
 */
#include "Foundation/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "Foundation/Math/Rotations.h"
#include "Foundation/Tests/Fixtures/MathTestSupport.h"
#include "Foundation/Tests/Fixtures/RecordingTransfer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each element holds its own storage index, so a misplaced element shows up as a wrong number. It
// also serves as recognisable old content for outputs that must be overwritten.
Matrix4x4f IndexMatrix()
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = static_cast<float>(i);
    return m;
}

// Builds the matrix in a single expression, so that tests can initialise constants with it or call
// a method on the result directly.
Matrix4x4f MakeTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(t, q, s);
    return m;
}

TEST(Matrix4x4, ElementsAreColumnMajorWithTranslationInColumnThree)
{
    // Arguments are given row by row, while an element is stored at column * 4 + row. Row 2,
    // column 3 is therefore m_Data[14], and it holds the twelfth argument. The translation
    // occupies indices 12 to 14.
    const Matrix4x4f m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m.m_Data[1], 5.0f); // row 1, column 0
    EXPECT_EQ(m.m_Data[4], 2.0f); // row 0, column 1
    EXPECT_EQ(m.Get(2, 3), 12.0f);
    EXPECT_EQ(m.m_Data[14], 12.0f);

    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(translate.m_Data[12], 7.0f);
    EXPECT_EQ(translate.m_Data[13], 8.0f);
    EXPECT_EQ(translate.m_Data[14], 9.0f);
    EXPECT_EQ(translate.MultiplyPoint3(Vector3f(1.0f, 1.0f, 1.0f)), Vector3f(8.0f, 9.0f, 10.0f));
    // A vector is a direction, so the translation must leave it unchanged, unlike the point above.
    EXPECT_EQ(translate.MultiplyVector3(Vector3f(1.0f, 1.0f, 1.0f)), Vector3f(1.0f, 1.0f, 1.0f));
    static_assert(sizeof(Matrix4x4f) == 64);
}

TEST(Matrix4x4, TransferWritesRowMajorNamesMappedToColumnMajorElements)
{
    Matrix4x4f m = IndexMatrix();
    test::RecordingTransfer transfer;
    m.Transfer(transfer);
    ASSERT_EQ(transfer.fields.size(), 16u);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            // Fields are recorded row by row, while the values are storage indices running down
            // the columns. Field 1 is e01, row 0 and column 1, whose value is 1 * 4 + 0 = 4.
            // Changing either order would break the match between names and elements.
            const test::TransferredField& field = transfer.fields[row * 4 + column];
            EXPECT_EQ(field.name, "e" + std::to_string(row) + std::to_string(column));
            EXPECT_EQ(field.kind, "float");
            EXPECT_EQ(field.value, column * 4 + row) << field.name;
        }
    EXPECT_EQ(transfer.fields[1].name, "e01");
    EXPECT_EQ(transfer.fields[1].value, 4.0);

    Matrix4x4f readBack;
    // Feeds the recorded fields back through the same Transfer method, so reading and writing must
    // agree on names and order. The bytes are then compared, which demands an exact round trip.
    test::PlaybackTransfer playback(transfer.fields, false);
    readBack.Transfer(playback);
    EXPECT_FALSE(playback.mismatch);
    EXPECT_EQ(std::memcmp(readBack.m_Data, m.m_Data, sizeof(m.m_Data)), 0);
    EXPECT_STREQ(Matrix4x4f::kTypeName, "Matrix4x4f");
}

TEST(Matrix4x4, ProductMatchesGlm)
{
    test::TestRandom random(11);
    for (int i = 0; i < 20; ++i)
    {
        const Matrix4x4f a = random.Matrix(10.0f);
        const Matrix4x4f b = random.Matrix(10.0f);
        const glm::mat4 expected = test::ToGlm(a) * test::ToGlm(b);
        EXPECT_LT(test::MaxDifference(a * b, expected), 1e-4);

        // The in-place form must give exactly the floats of the operator, so this comparison has
        // no tolerance.
        Matrix4x4f inPlace = a;
        inPlace *= b;
        EXPECT_EQ(inPlace, a * b);

        Matrix4x4f elementwise;
        MultiplyMatrices4x4(a, b, elementwise);
        EXPECT_LT(test::MaxDifference(elementwise, expected), 1e-4);
        // The two forms sum the same products in the same order: callers may take either.
        EXPECT_EQ(elementwise, a * b);
    }
}

// The product with an affine matrix given by its top three rows matches glm's full product,
// also when written over its left factor.
TEST(Matrix4x4, ProductWithAffineColumnsMatchesGlm)
{
    test::TestRandom random(13);
    for (int i = 0; i < 20; ++i)
    {
        const Matrix4x4f a = random.Matrix(10.0f);
        const Matrix4x4f full = random.Matrix(10.0f);
        float columns[4][3];
        // Starting from the identity gives the bottom row 0, 0, 0, 1 that the three stored rows
        // leave implicit. glm indexes by column first, as the columns array does.
        glm::mat4 affine(1.0f);
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row)
            {
                columns[column][row] = full.Get(row, column);
                affine[column][row] = full.Get(row, column);
            }
        const glm::mat4 expected = test::ToGlm(a) * affine;
        Matrix4x4f out;
        MultiplyMatrixByAffineColumns(a.m_Data, columns, out.m_Data);
        EXPECT_LT(test::MaxDifference(out, expected), 1e-4);
        Matrix4x4f inPlace = a;
        // Output and left factor are the same memory here, so each input value must be read before
        // its place is overwritten.
        MultiplyMatrixByAffineColumns(inPlace.m_Data, columns, inPlace.m_Data);
        EXPECT_EQ(inPlace, out);
    }
}

TEST(Matrix4x4, ProductAssignedToItselfUsesTheOldValues)
{
    test::TestRandom random(12);
    const Matrix4x4f a = random.Matrix(2.0f);
    Matrix4x4f squared = a;
    // Both factors and the result are one object. Writing any element early would feed new values
    // into the remaining sums.
    squared *= squared;
    EXPECT_LT(test::MaxDifference(squared, test::ToGlm(a) * test::ToGlm(a)), 1e-5);
}

TEST(Matrix4x4, ArrayProductsMatchGlm)
{
    test::TestRandom random(13);
    constexpr size_t kCount = 7;
    std::vector<Matrix4x4f> a(kCount), b(kCount), out(kCount), outWithBase(kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        a[i] = random.Matrix(3.0f);
        b[i] = random.Matrix(3.0f);
    }
    const Matrix4x4f base = random.Matrix(3.0f);
    MultiplyMatrixArray(a.data(), b.data(), out.data(), kCount);
    // Each result is base * a[i] * b[i], in that order. The bound is ten times looser than for the
    // plain product, as a third factor makes both the values and their rounding errors larger.
    MultiplyMatrixArrayWithBase(base, a.data(), b.data(), outWithBase.data(), kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        EXPECT_LT(test::MaxDifference(out[i], test::ToGlm(a[i]) * test::ToGlm(b[i])), 1e-4);
        EXPECT_LT(test::MaxDifference(outWithBase[i], test::ToGlm(base) * test::ToGlm(a[i]) * test::ToGlm(b[i])), 1e-3);
    }
    Matrix4x4f transposed;
    TransposeMatrix4x4(a[0], transposed);
    // Transposing just moves elements, so no rounding is allowed for.
    EXPECT_EQ(test::MaxDifference(transposed, glm::transpose(test::ToGlm(a[0]))), 0.0);
}

TEST(Matrix4x4, AffineProductIgnoresBottomRowsAndWritesZeroZeroZeroOne)
{
    test::TestRandom random(14);
    for (int i = 0; i < 10; ++i)
    {
        Matrix4x4f a = random.Matrix(4.0f);
        Matrix4x4f b = random.Matrix(4.0f);
        Matrix4x4f out;
        // The product is taken while both bottom rows still hold random numbers. They are set to
        // 0, 0, 0, 1 afterwards for the glm reference, so a match shows that the function never
        // used them.
        MultiplyMatrices3x4(a, b, out);
        for (Matrix4x4f* m : {&a, &b})
        {
            m->Get(3, 0) = m->Get(3, 1) = m->Get(3, 2) = 0.0f;
            m->Get(3, 3) = 1.0f;
        }
        EXPECT_LT(test::MaxDifference(out, test::ToGlm(a) * test::ToGlm(b)), 1e-4);
        // Aliasing the output with an input keeps the inputs' old values.
        Matrix4x4f aliased = a;
        MultiplyMatrices3x4(aliased, b, aliased);
        EXPECT_EQ(aliased, out);
    }
}

TEST(Matrix4x4, InvertFullMatchesEigenOnWellConditionedMatrices)
{
    test::TestRandom random(21);
    int inverted = 0;
    for (int i = 0; i < 30; ++i)
    {
        Matrix4x4f m = random.Matrix(1.0f);
        for (int d = 0; d < 4; ++d)
            m.Get(d, d) += (d % 2 ? -3.0f : 3.0f); // keeps the condition number modest
        const Eigen::Matrix4d expected = test::ToEigen(m).inverse();
        Matrix4x4f out;
        ASSERT_TRUE(m.InvertFull(out));
        EXPECT_LT(test::MaxDifference(out, expected), 1e-5);
        ++inverted;
    }
    EXPECT_EQ(inverted, 30);
}

TEST(Matrix4x4, InvertFullNeedsPivotingAndMayWriteIntoItself)
{
    // Zero on the first diagonal element: without row exchanges the first pivot is 0.
    Matrix4x4f m(0, 2, 0, 1, 1, 0, 0, 0, 0, 0, 3, 0, 0, 1, 0, 4);
    // The expected inverse has to be computed first, because the call below overwrites m with its
    // own result.
    const Eigen::Matrix4d expected = test::ToEigen(m).inverse();
    ASSERT_TRUE(m.InvertFull(m));
    EXPECT_LT(test::MaxDifference(m, expected), 1e-6);
}

TEST(Matrix4x4, InvertFullOfPermutationIsItsTranspose)
{
    const Matrix4x4f permutation(0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0);
    Matrix4x4f out;
    ASSERT_TRUE(permutation.InvertFull(out));
    Matrix4x4f transposed = permutation;
    transposed.Transpose();
    // Elimination on a matrix of zeros and ones needs row exchanges but no rounding, so the result
    // can be compared exactly.
    EXPECT_EQ(out, transposed);
}

TEST(Matrix4x4, InvertFullOfSingularMatrixFailsWithZeroOutput)
{
    const Matrix4x4f zeroRow(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3);
    const Matrix4x4f repeatedColumn(1, 1, 3, 4, 2, 2, 7, 1, 5, 5, 1, 8, 9, 9, 2, 3);
    for (const Matrix4x4f& m : {zeroRow, repeatedColumn, Matrix4x4f()})
    {
        // The output starts with other numbers, so the comparison below proves that a failed
        // inversion writes to it and does not just return false.
        Matrix4x4f out = IndexMatrix();
        EXPECT_FALSE(m.InvertFull(out));
        EXPECT_EQ(out, Matrix4x4f());
    }
}

TEST(Matrix4x4, InvertAffineEqualsInvertFullOnAffineInput)
{
    test::TestRandom random(22);
    for (int i = 0; i < 30; ++i)
    {
        // Each scale is at least 0.2 in magnitude, which keeps the determinant away from 0. The z
        // scale is negative, so these matrices also contain a reflection.
        const Vector3f scale(random.Range(0.2f, 3.0f), random.Range(0.2f, 3.0f), random.Range(-3.0f, -0.2f));
        const Matrix4x4f m = MakeTRS(random.InsideCube(50.0f), random.UnitQuaternion(), scale);
        Matrix4x4f affine, full;
        ASSERT_TRUE(m.InvertAffine(affine));
        ASSERT_TRUE(m.InvertFull(full));
        EXPECT_TRUE(affine.CompareApproximately(full, 1e-4f)) << i;
        EXPECT_EQ(affine.GetRow(3), Vector4f(0, 0, 0, 1));
        // Multiplying back checks the inverse independently of the full inversion, which could
        // share an error with it.
        EXPECT_TRUE((m * affine).IsIdentity(1e-4f));
    }
}

TEST(Matrix4x4, InvertAffineFailsBelowTheDeterminantThreshold)
{
    struct Case
    {
        float scale;
        bool invertible;
    };
    // det^2 = scale^6: 1e-54 fails, 1e-24 passes; the bound is 1e-25.
    for (const Case& c : {Case{1e-9f, false}, Case{1e-4f, true}, Case{0.0f, false}, Case{1.0f, true}})
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(c.scale, c.scale, c.scale));
        m.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        Matrix4x4f out = IndexMatrix();
        EXPECT_EQ(m.InvertAffine(out), c.invertible) << c.scale;
        if (c.invertible)
        {
            EXPECT_FLOAT_EQ(out.Get(0, 0), 1.0f / c.scale);
            // The inverse translation is the negated position divided by the scale: for y = 2 and
            // a scale of 1e-4 it is -20000.
            EXPECT_FLOAT_EQ(out.Get(1, 3), -2.0f / c.scale);
        }
        else
        {
            EXPECT_EQ(out, Matrix4x4f());
        }
    }
}

TEST(Matrix4x4, ProjectionsMatchGlm)
{
    struct PerspectiveCase
    {
        float fovy, aspect, zNear, zFar;
    };
    for (const PerspectiveCase& c : {PerspectiveCase{60.0f, 1.0f, 0.3f, 1000.0f}, PerspectiveCase{90.0f, 16.0f / 9.0f, 0.01f, 100.0f},
                                     PerspectiveCase{10.0f, 0.5f, 1.0f, 2.0f}, PerspectiveCase{150.0f, 2.0f, 5.0f, 1e5f}})
    {
        Matrix4x4f m;
        m.SetPerspective(c.fovy, c.aspect, c.zNear, c.zFar);
        // This glm variant is right-handed and maps depth to the range -1 to 1, so the builder is
        // held to the same convention.
        const glm::mat4 expected = glm::perspectiveRH_NO(glm::radians(c.fovy), c.aspect, c.zNear, c.zFar);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.m_Data[i], glm::value_ptr(expected)[i], 2e-6 * std::max(1.0f, std::fabs(glm::value_ptr(expected)[i])))
                << c.fovy << " element " << i;
    }

    struct BoxCase
    {
        float left, right, bottom, top, zNear, zFar;
    };
    // The third box has its bottom at 480 and its top at 0, as in screen coordinates with y
    // pointing down. The builders must accept the reversed order and flip the sign of the y scale.
    for (const BoxCase& c : {BoxCase{-1, 1, -1, 1, 0.1f, 10}, BoxCase{-4, 2, -0.5f, 3, 1, 50}, BoxCase{0, 640, 480, 0, -1, 1},
                             BoxCase{-0.3f, 0.2f, -0.1f, 0.4f, 0.3f, 1000}})
    {
        Matrix4x4f ortho, frustum;
        ortho.SetOrtho(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar);
        frustum.SetFrustum(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar);
        EXPECT_LT(test::MaxDifference(ortho, glm::orthoRH_NO(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar)), 1e-6);
        EXPECT_LT(test::MaxDifference(frustum, glm::frustumRH_NO(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar)), 1e-5);
    }

    Matrix4x4f cotan;
    cotan.SetPerspectiveCotan(2.5f, 0.5f, 20.0f);
    EXPECT_EQ(cotan.Get(0, 0), 2.5f);
    EXPECT_EQ(cotan.Get(1, 1), 2.5f);
    // The -1 here makes the resulting w equal to -z, the distance in front of the viewer, and the
    // 0 beside it removes any constant part.
    EXPECT_EQ(cotan.Get(3, 2), -1.0f);
    EXPECT_EQ(cotan.Get(3, 3), 0.0f);
}

TEST(Matrix4x4, ProjectionBuildersDoNotGuardDegenerateRanges)
{
    Matrix4x4f m;
    // Equal near and far planes make the depth terms divide by 0. The infinity is expected
    // behaviour: callers must pass a range that is not empty.
    m.SetPerspective(60.0f, 1.0f, 5.0f, 5.0f);
    EXPECT_TRUE(std::isinf(m.Get(2, 2)));
    m.SetOrtho(1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(std::isinf(m.Get(0, 0)));
    // Left and right are both 1, so the x offset also divides by a zero width. Either kind of
    // non-finite value is accepted.
    EXPECT_TRUE(std::isnan(m.Get(0, 3)) || std::isinf(m.Get(0, 3)));
}

TEST(Matrix4x4, DecomposeProjectionInvertsTheBuilders)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    const FrustumPlanes p = perspective.DecomposeProjection();
    EXPECT_FLOAT_EQ(p.zNear, 0.3f);
    // m22 + 1 cancels most digits: the single-precision value is 1000.1341.
    EXPECT_FLOAT_EQ(p.zFar, 1000.1341f);
    // Half of the 60 degree field of view is 30 degrees, so the top edge on the near plane is 0.3
    // * tan(30°), about 0.173.
    EXPECT_NEAR(p.top, 0.3f * std::tan(30.0f * kDeg2Rad), 1e-6f);
    EXPECT_NEAR(p.left, -p.right, 1e-7f);

    Matrix4x4f frustum;
    frustum.SetFrustum(-0.4f, 0.2f, -0.1f, 0.3f, 0.5f, 40.0f);
    const FrustumPlanes f = frustum.DecomposeProjection();
    EXPECT_NEAR(f.left, -0.4f, 1e-5f);
    EXPECT_NEAR(f.right, 0.2f, 1e-5f);
    EXPECT_NEAR(f.bottom, -0.1f, 1e-5f);
    EXPECT_NEAR(f.top, 0.3f, 1e-5f);
    EXPECT_NEAR(f.zNear, 0.5f, 1e-5f);
    EXPECT_NEAR(f.zFar, 40.0f, 1e-2f);

    // An orthographic matrix has no perspective divide, so its planes need other formulas. The
    // same method has to recognise the kind of projection from the matrix.
    Matrix4x4f ortho;
    ortho.SetOrtho(-4.0f, 2.0f, -0.5f, 3.0f, 1.0f, 50.0f);
    const FrustumPlanes o = ortho.DecomposeProjection();
    EXPECT_NEAR(o.left, -4.0f, 1e-5f);
    EXPECT_NEAR(o.right, 2.0f, 1e-5f);
    EXPECT_NEAR(o.bottom, -0.5f, 1e-5f);
    EXPECT_NEAR(o.top, 3.0f, 1e-5f);
    EXPECT_NEAR(o.zNear, 1.0f, 1e-4f);
    EXPECT_NEAR(o.zFar, 50.0f, 1e-4f);
}

TEST(Matrix4x4, DecomposeProjectionOfDegenerateMatrixGivesNonFiniteValues)
{
    // Nothing here reports failure, so callers with possibly degenerate matrices have to test the
    // planes themselves.
    const FrustumPlanes planes = Matrix4x4f().DecomposeProjection();
    EXPECT_FALSE(std::isfinite(planes.left));
    EXPECT_FALSE(std::isfinite(planes.top));
}

TEST(Matrix4x4, AdjustDepthRangeRebuildsOnlyTheDepthRow)
{
    Matrix4x4f perspective, expected;
    perspective.SetPerspective(50.0f, 1.5f, 0.1f, 10.0f);
    // The old range of 0.1 to 10 must leave no trace: the result has to match a projection built
    // with the new planes from the start, with field of view and aspect unchanged.
    perspective.AdjustDepthRange(2.0f, 300.0f);
    expected.SetPerspective(50.0f, 1.5f, 2.0f, 300.0f);
    EXPECT_TRUE(perspective.CompareApproximately(expected, 1e-6f));

    Matrix4x4f ortho, expectedOrtho;
    ortho.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    ortho.AdjustDepthRange(-5.0f, 5.0f);
    expectedOrtho.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, -5.0f, 5.0f);
    EXPECT_TRUE(ortho.CompareApproximately(expectedOrtho, 1e-6f));
}

TEST(Matrix4x4, TRSMatchesGlmComposition)
{
    test::TestRandom random(31);
    for (int i = 0; i < 10; ++i)
    {
        const Vector3f t = random.InsideCube(10.0f);
        const Quaternionf q = random.UnitQuaternion();
        const Vector3f s(random.Range(-2, 2), random.Range(-2, 2), random.Range(-2, 2));
        // The order is translation * rotation * scale, so a point is scaled first and moved last.
        const glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(t.x, t.y, t.z)) * glm::mat4_cast(test::ToGlm(q)) *
                                   glm::scale(glm::mat4(1.0f), glm::vec3(s.x, s.y, s.z));
        EXPECT_LT(test::MaxDifference(MakeTRS(t, q, s), expected), 1e-5);

        Matrix4x4f tr, trInverse, full;
        tr.SetTR(t, q);
        trInverse.SetTRInverse(t, q);
        // The inverse is tested without a scale. A random scale may lie close to 0, but a rotation
        // with a translation can always be inverted.
        ASSERT_TRUE(tr.InvertFull(full));
        EXPECT_TRUE(trInverse.CompareApproximately(full, 1e-4f));
    }
}

TEST(Matrix4x4, InPlaceScaleAndTranslateMultiplyOnTheRight)
{
    test::TestRandom random(32);
    const Matrix4x4f m = random.Matrix(3.0f);
    const Vector3f v(2.0f, -3.0f, 0.5f);
    Matrix4x4f scaled = m;
    scaled.Scale(v);
    // glm::scale and glm::translate also multiply on the right, so the new step acts on a point
    // before the matrix that was already there.
    EXPECT_LT(test::MaxDifference(scaled, glm::scale(test::ToGlm(m), glm::vec3(v.x, v.y, v.z))), 1e-6);
    Matrix4x4f translated = m;
    translated.Translate(v);
    EXPECT_LT(test::MaxDifference(translated, glm::translate(test::ToGlm(m), glm::vec3(v.x, v.y, v.z))), 1e-5);
}

TEST(Matrix4x4, BasisBuildersPlaceVectorsInColumnsOrRows)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), p(10, 11, 12);
    Matrix4x4f m;
    m.SetPositionAndBasis(p, x, y, z);
    EXPECT_EQ(m, Matrix4x4f(1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 0, 0, 0, 1));
    // The same matrix is reused, so each builder must reset what the previous one left. Here the
    // position 10, 11, 12 has to return to 0.
    m.SetBasis(x, y, z);
    EXPECT_EQ(m, Matrix4x4f(1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1));
    m.SetBasisTransposed(x, y, z);
    // The vectors now fill the rows, which for an orthonormal basis is the inverse of the matrix
    // above.
    EXPECT_EQ(m, Matrix4x4f(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1));
    m.FromMatrix3x3(Matrix3x3f(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(m, Matrix4x4f(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1));
    m.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(m, Matrix4x4f(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1));

    Matrix4x4f fromTo;
    // Turning the x axis onto the z axis must carry one vector to the other and add no
    // translation.
    fromTo.SetFromToRotation(Vector3f::xAxis, Vector3f::zAxis);
    EXPECT_LT(test::MaxDifference(fromTo.MultiplyVector3(Vector3f::xAxis), Vector3f::zAxis), 1e-6);
    EXPECT_EQ(fromTo.GetColumn(3), Vector4f(0, 0, 0, 1));
}

TEST(Matrix4x4, DeterminantMatchesEigen)
{
    test::TestRandom random(41);
    for (int i = 0; i < 20; ++i)
    {
        const Matrix4x4f m = random.Matrix(5.0f);
        const double expected = test::ToEigen(m).determinant();
        // The error allowance grows with the determinant once it exceeds 1, since a fixed bound
        // would be too strict for large values.
        EXPECT_NEAR(m.GetDeterminant(), expected, 1e-5 * std::max(1.0, std::abs(expected)));
    }
    EXPECT_EQ(Matrix4x4f::Identity().GetDeterminant(), 1.0f);
}

TEST(Matrix4x4, ClassifyScale)
{
    struct Case
    {
        Vector3f scale;
        TransformScaleType expected;
    };
    // The sign of a scale does not matter, so (-2, 2, 2) counts as uniform. With a tolerance of
    // 1e-5, 1.000004 squared is about 1.000008 and passes as no scale, while 1.00002 squared is
    // about 1.00004 and does not.
    const Case cases[] = {
        {{1, 1, 1}, kNoScaleTransform},
        {{2, 2, 2}, kUniformScaleTransform},
        {{-2, 2, 2}, kUniformScaleTransform},
        {{1, 2, 1}, kNonUniformScaleTransform},
        {{0, 1, 1}, kNonUniformScaleTransform},
        {{1.000004f, 1, 1}, kNoScaleTransform}, // squared length within 1 + 1e-5
        {{1.00002f, 1, 1}, kNonUniformScaleTransform},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m = MakeTRS(Vector3f(5, 6, 7), EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)), c.scale);
        EXPECT_EQ(m.ClassifyScale(1e-5f), c.expected) << c.scale.x << "," << c.scale.y << "," << c.scale.z;
    }
}

TEST(Matrix4x4, LossyScaleMovesAReflectionToX)
{
    struct Case
    {
        Vector3f scale;
        Vector3f expected;
    };
    // A matrix does not record which axis was mirrored, just that its determinant is negative, and
    // the sign is then given to x. So (2, -3, 4) is reported as (-2, 3, 4). Two negative scales
    // amount to a half turn, and (-2, -3, 4) gives all positive values.
    for (const Case& c :
         {Case{{-2, 3, 4}, {-2, 3, 4}}, Case{{2, -3, 4}, {-2, 3, 4}}, Case{{2, 3, 4}, {2, 3, 4}}, Case{{-2, -3, 4}, {2, 3, 4}}})
    {
        Matrix4x4f m;
        m.SetScale(c.scale);
        EXPECT_EQ(m.GetLossyScale(), c.expected);
    }
}

TEST(Matrix4x4, IsValidTRSNeedsAnExactAffineBottomRow)
{
    Matrix4x4f m = Matrix4x4f::Identity();
    EXPECT_TRUE(m.IsValidTRS());
    // The corner element may be 1 or -1, but no tolerance applies, as 0.999999 is rejected.
    m.Get(3, 3) = -1.0f;
    EXPECT_TRUE(m.IsValidTRS());
    m.Get(3, 3) = 0.999999f;
    EXPECT_FALSE(m.IsValidTRS());
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    EXPECT_FALSE(perspective.IsValidTRS());
}

TEST(Matrix4x4, IsIdentityAndCompareApproximatelyAreInclusiveAndRejectNaN)
{
    Matrix4x4f m = Matrix4x4f::Identity();
    m.Get(2, 1) = 0.5f;
    EXPECT_TRUE(m.IsIdentity(0.5f));
    EXPECT_FALSE(m.IsIdentity(0.49f));
    m.Get(2, 1) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(m.IsIdentity(1e9f));
    // A matrix containing NaN does not even match itself, so this cannot serve as a test for
    // identical contents.
    EXPECT_FALSE(m.CompareApproximately(m, 1e9f));

    const Matrix4x4f a = IndexMatrix();
    Matrix4x4f b = a;
    // Both 15 and 15.25 are exact in binary, so the difference is exactly 0.25 and the inclusive
    // bound is really tested.
    b.m_Data[15] += 0.25f;
    EXPECT_TRUE(a.CompareApproximately(b, 0.25f));
    EXPECT_FALSE(a.CompareApproximately(b, 0.2f));
}

TEST(Matrix4x4, GetRotationRecoversTheRotationOfScaledMatrices)
{
    test::TestRandom random(51);
    // The third scale has a ratio of 500 between its axes, so the rotation must be recovered
    // however unequal the column lengths are.
    const Vector3f scales[] = {{1, 1, 1}, {2, 3, 4}, {0.01f, 0.02f, 5.0f}, {7, 7, 7}};
    for (const Vector3f& s : scales)
        for (int i = 0; i < 5; ++i)
        {
            const Quaternionf q = random.UnitQuaternion();
            const Quaternionf r = MakeTRS(random.InsideCube(3.0f), q, s).GetRotation();
            EXPECT_LT(test::RotationDifference(r, q), 1e-4) << s.x << " " << i;
        }
}

TEST(Matrix4x4, GetRotationOfReflectionIsAProperRotation)
{
    test::TestRandom random(52);
    // Each of these scales has an odd number of negative factors, so the matrix includes a
    // reflection that no quaternion can represent. The result must still have unit length and a
    // determinant of +1.
    for (const Vector3f& s : {Vector3f(-1, 1, 1), Vector3f(2, -3, 4), Vector3f(-1, -1, -1)})
    {
        const Quaternionf r = MakeTRS(Vector3f::zero, random.UnitQuaternion(), s).GetRotation();
        EXPECT_NEAR(Magnitude(r), 1.0f, 1e-5f);
        EXPECT_NEAR(QuaternionToMatrix3x3(r).GetDeterminant(), 1.0f, 1e-4f);
    }
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(-1, 1, 1));
    // The closest rotations to a mirror are the half turns about axes in its plane: all
    // differ from it by one reflection, so trace(mirror^T * rotation) is 1.
    const Matrix3x3f rotation = QuaternionToMatrix3x3(mirror.GetRotation());
    EXPECT_NEAR(rotation.GetDeterminant(), 1.0f, 1e-4f);
    // For example, a half turn about y has the diagonal -1, 1, -1, and the sum is 1 + 1 - 1 = 1.
    EXPECT_NEAR(-rotation.Get(0, 0) + rotation.Get(1, 1) + rotation.Get(2, 2), 1.0f, 1e-4f);
}

TEST(Matrix4x4, GetRotationOfShearedMatrixIsThePolarFactor)
{
    // Columns scaled unequally and sheared: the normalised columns are not orthonormal.
    Matrix4x4f m(1, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    // NumPy: U, S, Vt = svd(A); R = U @ Vt.
    const Matrix3x3f expected(0.9701425f, 0.24253563f, 0.0f, -0.24253563f, 0.9701425f, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_LT(test::RotationDifference(m.GetRotation(), MatrixToQuaternion(expected)), 2e-4);
}

TEST(Matrix4x4, TransformPointsMatchSingleTransformsWithStridesAndInPlace)
{
    test::TestRandom random(61);
    const Matrix4x4f m = MakeTRS(Vector3f(1, -2, 3), random.UnitQuaternion(), Vector3f(2, 1, 0.5f));
    constexpr int kCount = 9;
    std::vector<Vector3f> points(kCount);
    for (Vector3f& p : points)
        p = random.InsideCube(10.0f);

    std::vector<Vector3f> out3x3(kCount), out3x4(kCount);
    // The 3x3 form ignores the translation and corresponds to transforming vectors; the 3x4 form
    // adds it and corresponds to points.
    TransformPoints3x3(m, points.data(), out3x3.data(), kCount);
    TransformPoints3x4(m, points.data(), out3x4.data(), kCount);
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_LT(test::MaxDifference(out3x3[i], m.MultiplyVector3(points[i])), 1e-5);
        EXPECT_LT(test::MaxDifference(out3x4[i], m.MultiplyPoint3(points[i])), 1e-5);
    }

    // Interleaved vertices: position followed by a marker float that must stay untouched.
    struct Vertex
    {
        Vector3f position;
        float marker;
    };
    std::vector<Vertex> vertices(kCount);
    for (int i = 0; i < kCount; ++i)
        vertices[i] = {points[i], static_cast<float>(i)};
    // Strides are in bytes, from one position to the next. Source and destination are the same
    // memory, so a transform that wrote past the three floats would destroy the marker.
    TransformPoints3x4(m, &vertices[0].position, sizeof(Vertex), &vertices[0].position, sizeof(Vertex), kCount);
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(vertices[i].position, out3x4[i]);
        EXPECT_EQ(vertices[i].marker, static_cast<float>(i));
    }

    std::vector<Vector3f> inPlace = points;
    TransformPoints3x3(m, inPlace.data(), inPlace.data(), kCount);
    EXPECT_EQ(inPlace, out3x3);
}

TEST(Matrix4x4, TransformPoints3x4DoesNotDivideByW)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    const Vector3f p(1.0f, 1.0f, -5.0f);
    Vector3f out;
    TransformPoints3x4(perspective, &p, &out, 1);
    EXPECT_LT(test::MaxDifference(out, perspective.MultiplyPoint3(p)), 1e-6);
    Vector3f divided;
    // For this point w is -z = 5, so the divided x is a fifth of the undivided one: 1 becomes 0.2.
    // Callers that need projected positions must use this method rather than the array form.
    EXPECT_TRUE(perspective.PerspectiveMultiplyPoint3(p, divided));
    EXPECT_NEAR(divided.x, out.x / 5.0f, 1e-6f);
}
TEST(Matrix4x4, SharedIdentityHoldsItsValueFromLoad)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Matrix4x4f::identity.m_Data[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    EXPECT_EQ(Matrix4x4f::Identity(), Matrix4x4f::identity);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
