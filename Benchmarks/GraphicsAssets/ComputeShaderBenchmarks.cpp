// ComputeShader's own costs over the device's.
// - ComputeSetValue16: SetValueParam of a 16-byte vector, the fourth parameter of the shader's
//   one constant buffer, beside memcpy of the 16 bytes into a block of the same size (target:
//   at most 15 ns more per call). The device is the null device with programs.
// - ComputeDispatch: a one-group kernel writing its constant into a storage buffer, with its
//   constant written (so its buffer is dirty) before every dispatch, on the OpenGL device at
//   core 4.5 in direct mode (llvmpipe; run with LP_NUM_THREADS=0 so that the rasteriser's
//   threads do not share the timing), beside raw GL doing the same upload and binds
//   (glBufferSubData, glUseProgram, glBindBufferBase twice, glDispatchCompute); target: at most
//   2 us more per dispatch. Both finish with glFinish outside the timing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// One group of one invocation writes outData[0], so the output needs 16 bytes. Bindings 0 and 1
// are repeated as bind points in MakeShader and as indices in the peer's glBindBufferBase calls;
// change them together.
constexpr const char kDispatchKernel[] = "#version 430\n"
                                         "layout(local_size_x = 1) in;\n"
                                         "layout(std140, binding = 0) uniform Params { vec4 scaleOffset; };\n"
                                         "layout(std430, binding = 1) buffer Out { vec4 outData[]; };\n"
                                         "void main() { outData[gl_GlobalInvocationID.x] = scaleOffset; }\n";

// Lets a shader get a program without a graphics API. The code bytes are never read: anything
// non-empty gets handle 1, and size 0 gets an empty handle.
class ProgramMakingNullDevice : public NullGfxDevice
{
public:
    ComputeProgramHandle CreateComputeProgram(const uint8_t*, size_t size) override
    {
        return size == 0 ? ComputeProgramHandle{} : ComputeProgramHandle{1};
    }
};

// Lets unique_ptr release engine objects through Object::Delete instead of a plain delete.
struct ObjectDeleter
{
    void operator()(Object* object) const { Object::Delete(object); }
};

// Builds in memory a shader with a single variant, one kernel and one 64-byte constant buffer. The
// renderer and level tag that variant, and callers make their device current before calling, so
// that the shader wakes up with the device it is meant for.
std::unique_ptr<ComputeShader, ObjectDeleter> MakeShader(int32_t renderer, int32_t level)
{
    ComputeShader* shader = static_cast<ComputeShader*>(ProduceObject(
        ComputeShader::GetStaticTypeRecord(), ComputeShader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    shader->SetName("Benchmark");
    // Each reference returned by emplace_back here is used up before the same list grows again,
    // since growing could move the elements and leave it dangling.
    ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
    variant.targetRenderer = renderer;
    variant.targetLevel = level;
    variant.resourcesResolved = true;
    ComputeShaderKernel& kernel = variant.kernels.emplace_back();
    kernel.name.SetName("CSMain");
    // sizeof counts the string's closing zero, and the - 1 leaves it out of the code bytes.
    kernel.code.assign(reinterpret_cast<const uint8_t*>(kDispatchKernel),
                       reinterpret_cast<const uint8_t*>(kDispatchKernel) + sizeof(kDispatchKernel) - 1);
    ComputeShaderResource& constants = kernel.cbs.emplace_back();
    constants.name.SetName("Params");
    constants.bindPoint = 0;
    ComputeShaderResource& output = kernel.outBuffers.emplace_back();
    output.name.SetName("Out");
    output.bindPoint = 1;
    output.counter.bindpoint = -1;
    ComputeShaderCB& buffer = variant.constantBuffers.emplace_back();
    buffer.name.SetName("Params");
    // Room for exactly the four 16-byte parameters added below.
    buffer.byteSize = 64;
    for (const char* name : {"gain", "bias", "range", "scaleOffset"})
    {
        ComputeShaderParam& param = buffer.params.emplace_back();
        param.name.SetName(name);
        // The list already counts the new parameter, hence the - 16: the first gets 16 * 1 - 16 =
        // 0 and the fourth, scaleOffset, 16 * 4 - 16 = 48. The benchmarks use that 48 directly.
        param.offset = int32_t(16 * buffer.params.size() - 16);
        param.rowCount = 1;
        param.colCount = 4;
    }
    // Comes last because the variant, its kernel and its buffers must be complete when the object
    // wakes up.
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    return std::unique_ptr<ComputeShader, ObjectDeleter>(shader);
}

// The null device with compute claimed, for the CPU-side costs.
class NullComputeScope
{
public:
    // The capability word is copied before the body adds to it, so the destructor can restore
    // every bit.
    NullComputeScope() : m_ShaderCaps(GraphicsCapabilitiesInstance().shaderCaps)
    {
        GraphicsCapabilitiesInstance().shaderCaps |= kShaderRequireCompute;
        SetCurrentGfxDevice(&m_Device);
    }
    // The current device is cleared before m_Device is destroyed. It becomes null, not whatever
    // was current before the scope.
    ~NullComputeScope()
    {
        SetCurrentGfxDevice(nullptr);
        GraphicsCapabilitiesInstance().shaderCaps = m_ShaderCaps;
    }

private:
    ProgramMakingNullDevice m_Device;
    uint32_t m_ShaderCaps;
};

void BM_ComputeSetValue16Morix(benchmark::State& state)
{
    NullComputeScope scope;
    // Declared after the scope, so it is destroyed first, while the null device is still current.
    auto shader = MakeShader(RendererNumber(GfxDeviceRenderer::Null), 0);
    // The name is turned into its id once, outside the loop, so that the timing holds the write
    // alone and not the lookup.
    const int32_t name = FastPropertyName("scaleOffset").GetId();
    Vector4f value(1.0f, 2.0f, 3.0f, 4.0f);
    for (auto _ : state)
    {
        shader->SetValueParam(name, sizeof(value), &value);
        // The peer does the same addition, so its cost falls on both sides.
        value.x += 1.0f;
        benchmark::ClobberMemory();
    }
    // Reads the first byte of scaleOffset back from the shader's block, so the writes have a
    // visible result.
    benchmark::DoNotOptimize(shader->GetConstantBlock()[48]);
}

void BM_ComputeSetValue16Peer(benchmark::State& state)
{
    std::vector<uint8_t> block(64);
    Vector4f value(1.0f, 2.0f, 3.0f, 4.0f);
    uint32_t dirty = 0;
    for (auto _ : state)
    {
        std::memcpy(block.data() + 48, &value, sizeof(value));
        // Setting a bit beside the copy makes the peer also pay for noting that the block has
        // changed.
        dirty |= 1u;
        value.x += 1.0f;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(block[48]);
    benchmark::DoNotOptimize(dirty);
}

void BM_ComputeDispatchMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    // The null test comes first, so the capabilities are looked at only when a device was made.
    // Nothing has been made current yet, so returning here leaves nothing to undo.
    if (device == nullptr || (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireCompute) == 0)
    {
        state.SkipWithError("no OpenGL 4.5 device with compute");
        return;
    }
    // The device stays current until the inner block has closed, so the shader and the output
    // buffer are destroyed while it is still in place.
    SetCurrentGfxDevice(device);
    {
        auto shader = MakeShader(RendererNumber(GfxDeviceRenderer::OpenGLCore), GraphicsCapabilitiesInstance().glesLevel);
        const RuntimeComputeKernel* kernel = shader->GetRuntimeKernel(0);
        // Without a built program and its one constant buffer the loop would time a dispatch that
        // does not do the work compared. The null test must stay first, as the next one reads
        // through the pointer.
        if (kernel == nullptr || kernel->program.object == 0 || shader->GetConstantBufferCount() != 1)
            state.SkipWithError("the OpenGL device builds no compute kernels with constant buffers");
        else
        {
            // One element of 16 bytes, the single vec4 the kernel writes.
            ComputeBuffer output(1, 16, 0);
            // Set once before the loop; only the constant is written again for each dispatch.
            shader->SetBufferParam(0, FastPropertyName("Out").GetId(), output.GetBufferId());
            const int32_t name = FastPropertyName("scaleOffset").GetId();
            Vector4f value(1.0f, 2.0f, 3.0f, 4.0f);
            for (auto _ : state)
            {
                shader->SetValueParam(name, sizeof(value), &value);
                shader->DispatchKernel(0, 1, 1, 1);
                value.x += 1.0f;
            }
            device->GetGLApi().gl.glFinish();
        }
    }
    SetCurrentGfxDevice(nullptr);
}

void BM_ComputeDispatchPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr || (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireCompute) == 0)
    {
        state.SkipWithError("no OpenGL 4.5 device with compute");
        return;
    }
    // The functions come from the same kind of device as the other side uses, so both run on the
    // same GL set-up. The reference is good only while gl lives.
    const GLFunctions& f = device->GetGLApi().gl;
    constexpr GLenum kComputeShader = 0x91B9, kLinkStatus = 0x8B82, kUniformBuffer = 0x8A11, kStorageBuffer = 0x90D2, kDynamicDraw = 0x88E8;
    const GLuint shader = f.glCreateShader(kComputeShader);
    const GLchar* text = kDispatchKernel;
    // A null length array tells GL that the string ends with a zero.
    f.glShaderSource(shader, 1, &text, nullptr);
    f.glCompileShader(shader);
    const GLuint program = f.glCreateProgram();
    f.glAttachShader(program, shader);
    f.glLinkProgram(program);
    // Starting from 0 means that a query which writes nothing counts as a failure. A kernel that
    // does not compile shows up here too, because its program cannot link.
    GLint linked = 0;
    f.glGetProgramiv(program, kLinkStatus, &linked);
    GLuint buffers[2] = {};
    f.glGenBuffers(2, buffers);
    f.glBindBuffer(kUniformBuffer, buffers[0]);
    // Only reserves storage. glBufferSubData cannot enlarge a buffer, so this size must cover the
    // 64 bytes uploaded in the loop.
    f.glBufferData(kUniformBuffer, 64, nullptr, kDynamicDraw);
    f.glBindBuffer(kStorageBuffer, buffers[1]);
    f.glBufferData(kStorageBuffer, 16, nullptr, kDynamicDraw);
    // Does not return on failure, so the deletes at the end run on both paths.
    if (linked == 0)
        state.SkipWithError("the kernel did not link");
    else
    {
        std::vector<uint8_t> block(64);
        Vector4f value(1.0f, 2.0f, 3.0f, 4.0f);
        for (auto _ : state)
        {
            // Changes 16 bytes at offset 48, the place of scaleOffset in MakeShader's layout,
            // while the upload below sends the whole 64-byte block.
            std::memcpy(block.data() + 48, &value, sizeof(value));
            f.glBindBuffer(kUniformBuffer, buffers[0]);
            f.glBufferSubData(kUniformBuffer, 0, 64, block.data());
            f.glUseProgram(program);
            f.glBindBufferBase(kUniformBuffer, 0, buffers[0]);
            f.glBindBufferBase(kStorageBuffer, 1, buffers[1]);
            f.glDispatchCompute(1, 1, 1);
            value.x += 1.0f;
        }
        f.glFinish();
    }
    // GL only marks a program for deletion while it is in use, so it is taken out of use first.
    f.glUseProgram(0);
    f.glDeleteBuffers(2, buffers);
    f.glDeleteProgram(program);
    f.glDeleteShader(shader);
}
} // namespace

// No unit is given for this pair, so it is reported in the library's default, nanoseconds, which
// suits a 16-byte write.
BENCHMARK(BM_ComputeSetValue16Morix)->Name("ComputeSetValue16/Morix");
BENCHMARK(BM_ComputeSetValue16Peer)->Name("ComputeSetValue16/Peer");
BENCHMARK(BM_ComputeDispatchMorix)->Name("ComputeDispatch/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeDispatchPeer)->Name("ComputeDispatch/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
