#include "Foundation/Math/PolarDecomposition.h"

#include <xmmintrin.h>

#include <cmath>
#include <utility>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"

namespace morix
{
namespace
{
constexpr float kGamma = 5.8284273f; // 3 + 2*sqrt(2)
constexpr float kCosPiOver8 = 0.9238795f;
constexpr float kSinPiOver8 = 0.3826834f;
constexpr int kJacobiSweeps = 5;
constexpr float kGivensSkipNorm = 1e-15f;

inline float ReciprocalSqrtEstimate(float value)
{
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(value)));
    return estimate * (1.5f - 0.5f * value * estimate * estimate);
}

// Symmetric 3x3 stored as its lower triangle.
struct Symmetric3x3
{
    float s11, s21, s22, s31, s32, s33;
};

// Half-angle (cos, sin) of an approximate Jacobi rotation that reduces s21; the fixed
// pi/8 rotation is taken where the approximation would be poor.
inline void ApproximateGivens(float a11, float a12, float a22, float& ch, float& sh)
{
    ch = 2.0f * (a11 - a22);
    sh = a12;
    const bool useApproximation = kGamma * sh * sh < ch * ch;
    const float w = ReciprocalSqrtEstimate(ch * ch + sh * sh);
    ch = useApproximation ? w * ch : kCosPiOver8;
    sh = useApproximation ? w * sh : kSinPiOver8;
}

// One conjugation of S in its (1, 2) plane, then a cyclic relabelling so that the next call
// works on the next pair; the rotation is accumulated into q (x, y, z, w).
inline void JacobiConjugation(int x, int y, int z, Symmetric3x3& s, float q[4])
{
    float ch, sh;
    ApproximateGivens(s.s11, s.s21, s.s22, ch, sh);
    const float scale = ch * ch + sh * sh;
    const float a = (ch * ch - sh * sh) / scale;
    const float b = (2.0f * sh * ch) / scale;

    const Symmetric3x3 t = s;
    s.s11 = a * (a * t.s11 + b * t.s21) + b * (a * t.s21 + b * t.s22);
    s.s21 = a * (-b * t.s11 + a * t.s21) + b * (-b * t.s21 + a * t.s22);
    s.s22 = -b * (-b * t.s11 + a * t.s21) + a * (-b * t.s21 + a * t.s22);
    s.s31 = a * t.s31 + b * t.s32;
    s.s32 = -b * t.s31 + a * t.s32;
    s.s33 = t.s33;

    float tmp[3] = {q[0] * sh, q[1] * sh, q[2] * sh};
    sh *= q[3];
    q[0] *= ch;
    q[1] *= ch;
    q[2] *= ch;
    q[3] *= ch;
    q[z] += sh;
    q[3] -= tmp[z];
    q[x] += tmp[y];
    q[y] -= tmp[x];

    const Symmetric3x3 r = s;
    s.s11 = r.s22;
    s.s21 = r.s32;
    s.s22 = r.s33;
    s.s31 = r.s21;
    s.s32 = r.s31;
    s.s33 = r.s11;
}

// Swaps columns i and j, negating one, so that a rotation stays a rotation.
inline void NegateSwapColumns(Matrix3x3f& m, int i, int j)
{
    for (int row = 0; row < 3; ++row)
    {
        const float negated = -m(row, i);
        m(row, i) = m(row, j);
        m(row, j) = negated;
    }
}

// Givens rotation (in rows p and q) that zeroes b(q, column), as cosine and sine of the
// full angle. Skipped (identity) when the pair is too small to define a direction.
inline void QRGivens(float a1, float a2, float& c, float& s)
{
    const float rho = std::sqrt(a1 * a1 + a2 * a2);
    if (rho <= kGivensSkipNorm)
    {
        c = 1.0f;
        s = 0.0f;
        return;
    }
    // Half-angle form, stable for either sign of a1.
    float sh = a2;
    float ch = std::fabs(a1) + rho;
    if (a1 < 0.0f)
        std::swap(sh, ch);
    const float w = 1.0f / std::sqrt(ch * ch + sh * sh);
    ch *= w;
    sh *= w;
    c = 1.0f - 2.0f * sh * sh;
    s = 2.0f * ch * sh;
}

// rows p and q of b become G * (rows p, q); u accumulates u * G^T.
inline void ApplyGivens(Matrix3x3f& b, Matrix3x3f& u, int p, int q, float c, float s)
{
    for (int column = 0; column < 3; ++column)
    {
        const float bp = b(p, column);
        const float bq = b(q, column);
        b(p, column) = c * bp + s * bq;
        b(q, column) = -s * bp + c * bq;
    }
    for (int row = 0; row < 3; ++row)
    {
        const float up = u(row, p);
        const float uq = u(row, q);
        u(row, p) = c * up + s * uq;
        u(row, q) = -s * up + c * uq;
    }
}
} // namespace

void SingularValueDecomposition3x3(const Matrix3x3f& a, Matrix3x3f& u, Vector3f& singularValues, Matrix3x3f& v)
{
    // Eigen-analysis of A^T A.
    Matrix3x3f ata = a;
    ata.Transpose();
    ata = ata * a;
    Symmetric3x3 s = {ata(0, 0), ata(1, 0), ata(1, 1), ata(2, 0), ata(2, 1), ata(2, 2)};
    float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int sweep = 0; sweep < kJacobiSweeps; ++sweep)
    {
        JacobiConjugation(0, 1, 2, s, q);
        JacobiConjugation(1, 2, 0, s, q);
        JacobiConjugation(2, 0, 1, s, q);
    }
    v = QuaternionToMatrix3x3(Normalize(Quaternionf(q[0], q[1], q[2], q[3])));

    // B = A V with columns sorted by decreasing length.
    Matrix3x3f b = a * v;
    float rho[3] = {SqrMagnitude(b.GetColumn(0)), SqrMagnitude(b.GetColumn(1)), SqrMagnitude(b.GetColumn(2))};
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : pairs)
    {
        if (rho[pair[0]] < rho[pair[1]])
        {
            NegateSwapColumns(b, pair[0], pair[1]);
            NegateSwapColumns(v, pair[0], pair[1]);
            std::swap(rho[pair[0]], rho[pair[1]]);
        }
    }

    // B = U R by three Givens rotations; R is then diagonal up to rounding.
    u.SetIdentity();
    float c, sn;
    QRGivens(b(0, 0), b(1, 0), c, sn);
    ApplyGivens(b, u, 0, 1, c, sn);
    QRGivens(b(0, 0), b(2, 0), c, sn);
    ApplyGivens(b, u, 0, 2, c, sn);
    QRGivens(b(1, 1), b(2, 1), c, sn);
    ApplyGivens(b, u, 1, 2, c, sn);
    singularValues = Vector3f(b(0, 0), b(1, 1), b(2, 2));
}

Matrix3x3f PolarDecompositionRotation(const Matrix3x3f& a)
{
    Matrix3x3f u, v;
    Vector3f singularValues;
    SingularValueDecomposition3x3(a, u, singularValues, v);
    v.Transpose();
    return u * v;
}
} // namespace morix
