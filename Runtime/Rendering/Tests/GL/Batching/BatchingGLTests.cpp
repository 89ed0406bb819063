// Batched mesh draws on the OpenGL device (llvmpipe): a dynamic batch of forty boxes and a
// static batch of three sub-meshes of one combined mesh must give exactly the pixels of drawing
// each node alone with its own world matrix. The world matrices hold only small binary
// fractions (scales, translations, an oblique shear), so the batch's CPU transform and the
// shader's transform are both exact and the images must agree to the last bit (tolerance 0);
// each image is also checked to cover what the boxes cover, so an empty draw cannot pass.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/StaticBatchCombining.h"
#include "Runtime/Rendering/Batching/DynamicBatching.h"
#include "Runtime/Rendering/Batching/StaticBatching.h"
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

// Lets a unique_ptr own a Mesh. The mesh comes from ProduceObject, so it must go back through
// Object::Delete and not through plain delete. Tests hand their meshes to the fixture's m_Meshes,
// which TearDown empties while the device still exists.
struct MeshDeleter
{
    void operator()(Mesh* mesh) const
    {
        if (mesh != nullptr)
            Object::Delete(mesh);
    }
};
using MeshPointer = std::unique_ptr<Mesh, MeshDeleter>;

// Returns a registered mesh with no vertices or sub-meshes yet. The caller sizes it, fills it and
// calls UploadToGpu before drawing, except where the mesh comes from the static-batching combine.
MeshPointer MakeMesh()
{
    return MeshPointer(
        static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister)));
}

// A unit box (corners at -1 and 1) of 24 vertices, one colour per face, 36 indices.
MeshPointer MakeBox(uint8_t shade)
{
    static const float kFaces[6][4][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}, {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
    };
    // Corners are not shared between faces, because each face needs its own flat colour: 6 faces
    // of 4 vertices give the 24 vertices.
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> indices;
    for (int f = 0; f < 6; ++f)
    {
        // Red rises from 20 to 220 and blue falls from 250 to 100 over the faces, while shade sets
        // green and tells one box mesh from another. A swapped face or mesh therefore changes
        // pixels. Alpha must stay non-zero, since Covered counts a pixel by its alpha.
        const ColorRGBA32 color(uint8_t(40 * f + 20), shade, uint8_t(250 - 30 * f), 255);
        for (int v = 0; v < 4; ++v)
        {
            positions.emplace_back(kFaces[f][v][0], kFaces[f][v][1], kFaces[f][v][2]);
            colors.push_back(color);
        }
        // Each face is split into the triangles 0 1 2 and 0 2 3 of its own four vertices. Face 5
        // starts at 20, so the highest index is 23.
        const uint16_t base = uint16_t(f * 4);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(base + i));
    }
    MeshPointer mesh = MakeMesh();
    mesh->ResizeVertices(24, kShaderChannelMaskVertex | kShaderChannelMaskColor);
    mesh->SetVertices(positions.data(), 24);
    mesh->SetColors32(colors.data(), 24);
    mesh->SetSubMeshCount(1, false);
    EXPECT_TRUE(mesh->SetIndices(indices.data(), 36, 0, kMeshTopologyTriangles, false, 0));
    mesh->UploadToGpu();
    return mesh;
}

// scale (sx, sy, sz), then x += z / 2 and y += z / 4 (an oblique view that shows three faces),
// then the translation: every entry a short binary fraction.
Matrix4x4f ObliqueBoxMatrix(float x, float y, float z, float sx, float sy, float sz)
{
    // Get takes row then column, and the translation sits in column 3. With sz = 0.0625 the shear
    // entries are 0.03125 and 0.015625, still exact in a float. A value such as 0.1 here would
    // bring rounding and break the zero-tolerance comparison.
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    m.Get(2, 2) = sz;
    m.Get(0, 2) = 0.5f * sz;
    m.Get(1, 2) = 0.25f * sz;
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// Draws one scene twice on the same device, first node by node and then as a batch, and compares
// the two images. The queue's nodes point at entries of m_Sources, which in turn hold references
// to mesh data and buffers, so teardown goes from nodes to sources to meshes.
class BatchingGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so this check stops the
        // code below from using a device that was not made.
        if (HasFatalFailure())
            return;
        ForgetRegistryDeclarations();
        // MakeProgram also fills m_Params and m_ChannelMask. The mask says which vertex channels
        // the shader reads, and both the single draws and the batches are prepared from it.
        m_Program = MakeProgram(test::KitVertexColorProgram(Level()), m_Params, &m_ChannelMask);
        ASSERT_NE(m_Program, nullptr);
        m_Stream = test::MakeValueStream(m_Params, {});
        m_Device->SetBackBufferSize(kDeviceTargetSize, kDeviceTargetSize);
        m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        GfxRasterState raster;
        // Without culling, the winding of a face cannot decide whether it is drawn, so only the
        // depth test hides faces.
        raster.cullMode = kGfxCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 1;
        // Boxes overlap on screen, so depth writes with a less-than test decide which one shows.
        // On equal depth the earlier draw wins, which makes the order inside a batch matter as
        // well.
        depth.depthFunction = kGfxCompareLess;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        Matrix4x4f identity;
        identity.SetIdentity();
        // With identity view and projection, the world matrix alone places the vertices, so test
        // coordinates must stay within -1 to 1 to remain in view.
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewMatrix(identity);
    }
    void TearDown() override
    {
        // Nodes go first because their customData points into m_Sources. The sources then give up
        // their references before the meshes are deleted, and all of this happens before the base
        // TearDown.
        m_Queue.GetNodes().clear();
        for (MeshDrawSource& source : m_Sources)
            source.Release();
        m_Sources.clear();
        m_Meshes.clear();
        ForgetRegistryDeclarations();
        GLDeviceTest::TearDown();
    }
    // Runs at both ends of a test so that vertex declarations cached by the manager do not carry
    // over to another test's device. The manager may not exist yet, and deferred releases are
    // processed either way.
    static void ForgetRegistryDeclarations()
    {
        if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
            manager->ClearDeclarations();
        ProcessDeferredReleases();
        ProcessDeferredReleases();
    }

    // Must precede each of the two drawings. Alpha 0 marks the background for Covered, and depth 1
    // stops the depths left by the first drawing from rejecting the second.
    void Clear()
    {
        Bind(m_Program, m_Params, m_Stream);
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    }

    // A mesh node of the queue whose draw record holds its own references to the mesh.
    uint32_t AddNode(Mesh& mesh, const Matrix4x4f& matrix)
    {
        // The node keeps the address of this entry, so the entry must not move when later nodes
        // are added. The references acquired here are given back by Release in TearDown.
        MeshDrawSource& source = m_Sources.emplace_back();
        source.sharedData = mesh.AcquireSharedData();
        source.buffers = mesh.AcquireMeshBuffers();
        RenderNode node;
        node.renderData.worldMatrix = matrix;
        node.renderData.flags[0] = kRendererMesh;
        node.customData = &source;
        m_Queue.GetNodes().push_back(node);
        return uint32_t(m_Queue.GetNodes().size() - 1);
    }

    // The node drawn alone, as a renderer draws it: its own world matrix, its draw source.
    void DrawSingly(uint32_t nodeIndex, uint32_t subMesh)
    {
        const RenderNode& node = m_Queue.GetNode(int32_t(nodeIndex));
        const MeshDrawSource& source = *static_cast<const MeshDrawSource*>(node.customData);
        MeshDrawStreams streams;
        MeshDrawRange range;
        // A failed assertion here ends only this helper. The test is marked as failed, but the
        // caller goes on to its next node.
        ASSERT_TRUE(source.PrepareDraw(uint32_t(m_ChannelMask), subMesh, streams, range, false));
        GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
        int strides[kMaxMeshDrawStreams] = {};
        for (int i = 0; i < streams.streamCount; ++i)
        {
            buffers[i] = streams.streams[i].buffer;
            strides[i] = streams.streams[i].stride;
        }
        m_Device->SetWorldMatrixAndType(node.renderData.worldMatrix, 0);
        m_Device->DrawMeshBuffers(streams.indexBuffer, buffers, strides, streams.streamCount, &range, 1, streams.declaration, 1);
    }

    // Pixels that are not the background.
    static int Covered(const GLTestImage& image)
    {
        int covered = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                covered += image.At(x, y).a != 0 ? 1 : 0;
        return covered;
    }

    // Compares with tolerance 0, so one differing channel value fails. The label joins the running
    // test's name, what and the GL level, which keeps comparisons from different tests and levels
    // apart.
    testing::AssertionResult Matches(const GLTestImage& actual, const GLTestImage& expected, const std::string& what)
    {
        return test::ImagesMatch(actual, expected, 0,
                                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what + "-" +
                                     Level().name);
    }

    GpuProgramParameters m_Params;
    GpuProgramGLSL* m_Program = nullptr;
    int32_t m_ChannelMask = 0;
    std::vector<uint8_t> m_Stream;
    RenderNodeQueue m_Queue{kMemTempAlloc};
    // A deque, because adding at its end leaves existing entries where they are. A vector could
    // reallocate and leave the nodes' customData dangling.
    std::deque<MeshDrawSource> m_Sources;
    std::vector<MeshPointer> m_Meshes;
};

TEST_F(BatchingGLTest, FortyBoxesInOneDynamicBatchDrawTheirSingleDrawsPixels)
{
    m_Meshes.push_back(MakeBox(60));
    m_Meshes.push_back(MakeBox(200));
    std::vector<BatchEntry> entries;
    for (int i = 0; i < 40; ++i)
    {
        // Eight columns by five rows, with sizes and offsets varied by i. For i = 20: x = -0.875 +
        // 0.75 = -0.125, y = -0.8125 + 0.625 = -0.1875, z = -0.5 + 0.46875 = -0.03125, scale 0.125
        // and height scale 0.25. The last box has z = 0.4140625, well inside the depth range.
        const float x = -0.875f + 0.1875f * float(i % 8) + (i % 3 == 0 ? 0.0625f : 0.0f);
        const float y = -0.8125f + 0.3125f * float(i / 8);
        const float z = -0.5f + 0.0234375f * float(i);
        const float scale = (i % 4 == 0) ? 0.125f : 0.0625f;
        const Matrix4x4f m = ObliqueBoxMatrix(x, y, z, scale, (i % 5 == 0) ? scale * 2.0f : scale, 0.0625f);
        // Odd and even boxes use different meshes, so the batch has to gather vertices from two
        // sources and keep them in entry order.
        entries.push_back({AddNode(*m_Meshes[size_t(i % 2)], m), 0});
    }

    Clear();
    for (const BatchEntry& entry : entries)
        DrawSingly(entry.nodeIndex, 0);
    const GLTestImage singly = ReadBack();
    ASSERT_GT(Covered(singly), 600) << "the boxes cover much of the target";

    Clear();
    // The first node's formats can stand for the whole batch only because MakeBox gives both
    // meshes the same channels. A mesh with another layout would need its own batch.
    const MeshSharedData& first = *static_cast<const MeshDrawSource*>(m_Queue.GetNode(0).customData)->sharedData;
    // Keeps just those channels of the shader's gap-filled mask that the mesh really stores, here
    // at most position and colour.
    const uint32_t batchMask = FillChannelMaskGaps(uint32_t(m_ChannelMask)) & first.vertexData.GetChannelMask();
    const ChannelFormats formats = first.vertexData.GetChannelFormats();
    DrawDynamicBatch(*m_Device, m_Queue, entries.data(), uint32_t(entries.size()), uint32_t(m_ChannelMask), batchMask, formats,
                     kMeshTopologyTriangles);
    EXPECT_TRUE(Matches(ReadBack(), singly, "dynamic"));
}

// Three sub-meshes of one combined mesh (two adjacent triangle lists that merge into one range
// and a quad drawn through its triangle-list copy) under the first node's matrix.
TEST_F(BatchingGLTest, ThreeSubMeshesInOneStaticDrawDrawTheirSingleDrawsPixels)
{
    MeshPointer mesh = MakeMesh();
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colors;
    const float corners[12][2] = {{-0.75f, -0.75f}, {0.0f, -0.625f}, {-0.5f, 0.0f},    {0.125f, -0.75f},
                                  {0.75f, -0.5f},   {0.25f, 0.0f},   {-0.75f, 0.125f}, {-0.125f, 0.1875f},
                                  {-0.25f, 0.75f},  {0.25f, 0.25f},  {0.875f, 0.25f},  {0.75f, 0.875f}};
    for (int i = 0; i < 12; ++i)
    {
        // Depth runs through -0.25, 0 and 0.25 within each triangle, so the shear moves each
        // corner differently. Vertex 0 lands at x = -0.75 - 0.125 + 0.0625 = -0.8125 and y =
        // -0.5625 - 0.0625 - 0.125 = -0.75.
        positions.emplace_back(corners[i][0], corners[i][1], 0.25f * float(i % 3) - 0.25f);
        colors.push_back(ColorRGBA32(uint8_t(20 * i + 10), uint8_t(250 - 20 * i), uint8_t(i < 6 ? 90 : 180), 255));
    }
    mesh->ResizeVertices(12, kShaderChannelMaskVertex | kShaderChannelMaskColor);
    mesh->SetVertices(positions.data(), 12);
    mesh->SetColors32(colors.data(), 12);
    mesh->SetSubMeshCount(3, false);
    const uint16_t first[3] = {0, 1, 2};
    const uint16_t second[3] = {3, 4, 5};
    const uint16_t quad[4] = {8, 9, 10, 11};
    ASSERT_TRUE(mesh->SetIndices(first, 3, 0, kMeshTopologyTriangles, false, 0));
    ASSERT_TRUE(mesh->SetIndices(second, 3, 1, kMeshTopologyTriangles, false, 0));
    ASSERT_TRUE(mesh->SetIndices(quad, 4, 2, kMeshTopologyQuads, false, 0));
    mesh->UploadToGpu();
    const Matrix4x4f matrix = ObliqueBoxMatrix(0.0625f, -0.125f, 0.0f, 1.0f, 0.75f, 1.0f);
    // One node per sub-mesh, all with the same mesh and matrix. That is what allows a single
    // static draw to use one set of streams and one matrix for the three.
    const uint32_t nodes[3] = {AddNode(*mesh, matrix), AddNode(*mesh, matrix), AddNode(*mesh, matrix)};

    Clear();
    for (uint32_t i = 0; i < 3; ++i)
        DrawSingly(nodes[i], i);
    const GLTestImage singly = ReadBack();
    ASSERT_GT(Covered(singly), 300);

    Clear();
    const MeshDrawSource& source = *static_cast<const MeshDrawSource*>(m_Queue.GetNode(int32_t(nodes[0])).customData);
    MeshDrawStreams streams;
    MeshDrawRange range;
    // Only the streams are used from this call. DrawStaticBatch is given the sub-mesh table and
    // the entries instead of this range.
    ASSERT_TRUE(source.PrepareDraw(uint32_t(m_ChannelMask), 0, streams, range, false));
    const BatchEntry entries[3] = {{nodes[0], 0}, {nodes[1], 1}, {nodes[2], 2}};
    const dynamic_array<SubMesh>& subMeshes = source.sharedData->subMeshes;
    ASSERT_EQ(subMeshes.size(), 3u);
    // Three 16-bit indices take 6 bytes, so the second list starts exactly where the first ends.
    EXPECT_EQ(subMeshes[1].firstByte, subMeshes[0].firstByte + 6) << "the lists follow each other, so they share one range";
    DrawStaticBatch(*m_Device, subMeshes.data(), uint32_t(subMeshes.size()), streams, entries, 3, uint32_t(m_ChannelMask), matrix);
    EXPECT_TRUE(Matches(ReadBack(), singly, "static"));
    // Moving the mesh into the fixture keeps it alive until TearDown has released the draw sources
    // that refer to it.
    m_Meshes.push_back(std::move(mesh));
}

// A batch mesh built by the static-batching combine (vertices placed on the CPU, sub-meshes with
// vertex offsets, then uploaded and made device-only) draws, with the identity as its matrix, the
// pixels of its boxes drawn singly with their own matrices.
TEST_F(BatchingGLTest, StaticBatchMeshCombinedFromThreeBoxesDrawsTheirSingleDrawsPixels)
{
    m_Meshes.push_back(MakeBox(70));
    m_Meshes.push_back(MakeBox(190));
    const Matrix4x4f matrices[3] = {ObliqueBoxMatrix(-0.5f, -0.375f, 0.0f, 0.25f, 0.25f, 0.125f),
                                    ObliqueBoxMatrix(0.375f, 0.25f, -0.25f, 0.125f, 0.375f, 0.25f),
                                    ObliqueBoxMatrix(-0.125f, 0.5f, 0.25f, 0.375f, 0.125f, 0.0625f)};
    // The first box appears twice, so the combine must place one source mesh under two matrices.
    // The single draws below repeat the same 0, 1, 0 choice.
    const Mesh* boxes[3] = {m_Meshes[0].get(), m_Meshes[1].get(), m_Meshes[0].get()};
    uint8_t vertexElements[3][kStaticBatchingVertexElementSize] = {};
    uint8_t indexElements[3][kStaticBatchingIndexElementSize] = {};
    const float identityScaleOffset[4] = {1, 1, 0, 0};
    int32_t vertexOffset = 0;
    for (int i = 0; i < 3; ++i)
    {
        const int32_t id = boxes[i]->GetInstanceID();
        // The elements are packed by hand at the byte offsets the combine reads. In a vertex
        // element the id is at 0, the 64-byte matrix at 12 and two 16-byte scale-offsets at 76 and
        // 92, ending at 108. Bytes not written stay zero from the initialiser.
        std::memcpy(vertexElements[i] + 0, &id, 4);
        std::memcpy(vertexElements[i] + 12, matrices[i].GetPtr(), 64);
        std::memcpy(vertexElements[i] + 76, identityScaleOffset, 16);
        std::memcpy(vertexElements[i] + 92, identityScaleOffset, 16);
        std::memcpy(indexElements[i] + 0, &id, 4);
        // Holds where this box's vertices begin in the combined mesh: 0, 24 and 48 for three boxes
        // of 24 vertices. It is advanced only after both elements are written.
        std::memcpy(indexElements[i] + 4, &vertexOffset, 4);
        std::memcpy(indexElements[i] + 16, matrices[i].GetPtr(), 64);
        vertexOffset += int32_t(boxes[i]->GetVertexCount());
    }
    MeshPointer batch(StaticBatchingCombineVertices(vertexElements[0], 3, "Combined Mesh"));
    ASSERT_NE(batch, nullptr);
    // Needs the mesh returned by the vertex step, so the two calls cannot be swapped. The elements
    // must be in the same order in both arrays for the offsets to match.
    StaticBatchingCombineIndices(indexElements[0], 3, *batch);
    ASSERT_EQ(batch->GetSubMeshCount(), 3u);
    EXPECT_EQ(batch->GetVertexData().GetDataPtr(), nullptr) << "uploaded, the CPU copy released";

    Clear();
    for (int i = 0; i < 3; ++i)
        DrawSingly(AddNode(*m_Meshes[i == 1 ? 1 : 0], matrices[i]), 0);
    const GLTestImage singly = ReadBack();
    ASSERT_GT(Covered(singly), 300);

    Clear();
    // The combine has already applied each box's matrix to its vertices, so any matrix other than
    // the identity would transform them twice.
    const uint32_t node = AddNode(*batch, Matrix4x4f::identity);
    const MeshDrawSource& source = *static_cast<const MeshDrawSource*>(m_Queue.GetNode(int32_t(node)).customData);
    MeshDrawStreams streams;
    MeshDrawRange range;
    ASSERT_TRUE(source.PrepareDraw(uint32_t(m_ChannelMask), 0, streams, range, false));
    // Here one node carries all three sub-meshes, unlike the previous test, where each sub-mesh
    // had a node of its own.
    const BatchEntry entries[3] = {{node, 0}, {node, 1}, {node, 2}};
    const dynamic_array<SubMesh>& subMeshes = source.sharedData->subMeshes;
    DrawStaticBatch(*m_Device, subMeshes.data(), uint32_t(subMeshes.size()), streams, entries, 3, uint32_t(m_ChannelMask), Matrix4x4f::identity);
    EXPECT_TRUE(Matches(ReadBack(), singly, "combined"));
    m_Meshes.push_back(std::move(batch));
}

// The mesh nodes' own callbacks: the batch callback joins the forty boxes into one dynamic
// batch, and must give the pixels of each node drawn through its single-draw callback.
TEST_F(BatchingGLTest, FortyBoxNodesThroughTheBatchCallbackDrawTheirSingleDrawsPixels)
{
    m_Meshes.push_back(MakeBox(90));
    m_Meshes.push_back(MakeBox(170));
    std::vector<BatchEntry> entries;
    for (int i = 0; i < 40; ++i)
    {
        // For i = 9: x = -0.8125 + 0.1875 = -0.625, y = -0.75 + 0.3125 = -0.4375 with no shift for
        // an odd index, and scale 0.125 because 9 divides by 3.
        const float x = -0.8125f + 0.1875f * float(i % 8);
        const float y = -0.75f + 0.3125f * float(i / 8) + (i % 2 == 0 ? 0.0625f : 0.0f);
        const float z = -0.5f + 0.0234375f * float(i);
        const float scale = (i % 3 == 0) ? 0.125f : 0.0625f;
        const uint32_t node = AddNode(*m_Meshes[size_t(i % 2)], ObliqueBoxMatrix(x, y, z, scale, scale, 0.0625f));
        m_Queue.GetNode(int32_t(node)).drawCallback = &DrawMeshNode;
        entries.push_back({node, 0});
    }

    Clear();
    for (const BatchEntry& entry : entries)
    {
        // The loop sets the world matrix itself before each callback, as the callback's arguments
        // carry only the queue, node, channel mask and sub-mesh.
        m_Device->SetWorldMatrixAndType(m_Queue.GetNode(int32_t(entry.nodeIndex)).renderData.worldMatrix, 0);
        DrawMeshNode(m_Queue, int32_t(entry.nodeIndex), uint32_t(m_ChannelMask), 0);
    }
    const GLTestImage singly = ReadBack();
    ASSERT_GT(Covered(singly), 600) << "the boxes cover much of the target";

    Clear();
    // Taken after the forty single draws, so the difference counts only what the batch callback
    // issues. Equal pixels alone would not show that the boxes were joined, since forty separate
    // draws would give the same image.
    const int32_t drawsBefore = m_Device->GetFrameStats().drawCalls;
    RenderNodeBatchContext context;
    context.allowDynamicBatching = true;
    DrawMeshNodeBatch(m_Queue, entries.data(), uint32_t(entries.size()), context, uint32_t(m_ChannelMask));
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls - drawsBefore, 1) << "one dynamic batch";
    EXPECT_TRUE(Matches(ReadBack(), singly, "node-batch"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
