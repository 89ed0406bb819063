// Terrain quad tree.
//
// - TerrainQuadTreeFrame: one camera's frame over 3 x 3 linked terrains of 1025 x 1025 samples
//   (ComputeLOD on every tree, then EnforceNeighbourLevels, then Render submitting the patch
//   renderers, the camera's list emptied at the frame's end; buffers already made, on the null
//   device), against a plain recursion over arrays of the same errors and bounds evaluating the
//   split rule alone (no neighbour levels, no submission).
// - TerrainQuadTreeSelect: the same frame's selection alone (ComputeLOD and EnforceNeighbourLevels
//   on every tree, nothing submitted), against the same plain recursion: what the neighbour
//   levels add to the split rule, apart from the renderers' submission.
// - TerrainPatchDraws: 500 prepared patches drawn through their render nodes' draw callback on a
//   real OpenGL device, against raw GL binding the same buffers and issuing the same
//   glDrawElements; the entry-point table is swapped for no-op functions, so only the CPU side
//   counts, as in the device's own draw rows.
// Each row makes its scene for itself and frees it when it ends.
//
// Where the time goes (perf, release build, 1,170 patches drawn): the frame is about 30 times
// the peer, its selection alone about 5.5 times. The selection's extra is the neighbour levels
// (four cross-border lookups per drawn patch) the peer does not do. Of the frame, about two
// thirds are the one-frame renderers every drawn patch submits (the intermediate renderers'
// set-up with its world box, the pool, the camera list's add and the list's clearing), about a
// third the tree's own walks. The patch draws spend half their time in the OpenGL device's
// vertex-array cache (hashing the key of a stream set that changes with every patch); the draw
// callback itself is about 5%.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Foundation/Memory/PageAllocator.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Modules/Terrain/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLNoOpTable.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"
#include "Benchmarks/Support/BenchmarkNullDevice.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kGrid = 3;
constexpr int32_t kLevels = 6; // 16 x 64 + 1 = 1025 samples a side
constexpr float kTerrainSize = 2000.0f;
constexpr InstanceID kBenchCamera = 437437;
constexpr int kPatchDraws = 500;

TerrainData* MakeHills(int32_t levels, float size, uint32_t seed)
{
    auto* data = static_cast<TerrainData*>(
        ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    Heightmap& map = data->GetHeightmap();
    const int32_t side = 16 * (1 << levels) + 1;
    map.SetResolution(side);
    map.SetSize(Vector3f(size, 300.0f, size));
    XorshiftRandom random(seed);
    std::vector<float> values(size_t(side) * size_t(side));
    for (int32_t iz = 0; iz < side; ++iz)
        for (int32_t ix = 0; ix < side; ++ix)
            values[size_t(iz) * size_t(side) + size_t(ix)] =
                0.5f + 0.3f * std::sin(float(ix) * 0.013f + float(seed)) * std::cos(float(iz) * 0.011f) +
                0.01f * (random.GetFloat() - 0.5f);
    map.SetHeights(0, 0, side, side, values.data());
    return data;
}

ScriptableCullingParameters Camera(const Vector3f& position)
{
    ScriptableCullingParameters camera;
    camera.lodCameraPosition = position;
    camera.fieldOfView = 60.0f;
    camera.nearClipPlane = 0.3f;
    camera.viewPixelHeight = 1080;
    camera.cameraInstanceID = kBenchCamera;
    camera.sceneMask = ~uint64_t(0);
    return camera;
}

// Nine linked terrains and their trees, one frame drawn so that every drawn patch has buffers.
struct FrameScene
{
    std::vector<TerrainData*> data;
    std::vector<std::unique_ptr<TerrainQuadTree>> trees;
    ScriptableCullingParameters camera = Camera(Vector3f(kTerrainSize * 1.5f, 200.0f, kTerrainSize * 1.4f));
    TerrainRenderArguments arguments;
    InstanceID splats[2] = {1, 2};
    GfxDevice* previous = GetMainGfxDevice();

    FrameScene()
    {
        SetMainGfxDevice(&bench::NullDevice());
        for (int32_t t = 0; t < kGrid * kGrid; ++t)
        {
            data.push_back(MakeHills(kLevels, kTerrainSize, 4370u + uint32_t(t)));
            trees.push_back(std::make_unique<TerrainQuadTree>(
                data.back()->GetInstanceID(), Vector3f(float(t % kGrid) * kTerrainSize, 0.0f, float(t / kGrid) * kTerrainSize)));
        }
        for (int32_t t = 0; t < kGrid * kGrid; ++t)
        {
            const int32_t tx = t % kGrid, ty = t / kGrid;
            const auto at = [&](int32_t x, int32_t y) {
                return x >= 0 && y >= 0 && x < kGrid && y < kGrid ? trees[size_t(y * kGrid + x)].get() : nullptr;
            };
            trees[size_t(t)]->SetNeighbours(at(tx, ty + 1), at(tx + 1, ty), at(tx, ty - 1), at(tx - 1, ty));
        }
        arguments.splatMaterials = splats;
        arguments.splatMaterialCount = 2;
        arguments.basemapMaterial = 3;
        Frame();
    }
    ~FrameScene()
    {
        trees.clear();
        for (TerrainData* d : data)
            DestroyObjectImmediate(d);
        SetMainGfxDevice(previous);
    }
    void Select()
    {
        for (auto& tree : trees)
            tree->ComputeLOD(camera, 0, 5.0f, 600.0f);
        for (auto& tree : trees)
            tree->EnforceNeighbourLevels();
    }
    void Frame()
    {
        for (auto& tree : trees)
            tree->ComputeLOD(camera, 0, 5.0f, 600.0f);
        for (auto& tree : trees)
            tree->EnforceNeighbourLevels();
        for (auto& tree : trees)
            tree->Render(camera, arguments);
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
    }
};

void TerrainQuadTreeFrameMorix(benchmark::State& state)
{
    FrameScene& scene = bench::RowFixture<FrameScene>();
    for (auto _ : state)
        scene.Frame();
    int drawn = 0;
    for (auto& tree : scene.trees)
        for (const QuadTreeNode& node : tree->GetNodes())
            drawn += node.state == kQuadTreeNodeDrawn ? 1 : 0;
    state.counters["patches"] = drawn;
}

void TerrainQuadTreeSelectMorix(benchmark::State& state)
{
    FrameScene& scene = bench::RowFixture<FrameScene>();
    for (auto _ : state)
    {
        scene.Select();
        benchmark::ClobberMemory();
    }
}

// The peer's plain arrays: per terrain every node's error and world box, the same indexing.
struct PlainNode
{
    float error;
    Vector3f center, extent;
};

struct PlainScene
{
    std::vector<std::vector<PlainNode>> terrains;
    std::vector<std::vector<uint8_t>> states;
    Vector3f eye;
    float factor = 0.0f;

    PlainScene()
    {
        FrameScene& frame = bench::RowFixture<FrameScene>();
        eye = frame.camera.lodCameraPosition;
        factor = frame.trees[0]->GetDistanceFactor();
        for (auto& tree : frame.trees)
        {
            terrains.emplace_back();
            for (const QuadTreeNode& node : tree->GetNodes())
                terrains.back().push_back({node.error, node.bounds.GetCenter(), node.bounds.GetExtent()});
            states.emplace_back(terrains.back().size(), 0);
        }
    }

    static int32_t Index(int32_t x, int32_t y, int32_t level)
    {
        int32_t offset = 0;
        for (int32_t i = 0; i < level; ++i)
            offset += 1 << (2 * (kLevels - i));
        return offset + x + y * (1 << (kLevels - level));
    }
    int Select(size_t t, int32_t x, int32_t y, int32_t level)
    {
        const int32_t index = Index(x, y, level);
        const PlainNode& node = terrains[t][size_t(index)];
        float d2 = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float excess = std::max(0.0f, std::fabs(eye[axis] - node.center[axis]) - node.extent[axis]);
            d2 += excess * excess;
        }
        const float fine = factor * node.error;
        if (d2 > fine * fine || level == 0)
        {
            states[t][size_t(index)] = 2;
            return 1;
        }
        states[t][size_t(index)] = 1;
        return Select(t, 2 * x, 2 * y, level - 1) + Select(t, 2 * x + 1, 2 * y, level - 1) + Select(t, 2 * x, 2 * y + 1, level - 1) +
               Select(t, 2 * x + 1, 2 * y + 1, level - 1);
    }
};

void TerrainQuadTreeFramePeer(benchmark::State& state)
{
    PlainScene& scene = bench::RowFixture<PlainScene>();
    for (auto _ : state)
    {
        int drawn = 0;
        for (size_t t = 0; t < scene.terrains.size(); ++t)
            drawn += scene.Select(t, 0, 0, kLevels);
        benchmark::DoNotOptimize(drawn);
        benchmark::ClobberMemory();
    }
}

// ---- 500 prepared patches on the OpenGL device.

class PatchDrawScene
{
public:
    explicit PatchDrawScene(GfxDeviceGLES& device) : m_Device(device), m_Previous(GetMainGfxDevice())
    {
        SetMainGfxDevice(&device);
        m_Program = benchmarks::MakeBenchmarkProgram(benchmarks::MakeTransformProgramText("", "vec4(1.0)"), m_Params);
        if (m_Program == nullptr)
            return;
        m_Stream = benchmarks::MakeBenchmarkValueStream(m_Params, 0.25f);
        benchmarks::BindBenchmarkProgram(device, m_Program, m_Params, m_Stream, 64);
        m_Data = MakeHills(5, 500.0f, 9);
        m_Tree = std::make_unique<TerrainQuadTree>(m_Data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
        m_Queue.GetNodes().resize_uninitialized(kPatchDraws);
        PageAllocationCursor::Init(m_Cursor, m_Queue.GetNodeAllocator());
        Matrix4x4f identity;
        identity.SetIdentity();
        for (int i = 0; i < kPatchDraws; ++i)
        {
            QuadTreeNode& node = m_Tree->GetNodes()[size_t(i)];
            node.edgeMask = i % kTerrainPatchEdgeMaskCount;
            node.PrepareBuffers(*m_Tree);
            QuadTreeNodeRenderer* renderer = QuadTreeNodeRenderer::Allocate();
            if (renderer == nullptr)
                return;
            m_Renderers.push_back(renderer);
            renderer->Initialize(identity, node.bounds, 0, 0, ~uint64_t(0), kShadowCastingOff, true);
            renderer->Setup(m_Tree.get(), &node, m_Tree->GetPatchLayout(), 0, nullptr);
            RenderNodeFillArgs args;
            args.renderer = renderer;
            args.cursor = &m_Cursor;
            args.nodeIndex = i;
            if (renderer->FillRenderNode(m_Queue, args) != i)
                return;
        }
        m_Ready = true;
    }
    ~PatchDrawScene()
    {
        m_Queue.Clear();
        for (QuadTreeNodeRenderer* renderer : m_Renderers)
            delete renderer;
        m_Tree.reset();
        if (m_Data != nullptr)
            DestroyObjectImmediate(m_Data);
        if (m_Program != nullptr)
            m_Device.DestroyGpuProgram(m_Program);
        SetMainGfxDevice(m_Previous);
    }
    PatchDrawScene(const PatchDrawScene&) = delete;
    PatchDrawScene& operator=(const PatchDrawScene&) = delete;

    bool Ready() const { return m_Ready; }
    void DrawAll()
    {
        for (int i = 0; i < kPatchDraws; ++i)
            DrawTerrainPatchNode(m_Queue, i, kShaderChannelMaskVertex, 0);
    }
    const QuadTreeNode& Node(int i) { return m_Tree->GetNodes()[size_t(i)]; }
    GLuint ProgramName() const { return m_Program->GetCurrentProgram(); }

private:
    GfxDeviceGLES& m_Device;
    GfxDevice* m_Previous;
    GpuProgramParameters m_Params;
    GpuProgramGLSL* m_Program = nullptr;
    std::vector<uint8_t> m_Stream;
    TerrainData* m_Data = nullptr;
    std::unique_ptr<TerrainQuadTree> m_Tree;
    RenderNodeQueue m_Queue{kMemTempAlloc};
    PageAllocationCursor m_Cursor;
    std::vector<QuadTreeNodeRenderer*> m_Renderers;
    bool m_Ready = false;
};

template<bool kEngine>
void TerrainPatchDraws(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    {
        PatchDrawScene scene(*device);
        if (!scene.Ready())
        {
            state.SkipWithError("the patches or their program could not be made");
            return;
        }
        // One real pass, so that the driver has everything before the table goes.
        scene.DrawAll();
        GLApi& api = device->GetGLApi();
        const auto realTable = api.gl;
        benchmarks::MakeNoOpGLTable(api);
        const GLFunctions& f = api.gl;
        constexpr GLenum kArrayBuffer = 0x8892, kElementArrayBuffer = 0x8893, kFloat = 0x1406, kTriangles = 0x0004, kUnsignedShort = 0x1403;
        std::vector<GLuint> vertices, indices;
        std::vector<GLsizei> counts;
        for (int i = 0; i < kPatchDraws; ++i)
        {
            vertices.push_back(benchmarks::BenchmarkBufferName(scene.Node(i).vertexBuffer));
            indices.push_back(benchmarks::BenchmarkBufferName(scene.Node(i).indexBuffer));
            counts.push_back(GLsizei(scene.Node(i).indexBuffer->desc.size / 2));
        }
        const GLuint program = scene.ProgramName();
        for (auto _ : state)
        {
            if (kEngine)
                scene.DrawAll();
            else
                for (int i = 0; i < kPatchDraws; ++i)
                {
                    f.glUseProgram(program);
                    f.glBindBuffer(kArrayBuffer, vertices[size_t(i)]);
                    f.glVertexAttribPointer(0, 3, kFloat, 0, 32, nullptr);
                    f.glEnableVertexAttribArray(0);
                    f.glBindBuffer(kElementArrayBuffer, indices[size_t(i)]);
                    f.glDrawElements(kTriangles, counts[size_t(i)], kUnsignedShort, nullptr);
                }
            benchmark::ClobberMemory();
        }
        api.gl = realTable;
        device->InvalidateState();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPatchDraws);
}

BENCHMARK(TerrainQuadTreeFrameMorix)->Name("TerrainQuadTreeFrame/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TerrainQuadTreeFramePeer)->Name("TerrainQuadTreeFrame/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TerrainQuadTreeSelectMorix)->Name("TerrainQuadTreeSelect/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TerrainQuadTreeFramePeer)->Name("TerrainQuadTreeSelect/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TerrainPatchDraws<true>)->Name("TerrainPatchDraws/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TerrainPatchDraws<false>)->Name("TerrainPatchDraws/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
