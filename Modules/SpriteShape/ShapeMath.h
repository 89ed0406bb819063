#pragma once
// The 4-float vectors of the sprite-shape generator. Normalisation goes through a reciprocal
// square root refined by one Newton step and capped at the largest float, so a zero vector
// normalises to zero instead of NaN and the later tests on it simply fail.

#include <cfloat>
#include <cmath>

namespace morix
{
struct ShapeVec
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

inline ShapeVec MakeShapeVec(float x, float y, float z = 0.0f, float w = 0.0f) { return ShapeVec{x, y, z, w}; }
inline ShapeVec operator+(const ShapeVec& a, const ShapeVec& b) { return ShapeVec{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline ShapeVec operator-(const ShapeVec& a, const ShapeVec& b) { return ShapeVec{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline ShapeVec operator-(const ShapeVec& a) { return ShapeVec{-a.x, -a.y, -a.z, -a.w}; }
inline ShapeVec operator*(const ShapeVec& a, float s) { return ShapeVec{a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float ShapeDot(const ShapeVec& a, const ShapeVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float ShapeCross2(const ShapeVec& a, const ShapeVec& b) { return a.x * b.y - a.y * b.x; }
inline float ShapeLength(const ShapeVec& a) { return std::sqrt(ShapeDot(a, a)); }
inline float ShapeLength2D(const ShapeVec& a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// 1 / sqrt(value), one Newton step from a slightly low estimate; never above FLT_MAX.
inline float RefinedReciprocalSqrt(float value)
{
    float r = 1.0f / std::sqrt(value);
    r = (r < FLT_MAX ? r : FLT_MAX) * 0.9999998f;
    r = 0.5f * r * (3.0f - value * r * r);
    return r < FLT_MAX ? r : FLT_MAX;
}

inline ShapeVec ShapeNormalize(const ShapeVec& a) { return a * RefinedReciprocalSqrt(ShapeDot(a, a)); }
// x and y only; z and w come out 0.
inline ShapeVec ShapeNormalize2D(const ShapeVec& a)
{
    const ShapeVec flat{a.x, a.y, 0.0f, 0.0f};
    return flat * RefinedReciprocalSqrt(flat.x * flat.x + flat.y * flat.y);
}
// The left normal (-y, x) of a direction, normalised.
inline ShapeVec ShapeLeftNormal(const ShapeVec& d) { return ShapeNormalize2D(ShapeVec{-d.y, d.x, 0.0f, 0.0f}); }
} // namespace morix
