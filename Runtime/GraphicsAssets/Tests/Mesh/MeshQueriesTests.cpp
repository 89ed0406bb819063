/*
 * Checks how triangles and indices are read out of a mesh and how a mesh is copied through a
 * matrix. One mesh with sub-meshes of several topologies is built in both index formats, and
 * tables give the expected indices, result codes and logged errors for each query. The transform
 * tests fill a mesh with random vertices, copy it, and compare the copy with the same products
 * computed in Eigen. Small helpers convert engine arrays, vectors and matrices into types that can
 * be compared.
 */
#include "Runtime/GraphicsAssets/Mesh/MeshQueries.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeMesh;
using test::MeshPointer;
using test::MeshTest;

// These texts are compared with the captured log in full, so a change of wording in the queries
// has to be made here too.
const char kTrianglesOutOfBounds[] = "Failed getting triangles. Submesh index is out of bounds.";
const char kNoTriangles[] = "Failed getting triangles. Submesh topology is lines or points.";
const char kIndicesOutOfBounds[] = "Failed getting indices. Submesh index is out of bounds.";

// The indices are given as stored. The base vertex is kept beside them and added on reading, when
// the caller asks for it.
struct SubMeshSpec
{
    MeshTopology topology;
    std::vector<uint32_t> indices;
    uint32_t baseVertex;
};

// Sub-meshes: 0 triangles with base vertex 10, 1 lines, 2 nine quad indices, 3 a strip,
// 4 triangles; 20 vertices.
const std::vector<SubMeshSpec> kSubMeshes = {
    {kMeshTopologyTriangles, {0, 1, 2}, 10},
    {kMeshTopologyLines, {0, 1, 1, 2}, 0},
    {kMeshTopologyQuads, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
    {kMeshTopologyTriangleStrip, {0, 1, 2, 3}, 0},
    {kMeshTopologyTriangles, {3, 4, 5}, 0},
};

MeshPointer MakeQueryMesh(MeshIndexFormat format)
{
    MeshPointer mesh = MakeMesh();
    // Chosen before any index is written, so that the sub-meshes are stored in the format under
    // test.
    mesh->SetIndexFormat(format);
    // Twenty vertices cover the highest index in use, 12, which is 2 in sub-mesh 0 plus its base
    // vertex 10.
    const std::vector<Vector3f> positions = test::GridPositions(20);
    mesh->SetVertices(positions.data(), 20);
    // The slots must exist before the loop fills sub-meshes 1 to 4.
    mesh->SetSubMeshCount(uint32_t(kSubMeshes.size()), false);
    for (uint32_t s = 0; s < kSubMeshes.size(); ++s)
        EXPECT_TRUE(mesh->SetIndices(kSubMeshes[s].indices.data(), uint32_t(kSubMeshes[s].indices.size()), s, kSubMeshes[s].topology, false,
                                     kSubMeshes[s].baseVertex));
    return mesh;
}

// Makes an array comparable with a plain list and printable by gtest on failure.
std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& array) { return std::vector<uint32_t>(array.begin(), array.end()); }

// appended is what one call adds to the output. A null message means that nothing may be logged.
struct TrianglesRow
{
    uint32_t subMesh;
    bool applyBaseVertex;
    MeshTrianglesResult result;
    std::vector<uint32_t> appended;
    const char* message;
};

TEST_F(MeshTest, SubMeshTrianglesByTopologyInBothIndexFormats)
{
    // Quads a b c d become a b c and a c d, and the ninth quad index is dropped as an incomplete
    // quad. The strip 0 1 2 3 gives 0 1 2 and then 2 1 3, its second triangle turned to keep the
    // winding. Sub-mesh 0 yields 10 11 12 or 0 1 2, depending on the base vertex flag.
    const std::vector<TrianglesRow> rows = {
        {0, true, kMeshTrianglesDone, {10, 11, 12}, nullptr},
        {0, false, kMeshTrianglesDone, {0, 1, 2}, nullptr},
        {1, true, kMeshTrianglesNoTriangles, {}, kNoTriangles},
        {2, true, kMeshTrianglesDone, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, nullptr},
        {3, false, kMeshTrianglesDone, {0, 1, 2, 2, 1, 3}, nullptr},
        {4, true, kMeshTrianglesDone, {3, 4, 5}, nullptr},
        {5, true, kMeshTrianglesSubMeshOutOfRange, {}, kTrianglesOutOfBounds},
        {0xFFFFFFFFu, true, kMeshTrianglesSubMeshOutOfRange, {}, kTrianglesOutOfBounds},
    };
    for (MeshIndexFormat format : {kMeshIndexFormat16, kMeshIndexFormat32})
    {
        MeshPointer mesh = MakeQueryMesh(format);
        for (const TrianglesRow& row : rows)
        {
            const std::string label = "format " + std::to_string(int(format)) + " sub-mesh " + std::to_string(row.subMesh);
            // What the output held before stays as it was: the base vertex goes to this call's indices only.
            dynamic_array<uint32_t> out(kMemTempAlloc);
            // An earlier element that must survive appending, must not be shifted by the base
            // vertex, and must vanish in replace mode.
            out.push_back(7);
            EXPECT_EQ(mesh->AppendSubMeshTriangles(out, row.subMesh, row.applyBaseVertex), row.result) << label;
            std::vector<uint32_t> expected = {7};
            expected.insert(expected.end(), row.appended.begin(), row.appended.end());
            EXPECT_EQ(ToVector(out), expected) << label;

            // Starts after the AppendSubMeshTriangles call, so only the two GetTriangles calls
            // below are counted.
            test::LogCapture capture;
            dynamic_array<uint32_t> appended(kMemTempAlloc);
            appended.push_back(7);
            mesh->GetTriangles(appended, row.subMesh, row.applyBaseVertex);
            EXPECT_EQ(ToVector(appended), expected) << label;
            dynamic_array<uint32_t> replaced(kMemTempAlloc);
            replaced.push_back(7);
            // Replace mode empties the output even when the query fails: for the line sub-mesh the
            // expected result is an empty list, without the 7.
            mesh->GetTriangles(replaced, row.subMesh, row.applyBaseVertex, kMeshIndexOutputReplace);
            EXPECT_EQ(ToVector(replaced), row.appended) << label;
            const std::vector<test::CapturedRecord> records = capture.Records();
            // Two records, because the appending and the replacing call each log the error once.
            ASSERT_EQ(records.size(), row.message != nullptr ? 2u : 0u) << label;
            for (const test::CapturedRecord& record : records)
            {
                // Reached only when records exist, which the count above ties to a row with a
                // message.
                EXPECT_EQ(record.message, row.message) << label;
                EXPECT_EQ(record.type, kLogTypeError) << label;
                EXPECT_EQ(record.instanceID, mesh->GetInstanceID()) << label;
            }
        }
    }
}

TEST_F(MeshTest, AllTrianglesSkipTheLineSubMeshWithOneMessageAndTriangleIndexStopsAtTheCount)
{
    // Sub-mesh 0 gives 3 indices, the quads 12, the strip 6 and sub-mesh 4 another 3: 24 in all,
    // or 8 triangles. The base vertex is applied, so the list begins with 10 11 12.
    const std::vector<uint32_t> all = {10, 11, 12, 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0, 1, 2, 2, 1, 3, 3, 4, 5};
    for (MeshIndexFormat format : {kMeshIndexFormat16, kMeshIndexFormat32})
    {
        MeshPointer mesh = MakeQueryMesh(format);
        test::LogCapture capture;
        dynamic_array<uint32_t> out(kMemTempAlloc);
        // Absent from the expected list, so GetAllTriangles has to clear its output first.
        out.push_back(99);
        mesh->GetAllTriangles(out);
        EXPECT_EQ(ToVector(out), all);
        const std::vector<test::CapturedRecord> records = capture.Records();
        // The line sub-mesh is reported once and skipped; the sub-meshes after it are still
        // collected.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, kNoTriangles);

        const uint32_t count = uint32_t(all.size() / 3);
        // Triangle numbers run across the sub-meshes and pass over the lines: 0 is in sub-mesh 0,
        // 1 to 4 are the quads, 5 and 6 the strip, 7 the last sub-mesh.
        for (uint32_t t = 0; t < count; ++t)
        {
            uint32_t corners[3] = {};
            ASSERT_TRUE(mesh->GetTriangle(t, corners)) << t;
            EXPECT_EQ(std::vector<uint32_t>(corners, corners + 3), std::vector<uint32_t>(all.begin() + 3 * t, all.begin() + 3 * t + 3)) << t;
        }
        // The count itself is the first number without a triangle; the last value is the largest a
        // uint32_t can hold.
        for (uint32_t past : {count, count + 1, 0xFFFFFFFFu})
        {
            // A failed lookup must leave the caller's corners as they were.
            uint32_t corners[3] = {5, 6, 7};
            EXPECT_FALSE(mesh->GetTriangle(past, corners)) << past;
            EXPECT_EQ(std::vector<uint32_t>(corners, corners + 3), (std::vector<uint32_t>{5, 6, 7})) << past;
        }
    }
}

TEST_F(MeshTest, IndicesAreTheStoredOnesOfAnyTopology)
{
    struct Row
    {
        uint32_t subMesh;
        bool applyBaseVertex;
        std::vector<uint32_t> expected;
        const char* message;
    };
    // Nothing is split into triangles here: the lines come back without an error, the strip stays
    // four indices and the ninth quad index is kept. The base vertex is still added on request.
    const std::vector<Row> rows = {
        {0, true, {10, 11, 12}, nullptr},
        {0, false, {0, 1, 2}, nullptr},
        {1, true, {0, 1, 1, 2}, nullptr},
        {2, true, {0, 1, 2, 3, 4, 5, 6, 7, 8}, nullptr},
        {3, true, {0, 1, 2, 3}, nullptr},
        {5, true, {}, kIndicesOutOfBounds},
    };
    for (MeshIndexFormat format : {kMeshIndexFormat16, kMeshIndexFormat32})
    {
        MeshPointer mesh = MakeQueryMesh(format);
        for (const Row& row : rows)
        {
            test::LogCapture capture;
            dynamic_array<uint32_t> out(kMemTempAlloc);
            // GetIndices replaces the output in every row, also when the sub-mesh does not exist
            // and the result is empty.
            out.push_back(99);
            mesh->GetIndices(out, row.subMesh, row.applyBaseVertex);
            EXPECT_EQ(ToVector(out), row.expected) << row.subMesh;
            const std::vector<test::CapturedRecord> records = capture.Records();
            ASSERT_EQ(records.size(), row.message != nullptr ? 1u : 0u) << row.subMesh;
            if (row.message != nullptr)
            {
                EXPECT_EQ(records[0].message, row.message);
                EXPECT_EQ(records[0].instanceID, mesh->GetInstanceID());
            }
        }
    }
}

TEST_F(MeshTest, SubMeshWhoseFirstByteLiesPastTheIndicesHasNoTriangles)
{
    for (MeshIndexFormat format : {kMeshIndexFormat16, kMeshIndexFormat32})
    {
        MeshPointer mesh = MakeQueryMesh(format);
        const uint32_t end = uint32_t(mesh->GetSharedData().indexBuffer.size());
        // end is the first offset with no index data behind it; the others lie further out, up to
        // nearly the top of the 32-bit range.
        for (uint32_t firstByte : {end, end + 4, 0xFFFFFFF0u})
        {
            // Written directly into the shared data, so the sub-mesh keeps its index count while
            // its start points outside the buffer.
            mesh->GetSharedDataForWrite().subMeshes[4].firstByte = firstByte;
            dynamic_array<uint32_t> out(kMemTempAlloc);
            // Counts as done, not as an error: the sub-mesh exists and has a triangle topology, it
            // just yields nothing.
            EXPECT_EQ(mesh->AppendSubMeshTriangles(out, 4, true), kMeshTrianglesDone) << firstByte;
            EXPECT_TRUE(out.empty()) << firstByte;
            mesh->GetIndices(out, 4, true);
            EXPECT_TRUE(out.empty()) << firstByte;
        }
    }
}

// ---- Transformed copies, against Eigen

Matrix4x4f ToMatrix(const Eigen::Matrix4f& m)
{
    Matrix4x4f out;
    // Copies by flat position, which needs both types to store their elements column by column.
    for (int i = 0; i < 16; ++i)
        out[i] = m.data()[i];
    return out;
}

Eigen::Vector3f ToEigen(const Vector3f& v) { return Eigen::Vector3f(v.x, v.y, v.z); }

// Parallel arrays per vertex, kept beside the mesh so that the expected values come from the
// inputs and not from the mesh's own storage.
struct RandomSource
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> indices;
};

RandomSource MakeRandomSource(uint32_t vertexCount, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    RandomSource source;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        source.positions.emplace_back(value(random) * 5.0f, value(random) * 5.0f, value(random) * 5.0f);
        const Eigen::Vector3f n = Eigen::Vector3f(value(random), value(random), value(random)).normalized();
        source.normals.emplace_back(n.x(), n.y(), n.z());
        const Eigen::Vector3f t = Eigen::Vector3f(value(random), value(random), value(random)).normalized();
        // The sign alternates, 1 for even vertices and -1 for odd ones, so a copy that forced a
        // single sign would be noticed.
        source.tangents.emplace_back(t.x(), t.y(), t.z(), i % 2 == 0 ? 1.0f : -1.0f);
        source.uvs.emplace_back(value(random), value(random));
    }
    // Separate triangles that share no vertex: 60 vertices make 20 of them. Writing the test as i
    // + 2 < vertexCount avoids a wrap-around for counts below 2 and leaves out an incomplete last
    // triple.
    for (uint32_t i = 0; i + 2 < vertexCount; i += 3)
        source.indices.insert(source.indices.end(), {i, i + 1, i + 2});
    return source;
}

MeshPointer MeshFrom(const RandomSource& source)
{
    MeshPointer mesh = MakeMesh();
    const uint32_t n = uint32_t(source.positions.size());
    mesh->SetVertices(source.positions.data(), n);
    mesh->SetNormals(source.normals.data(), n);
    mesh->SetTangents(source.tangents.data(), n);
    mesh->SetUVVector2(0, source.uvs.data(), n);
    EXPECT_TRUE(mesh->SetIndices(source.indices.data(), uint32_t(source.indices.size()), 0, kMeshTopologyTriangles, true, 0));
    return mesh;
}

// The checks are not fatal, so one wrong component does not hide the others; the label tells which
// vertex failed.
void ExpectNear(const Vector3f& actual, const Eigen::Vector3f& expected, float tolerance, const std::string& label)
{
    EXPECT_NEAR(actual.x, expected.x(), tolerance) << label;
    EXPECT_NEAR(actual.y, expected.y(), tolerance) << label;
    EXPECT_NEAR(actual.z, expected.z(), tolerance) << label;
}

TEST_F(MeshTest, CopyTransformedMovesPointsNormalsByTheInverseTransposeAndTangentsByTheMatrix)
{
    struct Row
    {
        const char* name;
        Eigen::Vector3f scale;
    };
    const std::vector<Row> rows = {
        {"uniform 2", Eigen::Vector3f(2.0f, 2.0f, 2.0f)},
        {"scale (2, 1, 1)", Eigen::Vector3f(2.0f, 1.0f, 1.0f)},
        {"mirrored", Eigen::Vector3f(-1.0f, 1.0f, 1.0f)},
        {"squashed", Eigen::Vector3f(0.25f, 3.0f, 1.5f)},
    };
    const RandomSource random = MakeRandomSource(60, 51u);
    MeshPointer source = MeshFrom(random);
    const AABB sourceBounds = source->GetBounds();
    for (const Row& row : rows)
    {
        // Read from the right: scale, then rotate, then move. Apart from the uniform and mirrored
        // rows, the normals therefore need more than the matrix itself.
        const Eigen::Affine3f placement = Eigen::Translation3f(1.0f, -2.0f, 3.5f) *
                                          Eigen::AngleAxisf(0.7f, Eigen::Vector3f(1.0f, 2.0f, -0.5f).normalized()) * Eigen::Scaling(row.scale);
        const Eigen::Matrix3f linear = placement.linear();
        // Example with scale (2, 1, 1), leaving out the rotation: the normal (1, 1, 0) and the
        // surface direction (1, -1, 0) are perpendicular. The direction becomes (2, -1, 0). The
        // matrix itself would turn the normal into (2, 1, 0), with dot product 3; the inverse
        // transpose gives (0.5, 1, 0), with dot product 0.
        const Eigen::Matrix3f normalMatrix = linear.inverse().transpose();
        MeshPointer copy = MakeMesh();
        copy->CopyTransformed(*source, ToMatrix(placement.matrix()));
        ASSERT_EQ(copy->GetVertexCount(), 60u) << row.name;
        EXPECT_EQ(copy->GetAvailableChannels(), source->GetAvailableChannels()) << row.name;
        std::vector<Vector3f> positions(60), normals(60);
        std::vector<Vector4f> tangents(60);
        copy->GetVertices(positions.data());
        copy->GetNormals(normals.data());
        copy->GetTangents(tangents.data());
        for (uint32_t i = 0; i < 60; ++i)
        {
            const std::string label = std::string(row.name) + " vertex " + std::to_string(i);
            // Positions can lie about 20 units from the origin, so the tolerance is scaled by
            // that; directions have length 1 and use it unscaled.
            ExpectNear(positions[i], placement * ToEigen(random.positions[i]), 1e-5f * 20.0f, label);
            ExpectNear(normals[i], (normalMatrix * ToEigen(random.normals[i])).normalized(), 1e-5f, label);
            const Vector4f& t = random.tangents[i];
            // Tangents lie along the surface and so follow the matrix itself, then are brought
            // back to unit length.
            ExpectNear(Vector3f(tangents[i].x, tangents[i].y, tangents[i].z), (linear * Eigen::Vector3f(t.x, t.y, t.z)).normalized(), 1e-5f,
                       label);
            // The sign is copied unchanged, in the mirrored row as well.
            EXPECT_EQ(tangents[i].w, t.w) << label;
        }
        // The box is the source's, the indices and texture coordinates copied as they are.
        EXPECT_EQ(copy->GetBounds().m_Center, sourceBounds.m_Center) << row.name;
        // Exact equality is possible because the box is copied, not computed from the moved
        // vertices. Code that needs bounds for the new positions cannot take them from the copy as
        // it is.
        EXPECT_EQ(copy->GetBounds().m_Extent, sourceBounds.m_Extent) << row.name;
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        copy->GetIndices(indices, 0, false);
        EXPECT_EQ(ToVector(indices), random.indices) << row.name;
        std::vector<Vector2f> uvs(60);
        // Writes two floats per vertex through a float pointer, filling the Vector2f elements one
        // after another.
        copy->GetUVs(0, &uvs[0].x, 2);
        for (uint32_t i = 0; i < 60; ++i)
            EXPECT_EQ(uvs[i], random.uvs[i]) << row.name << " vertex " << i;
        // Both bits must be set, since the copy has new vertices as well as new indices.
        EXPECT_EQ(copy->GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices), kMeshDirtyVertices | kMeshDirtyIndices) << row.name;
    }
}

TEST_F(MeshTest, CopyTransformedWithUniformScaleKeepsUnitDirectionsAndZeroesVanishingNormals)
{
    RandomSource random = MakeRandomSource(9, 7u);
    // Normalising a zero vector would divide by a zero length. The copy has to keep it zero and
    // not produce not-a-number.
    random.normals[4] = Vector3f(0.0f, 0.0f, 0.0f);
    MeshPointer source = MeshFrom(random);
    Eigen::Matrix4f scale = Eigen::Matrix4f::Identity();
    // Only the upper left 3x3 block is doubled. The last diagonal element stays 1, so points are
    // really scaled by 2.
    scale.topLeftCorner<3, 3>() *= 2.0f;
    MeshPointer copy = MakeMesh();
    copy->CopyTransformed(*source, ToMatrix(scale));
    std::vector<Vector3f> positions(9), normals(9);
    std::vector<Vector4f> tangents(9);
    copy->GetVertices(positions.data());
    copy->GetNormals(normals.data());
    copy->GetTangents(tangents.data());
    for (uint32_t i = 0; i < 9; ++i)
    {
        // Doubling a float is exact, so no tolerance is needed.
        EXPECT_EQ(positions[i], random.positions[i] * 2.0f) << i;
        if (i == 4)
            EXPECT_EQ(normals[i], Vector3f(0.0f, 0.0f, 0.0f));
        else
            EXPECT_NEAR(Magnitude(normals[i]), 1.0f, 1e-6f) << i;
        // The matrix alone would make these length 2, so the check shows that directions are
        // normalised under a uniform scale too.
        EXPECT_NEAR(Magnitude(Vector3f(tangents[i].x, tangents[i].y, tangents[i].z)), 1.0f, 1e-6f) << i;
    }
    // The positions have doubled while the extent has not, because the box is taken over from the
    // source.
    EXPECT_EQ(copy->GetBounds().m_Extent, source->GetBounds().m_Extent);
}

// Normals and tangents stored in half floats are transformed like Float ones: the copy holds them
// as Float rather than leaving them as they were.
TEST_F(MeshTest, CopyTransformedConvertsHalfFloatDirectionsBeforeTransforming)
{
    const RandomSource random = MakeRandomSource(12, 3u);
    MeshPointer source = MeshFrom(random);
    source->EnsureChannelFormat(kShaderChannelNormal, kVertexFormatFloat16, 4);
    source->EnsureChannelFormat(kShaderChannelTangent, kVertexFormatFloat16, 4);
    // Confirms that the source really holds half floats; otherwise the format checks on the copy
    // would prove nothing.
    ASSERT_EQ(source->GetVertexData().GetChannel(kShaderChannelNormal).format, kVertexFormatFloat16);
    // An uneven scale, so normals and tangents need different matrices and directions left
    // untransformed would miss the tolerance.
    const Eigen::Affine3f placement(Eigen::AngleAxisf(1.1f, Eigen::Vector3f::UnitY()) * Eigen::Scaling(Eigen::Vector3f(3.0f, 1.0f, 0.5f)));
    MeshPointer copy = MakeMesh();
    copy->CopyTransformed(*source, ToMatrix(placement.matrix()));
    EXPECT_EQ(copy->GetVertexData().GetChannel(kShaderChannelNormal).format, kVertexFormatFloat);
    EXPECT_EQ(copy->GetVertexData().GetChannel(kShaderChannelTangent).format, kVertexFormatFloat);
    std::vector<Vector3f> normals(12);
    std::vector<Vector4f> tangents(12);
    copy->GetNormals(normals.data());
    copy->GetTangents(tangents.data());
    const Eigen::Matrix3f normalMatrix = placement.linear().inverse().transpose();
    for (uint32_t i = 0; i < 12; ++i)
    {
        // Half floats keep about three decimal digits.
        ExpectNear(normals[i], (normalMatrix * ToEigen(random.normals[i])).normalized(), 3e-3f, std::to_string(i));
        const Vector4f& t = random.tangents[i];
        ExpectNear(Vector3f(tangents[i].x, tangents[i].y, tangents[i].z), (placement.linear() * Eigen::Vector3f(t.x, t.y, t.z)).normalized(),
                   3e-3f, std::to_string(i));
        // 1 and -1 are exact in half precision, so the sign survives the conversion unchanged.
        EXPECT_EQ(tangents[i].w, t.w) << i;
    }
}

TEST_F(MeshTest, TriangleArrayForwardersAnswerWithAnEmptiedOutput)
{
    MeshPointer mesh = MakeQueryMesh(kMeshIndexFormat16);
    dynamic_array<uint32_t> out(kMemTempAlloc);
    // Must be gone afterwards: the forwarder empties the array before filling it.
    out.push_back(99);
    GetSubMeshTrianglesAsNewArray(*mesh, out, 0, true);
    EXPECT_EQ(ToVector(out), (std::vector<uint32_t>{10, 11, 12}));
    // Takes in the error that the line sub-mesh causes in the next call; its records are not
    // examined here.
    test::LogCapture capture;
    GetAllTrianglesAsNewArray(*mesh, out);
    // 24 indices and not 27: the three left by the previous call were cleared first.
    EXPECT_EQ(out.size(), 24u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
