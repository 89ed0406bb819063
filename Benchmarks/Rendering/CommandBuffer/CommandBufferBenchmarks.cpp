// Command buffers: recording 10,000 SetGlobalFloat commands against the same 12-byte records
// appended to a std::vector<uint8_t>, and playing them against direct SetFloat calls on the
// same property store (the null device current in both). The ratio is the per-command cost of
// the stream's alignment, growth and interpreter.
// Also 1,000 DrawMesh commands of a small cube played on the OpenGL device (llvmpipe) against
// the same 1,000 draws made directly: the world matrix, the material's pass applied, the mesh's
// prepared draw record and DrawMeshBuffers; both wait for the draws (glFinish).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"
#include "Benchmarks/Support/BenchmarkMeshes.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kCommands = 10000;

// The pointer stays valid for the whole run, because the static vector is filled once and not
// changed afterwards. Callers index it with i & 63, which works as a wrap only because the size,
// 64, is a power of two: command 64 uses name 0 again, and the last command, 9999, uses name 15.
const int32_t* Names()
{
    static std::vector<int32_t> names = [] {
        std::vector<int32_t> made;
        for (int i = 0; i < 64; ++i)
            made.push_back(ShaderPropertyNameToID(("_BenchFloat" + std::to_string(i)).c_str()));
        return made;
    }();
    return names.data();
}

void BM_CommandBufferRecordSetGlobalFloat(benchmark::State& state)
{
    const int32_t* names = Names();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    for (auto _ : state)
    {
        // Each round starts from an empty stream. Without this the buffer would gain another
        // 10,000 commands in every iteration, and later rounds would measure something else.
        buffer->Clear();
        for (int i = 0; i < kCommands; ++i)
            buffer->AddSetGlobalFloat(names[i & 63], static_cast<float>(i));
        benchmark::DoNotOptimize(buffer->GetStream().data());
    }
    buffer->Release();
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferRecordSetGlobalFloat);

// The peer: the same records appended to a vector whose capacity is kept between rounds.
void BM_CommandBufferRecordVectorPeer(benchmark::State& state)
{
    const int32_t* names = Names();
    std::vector<uint8_t> bytes;
    for (auto _ : state)
    {
        bytes.clear();
        for (int i = 0; i < kCommands; ++i)
        {
            // Only the first 8 bytes of this array are copied: the command at offset 0 and the
            // name at offset 4. The third element is filler, as the float's own bytes go to offset
            // 8.
            const int32_t record[3] = {kRenderCommandSetGlobalFloat, names[i & 63], 0};
            float value = static_cast<float>(i);
            const size_t at = bytes.size();
            // Growing by 12 bytes per record brings a round to 120,000 bytes. The vector
            // reallocates in the first round only, since clear() keeps the capacity.
            bytes.resize(at + 12);
            std::memcpy(bytes.data() + at, record, 8);
            std::memcpy(bytes.data() + at + 8, &value, 4);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferRecordVectorPeer);

void BM_CommandBufferExecuteSetGlobalFloat(benchmark::State& state)
{
    NullGfxDevice device(GfxDeviceRenderer::Null);
    // The null device lives on this function's stack, so the previous device is remembered here
    // and put back before the function returns. Otherwise the current device would point at a
    // destroyed object.
    GfxDevice* saved = CurrentGfxDevice();
    SetCurrentGfxDevice(&device);
    const int32_t* names = Names();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // Recording happens once, outside the timed loop. The same stream is then played again in
    // every iteration, so the buffer must not be cleared between rounds.
    for (int i = 0; i < kCommands; ++i)
        buffer->AddSetGlobalFloat(names[i & 63], static_cast<float>(i));
    ShaderPassContext context(kMemTempAlloc);
    CommandBufferExecutionParameters parameters;
    parameters.context = &context;
    for (auto _ : state)
    {
        ExecuteCommandBuffer(*buffer, parameters);
        // Runs after each playback and inside the timed loop, so its cost is part of the measured
        // time.
        buffer->ReleaseTemporaries();
    }
    buffer->Release();
    SetCurrentGfxDevice(saved);
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferExecuteSetGlobalFloat);

// The peer: the same floats set straight into the same kind of store.
void BM_CommandBufferExecuteDirectPeer(benchmark::State& state)
{
    const int32_t* names = Names();
    ShaderPassContext context(kMemTempAlloc);
    for (auto _ : state)
    {
        // The 10,000 writes land on 64 names, so this is mostly overwriting: names 0 to 15 are
        // written 157 times a round and the others 156 times. Name 15 ends each round at 9999.
        for (int i = 0; i < kCommands; ++i)
            context.properties.SetFloat(names[i & 63], kShaderPropertyFlagsNone, static_cast<float>(i));
        benchmark::DoNotOptimize(&context.properties);
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferExecuteDirectPeer);

constexpr int kDraws = 1000;
constexpr int kDrawTargetSize = 64;

// A cube mesh, a one-pass unlit material and 1,000 matrices of small cubes over the target.
class DrawMeshScene
{
public:
    // Both draw rows install the device as current before they construct the scene. The
    // constructor also leaves the view, projection and viewport set on that device, and the draw
    // loops rely on this because they set only the world matrix.
    explicit DrawMeshScene(GfxDeviceGLES& device)
    {
        const std::string text = benchmarks::MakeTransformProgramText("uniform vec4 _Color;\n", "_Color");
        // Takes the first program kind the device lists, so the shader is built for a kind this
        // context reports.
        const GpuProgramType type = GpuProgramType(device.GetGLApi().GetGLCapabilities().programKinds[0]);
        m_Shader = benchmarks::MakeBenchmarkGLSLShader(type, "Bench/CommandBufferDraw", text, kGfxCompareAlways, false, kGfxCullOff);
        m_Material = Material::CreateWithShader(m_Shader, kHideFlagNone);
        m_Material->SetColor(FastPropertyName("_Color"), ColorRGBA(0.2f, 0.6f, 0.8f, 1.0f));
        // The position and index arrays are members, so they stay alive until after the destructor
        // has deleted the mesh.
        m_Mesh = benchmarks::MakeBenchmarkCubeMesh(m_Positions, m_Indices);
        for (int i = 0; i < kDraws; ++i)
        {
            // Places the cubes in rows of 32. Cube 999 falls in column 7 of row 31, at x = -0.95 +
            // 0.42 = -0.53 and y = -0.95 + 1.86 = 0.91. The reference is used only within this
            // pass, since the next emplace_back may move the elements.
            Matrix4x4f& m = m_Matrices.emplace_back();
            m.SetTRS(Vector3f(-0.95f + 0.06f * float(i % 32), -0.95f + 0.06f * float(i / 32), 0.0f), Quaternionf::identity(),
                     Vector3f(0.02f, 0.02f, 0.02f));
        }
        // With identity view and projection, world positions are clip positions, so the grid's
        // centres, from -0.95 to 0.91 on both axes, all lie inside the target.
        device.SetProjectionMatrix(Matrix4x4f::Identity());
        device.SetViewMatrix(Matrix4x4f::Identity());
        device.SetViewport(RectInt(0, 0, kDrawTargetSize, kDrawTargetSize));
    }
    // The scene owns these three objects through plain pointers. The users go before what they
    // use: the material is deleted before the shader it was created with.
    ~DrawMeshScene()
    {
        Object::Delete(m_Mesh);
        Object::Delete(m_Material);
        Object::Delete(m_Shader);
    }
    // A copy would hold the same pointers and delete the objects a second time.
    DrawMeshScene(const DrawMeshScene&) = delete;
    DrawMeshScene& operator=(const DrawMeshScene&) = delete;

    Mesh& GetMesh() const { return *m_Mesh; }
    Material& GetMaterial() const { return *m_Material; }
    const std::vector<Matrix4x4f>& Matrices() const { return m_Matrices; }

private:
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    std::vector<Vector3f> m_Positions;
    std::vector<uint16_t> m_Indices;
    std::vector<Matrix4x4f> m_Matrices;
};

void BM_CommandBufferDrawMeshMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kDrawTargetSize);
    GfxDeviceGLES* device = gl.Device();
    // Without a usable context the row is reported as skipped, and it returns before anything
    // touches the device.
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    benchmarks::InstalledDevice installed(*device);
    {
        // The inner block ends the scene's life before the installed device and the GL context are
        // torn down, so the mesh, material and shader are deleted while their device is still
        // there.
        DrawMeshScene scene(*device);
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        // The mesh and material are recorded by instance ID, so the scene must stay alive for as
        // long as the buffer is played.
        for (const Matrix4x4f& matrix : scene.Matrices())
            buffer->AddDrawMesh(scene.GetMesh().GetInstanceID(), matrix, scene.GetMaterial().GetInstanceID(), 0, 0);
        ShaderPassContext context(kMemTempAlloc);
        CommandBufferExecutionParameters parameters;
        parameters.context = &context;
        for (auto _ : state)
        {
            ExecuteCommandBuffer(*buffer, parameters);
            buffer->ReleaseTemporaries();
            device->GetGLApi().gl.glFinish();
        }
        buffer->Release();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_CommandBufferDrawMeshMorix)->Name("BM_CommandBufferDrawMesh/Morix")->Unit(benchmark::kMicrosecond);

void BM_CommandBufferDrawMeshPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kDrawTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    benchmarks::InstalledDevice installed(*device);
    {
        DrawMeshScene scene(*device);
        ShaderPassContext context(kMemTempAlloc);
        Material& material = scene.GetMaterial();
        // The subshader index and the mesh's draw source are worked out once, before timing, so
        // the loop pays only for what each draw needs.
        const int32_t subShader = material.GetShader()->GetActiveSubShaderIndex();
        MeshDrawSource source;
        PrepareMeshDrawSource(source, scene.GetMesh(), nullptr);
        for (auto _ : state)
        {
            for (const Matrix4x4f& matrix : scene.Matrices())
            {
                // The uniform scale type fits these matrices, which scale all three axes by 0.02.
                // Matrices with unequal scales would need another type.
                device->SetWorldMatrixAndType(matrix, kUniformScaleTransform);
                // The pass is applied first because the channels it returns tell PrepareDraw which
                // vertex data to supply.
                const int32_t channels = material.SetPassOfSubShader(0, context, subShader, true);
                MeshDrawStreams streams;
                MeshDrawRange range;
                // The test for -1 has to come before the cast, which would turn -1 into a mask
                // with all 32 bits set. In that case, or when PrepareDraw returns false, the cube
                // is not drawn.
                if (channels == -1 || !source.PrepareDraw(uint32_t(channels), 0, streams, range, false))
                    continue;
                // DrawMeshBuffers takes buffers and strides as parallel arrays, while PrepareDraw
                // fills one struct per stream, so they are split here. Slots beyond the stream
                // count stay null and zero.
                GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
                int strides[kMaxMeshDrawStreams] = {};
                for (int s = 0; s < streams.streamCount && s < kMaxMeshDrawStreams; ++s)
                {
                    buffers[s] = streams.streams[s].buffer;
                    strides[s] = streams.streams[s].stride;
                }
                device->DrawMeshBuffers(streams.indexBuffer, buffers, strides, streams.streamCount, &range, 1, streams.declaration, 1);
            }
            device->GetGLApi().gl.glFinish();
        }
        // Released while the mesh it was prepared from still exists, as the scene is destroyed at
        // the end of this block.
        source.Release();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_CommandBufferDrawMeshPeer)->Name("BM_CommandBufferDrawMesh/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
