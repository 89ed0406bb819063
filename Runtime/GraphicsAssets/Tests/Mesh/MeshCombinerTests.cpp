/*
 * Checks the mesh that CombineMeshes, its script entry point and the two static batching steps
 * build, and the messages they log. Source meshes are made in memory, wrapped in CombineInstance
 * records by Instance, combined, and read back through the channel helpers and AllIndices.
 * Expected values are literals, results computed with Eigen, or the outcome of a second combine of
 * equivalent records. The records refer to meshes they do not own, so the MeshPointer variables of
 * a test have to outlive the combine call. A LogCapture has to exist before the call whose
 * messages are counted, and after any preparation that might log.
 */
#include "Runtime/GraphicsAssets/Mesh/MeshCombiner.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/StaticBatchCombining.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeMesh;
using test::MeshPointer;
using test::MeshTest;

// Copies into a standard vector so that EXPECT_EQ can compare with a braced list and print both
// sides when they differ.
std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& array) { return std::vector<uint32_t>(array.begin(), array.end()); }

// Joins the index lists of the sub-meshes in sub-mesh order. The borders between sub-meshes are
// lost, so a test that cares about them has to check GetSubMesh as well.
std::vector<uint32_t> AllIndices(const Mesh& mesh)
{
    std::vector<uint32_t> out;
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh.GetIndices(indices, s, false);
        out.insert(out.end(), indices.begin(), indices.end());
    }
    return out;
}

// Copies the sixteen floats in storage order. Eigen::Matrix4f stores column after column, so
// elements 12 to 14 are the translation; the plain copy relies on Matrix4x4f::operator[] counting
// the same way.
Matrix4x4f ToMatrix(const Eigen::Matrix4f& m)
{
    Matrix4x4f out;
    for (int i = 0; i < 16; ++i)
        out[i] = m.data()[i];
    return out;
}

// A unit quad in the z = 0 plane, two triangles, optional normals, colours and texture coordinates.
MeshPointer MakeQuad(bool normals, bool colors, bool uvs, const char* name = "quad")
{
    MeshPointer mesh = MakeMesh();
    mesh->SetName(name);
    // The corners run counter-clockwise seen from positive z, and the two triangles below share
    // the diagonal from corner 0 to corner 2. The centre of the quad is (0.5, 0.5, 0), which the
    // bounds check of the first test uses.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 4);
    if (normals)
    {
        const Vector3f n[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        mesh->SetNormals(n, 4);
    }
    if (colors)
    {
        // Each corner has its own colour, and no two components within one colour are equal, so a
        // mixed-up vertex or component shows in a comparison.
        const ColorRGBA32 c[4] = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(50, 60, 70, 80), ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8)};
        mesh->SetColors32(c, 4);
    }
    if (uvs)
    {
        const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        mesh->SetUVVector2(0, uv, 4);
    }
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    // EXPECT is used because a failing ASSERT expands to a return without a value, which does not
    // compile in a function that returns a mesh.
    EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
    return mesh;
}

// Sets only the mesh and the matrix; the other fields keep the defaults of CombineInstance and
// tests change them afterwards. A null mesh is accepted here, which the input checks use on
// purpose.
CombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform = Matrix4x4f::identity)
{
    CombineInstance instance;
    instance.mesh = mesh;
    instance.transform = transform;
    return instance;
}

// Reads one vertex channel into a vector. The getter writes through a bare pointer, so the vector
// is sized to the vertex count first and the getter must write at most that many elements of T.
// The wrappers below name T explicitly because a lambda cannot be deduced into the std::function
// parameter.
template<class T>
std::vector<T> Channel(const Mesh& mesh, const std::function<void(const Mesh&, T*)>& get)
{
    std::vector<T> out(mesh.GetVertexCount());
    get(mesh, out.data());
    return out;
}

std::vector<Vector3f> Positions(const Mesh& m) { return Channel<Vector3f>(m, [](const Mesh& x, Vector3f* o) { x.GetVertices(o); }); }
std::vector<Vector3f> Normals(const Mesh& m) { return Channel<Vector3f>(m, [](const Mesh& x, Vector3f* o) { x.GetNormals(o); }); }
std::vector<Vector4f> Tangents(const Mesh& m) { return Channel<Vector4f>(m, [](const Mesh& x, Vector4f* o) { x.GetTangents(o); }); }
std::vector<ColorRGBA32> Colors(const Mesh& m) { return Channel<ColorRGBA32>(m, [](const Mesh& x, ColorRGBA32* o) { x.GetColors32(o); }); }

// Reads a texture coordinate set as pairs of floats, starting at the x of the first element.
// Taking that address needs an element, so the mesh must have at least one vertex.
std::vector<Vector2f> UVs(const Mesh& mesh, int set)
{
    std::vector<Vector2f> out(mesh.GetVertexCount());
    mesh.GetUVs(set, &out[0].x, 2);
    return out;
}

// The target gets the channels that any of the two sources has. Vertices 0 to 3 come from the quad
// without normals and colours and receive the fill values (0, 1, 0) and opaque white; vertices 4
// to 7 keep the values of their source. The second index list is raised by the four vertices
// before it, so 0, 1, 2, 0, 2, 3 becomes 4, 5, 6, 4, 6, 7.
TEST_F(MeshTest, CombiningTwoQuadsRaisesTheSecondsIndicesAndFillsMissingChannels)
{
    MeshPointer plain = MakeQuad(false, false, true, "plain");
    MeshPointer full = MakeQuad(true, true, true, "full");
    MeshPointer target = MakeMesh();
    // The quad with fewer channels goes first, so the combine has to take later instances into
    // account before it settles the vertex layout.
    const CombineInstance instances[2] = {Instance(plain.get()), Instance(full.get())};
    // The first flag selects one merged sub-mesh; the same input is combined again below with it
    // off.
    CombineMeshes(*target, instances, 2, true, true);
    ASSERT_EQ(target->GetVertexCount(), 8u);
    ASSERT_EQ(target->GetSubMeshCount(), 1u);
    EXPECT_EQ(AllIndices(*target), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(target->GetIndexFormat(), kMeshIndexFormat16);
    const std::vector<Vector3f> normals = Normals(*target);
    const std::vector<ColorRGBA32> colors = Colors(*target);
    const std::vector<ColorRGBA32> fullColors = Colors(*full);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(normals[i], Vector3f(0, 1, 0)) << i;
        EXPECT_EQ(colors[i], ColorRGBA32(255, 255, 255, 255)) << i;
        EXPECT_EQ(normals[4 + i], Vector3f(0, 0, 1)) << i;
        EXPECT_EQ(colors[4 + i], fullColors[i]) << i;
    }
    // Both quads lie in the same place, so the joint bounds have the centre of a single quad.
    EXPECT_EQ(target->GetBounds().m_Center, Vector3f(0.5f, 0.5f, 0.0f));

    // Separate sub-meshes: one per instance, each with its own rebased triangles.
    MeshPointer separate = MakeMesh();
    CombineMeshes(*separate, instances, 2, false, true);
    ASSERT_EQ(separate->GetSubMeshCount(), 2u);
    dynamic_array<uint32_t> second(kMemTempAlloc);
    separate->GetIndices(second, 1, false);
    EXPECT_EQ(ToVector(second), (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
    // The vertex range of the second sub-mesh starts after the first quad and covers only its own
    // four vertices.
    EXPECT_EQ(separate->GetSubMesh(1).firstVertex, 4u);
    EXPECT_EQ(separate->GetSubMesh(1).vertexCount, 4u);
}

// The target starts as a complete quad, so the zero counts prove that old contents are removed and
// not merely that nothing was added.
TEST_F(MeshTest, CombiningNothingEmptiesTheTarget)
{
    for (bool merge : {true, false})
    {
        MeshPointer target = MakeQuad(true, true, true);
        CombineMeshes(*target, nullptr, 0, merge, true);
        EXPECT_EQ(target->GetVertexCount(), 0u) << merge;
        // Merging makes its one sub-mesh even without input, while separate sub-meshes follow the
        // number of instances, here zero.
        EXPECT_EQ(target->GetSubMeshCount(), merge ? 1u : 0u) << merge;
        EXPECT_EQ(target->GetTotalIndexCount(), 0u) << merge;
    }
}

// The vector holds the scale in x and y and the offset in z and w. With (0.5, 0.5, 0.25, 0) the
// corner (1, 1) becomes (0.75, 0.5). Only the lightmap field is set, so set 1 appears and set 2
// does not.
TEST_F(MeshTest, LightmapScaleOffsetMakesSecondTextureCoordinatesFromTheFirst)
{
    MeshPointer quad = MakeQuad(false, false, true);
    CombineInstance instance = Instance(quad.get());
    instance.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    MeshPointer target = MakeMesh();
    CombineMeshes(*target, &instance, 1, true, true);
    ASSERT_TRUE(target->GetVertexData().HasChannel(kShaderChannelTexCoord1));
    EXPECT_FALSE(target->GetVertexData().HasChannel(kShaderChannelTexCoord2));
    const std::vector<Vector2f> first = UVs(*target, 0), second = UVs(*target, 1);
    for (int i = 0; i < 4; ++i)
    {
        // Exact comparison is possible because coordinates of 0 and 1 times a half, plus a
        // quarter, have no rounding in binary floating point.
        EXPECT_EQ(second[i].x, first[i].x * 0.5f + 0.25f) << i;
        EXPECT_EQ(second[i].y, first[i].y * 0.5f) << i;
    }
}

// One case of the input checks. The loop below prepares two quads of four vertices and a target of
// three, and setUp then changes that input in one way.
struct CheckRow
{
    const char* name;
    // Extra meshes go into keep, which holds them until the combine is done. Growing keep moves
    // the owning pointers but not the meshes, so records that already refer to a mesh stay valid.
    std::function<void(std::vector<CombineInstance>&, Mesh& target, std::vector<MeshPointer>& keep)> setUp;
    // The expected log records in order; an empty list demands silence.
    std::vector<std::pair<LogType, std::string>> messages;
    // 8 means that both quads were combined, 4 that one was left out, and 3 that the target kept
    // its own vertices.
    uint32_t vertexCount;
};

// The checks of the input in their order, with their texts; one bad instance is left out, the
// target among the sources stops everything.
TEST_F(MeshTest, CombineInputChecksWarnAndLeaveInstancesOutOrStop)
{
    const std::vector<CheckRow> rows = {
        {"null instance",
         [](std::vector<CombineInstance>& in, Mesh&, std::vector<MeshPointer>&) { in.insert(in.begin() + 1, Instance(nullptr)); },
         {{kLogTypeWarning, "Combine mesh instance 1 is null."}},
         8},
        {"target among the sources",
         [](std::vector<CombineInstance>& in, Mesh& target, std::vector<MeshPointer>&) { in.push_back(Instance(&target)); },
         {{kLogTypeError, "Cannot combine into a mesh that is also in the CombineInstances input: target"}},
         3},
        {"bad sub-mesh",
         [](std::vector<CombineInstance>& in, Mesh&, std::vector<MeshPointer>&) { in[1].subMeshIndex = 1; },
         {{kLogTypeWarning, "Submesh index 1 is invalid for mesh quad."}},
         4},
        {"negative sub-mesh",
         [](std::vector<CombineInstance>& in, Mesh&, std::vector<MeshPointer>&) { in[0].subMeshIndex = -1; },
         {{kLogTypeWarning, "Submesh index -1 is invalid for mesh quad."}},
         4},
        {"unreadable source",
         [](std::vector<CombineInstance>& in, Mesh&, std::vector<MeshPointer>&) { in[0].mesh->SetIsReadable(false); },
         {{kLogTypeWarning, "Cannot combine mesh that does not allow access: quad"}},
         4},
        {"empty source",
         [](std::vector<CombineInstance>& in, Mesh&, std::vector<MeshPointer>& keep) {
             // This mesh has a valid sub-mesh 0 but no vertices. It passes without a message and
             // adds nothing to the eight vertices of the quads.
             keep.push_back(MakeMesh());
             keep.back()->SetSubMeshCount(1, false);
             in.push_back(Instance(keep.back().get()));
         },
         {},
         8},
        {"streams mesh of another vertex count",
         [](std::vector<CombineInstance>& in, Mesh&, std::vector<MeshPointer>& keep) {
             // Three vertices stand against the four of the quad in the same record. The mismatch
             // drops the whole instance, and the message names the quad, not the streams mesh.
             keep.push_back(MakeMesh());
             const Vector3f three[3] = {};
             keep.back()->SetVertices(three, 3);
             in[0].streamsMesh = keep.back().get();
         },
         {{kLogTypeWarning, "Cannot combine mesh: quad"}},
         4},
    };
    for (const CheckRow& row : rows)
    {
        std::vector<MeshPointer> keep;
        keep.push_back(MakeQuad(true, false, false));
        keep.push_back(MakeQuad(true, false, false));
        MeshPointer target = MakeMesh();
        target->SetName("target");
        // Three distinct positions tell an untouched target from a rebuilt one, because neither
        // one quad nor two quads give three vertices.
        const Vector3f three[3] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
        target->SetVertices(three, 3);
        std::vector<CombineInstance> instances = {Instance(keep[0].get()), Instance(keep[1].get())};
        // The row changes the input before the capture starts, so only messages of the combine
        // itself are counted.
        row.setUp(instances, *target, keep);
        test::LogCapture capture;
        CombineMeshes(*target, instances.data(), instances.size(), true, true);
        const std::vector<test::CapturedRecord> records = capture.Records();
        // The sizes must agree before the loop, which uses the index of a record to read the
        // expected messages. A mismatch ends the test at this row.
        ASSERT_EQ(records.size(), row.messages.size()) << row.name;
        for (size_t i = 0; i < records.size(); ++i)
        {
            EXPECT_EQ(records[i].type, row.messages[i].first) << row.name;
            EXPECT_EQ(records[i].message, row.messages[i].second) << row.name;
            // The records carry the instance ID of the target, even where the text is about a
            // source mesh.
            EXPECT_EQ(records[i].instanceID, target->GetInstanceID()) << row.name;
        }
        EXPECT_EQ(target->GetVertexCount(), row.vertexCount) << row.name;
        if (row.vertexCount == 3)
            EXPECT_EQ(Positions(*target)[2], Vector3f(7, 8, 9)) << row.name;
    }
}

// The source has normals and the target has none. A normal channel in the target afterwards would
// show that something was written despite the refusal.
TEST_F(MeshTest, UnreadableTargetIsRefused)
{
    MeshPointer quad = MakeQuad(true, false, false);
    MeshPointer target = MakeQuad(false, false, false, "locked");
    target->SetIsReadable(false);
    const CombineInstance instance = Instance(quad.get());
    test::LogCapture capture;
    CombineMeshes(*target, &instance, 1, true, true);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "Cannot combine into mesh that does not allow access: locked");
    EXPECT_FALSE(target->GetVertexData().HasChannel(kShaderChannelNormal));
}

// Covers two separate causes for a wide target: a source that already uses 32-bit indices, and a
// vertex total that 16-bit indices cannot reach.
TEST_F(MeshTest, TargetTakes32BitIndicesFromASourceOrWhenSixteenBitsCannotAddressTheVertices)
{
    MeshPointer small = MakeQuad(false, false, false);
    MeshPointer wide = MakeQuad(false, false, false);
    // Both quads together have only eight vertices, so in this first half the wide format can come
    // only from the source.
    wide->SetIndexFormat(kMeshIndexFormat32);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(wide->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
    MeshPointer target = MakeMesh();
    const CombineInstance both[2] = {Instance(small.get()), Instance(wide.get())};
    CombineMeshes(*target, both, 2, true, false);
    EXPECT_EQ(target->GetIndexFormat(), kMeshIndexFormat32);

    // Two 16-bit meshes of 35,000 vertices: the second one's triangles name vertices past 65,535.
    MeshPointer big = MakeMesh();
    big->SetName("big");
    const std::vector<Vector3f> positions = test::GridPositions(35000);
    big->SetVertices(positions.data(), 35000);
    const uint16_t last[3] = {0, 1, 34999};
    ASSERT_TRUE(big->SetIndices(last, 3, 0, kMeshTopologyTriangles, true, 0));
    // The source must still be 16-bit here; otherwise the wide result below could be taken over
    // from it and would say nothing about the vertex total.
    ASSERT_EQ(big->GetIndexFormat(), kMeshIndexFormat16);
    MeshPointer combined = MakeMesh();
    combined->SetName("combined");
    const CombineInstance twice[2] = {Instance(big.get()), Instance(big.get())};
    test::LogCapture capture;
    CombineMeshes(*combined, twice, 2, true, false);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].type, kLogTypeWarning);
    // The warning has to name the target mesh; the rest of its wording is left open.
    EXPECT_NE(capture.Records()[0].message.find("combined"), std::string::npos) << capture.Records()[0].message;
    EXPECT_EQ(combined->GetIndexFormat(), kMeshIndexFormat32);
    // The second copy is raised by 35000, so its last index is 34999 + 35000 = 69999, which would
    // wrap to 4463 in sixteen bits.
    EXPECT_EQ(AllIndices(*combined), (std::vector<uint32_t>{0, 1, 34999, 35000, 35001, 69999}));
}

// Positions as points, normals by the inverse transpose (or the matrix itself without or with
// a uniform scale) and tangents by the matrix, against Eigen; a mirroring matrix reverses the
// triangles.
TEST_F(MeshTest, CombinedDirectionsFollowTheScaleOfEachMatrix)
{
    // The fixed seed gives the same vertices in each run, so a failure can be repeated.
    std::mt19937 random(176u);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    MeshPointer source = MakeMesh();
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    for (int i = 0; i < 30; ++i)
    {
        positions.emplace_back(value(random), value(random), value(random));
        const Eigen::Vector3f n = Eigen::Vector3f(value(random), value(random), value(random)).normalized();
        normals.emplace_back(n.x(), n.y(), n.z());
        const Eigen::Vector3f t = Eigen::Vector3f(value(random), value(random), value(random)).normalized();
        // Tangents 0, 3, 6 and so on get w = -1 and the others +1, so the check of w below sees
        // both signs.
        tangents.emplace_back(t.x(), t.y(), t.z(), i % 3 == 0 ? -1.0f : 1.0f);
    }
    source->SetVertices(positions.data(), 30);
    source->SetNormals(normals.data(), 30);
    source->SetTangents(tangents.data(), 30);
    std::vector<uint32_t> indices;
    // Thirty different indices make ten triangles, so any change of order is visible in the
    // result.
    for (uint32_t i = 0; i < 30; ++i)
        indices.push_back(i);
    ASSERT_TRUE(source->SetIndices(indices.data(), 30, 0, kMeshTopologyTriangles, true, 0));

    struct Row
    {
        const char* name;
        Eigen::Vector3f scale;
        bool unitNormals;
    };
    // The scale (2, 1, 1) is the row that separates the two ways to transform a normal: the
    // direction (1, 1, 0) becomes (2, 1, 0) by the matrix itself but (0.5, 1, 0) by the inverse
    // transpose. The last row has a negative determinant and therefore mirrors.
    const std::vector<Row> rows = {
        {"rotation only", Eigen::Vector3f(1, 1, 1), true},
        {"uniform 2", Eigen::Vector3f(2, 2, 2), true},
        {"scale (2, 1, 1)", Eigen::Vector3f(2, 1, 1), true},
        {"mirrored", Eigen::Vector3f(-1, 1, 1), true},
    };
    for (const Row& row : rows)
    {
        // The product applies from right to left: scale, then rotation, then translation. The
        // scale thus acts along the axes of the source mesh.
        const Eigen::Affine3f placement =
            Eigen::Translation3f(0.5f, 2.0f, -1.0f) * Eigen::AngleAxisf(0.6f, Eigen::Vector3f(0.3f, 1.0f, 0.2f).normalized()) * Eigen::Scaling(row.scale);
        const Eigen::Matrix3f linear = placement.linear();
        // One formula serves all rows. For a pure rotation the inverse transpose is the rotation
        // itself, and for a uniform scale of 2 it is half the rotation, which gives the same
        // direction once normalized.
        const Eigen::Matrix3f normalMatrix = linear.inverse().transpose();
        MeshPointer target = MakeMesh();
        const CombineInstance instance = Instance(source.get(), ToMatrix(placement.matrix()));
        CombineMeshes(*target, &instance, 1, true, true);
        const std::vector<Vector3f> p = Positions(*target), n = Normals(*target);
        const std::vector<Vector4f> t = Tangents(*target);
        ASSERT_EQ(p.size(), 30u) << row.name;
        for (int i = 0; i < 30; ++i)
        {
            const Eigen::Vector3f ep = placement * Eigen::Vector3f(positions[i].x, positions[i].y, positions[i].z);
            // The expected vector has unit length, so the combined normals must be normalized too
            // and not only point the right way. The same holds for the tangents.
            const Eigen::Vector3f en = (normalMatrix * Eigen::Vector3f(normals[i].x, normals[i].y, normals[i].z)).normalized();
            const Eigen::Vector3f et = (linear * Eigen::Vector3f(tangents[i].x, tangents[i].y, tangents[i].z)).normalized();
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(p[i][k], ep[k], 1e-5f) << row.name << " vertex " << i;
                EXPECT_NEAR(n[i][k], en[k], 1e-5f) << row.name << " vertex " << i;
                EXPECT_NEAR(t[i][k], et[k], 1e-5f) << row.name << " vertex " << i;
            }
            // The sign in w passes through unchanged, also under the mirroring matrix.
            EXPECT_EQ(t[i].w, tangents[i].w) << row.name;
        }
        std::vector<uint32_t> expected = indices;
        // The whole list is reversed, not each triangle in place: 0, 1, 2 at the front becomes 2,
        // 1, 0 at the very end. That flips the winding and also the order of the triangles.
        if (row.scale.x() < 0)
            expected.assign(indices.rbegin(), indices.rend());
        EXPECT_EQ(AllIndices(*target), expected) << row.name;
    }
}

// A quad without skin stands between two skinned ones, so the bone offset has to follow the bind
// poses seen so far and not the number of instances.
TEST_F(MeshTest, CombinedSkinRaisesBoneIndicesByEarlierBindPoses)
{
    // Builds a quad whose vertices each follow one bone with full weight. Bones are given out by v
    // % bones, so two bones give 0, 1, 0, 1 and three give 0, 1, 2, 0. Name hashes are made from
    // the root hash, for example 7000 and 7001 for root 7, and are set only on request.
    auto skinned = [](int bones, uint32_t rootHash, bool hashes) {
        MeshPointer mesh = MakeQuad(false, false, false);
        std::vector<BoneWeights4> weights(4);
        for (int v = 0; v < 4; ++v)
        {
            weights[v].weight[0] = 1.0f;
            weights[v].boneIndex[0] = v % bones;
        }
        std::vector<Matrix4x4f> poses(size_t(bones), Matrix4x4f::identity);
        mesh->SetBindposes(poses.data(), uint32_t(bones));
        EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), 4));
        std::vector<uint32_t> names;
        for (int b = 0; b < bones; ++b)
            names.push_back(1000u * rootHash + uint32_t(b));
        if (hashes)
            mesh->SetBoneNameHashes(names.data(), uint32_t(bones));
        mesh->SetRootBoneNameHash(rootHash);
        return mesh;
    };
    MeshPointer first = skinned(2, 7, true);
    MeshPointer plain = MakeQuad(false, false, false);
    MeshPointer third = skinned(3, 9, false);
    const CombineInstance instances[3] = {Instance(first.get()), Instance(plain.get()), Instance(third.get())};
    MeshPointer target = MakeMesh();
    CombineMeshes(*target, instances, 3, true, false);
    const dynamic_array<BoneWeights4>& weights = target->GetBoneWeights();
    ASSERT_EQ(weights.size(), 12u);
    // The first mesh brings two bind poses and the plain quad none, so the bones 0, 1, 2, 0 of the
    // third mesh become 2, 3, 4, 2. The plain quad's vertices get bone 0 with weight 0.
    const int32_t expectedBones[12] = {0, 1, 0, 1, 0, 0, 0, 0, 2, 3, 4, 2};
    for (int v = 0; v < 12; ++v)
    {
        EXPECT_EQ(weights[v].boneIndex[0], expectedBones[v]) << v;
        EXPECT_EQ(weights[v].weight[0], v >= 4 && v < 8 ? 0.0f : 1.0f) << v;
    }
    EXPECT_EQ(target->GetBindposes().size(), 5u);
    // The third mesh has bind poses but no hashes; its three places are filled with zeros so that
    // the list stays as long as the five bind poses.
    EXPECT_EQ(ToVector(target->GetBoneNameHashes()), (std::vector<uint32_t>{7000, 7001, 0, 0, 0}));
    // Both skinned meshes have a root bone hash, 7 and 9; the target takes that of the earlier
    // one.
    EXPECT_EQ(target->GetRootBoneNameHash(), 7u);
}

// ---- Script elements and static batching

template<size_t Size>
struct Element
{
    // The bytes start at zero, so a field that a test does not write reads as zero.
    uint8_t bytes[Size] = {};
    // Copies bytewise, so a field may lie at any offset without regard to alignment. The range is
    // not checked here: offset plus size must not exceed Size.
    void Put(size_t offset, const void* value, size_t size) { std::memcpy(bytes + offset, value, size); }
    void PutInt(size_t offset, int32_t value) { Put(offset, &value, 4); }
};

// Scales x and y only and moves z by 0.5, so a factor other than 1 gives a non-uniform matrix.
// Placement(1, 2, 2) takes the corner (1, 1, 0) to (3, 4, 0.5).
Matrix4x4f Placement(float x, float y, float scale)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(scale, scale, 1.0f));
    m.SetPosition(Vector3f(x, y, 0.5f));
    return m;
}

// Packs three elements by byte offset: the mesh ID at 0, the sub-mesh at 4, the matrix at 8, and
// two scale and offset vectors at 72 and 88. The result must equal a direct combine of the same
// values.
TEST_F(MeshTest, ScriptElementsCombineLikeTheirRecords)
{
    MeshPointer quad = MakeQuad(true, false, true);
    std::vector<Element<kCombineMeshesElementSize>> elements(3);
    const Matrix4x4f placements[3] = {Placement(1, 2, 2), Placement(-3, 0, 0.5f), Placement(0, 0, 1)};
    const Vector4f scaleOffset(0.5f, 0.5f, 0.25f, 0.0f);
    for (int i = 0; i < 3; ++i)
    {
        elements[i].PutInt(0, i == 1 ? 987654 : quad->GetInstanceID());
        elements[i].PutInt(4, 0);
        elements[i].Put(8, placements[i].GetPtr(), 64);
        elements[i].Put(72, &scaleOffset, 16);
        elements[i].Put(88, &scaleOffset, 16);
    }
    // The elements carry the scale and offset vectors in both passes; only the flag differs. With
    // the flag off the direct records leave them out, so a match shows that the vectors are
    // ignored.
    for (bool lightmaps : {false, true})
    {
        MeshPointer fromScript = MakeMesh();
        test::LogCapture capture;
        CombineMeshesFromScript(*fromScript, elements[0].bytes, 3, true, true, lightmaps);
        // The unknown ID is a null instance.
        ASSERT_EQ(capture.Records().size(), 1u);
        EXPECT_EQ(capture.Records()[0].message, "Combine mesh instance 1 is null.");

        // Only placements 0 and 2 are repeated here, because the middle element was dropped as a
        // null instance.
        CombineInstance records[2] = {Instance(quad.get(), placements[0]), Instance(quad.get(), placements[2])};
        if (lightmaps)
            for (CombineInstance& r : records)
                r.lightmapScaleOffset = r.realtimeLightmapScaleOffset = scaleOffset;
        MeshPointer direct = MakeMesh();
        CombineMeshes(*direct, records, 2, true, true);
        EXPECT_EQ(fromScript->GetAvailableChannels(), direct->GetAvailableChannels()) << lightmaps;
        EXPECT_EQ(fromScript->GetVertexData().GetChannelMask() & kShaderChannelMaskTexCoord2, lightmaps ? kShaderChannelMaskTexCoord2 : 0u);
        EXPECT_EQ(Positions(*fromScript), Positions(*direct));
        EXPECT_EQ(AllIndices(*fromScript), AllIndices(*direct));
    }
}

// Two steps with vertex offsets give what one combine with matrices gives; then the batch is
// device-only.
TEST_F(MeshTest, StaticBatchInTwoStepsEqualsOneCombineWithMatrices)
{
    MeshPointer quad = MakeQuad(true, true, true, "quad");
    MeshPointer tri = MakeMesh();
    tri->SetName("tri");
    const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    tri->SetVertices(corners, 3);
    tri->SetIndexFormat(kMeshIndexFormat16);
    tri->SetSubMeshCount(2, false);
    // The second sub-mesh lists the same corners backwards, so picking the wrong sub-mesh changes
    // the index list.
    const uint32_t first[3] = {0, 1, 2}, second[3] = {2, 1, 0};
    ASSERT_TRUE(tri->SetIndices(first, 3, 0, kMeshTopologyTriangles, true, 0));
    ASSERT_TRUE(tri->SetIndices(second, 3, 1, kMeshTopologyTriangles, true, 0));
    // The quad occurs twice with different placements, so its vertices have to be written once per
    // element: 4 + 3 + 4 = 11 in all.
    const Mesh* meshes[3] = {quad.get(), tri.get(), quad.get()};
    const int32_t subMeshes[3] = {0, 1, 0};
    const Matrix4x4f placements[3] = {Placement(1, 2, 2), Placement(-3, 0, 0.5f), Placement(4, 4, 1)};
    std::vector<Element<kStaticBatchingVertexElementSize>> vertexElements(3);
    std::vector<Element<kStaticBatchingIndexElementSize>> indexElements(3);
    std::vector<CombineInstance> records;
    const Vector4f identityScaleOffset(1, 1, 0, 0);
    int32_t offset = 0;
    for (int i = 0; i < 3; ++i)
    {
        vertexElements[i].PutInt(0, meshes[i]->GetInstanceID());
        // This value has no counterpart in the direct records, so the comparison holds only if it
        // has no effect on the vertices. The same goes for the value at byte 8 of the index
        // element.
        vertexElements[i].PutInt(4, 12345);
        vertexElements[i].Put(12, placements[i].GetPtr(), 64);
        vertexElements[i].Put(76, &identityScaleOffset, 16);
        vertexElements[i].Put(92, &identityScaleOffset, 16);
        indexElements[i].PutInt(0, meshes[i]->GetInstanceID());
        indexElements[i].PutInt(4, offset);
        indexElements[i].PutInt(8, 777);
        indexElements[i].PutInt(12, subMeshes[i]);
        indexElements[i].Put(16, placements[i].GetPtr(), 64);
        // The offset grows after it has been stored, so the elements get 0, 4 and 7, the first
        // vertex of each mesh in the batch.
        offset += int32_t(meshes[i]->GetVertexCount());
        CombineInstance record = Instance(const_cast<Mesh*>(meshes[i]), placements[i]);
        record.subMeshIndex = subMeshes[i];
        records.push_back(record);
    }
    MeshPointer direct = MakeMesh();
    // The reference result keeps one sub-mesh per record, as the batch does per index element.
    CombineMeshes(*direct, records.data(), 3, false, true);

    MeshPointer batch(StaticBatchingCombineVertices(vertexElements[0].bytes, 3, "Combined Mesh"));
    ASSERT_NE(batch, nullptr);
    EXPECT_NE(batch->GetInstanceID(), 0);
    EXPECT_STREQ(batch->GetName(), "Combined Mesh");
    // The vertex channels must be compared before the index step, since that step frees the vertex
    // data these getters read.
    EXPECT_EQ(Positions(*batch), Positions(*direct));
    EXPECT_EQ(Normals(*batch), Normals(*direct));
    EXPECT_EQ(Colors(*batch), Colors(*direct));
    EXPECT_EQ(UVs(*batch, 0), UVs(*direct, 0));
    StaticBatchingCombineIndices(indexElements[0].bytes, 3, *batch);
    // The indices can still be read after the index step because the batch keeps them.
    EXPECT_EQ(AllIndices(*batch), AllIndices(*direct));
    ASSERT_EQ(batch->GetSubMeshCount(), 3u);
    for (uint32_t s = 0; s < 3; ++s)
    {
        EXPECT_EQ(batch->GetSubMesh(s).firstVertex, direct->GetSubMesh(s).firstVertex) << s;
        EXPECT_EQ(batch->GetSubMesh(s).vertexCount, direct->GetSubMesh(s).vertexCount) << s;
    }
    EXPECT_FALSE(batch->GetIsReadable());
    EXPECT_TRUE(batch->GetKeepIndices());
    EXPECT_EQ(batch->GetVertexData().GetDataPtr(), nullptr) << "the CPU copy of the vertices is released";
}

// Script offsets reach the device unchecked otherwise: an element whose offset indices pass the
// batch's vertices, or that names a missing sub-mesh, gives an empty sub-mesh.
TEST_F(MeshTest, StaticBatchIndexElementsOutsideTheBatchGiveEmptySubMeshes)
{
    // Both index widths are run, as the range check must hold for either.
    for (MeshIndexFormat format : {kMeshIndexFormat16, kMeshIndexFormat32})
    {
        MeshPointer quad = MakeQuad(false, false, false, "quad");
        // Two quads give the batch eight vertices, so valid indices are 0 to 7.
        Element<kStaticBatchingVertexElementSize> vertices[2];
        for (Element<kStaticBatchingVertexElementSize>& e : vertices)
        {
            e.PutInt(0, quad->GetInstanceID());
            e.Put(12, Matrix4x4f::identity.GetPtr(), 64);
        }
        MeshPointer batch(StaticBatchingCombineVertices(vertices[0].bytes, 2, "batch"));
        ASSERT_EQ(batch->GetVertexCount(), 8u);
        // The format has to be chosen between the two steps, before any indices are written.
        batch->SetIndexFormat(format);
        struct Row
        {
            int32_t meshID;
            int32_t vertexOffset;
            int32_t subMesh;
            bool refused;
        };
        // The highest index of the quad is 3. Offset 4 reaches vertex 7 and fits, while 5 reaches
        // 8 and is refused; -1 falls below zero, and 0x7FFFFFFF plus 3 does not fit a signed
        // 32-bit integer. A missing sub-mesh or an unknown mesh ID gives an empty sub-mesh too,
        // but without an error, hence false in the last column.
        const std::vector<Row> rows = {
            {quad->GetInstanceID(), 0, 0, false}, {quad->GetInstanceID(), 4, 0, false}, {quad->GetInstanceID(), 5, 0, true},
            {quad->GetInstanceID(), -1, 0, true}, {quad->GetInstanceID(), 0x7FFFFFFF, 0, true}, {quad->GetInstanceID(), 0, 1, false},
            {quad->GetInstanceID(), 0, -7, false}, {0, 0, 0, false},
        };
        std::vector<Element<kStaticBatchingIndexElementSize>> elements(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            elements[i].PutInt(0, rows[i].meshID);
            elements[i].PutInt(4, rows[i].vertexOffset);
            elements[i].PutInt(12, rows[i].subMesh);
            elements[i].Put(16, Matrix4x4f::identity.GetPtr(), 64);
        }
        test::LogCapture capture;
        StaticBatchingCombineIndices(elements[0].bytes, elements.size(), *batch);
        // Refused elements still take up a sub-mesh, so sub-mesh i keeps belonging to element i.
        ASSERT_EQ(batch->GetSubMeshCount(), rows.size());
        size_t refused = 0;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const uint32_t expected = (i < 2) ? 6u : 0u;
            EXPECT_EQ(batch->GetSubMesh(uint32_t(i)).indexCount, expected) << "format " << format << " row " << i;
            refused += rows[i].refused ? 1 : 0;
        }
        std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), refused) << format;
        for (const test::CapturedRecord& record : records)
        {
            EXPECT_EQ(record.type, kLogTypeError);
            EXPECT_NE(record.message.find("Cannot combine mesh quad"), std::string::npos) << record.message;
        }
        // Whatever was refused, no index that did reach the batch may point past its eight
        // vertices.
        for (uint32_t index : AllIndices(*batch))
            EXPECT_LT(index, 8u);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
