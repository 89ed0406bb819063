/*
 * Builds the light volumes as plain vertex and index lists, then turns them into engine meshes.
 * MakeLightVolumeGeometry starts both round shapes from the same unit icosahedron, cuts it further
 * for the icosphere and scales last; the pyramid is written out directly. MakeLightVolumeMesh
 * hands those lists to a newly produced Mesh and deletes it again if the indices are refused.
 */
#include "Tools/BuiltinShaders/LightVolumeMeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace morix
{
namespace
{
// The regular icosahedron on the unit sphere; its twenty faces wound clockwise from outside.
void AddIcosahedron(LightVolumeGeometry& geometry)
{
    // The golden ratio, about 1.618: it puts all twelve corners equally far from the centre, at
    // 1.902, and Normalize brings them to 1.
    const float phi = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const Vector3f corners[12] = {{-1, phi, 0},  {1, phi, 0},  {-1, -phi, 0}, {1, -phi, 0}, {0, -1, phi},  {0, 1, phi},
                                  {0, -1, -phi}, {0, 1, -phi}, {phi, 0, -1},  {phi, 0, 1},  {-phi, 0, -1}, {-phi, 0, 1}};
    for (const Vector3f& corner : corners)
        geometry.positions.push_back(Normalize(corner));
    // Each triple's cross(b - a, c - a) points outward: clockwise seen from outside in the
    // engine's left-handed space.
    const uint16_t faces[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                   {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (const auto& face : faces)
    {
        geometry.indices.push_back(face[0]);
        geometry.indices.push_back(face[1]);
        geometry.indices.push_back(face[2]);
    }
}

// Cuts every triangle into four through its edges' midpoints, pushed out onto the unit sphere;
// shared edges share their midpoint.
void Subdivide(LightVolumeGeometry& geometry)
{
    // Keyed by an edge's two vertex indices. The map lives for one call, since the next cut works
    // on new, shorter edges.
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> midpoints;
    const auto midpoint = [&](uint16_t a, uint16_t b) {
        // Neighbouring faces run along their shared edge in opposite directions; sorting the pair
        // makes (11, 0) and (0, 11) one key, so the midpoint is not added twice.
        const std::pair<uint16_t, uint16_t> key(std::min(a, b), std::max(a, b));
        const auto found = midpoints.find(key);
        if (found != midpoints.end())
            return found->second;
        // Taken before the push, so it is the new vertex's own index. Two cuts go from 12 vertices
        // to 42 and then 162, far below the 16-bit limit.
        const uint16_t index = static_cast<uint16_t>(geometry.positions.size());
        geometry.positions.push_back(Normalize(geometry.positions[a] + geometry.positions[b]));
        midpoints.emplace(key, index);
        return index;
    };
    std::vector<uint16_t> indices;
    indices.reserve(geometry.indices.size() * 4);
    for (size_t t = 0; t + 2 < geometry.indices.size(); t += 3)
    {
        const uint16_t a = geometry.indices[t], b = geometry.indices[t + 1], c = geometry.indices[t + 2];
        const uint16_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        // Three corner triangles, then the middle one, each in the parent's winding. The first
        // face (0, 11, 5) gets midpoints 12, 13, 14 and becomes (0, 12, 14), (12, 11, 13), (14,
        // 13, 5), (12, 13, 14).
        for (const uint16_t triangle : {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca})
            indices.push_back(triangle);
    }
    geometry.indices = std::move(indices);
}

void Scale(LightVolumeGeometry& geometry, float radius)
{
    for (Vector3f& position : geometry.positions)
        position = position * radius;
}
} // namespace

LightVolumeGeometry MakeLightVolumeGeometry(LightVolumeMeshKind kind)
{
    LightVolumeGeometry geometry;
    switch (kind)
    {
        case LightVolumeMeshKind::Icosahedron:
            AddIcosahedron(geometry);
            Scale(geometry, kLightVolumeIcosahedronRadius);
            break;
        case LightVolumeMeshKind::Icosphere:
            AddIcosahedron(geometry);
            Subdivide(geometry);
            Subdivide(geometry);
            // Last, because Subdivide puts its points at distance 1: scaled earlier, the corners
            // would stand out beyond the midpoints.
            Scale(geometry, kLightVolumeIcosphereRadius);
            break;
        case LightVolumeMeshKind::Pyramid:
        {
            geometry.positions = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
            // Four sides from the apex, then the base seen from +z.
            geometry.indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
            break;
        }
    }
    return geometry;
}

const char* LightVolumeMeshName(LightVolumeMeshKind kind)
{
    switch (kind)
    {
        case LightVolumeMeshKind::Icosahedron: return "icosahedron.fbx";
        case LightVolumeMeshKind::Icosphere: return "icosphere.fbx";
        case LightVolumeMeshKind::Pyramid: return "pyramid.fbx";
    }
    return "";
}

Mesh* MakeLightVolumeMesh(LightVolumeMeshKind kind)
{
    const LightVolumeGeometry geometry = MakeLightVolumeGeometry(kind);
    Mesh* mesh = static_cast<Mesh*>(
        ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    std::string name = LightVolumeMeshName(kind);
    // Cuts at the first dot, so "icosphere.fbx" names the mesh "icosphere".
    mesh->SetName(name.substr(0, name.find('.')).c_str());
    mesh->SetVertices(geometry.positions.data(), static_cast<uint32_t>(geometry.positions.size()));
    if (!mesh->SetIndices(geometry.indices.data(), static_cast<uint32_t>(geometry.indices.size()), 0, kMeshTopologyTriangles, true, 0))
    {
        // The caller gets only null on this path, so the produced mesh has to be deleted here.
        Object::Delete(mesh);
        return nullptr;
    }
    return mesh;
}
} // namespace morix
