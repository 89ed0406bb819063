/*
 * Provides a two-float value type whose operators work component by component, with products and
 * lengths as free functions beside it. The members change the vector in place, while the free
 * operators return a new one. Apart from the serialization hook and the square root, nearly
 * everything is constexpr and can be used in constant expressions.
 */
#pragma once
// Two-component float vector: a plain value copied by value, safe on any thread.

#include <cmath>
#include <limits>

namespace morix
{
struct Vector2f
{
    static constexpr const char* kTypeName = "Vector2f";

    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Steps from x in memory, so y must stay declared right after it; index has to be 0 or 1 and
    // is not checked.
    float& operator[](int index) { return (&x)[index]; }
    const float& operator[](int index) const { return (&x)[index]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    // clang-format off
    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    // A zero divisor is not caught and yields infinite or NaN components.
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
    // clang-format on

    constexpr bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    // Comparison is exact, and a NaN component makes a vector differ even from itself.
    constexpr bool operator!=(const Vector2f& v) const { return !(*this == v); }

    // Works with any object offering Transfer(field, name), which is handed references to the live
    // fields and so can read or write them.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }

    // Only declared here, because the type is still incomplete inside its own body; the constexpr
    // definitions follow the struct.
    static const Vector2f infinity;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

inline constexpr Vector2f Vector2f::infinity = Vector2f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
inline constexpr Vector2f Vector2f::xAxis = Vector2f(1.0f, 0.0f);
inline constexpr Vector2f Vector2f::yAxis = Vector2f(0.0f, 1.0f);

inline constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline constexpr Vector2f operator-(const Vector2f& v) { return Vector2f(-v.x, -v.y); }
inline constexpr Vector2f operator*(const Vector2f& v, float s) { return Vector2f(v.x * s, v.y * s); }
inline constexpr Vector2f operator*(float s, const Vector2f& v) { return Vector2f(v.x * s, v.y * s); }
inline constexpr Vector2f operator/(const Vector2f& v, float s) { return Vector2f(v.x / s, v.y / s); }

inline constexpr float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
// Avoids the square root, which is enough for comparing lengths.
inline constexpr float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return std::sqrt(SqrMagnitude(v)); }
// Division by the magnitude: a zero vector gives NaN components, as the plain formula does.
inline Vector2f Normalize(const Vector2f& v) { return v / Magnitude(v); }
inline constexpr Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
} // namespace morix
