/*
 * Checks the recalculation of mesh normals and tangents, and the surface area of a transformed
 * mesh. Random meshes are written to a text file, run through a Python reference script and
 * compared vertex by vertex, while small hand-made meshes cover degenerate triangles, absent
 * channels, half floats, empty meshes and not-a-number positions. Geometry holds plain arrays,
 * MeshFrom loads them into a Mesh, and NormalsOf and TangentsOf read the results back. One test
 * calls the normal kernel directly on strided buffers.
 */
#include "Runtime/GraphicsAssets/Mesh/MeshNormalsTangents.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeMesh;
using test::MeshNoticeLog;
using test::MeshPointer;
using test::MeshTest;

// Parallel arrays with one entry per vertex, plus the triangle indices. Normals and texture
// coordinates may stay empty if MeshFrom is told to leave them out.
struct Geometry
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> indices;
};

MeshPointer MeshFrom(const Geometry& g, bool withNormals = true, bool withUVs = true)
{
    MeshPointer mesh = MakeMesh();
    // The vertex count comes from the positions alone, so each other array that is loaded must be
    // at least this long.
    const uint32_t n = uint32_t(g.positions.size());
    mesh->SetVertices(g.positions.data(), n);
    if (withNormals)
        mesh->SetNormals(g.normals.data(), n);
    if (withUVs)
        mesh->SetUVVector2(0, g.uvs.data(), n);
    // Without indices SetIndices is not called at all, which the "no indices" row of the tangent
    // test relies on.
    if (!g.indices.empty())
    {
        // A non-fatal check, since the fatal gtest assertions return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(mesh->SetIndices(g.indices.data(), uint32_t(g.indices.size()), 0, kMeshTopologyTriangles, true, 0));
    }
    return mesh;
}

// The vector is sized from the vertex count first, because GetNormals receives only a bare pointer
// to write through.
std::vector<Vector3f> NormalsOf(const Mesh& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.GetNormals(out.data());
    return out;
}

// In each result x, y and z are the direction and w is the sign that orients the third axis of the
// frame.
std::vector<Vector4f> TangentsOf(const Mesh& mesh)
{
    std::vector<Vector4f> out(mesh.GetVertexCount());
    mesh.GetTangents(out.data());
    return out;
}

// A random mesh: vertices spread in a box, random unit normals and texture coordinates, and
// triangles over random vertices (some vertices in none, some triangles repeating a vertex).
Geometry RandomGeometry(uint32_t vertexCount, uint32_t triangleCount, uint32_t seed)
{
    // Another standard library may draw other numbers from the same seed. That does no harm, as
    // the reference works from the very values generated here.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // Both bounds are included, and a vertex count of zero would wrap around, so at least one
    // vertex is required.
    std::uniform_int_distribution<uint32_t> vertex(0, vertexCount - 1);
    Geometry g;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        g.positions.emplace_back(value(random) * 3.0f, value(random) * 2.0f, value(random));
        const Eigen::Vector3f n = Eigen::Vector3f(value(random), value(random), value(random)).normalized();
        g.normals.emplace_back(n.x(), n.y(), n.z());
        g.uvs.emplace_back(value(random), value(random));
    }
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t a = vertex(random);
        // Triangles 0, 97, 194 and so on repeat their first corner and have no area. With 10000
        // triangles that makes 104 of them; with 9 only the first.
        const uint32_t b = t % 97 == 0 ? a : vertex(random);
        g.indices.insert(g.indices.end(), {a, b, vertex(random)});
    }
    return g;
}

// Nine significant digits are enough to read back the same float, so the reference starts from
// identical input.
std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

TEST_F(MeshTest, RecalculatedNormalsAndTangentsMatchTheDoublePrecisionReference)
{
    // The third mesh is sparse on purpose: its first triangle names at most 2 distinct vertices
    // and the other eight at most 24, so at least 14 of its 40 vertices lie in no triangle.
    std::vector<Geometry> meshes = {RandomGeometry(5000, 10000, 1u), RandomGeometry(300, 2000, 2u), RandomGeometry(40, 9, 3u)};
    std::string input;
    for (const Geometry& g : meshes)
    {
        // The header gives the number of vertices and of indices, not triangles: the first mesh
        // starts with "mesh 5000 30000". One "v" line of eight numbers per vertex follows, then a
        // single "i" line.
        input += "mesh " + std::to_string(g.positions.size()) + " " + std::to_string(g.indices.size()) + "\n";
        for (size_t i = 0; i < g.positions.size(); ++i)
            input += "v " + Number(g.positions[i].x) + " " + Number(g.positions[i].y) + " " + Number(g.positions[i].z) + " " +
                     Number(g.normals[i].x) + " " + Number(g.normals[i].y) + " " + Number(g.normals[i].z) + " " + Number(g.uvs[i].x) + " " +
                     Number(g.uvs[i].y) + "\n";
        input += "i";
        for (uint32_t index : g.indices)
            input += " " + std::to_string(index);
        input += "\n";
    }
    test::TempFolder folder;
    const std::string path = folder.WriteFile("meshes.txt", input);
    // The whole output is read as one stream, so the loops below must consume it in the order it
    // was printed: for each mesh all "n" lines, then all "t" lines.
    std::istringstream expected(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_MESH_NORMALS_TANGENTS_REFERENCE + " " + path));
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        const Geometry& g = meshes[m];
        // Tangents from the given normals, then normals from the positions.
        MeshPointer mesh = MeshFrom(g);
        mesh->RecalculateTangents();
        const std::vector<Vector4f> tangents = TangentsOf(*mesh);
        // Comes after the tangents are read, because it overwrites the given normals they were
        // built from.
        mesh->RecalculateNormals();
        const std::vector<Vector3f> normals = NormalsOf(*mesh);
        std::string tag;
        double x = 0, y = 0, z = 0, w = 0;
        int unused = 0;
        for (size_t i = 0; i < g.positions.size(); ++i)
        {
            // A fatal check: after one failed read the stream and the vertex index no longer
            // agree, and later comparisons would mean nothing.
            ASSERT_TRUE(expected >> tag >> x >> y >> z) << "the reference did not run, or ended at mesh " << m;
            ASSERT_EQ(tag, "n");
            EXPECT_NEAR(normals[i].x, x, 1e-5) << "mesh " << m << " vertex " << i;
            EXPECT_NEAR(normals[i].y, y, 1e-5) << "mesh " << m << " vertex " << i;
            EXPECT_NEAR(normals[i].z, z, 1e-5) << "mesh " << m << " vertex " << i;
            // Counts the vertices whose reference normal is exactly zero, for the check on the
            // third mesh.
            unused += (x == 0 && y == 0 && z == 0) ? 1 : 0;
        }
        for (size_t i = 0; i < g.positions.size(); ++i)
        {
            ASSERT_TRUE(expected >> tag >> x >> y >> z >> w) << "mesh " << m;
            ASSERT_EQ(tag, "t");
            EXPECT_NEAR(tangents[i].x, x, 1e-5) << "mesh " << m << " vertex " << i;
            EXPECT_NEAR(tangents[i].y, y, 1e-5) << "mesh " << m << " vertex " << i;
            EXPECT_NEAR(tangents[i].z, z, 1e-5) << "mesh " << m << " vertex " << i;
            // Compared exactly, since w is a sign and carries no rounding.
            EXPECT_EQ(tangents[i].w, w) << "mesh " << m << " vertex " << i;
        }
        // The small mesh leaves vertices outside every triangle, which keep zero normals.
        if (m == 2)
        {
            EXPECT_GT(unused, 0);
        }
    }
}

// A unit square at z = 0 plus one far vertex. The edges (1, 0, 0) and (1, 1, 0) have the cross
// product (0, 0, 1), so the quad faces +z. u follows x and v follows y, which makes the expected
// tangent (1, 0, 0) with w = 1.
Geometry FlatQuad()
{
    Geometry g;
    g.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0), Vector3f(5, 5, 5)};
    g.normals = std::vector<Vector3f>(5, Vector3f(0, 0, 1));
    g.uvs = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1), Vector2f(0, 0)};
    // Counter-clockwise seen from +z, then a degenerate triangle on the unused vertex.
    g.indices = {0, 1, 2, 0, 2, 3, 4, 4, 4};
    return g;
}

TEST_F(MeshTest, RecalculatedNormalsOfAFlatQuadPointUpAndAMissingChannelIsAdded)
{
    MeshPointer mesh = MeshFrom(FlatQuad(), false, false);
    ASSERT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
    test::MeshUserPointer user = test::MakeMeshUser();
    mesh->AddUser(user->node);
    // Cleared after the user is attached, so the log holds only what the recalculation sends.
    MeshNoticeLog().clear();
    mesh->RecalculateNormals();
    const ChannelInfo& channel = mesh->GetVertexData().GetChannel(kShaderChannelNormal);
    EXPECT_EQ(channel.format, kVertexFormatFloat);
    EXPECT_EQ(channel.dimension, 3);
    const std::vector<Vector3f> normals = NormalsOf(*mesh);
    // Vertices 0 and 2 are shared by both triangles, so their sums are twice as long; an exact
    // unit result shows that the sum is normalised.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(normals[i], Vector3f(0, 0, 1)) << i;
    // Only the degenerate triangle reaches vertex 4: it adds nothing.
    EXPECT_EQ(normals[4], Vector3f(0, 0, 0));
    EXPECT_EQ(test::MeshNoticeNames(), std::vector<std::string>{"OnDidModifyMesh"});
    // The user must be detached while it is alive, and it is destroyed before the mesh because it
    // was declared later.
    mesh->RemoveUser(user->node);
}

TEST_F(MeshTest, RecalculatedNormalsReplaceHalfFloatOnesWithFloat)
{
    MeshPointer mesh = MeshFrom(FlatQuad());
    mesh->EnsureChannelFormat(kShaderChannelNormal, kVertexFormatFloat16, 4);
    // The positions are stored as half floats as well, so they have to be converted when read. The
    // values 0, 1 and 5 are exact in half precision, which allows the exact comparison below.
    mesh->EnsureChannelFormat(kShaderChannelVertex, kVertexFormatFloat16, 4);
    mesh->RecalculateNormals();
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelNormal).format, kVertexFormatFloat);
    const std::vector<Vector3f> normals = NormalsOf(*mesh);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(normals[i], Vector3f(0, 0, 1)) << i;
}

// The two flags go straight to MeshFrom; expected holds one tangent per vertex.
struct TangentRow
{
    const char* name;
    Geometry geometry;
    bool withNormals;
    bool withUVs;
    std::vector<Vector4f> expected;
};

TEST_F(MeshTest, TangentsOfSpecialMeshes)
{
    // With u = 1 - x the tangent points to -x. The cross product of (0, 0, 1) and (-1, 0, 0) is
    // (0, -1, 0) while v still grows along +y, so w must be -1.
    Geometry mirrored = FlatQuad();
    for (Vector2f& uv : mirrored.uvs)
        uv.x = 1.0f - uv.x;
    // A triangle in the y = 0 plane whose texture coordinates lie on one line.
    Geometry collinear;
    collinear.positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)};
    collinear.normals = std::vector<Vector3f>(3, Vector3f(0, 1, 0));
    // The texture coordinate edges (0.5, 0.5) and (1, 1) have determinant 0.5 * 1 - 0.5 * 1 = 0,
    // so they give no tangent direction and the result must come from the normal.
    collinear.uvs = {Vector2f(0, 0), Vector2f(0.5f, 0.5f), Vector2f(1, 1)};
    collinear.indices = {0, 1, 2};
    Geometry noIndices = FlatQuad();
    // No triangle reaches a vertex here, so all five tangents are derived from the normals alone.
    noIndices.indices.clear();
    const Vector4f one(1, 0, 0, 1);
    const std::vector<TangentRow> rows = {
        // Vertex 4 lies in a degenerate triangle only: its frame comes from its normal (0, 0, 1).
        {"flat quad", FlatQuad(), true, true, std::vector<Vector4f>(5, one)},
        {"mirrored u", mirrored, true, true, {Vector4f(-1, 0, 0, -1), Vector4f(-1, 0, 0, -1), Vector4f(-1, 0, 0, -1), Vector4f(-1, 0, 0, -1), one}},
        {"collinear texture coordinates", collinear, true, true, std::vector<Vector4f>(3, Vector4f(1, 0, 0, -1))},
        {"no texture coordinates", FlatQuad(), true, false, std::vector<Vector4f>(5, one)},
        {"no normals", FlatQuad(), false, true, std::vector<Vector4f>(5, one)},
        {"no indices", noIndices, true, true, std::vector<Vector4f>(5, one)},
    };
    for (const TangentRow& row : rows)
    {
        MeshPointer mesh = MeshFrom(row.geometry, row.withNormals, row.withUVs);
        // Makes sure the channel found afterwards was added by the recalculation.
        ASSERT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelTangent)) << row.name;
        mesh->RecalculateTangents();
        const ChannelInfo& channel = mesh->GetVertexData().GetChannel(kShaderChannelTangent);
        EXPECT_EQ(channel.format, kVertexFormatFloat) << row.name;
        EXPECT_EQ(channel.dimension, 4) << row.name;
        const std::vector<Vector4f> tangents = TangentsOf(*mesh);
        ASSERT_EQ(tangents.size(), row.expected.size()) << row.name;
        for (size_t i = 0; i < tangents.size(); ++i)
        {
            EXPECT_NEAR(tangents[i].x, row.expected[i].x, 1e-6f) << row.name << " vertex " << i;
            EXPECT_NEAR(tangents[i].y, row.expected[i].y, 1e-6f) << row.name << " vertex " << i;
            EXPECT_NEAR(tangents[i].z, row.expected[i].z, 1e-6f) << row.name << " vertex " << i;
            EXPECT_EQ(tangents[i].w, row.expected[i].w) << row.name << " vertex " << i;
        }
    }
}

TEST_F(MeshTest, RecalculatingOnAnEmptyMeshOnlyTellsItsUsers)
{
    MeshPointer mesh = MakeMesh();
    test::MeshUserPointer user = test::MakeMeshUser();
    mesh->AddUser(user->node);
    MeshNoticeLog().clear();
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    // One notice per call, even with no vertices to work on.
    EXPECT_EQ(test::MeshNoticeNames(), (std::vector<std::string>{"OnDidModifyMesh", "OnDidModifyMesh"}));
    mesh->RemoveUser(user->node);
}

TEST_F(MeshTest, NormalKernelAddsATriangleOncePerCornerAndNormalisesNotANumber)
{
    const float nan = std::nanf("");
    // Triangle (0, 1, 2) has the cross product (2, 0, 0) x (0, 3, 0) = (0, 0, 6), normalised to
    // (0, 0, 1). Vertex 3 belongs to neither triangle of the first call.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 3, 0), Vector3f(nan, 0, 0)};
    // The first triangle names vertex 0 twice: it has no area and adds nothing.
    const uint32_t indices[6] = {0, 0, 1, 0, 1, 2};
    // Four floats per vertex, so vertex i starts at element 4 * i: vertex 2 at 8, vertex 3 at 12.
    float normals[4 * 4];
    // A value no result can have, so that elements the kernel leaves alone can be told apart.
    // Vertex 3 must change from it to zero.
    for (float& n : normals)
        n = 7.0f;
    ComputeVertexNormals(indices, 4, 2, StridedElements{reinterpret_cast<const uint8_t*>(positions), sizeof(Vector3f)},
                         StridedOutput{reinterpret_cast<uint8_t*>(normals), 4 * sizeof(float)});
    EXPECT_EQ(Vector3f(normals[0], normals[1], normals[2]), Vector3f(0, 0, 1));
    EXPECT_EQ(Vector3f(normals[8], normals[9], normals[10]), Vector3f(0, 0, 1));
    EXPECT_EQ(Vector3f(normals[12], normals[13], normals[14]), Vector3f(0, 0, 0));
    // The stride's fourth float is not written.
    EXPECT_EQ(normals[3], 7.0f);

    // The cross product's x part uses only y and z, which are finite here, and is 0. That x still
    // comes out as not-a-number shows the division by a not-a-number length.
    const uint32_t withNaN[3] = {0, 3, 2};
    ComputeVertexNormals(withNaN, 4, 1, StridedElements{reinterpret_cast<const uint8_t*>(positions), sizeof(Vector3f)},
                         StridedOutput{reinterpret_cast<uint8_t*>(normals), 4 * sizeof(float)});
    EXPECT_TRUE(std::isnan(normals[0]));
    // Vertex 1 held (0, 0, 1) after the first call and is in no triangle now, so each call must
    // start from zero and not add to old contents.
    EXPECT_EQ(Vector3f(normals[4], normals[5], normals[6]), Vector3f(0, 0, 0));
}

TEST_F(MeshTest, TransformedSurfaceAreaOfAScaledCubeAndARotatedTriangle)
{
    Geometry cube;
    // The three low bits of i choose the side on x, y and z: i = 5 gives (0.5, -0.5, 0.5).
    for (int i = 0; i < 8; ++i)
        cube.positions.emplace_back(float(i & 1) - 0.5f, float((i >> 1) & 1) - 0.5f, float((i >> 2) & 1) - 0.5f);
    // Two triangles per face, any winding.
    const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    // Each row lists corners in order around the face, so splitting along the first and third
    // gives two halves: {0, 1, 3, 2} becomes 0 1 3 and 0 3 2.
    for (const auto& f : faces)
        cube.indices.insert(cube.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    MeshPointer mesh = MeshFrom(cube, false, false);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 3, 4));
    // 2 (2·3 + 2·4 + 3·4) = 52.
    EXPECT_NEAR(mesh->GetTransformedSurfaceArea(scale), 52.0f, 1e-4f);

    Geometry triangle;
    triangle.positions = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 3, 0)};
    triangle.indices = {0, 1, 2};
    MeshPointer single = MeshFrom(triangle, false, false);
    // A rotation and a translation keep areas, so the right triangle with sides 4 and 3 must still
    // measure 6.
    const Eigen::Affine3f placement = Eigen::Translation3f(5, -1, 2) * Eigen::AngleAxisf(0.9f, Eigen::Vector3f(1, 1, 0).normalized());
    Matrix4x4f rotated;
    // Eigen stores matrices by columns by default, and the flat index of Matrix4x4f follows the
    // same order.
    for (int i = 0; i < 16; ++i)
        rotated[i] = placement.matrix().data()[i];
    EXPECT_NEAR(single->GetTransformedSurfaceArea(rotated), 6.0f, 1e-5f);
    // The mesh's own positions stay.
    std::vector<Vector3f> positions(3);
    single->GetVertices(positions.data());
    EXPECT_EQ(positions[1], Vector3f(4, 0, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
