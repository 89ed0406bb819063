// The OpenGL device's draw path and program value upload, each beside raw work of the same kind.
// The device is a real OpenGL Core device on llvmpipe (SDL's offscreen driver); programs, buffers
// and bindings are made with the real driver, then the entry-point table is swapped for no-op
// functions so that only the CPU side counts:
// - 1000 unchanged indexed draws through DrawBuffers (same program, values, streams and world
//   matrix), beside raw GL issuing each draw with its bindings (program, vertex buffer and
//   attribute, index buffer, glDrawElements) through the same no-op table;
// - ApplyParameters of a stream of 8 floats, 12 vectors and 6 matrices into a program, the values
//   alternating between two streams so that every one is stored, beside a memcpy of the same
//   value bytes; and the same beside the least the uniform cache's change detection asks for
//   the same values: each compared with its last copy, copied and stamped when it differs,
//   from a table made beforehand and without a stream to read.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyValues.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLNoOpTable.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using benchmarks::MakeBenchmarkProgram;
using benchmarks::MakeBenchmarkValueStream;

constexpr int kDrawTargetSize = 64;
constexpr int kUnchangedDraws = 1000;

const std::string kDrawProgramText = benchmarks::MakeTransformProgramText("uniform vec4 _Color;\n", "_Color");

constexpr int kValueFloats = 8;
constexpr int kValueVectors = 12;
constexpr int kValueMatrices = 6;

// A vertex stage that reads every one of its plain floats, vectors and matrices, so that the
// linker keeps them all.
std::string MakeValuesProgramText()
{
    std::string declarations, sum = "in_POSITION0";
    for (int i = 0; i < kValueFloats; ++i)
    {
        declarations += "uniform float _Float" + std::to_string(i) + ";\n";
        sum += " + vec4(_Float" + std::to_string(i) + ")";
    }
    for (int i = 0; i < kValueVectors; ++i)
    {
        declarations += "uniform vec4 _Vector" + std::to_string(i) + ";\n";
        sum += " + _Vector" + std::to_string(i);
    }
    for (int i = 0; i < kValueMatrices; ++i)
    {
        declarations += "uniform mat4 _Matrix" + std::to_string(i) + ";\n";
        sum += " + _Matrix" + std::to_string(i) + " * in_POSITION0";
    }
    return "#version 150\n#ifdef VERTEX\n" + declarations + "in vec4 in_POSITION0;\nvoid main()\n{\n    gl_Position = " + sum +
           ";\n}\n#endif\n#ifdef FRAGMENT\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(1.0);\n}\n#endif\n";
}

// ---- 1000 unchanged draws.

struct Vertex
{
    float x, y, z, w;
};
constexpr Vertex kDrawTriangle[3] = {{-0.75f, -0.625f, 0, 1}, {0.6875f, -0.5f, 0, 1}, {-0.125f, 0.8125f, 0, 1}};
constexpr uint16_t kDrawIndices[3] = {0, 1, 2};

// A device with the draw program bound, a vertex and an index buffer and the declaration of
// one float4 position stream; one draw made with the real driver.
class DrawScene
{
public:
    explicit DrawScene(GfxDeviceGLES& device) : m_Device(device)
    {
        m_Program = MakeBenchmarkProgram(kDrawProgramText, m_Params);
        if (m_Program == nullptr)
            return;
        m_Stream = MakeBenchmarkValueStream(m_Params, 0.25f);
        benchmarks::BindBenchmarkProgram(device, m_Program, m_Params, m_Stream, kDrawTargetSize);
        m_Vertices =
            benchmarks::MakeStaticBenchmarkBuffer(m_Device, kBufferTargetVertex, kDrawTriangle, sizeof(kDrawTriangle), sizeof(Vertex));
        m_Indices = benchmarks::MakeStaticBenchmarkBuffer(m_Device, kBufferTargetIndex, kDrawIndices, sizeof(kDrawIndices), 2);
        VertexDeclarationKey key;
        key.words[0] = 4u << 24; // channel 0: stream 0, offset 0, float, 4 components
        m_Declaration = device.GetVertexDeclaration(key);
        m_Range.indexCount = 3;
        m_Range.vertexCount = 3;
        if (Ready())
            Draw();
    }
    ~DrawScene()
    {
        if (m_Vertices != nullptr)
            m_Device.DeleteBuffer(m_Vertices);
        if (m_Indices != nullptr)
            m_Device.DeleteBuffer(m_Indices);
        if (m_Program != nullptr)
            m_Device.DestroyGpuProgram(m_Program);
    }
    DrawScene(const DrawScene&) = delete;
    DrawScene& operator=(const DrawScene&) = delete;

    bool Ready() const { return m_Program != nullptr && m_Vertices != nullptr && m_Indices != nullptr && m_Declaration != nullptr; }
    void Draw()
    {
        GfxBuffer* streams[1] = {m_Vertices};
        const int strides[1] = {int(sizeof(Vertex))};
        m_Device.DrawBuffers(m_Indices, streams, strides, 1, &m_Range, 1, m_Declaration, 1);
    }
    GLuint ProgramName() const { return m_Program->GetCurrentProgram(); }
    GLuint VertexBufferName() const { return benchmarks::BenchmarkBufferName(m_Vertices); }
    GLuint IndexBufferName() const { return benchmarks::BenchmarkBufferName(m_Indices); }

private:
    GfxDeviceGLES& m_Device;
    GpuProgramParameters m_Params;
    GpuProgramGLSL* m_Program = nullptr;
    std::vector<uint8_t> m_Stream;
    GfxBuffer* m_Vertices = nullptr;
    GfxBuffer* m_Indices = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    DrawBuffersRange m_Range;
};

void BM_GLUnchangedDrawsMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kDrawTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    {
        DrawScene scene(*device);
        if (!scene.Ready())
        {
            state.SkipWithError("the draw program or its buffers could not be made");
            return;
        }
        GLApi& api = device->GetGLApi();
        const auto realTable = api.gl;
        benchmarks::MakeNoOpGLTable(api);
        for (auto _ : state)
        {
            for (int i = 0; i < kUnchangedDraws; ++i)
                scene.Draw();
            benchmark::ClobberMemory();
        }
        api.gl = realTable;
        device->InvalidateState();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kUnchangedDraws);
}

void BM_GLUnchangedDrawsPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kDrawTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    {
        DrawScene scene(*device);
        if (!scene.Ready())
        {
            state.SkipWithError("the draw program or its buffers could not be made");
            return;
        }
        GLApi& api = device->GetGLApi();
        const auto realTable = api.gl;
        benchmarks::MakeNoOpGLTable(api);
        const GLFunctions& f = api.gl;
        constexpr GLenum kArrayBuffer = 0x8892, kElementArrayBuffer = 0x8893, kFloat = 0x1406, kTriangles = 0x0004, kUnsignedShort = 0x1403;
        const GLuint program = scene.ProgramName(), vertices = scene.VertexBufferName(), indices = scene.IndexBufferName();
        for (auto _ : state)
        {
            for (int i = 0; i < kUnchangedDraws; ++i)
            {
                f.glUseProgram(program);
                f.glBindBuffer(kArrayBuffer, vertices);
                f.glVertexAttribPointer(0, 4, kFloat, 0, GLsizei(sizeof(Vertex)), nullptr);
                f.glEnableVertexAttribArray(0);
                f.glBindBuffer(kElementArrayBuffer, indices);
                f.glDrawElements(kTriangles, 3, kUnsignedShort, nullptr);
            }
            benchmark::ClobberMemory();
        }
        api.gl = realTable;
        device->InvalidateState();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kUnchangedDraws);
}

// ---- Value upload of 8 floats, 12 vectors and 6 matrices.

bool HasBenchmarkValueShapes(const GpuProgramParameters& params)
{
    int floats = 0, vectors = 0, matrices = 0;
    for (const ValueParameterInfo& value : params.values)
    {
        if (value.IsMatrix() && value.rows == 4 && value.columns == 4)
            ++matrices;
        else if (value.rows == 1 && value.columns == 4)
            ++vectors;
        else if (value.rows == 1 && value.columns == 1)
            ++floats;
    }
    return params.values.size() == size_t(kValueFloats + kValueVectors + kValueMatrices) && floats == kValueFloats &&
           vectors == kValueVectors && matrices == kValueMatrices;
}

// The value program on the row's device with its parameters; null, and the row skipped, when it
// does not link with the values the rows upload.
GpuProgramGLSL* MakeValueProgram(benchmark::State& state, GfxDeviceGLES& device, GpuProgramParameters& params)
{
    GpuProgramGLSL* program = MakeBenchmarkProgram(MakeValuesProgramText(), params);
    if (program != nullptr && HasBenchmarkValueShapes(params))
        return program;
    state.SkipWithError("the value program did not link with 8 floats, 12 vectors and 6 matrices");
    if (program != nullptr)
        device.DestroyGpuProgram(program);
    return nullptr;
}

void BM_GLApplyParametersMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kDrawTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GpuProgramParameters params;
    GpuProgramGLSL* program = MakeValueProgram(state, *device, params);
    if (program == nullptr)
        return;
    const std::vector<uint8_t> streams[2] = {MakeBenchmarkValueStream(params, 1.0f), MakeBenchmarkValueStream(params, 2.0f)};
    uint32_t stamp = 1;
    bool applied = true;
    for (auto _ : state)
    {
        const std::vector<uint8_t>& stream = streams[stamp & 1];
        applied &= program->ApplyParameters(stamp, params, stream.data(), stream.size(), false);
        ++stamp;
        benchmark::ClobberMemory();
    }
    if (!applied)
        state.SkipWithError("the value stream was not walked to its end");
    device->DestroyGpuProgram(program);
}

void BM_GLApplyParametersPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kDrawTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GpuProgramParameters params;
    GpuProgramGLSL* program = MakeValueProgram(state, *device, params);
    if (program == nullptr)
        return;
    // The same value bytes, without the stream's headers.
    size_t valueBytes = 0;
    MakeBenchmarkValueStream(params, 1.0f, &valueBytes);
    device->DestroyGpuProgram(program);
    std::vector<uint8_t> sources[2] = {std::vector<uint8_t>(valueBytes, 1), std::vector<uint8_t>(valueBytes, 2)};
    std::vector<uint8_t> target(valueBytes);
    uint32_t turn = 1;
    for (auto _ : state)
    {
        const uint8_t* source = sources[turn & 1].data();
        benchmark::DoNotOptimize(source);
        std::memcpy(target.data(), source, valueBytes);
        ++turn;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(valueBytes));
}
// Each value compared with its copy (at most 16 words), copied and stamped when it differs.
template<uint32_t Words>
bool CompareAndCopy(uint8_t* copy, const uint8_t* value)
{
    if (std::memcmp(copy, value, Words * 4) == 0)
        return false;
    std::memcpy(copy, value, Words * 4);
    return true;
}

void BM_GLApplyParametersComparedStoresPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kDrawTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GpuProgramParameters params;
    GpuProgramGLSL* program = MakeValueProgram(state, *device, params);
    if (program == nullptr)
        return;
    // Per value of the layout (in its order): its words, at the same place in the value bytes
    // and in the copy.
    std::vector<uint32_t> words;
    size_t valueBytes = 0;
    for (const ValueParameterInfo& value : params.values)
    {
        words.push_back(ValueRecordElementSize(value) / 4);
        valueBytes += size_t(words.back()) * 4;
    }
    device->DestroyGpuProgram(program);
    std::vector<uint8_t> sources[2] = {std::vector<uint8_t>(valueBytes, 1), std::vector<uint8_t>(valueBytes, 2)};
    std::vector<uint8_t> copy(valueBytes);
    std::vector<uint64_t> stamps(words.size());
    uint64_t turn = 1;
    for (auto _ : state)
    {
        const uint8_t* source = sources[turn & 1].data();
        benchmark::DoNotOptimize(source);
        size_t at = 0;
        for (size_t i = 0; i < words.size(); ++i)
        {
            bool changed = false;
            switch (words[i])
            {
                case 1: changed = CompareAndCopy<1>(copy.data() + at, source + at); break;
                case 4: changed = CompareAndCopy<4>(copy.data() + at, source + at); break;
                default: changed = CompareAndCopy<16>(copy.data() + at, source + at); break;
            }
            if (changed)
                stamps[i] = turn;
            at += size_t(words[i]) * 4;
        }
        ++turn;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(valueBytes));
}
} // namespace

BENCHMARK(BM_GLUnchangedDrawsMorix)->Name("GLUnchangedDraws1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLUnchangedDrawsPeer)->Name("GLUnchangedDraws1000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLApplyParametersMorix)->Name("GLApplyParameters/Morix");
BENCHMARK(BM_GLApplyParametersPeer)->Name("GLApplyParameters/Peer");
BENCHMARK(BM_GLApplyParametersMorix)->Name("GLApplyParametersComparedStores/Morix");
BENCHMARK(BM_GLApplyParametersComparedStoresPeer)->Name("GLApplyParametersComparedStores/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
