#pragma once
// 3x3 float matrix, column-major: element (row r, column c) is at index c*3 + r, and
// vectors are columns multiplied on the right (M*v). A plain value copied by value, safe on
// any thread. Not serialized.

#include "Foundation/Math/Vector3.h"

namespace morix
{
class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9] = {};

    constexpr Matrix3x3f() = default;
    // Elements given row by row, as they read on paper.
    constexpr Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
        : m_Data{m00, m10, m20, m01, m11, m21, m02, m12, m22}
    {
    }
    // The upper-left 3x3 of a 4x4 matrix.
    explicit Matrix3x3f(const Matrix4x4f& other);

    static Matrix3x3f FromColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2);
    static Matrix3x3f FromRows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2);
    static Matrix3x3f FromScale(const Vector3f& scale);
    static Matrix3x3f Identity();

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator()(int row, int column) { return m_Data[column * 3 + row]; }
    const float& operator()(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int column) const { return Vector3f(m_Data + column * 3); }
    // clang-format off
    void SetColumn(int column, const Vector3f& v) { m_Data[column * 3] = v.x; m_Data[column * 3 + 1] = v.y; m_Data[column * 3 + 2] = v.z; }
    // clang-format on
    Vector3f GetRow(int row) const { return Vector3f(m_Data[row], m_Data[3 + row], m_Data[6 + row]); }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    // Rodrigues' formula; the axis must be of unit length.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angleRadians);

    // Column c multiplied by component c of the scale.
    Matrix3x3f& Scale(const Vector3f& scale);
    Matrix3x3f& operator*=(float s);
    // this = this * other.
    Matrix3x3f& operator*=(const Matrix3x3f& other);
    // this = this * (upper 3x3 of other).
    Matrix3x3f& operator*=(const Matrix4x4f& other);

    float GetDeterminant() const;
    Matrix3x3f& Transpose();
    // Every element within the threshold of the identity's (inclusive).
    bool IsIdentity(float threshold = 1e-5f) const;
    // Through the general 4x4 inverse; on a singular matrix this becomes all zeros and false
    // is answered.
    bool Invert();
    // Stores the transpose of the inverse; zeros and false on a singular matrix.
    bool InvertTranspose();
    // The inverse, or for a nearly singular matrix the pseudo-inverse, never infinite: the
    // columns are first scaled to a mean squared length near 1 (a mean below 1e-30 gives zeros);
    // a scaled determinant above 1e-6 in magnitude inverts through the adjugate, anything else
    // through a branch-free singular value decomposition (Jacobi eigenanalysis of MᵀM by
    // approximate Givens rotations accumulated in a quaternion, five sweeps; columns sorted by
    // length; Givens QR), whose singular values below 1e-6 in magnitude count as 0.
    Matrix3x3f& InvertRobust();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z, m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
    // Transposed matrix times v (the inverse rotation for a rotation matrix).
    Vector3f InverseMultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z, m_Data[3] * v.x + m_Data[4] * v.y + m_Data[5] * v.z,
                        m_Data[6] * v.x + m_Data[7] * v.y + m_Data[8] * v.z);
    }

    bool operator==(const Matrix3x3f& other) const;
    bool operator!=(const Matrix3x3f& other) const { return !(*this == other); }

    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};

inline constexpr Matrix3x3f Matrix3x3f::identity = Matrix3x3f(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Matrix3x3f Matrix3x3f::zero = Matrix3x3f();

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);
inline Vector3f operator*(const Matrix3x3f& m, const Vector3f& v) { return m.MultiplyVector3(v); }
} // namespace morix
