// Mesh render nodes through their batch callback on the OpenGL device (llvmpipe): 400 nodes of
// one 24-vertex box, each with its own world matrix, drawn with dynamic batching allowed (one
// batched draw) against the same call with it refused (each node drawn alone through its own
// draw callback); both wait for the GPU (glFinish) and end each frame as a buffer swap would
// (dynamic geometry and buffer pool advanced). And the native global vector setter with a
// built-in name (written into the device) against an ordinary name (the global store).

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"
#include "Benchmarks/Support/BenchmarkMeshes.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kNodeTargetSize = 64;
constexpr int kNodeCount = 400;

const std::string kNodeProgramText = benchmarks::MakeTransformProgramText("", "vec4(0.25, 0.5, 1.0, 1.0)");

// 400 nodes of one uploaded box mesh; the draw program bound.
class NodeScene
{
public:
    explicit NodeScene(GfxDeviceGLES& device) : m_Device(device)
    {
        m_Program = benchmarks::MakeBenchmarkProgram(kNodeProgramText, m_Params);
        if (m_Program == nullptr)
            return;
        // No values of its own: the global section and every buffer section end at once.
        benchmarks::AppendValueStreamEnd(m_Values, m_Params);
        benchmarks::BindBenchmarkProgram(device, m_Program, m_Params, m_Values, kNodeTargetSize);

        std::vector<Vector3f> positions;
        std::vector<uint16_t> indices;
        m_Mesh = benchmarks::MakeBenchmarkCubeMesh(positions, indices);
        for (int i = 0; i < kNodeCount; ++i)
        {
            MeshDrawSource& source = m_Sources.emplace_back();
            source.sharedData = m_Mesh->AcquireSharedData();
            source.buffers = m_Mesh->AcquireMeshBuffers();
            RenderNode node;
            node.renderData.worldMatrix.SetIdentity();
            node.renderData.worldMatrix.Get(0, 0) = node.renderData.worldMatrix.Get(1, 1) = node.renderData.worldMatrix.Get(2, 2) = 0.03f;
            node.renderData.worldMatrix.Get(0, 3) = -0.95f + 0.1f * float(i % 20);
            node.renderData.worldMatrix.Get(1, 3) = -0.95f + 0.1f * float(i / 20);
            node.renderData.flags[0] = kRendererMesh;
            node.customData = &source;
            node.drawCallback = &DrawMeshNode;
            m_Queue.GetNodes().push_back(node);
            m_Entries.push_back({uint32_t(i), 0});
        }
    }
    ~NodeScene()
    {
        m_Queue.GetNodes().clear();
        for (MeshDrawSource& source : m_Sources)
            source.Release();
        if (m_Mesh != nullptr)
            Object::Delete(m_Mesh);
        if (m_Program != nullptr)
            m_Device.DestroyGpuProgram(m_Program);
    }
    NodeScene(const NodeScene&) = delete;
    NodeScene& operator=(const NodeScene&) = delete;

    bool Ready() const { return m_Program != nullptr && m_Mesh != nullptr; }
    void Draw(bool dynamicBatching)
    {
        RenderNodeBatchContext context;
        context.allowDynamicBatching = dynamicBatching;
        DrawMeshNodeBatch(m_Queue, m_Entries.data(), uint32_t(m_Entries.size()), context, kShaderChannelMaskVertex);
    }

private:
    GfxDeviceGLES& m_Device;
    GpuProgramParameters m_Params;
    GpuProgramGLSL* m_Program = nullptr;
    std::vector<uint8_t> m_Values;
    Mesh* m_Mesh = nullptr;
    std::deque<MeshDrawSource> m_Sources;
    RenderNodeQueue m_Queue{kMemTempAlloc};
    std::vector<BatchEntry> m_Entries;
};

void DrawNodes(benchmark::State& state, bool dynamicBatching)
{
    benchmarks::OffscreenGLDevice gl(kNodeTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GfxDevice* previous = CurrentGfxDevice();
    SetCurrentGfxDevice(device);
    {
        NodeScene scene(*device);
        if (!scene.Ready())
        {
            state.SkipWithError("the draw program or the mesh could not be made");
            SetCurrentGfxDevice(previous);
            return;
        }
        const GLFunctions& f = device->GetGLApi().gl;
        DynamicGeometryBuffer* chunks = device->GetDynamicGeometryBuffer();
        for (auto _ : state)
        {
            scene.Draw(dynamicBatching);
            f.glFinish();
            // What a buffer swap does: the dynamic geometry and the buffer pool move to the next
            // frame, so that buffers the finished frame wrote are taken again.
            if (chunks != nullptr)
                chunks->AdvanceFrame(AdvanceDynamicGeometryFrame());
            BufferManagerGLES::Instance().AdvanceFrame();
        }
    }
    SetCurrentGfxDevice(previous);
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodeCount);
}

void BM_MeshNodesBatched(benchmark::State& state) { DrawNodes(state, true); }
void BM_MeshNodesSingly(benchmark::State& state) { DrawNodes(state, false); }

// ---- Global vectors: built-in name against ordinary name.

void SetGlobalVectors(benchmark::State& state, int32_t name)
{
    NullGfxDevice device;
    GfxDevice* previous = CurrentGfxDevice();
    SetCurrentGfxDevice(&device);
    const bool madeContext = GetGlobalShaderPassContext() == nullptr;
    if (madeContext)
        CreateGlobalShaderPassContext();
    SetGlobalShaderVector(name, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        SetGlobalShaderVector(name, Vector4f(x, 1.0f, 2.0f, 3.0f));
        benchmark::ClobberMemory();
    }
    if (madeContext)
        DestroyGlobalShaderPassContext();
    SetCurrentGfxDevice(previous);
}

void BM_GlobalVectorBuiltin(benchmark::State& state) { SetGlobalVectors(state, 0x40000007); }
void BM_GlobalVectorOrdinary(benchmark::State& state) { SetGlobalVectors(state, 0x00012345); }

BENCHMARK(BM_MeshNodesBatched)->Name("MeshNodes400/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshNodesSingly)->Name("MeshNodes400/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlobalVectorBuiltin)->Name("GlobalVectorSet/Morix");
BENCHMARK(BM_GlobalVectorOrdinary)->Name("GlobalVectorSet/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
