#include "Foundation/Math/Matrix3x3.h"

#include <cmath>
#include <utility>

#include "Foundation/Math/Matrix4x4.h"

namespace morix
{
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

bool Matrix3x3f::Invert()
{
    Matrix4x4f wide(*this);
    const bool inverted = wide.InvertFull(wide);
    *this = Matrix3x3f(wide);
    return inverted;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool inverted = Invert();
    Transpose();
    return inverted;
}

bool Matrix3x3f::operator==(const Matrix3x3f& other) const
{
    for (int i = 0; i < 9; ++i)
        if (m_Data[i] != other.m_Data[i])
            return false;
    return true;
}
} // namespace morix

namespace morix
{
namespace
{
constexpr float kRobustGivensGamma = 5.8284273f;     // 3 + 2 sqrt(2)
constexpr float kRobustGivensCosEighth = 0.9238795f; // cos(pi / 8)
constexpr float kRobustGivensSinEighth = 0.3826834f; // sin(pi / 8)
constexpr float kRobustQRThreshold = 1e-15f;
constexpr float kRobustSmallSingularValue = 1e-6f;

float RobustReciprocalSqrt(float value) { return 1.0f / std::sqrt(value); }

// The half-angle (cos, sin) of the rotation that nearly zeroes a12 of the symmetric 2x2
// [a11 a12; a12 a22]; where the exact angle would exceed pi / 4 the fixed pi / 8 turn is taken.
void RobustApproximateGivensQuaternion(float a11, float a12, float a22, float& ch, float& sh)
{
    ch = 2.0f * (a11 - a22);
    sh = a12;
    const bool useExact = kRobustGivensGamma * sh * sh < ch * ch;
    const float w = RobustReciprocalSqrt(ch * ch + sh * sh);
    ch = useExact ? w * ch : kRobustGivensCosEighth;
    sh = useExact ? w * sh : kRobustGivensSinEighth;
}

struct RobustSymmetric3
{
    float s11, s21, s22, s31, s32, s33;
};

// One Jacobi conjugation of the (1, 2) pair, then the entries turned so that the next call works
// on the next pair; the rotation accumulates in q (x, y, z, w) about axis z of the cycle.
void RobustJacobiConjugation(int x, int y, int z, RobustSymmetric3& s, float q[4])
{
    float ch;
    float sh;
    RobustApproximateGivensQuaternion(s.s11, s.s21, s.s22, ch, sh);
    const float scale = ch * ch + sh * sh;
    const float a = (ch * ch - sh * sh) / scale;
    const float b = (2.0f * sh * ch) / scale;
    const RobustSymmetric3 t = s;
    s.s11 = a * (a * t.s11 + b * t.s21) + b * (a * t.s21 + b * t.s22);
    s.s21 = a * (-b * t.s11 + a * t.s21) + b * (-b * t.s21 + a * t.s22);
    s.s22 = -b * (-b * t.s11 + a * t.s21) + a * (-b * t.s21 + a * t.s22);
    s.s31 = a * t.s31 + b * t.s32;
    s.s32 = -b * t.s31 + a * t.s32;
    s.s33 = t.s33;

    const float tmp[3] = {q[0] * sh, q[1] * sh, q[2] * sh};
    sh *= q[3];
    q[0] *= ch;
    q[1] *= ch;
    q[2] *= ch;
    q[3] *= ch;
    q[z] += sh;
    q[3] -= tmp[z];
    q[x] += tmp[y];
    q[y] -= tmp[x];

    const RobustSymmetric3 turned{s.s22, s.s32, s.s33, s.s21, s.s31, s.s11};
    s = turned;
}

Matrix3x3f RobustQuaternionMatrix(const float q[4])
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    return Matrix3x3f(1.0f - 2.0f * (yy + zz), 2.0f * (xy - wz), 2.0f * (xz + wy), 2.0f * (xy + wz), 1.0f - 2.0f * (xx + zz),
                      2.0f * (yz - wx), 2.0f * (xz - wy), 2.0f * (yz + wx), 1.0f - 2.0f * (xx + yy));
}

// (cos, sin) of the full angle of the rotation that zeroes a2 against a1.
void RobustQRGivens(float a1, float a2, float& c, float& s)
{
    const float rho = std::sqrt(a1 * a1 + a2 * a2);
    float sh = rho > kRobustQRThreshold ? a2 : 0.0f;
    float ch = std::fabs(a1) + std::fmax(rho, kRobustQRThreshold);
    if (a1 < 0.0f)
        std::swap(sh, ch);
    const float w = RobustReciprocalSqrt(ch * ch + sh * sh);
    ch *= w;
    sh *= w;
    c = 1.0f - 2.0f * sh * sh;
    s = 2.0f * ch * sh;
}

// Rows i and j of m turned by (c, s): row i = c row i + s row j, row j = -s row i + c row j; and
// the same turn taken into q's columns, so that q m stays what it was.
void RobustRotateRows(Matrix3x3f& m, Matrix3x3f& q, int i, int j, float c, float s)
{
    for (int column = 0; column < 3; ++column)
    {
        const float a = m.Get(i, column);
        const float b = m.Get(j, column);
        m.Get(i, column) = c * a + s * b;
        m.Get(j, column) = -s * a + c * b;
    }
    for (int row = 0; row < 3; ++row)
    {
        const float a = q.Get(row, i);
        const float b = q.Get(row, j);
        q.Get(row, i) = c * a + s * b;
        q.Get(row, j) = -s * a + c * b;
    }
}

float RobustSquaredColumn(const Matrix3x3f& m, int column)
{
    const Vector3f c = m.GetColumn(column);
    return c.x * c.x + c.y * c.y + c.z * c.z;
}

// When swap is set, column a takes column b and column b the negated column a (the determinant
// keeps its sign).
void RobustSwapColumnsNegated(bool swap, Matrix3x3f& m, int a, int b)
{
    if (!swap)
        return;
    const Vector3f first = m.GetColumn(a);
    m.SetColumn(a, m.GetColumn(b));
    m.SetColumn(b, Vector3f(-first.x, -first.y, -first.z));
}

Matrix3x3f RobustPseudoInverse(const Matrix3x3f& m)
{
    RobustSymmetric3 s;
    // MᵀM.
    const Vector3f c0 = m.GetColumn(0), c1 = m.GetColumn(1), c2 = m.GetColumn(2);
    s.s11 = Dot(c0, c0);
    s.s21 = Dot(c1, c0);
    s.s22 = Dot(c1, c1);
    s.s31 = Dot(c2, c0);
    s.s32 = Dot(c2, c1);
    s.s33 = Dot(c2, c2);
    float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int sweep = 0; sweep < 5; ++sweep)
    {
        RobustJacobiConjugation(0, 1, 2, s, q);
        RobustJacobiConjugation(1, 2, 0, s, q);
        RobustJacobiConjugation(2, 0, 1, s, q);
    }
    Matrix3x3f v = RobustQuaternionMatrix(q);
    Matrix3x3f b = m;
    b *= v;

    // Columns by decreasing length.
    float rho1 = RobustSquaredColumn(b, 0), rho2 = RobustSquaredColumn(b, 1), rho3 = RobustSquaredColumn(b, 2);
    bool swap = rho1 < rho2;
    RobustSwapColumnsNegated(swap, b, 0, 1);
    RobustSwapColumnsNegated(swap, v, 0, 1);
    if (swap)
        std::swap(rho1, rho2);
    swap = rho1 < rho3;
    RobustSwapColumnsNegated(swap, b, 0, 2);
    RobustSwapColumnsNegated(swap, v, 0, 2);
    if (swap)
        std::swap(rho1, rho3);
    swap = rho2 < rho3;
    RobustSwapColumnsNegated(swap, b, 1, 2);
    RobustSwapColumnsNegated(swap, v, 1, 2);

    // B = U R with R (nearly) diagonal: Givens QR, U accumulated from the identity.
    Matrix3x3f u = Matrix3x3f::Identity();
    float c;
    float sn;
    RobustQRGivens(b.Get(0, 0), b.Get(1, 0), c, sn);
    RobustRotateRows(b, u, 0, 1, c, sn);
    RobustQRGivens(b.Get(0, 0), b.Get(2, 0), c, sn);
    RobustRotateRows(b, u, 0, 2, c, sn);
    RobustQRGivens(b.Get(1, 1), b.Get(2, 1), c, sn);
    RobustRotateRows(b, u, 1, 2, c, sn);

    // M = U diag(sigma) Vᵀ, so the pseudo-inverse is V diag(1 / sigma) Uᵀ.
    Matrix3x3f out;
    out.SetZero();
    for (int k = 0; k < 3; ++k)
    {
        const float sigma = b.Get(k, k);
        if (!(std::fabs(sigma) >= kRobustSmallSingularValue))
            continue;
        const float inverse = 1.0f / sigma;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                out.Get(row, column) += v.Get(row, k) * inverse * u.Get(column, k);
    }
    return out;
}
} // namespace

Matrix3x3f& Matrix3x3f::InvertRobust()
{
    const Vector3f c0 = GetColumn(0), c1 = GetColumn(1), c2 = GetColumn(2);
    const float q = (Dot(c0, c0) + Dot(c1, c1) + Dot(c2, c2)) * 0.333333f;
    if (!(q >= 1e-30f))
        return SetZero();
    // A rough scale (the estimate's error cancels: the result is scaled by it again).
    const float k = RobustReciprocalSqrt(q) * 1.0002443f;
    Matrix3x3f scaled = *this;
    scaled *= k;
    const Vector3f s0 = scaled.GetColumn(0), s1 = scaled.GetColumn(1), s2 = scaled.GetColumn(2);
    const Vector3f r0 = Cross(s1, s2), r1 = Cross(s2, s0), r2 = Cross(s0, s1);
    const float determinant = Dot(s0, r0);
    Matrix3x3f inverse;
    if (std::fabs(determinant) > 1e-6f)
    {
        const float reciprocal = 1.0f / determinant;
        inverse = Matrix3x3f::FromRows(r0 * reciprocal, r1 * reciprocal, r2 * reciprocal);
    }
    else
        inverse = RobustPseudoInverse(scaled);
    inverse *= k;
    *this = inverse;
    return *this;
}
} // namespace morix
