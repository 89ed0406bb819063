// Textures on the OpenGL back end beside raw GL doing the same work on the same context, so the
// driver's cost cancels in the ratio (llvmpipe through SDL's offscreen driver):
// - a 1024 x 1024 RGBA8 texture with its 11 mips uploaded again through the device, beside
//   glTexSubImage2D of the same levels into a texture of the same size;
// - a 512 x 512 colour target read back into an RGBA32 image through the device, beside
//   glReadPixels into a scratch buffer and the row copy into the image.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Each benchmark makes its own off-screen device with a 64-pixel back buffer and prepares its
// texture or surface before the timed loop, so only the repeated transfer is measured.
// MakeUploadPixels and UploadLevelBytes give both upload sides the same byte layout, and
// MakeReadbackTarget gives both read-back sides the same cleared surface. The peers take the GL
// function table out of the device and change GL state behind its back, so they call
// InvalidateState before the device does any more work.
constexpr int kUploadSize = 1024;
// The full chain for 1024: halving ten times gives 1024 >> 10 = 1, so there are 11 levels. This
// has to change together with kUploadSize, because glTexStorage2D refuses more levels than the
// size allows.
constexpr int kUploadMips = 11;
constexpr int kReadbackSize = 512;

// Rows are tightly packed at four bytes a texel: mip 0 takes 1024 * 1024 * 4 = 4194304 bytes and
// mip 10 takes 4.
size_t UploadLevelBytes(int mip)
{
    const size_t side = size_t(kUploadSize >> mip);
    return side * side * 4;
}

// Every level, mip 0 first, back to back.
std::vector<uint8_t> MakeUploadPixels()
{
    // The sum over the 11 levels is 5592404 bytes, about a third more than mip 0 alone.
    size_t bytes = 0;
    for (int mip = 0; mip < kUploadMips; ++mip)
        bytes += UploadLevelBytes(mip);
    std::vector<uint8_t> pixels(bytes);
    // i * 7 alone would repeat every 256 bytes; adding i >> 10 shifts the pattern by one each 1024
    // bytes, so byte 0 is 0 and byte 1024 is 1.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7u + (i >> 10));
    return pixels;
}

void BM_GLTextureUploadMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const std::vector<uint8_t> pixels = MakeUploadPixels();
    GfxTextureUpload upload;
    upload.data = pixels.data();
    upload.dataSize = pixels.size();
    upload.width = kUploadSize;
    upload.height = kUploadSize;
    upload.format = kFormatRGBA8_UNorm;
    upload.mipCount = kUploadMips;
    const TextureID id = device->CreateTextureID();
    // The first upload to the new id stays outside the timing, so the loop measures only uploads
    // to a texture that already has its contents.
    device->UploadTexture2D(id, upload);
    for (auto _ : state)
    {
        device->UploadTexture2D(id, upload);
        benchmark::ClobberMemory();
    }
    // Waits for the uploads still queued in the driver before the texture goes; like the peer's
    // glFinish, it is outside the timed loop.
    device->GetGLApi().gl.glFinish();
    device->DeleteTexture(id);
}

void BM_GLTextureUploadPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const auto& table = device->GetGLApi().gl;
    const std::vector<uint8_t> pixels = MakeUploadPixels();
    GLuint texture = 0;
    table.glGenTextures(1, &texture);
    table.glBindTexture(0x0DE1, texture); // GL_TEXTURE_2D
    table.glPixelStorei(0x0CF5, 1);       // GL_UNPACK_ALIGNMENT
    // Allocates all the levels once as immutable storage, so the loop only replaces texels.
    table.glTexStorage2D(0x0DE1, kUploadMips, 0x8058, kUploadSize, kUploadSize); // RGBA8
    for (auto _ : state)
    {
        const uint8_t* level = pixels.data();
        for (int mip = 0; mip < kUploadMips; ++mip)
        {
            const int side = kUploadSize >> mip;
            table.glTexSubImage2D(0x0DE1, mip, 0, 0, side, side, 0x1908, 0x1401, level); // RGBA, unsigned byte
            // Steps by the packed size of the level just sent: mip 1 starts at byte 4194304 and
            // mip 2 at 5242880.
            level += UploadLevelBytes(mip);
        }
        benchmark::ClobberMemory();
    }
    table.glFinish();
    table.glDeleteTextures(1, &texture);
    device->InvalidateState();
}

// A cleared colour target of the read-back size, bound as the active target.
RenderSurfaceHandle MakeReadbackTarget(GfxDeviceGLES& device)
{
    RenderSurfaceHandle surface =
        device.CreateRenderColorSurface(0, kReadbackSize, kReadbackSize, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    RenderTargetsDesc targets;
    targets.colorCount = 1;
    targets.colors[0] = surface;
    // The surface must be the active target before the clear, or the clear would go to another
    // one. The caller owns the returned surface and has to destroy it.
    device.SetRenderTargets(targets);
    device.SetViewport(RectInt(0, 0, kReadbackSize, kReadbackSize));
    device.Clear(kGfxClearColor, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    return surface;
}

void BM_GLTargetReadbackMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    RenderSurfaceHandle surface = MakeReadbackTarget(*device);
    std::vector<uint8_t> pixels(size_t(kReadbackSize) * kReadbackSize * 4);
    GfxImageTarget image;
    image.pixels = pixels.data();
    image.width = kReadbackSize;
    image.height = kReadbackSize;
    image.rowBytes = kReadbackSize * 4;
    image.format = kTexFormatRGBA32;
    for (auto _ : state)
    {
        if (!device->ReadbackImage(image, 0, 0, kReadbackSize, kReadbackSize, 0, 0))
        {
            state.SkipWithError("read-back refused");
            // Leaves the loop but not the function, so the surface is still destroyed below.
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    device->DestroyRenderSurface(surface);
}

void BM_GLTargetReadbackPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    RenderSurfaceHandle surface = MakeReadbackTarget(*device);
    // glReadPixels reads whatever framebuffer is bound, so targets still pending in the device
    // have to reach GL before the raw calls start.
    device->GetFramebufferManager()->ApplyPendingTargets();
    const auto& table = device->GetGLApi().gl;
    table.glPixelStorei(0x0D05, 1); // GL_PACK_ALIGNMENT
    const size_t rowBytes = size_t(kReadbackSize) * 4;
    std::vector<uint8_t> scratch(rowBytes * kReadbackSize);
    std::vector<uint8_t> pixels(rowBytes * kReadbackSize);
    for (auto _ : state)
    {
        table.glReadPixels(0, 0, kReadbackSize, kReadbackSize, 0x1908, 0x1401, scratch.data());
        // 512 copies of 2048 bytes each, with equal offsets on both sides because neither buffer
        // pads its rows.
        for (int y = 0; y < kReadbackSize; ++y)
            std::memcpy(pixels.data() + size_t(y) * rowBytes, scratch.data() + size_t(y) * rowBytes, rowBytes);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Comes before the destroy, so that the device does not act on records that the raw calls made
    // stale.
    device->InvalidateState();
    device->DestroyRenderSurface(surface);
}
} // namespace

BENCHMARK(BM_GLTextureUploadMorix)->Name("GLTextureUpload/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLTextureUploadPeer)->Name("GLTextureUpload/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLTargetReadbackMorix)->Name("GLTargetReadback/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLTargetReadbackPeer)->Name("GLTargetReadback/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
