/*
 * Uploads small meshes through Mesh::UploadToGpu to a spy device that logs buffer creation,
 * naming, refilling and deletion in order, then compares that log and the buffers' host bytes with
 * what the mesh holds. The fixture builds a two-stream mesh and keeps the global graphics
 * capabilities from leaking between tests. Tests empty the log before the step they examine,
 * because reading it also clears it. Buffer numbers in the log count up from 1 and are not reused,
 * so an expected number depends on every buffer made earlier in the same test. Later tests cover
 * skinning targets, rejected bounds, index conversion and GetVertexBuffers.
 */
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HostBufferSpyDevice;

// The capabilities live in one shared instance, so whatever a test switches on would reach the
// next one. SetUp saves the two fields the tests change and TearDown puts them back.
class MeshUpload : public test::MeshTest
{
protected:
    void SetUp() override
    {
        test::MeshTest::SetUp();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        m_SavedSkinning = caps.hasGPUSkinning;
        m_SavedShaderCaps = caps.shaderCaps;
        // With GPU skinning off, stream 0 is an ordinary vertex buffer, target 1, which the
        // expected logs rely on. Tests about skinning turn it on themselves.
        caps.hasGPUSkinning = false;
    }
    void TearDown() override
    {
        GraphicsCapabilitiesInstance().hasGPUSkinning = m_SavedSkinning;
        GraphicsCapabilitiesInstance().shaderCaps = m_SavedShaderCaps;
        test::MeshTest::TearDown();
    }

    // Four vertices: positions and normals in stream 0, one texture coordinate in stream 1, and
    // six 16-bit indices of one triangle sub-mesh.
    test::MeshPointer MakeTwoStreamMesh(const char* name, uint32_t vertexCount = 4)
    {
        test::MeshPointer mesh = test::MakeMesh();
        mesh->SetName(name);
        // The skinned layout puts position and normal together, 12 + 12 = 24 bytes per vertex, and
        // the texture coordinate alone at 8 bytes. Four vertices therefore give streams of 96 and
        // 32 bytes.
        mesh->ResizeVertices(vertexCount, kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0, 0,
                             DefaultChannelFormats, SkinnedStreamLayout);
        const std::vector<Vector3f> positions = test::GridPositions(vertexCount);
        mesh->SetVertices(positions.data(), vertexCount);
        const std::vector<Vector3f> normals(vertexCount, Vector3f(0.0f, 0.0f, 1.0f));
        mesh->SetNormals(normals.data(), vertexCount);
        const std::vector<Vector2f> uvs(vertexCount, Vector2f(0.5f, 0.25f));
        mesh->SetUVVector2(0, uvs.data(), vertexCount);
        // The highest index is 3, so vertexCount has to be at least 4.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0);
        return mesh;
    }
    // Valid once the mesh has its buffers, that is after an upload. The result is null for a slot
    // whose stream was emptied, and a later upload may replace the buffer, so callers fetch it
    // again.
    static const GfxBuffer* Stream(const Mesh& mesh, int stream) { return mesh.GetMeshBuffers()->GetVertexStream(stream).buffer; }

    HostBufferSpyDevice device;
    bool m_SavedSkinning = false;
    uint32_t m_SavedShaderCaps = 0;
};

TEST_F(MeshUpload, ANewStaticMeshCreatesAndNamesEachStreamThenTheIndicesThenLetsTheDataGo)
{
    test::MeshPointer mesh = MakeTwoStreamMesh("crate");
    // Clears what building the mesh may have logged, so the comparison below sees the upload
    // alone.
    device.TakeBufferLog();
    mesh->UploadToGpu();
    // Inside the braces come size, target, usage and stride first. Stream 0 is 4 * 24 = 96 bytes,
    // stream 1 is 4 * 8 = 32, and the six 16-bit indices take 12 with target 2. The release comes
    // last because the buffers are created from the mesh's own memory.
    EXPECT_EQ(device.TakeBufferLog(),
              (std::vector<std::string>{"create 1 {96 1 0 24 0 0} data", "name 1 crate", "create 2 {32 1 0 8 0 0} data", "name 2 crate",
                                        "create 3 {12 2 0 2 0 0} data", "name 3 crate", "release mesh data"}));
    const VertexData& vertices = mesh->GetVertexData();
    // The device is given the mesh's own bytes, which the released reference kept alive.
    EXPECT_EQ(HostBufferSpyDevice::Host(Stream(*mesh, 0))->createdFrom, vertices.GetDataPtr() + vertices.GetStream(0).offset);
    EXPECT_EQ(HostBufferSpyDevice::Host(Stream(*mesh, 1))->createdFrom, vertices.GetDataPtr() + vertices.GetStream(1).offset);
    EXPECT_EQ(HostBufferSpyDevice::Host(mesh->GetMeshBuffers()->GetIndexBuffer())->createdFrom, mesh->GetSharedData().indexBuffer.data());
    EXPECT_EQ(mesh->GetMeshBuffers()->GetVertexStream(0).stride, 24);
    EXPECT_EQ(mesh->GetMeshBuffers()->GetVertexStream(1).stride, 8);
    EXPECT_EQ(mesh->GetMeshBuffers()->GetVertexLayout(), GetMeshVertexFormatManager()->GetLayout(vertices.GetChannels()));
    // Both dirty bits must be cleared, or the next upload would send unchanged data again.
    EXPECT_EQ(mesh->GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices), 0);
    EXPECT_EQ(mesh->GetSharedData().GetReferenceCount(), 1) << "the upload's own reference was given back";

    // A static mesh uploaded again gets new buffers.
    mesh->MarkModified(kShaderChannelMaskVertex, false);
    mesh->UploadToGpu();
    // Marking the vertices dirty replaces both streams, each old buffer going just before its
    // successor arrives. Index buffer 3 is not in the log because the indices were not touched.
    EXPECT_EQ(device.TakeBufferLog(), (std::vector<std::string>{"delete 1", "create 4 {96 1 0 24 0 0} data", "name 4 crate", "delete 2",
                                                                "create 5 {32 1 0 8 0 0} data", "name 5 crate", "release mesh data"}));
}

TEST_F(MeshUpload, ADynamicMeshRefillsItsBuffersUntilTheVertexCountChanges)
{
    test::MeshPointer mesh = MakeTwoStreamMesh("water");
    mesh->MarkDynamic();
    mesh->UploadToGpu();
    EXPECT_EQ(device.TakeBufferLog().front(), "create 1 {96 1 1 24 0 0} data") << "usage 1 marks the dynamic buffers";

    const std::vector<Vector3f> moved(4, Vector3f(1.0f, 2.0f, 3.0f));
    // Only positions change, yet stream 1 is refilled too: vertex data is dirty as a whole, not
    // per stream.
    mesh->SetVertices(moved.data(), 4);
    const uint16_t indices[3] = {3, 2, 1};
    // Three indices need 6 bytes where the buffer has 12. The descriptor no longer matches, so
    // buffer 3 cannot be refilled and number 4 replaces it.
    mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0);
    mesh->UploadToGpu();
    EXPECT_EQ(device.TakeBufferLog(), (std::vector<std::string>{"update 1 96", "update 2 32", "delete 3", "create 4 {6 2 1 2 0 0} data",
                                                                "name 4 water", "release mesh data"}))
        << "same descriptors refill; the shorter index list is made anew";
    // Positions lead stream 0, so its first three floats are vertex 0's position. Reading them
    // back shows that the refill carried the new data and not only the right size.
    float first[3];
    std::memcpy(first, HostBufferSpyDevice::Host(Stream(*mesh, 0))->bytes.data(), sizeof(first));
    EXPECT_EQ(first[0], 1.0f);

    // A fifth vertex makes stream 0 5 * 24 = 120 bytes, which ends the refilling even for a
    // dynamic mesh. The new buffer is number 5, as 4 went to the index list.
    mesh->ResizeVertices(5, mesh->GetAvailableChannels());
    mesh->UploadToGpu();
    const std::vector<std::string> log = device.TakeBufferLog();
    // Guards the indexed reads of the log below.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "delete 1");
    EXPECT_EQ(log[1], "create 5 {120 1 1 24 0 0} data");
}

TEST_F(MeshUpload, AnIndexEditKeepsTheVertexBuffersAndTheLayout)
{
    test::MeshPointer mesh = MakeTwoStreamMesh("floor");
    mesh->UploadToGpu();
    const GfxBuffer* stream0 = Stream(*mesh, 0);
    const VertexLayout* layout = mesh->GetMeshBuffers()->GetVertexLayout();
    device.TakeBufferLog();
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, false, 0);
    mesh->UploadToGpu();
    EXPECT_EQ(device.TakeBufferLog(),
              (std::vector<std::string>{"delete 3", "create 4 {6 2 0 2 0 0} data", "name 4 floor", "release mesh data"}));
    // The same pointers as before the edit, together with a log free of vertex entries, show that
    // the streams were neither remade nor refilled.
    EXPECT_EQ(Stream(*mesh, 0), stream0);
    EXPECT_EQ(mesh->GetMeshBuffers()->GetVertexLayout(), layout);
}

TEST_F(MeshUpload, AnEmptiedStreamIsReleasedAndTheStreamsListStopsThere)
{
    test::MeshPointer mesh = test::MakeMesh();
    // One channel per stream, so that removing the normals empties the middle stream and leaves a
    // filled one behind it.
    const StreamLayout threeStreams = {{kShaderChannelMaskVertex, kShaderChannelMaskNormal, kShaderChannelMaskTexCoord0, 0}};
    mesh->ResizeVertices(3, kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0, 0, DefaultChannelFormats,
                         threeStreams);
    MeshDrawStreams streams;
    // Nothing has called UploadToGpu yet; GetVertexBuffers does the first upload itself. The
    // streams become buffers 1, 2 and 3.
    ASSERT_TRUE(mesh->GetVertexBuffers(streams, kShaderChannelMaskVertex, nullptr, false)) << "a readable dirty mesh uploads first";
    EXPECT_EQ(streams.streamCount, 3);
    device.TakeBufferLog();

    // As the normals setter does with an empty array.
    mesh->RemoveChannel(kShaderChannelNormal);
    mesh->MarkChannelsModified(kShaderChannelMaskNormal);
    // These two checks establish the gap: slot 1 is empty and slot 2 is not. Without it the stream
    // count below would prove nothing.
    ASSERT_EQ(mesh->GetVertexData().GetStream(1).channelMask, 0u);
    ASSERT_NE(mesh->GetVertexData().GetStream(2).channelMask, 0u);
    mesh->UploadToGpu();
    const std::vector<std::string> log = device.TakeBufferLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "delete 2"), log.end());
    EXPECT_EQ(Stream(*mesh, 1), nullptr);
    // Stream 2 keeps a buffer even though the list stops before reaching it.
    EXPECT_NE(Stream(*mesh, 2), nullptr);
    ASSERT_TRUE(mesh->GetVertexBuffers(streams, kShaderChannelMaskVertex, nullptr, false));
    EXPECT_EQ(streams.streamCount, 1) << "streams after the first empty slot are not listed";
    EXPECT_EQ(streams.streams[0].buffer, Stream(*mesh, 0));
    // The mesh was never given indices.
    EXPECT_EQ(streams.indexBuffer, nullptr);
}

TEST_F(MeshUpload, GpuSkinningGivesThePositionStreamASkinningTargetAndAnId)
{
    // Skinning on the GPU needs both this switch and compute support; the last part of the test
    // takes compute away again.
    GraphicsCapabilitiesInstance().hasGPUSkinning = true;
    GraphicsCapabilitiesInstance().shaderCaps |= kShaderRequireCompute;
    test::MeshPointer mesh = MakeTwoStreamMesh("arm");
    std::vector<BoneWeights4> weights(4);
    for (BoneWeights4& w : weights)
        w.weight[0] = 1.0f;
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), 4));
    mesh->UploadToGpu();
    // These references point into the current buffers and serve only until the next upload.
    const GfxBufferDesc& skinned = Stream(*mesh, 0)->desc;
    const GfxBufferDesc& plain = Stream(*mesh, 1)->desc;
    EXPECT_EQ(skinned.target, 5);
    EXPECT_NE(skinned.reserved, 0) << "a buffer GPU skinning reads has an id";
    EXPECT_EQ(plain.target, 1);
    EXPECT_EQ(plain.reserved, 0);

    // Without compute the switch alone does nothing.
    GraphicsCapabilitiesInstance().shaderCaps &= ~uint32_t(kShaderRequireCompute);
    mesh->MarkModified(kShaderChannelMaskVertex, false);
    mesh->UploadToGpu();
    // Fetched anew, because uploading a static mesh again replaces its buffers. The target is back
    // to 1 although hasGPUSkinning is still true.
    EXPECT_EQ(Stream(*mesh, 0)->desc.target, 1);
}

TEST_F(MeshUpload, AbnormalBoundsClearTheMeshAndUploadNothing)
{
    // The second centre is finite, but 1e20 squared is 1e40, beyond the float maximum of about
    // 3.4e38. A test for NaN and infinity on the components alone would let it through.
    const struct
    {
        const char* name;
        Vector3f center;
    } rows[] = {{"NaN", Vector3f(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f)},
                {"overflowing square", Vector3f(1e20f, 0.0f, 0.0f)}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::MeshPointer mesh = MakeTwoStreamMesh("broken");
        // The vertices themselves stay valid. The refusal rests on the stored bounds, not on a
        // fresh scan of the positions.
        mesh->SetBounds(AABB(row.center, Vector3f(1.0f, 1.0f, 1.0f)));
        device.TakeBufferLog();
        test::LogCapture log;
        mesh->UploadToGpu();
        EXPECT_TRUE(device.TakeBufferLog().empty());
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        // A result of 0 from rfind with position 0 means the message starts with this text. The
        // comparison ends at the opening bracket because the numbers after it differ from row to
        // row.
        EXPECT_EQ(records[0].message.rfind("Mesh 'broken': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity "
                                           "or NANs) due to errors exporting.\nMesh bounds min=(",
                                           0),
                  0u);
        EXPECT_NE(records[0].message.find("Please make sure the mesh is exported without any errors."), std::string::npos);
        EXPECT_EQ(records[0].instanceID, 0) << "no context object";
        EXPECT_EQ(mesh->GetBounds(), AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
        EXPECT_NE(mesh->GetAvailableChannels(), 0u) << "the channel layout is kept";
    }
}

// One conversion case: what the second sub-mesh is given and what the upload should make of it.
struct ListRow
{
    const char* name;
    MeshTopology topology;
    std::vector<uint16_t> indices;
    // Triangle-list indices expected behind the mesh's own; empty where no conversion should
    // happen.
    std::vector<uint16_t> list;
};

TEST_F(MeshUpload, QuadsAndStripsReachTheIndexBufferAsListsAfterTheMeshIndices)
{
    // Quad 0 1 2 3 splits into 0 1 2 and 0 2 3, and the leftover 4 5 make no quad. The strip's
    // windows are 0 1 2, then 1 2 2 and 2 2 3, dropped for their repeated index, then 2 3 4. That
    // last one starts at odd position 3, so its first two indices swap to keep the winding: 3 2 4.
    // Three quad indices never complete a quad.
    const ListRow rows[] = {
        {"six quad indices: one quad, two ignored", kMeshTopologyQuads, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 2, 3}},
        {"a strip with two degenerate positions", kMeshTopologyTriangleStrip, {0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {"three quad indices stay as they are", kMeshTopologyQuads, {0, 1, 2}, {}},
    };
    for (const ListRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::MeshPointer mesh = test::MakeMesh();
        mesh->ResizeVertices(6, kShaderChannelMaskVertex);
        // Sub-mesh 0 is a plain triangle, so the converted one does not begin at the start of the
        // index data and offsets are put to the test.
        mesh->SetSubMeshCount(2, false);
        const uint16_t triangle[3] = {0, 1, 2};
        mesh->SetIndices(triangle, 3, 0, kMeshTopologyTriangles, false, 0);
        mesh->SetIndices(row.indices.data(), uint32_t(row.indices.size()), 1, row.topology, false, 0);
        // Taken before the upload, to serve both as the front part of the expected buffer and as
        // proof that the mesh's indices did not change.
        const std::vector<uint8_t> meshBytes(mesh->GetSharedData().indexBuffer.begin(), mesh->GetSharedData().indexBuffer.end());
        mesh->UploadToGpu();

        const SubMesh& converted = mesh->GetSubMesh(1);
        std::vector<uint16_t> expected(meshBytes.size() / 2);
        std::memcpy(expected.data(), meshBytes.data(), meshBytes.size());
        expected.insert(expected.end(), row.list.begin(), row.list.end());
        const test::HostBuffer* indexBuffer = HostBufferSpyDevice::Host(mesh->GetMeshBuffers()->GetIndexBuffer());
        ASSERT_NE(indexBuffer, nullptr);
        std::vector<uint16_t> uploaded(indexBuffer->bytes.size() / 2);
        std::memcpy(uploaded.data(), indexBuffer->bytes.data(), indexBuffer->bytes.size());
        EXPECT_EQ(uploaded, expected);
        EXPECT_EQ(std::vector<uint8_t>(mesh->GetSharedData().indexBuffer.begin(), mesh->GetSharedData().indexBuffer.end()), meshBytes)
            << "the mesh's own indices are never written";
        // No list was appended here, so the offset and copy checks below do not apply.
        if (row.list.empty())
        {
            EXPECT_EQ(converted.listIndexCount, 0u);
            continue;
        }
        // The list starts at the byte where the mesh's own indices end.
        EXPECT_EQ(converted.listFirstByte, meshBytes.size());
        EXPECT_EQ(converted.listIndexCount, row.list.size());
        EXPECT_NE(indexBuffer->createdFrom, mesh->GetSharedData().indexBuffer.data()) << "the copy, consumed during the call";
    }
}

TEST_F(MeshUpload, SkinBuffersAreMadeOncePerBoneCountAndDroppedByTheNextVertexUpload)
{
    test::MeshPointer mesh = MakeTwoStreamMesh("leg");
    std::vector<BoneWeights4> weights(4);
    for (uint32_t v = 0; v < 4; ++v)
    {
        weights[v].weight[0] = 0.75f;
        weights[v].weight[1] = 0.25f;
        // Bone indices differ per vertex, so a read at the wrong vertex shows up in the byte check
        // further down.
        weights[v].boneIndex[0] = int32_t(v);
        weights[v].boneIndex[1] = int32_t(v + 1);
    }
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), 4));
    // Sizes are for four vertices. One bone stores just a 4-byte index, giving 16 bytes. Two bones
    // store two weights and two indices, 16 bytes per vertex and 64 in all; four bones double that
    // to 128.
    const struct
    {
        int bones;
        uint64_t size;
    } rows[] = {{1, 16}, {2, 64}, {4, 128}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.bones);
        GfxBuffer* skin = mesh->GetSkinBuffer(row.bones);
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->desc.size, row.size);
        EXPECT_EQ(skin->desc.target, 1) << "no GPU skinning: a plain vertex buffer";
        EXPECT_EQ(skin->desc.stride, int32_t(row.size / 4));
        EXPECT_EQ(mesh->GetSkinBuffer(row.bones), skin) << "made once";
    }
    // The one-bone stride is 4, so byte 4 is where vertex 1 begins.
    int32_t firstBone = 0;
    std::memcpy(&firstBone, HostBufferSpyDevice::Host(mesh->GetSkinBuffer(1))->bytes.data() + 4, 4);
    EXPECT_EQ(firstBone, 1) << "one bone: vertex 1's first bone index";
    // Only layouts of one, two and four bones are produced here; a count of three yields null.
    EXPECT_EQ(mesh->GetSkinBuffer(3), nullptr);

    GraphicsCapabilitiesInstance().hasGPUSkinning = true;
    GraphicsCapabilitiesInstance().shaderCaps |= kShaderRequireCompute;
    // The difference below is exactly three only if the upload leaves the number of stream and
    // index buffers unchanged.
    const int liveBefore = device.liveBuffers;
    mesh->MarkModified(kShaderChannelMaskVertex, false);
    mesh->UploadToGpu();
    EXPECT_EQ(device.liveBuffers, liveBefore - 3) << "the three skin buffers are released";
    // Made after skinning was switched on, so it gets the skinning target. The earlier buffers had
    // target 1, which is why they could not simply be kept.
    GfxBuffer* skin = mesh->GetSkinBuffer(4);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->desc.target, 4);
    EXPECT_NE(skin->desc.reserved, 0);
}

TEST_F(MeshUpload, GetVertexBuffersAppendsTheSecondMeshAndADefaultColourStream)
{
    // The fixture does not save this field, so the test keeps the old value and restores it at the
    // end.
    const uint32_t savedDefaultable = GraphicsCapabilitiesInstance().vertexChannelsNeedingData;
    // Colour is the one channel that must have data. Neither mesh has it, which calls for the
    // default stream.
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = kShaderChannelMaskColor;
    test::MeshPointer mesh = MakeTwoStreamMesh("body");
    test::MeshPointer instances = test::MakeMesh();
    instances->ResizeVertices(4, kShaderChannelMaskTexCoord1);
    instances->UploadToGpu();
    MeshDrawStreams streams;
    ASSERT_TRUE(mesh->GetVertexBuffers(streams, kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord1,
                                       instances.get(), false));
    // Two streams from the body, one from the instances and one for the missing colour.
    ASSERT_EQ(streams.streamCount, 4);
    EXPECT_EQ(streams.streams[2].buffer, Stream(*instances, 0));
    EXPECT_EQ(streams.streams[3].stride, 16) << "the default-value stream comes last";
    // Indices come from the mesh the call is made on, never from the appended one.
    EXPECT_EQ(streams.indexBuffer, mesh->GetMeshBuffers()->GetIndexBuffer());

    // Append-only keeps what the caller has and adds neither defaults nor a declaration.
    MeshDrawStreams appended;
    appended.streamCount = 1;
    appended.streams[0] = {nullptr, 4};
    // Colour is asked for and absent again, yet the count grows only by the mesh's single stream,
    // placed after the caller's entry.
    ASSERT_TRUE(instances->GetVertexBuffers(appended, kShaderChannelMaskColor, nullptr, true));
    EXPECT_EQ(appended.streamCount, 2);
    EXPECT_EQ(appended.declaration, nullptr);
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = savedDefaultable;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
