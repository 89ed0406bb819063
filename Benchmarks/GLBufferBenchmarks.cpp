// The OpenGL device's pooled buffers: a 64 KiB DataBufferGLES::Upload (through the GL API
// object's binding cache) beside raw glBufferSubData of the same bytes into a GL buffer of the
// same size, both on llvmpipe at core 4.5 (SDL's offscreen driver), so the driver's copy
// cancels in the ratio.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Platform/Linux/GLContext.h"
#include "Runtime/Platform/Linux/WindowContexts.h"

namespace
{
using namespace morix;

// Sizes the source bytes, both buffers, each upload and the throughput figure, so the two rows
// always move the same 65536 bytes.
constexpr size_t kUploadBytes = 64 * 1024;

bool QuietBufferConsole(ConsoleKind, const char*, va_list) { return true; }

// An OpenGL Core device of its own, torn down after with the previous context current again.
class BufferBenchmarkDevice
{
public:
    // Each failing step returns early and leaves m_Device null, which the benchmarks test. The
    // destructor checks each part, so a half-built object can be torn down too.
    BufferBenchmarkDevice()
    {
        m_PreviousHook = GetConsoleHook();
        SetConsoleHook(&QuietBufferConsole);
        // Read before SDL_GL_CreateContext, which makes the new context current.
        m_PreviousWindow = SDL_GL_GetCurrentWindow();
        m_PreviousContext = SDL_GL_GetCurrentContext();
        // SDL picks its video driver while the subsystem starts, so the hint has to come first.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        // SDL applies these attributes when the window and context are created, so they must be
        // set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        m_Window = SDL_CreateWindow("GL buffer benchmarks", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_Window == nullptr)
            return;
        SDL_GLContext context = SDL_GL_CreateContext(m_Window);
        if (context == nullptr)
            return;
        SetMainWindow(m_Window);
        SetMasterGraphicsContext(MORIX_NEW(GLContext, kMemGfxDevice, m_Window, context));
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDevice(GfxDeviceRenderer::OpenGLCore));
    }

    ~BufferBenchmarkDevice()
    {
        // Teardown runs opposite to construction: the device goes while its context still exists,
        // then the context, then the window it was made for.
        if (m_Device != nullptr)
            MORIX_DELETE(m_Device, kMemGfxDevice);
        if (HasMasterGraphicsContext())
            DestroyMasterGraphicsContext();
        SetMainWindow(nullptr);
        if (m_Window != nullptr)
            SDL_DestroyWindow(m_Window);
        if (m_PreviousContext != nullptr)
            SDL_GL_MakeCurrent(m_PreviousWindow, m_PreviousContext);
        // Restored last, so messages logged during the teardown still go to the quiet hook.
        SetConsoleHook(m_PreviousHook);
    }

    // A copy would delete the same device and window a second time.
    BufferBenchmarkDevice(const BufferBenchmarkDevice&) = delete;
    BufferBenchmarkDevice& operator=(const BufferBenchmarkDevice&) = delete;

    GfxDeviceGLES* Device() const { return m_Device; }

private:
    ConsoleHook m_PreviousHook = nullptr;
    SDL_Window* m_PreviousWindow = nullptr;
    SDL_GLContext m_PreviousContext = nullptr;
    SDL_Window* m_Window = nullptr;
    GfxDeviceGLES* m_Device = nullptr;
};

void BM_GLBufferUploadMorix(benchmark::State& state)
{
    BufferBenchmarkDevice gl;
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const std::vector<uint8_t> bytes(kUploadBytes, 0x5A);
    BufferManagerGLES& pool = BufferManagerGLES::Instance();
    DataBufferGLES* buffer = pool.Acquire(kUploadBytes, kDataBufferDynamicVertex, false);
    // One upload before the loop keeps any first-use cost out of the timing; the peer's
    // glBufferData does the same for its buffer.
    buffer->Upload(0, kUploadBytes, bytes.data());
    for (auto _ : state)
    {
        buffer->Upload(0, kUploadBytes, bytes.data());
        benchmark::ClobberMemory();
    }
    // Waits for the queued uploads before the buffer goes back to the pool. It stands outside the
    // loop, so the wait is not part of the timed rounds.
    device->GetGLApi().gl.glFinish();
    pool.Release(buffer);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}

// Uses the same kind of device as the other row, but calls its GL functions directly, past the
// pool and the binding cache.
void BM_GLBufferUploadPeer(benchmark::State& state)
{
    BufferBenchmarkDevice gl;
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
    // Allocates the storage that glBufferSubData needs, since that call can only overwrite a range
    // that already exists.
    f.glBufferData(kArrayBuffer, GLsizeiptr(kUploadBytes), bytes.data(), kDynamicDraw);
    for (auto _ : state)
    {
        // The buffer stays bound from the setup, so a round costs this one call and no binding.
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
