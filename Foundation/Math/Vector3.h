/*
 * Provides the three-float value type used for positions, directions and normals, together with
 * the free functions that combine such vectors. The lengths build on one another: Dot gives
 * SqrMagnitude, whose root is Magnitude, which the normalizing functions divide by. Results are
 * returned by value, and only the compound operators, Set and the mutable accessors change a
 * vector in place.
 */
#pragma once
// Three-component float vector: a plain value copied by value, safe on any thread.

#include <cmath>
#include <limits>

namespace morix
{
struct Vector3f
{
    static constexpr const char* kTypeName = "Vector3f";

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // Reads three consecutive floats; being explicit, it keeps a bare pointer from turning into a
    // vector unnoticed.
    explicit Vector3f(const float* values) : x(values[0]), y(values[1]), z(values[2]) {}

    // Relies on x, y and z being declared in this order with nothing between them; index must be 0
    // to 2 and is not checked.
    float& operator[](int index) { return (&x)[index]; }
    const float& operator[](int index) const { return (&x)[index]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    // clang-format off
    void Set(float inX, float inY, float inZ) { x = inX; y = inY; z = inZ; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    // clang-format on

    constexpr bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    // Exact, so results of arithmetic are better compared with CompareApproximately.
    constexpr bool operator!=(const Vector3f& v) const { return !(*this == v); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }

    // Defined after the struct, since a constant of the type itself needs the complete type.
    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    static const Vector3f infinity;
};

inline constexpr Vector3f Vector3f::zero = Vector3f(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::one = Vector3f(1.0f, 1.0f, 1.0f);
inline constexpr Vector3f Vector3f::xAxis = Vector3f(1.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::yAxis = Vector3f(0.0f, 1.0f, 0.0f);
inline constexpr Vector3f Vector3f::zAxis = Vector3f(0.0f, 0.0f, 1.0f);
inline constexpr Vector3f Vector3f::infinity =
    Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());

inline constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline constexpr Vector3f operator-(const Vector3f& v) { return Vector3f(-v.x, -v.y, -v.z); }
inline constexpr Vector3f operator*(const Vector3f& v, float s) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline constexpr Vector3f operator*(float s, const Vector3f& v) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline constexpr Vector3f operator/(const Vector3f& v, float s) { return Vector3f(v.x / s, v.y / s, v.z / s); }

inline constexpr float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Swapping the arguments flips the sign, and parallel inputs give zero. xAxis crossed with yAxis
// gives zAxis.
inline constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline constexpr float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(SqrMagnitude(v)); }
// Division by the magnitude: a zero vector gives NaN components. Callers that may meet
// zero or huge vectors use NormalizeSafe or NormalizeRobust.
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
// Like Normalize, but a vector shorter than 1e-5 answers the given fallback.
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f::zero)
{
    const float magnitude = Magnitude(v);
    // A NaN magnitude fails this test too, so it also answers the fallback.
    return magnitude > 1e-5f ? v / magnitude : fallback;
}
inline constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
// t is not clamped: from 2 to 6, a t of 1.5 gives 8.
inline constexpr Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return a + (b - a) * t; }
inline Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
// Works per component, so the result may equal neither input. fmin returns the other operand when
// one is NaN, so a NaN survives only if both have it.
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
}
// Measures the straight distance, squared to avoid a root, not each axis. With the default
// tolerance, a difference of 0.8e-5 on both x and y is a distance of about 1.13e-5 and fails. A
// negative tolerance acts like its positive value.
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    return SqrMagnitude(b - a) <= tolerance * tolerance;
}
} // namespace morix
