// Dynamic batches through a spy device whose dynamic geometry buffer keeps its chunks in host
// memory: what the combine jobs wrote is read back from the drawn chunk and compared with
// transforms computed here in double precision; the device's job scheduling is watched to see
// the chunks and groups.
#include "Runtime/Rendering/Batching/DynamicBatching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/Rendering/Batching/DynamicBatchJobData.h"
#include "Runtime/Rendering/Tests/Batching/BatchTestMeshes.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::BatchTestNodes;
using test::BatchTestSubMesh;
using test::MakeBatchTestMesh;
using test::TranslationScale;

// The chunks of each scheduled group (vertex and index counts per record) and the order of the
// batch's device calls that matter here.
class BatchSpyDevice : public test::ChunkSpyDevice
{
public:
    struct Group
    {
        std::vector<uint32_t> chunkVertices;
        std::vector<uint32_t> chunkIndices;
        GfxPrimitiveType topology = kPrimitiveTriangles;
    };

    void ScheduleDynamicGeometryJobs(DynamicGeometryJobFillFunction fill, DynamicGeometryJobCombineFunction combine,
                                     DynamicGeometryJobFinishFunction finish, DynamicGeometryJobData* jobData, uint32_t count,
                                     GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk) override
    {
        Group& group = groups.emplace_back();
        group.topology = topology;
        for (uint32_t i = 0; i < count; ++i)
        {
            group.chunkVertices.push_back(jobData->records[i].vertexCount);
            group.chunkIndices.push_back(jobData->records[i].indexCount);
        }
        if (onSchedule)
            onSchedule();
        events.push_back("schedule");
        ChunkSpyDevice::ScheduleDynamicGeometryJobs(fill, combine, finish, jobData, count, topology, outChunk);
    }
    void ReleaseMeshGpuData(MeshGpuUploadData* data) override
    {
        released.push_back(data);
        releasedCounts.push_back(data->GetReferenceCount());
        events.push_back("release");
        ChunkSpyDevice::ReleaseMeshGpuData(data);
    }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override
    {
        worlds.push_back(matrix);
        worldTypes.push_back(transformType);
        ChunkSpyDevice::SetWorldMatrixAndType(matrix, transformType);
    }

    std::vector<Group> groups;
    std::vector<MeshSharedData*> released;
    std::vector<int32_t> releasedCounts;
    std::vector<Matrix4x4f> worlds;
    std::vector<int> worldTypes;
    std::vector<std::string> events;
    std::function<void()> onSchedule;
};

struct Vec3d
{
    double x, y, z;
};

Vec3d TransformPoint(const Matrix4x4f& m, const float* p)
{
    Vec3d r{};
    double* out[3] = {&r.x, &r.y, &r.z};
    for (int row = 0; row < 3; ++row)
        *out[row] = double(m.Get(row, 0)) * p[0] + double(m.Get(row, 1)) * p[1] + double(m.Get(row, 2)) * p[2] + double(m.Get(row, 3));
    return r;
}

// The normal through the inverse transpose of the upper 3x3 (inverse = adjugate / determinant),
// or through the 3x3 itself.
Vec3d TransformNormal(const Matrix4x4f& m, const float* n, bool inverseTranspose)
{
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = m.Get(r, c);
    double use[3][3];
    if (inverseTranspose)
    {
        // (A^-1)^T = cofactor matrix / det.
        double cof[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                cof[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
            }
        const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                use[r][c] = cof[r][c] / det;
    }
    else
        std::memcpy(use, a, sizeof(a));
    return {use[0][0] * n[0] + use[0][1] * n[1] + use[0][2] * n[2], use[1][0] * n[0] + use[1][1] * n[1] + use[1][2] * n[2],
            use[2][0] * n[0] + use[2][1] * n[1] + use[2][2] * n[2]};
}

void ExpectNear(const float* actual, const Vec3d& expected, const std::string& what)
{
    EXPECT_NEAR(actual[0], expected.x, 1e-5) << what;
    EXPECT_NEAR(actual[1], expected.y, 1e-5) << what;
    EXPECT_NEAR(actual[2], expected.z, 1e-5) << what;
}

const float* SourceChannel(const MeshSharedData& mesh, int channel, uint32_t vertex)
{
    const VertexData& data = mesh.vertexData;
    return reinterpret_cast<const float*>(data.GetChannelDataPtr(channel) + size_t(vertex) * data.GetChannelStride(channel));
}

Matrix4x4f Rotated(float angle, float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    const float c = std::cos(angle), s = std::sin(angle);
    m.Get(0, 0) = c;
    m.Get(0, 1) = -s;
    m.Get(1, 0) = s;
    m.Get(1, 1) = c;
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

class DynamicBatching : public testing::Test
{
protected:
    void TearDown() override
    {
        for (MeshSharedData* mesh : meshes)
            ReleaseMeshSharedData(mesh);
    }
    MeshSharedData* Keep(MeshSharedData* mesh)
    {
        meshes.push_back(mesh);
        return mesh;
    }
    void Draw(const std::vector<BatchEntry>& entries, uint32_t shaderMask, uint32_t batchMask, MeshTopology topology, int32_t workers = 1,
              const ChannelFormats& formats = DefaultChannelFormats)
    {
        DrawDynamicBatchForWorkers(device, nodes.Queue(), entries.data(), uint32_t(entries.size()), shaderMask, batchMask, formats, topology,
                                   workers);
    }
    std::vector<BatchEntry> Entries(uint32_t first, uint32_t count, int32_t subMesh = 0)
    {
        std::vector<BatchEntry> entries;
        for (uint32_t i = 0; i < count; ++i)
            entries.push_back({first + i, subMesh});
        return entries;
    }
    const std::vector<test::RecordedChunkDraw>& Draws() { return device.Chunks().draws; }

    BatchSpyDevice device;
    BatchTestNodes nodes;
    std::vector<MeshSharedData*> meshes;
};

// Positions and normals of three meshes under three matrices (one of non-uniform scale, whose
// normals go through the inverse transpose), sub-ranges of their vertices, indices rebased onto
// the batch's numbering; all against double-precision transforms of the source.
TEST_F(DynamicBatching, CombinedVerticesAndIndicesAreTheNodesInWorldSpace)
{
    const std::vector<uint16_t> indices = {2, 3, 4, 4, 3, 5, 10, 11, 12};
    MeshSharedData* a = Keep(MakeBatchTestMesh(16, 0x03, indices, {{0, 6, 2, 4}, {6, 3, 10, 3}}, 0.0f));
    MeshSharedData* b = Keep(MakeBatchTestMesh(16, 0x03, indices, {{0, 6, 2, 4}}, 5.0f));
    const Matrix4x4f matrices[3] = {Rotated(0.5f, 1.0f, -2.0f, 3.0f), TranslationScale(0.25f, 0.5f, -1.0f, 2.0f, 0.5f, 3.0f),
                                    Rotated(-1.25f, 0.0f, 4.0f, -0.5f)};
    nodes.Add(a, matrices[0]);
    nodes.Add(b, matrices[1], kNonUniformScaleTransform);
    nodes.Add(a, matrices[2]);
    Draw({{0, 0}, {1, 0}, {2, 1}}, 0x03, 0x03, kMeshTopologyTriangles);

    ASSERT_EQ(Draws().size(), 1u);
    const test::RecordedChunkDraw& draw = Draws()[0];
    EXPECT_EQ(draw.vertexStride, 24u);
    ASSERT_EQ(draw.vertexCount, 4u + 4u + 3u);
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10}));
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].vertexCount, 11u);
    EXPECT_EQ(draw.ranges[0].indexCount, 15u);
    EXPECT_EQ(draw.ranges[0].vertexStride, 24u);
    EXPECT_EQ(draw.ranges[0].indexSize, 2u);

    struct Piece
    {
        const MeshSharedData* mesh;
        uint32_t first, count;
        bool inverse;
    };
    const Piece pieces[3] = {{a, 2, 4, false}, {b, 2, 4, true}, {a, 10, 3, false}};
    uint32_t out = 0;
    for (int p = 0; p < 3; ++p)
        for (uint32_t v = 0; v < pieces[p].count; ++v, ++out)
        {
            const float* written = reinterpret_cast<const float*>(draw.vertices.data() + size_t(out) * 24);
            const std::string what = "node " + std::to_string(p) + " vertex " + std::to_string(v);
            ExpectNear(written, TransformPoint(matrices[p], SourceChannel(*pieces[p].mesh, 0, pieces[p].first + v)), what + " position");
            ExpectNear(written + 3,
                       TransformNormal(matrices[p], SourceChannel(*pieces[p].mesh, 1, pieces[p].first + v), pieces[p].inverse),
                       what + " normal");
        }
    // The world matrix of the draw is the identity, with no transform flags.
    ASSERT_FALSE(device.worlds.empty());
    EXPECT_EQ(device.worlds.back(), Matrix4x4f::identity);
    EXPECT_EQ(device.worldTypes.back(), 0);
}

// A shader reading normals the meshes lack, on a device that must feed them: the batch gains a
// normal, written as the z axis of each node's matrix; colours the shader reads but the device
// does not require stay out.
TEST_F(DynamicBatching, AMissingRequiredNormalIsWrittenByTheDefaultRule)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const uint32_t savedMask = caps.vertexChannelsNeedingData;
    caps.vertexChannelsNeedingData = kShaderChannelMaskNormal;
    MeshSharedData* mesh = Keep(MakeBatchTestMesh(3, 0x01, {0, 1, 2}, {{0, 3, 0, 3}}));
    const Matrix4x4f matrices[2] = {Rotated(0.75f, 1.0f, 2.0f, 3.0f), TranslationScale(0, 0, 0, 2, 2, 2)};
    nodes.Add(mesh, matrices[0]);
    nodes.Add(mesh, matrices[1]);
    Draw({{0, 0}, {1, 0}}, 0x07, 0x01, kMeshTopologyTriangles);
    caps.vertexChannelsNeedingData = savedMask;

    ASSERT_EQ(Draws().size(), 1u);
    const test::RecordedChunkDraw& draw = Draws()[0];
    EXPECT_EQ(draw.vertexStride, 24u) << "position and the added normal";
    EXPECT_EQ(draw.layoutChannelMask, 0x01u);
    for (uint32_t v = 0; v < 6; ++v)
    {
        const Matrix4x4f& m = matrices[v / 3];
        const float* written = reinterpret_cast<const float*>(draw.vertices.data() + size_t(v) * 24);
        ExpectNear(written, TransformPoint(m, SourceChannel(*mesh, 0, v % 3)), "position " + std::to_string(v));
        ExpectNear(written + 3, Vec3d{m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)}, "normal " + std::to_string(v));
    }
}

// Colour and texture coordinates copy as they are; a required colour the meshes lack comes out
// opaque white in its own place of the packed layout.
TEST_F(DynamicBatching, ColorAndTexCoordsAreCopiedAndAMissingColorIsWhite)
{
    MeshSharedData* withColor = Keep(MakeBatchTestMesh(4, 0x0D, {0, 1, 2, 1, 3, 2}, {{0, 6, 0, 4}}));
    nodes.Add(withColor, TranslationScale(1, 0, 0, 1, 1, 1));
    nodes.Add(withColor, TranslationScale(2, 0, 0, 1, 1, 1));
    Draw({{0, 0}, {1, 0}}, 0x0D, 0x0D, kMeshTopologyTriangles);
    ASSERT_EQ(Draws().size(), 1u);
    const test::RecordedChunkDraw& copied = Draws()[0];
    ASSERT_EQ(copied.vertexStride, 12u + 4u + 8u);
    for (uint32_t v = 0; v < 8; ++v)
    {
        const uint8_t* vertex = copied.vertices.data() + size_t(v) * copied.vertexStride;
        const uint32_t i = v % 4;
        EXPECT_EQ(std::vector<uint8_t>(vertex + 12, vertex + 16), (std::vector<uint8_t>{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 255}))
            << v;
        float uv[2];
        std::memcpy(uv, vertex + 16, 8);
        EXPECT_EQ(uv[0], float(i)) << v;
        EXPECT_EQ(uv[1], -float(i)) << v;
    }

    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const uint32_t savedMask = caps.vertexChannelsNeedingData;
    caps.vertexChannelsNeedingData = kShaderChannelMaskColor;
    MeshSharedData* plain = Keep(MakeBatchTestMesh(4, 0x09, {0, 1, 2, 1, 3, 2}, {{0, 6, 0, 4}}));
    const uint32_t first = nodes.Add(plain, TranslationScale(1, 0, 0, 1, 1, 1));
    nodes.Add(plain, TranslationScale(2, 0, 0, 1, 1, 1));
    Draw(Entries(first, 2), 0x0D, 0x09, kMeshTopologyTriangles);
    caps.vertexChannelsNeedingData = savedMask;
    ASSERT_EQ(Draws().size(), 2u);
    const test::RecordedChunkDraw& defaulted = Draws()[1];
    ASSERT_EQ(defaulted.vertexStride, 12u + 4u + 8u);
    for (uint32_t v = 0; v < 8; ++v)
    {
        const uint8_t* vertex = defaulted.vertices.data() + size_t(v) * defaulted.vertexStride;
        uint32_t color;
        std::memcpy(&color, vertex + 12, 4);
        EXPECT_EQ(color, 0xFFFFFFFFu) << v;
        float uv[2];
        std::memcpy(uv, vertex + 16, 8);
        EXPECT_EQ(uv[0], float(v % 4)) << v;
    }
}

// A required texture coordinate the kernel has no default for (texcoord1) still gets its room
// in the packed layout, zero-filled, and the copied channels land where the layout puts them.
TEST_F(DynamicBatching, AMissingChannelWithoutADefaultIsZeroFilledInItsPlace)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const uint32_t savedMask = caps.vertexChannelsNeedingData;
    caps.vertexChannelsNeedingData = kShaderChannelMaskTexCoord1 | kShaderChannelMaskTexCoord0;
    MeshSharedData* mesh = Keep(MakeBatchTestMesh(3, 0x05, {0, 1, 2}, {{0, 3, 0, 3}}));
    nodes.Add(mesh, TranslationScale(0, 0, 0, 1, 1, 1));
    Draw({{0, 0}}, 0x1D, 0x05, kMeshTopologyTriangles);
    caps.vertexChannelsNeedingData = savedMask;
    ASSERT_EQ(Draws().size(), 1u);
    const test::RecordedChunkDraw& draw = Draws()[0];
    // position 12, colour 4, texcoord0 8, texcoord1 8.
    ASSERT_EQ(draw.vertexStride, 32u);
    for (uint32_t v = 0; v < 3; ++v)
    {
        const uint8_t* vertex = draw.vertices.data() + size_t(v) * 32;
        ExpectNear(reinterpret_cast<const float*>(vertex), TransformPoint(Matrix4x4f::identity, SourceChannel(*mesh, 0, v)), "position");
        EXPECT_EQ(std::vector<uint8_t>(vertex + 12, vertex + 16), (std::vector<uint8_t>{uint8_t(v), uint8_t(2 * v), uint8_t(3 * v), 255}));
        EXPECT_EQ(std::vector<uint8_t>(vertex + 16, vertex + 32), std::vector<uint8_t>(16, 0)) << "vertex " << v;
    }
}

// Quads become two triangles each (a, b, c, a, c, d); a partial quad at the end is dropped; the
// buffer is asked for triangles.
TEST_F(DynamicBatching, QuadsAreWrittenAsTrianglePairsAndAPartialQuadIsDropped)
{
    MeshSharedData* mesh = Keep(MakeBatchTestMesh(8, 0x01, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}, {{0, 10, 0, 8, kMeshTopologyQuads}}));
    nodes.Add(mesh, TranslationScale(0, 0, 0, 1, 1, 1));
    nodes.Add(mesh, TranslationScale(1, 0, 0, 1, 1, 1));
    Draw({{0, 0}, {1, 0}}, 0x01, 0x01, kMeshTopologyQuads);
    ASSERT_EQ(device.groups.size(), 1u);
    EXPECT_EQ(device.groups[0].topology, kPrimitiveTriangles);
    EXPECT_EQ(device.groups[0].chunkIndices, (std::vector<uint32_t>{24}));
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].indices,
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11, 12, 13, 14, 12, 14, 15}));
}

// Chunks close at 64 nodes or at the index budget of the worker count: one worker (budget
// 32,000) gives 64 + 36 nodes, eight workers (4,000) 14-node chunks of 4,200 indices; all in
// one group and one draw.
TEST_F(DynamicBatching, ChunksFollowTheNodeLimitAndTheWorkersIndexBudget)
{
    std::vector<uint16_t> indices;
    for (uint32_t i = 0; i < 300; ++i)
        indices.push_back(uint16_t(i % 100));
    MeshSharedData* mesh = Keep(MakeBatchTestMesh(100, 0x01, indices, {{0, 300, 0, 100}}));
    for (int i = 0; i < 100; ++i)
        nodes.Add(mesh, TranslationScale(float(i), 0, 0, 1, 1, 1));

    struct Case
    {
        int32_t workers;
        std::vector<uint32_t> chunkNodes;
    };
    const Case cases[] = {
        {1, {64, 36}},
        {0, {64, 36}},
        {2, {54, 46}},
        {8, {14, 14, 14, 14, 14, 14, 14, 2}},
        {32, {14, 14, 14, 14, 14, 14, 14, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("workers " + std::to_string(c.workers));
        device.groups.clear();
        const size_t drawsBefore = Draws().size();
        Draw(Entries(0, 100), 0x01, 0x01, kMeshTopologyTriangles, c.workers);
        ASSERT_EQ(device.groups.size(), 1u);
        std::vector<uint32_t> expectedVertices, expectedIndices;
        for (uint32_t n : c.chunkNodes)
        {
            expectedVertices.push_back(n * 100);
            expectedIndices.push_back(n * 300);
        }
        EXPECT_EQ(device.groups[0].chunkVertices, expectedVertices);
        EXPECT_EQ(device.groups[0].chunkIndices, expectedIndices);
        ASSERT_EQ(Draws().size(), drawsBefore + 1);
        const test::RecordedChunkDraw& draw = Draws().back();
        ASSERT_EQ(draw.indices.size(), 30000u);
        // Node k's indices point at its own vertices: k * 100 + the source index.
        for (uint32_t k = 0; k < 100; ++k)
            for (uint32_t j = 0; j < 300; j += 97)
                ASSERT_EQ(draw.indices[k * 300 + j], k * 100 + j % 100) << "node " << k << " index " << j;
    }
}

// Strips: one chunk per group; with eight workers a chunk (and its group) ends at 4,000 indices,
// and with one worker the group ends before it would pass 31,999. The first node of each group
// is not stitched; the others are (last index, first index, odd counts padded).
TEST_F(DynamicBatching, StripGroupsHoldOneChunkAndStartUnstitched)
{
    std::vector<uint16_t> strip;
    for (uint32_t i = 0; i < 999; ++i)
        strip.push_back(uint16_t(i % 50));
    MeshSharedData* mesh = Keep(MakeBatchTestMesh(50, 0x01, strip, {{0, 999, 0, 50, kMeshTopologyTriangleStrip}}));
    for (int i = 0; i < 40; ++i)
        nodes.Add(mesh, TranslationScale(float(i), 0, 0, 1, 1, 1));

    struct Case
    {
        int32_t workers;
        std::vector<uint32_t> groupNodes;
    };
    // Node indices: 999 + 1 padding for the first of a group, + 2 stitching for the others.
    const Case cases[] = {{8, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}}, {1, {31, 9}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("workers " + std::to_string(c.workers));
        device.groups.clear();
        const size_t drawsBefore = Draws().size();
        Draw(Entries(0, 40), 0x01, 0x01, kMeshTopologyTriangleStrip, c.workers);
        ASSERT_EQ(device.groups.size(), c.groupNodes.size());
        ASSERT_EQ(Draws().size(), drawsBefore + c.groupNodes.size());
        for (size_t g = 0; g < c.groupNodes.size(); ++g)
        {
            const uint32_t n = c.groupNodes[g];
            ASSERT_EQ(device.groups[g].chunkIndices.size(), 1u) << "group " << g;
            EXPECT_EQ(device.groups[g].chunkIndices[0], 1000 + (n - 1) * 1002) << "group " << g;
            EXPECT_EQ(device.groups[g].topology, kPrimitiveTriangleStrip);
            const std::vector<uint16_t>& drawn = Draws()[drawsBefore + g].indices;
            ASSERT_EQ(drawn.size(), 1000 + (n - 1) * 1002);
            // Unstitched start, padded end of the first node, then the stitch to the second.
            EXPECT_EQ(drawn[0], 0) << "group " << g;
            EXPECT_EQ(drawn[998], 998 % 50);
            EXPECT_EQ(drawn[999], 998 % 50) << "odd strip padded";
            if (n > 1)
            {
                EXPECT_EQ(drawn[1000], 998 % 50) << "stitch repeats the last index";
                EXPECT_EQ(drawn[1001], 50) << "and the next node's first";
                EXPECT_EQ(drawn[1002], 50);
            }
        }
    }
}

// Rebased 16-bit indices must not wrap: a group ends before its vertices would pass 65,535.
TEST_F(DynamicBatching, AGroupEndsBeforeItsVerticesPassTheSixteenBitRange)
{
    MeshSharedData* mesh = Keep(MakeBatchTestMesh(300, 0x01, {0, 150, 299}, {{0, 3, 0, 300}}));
    for (int i = 0; i < 250; ++i)
        nodes.Add(mesh, TranslationScale(float(i), 0, 0, 1, 1, 1));
    Draw(Entries(0, 250), 0x01, 0x01, kMeshTopologyTriangles);
    ASSERT_EQ(device.groups.size(), 2u);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].vertexCount, 218u * 300u);
    EXPECT_EQ(Draws()[1].vertexCount, 32u * 300u);
    for (const test::RecordedChunkDraw& draw : Draws())
    {
        ASSERT_EQ(draw.indices.size() % 3, 0u);
        for (size_t k = 0; k < draw.indices.size(); k += 3)
        {
            ASSERT_EQ(draw.indices[k], k / 3 * 300) << k;
            ASSERT_EQ(draw.indices[k + 2], k / 3 * 300 + 299) << k;
        }
    }
}

// Nodes of other kinds, without a mesh, with a mesh without sub-meshes, whose indices lie past
// the index bytes or whose entry lies past the queue add nothing; sub-mesh indices past the last
// take the last.
TEST_F(DynamicBatching, NodesThatCannotBeDrawnAreSkippedAndSubMeshIndicesClamp)
{
    MeshSharedData* mesh = Keep(MakeBatchTestMesh(6, 0x01, {0, 1, 2, 3, 4, 5}, {{0, 3, 0, 3}, {3, 3, 3, 3}}));
    MeshSharedData* empty = Keep(MakeBatchTestMesh(3, 0x01, {0, 1, 2}, {}));
    MeshSharedData* truncated = Keep(MakeBatchTestMesh(3, 0x01, {0, 1, 2}, {{0, 3, 0, 3}}));
    truncated->subMeshes[0].firstByte = 6;
    MeshSharedData* pastVertices = Keep(MakeBatchTestMesh(3, 0x01, {0, 1, 2}, {{0, 3, 1, 3}}));
    const Matrix4x4f m = TranslationScale(0, 0, 0, 1, 1, 1);
    nodes.Add(mesh, m);                          // 0: sub-mesh 7 clamps to 1
    nodes.Add(mesh, m, 0, kRendererSprite);      // 1: not a mesh node
    nodes.Add(nullptr, m);                       // 2: no draw record
    nodes.Add(empty, m);                         // 3: no sub-meshes
    nodes.Add(truncated, m);                     // 4: indices past the index bytes
    nodes.Add(pastVertices, m);                  // 5: vertices past the vertex data
    nodes.Add(mesh, m, 0, kRendererIntermediate); // 6: kinds from 11 up are mesh nodes
    Draw({{0, 7}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {99, 0}, {6, -3}}, 0x01, 0x01, kMeshTopologyTriangles);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].vertexCount, 6u);
    EXPECT_EQ(Draws()[0].indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    const float* second = reinterpret_cast<const float*>(Draws()[0].vertices.data() + 3 * 12);
    ExpectNear(second, TransformPoint(m, SourceChannel(*mesh, 0, 0)), "sub-mesh -3 takes the first");
    const float* first = reinterpret_cast<const float*>(Draws()[0].vertices.data());
    ExpectNear(first, TransformPoint(m, SourceChannel(*mesh, 0, 3)), "sub-mesh 7 takes the last");

    // Nothing drawable at all: no group is scheduled and nothing is drawn.
    device.groups.clear();
    Draw({{1, 0}, {2, 0}, {3, 0}}, 0x01, 0x01, kMeshTopologyTriangles);
    EXPECT_TRUE(device.groups.empty());
    EXPECT_EQ(Draws().size(), 1u);
}

// One reference per stretch of nodes sharing a mesh, taken when first seen and given back through
// the device after the last draw; a mesh its owner lets go of during the batch is freed only by
// that last release.
TEST_F(DynamicBatching, MeshReferencesLastUntilTheLastDrawAndGoBackThroughTheDevice)
{
    MeshSharedData* a = Keep(MakeBatchTestMesh(3, 0x01, {0, 1, 2}, {{0, 3, 0, 3}}));
    MeshSharedData* b = Keep(MakeBatchTestMesh(3, 0x01, {0, 1, 2}, {{0, 3, 0, 3}}));
    MeshSharedData* dropped = MakeBatchTestMesh(3, 0x01, {0, 1, 2}, {{0, 3, 0, 3}}, 7.0f);
    const Matrix4x4f m = TranslationScale(0, 0, 0, 1, 1, 1);
    for (MeshSharedData* mesh : {a, a, b, a, dropped})
        nodes.Add(mesh, m);
    device.onSchedule = [&] {
        // The owner destroys its mesh while the batch is being built.
        ReleaseMeshSharedData(dropped);
    };
    Draw(Entries(0, 5), 0x01, 0x01, kMeshTopologyTriangles);
    EXPECT_EQ(device.released, (std::vector<MeshSharedData*>{a, b, a, dropped}));
    EXPECT_EQ(device.releasedCounts, (std::vector<int32_t>{3, 2, 2, 1})) << "the last release of the dropped mesh frees it";
    EXPECT_EQ(a->GetReferenceCount(), 1);
    EXPECT_EQ(b->GetReferenceCount(), 1);
    ASSERT_EQ(Draws().size(), 1u);
    const float* last = reinterpret_cast<const float*>(Draws()[0].vertices.data() + 12 * 12);
    EXPECT_EQ(last[0], 7.0f / 8.0f) << "the dropped mesh's vertices were read while it was alive";
    EXPECT_EQ(device.events, (std::vector<std::string>{"schedule", "release", "release", "release", "release"}));
}

// A reservation the buffer refuses is neither written nor drawn; its job data is freed.
TEST_F(DynamicBatching, AGroupWithoutReservedSpaceIsNotDrawn)
{
    MeshSharedData* mesh = Keep(MakeBatchTestMesh(3, 0x01, {0, 1, 2}, {{0, 3, 0, 3}}));
    nodes.Add(mesh, TranslationScale(0, 0, 0, 1, 1, 1));
    nodes.Add(mesh, TranslationScale(1, 0, 0, 1, 1, 1));
    device.Chunks().refuse = true;
    Draw(Entries(0, 2), 0x01, 0x01, kMeshTopologyTriangles);
    EXPECT_EQ(device.groups.size(), 1u);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(mesh->GetReferenceCount(), 1);
}

// Many nodes over several workers: every chunk's job writes its own region only, so the drawn
// batch equals the nodes' vertices transformed one after another.
TEST_F(DynamicBatching, ParallelChunksWriteDisjointRegions)
{
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i < 12; ++i)
        indices.push_back(uint16_t(i * 7 % 24));
    MeshSharedData* meshes2[2] = {Keep(MakeBatchTestMesh(24, 0x0B, indices, {{0, 12, 0, 24}})),
                                  Keep(MakeBatchTestMesh(24, 0x0B, indices, {{0, 12, 0, 24}}, 3.0f))};
    for (int i = 0; i < 1000; ++i)
        nodes.Add(meshes2[(i / 3) % 2], Rotated(0.001f * float(i), float(i % 17), float(i % 5), 0.5f));
    Draw(Entries(0, 1000), 0x0B, 0x0B, kMeshTopologyTriangles, 8);
    ASSERT_FALSE(device.groups.empty());
    uint32_t node = 0;
    for (const test::RecordedChunkDraw& draw : Draws())
    {
        ASSERT_EQ(draw.vertexStride, 32u);
        const uint32_t nodesInDraw = draw.vertexCount / 24;
        for (uint32_t k = 0; k < nodesInDraw; ++k, ++node)
        {
            const Matrix4x4f& m = nodes.Queue().GetNode(int32_t(node)).renderData.worldMatrix;
            const MeshSharedData& mesh = *meshes2[(node / 3) % 2];
            for (uint32_t v = 0; v < 24; v += 5)
                ExpectNear(reinterpret_cast<const float*>(draw.vertices.data() + size_t(k * 24 + v) * 32),
                           TransformPoint(m, SourceChannel(mesh, 0, v)), "node " + std::to_string(node));
            for (uint32_t j = 0; j < 12; ++j)
                ASSERT_EQ(draw.indices[k * 12 + j], k * 24 + indices[j]) << "node " << node;
        }
    }
    EXPECT_EQ(node, 1000u);
    EXPECT_EQ(meshes2[0]->GetReferenceCount(), 1);
    EXPECT_EQ(meshes2[1]->GetReferenceCount(), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
