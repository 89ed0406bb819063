/*
 * Computes the vertices of both sky meshes on the CPU, without touching a device. The cube is read
 * straight from constant corner tables, while the sphere grows as a triangle list that is
 * flattened into vertices only at the end. Each split keeps the winding of the triangle it
 * replaces and puts its new corners on the unit sphere. Both meshes are wound the same way as seen
 * from inside, so corner order matters throughout.
 */
#include "Runtime/Rendering/BuiltinLoop/SkyboxGeometry.h"

#include <cmath>

namespace morix
{
namespace
{
// Per face the corners A, B, C, D.
constexpr float kFaceCorners[kSkyboxFaceCount][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};
// Two triangles A B C and A C D, with their texture coordinates.
constexpr int kFaceCornerOrder[6] = {0, 1, 2, 0, 2, 3};
// Looked up by corner, so A and C carry the same coordinate in both triangles of a face.
constexpr float kCornerUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// Normalising puts the point back on the sphere: (0, 1, 0) and (1, 0, 0) average to (0.5, 0.5, 0),
// which becomes about (0.707, 0.707, 0). Opposite points would average to zero, but edges here
// span a quarter turn at most.
Vector3f Midpoint(const Vector3f& a, const Vector3f& b) { return Normalize((a + b) * 0.5f); }

void Subdivide(dynamic_array<SkyboxTriangle>& triangles)
{
    // The children go into a separate list because growing the one being looped over would
    // invalidate t.
    dynamic_array<SkyboxTriangle> finer(kMemTempAlloc);
    finer.reserve(triangles.size() * 4);
    for (const SkyboxTriangle& t : triangles)
    {
        const Vector3f ab = Midpoint(t.a, t.b), bc = Midpoint(t.b, t.c), ca = Midpoint(t.c, t.a);
        // Three corner triangles and the middle one, listed in the parent's direction of turn.
        // Three calls take 8 triangles to 32, 128 and 512.
        finer.push_back({t.a, ab, ca});
        finer.push_back({ab, t.b, bc});
        finer.push_back({bc, ca, ab});
        finer.push_back({t.c, ca, bc});
    }
    triangles.assign(finer.begin(), finer.end());
}

// Splits the triangles near the horizon: the two edges at the vertex whose height differs
// most from the others are halved.
void RefineHorizon(dynamic_array<SkyboxTriangle>& triangles, float limit)
{
    dynamic_array<SkyboxTriangle> refined(kMemTempAlloc);
    refined.reserve(triangles.size() * 3);
    for (const SkyboxTriangle& t : triangles)
    {
        // One corner beyond the limit, above or below the horizon, is enough to keep the triangle
        // whole.
        const float highest = std::fmax(std::fabs(t.a.y), std::fmax(std::fabs(t.b.y), std::fabs(t.c.y)));
        if (highest > limit)
        {
            refined.push_back(t);
            continue;
        }
        // The apex is the corner opposite the edge whose ends are closest in height. Heights 0,
        // 0.1 and 0.4 for a, b and c give differences 0.1, 0.3 and 0.4, so c is the apex. Ties for
        // the smallest reach the last branch: 0, 0.2 and 0.4 pick b.
        const float d01 = std::fabs(t.b.y - t.a.y), d12 = std::fabs(t.b.y - t.c.y), d20 = std::fabs(t.c.y - t.a.y);
        // low and high are the corners that follow the apex in the cycle a, b, c, whatever their
        // heights; that order preserves the winding.
        Vector3f apex, low, high;
        if (d01 < d12 && d01 < d20)
        {
            apex = t.c;
            low = t.a;
            high = t.b;
        }
        else if (d01 > d12 && d20 > d12)
        {
            apex = t.a;
            low = t.b;
            high = t.c;
        }
        else
        {
            apex = t.b;
            low = t.c;
            high = t.a;
        }
        const Vector3f midLow = Midpoint(apex, low), midHigh = Midpoint(apex, high);
        refined.push_back({apex, midLow, midHigh});
        // Cutting off the apex leaves a four-sided piece, which is split along its shorter
        // diagonal to avoid thin triangles. Equal lengths use the one from midHigh to low.
        if (Magnitude(midHigh - low) > Magnitude(midLow - high))
        {
            refined.push_back({midLow, low, high});
            refined.push_back({midHigh, midLow, high});
        }
        else
        {
            refined.push_back({midHigh, midLow, low});
            refined.push_back({midHigh, low, high});
        }
    }
    triangles.assign(refined.begin(), refined.end());
}
} // namespace

void BuildSkyboxBoxVertices(SkyboxBoxVertex (&vertices)[kSkyboxBoxVertexCount])
{
    for (int face = 0; face < kSkyboxFaceCount; ++face)
    {
        for (int i = 0; i < 6; ++i)
        {
            const int corner = kFaceCornerOrder[i];
            SkyboxBoxVertex& vertex = vertices[face * 6 + i];
            for (int axis = 0; axis < 3; ++axis)
                vertex.position[axis] = kFaceCorners[face][corner][axis];
            vertex.color = kSkyboxVertexColor;
            vertex.uv[0] = kCornerUV[corner][0];
            vertex.uv[1] = kCornerUV[corner][1];
        }
    }
}

void BuildSkyboxSphereTriangles(dynamic_array<SkyboxTriangle>& triangles)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), right(1, 0, 0), left(-1, 0, 0), front(0, 0, 1), back(0, 0, -1);
    triangles.clear();
    triangles.push_back({up, back, right});
    triangles.push_back({up, right, front});
    triangles.push_back({up, front, left});
    triangles.push_back({up, left, back});
    triangles.push_back({down, right, back});
    triangles.push_back({down, front, right});
    triangles.push_back({down, left, front});
    triangles.push_back({down, back, left});
    for (int level = 0; level < 3; ++level)
        Subdivide(triangles);
    // The second pass works on the first one's output, so triangles close to y = 0 can be split
    // twice.
    RefineHorizon(triangles, 0.5f);
    RefineHorizon(triangles, 0.25f);
}

void BuildSkyboxSphereVertices(dynamic_array<SkyboxSphereVertex>& vertices)
{
    dynamic_array<SkyboxTriangle> triangles(kMemTempAlloc);
    BuildSkyboxSphereTriangles(triangles);
    vertices.clear();
    // Corners are not shared between triangles, so 1680 triangles give 5040 vertices.
    vertices.reserve(triangles.size() * 3);
    for (const SkyboxTriangle& t : triangles)
    {
        for (const Vector3f* p : {&t.a, &t.b, &t.c})
        {
            SkyboxSphereVertex vertex;
            vertex.position[0] = vertex.uv[0] = p->x;
            vertex.position[1] = vertex.uv[1] = p->y;
            vertex.position[2] = vertex.uv[2] = p->z;
            vertex.color = kSkyboxVertexColor;
            vertices.push_back(vertex);
        }
    }
}
} // namespace morix
