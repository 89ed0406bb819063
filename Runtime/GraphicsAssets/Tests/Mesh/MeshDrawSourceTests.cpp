/*
 * Checks how MeshDrawSource turns an uploaded mesh and a mask of shader channels into vertex
 * streams, a vertex declaration and an index range. The fixture installs capability values under
 * which only a missing colour is supplied by default, and uses a device that records the
 * declarations asked of it. A test builds a mesh with a chosen stream layout, takes references to
 * its data and buffers through SourceOf, prepares a draw and inspects the outputs. The references
 * have to be given back with Release, also when no draw was prepared.
 */
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Host buffers, and declarations that remember the channel table they were made for.
class DeclaringDevice : public test::HostBufferSpyDevice
{
public:
    // Returns a made-up address that encodes the position in the list: the first declaration is
    // 0x1010, the second 0x1020. Adding the entry before computing the address keeps the results
    // non-null and distinct. The address is only a number for Declared and must not be
    // dereferenced. The lock is needed because one test prepares its draw on another thread.
    VertexDeclaration* GetVertexDeclaration(const VertexDeclarationKey& key) override
    {
        ChannelLayout channels;
        std::memcpy(&channels, key.words, sizeof(channels));
        std::lock_guard<std::mutex> lock(m_Mutex);
        declared.push_back(channels);
        return reinterpret_cast<VertexDeclaration*>(static_cast<uintptr_t>(0x1000 + 16 * declared.size()));
    }
    // Reverses the numbering: 0x1020 gives 0x20 / 16 - 1 = 1. A null pointer wraps to a huge index
    // and yields an empty layout instead of reading outside the list.
    ChannelLayout Declared(VertexDeclaration* declaration)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const size_t index = (reinterpret_cast<uintptr_t>(declaration) - 0x1000) / 16 - 1;
        return index < declared.size() ? declared[index] : ChannelLayout();
    }
    std::vector<ChannelLayout> declared;

private:
    std::mutex m_Mutex;
};

class MeshDrawSourceTest : public test::MeshTest
{
protected:
    void SetUp() override
    {
        test::MeshTest::SetUp();
        // The capabilities are shared by the whole process, so the old value is saved before the
        // change and put back in TearDown.
        m_SavedDefaultable = GraphicsCapabilitiesInstance().vertexChannelsNeedingData;
        GraphicsCapabilitiesInstance().vertexChannelsNeedingData = kShaderChannelMaskColor;
    }
    void TearDown() override
    {
        GraphicsCapabilitiesInstance().vertexChannelsNeedingData = m_SavedDefaultable;
        // The layouts keep the declarations this test's device made; the next test's device
        // numbers its own from the start, so a kept one would name another test's channels.
        if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
            manager->ClearDeclarations();
        test::MeshTest::TearDown();
    }

    // Builds and uploads eight vertices with the given streams. Sub-mesh s gets s as its base
    // vertex, so the base vertex of a prepared range tells which sub-mesh was chosen. Sub-mesh 1
    // holds one quad of four indices, the others one triangle each.
    test::MeshPointer MakeMeshWithStreams(const StreamLayout& streams, uint32_t channels, uint32_t subMeshes = 1)
    {
        test::MeshPointer mesh = test::MakeMesh();
        mesh->ResizeVertices(8, channels, 0, DefaultChannelFormats, streams);
        mesh->SetSubMeshCount(subMeshes, false);
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            const uint16_t indices[4] = {0, 1, 2, 3};
            mesh->SetIndices(indices, s == 1 ? 4 : 3, s, s == 1 ? kMeshTopologyQuads : kMeshTopologyTriangles, false, s);
        }
        mesh->UploadToGpu();
        return mesh;
    }
    // Takes one reference to the shared data and one to the buffers, so the source stays usable
    // without the mesh. Each source made here needs its Release.
    static MeshDrawSource SourceOf(Mesh& mesh)
    {
        MeshDrawSource source;
        source.sharedData = mesh.AcquireSharedData();
        source.buffers = mesh.AcquireMeshBuffers();
        return source;
    }

    DeclaringDevice device;
    uint32_t m_SavedDefaultable = 0;
};

// Each entry is the mask of the channels one stream holds. With the channels below, stream 0
// carries position and normal, 24 bytes, and stream 1 the texture coordinates, 8 bytes.
constexpr StreamLayout kTwoStreams = {{0x83, 0x7C, 0, 0}};
constexpr uint32_t kPositionNormalUV = kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0;

TEST_F(MeshDrawSourceTest, AMeshNotUploadedGivesEmptyStreamsAndNoDraw)
{
    test::MeshPointer mesh = test::MakeMesh();
    mesh->ResizeVertices(4, kShaderChannelMaskVertex);
    MeshDrawSource source = SourceOf(*mesh);
    MeshDrawStreams streams;
    // The outputs start with stale values to show that a failing PrepareDraw clears them; the fake
    // index buffer pointer is only compared.
    streams.streamCount = 3;
    streams.indexBuffer = reinterpret_cast<GfxBuffer*>(uintptr_t(16));
    MeshDrawRange range;
    EXPECT_FALSE(source.PrepareDraw(kShaderChannelMaskVertex, 0, streams, range, false));
    EXPECT_EQ(streams.indexBuffer, nullptr);
    EXPECT_EQ(streams.streamCount, 0);
    EXPECT_EQ(streams.streams[0].buffer, nullptr);
    EXPECT_EQ(streams.declaration, nullptr);
    source.Release();
}

// The mesh fills two streams and the shader also reads colour, which the mesh lacks. The default
// stream is appended as the third, with a stride of 16.
TEST_F(MeshDrawSourceTest, AMissingColourIsReadFromTheDefaultStreamAtOffsetEight)
{
    test::MeshPointer mesh = MakeMeshWithStreams(kTwoStreams, kPositionNormalUV);
    MeshDrawSource source = SourceOf(*mesh);
    MeshDrawStreams streams;
    MeshDrawRange range;
    const uint32_t shaderChannels = kShaderChannelMaskVertex | kShaderChannelMaskColor;
    ASSERT_TRUE(source.PrepareDraw(shaderChannels, 0, streams, range, false));
    ASSERT_EQ(streams.streamCount, 3);
    EXPECT_EQ(streams.indexBuffer, mesh->GetMeshBuffers()->GetIndexBuffer());
    EXPECT_EQ(streams.streams[0].buffer, mesh->GetMeshBuffers()->GetVertexStream(0).buffer);
    EXPECT_EQ(streams.streams[1].stride, 8);
    EXPECT_EQ(streams.streams[2].stride, 16);
    ASSERT_NE(streams.declaration, nullptr);
    const ChannelLayout declared = device.Declared(streams.declaration);
    // The entry reads stream 2, offset 8, colour format, four components; position stays in stream
    // 0 at offset 0.
    EXPECT_EQ(declared[kShaderChannelColor], (ChannelInfo{2, 8, kVertexFormatColor, 4}));
    EXPECT_EQ(declared[kShaderChannelVertex], (ChannelInfo{0, 0, kVertexFormatFloat, 3}));
    EXPECT_EQ(range.indexCount, 3u);

    // The shader reads nothing the mesh lacks: no default stream.
    ASSERT_TRUE(source.PrepareDraw(kShaderChannelMaskVertex, 0, streams, range, false));
    EXPECT_EQ(streams.streamCount, 2);
    source.Release();
}

TEST_F(MeshDrawSourceTest, TheStreamZeroOverrideKeepsTheMeshStride)
{
    test::MeshPointer mesh = MakeMeshWithStreams(kTwoStreams, kPositionNormalUV);
    MeshDrawSource source = SourceOf(*mesh);
    GfxBuffer deformed;
    // Only the buffer of stream 0 is replaced. The stride of 24 still comes from the mesh, so a
    // substitute buffer must be laid out like the original stream.
    source.stream0Override = &deformed;
    MeshDrawStreams streams;
    ASSERT_TRUE(source.PrepareStreams(kShaderChannelMaskVertex, streams, false, false));
    EXPECT_EQ(streams.streams[0].buffer, &deformed);
    EXPECT_EQ(streams.streams[0].stride, 24);
    EXPECT_EQ(streams.streamCount, 2);
    EXPECT_EQ(streams.streams[1].buffer, mesh->GetMeshBuffers()->GetVertexStream(1).buffer);
    source.Release();
}

// Three sub-meshes with base vertices 0, 1 and 2 make the clamping visible: index 7 and the
// largest 32-bit value both end at sub-mesh 2, so the check must not overflow.
TEST_F(MeshDrawSourceTest, SubMeshIndicesClampAndQuadsUseTheirListUnlessTessellating)
{
    test::MeshPointer mesh = MakeMeshWithStreams(DefaultStreamLayout, kShaderChannelMaskVertex, 3);
    MeshDrawSource source = SourceOf(*mesh);
    MeshDrawStreams streams;
    MeshDrawRange range;
    ASSERT_TRUE(source.PrepareDraw(kShaderChannelMaskVertex, 7, streams, range, false));
    EXPECT_EQ(range.baseVertex, 2u) << "sub-mesh 2 (base vertex 2) drawn for index 7";
    ASSERT_TRUE(source.PrepareDraw(kShaderChannelMaskVertex, 0xFFFFFFFFu, streams, range, false));
    EXPECT_EQ(range.baseVertex, 2u);

    const SubMesh& quads = mesh->GetSubMesh(1);
    ASSERT_EQ(quads.topology, kMeshTopologyQuads);
    // One quad of four indices becomes two triangles, which is six indices in the list form.
    ASSERT_EQ(quads.listIndexCount, 6u);
    ASSERT_TRUE(source.PrepareDraw(kShaderChannelMaskVertex, 1, streams, range, false));
    EXPECT_EQ(range.topology, kPrimitiveTriangles);
    EXPECT_EQ(range.firstIndexByte, quads.listFirstByte);
    EXPECT_EQ(range.indexCount, 6u);
    EXPECT_EQ(range.baseVertex, 1u);

    device.activeStages = 1u << 4;
    ASSERT_TRUE(source.PrepareDraw(kShaderChannelMaskVertex, 1, streams, range, false));
    EXPECT_EQ(range.topology, kPrimitiveQuads) << "a hull stage draws quads as stored";
    EXPECT_EQ(range.firstIndexByte, quads.firstByte);
    EXPECT_EQ(range.indexCount, 4u);
    device.activeStages = 0;
    source.Release();
}

// One topology with the draw expected from it without and with tessellation, and the size of the
// index buffer it uploads.
struct TopologyRow
{
    MeshTopology topology;
    GfxPrimitiveType drawn;
    uint32_t drawnIndices;
    GfxPrimitiveType drawnTessellating;
    uint32_t drawnIndicesTessellating;
    uint32_t indexBufferBytes;
};

// Twelve indices (0 to 7, then 0 to 3) of every topology, drawn with and without a hull stage.
TEST_F(MeshDrawSourceTest, EveryTopologyUploadsAndPreparesItsDraw)
{
    // Twelve 16-bit indices take 24 bytes. A strip of 12 holds 10 triangles, so its list adds 30
    // indices or 60 bytes; 3 quads become 6 triangles, which adds 18 indices or 36 bytes. Quads
    // use their list without tessellation, strips use theirs with it.
    const TopologyRow rows[] = {
        {kMeshTopologyTriangles, kPrimitiveTriangles, 12, kPrimitiveTriangles, 12, 24},
        {kMeshTopologyTriangleStrip, kPrimitiveTriangleStrip, 12, kPrimitiveTriangles, 30, 24 + 60},
        {kMeshTopologyQuads, kPrimitiveTriangles, 18, kPrimitiveQuads, 12, 24 + 36},
        {kMeshTopologyLines, kPrimitiveLines, 12, kPrimitiveLines, 12, 24},
        {kMeshTopologyLineStrip, kPrimitiveLineStrip, 12, kPrimitiveLineStrip, 12, 24},
        {kMeshTopologyPoints, kPrimitivePoints, 12, kPrimitivePoints, 12, 24},
    };
    for (const TopologyRow& row : rows)
    {
        SCOPED_TRACE(row.topology);
        test::MeshPointer mesh = test::MakeMesh();
        mesh->ResizeVertices(8, kShaderChannelMaskVertex);
        const uint16_t indices[12] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3};
        ASSERT_TRUE(mesh->SetIndices(indices, 12, 0, row.topology, false, 0));
        // Empties the log so that the entries checked below come from the upload alone.
        device.TakeBufferLog();
        mesh->UploadToGpu();
        const std::vector<std::string> log = device.TakeBufferLog();
        ASSERT_EQ(log.size(), 5u);
        // The text before the brace is skipped, so only the description of the buffer is compared.
        EXPECT_EQ(log[2].substr(log[2].find('{')), "{" + std::to_string(row.indexBufferBytes) + " 2 0 2 0 0} data")
            << "the mesh's indices, then the list form of quads and strips";
        MeshDrawSource source = SourceOf(*mesh);
        MeshDrawStreams streams;
        MeshDrawRange range;
        ASSERT_TRUE(source.PrepareDraw(kShaderChannelMaskVertex, 0, streams, range, false));
        EXPECT_EQ(range.topology, row.drawn);
        EXPECT_EQ(range.indexCount, row.drawnIndices);
        device.activeStages = 1u << 5;
        ASSERT_TRUE(source.PrepareDraw(kShaderChannelMaskVertex, 0, streams, range, false));
        EXPECT_EQ(range.topology, row.drawnTessellating);
        EXPECT_EQ(range.indexCount, row.drawnIndicesTessellating);
        // The next row first expects a draw without tessellation, so the stage must be cleared
        // here.
        device.activeStages = 0;
        source.Release();
    }
}

// Extra normals take the stream after those of the mesh. Three mesh streams leave the fourth place
// free; with four the request is dropped, yet the call still succeeds.
TEST_F(MeshDrawSourceTest, ExtraNormalsFollowTheMeshStreamsWhileThereIsRoom)
{
    // The declaration key keeps only channels the mesh's own layout has or the device can
    // default: normals are made defaultable so that the request reaches the normals layout.
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData |= kShaderChannelMaskNormal;
    test::MeshPointer three = MakeMeshWithStreams({{0x01, 0x08, 0x10, 0}}, 0x19);
    MeshDrawSource source = SourceOf(*three);
    GfxBuffer normals;
    source.extraNormals = &normals;
    MeshDrawStreams streams;
    ASSERT_TRUE(source.PrepareStreams(kShaderChannelMaskVertex, streams, false, true));
    ASSERT_EQ(streams.streamCount, 4);
    EXPECT_EQ(streams.streams[3].buffer, &normals);
    EXPECT_EQ(streams.streams[3].stride, 12) << "the stride of the first stream";
    // The normals are declared at offset 0 of stream 3, the place right after the mesh's own
    // streams 0 to 2.
    EXPECT_EQ(device.Declared(streams.declaration)[kShaderChannelNormal], (ChannelInfo{3, 0, kVertexFormatFloat, 3}));
    // The range is not examined, so a temporary serves; it lives until the end of the full
    // expression and thus through the call.
    ASSERT_TRUE(source.PrepareDraw(kShaderChannelMaskVertex, 0, streams, *std::make_unique<MeshDrawRange>(), false));
    EXPECT_EQ(streams.streamCount, 3) << "drawing prepares no extra normals";
    source.Release();

    test::MeshPointer four = MakeMeshWithStreams({{0x01, 0x08, 0x10, 0x20}}, 0x39);
    MeshDrawSource full = SourceOf(*four);
    full.extraNormals = &normals;
    ASSERT_TRUE(full.PrepareStreams(kShaderChannelMaskVertex, streams, false, true));
    EXPECT_EQ(streams.streamCount, 4);
    EXPECT_NE(streams.streams[3].buffer, &normals);
    full.Release();
}

TEST_F(MeshDrawSourceTest, MoreStreamsThanTheTableHoldsRefuseTheDrawWithOneError)
{
    test::MeshPointer four = MakeMeshWithStreams({{0x01, 0x02, 0x08, 0x10}}, 0x1B);
    MeshDrawSource source = SourceOf(*four);
    // One capture spans all three calls, so it also shows that the draw that succeeds logs
    // nothing.
    test::LogCapture log;
    MeshDrawStreams streams;
    MeshDrawRange range;
    EXPECT_TRUE(source.PrepareDraw(kShaderChannelMaskVertex, 0, streams, range, false));
    // Colour is missing and defaultable: a fifth stream would be needed.
    EXPECT_FALSE(source.PrepareDraw(kShaderChannelMaskVertex | kShaderChannelMaskColor, 0, streams, range, false));
    // Repeats the refused draw to show that the error is not logged a second time.
    EXPECT_FALSE(source.PrepareDraw(kShaderChannelMaskVertex | kShaderChannelMaskColor, 0, streams, range, false));
    EXPECT_EQ(streams.streamCount, 0);
    EXPECT_EQ(log.Records().size(), 1u) << "one error per mesh";
    source.Release();
}

// The source's own references must be enough to draw after the mesh has changed and gone. The
// order is forced: the main thread edits and destroys the mesh, and only then lets the other
// thread prepare and release.
TEST_F(MeshDrawSourceTest, ARecordHeldByAnotherThreadOutlivesTheEditedAndDestroyedMesh)
{
    test::MeshPointer mesh = MakeMeshWithStreams(kTwoStreams, kPositionNormalUV);
    MeshDrawSource source = SourceOf(*mesh);
    // Both addresses are kept for comparison only; the objects behind them may be gone by the time
    // they are checked.
    const MeshSharedData* held = source.sharedData;
    const GfxBuffer* heldStream = source.buffers->GetVertexStream(0).buffer;

    std::atomic<int> step{0};
    MeshDrawStreams streams;
    MeshDrawRange range;
    bool prepared = false;
    int referencesBeforeRelease = 0;
    std::thread renderThread([&] {
        while (step.load() != 1)
            std::this_thread::yield();
        prepared = source.PrepareDraw(kShaderChannelMaskVertex, 0, streams, range, false);
        // The count has to be read before Release, which sets the pointer to null.
        referencesBeforeRelease = source.sharedData->GetReferenceCount();
        source.Release();
        step.store(2);
    });

    // The main thread edits (which copies the block) and destroys the mesh meanwhile.
    const std::vector<Vector3f> moved(4, Vector3f(9.0f, 9.0f, 9.0f));
    mesh->SetVertices(moved.data(), 4);
    // The source still holds the old block, so the edit has to go to a new one and the held data
    // stays as uploaded.
    EXPECT_NE(&mesh->GetSharedData(), held);
    mesh.reset();
    step.store(1);
    // The results are plain variables written by the other thread; joining makes them complete and
    // visible before the checks read them.
    renderThread.join();
    EXPECT_TRUE(prepared);
    EXPECT_EQ(streams.streams[0].buffer, heldStream) << "the buffers of the uploaded geometry";
    EXPECT_EQ(range.indexCount, 3u);
    EXPECT_EQ(referencesBeforeRelease, 1) << "the holder is the last owner and frees the block";
    EXPECT_EQ(source.sharedData, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
