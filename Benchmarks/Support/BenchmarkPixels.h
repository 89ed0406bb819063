#pragma once
// Read-back checks of the drawing benchmarks: after the timed rounds each side draws one more
// frame into a cleared target and the benchmark stops with an error unless the engine and its
// raw-GL peer drew the same picture and that picture is not the bare clear (a peer whose
// triangles are all culled would otherwise be timed as a clear).

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

namespace morix::benchmarks
{
using BenchmarkPixels = std::vector<uint8_t>;

constexpr GLenum kPixelsColorBufferBit = 0x4000;
constexpr GLenum kPixelsDepthBufferBit = 0x0100;
constexpr GLenum kPixelsRGBA = 0x1908;
constexpr GLenum kPixelsUnsignedByte = 0x1401;
constexpr GLenum kPixelsPackAlignment = 0x0D05;

// Clears the bound framebuffer's colour to opaque black and its depth to the far plane.
inline void ClearBoundTarget(const GLFunctions& f)
{
    f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f.glClearDepthf(1.0f);
    f.glClear(kPixelsColorBufferBit | kPixelsDepthBufferBit);
}

// The bound read framebuffer's size x size RGBA8 pixels, after the GPU has finished.
inline BenchmarkPixels ReadBoundTarget(const GLFunctions& f, int size)
{
    f.glFinish();
    BenchmarkPixels pixels(size_t(size) * size * 4);
    f.glPixelStorei(kPixelsPackAlignment, 1);
    f.glReadPixels(0, 0, size, size, kPixelsRGBA, kPixelsUnsignedByte, pixels.data());
    return pixels;
}

// The number of pixels whose colour is not the clear's opaque black.
inline size_t DrawnPixelCount(const BenchmarkPixels& pixels)
{
    size_t drawn = 0;
    for (size_t at = 0; at + 3 < pixels.size(); at += 4)
        drawn += (pixels[at] | pixels[at + 1] | pixels[at + 2]) != 0 ? 1 : 0;
    return drawn;
}

// Null when both pictures are the same (each channel within one step of rounding) and drawn;
// otherwise what differs, for SkipWithError.
inline const char* CompareDrawnPictures(const BenchmarkPixels& engine, const BenchmarkPixels& peer)
{
    if (engine.empty() || engine.size() != peer.size())
        return "the engine's and the peer's pictures could not be read";
    if (DrawnPixelCount(engine) == 0)
        return "the engine drew nothing";
    if (DrawnPixelCount(peer) == 0)
        return "the peer drew nothing";
    for (size_t at = 0; at < engine.size(); ++at)
        if (std::abs(int(engine[at]) - int(peer[at])) > 1)
            return "the engine and the peer drew different pictures";
    return nullptr;
}
} // namespace morix::benchmarks
