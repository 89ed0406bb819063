// Tilemap nodes drawn through the device's dynamic geometry: meshes grouped by texture across
// chunks and consecutive nodes, groups split at their limits, mask interaction switches and the
// stencil state, the vertices moved into world space, and every reference given back.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Modules/Tilemap/Rendering/TilemapChunkCache.h"
#include "Modules/Tilemap/Rendering/TilemapRenderNodes.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The same mask builds the source meshes and is passed to the draw. It gives 24 bytes per vertex
// in the recorded draws, the stride one test expects, so a channel added here changes that number.
constexpr uint32_t kChannels = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0;

struct MeshShape
{
    int32_t texture;
    uint32_t vertices;
    uint32_t indices;
};

// Geometry builds chunks, Node queues them, DrawAll draws the queue and turns the recording into
// short strings, and TearDown checks the reference counts. A test body therefore covers reference
// handling without asserting it.
class TilemapDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The spy device is installed before the layouts and stencil states are created. TearDown
        // undoes these steps in reverse order and puts the previous main device back.
        m_PreviousMain = GetMainGfxDevice();
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        CreatePredefinedVertexLayouts();
        TilemapRenderer::CreateStencilStates();
    }
    void TearDown() override
    {
        // Cleanup finds a node by its index in the queue, so it has to run before the nodes are
        // cleared. The counts are checked after it, when the one reference from Create should be
        // left.
        for (int32_t i = 0; i < queue.GetNodeCount(); ++i)
            CleanupTilemapNode(queue, i);
        queue.GetNodes().clear();
        for (TilemapChunkGeometry* geometry : m_Geometries)
        {
            EXPECT_EQ(geometry->referenceCount.load(), 1) << "the draw gives back every reference it took";
            geometry->Release();
        }
        TilemapRenderer::ClearStencilStates();
        ResetPredefinedVertexLayouts();
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(m_PreviousMain);
    }

    // A chunk geometry of meshes whose vertices sit at x = vertex number, y = the texture id.
    TilemapChunkGeometry* Geometry(const std::vector<MeshShape>& meshes)
    {
        TilemapChunkGeometry* geometry = TilemapChunkGeometry::Create();
        for (const MeshShape& shape : meshes)
        {
            MeshSharedData* mesh = CreateMeshSharedData(kMemVertexData);
            EXPECT_TRUE(mesh->vertexData.Resize(shape.vertices, kChannels, kShaderChannelMaskAll & ~kChannels, DefaultStreamLayout,
                                                DefaultChannelFormats));
            // Positions are written at the start of each vertex, one stride apart, which leaves
            // the bytes of the other channels alone.
            const uint32_t stride = mesh->vertexData.GetStream(0).stride;
            for (uint32_t v = 0; v < shape.vertices; ++v)
            {
                const float position[3] = {float(v), float(shape.texture), 0.0f};
                std::memcpy(mesh->vertexData.GetDataPtr() + size_t(v) * stride, position, sizeof(position));
            }
            // The index buffer is sized in bytes, two for each 16-bit index.
            mesh->indexBuffer.resize_initialized(size_t(shape.indices) * 2, 0);
            auto* indices = reinterpret_cast<uint16_t*>(mesh->indexBuffer.data());
            // Indices wrap around the vertex count: 4 vertices and 6 indices give 0, 1, 2, 3, 0,
            // 1. A shape with indices needs at least one vertex, or the remainder divides by zero.
            for (uint32_t i = 0; i < shape.indices; ++i)
                indices[i] = uint16_t(i % shape.vertices);
            geometry->meshes.push_back(TilemapChunkMesh{mesh, shape.texture, Vector4f(1, 1, 1, 1)});
        }
        m_Geometries.push_back(geometry);
        return geometry;
    }
    // A node over the geometries (one reference each), moved by the x offset.
    void Node(const std::vector<TilemapChunkGeometry*>& chunks, int32_t maskInteraction = 0, float offsetX = 0.0f)
    {
        RenderNode& node = queue.GetNodes().emplace_back();
        node.renderData.worldMatrix.SetTranslate(Vector3f(offsetX, 0.0f, 0.0f));
        // The node keeps a pointer to this element. Appending to a deque leaves earlier elements
        // where they are, while a vector could move them and break the nodes already queued.
        auto& data = m_Data.emplace_back();
        data.maskInteraction = maskInteraction;
        data.capacity = uint32_t(chunks.size());
        // The extra slot keeps the request above zero bytes when the chunk list is empty. It is
        // not counted in the capacity.
        data.chunks = static_cast<TilemapChunkGeometry**>(MORIX_MALLOC(kMemTempJobAlloc, sizeof(void*) * (chunks.size() + 1)));
        for (TilemapChunkGeometry* chunk : chunks)
            data.chunks[data.chunkCount++] = chunk->Retain();
        node.customData = &data;
    }
    // Draws every node as one batch; answers each draw as "texture:vertices:indices".
    std::vector<std::string> DrawAll()
    {
        std::vector<BatchEntry> entries;
        for (int32_t i = 0; i < queue.GetNodeCount(); ++i)
            entries.push_back(BatchEntry{uint32_t(i), 0});
        DrawTilemapNodes(queue, entries.data(), uint32_t(entries.size()), RenderNodeBatchContext(), kChannels);
        std::vector<std::string> draws;
        for (const test::RecordedChunkDraw& draw : device.Chunks().draws)
        {
            // A failed EXPECT does not stop the function, so the check below it keeps an empty
            // range list from being indexed.
            EXPECT_EQ(draw.ranges.size(), 1u);
            if (draw.ranges.empty())
                continue;
            // The first vertex names the draw: Geometry put the texture id in y, and Node moves
            // meshes along x alone, so y reaches the recording unchanged.
            float position[3];
            std::memcpy(position, draw.vertices.data(), sizeof(position));
            draws.push_back(std::to_string(int(position[1])) + ":" + std::to_string(draw.ranges[0].vertexCount) + ":" +
                            std::to_string(draw.ranges[0].indexCount));
        }
        return draws;
    }
    // Counts over all the calls the device has recorded, not just those of the last draw.
    size_t StencilCalls()
    {
        size_t count = 0;
        for (const test::SpyCall& call : device.Calls())
            count += call.name == "SetStencilState" ? 1 : 0;
        return count;
    }

    test::ChunkSpyDevice device;
    RenderNodeQueue queue{kMemTempAlloc};
    // Holds the creation reference of each geometry. TearDown releases them but leaves the
    // pointers in the list.
    std::vector<TilemapChunkGeometry*> m_Geometries;
    std::deque<TilemapRenderNodeData> m_Data;
    GfxDevice* m_PreviousMain = nullptr;
};

TEST_F(TilemapDrawTest, MeshesGroupByTextureAcrossChunksAndNodes)
{
    struct Row
    {
        const char* name;
        // Nested as nodes, then the chunks of a node, then the meshes of a chunk.
        std::vector<std::vector<std::vector<MeshShape>>> nodes;
        std::vector<std::string> draws;
    };
    const MeshShape a{1, 4, 6}, b{2, 8, 12};
    // In the second row the first node holds A twice, 4 + 4 vertices and 6 + 6 indices, hence
    // "1:8:12", and the A of the next node is drawn apart. In the third row B is the last group of
    // its node, so the next node adds to it: 8 + 8 vertices and 12 + 12 indices. In the last row
    // the texture matches, but 2000 + 3000 indices must not share a draw.
    const std::vector<Row> rows = {
        {"two nodes of one texture: one draw", {{{a}}, {{a}}}, {"1:8:12"}},
        {"A, B, A in one node: A together, then B, nothing left open", {{{a, b}, {a}}, {{a}}}, {"1:8:12", "2:8:12", "1:4:6"}},
        {"A, B: B stays open for the next node", {{{a}, {b}}, {{b}}}, {"1:4:6", "2:16:24"}},
        {"a lone group stays open", {{{b}}, {{a}}, {{b}}}, {"2:8:12", "1:4:6", "2:8:12"}},
        {"2000 then 3000 indices: the group is drawn first", {{{MeshShape{1, 4, 2000}, MeshShape{1, 4, 3000}}}}, {"1:4:2000", "1:4:3000"}},
    };
    for (const Row& row : rows)
    {
        for (const auto& node : row.nodes)
        {
            std::vector<TilemapChunkGeometry*> chunks;
            for (const auto& meshes : node)
                chunks.push_back(Geometry(meshes));
            Node(chunks);
        }
        EXPECT_EQ(DrawAll(), row.draws) << row.name;
        // Each row runs on a fresh setup inside one test. The lists are emptied by hand because
        // gtest calls TearDown once more at the end, which would otherwise release the same
        // geometries again. The recorded draws go too, as DrawAll reads the whole recording.
        TearDown();
        m_Geometries.clear();
        m_Data.clear();
        device.Chunks().draws.clear();
        SetUp();
    }
}

// All three nodes share a texture, so the mask value alone can separate them. The two nodes with
// value 1 still merge into 8 vertices and 12 indices.
TEST_F(TilemapDrawTest, AMaskInteractionChangeDrawsTheOpenGroupsFirstAndSetsTheStencil)
{
    const MeshShape a{1, 4, 6};
    Node({Geometry({a})}, 0);
    Node({Geometry({a})}, 1);
    Node({Geometry({a})}, 1);
    EXPECT_EQ(DrawAll(), (std::vector<std::string>{"1:4:6", "1:8:12"}));
    // Only the masked group sets the stencil state.
    EXPECT_EQ(StencilCalls(), 1u);
}

TEST_F(TilemapDrawTest, VerticesAreMovedIntoWorldSpaceAndIndicesOntoTheGroup)
{
    const MeshShape a{1, 4, 6};
    Node({Geometry({a})}, 0, 10.0f);
    Node({Geometry({a})}, 0, 20.0f);
    ASSERT_EQ(DrawAll().size(), 1u);
    const test::RecordedChunkDraw& draw = device.Chunks().draws[0];
    EXPECT_EQ(draw.vertexStride, 24u);
    // Vertices 0 to 3 come from the node at 10 and 4 to 7 from the node at 20, so vertex 5 is
    // expected at 1 + 20 = 21.
    for (uint32_t v = 0; v < 8; ++v)
    {
        float position[3];
        std::memcpy(position, draw.vertices.data() + size_t(v) * draw.vertexStride, sizeof(position));
        EXPECT_FLOAT_EQ(position[0], float(v % 4) + (v < 4 ? 10.0f : 20.0f)) << v;
    }
    // The second mesh's indices are raised by the 4 vertices before it, turning 0, 1, 2, 3, 0, 1
    // into 4, 5, 6, 7, 4, 5.
    const std::vector<uint16_t> indices(draw.indices.begin(), draw.indices.begin() + 12);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 4, 5, 6, 7, 4, 5}));
}

TEST_F(TilemapDrawTest, ARefusedChunkDrawsNothingAndStillGivesTheReferencesBack)
{
    // Set before drawing, so the request for geometry fails. The references are checked by the
    // count in TearDown, not in this body.
    device.Chunks().refuse = true;
    Node({Geometry({MeshShape{1, 4, 6}})});
    EXPECT_TRUE(DrawAll().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
