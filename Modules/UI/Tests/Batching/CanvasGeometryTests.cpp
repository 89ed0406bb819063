// A canvas's geometry: the channel masks and strides of every flag mix, the vertex writer with
// each channel present and absent (colour in gamma and linear space), records reaching past
// their mesh's vertices or index buffer, the index offsets and the clamp of broken indices, and
// the whole chain on four workers writing into a device's mapped buffers, checked against values
// worked out by hand.

#include "Modules/UI/Batching/CanvasGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Modules/UI/Batching/CanvasJobs.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(CanvasGeometry, ChannelMasksAndStridesFollowTheFlags)
{
    struct Row
    {
        uint32_t flags;
        uint32_t mask;
        uint32_t stride;
    };
    // Masks: vertex 1, normal 2, colour 4, uv0 8, uv1 16, uv2 32, uv3 64, tangent 128.
    const Row rows[] = {{0, 0x0D, 24}, {8, 0x0F, 36},  {1, 0x1D, 32},  {2, 0x2D, 32},
                        {4, 0x4D, 32}, {16, 0x8D, 40}, {31, 0xFF, 76}, {25, 0x9F, 60}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(GetUIChannelMask(static_cast<CanvasShaderChannelFlags>(row.flags)), row.mask) << row.flags;
        EXPECT_EQ(GetUIVertexStride(static_cast<CanvasShaderChannelFlags>(row.flags)), row.stride) << row.flags;
    }
}

class CanvasGeometryMesh : public test::UIAssetTest
{
protected:
    // One quad: corners (0,0) (0,10) (10,10) (10,0) at z, indices 0 1 2 2 3 0.
    Mesh* Quad(float z = 0.0f) { return MakeMesh(1, z); }
    static BatchDrawRecord Record(const Mesh& mesh, MeshSharedData* data)
    {
        BatchDrawRecord record;
        record.meshData = data;
        record.firstVertex = 0;
        record.vertexCount = int32_t(mesh.GetVertexCount());
        record.firstByte = 0;
        record.indexCount = 6;
        record.valid = true;
        return record;
    }
    template<class T>
    static T At(const std::vector<uint8_t>& bytes, size_t offset)
    {
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }
};

TEST_F(CanvasGeometryMesh, VerticesAreTransformedColouredAndDefaulted)
{
    Mesh* mesh = Quad(0.5f);
    const ColorRGBA32 colours[4] = {ColorRGBA32(255, 128, 0, 255), ColorRGBA32(255, 128, 0, 255), ColorRGBA32(10, 20, 30, 40),
                                    ColorRGBA32(0, 0, 0, 0)};
    mesh->SetColors32(colours, 4);
    MeshSharedData* data = mesh->AcquireSharedData();
    BatchDrawRecord record = Record(*mesh, data);
    record.transform = Matrix4x4f::Identity();
    record.transform.Get(0, 3) = 100.0f; // moved right by 100
    record.transform.Get(1, 1) = 2.0f;   // stretched up
    record.color = ColorRGBA(1, 1, 1, 0.5f);

    // Every flag: normal and tangent defaults (the mesh has neither), uvs (0, 0).
    std::vector<uint8_t> out(4 * 76, 0xCD);
    WriteUIVertices(record, out.data(), static_cast<CanvasShaderChannelFlags>(31));
    EXPECT_EQ(At<Vector3f>(out, 0), Vector3f(100, 0, 0.5f));
    EXPECT_EQ(At<Vector3f>(out, 76), Vector3f(100, 20, 0.5f)) << "the second corner (0, 10) stretched";
    EXPECT_EQ(At<Vector3f>(out, 12), Vector3f(0, 0, -1));
    const uint8_t* colour = out.data() + 24;
    EXPECT_EQ((std::vector<int>{colour[0], colour[1], colour[2], colour[3]}), (std::vector<int>{255, 128, 0, 128}));
    EXPECT_EQ(At<Vector2f>(out, 28), Vector2f(0, 0));
    EXPECT_EQ(At<Vector4f>(out, 60), Vector4f(1, 0, 0, -1));
    // Third vertex (10, 20, 30, 40) x (1, 1, 1, 0.5): floor(40 / 255 x 0.5 x 255 + 0.5) = 20.
    const uint8_t* third = out.data() + 2 * 76 + 24;
    EXPECT_EQ((std::vector<int>{third[0], third[1], third[2], third[3]}), (std::vector<int>{10, 20, 30, 20}));

    // Linear space converts r, g, b from gamma, never alpha.
    std::vector<uint8_t> linear(4 * 24);
    WriteUIVerticesLinear(record, linear.data(), static_cast<CanvasShaderChannelFlags>(0));
    const uint8_t* lc = linear.data() + 12;
    const int expectedG = int(std::floor(std::clamp(GammaToLinearSpace(128.0f / 255.0f), 0.0f, 1.0f) * 255.0f + 0.5f));
    EXPECT_EQ((std::vector<int>{lc[0], lc[1], lc[2], lc[3]}), (std::vector<int>{255, expectedG, 0, 128}));
    EXPECT_LT(expectedG, 100) << "a gamma 0.5 is about 0.21 linear";
    ReleaseMeshSharedData(data);
}

// NaN float colours in the mesh and NaN tints quantise to 0 in gamma and linear space; the other
// channels keep their values.
TEST_F(CanvasGeometryMesh, NaNColoursAndTintsGiveZeroBytes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Mesh* mesh = Quad();
    const ColorRGBA floats[4] = {ColorRGBA(nan, 1, 1, 1), ColorRGBA(1, nan, 0, 1), ColorRGBA(1, 1, nan, nan),
                                 ColorRGBA(nan, nan, nan, nan)};
    mesh->SetColors(floats, 4);
    MeshSharedData* data = mesh->AcquireSharedData();
    struct Case
    {
        const char* name;
        ColorRGBA tint;
        int expected[4][4];
    };
    const Case cases[] = {
        {"white tint", ColorRGBA(1, 1, 1, 1), {{0, 255, 255, 255}, {255, 0, 0, 255}, {255, 255, 0, 0}, {0, 0, 0, 0}}},
        {"NaN red and alpha", ColorRGBA(nan, 1, 1, nan), {{0, 255, 255, 0}, {0, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        BatchDrawRecord record = Record(*mesh, data);
        record.transform = Matrix4x4f::Identity();
        record.color = c.tint;
        std::vector<uint8_t> gamma(4 * 24), linear(4 * 24);
        WriteUIVertices(record, gamma.data(), static_cast<CanvasShaderChannelFlags>(0));
        WriteUIVerticesLinear(record, linear.data(), static_cast<CanvasShaderChannelFlags>(0));
        for (int v = 0; v < 4; ++v)
            for (int channel = 0; channel < 4; ++channel)
            {
                EXPECT_EQ(gamma[size_t(v) * 24 + 12 + size_t(channel)], c.expected[v][channel]) << c.name << " vertex " << v;
                EXPECT_EQ(linear[size_t(v) * 24 + 12 + size_t(channel)], c.expected[v][channel]) << c.name << " vertex " << v;
            }
    }
    ReleaseMeshSharedData(data);
}

// The position, colour and first coordinate of a record of a mesh's second quad (a record not
// at the mesh's start), white and tinted, and of a record reaching past the mesh's vertices,
// whose missing vertices read as the origin moved, white and coordinate (0, 0).
TEST_F(CanvasGeometryMesh, BaseChannelsOfARecordInsideAndPastItsMesh)
{
    Mesh* mesh = MakeMesh(2);
    std::vector<ColorRGBA32> colours;
    std::vector<Vector2f> uvs;
    for (int i = 0; i < 8; ++i)
    {
        colours.push_back(ColorRGBA32(uint8_t(10 * i), uint8_t(200 - 10 * i), uint8_t(i), 255));
        uvs.push_back(Vector2f(0.125f * float(i), 1.0f - 0.125f * float(i)));
    }
    mesh->SetColors32(colours.data(), 8);
    mesh->SetUVVector2(0, uvs.data(), 8);
    MeshSharedData* data = mesh->AcquireSharedData();
    BatchDrawRecord record = Record(*mesh, data);
    record.firstVertex = 4;
    record.vertexCount = 4;
    record.transform = Matrix4x4f::Identity();
    record.transform.Get(0, 3) = 100.0f;
    record.transform.Get(1, 1) = 2.0f;

    struct Row
    {
        const char* what;
        ColorRGBA tint;
        int32_t vertexCount;
    };
    const Row rows[] = {
        {"white", ColorRGBA(1, 1, 1, 1), 4}, {"red halved", ColorRGBA(0.5f, 1, 1, 1), 4}, {"past the mesh", ColorRGBA(1, 1, 1, 1), 6}};
    for (const Row& row : rows)
    {
        record.color = row.tint;
        record.vertexCount = row.vertexCount;
        std::vector<uint8_t> out(size_t(row.vertexCount) * 24, 0xCD);
        WriteUIVertices(record, out.data(), static_cast<CanvasShaderChannelFlags>(0));
        // The second quad's corners: (10,0) (10,10) (20,10) (20,0).
        const Vector3f corners[4] = {Vector3f(110, 0, 0), Vector3f(110, 20, 0), Vector3f(120, 20, 0), Vector3f(120, 0, 0)};
        for (int k = 0; k < row.vertexCount; ++k)
        {
            const size_t at = size_t(k) * 24;
            const int i = 4 + k;
            const bool inside = i < 8;
            EXPECT_EQ(At<Vector3f>(out, at), inside ? corners[k] : Vector3f(100, 0, 0)) << row.what << " vertex " << i;
            // Red 10 i halved: floor(10 i / 2 + 0.5).
            const int red = !inside ? 255 : row.tint.r == 1.0f ? 10 * i : int(std::floor(10.0 * i / 2.0 + 0.5));
            const std::vector<int> expected = inside ? std::vector<int>{red, 200 - 10 * i, i, 255} : std::vector<int>{255, 255, 255, 255};
            const uint8_t* c = out.data() + at + 12;
            EXPECT_EQ((std::vector<int>{c[0], c[1], c[2], c[3]}), expected) << row.what << " vertex " << i;
            EXPECT_EQ(At<Vector2f>(out, at + 16), inside ? Vector2f(0.125f * float(i), 1.0f - 0.125f * float(i)) : Vector2f(0, 0))
                << row.what << " vertex " << i;
        }
    }
    ReleaseMeshSharedData(data);
}

TEST_F(CanvasGeometryMesh, IndicesAreOffsetToTheirPlaceAndBrokenOnesClamped)
{
    Mesh* mesh = Quad();
    MeshSharedData* data = mesh->AcquireSharedData();
    BatchDrawRecord record = Record(*mesh, data);
    record.subBatchBaseVertex = 0;
    uint16_t out[6] = {};
    WriteUIIndices(record, out, 100);
    EXPECT_EQ((std::vector<uint16_t>(out, out + 6)), (std::vector<uint16_t>{100, 101, 102, 102, 103, 100}));
    record.subBatchBaseVertex = 96;
    WriteUIIndices(record, out, 100);
    EXPECT_EQ((std::vector<uint16_t>(out, out + 6)), (std::vector<uint16_t>{4, 5, 6, 6, 7, 4})) << "relative to the sub-batch";

    // An index past the element's vertices points at its last vertex, never past it.
    reinterpret_cast<uint16_t*>(data->indexBuffer.data())[2] = 9000;
    record.subBatchBaseVertex = 0;
    WriteUIIndices(record, out, 0);
    EXPECT_EQ((std::vector<uint16_t>(out, out + 6)), (std::vector<uint16_t>{0, 1, 3, 2, 3, 0}));

    // Indices past the buffer's end, or before its start, read as the element's first vertex.
    record.firstByte = 8;
    WriteUIIndices(record, out, 50);
    EXPECT_EQ((std::vector<uint16_t>(out, out + 6)), (std::vector<uint16_t>{53, 50, 50, 50, 50, 50})) << "two indices left in the buffer";
    // From two bytes before the buffer: the first index reads as the first vertex, the rest are
    // the buffer's 0 1 9000 2 3 (9000 clamped to the last vertex, 3).
    record.firstByte = -2;
    WriteUIIndices(record, out, 50);
    EXPECT_EQ((std::vector<uint16_t>(out, out + 6)), (std::vector<uint16_t>{50, 50, 51, 53, 52, 53})) << "a first byte before the buffer";
    ReleaseMeshSharedData(data);
}

TEST_F(CanvasGeometryMesh, TheChainFillsTheCanvasBuffersOnWorkers)
{
    test::ScopedJobWorkers workers(4);
    test::HostBufferSpyDevice device;
    Material* material = MakeAsset<Material>();
    Canvas& root = MakeCanvas("root");
    root.SetRenderMode(kRenderModeWorld);
    std::vector<CanvasRenderer*> renderers;
    for (int i = 0; i < 2; ++i)
    {
        GameObject& object = MakeObject(i == 0 ? "left" : "right", root.GetGameObjectPtr(), "CanvasRenderer");
        RectOf(*object.QueryComponent<CanvasRenderer>()).SetLocalPosition(Vector3f(100.0f * float(i), 0, 0));
        CanvasRenderer& renderer = *object.QueryComponent<CanvasRenderer>();
        renderer.SetMesh(Quad());
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material, 0);
        renderer.SetColor(ColorRGBA(1, 1, 1, i == 0 ? 1.0f : 0.5f));
        renderers.push_back(&renderer);
    }
    WillRenderCanvases();
    CanvasBatchOutput& output = root.GetBatchData();
    WaitForCanvasBatchJobs(output);

    ASSERT_NE(output.geometryBuffers, nullptr);
    EXPECT_EQ(output.vertexStride, 24u);
    const auto* vertices = static_cast<const test::HostBuffer*>(output.geometryBuffers->vertexBuffer);
    const auto* indices = static_cast<const test::HostBuffer*>(output.geometryBuffers->indexBuffer);
    ASSERT_GE(vertices->bytes.size(), 8u * 24u);
    ASSERT_GE(indices->bytes.size(), 12u * 2u);
    // Hierarchy order, one sub-batch: the right quad's vertices follow the left's, moved by 100.
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)};
    for (int v = 0; v < 8; ++v)
    {
        const Vector3f expected = corners[v % 4] + Vector3f(v < 4 ? 0.0f : 100.0f, 0, 0);
        EXPECT_EQ(At<Vector3f>(vertices->bytes, size_t(v) * 24), expected) << v;
        EXPECT_EQ(vertices->bytes[size_t(v) * 24 + 15], v < 4 ? 255 : 128) << "alpha of vertex " << v;
    }
    std::vector<uint16_t> written(12);
    std::memcpy(written.data(), indices->bytes.data(), 24);
    EXPECT_EQ(written, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    ASSERT_EQ(output.usedSubBatches, 1);
    EXPECT_EQ(output.subBatches[0].indexCount, 12);
    EXPECT_EQ(output.subBatches[0].vertexCount, 8);

    // Unchanged sizes keep the same buffers on the next rebuild.
    const CanvasBatchData* before = output.geometryBuffers;
    renderers[0]->SetColor(ColorRGBA(1, 0, 0, 1));
    WillRenderCanvases();
    WaitForCanvasBatchJobs(output);
    EXPECT_EQ(output.geometryBuffers, before);
    EXPECT_EQ(vertices->bytes[1 + 12], 0) << "the left quad's green is now 0";
}

// The prepare jobs take the elements' mesh references once per run of elements of one mesh: over
// ranges on four workers with runs of two meshes broken by culled instructions, the geometry job
// releases one reference for every element drawn, so that each mesh's count comes back exactly
// when the chain ends, with every element's quad written.
TEST_F(CanvasGeometryMesh, ElementsOfRunsOfMeshesHoldAReferenceEachAndTheChainGivesThemBack)
{
    test::ScopedJobWorkers workers(4);
    Material* material = MakeAsset<Material>();
    Mesh* meshes[2] = {Quad(), Quad(1.0f)};
    MeshSharedData* data[2] = {meshes[0]->AcquireSharedData(), meshes[1]->AcquireSharedData()};
    const int32_t before[2] = {data[0]->GetReferenceCount(), data[1]->GetReferenceCount()};
    // Several ranges of at least 1,024 instructions; runs of 1 to 7 of one mesh, every 13th culled.
    constexpr int kInstructions = 5000;
    std::vector<RenderInstruction> instructions(kInstructions);
    int32_t expected[2] = {0, 0};
    int mesh = 0;
    int runLeft = 1;
    for (int i = 0; i < kInstructions; ++i)
    {
        if (--runLeft == 0)
        {
            mesh = 1 - mesh;
            runLeft = 1 + i % 7;
        }
        RenderInstruction& instruction = instructions[size_t(i)];
        const float x = float(i % 100) * 12.0f;
        const float y = float(i / 100) * 12.0f;
        instruction.SetMesh(data[mesh], 1);
        instruction.materials[0] = material->GetInstanceID();
        instruction.transform = Matrix4x4f::Identity();
        instruction.canvasMin = Vector3f(x, y, 0);
        instruction.canvasMax = Vector3f(x + 10, y + 10, 0);
        instruction.index = i;
        instruction.cull = i % 13 == 0;
        if (!instruction.cull)
            ++expected[mesh];
    }
    // SetMesh took one reference an instruction.
    const int32_t held[2] = {data[0]->GetReferenceCount(), data[1]->GetReferenceCount()};
    CanvasBatchOutput output;
    CanvasJobSetup setup;
    setup.minimumCellSize = 120;
    ScheduleCanvasBatchJobs(output, kInstructions, instructions.data(), kInstructions * 4, kInstructions * 6, setup, 1.0f);
    WaitForCanvasBatchJobs(output);
    for (int m = 0; m < 2; ++m)
        EXPECT_EQ(data[m]->GetReferenceCount(), held[m]) << "mesh " << m;
    int32_t vertices = 0;
    for (int32_t b = 0; b < output.usedSubBatches; ++b)
        vertices += output.subBatches[size_t(b)].vertexCount;
    EXPECT_EQ(vertices, 4 * (expected[0] + expected[1]));
    ReleaseCanvasBatchJobs(output);
    for (RenderInstruction& instruction : instructions)
        instruction.DropMesh();
    for (int m = 0; m < 2; ++m)
    {
        EXPECT_EQ(data[m]->GetReferenceCount(), before[m]) << "mesh " << m;
        ReleaseMeshSharedData(data[m]);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
