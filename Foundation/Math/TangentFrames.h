#pragma once
// Tangents for normal mapping: a unit vector along the texture's u direction in the surface,
// with w = +1 or -1 telling on which side v lies.
//
// The mesh code adds ComputeTriangleTangentBasis's three corner records into per-vertex
// accumulators (tangent then binormal, in double) and calls FinalizeVertexTangent once per
// vertex. CalculateTangentFrames makes whole frames per vertex in single precision.
//
// Pure functions on caller memory: any thread.

#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
class Matrix3x3f;

struct Vector3d
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vector3d() = default;
    constexpr Vector3d(double inX, double inY, double inZ) : x(inX), y(inY), z(inZ) {}
    explicit constexpr Vector3d(const Vector3f& v) : x(v.x), y(v.y), z(v.z) {}

    Vector3d& operator+=(const Vector3d& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
};

inline constexpr Vector3d operator+(const Vector3d& a, const Vector3d& b) { return Vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
inline constexpr Vector3d operator-(const Vector3d& a, const Vector3d& b) { return Vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
inline constexpr Vector3d operator*(const Vector3d& v, double s) { return Vector3d(v.x * s, v.y * s, v.z * s); }

double Dot3d(const Vector3d& a, const Vector3d& b);
double Length3d(const Vector3d& v);
// v / length when length > 1e-10, else zero.
Vector3d DivideOrZero3d(const Vector3d& v, double length);
// v / |v| when |v| > 1e-10, else zero.
Vector3d NormalizeOrZero3d(const Vector3d& v);

// One corner's contribution: tangent and binormal weighted by the corner's angle.
struct TangentBasisRecord
{
    Vector3d tangent;
    Vector3d binormal;
};

void ComputeTriangleTangentBasis(const Vector3f positions[3], const Vector2f uvs[3], TangentBasisRecord outCorners[3]);
// The vertex's tangent from its accumulated tangent and binormal; a basis from the normal
// alone when those are degenerate.
Vector4f FinalizeVertexTangent(const Vector3d& tangent, const Vector3d& binormal, const Vector3f& normal);

// One frame per vertex, columns tangent, binormal and normal. Triangles are index triples;
// an index outside the vertices skips its triangle.
void CalculateTangentFrames(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals, int32_t vertexCount,
                            const uint32_t* triangles, int32_t triangleCount, Matrix3x3f* outFrames);
} // namespace morix
