// The terrain quad tree: its patch choice against a brute-force NumPy model
// (Tests/Fixtures/terrain_quadtree_reference.py: the split rule at every node, then whole-grid
// balancing scans until nothing changes) over random hills, cameras, pixel errors, coarsest
// levels and 1 x 1 to 3 x 3 linked terrains; drawn sets, edge masks and splat flags equal, the
// drawn patches tiling each terrain with touching patches at most one level apart. Then the
// rows of the edge cases, and the device calls as a recording device sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Memory/FixedBlockPool.h"
#include "Foundation/Memory/PageAllocator.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Modules/Terrain/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kModel = std::string(MORIX_TERRAIN_FIXTURES) + "/terrain_quadtree_reference.py";
constexpr InstanceID kCameraID = 424242;

// Records the buffer calls and the draws; buffers are the null device's.
class PatchDevice final : public NullGfxDevice
{
public:
    PatchDevice() : m_Previous(GetMainGfxDevice()) { SetMainGfxDevice(this); }
    ~PatchDevice() override { SetMainGfxDevice(m_Previous); }

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData) override
    {
        ++creates;
        ++live;
        GfxBuffer* buffer = NullGfxDevice::CreateBuffer(desc, initialData);
        if (desc.target == 2 && initialData != nullptr)
            indexData.assign(static_cast<const uint16_t*>(initialData), static_cast<const uint16_t*>(initialData) + desc.size / 2);
        return buffer;
    }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size) override
    {
        ++updates;
        lastUpdated = buffer;
        lastUpdate.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        ++deletes;
        --live;
        deleted.push_back(buffer);
        NullGfxDevice::DeleteBuffer(buffer);
    }
    void DrawBuffersWithTopology(GfxPrimitiveType, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int count,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, int) override
    {
        ++draws;
        drawnIndexBuffer = indexBuffer;
        drawnVertexBuffer = count > 0 ? vertexBuffers[0] : nullptr;
        drawnStride = count > 0 ? strides[0] : 0;
        if (rangeCount > 0)
            drawnRange = ranges[0];
    }
    int BufferCalls() const { return creates + updates + deletes; }

    int creates = 0, updates = 0, deletes = 0, live = 0, draws = 0;
    GfxBuffer* lastUpdated = nullptr;
    std::vector<uint8_t> lastUpdate;
    std::vector<uint16_t> indexData;
    std::vector<GfxBuffer*> deleted;
    GfxBuffer* drawnIndexBuffer = nullptr;
    GfxBuffer* drawnVertexBuffer = nullptr;
    int drawnStride = 0;
    DrawBuffersRange drawnRange;

private:
    GfxDevice* m_Previous;
};

struct Drawn
{
    int32_t tx, ty, x, y, level, mask, splat;
    auto operator<=>(const Drawn&) const = default;
};

std::string Describe(const Drawn& d)
{
    std::ostringstream out;
    out << "drawn " << d.tx << " " << d.ty << " " << d.x << " " << d.y << " " << d.level << " " << d.mask << " " << d.splat;
    return out.str();
}

// A grid of linked terrains, one tree each, terrain (tx, ty) at (tx x size.x, 0, ty x size.z).
class TreeGrid
{
public:
    TreeGrid(test::TerrainDataSet& set, int32_t gx, int32_t gy, int32_t levels, const Vector3f& size, uint32_t seed)
        : m_GX(gx)
        , m_GY(gy)
        , m_Size(size)
    {
        for (int32_t ty = 0; ty < gy; ++ty)
            for (int32_t tx = 0; tx < gx; ++tx)
            {
                TerrainData& data = set.Make(levels, size, seed == 0 ? 0 : seed + uint32_t(ty * gx + tx));
                m_Data.push_back(&data);
                m_Trees.push_back(
                    std::make_unique<TerrainQuadTree>(data.GetInstanceID(), Vector3f(float(tx) * size.x, 0.0f, float(ty) * size.z)));
            }
        for (int32_t ty = 0; ty < gy; ++ty)
            for (int32_t tx = 0; tx < gx; ++tx)
                At(tx, ty).SetNeighbours(Find(tx, ty + 1), Find(tx + 1, ty), Find(tx, ty - 1), Find(tx - 1, ty));
    }
    TerrainQuadTree& At(int32_t tx, int32_t ty) { return *m_Trees[size_t(ty * m_GX + tx)]; }
    TerrainQuadTree* Find(int32_t tx, int32_t ty)
    {
        return tx >= 0 && ty >= 0 && tx < m_GX && ty < m_GY ? m_Trees[size_t(ty * m_GX + tx)].get() : nullptr;
    }
    void Select(const ScriptableCullingParameters& camera, int32_t maxLOD, float pixelError, float splat)
    {
        for (auto& tree : m_Trees)
            tree->ComputeLOD(camera, maxLOD, pixelError, splat);
        for (auto& tree : m_Trees)
            tree->EnforceNeighbourLevels();
    }
    std::vector<Drawn> DrawnPatches()
    {
        std::vector<Drawn> out;
        for (int32_t ty = 0; ty < m_GY; ++ty)
            for (int32_t tx = 0; tx < m_GX; ++tx)
                for (QuadTreeNode& node : At(tx, ty).GetNodes())
                    if (node.state == kQuadTreeNodeDrawn)
                        out.push_back({tx, ty, node.x, node.y, node.level, At(tx, ty).GetEdgeMask(node),
                                       (node.flags & kQuadTreeNodeInsideSplatDistance) != 0 ? 1 : 0});
        std::sort(out.begin(), out.end());
        return out;
    }
    void DescribeTerrains(std::ostringstream& out)
    {
        out.precision(9);
        for (int32_t ty = 0; ty < m_GY; ++ty)
            for (int32_t tx = 0; tx < m_GX; ++tx)
            {
                TerrainQuadTree& tree = At(tx, ty);
                const Vector3f& p = tree.GetPosition();
                out << "terrain " << tx << " " << ty << " " << p.x << " " << p.y << " " << p.z << "\n";
                const Heightmap& map = m_Data[size_t(ty * m_GX + tx)]->GetHeightmap();
                for (const QuadTreeNode& node : tree.GetNodes())
                {
                    const AABB box = map.GetPatchBounds(node.x, node.y, node.level);
                    out << "node " << node.x << " " << node.y << " " << node.level << " "
                        << map.GetPrecomputedError(node.x, node.y, node.level) << " " << box.GetCenter().x << " " << box.GetCenter().y
                        << " " << box.GetCenter().z << " " << box.GetExtent().x << " " << box.GetExtent().y << " " << box.GetExtent().z
                        << "\n";
                }
            }
    }
    int32_t GX() const { return m_GX; }
    int32_t GY() const { return m_GY; }

private:
    int32_t m_GX, m_GY;
    Vector3f m_Size;
    std::vector<TerrainData*> m_Data;
    std::vector<std::unique_ptr<TerrainQuadTree>> m_Trees;
};

class TerrainQuadTreeTest : public testing::Test
{
protected:
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
    }
    // The renderers submitted for the test camera, in order.
    static std::vector<QuadTreeNodeRenderer*> Submitted()
    {
        std::vector<QuadTreeNodeRenderer*> out;
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            if (CameraScopedNodeList* list = cache->Find(kCameraID))
                for (const SceneNode& node : list->GetNodes())
                    out.push_back(static_cast<QuadTreeNodeRenderer*>(node.renderer));
        return out;
    }
    static void EndFrame()
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
    }

    test::TerrainDataSet terrains;
};

// Random cases: the engine's drawn patches, masks and splat flags equal the model's.
TEST_F(TerrainQuadTreeTest, SelectionMatchesTheBruteForceModel)
{
    std::mt19937 random(437);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int cases = 0, balancedBySplits = 0;
    for (int c = 0; c < 24; ++c)
    {
        const int32_t grid = 1 + c % 3, levels = 2 + (c / 3) % 3;
        const Vector3f size(200.0f, 40.0f + 40.0f * unit(random), 200.0f);
        test::TerrainDataSet set;
        TreeGrid trees(set, grid, grid, levels, size, 1000u + uint32_t(c));
        const Vector3f eye(unit(random) * size.x * float(grid), 2.0f + unit(random) * 60.0f, unit(random) * size.z * float(grid));
        const float pixelErrors[] = {0.0f, 1.0f, 3.0f, 8.0f, 30.0f};
        const float pixelError = pixelErrors[random() % 5];
        const int32_t maxLOD = int32_t(random() % uint32_t(levels + 3)) - 1;
        const float splat = unit(random) * 300.0f;
        const ScriptableCullingParameters camera = test::CameraAt(eye, 30.0f + 60.0f * unit(random), 0.3f, 64 + int32_t(random() % 512));
        trees.Select(camera, maxLOD, pixelError, splat);
        const std::vector<Drawn> engine = trees.DrawnPatches();

        std::ostringstream input;
        input.precision(9);
        input << "camera " << eye.x << " " << eye.y << " " << eye.z << " " << camera.fieldOfView << " " << camera.nearClipPlane << " "
              << camera.viewPixelHeight << " " << pixelError << " " << maxLOD << " " << splat << "\n";
        input << "grid " << grid << " " << grid << " " << levels << "\n";
        trees.DescribeTerrains(input);
        for (const Drawn& d : engine)
            input << Describe(d) << "\n";
        std::istringstream answer(test::RunPythonFixture(kModel, {}, input.str()));
        std::vector<std::string> model;
        std::string line, factor, checks;
        while (std::getline(answer, line))
        {
            if (line.rfind("drawn ", 0) == 0)
                model.push_back(line);
            else if (line.rfind("factor ", 0) == 0)
                factor = line.substr(7);
            else
                checks = line;
        }
        std::vector<std::string> got;
        for (const Drawn& d : engine)
            got.push_back(Describe(d));
        SCOPED_TRACE(input.str().substr(0, 200));
        EXPECT_EQ(got, model) << "case " << c;
        EXPECT_EQ(checks, "tiles 1 balanced 1") << "case " << c;
        const double wantFactor = std::stod(factor.empty() ? "nan" : factor);
        const float gotFactor = trees.At(0, 0).GetDistanceFactor();
        if (std::isinf(wantFactor))
        {
            EXPECT_TRUE(std::isinf(gotFactor));
        }
        else
        {
            EXPECT_NEAR(gotFactor, wantFactor, 1e-5 * wantFactor);
        }
        ++cases;
        // Cases where balancing had to split: a leaf below what the split rule alone drew.
        for (const Drawn& d : engine)
            balancedBySplits += d.mask != 15 ? 1 : 0;
    }
    EXPECT_EQ(cases, 24);
    EXPECT_GT(balancedBySplits, 0) << "some cases stitch patches";
}

// The rows of the coarsest level, the pixel error and the borders, on one 3-level terrain seen
// from above its middle.
TEST_F(TerrainQuadTreeTest, CoarsestLevelPixelErrorAndBorderRows)
{
    const Vector3f size(160.0f, 50.0f, 160.0f);
    TreeGrid trees(terrains, 1, 1, 3, size, 7);
    TerrainQuadTree& tree = trees.At(0, 0);
    const ScriptableCullingParameters camera = test::CameraAt(Vector3f(80.0f, 200.0f, 80.0f));
    struct Row
    {
        int32_t maxLOD;
        float pixelError;
        int32_t clamped;
        size_t drawn;
        int32_t level;
    };
    // Pixel error 0: split down to the coarsest level allowed; a maxLOD of the levels or more:
    // the root alone.
    for (const Row& row : {Row{-1, 0.0f, 0, 64, 0}, Row{0, 0.0f, 0, 64, 0}, Row{1, 0.0f, 1, 16, 1}, Row{3, 0.0f, 3, 1, 3},
                           Row{9, 0.0f, 3, 1, 3}, Row{9, 1.0f, 3, 1, 3}})
    {
        SCOPED_TRACE(row.maxLOD);
        trees.Select(camera, row.maxLOD, row.pixelError, 0.0f);
        EXPECT_EQ(tree.GetMaxLOD(), row.clamped);
        const std::vector<Drawn> drawn = trees.DrawnPatches();
        EXPECT_EQ(drawn.size(), row.drawn);
        for (const Drawn& d : drawn)
        {
            EXPECT_EQ(d.level, row.level);
            // All of one level, borders without neighbours included: every side full.
            EXPECT_EQ(d.mask, 15);
        }
    }
    trees.Select(camera, 0, 0.0f, 0.0f);
    EXPECT_TRUE(std::isinf(tree.GetDistanceFactor()));
}

// A terrain drawn at level 0 beside one that would draw only its root: the neighbour's leaves
// touching the border split until they are one level coarser, and the finer side's border
// bits toward them are clear while its other border keeps its bit.
TEST_F(TerrainQuadTreeTest, ACoarseLeafInTheNeighbouringTerrainSplitsAndTheFineSideStitches)
{
    const Vector3f size(160.0f, 50.0f, 160.0f);
    TreeGrid trees(terrains, 2, 1, 3, size, 11);
    TerrainQuadTree& fine = trees.At(0, 0);
    TerrainQuadTree& coarse = trees.At(1, 0);
    const ScriptableCullingParameters camera = test::CameraAt(Vector3f(80.0f, 100.0f, 80.0f));
    fine.ComputeLOD(camera, 0, 0.0f, 0.0f);
    coarse.ComputeLOD(camera, 3, 0.0f, 0.0f);
    fine.EnforceNeighbourLevels();
    coarse.EnforceNeighbourLevels();
    for (const Drawn& d : trees.DrawnPatches())
    {
        if (d.tx == 0)
        {
            EXPECT_EQ(d.level, 0);
            EXPECT_EQ((d.mask >> 1) & 1, d.x == 7 ? 0 : 1) << "toward x + 1 at x " << d.x;
            EXPECT_EQ(d.mask & 1, 1) << "the border without a neighbour";
        }
        else if (d.x == 0)
        {
            EXPECT_EQ(d.level, 1) << "the neighbour's border column is one level coarser";
        }
    }
    // Where the neighbour ends the rule holds inside it too: its root is split.
    EXPECT_EQ(coarse.GetRoot().state, uint32_t(kQuadTreeNodeSplit));
    // Lookups step over the border and fail beyond the links.
    TerrainQuadTree* owner = nullptr;
    EXPECT_EQ(fine.GetNodeAndTree(8, 3, 0, owner), &coarse.GetNodes()[size_t(3 * 8)]);
    EXPECT_EQ(owner, &coarse);
    EXPECT_EQ(fine.GetNode(-1, 3, 0), nullptr);
    EXPECT_EQ(fine.GetNode(3, 8, 0), nullptr);
    EXPECT_EQ(fine.GetNode(0, 0, -1), nullptr);
    EXPECT_EQ(fine.GetNode(0, 0, 4), nullptr);
}

// Nodes level by level, the root last: node (x, y, L) at the sum of the finer levels' counts
// plus x + y n(L). A diagonal lookup steps over the x border first, then over that tree's y
// border. The vertex layout comes once from the registry.
TEST_F(TerrainQuadTreeTest, NodesAreStoredLevelByLevelAndLookupsStepOverXFirst)
{
    test::TerrainDataSet set;
    const Vector3f size(64.0f, 10.0f, 64.0f);
    std::vector<std::unique_ptr<TerrainQuadTree>> trees;
    for (int i = 0; i < 5; ++i)
        trees.push_back(std::make_unique<TerrainQuadTree>(set.Make(2, size, 20u + uint32_t(i)).GetInstanceID(), Vector3f(0, 0, 0)));
    TerrainQuadTree& tree = *trees[0];
    ASSERT_EQ(tree.GetNodes().size(), size_t(16 + 4 + 1));
    const int32_t offsets[3] = {0, 16, 20};
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        const QuadTreeNode& node = tree.GetNodes()[i];
        const int32_t n = 1 << (2 - node.level);
        EXPECT_EQ(int32_t(i), offsets[node.level] + node.x + node.y * n) << i;
        EXPECT_EQ(tree.GetNode(node.x, node.y, node.level), &node);
    }
    EXPECT_EQ(tree.GetRoot().level, 2);
    for (const QuadTreeNode& node : tree.GetNodes())
    {
        EXPECT_EQ(node.edgeMask, -1);
        EXPECT_EQ(node.state, uint32_t(kQuadTreeNodeHidden));
        EXPECT_EQ(node.vertexBuffer, nullptr);
    }
    // Links that disagree: right then top reaches trees[2], top then right trees[4].
    tree.SetNeighbours(trees[3].get(), trees[1].get(), nullptr, nullptr);
    trees[1]->SetNeighbours(trees[2].get(), nullptr, nullptr, nullptr);
    trees[3]->SetNeighbours(nullptr, trees[4].get(), nullptr, nullptr);
    TerrainQuadTree* owner = nullptr;
    EXPECT_EQ(tree.GetNodeAndTree(4, 4, 0, owner), &trees[2]->GetNodes()[0]);
    EXPECT_EQ(owner, trees[2].get());
    // Without the x step the lookup goes through the y border first.
    tree.SetNeighbours(trees[3].get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(tree.GetNodeAndTree(4, 4, 0, owner), &trees[4]->GetNodes()[0]);
    // Two positions over a border is no neighbour.
    EXPECT_EQ(tree.GetNode(5, 0, 0), nullptr);

    VertexLayout* layout = tree.GetVertexLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(tree.GetVertexLayout(), layout);
    EXPECT_EQ(trees[1]->GetVertexLayout(), layout) << "one registry entry for the patch table";
    EXPECT_EQ(layout->GetChannels()[kShaderChannelTexCoord1].offset, 24);
}

// Submitting: near patches one renderer per splat material, far ones one with the base map;
// shadows mode 2 when cast; lightmaps, probe usage and the property block handed over.
TEST_F(TerrainQuadTreeTest, NearPatchesGetOneRendererPerSplatMaterialAndFarOnesTheBaseMap)
{
    PatchDevice device;
    const Vector3f size(160.0f, 50.0f, 160.0f);
    TreeGrid trees(terrains, 1, 1, 2, size, 5);
    TerrainQuadTree& tree = trees.At(0, 0);
    tree.SetLightmap(0x00050003u, Vector4f(0.5f, 0.5f, 0.25f, 0.0f), Vector4f(2.0f, 2.0f, 0.0f, 0.5f));
    ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemTempAlloc);
    tree.SetPropertyBlock(block);
    block->Release();
    ASSERT_EQ(block->GetRefCount(), 1) << "the tree's reference";
    const ScriptableCullingParameters camera = test::CameraAt(Vector3f(20.0f, 10.0f, 20.0f), 60.0f, 0.3f, 128, kCameraID);
    // Split down to level 0; the camera sits over patch (0, 0), within 60 of a few patches.
    trees.Select(camera, 0, 0.0f, 60.0f);
    const InstanceID splats[2] = {101, 102};
    TerrainRenderArguments arguments;
    arguments.splatMaterials = splats;
    arguments.splatMaterialCount = 2;
    arguments.basemapMaterial = 200;
    arguments.castShadows = true;
    arguments.reflectionProbeUsage = 2;
    arguments.layer = 4;
    tree.Render(camera, arguments);
    size_t near = 0, far = 0;
    for (const QuadTreeNode& node : tree.GetNodes())
        if (node.state == kQuadTreeNodeDrawn)
            ((node.flags & kQuadTreeNodeInsideSplatDistance) != 0 ? near : far) += 1;
    ASSERT_GT(near, 0u);
    ASSERT_GT(far, 0u);
    const std::vector<QuadTreeNodeRenderer*> renderers = Submitted();
    ASSERT_EQ(renderers.size(), 2 * near + far);
    EXPECT_EQ(block->GetRefCount(), int32_t(1 + renderers.size())) << "shared, one reference per renderer";
    std::vector<int> perNode(tree.GetNodes().size(), 0);
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        QuadTreeNodeRenderer& r = *renderers[i];
        const QuadTreeNode& node = *r.GetNode();
        const bool isNear = (node.flags & kQuadTreeNodeInsideSplatDistance) != 0;
        const int seen = perNode[size_t(&node - tree.GetNodes().data())]++;
        EXPECT_EQ(r.GetMaterialID(0), isNear ? splats[seen] : 200);
        EXPECT_EQ(r.GetTree(), &tree);
        EXPECT_EQ(r.GetRenderData().GetShadowCastingMode(), uint32_t(kShadowCastingTwoSided));
        EXPECT_TRUE(r.GetRenderData().GetReceiveShadows());
        EXPECT_EQ(r.GetRenderData().GetReflectionProbeUsage(), 2u);
        EXPECT_EQ(r.GetRenderData().flags[1] >> 6, 2u);
        EXPECT_EQ(r.GetLayer(), 4);
        EXPECT_EQ(r.GetRenderData().lightmapIndex[0], 3);
        EXPECT_EQ(r.GetRenderData().lightmapIndex[1], 5);
        EXPECT_EQ(r.GetRenderData().lightmapST[0].z, 0.25f);
        EXPECT_EQ(r.GetRenderData().lightmapST[1].w, 0.5f);
        EXPECT_EQ(r.GetRenderData().propertyBlock, block);
        // Local bounds are the node's without the terrain position (here at the origin).
        EXPECT_EQ(r.GetRenderData().localAABB.GetCenter().x, node.bounds.GetCenter().x);
    }
    EndFrame();
    arguments.castShadows = false;
    tree.Render(camera, arguments);
    ASSERT_FALSE(Submitted().empty());
    EXPECT_EQ(Submitted()[0]->GetRenderData().GetShadowCastingMode(), uint32_t(kShadowCastingOff));
}

// Buffers through the frames: a second frame of the same choice calls the device not at all;
// a root going from drawn to split pools its buffer and its first child takes it; +infinity
// errors refill every frame; ReleaseAll leaves nothing.
TEST_F(TerrainQuadTreeTest, BuffersArePooledReusedAndRefilledAsTheNodesChange)
{
    PatchDevice device;
    TreeGrid trees(terrains, 1, 1, 2, Vector3f(100.0f, 30.0f, 100.0f), 3);
    TerrainQuadTree& tree = trees.At(0, 0);
    const ScriptableCullingParameters camera = test::CameraAt(Vector3f(50.0f, 80.0f, 50.0f), 60.0f, 0.3f, 128, kCameraID);
    TerrainRenderArguments arguments;
    arguments.basemapMaterial = 1;

    trees.Select(camera, 2, 0.0f, 0.0f);
    tree.Render(camera, arguments);
    EXPECT_EQ(device.creates, 2) << "one vertex buffer and the index buffer of mask 15";
    EXPECT_EQ(device.updates, 1);
    GfxBuffer* rootBuffer = tree.GetRoot().vertexBuffer;
    ASSERT_NE(rootBuffer, nullptr);
    EXPECT_EQ(rootBuffer->desc.size, 289u * 32u);
    EXPECT_EQ(rootBuffer->desc.usage, 1);
    EXPECT_EQ(tree.GetRoot().indexBuffer, tree.GetIndexBufferSlot(15));
    ASSERT_EQ(device.lastUpdate.size(), 289u * 32u);
    EndFrame();

    // The same choice again: both flags clear and both buffers held, so no device call.
    const int before = device.BufferCalls();
    trees.Select(camera, 2, 0.0f, 0.0f);
    tree.Render(camera, arguments);
    EXPECT_EQ(device.BufferCalls(), before);
    EndFrame();

    // Split to level 1: the root's buffer goes to the pool, the first child drawn takes it.
    trees.Select(camera, 1, 0.0f, 0.0f);
    tree.Render(camera, arguments);
    EXPECT_EQ(tree.GetRoot().vertexBuffer, nullptr);
    const QuadTreeNode& firstChild = tree.GetNodes()[16];
    EXPECT_EQ(firstChild.level, 1);
    EXPECT_EQ(firstChild.vertexBuffer, rootBuffer);
    EXPECT_EQ(device.creates, 2 + 3);
    EXPECT_TRUE(tree.GetBufferPool().empty());
    EndFrame();

    // Back to the root: four buffers pooled, the root takes the oldest (the first child's).
    trees.Select(camera, 2, 0.0f, 0.0f);
    tree.Render(camera, arguments);
    EXPECT_EQ(tree.GetRoot().vertexBuffer, rootBuffer);
    EXPECT_EQ(tree.GetBufferPool().size(), 3u);
    EndFrame();

    // A pending deferred edit: the drawn root is refilled each frame, into its own buffer.
    tree.GetRoot().error = std::numeric_limits<float>::infinity();
    for (int frame = 0; frame < 3; ++frame)
    {
        const int updates = device.updates, creates = device.creates;
        trees.Select(camera, 2, 0.0f, 0.0f);
        tree.Render(camera, arguments);
        EXPECT_EQ(device.updates, updates + 1);
        EXPECT_EQ(device.creates, creates);
        EndFrame();
    }

    tree.ReleaseAll();
    EXPECT_EQ(device.live, 0);
    EXPECT_TRUE(tree.GetBufferPool().empty());
    EXPECT_TRUE(tree.GetNodes().empty());
}

// Height edits: a deferred one makes the touched errors +infinity once RefreshErrors reads them,
// every node's vertices dirty; a new resolution rebuilds the nodes, their buffers pooled first.
TEST_F(TerrainQuadTreeTest, RefreshAndResetFollowTheHeightmap)
{
    PatchDevice device;
    TreeGrid trees(terrains, 1, 1, 2, Vector3f(64.0f, 20.0f, 64.0f), 13);
    TerrainQuadTree& tree = trees.At(0, 0);
    TerrainData& data = *static_cast<TerrainData*>(DereferenceInstanceID(tree.GetTerrainDataID()));
    const ScriptableCullingParameters camera = test::CameraAt(Vector3f(32.0f, 50.0f, 32.0f), 60.0f, 0.3f, 128, kCameraID);
    TerrainRenderArguments arguments;
    trees.Select(camera, 1, 0.0f, 0.0f);
    tree.Render(camera, arguments);
    EndFrame();
    const float value = 0.9f;
    data.GetHeightmap().SetHeights(3, 3, 1, 1, &value, true);
    tree.RefreshErrors();
    EXPECT_TRUE(std::isinf(tree.GetRoot().error));
    EXPECT_TRUE(std::isinf(tree.GetNodes()[16].error)) << "the level-1 patch over sample (3, 3)";
    EXPECT_FALSE(std::isinf(tree.GetNodes()[19].error));
    for (const QuadTreeNode& node : tree.GetNodes())
        EXPECT_NE(node.flags & kQuadTreeNodeVerticesDirty, 0);
    const AABB before = tree.GetRoot().bounds;
    const float top = 1.0f;
    data.GetHeightmap().SetHeights(0, 0, 1, 1, &top);
    tree.RefreshBounds();
    EXPECT_GT(tree.GetRoot().bounds.GetCenter().y + tree.GetRoot().bounds.GetExtent().y, before.GetCenter().y + before.GetExtent().y);

    // Four level-1 patches hold buffers; a new resolution pools them and rebuilds the nodes.
    data.GetHeightmap().SetResolution(129);
    tree.Reset();
    EXPECT_EQ(tree.GetLevels(), 3);
    EXPECT_EQ(tree.GetNodes().size(), size_t(64 + 16 + 4 + 1));
    EXPECT_EQ(tree.GetBufferPool().size(), 4u);
    for (const QuadTreeNode& node : tree.GetNodes())
    {
        EXPECT_EQ(node.vertexBuffer, nullptr);
        EXPECT_EQ(node.previousState, uint32_t(kQuadTreeNodeHidden));
    }
    EXPECT_EQ(tree.GetNode(7, 7, 0), &tree.GetNodes()[63]);
    tree.ReleaseAll();
    EXPECT_EQ(device.live, 0);
}

// A pooled buffer of another description (a 24-byte stride) is deleted and replaced.
TEST_F(TerrainQuadTreeTest, APooledBufferOfAnotherStrideIsDeletedAndReplaced)
{
    PatchDevice device;
    TreeGrid trees(terrains, 1, 1, 1, Vector3f(50.0f, 20.0f, 50.0f), 9);
    TerrainQuadTree& tree = trees.At(0, 0);
    GfxBufferDesc other;
    other.size = 289 * 24;
    other.target = 1;
    other.usage = 1;
    GfxBuffer* stale = device.CreateBuffer(other, nullptr);
    tree.GetBufferPool().push_back(stale);
    QuadTreeNode& root = tree.GetRoot();
    root.edgeMask = 15;
    root.PrepareBuffers(tree);
    ASSERT_EQ(device.deleted.size(), 1u);
    EXPECT_EQ(device.deleted[0], stale);
    ASSERT_NE(root.vertexBuffer, nullptr);
    EXPECT_EQ(root.vertexBuffer->desc.size, 289u * 32u);
    EXPECT_TRUE(tree.GetBufferPool().empty());
    // The fill: vertex (a, b) at 17a + b, positions in the terrain's space.
    const Heightmap& map = static_cast<TerrainData*>(DereferenceInstanceID(tree.GetTerrainDataID()))->GetHeightmap();
    for (int a : {0, 5, 16})
        for (int b : {0, 9, 16})
        {
            float position[3];
            std::memcpy(position, device.lastUpdate.data() + size_t(17 * a + b) * 32u, sizeof(position));
            EXPECT_FLOAT_EQ(position[0], float(a) * 2.0f * map.GetScale().x);
            EXPECT_FLOAT_EQ(position[1], map.GetHeight(a * 2, b * 2));
            EXPECT_FLOAT_EQ(position[2], float(b) * 2.0f * map.GetScale().z);
        }
    tree.ReleaseDeviceResources();
    EXPECT_EQ(device.live, 0);
    EXPECT_EQ(root.flags & (kQuadTreeNodeVerticesDirty | kQuadTreeNodeEdgeMaskChanged),
              kQuadTreeNodeVerticesDirty | kQuadTreeNodeEdgeMaskChanged);
}

// The render node: index count from the index buffer's bytes (1536 -> 768), 289 vertices, the
// tree's stride and layout; no node without buffers.
TEST_F(TerrainQuadTreeTest, TheRenderNodeDrawsIndexBytesOverTwoAndTwoHundredEightyNineVertices)
{
    PatchDevice device;
    TreeGrid trees(terrains, 1, 1, 1, Vector3f(50.0f, 20.0f, 50.0f), 9);
    TerrainQuadTree& tree = trees.At(0, 0);
    GfxBufferDesc vertexDesc, indexDesc;
    vertexDesc.size = 289 * 32;
    vertexDesc.target = 1;
    indexDesc.size = 1536;
    indexDesc.target = 2;
    QuadTreeNode node;
    node.vertexBuffer = device.CreateBuffer(vertexDesc, nullptr);
    node.indexBuffer = device.CreateBuffer(indexDesc, nullptr);
    QuadTreeNodeRenderer* renderer = QuadTreeNodeRenderer::Allocate();
    ASSERT_NE(renderer, nullptr);
    Matrix4x4f identity;
    identity.SetIdentity();
    renderer->Initialize(identity, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 0, ~uint64_t(0), kShadowCastingOff, true);

    RenderNodeQueue queue(kMemTempAlloc);
    queue.GetNodes().resize_uninitialized(1);
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    RenderNodeFillArgs args;
    args.renderer = renderer;
    args.cursor = &cursor;
    EXPECT_EQ(renderer->FillRenderNode(queue, args), -1) << "no tree, no node";
    renderer->Setup(&tree, &node, tree.GetPatchLayout(), 1, nullptr);
    ASSERT_EQ(renderer->FillRenderNode(queue, args), 0);
    EXPECT_EQ(queue.GetNode(0).drawCallback, &DrawTerrainPatchNode);
    const int draws = device.draws;
    DrawTerrainPatchNode(queue, 0, kShaderChannelMaskVertex | kShaderChannelMaskNormal, 0);
    EXPECT_EQ(device.draws, draws + 1);
    EXPECT_EQ(device.drawnRange.indexCount, 768u);
    EXPECT_EQ(device.drawnRange.vertexCount, 289u);
    EXPECT_EQ(device.drawnRange.firstIndexByte, 0u);
    EXPECT_EQ(device.drawnRange.baseVertex, 0u);
    EXPECT_EQ(device.drawnStride, 32);
    EXPECT_EQ(device.drawnVertexBuffer, node.vertexBuffer);
    EXPECT_EQ(device.drawnIndexBuffer, node.indexBuffer);
    queue.Clear();
    delete renderer;
    device.DeleteBuffer(node.vertexBuffer);
    device.DeleteBuffer(node.indexBuffer);
}

// The renderers' pool: bubbles of 3600 bytes rounded to 4096; one renderer more than the
// bubbles hold takes one bubble more.
TEST_F(TerrainQuadTreeTest, OneRendererMoreThanABubbleHoldsTakesAnotherBubble)
{
    FixedBlockPool* pool = GetQuadTreeNodeRendererPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetBubbleSize(), 4096u);
    ASSERT_GE(pool->GetBlockSize(), sizeof(QuadTreeNodeRenderer));
    EXPECT_EQ(pool->GetBlocksPerBubble(), 4096u / pool->GetBlockSize());
    const size_t bubbles = pool->GetBubbleCount();
    const size_t fit = std::max<size_t>(bubbles, 1) * pool->GetBlocksPerBubble();
    std::vector<QuadTreeNodeRenderer*> live;
    for (size_t i = 0; i < fit; ++i)
        live.push_back(QuadTreeNodeRenderer::Allocate());
    const size_t full = pool->GetBubbleCount();
    live.push_back(QuadTreeNodeRenderer::Allocate());
    EXPECT_EQ(pool->GetBubbleCount(), full + 1);
    EXPECT_EQ(GetLiveQuadTreeNodeRendererCount(), live.size());
    for (QuadTreeNodeRenderer* r : live)
        delete r;
    EXPECT_EQ(GetLiveQuadTreeNodeRendererCount(), 0u);
}

// A tree without its terrain data logs and stays empty; its calls are harmless.
TEST_F(TerrainQuadTreeTest, ATreeWithoutTerrainDataStaysEmpty)
{
    test::LogCapture log;
    TerrainQuadTree tree(987654321, Vector3f(0, 0, 0));
    EXPECT_TRUE(log.Contains("A terrain quad tree needs its terrain data"));
    EXPECT_TRUE(tree.GetNodes().empty());
    tree.ComputeLOD(test::CameraAt(Vector3f(0, 0, 0)), 0, 1.0f, 0.0f);
    tree.EnforceNeighbourLevels();
    tree.Render(test::CameraAt(Vector3f(0, 0, 0)), TerrainRenderArguments());
    EXPECT_EQ(tree.GetNode(0, 0, 0), nullptr);
    EXPECT_EQ(tree.GetIndexBuffer(16), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
