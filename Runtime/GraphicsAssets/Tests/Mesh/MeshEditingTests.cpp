/*
 * Drives Mesh through its editing calls and checks what is stored against expected values, worked
 * out by hand, by a small index model or by Eigen. A test starts from a mesh with a known vertex
 * count, makes its edits, then reads back index bytes, channels, bounds or skin data. The notice
 * log and the log captures are the other outputs: they show whether users were told of a change
 * and which error was written. The notice log is shared, so tests clear it after their setup and
 * before the call they measure.
 */
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/HalfFloat.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeMesh;
using test::MeshNoticeLog;
using test::MeshNoticeNames;
using test::MeshPointer;
using test::MeshTest;

// The mesh has positions as its sole channel and no triangles, so tests can add channels or
// indices and know exactly what was there before. Positions come from the shared grid helper.
MeshPointer MeshWithVertices(uint32_t count)
{
    MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> positions = test::GridPositions(count);
    mesh->SetVertices(positions.data(), count);
    return mesh;
}

// Widens the raw index bytes to 32 bits whichever format the mesh uses, so one expected list
// serves both widths. It reads the bytes rather than asking the mesh to convert them, which makes
// it a check on the storage itself.
std::vector<uint32_t> StoredIndices(const Mesh& mesh)
{
    std::vector<uint32_t> out;
    const MeshSharedData& data = mesh.GetSharedData();
    for (uint32_t i = 0; i < data.GetIndexCount(); ++i)
    {
        // Has to start at zero for each index: a 16-bit index overwrites just two of the four
        // bytes, the low ones on a little-endian machine, and the others must not hold leftovers.
        uint32_t value = 0;
        std::memcpy(&value, data.indexBuffer.data() + size_t(i) * data.GetIndexSize(), data.GetIndexSize());
        out.push_back(value);
    }
    return out;
}

// ---- Error texts

struct ErrorRow
{
    const char* name;
    std::function<void(Mesh&)> call;
    std::string text;
    // True when the log record must carry the mesh's instance ID, false when it must carry 0.
    bool meshContext;
};

// Each row makes one refused call on a fresh mesh with three vertices and the triangle 0, 1, 2.
// The call must write exactly one record, send no notice to the mesh's user and leave indices,
// vertex count and channels as they were.
TEST_F(MeshTest, EditErrorsLogTheirTextWithTheirContextAndChangeNothing)
{
    // These arrays hold three elements although rows pass a count of 2. The mismatch with the
    // mesh's three vertices is what gets refused, and the pointer itself is valid for the claimed
    // count.
    const Vector3f three[3] = {};
    const Vector4f four[3] = {};
    const ColorRGBA32 bytes[3] = {};
    const ColorRGBA floats[3] = {};
    const float uv[6] = {};
    // Index 5 is past the last vertex, 2. The same array goes to sub-mesh 1, which does not exist,
    // and there the sub-mesh error is the single one expected, so that check has to come before
    // the range check and end the call.
    const uint32_t badIndex[3] = {0, 1, 5};
    // 7 % 3 is 1, so the list does not divide into triangles, while its values all name existing
    // vertices and cannot set off the range error instead.
    const uint32_t seven[7] = {0, 1, 2, 0, 1, 2, 0};
    uint8_t buffer[64] = {};
    const std::string outOfBounds = " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
    // The raw stream rows rely on a stride of 12 bytes, three floats of position, and on three
    // vertices. With offset 4 the start is already past the end, even for a count of 0; with
    // offset 2 and count 2 the start is fine but the end, 4, is not.
    const std::vector<ErrorRow> rows = {
        {"normals", [&](Mesh& m) { m.SetNormals(three, 2); }, "Mesh.normals" + outOfBounds, false},
        {"tangents", [&](Mesh& m) { m.SetTangents(four, 2); }, "Mesh.tangents" + outOfBounds, false},
        {"colors32", [&](Mesh& m) { m.SetColors32(bytes, 2); }, "Mesh.colors" + outOfBounds, false},
        {"colors", [&](Mesh& m) { m.SetColors(floats, 2); }, "Mesh.colors" + outOfBounds, false},
        {"uv", [&](Mesh& m) { m.SetUV(0, uv, 2, 2); }, "Mesh.uv" + outOfBounds, false},
        {"uv2", [&](Mesh& m) { m.SetUV(1, uv, 2, 2); }, "Mesh.uv2" + outOfBounds, false},
        {"uv3", [&](Mesh& m) { m.SetUV(2, uv, 1, 2); }, "Mesh.uv3" + outOfBounds, false},
        {"uv4", [&](Mesh& m) { m.SetUVVector2(3, reinterpret_cast<const Vector2f*>(uv), 2); }, "Mesh.uv4" + outOfBounds, false},
        {"too small", [&](Mesh& m) { m.SetVertices(three, 2); },
         "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.", true},
        {"null", [&](Mesh& m) { m.SetSubMeshIndices(nullptr, 3, 0, kMeshTopologyTriangles, kMeshIndicesNone, 0); },
         "failed setting triangles. triangles is NULL", true},
        {"sub-mesh", [&](Mesh& m) { m.SetIndices(badIndex, 3, 1, kMeshTopologyTriangles, true, 0); },
         "Failed setting triangles. Submesh index is out of bounds.", true},
        {"multiple", [&](Mesh& m) { m.SetIndices(seven, 7, 0, kMeshTopologyTriangles, true, 0); },
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", true},
        {"range", [&](Mesh& m) { m.SetIndices(badIndex, 3, 0, kMeshTopologyTriangles, true, 0); },
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3", true},
        {"set stream", [&](Mesh& m) { m.SetVertexData(buffer, 12, 3, 0, 4); }, "Invalid stream index in SetVertexData", true},
        {"set size", [&](Mesh& m) { m.SetVertexData(buffer, 4, 3, 0, 0); },
         "Array in SetVertexData() has wrong element size. Got 4 but expected 12.", false},
        {"set offset", [&](Mesh& m) { m.SetVertexData(buffer, 12, 0, 4, 0); }, "Invalid destOffset in SetVertexDataRange()", true},
        {"set count", [&](Mesh& m) { m.SetVertexData(buffer, 12, 2, 2, 0); }, "Invalid count in SetVertexDataRange()", true},
        {"get stream", [&](Mesh& m) { m.GetVertexData(buffer, 12, 3, 7); }, "Invalid stream index in GetVertexData", true},
        {"get size", [&](Mesh& m) { m.GetVertexData(buffer, 16, 3, 0); },
         "Array in GetVertexData() has wrong element size. Got 16 but expected 12.", false},
        {"get count", [&](Mesh& m) { m.GetVertexData(buffer, 12, 2, 0); }, "Array in GetVertexData() has wrong size. Got 2 but expected 3.",
         false},
        {"bone index",
         [&](Mesh& m) {
             // Vertex 0 puts its full weight on bone 1, but a single bind pose is set, so 0 is the
             // one valid bone index.
             const BoneWeights4 skin[3] = {{{1, 0, 0, 0}, {1, 0, 0, 0}}, {}, {}};
             m.SetBoneWeights(skin, 3);
             m.SetBindposes(&Matrix4x4f::identity, 1);
             // Setting the skin and the bind pose is preparation, not the refused call. Dropping
             // any notices it sent leaves the later empty-log check to judge GetBoneBounds alone.
             MeshNoticeLog().clear();
             m.GetBoneBounds();
         },
         "Bone index is not within the number of bones.", true},
        {"bone weights",
         [&](Mesh& m) {
             const BoneWeights4 skin[2] = {};
             m.SetBoneWeights(skin, 2);
         },
         "Mesh.boneWeights" + outOfBounds, true},
    };
    for (const ErrorRow& row : rows)
    {
        // A new mesh per row keeps an edit that wrongly got through from spoiling the rows after
        // it.
        MeshPointer mesh = MeshWithVertices(3);
        const uint16_t triangle[3] = {0, 1, 2};
        // The triangle uses vertex 2, which is what makes shrinking to two vertices an error in
        // the "too small" row.
        ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kMeshTopologyTriangles, true, 0));
        test::MeshUserPointer user = test::MakeMeshUser();
        mesh->AddUser(user->node);
        const std::vector<uint32_t> indicesBefore = StoredIndices(*mesh);
        const uint32_t channelsBefore = mesh->GetAvailableChannels();
        // Everything up to here may have sent notices; the capture on the next line likewise
        // begins after the setup, so both logs cover just the row's call.
        MeshNoticeLog().clear();
        test::LogCapture capture;
        row.call(*mesh);
        const std::vector<test::CapturedRecord> records = capture.Records();
        // Fatal on purpose, because the following lines read records[0] and need it to exist.
        ASSERT_EQ(records.size(), 1u) << row.name;
        EXPECT_EQ(records[0].message, row.text) << row.name;
        EXPECT_EQ(records[0].instanceID, row.meshContext ? mesh->GetInstanceID() : 0) << row.name;
        // The streamed text is evaluated only if the expectation fails, so front() is not called
        // on an empty log.
        EXPECT_TRUE(MeshNoticeLog().empty()) << row.name << " sent " << MeshNoticeLog().front().what;
        EXPECT_EQ(StoredIndices(*mesh), indicesBefore) << row.name;
        EXPECT_EQ(mesh->GetVertexCount(), 3u) << row.name;
        EXPECT_EQ(mesh->GetAvailableChannels(), channelsBefore) << row.name;
        // Locals are destroyed in reverse order, so the user goes before the mesh. Its node is
        // taken out of the mesh's user list while both still exist.
        mesh->RemoveUser(user->node);
    }
}

// UV indices 4 and -1 and dimensions 5 and 0 are dropped without a log record, unlike a wrong
// vertex count, which is an error. The count passed is the correct 3, so it cannot be the reason
// for the refusal.
TEST_F(MeshTest, BadUVIndexOrDimensionIsIgnoredSilently)
{
    MeshPointer mesh = MeshWithVertices(3);
    const float uv[12] = {};
    test::LogCapture capture;
    mesh->SetUV(4, uv, 2, 3);
    mesh->SetUV(0, uv, 5, 3);
    mesh->SetUV(0, uv, 0, 3);
    mesh->SetUVVector2(-1, reinterpret_cast<const Vector2f*>(uv), 3);
    EXPECT_TRUE(capture.Records().empty());
    EXPECT_EQ(mesh->GetAvailableChannels(), kShaderChannelMaskVertex);
}

// ---- Index edits against a model

struct IndexModel
{
    // The defaults must equal the state of a mesh without index edits, 16-bit with one empty
    // sub-mesh, because the random test starts with both sides untouched.
    MeshIndexFormat format = kMeshIndexFormat16;
    // Holds the values as the mesh should store them, after any cut to 16 bits, not as the caller
    // supplied them.
    std::vector<std::vector<uint32_t>> subMeshes{{}};
    // First is the lowest vertex a sub-mesh uses, second the span up to the highest. An empty
    // sub-mesh has 0 and 0.
    std::vector<std::pair<uint32_t, uint32_t>> ranges{{0, 0}};
};

// Walks the sub-meshes in order and derives where each must begin from the sizes before it. In
// 16-bit format, sub-meshes of 3 and 4 indices start at bytes 0 and 6 and the buffer is 14 bytes
// long. A failed assertion leaves this helper but not its caller, which has to test for it.
void ExpectMatchesModel(const Mesh& mesh, const IndexModel& model, int step)
{
    ASSERT_EQ(mesh.GetIndexFormat(), model.format) << "step " << step;
    ASSERT_EQ(mesh.GetSubMeshCount(), model.subMeshes.size()) << "step " << step;
    std::vector<uint32_t> concatenated;
    const uint32_t size = GetMeshIndexSize(model.format);
    uint32_t firstByte = 0;
    for (size_t s = 0; s < model.subMeshes.size(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(static_cast<uint32_t>(s));
        ASSERT_EQ(subMesh.firstByte, firstByte) << "step " << step << " sub-mesh " << s;
        ASSERT_EQ(subMesh.indexCount, model.subMeshes[s].size()) << "step " << step << " sub-mesh " << s;
        ASSERT_EQ(subMesh.firstVertex, model.ranges[s].first) << "step " << step << " sub-mesh " << s;
        ASSERT_EQ(subMesh.vertexCount, model.ranges[s].second) << "step " << step << " sub-mesh " << s;
        firstByte += static_cast<uint32_t>(model.subMeshes[s].size()) * size;
        concatenated.insert(concatenated.end(), model.subMeshes[s].begin(), model.subMeshes[s].end());
    }
    ASSERT_EQ(StoredIndices(mesh), concatenated) << "step " << step;
    // An exact size rules out padding or bytes left over from a longer earlier state.
    ASSERT_EQ(mesh.GetSharedData().indexBuffer.size(), concatenated.size() * size) << "step " << step;
}

// Applies the same random edit to the mesh and to the model and compares them after every step. Of
// ten choices, seven set a sub-mesh's indices, two change the sub-mesh count and one sets the
// index format.
TEST_F(MeshTest, RandomIndexEditsKeepTheBytesTheSubMeshesConcatenation)
{
    constexpr uint32_t kVertexCount = 100;
    // The fixed seed makes a failing step number repeatable. Adding, removing or reordering a draw
    // changes all the steps after it.
    std::mt19937 random(66);
    MeshPointer mesh = MeshWithVertices(kVertexCount);
    IndexModel model;
    test::LogCapture capture;
    for (int step = 0; step < 10000; ++step)
    {
        const uint32_t choice = random() % 10;
        if (choice < 7)
        {
            // Can equal the sub-mesh count, one past the last, so refused sub-mesh indices are
            // part of the mix.
            const uint32_t subMesh = random() % (model.subMeshes.size() + 1);
            const MeshTopology topology = random() % 3 == 0 ? kMeshTopologyTriangleStrip : kMeshTopologyTriangles;
            uint32_t count = random() % 13;
            // The multiple-of-three rule concerns triangle lists; a strip may have any count. A
            // count of 0 passes for both.
            const bool badCount = topology == kMeshTopologyTriangles && count % 3 != 0;
            const bool source16 = random() % 2 == 0;
            // Without the range check, 32-bit values past 16 bits reach a 16-bit mesh.
            const bool unchecked = !source16 && random() % 4 == 0;
            // In checked edits the values stay below 100 minus the base: base 9 allows 0 to 90, so
            // the highest sum is 99, the last vertex. The model stores values and ranges without
            // the base, so the mesh must not add it to either.
            const uint32_t baseVertex = unchecked ? 0 : random() % 10;
            std::vector<uint32_t> values(count);
            for (uint32_t& value : values)
                value = unchecked ? random() % 200000 : random() % (kVertexCount - baseVertex);
            std::vector<uint16_t> narrow(values.begin(), values.end());
            const MeshSetIndicesFlags flags =
                (source16 ? kMeshIndicesSource16Bit : kMeshIndicesNone) | (unchecked ? kMeshIndicesNoRangeCheck : kMeshIndicesNone);
            const void* source = source16 ? static_cast<const void*>(narrow.data()) : static_cast<const void*>(values.data());
            // A null source is an error for a count of 3, but with a count of 0 it is a valid way
            // to empty a sub-mesh.
            if (count == 0)
                source = nullptr;
            const bool accepted = mesh->SetSubMeshIndices(source, count, subMesh, topology, flags, baseVertex);
            // Range errors need no term here, since values are either generated in range or sent
            // with the check switched off.
            const bool expected = subMesh < model.subMeshes.size() && !badCount;
            ASSERT_EQ(accepted, expected) << "step " << step;
            if (accepted)
            {
                std::vector<uint32_t> stored;
                for (uint32_t value : values)
                {
                    if (source16)
                        value &= 0xFFFF;
                    // In a 16-bit mesh 70000 is stored as 70000 - 65536 = 4464; a 32-bit mesh
                    // keeps it whole.
                    stored.push_back(model.format == kMeshIndexFormat16 ? (value & 0xFFFF) : value);
                }
                // The model changes just for accepted edits, so the comparison after a refused one
                // proves that the mesh was left alone.
                model.subMeshes[subMesh] = stored;
                if (stored.empty())
                    model.ranges[subMesh] = {0, 0};
                else
                {
                    // The range comes from the stored values, after the cut to 16 bits. Stored 3,
                    // 9, 5 gives first vertex 3 and count 7: the count is a span and includes
                    // vertices no index names.
                    const uint32_t low = *std::min_element(stored.begin(), stored.end());
                    const uint32_t high = *std::max_element(stored.begin(), stored.end());
                    model.ranges[subMesh] = {low, high - low + 1};
                }
            }
        }
        else if (choice < 9)
        {
            const uint32_t count = 1 + random() % 6;
            // The second argument is drawn at random while the model ignores it, so it must have
            // no effect on counts, ranges or index bytes.
            mesh->SetSubMeshCount(count, random() % 2 == 0);
            // Shrinking drops the last sub-meshes together with their indices; growing appends
            // empty ones.
            model.subMeshes.resize(count);
            model.ranges.resize(count, {0, 0});
        }
        else
        {
            const MeshIndexFormat format = random() % 2 == 0 ? kMeshIndexFormat16 : kMeshIndexFormat32;
            mesh->SetIndexFormat(format);
            // A real change of format discards all indices and returns to one empty sub-mesh.
            // Setting the format the mesh already has must keep everything.
            if (format != model.format)
                model = IndexModel{format, {{}}, {{0, 0}}};
        }
        ExpectMatchesModel(*mesh, model, step);
        // The helper's assertions return from the helper alone. Without this test the loop would
        // go on and report the same divergence at later steps.
        if (HasFatalFailure())
            return;
    }
}

TEST_F(MeshTest, WideSourceOnNarrowMeshKeepsLowBitsButIsCheckedWhole)
{
    MeshPointer mesh = MeshWithVertices(10);
    // 65536 has zero in its low 16 bits, so a check made after narrowing would take it for vertex
    // 0 and accept it.
    const uint32_t wide[3] = {65536, 1, 2};
    {
        test::LogCapture capture;
        EXPECT_FALSE(mesh->SetIndices(wide, 3, 0, kMeshTopologyTriangles, true, 0)) << "65536 is no vertex of ten";
    }
    // With the check off the value is cut down, 65536 & 0xFFFF = 0, and the triangle is stored as
    // 0, 1, 2.
    EXPECT_TRUE(mesh->SetSubMeshIndices(wide, 3, 0, kMeshTopologyTriangles, kMeshIndicesNoRangeCheck, 0));
    EXPECT_EQ(StoredIndices(*mesh), (std::vector<uint32_t>{0, 1, 2}));
    // The range check adds the base vertex to the whole value.
    const uint32_t edge[3] = {7, 8, 9};
    test::LogCapture capture;
    // 9 + 1 = 10 is one past the last vertex of ten. With base 0 the highest value is 9 and the
    // same array passes.
    EXPECT_FALSE(mesh->SetIndices(edge, 3, 0, kMeshTopologyTriangles, true, 1));
    EXPECT_TRUE(mesh->SetIndices(edge, 3, 0, kMeshTopologyTriangles, true, 0));
}

// Seven is refused for a triangle list, as the error table shows, but a strip has no such rule.
TEST_F(MeshTest, SevenStripIndicesAreAccepted)
{
    MeshPointer mesh = MeshWithVertices(10);
    const uint16_t indices[7] = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(mesh->SetIndices(indices, 7, 0, kMeshTopologyTriangleStrip, true, 0));
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 7u);
}

TEST_F(MeshTest, GrowingIndexBytesTakeTwiceTheOldCapacityOrTheNewSize)
{
    // One mesh goes through all the steps, because each expected capacity depends on the one
    // before it. Strips are used since counts such as 4 and 20 are not multiples of three.
    MeshPointer mesh = MeshWithVertices(30);
    struct Step
    {
        uint32_t indices;
        size_t capacity;
    };
    // 6 bytes from nothing; 8 bytes: twice 6; 24 bytes: twice 12; 40 bytes: twice 24.
    const Step steps[] = {{3, 6}, {4, 12}, {12, 24}, {20, 48}};
    std::vector<uint16_t> indices(20);
    for (uint16_t i = 0; i < 20; ++i)
        indices[i] = i;
    for (const Step& step : steps)
    {
        ASSERT_TRUE(mesh->SetIndices(indices.data(), step.indices, 0, kMeshTopologyTriangleStrip, true, 0));
        EXPECT_EQ(mesh->GetSharedData().indexBuffer.capacity(), step.capacity) << step.indices << " indices";
    }
}

// The value 1 becomes 0x0100 in 16 bits and 0x01000000 in 32 bits. Swapping with the wrong width
// would move the byte elsewhere or mix neighbouring indices.
TEST_F(MeshTest, SwapIndexBytesTurnsEachIndexInItsOwnWidth)
{
    for (const MeshIndexFormat format : {kMeshIndexFormat16, kMeshIndexFormat32})
    {
        MeshPointer mesh = MeshWithVertices(4);
        mesh->SetIndexFormat(format);
        const uint32_t indices[3] = {1, 2, 3};
        ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0));
        mesh->SwapIndexBytes();
        const uint32_t shift = format == kMeshIndexFormat32 ? 24 : 8;
        EXPECT_EQ(StoredIndices(*mesh), (std::vector<uint32_t>{1u << shift, 2u << shift, 3u << shift}));
    }
}

// ---- Vertices and channels

TEST_F(MeshTest, GrowingVerticesFillsDefaultsAndRecalculatesBoundsOnlyWhenTheCountChanges)
{
    // Colours and normals are set while there are two vertices, so growing to four has to invent
    // values for vertices 2 and 3: white for colours, zero for normals.
    MeshPointer mesh = MeshWithVertices(2);
    const ColorRGBA32 red[2] = {{255, 0, 0, 255}, {255, 0, 0, 255}};
    mesh->SetColors32(red, 2);
    const Vector3f normals[2] = {{0, 1, 0}, {0, 1, 0}};
    mesh->SetNormals(normals, 2);
    const std::vector<Vector3f> four = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, -3}};
    mesh->SetVertices(four.data(), 4);
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    std::vector<ColorRGBA32> colors(4);
    mesh->GetColors32(colors.data());
    EXPECT_EQ(colors[1], (ColorRGBA32{255, 0, 0, 255}));
    EXPECT_EQ(colors[3], (ColorRGBA32{255, 255, 255, 255}));
    // Filled with nines so that the zeros expected below must have been written by the mesh.
    std::vector<Vector3f> readNormals(4, Vector3f(9, 9, 9));
    mesh->GetNormals(readNormals.data());
    EXPECT_EQ(readNormals[3], Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetBounds().GetMin(), Vector3f(0, 0, -3));
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(1, 2, 0));

    MeshNoticeLog().clear();
    test::MeshUserPointer user = test::MakeMeshUser();
    mesh->AddUser(user->node);
    // Plants bounds that the positions set next would not produce: a recalculation would give a
    // box from 5 to 8. If the planted box survives, none took place.
    mesh->SetBounds(AABB());
    MeshNoticeLog().clear();
    const std::vector<Vector3f> moved = {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}};
    mesh->SetVertices(moved.data(), 4);
    EXPECT_EQ(mesh->GetBounds(), AABB()) << "the same count keeps the bounds";
    EXPECT_EQ(MeshNoticeNames(), (std::vector<std::string>{"OnDidModifyMesh"}));
    std::vector<Vector3f> read(4);
    mesh->GetVertices(read.data());
    EXPECT_EQ(read, moved);
    mesh->RemoveUser(user->node);
}

// Setting float colours changes the format of the one colour channel instead of adding a second.
// Byte and float getters both work on whichever format is stored, converting as needed.
TEST_F(MeshTest, FloatColoursReplaceByteColoursAndAnyColourChannelReadsBackConverted)
{
    MeshPointer mesh = MeshWithVertices(2);
    const ColorRGBA32 bytes[2] = {{255, 0, 51, 255}, {0, 0, 0, 0}};
    mesh->SetColors32(bytes, 2);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kVertexFormatColor);
    const ColorRGBA floats[2] = {{1, 0.5f, 0, 1}, {0, 0, 0, 1}};
    mesh->SetColors(floats, 2);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kVertexFormatFloat);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).dimension, 4);
    ColorRGBA32 read[2];
    mesh->GetColors32(read);
    EXPECT_EQ(read[0].r, 255);
    EXPECT_EQ(read[0].b, 0);

    // A two-component byte colour (only a file makes one) reads through the converter.
    mesh->EnsureChannelFormat(kShaderChannelColor, kVertexFormatColor, 2);
    // Looked up after the format change, since the channel's stream, offset and stride depend on
    // the new layout.
    const int stream = mesh->GetVertexData().GetStreamIndex(kShaderChannelColor);
    std::vector<uint8_t> raw(2 * mesh->GetVertexData().GetStream(stream).stride, 0);
    // The whole stream is read, patched and written back, so any other channel interleaved with
    // the colours keeps its values.
    mesh->GetVertexData(raw.data(), mesh->GetVertexData().GetStream(stream).stride, 2, stream);
    const uint32_t offset = mesh->GetVertexData().GetChannel(kShaderChannelColor).offset;
    // The offset lies within the first vertex's stride, so these are its red and green: 51 / 255 =
    // 0.2 and 102 / 255 = 0.4.
    raw[offset] = 51;
    raw[offset + 1] = 102;
    mesh->SetVertexData(raw.data(), mesh->GetVertexData().GetStream(stream).stride, 2, 0, stream);
    ColorRGBA converted[2];
    mesh->GetColors(converted);
    EXPECT_FLOAT_EQ(converted[0].r, 0.2f);
    EXPECT_FLOAT_EQ(converted[0].g, 0.4f);
}

// With three vertices, offset 3 and count 0 is a valid empty range that still notifies users,
// whereas offset 4 is an error even though it is empty too. Offset 2 and count 1 reaches the last
// vertex.
TEST_F(MeshTest, RawStreamRangesAtTheEndAreEmptyAndPastItRefused)
{
    MeshPointer mesh = MeshWithVertices(3);
    test::MeshUserPointer user = test::MakeMeshUser();
    mesh->AddUser(user->node);
    MeshNoticeLog().clear();
    test::LogCapture capture;
    mesh->SetVertexData(nullptr, 12, 0, 3, 0);
    EXPECT_TRUE(capture.Records().empty());
    EXPECT_EQ(MeshNoticeNames(), (std::vector<std::string>{"OnDidModifyMesh"}));
    mesh->SetVertexData(nullptr, 12, 0, 4, 0);
    // The capture spans both calls, and the first left it empty, so this record belongs to the
    // offset of 4.
    EXPECT_EQ(capture.Records().size(), 1u);
    const Vector3f last = {9, 9, 9};
    mesh->SetVertexData(&last, 12, 1, 2, 0);
    std::vector<Vector3f> read(3);
    mesh->GetVertices(read.data());
    EXPECT_EQ(read[2], last);
    mesh->RemoveUser(user->node);
}

// Vertices and indices go in both cases and one empty sub-mesh remains. The flag decides whether
// the channel layout, here positions and normals, outlives the data.
TEST_F(MeshTest, ClearKeepsTheLayoutOnRequest)
{
    for (const bool keep : {true, false})
    {
        MeshPointer mesh = MeshWithVertices(5);
        const Vector3f normals[5] = {};
        mesh->SetNormals(normals, 5);
        const uint16_t indices[3] = {0, 1, 2};
        ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0));
        mesh->Clear(keep);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_EQ(mesh->GetAvailableChannels(), keep ? (kShaderChannelMaskVertex | kShaderChannelMaskNormal) : 0u);
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
    }
}

TEST_F(MeshTest, BestTexCoordChannelIsTheHighestPresentAtOrBelow)
{
    MeshPointer mesh = MeshWithVertices(2);
    const float uv[4] = {};
    mesh->SetUV(1, uv, 2, 2);
    struct Case
    {
        int asked;
        int answer;
    };
    // UV set 1 is the one present and is reported as channel 4. Asking for 6 searches down to 4;
    // asking for 3 finds no texture coordinates at or below it and gives -1, even though the mesh
    // has positions.
    const Case cases[] = {{2, -1}, {3, -1}, {4, 4}, {5, 4}, {6, 4}, {9, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(mesh->GetBestTexCoordChannel(c.asked), c.answer) << c.asked;
}

TEST_F(MeshTest, ChannelsTheDeviceCannotReadBecomeFloat)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The capabilities object is global, so the old value is kept and put back before the
    // expectations run. Nothing in between may return early, or later tests would see the altered
    // table.
    const uint8_t kept = caps.vertexFormatDimensions[kVertexFormatSNorm8];
    caps.vertexFormatDimensions[kVertexFormatSNorm8] = 0x07; // no four-component SNorm8
    MeshPointer mesh = MeshWithVertices(2);
    mesh->EnsureChannelFormat(kShaderChannelNormal, kVertexFormatSNorm8, 4);
    mesh->EnsureChannelFormat(kShaderChannelTangent, kVertexFormatSNorm8, 2);
    mesh->ConvertUnsupportedChannelFormats();
    caps.vertexFormatDimensions[kVertexFormatSNorm8] = kept;
    const VertexData& vertices = mesh->GetVertexData();
    EXPECT_EQ(vertices.GetChannel(kShaderChannelNormal).format, kVertexFormatFloat);
    // The conversion also drops the fourth component: normals end as three floats. The
    // two-component tangent stays SNorm8 because the altered mask still allows that size.
    EXPECT_EQ(vertices.GetChannel(kShaderChannelNormal).dimension, 3);
    EXPECT_EQ(vertices.GetChannel(kShaderChannelTangent).format, kVertexFormatSNorm8);
}

TEST_F(MeshTest, SkinMovesChannelsIntoTheSkinnedStreamsAndAnEmptySkinRemovesIt)
{
    MeshPointer mesh = MeshWithVertices(3);
    const Vector3f normals[3] = {};
    const float uv[6] = {};
    mesh->SetNormals(normals, 3);
    mesh->SetUV(0, uv, 2, 3);
    const BoneWeights4 skin[3] = {};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 3));
    // Skinning splits the layout: positions and normals stay in stream 0 and the texture
    // coordinates move to stream 1.
    EXPECT_EQ(mesh->GetVertexData().GetStream(0).channelMask, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    EXPECT_EQ(mesh->GetVertexData().GetStream(1).channelMask, kShaderChannelMaskTexCoord0);
    EXPECT_TRUE(mesh->SetBoneWeights(nullptr, 0));
    EXPECT_TRUE(mesh->GetBoneWeights().empty());
    EXPECT_EQ(mesh->GetSkinWeights(4), nullptr);
}

// ---- Bounds

TEST_F(MeshTest, BoundsSkipNaNAxesAndTakeBlendShapeOffsets)
{
    MeshPointer mesh = MakeMesh();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN last on x: a box grown box-first would end with a NaN minimum.
    const std::vector<Vector3f> positions = {{2, nan, 0}, {-1, 3, 1}, {nan, 1, 0}};
    mesh->SetVertices(positions.data(), 3);
    // A NaN rules out just its own axis, not the vertex. The minimum y of 1 comes from the third
    // vertex, whose x is NaN, and the maximum x of 2 from the first, whose y is NaN.
    EXPECT_EQ(mesh->GetBounds().GetMin(), Vector3f(-1, 1, 0));
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(2, 3, 1));
    BlendShapeData shapes;
    BlendShapeVertex offset;
    // Vertex 2 has z = 0, so an offset of 9 lifts the maximum z from 1 to 9. Its x stays NaN and
    // is still skipped.
    offset.index = 2;
    offset.vertex = Vector3f(0, 0, 9);
    shapes.vertices.push_back(offset);
    offset.index = 7; // past the vertices: ignored
    shapes.vertices.push_back(offset);
    mesh->SetBlendShapeData(shapes);
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(2, 3, 9));
    const uint16_t indices[3] = {1, 2, 2};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0));
    // The sub-mesh uses vertices 1 and 2: x comes from vertex 1, the lower y and z from vertex 2.
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.GetMin(), Vector3f(-1, 1, 0));
}

TEST_F(MeshTest, BoundsReadPositionsStoredInHalfFloats)
{
    MeshPointer mesh = MakeMesh();
    ChannelFormats formats = DefaultChannelFormats;
    formats[kShaderChannelVertex] = ChannelFormat{kVertexFormatFloat16, 3};
    mesh->ResizeVertices(2, kShaderChannelMaskVertex, 0, formats);
    // These values are exact in half precision, so the bounds can be compared for equality. Three
    // halves make the 6-byte element size passed below.
    const uint16_t halves[6] = {FloatToHalf(1.5f), FloatToHalf(-2.0f), FloatToHalf(0.25f), FloatToHalf(-0.5f), FloatToHalf(4.0f), FloatToHalf(0.0f)};
    mesh->SetVertexData(halves, 6, 2, 0, 0);
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().GetMin(), Vector3f(-0.5f, -2.0f, 0.0f));
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(1.5f, 4.0f, 0.25f));
}

// Copies element by element through row and column access, so it does not matter how either
// library lays out its matrices in memory.
Eigen::Affine3f ToEigen(const Matrix4x4f& m)
{
    Eigen::Matrix4f e;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            e(row, column) = m.Get(row, column);
    return Eigen::Affine3f(e);
}

// Builds each bone's box a second time with Eigen: every vertex with a positive weight for the
// bone is moved by the bind pose and added. The weight decides membership and does not scale the
// position.
TEST_F(MeshTest, BoneBoundsBoxEachBonesWeightedVerticesInItsBindPose)
{
    MeshPointer mesh = MakeMesh();
    std::mt19937 random(43);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    constexpr uint32_t kVertices = 64;
    std::vector<Vector3f> positions(kVertices);
    for (Vector3f& p : positions)
        p = Vector3f(coordinate(random), coordinate(random), coordinate(random));
    mesh->SetVertices(positions.data(), kVertices);
    Matrix4x4f poses[3];
    for (int bone = 0; bone < 3; ++bone)
    {
        // Applied to a point, this scales, then rotates, then moves. The three poses differ in
        // each part, with scales of 1, 1.5 and 2, so mixing up bones or transposing a matrix would
        // show.
        const Eigen::Affine3f pose = Eigen::Translation3f(float(bone), -1.0f, 2.0f) *
                                     Eigen::AngleAxisf(0.4f * float(bone + 1), Eigen::Vector3f(1, 2, 3).normalized()) *
                                     Eigen::Scaling(1.0f + 0.5f * float(bone));
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                poses[bone].Get(row, column) = pose.matrix()(row, column);
    }
    mesh->SetBindposes(poses, 3);
    std::vector<BoneWeights4> skin(kVertices);
    // Zero weights are placed on real bones to catch code that ignores the weight. Vertex 0 names
    // bone 1 with weight 0 and must not count for it, while vertex 4 counts for bones 1 and 2. The
    // last two slots name bone 2 with weight 0.
    for (uint32_t v = 0; v < kVertices; ++v)
        skin[v] = BoneWeights4{{0.5f, v % 3 == 0 ? 0.0f : 0.5f, 0, 0}, {int32_t(v % 3), int32_t((v + 1) % 3), 2, 2}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin.data(), kVertices));
    const dynamic_array<MinMaxAABB>& boxes = mesh->GetBoneBounds();
    ASSERT_EQ(boxes.size(), 3u);
    for (int bone = 0; bone < 3; ++bone)
    {
        // Starts out empty, so the first point added sets both corners.
        Eigen::AlignedBox3f expected;
        const Eigen::Affine3f pose = ToEigen(poses[bone]);
        for (uint32_t v = 0; v < kVertices; ++v)
            for (int k = 0; k < 4; ++k)
                if (skin[v].weight[k] > 0 && skin[v].boneIndex[k] == bone)
                    expected.extend(pose * Eigen::Vector3f(positions[v].x, positions[v].y, positions[v].z));
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(boxes[bone].m_Min[axis], expected.min()[axis], 1e-4f) << "bone " << bone << " axis " << axis;
            EXPECT_NEAR(boxes[bone].m_Max[axis], expected.max()[axis], 1e-4f) << "bone " << bone << " axis " << axis;
        }
    }
}

// Bind poses alone are not an error: without weights there is nothing to box, and the result is
// empty with no log record.
TEST_F(MeshTest, BoneBoundsWithoutASkinAreEmpty)
{
    MeshPointer mesh = MeshWithVertices(4);
    mesh->SetBindposes(&Matrix4x4f::identity, 1);
    test::LogCapture capture;
    EXPECT_TRUE(mesh->GetBoneBounds().empty());
    EXPECT_TRUE(capture.Records().empty());
}

TEST_F(MeshTest, TwoBoneSkinRenormalisesAndTheLargestBoneIsCached)
{
    MeshPointer mesh = MeshWithVertices(2);
    // The two-bone form keeps the first two weights and scales them to sum to 1: 0.6 / 0.8 = 0.75
    // and 0.2 / 0.8 = 0.25. The third weight is dropped.
    const BoneWeights4 skin[2] = {{{0.6f, 0.2f, 0.2f, 0.0f}, {3, 5, 1, 0}}, {{1.0f, 0, 0, 0}, {4, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 2));
    const BoneWeights2* two = static_cast<const BoneWeights2*>(mesh->GetSkinWeights(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].boneIndex[1], 5);
    // The one-bone form is a plain array of bone indices, one per vertex, without weights.
    const int32_t* one = static_cast<const int32_t*>(mesh->GetSkinWeights(1));
    EXPECT_EQ(one[1], 4);
    EXPECT_EQ(mesh->GetSkinWeights(3), nullptr);
    // The highest bone index in use is 5, so at least 6 bones are needed.
    EXPECT_FALSE(mesh->CheckBoneIndices(5));
    EXPECT_TRUE(mesh->CheckBoneIndices(6));
    const BoneWeights4 negative[2] = {{{1, 0, 0, 0}, {-1, 0, 0, 0}}, {}};
    ASSERT_TRUE(mesh->SetBoneWeights(negative, 2));
    // A negative bone index fails for any bone count. It also shows that new weights replace the
    // cached largest bone, since 1000 bones would satisfy the earlier value of 5.
    EXPECT_FALSE(mesh->CheckBoneIndices(1000));
}

// ---- Freeing the CPU copy, instances

TEST_F(MeshTest, UploadFreesTheCpuCopyOnlyOfUnreadableUnskinnedMeshes)
{
    struct Case
    {
        bool readable;
        bool skinned;
        bool keepVertices;
        bool keepIndices;
        bool verticesFreed;
        bool indicesFreed;
    };
    // A readable or skinned mesh frees nothing. Otherwise vertices and indices are freed
    // separately, each unless its own keep flag is set.
    const Case cases[] = {{true, false, false, false, false, false},
                          {false, true, false, false, false, false},
                          {false, false, false, false, true, true},
                          {false, false, false, true, true, false},
                          {false, false, true, false, false, true}};
    for (const Case& c : cases)
    {
        MeshPointer mesh = MeshWithVertices(3);
        const uint16_t indices[3] = {0, 1, 2};
        ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0));
        if (c.skinned)
        {
            const BoneWeights4 skin[3] = {};
            ASSERT_TRUE(mesh->SetBoneWeights(skin, 3));
        }
        mesh->SetKeepVertices(c.keepVertices);
        mesh->SetKeepIndices(c.keepIndices);
        // The argument says that the mesh is to be no longer readable, hence the negation.
        mesh->UploadMeshData(!c.readable);
        EXPECT_EQ(mesh->GetIsReadable(), c.readable);
        EXPECT_EQ(mesh->GetVertexData().GetDataPtr() == nullptr, c.verticesFreed) << c.readable << c.skinned << c.keepVertices;
        EXPECT_EQ(mesh->GetSharedData().indexBuffer.empty(), c.indicesFreed) << c.readable << c.skinned << c.keepIndices;
        if (c.indicesFreed)
        {
            EXPECT_EQ(mesh->GetSharedData().indexBuffer.GetLabel(), kMemDynamicArray);
        }
    }
}

TEST_F(MeshTest, InstanceForAnOwnerIsACopyNamedAfterTheMesh)
{
    MeshPointer source = MeshWithVertices(4);
    source->SetName("Rock");
    const uint16_t indices[3] = {0, 1, 3};
    ASSERT_TRUE(source->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0));
    test::MeshUserPointer owner = test::MakeMeshUser();
    // The call returns a raw pointer, and the MeshPointer takes over the new instance.
    MeshPointer instance(Mesh::InstantiateForOwner(source.get(), owner.get()));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance.get(), source.get());
    EXPECT_STREQ(instance->GetName(), "Rock Instance");
    EXPECT_EQ(instance->GetOwnerInstanceID(), owner->GetInstanceID());
    EXPECT_EQ(instance->GetVertexCount(), 4u);
    EXPECT_EQ(StoredIndices(*instance), (std::vector<uint32_t>{0, 1, 3}));
    // The data must be a separate object, so that editing the instance leaves the source mesh
    // unchanged.
    EXPECT_NE(&instance->GetSharedData(), &source->GetSharedData());
    // Compared as a raw pointer and not wrapped in a MeshPointer: it is the same object, and a
    // second owner would release it twice.
    EXPECT_EQ(Mesh::InstantiateForOwner(instance.get(), owner.get()), instance.get()) << "already the owner's";

    // A null source is allowed and yields a new mesh that belongs to the owner.
    MeshPointer fresh(Mesh::InstantiateForOwner(nullptr, owner.get()));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetOwnerInstanceID(), owner->GetInstanceID());
    EXPECT_NE(fresh->GetMeshID(), 0u) << "awoken";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
