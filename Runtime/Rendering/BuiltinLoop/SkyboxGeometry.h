#pragma once
// The two meshes skies are drawn with, as vertex lists (no indices): a cube of six separately
// textured faces (36 vertices, two triangles per face, faces +z, -z, +x, -x, +y, -y), and a
// unit sphere made from an octahedron by three uniform subdivisions and two horizon passes
// that refine the band around y = 0 (1680 triangles). Both come with white vertex colour; the
// sphere's texture coordinate is its position. Pure functions: any thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
struct SkyboxBoxVertex
{
    float position[3];
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(SkyboxBoxVertex) == 24, "a box vertex is 24 bytes");

struct SkyboxSphereVertex
{
    float position[3];
    uint32_t color;
    float uv[3];
};
static_assert(sizeof(SkyboxSphereVertex) == 28, "a sphere vertex is 28 bytes");

constexpr int kSkyboxFaceCount = 6;
constexpr int kSkyboxBoxVertexCount = 36;
constexpr uint32_t kSkyboxVertexColor = 0xFFFFFFFFu;

void BuildSkyboxBoxVertices(SkyboxBoxVertex (&vertices)[kSkyboxBoxVertexCount]);

struct SkyboxTriangle
{
    Vector3f a, b, c;
};
// The triangles of the sphere in drawing order.
void BuildSkyboxSphereTriangles(dynamic_array<SkyboxTriangle>& triangles);
void BuildSkyboxSphereVertices(dynamic_array<SkyboxSphereVertex>& vertices);
} // namespace morix
