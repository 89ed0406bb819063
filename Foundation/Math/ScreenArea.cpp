/*
 * Estimates projected areas by scaling view-space points towards the screen and taking shoelace
 * areas of the resulting outlines, and clips polygons against a plane. The perspective variants
 * only derive three parameters and hand over to the variants that take them directly.
 * EstimateTriangleScreenArea works apart from that path, straight from the triangle's true area
 * and its distance to the viewer. The clipper classifies the points first and then walks the
 * edges, reading the classes back from the caller's scratch bytes.
 */
#include "Foundation/Math/ScreenArea.h"

#include <cmath>

#include "Foundation/Math/Plane.h"

namespace morix
{
namespace
{
// Corner indices of each face, in pairs for z, y and x. Each row walks round the outline, hence 0,
// 1, 3, 2: plain counting order would cross the diagonal and spoil the shoelace sum.
constexpr uint8_t kBoxFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};

float ShoelaceArea(const Vector3f* points, const uint8_t* order, int count)
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = points[order[i]];
        const Vector3f& b = points[order[(i + 1) % count]];
        sum += a.x * b.y - b.x * a.y;
    }
    // The sum is negative for clockwise outlines, and faces appear in either winding, so the sign
    // is dropped. A unit square sums to 2 and gives 1.
    return std::fabs(sum * 0.5f);
}

Vector3f ScaleXY(const Vector3f& point, float a, float b, float c)
{
    // Uses the full distance from the eye, not the depth alone. Points farther away shrink as the
    // divisor grows.
    const float k = c / (a * Magnitude(point) + b);
    return Vector3f(point.x * k, point.y * k, point.z);
}

// The perspective parameters of the projected-area estimates.
void PerspectiveParameters(float fieldOfViewDegrees, float nearPlane, float farPlane, float scale, float& a, float& b, float& c)
{
    // The near and far planes must differ, since their difference is a divisor. With near 1 and
    // far 3, a is 2 and b is 3.
    a = (farPlane + nearPlane) / (farPlane - nearPlane);
    b = 2.0f * nearPlane * farPlane / (farPlane - nearPlane);
    // Half the field of view in radians. At 90 degrees its tangent is 1, so a scale of 1000 gives
    // c = 500.
    const float halfAngle = fieldOfViewDegrees * 0.5f / 360.0f * 2.0f * 3.1415927f;
    c = 0.5f * scale / std::tan(halfAngle);
}

enum PointSide : uint8_t
{
    kOnPlane = 0,
    kInFront = 1,
    kBehind = 2,
};
} // namespace

float ProjectedBoxFaceArea(const Vector3f corners[8])
{
    float total = 0.0f;
    for (const auto& face : kBoxFaces)
        total += ShoelaceArea(corners, face, 4);
    return total;
}

float ProjectedBoxArea(const Vector3f corners[8], float a, float b, float c)
{
    // Scaled into a local copy, so the caller's corners stay unchanged.
    Vector3f scaled[8];
    for (int i = 0; i < 8; ++i)
        scaled[i] = ScaleXY(corners[i], a, b, c);
    return ProjectedBoxFaceArea(scaled);
}

float PerspectiveProjectedBoxArea(const Vector3f corners[8], float fieldOfViewDegrees, float nearPlane, float farPlane, float scale)
{
    float a, b, c;
    PerspectiveParameters(fieldOfViewDegrees, nearPlane, farPlane, scale, a, b, c);
    return ProjectedBoxArea(corners, a, b, c);
}

float ProjectedTriangleArea(const Vector3f points[3], float a, float b, float c)
{
    const Vector3f scaled[3] = {ScaleXY(points[0], a, b, c), ScaleXY(points[1], a, b, c), ScaleXY(points[2], a, b, c)};
    static constexpr uint8_t kOrder[3] = {0, 1, 2};
    return ShoelaceArea(scaled, kOrder, 3);
}

float PerspectiveProjectedTriangleArea(const Vector3f points[3], float fieldOfViewDegrees, float nearPlane, float farPlane, float scale)
{
    float a, b, c;
    PerspectiveParameters(fieldOfViewDegrees, nearPlane, farPlane, scale, a, b, c);
    return ProjectedTriangleArea(points, a, b, c);
}

// Expects a triangle with some area and a viewer away from its centroid, because both lengths are
// divisors. The absolute cosine makes the two sides of the triangle count alike, and the result
// falls off with the distance to the centroid.
float EstimateTriangleScreenArea(const Vector3f points[3], const Vector3f& viewer, float fieldOfViewDegrees, float scale1, float scale2)
{
    const float area = 0.5f * Magnitude(Cross(points[2] - points[0], points[1] - points[0]));
    const Vector3f normal = Cross(points[0] - points[1], points[1] - points[2]);
    const Vector3f unitNormal = normal / Magnitude(normal);
    const Vector3f toViewer = viewer - (points[0] + points[1] + points[2]) / 3.0f;
    const float distance = Magnitude(toViewer);
    const float halfAngle = fieldOfViewDegrees * 0.5f / 360.0f * 2.0f * 3.1415927f;
    const float sine = std::sin(halfAngle);
    return area * sine * sine * scale1 * scale2 * std::fabs(Dot(toViewer / distance, unitNormal)) / distance;
}

int ClipPolygonByPlane(int count, const Vector3f* points, uint8_t* scratch, const Plane& plane, Vector3f* outPoints)
{
    if (count < 1)
        return count;
    bool anyInFront = false;
    bool anyBehind = false;
    for (int i = 0; i < count; ++i)
    {
        const float s = plane.GetDistanceToPoint(points[i]);
        // Points inside the tolerance band count as on the plane, so noise there does not create
        // sliver edges.
        scratch[i] = s > 0.001f ? kInFront : s < -0.001f ? kBehind : kOnPlane;
        anyInFront |= scratch[i] == kInFront;
        anyBehind |= scratch[i] == kBehind;
    }
    if (!anyBehind)
    {
        for (int i = 0; i < count; ++i)
            outPoints[i] = points[i];
        return count;
    }
    // A polygon that merely touches the plane from behind leaves nothing, even though its touching
    // points are within tolerance.
    if (!anyInFront)
        return 0;

    auto crossing = [&](int a, int b) {
        const float sa = plane.GetDistanceToPoint(points[a]);
        const float sb = plane.GetDistanceToPoint(points[b]);
        // Used only between a point in front and one behind, so sa and sb have opposite signs and
        // the divisor cannot be zero. Distances of 3 and -1 put the crossing 0.75 of the way from
        // a to b.
        return points[a] + (points[b] - points[a]) * (sa / (sa - sb));
    };
    int emitted = 0;
    // Each step handles the edge arriving at point i, so a crossing goes out before the point
    // itself and the winding is kept. Distances 1, 1, -1 emit a crossing, two points and another
    // crossing. The output must not overlap the input, because a step can write two points while
    // earlier ones are still to be read.
    for (int i = 0; i < count; ++i)
    {
        const int previous = i == 0 ? count - 1 : i - 1;
        if (scratch[i] != kBehind)
        {
            if (scratch[i] == kInFront && scratch[previous] == kBehind)
                outPoints[emitted++] = crossing(previous, i);
            outPoints[emitted++] = points[i];
        }
        else if (scratch[previous] == kInFront)
            outPoints[emitted++] = crossing(previous, i);
    }
    return emitted;
}
} // namespace morix
