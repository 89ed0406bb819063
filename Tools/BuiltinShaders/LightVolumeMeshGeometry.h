#pragma once
// The three meshes the deferred lighting passes draw lights with, as the built-in resources
// hold them ("icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"):
// - the icosahedron (12 vertices) and the icosphere (the icosahedron cut twice, 162 vertices),
//   centred on the origin and just large enough that every face lies at least 1 from the
//   centre, so that a point light's volume scaled by its range covers the whole range sphere;
// - the pyramid of a spot light: apex at the origin, opening along +z, its square base at z = 1
//   with corners (±1, ±1, 1).
// Faces wind clockwise seen from outside (the engine's front faces).
//
// Threads: any (pure geometry and asset building).

#include <cstdint>
#include <vector>

#include "Foundation/Math/Vector3.h"

namespace morix
{
class Mesh;

enum class LightVolumeMeshKind : int32_t
{
    Icosahedron,
    Icosphere,
    Pyramid,
};

// The icosahedron's faces lie 0.794654 of its circumradius from the centre: 1.2584 would leave
// them 7e-6 short of 1, so the radius is rounded up.
constexpr float kLightVolumeIcosahedronRadius = 1.25841f;
constexpr float kLightVolumeIcosphereRadius = 1.0181f;

struct LightVolumeGeometry
{
    std::vector<Vector3f> positions;
    // Triangles, three indices each.
    std::vector<uint16_t> indices;
};

LightVolumeGeometry MakeLightVolumeGeometry(LightVolumeMeshKind kind);
// The built-in resource name of the kind's mesh.
const char* LightVolumeMeshName(LightVolumeMeshKind kind);
// A new mesh (one sub-mesh, positions only, bounds computed) named after its resource file
// without the extension; the caller owns it.
Mesh* MakeLightVolumeMesh(LightVolumeMeshKind kind);
} // namespace morix
