/*
 * Builds tangent bases in two separate ways. In the double precision path a triangle yields one
 * tangent and one binormal direction, weighted by its UV area and by each corner's angle; the sums
 * for a vertex are later flattened against its normal and packed with a side sign. The single
 * precision path handles a whole mesh in one call: it adds unweighted unit directions into
 * temporary per-vertex arrays, then writes them as normalized columns without making them
 * perpendicular to each other.
 */
#include "Foundation/Math/TangentFrames.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/VectorOperations.h"

namespace morix
{
namespace
{
Vector3d Cross3d(const Vector3d& a, const Vector3d& b)
{
    return Vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The unit axis at index 0, 1 or 2.
Vector3d UnitAxis(int axis) { return Vector3d(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0); }

Vector3d NormalizeAbove(const Vector3d& v, double threshold)
{
    const double length = Length3d(v);
    return length > threshold ? v * (1.0 / length) : Vector3d();
}
} // namespace

double Dot3d(const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double Length3d(const Vector3d& v) { return std::sqrt(Dot3d(v, v)); }

Vector3d DivideOrZero3d(const Vector3d& v, double length) { return length > 1e-10 ? v * (1.0 / length) : Vector3d(); }

Vector3d NormalizeOrZero3d(const Vector3d& v) { return DivideOrZero3d(v, Length3d(v)); }

void ComputeTriangleTangentBasis(const Vector3f positions[3], const Vector2f uvs[3], TangentBasisRecord outCorners[3])
{
    const Vector3d p[3] = {Vector3d(positions[0]), Vector3d(positions[1]), Vector3d(positions[2])};
    // Widened before the subtraction, so the UV differences are not rounded to float.
    const double du1 = static_cast<double>(uvs[1].x) - uvs[0].x;
    const double dv1 = static_cast<double>(uvs[1].y) - uvs[0].y;
    const double du2 = static_cast<double>(uvs[2].x) - uvs[0].x;
    const double dv2 = static_cast<double>(uvs[2].y) - uvs[0].y;
    const double det = du1 * dv2 - du2 * dv1;

    Vector3d tangent, binormal;
    // When the UVs collapse to a line or a point, both directions stay zero, and the three records
    // are still written but add nothing to the sums.
    if (std::fabs(det) >= 1e-8)
    {
        const double r = 1.0 / det;
        const Vector3d e1 = p[1] - p[0];
        const Vector3d e2 = p[2] - p[0];
        // Normalizing cancels the size of r but keeps its sign, so mirrored UVs flip the
        // direction. The final factor, twice the UV area, lets triangles with more texture area
        // count for more.
        tangent = NormalizeOrZero3d((e1 * dv2 - e2 * dv1) * r) * std::fabs(det);
        binormal = NormalizeOrZero3d((e2 * du1 - e1 * du2) * r) * std::fabs(det);
    }

    // Row k lists the two corners other than k; their order does not matter, as the dot product
    // below is symmetric.
    static constexpr int kOthers[3][2] = {{2, 1}, {0, 2}, {1, 0}};
    for (int k = 0; k < 3; ++k)
    {
        const Vector3d a = NormalizeOrZero3d(p[kOthers[k][0]] - p[k]);
        const Vector3d b = NormalizeOrZero3d(p[kOthers[k][1]] - p[k]);
        // Rounding can push the dot product of two unit vectors just past 1, where acos would
        // return NaN.
        const double angle = std::acos(std::clamp(Dot3d(a, b), -1.0, 1.0));
        outCorners[k].tangent = tangent * angle;
        outCorners[k].binormal = binormal * angle;
    }
}

Vector4f FinalizeVertexTangent(const Vector3d& tangentSum, const Vector3d& binormalSum, const Vector3f& normalFloat)
{
    const Vector3d n(normalFloat);
    // Removes the part along the normal, which works only if n has unit length.
    const Vector3d t = tangentSum - n * Dot3d(n, tangentSum);
    const double o = Length3d(t);
    const Vector3d tHat = o > 1e-10 ? t * (1.0 / o) : Vector3d();
    const Vector3d b = binormalSum - n * Dot3d(n, binormalSum) - tHat * (Dot3d(binormalSum, tHat) * o);
    const double u = Length3d(b);

    Vector3d tangent, binormal;
    // Both directions must be usable; if either is too short, both sums are dropped and the normal
    // alone decides.
    if (o > 1e-6 && u > 1e-6)
    {
        tangent = tHat;
        binormal = u > 1e-10 ? b * (1.0 / u) : Vector3d();
    }
    else
    {
        // A basis from the normal alone: the axis least aligned with it, then the less
        // aligned of the other two (ties to the earlier axis).
        const double alignment[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
        // For a normal of (0, 0, 1) the alignments are 0, 0 and 1, so first is 0 and second is 1.
        // That gives tangent (1, 0, 0), binormal (0, 1, 0) and a sign of +1.
        int first = 0;
        for (int axis = 1; axis < 3; ++axis)
            if (alignment[axis] < alignment[first])
                first = axis;
        int second = -1;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (axis == first)
                continue;
            if (second < 0 || alignment[axis] < alignment[second])
                second = axis;
        }
        const Vector3d firstAxis = UnitAxis(first);
        const Vector3d secondAxis = UnitAxis(second);
        const Vector3d f = firstAxis - n * Dot3d(n, firstAxis);
        tangent = NormalizeAbove(f, 0.00001);
        binormal = NormalizeAbove(secondAxis - n * Dot3d(n, secondAxis) - tangent * Dot3d(f, secondAxis), 0.00001);
    }
    // The strict comparison sends a zero product to -1, so w is never 0.
    const double handedness = Dot3d(Cross3d(n, tangent), binormal) > 0.0 ? 1.0 : -1.0;
    return Vector4f(static_cast<float>(tangent.x), static_cast<float>(tangent.y), static_cast<float>(tangent.z),
                    static_cast<float>(handedness));
}

void CalculateTangentFrames(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals, int32_t vertexCount,
                            const uint32_t* triangles, int32_t triangleCount, Matrix3x3f* outFrames)
{
    // Also keeps a negative count from turning into a huge size in the casts below.
    if (vertexCount <= 0)
        return;
    dynamic_array<Vector3f> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> binormals(kMemTempAlloc);
    tangents.resize_initialized(static_cast<size_t>(vertexCount), Vector3f::zero);
    binormals.resize_initialized(static_cast<size_t>(vertexCount), Vector3f::zero);

    for (int32_t triangle = 0; triangle < triangleCount; ++triangle)
    {
        const uint32_t i0 = triangles[triangle * 3], i1 = triangles[triangle * 3 + 1], i2 = triangles[triangle * 3 + 2];
        const uint32_t count = static_cast<uint32_t>(vertexCount);
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        const Vector2f& uv0 = uvs[i0];
        const Vector2f& uv1 = uvs[i1];
        const Vector2f& uv2 = uvs[i2];
        const float d = (uv1.x - uv0.x) * (uv2.y - uv0.y) - (uv1.y - uv0.y) * (uv2.x - uv0.x);
        // d is the divisor of the UV map below, so triangles with almost no UV area are left out.
        if (std::fabs(d) < 1e-6f)
            continue;
        // The affine map from UV space onto the triangle: a step of one in u (or v) moves the
        // barycentric weights of corners 1 and 2 by these amounts.
        const Vector3f e1 = positions[i1] - positions[i0];
        const Vector3f e2 = positions[i2] - positions[i0];
        const Vector3f alongU = e1 * ((uv2.y - uv0.y) / d) + e2 * (-(uv1.y - uv0.y) / d);
        const Vector3f alongV = e1 * (-(uv2.x - uv0.x) / d) + e2 * ((uv1.x - uv0.x) / d);
        const Vector3f tangent = alongU / Magnitude(alongU);
        const Vector3f binormal = alongV / Magnitude(alongV);
        for (uint32_t index : {i0, i1, i2})
        {
            tangents[index] += tangent;
            binormals[index] += binormal;
        }
    }

    for (int32_t vertex = 0; vertex < vertexCount; ++vertex)
    {
        const Vector3f binormal = NormalizeRobust(binormals[vertex]);
        Vector3f tangent = tangents[vertex];
        // The sum is short when no triangle contributed or when opposing tangents cancelled. With
        // both sums zero and a normal of (0, 0, 1), the binormal falls back to (0, 1, 0) and this
        // cross product gives (1, 0, 0). The limit is on the squared length, so it means a length
        // of 0.01.
        if (SqrMagnitude(tangent) < 0.0001f)
            tangent = Cross(binormal, normals[vertex]);
        tangent = NormalizeRobust(tangent);
        Matrix3x3f& frame = outFrames[vertex];
        frame.SetColumn(0, tangent);
        frame.SetColumn(1, binormal);
        frame.SetColumn(2, normals[vertex]);
    }
}
} // namespace morix
