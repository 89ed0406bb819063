/*
 * Builds, multiplies, compares and inverts 3x3 matrices addressed as (row, column). The in-place
 * products go through the free operator*, and inversion is delegated to the 4x4 matrix by widening
 * and narrowing again. The methods that return a reference change the matrix itself, so calls can
 * be chained.
 */
#include "Runtime/Foundation/Math/Matrix3x3.h"

#include <cmath>
#include <utility>

#include "Runtime/Foundation/Math/Matrix4x4.h"

namespace morix
{
// Keeps the upper-left 3x3 block; the fourth row and column are dropped.
Matrix3x3f::Matrix3x3f(const Matrix4x4f& other)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = other.Get(row, column);
}

Matrix3x3f Matrix3x3f::FromColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2)
{
    Matrix3x3f m;
    m.SetColumn(0, c0);
    m.SetColumn(1, c1);
    m.SetColumn(2, c2);
    return m;
}

Matrix3x3f Matrix3x3f::FromRows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2)
{
    return Matrix3x3f(r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z);
}

Matrix3x3f Matrix3x3f::FromScale(const Vector3f& s) { return Matrix3x3f(s.x, 0.0f, 0.0f, 0.0f, s.y, 0.0f, 0.0f, 0.0f, s.z); }

Matrix3x3f Matrix3x3f::Identity() { return identity; }

Matrix3x3f& Matrix3x3f::SetIdentity() { return *this = Identity(); }

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& element : m_Data)
        element = 0.0f;
    return *this;
}

// Rodrigues' rotation formula, with the angle in radians. The axis must have unit length, as
// nothing here normalises it. For the z axis and 90 degrees, s = 1 and c = 0, so (1, 0) becomes 1
// and (0, 1) becomes -1, which turns x into y.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float k = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    const float xyk = x * y * k, xzk = x * z * k, yzk = y * z * k;
    Get(0, 0) = x * x * k + c;
    Get(1, 1) = y * y * k + c;
    Get(2, 2) = z * z * k + c;
    Get(1, 0) = xyk + s * z;
    Get(0, 1) = xyk - s * z;
    Get(2, 0) = xzk - s * y;
    Get(0, 2) = xzk + s * y;
    Get(2, 1) = yzk + s * x;
    Get(1, 2) = yzk - s * x;
    return *this;
}

// Multiplies column i by component i, which equals *this * FromScale(scale): a column vector is
// scaled first and then transformed by the old matrix.
Matrix3x3f& Matrix3x3f::Scale(const Vector3f& scale)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= scale[column];
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(float s)
{
    for (float& element : m_Data)
        element *= s;
    return *this;
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f out;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out(row, column) = a(row, 0) * b(0, column) + a(row, 1) * b(1, column) + a(row, 2) * b(2, column);
    return out;
}

// The product is complete in a temporary before the assignment, so m *= m works.
Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& other) { return *this = *this * other; }

Matrix3x3f& Matrix3x3f::operator*=(const Matrix4x4f& other) { return *this = *this * Matrix3x3f(other); }

float Matrix3x3f::GetDeterminant() const
{
    const Matrix3x3f& m = *this;
    return m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) + m(0, 2) * m(1, 0) * m(2, 1) - m(0, 2) * m(1, 1) * m(2, 0) -
           m(0, 1) * m(1, 0) * m(2, 2) - m(0, 0) * m(1, 2) * m(2, 1);
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

bool Matrix3x3f::IsIdentity(float threshold) const
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const float expected = row == column ? 1.0f : 0.0f;
            // Written so that a NaN element fails.
            if (!(std::fabs(Get(row, column) - expected) <= threshold))
                return false;
        }
    return true;
}

// The matrix is overwritten whatever the result, so a caller that needs the old values after a
// failure must keep a copy.
bool Matrix3x3f::Invert()
{
    Matrix4x4f wide(*this);
    const bool inverted = wide.InvertFull(wide);
    *this = Matrix3x3f(wide);
    return inverted;
}

// Gives the matrix that carries normals under non-uniform scale: diagonal (2, 1, 1) becomes (0.5,
// 1, 1).
bool Matrix3x3f::InvertTranspose()
{
    const bool inverted = Invert();
    Transpose();
    return inverted;
}

// Exact comparison: 0 equals -0, and a matrix holding a NaN is not equal even to itself.
bool Matrix3x3f::operator==(const Matrix3x3f& other) const
{
    for (int i = 0; i < 9; ++i)
        if (m_Data[i] != other.m_Data[i])
            return false;
    return true;
}
} // namespace morix
