// The OpenGL device's pooled buffers: a 64 KiB DataBufferGLES::Upload (through the GL API
// object's binding cache) beside raw glBufferSubData of the same bytes into a GL buffer of the
// same size, both on llvmpipe at core 4.5 (SDL's offscreen driver), so the driver's copy
// cancels in the ratio.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kUploadBytes = 64 * 1024;

void BM_GLBufferUploadMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const std::vector<uint8_t> bytes(kUploadBytes, 0x5A);
    BufferManagerGLES& pool = BufferManagerGLES::Instance();
    DataBufferGLES* buffer = pool.Acquire(kUploadBytes, kDataBufferDynamicVertex, false);
    buffer->Upload(0, kUploadBytes, bytes.data());
    for (auto _ : state)
    {
        buffer->Upload(0, kUploadBytes, bytes.data());
        benchmark::ClobberMemory();
    }
    device->GetGLApi().gl.glFinish();
    pool.Release(buffer);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}

void BM_GLBufferUploadPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const std::vector<uint8_t> bytes(kUploadBytes, 0x5A);
    const GLFunctions& f = device->GetGLApi().gl;
    constexpr GLenum kArrayBuffer = 0x8892, kDynamicDraw = 0x88E8;
    GLuint name = 0;
    f.glGenBuffers(1, &name);
    f.glBindBuffer(kArrayBuffer, name);
    f.glBufferData(kArrayBuffer, GLsizeiptr(kUploadBytes), bytes.data(), kDynamicDraw);
    for (auto _ : state)
    {
        f.glBufferSubData(kArrayBuffer, 0, GLsizeiptr(kUploadBytes), bytes.data());
        benchmark::ClobberMemory();
    }
    f.glFinish();
    f.glBindBuffer(kArrayBuffer, 0);
    f.glDeleteBuffers(1, &name);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}
} // namespace

BENCHMARK(BM_GLBufferUploadMorix)->Name("GLBufferUpload64K/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLBufferUploadPeer)->Name("GLBufferUpload64K/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
