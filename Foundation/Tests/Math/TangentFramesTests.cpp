#include "Foundation/Math/TangentFrames.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Math/Matrix3x3.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Accumulates the corner records of every triangle and finalizes each vertex, as the mesh
// code does.
void MeshTangents(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals, int vertexCount, const uint32_t* triangles,
                  int triangleCount, Vector4f* out)
{
    std::vector<TangentBasisRecord> sums(static_cast<size_t>(vertexCount));
    for (int t = 0; t < triangleCount; ++t)
    {
        const uint32_t* index = triangles + t * 3;
        const Vector3f p[3] = {positions[index[0]], positions[index[1]], positions[index[2]]};
        const Vector2f uv[3] = {uvs[index[0]], uvs[index[1]], uvs[index[2]]};
        TangentBasisRecord corners[3];
        ComputeTriangleTangentBasis(p, uv, corners);
        for (int k = 0; k < 3; ++k)
        {
            sums[index[k]].tangent += corners[k].tangent;
            sums[index[k]].binormal += corners[k].binormal;
        }
    }
    for (int v = 0; v < vertexCount; ++v)
        out[v] = FinalizeVertexTangent(sums[v].tangent, sums[v].binormal, normals[v]);
}

void ExpectTangent(const Vector4f& actual, const Vector4f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
    EXPECT_EQ(actual.w, expected.w);
}

TEST(TangentFrames, RightTriangleMatchingItsUVsAndItsMirror)
{
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector3f normal(0, 0, 1);
    const Vector2f uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
    TangentBasisRecord corners[3];
    ComputeTriangleTangentBasis(positions, uvs, corners);
    ExpectTangent(FinalizeVertexTangent(corners[0].tangent, corners[0].binormal, normal), Vector4f(1, 0, 0, 1));

    const Vector2f mirrored[3] = {{0, 0}, {-1, 0}, {0, 1}};
    ComputeTriangleTangentBasis(positions, mirrored, corners);
    ExpectTangent(FinalizeVertexTangent(corners[0].tangent, corners[0].binormal, normal), Vector4f(-1, 0, 0, -1));
}

TEST(TangentFrames, CornersAreWeightedByTheirAngles)
{
    const float h = std::sqrt(3.0f) * 0.5f;
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0.5f, h, 0}};
    const Vector2f uvs[3] = {{0, 0}, {1, 0}, {0.5f, h}};
    TangentBasisRecord corners[3];
    ComputeTriangleTangentBasis(positions, uvs, corners);
    const double det = h; // du1*dv2 - du2*dv1
    for (const TangentBasisRecord& corner : corners)
    {
        EXPECT_NEAR(Length3d(corner.tangent), det * M_PI / 3.0, 1e-6);
        EXPECT_NEAR(corner.tangent.x / Length3d(corner.tangent), 1.0, 1e-6);
        EXPECT_NEAR(Length3d(corner.binormal), det * M_PI / 3.0, 1e-6);
    }
    // A right angle at corner 0 of the right triangle.
    const Vector3f right[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const Vector2f rightUV[3] = {{0, 0}, {1, 0}, {0, 1}};
    ComputeTriangleTangentBasis(right, rightUV, corners);
    EXPECT_NEAR(Length3d(corners[0].tangent), 1.0 * M_PI / 2.0, 1e-6);
    EXPECT_NEAR(Length3d(corners[1].tangent), 1.0 * M_PI / 4.0, 1e-6);
}

TEST(TangentFrames, CollinearUVsFallBackToTheNormalsBasis)
{
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector2f uvs[3] = {{0, 0}, {1, 1}, {2, 2}};
    TangentBasisRecord corners[3];
    ComputeTriangleTangentBasis(positions, uvs, corners);
    EXPECT_EQ(Length3d(corners[0].tangent), 0.0);
    EXPECT_EQ(Length3d(corners[0].binormal), 0.0);
    ExpectTangent(FinalizeVertexTangent(corners[0].tangent, corners[0].binormal, Vector3f(0, 0, 1)), Vector4f(1, 0, 0, 1));

    // The basis from a normal along x: its least aligned axes are y, then z.
    ExpectTangent(FinalizeVertexTangent(Vector3d(), Vector3d(), Vector3f(1, 0, 0)), Vector4f(0, 1, 0, 1));
    // Along -z: tangent x, binormal y, and cross((0,0,-1), x) = -y: handedness -1.
    ExpectTangent(FinalizeVertexTangent(Vector3d(), Vector3d(), Vector3f(0, 0, -1)), Vector4f(1, 0, 0, -1));
}

// A unit quad in the z = 0 plane whose texture runs with u along +y and v along -x, as two
// triangles; by hand every vertex gets tangent +y and binormal -x, and
// cross(n, tangent) = (-1, 0, 0) points along the binormal: w = +1.
TEST(TangentFrames, QuadWithRotatedTextureByHand)
{
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Vector2f uvs[4] = {{0, 0}, {0, -1}, {1, -1}, {1, 0}};
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    Vector4f tangents[4];
    MeshTangents(positions, uvs, normals, 4, triangles, 2, tangents);
    for (int v = 0; v < 4; ++v)
    {
        SCOPED_TRACE(v);
        ExpectTangent(tangents[v], Vector4f(0, 1, 0, 1));
    }

    Matrix3x3f frames[4];
    CalculateTangentFrames(positions, uvs, normals, 4, triangles, 2, frames);
    for (int v = 0; v < 4; ++v)
    {
        SCOPED_TRACE(v);
        const Vector3f tangent = frames[v].GetColumn(0), binormal = frames[v].GetColumn(1), normal = frames[v].GetColumn(2);
        EXPECT_NEAR(tangent.y, 1.0f, 1e-6f);
        EXPECT_NEAR(binormal.x, -1.0f, 1e-6f);
        EXPECT_EQ(normal, normals[v]);
    }
}

TEST(TangentFrames, FramesOfAVertexWithoutUsableUVsUseTheNormal)
{
    // Degenerate UVs: the binormal accumulator stays zero (becomes (0,1,0)) and the tangent is
    // cross(binormal, normal).
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector2f uvs[3] = {{0, 0}, {0, 0}, {0, 0}};
    const Vector3f normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const uint32_t triangles[3] = {0, 1, 2};
    Matrix3x3f frames[3];
    CalculateTangentFrames(positions, uvs, normals, 3, triangles, 1, frames);
    EXPECT_EQ(frames[0].GetColumn(1), Vector3f(0, 1, 0));
    EXPECT_EQ(frames[0].GetColumn(0), Vector3f(1, 0, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
