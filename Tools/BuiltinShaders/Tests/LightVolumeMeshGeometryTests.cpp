// The light-volume meshes: the spheres enclose the unit sphere with every face plane (so every
// point of every face) at least 1 from the centre and wind their faces outward-clockwise; the
// pyramid's corners are exactly the apex at the origin and the base at (±1, ±1, 1).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Tools/BuiltinShaders/LightVolumeMeshGeometry.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct PlaneCheck
{
    double nearest = 1e30;
    int inward = 0;
};

// The distance of each face's plane from the origin, in double precision, and how many faces
// wind inward (the engine's front faces have cross(b - a, c - a) pointing outward).
PlaneCheck CheckFacePlanes(const LightVolumeGeometry& geometry)
{
    PlaneCheck check;
    for (size_t t = 0; t + 2 < geometry.indices.size(); t += 3)
    {
        const Vector3f& a = geometry.positions[geometry.indices[t]];
        const Vector3f& b = geometry.positions[geometry.indices[t + 1]];
        const Vector3f& c = geometry.positions[geometry.indices[t + 2]];
        const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
        const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        const double distance = (nx * a.x + ny * a.y + nz * a.z) / length;
        if (distance < 0.0)
            ++check.inward;
        check.nearest = std::min(check.nearest, std::fabs(distance));
    }
    return check;
}

TEST(LightVolumeMeshGeometry, SpheresEncloseTheUnitSphereWithOutwardFaces)
{
    struct Case
    {
        LightVolumeMeshKind kind;
        size_t vertices;
        size_t triangles;
        float radius;
    };
    for (const Case& c :
         {Case{LightVolumeMeshKind::Icosahedron, 12, 20, 1.25841f}, Case{LightVolumeMeshKind::Icosphere, 162, 320, 1.0181f}})
    {
        SCOPED_TRACE(LightVolumeMeshName(c.kind));
        const LightVolumeGeometry geometry = MakeLightVolumeGeometry(c.kind);
        EXPECT_EQ(geometry.positions.size(), c.vertices);
        ASSERT_EQ(geometry.indices.size(), c.triangles * 3);
        for (const Vector3f& p : geometry.positions)
            EXPECT_NEAR(Magnitude(p), c.radius, 1e-5f);
        const PlaneCheck check = CheckFacePlanes(geometry);
        EXPECT_GE(check.nearest, 1.0) << "the volume of a light of range r covers its whole range";
        EXPECT_LT(check.nearest, 1.001) << "and no more than needed";
        EXPECT_EQ(check.inward, 0);
    }
}

TEST(LightVolumeMeshGeometry, PyramidHasItsApexAtTheOriginAndItsBaseAtZOne)
{
    const LightVolumeGeometry geometry = MakeLightVolumeGeometry(LightVolumeMeshKind::Pyramid);
    std::set<std::tuple<float, float, float>> corners;
    for (const Vector3f& p : geometry.positions)
        corners.emplace(p.x, p.y, p.z);
    const std::set<std::tuple<float, float, float>> expected = {
        {0.0f, 0.0f, 0.0f}, {-1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f}};
    EXPECT_EQ(corners, expected);
    EXPECT_EQ(geometry.positions.size(), 5u);
    ASSERT_EQ(geometry.indices.size(), 18u);
    // Outward from a point inside the pyramid.
    const Vector3f inside(0.0f, 0.0f, 0.6f);
    for (size_t t = 0; t < geometry.indices.size(); t += 3)
    {
        const Vector3f& a = geometry.positions[geometry.indices[t]];
        const Vector3f normal = Cross(geometry.positions[geometry.indices[t + 1]] - a, geometry.positions[geometry.indices[t + 2]] - a);
        EXPECT_GT(Dot(normal, a - inside), 0.0f) << "face " << t / 3 << " winds outward";
    }
}

TEST(LightVolumeMeshGeometry, MeshesCarryTheGeometryUnderTheirNames)
{
    for (LightVolumeMeshKind kind : {LightVolumeMeshKind::Icosahedron, LightVolumeMeshKind::Icosphere, LightVolumeMeshKind::Pyramid})
    {
        Mesh* mesh = MakeLightVolumeMesh(kind);
        ASSERT_NE(mesh, nullptr);
        const LightVolumeGeometry geometry = MakeLightVolumeGeometry(kind);
        EXPECT_EQ(mesh->GetVertexCount(), geometry.positions.size());
        EXPECT_EQ(std::string(mesh->GetName()) + ".fbx", LightVolumeMeshName(kind));
        Object::Delete(mesh);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
