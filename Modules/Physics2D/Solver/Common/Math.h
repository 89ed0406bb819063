/*
 * Provides the vectors, matrices, rotations, transforms, sweeps and boxes the solver computes
 * with, and the free functions that combine them. Matrices are stored by column; angles are in
 * radians, counter-clockwise positive. b2Mul applies a matrix, rotation or transform; b2MulT
 * applies the transpose of a b2Mat22 and the inverse of a rotation or transform. A sweep yields a
 * transform at a chosen fraction through GetTransform, while Advance moves its start forward.
 * Default constructors leave values uninitialised, so they must be set before they are read.
 */
#pragma once
// The solver's small math types, all single precision.

#include <cmath>
#include <cstdint>

#include "Modules/Physics2D/Solver/Common/Settings.h"

namespace morix
{
inline bool b2IsValid(float x) { return std::isfinite(x); }

inline float b2Sqrt(float x) { return std::sqrt(x); }

inline float b2Atan2(float y, float x) { return std::atan2(y, x); }

struct b2Vec2
{
    b2Vec2() = default;
    b2Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}

    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
    }
    void Set(float xIn, float yIn)
    {
        x = xIn;
        y = yIn;
    }
    b2Vec2 operator-() const { return b2Vec2(-x, -y); }
    // Index 0 is x and 1 is y. This relies on the two floats being adjacent, so y must stay
    // declared right after x.
    float operator()(int32_t i) const { return (&x)[i]; }
    float& operator()(int32_t i) { return (&x)[i]; }
    void operator+=(const b2Vec2& v)
    {
        x += v.x;
        y += v.y;
    }
    void operator-=(const b2Vec2& v)
    {
        x -= v.x;
        y -= v.y;
    }
    void operator*=(float a)
    {
        x *= a;
        y *= a;
    }
    float Length() const { return b2Sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }
    // Divides by the length and returns it; a vector shorter than epsilon is left as is and 0 returned.
    float Normalize()
    {
        const float length = Length();
        if (length < b2_epsilon)
            return 0.0f;
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        return length;
    }
    bool IsValid() const { return b2IsValid(x) && b2IsValid(y); }
    // The vector turned a quarter counter-clockwise.
    b2Vec2 Skew() const { return b2Vec2(-y, x); }

    float x;
    float y;
};

struct b2Vec3
{
    b2Vec3() = default;
    b2Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}

    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
        z = 0.0f;
    }
    void Set(float xIn, float yIn, float zIn)
    {
        x = xIn;
        y = yIn;
        z = zIn;
    }
    b2Vec3 operator-() const { return b2Vec3(-x, -y, -z); }
    void operator+=(const b2Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
    }
    void operator-=(const b2Vec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
    }
    void operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
    }

    float x;
    float y;
    float z;
};

// Columns ex, ey.
struct b2Mat22
{
    b2Mat22() = default;
    b2Mat22(const b2Vec2& c1, const b2Vec2& c2) : ex(c1), ey(c2) {}
    // Arguments come row by row but are stored by column: (1, 2, 3, 4) gives ex = (1, 3) and ey =
    // (2, 4).
    b2Mat22(float a11, float a12, float a21, float a22) : ex(a11, a21), ey(a12, a22) {}

    void Set(const b2Vec2& c1, const b2Vec2& c2)
    {
        ex = c1;
        ey = c2;
    }
    void SetIdentity()
    {
        ex.Set(1.0f, 0.0f);
        ey.Set(0.0f, 1.0f);
    }
    void SetZero()
    {
        ex.SetZero();
        ey.SetZero();
    }
    // A zero determinant gives the zero matrix.
    b2Mat22 GetInverse() const
    {
        const float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
        float det = a * d - b * c;
        if (det != 0.0f)
            det = 1.0f / det;
        b2Mat22 inverse;
        inverse.ex.x = det * d;
        inverse.ey.x = -det * b;
        inverse.ex.y = -det * c;
        inverse.ey.y = det * a;
        return inverse;
    }
    // Solves A·x = b; a zero determinant gives the zero vector.
    b2Vec2 Solve(const b2Vec2& b) const
    {
        const float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
        float det = a11 * a22 - a12 * a21;
        if (det != 0.0f)
            det = 1.0f / det;
        return b2Vec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
    }

    b2Vec2 ex;
    b2Vec2 ey;
};

// Columns ex, ey, ez.
struct b2Mat33
{
    b2Mat33() = default;
    b2Mat33(const b2Vec3& c1, const b2Vec3& c2, const b2Vec3& c3) : ex(c1), ey(c2), ez(c3) {}

    void SetZero()
    {
        ex.SetZero();
        ey.SetZero();
        ez.SetZero();
    }
    // A zero determinant gives zeros, never a division by it.
    b2Vec3 Solve33(const b2Vec3& b) const;
    b2Vec2 Solve22(const b2Vec2& b) const;
    void GetInverse22(b2Mat33* M) const;
    void GetSymInverse33(b2Mat33* M) const;

    b2Vec3 ex;
    b2Vec3 ey;
    b2Vec3 ez;
};

// A rotation kept as sine and cosine, so turning a vector needs no trigonometric call. The squares
// of s and c must sum to 1, or b2Mul scales the vector as well as turning it.
struct b2Rot
{
    b2Rot() = default;
    explicit b2Rot(float angle) : s(std::sin(angle)), c(std::cos(angle)) {}

    void Set(float angle)
    {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    void SetIdentity()
    {
        s = 0.0f;
        c = 1.0f;
    }
    // The result lies between -pi and pi, so whole turns passed to Set are lost; b2Sweep keeps
    // plain angles instead.
    float GetAngle() const { return b2Atan2(s, c); }
    b2Vec2 GetXAxis() const { return b2Vec2(c, s); }
    b2Vec2 GetYAxis() const { return b2Vec2(-s, c); }

    float s;
    float c;
};

// Maps local coordinates outwards: a point is first rotated by q, then shifted by p.
struct b2Transform
{
    b2Transform() = default;
    b2Transform(const b2Vec2& position, const b2Rot& rotation) : p(position), q(rotation) {}

    void SetIdentity()
    {
        p.SetZero();
        q.SetIdentity();
    }
    void Set(const b2Vec2& position, float angle)
    {
        p = position;
        q.Set(angle);
    }

    b2Vec2 p;
    b2Rot q;
};

// The motion of a body over one step.
struct b2Sweep
{
    // beta = 0 gives the pose at c0 and a0, beta = 1 the pose at c and a.
    void GetTransform(b2Transform* xf, float beta) const;
    void Advance(float alpha);
    // Brings a0 into [0, 2·pi), shifting a by the same whole turns.
    void Normalize();

    // The centre of mass in the body's own coordinates; c0 and c are where that point is at the
    // start and end of the motion.
    b2Vec2 localCenter;
    b2Vec2 c0, c;
    float a0, a;
    // The step fraction at which c0 and a0 hold. It must be below 1 when Advance is called, which
    // divides by 1 - alpha0.
    float alpha0;
};

extern const b2Vec2 b2Vec2_zero;

// Hits beyond p1 + maxFraction·(p2 − p1) are not reported.
struct b2RayCastInput
{
    b2Vec2 p1, p2;
    float maxFraction;
};

struct b2RayCastOutput
{
    // The box test sets this to a unit vector along one axis, pointing out of the face the ray
    // enters.
    b2Vec2 normal;
    // The hit point is p1 + fraction·(p2 − p1).
    float fraction;
};

struct b2AABB
{
    bool IsValid() const
    {
        const b2Vec2 d(upperBound.x - lowerBound.x, upperBound.y - lowerBound.y);
        // A NaN bound fails too, because comparisons with NaN are false; the two IsValid calls
        // also reject infinite bounds.
        return d.x >= 0.0f && d.y >= 0.0f && lowerBound.IsValid() && upperBound.IsValid();
    }
    b2Vec2 GetCenter() const { return b2Vec2(0.5f * (lowerBound.x + upperBound.x), 0.5f * (lowerBound.y + upperBound.y)); }
    b2Vec2 GetExtents() const { return b2Vec2(0.5f * (upperBound.x - lowerBound.x), 0.5f * (upperBound.y - lowerBound.y)); }
    float GetPerimeter() const { return 2.0f * ((upperBound.x - lowerBound.x) + (upperBound.y - lowerBound.y)); }
    // Grows this box until it encloses aabb as well; the two-box form discards the current bounds
    // and stores the union.
    void Combine(const b2AABB& aabb);
    void Combine(const b2AABB& aabb1, const b2AABB& aabb2);
    // Slab clip of the ray; a ray that starts inside reports no hit (its entry fraction is
    // negative).
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input) const;
    // Shared edges count as contained, so a box contains itself.
    bool Contains(const b2AABB& aabb) const
    {
        return lowerBound.x <= aabb.lowerBound.x && lowerBound.y <= aabb.lowerBound.y && aabb.upperBound.x <= upperBound.x &&
               aabb.upperBound.y <= upperBound.y;
    }

    b2Vec2 lowerBound;
    b2Vec2 upperBound;
};

// Touching boxes overlap.
inline bool b2TestOverlap(const b2AABB& a, const b2AABB& b)
{
    // A positive gap on one axis is enough to separate the boxes. The x ranges [0, 1] and [1, 2]
    // have a gap of 0 and so do not separate them.
    if (b.lowerBound.x - a.upperBound.x > 0.0f || b.lowerBound.y - a.upperBound.y > 0.0f)
        return false;
    if (a.lowerBound.x - b.upperBound.x > 0.0f || a.lowerBound.y - b.upperBound.y > 0.0f)
        return false;
    return true;
}

inline float b2Dot(const b2Vec2& a, const b2Vec2& b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies counter-clockwise of a, negative when clockwise, and zero when they are
// parallel.
inline float b2Cross(const b2Vec2& a, const b2Vec2& b) { return a.x * b.y - a.y * b.x; }
// The scalar stands for a vector along z, so argument order decides the direction: with s = 1, (1,
// 0) becomes (0, -1) here and (0, 1) in the next overload.
inline b2Vec2 b2Cross(const b2Vec2& a, float s) { return b2Vec2(s * a.y, -s * a.x); }
inline b2Vec2 b2Cross(float s, const b2Vec2& a) { return b2Vec2(-s * a.y, s * a.x); }
inline b2Vec2 b2Mul(const b2Mat22& A, const b2Vec2& v) { return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y); }
inline b2Vec2 b2MulT(const b2Mat22& A, const b2Vec2& v) { return b2Vec2(b2Dot(v, A.ex), b2Dot(v, A.ey)); }
inline b2Vec2 operator+(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(a.x + b.x, a.y + b.y); }
inline b2Vec2 operator-(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(a.x - b.x, a.y - b.y); }
inline b2Vec2 operator*(float s, const b2Vec2& a) { return b2Vec2(s * a.x, s * a.y); }
// Compares exactly, with no tolerance; a vector with a NaN component is not even equal to itself.
inline bool operator==(const b2Vec2& a, const b2Vec2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const b2Vec2& a, const b2Vec2& b) { return a.x != b.x || a.y != b.y; }
inline float b2Distance(const b2Vec2& a, const b2Vec2& b) { return (a - b).Length(); }
// Skips the square root, which is enough for comparing against a squared limit.
inline float b2DistanceSquared(const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 c = a - b;
    return b2Dot(c, c);
}
inline b2Vec3 operator*(float s, const b2Vec3& a) { return b2Vec3(s * a.x, s * a.y, s * a.z); }
inline b2Vec3 operator+(const b2Vec3& a, const b2Vec3& b) { return b2Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline b2Vec3 operator-(const b2Vec3& a, const b2Vec3& b) { return b2Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline float b2Dot(const b2Vec3& a, const b2Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline b2Vec3 b2Cross(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline b2Mat22 operator+(const b2Mat22& A, const b2Mat22& B) { return b2Mat22(A.ex + B.ex, A.ey + B.ey); }
inline b2Mat22 b2Mul(const b2Mat22& A, const b2Mat22& B) { return b2Mat22(b2Mul(A, B.ex), b2Mul(A, B.ey)); }
inline b2Vec3 b2Mul(const b2Mat33& A, const b2Vec3& v) { return v.x * A.ex + v.y * A.ey + v.z * A.ez; }
// Applies only the upper-left 2x2 block, matching Solve22 and GetInverse22.
inline b2Vec2 b2Mul22(const b2Mat33& A, const b2Vec2& v) { return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y); }
// Adds the two angles through the sine and cosine sum formulas. Nothing is renormalised, so
// rounding can build up over long chains of products.
inline b2Rot b2Mul(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.s * r.c + q.c * r.s;
    qr.c = q.c * r.c - q.s * r.s;
    return qr;
}
// Gives the angle of r minus that of q: 30 and 90 degrees give 60.
inline b2Rot b2MulT(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.c * r.s - q.s * r.c;
    qr.c = q.c * r.c + q.s * r.s;
    return qr;
}
inline b2Vec2 b2Mul(const b2Rot& q, const b2Vec2& v) { return b2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y); }
inline b2Vec2 b2MulT(const b2Rot& q, const b2Vec2& v) { return b2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y); }
inline b2Vec2 b2Mul(const b2Transform& T, const b2Vec2& v)
{
    return b2Vec2(T.q.c * v.x - T.q.s * v.y + T.p.x, T.q.s * v.x + T.q.c * v.y + T.p.y);
}
// Undoes b2Mul in reverse order: the shift comes off before the turn back, otherwise p itself
// would not cancel out.
inline b2Vec2 b2MulT(const b2Transform& T, const b2Vec2& v)
{
    const float px = v.x - T.p.x;
    const float py = v.y - T.p.y;
    return b2Vec2(T.q.c * px + T.q.s * py, -T.q.s * px + T.q.c * py);
}
// Applies B first and then A, so swapping the arguments generally gives a different transform.
inline b2Transform b2Mul(const b2Transform& A, const b2Transform& B) { return b2Transform(b2Mul(A.q, B.p) + A.p, b2Mul(A.q, B.q)); }
// Expresses B in A's frame; multiplying the result by A again gives B back, up to rounding.
inline b2Transform b2MulT(const b2Transform& A, const b2Transform& B) { return b2Transform(b2MulT(A.q, B.p - A.p), b2MulT(A.q, B.q)); }
inline b2Vec2 b2Abs(const b2Vec2& a) { return b2Vec2(std::fabs(a.x), std::fabs(a.y)); }
// Works per component, so the result can mix a and b: (1, 5) and (3, 2) give (1, 2). Combine
// relies on this to find the box corners.
inline b2Vec2 b2Min(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y); }
inline b2Vec2 b2Max(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y); }
template<typename T>
inline T b2Min(T a, T b)
{
    return a < b ? a : b;
}
template<typename T>
inline T b2Max(T a, T b)
{
    return a > b ? a : b;
}
// If low exceeds high the result is low, because the maximum is taken last.
template<typename T>
inline T b2Clamp(T a, T low, T high)
{
    return b2Max(low, b2Min(a, high));
}
template<typename T>
inline void b2Swap(T& a, T& b)
{
    T t = a;
    a = b;
    b = t;
}

// Defined after the struct because it needs the vector overloads of b2Min and b2Max declared
// above.
inline void b2AABB::Combine(const b2AABB& aabb)
{
    lowerBound = b2Min(lowerBound, aabb.lowerBound);
    upperBound = b2Max(upperBound, aabb.upperBound);
}

inline void b2AABB::Combine(const b2AABB& aabb1, const b2AABB& aabb2)
{
    lowerBound = b2Min(aabb1.lowerBound, aabb2.lowerBound);
    upperBound = b2Max(aabb1.upperBound, aabb2.upperBound);
}

inline void b2Sweep::GetTransform(b2Transform* xf, float beta) const
{
    xf->p = (1.0f - beta) * c0 + beta * c;
    const float angle = (1.0f - beta) * a0 + beta * a;
    xf->q.Set(angle);
    // Until here p is the interpolated centre of mass. Subtracting the rotated localCenter turns
    // it into the body origin, so q must be set first.
    xf->p -= b2Mul(xf->q, localCenter);
}

inline void b2Sweep::Advance(float alpha)
{
    // alpha is measured on the same scale as alpha0, and beta is the share of the remaining
    // motion: going from 0.5 to 0.75 gives 0.25 / 0.5 = 0.5. The end values c and a stay put.
    const float beta = (alpha - alpha0) / (1.0f - alpha0);
    c0 += beta * (c - c0);
    a0 += beta * (a - a0);
    alpha0 = alpha;
}

inline void b2Sweep::Normalize()
{
    constexpr float twoPi = 2.0f * b2_pi;
    // floor rounds down, so negative angles work as well: a0 = -1 gives d = -2·pi and becomes
    // about 5.283, while 7 becomes about 0.717. Taking the same d from a keeps the rotation over
    // the step unchanged.
    const float d = twoPi * std::floor(a0 * 0.15915494f);
    a0 -= d;
    a -= d;
}
} // namespace morix
