#pragma once
// 4x4 float matrix, column-major: element (row r, column c) is at index c*4 + r, columns are
// contiguous and column 3 (indices 12, 13, 14) is the translation. Vectors are columns
// multiplied on the right (M*v), so A*B applies B first. Projections follow OpenGL: view
// space looks down -z and clip depth runs -w..w. A plain value copied by value, safe on any
// thread.
//
// Serialized as "e00".."e33", the digits being row and column, in row-major file order:
// "e01" is element 4. Memory order and file order therefore differ.

#include <xmmintrin.h>

#include <cstddef>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
// View-space extents that a projection maps to the clip box.
struct FrustumPlanes
{
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float zNear = 0.0f;
    float zFar = 0.0f;
};

enum TransformScaleType : int
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
};

class Matrix4x4f
{
public:
    static constexpr const char* kTypeName = "Matrix4x4f";

    float m_Data[16] = {};

    constexpr Matrix4x4f() = default;
    // Elements given row by row, as they read on paper.
    constexpr Matrix4x4f(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20, float m21,
                         float m22, float m23, float m30, float m31, float m32, float m33)
        : m_Data{m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33}
    {
    }
    // Sixteen floats in memory (column-major) order.
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& other) { FromMatrix3x3(other); }

    static Matrix4x4f Identity();

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator()(int row, int column) { return m_Data[column * 4 + row]; }
    const float& operator()(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector4f GetColumn(int column) const { return Vector4f(m_Data + column * 4); }
    void SetColumn(int column, const Vector4f& v);
    Vector4f GetRow(int row) const { return Vector4f(m_Data[row], m_Data[4 + row], m_Data[8 + row], m_Data[12 + row]); }
    void SetRow(int row, const Vector4f& v);
    Vector3f GetAxisX() const { return Vector3f(m_Data + 0); }
    Vector3f GetAxisY() const { return Vector3f(m_Data + 4); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data + 8); }
    Vector3f GetPosition() const { return Vector3f(m_Data + 12); }
    // clang-format off
    void SetPosition(const Vector3f& position) { m_Data[12] = position.x; m_Data[13] = position.y; m_Data[14] = position.z; }
    // clang-format on

    // Construction: each overwrites all sixteen elements.
    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& other);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndBasis(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& scale);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    // In-place edits.
    Matrix4x4f& Scale(const Vector3f& scale);
    Matrix4x4f& Translate(const Vector3f& translation);
    Matrix4x4f& Transpose();

    // Projections (all other elements 0). Degenerate ranges (near == far, left == right) are
    // not guarded and give infinities or NaN.
    Matrix4x4f& SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);

    // this = this * other.
    Matrix4x4f& operator*=(const Matrix4x4f& other);

    // Gauss-Jordan with partial pivoting; a singular matrix zeroes out and answers false.
    // out may be this matrix.
    bool InvertFull(Matrix4x4f& out) const;
    // Reads only the upper 3x3 and the translation; det^2 < 1e-25 zeroes out and answers
    // false. out may be this matrix.
    bool InvertAffine(Matrix4x4f& out) const;

    bool IsIdentity(float threshold = 1e-5f) const;
    bool CompareApproximately(const Matrix4x4f& other, float tolerance = 1e-5f) const;
    float GetDeterminant() const;
    TransformScaleType ClassifyScale(float epsilon = 1e-5f) const;
    Vector3f GetLossyScale() const;
    bool IsValidTRS() const;
    // The rotation of the upper 3x3, with scale, shear and reflection removed.
    Quaternionf GetRotation() const;
    void AdjustDepthRange(float zNear, float zFar);
    // Inverse of the projection builders; unguarded (Inf/NaN for degenerate matrices).
    FrustumPlanes DecomposeProjection() const;

    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z, m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return Vector4f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12] * v.w,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13] * v.w,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14] * v.w,
                        m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15] * v.w);
    }
    // Full projective transform of a point: M*(v, 1) divided by its w. Answers false (and
    // the undivided x, y, z) when w is 0.
    bool PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const;

    bool operator==(const Matrix4x4f& other) const;
    bool operator!=(const Matrix4x4f& other) const { return !(*this == other); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                   "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m_Data[column * 4 + row], kNames[row * 4 + column]);
    }

    // The one shared identity matrix.
    static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity =
    Matrix4x4f(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);

// Each result column is a linear combination of a's columns weighted by b's column; inline
// because transform hierarchies and skinning call it in their inner loops. out may alias a
// or b.
inline void MultiplyMatrices4x4Columns(const float* a, const float* b, float* out)
{
    const __m128 a0 = _mm_loadu_ps(a + 0);
    const __m128 a1 = _mm_loadu_ps(a + 4);
    const __m128 a2 = _mm_loadu_ps(a + 8);
    const __m128 a3 = _mm_loadu_ps(a + 12);
    __m128 result[4];
    for (int column = 0; column < 4; ++column)
    {
        const __m128 bc = _mm_loadu_ps(b + column * 4);
        __m128 sum = _mm_mul_ps(a0, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(0, 0, 0, 0)));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(1, 1, 1, 1))));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(2, 2, 2, 2))));
        sum = _mm_add_ps(sum, _mm_mul_ps(a3, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(3, 3, 3, 3))));
        result[column] = sum;
    }
    for (int column = 0; column < 4; ++column)
        _mm_storeu_ps(out + column * 4, result[column]);
}

// a x L for the affine L whose first three rows of its columns are columns[0..3] (the fourth
// row 0, 0, 0, 1); L is never stored, so the product does not wait on its stores. out may
// alias a.
inline void MultiplyMatrixByAffineColumns(const float* a, const float (&columns)[4][3], float* out)
{
    const __m128 a0 = _mm_loadu_ps(a + 0);
    const __m128 a1 = _mm_loadu_ps(a + 4);
    const __m128 a2 = _mm_loadu_ps(a + 8);
    const __m128 a3 = _mm_loadu_ps(a + 12);
    __m128 result[4];
    for (int column = 0; column < 4; ++column)
    {
        __m128 sum = _mm_mul_ps(a0, _mm_set1_ps(columns[column][0]));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_set1_ps(columns[column][1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_set1_ps(columns[column][2])));
        result[column] = sum;
    }
    result[3] = _mm_add_ps(result[3], a3);
    for (int column = 0; column < 4; ++column)
        _mm_storeu_ps(out + column * 4, result[column]);
}

inline Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4Columns(a.m_Data, b.m_Data, out.m_Data);
    return out;
}
inline Vector4f operator*(const Matrix4x4f& m, const Vector4f& v) { return m.MultiplyVector4(v); }

// out = a*b with both taken as affine (bottom rows ignored); out's bottom row is 0, 0, 0, 1.
// out may alias a or b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// Array products on raw column-major 4x4 matrices. Destinations must not alias sources.
void TransposeMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination);
// Element by element: destination(r, c) = sum over k of a(r, k) * b(k, c).
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& destination);
// out[i] = a[i] * b[i] for i < count.
void MultiplyMatrixArray(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// out[i] = base * a[i] * b[i] for i < count.
void MultiplyMatrixArrayWithBase(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);

// out[i] = M3x3 * in[i]; in-place use is allowed. The strided forms step input and output by
// their own byte strides (interleaved vertex data).
void TransformPoints3x3(const Matrix4x4f& matrix, const Vector3f* in, Vector3f* out, int count);
void TransformPoints3x3(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
// out[i] = xyz of M * (in[i], 1), no division by w; in-place use is allowed.
void TransformPoints3x4(const Matrix4x4f& matrix, const Vector3f* in, Vector3f* out, int count);
void TransformPoints3x4(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
} // namespace morix
