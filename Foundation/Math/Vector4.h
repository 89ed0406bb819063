/*
 * Provides a four-float value type that treats w like the other three components in arithmetic,
 * products, lengths and comparison. Code that stores something separate in w, such as the side
 * sign of a tangent, should therefore take xyz() before measuring or normalizing the direction.
 * Conversion from three components always asks for an explicit w.
 */
#pragma once
// Four-component float vector: a plain value copied by value, safe on any thread.

#include <cmath>
#include <limits>

#include "Foundation/Math/Vector3.h"

namespace morix
{
struct Vector4f
{
    static constexpr const char* kTypeName = "Vector4f";

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}
    // Reads four consecutive floats, so the caller's array must hold at least that many.
    explicit Vector4f(const float* values) : x(values[0]), y(values[1]), z(values[2]), w(values[3]) {}

    // Depends on the four fields staying adjacent and in this order; index must be 0 to 3 and is
    // not checked.
    float& operator[](int index) { return (&x)[index]; }
    const float& operator[](int index) const { return (&x)[index]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    // clang-format off
    void Set(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }
    // clang-format on
    constexpr Vector3f xyz() const { return Vector3f(x, y, z); }

    // clang-format off
    Vector4f& operator+=(const Vector4f& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    Vector4f& operator-=(const Vector4f& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    Vector4f& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    Vector4f& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }
    // clang-format on

    constexpr bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    // Defined as the negation of ==, so a NaN in any component makes this true.
    constexpr bool operator!=(const Vector4f& v) const { return !(*this == v); }

    // Passes the fields in the order x, y, z, w, each under its own name, to whatever transfer
    // object is given.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }

    static const Vector4f infinity;
    static const Vector4f zero;
    static const Vector4f one;
};

// Built after the struct is complete; being inline, the constants can sit in a header included by
// many sources.
inline constexpr Vector4f Vector4f::infinity = Vector4f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                                        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
inline constexpr Vector4f Vector4f::zero = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
inline constexpr Vector4f Vector4f::one = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);

inline constexpr Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline constexpr Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline constexpr Vector4f operator-(const Vector4f& v) { return Vector4f(-v.x, -v.y, -v.z, -v.w); }
inline constexpr Vector4f operator*(const Vector4f& v, float s) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }
inline constexpr Vector4f operator*(float s, const Vector4f& v) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }
inline constexpr Vector4f operator/(const Vector4f& v, float s) { return Vector4f(v.x / s, v.y / s, v.z / s, v.w / s); }

// Includes the w product: (1, 0, 0, 1) with itself gives 2, not 1.
inline constexpr float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline constexpr float SqrMagnitude(const Vector4f& v) { return Dot(v, v); }
inline float Magnitude(const Vector4f& v) { return std::sqrt(SqrMagnitude(v)); }
// Divides by the length over all four components and has no guard, so a zero vector gives NaN.
inline Vector4f Normalize(const Vector4f& v) { return v / Magnitude(v); }
// t is not clamped, so values outside 0 to 1 extrapolate, and w is blended as well.
inline constexpr Vector4f Lerp(const Vector4f& a, const Vector4f& b, float t) { return a + (b - a) * t; }
} // namespace morix
