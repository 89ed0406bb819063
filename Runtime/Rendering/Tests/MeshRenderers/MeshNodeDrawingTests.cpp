// The mesh node callbacks through a spy device whose dynamic geometry buffer keeps its chunks in
// host memory: which nodes a run joins into dynamic and static batches and which it draws alone
// (through a recording draw callback), what a dynamic batch wrote (vertex and index counts) and
// what a single node draw asks of the device.
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/Batching/BatchTestMeshes.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::BatchTestSubMesh;
using test::MakeBatchTestMesh;
using test::TranslationScale;

// Bits 0, 1 and 3 stand for position, normal and texture coordinate 0. Clearing bit 1 gives 0x09,
// the mask used below for a mesh without normals.
constexpr uint32_t kPositionNormalUV = 0x0B;

// Each override calls the base first, so the inherited call names and chunk records stay complete,
// and then keeps the arguments that these tests compare.
class NodeSpyDevice : public test::ChunkSpyDevice
{
public:
    struct BufferDraw
    {
        // A copy of the ranges, because the pointer passed to the draw belongs to the caller and
        // need not stay valid after the call.
        std::vector<DrawBuffersRange> ranges;
        Matrix4x4f world;
        int instanceCount = 1;
    };
    void DrawBuffersWithTopology(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                                 int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 int instanceCount) override
    {
        ChunkSpyDevice::DrawBuffersWithTopology(topology, indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount,
                                                declaration, instanceCount);
        // The draw is stored with the matrix set last before it, which lets a test tell whose
        // matrix a batch was drawn with. A draw that sets no matrix of its own shows the previous
        // one.
        bufferDraws.push_back({std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), world, instanceCount});
    }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override
    {
        ChunkSpyDevice::SetWorldMatrixAndType(matrix, transformType);
        world = matrix;
        worldType = transformType;
    }
    void SetShaderPropertiesShared(const ShaderPropertyBlock& properties) override
    {
        ChunkSpyDevice::SetShaderPropertiesShared(properties);
        // The address of the block is kept, not its values, so tests check which block was set and
        // how often.
        blocks.push_back(&AsPropertyStore(properties));
    }

    std::vector<BufferDraw> bufferDraws;
    std::vector<const ShaderPropertyStore*> blocks;
    Matrix4x4f world;
    // Stays -1 until a world matrix is set, so a lone draw recorded before that shows up as type
    // -1.
    int worldType = -1;
};

// What the nodes' own draw callback was asked to draw.
struct SingleDraw
{
    uint32_t node;
    uint32_t channelMask;
    int32_t subMesh;
    // The x translation of the world matrix on the device. Tests place nodes at different x, so
    // this one number tells which node's matrix was active.
    float worldX;
    int worldType;
    // Compares member by member, with the float compared exactly. That works because the positions
    // used are small whole numbers, which a float holds without rounding.
    bool operator==(const SingleDraw&) const = default;
};

// The node draw callback is a plain function pointer with no room for a fixture pointer, so it
// reaches the running test through these two globals. They are valid from SetUp to TearDown, and a
// recorded draw outside that span would go through null.
NodeSpyDevice* s_Device = nullptr;
std::vector<SingleDraw>* s_Singles = nullptr;

void RecordSingleDraw(const RenderNodeQueue&, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex)
{
    // Matrix and type are read from the device while the callback runs, so the record also proves
    // that they were set before the callback and not after it.
    s_Singles->push_back({uint32_t(nodeIndex), channelMask, subMeshIndex, s_Device->world.Get(0, 3), s_Device->worldType});
}

// Public so that the case table can build its nodes.
class MeshNodeDrawingTest : public test::RendererTestWorld
{
public:
    void SetUp() override
    {
        RendererTestWorld::SetUp();
        // GiveBuffers asks this manager for vertex layouts. A fatal failure here leaves SetUp
        // early, and GoogleTest then skips the test body but still runs TearDown.
        ASSERT_NE(GetMeshVertexFormatManager(), nullptr);
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        s_Device = &device;
        s_Singles = &singles;
    }
    void TearDown() override
    {
        // Nodes hold raw pointers into the draw records, so they go first. The queue is declared
        // before the records and is therefore destroyed after them; nodes left in it would point
        // at destroyed records.
        queue.GetNodes().clear();
        // Gives back the one reference per mesh that Keep took over. A test that lets a node
        // release a reference has to retain one more beforehand.
        for (MeshSharedData* mesh : meshes)
            ReleaseMeshSharedData(mesh);
        for (MeshBuffers* set : bufferSets)
            delete set;
        s_Singles = nullptr;
        s_Device = nullptr;
        // The device is a member of the fixture, so the globals must stop pointing at it before
        // the fixture is destroyed.
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        RendererTestWorld::TearDown();
    }

    // Takes over the reference the mesh was created with and returns the same pointer, so creation
    // and registration fit in one expression. A mesh must be passed in once, as TearDown releases
    // each entry.
    MeshSharedData* Keep(MeshSharedData* mesh)
    {
        meshes.push_back(mesh);
        return mesh;
    }
    // A mesh of vertexCount vertices with one triangle-list sub-mesh of indexCount indices.
    MeshSharedData* SmallMesh(uint32_t vertexCount, uint32_t indexCount, uint32_t mask = kPositionNormalUV,
                              const ChannelFormats& formats = DefaultChannelFormats, MeshTopology topology = kMeshTopologyTriangles)
    {
        std::vector<uint16_t> indices(indexCount);
        // Indices wrap at the vertex count and so stay in range: with 24 vertices, index 24
        // becomes 0 and a list of 36 ends at 11. The vertex count must not be zero when there are
        // indices.
        for (uint32_t i = 0; i < indexCount; ++i)
            indices[i] = uint16_t(i % vertexCount);
        // The single sub-mesh starts at index 0 and spans all vertices, so a batch takes the full
        // vertex count even where the indices use fewer vertices.
        return Keep(MakeBatchTestMesh(vertexCount, mask, indices, {{0, indexCount, 0, vertexCount, topology}}, 0.0f, formats));
    }
    // Device buffers (stand-in handles) and the mesh's layout, so the draw record can be prepared.
    void GiveBuffers(MeshDrawSource& source)
    {
        // The set is owned by bufferSets and deleted in TearDown; the draw record merely points at
        // it.
        MeshBuffers* set = bufferSets.emplace_back(new MeshBuffers(kMemTempAlloc));
        // The handles are the addresses of two int members: non-null and different from each
        // other, but with no buffer behind them, so nothing may look through them.
        set->SetIndexBuffer(reinterpret_cast<GfxBuffer*>(&fakeIndexBuffer));
        set->SetVertexStream(0, reinterpret_cast<GfxBuffer*>(&fakeVertexBuffer), int32_t(source.sharedData->vertexData.GetStream(0).stride));
        // The layout is looked up from the mesh's own channels, so it matches the stride taken
        // from stream 0 of the same vertex data.
        set->SetVertexLayout(GetMeshVertexFormatManager()->GetLayout(source.sharedData->vertexData.GetChannels()));
        source.buffers = set;
    }
    uint32_t Add(MeshSharedData* mesh, float x, RendererType kind = kRendererMesh)
    {
        // The record lives in a deque because nodes keep its address: appending to a deque does
        // not move existing elements, while a growing vector would leave earlier nodes with
        // dangling pointers.
        MeshDrawSource& source = sources.emplace_back();
        source.sharedData = mesh;
        RenderNode node;
        node.renderData.worldMatrix = TranslationScale(x, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        node.renderData.transformType = 1;
        node.renderData.flags[0] = kind;
        node.customData = &source;
        // In place of the real mesh draw, a node drawn alone leaves a record in singles.
        node.drawCallback = &RecordSingleDraw;
        queue.GetNodes().push_back(node);
        // An index is returned and not a reference, so a test can go on adding nodes and still
        // name the earlier ones.
        return uint32_t(queue.GetNodes().size() - 1);
    }
    // A node of a static batch drawn with the renderer's static batch root.
    uint32_t AddStatic(MeshSharedData* mesh, float x, MeshRenderer& renderer)
    {
        const uint32_t index = Add(mesh, x);
        RenderNode& node = queue.GetNode(int32_t(index));
        // The non-zero count marks the node as part of a static batch. Which sub-mesh is drawn
        // comes from the batch entry, so the count can stay 1 for entries of sub-mesh 3.
        node.renderData.staticBatchSubMeshCount = 1;
        // The batch root is stored on the renderer, so nodes sharing a renderer share a root.
        node.renderer = &renderer;
        // The last record is the one Add has just appended. Static runs draw straight from these
        // buffers, while a dynamic batch copies the mesh data.
        GiveBuffers(sources.back());
        return index;
    }
    MeshRenderer& RendererWithRoot(InstanceID root)
    {
        MeshRenderer& renderer = MakeRenderer();
        renderer.SetStaticBatchRoot(root);
        return renderer;
    }
    RenderNode& Node(uint32_t index) { return queue.GetNode(int32_t(index)); }
    // Must not be used on a node whose customData was set to null, since the result is a
    // dereferenced pointer.
    MeshDrawSource& Source(uint32_t index) { return *static_cast<MeshDrawSource*>(Node(index).customData); }

    void DrawRun(const std::vector<BatchEntry>& entries, uint32_t channelMask = kPositionNormalUV, bool allowDynamic = true)
    {
        // The instancing pointer is left at its default here; the instancing test fills a context
        // of its own and calls the batch function directly.
        RenderNodeBatchContext context;
        context.allowDynamicBatching = allowDynamic;
        DrawMeshNodeBatch(queue, entries, channelMask, context);
    }
    void DrawMeshNodeBatch(const RenderNodeQueue& nodes, const std::vector<BatchEntry>& entries, uint32_t channelMask,
                           const RenderNodeBatchContext& context)
    {
        // The qualifier is needed: inside the class the unqualified name finds the member, which
        // hides the function of the namespace and takes other arguments.
        morix::DrawMeshNodeBatch(nodes, entries.data(), uint32_t(entries.size()), context, channelMask);
    }
    // Entries for nodes 0 to count - 1 in the order they were added, all with the same sub-mesh
    // index.
    static std::vector<BatchEntry> Entries(uint32_t count, int32_t subMesh = 0)
    {
        std::vector<BatchEntry> entries;
        for (uint32_t i = 0; i < count; ++i)
            entries.push_back({i, subMesh});
        return entries;
    }
    const std::vector<test::RecordedChunkDraw>& Batches() { return device.Chunks().draws; }
    // Node indices in the order the callback received them, so comparing the list checks the order
    // as well as the set.
    std::vector<uint32_t> SingleNodes() const
    {
        std::vector<uint32_t> nodes;
        for (const SingleDraw& draw : singles)
            nodes.push_back(draw.node);
        return nodes;
    }

    NodeSpyDevice device;
    RenderNodeQueue queue{kMemTempAlloc};
    // Owns the draw records of all nodes. Its last element belongs to the node added last, which
    // AddStatic and the instancing test rely on.
    std::deque<MeshDrawSource> sources;
    std::vector<MeshSharedData*> meshes;
    std::vector<MeshBuffers*> bufferSets;
    std::vector<SingleDraw> singles;
    int fakeIndexBuffer = 0;
    int fakeVertexBuffer = 0;
};

TEST_F(MeshNodeDrawingTest, FortyCubesJoinIntoOneDynamicBatch)
{
    MeshSharedData* cube = SmallMesh(24, 36);
    for (int i = 0; i < 40; ++i)
        Add(cube, float(i));
    DrawRun(Entries(40));

    EXPECT_TRUE(singles.empty());
    ASSERT_EQ(Batches().size(), 1u);
    // 40 cubes of 24 vertices are 960 and 40 of 36 indices are 1,440: the batch holds a full copy
    // of the shared cube for each node.
    EXPECT_EQ(Batches()[0].vertexCount, 960u);
    EXPECT_EQ(Batches()[0].indexCount, 1440u);
}

// Three nodes: the case changes one of them; the run is drawn as singles and batches of nodes.
struct RunCase
{
    const char* what;
    // Adds the nodes and lists their indices in drawing order. The fixture comes in as an argument
    // because the case table is built before any fixture exists.
    std::function<void(MeshNodeDrawingTest&, std::vector<uint32_t>& nodes)> build;
    std::vector<uint32_t> singles;
    // Vertex count of each dynamic batch drawn.
    std::vector<uint32_t> batchVertices;
    // A case whose meshes have other channels passes their mask here too, as the drawn channels
    // decide how many attributes a vertex counts for.
    uint32_t channelMask = kPositionNormalUV;
    bool allowDynamic = true;
};

// GoogleTest finds this through the namespace of RunCase and prints the case's text; otherwise a
// failure would show the bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class MeshNodeRunChoice : public MeshNodeDrawingTest, public testing::WithParamInterface<RunCase>
{
};

TEST_P(MeshNodeRunChoice, DrawsSinglesAndBatchesAsTheRulesSay)
{
    const RunCase& c = GetParam();
    std::vector<uint32_t> nodes;
    c.build(*this, nodes);
    std::vector<BatchEntry> entries;
    for (uint32_t node : nodes)
        entries.push_back({node, 0});
    DrawRun(entries, c.channelMask, c.allowDynamic);

    // Singles and batches are recorded in separate lists, so each list is checked for order and
    // count but not how the two kinds of draw interleave.
    EXPECT_EQ(SingleNodes(), c.singles) << c.what;
    std::vector<uint32_t> batchVertices;
    for (const test::RecordedChunkDraw& draw : Batches())
        batchVertices.push_back(draw.vertexCount);
    EXPECT_EQ(batchVertices, c.batchVertices) << c.what;
}

// Declared ahead of the table because its lambdas call it. The default of 24 vertices stands here,
// so the definition after the table must not repeat it.
MeshSharedData* Small(MeshNodeDrawingTest& t, uint32_t vertices = 24);

INSTANTIATE_TEST_SUITE_P(
    Cases, MeshNodeRunChoice,
    testing::Values(
        RunCase{"three small meshes", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    // Three meshes of 24 vertices give one batch of 72 and leave no node to draw
                    // alone.
                    for (int i = 0; i < 3; ++i)
                        n.push_back(t.Add(Small(t), float(i)));
                },
                {}, {72}},
        RunCase{"a first mesh of 301 vertices is drawn alone", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    // 301 vertices with three channels are 903 attributes, past the 900 that still
                    // join. Nodes 1 and 2 then form a run of their own with 2 x 24 = 48 vertices.
                    n.push_back(t.Add(Small(t, 301), 0.0f));
                    n.push_back(t.Add(Small(t), 1.0f));
                    n.push_back(t.Add(Small(t), 2.0f));
                },
                {0}, {48}},
        RunCase{"a mesh of 301 vertices ends the run", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    // The large mesh comes last this time: the two before it are drawn as a batch,
                    // and it remains as a run of one, which goes to the callback.
                    n.push_back(t.Add(Small(t), 0.0f));
                    n.push_back(t.Add(Small(t), 1.0f));
                    n.push_back(t.Add(Small(t, 301), 2.0f));
                },
                {2}, {48}},
        RunCase{"250 vertices with five channels are 1250 attributes", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    // 250 vertices are fewer than the 300 that join with three channels, so it is
                    // the channel count that rules these out: mask 0x1F has five bits, and 250 x 5
                    // is over 900.
                    for (int i = 0; i < 3; ++i)
                        n.push_back(t.Add(t.SmallMesh(250, 36, 0x1F), float(i)));
                },
                {0, 1, 2}, {}, 0x1F},
        RunCase{"300 vertices with three channels are 900 attributes and join",
                [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    // The limit itself is allowed: 300 x 3 is exactly 900, and both meshes end up
                    // in one batch of 600 vertices.
                    for (int i = 0; i < 2; ++i)
                        n.push_back(t.Add(Small(t, 300), float(i)));
                },
                {}, {600}},
        RunCase{"the gap between texture coordinates 0 and 2 counts as a channel: 4 x 226 attributes",
                [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    // Mask 0x29 has three bits, which would give 226 x 3 = 678 and pass. Filling
                    // bit 4 between the texture coordinates makes four channels and 904
                    // attributes, just over 900.
                    for (int i = 0; i < 2; ++i)
                        n.push_back(t.Add(t.SmallMesh(226, 36, 0x29), float(i)));
                },
                {0, 1}, {}, 0x29},
        RunCase{"texture coordinate 0 as half floats does not join floats", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    // Changes a copy, so the float formats used for the first node stay as they
                    // are. The two meshes with half floats match each other and join, which leaves
                    // node 0 alone.
                    ChannelFormats halves = DefaultChannelFormats;
                    halves[kShaderChannelTexCoord0] = {kVertexFormatFloat16, 2};
                    n.push_back(t.Add(Small(t), 0.0f));
                    n.push_back(t.Add(t.SmallMesh(24, 36, kPositionNormalUV, halves), 1.0f));
                    n.push_back(t.Add(t.SmallMesh(24, 36, kPositionNormalUV, halves), 2.0f));
                },
                {0}, {48}},
        RunCase{"a mesh without normals does not join meshes with them", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    // Neither node finds a partner with the same channels, so both are runs of one
                    // and are drawn alone rather than as batches of one mesh.
                    n.push_back(t.Add(Small(t), 0.0f));
                    n.push_back(t.Add(t.SmallMesh(24, 36, 0x09), 1.0f));
                },
                {0, 1}, {}},
        RunCase{"dynamic batching not allowed", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    // These are the same meshes as in the first case, so the switch in the context
                    // alone keeps them apart.
                    for (int i = 0; i < 3; ++i)
                        n.push_back(t.Add(Small(t), float(i)));
                },
                {0, 1, 2}, {}, kPositionNormalUV, false},
        RunCase{"line strips are never batched", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    // The strips are small and equal in format, so it is the topology that keeps
                    // them apart: index lists of strips placed end to end would add a line from
                    // one strip to the next.
                    for (int i = 0; i < 2; ++i)
                        n.push_back(t.Add(t.SmallMesh(24, 8, kPositionNormalUV, DefaultChannelFormats, kMeshTopologyLineStrip),
                                                float(i)));
                },
                {0, 1}, {}},
        RunCase{"a do-not-batch node is drawn alone and ends the run", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    for (int i = 0; i < 3; ++i)
                        n.push_back(t.Add(Small(t), float(i)));
                    // The flag sits on the middle node. Node 0 has no partner before it and node 2
                    // none after it, so all three are drawn alone.
                    t.Node(1).nodeFlags |= kRenderNodeDoNotBatch;
                },
                {0, 1, 2}, {}},
        RunCase{"a skinned node does not join", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    n.push_back(t.Add(Small(t), 0.0f));
                    n.push_back(t.Add(Small(t), 1.0f));
                    // The mesh is the same kind as the other two; the renderer type in the node's
                    // flags is what keeps this node out of the batch.
                    n.push_back(t.Add(Small(t), 2.0f, kRendererSkinnedMesh));
                },
                {2}, {48}},
        RunCase{"intermediate renderer nodes join", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    n.push_back(t.Add(Small(t), 0.0f));
                    n.push_back(t.Add(Small(t), 1.0f, kRendererIntermediate));
                },
                {}, {48}},
        RunCase{"a node with additional streams is drawn alone", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    n.push_back(t.Add(Small(t), 0.0f));
                    n.push_back(t.Add(Small(t), 1.0f));
                    n.push_back(t.Add(Small(t), 2.0f));
                    // The second mesh is the node's own mesh again: that the field is set is
                    // enough to bar the node. As it stands in the middle, its neighbours are left
                    // without partners too.
                    t.Source(1).secondSharedData = t.Source(1).sharedData;
                },
                {0, 1, 2}, {}},
        RunCase{"a node without a draw record is drawn alone", [](MeshNodeDrawingTest& t, std::vector<uint32_t>& n) {
                    n.push_back(t.Add(Small(t), 0.0f));
                    n.push_back(t.Add(Small(t), 1.0f));
                    n.push_back(t.Add(Small(t), 2.0f));
                    // Without a record there is no mesh to copy, so the node cannot join. It still
                    // reaches the recording callback, which does not read customData.
                    t.Node(2).customData = nullptr;
                },
                {2}, {48}}));

// The index count stays 36 whatever the vertex count, so cases that vary the vertices test the
// vertex and attribute limits and not the number of indices.
MeshSharedData* Small(MeshNodeDrawingTest& t, uint32_t vertices) { return t.SmallMesh(vertices, 36); }

// Alone means: the node's own world matrix and transform type on the device, then its draw
// callback with the channel mask made contiguous over colour and texture coordinates.
TEST_F(MeshNodeDrawingTest, NodesDrawnAloneGetTheirWorldMatrixAndTheContiguousChannelMask)
{
    // The mask has bits 0, 3 and 5. The callback is expected to get 0x39, which adds bit 4, the
    // texture coordinate between the two in use.
    const uint32_t a = Add(SmallMesh(24, 36, 0x29), 3.0f);
    const uint32_t b = Add(SmallMesh(24, 36, 0x29), 5.0f);
    Node(b).renderData.transformType = 2;
    // With dynamic batching off both nodes are drawn alone. Their meshes have a single sub-mesh,
    // yet indices 4 and 1 arrive at the callback unchanged: the batch function does not clamp them
    // for lone draws.
    DrawRun({{a, 4}, {b, 1}}, 0x29, false);
    EXPECT_EQ(singles, (std::vector<SingleDraw>{{a, 0x39, 4, 3.0f, 1}, {b, 0x39, 1, 5.0f, 2}}));
}

TEST_F(MeshNodeDrawingTest, TheFirstNodesPropertyBlockIsSetOnceForTheRun)
{
    ShaderPropertyStore first(kMemTempAlloc);
    ShaderPropertyStore second(kMemTempAlloc);
    for (int i = 0; i < 3; ++i)
        Add(SmallMesh(24, 36), float(i));
    Node(0).renderData.propertyBlock = &first;
    // The second node's block differs from the first, so the single recorded address below shows
    // that the run does not look at later nodes' blocks.
    Node(1).renderData.propertyBlock = &second;
    DrawRun(Entries(3), kPositionNormalUV, false);
    EXPECT_EQ(device.blocks, (std::vector<const ShaderPropertyStore*>{&first}));
    EXPECT_EQ(SingleNodes(), (std::vector<uint32_t>{0, 1, 2}));
    // The property stores are locals and are destroyed before TearDown, so the nodes pointing at
    // them are removed while the stores still exist.
    queue.GetNodes().clear();
}

// 219 nodes of 300 vertices: 218 of them keep the batch within 65,535 vertices, the last one
// is a run of its own and so drawn alone.
TEST_F(MeshNodeDrawingTest, ADynamicBatchStopsBeforeTheVertexLimit)
{
    // 218 x 300 is 65,400, and one more mesh would make 65,700, past 65,535. Three indices per
    // mesh keep the index total at a mere 654.
    MeshSharedData* mesh = SmallMesh(300, 3);
    for (int i = 0; i < 219; ++i)
        Add(mesh, float(i));
    DrawRun(Entries(219));
    uint32_t batched = 0;
    // Vertices are summed over the draws, so the check holds however many chunk draws the batch
    // was split into.
    for (const test::RecordedChunkDraw& draw : Batches())
        batched += draw.vertexCount;
    EXPECT_EQ(batched, 218u * 300u);
    EXPECT_EQ(SingleNodes(), (std::vector<uint32_t>{218}));
}

TEST_F(MeshNodeDrawingTest, SubMeshIndicesPastTheLastTakeTheLast)
{
    // Sub-mesh 0 has six indices over vertices 0 to 5, sub-mesh 1 three indices over vertices 6 to
    // 8. The differing sizes reveal which one was drawn.
    MeshSharedData* mesh = Keep(MakeBatchTestMesh(12, kPositionNormalUV, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {{0, 6, 0, 6}, {6, 3, 6, 3}}));
    Add(mesh, 0.0f);
    Add(mesh, 1.0f);
    // Index 9 is past the last sub-mesh, number 1, so both nodes take that one: 2 x 3 indices and
    // 2 x 3 vertices. Sub-mesh 0 would have given 12 of each.
    DrawRun(Entries(2, 9));
    ASSERT_EQ(Batches().size(), 1u);
    EXPECT_EQ(Batches()[0].indexCount, 6u) << "two copies of the three-index sub-mesh";
    EXPECT_EQ(Batches()[0].vertexCount, 6u);
}

TEST_F(MeshNodeDrawingTest, AnInstancedRunGoesWhollyToTheInstancedDraw)
{
    // Room for the run's three instances in one upload of the object-to-world matrices.
    InstancingBatchState state;
    state.maxInstances = 8;
    state.bufferKeys.push_back(MakeInstancingBufferKey(128, FastPropertyName("MorixInstancing_PerDraw0").GetId()));
    state.properties.Add(FastPropertyName("morix_ObjectToWorldArray").GetId(), 0, 0, 4, 4, 64, 0);
    state.UpdateBufferSizeRecords();
    MeshSharedData* mesh = SmallMesh(24, 36);
    for (int i = 0; i < 3; ++i)
    {
        Add(mesh, float(i));
        // The instanced draw takes the mesh's device buffers directly, so these nodes need them,
        // unlike nodes that are copied into a dynamic batch.
        GiveBuffers(sources.back());
    }
    RenderNodeBatchContext context;
    // Dynamic batching is allowed and these meshes would qualify for it, so the empty batch list
    // below shows that instancing is chosen first.
    context.allowDynamicBatching = true;
    context.instancing = &state;
    DrawMeshNodeBatch(queue, Entries(3), kPositionNormalUV, context);
    ASSERT_EQ(device.bufferDraws.size(), 1u) << "one instanced draw for the run";
    EXPECT_EQ(device.bufferDraws[0].instanceCount, 3);
    EXPECT_TRUE(singles.empty());
    EXPECT_TRUE(Batches().empty());
}

TEST_F(MeshNodeDrawingTest, ANodeDrawnAloneSetsItsWorldMatrixAndTypeOnTheCallingThreadsDevice)
{
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    // Drops calls made during set-up, so the first name in the list comes from the call under
    // test.
    device.ClearCalls();
    SetDeviceWorldMatrixAndType(world, 4);
    ASSERT_FALSE(device.Names().empty());
    EXPECT_EQ(device.Names().front(), "SetWorldMatrixAndType");
    // The tolerance of zero asks for the same matrix element by element, not merely a close one.
    EXPECT_TRUE(device.GetWorldMatrix().CompareApproximately(world, 0.0f));
}

// One combined mesh of four sub-meshes, apart in the index data so each keeps its own range.
class StaticMeshNodeRuns : public MeshNodeDrawingTest
{
public:
    void SetUp() override
    {
        // The base must run first, since creating and keeping the mesh relies on the fixture being
        // set up.
        MeshNodeDrawingTest::SetUp();
        // Sub-meshes start at indices 0, 6, 12 and 18 and use three each. The three unused indices
        // between them keep neighbouring ranges from being merged, so the number of ranges equals
        // the number of nodes drawn.
        combined = Keep(MakeBatchTestMesh(16, kPositionNormalUV, std::vector<uint16_t>(24, 1),
                                          {{0, 3, 0, 4}, {6, 3, 4, 4}, {12, 3, 8, 4}, {18, 3, 12, 4}}));
    }
    size_t RangeCount() const
    {
        size_t ranges = 0;
        for (const NodeSpyDevice::BufferDraw& draw : device.bufferDraws)
            ranges += draw.ranges.size();
        return ranges;
    }
    MeshSharedData* combined = nullptr;
};

TEST_F(StaticMeshNodeRuns, NodesOfOneRootDrawAsOneStaticBatchWithTheFirstNodesMatrix)
{
    MeshRenderer& renderer = RendererWithRoot(7);
    // The nodes stand at x = 2, 3 and 4, so the 2 expected below can only be the first node's
    // matrix.
    for (int i = 0; i < 3; ++i)
        AddStatic(combined, float(i + 2), renderer);
    DrawRun({{0, 0}, {1, 1}, {2, 3}});
    ASSERT_EQ(device.bufferDraws.size(), 1u);
    EXPECT_EQ(device.bufferDraws[0].ranges.size(), 3u);
    EXPECT_EQ(device.bufferDraws[0].world.Get(0, 3), 2.0f);
    EXPECT_TRUE(singles.empty());
    EXPECT_TRUE(Batches().empty());
}

TEST_F(StaticMeshNodeRuns, AnotherRootOrANodeOutsideStaticBatchesEndsTheRun)
{
    MeshRenderer& first = RendererWithRoot(7);
    MeshRenderer& second = RendererWithRoot(8);
    AddStatic(combined, 1.0f, first);
    AddStatic(combined, 1.0f, first);
    AddStatic(combined, 4.0f, second);
    // This node has no static batch count, so it cannot continue the static run; as a run of one
    // it goes to the callback.
    const uint32_t loose = Add(SmallMesh(24, 36), 9.0f);
    DrawRun({{0, 0}, {1, 1}, {2, 2}, {loose, 0}});
    ASSERT_EQ(device.bufferDraws.size(), 2u);
    EXPECT_EQ(device.bufferDraws[0].ranges.size(), 2u);
    // A static run of one still goes through the buffer draw with its own matrix, whereas a
    // dynamic run of one goes to the callback.
    EXPECT_EQ(device.bufferDraws[1].ranges.size(), 1u);
    EXPECT_EQ(device.bufferDraws[1].world.Get(0, 3), 4.0f);
    EXPECT_EQ(SingleNodes(), (std::vector<uint32_t>{loose}));
}

TEST_F(StaticMeshNodeRuns, ANodeWithoutSubMeshesJoinsAndAnotherMeshEndsTheRun)
{
    MeshRenderer& renderer = RendererWithRoot(7);
    MeshSharedData* empty = Keep(MakeBatchTestMesh(4, kPositionNormalUV, {}, {}));
    // Its one sub-mesh equals the first of the combined mesh, so it is the different mesh data,
    // not the range, that ends the run.
    MeshSharedData* other = Keep(MakeBatchTestMesh(16, kPositionNormalUV, std::vector<uint16_t>(24, 1), {{0, 3, 0, 4}}));
    AddStatic(combined, 0.0f, renderer);
    AddStatic(empty, 0.0f, renderer);
    AddStatic(combined, 0.0f, renderer);
    AddStatic(other, 0.0f, renderer);
    DrawRun({{0, 0}, {1, 0}, {2, 2}, {3, 0}});
    ASSERT_EQ(device.bufferDraws.size(), 2u);
    EXPECT_EQ(device.bufferDraws[0].ranges.size(), 3u) << "the node without sub-meshes is part of the first draw";
}

TEST_F(StaticMeshNodeRuns, AStaticRunStopsBefore393216Indices)
{
    MeshRenderer& renderer = RendererWithRoot(7);
    MeshSharedData* big = Keep(MakeBatchTestMesh(16, kPositionNormalUV, std::vector<uint16_t>(24, 1), {{0, 3, 0, 4}, {6, 3, 4, 4}}));
    // The counts are raised after creation and the index data stays at 24 entries. That is enough
    // because the spy records the ranges and draws nothing.
    big->subMeshes[0].indexCount = 196608;
    big->subMeshes[1].indexCount = 196609;
    AddStatic(big, 0.0f, renderer);
    AddStatic(big, 0.0f, renderer);
    AddStatic(big, 0.0f, renderer);
    // The first two nodes add up to 393,216 indices and share a draw. The third would bring the
    // total to 589,825, so it begins the second draw.
    DrawRun({{0, 0}, {1, 0}, {2, 1}});
    ASSERT_EQ(device.bufferDraws.size(), 2u) << "196,608 twice is the limit; one more index starts a new run";
    // Two ranges in the first draw and one in the second: no node is lost, and the repeated
    // sub-mesh 0 is not folded into one range.
    EXPECT_EQ(RangeCount(), 3u);
}

TEST_F(MeshNodeDrawingTest, AMeshNodeThatCannotBePreparedChangesNoDeviceState)
{
    ShaderPropertyStore block(kMemTempAlloc);
    // The record has a mesh but no device buffers, which is what makes the node impossible to
    // prepare.
    const uint32_t node = Add(SmallMesh(24, 36), 0.0f);
    Node(node).renderData.propertyBlock = &block;
    device.ClearCalls();
    DrawMeshNode(queue, int32_t(node), kPositionNormalUV, 0);
    // Index 99 is outside the queue of one node and must be ignored in the same way.
    DrawMeshNode(queue, 99, kPositionNormalUV, 0);
    // The node has a property block, so an empty call list shows that preparation is tried before
    // the block is set.
    EXPECT_EQ(device.Names(), std::vector<std::string>{});
    queue.GetNodes().clear();
}

TEST_F(MeshNodeDrawingTest, AMeshNodeDrawsItsClampedSubMeshAfterItsPropertyBlock)
{
    ShaderPropertyStore block(kMemTempAlloc);
    MeshSharedData* mesh = Keep(MakeBatchTestMesh(12, kPositionNormalUV, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {{0, 6, 0, 6}, {6, 3, 6, 3}}));
    const uint32_t node = Add(mesh, 0.0f);
    GiveBuffers(Source(node));
    Node(node).renderData.propertyBlock = &block;
    // Sub-mesh 5 is clamped to the last one, number 1, which starts at index 6. With two bytes per
    // index that is byte 12, and its length is three indices.
    DrawMeshNode(queue, int32_t(node), kPositionNormalUV, 5);
    EXPECT_EQ(device.blocks, (std::vector<const ShaderPropertyStore*>{&block}));
    ASSERT_EQ(device.bufferDraws.size(), 1u);
    ASSERT_EQ(device.bufferDraws[0].ranges.size(), 1u);
    EXPECT_EQ(device.bufferDraws[0].ranges[0].firstIndexByte, 12u);
    EXPECT_EQ(device.bufferDraws[0].ranges[0].indexCount, 3u);
    queue.GetNodes().clear();
}

TEST_F(MeshNodeDrawingTest, ReleasingANodeDropsItsDrawRecordsReference)
{
    MeshSharedData* mesh = SmallMesh(24, 36);
    const uint32_t node = Add(mesh, 0.0f);
    // Stands for the reference the node's draw record holds. The release below drops this one, and
    // the reference from creation remains for TearDown.
    RetainMeshSharedData(mesh);
    ASSERT_EQ(mesh->GetReferenceCount(), 2);
    ReleaseMeshNodeData(queue, int32_t(node));
    EXPECT_EQ(mesh->GetReferenceCount(), 1);
    EXPECT_EQ(Node(node).customData, nullptr);
    // An index outside the queue must do nothing. There is no value to check; the call merely has
    // to return.
    ReleaseMeshNodeData(queue, 42);
}

TEST(MeshNodeCallbacks, MeshNodesCarryTheMeshNodeCallbacks)
{
    EXPECT_EQ(GetMeshNodeCallbacks().draw, &DrawMeshNode);
    // Outside the fixture the name means the function of the namespace, the same one that the
    // fixture's run helpers call.
    EXPECT_EQ(GetMeshNodeCallbacks().batchDraw, &DrawMeshNodeBatch);
    EXPECT_EQ(GetMeshNodeCallbacks().cleanup, &ReleaseMeshNodeData);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
