// The OpenGL back end: its draws and state changes beside raw GL doing the same work, so that the
// driver's cost cancels in the ratio. The device is a real OpenGL Core device on llvmpipe (SDL's
// offscreen driver, a 256 x 256 back buffer):
// - unchanged blend, depth, raster and stencil states set again, beside the pointer compares an
//   ideal cache makes;
// - a switch between two cached render targets and its binding, beside glBindFramebuffer and
//   glViewport, both through an entry-point table of no-op functions so only the CPU side counts;
// - a clear and the back-buffer read-back, beside glClear and glReadPixels.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLNoOpTable.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kBackBufferSize = 256;


// ---- Unchanged render states.

struct BenchmarkStates
{
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
};

BenchmarkStates MakeStates(GfxDeviceGLES& device)
{
    GfxBlendState blend;
    blend.renderTargets[0].sourceFactor = 5;
    GfxDepthState depth;
    depth.depthFunction = kGfxCompareLessEqual;
    GfxRasterState raster;
    raster.cullMode = kGfxCullFront;
    GfxStencilState stencil;
    stencil.enabled = 1;
    return {device.CreateBlendState(blend), device.CreateDepthState(depth), device.CreateRasterState(raster), device.CreateStencilState(stencil)};
}

void BM_GLUnchangedStatesMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kBackBufferSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const BenchmarkStates states = MakeStates(*device);
    for (auto _ : state)
    {
        device->SetBlendState(states.blend);
        device->SetDepthState(states.depth);
        device->SetRasterState(states.raster);
        device->SetStencilState(states.stencil, 1);
        benchmark::ClobberMemory();
    }
}

// What an ideal cache does: four pointer compares (and the reference) that find nothing to do.
void BM_GLUnchangedStatesPeer(benchmark::State& state)
{
    const void* volatile requested[4] = {&state, &state, &state, &state};
    const void* current[4] = {&state, &state, &state, &state};
    volatile int reference = 1;
    int currentReference = 1;
    int changes = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
        {
            const void* wanted = requested[i];
            if (wanted != current[i])
            {
                current[i] = wanted;
                ++changes;
            }
        }
        if (reference != currentReference)
            currentReference = reference;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(changes);
}

// ---- Switching between two cached targets on a no-op entry-point table.

void SetColorTarget(GfxDeviceGLES& device, RenderSurfaceHandle surface)
{
    RenderTargetsDesc desc;
    desc.colorCount = 1;
    desc.colors[0] = surface;
    device.SetRenderTargets(desc);
}

void BM_GLTargetSwitchMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kBackBufferSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    RenderSurfaceHandle first = device->CreateRenderColorSurface(0, 64, 64, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    RenderSurfaceHandle second = device->CreateRenderColorSurface(0, 64, 64, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    FramebufferManagerGLES& manager = *device->GetFramebufferManager();
    // Both framebuffers made once with the real driver; the timed switches find them cached.
    SetColorTarget(*device, first);
    manager.ApplyPendingTargets();
    SetColorTarget(*device, second);
    manager.ApplyPendingTargets();
    GLApi& api = device->GetGLApi();
    const auto realTable = api.gl;
    benchmarks::MakeNoOpGLTable(api);
    for (auto _ : state)
    {
        SetColorTarget(*device, first);
        manager.ApplyPendingTargets();
        SetColorTarget(*device, second);
        manager.ApplyPendingTargets();
    }
    api.gl = realTable;
    SetColorTarget(*device, device->GetBackBufferColorSurface());
    manager.ApplyPendingTargets();
    device->DestroyRenderSurface(first);
    device->DestroyRenderSurface(second);
}

void BM_GLTargetSwitchPeer(benchmark::State& state)
{
    using BindFramebuffer = void (*)(GLenum, GLuint);
    using Viewport = void (*)(GLint, GLint, GLsizei, GLsizei);
    BindFramebuffer volatile bindFramebuffer = &benchmarks::GLNoOp<BindFramebuffer>::Call;
    Viewport volatile viewport = &benchmarks::GLNoOp<Viewport>::Call;
    volatile GLuint names[2] = {1, 2};
    for (auto _ : state)
    {
        bindFramebuffer(0x8D40, names[0]); // GL_FRAMEBUFFER
        viewport(0, 0, 64, 64);
        bindFramebuffer(0x8D40, names[1]);
        viewport(0, 0, 64, 64);
    }
}

// ---- Clear and read back 256 x 256.

void BM_GLClearReadBackMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kBackBufferSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    std::vector<uint8_t> pixels(size_t(kBackBufferSize) * kBackBufferSize * 4);
    float shade = 0.0f;
    for (auto _ : state)
    {
        shade = shade >= 1.0f ? 0.0f : shade + 1.0f / 255.0f;
        device->Clear(kGfxClearColor, ColorRGBA(shade, 0.5f, 0.25f, 1.0f), 1.0f, 0);
        device->ReadBackBufferPixels(0, 0, kBackBufferSize, kBackBufferSize, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_GLClearReadBackPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kBackBufferSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    // Raw GL on the same context and back buffer, with the engine's caches out of the way.
    const auto& table = device->GetGLApi().gl;
    table.glBindFramebuffer(0x8D40, 0);
    table.glViewport(0, 0, kBackBufferSize, kBackBufferSize);
    std::vector<uint8_t> pixels(size_t(kBackBufferSize) * kBackBufferSize * 4);
    float shade = 0.0f;
    for (auto _ : state)
    {
        shade = shade >= 1.0f ? 0.0f : shade + 1.0f / 255.0f;
        table.glClearColor(shade, 0.5f, 0.25f, 1.0f);
        table.glClear(0x4000); // GL_COLOR_BUFFER_BIT
        table.glReadPixels(0, 0, kBackBufferSize, kBackBufferSize, 0x1908, 0x1401, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    device->InvalidateState();
}
} // namespace

BENCHMARK(BM_GLUnchangedStatesMorix)->Name("GLUnchangedStates/Morix");
BENCHMARK(BM_GLUnchangedStatesPeer)->Name("GLUnchangedStates/Peer");
BENCHMARK(BM_GLTargetSwitchMorix)->Name("GLTargetSwitch/Morix");
BENCHMARK(BM_GLTargetSwitchPeer)->Name("GLTargetSwitch/Peer");
BENCHMARK(BM_GLClearReadBackMorix)->Name("GLClearReadBack/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLClearReadBackPeer)->Name("GLClearReadBack/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
