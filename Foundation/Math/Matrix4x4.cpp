/*
 * Builds, edits, multiplies, inverts and analyses 4x4 column-major matrices, and transforms arrays
 * of points with them. The builders start from a zero, identity or complete rotation matrix and
 * then overwrite single elements, so the order of their steps matters. Products run through a
 * shared SSE column kernel or plain scalar loops, and the full inverse is an elimination on four
 * rows held in SSE registers. The projection builders, the depth adjustment and the decomposition
 * share one set of formulas and must change together. Point transforms choose between a loop for
 * separate arrays and a strided loop that tolerates in-place use. No state is kept between calls.
 */
#include "Foundation/Math/Matrix4x4.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Math/PolarDecomposition.h"
#include "Foundation/Math/Rotations.h"

namespace morix
{
// The array parameter is really a pointer, so its length is not checked: the caller must supply
// sixteen readable floats.
Matrix4x4f::Matrix4x4f(const float data[16]) { std::memcpy(m_Data, data, sizeof(m_Data)); }

Matrix4x4f Matrix4x4f::Identity() { return identity; }

void Matrix4x4f::SetColumn(int column, const Vector4f& v)
{
    for (int row = 0; row < 4; ++row)
        Get(row, column) = v[row];
}

void Matrix4x4f::SetRow(int row, const Vector4f& v)
{
    for (int column = 0; column < 4; ++column)
        Get(row, column) = v[column];
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    SetZero();
    // Diagonal elements lie five apart, because row r of column r is at index r*4 + r.
    m_Data[0] = m_Data[5] = m_Data[10] = m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& element : m_Data)
        element = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& other)
{
    // Supplies the fourth row and column. The nine floats cannot be copied as one block, since a
    // column takes three floats in the source and four here.
    SetIdentity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = other.Get(row, column);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndBasis(Vector3f::zero, x, y, z);
}

// The vectors become the rows of the upper 3x3. For perpendicular unit vectors this is the inverse
// of what SetBasis builds from the same arguments.
Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    for (int column = 0; column < 3; ++column)
    {
        Get(0, column) = x[column];
        Get(1, column) = y[column];
        Get(2, column) = z[column];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndBasis(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // A w of 0 keeps the axes free of translation, and a w of 1 for the position makes the bottom
    // row 0, 0, 0, 1.
    SetColumn(0, Vector4f(x, 0.0f));
    SetColumn(1, Vector4f(y, 0.0f));
    SetColumn(2, Vector4f(z, 0.0f));
    SetColumn(3, Vector4f(position, 1.0f));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    SetZero();
    m_Data[0] = scale.x;
    m_Data[5] = scale.y;
    m_Data[10] = scale.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    SetIdentity();
    SetPosition(translation);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    *this = QuaternionToMatrix4x4(rotation);
    // Must follow the assignment, which replaces all sixteen elements, the translation included.
    SetPosition(position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    SetTR(position, rotation);
    // Scaling the columns equals multiplying by a scale matrix on the right, so a point is scaled,
    // then rotated, then moved. Column 3 is left out, so the position itself is not scaled.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= scale[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    *this = QuaternionToMatrix4x4(Conjugate(rotation));
    // The inverse of T*R is the inverse rotation times the inverse translation. Translate
    // multiplies on the right, so a point is first moved by -position and then rotated back. The
    // conjugate is the inverse only for a unit quaternion.
    return Translate(-position);
}

Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to) { return FromMatrix3x3(FromToRotation(from, to)); }

// Computes this * S, so the scale applies before the existing transform. The bottom row is scaled
// too, which keeps the product right for projections as well.
Matrix4x4f& Matrix4x4f::Scale(const Vector3f& scale)
{
    for (int row = 0; row < 4; ++row)
    {
        Get(row, 0) *= scale.x;
        Get(row, 1) *= scale.y;
        Get(row, 2) *= scale.z;
    }
    return *this;
}

// Computes this * T: the translation is applied before the existing transform and so is turned and
// scaled by it. Only column 3 changes, and each row reads its own old value, so no temporary is
// needed.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int row = 0; row < 4; ++row)
        Get(row, 3) = Get(row, 0) * t.x + Get(row, 1) * t.y + Get(row, 2) * t.z + Get(row, 3);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
            std::swap(Get(row, column), Get(column, row));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovy, float aspect, float zNear, float zFar)
{
    // Half the vertical angle, from degrees to radians. With fovy 90 the half angle is 45 degrees
    // and the cotangent 1; an aspect of 2 then gives 0.5 at (0, 0) and 1 at (1, 1).
    const float halfAngle = fovy * 0.5f / 360.0f * 2.0f * kPI;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Has to come after SetPerspectiveCotan, which clears the matrix and writes the cotangent
    // without the aspect here.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    // Near minus far, hence negative for the usual near < far, the opposite sign to deltaZ in
    // SetFrustum. With near 1 and far 3 the depth row is -2, -3: z = -1 gives -1 over w = 1, and z
    // = -3 gives 3 over w = 3, so the planes land on -1 and 1.
    const float deltaZ = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zFar + zNear) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    const float deltaX = right - left;
    const float deltaY = top - bottom;
    const float deltaZ = zFar - zNear;
    // Each axis is a scale and an offset that take its range to -1..1. With left 0 and right 4
    // they are 0.5 and -1, so x = 0 gives -1 and x = 4 gives 1. The z scale is negative because
    // view space looks down -z.
    Get(0, 0) = 2.0f / deltaX;
    Get(1, 1) = 2.0f / deltaY;
    Get(2, 2) = -2.0f / deltaZ;
    Get(0, 3) = -(right + left) / deltaX;
    Get(1, 3) = -(top + bottom) / deltaY;
    Get(2, 3) = -(zFar + zNear) / deltaZ;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    const float deltaX = right - left;
    const float deltaY = top - bottom;
    const float deltaZ = zFar - zNear;
    Get(0, 0) = 2.0f * zNear / deltaX;
    Get(1, 1) = 2.0f * zNear / deltaY;
    // The off-centre terms sit in the z column, not the translation column: they grow with depth
    // and so survive the division by w = -z. They are 0 for a symmetric frustum.
    Get(0, 2) = (right + left) / deltaX;
    Get(1, 2) = (top + bottom) / deltaY;
    Get(2, 2) = -(zFar + zNear) / deltaZ;
    Get(2, 3) = -2.0f * zFar * zNear / deltaZ;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    // Output and left operand are the same array. This works because the kernel stores nothing
    // until all four result columns are computed.
    MultiplyMatrices4x4Columns(m_Data, other.m_Data, m_Data);
    return *this;
}

void TransposeMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination)
{
    // Elements are written while others are still to be read. With one matrix as both arguments,
    // (0, 1) would be overwritten before (1, 0) reads it, so in-place work belongs to the member
    // Transpose.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            destination(row, column) = source(column, row);
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& destination)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            destination(row, column) =
                a(row, 0) * b(0, column) + a(row, 1) * b(1, column) + a(row, 2) * b(2, column) + a(row, 3) * b(3, column);
}

void MultiplyMatrixArray(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        MultiplyMatrices4x4Columns(a[i].m_Data, b[i].m_Data, out[i].m_Data);
}

void MultiplyMatrixArrayWithBase(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Holds base * a[i] so that b[i] is applied to a point first, then a[i], then base.
        Matrix4x4f product;
        MultiplyMatrices4x4Columns(base.m_Data, a[i].m_Data, product.m_Data);
        MultiplyMatrices4x4Columns(product.m_Data, b[i].m_Data, out[i].m_Data);
    }
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Collected apart and copied at the end, because out may be one of the operands still being
    // read.
    float result[16];
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            float sum = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column);
            // b's bottom row is taken as 0, 0, 0, 1, so a's translation enters only the last
            // column, with weight 1.
            if (column == 3)
                sum += a.Get(row, 3);
            result[column * 4 + row] = sum;
        }
        result[column * 4 + 3] = column == 3 ? 1.0f : 0.0f;
    }
    std::memcpy(out.m_Data, result, sizeof(result));
}

namespace
{
// The lane is a template parameter because the shuffle needs its selector as a compile-time
// constant. The shuffle brings the lane to position 0, the one that _mm_cvtss_f32 reads.
template<int Lane>
inline float LaneOf(__m128 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}

template<int Lane>
inline __m128 Broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

// One augmented row [M | I]: left and right halves.
struct AugmentedRow
{
    // Starts as a row of the matrix and is reduced to unit upper triangular form. The right half
    // starts as the matching identity row, takes the same row operations and ends as a row of the
    // inverse.
    __m128 left;
    __m128 right;
};

inline void SwapRows(AugmentedRow& a, AugmentedRow& b)
{
    const AugmentedRow t = a;
    a = b;
    b = t;
}

// Brings the row with the largest absolute value in column C to position C by comparing
// neighbours from the bottom up; ties keep the upper row. Then scales the pivot row and
// eliminates the column from the rows below. Answers false on a zero pivot.
template<int C>
inline bool EliminateColumn(AugmentedRow rows[4])
{
    // One upward pass is enough to bring the largest value to the top. Absolute values 1, 3, 2, 5
    // in column 0 become 1, 3, 5, 2, then 1, 5, 3, 2, then 5, 1, 3, 2. Whole rows are swapped, so
    // the right halves record the exchange.
    for (int r = 3; r > C; --r)
    {
        if (std::fabs(LaneOf<C>(rows[r].left)) > std::fabs(LaneOf<C>(rows[r - 1].left)))
            SwapRows(rows[r], rows[r - 1]);
    }
    const float pivot = LaneOf<C>(rows[C].left);
    // The test is for exactly zero: a tiny pivot still counts as invertible and gives large
    // elements.
    if (pivot == 0.0f)
        return false;
    // Dividing both halves directly is as fast as a reciprocal and keeps the diagonal at 1.
    const __m128 divisor = Broadcast<C>(rows[C].left);
    // The divisor was copied out beforehand, since this line turns the pivot into 1 while the
    // right half still needs the old value.
    rows[C].left = _mm_div_ps(rows[C].left, divisor);
    rows[C].right = _mm_div_ps(rows[C].right, divisor);
    for (int r = C + 1; r < 4; ++r)
    {
        // Read before the row changes, as both halves need the same factor. The pivot row holds 1
        // in this column and 0 in the earlier ones, so the subtraction clears this column and
        // leaves the finished ones cleared.
        const __m128 factor = Broadcast<C>(rows[r].left);
        rows[r].left = _mm_sub_ps(rows[r].left, _mm_mul_ps(factor, rows[C].left));
        rows[r].right = _mm_sub_ps(rows[r].right, _mm_mul_ps(factor, rows[C].right));
    }
    return true;
}

// Clears column C above the diagonal. The left half is unit upper triangular by now, so only
// the right half changes; the factors are the left-half elements left by the elimination.
template<int C>
inline void BackSubstituteColumn(AugmentedRow rows[4])
{
    // Row C's right half must already be final, which is why the columns are processed from the
    // last to the first.
    for (int r = 0; r < C; ++r)
        rows[r].right = _mm_sub_ps(rows[r].right, _mm_mul_ps(Broadcast<C>(rows[r].left), rows[C].right));
}
} // namespace

bool Matrix4x4f::InvertFull(Matrix4x4f& out) const
{
    // Columns loaded and transposed give the rows.
    __m128 r0 = _mm_loadu_ps(m_Data + 0);
    __m128 r1 = _mm_loadu_ps(m_Data + 4);
    __m128 r2 = _mm_loadu_ps(m_Data + 8);
    __m128 r3 = _mm_loadu_ps(m_Data + 12);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    AugmentedRow rows[4] = {
        {r0, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f)},
        {r1, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f)},
        {r2, _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)},
        {r3, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    // The columns must go from left to right, each step relying on the zeros made by the one
    // before. The short-circuit stops at the first zero pivot.
    if (!EliminateColumn<0>(rows) || !EliminateColumn<1>(rows) || !EliminateColumn<2>(rows) || !EliminateColumn<3>(rows))
    {
        out.SetZero();
        return false;
    }
    // Column 0 needs no pass, having no rows above its diagonal.
    BackSubstituteColumn<3>(rows);
    BackSubstituteColumn<2>(rows);
    BackSubstituteColumn<1>(rows);
    __m128 c0 = rows[0].right;
    __m128 c1 = rows[1].right;
    __m128 c2 = rows[2].right;
    __m128 c3 = rows[3].right;
    // The right halves are rows of the inverse, while storage is by column. Storing only now,
    // after the source has been read in full, is what lets out be this matrix.
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(out.m_Data + 0, c0);
    _mm_storeu_ps(out.m_Data + 4, c1);
    _mm_storeu_ps(out.m_Data + 8, c2);
    _mm_storeu_ps(out.m_Data + 12, c3);
    return true;
}

bool Matrix4x4f::InvertAffine(Matrix4x4f& out) const
{
    const Matrix4x4f& m = *this;
    // Positive and negative triple products summed apart, then added.
    float positive = 0.0f;
    float negative = 0.0f;
    // The six products of the 3x3 determinant, each carrying its own sign. Keeping the two signs
    // apart means cancellation happens only once, in the final addition.
    float term = m(0, 0) * m(1, 1) * m(2, 2);
    (term >= 0.0f ? positive : negative) += term;
    term = m(1, 0) * m(2, 1) * m(0, 2);
    (term >= 0.0f ? positive : negative) += term;
    term = m(2, 0) * m(0, 1) * m(1, 2);
    (term >= 0.0f ? positive : negative) += term;
    term = -m(2, 0) * m(1, 1) * m(0, 2);
    (term >= 0.0f ? positive : negative) += term;
    term = -m(1, 0) * m(0, 1) * m(2, 2);
    (term >= 0.0f ? positive : negative) += term;
    term = -m(0, 0) * m(2, 1) * m(1, 2);
    (term >= 0.0f ? positive : negative) += term;
    const float det = positive + negative;

    const float detSquared = det * det;
    // Equivalent to a determinant below about 3.2e-13 in magnitude. A uniform scale of 1e-4 has
    // determinant 1e-12, squared 1e-24, and is inverted; 5e-5 squares to about 1.6e-26 and is
    // refused.
    if (static_cast<double>(detSquared) < 1e-25)
    {
        out.SetZero();
        return false;
    }
    const float inverseDet = 1.0f / det;
    Matrix4x4f result;
    // The adjugate over the determinant: element (r, c) is the signed cofactor of (c, r), so the
    // indices look transposed against the minors.
    result(0, 0) = (m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2)) * inverseDet;
    result(1, 0) = -(m(1, 0) * m(2, 2) - m(2, 0) * m(1, 2)) * inverseDet;
    result(2, 0) = (m(1, 0) * m(2, 1) - m(2, 0) * m(1, 1)) * inverseDet;
    result(0, 1) = -(m(0, 1) * m(2, 2) - m(2, 1) * m(0, 2)) * inverseDet;
    result(1, 1) = (m(0, 0) * m(2, 2) - m(2, 0) * m(0, 2)) * inverseDet;
    result(2, 1) = -(m(0, 0) * m(2, 1) - m(2, 0) * m(0, 1)) * inverseDet;
    result(0, 2) = (m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2)) * inverseDet;
    result(1, 2) = -(m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2)) * inverseDet;
    result(2, 2) = (m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1)) * inverseDet;
    const Vector3f t = m.GetPosition();
    // The inverse of M*p + t is M⁻¹*p - M⁻¹*t, so the inverse 3x3 must be complete before this
    // loop.
    for (int row = 0; row < 3; ++row)
        result(row, 3) = -(result(row, 0) * t.x + result(row, 1) * t.y + result(row, 2) * t.z);
    result(3, 0) = result(3, 1) = result(3, 2) = 0.0f;
    result(3, 3) = 1.0f;
    // Written last because m refers to this matrix, which out may be.
    out = result;
    return true;
}

bool Matrix4x4f::IsIdentity(float threshold) const
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const float expected = row == column ? 1.0f : 0.0f;
            // Written so that a NaN element fails.
            if (!(std::fabs(Get(row, column) - expected) <= threshold))
                return false;
        }
    return true;
}

// The tolerance is absolute, the same for large and small elements. NaN fails, and so do two equal
// infinities, whose difference is NaN, although operator== accepts those.
bool Matrix4x4f::CompareApproximately(const Matrix4x4f& other, float tolerance) const
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(m_Data[i] - other.m_Data[i]) <= tolerance))
            return false;
    return true;
}

float Matrix4x4f::GetDeterminant() const
{
    // Widened to double, in which the product of two floats is exact, so rounding starts only at
    // the subtractions.
    auto m = [this](int row, int column) { return static_cast<double>(Get(row, column)); };
    // Expansion along the first two rows by 2x2 minors (all 24 products).
    const double s0 = m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1);
    const double s1 = m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2);
    const double s2 = m(0, 0) * m(1, 3) - m(1, 0) * m(0, 3);
    const double s3 = m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2);
    const double s4 = m(0, 1) * m(1, 3) - m(1, 1) * m(0, 3);
    const double s5 = m(0, 2) * m(1, 3) - m(1, 2) * m(0, 3);
    const double c5 = m(2, 2) * m(3, 3) - m(3, 2) * m(2, 3);
    const double c4 = m(2, 1) * m(3, 3) - m(3, 1) * m(2, 3);
    const double c3 = m(2, 1) * m(3, 2) - m(3, 1) * m(2, 2);
    const double c2 = m(2, 0) * m(3, 3) - m(3, 0) * m(2, 3);
    const double c1 = m(2, 0) * m(3, 2) - m(3, 0) * m(2, 2);
    const double c0 = m(2, 0) * m(3, 1) - m(3, 0) * m(2, 1);
    // Each minor of the top two rows meets the minor of the bottom two rows over the other two
    // columns: s0 uses columns 0 and 1, c5 columns 2 and 3.
    return static_cast<float>(s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
}

TransformScaleType Matrix4x4f::ClassifyScale(float epsilon) const
{
    // These are squared lengths. Angles between the axes are not examined, so shear shows only as
    // far as it changes lengths.
    const float lengths[3] = {SqrMagnitude(GetAxisX()), SqrMagnitude(GetAxisY()), SqrMagnitude(GetAxisZ())};
    const float smallest = std::min({lengths[0], lengths[1], lengths[2]});
    const float largest = std::max({lengths[0], lengths[1], lengths[2]});
    if (smallest >= 1.0f - epsilon && largest <= 1.0f + epsilon)
        return kNoScaleTransform;
    // Avoids dividing by zero below; three zero axes therefore also count as non-uniform.
    if (smallest == 0.0f)
        return kNonUniformScaleTransform;
    // Squared lengths against 1 +- epsilon above; lengths in the ratio here.
    if (std::sqrt(largest) / std::sqrt(smallest) < 1.0f + epsilon)
        return kUniformScaleTransform;
    return kNonUniformScaleTransform;
}

Vector3f Matrix4x4f::GetLossyScale() const
{
    Vector3f scale(Magnitude(GetAxisX()), Magnitude(GetAxisY()), Magnitude(GetAxisZ()));
    // Lengths lose their sign, and a negative determinant reveals only that an odd number of axes
    // is mirrored, not which. The sign goes to x by convention: scale (1, -2, 3) comes back as
    // (-1, 2, 3), and (-1, -1, 1) as (1, 1, 1).
    if (Matrix3x3f(*this).GetDeterminant() < 0.0f)
        scale.x = -scale.x;
    return scale;
}

// Looks at the bottom row alone, with exact comparisons, and takes either 1 or -1 in the corner.
bool Matrix4x4f::IsValidTRS() const { return Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && std::fabs(Get(3, 3)) == 1.0f; }

namespace
{
// Hardware reciprocal square-root estimate refined by one Newton step.
inline float FastReciprocalSqrt(float value)
{
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(value)));
    // An input of 0 gives NaN, as the infinite estimate is multiplied by 0, so callers must pass a
    // positive value.
    return estimate * (1.5f - 0.5f * value * estimate * estimate);
}
} // namespace

Quaternionf Matrix4x4f::GetRotation() const
{
    Vector3f a = GetAxisX();
    Vector3f b = GetAxisY();
    Vector3f c = GetAxisZ();
    // The triple product of the axes, which is the determinant of the upper 3x3.
    float d = Dot(Cross(a, b), c);
    if (std::fabs(1.0f - d) < 1e-6f)
        return MatrixToQuaternion(Matrix3x3f::FromColumns(a, b, c));
    // A determinant clear of zero means no axis has zero length, as FastReciprocalSqrt requires.
    if (std::fabs(d) > 1e-6f)
    {
        a *= FastReciprocalSqrt(SqrMagnitude(a));
        b *= FastReciprocalSqrt(SqrMagnitude(b));
        c *= FastReciprocalSqrt(SqrMagnitude(c));
        // With unit axes this reaches 1 only if they are perpendicular and right-handed. Scale (2,
        // 3, 4) has 24 before and about 1 now; a mirrored matrix gives -1 and a sheared one
        // something smaller in magnitude, and both fall through.
        d = Dot(Cross(a, b), c);
        if (std::fabs(1.0f - d) < 1e-6f)
            return MatrixToQuaternion(Matrix3x3f::FromColumns(a, b, c));
    }
    // Sheared, reflected or nearly singular: the orthogonal factor of the polar decomposition.
    return MatrixToQuaternion(PolarDecompositionRotation(Matrix3x3f(*this)));
}

void Matrix4x4f::AdjustDepthRange(float zNear, float zFar)
{
    const float deltaZ = zFar - zNear;
    // A bottom row of 0, 0, 0, 1 marks an orthographic projection; anything else is treated as
    // perspective. Only the two depth elements are replaced, with the formulas of SetOrtho and
    // SetFrustum, so the field of view stays.
    if (Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f)
    {
        Get(2, 2) = -2.0f / deltaZ;
        Get(2, 3) = -(zFar + zNear) / deltaZ;
    }
    else
    {
        Get(2, 2) = -(zFar + zNear) / deltaZ;
        Get(2, 3) = -2.0f * zFar * zNear / deltaZ;
    }
}

FrustumPlanes Matrix4x4f::DecomposeProjection() const
{
    FrustumPlanes planes;
    if (Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f)
    {
        // Solves scale * x + offset = -1 and = 1 for the two sides. Depth has the opposite signs
        // because its scale is negative.
        planes.left = (-1.0f - Get(0, 3)) / Get(0, 0);
        planes.right = (1.0f - Get(0, 3)) / Get(0, 0);
        planes.bottom = (-1.0f - Get(1, 3)) / Get(1, 1);
        planes.top = (1.0f - Get(1, 3)) / Get(1, 1);
        planes.zNear = (Get(2, 3) + 1.0f) / Get(2, 2);
        planes.zFar = (Get(2, 3) - 1.0f) / Get(2, 2);
    }
    else
    {
        // The near distance has to come first, since the side planes are measured on the near
        // plane. For near 1 and far 3 the elements are -2 and -3, giving -3 / -3 = 1 and -3 / -1 =
        // 3.
        planes.zNear = Get(2, 3) / (Get(2, 2) - 1.0f);
        planes.zFar = Get(2, 3) / (Get(2, 2) + 1.0f);
        planes.left = (Get(0, 2) - 1.0f) * planes.zNear / Get(0, 0);
        planes.right = (Get(0, 2) + 1.0f) * planes.zNear / Get(0, 0);
        planes.bottom = (Get(1, 2) - 1.0f) * planes.zNear / Get(1, 1);
        planes.top = (Get(1, 2) + 1.0f) * planes.zNear / Get(1, 1);
    }
    return planes;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const
{
    const Vector4f result = MultiplyVector4(Vector4f(v, 1.0f));
    // Only an exact zero is refused. A point with negative w, behind the eye in a perspective
    // view, is divided as usual and answers true.
    if (result.w == 0.0f)
    {
        out = result.xyz();
        return false;
    }
    out = result.xyz() / result.w;
    return true;
}

// Exact comparison by value: 0 equals -0, and a matrix holding a NaN is unequal even to itself.
bool Matrix4x4f::operator==(const Matrix4x4f& other) const
{
    for (int i = 0; i < 16; ++i)
        if (m_Data[i] != other.m_Data[i])
            return false;
    return true;
}

namespace
{
template<bool WithTranslation>
void TransformPointsStrided(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    const float* m = matrix.m_Data;
    // Copied to locals, so writes through out cannot change the elements in mid-loop.
    const float m00 = m[0], m10 = m[1], m20 = m[2];
    const float m01 = m[4], m11 = m[5], m21 = m[6];
    const float m02 = m[8], m12 = m[9], m22 = m[10];
    const float m03 = m[12], m13 = m[13], m23 = m[14];
    // Byte pointers, because the strides count bytes, not vectors.
    const unsigned char* source = reinterpret_cast<const unsigned char*>(in);
    unsigned char* destination = reinterpret_cast<unsigned char*>(out);
    // Points are handled in ascending order. With equal strides, out may start at or before in;
    // starting later within the input, it would overwrite points not yet read.
    for (int i = 0; i < count; ++i)
    {
        // Read whole before writing, so in-place use works; copies keep interleaved data of
        // any alignment well defined.
        float p[3];
        std::memcpy(p, source, sizeof(p));
        float result[3] = {m00 * p[0] + m01 * p[1] + m02 * p[2], m10 * p[0] + m11 * p[1] + m12 * p[2],
                           m20 * p[0] + m21 * p[1] + m22 * p[2]};
        if constexpr (WithTranslation)
        {
            result[0] += m03;
            result[1] += m13;
            result[2] += m23;
        }
        // Writes just the three floats, so other data interleaved between the points is kept.
        std::memcpy(destination, result, sizeof(result));
        source += inStride;
        destination += outStride;
    }
}

// Separate arrays: a plain loop the compiler can vectorise across points.
template<bool WithTranslation>
void TransformPointsSeparate(const Matrix4x4f& matrix, const Vector3f* __restrict in, Vector3f* __restrict out, int count)
{
    // The __restrict qualifiers promise that the arrays do not overlap, so callers must have
    // established that first.
    const float* m = matrix.m_Data;
    const float m00 = m[0], m10 = m[1], m20 = m[2];
    const float m01 = m[4], m11 = m[5], m21 = m[6];
    const float m02 = m[8], m12 = m[9], m22 = m[10];
    const float m03 = WithTranslation ? m[12] : 0.0f;
    const float m13 = WithTranslation ? m[13] : 0.0f;
    const float m23 = WithTranslation ? m[14] : 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float x = in[i].x, y = in[i].y, z = in[i].z;
        if constexpr (WithTranslation)
        {
            out[i].x = m00 * x + m01 * y + m02 * z + m03;
            out[i].y = m10 * x + m11 * y + m12 * z + m13;
            out[i].z = m20 * x + m21 * y + m22 * z + m23;
        }
        else
        {
            out[i].x = m00 * x + m01 * y + m02 * z;
            out[i].y = m10 * x + m11 * y + m12 * z;
            out[i].z = m20 * x + m21 * y + m22 * z;
        }
    }
}

// Contiguous arrays, possibly the same one: each point is read whole before it is written.
template<bool WithTranslation>
void TransformPointsContiguous(const Matrix4x4f& matrix, const Vector3f* in, Vector3f* out, int count)
{
    // Also keeps a negative count out of the range test below.
    if (count <= 0)
        return;
    // The ranges are half-open, so touching arrays count as separate. With count 4, an output
    // starting 4 points after the input is separate; one starting at the same point takes the
    // strided loop.
    const bool separate = in + count <= out || out + count <= in;
    if (separate)
    {
        TransformPointsSeparate<WithTranslation>(matrix, in, out, count);
        return;
    }
    TransformPointsStrided<WithTranslation>(matrix, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}
} // namespace

// For directions and offsets, which the matrix's translation must not move.
void TransformPoints3x3(const Matrix4x4f& matrix, const Vector3f* in, Vector3f* out, int count)
{
    TransformPointsContiguous<false>(matrix, in, out, count);
}

void TransformPoints3x3(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    // Goes straight to the strided loop, with no overlap test even when the strides describe
    // packed arrays.
    TransformPointsStrided<false>(matrix, in, inStride, out, outStride, count);
}

void TransformPoints3x4(const Matrix4x4f& matrix, const Vector3f* in, Vector3f* out, int count)
{
    // The flag adds column 3 to each result, as positions need.
    TransformPointsContiguous<true>(matrix, in, out, count);
}

void TransformPoints3x4(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    TransformPointsStrided<true>(matrix, in, inStride, out, outStride, count);
}
} // namespace morix
